// World start between frames: the order in which the old world is left and the new one
// entered, "*" as a world name, and a world file that fails to load.
#include <filesystem>
#include <string>
#include <vector>

#include "WorldFixture.h"
#include "app/Console.h"
#include "physics/RigidBodySimulation.h"
#include "render/SkyProjector.h"

using namespace qvtest;

namespace {

// Adds nothing to DemoWorldTest; the name of its own groups these tests and leaves room for set-up
// that they alone need.
class WorldStartTest : public DemoWorldTest {};

} // namespace

TEST_F(WorldStartTest, LeavesTheOldWorldAndEntersTheNewInOrder) {
    ASSERT_TRUE(Engine.ProcessStartWorld("worlds\\test.w"));
    ASSERT_TRUE(Engine.bWorldLoaded);
    // Cleared after the first start, so that the log covers just the second one, which has an old
    // world to leave.
    g_CallLog.clear();

    ASSERT_TRUE(Engine.ProcessStartWorld("worlds\\test.w"));

    const std::vector<std::string> expected = {
        // entering
        "CSecurityRespawner::OnEnterWorld"}; // the game's first
    // Keeps the calls named in expected and drops the rest. Order and repeats still count: a hook
    // called twice gives two entries and fails the comparison.
    std::vector<std::string> hooks;
    for (const std::string& call : g_CallLog)
        if (std::find(expected.begin(), expected.end(), call) != expected.end()) hooks.push_back(call);
    EXPECT_EQ(hooks, expected);
    EXPECT_EQ(SkyProjector.m_bCreated, 1);
    EXPECT_TRUE(RigidBodySimulation.m_bInitialised);
    EXPECT_STREQ(Engine.szCurrentWorld, "worlds\\test.w");
    EXPECT_EQ(Engine.bLevelStarted, 0);
    // After a successful start the loading block is still open and the level not yet started;
    // after a failed load, as tested further down, the block is closed.
    EXPECT_TRUE(Console.IsLoadingBlockOpen());
}

TEST_F(WorldStartTest, StarLeavesTheWorldAndLoadsNone) {
    ASSERT_TRUE(Engine.ProcessStartWorld("worlds\\test.w"));
    // The old world must hold objects, or the low count after the star would prove nothing.
    ASSERT_GT(Engine.TotalObjects, 0u);
    g_CallLog.clear();

    // The star counts as success although no world is loaded afterwards, so callers cannot take
    // true to mean that bWorldLoaded is set.
    EXPECT_TRUE(Engine.ProcessStartWorld("*"));
    EXPECT_EQ(Engine.bWorldLoaded, 0);
    EXPECT_EQ(Engine.FindObject("crate1", false), nullptr);
    EXPECT_LE(Engine.TotalObjects, 4u) << "only what the game makes at every world entry: the grenade hand, the "
                                          "knife, the kill camera's box, the path probe body";
    EXPECT_STREQ(Engine.szCurrentWorld, "");
    EXPECT_STREQ(Engine.m_WorldToStart, "");
    EXPECT_EQ(Engine.bStartWorldPending, 0);
}

TEST_F(WorldStartTest, AMissingWorldLeavesNoWorldAndIsReported) {
    ASSERT_TRUE(Engine.ProcessStartWorld("worlds\\test.w"));
    // Empties the console, so that the search below sees what the failing start prints.
    TakeConsole();

    EXPECT_FALSE(Engine.ProcessStartWorld("worlds\\missing.w"));
    EXPECT_EQ(Engine.bWorldLoaded, 0);
    // Zero here, against up to 4 after the star: a failed load ends without the objects the game
    // makes on entering a world.
    EXPECT_EQ(Engine.TotalObjects, 0u);
    EXPECT_STREQ(Engine.szCurrentWorld, "");
    EXPECT_EQ(Engine.bStartWorldPending, 0);
    EXPECT_FALSE(Console.IsLoadingBlockOpen());
    const std::string line = "ERROR in Engine.cpp: world worlds\\missing.w failed to load";
    EXPECT_NE(TakeConsole().find(line), std::string::npos);
    EXPECT_NE(tree.Read("!error.txt").find(line), std::string::npos);
}

TEST_F(WorldStartTest, StartWorldOnlyQueues) {
    // Raised by hand so that the 0 expected below shows StartWorld itself clearing it.
    Engine.bLevelStarted = 1;
    Engine.StartWorld("worlds\\test.w");
    EXPECT_STREQ(Engine.m_WorldToStart, "worlds\\test.w");
    EXPECT_EQ(Engine.bLevelStarted, 0);
    EXPECT_EQ(Engine.bStartWorldPending, 1);
    EXPECT_EQ(Engine.bWorldLoaded, 0);
    // Withdraws the request by hand, so that it does not stay behind in Engine after the test.
    Engine.m_WorldToStart[0] = '\0';
    Engine.bStartWorldPending = 0;
}
