// Character tests on the demo guard: the guard's model folder, the demo's sounds on a
// loopback device, and characters of the manager with a hand-made description and phase
// standing in the engine's table with the guard's skinned body.
#pragma once

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "../engine/EngineFixture.h"
#include "audio/SoundMgr.h"
#include "characters/PostacMgr.h"
#include "engine/Camera.h"
#include "mesh/SkinMesh.h"
#include "support/AudioFiles.h"
#include "support/GuardTree.h"
#include "support/SkinInstance.h"

namespace qvtest {

class PostacBodyTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        tree.CopyFrom(std::filesystem::path(QV_DATA_DIR) / "sounds", "sounds");
        PrepareGuardFolder();
        StartGuardTree(tree);
        for (strPostac& c : PostacMgr.m_Postacie) c = strPostac{};
        PostacMgr.m_fFrameTime = Engine.fFrameTime = 0.02f;
        Camera.vPos = D3DXVECTOR3(0.0f, 100.0f, -200.0f);
        std::snprintf(description.szName, sizeof description.szName, "guard");
        std::snprintf(phase.szName, sizeof phase.szName, "stoi");
    }

    void TearDown() override {
        for (strPostac& c : PostacMgr.m_Postacie) c = strPostac{};
        SoundMgr.DeleteAll();
        EngineTest::TearDown();
        StopGuardTree();
    }

    // Changes to the guard's folder before its model is loaded.
    virtual void PrepareGuardFolder() {}

    // A living character of the test's description in the phase, with the guard's body
    // at the position, facing +z.
    strPostac* Guard(int slot, const D3DXVECTOR3& at, const char* name = "guard1") {
        strPostac& c = PostacMgr.m_Postacie[slot];
        c = strPostac{};
        c.bUsed = 1;
        c.iSlot = slot;
        c.pDsc = &description;
        c.pActFaza = &phase;
        std::snprintf(c.szName, sizeof c.szName, "%s", name);
        c.pModel = Add(OT_SKINMESH, kGuardModel);
        c.vPos = c.vLastWrittenPos = at;
        c.vMoveDir = c.vLookDir = c.vLastWrittenDir = D3DXVECTOR3(0.0f, 0.0f, 1.0f);
        c.iMoveAnim = c.dwRunAnimMode = -1;
        c.fTimeSinceSpawn = c.fTimeSinceTeleport = 10.0f;
        EEngine::SetObjectPosition(c.pModel, &at, false);
        if (ESkinMesh* body = Body(&c)) body->UpdateCollisions();
        return &c;
    }

    static ESkinMesh* Body(const strPostac* c) {
        return c->pModel ? static_cast<ESkinMesh*>(c->pModel->Object) : nullptr;
    }

    // File names of the sounds the manager holds.
    static std::vector<std::string> SoundFiles() {
        std::vector<std::string> files;
        for (const strSound* s = SoundMgr.m_pSounds; s; s = s->pNext) files.push_back(s->szFileName);
        return files;
    }

    static int CountSoundsStartingWith(const std::string& prefix) {
        int n = 0;
        for (const std::string& f : SoundFiles()) n += f.rfind(prefix, 0) == 0;
        return n;
    }

    strPostacDsc description{};
    strFaza phase{};
    LoopbackSound sound;
};

} // namespace qvtest
