/*
 * Checks the values the global settings record starts with. Three tables, split by value type,
 * pair a field's name and member pointer with its expected value, and one template walks a table
 * and reads the record through those pointers. The two character arrays fit none of the tables and
 * are compared on their own. The test reads g_Settings as it finds it, so code that changes the
 * record earlier in the same process must put it back.
 */
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "app/Settings.h"

// The record is constant-initialised: its defaults exist before any code runs.
static_assert(GameSettings{}.screenwidth == 640 && GameSettings{}.fMouseSensitivity == 0.4f);

// T has to match the member's declared type, because a pointer to a float member doesn't convert
// to a pointer to an integer one. A field whose type changes therefore stops its table from
// compiling.
template <class T> struct Default {
    const char* name;
    // A pointer to member names a field without naming an object; it yields a value once applied
    // to a record, as in settings.*d.field.
    T GameSettings::*field;
    T value;
};

// Writes the name once and uses it as both text and member, so the two can't drift apart:
// FIELD(sound, true) becomes { "sound", &GameSettings::sound, true }.
#define FIELD(name, value)                                                                                   \
    { #name, &GameSettings::name, value }

// Every field with its default, in declared order.
const Default<bool> kSwitches[] = {
    FIELD(bSkipEffects, false),
    FIELD(bNoLight, false),
    FIELD(bGameInProgress, false),
    FIELD(Demo, false),
    FIELD(bMenuDisabled, false),
    FIELD(bEditor, false),
    FIELD(bEditorView, false),
    FIELD(bEditorActions, false),
    FIELD(LoadOneLevelTextureOnly, false),
    FIELD(bEditorAmbient, false),
    FIELD(UseSkyLight, true),
    FIELD(sound, true),
    FIELD(bMusic, true),
    FIELD(bSubtitles, true),
    FIELD(bEnemyVoicesN, true),
    FIELD(PrintPolygonCount, false),
    FIELD(DrawCharacterPaths, false),
    FIELD(DrawPaths, false),
    FIELD(DrawFPS, false),
    FIELD(DrawCameraCoordinates, false),
    FIELD(DebugHeroLights, false),
    FIELD(DebugVM, false),
    FIELD(DebugCharacters, false),
    FIELD(DebugPerformance, false),
    FIELD(God, false),
    FIELD(mucha, false),
    FIELD(DrawCompass, false),
    FIELD(FullStamina, false),
    FIELD(StartMenu, false),
    FIELD(bPostProcess, true),
    FIELD(bDepthOfField, true),
    FIELD(AOEnable, false),
    FIELD(bWaterReflection, true),
    FIELD(DrawNotImportant, true),
    FIELD(SingleSkyLight, false),
    FIELD(bSlideOption, true),
    FIELD(DrawProjectors, false),
    FIELD(DrawShadows, true),
    FIELD(DrawAnimatedShadows, true),
    FIELD(bSoftShadows, true),
    FIELD(bPointLightShadows, true),
    FIELD(bVideoExtra, false),
    FIELD(DrawDisplace, false),
    FIELD(UsePS30, true),
    FIELD(AddFX, true),
    FIELD(vorplinkad, false),
    FIELD(bShowPanel, true),
    FIELD(DrawShadowcasterLitObjects, true),
    FIELD(DrawSkylightLitObjects, true),
    FIELD(DrawCharacterTextures, true),
    FIELD(PrintShakeScreenDistance, false),
    FIELD(RecalculateSkyLightEveryFrame, false),
    FIELD(bAnisotropic, false),
    FIELD(UpdateBezier, true),
    FIELD(DrawStickMarkers, false),
    FIELD(loadmodels, true),
    FIELD(UpdateModels, true),
    FIELD(UpdatePostacMgr, true),
    FIELD(raporttechs, false),
    FIELD(extractusedtextures, false),
    FIELD(UpdateObjects, true),
    FIELD(bUpdateFX, true),
    FIELD(DrawFX, true),
    FIELD(DrawHandsLight, true),
    FIELD(DrawWorld, false),
    FIELD(RecalculateCamera, true),
    FIELD(RecalculateSkyShadow, true),
    FIELD(bPS30Present, false),
    FIELD(bInvertMouse, false),
    FIELD(WireFrame, false),
    FIELD(DrawSky, true),
    FIELD(DrawWater, true),
    FIELD(DrawSprites, true),
    FIELD(DrawModels, true),
    FIELD(DrawProjectors2, true),
    FIELD(DrawLights, true),
    FIELD(bMultiSampleSupported, false),
    FIELD(EnableAntialiasing, false),
    FIELD(bMaterialMaps, true),
    FIELD(bCubeMaps, true),
    FIELD(DrawDetail, true),
    FIELD(DrawTransparent, true),
    FIELD(DrawTranslucent, true),
    FIELD(bPS30Supported, false),
    FIELD(bDepthFormatsSupported, true),
    FIELD(raportsubsets, false),
    FIELD(raporttextures, false),
    FIELD(RaportVariables, false),
    FIELD(RaportUndefinedTextures, false),
    FIELD(RaportDoubleTextures, false),
    FIELD(SimpleShading, false),
    FIELD(DrawSpecular, true),
    FIELD(DrawEnvironmental, true),
};

const Default<std::int32_t> kIntegers[] = {
    FIELD(Difficulty, 1),           FIELD(Debug, 0),
    FIELD(SystemDebug, 0),          FIELD(DebugLights, 0),
    FIELD(iShadowMapQuality, 0),    FIELD(iWorldTextureQuality, 0),
    FIELD(iModelTextureQuality, 0), FIELD(iWaterQuality, 0),
    FIELD(iVideoMemoryMB, 0),       FIELD(iVideoMemoryTier, 0),
    FIELD(NumApprovedLights, 30),   FIELD(iDepthStencilFormat, 0),
    FIELD(screenheight, 480),       FIELD(screenwidth, 640),
};

// The expected value is stored as a float too, so 0.65f is rounded alike on both sides and an
// exact comparison is enough.
const Default<float> kReals[] = {
    FIELD(fSoundVolume, 0.8f),
    FIELD(fMusicVolume, 0.65f),
    FIELD(MuchaSpeed, 640.0f),
    FIELD(CorpseDisappearTime, 30.0f),
    FIELD(SkinmeshLightCoef, 1.0f),
    FIELD(fSkinmeshAmbientCoef, 1.0f),
    FIELD(LightPowerMultiplier, 1.0f),
    FIELD(fKeysValue, 0.2f),
    FIELD(fMouseSensitivity, 0.4f),
    FIELD(fMotionBlur, 1.0f),
    FIELD(FontSizeCoef, 1.0f),
    FIELD(FOV, 1.0f),
    FIELD(fCurrentFOV, 1.0f),
    FIELD(fCameraFactor, 1.0f),
    FIELD(fScaleX, 0.625f),
    FIELD(fScaleY, 0.625f),
    FIELD(SkinMeshSpeed, 1.0f),
    FIELD(GlobalTimeSpeed, 1.0f),
};

#undef FIELD

// Taking the table by reference to an array lets N be deduced, so no count has to be passed or
// kept in step.
template <class T, std::size_t N>
void ExpectDefaults(const GameSettings& settings, const Default<T> (&table)[N]) {
    // EXPECT rather than ASSERT carries on after a mismatch, so one run lists all the wrong fields
    // of a table; d.name tells them apart.
    for (const Default<T>& d : table) EXPECT_EQ(settings.*d.field, d.value) << d.name;
}

// The counts catch a row dropped from or added to a table. They don't notice a new member of
// GameSettings that has no row, so a new field needs its row and a higher count together.
TEST(Settings, GlobalRecordStartsWithEveryDefault) {
    // 90 switches (the two projector switches are DrawProjectors and DrawProjectors2) plus
    // the three shading switches, 14 integers, 18 reals and the two names.
    static_assert(std::size(kSwitches) == 93 && std::size(kIntegers) == 14 && std::size(kReals) == 18);
    ExpectDefaults(g_Settings, kSwitches);
    ExpectDefaults(g_Settings, kIntegers);
    ExpectDefaults(g_Settings, kReals);
    EXPECT_STREQ(g_Settings.szStartWorld, "worlds\\test.w");
    EXPECT_STREQ(g_Settings.szLevelScript, "");
    // Eighty bytes leave room for 79 characters and the terminator.
    static_assert(sizeof g_Settings.szStartWorld == 80 && sizeof g_Settings.szLevelScript == 80);
}
