// The controls of post-processing: the black-and-white view and its list of objects
// kept in colour, the auto-focus of depth of field, and the saved-game section.
#include <algorithm>
#include <cmath>

#include "app/Console.h"
#include "app/SaveStream.h"
#include "engine/Camera.h"
#include "engine/Engine.h"
#include "physics/IntersectSegment.h"
#include "player/Bronie.h"
#include "player/Stick.h"
#include "render/PostProcess.h"
#include "render/WeaponAim.h"

namespace {

constexpr DWORD kWeaponSightState = 1;
constexpr float kSightFocus = 16.0f;
constexpr float kNearFocusRange = 128.0f;
constexpr float kRayFocusRange = 5000.0f;
constexpr float kMissedRayFocus = 2500.0f;

float Distance(const D3DXVECTOR3& a, const D3DXVECTOR3& b) {
    const D3DXVECTOR3 d = a - b;
    return D3DXVec3Length(&d);
}

// The distance along the view to the first mesh or skinned mesh, or the missed-ray
// distance when nothing is hit.
float FocusRayDistance(float farZ) {
    D3DXVECTOR3 start, direction;
    Camera.GetPosition(&start);
    Camera.GetDirection(&direction);
    const D3DXVECTOR3 end = start + direction * farZ;
    SegmentQuery query;
    query.pStart = &start;
    query.pEnd = &end;
    query.pFilter = HitFilterMeshOrSkin;
    query.hIgnore = Stick.m_hBody;
    query.bCoarseFarSkins = 1;
    query.fCoarseRange = 1.0f;
    SegmentHit hit;
    if (!IntersectSegment.Intersect(&query, &hit)) return kMissedRayFocus;
    return Distance(start, hit.vPoint);
}

} // namespace

void EPostProcess::SetBW(bool scripted) {
    if (scripted && WeaponAim.m_bTargetMode) WeaponAim.DisableTargetMode();
    m_bBWScripted = scripted ? 1 : 0;
    m_bBW = 1;
}

void EPostProcess::ClearBW(bool force) {
    if (m_bBW && m_bBWScripted && !force) return;
    m_bBW = 0;
    m_bBWScripted = 0;
}

void EPostProcess::AddBWObject(HOBJECT h) {
    if (!h || !h->bUsed || m_nBWObjects >= kMaxBWObjects) return;
    m_BWObjects[m_nBWObjects++] = h;
}

void EPostProcess::ClearBWObjects() {
    m_nBWObjects = 0;
    std::fill(std::begin(m_BWObjects), std::end(m_BWObjects), nullptr);
}

void EPostProcess::UpdateAutoFocus() {
    if (!m_bCreated) return;
    if (Bronie.m_pActBron) {
        // While the cover body reloads, the focus rests on it.
        if (Stick.m_bOn && Stick.m_dwState == STICK_RELOAD) {
            D3DXVECTOR3 camera;
            Camera.GetPosition(&camera);
            m_fFocalTarget = m_fFocalDist = Distance(camera, Stick.m_vPivot);
            m_fFocalRange = kNearFocusRange;
            return;
        }
        if (!Stick.m_bOn && Bronie.m_dwWeaponState == kWeaponSightState) {
            m_fFocalTarget = m_fFocalDist = kSightFocus;
            m_fFocalRange = kNearFocusRange;
            return;
        }
    }
    const float farZ = Camera.GetFarZ();
    m_fFocalRange = kRayFocusRange;
    m_fFocalTarget = FocusRayDistance(farZ);
    // The focus follows at far-plane distance per second and stops on the target.
    const float step = Engine.fFrameTime * farZ;
    if (m_fFocalTarget > m_fFocalDist)
        m_fFocalDist = std::min(m_fFocalDist + step, m_fFocalTarget);
    else if (m_fFocalTarget < m_fFocalDist)
        m_fFocalDist = std::max(m_fFocalDist - step, m_fFocalTarget);
}

void EPostProcess::Save(FILE* file) {
    if (!file) return;
    WriteBool(file, m_bScriptedMotionBlur);
    WriteBool(file, m_bBWScripted);
    WriteBool(file, m_bBW);
    WriteBool(file, m_bMonochrome);
    WriteBool(file, m_bMotionBlur);
    WriteDword(file, m_nBWObjects);
    WriteFloat(file, m_fRedFlash);
    WriteFloat(file, m_fBlurTime);
    WriteFloat(file, m_fAODepth);
    WriteFloat(file, m_fAOIntensity);
    for (DWORD i = 0; i < m_nBWObjects && i < kMaxBWObjects; ++i) WriteObjectRef(file, m_BWObjects[i]);
}

// A count above the list's 8 keeps 8 objects and reads past the others, so the
// sections after this one stay in step.
void EPostProcess::Load(FILE* file) {
    if (!file) return;
    SaveSectionCheck check("EPostProcess::Load", "post-process");
    auto readByte = [file](BYTE& field) {
        bool value = false;
        ReadBool(file, &value);
        field = value ? 1 : 0;
    };
    readByte(m_bScriptedMotionBlur);
    readByte(m_bBWScripted);
    readByte(m_bBW);
    readByte(m_bMonochrome);
    readByte(m_bMotionBlur);
    DWORD count = 0;
    ReadDword(file, &count);
    ReadFloat(file, &m_fRedFlash);
    ReadFloat(file, &m_fBlurTime);
    ReadFloat(file, &m_fAODepth);
    ReadFloat(file, &m_fAOIntensity);
    ClearBWObjects();
    for (DWORD i = 0; i < count && !g_bSaveReadError; ++i) {
        HOBJECT object = nullptr;
        ReadObjectRef(file, &object);
        if (i < kMaxBWObjects) m_BWObjects[i] = object;
    }
    m_nBWObjects = std::min(count, kMaxBWObjects);
    if (count > kMaxBWObjects)
        Console.Printf("The saved post-process section lists %u objects kept in colour; the first 8 are kept", count);
    check.Report();
}
