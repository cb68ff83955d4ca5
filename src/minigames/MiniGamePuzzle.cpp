/*
 * Shared machinery of the puzzle classes: clocks, key delay, owner queries, model parts, camera
 * flight and hint text. A puzzle's Start calls BeginFlight, which records the way in and the way
 * back. Update then calls TakeTimes first, because TakeCommand and StepFlight work from the times
 * it stores. FlyAtOwner moves the flight on by one step and aims the camera again; bLeaving turns
 * the flight round and bCameraBack reports its end.
 */
#include "minigames/MiniGamePuzzle.h"

#include <cstdio>

#include "app/CommandMgr.h"
#include "app/Console.h"
#include "app/FontMgr.h"
#include "app/Settings.h"
#include "app/TextMgr.h"
#include "engine/ActionParams.h"
#include "engine/Camera.h"
#include "engine/Engine.h"
#include "engine/LightParams.h"
#include "game/HudText.h"
#include "game/Panel.h"

void MiniGamePuzzle::TakeTimes() {
    fFrameTime = Engine.fFrameTime;
    fTime = Engine.fLevelTime;
}

bool MiniGamePuzzle::Held(int command) {
    return CmdMgr.IsCommandActive(command, 0);
}

bool MiniGamePuzzle::TakeCommand(int command) {
    // One timer serves all commands of a puzzle, so a key taken at 10.0 also holds back a
    // different key until past 10.3.
    if (!Held(command) || !(fTime - fLastMoveTime > PUZZLE_KEY_DELAY)) return false;
    fLastMoveTime = fTime;
    return true;
}

D3DXVECTOR3 MiniGamePuzzle::OwnerPosition() const {
    D3DXVECTOR3 p(0, 0, 0);
    EEngine::GetObjectPosition(hOwner, &p);
    return p;
}

ERotation MiniGamePuzzle::OwnerRotation() const {
    ERotation r;
    EEngine::GetObjectTransform(hOwner, &r);
    return r;
}

D3DXVECTOR3 MiniGamePuzzle::Socket(const char* name) const {
    D3DXVECTOR3 p = OwnerPosition();
    EEngine::GetSocketVector(hOwner, name, &p, nullptr);
    return p;
}

const char* MiniGamePuzzle::OwnerParam2() const {
    return hOwner && hOwner->pActionParams ? hOwner->pActionParams->szMiniGameParam2 : "";
}

HOBJECT MiniGamePuzzle::AddPart(const char* file, const char* missingMessage) {
    HOBJECT h = Engine.AddMeshObject(OT_MESH, file, 0x81, 0x20000000, nullptr, nullptr);
    if (!h && missingMessage) Console.Print(missingMessage);
    return h;
}

void MiniGamePuzzle::DeletePart(HOBJECT& h) {
    if (h) Engine.DeleteObject(h);
    // The caller's own handle is cleared, so deleting the same part twice does nothing.
    h = nullptr;
}

void MiniGamePuzzle::Place(HOBJECT h, const D3DXVECTOR3& pos, const ERotation& rotation) {
    EEngine::SetObjectPositionRotation(h, &pos, &rotation, false);
}

void MiniGamePuzzle::Move(HOBJECT h, const D3DXVECTOR3& pos) {
    EEngine::SetObjectPosition(h, &pos, false);
}

void MiniGamePuzzle::DressLikeOwner(HOBJECT h) const {
    if (!h) return;
    ELightControlParams lights{};
    EEngine::GetLightControlParams(hOwner, &lights);
    EEngine::SetLightControlParams(h, &lights);
    DWORD flags = 0, flags2 = 0;
    EEngine::GetObjectFlags(hOwner, &flags);
    EEngine::GetObjectFlag2(hOwner, &flags2);
    EEngine::SetObjectFlags(h, flags, 0xFFFFFFFF);
    EEngine::SetObjectFlag2(h, flags2, 0xFFFFFFFF);
    // Has to follow the full copy of the owner's flags, which would overwrite these two bits.
    EEngine::SetObjectFlags(h, 0x80, 0x84);
    h->bShown = 1;
    EEngine::SetDisappearRange(h, PUZZLE_HIDE_RANGE);
}

void MiniGamePuzzle::BeginFlight(const D3DXVECTOR3& target) {
    Camera.GetPosition(&vCamPos);
    vCamReturn = vCamPos;
    vCamTarget = target;
    vCamDir = vCamTarget - vCamPos;
    fCamLastDist = D3DXVec3Length(&vCamDir);
    // Uses the engine's frame time because fFrameTime is not refreshed until the next Update. The
    // distance was measured before this step, so the first StepFlight finds it already shorter.
    vCamPos += vCamDir * Engine.fFrameTime;
}

bool MiniGamePuzzle::StepFlight(float backSpeed) {
    if (!bLeaving) {
        const D3DXVECTOR3 d = vCamPos - vCamTarget;
        const float dist = D3DXVec3Length(&d);
        // vCamDir is the whole way, so the flight takes about one second at any distance. A long
        // frame can carry the camera past the target; the distance then grows and the camera snaps
        // into place.
        if (dist > 0.3f && dist <= fCamLastDist) {
            fCamLastDist = dist;
            vCamPos += vCamDir * fFrameTime;
            return false;
        }
        vCamPos = vCamTarget;
        return true;
    }
    const D3DXVECTOR3 d = vCamPos - vCamReturn;
    const float dist = D3DXVec3Length(&d);
    // fCamLastDist must be at least the distance to vCamReturn when the way back begins. The
    // flight in leaves a short distance there, and with a value too small this test fails and the
    // camera jumps back at once.
    if (dist > 1.0f && dist <= fCamLastDist) {
        fCamLastDist = dist;
        vCamPos -= vCamDir * (fFrameTime * backSpeed);
    } else {
        vCamPos = vCamReturn;
        bCameraBack = 1;
        bLeaving = 0;
    }
    return false;
}

void MiniGamePuzzle::AimCamera(const D3DXVECTOR3& point) {
    D3DXVECTOR3 dir = point - vCamPos;
    float len = D3DXVec3Length(&dir);
    // With the camera exactly on the point, this avoids a division by zero.
    if (len == 0.0f) len = 1.0f;
    dir /= len;
    rotCamera.SetFromDirection(&dir);
    Camera.SetPosition(&vCamPos);
    Camera.SetTransform(&rotCamera);
}

bool MiniGamePuzzle::FlyAtOwner(float backSpeed) {
    bActive = 1;
    const bool holding = StepFlight(backSpeed);
    AimCamera(OwnerPosition());
    return holding;
}

void MiniGamePuzzle::DrawHintLine(int line, const char* text) {
    const float sx = g_Settings.fScaleX, sy = g_Settings.fScaleY;
    const float x = 512.0f * sx, y = (650.0f + 36.0f * line) * sy;
    FontMgr.DrawText(text, x, y + 2.0f * sx, Panel.m_dwPromptShadowColor, true, false);
    FontMgr.DrawText(text, x, y, Panel.m_dwPromptColor, true, false);
}

// Any count other than 2 or 4 prints only the first command, so commands needs at least one entry.
// Text longer than size is cut off.
void MiniGamePuzzle::FormatHint(char* out, std::size_t size, const int* commands, int count, const char* textKey) {
    const char* t = TextMgr.GetText(textKey);
    if (count == 4)
        std::snprintf(out, size, "'%s/%s/%s/%s' %s", BoundKeyName(commands[0]), BoundKeyName(commands[1]),
                      BoundKeyName(commands[2]), BoundKeyName(commands[3]), t);
    else if (count == 2)
        std::snprintf(out, size, "'%s/%s' %s", BoundKeyName(commands[0]), BoundKeyName(commands[1]), t);
    else
        std::snprintf(out, size, "'%s' %s", BoundKeyName(commands[0]), t);
}

void MiniGamePuzzle::DrawHint(int line, const int* commands, int count, const char* textKey) {
    char text[256];
    FormatHint(text, sizeof text, commands, count, textKey);
    DrawHintLine(line, text);
}
