// A world with one owner of each mini-game type and the targets of their success and
// failure actions (which set "<name>_won" and "<name>_lost"), the puzzles created as
// the objects' first update would, and frames driven by hand with keys held through
// the command manager's key table.
#pragma once

#include <algorithm>

#include <gtest/gtest.h>

#include "app/CommandMgr.h"
#include "engine/EngineObject.h"
#include "engine/GameAI.h"
#include "engine/WorldFixture.h"
#include "minigames/MiniGameMgr.h"
#include "minigames/MiniGamePuzzle.h"
#include "platform/win/random.h"
#include "player/Player.h"

namespace qvtest {

inline const char* const kPuzzleOwners[] = {"box",    "padlock", "lock",   "cuffs",  "temple", "temple5", "temple6",
                                            "cable",  "cable2",  "keypad", "lever",  "laptop", "panel",   "odd"};

class MiniGameTest : public WorldTest {
protected:
    static constexpr float kFrame = 0.05f;

    void SetUp() override {
        WorldTest::SetUp();
        qvplat::SeedRand(1);
        ASSERT_TRUE(LoadText(Fixture("minigames/puzzles.w")));
        GameAI.ClearZmienne();
        CmdMgr.SetDefaultConfig();
        std::fill(std::begin(CmdMgr.m_KeyTable), std::end(CmdMgr.m_KeyTable), BYTE(0));
        g_PlayerState = PlayerState{};
        Engine.fFrameTime = kFrame;
        Engine.fLevelTime = 10.0f;
        MiniGame.OnEnterWorld();
        for (const char* name : kPuzzleOwners) MiniGame.Create(Named(name));
    }

    void TearDown() override {
        MiniGame.OnExitWorld();
        std::fill(std::begin(CmdMgr.m_KeyTable), std::end(CmdMgr.m_KeyTable), BYTE(0));
        g_PlayerState = PlayerState{};
        GameAI.ClearZmienne();
        WorldTest::TearDown();
    }

    // Each frame: the level clock moves on, then the manager's update.
    static void Frames(int n) {
        for (int i = 0; i < n; ++i) {
            Engine.fLevelTime += kFrame;
            MiniGame.Update();
        }
    }

    static void Hold(int dik, bool down = true) { CmdMgr.m_KeyTable[dik] = down ? 0x80 : 0; }

    // Holds the key for a frame, then releases it for enough frames that the key delay
    // has passed.
    static void Tap(int dik) {
        Hold(dik);
        Frames(1);
        Hold(dik, false);
        Frames(6);
    }

    // One press of command 8, released in the next frame.
    static void PressAct() {
        Hold(DIK_SPACE);
        Frames(1);
        Hold(DIK_SPACE, false);
        Frames(1);
    }

    static bool Fired(const std::string& variable) {
        const strzmienne* z = GameAI.FindZmienna(variable.c_str());
        return z && z->bSet;
    }

    template <class T> static T* Puzzle(const char* owner) {
        const int slot = MiniGame.FindSlot(Named(owner));
        return slot < 0 ? nullptr : dynamic_cast<T*>(MiniGame.m_Slots[slot].pGame);
    }
};

} // namespace qvtest
