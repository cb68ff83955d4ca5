// The status elements and aim aids of the on-screen display.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/FontMgr.h"
#include "app/Helpers.h"
#include "app/Settings.h"
#include "app/TextMgr.h"
#include "app/Version.h"
#include "engine/Camera.h"
#include "engine/Engine.h"
#include "game/HudDraw.h"
#include "game/Menu.h"
#include "game/Panel.h"
#include "minigames/MiniGameMgr.h"
#include "player/Bronie.h"
#include "player/ItemMgr.h"
#include "player/OBE.h"
#include "player/Player.h"
#include "player/Stick.h"
#include "render/WeaponAim.h"

namespace {

// Command index handed to BoundKeyName, so the prompts show whatever key the player has bound to
// use.
constexpr int kCmdUse = 18;

// The shadow goes first, shifted right and down by the offset, so that the text proper covers it.
void DrawShadowedText(const char* text, float x, float y, D3DCOLOR color, D3DCOLOR shadow, float offset) {
    FontMgr.DrawText(text, x + offset, y + offset, shadow, false, false);
    FontMgr.DrawText(text, x, y, color, false, false);
}

// The description of the weapon in hand, or null.
const dsc* HeldWeaponDescription() {
    // Callers must test for null, which is what empty hands give.
    return Bronie.m_pActBron ? Bronie.m_pActBron->pDsc : nullptr;
}

// The active hero's reserve for the weapon in hand; an id outside the ammunition
// arrays has none.
DWORD HeldWeaponReserve() {
    // The id indexes the ammunition array directly, so the range test has to come before the read;
    // a weapon that fails it shows a reserve of 0.
    const strItem* weapon = Bronie.m_pActBron;
    if (!weapon || weapon->dwUniqueId >= MAX_ROZNYCH_BRONI) return 0;
    return Bronie.m_pActiveAmmo[weapon->dwUniqueId];
}

// The display name of the pickup's description, its text keys expanded; empty when the
// object is no item's.
void PickupName(HOBJECT object, char* name, size_t size) {
    // Both a missing item and an item without a description end up as an empty string, so the
    // buffer is filled on every path before ExpandKeys rewrites it in place.
    const strItem* item = ItemMgr.FindItemByObject(object);
    CopyStr(name, size, item && item->pDsc ? item->pDsc->szDisplayName : "");
    TextMgr.ExpandKeys(name, size);
}

} // namespace

// Screen angle that turns an element pointing up toward a world point, seen from the
// camera in the horizontal plane; the sign from the camera's right vector.
float CPanel::ScreenAngleTowards(const D3DXVECTOR3& source) const {
    // Heights are dropped from both vectors, so looking up or down does not change the angle.
    D3DXVECTOR3 forward(Camera.vDir.x, 0.0f, Camera.vDir.z);
    // This vector runs from the source to the camera, so a source straight ahead gives cosine -1
    // and an angle of pi, and one straight behind gives 0.
    D3DXVECTOR3 toCamera(Camera.vPos.x - source.x, 0.0f, Camera.vPos.z - source.z);
    const float lf = D3DXVec3Length(&forward), lt = D3DXVec3Length(&toCamera);
    // A camera looking straight up or down, or standing on the source, has no horizontal
    // direction; returning 0 here avoids a division by zero below.
    if (lf < 1e-6f || lt < 1e-6f) return 0.0f;
    // Rounding can push the quotient slightly past 1, for which acos would return NaN.
    const float cosine = std::clamp(D3DXVec3Dot(&forward, &toCamera) / (lf * lt), -1.0f, 1.0f);
    float angle = std::acos(cosine);
    // acos yields only 0 to pi and cannot tell left from right; the sign of the projection on the
    // camera's right vector supplies that.
    const float side = Camera.vRight.x * toCamera.x + Camera.vRight.z * toCamera.z;
    if (side > 0.0f) angle = -angle;
    return angle;
}

void CPanel::RenderHitMarker() {
    // Returning before the subtraction freezes the fade while the menu is open.
    if (Menu.m_bOn) return;
    // The alpha doubles as the remaining time in seconds, since it drops by 1 per second.
    m_fHitAlpha -= m_fFrameTime;
    if (m_fHitAlpha < 0.0f) {
        m_fHitAlpha = 0.0f;
        m_bHitActive = 0;
    }
    NoteDraw("hit marker");
    // The level goes into all four channels, so the marker darkens and turns transparent together.
    // An alpha of 1.0 gives 127, and values above about 2 are held at 255.
    const float level = m_fHitAlpha * 127.0f;
    const DWORD g = DWORD(std::clamp(level, 0.0f, 255.0f));
    const float half = 96.0f * LayoutSx();
    DrawTurnedQuad(m_HitIndicator, 512.0f * LayoutSx(), 384.0f * LayoutSy(), half, half, ScreenAngleTowards(m_vHitSource),
                   (g << 24) | (g << 16) | (g << 8) | g);
}

// Restarts the most faded overlay at full strength, so when all of them are showing, a new hit
// replaces the one that would be missed least. On a tie the lowest index wins.
void CPanel::StartBloodOverlay() {
    int lowest = 0;
    // Starts above any strength an overlay is given here, so the first one compared is taken.
    float lowestAlpha = 999.0f;
    for (int i = 0; i < kPanelBloodOverlays; ++i)
        if (m_fBlood[i] < lowestAlpha) {
            lowestAlpha = m_fBlood[i];
            lowest = i;
        }
    m_fBlood[lowest] = 1.0f;
}

void CPanel::RenderBloodScreen() {
    for (int i = 0; i < kPanelBloodOverlays; ++i) {
        // Finished overlays usually rest slightly below zero, because the subtraction below is not
        // clamped; the test must therefore be for above zero, not for equality.
        if (!(m_fBlood[i] > 0.0f)) continue;
        NoteDraw("blood");
        DrawQuadAt(m_Blood[i], 0.0f, 0.0f, float(g_Settings.screenwidth), float(g_Settings.screenheight),
                 WithAlpha(0xFFFFFFFF, m_fBlood[i]));
        // Subtracting after drawing shows the first frame at full strength. At 0.5 per second an
        // overlay lasts 2 seconds.
        m_fBlood[i] -= 0.5f * m_fFrameTime;
    }
}

void CPanel::RenderGrenadePointer() {
    NoteDraw("grenade warning");
    // Both half sizes use the horizontal scale, so the pointer stays square and does not distort
    // as it turns.
    const float half = 128.0f * LayoutSx();
    DrawTurnedQuad(m_GrenadePointer, 512.0f * LayoutSx(), 384.0f * LayoutSy(), half, half,
                   ScreenAngleTowards(vGrenadePos), 0xFFFFFFFF);
}

// The icon quads of the weapons in the active hero's slots belong to those items; they
// are laid out here, the pulsing slot grown.
void CPanel::RenderWeaponSlotIcons() {
    // Leaving here keeps the rectangles of the last frame that drew the slots in m_fSlotRects.
    if (g_PlayerState.m_bHero == 0 || !g_PlayerState.m_bCombatMode) return;
    const float sx = LayoutSx(), sy = LayoutSy();
    for (int i = 0; i < 3; ++i) {
        strItem* weapon = Bronie.m_pActiveSlots[i];
        if (!weapon) continue;
        // Growth of the slot that just received a weapon, shrinking with the pulse. With scales of
        // 1 and a pulse of 1, e is 8, so slot 0 grows from 820-1000 by 500-545 to 788-1032 by
        // 492-553.
        const float e = i == m_iPickupSlot && m_fPickupPulse > 0.0f ? 8.0f * sx * m_fPickupPulse : 0.0f;
        // The rectangle is stored before the icon test, so it is also current for a weapon without
        // an icon; an empty slot keeps its previous values.
        float* r = m_fSlotRects[i];
        r[0] = 820.0f * sx - 4.0f * e;
        r[1] = 500.0f * sy + float(i) * 45.0f * sy - e;
        r[2] = 1000.0f * sx + 4.0f * e;
        r[3] = 545.0f * sy + float(i) * 45.0f * sy + e;
        if (!weapon->IconCurrent.IsCreated()) continue; // a weapon without icon shows nothing
        NoteDraw("weapon slot");
        DrawQuadAt(weapon->IconCurrent, r[0], r[1], r[2], r[3], 0xFFFFFFFF);
    }
}

void CPanel::RenderStickPointers() {
    if (g_PlayerState.m_bHero == 0 || !Bronie.m_pActBron || Stick.m_dwState != 1) return;
    if (!Stick.m_bCanShootOver && !Stick.m_bCanPeekLeft && !Stick.m_bCanPeekRight) return;
    NoteDraw("stick pointers");
    const float sx = LayoutSx(), sy = LayoutSy();
    // The height is also scaled by sx, which keeps the square pictures square on any aspect ratio.
    const float l = 512.0f * sx - 45.0f * sx, t = 470.0f * sy, r = l + 90.0f * sx, b = t + 90.0f * sx;
    // The base picture and the direction pictures share one rectangle and are layered, so several
    // directions can show at once.
    DrawQuadAt(m_Icons[ICON_POINTER], l, t, r, b, 0xFFFFFFFF);
    if (Stick.m_bCanShootOver) DrawQuadAt(m_Icons[ICON_POINTER_UP], l, t, r, b, 0xFFFFFFFF);
    if (Stick.m_bCanPeekLeft) DrawQuadAt(m_Icons[ICON_POINTER_LEFT], l, t, r, b, 0xFFFFFFFF);
    if (Stick.m_bCanPeekRight) DrawQuadAt(m_Icons[ICON_POINTER_RIGHT], l, t, r, b, 0xFFFFFFFF);
}

void CPanel::RenderStamina() {
    const float stamina = Player.m_fStamina;
    // Any missing stamina shows the bar at full alpha; once it is full again, the bar fades out
    // over 2 seconds.
    if (stamina < 1.0f)
        m_fStaminaAlpha = 1.0f;
    else
        m_fStaminaAlpha = std::max(0.0f, m_fStaminaAlpha - 0.5f * m_fFrameTime);
    if (!(stamina < 1.0f || m_fStaminaAlpha > 0.0f)) return;
    NoteDraw("stamina");
    const float sy = LayoutSy();
    const D3DCOLOR colour = WithAlpha(0xFFFFFFFF, m_fStaminaAlpha);
    // Horizontal positions use sy as well, so the bar keeps its proportions on wide screens and
    // stays tied to the left edge.
    DrawQuadAt(m_StaminaFrame, 22.0f * sy, 744.0f * sy, 202.0f * sy, 760.0f * sy, colour);
    // Only the right edge moves with stamina: at 0.5 and scale 1 the fill runs from 46 to 121.
    DrawQuadAt(m_StaminaBar, 46.0f * sy, 744.0f * sy, 46.0f * sy + 150.0f * sy * stamina, 760.0f * sy, colour);
}

void CPanel::RenderAmmo() {
    if (g_PlayerState.m_bHero == 0 || !g_PlayerState.m_bCombatMode) return;
    const bool weapon = Bronie.m_pActBron != nullptr;
    // With neither a weapon nor grenades there is nothing to count; RenderAmmoNumbers makes the
    // same tests so that frame and numbers appear together.
    if (!weapon && Bronie.m_dwGrenades == 0) return;
    if (!m_AmmoCounter.IsCreated()) return;
    NoteDraw("ammo frame");
    const float sx = LayoutSx(), sy = LayoutSy();
    // Share of the frame that belongs to the weapon. It sets both the screen split and the texture
    // split, so the two parts join without a seam: at scale 1 the split lies at 662 + 90 *
    // 0.6328125, about 719.
    constexpr float kUpper = 0.6328125f;
    const float top = 662.0f * sy, bottom = 752.0f * sy, split = top + (bottom - top) * kUpper;
    const float l = 820.0f * sx, r = 1000.0f * sx;
    m_AmmoCounter.SetColor(0xFFFFFFFF);
    if (weapon) {
        m_AmmoCounter.SetCorners(l, top, r, top, r, split, l, split, 0.0f, 1.0f, 0.0f, kUpper, 0.0f);
        m_AmmoCounter.Render(true);
    }
    // The grenade part is drawn with or without a weapon, and keeps its place when the upper part
    // is left out.
    m_AmmoCounter.SetCorners(l, split, r, split, r, bottom, l, bottom, 0.0f, 1.0f, kUpper, 1.0f, 0.0f);
    m_AmmoCounter.Render(true);
}

void CPanel::RenderAmmoNumbers() {
    if (g_PlayerState.m_bHero == 0 || !g_PlayerState.m_bCombatMode) return;
    const strItem* weapon = Bronie.m_pActBron;
    if (!weapon && Bronie.m_dwGrenades == 0) return;
    // Logs the value together with its label, then draws it. Positions are passed unscaled in
    // reference units, unlike the quads, which are scaled by the caller.
    auto number = [this](const char* what, DWORD value, int font, float x, float y, D3DCOLOR colour) {
        char text[16], note[32];
        std::snprintf(text, sizeof text, "%u", unsigned(value));
        std::snprintf(note, sizeof note, "%s %s", what, text);
        NoteDraw(note);
        FontMgr.SelectFont(font);
        FontMgr.DrawTextScaled(text, x, y, colour, false, true);
    };
    if (weapon) {
        const DWORD reserve = HeldWeaponReserve();
        // A reserve of three digits or more needs room, so the magazine number moves 10 units to
        // the left.
        m_fMagazineX = reserve > 99 ? 916.0f : 926.0f;
        number("rounds", weapon->dwRounds, 3, m_fMagazineX, 690.0f, m_dwIconColor);
        // Mixing the icon colour towards black makes the reserve look dimmer than the loaded
        // rounds.
        number("reserve", reserve, 2, 950.0f, 690.0f, LerpColor(0xFF000000, m_dwIconColor, 0.7f));
    }
    number("grenades", Bronie.m_dwGrenades, 3, 926.0f, 722.0f, m_dwIconColor);
    // Font 0 is selected again because the selection is shared state that later text drawing would
    // inherit.
    FontMgr.SelectFont(0);
}

void CPanel::RenderAimEnergyBar() {
    const float energy = g_PlayerState.m_fAimEnergy;
    // A full bar is hidden; it shows only while energy is being spent or regained.
    if (!(energy < 1.0f)) return;
    NoteDraw("aim energy");
    const float sx = LayoutSx(), sy = LayoutSy();
    DrawQuadAt(m_Black, 1008.0f * sx - 2.0f, 688.0f * sy - 2.0f, 1014.0f * sx + 2.0f, 752.0f * sy + 2.0f, 0xC0000000);
    const D3DCOLOR colour = WeaponAim.m_bTargetMode ? 0xC0A0A060 : 0xC060C060;
    // The fill hangs on the bottom edge and its top moves: energy 0.25 at scale 1 spans 736 to
    // 752. Negative energy is held at 0 so that the bar does not turn over.
    DrawQuadAt(m_Black, 1008.0f * sx, 752.0f * sy - 64.0f * sy * std::max(energy, 0.0f), 1014.0f * sx, 752.0f * sy,
             colour);
}

// The aimed partner's health: a bar under the crosshair.
void CPanel::RenderAimedHealth() {
    // A health of -1 means that no partner is aimed at. Requiring a maximum above zero protects
    // the division below.
    if (!bTargetSpecial || Stick.m_bOn || fAimedHealth < 0.0f || !(fAimedMaxHealth > 0.0f)) return;
    NoteDraw("partner health");
    const float sx = LayoutSx(), sy = LayoutSy();
    // Health 30 of 120 gives a share of 0.25, which fills 480 to 496 at scale 1.
    const float share = std::clamp(fAimedHealth / fAimedMaxHealth, 0.0f, 1.0f);
    DrawQuadAt(m_Black, 480.0f * sx - 2.0f, 416.0f * sy - 2.0f, 544.0f * sx + 2.0f, 422.0f * sy + 2.0f, 0xC0000000);
    DrawQuadAt(m_Black, 480.0f * sx, 416.0f * sy, 480.0f * sx + 64.0f * sx * share, 422.0f * sy, 0xC060C060);
}

void CPanel::RenderTimer() {
    NoteDraw("countdown");
    const float sx = LayoutSx(), sy = LayoutSy();
    const int seconds = TruncateToInt(Player.m_fCountdown);
    char text[32];
    FormatCountdown(seconds, text, sizeof text);
    DrawQuadAt(m_TimerFrame, 466.0f * sx, 28.0f * sy, 558.0f * sx, 72.0f * sy, 0xFFFFFFFF);
    FontMgr.SelectFont(3);
    // The comparison uses the truncated seconds, so the number turns red as soon as the countdown
    // falls below 16.
    FontMgr.DrawText(text, 512.0f * sx, 40.0f * sy, seconds <= 15 ? 0xFFFF0000 : m_dwIconColor, true, false);
    FontMgr.SelectFont(0);
}

void CPanel::RenderActionIcons() {
    if (OBE.bActive || Stick.m_bOn) return;
    const float sx = LayoutSx(), sy = LayoutSy();
    // The lambda captures y by reference, so moving it later shifts the icons that follow.
    float y = 482.0f * sy;
    const float x = 520.0f * sx, size = 64.0f * sx, shadow = 2.0f * sx;
    auto icon = [&](Icon which) {
        NoteDraw("action icon");
        DrawQuadAt(m_IconShadows[which], x + shadow, y + shadow, x + shadow + size, y + shadow + size,
                 m_dwIconShadowColor);
        DrawQuadAt(m_Icons[which], x, y, x + size, y + size, 0xFFFFFFFF);
    };
    if (hPickupObject) icon(ICON_PICKUP);
    if (dwUseIconState == 1 || dwUseIconState == 2) {
        icon(dwUseIconState == 1 ? ICON_USE : ICON_USE_DENIED);
        // The stick icon moves one row down only when a use icon, possible or refused, has taken
        // the row above.
        y += 66.0f * sy;
    }
    if (Player.m_hStickMarker) icon(ICON_STICK);
}

void CPanel::RenderThrowPowerBar() {
    NoteDraw("throw power");
    const float sx = LayoutSx(), sy = LayoutSy();
    // The lower limit keeps a thin sliver of the bar visible at the very start of a throw.
    const float power = std::clamp(Bronie.m_fThrowPower, 0.01f, 1.0f);
    // The same quad is drawn twice, first black and one pixel larger as a border, then green on
    // top. Half power at scale 1 fills 430 to 462.
    DrawQuadAt(m_ThrowBar, 534.0f * sx - 1.0f, 398.0f * sy - 1.0f, 540.0f * sx + 1.0f, 462.0f * sy + 1.0f, 0xFF000000);
    DrawQuadAt(m_ThrowBar, 534.0f * sx, 462.0f * sy - 64.0f * sy * power, 540.0f * sx, 462.0f * sy, 0xFF008000);
}

void CPanel::RenderMessages() {
    if (MiniGame.m_bActive || OBE.bActive || Stick.m_bOn) return;
    const float sx = LayoutSx(), sy = LayoutSy();
    const char* key = BoundKeyName(kCmdUse);
    // The start follows the icon row; the extra 50 units use sx because the icons' height is
    // scaled by sx too.
    float y = 482.0f * sy + 50.0f * sx;
    // Draws one line and moves y down, so prompts stack without gaps whichever of them apply. Text
    // longer than the buffer is cut off by snprintf.
    auto prompt = [&](const char* text, const char* object) {
        char line[256];
        if (object)
            std::snprintf(line, sizeof line, "'%s' %s %s.", key, text, object);
        else
            std::snprintf(line, sizeof line, "'%s' %s", key, text);
        NoteDraw(line);
        DrawShadowedText(line, 592.0f * sx, y, m_dwPromptColor, m_dwPromptShadowColor, 2.0f * sx);
        y += 36.0f * sy;
    };
    FontMgr.SelectFont(2);
    if (hPickupObject) {
        char name[128];
        PickupName(hPickupObject, name, sizeof name);
        prompt(TextMgr.GetText(">G02"), name);
    }
    if (Player.m_hActionObject) prompt(TextMgr.GetText(">G03"), nullptr);
    if (Player.m_hStickMarker) prompt(TextMgr.GetText(">G06"), nullptr);
    FontMgr.SelectFont(0);
}

void CPanel::RenderDebugLines() {
    // The one-pixel black copy underneath keeps the white text readable over bright scenes.
    auto line = [this](const char* text, float x, float y) {
        NoteDraw(text);
        FontMgr.DrawTextScaled(text, x + 1.0f, y + 1.0f, 0xFF000000, false, false);
        FontMgr.DrawTextScaled(text, x, y, 0xFFFFFFFF, false, false);
    };
    if (g_Settings.DebugText) {
        if (g_Settings.God) line("God mode", 16.0f, 710.0f);
        if (g_Settings.FullStamina) line("Full stamina", 136.0f, 710.0f);
    }
    if (Engine.bScreenshotEveryFrame) {
        line(kProgramVersionText, 16.0f, 730.0f);
        char camera[320];
        std::snprintf(camera, sizeof camera, "%s: (%i, %i, %i)", Engine.szCurrentWorld, TruncateToInt(Camera.vPos.x),
                      TruncateToInt(Camera.vPos.y), TruncateToInt(Camera.vPos.z));
        line(camera, 16.0f, 750.0f);
    }
}

// --- Aim aids ---

D3DCOLOR CPanel::CrosshairColour() const {
    // Difficulty is tested first, so from level 2 on the crosshair gives no hint about the target.
    if (g_Settings.Difficulty >= 2) return m_dwIconColor;
    // Tested before hostile, so a target carrying both flags shows green.
    if (bTargetSpecial || bTargetFriendly) return 0x6000FF00;
    if (bTargetHostile) return 0x60FF0000;
    return m_dwIconColor;
}

// Computes the spread the crosshair moves towards. The factors multiply: dispersion 2 while zoomed
// and running gives 2 * 0.54 * 2 = 2.16. Without a weapon the result is 0.
float CPanel::TargetSpread() const {
    float t = Bronie.m_pActBron ? Bronie.m_pActBron->fDispersion : 0.0f;
    if (Bronie.m_bZoom) t *= 0.54f;
    if (Player.m_bOnGround || Stick.m_bOn) {
        // In the stick state its own crouch flag counts, not the player's.
        const bool crouching = Stick.m_bOn ? Stick.m_bCrouched != 0 : Player.m_bCrouching != 0;
        // Crouching is tested before running, so the running factor never applies to a crouched
        // player.
        if (crouching)
            t *= Player.m_bMoving ? 1.2f : 0.7f;
        else if (Player.m_bRunning && Player.m_bMoving)
            t *= 2.0f;
        else if (Player.m_bMoving)
            t *= 1.5f;
        if (Stick.m_bOn && (Stick.m_dwState == 6 || Stick.m_dwState == 7)) t *= 4.0f;
    } else {
        // Off the ground the stance and movement factors are ignored.
        t *= 2.0f;
    }
    return t;
}

void CPanel::RenderCrosshair() {
    if (MiniGame.m_bActive) return;
    if (Stick.m_bOn && g_PlayerState.m_bHero == 0) return;
    const dsc* weapon = HeldWeaponDescription();
    // Melee weapons are settled here, so none of the tests below apply to them.
    if (weapon && weapon->Melee) {
        RenderCrosshairPart();
        return;
    }
    // Both flags are required; a weapon with only one of them still gets a crosshair.
    if (weapon && weapon->Snajper_Celownik && weapon->Super_Snajper_Celownik) return;
    if (Engine.bScriptedCamera || OBE.bActive) return;
    // The crosshair stays until the zoom blend is complete and disappears only then.
    if (Bronie.m_bZoom && Bronie.m_fZoomBlend >= 1.0f) return;
    if (weapon && weapon->Laser && Bronie.m_bLightOn) return; // the laser sight replaces the crosshair
    NoteDraw("crosshair");
    const float t = TargetSpread();
    // The displayed spread follows the target at 18 units per second, and min or max stops it from
    // overshooting. At 0.05 s per frame, going from 0 to 2 passes through 0.9 and 1.8.
    const float step = 18.0f * m_fFrameTime;
    if (m_fDisplayedSpread < t)
        m_fDisplayedSpread = std::min(t, m_fDisplayedSpread + step);
    else
        m_fDisplayedSpread = std::max(t, m_fDisplayedSpread - step);
    const float sx = LayoutSx(), sy = LayoutSy();
    // Gap between the centre and each bar's inner edge. A spread of 2 gives 16, so at scale 1 the
    // upper bar is centred at 362 and reaches from 356 to 368.
    const float cx = 512.0f * sx, cy = 384.0f * sy, d = m_fDisplayedSpread * 8.0f;
    const D3DCOLOR colour = CrosshairColour();
    constexpr float kPi = 3.14159265f;
    // Each bar's texture points at the centre: up bar unturned, the others turned.
    DrawTurnedQuad(m_Crosshair, cx, cy - d * sy - 6.0f * sy, 2.4f * sx, 6.0f * sy, 0.0f, colour);
    DrawTurnedQuad(m_Crosshair, cx, cy + d * sy + 6.0f * sy, 2.4f * sx, 6.0f * sy, kPi, colour);
    // For the side bars the scales swap, because after a quarter turn the quad's width lies along
    // the screen's vertical axis.
    DrawTurnedQuad(m_Crosshair, cx - d * sx - 6.0f * sx, cy, 2.4f * sy, 6.0f * sx, -kPi / 2.0f, colour);
    DrawTurnedQuad(m_Crosshair, cx + d * sx + 6.0f * sx, cy, 2.4f * sy, 6.0f * sx, kPi / 2.0f, colour);
}

void CPanel::RenderCrosshairPart() {
    if (MiniGame.m_bActive) return;
    NoteDraw("small cross");
    const float sx = LayoutSx(), sy = LayoutSy();
    const float cx = 512.0f * sx, cy = 384.0f * sy;
    // Four overlapping arms form a plus 8 units across. It ignores spread and target, hence the
    // plain icon colour.
    DrawQuadAt(m_Crosshair, cx - 2.0f * sx, cy - 4.0f * sy, cx + 2.0f * sx, cy, m_dwIconColor);
    DrawQuadAt(m_Crosshair, cx - 2.0f * sx, cy, cx + 2.0f * sx, cy + 4.0f * sy, m_dwIconColor);
    DrawQuadAt(m_Crosshair, cx - 4.0f * sx, cy - 2.0f * sy, cx, cy + 2.0f * sy, m_dwIconColor);
    DrawQuadAt(m_Crosshair, cx, cy - 2.0f * sy, cx + 4.0f * sx, cy + 2.0f * sy, m_dwIconColor);
}

void CPanel::RenderSniperScope() {
    if (!Bronie.m_pActBron || MiniGame.m_bActive) return;
    NoteDraw("sniper scope");
    // These quads are rendered with the corners and colour they already hold; a picture that was
    // not created is skipped.
    auto draw = [](ERect& quad) {
        if (quad.IsCreated()) quad.Render(true);
    };
    draw(m_ScopeColour);
    const dsc* weapon = HeldWeaponDescription();
    // Exactly one scope picture is chosen, and this flag wins when a weapon also has XM8_Celownik.
    if (weapon && weapon->Super_Snajper_Celownik)
        draw(m_ScopeM24);
    else if (weapon && weapon->XM8_Celownik)
        draw(m_ScopeXM8);
    else
        draw(m_Scope);
    // The bars are drawn last and so lie over the edges of the scope picture.
    for (ERect& bar : m_ScopeBars) draw(bar);
}
