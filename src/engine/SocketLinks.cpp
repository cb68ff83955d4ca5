// Socket links: the names are kept for the world writer and saved games; links asked
// for while a world loads wait until it is entered, so that a parent defined later in
// the file is found. Every frame the per-object pass places linked objects at their
// parent's socket.
#include "app/Console.h"
#include "app/Helpers.h"
#include "engine/Angles.h"
#include "engine/Engine.h"
#include "engine/EngineObject.h"
#include "mesh/MeshSocketsMgr.h"
#include "mesh/SkinMesh.h"

namespace {

constexpr size_t PENDING_NAME_SIZE = 64;

char* CopyPendingName(char* old, const char* name) {
    delete[] old;
    char* block = new char[PENDING_NAME_SIZE];
    CopyStr(block, PENDING_NAME_SIZE, name ? name : "");
    return block;
}

// The turn of an object whose action has run: the first angle about the forward axis,
// the second about the right and the third about the up axis, each of the orientation
// as turned so far. The angles are kept in degrees.
void TurnByActionAngles(ERotation* orientation, const float angles[3]) {
    const D3DXVECTOR3* axes[3] = {&orientation->vForward, &orientation->vRight, &orientation->vUp};
    for (int i = 0; i < 3; ++i) {
        if (angles[i] == 0.0f) continue;
        const D3DXVECTOR3 axis = *axes[i];
        orientation->RotateAxisAngle(&axis, angles[i] * DEGREES_TO_RADIANS);
    }
}

} // namespace

void EEngine::LinkBySocket(HOBJECT h, bool link, const char* parentName, const char* socketName) {
    if (!h) return;
    if (!link) {
        h->bLinked = 0;
        return;
    }
    if (!Engine.bWorldLoaded) {
        h->pPendingLinkParent = CopyPendingName(h->pPendingLinkParent, parentName);
        h->pPendingLinkSocket = CopyPendingName(h->pPendingLinkSocket, socketName);
        return;
    }
    HOBJECT parent = Engine.FindObject(parentName, false);
    if (parent) {
        LinkToObject(h, parent, socketName);
        return;
    }
    h->bLinked = 1;
    CopyStr(h->szLinkParent, sizeof(h->szLinkParent), parentName);
    CopyStr(h->szLinkSocket, sizeof(h->szLinkSocket), socketName);
    h->hLinkParent = nullptr;
}

bool EEngine::LinkToObject(HOBJECT h, HOBJECT parent, const char* socketName) {
    if (!h || !parent) return false;
    D3DXVECTOR3 socket;
    if (!GetSocketVector(parent, socketName, &socket, nullptr)) {
        Console.Print4("Tie: ", parent->szName, " nie ma socketa ", socketName);
        return false;
    }
    h->bLinked = 1;
    CopyStr(h->szLinkParent, sizeof(h->szLinkParent), parent->szName);
    CopyStr(h->szLinkSocket, sizeof(h->szLinkSocket), socketName);
    h->hLinkParent = parent;
    return true;
}

void EEngine::ResolvePendingLinks() {
    for (int slot = 0; slot < SPRITE_SLOTS_BEGIN; ++slot) {
        EObjectRecord& r = m_Objects[slot];
        if (!r.bUsed || !r.pPendingLinkParent || !r.pPendingLinkSocket) continue;
        char parent[PENDING_NAME_SIZE];
        char socket[PENDING_NAME_SIZE];
        CopyStr(parent, sizeof parent, r.pPendingLinkParent);
        CopyStr(socket, sizeof socket, r.pPendingLinkSocket);
        delete[] r.pPendingLinkParent;
        delete[] r.pPendingLinkSocket;
        r.pPendingLinkParent = r.pPendingLinkSocket = nullptr;
        LinkBySocket(&r, true, parent, socket);
    }
}

void EEngine::GetLinkBySocket(HOBJECT h, bool* link, char* parentName, size_t parentSize, char* socketName,
                              size_t socketSize) {
    if (!h) return;
    if (link) *link = h->bLinked != 0;
    if (parentName) CopyStr(parentName, parentSize, h->szLinkParent);
    if (socketName) CopyStr(socketName, socketSize, h->szLinkSocket);
}

bool EEngine::GetSocketVector(HOBJECT h, const char* socketName, D3DXVECTOR3* position,
                              ERotation* orientation) {
    if (!h || !h->Object) return false;
    if (h->dwType == OT_SKINMESH)
        return static_cast<ESkinMesh*>(h->Object)->GetSocketTransform(socketName, position, orientation);
    if (h->dwType != OT_MESH || !MeshSocketsMgr.GetSocketWorldPosition(h, socketName, position)) return false;
    if (orientation) *orientation = h->Rotation;
    return true;
}

void EEngineObject::LinkToSockets() {
    for (int i = 0; i < SPRITE_SLOTS_BEGIN; ++i) {
        HOBJECT h = Engine.Slot(i);
        if (!h->bUsed || !h->bLinked || !h->hLinkParent) continue;
        HOBJECT parent = h->hLinkParent;
        if (!(h->dwFlags & OBJECT_FLAG_SHOWN) && !(parent->dwFlags & OBJECT_FLAG_SHOWN)) continue;
        if (parent->dwType == OT_SKINMESH && parent->Object)
            static_cast<ESkinMesh*>(parent->Object)->UpdateCollisions();
        D3DXVECTOR3 pos;
        ERotation socket;
        if (!EEngine::GetSocketVector(parent, h->szLinkSocket, &pos, &socket)) continue;
        pos += h->vMotionOffset;
        EEngine::SetObjectPosition(h, &pos, false);
        ERotation orientation = socket;
        if (h->bUseSocketRotation) {
            orientation = h->Rotation2;
            orientation.Multiply(&socket.qRotation);
            if (h->pActionParams && h->bHasRun) TurnByActionAngles(&orientation, h->afTurnAngles);
        }
        EEngine::SetObjectTransform(h, &orientation);
    }
}
