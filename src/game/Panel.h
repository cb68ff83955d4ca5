// The on-screen display drawn over the 3D scene: aim aids, status elements, fades and
// bars, the death screen, subtitles, head labels, the minimap and the objective and
// hint frames. Other subsystems set its plain flags directly; its quads exist from
// world entry to world exit.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "engine/ObjectRecord.h"
#include "game/HudText.h"
#include "platform/d3d9/d3d9.h"
#include "platform/d3dx9/d3dx9math.h"
#include "platform/win/wintypes.h"
#include "render/Rect.h"

struct strPostac;

constexpr int kPanelLabels = 10;
constexpr int kPanelShotMarkers = 64;
constexpr int kPanelBloodOverlays = 5;
constexpr DWORD kPanelSaveBytes = 38;

class CPanel {
public:
    struct Label {
        strPostac* pOwner;
        float fAge;
        char szLines[kLabelLines][kLabelLineSize];
        DWORD dwLines;
        BYTE bVisible;
        float fScreenX, fScreenY;
        D3DXVECTOR3 vHead;
        HOBJECT hModel;
    };
    struct ShotMarker {
        BYTE bUsed;
        D3DXVECTOR3 vPos;
        float fLife;
    };
    struct OutlineVertex {
        float x, y, z, rhw;
        D3DCOLOR color;
    };
    static constexpr DWORD OUTLINE_FVF = D3DFVF_XYZRHW | D3DFVF_DIFFUSE;

    void OnEnterWorld();
    void OnExitWorld();
    void Update();
    void Render();
    void SwitchCharacterTo();
    void ShowHitFrom(const D3DXVECTOR3* source);
    void ShowPickup(int slot);
    // Only 2 s after the last effective call: the picture fades in from black.
    void ResetEffects();
    void FadeIn(float seconds);
    void FadeOut(float seconds);
    // The 38-byte saved-game section.
    bool Save(FILE* file);
    bool Load(FILE* file);
    // Kept for callers of the weapons; the slots are drawn from the hero's state.
    void ResetWeaponSlots() {}
    // The crosshair's colour: by target on easy and normal, the icon colour on hard.
    D3DCOLOR CrosshairColour() const;

    // Subtitles and head labels.
    void ShowSubtitle(const char* text, strPostac* character);
    void SetSubtitles(const char* line1, const char* line2, const char* line3);
    void AddLabel(strPostac* character, const char* text);
    void RemoveLabel(strPostac* character);
    void ClearLabels();
    void AddShotMarker(const D3DXVECTOR3* position);
    void RenderMap();
    // Screen position of a world point on the minimap (held within 1000 units of the camera).
    void MapPoint(const D3DXVECTOR3& world, float* x, float* y) const;
    // Alpha byte of a character on the hero-1 map at this distance from the camera.
    static DWORD MapAlphaAtDistance(float distance);
    // The hero-1 map colour from the hero's visibility and noise visibility, and the same
    // colour with the noise alpha.
    static D3DCOLOR MapMarkerColour(float visibility, float noiseVisibility, D3DCOLOR* alphaVersion);
    bool HasSubtitle() const { return m_szSubtitles[0][0] || m_szSubtitles[1][0] || m_szSubtitles[2][0]; }

    // Flags other subsystems set.
    BYTE WideScreen = 0;       // letterbox: black bars at once
    BYTE bPanoramicScreen = 0; // cinema bars, sliding
    BYTE bBlackout = 0;
    BYTE bMissionFailed = 0;   // the partner died: letterbox and fade to black
    BYTE bSniperScope = 0;
    BYTE bSuperSniperScope = 0;
    BYTE bTargetSpecial = 0;   // crosshair target flags, set each frame by the hero
    BYTE bTargetHostile = 0;
    BYTE bTargetFriendly = 0;
    DWORD dwUseIconState = 0;  // 1 use possible, 2 refused
    BYTE bGrenadeWarning = 0;
    D3DXVECTOR3 vGrenadePos = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
    float fFlashWhite = 0.0f;      // flash-to-white amount; the hero reads no keys above 0.5
    float fAimedHealth = -1.0f;    // the aimed partner's health, -1 for none
    float fAimedMaxHealth = 0.0f;
    HOBJECT hPickupObject = nullptr; // the item in reach that the use command picks up

    // State.
    float m_fFrameTime = 0.0f;
    D3DCOLOR m_dwIconColor = 0xFF9ABED6, m_dwIconShadowColor = 0xFF101010;
    D3DCOLOR m_dwPromptColor = 0xFF9ABED6, m_dwPromptShadowColor = 0xD0101010;
    float m_fDisplayedSpread = 0.0f;
    BYTE m_bHitActive = 0;
    float m_fHitAlpha = 0.0f;
    D3DXVECTOR3 m_vHitSource = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
    float m_fBlood[kPanelBloodOverlays] = {};
    int m_iPickupSlot = 0;
    float m_fPickupPulse = 0.0f;
    float m_fStaminaAlpha = 0.0f;
    float m_fCinemaFactor = 0.0f;
    float m_fBlackFade = 0.0f;
    float m_fEffectTimer = 0.0f;
    BYTE m_bFadingIn = 0, m_bFadingOut = 0;
    float m_fScriptFade = 0.0f, m_fFadeInTime = 0.0f, m_fFadeOutTime = 0.0f;
    float m_fDeathTime = 0.0f;
    char m_szSubtitles[kSubtitleLines][kSubtitleLineSize] = {};
    float m_fSubtitleX[kSubtitleLines] = {}, m_fSubtitleY[kSubtitleLines] = {};
    float m_fSubtitleTimer = 0.0f;
    Label m_Labels[kPanelLabels] = {};
    ShotMarker m_ShotMarkers[kPanelShotMarkers] = {};
    D3DCOLOR m_dwMapColor = 0, m_dwMapAlphaColor = 0;
    float m_fBandLeft = 0.0f, m_fBandTop = 0.0f, m_fBandRight = 0.0f, m_fBandBottom = 0.0f;
    float m_fSlotRects[3][4] = {}; // weapon slot rectangles of the last frame (left, top, right, bottom)
    float m_fMagazineX = 0.0f;     // where the magazine number was last drawn (reference units)

    // Names of the elements drawn, the key prompts and debug lines by their text, the
    // ammunition numbers ("rounds 12", "reserve 48", "grenades 1") and the subtitles shown
    // ("ShowSubtitle <text>"), in order, while recording (tests, benchmarks).
    bool m_bRecordDraws = false;
    std::vector<std::string> m_DrawLog;

    ERect m_StateQuad; // keeps the device states round the HUD's 2D drawing

private:
    void NoteDraw(const char* element);
    bool Cinematic() const;
    bool Blocked() const;
    void RenderAimAids();
    void RenderStatus();
    void RenderCinemaBars();
    void RenderLetterbox();
    void UpdateMapMarkerColor();
    void RenderHitMarker();
    void RenderBloodScreen();
    void StartBloodOverlay();
    void RenderGrenadePointer();
    void RenderWeaponSlotIcons();
    void RenderStickPointers();
    void RenderStamina();
    void RenderAmmo();
    void RenderAmmoNumbers();
    void RenderAimEnergyBar();
    void RenderAimedHealth();
    void RenderTimer();
    void RenderActionIcons();
    void RenderThrowPowerBar();
    void RenderMessages();
    void RenderDebugLines();
    void RenderDeathScreen();
    void RenderBlackFade();
    void RenderScriptFade();
    void RenderCrosshair();
    float TargetSpread() const;
    void RenderCrosshairPart();
    void RenderSniperScope();
    void RenderSubtitleBackground();
    void RenderSubtitles();
    void RenderLabels();
    void UpdateLabels();
    void UpdateLabelPosition(Label& label);
    void UpdateShotMarkers();
    void RenderMapHero0();
    void RenderMapHero1();
    void RenderMapDirectionPointer();
    void ReleaseQuads();
    void CreateIconQuads();
    void DrawFullScreenBlack(float alpha);
    // A square of half side `half` centred at (x, y), turned by angle in the screen plane.
    void DrawTurnedQuad(ERect& quad, float x, float y, float halfWidth, float halfHeight, float angle, D3DCOLOR color);
    float MapAngle() const;
    float ScreenAngleTowards(const D3DXVECTOR3& source) const;

    ERect m_BlockQuad;
    ERect m_TimerFrame, m_StaminaFrame, m_StaminaBar, m_HitIndicator, m_Black, m_MapFrame, m_AmmoCounter,
        m_GrenadePointer, m_PartnerPointer, m_HeroPointer, m_Scope, m_ScopeM24, m_ScopeXM8, m_ScopeColour,
        m_ScopeBars[4], m_MapPoint, m_MapFov, m_MapEar, m_ThrowBar, m_Crosshair, m_SubtitleBand,
        m_Blood[kPanelBloodOverlays], m_DeathPicture;
    enum Icon { ICON_USE, ICON_USE_DENIED, ICON_PICKUP, ICON_STICK, ICON_POINTER, ICON_POINTER_LEFT,
                ICON_POINTER_RIGHT, ICON_POINTER_UP, ICON_COUNT };
    ERect m_Icons[ICON_COUNT], m_IconShadows[ICON_COUNT];
    IDirect3DVertexBuffer9* m_pOutlineVB = nullptr;
};

extern CPanel Panel;
