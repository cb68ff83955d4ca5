// How visible the stealth hero is: the light at his head from the floor's ambient
// colour, the sky lights and the lights of the floor's list; his noise; the aim energy
// of the weapon-aim target mode; the laser sight.
#include <algorithm>
#include <cmath>

#include "app/Console.h"
#include "app/Settings.h"
#include "characters/PostacMgr.h"
#include "engine/Engine.h"
#include "engine/Env.h"
#include "engine/GameAI.h"
#include "engine/SegmentQuery.h"
#include "game/MainGame.h"
#include "minigames/MiniGameMgr.h"
#include "physics/HitFilters.h"
#include "physics/IntersectSegment.h"
#include "player/Bronie.h"
#include "player/ItemMgr.h"
#include "player/OBE.h"
#include "player/Player.h"
#include "player/Stick.h"
#include "render/WeaponAim.h"

namespace {

// A change from full dark to full light takes 1.25 s to show.
constexpr float kExposureRate = 0.8f; // per second
// Full noise dies away in 0.625 s.
constexpr float kNoiseFall = 1.6f;    // per second
constexpr float kAmbientReach = 122.0f;
constexpr float kSkyReach = 20000.0f;
constexpr float kLaserReach = 640.0f;
constexpr DWORD kFlagCastsShadows = 0x10;
constexpr DWORD kFlag2NoSkyLight = 0x8;
constexpr DWORD kFlag2NoLightList = 0x20000000;

// The sum of red, green and blue, 0..3; alpha is ignored. Callers multiply by a third to get the
// average.
float ColourSum(DWORD argb) {
    return float((argb >> 16) & 0xFF) / 255.0f + float((argb >> 8) & 0xFF) / 255.0f + float(argb & 0xFF) / 255.0f;
}

bool LightShines(HOBJECT h) {
    return h && h->bUsed && h->bShown && h->bLightFlag && h->bApprovedLight;
}

void DebugTerm(const char* name, float value) {
    if (g_Settings.DebugHeroLights) Console.PrintFloat(name, value);
}

} // namespace

void CPlayer::UpdateExposure() {
    // Hero 1 always counts as fully visible, and his noise is left untouched here.
    if (g_PlayerState.m_bHero == 1) {
        m_fExposure = 1.0f;
        return;
    }
    D3DXVECTOR3 head = m_vPos + D3DXVECTOR3(0.0f, m_fEyeHeight, 0.0f);
    // In cover mode the light is measured at the head of the cover body instead.
    if (Stick.m_bOn && Stick.m_hBody) head = Stick.m_vHead;
    float light = ComputeLightLevel(&head);
    // Walking upright adds 0.1 and crouching still takes 0.1 off; crouched walking and standing
    // still change nothing. The clamp is needed because several lights may add up past 1 and
    // lights of negative power may pull the sum below 0.
    if (m_bMoving && !m_bCrouching) light += 0.1f;
    if (!m_bMoving && m_bCrouching) light -= 0.1f;
    light = std::clamp(light, 0.0f, 1.0f);
    const float step = kExposureRate * m_fFrameTime;
    // Moves toward the light by at most one step and stops exactly on it, so the value does not
    // flicker around its goal.
    m_fExposure = m_fExposure < light ? std::min(light, m_fExposure + step) : std::max(light, m_fExposure - step);
    // Noise above 1 is cut before it fades, so a very loud event lasts no longer than a full one.
    m_fNoise = std::max(0.0f, std::min(m_fNoise, 1.0f) - kNoiseFall * m_fFrameTime);
}

float CPlayer::ComputeLightLevel(const D3DXVECTOR3* point) {
    if (!point) return 0.0f;
    // Must come first: it fills the ambient colour, the sky flag and the light list that the rest
    // of this method reads.
    ComputeAmbient(point);
    // The average colour times 2.2: a grey of 0x404040 gives 0.251 * 2.2 = 0.55. The result is not
    // limited here; UpdateExposure clamps it.
    float level = ColourSum(m_dwAmbient) * 0.3333333f * 2.2f;
    DebugTerm("Ambient == ", level);
    if (m_bSkyLit) {
        const float sky0 = ComputeSkyLight(point, 0), sky1 = ComputeSkyLight(point, 1);
        DebugTerm("SkyLight0 == ", sky0);
        DebugTerm("SkyLight1 == ", sky1);
        level += sky0 + sky1;
    }
    for (DWORD i = 0; i < std::min<DWORD>(m_dwNumLights, MAX_OBJECT_LIGHTS); ++i) {
        HOBJECT light = m_hLights[i];
        // The list can be older than this frame, since ComputeAmbient may return before copying a
        // new one, so each light's state is tested again.
        if (!light || !light->bUsed || !LightShines(light)) continue;
        const float term = light->dwType == OT_LIGHT       ? ComputePointLight(point, light)
                           : light->dwType == OT_PROJECTOR ? ComputeProjectorLight(point, light)
                                                           : 0.0f;
        DebugTerm(light->szName, term);
        level += term;
    }
    // The active script scales the whole sum, not single lights.
    if (const strai* level_ = GameAI.GetActiveScript()) level *= level_->fSightMultiplier;
    return level;
}

void CPlayer::ComputeAmbient(const D3DXVECTOR3* point) {
    // Each early return in this method keeps the values found before, so a hero in the air or
    // above something other than a mesh keeps the light of his last floor.
    if (MainGame.dwLevelFrameCounter <= 149) return;
    SegmentHit hit;
    if (!HeroSegmentHit(*point, *point - D3DXVECTOR3(0.0f, kAmbientReach, 0.0f), HitFilterNotIgnored, m_hHero, &hit) ||
        !hit.hObject || hit.hObject->dwType != OT_MESH)
        return;
    const HOBJECT mesh = hit.hObject;
    // Keeps the mesh's index within the table of ambient colours.
    const int slot = std::clamp(mesh->iAmbientLightIdx, 0, Env::kFogSlots - 1);
    m_dwAmbient = Environment.dwAmbientColor[slot];
    m_bSkyLit = g_Settings.DrawSkylightLitObjects && (Environment.bSkyLightUse[0] || Environment.bSkyLightUse[1]) &&
                !(mesh->dwFlag2 & kFlag2NoSkyLight);
    if (mesh->dwFlag2 & kFlag2NoLightList) return;
    // The count is capped before the copy, which would otherwise run past the array.
    m_dwNumLights = std::min<DWORD>(mesh->dwNumLights, MAX_OBJECT_LIGHTS);
    std::copy_n(mesh->pLights, m_dwNumLights, m_hLights);
}

float CPlayer::ComputeSkyLight(const D3DXVECTOR3* point, DWORD index) {
    if (index >= DWORD(Env::kSkyLights) || !Environment.bSkyLightUse[index]) return 0.0f;
    D3DXVECTOR3 d = Environment.vSkyLightDirection[index];
    // A zero direction cannot be normalized and gives no light.
    if (D3DXVec3Length(&d) <= 0.0f) return 0.0f;
    D3DXVec3Normalize(&d, &d);
    SegmentHit hit;
    // The segment runs from the point against the light's direction; a hit on the way means
    // shadow.
    if (HeroSegmentHit(*point, *point - d * kSkyReach, HitFilterSightBit28, m_hHero, &hit)) return 0.0f;
    // White light of power 1 gives 0.67.
    return ColourSum(Environment.dwSkyLightColor[index]) * Environment.fSkyLightPower[index] * 0.3333333f * 0.67f;
}

float CPlayer::ComputePointLight(const D3DXVECTOR3* point, HOBJECT light) {
    // Refusing ranges below 1 also keeps the division by the range from zero.
    if (!LightShines(light) || light->dwType != OT_LIGHT || light->fRange < 1.0f) return 0.0f;
    const D3DXVECTOR3 offset = *point - light->vPos;
    const float d = D3DXVec3Length(&offset);
    // Beyond the range f would be negative, and its square would count as light again.
    if (d > light->fRange) return 0.0f;
    const float f = 1.0f - d / light->fRange;
    // Negative power darkens and fades evenly with distance; positive power fades with the square.
    // At half the range, power 1 and scale (1, 1, 1) give 0.25 * 1.732 * 0.5 = 0.22, while power
    // -1 gives -0.15.
    const float term = light->fPower < 0.0f ? f * light->fPower * 0.3f
                                            : f * f * light->fPower * D3DXVec3Length(&light->vScale) * 0.5f;
    SegmentHit hit;
    // The segment query comes last and only for lights that cast shadows; a blocked light counts
    // as zero, a darkening one too.
    if ((light->dwFlags & kFlagCastsShadows) && HeroSegmentHit(*point, light->vPos, HitFilterSightBit27, m_hHero, &hit))
        return 0.0f;
    return term;
}

float CPlayer::ComputeProjectorLight(const D3DXVECTOR3* point, HOBJECT projector) {
    if (!LightShines(projector) || projector->dwType != OT_PROJECTOR || !m_hVisibilityTestMarker) return 0.0f;
    HOBJECT marker = m_hVisibilityTestMarker;
    // The marker stands in for the projector's picture: same place, rotation, width and height. A
    // segment from the point back along the projection direction meets it only if the point lies
    // in the beam, which is treated as parallel.
    EEngine::SetObjectPositionRotation(marker, &projector->vPos, &projector->Rotation, false);
    const D3DXVECTOR3 scale(projector->fProjectorDirectionWidth, projector->fProjectorDirectionHeight, 4.0f);
    EEngine::SetObjectScale(marker, &scale);
    EEngine::SetObjectFlags(marker, 0, ~0u);
    // The segment is as long as the projector's range, so a point farther off does not reach the
    // marker.
    const D3DXVECTOR3 end = *point - projector->Rotation.vForward * projector->fRange;
    SegmentHit hit;
    const HitFilter filter = (projector->dwFlags & kFlagCastsShadows) ? HitFilterLitTarget : HitFilterOnlyTarget;
    const bool lit = HeroSegmentHit(*point, end, filter, marker, &hit) && hit.hObject == marker;
    // The one marker serves all projectors, so it is marked dead again after each test, lit or
    // not.
    EEngine::SetObjectFlags(marker, OBJECT_FLAG_DEAD, ~0u);
    return lit ? projector->fPower * 0.5f : 0.0f;
}

void CPlayer::UpdateAimEnergy() {
    float& energy = g_PlayerState.m_fAimEnergy;
    if (WeaponAim.m_bTargetMode) {
        // Full energy lasts 10 s in target mode and takes 15 s to refill. Running out ends the
        // mode, so the refill starts with the next update.
        energy -= m_fFrameTime / 10.0f;
        if (energy <= 0.0f) {
            energy = 0.0f;
            WeaponAim.DisableTargetMode();
        }
    } else {
        energy += m_fFrameTime / 15.0f;
    }
    energy = std::min(energy, 1.0f);
}

void CPlayer::UpdateLaserSight() {
    const strItem* weapon = Bronie.m_pActBron;
    const bool on = !MiniGame.m_bActive && !OBE.bActive && weapon && weapon->hHeldObject && weapon->pDsc && !Stick.m_bOn &&
                    !m_bOnLadder && g_PlayerState.m_bHero == 0;
    // Without a laser the dot is hidden, but the last aim results in Bronie stay as they were.
    if (!on) {
        if (m_hLaserDot) EEngine::SetObjectFlags(m_hLaserDot, 0, 1);
        return;
    }
    D3DXVECTOR3 socket;
    ERotation socketRotation;
    // Without the socket there is no beam to trace, so the method ends before it changes the aim
    // results.
    if (!EEngine::GetSocketVector(weapon->hHeldObject, weapon->pDsc->Light_Socket, &socket, &socketRotation)) {
        Console.Print2("Failed to read laser socket ", weapon->pDsc->Light_Socket);
        return;
    }
    const D3DXVECTOR3 end = socket + socketRotation.vForward * kLaserReach;
    SegmentHit hit;
    const bool hitSomething = HeroSegmentHit(socket, end, HitFilterMeshOrSkin, m_hHero, &hit);
    Bronie.m_bAimHit = hitSomething;
    if (!hitSomething) {
        // On a miss the aim point is the far end of the beam, so there is still a point to aim at.
        Bronie.m_vAimPoint = end;
        if (m_hLaserDot) EEngine::SetObjectFlags(m_hLaserDot, 0, 1);
        return;
    }
    Bronie.m_vAimPoint = hit.vPoint;
    if (hit.hObject && hit.hObject->dwType == OT_SKINMESH) {
        strPostac* character = PostacMgr.FindCharacterByObject(hit.hObject);
        // Set only for a living character; this method does not clear it on a miss.
        if (character && !character->bDead) Bronie.m_pAimCharacter = character;
    }
    if (!m_hLaserDot) return;
    D3DXVECTOR3 back = socket - hit.vPoint;
    const float distance = D3DXVec3Length(&back);
    // The dot sits 2 units back toward the weapon, so that it does not sink into the surface. At
    // distance zero there is no direction, and the division is left out.
    if (distance > 0.0f) back *= 2.0f / distance;
    const D3DXVECTOR3 at = hit.vPoint + back;
    // The dot grows with distance to stay visible: scale 3 at the weapon, 5 at 320 units, 7 at the
    // full 640.
    const float s = distance / kLaserReach * 4.0f + 3.0f;
    const D3DXVECTOR3 scale(s, s, s);
    EEngine::SetObjectPosition(m_hLaserDot, &at, false);
    EEngine::SetObjectScale(m_hLaserDot, &scale);
    EEngine::SetObjectFlags(m_hLaserDot, 1, ~0u);
    EEngine::SetObjectFlag2(m_hLaserDot, 1, ~0u);
}
