// The senses and the alarm of the demo guard in a small world: the stimulus table, the
// vision test over distance, angle, light and walls, hearing, the alarm states over time
// for guards, civilians and cameras, and the angle helpers on degenerate input.
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "characters/SensesFixture.h"
#include "engine/CallLog.h"
#include "mesh/SkinMesh.h"

using namespace qvtest;

namespace {

// Calls the manager's sense and alarm steps one at a time, with the guard's state set by hand in
// between. AddAlarmEvent fills a shared table that hearing, seeing and contact read and
// AgeAlarmEvents empties; CheckVision turns the hero's place, light and noise into dwAlarmLevel
// and bSeesTarget; CheckZizSeeing turns that level into the lasting state dwActiveAlarm. Time
// passes by calls, 0.02 s for each, so waits are written as frame loops. Levels, timers and events
// outlive a call, and a test that needs a fresh start resets them itself.
class PostacAlarmTest : public SensesTest {
protected:
    // Puts the hero so that the guard's target point lies at `offset` from its eyes.
    void TargetAtFromEyes(const D3DXVECTOR3& offset) {
        // This also judges the hero at its old place, so a test has to call CheckVision again
        // before it looks at level or sight.
        mgr->CheckVision(guard, false); // reads the eyes
        const D3DXVECTOR3 point = guard->vEyePos + offset;
        // The guard aims at the standing hero's eyes, so the feet go EYE_STANDING lower. This
        // holds while the hero is not crouching.
        PlaceHero(point - D3DXVECTOR3(0.0f, CPlayer::EYE_STANDING, 0.0f));
    }

    int UsedEvents() const {
        int used = 0;
        for (const strAlarmEvent& e : mgr->m_AlarmEvents) used += e.bUsed;
        return used;
    }

    // The guard said a line of the alarm state (its voice file is looked up by label).
    bool Said(const char* state) { return TakeConsole().find(std::string("label EA") + state) != std::string::npos; }
};

TEST_F(PostacAlarmTest, StimuliLiveTheirLifetimeAndTheTableHoldsThirtySix) {
    guard->pTarget = hero;
    const D3DXVECTOR3 shot(300.0f, 0.0f, 0.0f), away(0.0f, 0.0f, 0.0f);
    mgr->AddAlarmEvent(&shot, 640.0f, 0.0f, 0, 0.0f, 1, 1, 1);
    for (int frame = 0; frame < 3; ++frame) {
        // Reset before each hearing, so that a match means the shot was heard in this frame and is
        // not left from the last.
        guard->vAlarmPoint = away;
        mgr->HearAlarmEvents(guard);
        EXPECT_EQ(guard->vAlarmPoint == shot, frame < 2) << "heard in the frame it was added and the next, frame " << frame;
        mgr->AgeAlarmEvents();
    }
    EXPECT_EQ(UsedEvents(), 0);

    for (int i = 0; i < MAX_ALARM_EVENTS + 1; ++i) {
        const D3DXVECTOR3 at(float(i), 0.0f, 0.0f);
        mgr->AddAlarmEvent(&at, 10.0f, 0.0f, 0, 0.0f, 5, 1, 0);
    }
    EXPECT_EQ(UsedEvents(), MAX_ALARM_EVENTS) << "the 37th is dropped";
    // Entry 35 still holds the 36th stimulus, x 35: the one too many has not overwritten the last
    // place.
    EXPECT_EQ(mgr->m_AlarmEvents[MAX_ALARM_EVENTS - 1].vPos.x, 35.0f);
    mgr->ClearAlarmEvents();
    EXPECT_EQ(UsedEvents(), 0);
}

TEST_F(PostacAlarmTest, HearingNeedsRadiusOrAFreeSegment) {
    guard->pTarget = hero;
    Wall(D3DXVECTOR3(0.0f, 96.0f, 250.0f));
    // The stimulus lies 500 from the guard, inside both radii of 640 and 2048, so the wall or
    // deafness decides the outcome. "none" is a point no stimulus here uses.
    const D3DXVECTOR3 behindWall(0.0f, 96.0f, 500.0f), none(0.0f, 0.0f, -1.0f);
    struct Case {
        const char* what;
        float hear, line, sight;
        BYTE deaf;
        bool heard;
    } cases[] = {
        {"through the wall within the hear radius", 640.0f, 0.0f, 0.0f, 0, true},
        {"the line radius needs a free segment", 0.0f, 2048.0f, 0.0f, 0, false},
        {"deaf ignores the hear radius", 640.0f, 0.0f, 0.0f, 1, false},
    };
    for (const Case& c : cases) {
        // Without this a stimulus from an earlier case could be heard in the next one.
        mgr->ClearAlarmEvents();
        dsc.bDeaf = c.deaf;
        guard->vAlarmPoint = none;
        mgr->AddAlarmEvent(&behindWall, c.hear, c.line, 0, c.sight, 1, 1, 1);
        mgr->HearAlarmEvents(guard);
        EXPECT_EQ(guard->vAlarmPoint == behindWall, c.heard) << c.what;
    }
    // The same stimulus as in the first case, which was heard at frame 1000; the frame counter
    // makes the difference.
    MainGame.dwLevelFrameCounter = 239;
    dsc.bDeaf = 0;
    mgr->AddAlarmEvent(&behindWall, 640.0f, 0.0f, 0, 0.0f, 1, 1, 1);
    guard->vAlarmPoint = none;
    mgr->HearAlarmEvents(guard);
    EXPECT_EQ(guard->vAlarmPoint, none) << "nothing is heard before frame 240";
}

TEST_F(PostacAlarmTest, CamerasIgnoreGunshotsButSeeRunningAndDeafEyesStillSee) {
    TargetAtFromEyes(D3DXVECTOR3(0.0f, 0.0f, 500.0f));
    const D3DXVECTOR3 ahead = guard->vPos + D3DXVECTOR3(0.0f, 40.0f, 200.0f);
    guard->bCamera = 1;
    mgr->AddAlarmEvent(&ahead, 640.0f, 2048.0f, 0, 2048.0f, 2, 1, 1);
    EXPECT_FALSE(mgr->SeeAlarmEvents(guard, false)) << "a camera ignores a gunshot";
    // The shot is still in the table, so the change from false to true comes from the running
    // alone. Its last argument is 0, not alarming, which is why the call that asks for alarming
    // stimuli skips it.
    mgr->AddAlarmEvent(&ahead, 128.0f, 240.0f, 0, 240.0f, 1, 1, 0);
    EXPECT_TRUE(mgr->SeeAlarmEvents(guard, false)) << "and notices the hero running";
    EXPECT_FALSE(mgr->SeeAlarmEvents(guard, true)) << "running is not alarming";

    mgr->ClearAlarmEvents();
    guard->bCamera = 0;
    dsc.bDeaf = 1;
    mgr->AddAlarmEvent(&ahead, 640.0f, 2048.0f, 0, 2048.0f, 2, 1, 1);
    EXPECT_TRUE(mgr->SeeAlarmEvents(guard, true)) << "a deaf guard sees a shot in front";
    // As far away as the shot ahead, so direction and not distance makes the difference.
    const D3DXVECTOR3 behind = guard->vPos + D3DXVECTOR3(0.0f, 40.0f, -200.0f);
    mgr->ClearAlarmEvents();
    mgr->AddAlarmEvent(&behind, 640.0f, 2048.0f, 0, 2048.0f, 2, 1, 1);
    EXPECT_FALSE(mgr->SeeAlarmEvents(guard, true)) << "but not one behind";
}

// One vision reading: where the target stands from the eyes, the light and noise of the
// hero, the active hero, and the level and sight expected.
struct VisionCase {
    const char* what;
    D3DXVECTOR3 offset; // target point from the eyes; +z is ahead
    float exposure, noise;
    int hero;
    bool wall;
    DWORD level;
    bool sees;
};

// The contact distance is 640 and the cone 90 degrees, 45 to each side. The offset (450, 300) is
// 541 away, within reach, but about 56 degrees off the axis and so outside the cone. At 450 ahead,
// halving the exposure from 0.7 to 0.35 halves the reading from 0.3 to 0.15, which no longer
// raises the level.
TEST_F(PostacAlarmTest, VisionTable) {
    const VisionCase cases[] = {
        {"0.3 ahead with hero 1: look-around level", {0, 0, 450}, 0.7f, 0.0f, 1, false, 1, true},
        {"the same with hero 0: level 3 at once", {0, 0, 450}, 0.7f, 0.0f, 0, false, 3, true},
        {"0.15 beyond 128 gives nothing", {0, 0, 450}, 0.35f, 0.0f, 1, false, 0, false},
        {"bright and near: level 3", {0, 0, 200}, 1.0f, 0.0f, 0, false, 3, true},
        {"within 96 in the dark: level 3", {0, 0, 90}, 0.0f, 0.0f, 0, false, 3, true},
        {"beyond the contact distance: nothing", {0, 0, 700}, 1.0f, 0.0f, 0, false, 0, false},
        {"outside the 90 degree cone with hero 1", {450, 0, 300}, 1.0f, 0.0f, 1, false, 0, false},
        {"behind at 100: level 1", {0, 0, -100}, 0.0f, 0.0f, 1, false, 1, true},
        {"behind at 130, silent: nothing", {0, 0, -130}, 1.0f, 0.0f, 1, false, 0, false},
        {"behind at 300, noisy: level 1", {0, 0, -300}, 0.0f, 0.5f, 1, false, 1, true},
        {"a wall between: nothing", {0, 0, 450}, 1.0f, 0.0f, 0, true, 0, false},
    };
    for (const VisionCase& c : cases) {
        HOBJECT wall = nullptr;
        // The level, the sight and its timer carry over between calls; without the reset a row
        // could pass on what the row before it built up.
        guard->dwAlarmLevel = 0;
        guard->bSeesTarget = 0;
        guard->fSeeTime = 0.0f;
        Hero(c.hero);
        Player.m_fExposure = c.exposure;
        Player.m_fNoise = c.noise;
        TargetAtFromEyes(c.offset);
        // Needs the eye position read just above. The block is 400 across and its centre 225
        // ahead, so it spans 25 to 425 and leaves both the eyes and the target at 450 outside it.
        if (c.wall) wall = Wall(guard->vEyePos + c.offset * 0.5f);
        mgr->CheckVision(guard, false);
        EXPECT_EQ(guard->dwAlarmLevel, c.level) << c.what << " (fAlarmSee " << guard->fAlarmSee << ")";
        EXPECT_EQ(guard->bSeesTarget, c.sees) << c.what;
        EXPECT_FALSE(std::isnan(guard->fAlarmSee)) << c.what;
        if (wall) Engine.DeleteObject(wall);
    }
}

TEST_F(PostacAlarmTest, LevelThreeWithHeroOneWaitsATenthOfASecondAndFacingTheHeroIsInFront) {
    Hero(1);
    TargetAtFromEyes(D3DXVECTOR3(0.0f, 0.0f, 80.0f));
    // Placing the hero has already run CheckVision once, which may have started the timer, so
    // sight and timer are cleared after it.
    guard->bSeesTarget = 0;
    guard->fSeeTime = 0.0f;
    mgr->CheckVision(guard, false);
    EXPECT_EQ(guard->dwAlarmLevel, 3u);
    EXPECT_EQ(guard->bSeesTarget, 0) << "not confirmed yet";
    EXPECT_EQ(guard->bTargetInFront, 1) << "the hero straight ahead is in front";
    // Five more readings of 0.02 s bring the total to 0.12 s, just past the wait.
    for (int frame = 0; frame < 5; ++frame) mgr->CheckVision(guard, false);
    EXPECT_EQ(guard->bSeesTarget, 1) << "confirmed after 0.1 s";
    EXPECT_EQ(guard->fHeroSeenClock, 0.0f);

    TargetAtFromEyes(D3DXVECTOR3(0.0f, 0.0f, -300.0f));
    mgr->CheckVision(guard, false);
    EXPECT_EQ(guard->bTargetInFront, 0);
}

TEST_F(PostacAlarmTest, AConeWithoutAngleSeesNothingAndAnglesStayFinite) {
    dsc.fKatKontaktu = 0.0f;
    Hero(1);
    TargetAtFromEyes(D3DXVECTOR3(0.0f, 0.0f, 450.0f));
    mgr->CheckVision(guard, false);
    EXPECT_EQ(guard->fAlarmSee, 0.0f);
    EXPECT_EQ(guard->dwAlarmLevel, 0u);

    for (float k = 0.1f; k < 3.0f; k += 0.1f) {
        // Across the ground the product is 3k x k - 3k x k = 0, a right angle for each k. The 5 in
        // y must not count.
        const D3DXVECTOR3 a(k, 0.0f, 3.0f * k), b(3.0f * k, 5.0f, -k);
        const float angle = AngleBetweenHorizontal(a, b);
        EXPECT_FALSE(std::isnan(angle)) << k;
        EXPECT_NEAR(angle, D3DX_PI * 0.5f, 1e-3f) << k;
    }
    // The first vector has no horizontal part, so there is no angle to measure; the answer is 0
    // and not NaN.
    EXPECT_EQ(AngleBetweenHorizontal(D3DXVECTOR3(0, 1, 0), D3DXVECTOR3(1, 0, 0)), 0.0f);
}

TEST_F(PostacAlarmTest, GuardLooksAroundCalmsDownAndAlarmsOverTime) {
    Hero(1);
    g_CallLog.clear();
    // Set by hand, as this test does not run CheckVision.
    guard->bTargetInFront = 1;
    guard->dwAlarmLevel = 1;
    EXPECT_TRUE(mgr->CheckZizSeeing(guard));
    EXPECT_EQ(guard->dwActiveAlarm, 1u);
    EXPECT_EQ(guard->bAlarmMode, 1);
    EXPECT_EQ(guard->bControl, 1);
    EXPECT_EQ(guard->bLookingAround, 1);
    // A match at position 0 is a test of the beginning: the rest of the animation's name is left
    // open.
    EXPECT_TRUE(std::string(guard->szAnim).rfind("rozglada_sie_", 0) == 0) << guard->szAnim;
    EXPECT_TRUE(Said("1"));

    guard->dwAlarmLevel = 3;
    EXPECT_FALSE(mgr->CheckZizSeeing(guard)) << "state 3 waits 2 s of state 1";
    // 100 more calls of 0.02 s add 2 s to the first one, enough to pass the wait.
    for (int frame = 0; frame < 100; ++frame) mgr->CheckZizSeeing(guard);
    EXPECT_EQ(guard->dwActiveAlarm, 3u);
    EXPECT_EQ(guard->bAlarmed, 1);
    EXPECT_EQ(guard->bAlarmMode, 0) << "a guard leaves alarm mode to attack";
    EXPECT_EQ(guard->pActFaza, &estimate);
    EXPECT_TRUE(Said("4"));
    EXPECT_EQ(UsedEvents(), 2) << "the call at 64 and 128 above the guard";

    // Raised to 3 by a run past while state 3 holds: nothing changes.
    guard->dwAlarmLevel = 1;
    // Far beyond the waits used above, so an unchanged state cannot be put down to a timer that
    // has not run out.
    guard->fAlarmTimer = 25.0f;
    guard->fDistToHero = 100.0f;
    Player.m_bMoving = Player.m_bRunning = 1;
    EXPECT_FALSE(mgr->UpdateZizSeeingAlarm(guard));
    EXPECT_EQ(guard->dwActiveAlarm, 3u);

    // Calm again: nothing for 6 s, nor while the last one-shot animation plays; then state 0.
    g_CallLog.clear();
    guard->dwActiveAlarm = 1;
    guard->fAlarmTimer = 0.0f;
    // The body's Update advances the animation by the engine's frame time and this speed, so both
    // are set for the one-shot to reach its end.
    Engine.fFrameTime = mgr->m_fFrameTime;
    g_Settings.SkinMeshSpeed = 1.0f;
    EEngine::SetAnim(guard->pModel, "gora_bron_oko", false, 0.0, 1.0);
    ASSERT_FALSE(EEngine::IsAnimFinished(guard->pModel));
    ESkinMesh* body = static_cast<ESkinMesh*>(guard->pModel->Object);
    for (int frame = 0; frame < 2000; ++frame) {
        body->Update();
        guard->dwAlarmLevel = 0;
        // Read before the call, because calming down may start another animation and hide that the
        // last one had ended.
        const bool ended = EEngine::IsAnimFinished(guard->pModel);
        if (mgr->CheckZizSeeing(guard)) {
            EXPECT_TRUE(ended);
            break;
        }
    }
    EXPECT_GE(guard->fAlarmTimer, 6.0f);
    EXPECT_EQ(guard->dwActiveAlarm, 0u);
    EXPECT_EQ(guard->bControl, 0);
    EXPECT_TRUE(Said("0"));
}

TEST_F(PostacAlarmTest, CivilianCallsAndCamerasHoldTheirStates) {
    g_CallLog.clear();
    guard->bCivilian = 1;
    guard->dwAlarmLevel = 3;
    // A civilian goes from state 0 to 3 in the first call, without passing through the
    // look-around.
    EXPECT_TRUE(mgr->CheckZizSeeing(guard));
    EXPECT_EQ(guard->dwActiveAlarm, 3u);
    EXPECT_STREQ(guard->szAnim, "wola_ochrone");
    EXPECT_EQ(guard->bAlarmMode, 1) << "a civilian stays in alarm mode";
    EXPECT_TRUE(Said("3"));
    EXPECT_EQ(guard->pActFaza, &phase) << "a civilian keeps its phase";

    guard->bCivilian = 0;
    guard->bCamera = 1;
    guard->dwActiveAlarm = 0;
    guard->fAlarmTimer = 0.0f;
    guard->dwAlarmLevel = 1;
    EXPECT_FALSE(mgr->CheckZizSeeing(guard)) << "a camera waits a second";
    // At most 60 more calls, 1.2 s, to get past the one-second wait; the bound keeps a camera that
    // does not react from hanging the test.
    for (int frame = 0; frame < 60 && guard->dwActiveAlarm == 0; ++frame) mgr->CheckZizSeeing(guard);
    EXPECT_EQ(guard->dwActiveAlarm, 3u);
    EXPECT_EQ(guard->dwAlarmLevel, 3u);
    // The camera has raised its own level to 3, so it must be put back to 0 before calming can
    // begin.
    guard->dwAlarmLevel = 0;
    int frames = 0;
    while (guard->dwActiveAlarm != 0 && frames < 1000) {
        mgr->CheckZizSeeing(guard);
        ++frames;
    }
    // 10 s are 500 calls; the margin of 0.05 allows two calls either way for rounding.
    EXPECT_NEAR(frames * 0.02f, 10.0f, 0.05f) << "a camera calms after 10 s";
    EXPECT_EQ(guard->bAlarmMode, 0);
}

TEST_F(PostacAlarmTest, ContactNeedsSightWithinTheConeOrANoticedStimulus) {
    // The contact entry names the phase to go to, and dwCount says how many names are filled in.
    std::snprintf(phase.OnKontakt.szFaza[0], MAX_POSTAC_NAME, "estimate");
    phase.OnKontakt.dwCount = 1;
    // With hero 0 a single reading confirms the sight; hero 1 would need the wait of 0.1 s first.
    Hero(0);
    TargetAtFromEyes(D3DXVECTOR3(0.0f, 0.0f, 300.0f));
    mgr->CheckVision(guard, false);
    guard->fDistToTarget = mgr->DistanceToTarget(guard);
    ASSERT_EQ(guard->bSeesTarget, 1);
    g_CallLog.clear();
    EXPECT_TRUE(mgr->UpdateKontakt(guard));
    EXPECT_EQ(guard->pActFaza, &estimate);

    guard->pActFaza = &phase;
    // With neither sight nor a stimulus in the table there is no contact, so the shot added next
    // is what brings the change.
    guard->bSeesTarget = 0;
    EXPECT_FALSE(mgr->UpdateKontakt(guard));
    const D3DXVECTOR3 shot = guard->vPos + D3DXVECTOR3(0.0f, 40.0f, 100.0f);
    mgr->AddAlarmEvent(&shot, 640.0f, 2048.0f, 0, 2048.0f, 2, 1, 1);
    EXPECT_TRUE(mgr->UpdateKontakt(guard)) << "a shot nearby";
    phase.bIgnorePlayer = 1;
    EXPECT_FALSE(mgr->UpdateKontakt(guard));
}

} // namespace
