// Ladders: the hero is drawn onto the vertical line in front of a ladder, climbs up
// slowly or slides down fast, and gets off at the top, at the bottom or by jumping.
#include <algorithm>
#include <cmath>

#include "app/CommandMgr.h"
#include "app/Mouse.h"
#include "audio/SoundMgr.h"
#include "engine/Camera.h"
#include "engine/Engine.h"
#include "engine/SegmentQuery.h"
#include "game/Panel.h"
#include "game/SaveMgr.h"
#include "mesh/Mesh.h"
#include "physics/HitFilters.h"
#include "physics/IntersectSegment.h"
#include "platform/win/random.h"
#include "player/Bronie.h"
#include "player/Player.h"

namespace {

constexpr float kLineOffset = 32.0f;  // the climbing line stands this far in front of the ladder
constexpr float kMoveSpeed = 128.0f;  // getting on and off
// Within this distance MoveTowards jumps straight to the goal, which also keeps it from dividing
// by a distance near zero.
constexpr float kArrived = 8.0f;
constexpr float kStepInterval = 0.8f; // seconds between step sounds
constexpr float kTwoPi = 6.2831853f;

// True on the frame the key goes down. The latches passed in are the ones HandleInput uses for the
// same commands, so a key held while getting on or off a ladder does not fire a second time.
bool LadderKey(int command, BYTE* latch) {
    const bool down = CmdMgr.IsCommandActive(command);
    const bool fresh = down && !*latch;
    *latch = down;
    return fresh;
}

// Moves pos towards goal by step; true once within the arrival distance (pos = goal).
bool MoveTowards(D3DXVECTOR3* pos, const D3DXVECTOR3& goal, float step) {
    D3DXVECTOR3 gap = goal - *pos;
    const float d = D3DXVec3Length(&gap);
    if (d <= kArrived) {
        *pos = goal;
        return true;
    }
    *pos += gap * (std::min(step, d) / d);
    // A step that lands exactly on the goal still returns false; arrival is reported by the next
    // call.
    return false;
}

} // namespace

// Works out the climbing line and its lowest and highest points, then starts the getting-on phase.
// Nothing changes if the object is no mesh, has no mesh data, or the hero is already on a ladder.
void CPlayer::DrabinaStart(HOBJECT ladder) {
    if (!ladder || m_bOnLadder || ladder->dwType != OT_MESH || CinematicBarsOn() || !ladder->Object) return;
    const EMesh* mesh = static_cast<const EMesh*>(ladder->Object);
    m_vLadderLine = ladder->vPos - ladder->Rotation.vForward * kLineOffset;
    // Half the scaled height, taken to extend equally above and below vPos: a mesh from -100 to
    // 100 with scale 1.5 gives h = 150.
    const float h = std::fabs(mesh->vMax.y - mesh->vMin.y) * 0.5f * ladder->vScale.y;
    const D3DXVECTOR3 down(m_vLadderLine.x, ladder->vPos.y - h - 64.0f, m_vLadderLine.z);
    SegmentHit hit;
    // The segment runs from the line's middle to 64 below the ladder's foot. If it meets a floor,
    // the lowest point is 64 above it, so a ladder reaching into the ground does not pull the hero
    // in; otherwise the ladder's own foot is the limit.
    m_fLadderBottom = HeroSegmentHit(m_vLadderLine, down, HitFilterNoSkinMesh, m_hHero, &hit) ? hit.vPoint.y + 64.0f
                                                                                              : ladder->vPos.y - h;
    m_fLadderTop = ladder->vPos.y + h;
    // The inner max keeps the upper bound from falling below the lower one, as std::clamp
    // requires, when the floor lies above the ladder's top.
    m_fLadderTargetY = std::clamp(m_vPos.y, m_fLadderBottom, std::max(m_fLadderBottom, m_fLadderTop));
    // The phases are -1 for getting on, 0 for climbing and 1 for getting off.
    m_iLadderPhase = -1;
    m_bOnLadder = 1;
    m_fLadderLowered = 0.0f;
    // The current view is the starting point for DrabinaAdjustCamera, so the camera turns towards
    // the ladder without a jump.
    Camera.GetTransform(&m_LadderViewRot);
    m_LadderRot = ladder->Rotation;
}

// Runs one frame of the current phase. Loading or saving returns at once, so no ladder step
// follows it in that frame. In phase 0 this moves just the camera and weapon; the climbing itself
// is in DrabinaHandleInput.
void CPlayer::DrabinaUpdate() {
    m_fLadderLowered = std::min(4.0f, m_fLadderLowered + 4.0f * m_fFrameTime);
    if (LadderKey(67, &m_bCheckpointKey)) {
        SaveMgr.LoadLastCheckpoint();
        return;
    }
    if (LadderKey(66, &m_bQuickSaveKey)) {
        SaveMgr.QuickSave();
        return;
    }
    if (m_iLadderPhase == -1)
        DrabinaGetOn();
    else if (m_iLadderPhase == 1)
        DrabinaGetOff();
    else
        DrabinaAdjustCamera();
}

void CPlayer::DrabinaGetOn() {
    m_fFallStartY = m_fLadderTargetY;
    const D3DXVECTOR3 goal(m_vLadderLine.x, m_fLadderTargetY, m_vLadderLine.z);
    if (MoveTowards(&m_vPos, goal, kMoveSpeed * m_fFrameTime)) m_iLadderPhase = 0;
    PlaceBody(m_vPos);
    // The fall height follows the hero while he is drawn to the ladder, so a later landing is not
    // measured from where he came from.
    m_fFallStartY = m_vPos.y;
}

// Moves the hero along the line while he climbs, and starts getting off when he passes either end
// or presses command 8, the jump command.
void CPlayer::DrabinaHandleInput() {
    bool climbing = false;
    if (CmdMgr.IsCommandActive(3)) {
        m_vPos.y += LADDER_CLIMB_SPEED * m_fFrameTime;
        if (m_vPos.y > m_fLadderTop) {
            // One unit above the top on purpose: DrabinaBeginGetOff compares the height with
            // m_fLadderTop to choose the upper exit.
            m_vPos.y = m_fLadderTop + 1.0f;
            DrabinaBeginGetOff();
        }
        PlayLadderStep();
        climbing = true;
    }
    if (CmdMgr.IsCommandActive(4)) {
        m_vPos.y -= LADDER_SLIDE_SPEED * m_fFrameTime;
        if (m_vPos.y < m_fLadderBottom) {
            m_vPos.y = m_fLadderBottom + 1.0f;
            DrabinaBeginGetOff();
            PlayLadderSlide(false);
        } else {
            PlayLadderSlide(true);
        }
        climbing = true;
    } else {
        PlayLadderSlide(false);
    }
    if (CmdMgr.IsCommandActive(8)) DrabinaBeginGetOff();
    if (climbing) {
        m_fClimbPhase += m_fFrameTime;
        if (m_fClimbPhase > kTwoPi) m_fClimbPhase -= kTwoPi;
    } else {
        // With no climbing key the phase runs back to 0, so the camera sway settles at its rest
        // position instead of stopping halfway.
        m_fClimbPhase = std::max(0.0f, m_fClimbPhase - m_fFrameTime);
    }
}

// Picks the exit point. The line stands 32 in front of the ladder, so the upper exit, 48 forward,
// ends 16 beyond the ladder's origin and 16 above its top; any other exit steps 32 further back,
// to 64 in front.
void CPlayer::DrabinaBeginGetOff() {
    const D3DXVECTOR3& forward = m_LadderRot.vForward;
    if (m_vPos.y > m_fLadderTop)
        m_vLadderExit = D3DXVECTOR3(m_vLadderLine.x, m_fLadderTop, m_vLadderLine.z) + forward * 48.0f +
                        D3DXVECTOR3(0.0f, 16.0f, 0.0f);
    else
        m_vLadderExit = m_vPos - forward * kLineOffset;
    m_iLadderPhase = 1;
}

// Until the exit is reached the hero stays on the ladder and the fall height follows him. On
// arrival he gets a small backward velocity and m_bOnLadder is cleared.
void CPlayer::DrabinaGetOff() {
    if (!MoveTowards(&m_vPos, m_vLadderExit, kMoveSpeed * m_fFrameTime)) {
        PlaceBody(m_vPos);
        m_fFallStartY = m_vPos.y;
        return;
    }
    PlaceBody(m_vPos);
    m_vVelocity = m_LadderRot.vForward * -16.0f;
    m_bSnap = 1;
    m_bOnLadder = 0;
}

void CPlayer::DrabinaAdjustCamera() {
    ERotation r = m_LadderViewRot;
    // Covers a share of the remaining turn per frame: 0.08 at 0.02 seconds. Without the cap a
    // frame longer than a quarter of a second would overshoot.
    const float blend = std::min(1.0f, 4.0f * m_fFrameTime);
    if (m_iLadderPhase == 1) {
        const double pitch = std::clamp(Mouse.m_State.dPitch, -MOUSE_PITCH_LIMIT, MOUSE_PITCH_LIMIT);
        const ERotation look(float(Mouse.m_State.dYaw), float(pitch), 0.0f);
        r.Slerp(&look, blend);
    } else {
        r.Slerp(&m_LadderRot, blend);
    }
    m_LadderViewRot = r;
    m_fEyeHeight = std::min(EYE_STANDING, m_fEyeHeight + 250.0f * m_fFrameTime);
    D3DXVECTOR3 eye = m_vPos + D3DXVECTOR3(0.0f, m_fEyeHeight, 0.0f);
    // The kick goes into a copy, so it moves the weapon but neither the camera nor the stored
    // m_LadderViewRot.
    ERotation weapon = r;
    KickWeapon(&weapon);
    // One sway takes about a second of climbing. Wrapping the phase at two pi is invisible here
    // because six times that is again a whole number of turns.
    const float s = std::sin(6.0f * m_fClimbPhase);
    eye.y -= 8.0f * s;
    Bronie.PlaceWeaponInHands(&eye, &weapon, 0.0f, 0.0f);
    Camera.SetPosition(&eye);
    ERotation view = r;
    if (0.05f * s != 0.0f) {
        const D3DXVECTOR3 right = view.vRight;
        view.RotateAxisAngle(&right, 0.05f * s);
    }
    Camera.SetTransform(&view);
}

// Called while the climb key is held, so the time gathers over separate climbs and a sound comes
// after 0.8 seconds of climbing in total. Left and right alternate, with one of three files picked
// at random.
void CPlayer::PlayLadderStep() {
    m_fLadderStepTime += m_fFrameTime;
    if (m_fLadderStepTime < kStepInterval) return;
    m_fLadderStepTime = 0.0f;
    static const char* const kLeft[] = {"sounds\\hero\\drabinaL1.wav", "sounds\\hero\\drabinaL2.wav",
                                        "sounds\\hero\\drabinaL3.wav"};
    static const char* const kRight[] = {"sounds\\hero\\drabinaR1.wav", "sounds\\hero\\drabinaR2.wav",
                                         "sounds\\hero\\drabinaR3.wav"};
    const int i = qvplat::Rand() % 3;
    SoundMgr.PlaySound2D(m_bLadderLeftStep ? kLeft[i] : kRight[i], 1.0f, 0.0f);
    m_bLadderLeftStep = !m_bLadderLeftStep;
}

// The pointer itself tells whether the slide sound is running, so calling this on every frame with
// the same value is harmless. If the sound cannot be created the pointer stays null and the next
// call tries again.
void CPlayer::PlayLadderSlide(bool on) {
    if (on && !m_pLadderSlideSound) {
        m_pLadderSlideSound = SoundMgr.CreateSound2D("sounds\\hero\\drabina_zjazd.wav");
        if (m_pLadderSlideSound) SoundMgr.PlaySound(m_pLadderSlideSound, true);
    } else if (!on && m_pLadderSlideSound) {
        SoundMgr.Stop(m_pLadderSlideSound);
        SoundMgr.DeleteSound(m_pLadderSlideSound);
        m_pLadderSlideSound = nullptr;
    }
}
