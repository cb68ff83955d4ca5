// A character's body near the camera stops the hero's collide-and-slide; a body in a
// phase that is not solid lets him walk through it on every frame of a run past it.
#include <cmath>

#include <gtest/gtest.h>

#include "CharacterFixture.h"
#include "app/Settings.h"
#include "characters/PostacMgr.h"
#include "engine/Camera.h"
#include "engine/WorldFixture.h"
#include "game/MainGame.h"
#include "physics/PlayerSlide.h"
#include "player/Player.h"

using namespace qvtest;

namespace {

constexpr float kFrame = 0.02f;
const D3DXVECTOR3 kStandsAt(600.0f, 0.0f, 400.0f); // open ground of the demo yard

class PostacSolidityTest : public DemoWorldTest {
protected:
    void SetUp() override {
        DemoWorldTest::SetUp();
        tree.Write("scripts/postacie.txt", "postac stoi\nmodel models\\guard\\guard.x\ndefault_faza stoi\n"
                                           "faza stoi\nanimacja stoi\nloop\n"
                                           "faza duch\nanimacja stoi\nloop\nnot_solid\n");
        ASSERT_TRUE(Engine.ProcessStartWorld(kDemoWorld));
        PostacMgr.LoadDescriptions();
        g_PlayerState.m_bHero = 1;
        MainGame.dwLevelFrameCounter = 300;
        Engine.fFrameTime = kFrame;
        g_Settings.bSlideOption = true;
        OneNodeGraph(kStandsAt);
        hero = Player.m_hHeroStanding;
        ASSERT_NE(hero, nullptr);
    }

    void TearDown() override {
        PostacMgr.DeleteAllCharacters();
        PostacMgr.FreeDescriptions();
        PathMgr.Clear();
        g_PlayerState = PlayerState{};
        DemoWorldTest::TearDown();
    }

    // The hero walks north along x = 600 through where the character stands, 4 units a
    // frame, the camera at his eyes; the frames on which he did not get where he asked.
    int BlockedFrames() {
        D3DXVECTOR3 at(kStandsAt.x, 60.0f, kStandsAt.z - 200.0f);
        EEngine::SetObjectPosition(hero, &at, false);
        int blocked = 0;
        for (int frame = 0; frame < 100; ++frame) {
            Camera.vPos = hero->vPos + D3DXVECTOR3(0.0f, 40.0f, 0.0f);
            PostacMgr.Update();
            D3DXVECTOR3 target = hero->vPos + D3DXVECTOR3(0.0f, 0.0f, 4.0f);
            const D3DXVECTOR3 wanted = target;
            BYTE ground = 0;
            MovePlayerSlide.MovePlayerSlide(hero, &target, &ground, 1);
            EEngine::SetObjectPosition(hero, &target, false);
            if (std::fabs(target.z - wanted.z) > 0.01f || std::fabs(target.x - wanted.x) > 0.01f) ++blocked;
        }
        return blocked;
    }

    HOBJECT hero = nullptr;
};

TEST_F(PostacSolidityTest, TheHeroWalksThroughACharacterWhosePhaseIsNotSolidOnEveryFrame) {
    const struct {
        const char* phase;
        bool blocks;
    } cases[] = {{"stoi", true}, {"duch", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.phase);
        strPostac* character = SpawnCharacter("stoi", kStandsAt);
        ASSERT_NE(character, nullptr);
        PostacMgr.SetFaza(character, c.phase);
        EXPECT_EQ(BlockedFrames() > 0, c.blocks);
        PostacMgr.DeleteAllCharacters();
    }
}

} // namespace
