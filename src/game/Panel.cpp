/*
 * Draws the in-game display and runs the fades, bars, hit marks and death screen that go over the
 * scene. OnEnterWorld resets the state and creates the quads, Update stores the frame time and
 * ages the timers, and Render draws the elements in a fixed order, later ones covering earlier
 * ones. Several effects advance inside their own draw methods with the time Update stored, so
 * Update has to run before Render. Cinematic flags decide whether the status display, a letterbox
 * or sliding bars appear. Save and Load keep the flags and fade values in a fixed layout.
 */
#include "game/Panel.h"

#include <algorithm>
#include <cmath>

#include "app/D3DMain.h"
#include "app/FontMgr.h"
#include "app/Helpers.h"
#include "app/SaveStream.h"
#include "app/Settings.h"
#include "app/TextMgr.h"
#include "engine/Camera.h"
#include "engine/Engine.h"
#include "engine/CallLog.h"
#include "game/HudDraw.h"
#include "game/MainGame.h"
#include "game/Objective.h"
#include "minigames/MiniGameMgr.h"
#include "game/SaveMgr.h"
#include "player/Bronie.h"
#include "player/OBE.h"
#include "player/Player.h"
#include "player/Stick.h"
#include "render/LensFlare.h"
#include "render/WeaponAim.h"

CPanel Panel;

namespace {

// While the level's frame counter is below this, Render shows either plain black or nothing.
constexpr DWORD kLevelFramesHidden = 200;
// Seconds that must pass before ResetEffects acts again.
constexpr float kEffectResetPause = 2.0f;
constexpr DWORD kWeaponStateThrow = 7;

float ScreenW() {
    return float(g_Settings.screenwidth);
}
float ScreenH() {
    return float(g_Settings.screenheight);
}

} // namespace

// --- Lifecycle ---

void CPanel::OnEnterWorld() {
    NoteCall("CPanel::OnEnterWorld");
    m_iPickupSlot = 0;
    m_fPickupPulse = 0.0f;
    m_fEffectTimer = 0.0f;
    m_fBlackFade = 0.0f;
    bBlackout = 0;
    if (bMissionFailed) WideScreen = 0; // the letterbox the partner's death set
    // Cleared after the test above, which needs the old value. Render sets WideScreen again on
    // each full pass while this flag is up, so clearing WideScreen alone would not last.
    bMissionFailed = 0;
    for (ShotMarker& marker : m_ShotMarkers) marker = {};
    m_bFadingIn = m_bFadingOut = 0;
    m_fScriptFade = 0.0f;
    bPanoramicScreen = 0;
    m_fCinemaFactor = 0.0f;
    m_fDeathTime = 0.0f;
    for (float& blood : m_fBlood) blood = 0.0f;
    bGrenadeWarning = 0;
    // Has to be set before SwitchCharacterTo below, since CreateIconQuads tints the icon shadows
    // with it.
    m_dwIconShadowColor = 0xFF101010;
    m_dwPromptShadowColor = 0xD0101010;

    // Frees what an earlier world left behind, including the outline buffer, whose pointer is
    // overwritten further down.
    ReleaseQuads();
    const float sx = LayoutSx(), sy = LayoutSy(), w = ScreenW(), h = ScreenH();
    const D3DCOLOR white = 0xFFFFFFFF;
    m_TimerFrame.Create("hud_timer_frame.tga", 0, 0, 64, 64, white);
    m_StaminaFrame.Create("hud_stamina_frame.tga", 0, 0, 64, 64, white);
    m_StaminaBar.Create("hud_stamina_progressbar.tga", 0, 0, 64, 64, white);
    m_HitIndicator.Create("hud_indicator_hit.tga", 0, 0, 128, 128, white);
    m_Black.Create("bialy.tga", 0, 0, 64, 64, white);
    m_MapFrame.Create("hud_map_bckg.tga", 0, 0, 64, 64, white);
    m_AmmoCounter.Create("hud_ammo_counter.tga", 0, 0, 64, 64, white);
    m_GrenadePointer.Create("hud_grenade_pointer.tga", 0, 0, 64, 64, white);
    m_PartnerPointer.Create("waypoint_rovu_partnerpointer.tga", 0, 0, 64, 64, white);
    m_HeroPointer.Create("waypoint_rovu_pointer.tga", 0, 0, 64, 64, white);
    // Both axes use the vertical scale, which keeps the scope square on a wide screen. With sx
    // 1.25 and sy 0.9375 it spans 283.75 to 996.25 across and 3.75 to 716.25 down.
    const float l = 512 * sx - 380 * sy, t = 384 * sy - 380 * sy, r = 512 * sx + 380 * sy, b = 384 * sy + 380 * sy;
    m_Scope.Create("hud_sniper_celownik.tga", l, t, r, b, white);
    m_ScopeM24.Create("hud_sniper_celownik_m24.tga", l, t, r, b, white);
    m_ScopeXM8.Create("hud_celownik_xm8.tga", l, t, r, b, white);
    m_ScopeColour.Create("hud_sniper_celownik_kolor.tga", l, t, r, b, white);
    // These bars black out the rest of the screen: two of full width above and below the scope,
    // and two beside it that fill just the height between them.
    m_ScopeBars[0].Create("menu_black.tga", 0, 0, w, t, white);
    m_ScopeBars[1].Create("menu_black.tga", 0, b, w, h, white);
    m_ScopeBars[2].Create("menu_black.tga", 0, t, l, b, white);
    m_ScopeBars[3].Create("menu_black.tga", r, t, w, b, white);
    m_MapPoint.Create("minimap_point.tga", 0, 0, 64, 64, white);
    m_MapFov.Create("minimap_fov.tga", 0, 0, 64, 64, white);
    m_MapEar.Create("minimap_ear.tga", 0, 0, 64, 64, white);
    m_ThrowBar.Create("bialy.tga", 0, 0, w, h, white);
    m_Crosshair.Create("hud_crosshair.tga", 0, 0, 64, 64, white);
    m_SubtitleBand.Create("bialy.tga", 0, 0, 64, 64, 0xA0000000);
    // Without a device, or when creation fails, the pointer stays null, which ReleaseQuads
    // accepts. A buffer in the managed pool survives a device reset and need not be rebuilt.
    if (g_pD3DInterface &&
        FAILED(g_pD3DInterface->CreateVertexBuffer(8 * sizeof(OutlineVertex), D3DUSAGE_WRITEONLY, OUTLINE_FVF,
                                                   D3DPOOL_MANAGED, &m_pOutlineVB, nullptr)))
        m_pOutlineVB = nullptr;
    for (int i = 0; i < kPanelBloodOverlays; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "hud_ekran_krwi%i.tga", i);
        m_Blood[i].Create(name, 0, 0, w, h, white);
    }
    m_DeathPicture.Create("hud_ekran_death.tga", 0, 0, w, h, white);
    // Picks the hero's colours and creates the icon quads, so it follows both the release and the
    // shadow colours.
    SwitchCharacterTo();
    ClearLabels();
}

void CPanel::OnExitWorld() {
    NoteCall("CPanel::OnExitWorld");
    ReleaseQuads();
    ClearLabels();
    SetSubtitles(nullptr, nullptr, nullptr);
}

// The list is written out by hand, so a quad added to OnEnterWorld has to be added here too.
void CPanel::ReleaseQuads() {
    for (ERect* quad : {&m_TimerFrame, &m_StaminaFrame, &m_StaminaBar, &m_HitIndicator, &m_Black, &m_MapFrame,
                        &m_AmmoCounter, &m_GrenadePointer, &m_PartnerPointer, &m_HeroPointer, &m_Scope, &m_ScopeM24,
                        &m_ScopeXM8, &m_ScopeColour, &m_MapPoint, &m_MapFov, &m_MapEar, &m_ThrowBar, &m_Crosshair,
                        &m_SubtitleBand, &m_DeathPicture})
        quad->Release();
    for (ERect& quad : m_ScopeBars) quad.Release();
    for (ERect& quad : m_Blood) quad.Release();
    for (ERect& quad : m_Icons) quad.Release();
    for (ERect& quad : m_IconShadows) quad.Release();
    if (m_pOutlineVB) m_pOutlineVB->Release();
    // OnExitWorld and the next OnEnterWorld both come through here; the null keeps the buffer from
    // being released twice.
    m_pOutlineVB = nullptr;
}

// Reads the hero from g_PlayerState, so that flag has to change before this call. The icons are
// made again because their file names carry the hero's prefix.
void CPanel::SwitchCharacterTo() {
    const bool hero0 = g_PlayerState.m_bHero != 0;
    m_dwIconColor = hero0 ? 0xFF9ABED6 : 0xFFDBBC8A;
    m_dwPromptColor = hero0 ? 0xFF9ABED6 : 0xD0DBBC8A;
    CreateIconQuads();
}

void CPanel::CreateIconQuads() {
    const char* prefix = g_PlayerState.m_bHero != 0 ? "hud_pl0_ico_" : "hud_pl1_ico_";
    static const char* const kHeroIcons[] = {"use", "use_denied", "pickup", "stick"};
    static const char* const kPointers[] = {"hud_pl0_ico_stick_pointer.tga", "hud_pl0_ico_stick_pointer_left.tga",
                                            "hud_pl0_ico_stick_pointer_right.tga",
                                            "hud_pl0_ico_stick_pointer_up.tga"};
    for (int i = 0; i < ICON_COUNT; ++i) {
        char name[64];
        // Icons below ICON_POINTER depend on the hero: index 0 gives "hud_pl0_ico_use.tga" or
        // "hud_pl1_ico_use.tga". The pointers after them use the same pictures for both.
        if (i < ICON_POINTER)
            std::snprintf(name, sizeof name, "%s%s.tga", prefix, kHeroIcons[i]);
        else
            std::snprintf(name, sizeof name, "%s", kPointers[i - ICON_POINTER]);
        m_Icons[i].Create(name, 0, 0, 64, 64, 0xFFFFFFFF);
        // The shadow is the same picture in the shadow colour, so the two shapes match.
        m_IconShadows[i].Create(name, 0, 0, 64, 64, m_dwIconShadowColor);
    }
}

void CPanel::Update() {
    m_fFrameTime = Engine.fFrameTime;
    UpdateLabels();
    UpdateShotMarkers();
    m_fEffectTimer += m_fFrameTime;
    // A pickup's pulse falls from 1 to 0 in a quarter of a second.
    m_fPickupPulse = std::max(0.0f, m_fPickupPulse - 4.0f * m_fFrameTime);
}

void CPanel::ShowHitFrom(const D3DXVECTOR3* source) {
    m_fHitAlpha = 1.0f;
    m_bHitActive = 1;
    // With no source the hit still shows, using the last known position.
    if (source) m_vHitSource = *source;
    StartBloodOverlay();
}

void CPanel::ShowPickup(int slot) {
    m_iPickupSlot = slot;
    m_fPickupPulse = 1.0f;
}

// Covers a sudden change with a black flash that fades over about a second. A call within two
// seconds of the last accepted one, or of entering the world, is ignored whole, so Stick stays on
// as well.
void CPanel::ResetEffects() {
    NoteCall("CPanel::ResetEffects");
    if (m_fEffectTimer < kEffectResetPause) return;
    if (Stick.m_bOn) Stick.Off();
    m_fEffectTimer = 0.0f;
    m_fBlackFade = 1.0f;
}

void CPanel::FadeIn(float seconds) {
    // Written as a negated test so that NaN is turned away along with zero and negative times;
    // RenderScriptFade divides by this value.
    if (!(seconds > 0.0f)) return;
    // The two fades exclude each other, so starting one cancels the other. This one begins at full
    // black and clears.
    m_bFadingIn = 1;
    m_bFadingOut = 0;
    m_fFadeInTime = std::fabs(seconds);
    m_fScriptFade = 1.0f;
}

void CPanel::FadeOut(float seconds) {
    if (!(seconds > 0.0f)) return;
    m_bFadingOut = 1;
    m_bFadingIn = 0;
    m_fFadeOutTime = std::fabs(seconds);
    m_fScriptFade = 0.0f;
}

// --- Save section: ten bytes, then seven f32 ---

bool CPanel::Save(FILE* file) {
    // The order is the file layout and must match the targets in Load. The tenth byte is written
    // as zero and read back without being used.
    const BYTE bytes[10] = {bPanoramicScreen, bBlackout,    m_bFadingIn,       m_bFadingOut, bMissionFailed,
                            m_bHitActive,     bSniperScope, bSuperSniperScope, WideScreen,   0};
    bool ok = WriteBytes(file, bytes, sizeof bytes);
    for (float value : {m_fCinemaFactor, m_fBlackFade, m_fScriptFade, m_fEffectTimer, m_fFadeInTime, m_fFadeOutTime,
                        m_fHitAlpha})
        ok = WriteFloat(file, value) && ok;
    return ok;
}

bool CPanel::Load(FILE* file) {
    BYTE bytes[10] = {};
    bool ok = ReadBytes(file, bytes, sizeof bytes);
    BYTE* targets[9] = {&bPanoramicScreen, &bBlackout,    &m_bFadingIn,       &m_bFadingOut, &bMissionFailed,
                        &m_bHitActive,     &bSniperScope, &bSuperSniperScope, &WideScreen};
    // Any nonzero byte becomes 1, so the flags hold the same values the code itself sets.
    for (int i = 0; i < 9; ++i) *targets[i] = bytes[i] ? 1 : 0;
    for (float* value : {&m_fCinemaFactor, &m_fBlackFade, &m_fScriptFade, &m_fEffectTimer, &m_fFadeInTime,
                         &m_fFadeOutTime, &m_fHitAlpha})
        ok = ReadFloat(file, value) && ok;
    // Held to what the display itself sets: fractions 0..1 and finite seconds, since the
    // fractions become colour bytes.
    for (float* fraction : {&m_fCinemaFactor, &m_fBlackFade, &m_fScriptFade, &m_fHitAlpha})
        *fraction = std::isfinite(*fraction) ? std::clamp(*fraction, 0.0f, 1.0f) : 0.0f;
    for (float* seconds : {&m_fEffectTimer, &m_fFadeInTime, &m_fFadeOutTime})
        *seconds = std::isfinite(*seconds) ? std::fabs(*seconds) : 0.0f;
    return ok;
}

// --- Render order ---

bool CPanel::Cinematic() const {
    // The factor counts as well as the flag: after the panoramic screen ends, the normal display
    // stays away until the bars have slid out.
    return bPanoramicScreen || m_fCinemaFactor > 0.0f || WideScreen || Engine.bScriptedCamera;
}

bool CPanel::Blocked() const {
    return OBE.bActive != 0;
}

void CPanel::NoteDraw(const char* element) {
    // Names are kept in drawing order, and just while recording is switched on.
    if (m_bRecordDraws) m_DrawLog.emplace_back(element);
}

void CPanel::Render() {
    // Each way out of this method has to restore the states saved here.
    m_BlockQuad.SaveRenderStates(false);
    const bool hidden = MainGame.dwLevelFrameCounter < kLevelFramesHidden;
    if ((hidden && SaveMgr.bJustLoaded) || Engine.bStopCutsceneRequest) {
        // RenderBlackFade cuts this to 1 before drawing, so the screen is fully black; once these
        // frames are over it clears in about a second.
        m_fBlackFade = 1.5f;
        RenderBlackFade();
        m_BlockQuad.RestoreRenderStates();
        return;
    }
    if (hidden) {
        m_BlockQuad.RestoreRenderStates();
        return;
    }
    if (!Cinematic() && !Blocked()) RenderAimAids();
    NoteDraw("glare");
    LensFlare.RenderGlare();
    // The last branch also runs after the panoramic screen is switched off, as long as the factor
    // is above zero, so the bars can close before the status display returns.
    if (WideScreen || Engine.bScriptedCamera)
        RenderLetterbox();
    else if (!bPanoramicScreen && m_fCinemaFactor == 0.0f)
        RenderStatus();
    else
        RenderCinemaBars();
    if (!Cinematic()) {
        if (!Player.m_bOnLadder && !MiniGame.m_bActive &&
            (hPickupObject || Player.m_hActionObject || Player.m_hStickMarker))
            RenderMessages();
        RenderAmmoNumbers();
        RenderDebugLines();
    }
    // Set after the letterbox choice above, so its effect on that choice starts with the next
    // frame.
    if (bMissionFailed) WideScreen = 1;
    if (g_PlayerState.m_bDead || g_PlayerState.m_bGameOver)
        RenderDeathScreen();
    else
        m_fDeathTime = 0.0f;
    // The black builds up at 2.5 a second, full in 0.4 s, and stays while either flag is set
    // because RenderBlackFade then takes nothing away.
    if (bBlackout || bMissionFailed) m_fBlackFade += 2.5f * m_fFrameTime;
    if (m_fBlackFade > 0.0f) RenderBlackFade();
    // Labels, subtitles and the objective text come after the black fade and therefore stay
    // readable over it.
    RenderLabels();
    if (HasSubtitle()) RenderSubtitles();
    if (!bPanoramicScreen && !(m_fCinemaFactor > 0.0f)) {
        NoteDraw("objective text");
        Objective.RenderText();
    }
    // Drawn last so that it covers the text as well. With no fade running the level returns to
    // zero.
    if (m_bFadingIn || m_bFadingOut)
        RenderScriptFade();
    else
        m_fScriptFade = 0.0f;
    m_BlockQuad.RestoreRenderStates();
}

void CPanel::RenderAimAids() {
    const bool alive = !g_PlayerState.m_bDead && !g_PlayerState.m_bGameOver;
    const bool hero0 = g_PlayerState.m_bHero != 0;
    const bool combat = g_PlayerState.m_bCombatMode != 0;
    if (Bronie.m_pActBron && alive) {
        // The scope and crosshair inside are for hero 0; the aim frames below are drawn for either
        // hero with a weapon.
        if (!Stick.m_bOn || Stick.m_bLeftSide) {
            if (hero0) {
                if (bSniperScope || bSuperSniperScope || Stick.m_bLeftSide) RenderSniperScope();
                if (Stick.IsCrosshairVisible() && combat) RenderCrosshair();
            }
        }
        NoteDraw("aim frames");
        WeaponAim.Render();
    }
    const bool withWeapon = Bronie.m_pActBron != nullptr;
    // Being out of combat mode is enough. In combat it takes a living hero with no weapon and
    // Stick off.
    if (!combat || (!withWeapon && alive && !Stick.m_bOn)) RenderCrosshairPart();
}

void CPanel::RenderStatus() {
    if (m_bHitActive) RenderHitMarker();
    RenderBloodScreen();
    if (bGrenadeWarning) RenderGrenadePointer();
    RenderMap();
    RenderWeaponSlotIcons();
    if (Stick.m_bOn) RenderStickPointers();
    RenderStamina();
    RenderAmmo();
    RenderAimEnergyBar();
    RenderAimedHealth();
    if (Player.m_bCountdown) RenderTimer();
    if (g_PlayerState.m_bHero == 0) UpdateMapMarkerColor();
    if (!Player.m_bOnLadder && !MiniGame.m_bActive) RenderActionIcons();
    if (Bronie.m_dwWeaponState == kWeaponStateThrow) RenderThrowPowerBar();
    // Only the band is drawn here; the words come later in Render, above the black fade.
    if (HasSubtitle()) RenderSubtitleBackground();
    NoteDraw("objective frame");
    // Goes before Objective.RenderText in the same Render pass, which needs the hint corner set
    // here.
    Objective.RenderFrame();
}

// --- Fades and bars ---

void CPanel::DrawTurnedQuad(ERect& quad, float x, float y, float halfWidth, float halfHeight, float angle,
                            D3DCOLOR color) {
    // Takes a centre, half sizes and an angle in radians. A quad that was not created is skipped.
    if (!quad.IsCreated()) return;
    quad.SetColor(color);
    // Screen y grows downwards, so a positive angle turns clockwise: at a quarter turn the offset
    // (10, 0) becomes (0, 10), from right of the centre to below it.
    const float c = std::cos(angle), s = std::sin(angle);
    auto corner = [&](float dx, float dy, float* ox, float* oy) {
        *ox = x + dx * c - dy * s;
        *oy = y + dx * s + dy * c;
    };
    float ax, ay, bx, by, cx, cy, dx, dy;
    corner(-halfWidth, -halfHeight, &ax, &ay);
    corner(halfWidth, -halfHeight, &bx, &by);
    corner(halfWidth, halfHeight, &cx, &cy);
    corner(-halfWidth, halfHeight, &dx, &dy);
    quad.SetCorners(ax, ay, bx, by, cx, cy, dx, dy, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f);
    quad.Render(true);
}

void CPanel::DrawFullScreenBlack(float alpha) {
    DrawQuadAt(m_Black, 0.0f, 0.0f, ScreenW(), ScreenH(), WithAlpha(0xFF000000, alpha));
}

void CPanel::RenderBlackFade() {
    NoteDraw("black fade");
    m_fBlackFade = std::min(m_fBlackFade, 1.0f);
    DrawFullScreenBlack(m_fBlackFade);
    // Falls by 1 a second after drawing. It may end slightly below zero, which Render treats as no
    // fade.
    if (!bBlackout && !bMissionFailed) m_fBlackFade -= m_fFrameTime;
}

void CPanel::RenderScriptFade() {
    NoteDraw("script fade");
    if (m_bFadingIn) {
        // Each step is the frame's share of the whole time: 0.02 s of a 2 s fade takes off 0.01,
        // so it lasts about 100 frames.
        m_fScriptFade -= m_fFrameTime / m_fFadeInTime;
        if (m_fScriptFade < 0.0f) {
            m_fScriptFade = 0.0f;
            m_bFadingIn = 0;
        }
    } else if (m_bFadingOut) {
        // The flag is left set at full black, so the screen stays dark until FadeIn or a new world
        // clears it.
        m_fScriptFade = std::min(1.0f, m_fScriptFade + m_fFrameTime / m_fFadeOutTime);
    }
    DrawFullScreenBlack(m_fScriptFade);
}

void CPanel::RenderLetterbox() {
    if (MiniGame.m_bActive) return;
    NoteDraw("letterbox");
    const float bar = 128.0f * LayoutSy();
    DrawQuadAt(m_Black, 0.0f, 0.0f, ScreenW(), bar, 0xFF000000);
    DrawQuadAt(m_Black, 0.0f, ScreenH() - bar, ScreenW(), ScreenH(), 0xFF000000);
}

// Moves the factor at 8 a second, so the bars need an eighth of a second each way. Nothing moves
// while a minigame is active.
void CPanel::RenderCinemaBars() {
    if (MiniGame.m_bActive) return;
    if (bPanoramicScreen)
        m_fCinemaFactor = std::min(1.0f, m_fCinemaFactor + 8.0f * m_fFrameTime);
    else
        m_fCinemaFactor = std::max(0.0f, m_fCinemaFactor - 8.0f * m_fFrameTime);
    if (m_fCinemaFactor <= 0.0f) return;
    NoteDraw("cinema bars");
    // The height follows the factor: at 0.5 each bar covers 48 layout units of its full 96.
    const float bar = 96.0f * LayoutSy() * m_fCinemaFactor;
    DrawQuadAt(m_Black, 0.0f, 0.0f, ScreenW(), bar, 0xFF000000);
    DrawQuadAt(m_Black, 0.0f, ScreenH() - bar, ScreenW(), ScreenH(), 0xFF000000);
}

void CPanel::RenderDeathScreen() {
    NoteDraw("death screen");
    const float t = m_fDeathTime;
    const float sx = LayoutSx(), sy = LayoutSy();
    DrawQuadAt(m_DeathPicture, 0.0f, 0.0f, ScreenW(), ScreenH(), WithAlpha(0xFFFFFFFF, (t - 0.5f) * 0.6f));
    // Reaches full strength after about 0.69 s and is shared by the black and the text, so they
    // appear together.
    const float a = std::clamp(t * 1.45f, 0.0f, 1.0f);
    DrawFullScreenBlack(a);
    FontMgr.SelectFont(2);
    const D3DCOLOR colour = WithAlpha(m_dwPromptColor, a);
    char line[256];
    // Death takes priority over any game-over reason. Reasons other than 1 and 2 join two texts in
    // one line.
    if (g_PlayerState.m_bDead)
        CopyStr(line, sizeof line, TextMgr.GetText(">G08"));
    else if (g_PlayerState.m_dwGameOverReason == 2)
        CopyStr(line, sizeof line, TextMgr.GetText(">G21a"));
    else if (g_PlayerState.m_dwGameOverReason == 1)
        CopyStr(line, sizeof line, TextMgr.GetText(">G21b"));
    else
        std::snprintf(line, sizeof line, "%s %s", TextMgr.GetText(">G08"), TextMgr.GetText(">IH23"));
    const float y = 360.0f * sy + 2.0f * sx;
    FontMgr.DrawText(line, 514.0f * sx, y, colour, true, false);
    FontMgr.DrawText(TextMgr.GetText(">G09"), 514.0f * sx, y + 32.0f * sy, colour, true, false);
    if (t > 2.0f) FontMgr.DrawText(TextMgr.GetText(">G11"), 514.0f * sx, y + 64.0f * sy, colour, true, false);
    // Advanced after drawing, so the first frame uses time zero; Render sets it back to zero when
    // neither the dead nor the game-over flag is set.
    m_fDeathTime += m_fFrameTime;
}
