// Rockets in flight: the rocket effect of data/ read into the effects cache, the demo's
// weapons read as a world start reads them, and the check that a launched rocket flies
// along its aim at the speed its file gives.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "engine/Engine.h"
#include "player/FX.h"
#include "player/ItemMgr.h"
#include "support/Locations.h"
#include "support/TempTree.h"

namespace qvtest {

// The file "afx\rakieta.afx" of data/ with the mesh it names, the description read
// into the effects cache.
inline void LoadDemoRocket(const TempTree& tree) {
    const std::filesystem::path data(QV_DATA_DIR);
    for (const char* file : {"afx/rakieta.afx", "prefabs/props/mine.x"}) {
        std::ifstream in(data / file, std::ios::binary);
        tree.Write(file, std::string(std::istreambuf_iterator<char>(in), {}));
    }
    FX.LoadAFX("afx\\rakieta.afx");
}

// Every effect of data/ with the rocket's mesh, then "scripts\items.txt" of data/,
// whose effect names resolve against those effects; freed again at the end of the scope.
class DemoWeapons {
public:
    explicit DemoWeapons(const TempTree& tree) {
        const std::filesystem::path data(QV_DATA_DIR);
        tree.CopyFrom(data / "afx", "afx");
        LoadDemoRocket(tree);
        std::ifstream items(data / "scripts" / "items.txt", std::ios::binary);
        tree.Write("scripts/items.txt", std::string(std::istreambuf_iterator<char>(items), {}));
        FX.LoadAllAFX();
        ItemMgr.ReadItems();
    }
    ~DemoWeapons() {
        FX.RemoveAllFX();
        ItemMgr.FreeDescriptions();
        for (strFXDesc& d : FX.m_Cache) d.Reset();
    }
    DemoWeapons(const DemoWeapons&) = delete;
    DemoWeapons& operator=(const DemoWeapons&) = delete;
};

// Runs the effects `frames` frames of `seconds` each, then checks that the rocket flew
// from `start` along `aim`: ahead by the speed of its description times the time, plus
// the one unit a second of its own step, and off the line by no more than its wobble.
// The wobble sways at most 60 units a second (the hero's), turning at 11 and 13 radians
// a second, so it strays at most 2 x 60 / 11 units on each of its two axes.
inline void ExpectFliesAlong(const strFXInstance& rocket, const D3DXVECTOR3& start, D3DXVECTOR3 aim, int frames,
                             float seconds) {
    const strFXDesc* desc = FX.FindFXDesc("rakieta");
    ASSERT_NE(desc, nullptr);
    const float speed = D3DXVec3Length(&desc->vVel);
    ASSERT_GT(speed, 1000.0f) << "the rocket's file gives its speed";
    D3DXVec3Normalize(&aim, &aim);
    Engine.fFrameTime = seconds;
    for (int i = 0; i < frames; ++i) FX.Update();
    ASSERT_TRUE(rocket.bUsed && rocket.bRocket) << "still in flight";
    const D3DXVECTOR3 flown = rocket.vPos - start;
    const float ahead = D3DXVec3Dot(&flown, &aim);
    const D3DXVECTOR3 aside = flown - aim * ahead;
    const float time = float(frames) * seconds;
    EXPECT_NEAR(ahead, (speed + 1.0f) * time, 0.01f * speed * time);
    EXPECT_LT(D3DXVec3Length(&aside), 16.0f) << "off the line of its aim";
}

} // namespace qvtest
