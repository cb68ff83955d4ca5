// The security respawner in the demo world with the demo guard's description: waves of
// guards at a post, the full table, redirects and the alert of a post, idle guards sent
// back and removed, emptied entries freed, a post whose object is gone, long post names
// and bad calls for help.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/Settings.h"
#include "CharacterFixture.h"
#include "characters/PostacMgr.h"
#include "characters/SecurityRespawner.h"
#include "engine/WorldFixture.h"
#include "game/Panel.h"
#include "player/Player.h"
#include "support/MathExpect.h"

using namespace qvtest;

namespace {

constexpr float kRespawnerFrame = 0.5f;

class SecurityRespawnerTest : public DemoWorldTest {
protected:
    void SetUp() override {
        DemoWorldTest::SetUp();
        // The demo guard and worker, and a guard description without the respawner's phases.
        const std::filesystem::path scripts = std::filesystem::path(QV_DATA_DIR) / "scripts";
        tree.Write("scripts/postacie.txt",
                   ReadHostFile(scripts / "postacie.txt") + ReadHostFile(scripts / "postacie" / "worker.txt") +
                       "postac bare_guard\nmodel models\\guard\\guard.x\ndefault_faza stoi\nfaza stoi\nanimacja stoi\n");
        tree.CopyFrom(std::filesystem::path(QV_DATA_DIR) / "voices", "voices");
        ASSERT_TRUE(Engine.ProcessStartWorld(kDemoWorld));
        PostacMgr.LoadDescriptions();
        g_PlayerState.m_bHero = 1;
        MainGame.dwLevelFrameCounter = 300;
        g_Settings.Debug = 1; // phase requests go to the console (SentInto)
        OneNodeGraph(D3DXVECTOR3(600.0f, 0.0f, 400.0f));
        post = Named("guard1");
        ASSERT_NE(post, nullptr);
        caller = Caller(post, 3);
        TakeConsole();
    }

    void TearDown() override {
        Panel.WideScreen = 0;
        PostacMgr.DeleteAllCharacters();
        PostacMgr.FreeDescriptions();
        PathMgr.Clear();
        g_PlayerState = PlayerState{};
        g_Settings.Debug = 0;
        DemoWorldTest::TearDown();
    }

    // A character whose call for help brings `count` demo guards to the post.
    static strPostac* Caller(HOBJECT place, int count, const char* guards = "guard") {
        const D3DXVECTOR3 at(-300.0f, 0.0f, 500.0f);
        const ERotation facing;
        strPostac* c = PostacMgr.CreateCharacter("guard", &at, &facing);
        if (!c) return nullptr;
        std::snprintf(c->szName, sizeof c->szName, "caller");
        c->hSecurityPlace = place;
        c->pSecurityDsc = PostacMgr.FindDescription(guards);
        c->iSecurityCount = count;
        c->vAlarmPoint = D3DXVECTOR3(100.0f, 0.0f, 200.0f);
        return c;
    }

    // Frames of the character manager then the respawner, as the game controller runs them.
    static void Run(int frames) {
        Engine.fFrameTime = kRespawnerFrame;
        for (int i = 0; i < frames; ++i) {
            PostacMgr.Update();
            SecurityRespawner.Update();
        }
    }

    // Frames in which the post's guards stand idle: without a path graph a bot phase soon
    // ends in an estimate, which would alert the post before a case means it to.
    void RunIdle(int frames) {
        for (int i = 0; i < frames; ++i) {
            Run(1);
            for (strPostac* g : GuardsOf(post))
                if (std::strcmp(PhaseOf(g), "nuda") != 0) PostacMgr.SetFaza(g, "nuda");
        }
    }

    static std::vector<strPostac*> GuardsOf(HOBJECT place) {
        std::vector<strPostac*> guards;
        for (strPostac& c : PostacMgr.m_Postacie)
            if (c.bUsed && c.bSecurity && c.hReturnMesh == place) guards.push_back(&c);
        return guards;
    }

    static int UsedEntries() {
        int used = 0;
        for (const strRespawner& e : SecurityRespawner.m_Entries) used += e.bUsed;
        return used;
    }

    static const char* PhaseOf(const strPostac* c) { return c->pActFaza ? c->pActFaza->szName : ""; }

    // The guard was sent into the phase, by the console's phase line. This world has no
    // path graph, so a goal phase falls back to standing at once and the record alone
    // cannot show where the respawner sent it.
    static bool SentInto(const std::string& console, const strPostac* g, const char* phase) {
        return console.find(std::string(g->szName) + " - PostacMgr.SetFaza(" + phase) != std::string::npos;
    }

    HOBJECT post = nullptr;
    strPostac* caller = nullptr;
};

} // namespace

TEST_F(SecurityRespawnerTest, AnAlertBringsTheGuardsOneByOneAtThePost) {
    PostacMgr.AlertSecurity(caller);
    ASSERT_EQ(UsedEntries(), 1);
    // The guards come 4, 10 and 16 s after the alarm, numbered down from the count.
    const std::vector<std::pair<int, const char*>> arrivals = {{8, "security_guard1_3"},
                                                               {20, "security_guard1_2"},
                                                               {32, "security_guard1_1"}};
    int frame = 0;
    for (const auto& [due, name] : arrivals) {
        Run(due - 1 - frame);
        EXPECT_EQ(PostacMgr.FindCharacterByName(name, true), nullptr) << name << " before its time";
        Run(1);
        frame = due;
        strPostac* g = PostacMgr.FindCharacterByName(name, true);
        ASSERT_NE(g, nullptr) << name;
        EXPECT_TRUE(Near(g->vPos, post->vPos));
        EXPECT_TRUE(SentInto(TakeConsole(), g, "do_gracza")) << name;
        EXPECT_TRUE(Near(g->vAlarmPoint, caller->vAlarmPoint));
        EXPECT_TRUE(g->bSecurity && g->bAlarmed && g->pModel);
        EXPECT_STREQ(g->pModel->szName, name);
    }
    EXPECT_EQ(SecurityRespawner.m_Entries[0].bActive, 0);

    // While the guards live, a new alarm from the post brings no new wave.
    PostacMgr.AlertSecurity(caller);
    Run(10);
    EXPECT_EQ(UsedEntries(), 1);
    EXPECT_EQ(GuardsOf(post).size(), 3u);
}

// With the stealth hero active a civilian who hears a shot behind him hides crouched and
// calls the guards of his post, as seeing the hero would have him do.
TEST_F(SecurityRespawnerTest, ACivilianWhoHidesAtAShotCallsTheGuardsOfHisPost) {
    g_PlayerState.m_bHero = 0;
    const D3DXVECTOR3 at(-300.0f, 0.0f, 900.0f);
    strPostac* worker = SpawnCharacter("worker", at);
    ASSERT_NE(worker, nullptr);
    worker->hSecurityPlace = post;
    worker->pSecurityDsc = PostacMgr.FindDescription("guard");
    worker->iSecurityCount = 3;
    worker->pTarget = Player.m_hHero;
    const D3DXVECTOR3 shot = at - D3DXVECTOR3(0.0f, -60.0f, 300.0f); // behind him: he faces +z
    PostacMgr.AddAlarmEvent(&shot, 640.0f, 2048.0f, 0, 2048.0f, 2, 1, 1);
    Run(1);
    EXPECT_TRUE(worker->bHiding);
    EXPECT_STREQ(worker->szAnim, "chowa_sie_w_kucki");
    ASSERT_EQ(UsedEntries(), 1) << "his post is called";
    Run(8);
    EXPECT_NE(PostacMgr.FindCharacterByName("security_guard1_3", true), nullptr);
}

TEST_F(SecurityRespawnerTest, The65thPostIsRefusedAndAWorldStartsWithNoEntries) {
    std::vector<HOBJECT> posts;
    for (int i = 0; i <= MAX_RESPAWNERS; ++i) posts.push_back(Add(OT_MESH));
    for (HOBJECT place : posts) {
        caller->hSecurityPlace = place;
        PostacMgr.AlertSecurity(caller);
    }
    EXPECT_EQ(UsedEntries(), MAX_RESPAWNERS);
    EXPECT_NE(TakeConsole().find("MAX_RESPAWNERS limit hit!"), std::string::npos);
    EXPECT_TRUE(SecurityRespawner.IsNewMarker(posts.back()));
    Run(9);
    EXPECT_TRUE(GuardsOf(posts.back()).empty());
    EXPECT_EQ(GuardsOf(posts.front()).size(), 1u);

    // Entries belong to the world: entering one starts with none.
    ASSERT_TRUE(Engine.ProcessStartWorld(kDemoWorld));
    EXPECT_EQ(UsedEntries(), 0);
}

TEST_F(SecurityRespawnerTest, ASecondAlarmRedirectsTheGuardsAndAnAlertedGuardAlertsItsPost) {
    caller->iSecurityCount = 2;
    PostacMgr.AlertSecurity(caller);
    RunIdle(20);
    std::vector<strPostac*> guards = GuardsOf(post);
    ASSERT_EQ(guards.size(), 2u);
    strPostac* first = guards[0];
    strPostac* second = guards[1];

    // Guards heading for the hero are left alone; a guard that changed phase less than
    // 3 s ago stops the pass.
    PostacMgr.SetFaza(first, "nuda");
    PostacMgr.SetFaza(second, "nuda");
    first->fFazaTime = 2.5f;
    second->fFazaTime = 5.0f;
    caller->vAlarmPoint = D3DXVECTOR3(-200.0f, 0.0f, 300.0f);
    PostacMgr.AlertSecurity(caller);
    EXPECT_TRUE(Near(second->vAlarmPoint, D3DXVECTOR3(100.0f, 0.0f, 200.0f)));

    first->fFazaTime = 5.0f;
    TakeConsole();
    PostacMgr.AlertSecurity(caller);
    const std::string redirected = TakeConsole();
    for (strPostac* g : {first, second}) {
        EXPECT_TRUE(Near(g->vAlarmPoint, caller->vAlarmPoint));
        EXPECT_TRUE(SentInto(redirected, g, "do_gracza") || SentInto(redirected, g, "nuda") ||
                    SentInto(redirected, g, "patrol"))
            << redirected;
    }

    // The first guard to enter an estimate phase alerts its post: the others estimate
    // too, and from then on a redirect sends them hunting.
    PostacMgr.SetFaza(second, "nuda");
    TakeConsole();
    ASSERT_LE(first->fDistToCamera, 3000.0f) << "near enough to be heard";
    PostacMgr.SetFaza(first, "estimate");
    EXPECT_TRUE(first->bPostAlerted && second->bPostAlerted);
    const std::string console = TakeConsole();
    EXPECT_EQ(console.find("Could not find a wav file"), std::string::npos) << "it calls out a line it has";
    EXPECT_TRUE(SentInto(console, second, "estimate"));
    PostacMgr.SetFaza(second, "nuda");
    first->fFazaTime = second->fFazaTime = 5.0f;
    TakeConsole();
    PostacMgr.AlertSecurity(caller);
    EXPECT_TRUE(SentInto(TakeConsole(), second, "bot_do_gracza"));
}

// The shipped guards have no "bot_stoi" and chase in their default phase: under the
// letterbox nothing suspends a guard whose search fails, and each fall-back enters the
// chase again. One search a frame ends it.
TEST_F(SecurityRespawnerTest, UnderTheLetterboxGuardsWhoseChaseFindsNoPathChangePhaseAFewTimesAFrame) {
    PostacMgr.DeleteCharacter(caller);
    PostacMgr.FreeDescriptions();
    tree.CopyFrom(std::filesystem::path(QV_DATA_DIR) / "scripts" / "postacie", "scripts/postacie");
    PostacMgr.LoadDescriptions();
    ASSERT_EQ(PostacMgr.FindFaza(PostacMgr.FindDescription("security"), "bot_stoi"), nullptr);
    caller = Caller(post, 2, "security");
    Panel.WideScreen = 1;
    PostacMgr.AlertSecurity(caller);
    TakeConsole();
    int mostChanges = 0;
    for (int frame = 0; frame < 24; ++frame) {
        Run(1);
        const std::string console = TakeConsole();
        for (strPostac* g : GuardsOf(post)) {
            const std::string line = std::string(g->szName) + " - PostacMgr.SetFaza(";
            int changes = 0;
            for (size_t at = console.find(line); at != std::string::npos; at = console.find(line, at + 1)) ++changes;
            mostChanges = std::max(mostChanges, changes);
        }
    }
    ASSERT_EQ(GuardsOf(post).size(), 2u);
    EXPECT_GE(mostChanges, 2) << "the chase was entered and fell back";
    EXPECT_LE(mostChanges, 3);
}

TEST_F(SecurityRespawnerTest, IdleGuardsReturnVanishAtThePostAndFreeTheEntryForANewWave) {
    caller->iSecurityCount = 1;
    PostacMgr.AlertSecurity(caller);
    RunIdle(8);
    std::vector<strPostac*> guards = GuardsOf(post);
    ASSERT_EQ(guards.size(), 1u);
    strPostac* g = guards[0];

    // Nobody goes back while the caller is in alarm.
    caller->dwActiveAlarm = 3;
    RunIdle(44);
    EXPECT_GE(g->fTimeSinceSpawn, 20.0f);
    EXPECT_STRNE(PhaseOf(g), "return");
    caller->dwActiveAlarm = 0;
    Run(1);
    EXPECT_STREQ(PhaseOf(g), "return");

    // At the post its phase with `security_return_stoi` makes it vanish; the emptied
    // entry is freed and the next alarm brings a new guard.
    PostacMgr.SetFaza(g, "na_posterunku");
    Run(2);
    EXPECT_TRUE(GuardsOf(post).empty());
    EXPECT_EQ(UsedEntries(), 0);
    PostacMgr.AlertSecurity(caller);
    Run(8);
    EXPECT_EQ(GuardsOf(post).size(), 1u);
}

TEST_F(SecurityRespawnerTest, APostWhoseObjectIsGoneMakesNoMoreGuardsAndIsFreedWithTheLast) {
    caller->iSecurityCount = 2;
    PostacMgr.AlertSecurity(caller);
    Run(8);
    ASSERT_EQ(GuardsOf(post).size(), 1u);
    Engine.DeleteObject(post);
    Run(12);
    EXPECT_NE(TakeConsole().find("Respawner error #Re01"), std::string::npos);
    EXPECT_EQ(GuardsOf(post).size(), 1u) << "the object's record does not make guards any more";
    EXPECT_EQ(UsedEntries(), 1) << "its guard still lives";
    PostacMgr.DeleteCharacter(GuardsOf(post)[0]);
    Run(1);
    EXPECT_EQ(UsedEntries(), 0);
}

TEST_F(SecurityRespawnerTest, ALongPostNameIsCutInTheGuardsName) {
    const std::string longName(OBJECT_NAME_SIZE - 1, 'p');
    EEngine::SetObjectName(post, longName.c_str());
    caller->iSecurityCount = 1;
    PostacMgr.AlertSecurity(caller);
    Run(8);
    std::vector<strPostac*> guards = GuardsOf(post);
    ASSERT_EQ(guards.size(), 1u);
    const std::string expected = ("security_" + longName).substr(0, MAX_POSTAC_NAME - 1);
    EXPECT_EQ(guards[0]->szName, expected);
}

TEST_F(SecurityRespawnerTest, BadCallsForHelpBringNobody) {
    struct Case {
        const char* what;
        bool place;
        int count;
        const char* guards;
        const char* message; // printed, or empty
    };
    const Case cases[] = {
        {"no place object", false, 3, "guard", ""},
        {"a count below 1", true, -2, "guard", ""},
        {"guards lacking the respawner's phases are suspended and removed", true, 1, "bare_guard",
         "Nie znaleziono fazy \"do_gracza\" u postaci bare_guard"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        strPostac* who = Caller(c.place ? post : nullptr, c.count, c.guards);
        ASSERT_NE(who, nullptr);
        PostacMgr.AlertSecurity(who);
        Run(10);
        EXPECT_TRUE(GuardsOf(post).empty());
        EXPECT_EQ(UsedEntries(), 0);
        const std::string console = TakeConsole();
        if (c.message[0]) {
            EXPECT_NE(console.find(c.message), std::string::npos) << console;
        }
        PostacMgr.DeleteCharacter(who);
    }
    // Called directly, a character without a post or a guard description is told so.
    caller->hSecurityPlace = nullptr;
    SecurityRespawner.AddRespawner(caller);
    caller->hSecurityPlace = post;
    caller->pSecurityDsc = nullptr;
    SecurityRespawner.AddRespawner(caller);
    const std::string console = TakeConsole();
    EXPECT_NE(console.find("caller does not have security respawner marker!"), std::string::npos);
    EXPECT_NE(console.find("caller does not have respawning security description!"), std::string::npos);
    EXPECT_EQ(UsedEntries(), 0);
}
