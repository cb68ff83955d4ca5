/*
 * Finds the characters whose weapon is within range and in view, puts a screen frame round each
 * weapon and selects the frame that covers the screen centre. Update rebuilds this on each call:
 * targets are collected first, then one is selected, and in target mode the vertex buffers are
 * filled last, because colours and chevrons depend on the selection. While a frame stays selected
 * in target mode its timer fills, which slows the game and makes GetTargetObject more likely to
 * return the character. Render only draws what Update wrote, using buffers that live from
 * OnEnterWorld to OnExitWorld.
 */
#include "render/WeaponAim.h"

#include <algorithm>

#include "app/Console.h"
#include "app/D3DMain.h"
#include "app/Helpers.h"
#include "app/Settings.h"
#include "characters/PostacMgr.h"
#include "engine/Camera.h"
#include "engine/Engine.h"
#include "game/Panel.h"
#include "player/Bronie.h"
#include "player/FX.h"
#include "player/ItemMgr.h"
#include "player/Player.h"
#include "player/Stick.h"
#include "render/PostProcess.h"

CWeaponAim WeaponAim;

namespace {

constexpr UINT kAimBufferBytes = CWeaponAim::LINE_VERTICES * sizeof(CWeaponAim::Vertex);
constexpr DWORD kGrenadeThrow = 13; // the cover-mode action of a character throwing a grenade
constexpr float kTimerFull = 0.99f;
constexpr float kTimerSpeed = 3.0f; // the timer fills in 1/3 s
constexpr float kFrameHalfSide = 7.0f;
constexpr float kTargetFrameHalfSide = 8.0f;

// Gives null without a device or when creation fails; the code that fills and draws the lines
// accepts that. Managed buffers survive a device reset, so they need no rebuilding then.
IDirect3DVertexBuffer9* MakeAimBuffer() {
    IDirect3DVertexBuffer9* buffer = nullptr;
    if (!g_pD3DInterface ||
        FAILED(g_pD3DInterface->CreateVertexBuffer(kAimBufferBytes, D3DUSAGE_WRITEONLY, CWeaponAim::FVF,
                                                   D3DPOOL_MANAGED, &buffer, nullptr)))
        return nullptr;
    return buffer;
}

// The lines as point pairs, z and rhw 0, into the whole buffer.
void WriteLines(IDirect3DVertexBuffer9* buffer, const float (&points)[CWeaponAim::LINE_VERTICES][2],
                D3DCOLOR color) {
    void* data = nullptr;
    if (!buffer || FAILED(buffer->Lock(0, kAimBufferBytes, &data, 0))) return;
    auto* v = static_cast<CWeaponAim::Vertex*>(data);
    for (UINT i = 0; i < CWeaponAim::LINE_VERTICES; ++i) v[i] = {points[i][0], points[i][1], 0.0f, 0.0f, color};
    buffer->Unlock();
}

void DrawLines(IDirect3DVertexBuffer9* buffer) {
    if (!buffer) return;
    IDirect3DDevice9* device = g_pD3DInterface;
    device->SetStreamSource(0, buffer, 0, sizeof(CWeaponAim::Vertex));
    // Without a vertex shader the fixed pipeline reads the vertices by their FVF, and with no
    // texture bound the lines show their vertex colour.
    device->SetVertexShader(nullptr);
    device->SetFVF(CWeaponAim::FVF);
    device->SetTexture(0, nullptr);
    // A line list takes two vertices for each line, hence half the vertex count.
    device->DrawPrimitive(D3DPT_LINELIST, 0, CWeaponAim::LINE_VERTICES / 2);
}

} // namespace

void CWeaponAim::OnEnterWorld() {
    m_bTargetMode = false;
    // Releasing first means that entering twice without an exit does not leak the earlier buffers.
    ReleaseBuffers();
    for (Frame& frame : m_Frames) frame.pVB = MakeAimBuffer();
    m_pHighlightVB = MakeAimBuffer();
}

void CWeaponAim::OnExitWorld() {
    ReleaseBuffers();
    m_bTargetMode = false;
}

// The pointers are cleared after the release, so a second call is harmless and the draw functions
// see null instead of a dead buffer.
void CWeaponAim::ReleaseBuffers() {
    if (m_pHighlightVB) m_pHighlightVB->Release();
    m_pHighlightVB = nullptr;
    for (Frame& frame : m_Frames) {
        if (frame.pVB) frame.pVB->Release();
        frame.pVB = nullptr;
    }
}

// The request is ignored, leaving the mode as it was, unless Stick is on, m_bHero is exactly 1 and
// no scripted black-and-white effect is running.
void CWeaponAim::EnableTargetMode() {
    if (!Stick.m_bOn || g_PlayerState.m_bHero != 1 || PostProcess.ScriptedBWRunning()) return;
    PostProcess.SetBW(false);
    m_bTargetMode = true;
}

void CWeaponAim::DisableTargetMode() {
    PostProcess.ClearBW(false);
    // The game speed is reset only if target mode was on, so calling this at other times does not
    // disturb a speed set elsewhere. The test must come before the flag is cleared.
    if (m_bTargetMode) g_Settings.GlobalTimeSpeed = 1.0f;
    m_bTargetMode = false;
}

strPostac* CWeaponAim::GetTargetObject() {
    if (m_dwSelected >= m_dwFrameCount) return nullptr;
    const Frame& frame = m_Frames[m_dwSelected];
    // In target mode the character is returned only if a fresh random number is below the timer,
    // so a fuller timer succeeds more often and two calls in a row may differ. Outside target mode
    // the selected character is returned at once.
    if (m_bTargetMode && !(RandomFloat(0.9f) < frame.fTimer)) return nullptr;
    return frame.pCharacter;
}

void CWeaponAim::Update() {
    m_dwFrameCount = 0;
    CollectTargets();
    SelectFrame();
    if (!m_bTargetMode) return;
    // Full speed is the starting point of each update. If no frame is selected, nothing below
    // lowers it and the slow motion ends.
    g_Settings.GlobalTimeSpeed = 1.0f;
    for (DWORD i = 0; i < m_dwFrameCount; ++i) {
        FillVB(i);
        Frame& frame = m_Frames[i];
        if (i == m_dwSelected) {
            // A frame time of 0.02 s adds 0.06, and the timer stops at 1. FillVB above has already
            // used the value from before this step, while the chevrons below use the new one.
            frame.fTimer = std::min(frame.fTimer + Engine.fFrameTime * kTimerSpeed, 1.0f);
            // The speed drops at once to just under 0.2 when a frame is selected and sinks to 0.1
            // as the timer fills; a half-full timer gives 1 - 0.85 = 0.15.
            g_Settings.GlobalTimeSpeed = 1.0f - (frame.fTimer * 0.1f + 0.8f);
        } else {
            frame.fTimer = 0.0f;
        }
    }
    FillHighlightVB();
    // The list is cleared before the early return, so the objects of a character no longer
    // selected do not remain in it.
    PostProcess.ClearBWObjects();
    if (m_dwSelected >= m_dwFrameCount) return;
    if (const strPostac* character = m_Frames[m_dwSelected].pCharacter) {
        PostProcess.AddBWObject(character->pModel);
        if (character->pSocketObject) PostProcess.AddBWObject(character->pSocketObject);
        if (character->pHeldObject) PostProcess.AddBWObject(character->pHeldObject);
    }
}

void CWeaponAim::CollectTargets() {
    // Clears every slot, not just those about to be used, so no pointer to an earlier character is
    // left behind.
    for (Frame& frame : m_Frames) frame.pCharacter = nullptr;
    const strItem* weapon = Bronie.m_pActBron;
    const float range = weapon && weapon->pDsc && weapon->pDsc->Snajper_Celownik ? SNIPER_RANGE : RANGE;
    for (strPostac& character : PostacMgr.m_Postacie) {
        // Characters are taken in the order of the array, not by distance, until the frames run
        // out.
        if (m_dwFrameCount >= MAX_FRAMES) return;
        if (CanSeeWeapon(character, range)) AddFrame(&character);
    }
}

// The plain state tests come first and the segment cast last, so the cast runs only for characters
// that pass everything else. A character without a current phase is refused.
bool CWeaponAim::CanSeeWeapon(const strPostac& character, float range) const {
    if (!character.bUsed || character.bGhost || character.bDead) return false;
    if (character.bStickMode && character.dwStickState == kGrenadeThrow) return false;
    if (!character.pWeapon || !character.pWeapon->hDropObject) return false;
    if (character.pDsc && character.pDsc->bGlobalIgnoreGun) return false;
    const strFaza* phase = character.pActFaza;
    if (!phase || phase->bIgnoreGun || phase->bDontLoseWeapon) return false;
    if (character.bDisarmed || character.fDistToHero > range) return false;
    HOBJECT gun = character.pWeapon->hDropObject;
    D3DXVECTOR3 eye, view;
    Camera.GetPosition(&eye);
    Camera.GetDirection(&view);
    D3DXVECTOR3 toGun = gun->vPos - eye;
    const float length = D3DXVec3Length(&toGun);
    // With the eye exactly at the weapon the vector stays zero; its dot product is then 0 and the
    // weapon is refused below.
    toGun /= length == 0.0f ? 1.0f : length;
    // For unit vectors 0.5 is the cosine of 60 degrees, so weapons further than that from the view
    // direction are dropped.
    if (D3DXVec3Dot(&view, &toGun) < 0.5f) return false;
    D3DXVECTOR3 from = eye, to = gun->vPos; // the cast overwrites them
    HOBJECT hero = Stick.m_bOn ? Stick.m_hBody : Player.m_hHero;
    return IntersectSegmentFiltered(&from, &to, hero, 1, gun, 1, 1, 0) == 0;
}

// The screen rectangle of a world square of side 2s round the weapon, facing the camera.
void CWeaponAim::AddFrame(strPostac* character) {
    if (m_dwFrameCount >= MAX_FRAMES || !character->pWeapon || !character->pWeapon->hDropObject) return;
    Frame& frame = m_Frames[m_dwFrameCount];
    frame.vPos = character->pWeapon->hDropObject->vPos;
    ProjectToScreen(&frame.vPos, &frame.fCenterX, &frame.fCenterY);
    const float s = m_bTargetMode ? kTargetFrameHalfSide : kFrameHalfSide;
    D3DXVECTOR3 up, right;
    Camera.GetUp(&up);
    Camera.GetRight(&right);
    // The first corner is up and to the left, the second down and to the right. SelectFrame relies
    // on this order, as it expects fX1 and fY1 to be the smaller values. In target mode s is 8,
    // which makes the square 16 world units wide.
    const D3DXVECTOR3 corner1 = frame.vPos + up * s - right * s, corner2 = frame.vPos - up * s + right * s;
    ProjectToScreen(&corner1, &frame.fX1, &frame.fY1);
    ProjectToScreen(&corner2, &frame.fX2, &frame.fY2);
    frame.pCharacter = character;
    // The count goes up only when the slot is complete, so the slots below it are always filled.
    ++m_dwFrameCount;
}

void CWeaponAim::SelectFrame() {
    // NO_FRAME has to be no smaller than any frame count, because callers detect "nothing
    // selected" by comparing the index with the count.
    m_dwSelected = NO_FRAME;
    const float cx = float(g_Settings.screenwidth / 2), cy = float(g_Settings.screenheight / 2);
    for (DWORD i = 0; i < m_dwFrameCount; ++i) {
        const Frame& f = m_Frames[i];
        // The edges belong to the frame. Where frames overlap at the screen centre, the one
        // collected first wins.
        if (f.fX1 <= cx && cx <= f.fX2 && f.fY1 <= cy && cy <= f.fY2) {
            m_dwSelected = i;
            return;
        }
    }
}

// Four corner brackets, each two lines of 4 layout units.
void CWeaponAim::FillVB(DWORD index) {
    if (index >= m_dwFrameCount) return;
    const Frame& f = m_Frames[index];
    if (!f.pVB) {
        Console.PrintIntD("!pObwodkaVB for dwIdx == ", int(index));
        return;
    }
    const float x1 = f.fX1, y1 = f.fY1, x2 = f.fX2, y2 = f.fY2;
    // Layout units are scaled to the screen separately in x and y: at a scale of 1.5 each bracket
    // arm is 6 pixels long.
    const float dx = 4.0f * g_Settings.fScaleX, dy = 4.0f * g_Settings.fScaleY;
    const float points[LINE_VERTICES][2] = {{x1, y1}, {x1, y1 + dy}, {x1, y1}, {x1 + dx, y1},
                                            {x2, y1}, {x2, y1 + dy}, {x2 - dx, y1}, {x2, y1},
                                            {x2, y2}, {x2, y2 - dy}, {x2 - dx, y2}, {x2, y2},
                                            {x1, y2}, {x1, y2 - dy}, {x1, y2}, {x1 + dx, y2}};
    D3DCOLOR color = FRAME_COLOR;
    // Only the selected frame changes colour: SELECTED_COLOR while its timer fills, FULL_COLOR
    // from 0.99 on.
    if (index == m_dwSelected) color = f.fTimer < kTimerFull ? SELECTED_COLOR : FULL_COLOR;
    WriteLines(f.pVB, points, color);
}

// Four chevrons point at the selected frame from outside, closing in from 80 layout
// units as its timer fills.
void CWeaponAim::FillHighlightVB() {
    if (m_dwSelected >= m_dwFrameCount) return;
    const Frame& f = m_Frames[m_dwSelected];
    // At scale 1 the gap is 80 with an empty timer, 40 at half and 0 when full. The x scale is
    // used for both axes, so the chevrons have the same shape on all four sides.
    const float a = 8.0f * g_Settings.fScaleX, gap = 80.0f * g_Settings.fScaleX * (1.0f - f.fTimer);
    const float cx = f.fCenterX, cy = f.fCenterY;
    const float top = f.fY1 - gap, right = f.fX2 + gap, bottom = f.fY2 + gap, left = f.fX1 - gap;
    const float points[LINE_VERTICES][2] = {
        {cx, top},    {cx - a, top - a},    {cx, top},    {cx + a, top - a},
        {right, cy},  {right + a, cy - a},  {right, cy},  {right + a, cy + a},
        {cx, bottom}, {cx - a, bottom + a}, {cx, bottom}, {cx + a, bottom + a},
        {left, cy},   {left - a, cy - a},   {left, cy},   {left - a, cy + a}};
    WriteLines(m_pHighlightVB, points, f.fTimer < kTimerFull ? FRAME_COLOR : FULL_COLOR);
}

void CWeaponAim::Render() {
    IDirect3DDevice9* device = g_pD3DInterface;
    if (!m_bTargetMode || !device) return;
    // Leaves the 16 states as they were, and samplers, stages 1-7, format and shaders as
    // the 2D block sets them.
    Panel.m_StateQuad.SaveRenderStates(false);
    Panel.m_StateQuad.RestoreRenderStates();
    // Lighting and fog are read before being switched off, so that the end of the function can put
    // back the values found here.
    DWORD lighting = 0, fog = 0;
    device->GetRenderState(D3DRS_LIGHTING, &lighting);
    device->GetRenderState(D3DRS_FOGENABLE, &fog);
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetRenderState(D3DRS_FOGENABLE, FALSE);
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    device->SetTransform(D3DTS_WORLD, &identity);
    for (DWORD i = 0; i < m_dwFrameCount; ++i) {
        DrawLines(m_Frames[i].pVB);
        // The chevrons are drawn only along with a selected frame. FillHighlightVB leaves the
        // buffer untouched when nothing is selected, so it may still hold the lines of an earlier
        // target.
        if (i == m_dwSelected) RenderHighlight();
    }
    device->SetRenderState(D3DRS_LIGHTING, lighting);
    device->SetRenderState(D3DRS_FOGENABLE, fog);
}

void CWeaponAim::RenderHighlight() {
    DrawLines(m_pHighlightVB);
}
