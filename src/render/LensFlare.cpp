/*
 * Places and colours the flare sprites from the angle between the view and the sunlight, and fades
 * a white quad over the screen with it. Load reads the script named by SetScriptPath and creates
 * the sprites hidden. Each frame Update tests whether the sun is in front, near enough to the view
 * and not blocked, then either hides the sprites or lays them out. It hands only a target level to
 * RenderGlare, which moves the drawn glare toward it over time. OnExitWorld clears the path as
 * well, so it must be set again before the next Load.
 */
#include "render/LensFlare.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "app/Console.h"
#include "app/Helpers.h"
#include "app/Settings.h"
#include "engine/Camera.h"
#include "engine/Engine.h"
#include "engine/Env.h"
#include "physics/HitFilters.h"
#include "physics/IntersectSegment.h"
#include "platform/win/paths.h"

CLensFlare LensFlare;

namespace {

constexpr int kFlareScriptLineChars = 256;
constexpr int kFlareEntryLines = 5;
constexpr float kFlareAxisHalf = 32.0f;        // units from the camera to the two ends of the axis
constexpr float kSunDiscDistance = 48.0f;      // the sun disc, times farther out
constexpr float kSunDiscScale = 40.0f;
constexpr float kFlareSizeUnit = 128.0f;
constexpr float kFlareEdge = 1.1309734582901f; // the offset at which the flare fades out
constexpr float kOcclusionInterval = 0.1f;     // seconds between sight tests of the sun
constexpr float kOcclusionReach = 20480.0f;
constexpr float kGlareSpeed = 1.0f; // glare level per second
constexpr float kGlareFromGlow = 0.75f;

// The line without blanks around it, into the field.
void CopyTrimmed(char* out, size_t size, const char* line) {
    while (*line == ' ') ++line;
    // Measured after the leading blanks are skipped, so "  ab c " becomes "ab c"; inner blanks
    // stay, and a text too long for the field is cut and still terminated.
    size_t length = std::strlen(line);
    while (length > 0 && line[length - 1] == ' ') --length;
    const size_t kept = length < size - 1 ? length : size - 1;
    std::memcpy(out, line, kept);
    out[kept] = '\0';
}

// A denominator too close to 0 is replaced, as the offsets are only compared.
float SafeDenominator(float d) {
    // With the camera looking straight up, d.x and d.z are 0 and the horizontal offset would be 0
    // / 0; here it becomes 0 / 0.01 = 0 instead of a NaN.
    return (d > -0.0001f && d < 0.0001f) ? 0.01f : d;
}

} // namespace

// Reading goes on through all entries even after the file ends: a missing line counts as empty,
// which gives an empty texture name or a zero. The caller sees a short script only by the returned
// count.
int ReadLensFlareScript(FILE* file, strLensFlareEntry (&entries)[LENS_FLARE_ENTRIES]) {
    int linesRead = 0;
    char line[kFlareScriptLineChars + 1];
    for (strLensFlareEntry& entry : entries) {
        entry = strLensFlareEntry{};
        for (int i = 0; i < kFlareEntryLines; ++i) {
            if (ReadLine(file, line, kFlareScriptLineChars))
                ++linesRead;
            else
                line[0] = '\0';
            switch (i) {
            case 0:
                CopyTrimmed(entry.szTexture, sizeof entry.szTexture, line);
                break;
            case 1:
                entry.fBrightness = float(std::atof(line));
                break;
            case 2:
                entry.fAxisPosition = float(std::atof(line));
                break;
            case 3:
                entry.fSize = float(std::atof(line));
                break;
            default:
                entry.iAdditive = std::atoi(line);
                break;
            }
        }
    }
    return linesRead;
}

void CLensFlare::SetScriptPath(const char* path) {
    CopyStr(m_szScriptPath, sizeof(m_szScriptPath), path);
}

void CLensFlare::Load() {
    if (!m_szScriptPath[0]) return;
    // A starting value only; Update replaces it with the direction from the environment.
    m_vSunDirection = D3DXVECTOR3(1.0f, -2.0f, 1.0f);
    m_Glare.Create("bialy.tga", 0.0f, 0.0f, float(g_Settings.screenwidth), float(g_Settings.screenheight),
                   0xFFFFFFFF);
    FILE* file = qvplat::FileOpen(m_szScriptPath, "rt");
    if (!file) {
        Console.Print2("Cannot read the lens flare script ", m_szScriptPath);
        return;
    }
    strLensFlareEntry entries[LENS_FLARE_ENTRIES];
    const int lines = ReadLensFlareScript(file, entries);
    std::fclose(file);
    if (lines < LENS_FLARE_ENTRIES * kFlareEntryLines)
        Console.Print2("Lens flare script ends before its 11th entry: ", m_szScriptPath);
    for (int i = 0; i < LENS_FLARE_ENTRIES; ++i) {
        const strLensFlareEntry& entry = entries[i];
        m_fBrightness[i] = entry.fBrightness;
        m_fAxisPosition[i] = entry.fAxisPosition;
        // A script size of 0.5 gives a scale of 64, and for the sun disc a further factor of 40,
        // so 2560.
        m_fSize[i] = entry.fSize * kFlareSizeUnit;
        m_hFlares[i] = nullptr;
        if (!entry.szTexture[0]) continue; // past the end of a short script
        EObjectDesc desc;
        desc.Reset();
        desc.dwType = OT_SPRITE;
        CopyStr(desc.szFileName, sizeof desc.szFileName, entry.szTexture);
        desc.dwFlags = 0;
        desc.dwFlag2 = entry.iAdditive ? 1 : 0;
        m_hFlares[i] = Engine.AddObject(&desc);
        if (!m_hFlares[i]) continue;
        const float s = m_fSize[i] * (i == SUN_DISC ? kSunDiscScale : 1.0f);
        const D3DXVECTOR3 scale(s, s, s);
        EEngine::SetObjectScale(m_hFlares[i], &scale);
    }
    Hide();
    // Set last, so a missing path or an unreadable script leaves Update idle.
    m_bLoaded = true;
}

void CLensFlare::OnExitWorld() {
    m_bLoaded = m_bShown = false;
    for (HOBJECT& flare : m_hFlares) {
        if (flare) Engine.DeleteObject(flare);
        flare = nullptr;
    }
    m_Glare.Release();
    m_vSunDirection = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
    // A later world without "lensflare_script" has no flare.
    m_szScriptPath[0] = '\0';
}

void CLensFlare::Show() {
    for (HOBJECT flare : m_hFlares)
        if (flare) EEngine::SetObjectFlags(flare, 1, 0xFFFFFFFF);
    m_bShown = true;
}

void CLensFlare::Hide() {
    for (HOBJECT flare : m_hFlares)
        if (flare) EEngine::SetObjectFlags(flare, 0, 0xFFFFFFFF);
    m_bShown = false;
}

// Only the target drops to 0; the level stays, and RenderGlare lets the glare fade out instead of
// cutting it off.
void CLensFlare::HideFlares() {
    if (m_bShown) Hide();
    m_fGlareTarget = 0.0f;
}

void CLensFlare::Update() {
    if (!m_bLoaded) {
        // Lets a glare left over from the previous world fade, as OnExitWorld does not touch the
        // level.
        m_fGlareTarget = 0.0f;
        return;
    }
    m_vSunDirection = Environment.vLensFlareDirection;
    float length = D3DXVec3Length(&m_vSunDirection);
    m_vSunDirection /= length == 0.0f ? 1.0f : length;
    Camera.GetPosition(&m_vCameraPosition);
    Camera.GetDirection(&m_vCameraDirection);
    // The cheap angle tests come before the sight test, so no line is cast while the sun is out of
    // view.
    if (IsSunBehind()) return HideFlares();
    ComputeSunOffset();
    const float r = std::sqrt(m_fHorizontalOffset * m_fHorizontalOffset + m_fVerticalOffset * m_fVerticalOffset);
    float f = kFlareEdge - r;
    if (f <= 0.0f) return HideFlares();
    // Now 1 with the sun in the centre and 0 at the edge, used below as the strength of all the
    // sprites.
    f /= kFlareEdge;
    if (TestOcclusion()) return HideFlares();
    if (!m_bShown) Show();
    PlaceFlares();
    for (int i = 0; i < SUN_GLOW; ++i) {
        // The fourth root keeps the flares bright until close to the edge: brightness 1 with f =
        // 0.0625 still gives 0.5.
        const float v = std::pow(m_fBrightness[i] * f, 0.25f);
        EEngine::SetSpriteColorF(m_hFlares[i], v, v, v, v);
    }
    const float c = m_fBrightness[SUN_GLOW] * f;
    if (HOBJECT glow = m_hFlares[SUN_GLOW]) {
        EEngine::SetObjectFlags(glow, 1, 0xFFFFFFFF);
        EEngine::SetSpriteColorF(glow, c * c, c, c, c);
    }
    // With brightness 1 and f = 0.5, c is 0.5 and the target 0.25 * 0.75 = 0.1875, so the glare
    // falls off faster than the sprites.
    m_fGlareTarget = c * c * kGlareFromGlow;
}

// The camera does not face the sun: the light and the view point the same way.
bool CLensFlare::IsSunBehind() const {
    // The squared length of the sum is the two squared lengths plus twice the dot product, so the
    // test holds when the dot product is 0 or more; a sun exactly at the side counts as behind.
    const D3DXVECTOR3 sum = m_vSunDirection + m_vCameraDirection;
    return D3DXVec3Length(&sum) >= std::sqrt(D3DXVec3LengthSq(&m_vSunDirection) +
                                             D3DXVec3LengthSq(&m_vCameraDirection));
}

// Each offset is a flat cross product over the two flat lengths, once in the xz plane and once in
// xy. Light along (0, 0, -1) and a view along (0.6, 0, 0.8) give -0.6 and 0; the sign is lost when
// Update squares them.
void CLensFlare::ComputeSunOffset() {
    const D3DXVECTOR3& s = m_vSunDirection;
    const D3DXVECTOR3& d = m_vCameraDirection;
    m_fHorizontalOffset = (s.z * d.x - s.x * d.z) /
                          SafeDenominator(std::sqrt(s.x * s.x + s.z * s.z) * std::sqrt(d.x * d.x + d.z * d.z));
    m_fVerticalOffset = (s.y * d.x - s.x * d.y) /
                        SafeDenominator(std::sqrt(s.x * s.x + s.y * s.y) * std::sqrt(d.x * d.x + d.y * d.y));
}

// The sight line toward the sun is cast at most every 0.1 s; between casts the last
// answer holds.
bool CLensFlare::TestOcclusion() {
    m_fOcclusionTimer -= Engine.fFrameTime;
    if (m_fOcclusionTimer > 0.0f) return m_bOccluded;
    m_fOcclusionTimer = kOcclusionInterval;
    // The light travels away from the sun, so going against its direction leads toward it.
    const D3DXVECTOR3 end = m_vCameraPosition - m_vSunDirection * kOcclusionReach;
    SegmentQuery query;
    query.pStart = &m_vCameraPosition;
    query.pEnd = &end;
    query.pFilter = HitFilterNoHero;
    SegmentHit hit;
    m_bOccluded = IntersectSegment.Intersect(&query, &hit);
    return m_bOccluded;
}

// The axis runs from 32 units toward the sun to 32 units along the view; each entry
// stands its axis position in twentieths of it from the sun's end.
void CLensFlare::PlaceFlares() {
    const D3DXVECTOR3 sunPoint = m_vCameraPosition - m_vSunDirection * kFlareAxisHalf;
    const D3DXVECTOR3 viewPoint = m_vCameraPosition + m_vCameraDirection * kFlareAxisHalf;
    const D3DXVECTOR3 step = (viewPoint - sunPoint) * 0.05f;
    for (int i = 0; i < LENS_FLARE_ENTRIES; ++i) {
        D3DXVECTOR3 at = sunPoint;
        // The first three entries go beyond the sun's end and entries 4 to 9 toward the view,
        // where position 20 lands on the view point. The disc and the glow stay at the sun's end.
        if (i < SUN_DISC)
            at -= step * m_fAxisPosition[i];
        else if (i > SUN_DISC && i < SUN_GLOW)
            at += step * m_fAxisPosition[i];
        if (m_hFlares[i]) EEngine::SetObjectPosition(m_hFlares[i], &at, true);
    }
    // Runs after the loop because it overrides the position the loop gave the disc.
    PlaceSunSprite(sunPoint);
}

void CLensFlare::PlaceSunSprite(const D3DXVECTOR3& sunPoint) {
    if (!m_hFlares[SUN_DISC]) return;
    // 32 * 48 = 1536 units from the camera. As the disc is also 40 times larger, it looks about 40
    // / 48 of its size at the near point.
    const D3DXVECTOR3 at = m_vCameraPosition + (sunPoint - m_vCameraPosition) * kSunDiscDistance;
    EEngine::SetObjectPosition(m_hFlares[SUN_DISC], &at, true);
}

void CLensFlare::RenderGlare() {
    const float step = kGlareSpeed * Engine.fFrameTime;
    if (m_fGlareLevel < m_fGlareTarget)
        m_fGlareLevel = std::min(m_fGlareLevel + step, m_fGlareTarget);
    else
        m_fGlareLevel = std::max(m_fGlareLevel - step, m_fGlareTarget);
    if (m_fGlareLevel <= 0.001f) return;
    const DWORD v = DWORD(m_fGlareLevel * 255.0f) & 0xFF;
    // The same value goes into alpha and all three colours: a level of 0.5 gives 127 and so
    // 0x7F7F7F7F.
    m_Glare.SetColor(v << 24 | v << 16 | v << 8 | v);
    ERect::SetBlendAdditive(true);
    m_Glare.Render(true);
    ERect::SetBlendAdditive(false);
}
