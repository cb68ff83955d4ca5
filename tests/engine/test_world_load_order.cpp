// The loader tries the key that followed a line's key the last time before looking it
// up, and moves an object once for a run of coordinates: keys in another order or
// spelling, and coordinates split by other keys or ending the file, must load as if
// each line were looked up and applied alone.
#include <string>

#include <gtest/gtest.h>

#include "WorldFixture.h"
#include "engine/ActionParams.h"
#include "engine/DeathParams.h"
#include "mesh/Mesh.h"

using qvtest::WorldTest;

namespace {

void ExpectAt(HOBJECT h, float x, float y, float z) {
    ASSERT_NE(h, nullptr);
    EXPECT_FLOAT_EQ(h->vPos.x, x);
    EXPECT_FLOAT_EQ(h->vPos.y, y);
    EXPECT_FLOAT_EQ(h->vPos.z, z);
    EXPECT_EQ(h->vInitialPos.x, h->vPos.x);
    EXPECT_EQ(h->vInitialPos.z, h->vPos.z);
    // The mesh's world matrix follows the last coordinate, whatever came between.
    const D3DXMATRIX& world = static_cast<EMesh*>(h->Object)->mWorld;
    EXPECT_FLOAT_EQ(world._41, x);
    EXPECT_FLOAT_EQ(world._42, y);
    EXPECT_FLOAT_EQ(world._43, z);
}

TEST_F(WorldTest, KeysInAnotherOrderOrSpellingReachEveryObject) {
    // The first and last objects follow one order; the middle one changes it, spells
    // keys in capitals and repeats one, so the order learnt from the first misleads:
    // after "name" it expects "pesel" and meets "flags", a keyword of the same length.
    const std::string first = "mesh meshes\\a.x\nname first\npesel 1 2 3\naction_general_opt 1 1\n"
                              "action_door 1 0 11 12 13\ndeath_params_1 1 1 1 1 1 1 1 1 1 1 50\n"
                              "flags 5\n";
    const std::string middle = "mesh meshes\\a.x\nDeath_Params_1 1 1 1 1 1 1 1 1 1 1 60\n"
                               "action_door 1 1 21 22 23\nACTION_GENERAL_OPT 1 0\naction_door 1 1 24 22 23\n"
                               "name middle\nflags 6\nPESEL 4 5 6\n";
    const std::string last = "mesh meshes\\a.x\nname last\npesel 7 8 9\naction_general_opt 1 1\n"
                             "action_door 0 1 31 32 33\ndeath_params_1 1 1 1 1 1 1 1 1 1 1 70\nflags 7\n";
    ASSERT_TRUE(LoadText(first + middle + last));

    const struct {
        const char* name;
        DWORD pesel0, flags, playerCanUse, door, doorSecond;
        float doorThird, hp;
    } expected[] = {
        {"first", 1, 5, 1, 1, 0, 11.0f, 50.0f},
        {"middle", 4, 6, 0, 1, 1, 24.0f, 60.0f},
        {"last", 7, 7, 1, 0, 1, 31.0f, 70.0f},
    };
    for (const auto& e : expected) {
        SCOPED_TRACE(e.name);
        HOBJECT h = Named(e.name);
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(h->PESEL[0], e.pesel0);
        EXPECT_EQ(h->dwFlags, e.flags);
        ASSERT_NE(h->pActionParams, nullptr);
        EXPECT_EQ(h->pActionParams->bPlayerCanUse, e.playerCanUse);
        EXPECT_EQ(h->pActionParams->bDoor, e.door);
        EXPECT_EQ(h->pActionParams->bDoorSecond, e.doorSecond);
        EXPECT_FLOAT_EQ(h->pActionParams->fDoorThird, e.doorThird);
        ASSERT_NE(h->pDeathParams, nullptr);
        EXPECT_FLOAT_EQ(h->fHP, e.hp);
    }
}

TEST_F(WorldTest, CoordinatesSplitByOtherKeysOrEndingTheFilePlaceTheObject) {
    ASSERT_TRUE(LoadText("mesh meshes\\a.x\nname split\nxpos 10\nypos 99\nscaling_axis 2 2 2\n"
                         "ypos 20\nzpos 30\nflags 13\n"
                         "mesh meshes\\a.x\nxpos 1\nypos 2\nname other\nzpos 3\nunknown_key 5\n"
                         "light\nxpos 4\nypos 5\nzpos 6\n"
                         "mesh meshes\\a.x\nname last\nzpos -7\nxpos 8\nxpos -8"));
    ExpectAt(Named("split"), 10.0f, 20.0f, 30.0f);
    ExpectAt(Named("other"), 1.0f, 2.0f, 3.0f);
    ExpectAt(Named("last"), -8.0f, 0.0f, -7.0f);
    const D3DXMATRIX& scaled = static_cast<EMesh*>(Named("split")->Object)->mWorld;
    EXPECT_FLOAT_EQ(scaled._11, 2.0f) << "the scale set between the coordinates is kept";

    HOBJECT light = nullptr;
    for (int slot = 0; slot < MAX_OBJECTS && !light; ++slot)
        if (Engine.Slot(slot)->bUsed && Engine.Slot(slot)->dwType == OT_LIGHT) light = Engine.Slot(slot);
    ASSERT_NE(light, nullptr);
    EXPECT_FLOAT_EQ(light->vPos.x, 4.0f);
    EXPECT_FLOAT_EQ(light->vPos.y, 5.0f);
    EXPECT_FLOAT_EQ(light->vPos.z, 6.0f);
}

} // namespace
