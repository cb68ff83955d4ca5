// The minimap of the on-screen display: the automap picture in its frame, and the
// overlay of the active hero (heard shots and the partner for hero 0; characters with
// their view cones, the noise ear and the direction pointer for hero 1).
#include <algorithm>
#include <cmath>

#include "app/D3DMain.h"
#include "app/Settings.h"
#include "characters/PostacMgr.h"
#include "engine/Camera.h"
#include "engine/EngineObject.h"
#include "game/HudDraw.h"
#include "game/Panel.h"
#include "minigames/MiniGameMgr.h"
#include "player/Player.h"
#include "render/AutoMap.h"
#include "render/Renderer.h"

namespace {

// At 12 units per pixel this radius is about 83 pixels at scale 1, which keeps held points inside
// the 180-pixel frame around the map.
constexpr float kMapRadius = 1000.0f;
constexpr float kMapUnitsPerPixel = 12.0f; // world units per sy
constexpr float kFullAlphaDistance = 900.0f;
constexpr float kNoAlphaDistance = 1400.0f;
// Height difference, up or down, beyond which a character is drawn grey.
constexpr float kOtherFloor = 480.0f;
// Carries no alpha; WithAlphaByte adds it, as for the other character colours.
constexpr D3DCOLOR kGrey = 0x707070;

// A character as the minimap draws it.
struct MapCharacter {
    bool bShown;       // used, alive, and neither the fake hero, boss 1 nor a hero stand-in
    bool bPartnerHero; // a living character that stands for hero 1
    D3DXVECTOR3 vPos;
    D3DXVECTOR3 vLookDir;
    float fContactDistance;
    float fContactAngle; // radians
    DWORD dwActiveAlarm;
    bool bSecurity;
};

MapCharacter MapCharacterOf(const strPostac& character) {
    MapCharacter m{};
    const bool living = character.bUsed && !character.bDead && !character.bGhost;
    m.bShown = living && !character.bFakeHero && !character.bBoss1 && !character.bHero0Char &&
               !character.bHero1Char && !character.bAnimEndHandled;
    m.bPartnerHero = living && character.bHero1Char;
    m.vPos = character.vPos;
    m.vLookDir = character.vLookDir;
    m.fContactDistance = character.fContactDistance;
    m.fContactAngle = character.pDsc ? character.pDsc->fKatKontaktu : 0.0f;
    m.dwActiveAlarm = character.dwActiveAlarm;
    m.bSecurity = character.bSecurity;
    return m;
}

float MapCentreX() {
    // The middle of the picture drawn by RenderMap: (32 + 192) / 2 = 112, and vertically (576 +
    // 736) / 2 = 656. Moving the picture means changing these too.
    return 112.0f * g_Settings.fScaleY;
}
float MapCentreY() {
    return 656.0f * g_Settings.fScaleY;
}

D3DCOLOR WithAlphaByte(D3DCOLOR rgb, DWORD alpha) {
    // Without the limit, an alpha of 256 would be shifted out of the 32 bits and come out as 0.
    return (rgb & 0x00FFFFFF) | (std::min<DWORD>(alpha, 255) << 24);
}

} // namespace

// Full up to 900 units, then linear down to 0 at 1400: 1150 gives 250 / 500 * 255, truncated to
// 127. The early return beyond 1400 keeps a negative value from being converted to DWORD.
DWORD CPanel::MapAlphaAtDistance(float distance) {
    if (distance <= kFullAlphaDistance) return 255;
    if (distance > kNoAlphaDistance) return 0;
    return DWORD((kNoAlphaDistance - distance) / (kNoAlphaDistance - kFullAlphaDistance) * 255.0f);
}

// The sum of both values picks one of four steps, while noise alone sets the alpha, which is full
// from 0.5. For 0.3 and 0.25 the sum 0.55 gives 0xFFF37800, with alpha 127 in the second version.
// Callers that need only the colour may pass null.
D3DCOLOR CPanel::MapMarkerColour(float visibility, float noiseVisibility, D3DCOLOR* alphaVersion) {
    const float s = visibility + noiseVisibility;
    const D3DCOLOR base = s < 0.25f ? 0xFF21561A : s < 0.5f ? 0xFFA6E012 : s < 0.75f ? 0xFFF37800 : 0xFFE90600;
    if (alphaVersion)
        *alphaVersion = WithAlphaByte(base, DWORD(std::min(2.0f * noiseVisibility, 1.0f) * 255.0f));
    return base;
}

void CPanel::UpdateMapMarkerColor() {
    m_dwMapColor = MapMarkerColour(Player.m_fExposure, Player.m_fNoise, &m_dwMapAlphaColor);
}

// The map turns so that the camera's horizontal viewing direction points up.
float CPanel::MapAngle() const {
    const float dx = Camera.vDir.x, dz = Camera.vDir.z;
    // Looking straight up or down leaves no horizontal direction, so the map falls back to
    // unturned.
    if (std::fabs(dx) < 1e-6f && std::fabs(dz) < 1e-6f) return 0.0f;
    // Looking along +z gives 0, as +z is already up on the unturned map; looking along +x gives
    // -pi/2, which turns right into up.
    return -1.5707964f - std::atan2(-dz, dx);
}

void CPanel::MapPoint(const D3DXVECTOR3& world, float* x, float* y) const {
    float ox = world.x - Camera.vPos.x, oz = world.z - Camera.vPos.z;
    const float distance = std::sqrt(ox * ox + oz * oz);
    // Scaling both offsets keeps the direction, so distant points sit on the rim. A point 3000
    // units along +x is treated as 1000 and lands 83.3 pixels from the centre at scale 1.
    if (distance > kMapRadius) {
        ox *= kMapRadius / distance;
        oz *= kMapRadius / distance;
    }
    const float sy = g_Settings.fScaleY;
    // z is negated because screen y grows downwards.
    const float mx = ox * sy / kMapUnitsPerPixel, my = -oz * sy / kMapUnitsPerPixel;
    const float angle = MapAngle(), c = std::cos(angle), s = std::sin(angle);
    *x = MapCentreX() + mx * c - my * s;
    *y = MapCentreY() + mx * s + my * c;
}

void CPanel::RenderMap() {
    NoteDraw("minimap");
    const float sy = g_Settings.fScaleY;
    if (m_MapFrame.IsCreated()) {
        // One quad serves twice: first at the picture's size with the automap texture set on the
        // device, then larger as the frame. The frame must come second to cover the picture's
        // edges, and the markers after both.
        m_MapFrame.SetPos(32.0f * sy, 576.0f * sy, 192.0f * sy, 736.0f * sy);
        m_MapFrame.SetColor(0xFFFFFFFF);
        if (AutoMap.pTex && g_pD3DInterface) {
            g_pD3DInterface->SetTexture(0, AutoMap.pTex);
            m_MapFrame.Render(false);
        }
        DrawQuadAt(m_MapFrame, 22.0f * sy, 564.0f * sy, 202.0f * sy, 746.0f * sy, 0xFFFFFFFF);
    }
    // The digits in the function names do not match m_bHero: a nonzero value draws RenderMapHero0
    // and zero draws RenderMapHero1, which a running minigame suppresses.
    if (g_PlayerState.m_bHero != 0)
        RenderMapHero0();
    else if (!MiniGame.m_bActive)
        RenderMapHero1();
}

void CPanel::RenderMapHero0() {
    const float sx = g_Settings.fScaleX, sy = g_Settings.fScaleY, angle = MapAngle();
    // The hero sits at the centre and is not turned, because the map itself turns around the view
    // direction.
    DrawTurnedQuad(m_HeroPointer, MapCentreX(), MapCentreY(), 6.0f * sy, 6.0f * sy, 0.0f, 0x80C0B8A0);
    for (const ShotMarker& marker : m_ShotMarkers) {
        if (!marker.bUsed) continue;
        float x, y;
        MapPoint(marker.vPos, &x, &y);
        NoteDraw("map shot");
        DrawTurnedQuad(m_MapPoint, x, y, 5.0f * sx, 5.0f * sx, angle, 0x80FF0000);
    }
    // If several characters qualify, only the nearest is drawn, measured in three dimensions.
    const strPostac* partner = nullptr;
    float nearest = 0.0f;
    for (const strPostac& c : PostacMgr.m_Postacie) {
        if (!MapCharacterOf(c).bPartnerHero) continue;
        D3DXVECTOR3 d = c.vPos - Camera.vPos;
        const float distance = D3DXVec3Length(&d);
        if (!partner || distance < nearest) {
            partner = &c;
            nearest = distance;
        }
    }
    if (partner) {
        float x, y;
        MapPoint(partner->vPos, &x, &y);
        NoteDraw("map partner");
        DrawTurnedQuad(m_PartnerPointer, x, y, 5.0f * sx, 5.0f * sx, angle, 0xC010C010);
    }
    RenderMapDirectionPointer();
}

void CPanel::RenderMapHero1() {
    const float sx = g_Settings.fScaleX, sy = g_Settings.fScaleY, angle = MapAngle();
    // This colour and the hero's below come from the last UpdateMapMarkerColor call and start at
    // 0.
    if (Player.m_fNoise > 0.0f)
        DrawQuadAt(m_MapEar, 192.0f * sy, 576.0f * sy - 24.0f * sy, 216.0f * sy, 576.0f * sy, m_dwMapAlphaColor);
    DrawTurnedQuad(m_MapPoint, MapCentreX(), MapCentreY(), 7.0f * sy, 7.0f * sy, 0.0f, m_dwMapColor);
    for (const strPostac& slot : PostacMgr.m_Postacie) {
        const MapCharacter c = MapCharacterOf(slot);
        if (!c.bShown) continue;
        D3DXVECTOR3 d = c.vPos - Camera.vPos;
        // This distance includes height and controls fading, while MapPoint holds the horizontal
        // one at 1000. A character 1200 units away on the level therefore sits on the rim with an
        // alpha of about 102.
        const float distance = D3DXVec3Length(&d);
        if (distance > kNoAlphaDistance) continue;
        const DWORD alpha = MapAlphaAtDistance(distance);
        const bool otherFloor = std::fabs(d.y) > kOtherFloor;
        float x, y;
        MapPoint(c.vPos, &x, &y);
        NoteDraw("map character");
        DrawTurnedQuad(m_MapPoint, x, y, 5.0f * sx, 5.0f * sx, angle, WithAlphaByte(otherFloor ? kGrey : 0x5890AF, alpha));
        // Grey for another floor applies only without an active alarm; alarmed characters keep
        // their warning colour on any floor.
        D3DCOLOR cone = c.dwActiveAlarm == 0 ? (otherFloor ? kGrey : 0x0DB9B2)
                        : (c.dwActiveAlarm == 1 || c.dwActiveAlarm == 2) ? 0xF4D00B
                                                                           : 0xFF0000;
        // Overrides the alarm colours, so security shows red in every state.
        if (c.bSecurity) cone = 0xFF0000;
        // Half the quad's long side: a contact distance of 600 gives 48 at scale 1. The quad is
        // centred on the character, and an angle of 1 radian makes its half width 24.
        const float length = c.fContactDistance / 300.0f * 24.0f * sy;
        // The look direction turned like the map; the cone's long axis follows it.
        const float lx = c.vLookDir.x, lz = -c.vLookDir.z;
        const float c0 = std::cos(angle), s0 = std::sin(angle);
        const float vx = lx * c0 - lz * s0, vy = lx * s0 + lz * c0;
        // The unturned quad's long axis points up, which atan2 reports as -pi/2 with y downwards;
        // adding pi/2 makes that direction 0.
        const float coneAngle = std::atan2(vy, vx) + 1.5707964f;
        DrawTurnedQuad(m_MapFov, x, y, length * c.fContactAngle / 2.0f, length, coneAngle, WithAlphaByte(cone, alpha));
    }
    RenderMapDirectionPointer();
}

// The object a script pointed the way to, on either hero's map.
void CPanel::RenderMapDirectionPointer() {
    const HOBJECT target = EngineObject.hDirectionTarget;
    if (!target) return;
    float x, y;
    // A target out of range is held on the rim, so the pointer still shows which way to go.
    MapPoint(target->vPos, &x, &y);
    NoteDraw("map pointer");
    const float half = 5.0f * g_Settings.fScaleX;
    DrawTurnedQuad(m_HeroPointer, x, y, half, half, MapAngle(), 0xFFFFFF00);
}
