// Socket links: the names are kept for the world writer and saved games; links asked
// for while a world loads wait until it is entered, so that a parent defined later in
// the file is found.
#include "app/Console.h"
#include "app/Helpers.h"
#include "engine/Engine.h"

namespace {

constexpr size_t PENDING_NAME_SIZE = 64;

char* CopyPendingName(char* old, const char* name) {
    delete[] old;
    char* block = new char[PENDING_NAME_SIZE];
    CopyStr(block, PENDING_NAME_SIZE, name ? name : "");
    return block;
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
    if (parent && !GetSocketVector(parent, socketName, nullptr, nullptr)) {
        Console.Print4("Tie: ", parentName, " nie ma socketa ", socketName);
        return;
    }
    h->bLinked = 1;
    CopyStr(h->szLinkParent, sizeof(h->szLinkParent), parentName);
    CopyStr(h->szLinkSocket, sizeof(h->szLinkSocket), socketName);
    h->hLinkParent = parent;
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

void EEngine::GetLinkBySocket(HOBJECT h, bool* link, char* parentName, char* socketName) {
    if (!h) return;
    if (link) *link = h->bLinked != 0;
    if (parentName) CopyStr(parentName, sizeof(h->szLinkParent), h->szLinkParent);
    if (socketName) CopyStr(socketName, sizeof(h->szLinkSocket), h->szLinkSocket);
}

// Sockets come with the mesh sockets and the skinned meshes; until then none exists.
bool EEngine::GetSocketVector(HOBJECT, const char*, D3DXVECTOR3*, ERotation*) {
    return false;
}
