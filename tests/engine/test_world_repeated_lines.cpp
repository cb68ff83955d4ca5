// Worlds repeat their block lines from object to object; the loader reads a line equal
// to one it has read before without splitting it again. Whatever came before, each
// object must hold what its own lines give.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "WorldFixture.h"
#include "engine/ActionParams.h"
#include "engine/DeathParams.h"
#include "mesh/Mesh.h"

using qvtest::WorldTest;

namespace {

// The bytes of an object's action and death blocks and rigid-body parameters.
struct Blocks {
    std::string action, death, rigidBody;
    float hp = 0.0f;
};

// Compared part by part, so that a failure names the part and not its bytes.
void ExpectSame(const Blocks& alone, const Blocks& together, size_t object) {
    EXPECT_TRUE(alone.action == together.action) << "action block of object " << object;
    EXPECT_TRUE(alone.death == together.death) << "death block of object " << object;
    EXPECT_TRUE(alone.rigidBody == together.rigidBody) << "rigid-body parameters of object " << object;
    EXPECT_EQ(alone.hp, together.hp) << "hit points of object " << object;
}

template <class Block> std::string BytesOf(const Block* block) {
    return block ? std::string(reinterpret_cast<const char*>(block), sizeof(Block)) : std::string();
}

Blocks BlocksOf(HOBJECT h) {
    const auto* mesh = static_cast<const EMesh*>(h->Object);
    return {BytesOf(h->pActionParams), BytesOf(h->pDeathParams), BytesOf(&mesh->RigidBodyPhysicsParams),
            h->fHP};
}

size_t Count(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

} // namespace

TEST_F(WorldTest, RepeatedBlockLinesGiveEachObjectWhatItsOwnLinesGive) {
    const std::string lines =
        "action_general_opt 1 1\naction_ifset door_open\n"
        "action_door 1 1 80.000000 80.000000 5.000000\naction_sounds_range 2.500000\n"
        "action_render_params_show_sectors 3 7\n"
        "death_params_1 1    1 1 1 1 1 1 1 1 1 50.000000\ndeath_params_SoundName boom\n"
        "death_params_HitGroundAnimName fall\nrigid_body_physics_general 1 8.000000 1\n";
    const std::string otherValues =
        "action_general_opt 1 0\naction_ifset window_open\n"
        "action_door 0 0 45.000000 10.000000 1.000000\naction_sounds_range 7.000000\n"
        "action_render_params_show_sectors 4 9\n"
        "death_params_1 1    0 1 0 1 0 1 0 1 0 20.000000\ndeath_params_SoundName\n"
        "death_params_HitGroundAnimName land\nrigid_body_physics_general 0 2.000000 0\n";
    const std::string otherSpellings = "ACTION_GENERAL_OPT 1 1\n  action_ifset door_open \n"
                                       "action_door 1  1 80 80 5\naction_Sounds_Range 2.5\n"
                                       "death_params_1 1 1 1 1 1 1 1 1 1 1 50\nDEATH_PARAMS_SOUNDNAME boom\n";
    const std::string tooLong = "action_general_opt 1 1\naction_ifset " + std::string(40, 'x') + "\n";
    const std::vector<std::string> objects = {
        lines,
        lines, // the same lines again
        otherValues,
        lines, // the first values after others
        otherSpellings,
        lines, // after the same values spelt otherwise
        tooLong,
        tooLong, // a refused value again
        "action_general_opt 1 1\naction_sounds_range 2.500000\naction_ifset door_open\n", // another order
        "action_general_opt 0 1\naction_ifset door_open\n", // switched off: no block
        lines,
    };
    std::string world;
    for (size_t i = 0; i < objects.size(); ++i)
        world += "mesh meshes\\box.x\nname o" + std::to_string(i) + "\n" + objects[i];
    ASSERT_TRUE(LoadText(world));
    EXPECT_EQ(Count(TakeConsole(), "Source String Too Long"), 2u) << "each refused value is reported";

    std::vector<Blocks> together;
    for (size_t i = 0; i < objects.size(); ++i)
        together.push_back(BlocksOf(Named(("o" + std::to_string(i)).c_str())));
    EXPECT_EQ(together[9].action, "");
    EXPECT_NE(together[2].action, together[0].action);
    EXPECT_NE(together[2].death, together[0].death);
    EXPECT_NE(together[2].rigidBody, together[0].rigidBody);
    for (size_t i = 0; i < objects.size(); ++i) {
        Engine.Release();
        ASSERT_TRUE(LoadText("mesh meshes\\box.x\nname alone\n" + objects[i], "worlds\\one.w"));
        ExpectSame(BlocksOf(Named("alone")), together[i], i);
    }
}
