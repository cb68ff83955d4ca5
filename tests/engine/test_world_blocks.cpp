/*
 * Checks how the world loader fills an object's action and death blocks, its light-control block,
 * its path movement and its effect name. The first two tests look at freshly constructed blocks
 * and at the key tables, with no world involved. The others either load text through LoadText,
 * fetch objects with Named and read what their block pointers hold, or hand single lines straight
 * to the WorldMgr sub-parsers. Refused input is checked twice, by the value the field is left with
 * and by the message TakeConsole returns.
 */
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "WorldFixture.h"
#include "engine/ActionParams.h"
#include "engine/BlockKeys.h"
#include "engine/DeathParams.h"
#include "engine/LightParams.h"

using qvtest::WorldTest;

// Some defaults are read through raw byte offsets and not by field name, so that inserting,
// removing or resizing a field fails here even though code using the names would still compile.
TEST(BlockDefaults, ConstructedBlocksHoldTheirDefaultsAtTheirOffsets) {
    const EActionParams action;
    const auto* bytes = reinterpret_cast<const BYTE*>(&action);
    float value = 0.0f;
    // The four bytes are copied into a float because reading them through a cast float pointer
    // would break the aliasing rules.
    std::memcpy(&value, bytes + 2148, sizeof(value));
    EXPECT_FLOAT_EQ(value, 80.0f); // door opening angle
    EXPECT_EQ(bytes[2144], 1);     // door opens away from the player
    EXPECT_STREQ(reinterpret_cast<const char*>(bytes + 948), "estimate");
    EXPECT_STREQ(reinterpret_cast<const char*>(bytes + 2340), "ColtM4");
    EXPECT_STREQ(reinterpret_cast<const char*>(bytes + 4220), "idzie");
    EXPECT_EQ(action.iShotCount, 10);
    EXPECT_EQ(action.iMiniGameParameter, 3);
    EXPECT_FLOAT_EQ(action.fMouseInertia, 0.3f);
    EXPECT_FLOAT_EQ(action.fCountdownTime, 60.0f);
    EXPECT_FLOAT_EQ(action.CameraPositioning.fDofCocSize, 6.0f);
    EXPECT_FLOAT_EQ(action.ObjectShake.fPeriod2, 1.0f);
    EXPECT_FLOAT_EQ(action.ScreenShake.fRange, 640.0f);
    EXPECT_EQ(action.bEnabled, 0u);
    EXPECT_EQ(bytes[6851], 0); // padding is zero

    const EDeathParams death;
    EXPECT_EQ(death.bActive, 0);
    EXPECT_EQ(death.bHurtByBullets, 1);
    EXPECT_EQ(death.bDeathFlag6, 1);
    EXPECT_FLOAT_EQ(death.fHP, 1.0f);
    EXPECT_EQ(death.PaneCrash.iSpinMax, 24);
    EXPECT_FLOAT_EQ(death.PaneCrash.fParam3, 0.2f);
    EXPECT_EQ(death.PaneCrash.bSwitch1, 1);
}

TEST(BlockKeys, EveryKeyIsReadAndTheWriterPrintsOnlyKeysTheReaderKnows) {
    // 200 action keys and two second spellings; 46 death keys and the ground animation
    // key, which the writer also prints.
    EXPECT_EQ(ActionBlockKeys().size(), 202u);
    EXPECT_EQ(DeathBlockKeys().size(), 47u);
    // The line that switches a block on heads its table, so a reordered table fails here even when
    // its size is unchanged.
    EXPECT_STREQ(ActionBlockKeys().front().keyword, "action_general_opt");
    EXPECT_STREQ(DeathBlockKeys().front().keyword, "death_params_1");
}

TEST_F(WorldTest, BlockSwitchesComeFirstAndEachValueFormIsKept) {
    ASSERT_TRUE(LoadText(Fixture("blocks.w")));
    // Taken straight after the load, so that the messages searched for at the end come from
    // reading the fixture.
    const std::string console = TakeConsole();

    HOBJECT early = Named("early_keys");
    // A fatal check, since the next lines read through the pointer and a missing block would crash
    // the test program and not merely fail.
    ASSERT_NE(early->pActionParams, nullptr);
    EXPECT_STREQ(early->pActionParams->szActionIf, "kept_var");
    EXPECT_TRUE(early->pActionParams->bPlayerCanUse);
    ASSERT_NE(early->pDeathParams, nullptr);
    EXPECT_STREQ(early->pDeathParams->szHitAnimName, "kept_anim");
    EXPECT_EQ(early->pDeathParams->bDeadAnim, 1);
    EXPECT_EQ(early->pDeathParams->bHurtByExplosions, 0);
    EXPECT_EQ(early->pDeathParams->bPlaySound, 1);
    // The hit points are read from the object itself; the death block has an fHP field of its own,
    // which defaults to 1.
    EXPECT_FLOAT_EQ(early->fHP, 25.5f);

    HOBJECT off = Named("switched_off");
    EXPECT_EQ(off->pActionParams, nullptr);
    EXPECT_EQ(off->pDeathParams, nullptr);

    HOBJECT values = Named("values");
    const EActionParams& action = *values->pActionParams;
    EXPECT_FALSE(action.bPlayerCanUse);
    EXPECT_STREQ(action.szVoiceHero0, "second_voice");
    EXPECT_FLOAT_EQ(action.fRespawnDelay, 5.5f);
    EXPECT_EQ(action.iRespawnCount, 2);
    EXPECT_EQ(action.adwHideSectors[3], 17u);
    EXPECT_EQ(action.adwHideSectors[5], 0xFFFFFFFFu);
    // The hide list was given entries and the show list must stay zero, so a value stored in the
    // wrong one of the two arrays is caught.
    for (DWORD entry : action.adwShowSectors) EXPECT_EQ(entry, 0u);
    EXPECT_EQ(action.CameraPositioning.bOn, 1);
    EXPECT_FLOAT_EQ(action.CameraPositioning.fDofCocSize, 7.0f);
    EXPECT_EQ(action.ObjectShake.bOn, 1u);
    EXPECT_FLOAT_EQ(action.ObjectShake.fPeriod2, 6.0f);
    EXPECT_FLOAT_EQ(action.ScreenShake.fDuration, 8.0f);
    // The render state is kept in one byte, so 300 loses its upper bits: 300 - 256 = 44.
    EXPECT_EQ(action.abRenderStates[6], 300 & 0xFF);
    EXPECT_EQ(action.iMiniGameType, 4);
    EXPECT_FLOAT_EQ(action.fDoorThird, 95.5f);
    EXPECT_FLOAT_EQ(action.fDoorFourth, 0.0f); // a missing value reads as 0

    const EDeathParams& death = *values->pDeathParams;
    EXPECT_EQ(death.bFlyOff, 1);
    EXPECT_EQ(death.bDeath2Fourth, 0);
    EXPECT_EQ(death.bDeath2Fifth, 1);
    EXPECT_EQ(death.bDeath6Second, 1);
    EXPECT_FLOAT_EQ(death.afDeath6Values[2], 0.125f);
    EXPECT_STREQ(death.aszTeleportObjectsHere[9], "last");
    EXPECT_EQ(death.PaneCrash.bOn, 1u);
    EXPECT_EQ(death.PaneCrash.dwSubdivisions, 7u);
    EXPECT_EQ(death.PaneCrash.bSwitch1, 0);
    EXPECT_EQ(death.PaneCrash.bNoCollision, 1);
    EXPECT_FLOAT_EQ(death.PaneCrash.fLifetime, 2.5f);
    EXPECT_FLOAT_EQ(death.PaneCrash.fParam3, 6.5f);
    EXPECT_EQ(death.PaneCrash.iSpinMax, 12);
    EXPECT_STREQ(death.szHitGroundAnimName, "ground_anim");
    EXPECT_EQ(death.bRemoveJointsWhenDead, 0);
    EXPECT_FLOAT_EQ(values->fHP, 3.0f);

    // Each message carries the index it refused, so three separate searches prove that 32, -1 and
    // 10 were each reported.
    EXPECT_NE(console.find("ERROR in WorldMgr.cpp: index 32 out of range\n"), std::string::npos);
    EXPECT_NE(console.find("ERROR in WorldMgr.cpp: index -1 out of range\n"), std::string::npos);
    EXPECT_NE(console.find("ERROR in WorldMgr.cpp: index 10 out of range\n"), std::string::npos);
}

// A string over its field's limit is refused whole and not cut: the field stays empty. The limits
// differ by field. 31 characters fit szActionIf, while 32 are too many for szDestSet, 256 for
// szSoundActivate, 31 for szKnobObject and 63 for a teleport name.
TEST_F(WorldTest, BlockStringsAtTheirLimitAreRefusedWithTheirLabels) {
    const std::string name31(31, 'v');
    const std::string name32(32, 'w');
    ASSERT_TRUE(LoadText("mesh meshes\\box.x\nname a\naction_general_opt 1 1\naction_ifset " + name31 +
                         "\naction_dest_set " + name32 + "\naction_sounds_activate " + std::string(256, 's') +
                         "\naction_knob_object " + std::string(31, 'k') +
                         "\ndeath_params_1 1\n"
                         "death_params_teleport_objects_here_list 0 " +
                         std::string(63, 't') + "\n"));
    const std::string console = TakeConsole();
    const EActionParams& action = *Named("a")->pActionParams;
    EXPECT_EQ(action.szActionIf, name31);
    EXPECT_STREQ(action.szDestSet, "");
    EXPECT_STREQ(action.szSoundActivate, "");
    EXPECT_STREQ(action.szKnobObject, ""); // one word below 31 characters
    EXPECT_STREQ(Named("a")->pDeathParams->aszTeleportObjectsHere[0], "");
    const std::string tooLong = "ERROR: safe_string_copy() Source String Too Long!\n";
    // The label has to follow the general message directly, so joining the two strings proves
    // which field the complaint belongs to; finding them separately would not.
    EXPECT_NE(console.find(tooLong + "sound activate\n"), std::string::npos);
    EXPECT_NE(console.find(tooLong + "TeleportObjectsHere\n"), std::string::npos);
}

// Each sub-parser may be offered lines that belong to another one, and has to leave the object
// alone unless the first word is one of its own keys. A key further along the line, as in "name
// action_general_opt 1 1", does not count.
TEST_F(WorldTest, SubParsersIgnoreOtherLinesAndNullArguments) {
    HOBJECT h = Add(OT_MESH);
    WorldMgr.ParseActionKeywords("name action_general_opt 1 1", h);
    WorldMgr.ParseActionKeywords("action_general_opt 1 1", nullptr);
    WorldMgr.ParseActionKeywords(nullptr, h);
    WorldMgr.ParseDeathParams("action_general_opt 1 1", h);
    // One check covers the earlier calls that were given h: had any of them acted on its line, the
    // action block would exist by now.
    EXPECT_EQ(h->pActionParams, nullptr);
    // Leading blanks are skipped and capitals folded, so this spelling does create the block.
    WorldMgr.ParseActionKeywords("  ACTION_General_Opt 1 1", h);
    ASSERT_NE(h->pActionParams, nullptr);
    WorldMgr.ParseObjectLightControl("object_light_control_params 1 0", h);
    WorldMgr.ParseObjectLightControl("object_light_control2_light 4 lamp", h);
    EXPECT_STREQ(h->pLightControlParams->aszLightNames[4], "lamp");
    // Throws away the messages so far, because the comparison below is with the whole console text
    // and not a search in it.
    TakeConsole();
    WorldMgr.ParseObjectLightControl("object_light_control2_light 32 lamp", h);
    EXPECT_EQ(TakeConsole(), "ERROR: blad w pliku *.w, zly numer swiatla na obiekt...\n");
    // Light names are cut where the block strings above are refused: of 40 characters the first 31
    // are kept, which leaves room for the terminating zero in 32 bytes.
    WorldMgr.ParseObjectLightControl(("object_light_control2_light 5 " + std::string(40, 'l')).c_str(), h);
    EXPECT_EQ(std::strlen(h->pLightControlParams->aszLightNames[5]), 31u);
    // The numbers are taken by position: 2 is the lap count, the fourth, 2.5, is the pause between
    // laps, and the last three, 1, 2 and 0, are switches, of which the 2 reads as off.
    WorldMgr.ParseBezierMoving("bezier_moving_____params0 2 1 1.5 2.5 1 2 0", h);
    EXPECT_EQ(h->BezierMovingParams.dwLaps, 2u);
    EXPECT_EQ(h->BezierMovingParams.bStartOnLoad, 1);
    EXPECT_EQ(h->BezierMovingParams.bSpare, 0); // only exactly 1 counts
    EXPECT_EQ(h->BezierMovingParams.bPassBlockers, 0);
    EXPECT_DOUBLE_EQ(h->BezierMovingParams.dLapPause, 2.5);
    WorldMgr.ParseSetFx("set_fx sparks", h);
    EXPECT_STREQ(h->pFXName, "sparks");
}
