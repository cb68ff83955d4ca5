// Subtitles, head labels and heard shots of the on-screen display.
#include <string>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "app/D3DMain.h"
#include "app/FontMgr.h"
#include "app/Helpers.h"
#include "app/Settings.h"
#include "characters/PostacMgr.h"
#include "engine/Camera.h"
#include "engine/Engine.h"
#include "game/CutScene.h"
#include "game/HudDraw.h"
#include "game/Panel.h"
#include "minigames/MiniGameMgr.h"
#include "player/FX.h"
#include "player/Player.h"

namespace {

// Compared with a sum of m_fFrameTime, as kLabelLife is, so both lives are in the unit of the
// frame time. The count starts anew whenever SetSubtitles gets a text to show.
constexpr float kSubtitleLife = 8.0f;
constexpr float kLabelLife = 5.0f;
constexpr float kLabelRange = 1600.0f;
constexpr DWORD kOutlineColour = 0xFF2F3C3D;

} // namespace

// A text with a character becomes a label over that character's head; without one it goes to the
// subtitle band, split into at most kSubtitleLines lines. Null or empty text returns early, so
// this call cannot be used to clear a subtitle: SetSubtitles with three nulls does that.
void CPanel::ShowSubtitle(const char* text, strPostac* character) {
    if (!text || !text[0]) return;
    if (m_bRecordDraws) m_DrawLog.push_back(std::string("ShowSubtitle ") + text);
    if (character) {
        AddLabel(character, text);
        return;
    }
    char copy[kSubtitleLineSize];
    CopyWithoutStars(copy, sizeof copy, text);
    char lines[kSubtitleLines][kSubtitleLineSize];
    SplitSubtitle(copy, lines);
    SetSubtitles(lines[0], lines[1][0] ? lines[1] : nullptr, lines[2][0] ? lines[2] : nullptr);
}

// The old lines are wiped before any test, so three nulls clear the subtitle, and so does any call
// while subtitles are switched off. Non-empty lines are packed from slot 0: with line1 and line3
// given, line3 lands in slot 1 directly below line1.
void CPanel::SetSubtitles(const char* line1, const char* line2, const char* line3) {
    for (auto& line : m_szSubtitles) line[0] = '\0';
    if ((!line1 && !line2 && !line3) || !g_Settings.bSubtitles) return;
    const char* given[kSubtitleLines] = {line1, line2, line3};
    int count = 0;
    for (const char* line : given)
        if (line && line[0]) ++count;
    const float sx = g_Settings.fScaleX, sy = g_Settings.fScaleY;
    float y = (WideScreen || CutScene.IsRunning() || Engine.bScriptedCamera) ? 670.0f * sy : 680.0f * sy;
    // Three lines start higher so that the band grows less far down. With fScaleY 1 and no wide
    // picture, two lines start at 680 and the band spans 670 to 742; three start at 660 and it
    // spans 650 to 748.
    if (count == 3) y -= 20.0f * sy;
    const float firstY = y;
    m_fSubtitleTimer = 0.0f;
    // Widths are measured in the selected font, so this must be the font RenderSubtitles draws
    // with, or the lines would sit off centre.
    FontMgr.SelectFont(3);
    int widest = 0, slot = 0;
    for (const char* line : given) {
        if (!line || !line[0]) continue;
        CopyStr(m_szSubtitles[slot], kSubtitleLineSize, line);
        const int width = FontMgr.GetTextWidth(m_szSubtitles[slot]);
        widest = std::max(widest, width);
        m_fSubtitleX[slot] = 512.0f * sx - float(width) / 2.0f;
        m_fSubtitleY[slot] = y;
        y += 26.0f * sy;
        ++slot;
    }
    FontMgr.SelectFont(0);
    // The band follows the widest line with a margin of 20 scaled units on either side. At fScaleX
    // 1 a widest line of 300 gives a width of 340, from 342 to 682.
    const float width = float(widest) + 40.0f * sx;
    m_fBandLeft = std::trunc(512.0f * sx - width / 2.0f);
    m_fBandRight = std::trunc(m_fBandLeft + width);
    m_fBandTop = firstY - 10.0f * sy;
    m_fBandBottom = std::trunc(m_fBandTop + float(count) * 26.0f * sy + 20.0f * sy);
    // By now the lines and the band are set, so a missing buffer or a failed lock costs only a
    // fresh outline.
    if (!m_pOutlineVB) return;
    void* data = nullptr;
    if (FAILED(m_pOutlineVB->Lock(0, 8 * sizeof(OutlineVertex), &data, 0))) return;
    const float l = m_fBandLeft - 1.0f, t = m_fBandTop - 1.0f, r = m_fBandRight, b = m_fBandBottom;
    // Four separate edges as pairs of end points, which is why each corner appears twice;
    // RenderSubtitleBackground draws them as a list of 4 lines.
    const float points[8][2] = {{l, t}, {r, t}, {r, t}, {r, b}, {r, b}, {l, b}, {l, b}, {l, t}};
    auto* v = static_cast<OutlineVertex*>(data);
    for (int i = 0; i < 8; ++i) v[i] = {points[i][0], points[i][1], 0.0f, 1.0f, kOutlineColour};
    m_pOutlineVB->Unlock();
}

// Draws the band as SetSubtitles last left it and does not look at whether any line still holds
// text.
void CPanel::RenderSubtitleBackground() {
    if (MiniGame.m_bActive) return;
    NoteDraw("subtitle band");
    if (m_pOutlineVB && g_pD3DInterface) {
        IDirect3DDevice9* device = g_pD3DInterface;
        device->SetStreamSource(0, m_pOutlineVB, 0, sizeof(OutlineVertex));
        device->SetVertexShader(nullptr);
        device->SetFVF(OUTLINE_FVF);
        device->SetTexture(0, nullptr);
        device->DrawPrimitive(D3DPT_LINELIST, 0, 4);
    }
    DrawQuadAt(m_SubtitleBand, m_fBandLeft, m_fBandTop, m_fBandRight, m_fBandBottom, 0xA0000000);
}

// Ageing happens here as well as drawing, and ahead of the mini-game test: a subtitle hidden by a
// mini-game still runs out behind it. The method must therefore run once a frame, or the lifetime
// changes.
void CPanel::RenderSubtitles() {
    m_fSubtitleTimer += m_fFrameTime;
    if (m_fSubtitleTimer > kSubtitleLife) {
        for (auto& line : m_szSubtitles) line[0] = '\0';
        return;
    }
    if (MiniGame.m_bActive) return;
    NoteDraw("subtitles");
    FontMgr.SelectFont(3);
    for (int i = 0; i < kSubtitleLines; ++i)
        if (m_szSubtitles[i][0]) FontMgr.DrawText(m_szSubtitles[i], m_fSubtitleX[i], m_fSubtitleY[i], m_dwPromptColor, false, false);
    FontMgr.SelectFont(0);
}

// --- Head labels ---

void CPanel::AddLabel(strPostac* character, const char* text) {
    if (!text) {
        RemoveLabel(character);
        return;
    }
    Label* slot = nullptr;
    for (Label& label : m_Labels)
        if (!label.pOwner || label.pOwner == character) {
            slot = &label;
            break;
        }
    // With no slot free and none held by this character the new text is dropped; labels of others
    // are not pushed out.
    if (!slot) return;
    *slot = {};
    slot->pOwner = character;
    slot->hModel = character ? character->pModel : nullptr;
    slot->dwLines = DWORD(WrapLabel(text, slot->szLines));
    // Placed at once, so the label can be drawn before the next UpdateLabels.
    UpdateLabelPosition(*slot);
}

void CPanel::RemoveLabel(strPostac* character) {
    for (Label& label : m_Labels)
        if (label.pOwner && label.pOwner == character) {
            label = {};
            return;
        }
}

void CPanel::ClearLabels() {
    for (Label& label : m_Labels) label = {};
}

// The label counts as hidden until every test has passed, so each early return leaves it undrawn
// but still in its slot and ageing. It reads through pOwner, so a label has to be removed before
// its character is deleted.
void CPanel::UpdateLabelPosition(Label& label) {
    label.bVisible = 0;
    const strPostac* c = label.pOwner;
    if (!c || c->bDead || c->bGhost) return;
    HOBJECT model = c->pModel;
    if (!model || model->dwType != OT_SKINMESH || !IsDrawable(*model) || !model->Object) return;
    D3DXVECTOR3 head;
    if (!EEngine::GetNodePosition(model, "Bip01_HeadNub", &head)) return;
    head.y += 8.0f;
    label.vHead = head;
    D3DXMATRIX viewProj;
    D3DXMatrixMultiply(&viewProj, &Camera.matView, &Camera.matProj);
    D3DXVECTOR4 p;
    D3DXVec3Transform(&p, &head, &viewProj);
    if (p.w <= 0.0f) return; // behind the camera: its projection would mirror it in front
    const float sx = g_Settings.fScaleX, sy = g_Settings.fScaleY;
    // Maps the projected range -1 to 1 onto a 1024 by 768 layout, with y turned over because
    // screen y grows downwards. At scale 1, x 0.5 gives 768 and y 0.5 gives 192; two lines then
    // lift the start to 160, so the text ends above the head.
    label.fScreenX = 512.0f * sx + 512.0f * sx * (p.x / p.w);
    label.fScreenY = 384.0f * sy - 384.0f * sy * (p.y / p.w) - float(label.dwLines) * 16.0f * sy;
    label.bVisible = 1;
}

void CPanel::UpdateLabels() {
    for (Label& label : m_Labels) {
        if (label.pOwner) UpdateLabelPosition(label);
        label.fAge += m_fFrameTime;
        if (label.fAge > kLabelLife) label = {};
    }
}

void CPanel::RenderLabels() {
    const float sy = g_Settings.fScaleY;
    FontMgr.SelectFont(2);
    for (Label& label : m_Labels) {
        if (!label.pOwner || !label.bVisible) continue;
        D3DXVECTOR3 toHead = label.vHead - Camera.vPos;
        // Range and line of sight are tested at drawing time from the current camera; a hit
        // between the camera and the head skips the label for this frame only.
        if (D3DXVec3Length(&toHead) > kLabelRange) continue;
        D3DXVECTOR3 from = Camera.vPos, to = label.vHead;
        if (IntersectSegmentFiltered(&from, &to, label.hModel, 0, Player.m_hHero)) continue;
        NoteDraw("label");
        for (DWORD i = 0; i < label.dwLines; ++i) {
            const float y = label.fScreenY + float(i) * 16.0f * sy;
            const int half = FontMgr.GetTextWidth(label.szLines[i]) / 2;
            // The black copy one pixel down and right goes first, so the white text lies over it
            // and stays readable on a bright scene.
            FontMgr.DrawText(label.szLines[i], label.fScreenX - float(half) + 1.0f, y + 1.0f, 0xFF000000, false, false);
            FontMgr.DrawText(label.szLines[i], label.fScreenX - float(half), y, 0xFFFFFFFF, false, false);
        }
    }
    FontMgr.SelectFont(0);
}

// --- Heard shots ---

void CPanel::AddShotMarker(const D3DXVECTOR3* position) {
    // A shot heard while all markers are in use is ignored; the older ones run on.
    if (!position) return;
    for (ShotMarker& marker : m_ShotMarkers)
        if (!marker.bUsed) {
            marker = {1, *position, 1.0f};
            return;
        }
}

void CPanel::UpdateShotMarkers() {
    for (ShotMarker& marker : m_ShotMarkers) {
        if (!marker.bUsed) continue;
        // A life of 1 is used up in a third of a time unit. At a frame time of 0.05 each update
        // takes 0.15, so the marker is freed on the seventh.
        marker.fLife -= 3.0f * m_fFrameTime;
        if (marker.fLife <= 0.0f) marker = {};
    }
}
