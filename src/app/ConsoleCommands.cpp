// The command interpreter: qv.cfg and other configuration files, single lines from the
// launcher and the engine, and the open console's input. Every command with an
// argument is first stored as a variable of its name; then a fixed chain of keywords
// changes settings or calls the engine and game managers.
#include <cfloat>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "app/Console.h"
#include "app/Helpers.h"
#include "app/Rotation.h"
#include "app/Debug.h"
#include "app/Settings.h"
#include "characters/PostacMgr.h"
#include "engine/BezierCamera.h"
#include "engine/Camera.h"
#include "engine/Engine.h"
#include "engine/EngineObject.h"
#include "engine/Env.h"
#include "game/CutScene.h"
#include "game/MainGame.h"
#include "game/Panel.h"
#include "platform/win/paths.h"
#include "player/Bronie.h"
#include "player/ItemMgr.h"
#include "player/Player.h"
#include "render/PostProcess.h"

namespace {

// A configuration line has at most 256 characters, so its command and its argument each fit whole
// in a buffer of this size.
constexpr int kArgumentSize = 512;
// SectorShowAll walks groups 0 to 255. SectorShow and SectorHide are not held to this range.
constexpr int kSectorGroups = 256;
// Tied to the number of kept lines so that the overlay loop asks for no age above 127.
constexpr unsigned kMaxOverlayLines = EConsole::kKeptLines;

// A whole number as atoi reads it; out-of-range values are held at the int limits.
int ReadWhole(const char* argument) {
    // Text without a leading number reads 0 and "12abc" reads 12. The two limit tests matter where
    // long is wider than int; strtol itself already stops at the limits of long.
    long value = std::strtol(argument, nullptr, 10);
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return int(value);
}

// A float as atof reads it; values beyond the float range are held at its limits.
float ReadFloat(const char* argument) {
    // Text without a leading number gives 0. A value too large for double comes back as infinity,
    // which the two tests below also bring down to the float limits.
    double value = std::strtod(argument, nullptr);
    if (value > FLT_MAX) return FLT_MAX;
    if (value < -FLT_MAX) return -FLT_MAX;
    return float(value);
}

// Switches of the settings record: 1 when the whole-number argument is not 0.
struct SwitchCommand {
    // Compared without regard to case, like the names in the other tables.
    const char* name;
    // A pointer to member lets one loop in ApplySettingsTables write whichever field the matching
    // row names.
    bool GameSettings::*field;
};

// The DrawProjectors command sets both projector switches.
constexpr SwitchCommand kSwitches[] = {
    {"vorplinkad", &GameSettings::vorplinkad},
    {"mucha", &GameSettings::mucha},
    {"StartMenu", &GameSettings::StartMenu},
    {"Demo", &GameSettings::Demo},
    {"loadmodels", &GameSettings::loadmodels},
    {"LoadOneLevelTextureOnly", &GameSettings::LoadOneLevelTextureOnly},
    {"sound", &GameSettings::sound},
    {"FullStamina", &GameSettings::FullStamina},
    {"AOEnable", &GameSettings::AOEnable},
    {"DrawCharacterTextures", &GameSettings::DrawCharacterTextures},
    {"RaportUndefinedTextures", &GameSettings::RaportUndefinedTextures},
    {"RaportDoubleTextures", &GameSettings::RaportDoubleTextures},
    {"DrawShadowcasterLitObjects", &GameSettings::DrawShadowcasterLitObjects},
    {"DrawSkylightLitObjects", &GameSettings::DrawSkylightLitObjects},
    {"DrawProjectors", &GameSettings::DrawProjectors},
    {"DrawProjectors", &GameSettings::DrawProjectors2},
    {"PrintShakeScreenDistance", &GameSettings::PrintShakeScreenDistance},
    {"DrawStickMarkers", &GameSettings::DrawStickMarkers},
    {"SingleSkyLight", &GameSettings::SingleSkyLight},
    {"DrawNotImportant", &GameSettings::DrawNotImportant},
    {"DrawDetail", &GameSettings::DrawDetail},
    {"UsePS30", &GameSettings::UsePS30},
    {"RecalculateSkyLightEveryFrame", &GameSettings::RecalculateSkyLightEveryFrame},
    {"RaportVariables", &GameSettings::RaportVariables},
    {"AddFX", &GameSettings::AddFX},
    {"UpdateBezier", &GameSettings::UpdateBezier},
    {"UpdateModels", &GameSettings::UpdateModels},
    {"UpdatePostacMgr", &GameSettings::UpdatePostacMgr},
    {"DrawModels", &GameSettings::DrawModels},
    {"UpdateObjects", &GameSettings::UpdateObjects},
    {"DrawFX", &GameSettings::DrawFX},
    {"DrawHandsLight", &GameSettings::DrawHandsLight},
    {"DrawWorld", &GameSettings::DrawWorld},
    {"DebugPerformance", &GameSettings::DebugPerformance},
    {"DebugVM", &GameSettings::DebugVM},
    {"DebugCharacters", &GameSettings::DebugCharacters},
    {"DebugHeroLights", &GameSettings::DebugHeroLights},
    {"DebugText", &GameSettings::DebugText},
    {"RecalculateCamera", &GameSettings::RecalculateCamera},
    {"RecalculateSkyShadow", &GameSettings::RecalculateSkyShadow},
    {"UseSkyLight", &GameSettings::UseSkyLight},
    {"DrawFPS", &GameSettings::DrawFPS},
    {"PrintPolygonCount", &GameSettings::PrintPolygonCount},
    {"DrawTransparent", &GameSettings::DrawTransparent},
    {"DrawTranslucent", &GameSettings::DrawTranslucent},
    {"DrawAnimatedShadows", &GameSettings::DrawAnimatedShadows},
    {"DrawShadows", &GameSettings::DrawShadows},
    {"DrawDisplace", &GameSettings::DrawDisplace},
    {"DrawSky", &GameSettings::DrawSky},
    {"DrawWater", &GameSettings::DrawWater},
    {"raportsubsets", &GameSettings::raportsubsets},
    {"raporttextures", &GameSettings::raporttextures},
    {"extractusedtextures", &GameSettings::extractusedtextures},
    {"raporttechs", &GameSettings::raporttechs},
    {"DrawCharacterPaths", &GameSettings::DrawCharacterPaths},
    {"DrawPaths", &GameSettings::DrawPaths},
    {"WireFrame", &GameSettings::WireFrame},
    {"DrawSprites", &GameSettings::DrawSprites},
    {"DrawLights", &GameSettings::DrawLights},
    {"DrawCameraCoordinates", &GameSettings::DrawCameraCoordinates},
    {"DrawCompass", &GameSettings::DrawCompass},
    {"EnableAntialiasing", &GameSettings::EnableAntialiasing},
    {"SimpleShading", &GameSettings::SimpleShading},
    {"DrawSpecular", &GameSettings::DrawSpecular},
    {"DrawEnvironmental", &GameSettings::DrawEnvironmental},
};

// Like SwitchCommand, but the number itself is stored, so the argument 3 stores 3 and not 1.
struct WholeNumberCommand {
    const char* name;
    std::int32_t GameSettings::*field;
};

// ExecFile computes the layout scales from screenwidth and screenheight after its last line, so
// the two may stand anywhere in a configuration file.
constexpr WholeNumberCommand kWholeNumbers[] = {
    {"Difficulty", &GameSettings::Difficulty},
    {"NumApprovedLights", &GameSettings::NumApprovedLights},
    {"screenwidth", &GameSettings::screenwidth},
    {"screenheight", &GameSettings::screenheight},
    {"Debug", &GameSettings::Debug},
    {"SystemDebug", &GameSettings::SystemDebug},
};

// The same scheme for fields that take the argument as a float.
struct FloatCommand {
    const char* name;
    float GameSettings::*field;
};

// Stored exactly as ReadFloat returns them. Text that is no number therefore stores 0.
constexpr FloatCommand kFloats[] = {
    {"MuchaSpeed", &GameSettings::MuchaSpeed},
    {"CorpseDisappearTime", &GameSettings::CorpseDisappearTime},
    {"SkinMeshSpeed", &GameSettings::SkinMeshSpeed},
    {"GlobalTimeSpeed", &GameSettings::GlobalTimeSpeed},
    {"SkinmeshLightCoef", &GameSettings::SkinmeshLightCoef},
    {"LightPowerMultiplier", &GameSettings::LightPowerMultiplier},
    {"FontSizeCoef", &GameSettings::FontSizeCoef},
};

// Commands that hand their float argument to the environment, the camera or the
// post-processing.
struct CallCommand {
    // The keyword. A row is needed only for the call, as Execute has already stored the value as a
    // variable.
    const char* name;
    // A lambda without captures converts to this plain function pointer, so the table needs no
    // objects of its own.
    void (*apply)(float value);
};

// The lambdas also hide a difference in argument order: the fog and ambient setters take the value
// first and the index 0 second, the sky-light colour setters take the index first.
const CallCommand kCalls[] = {
    {"fogfar", [](float v) { Environment.SetFogFar(v, 0); }},
    {"fognear", [](float v) { Environment.SetFogNear(v, 0); }},
    {"fogr", [](float v) { Environment.SetFogR(v, 0); }},
    {"fogg", [](float v) { Environment.SetFogG(v, 0); }},
    {"fogb", [](float v) { Environment.SetFogB(v, 0); }},
    {"ambientr", [](float v) { Environment.SetAmbientR(v, 0); }},
    {"ambientg", [](float v) { Environment.SetAmbientG(v, 0); }},
    {"ambientb", [](float v) { Environment.SetAmbientB(v, 0); }},
    {"skylightr", [](float v) { Environment.SetSkyLightColorR(0, v); }},
    {"skylightg", [](float v) { Environment.SetSkyLightColorG(0, v); }},
    {"skylightb", [](float v) { Environment.SetSkyLightColorB(0, v); }},
    {"SkyLightPower", [](float v) { Environment.fSkyLightPower[0] = v; }},
    {"farz", [](float v) { Camera.SetFarZ(v); }},
    {"Gamma", [](float v) { Camera.SetGamma(v); }},
    {"GammaR", [](float v) { Camera.SetGammaR(v); }},
    {"GammaG", [](float v) { Camera.SetGammaG(v); }},
    {"GammaB", [](float v) { Camera.SetGammaB(v); }},
    {"AODepth", [](float v) { PostProcess.SetAODepth(v); }},
    {"AOIntensity", [](float v) { PostProcess.SetAOIntensity(v); }},
    {"Health", [](float v) { g_PlayerState.m_fHealth = v; }},
};

// Commands of three numbers: red, green and blue of colour 0.
struct ColourCommand {
    // These keywords take all three channels at once; rows such as "fogr" in kCalls set a single
    // channel.
    const char* name;
    // Called in this order by ApplyColour, once all three numbers have been read.
    void (*red)(float), (*green)(float), (*blue)(float);
};

// Keywords match without case, so "Ambient 10 20 30" finds the row "ambient". Execute sets the
// variables with these three names back to 0 afterwards.
const ColourCommand kColours[] = {
    {"Fog", [](float v) { Environment.SetFogR(v, 0); }, [](float v) { Environment.SetFogG(v, 0); },
     [](float v) { Environment.SetFogB(v, 0); }},
    {"ambient", [](float v) { Environment.SetAmbientR(v, 0); },
     [](float v) { Environment.SetAmbientG(v, 0); }, [](float v) { Environment.SetAmbientB(v, 0); }},
    {"SkyLight", [](float v) { Environment.SetSkyLightColorR(0, v); },
     [](float v) { Environment.SetSkyLightColorG(0, v); },
     [](float v) { Environment.SetSkyLightColorB(0, v); }},
};

// Pairs a keyword with the hand value that Bronie.SetHandTweak changes.
struct WeaponCommand {
    const char* name;
    EWeaponTweak tweak;
};

// Tried only while Bronie.m_pActBron is set. Without it the command still stores its variable but
// changes no tweak.
constexpr WeaponCommand kWeaponTweaks[] = {
    {"BronX", EWeaponTweak::X},     {"BronY", EWeaponTweak::Y},     {"BronZ", EWeaponTweak::Z},
    {"BronAX", EWeaponTweak::AX},   {"BronAY", EWeaponTweak::AY},   {"BronAZ", EWeaponTweak::AZ},
    {"BronRX", EWeaponTweak::RX},   {"BronRAX", EWeaponTweak::RAX}, {"BronRY", EWeaponTweak::RY},
    {"BronRAY", EWeaponTweak::RAY},
};

// The forward axis of an orientation turned by the two angle variables (degrees):
// yaw about the vertical axis, then pitch, no roll.
D3DXVECTOR3 ForwardOfAngles(const EConsole& console, const char* yawName, const char* pitchName) {
    // ERotation is given radians while the variables hold degrees: 90 becomes about 1.5708.
    constexpr float kRadiansPerDegree = 3.1415927f / 180.0f;
    // Both angles start at 0 so that they have a defined value even when a variable has never been
    // set.
    float yaw = 0.0f, pitch = 0.0f;
    console.GetVariable(yawName, &yaw);
    console.GetVariable(pitchName, &pitch);
    return ERotation(yaw * kRadiansPerDegree, pitch * kRadiansPerDegree, 0.0f).vForward;
}

// The three numbers of a colour command: the argument's start, then the start of its
// GetParam, then the start of that one's; missing numbers read 0.
void ApplyColour(const ColourCommand& colour, const char* argument) {
    // A working copy that is shortened from the front. For "10 20 30" it holds the whole text,
    // then "20 30", then "30", and the leading number is read each time.
    char numbers[kArgumentSize];
    CopyStr(numbers, sizeof numbers, argument);
    float red = ReadFloat(numbers);
    CopyStr(numbers, sizeof numbers, GetParam(numbers));
    float green = ReadFloat(numbers);
    CopyStr(numbers, sizeof numbers, GetParam(numbers));
    float blue = ReadFloat(numbers);
    // The setters run only after all the reading is done, so the environment receives the colour
    // as one set of three.
    colour.red(red);
    colour.green(green);
    colour.blue(blue);
}

// Walks every table to its end instead of stopping at a match. "DrawProjectors" depends on this,
// because its two rows set two different fields.
void ApplySettingsTables(const char* command, const char* argument) {
    auto is = [command](const char* keyword) { return StrCmpI(command, keyword) == 0; };
    for (const SwitchCommand& entry : kSwitches)
        if (is(entry.name)) g_Settings.*entry.field = ReadWhole(argument) != 0;
    for (const WholeNumberCommand& entry : kWholeNumbers)
        if (is(entry.name)) g_Settings.*entry.field = ReadWhole(argument);
    for (const FloatCommand& entry : kFloats)
        if (is(entry.name)) g_Settings.*entry.field = ReadFloat(argument);
    for (const CallCommand& entry : kCalls)
        if (is(entry.name)) entry.apply(ReadFloat(argument));
    for (const ColourCommand& entry : kColours)
        if (is(entry.name)) ApplyColour(entry, argument);
    // The hand tweaks apply to the active weapon, so the rows are skipped while there is none.
    if (Bronie.m_pActBron)
        for (const WeaponCommand& entry : kWeaponTweaks)
            if (is(entry.name)) Bronie.SetHandTweak(entry.tweak, ReadFloat(argument));
}

} // namespace

// Runs one command in a fixed order: store the variable, try the commands that end here, run the
// remaining keywords, then the settings tables. A null command is ignored. An empty argument is
// not null: it goes through the whole chain and reads as 0, so "God" alone means "God 0".
void EConsole::Execute(const char* command, const char* argument, BYTE fromMainCfg) {
    if (!command) return;
    // Tested before the argument because it needs none. It returns at once, so no variable of this
    // name is stored.
    if (StrCmpI(command, "DropDebug") == 0) {
        Print("............");
        Debug.PrintAllocations();
        return;
    }
    if (!argument) return;
    // The argument is copied: it may be a result buffer that the helpers reuse.
    char copy[kArgumentSize];
    CopyStr(copy, sizeof copy, argument);
    // Must come before the keywords. The sky-light, lens-flare and bloom commands take their
    // numbers from the variables, so storing later would make them work with the previous value.
    SetVariable(command, ReadFloat(copy), fromMainCfg);
    // After an ending command neither the settings tables nor the colour resets below are reached.
    if (RunEndingCommand(command, copy, fromMainCfg)) return;
    RunCommand(command, copy);
    ApplySettingsTables(command, copy);
    // ReadFloat stored only the first number of a colour command, so "Fog 10 20 30" left 10 in the
    // variable. From here on the three names read 0 after each command that gets this far; the
    // colour itself has already gone to the environment.
    SetVariable("Fog", 0.0f, 0);
    SetVariable("Ambient", 0.0f, 0);
    SetVariable("SkyLight", 0.0f, 0);
}

// The command's variable has already been set when this runs. True tells Execute to stop, false
// lets it go on to RunCommand.
bool EConsole::RunEndingCommand(const char* command, const char* argument, BYTE fromMainCfg) {
    auto is = [command](const char* keyword) { return StrCmpI(command, keyword) == 0; };

    if (is("WipeOut")) {
        Engine.WipeOut(ReadFloat(argument));
        return true;
    }
    if (is("CutScene")) {
        CutScene.Start(argument);
        return true;
    }
    // The argument is not used here, but Execute comes this far only with one that is not null.
    // ExecuteSplit passes at least an empty string.
    if (is("DeleteDead")) {
        PostacMgr.RemoveDeadCharacters();
        return true;
    }
    if (is("Action")) {
        Engine.RunActionOn(argument, false);
        return true;
    }
    if (is("runworld")) {
        // The name is kept in both cases, whether the world starts now or not.
        CopyStr(g_Settings.szStartWorld, sizeof g_Settings.szStartWorld, argument);
        // A line of qv.cfg only records the start world and falls through to false, so the rest of
        // the chain still runs. From another source the world starts at once.
        if (!fromMainCfg) {
            Engine.StartWorld(argument);
            return true;
        }
    }
    return false;
}

// The tests are independent of each other, so a keyword may share a block with another, as
// BloomCone and BloomPower do. Keywords unknown here simply pass through to the settings tables.
void EConsole::RunCommand(const char* command, const char* argument) {
    auto is = [command](const char* keyword) { return StrCmpI(command, keyword) == 0; };
    // Whole-number reading decides the switch: "-1" is on, while "0.9" reads 0 and is off. A name
    // given as argument usually reads 0 too, which does not matter to the commands that use the
    // text itself.
    const bool on = ReadWhole(argument) != 0;
    if (is("CombatMode")) Player.SetCombatMode(on);
    // Every number other than 0 is passed on as 1.
    if (is("SwitchCharacterTo")) MainGame.SwitchCharacterTo(on ? 1 : 0);
    if (is("Gimme")) ItemMgr.SpawnItem(argument, 1);
    if (is("Teleport")) {
        // An unknown name finds no object and the player stays where he is.
        if (HOBJECT target = Engine.FindObject(argument, false)) {
            D3DXVECTOR3 place = target->vPos;
            // Places the player 64 units above the object's own position, so an object at height
            // 10 gives 74. The position is a copy, and the object does not move.
            place.y += 64.0f;
            Player.TeleportTo(&place);
        }
    }
    if (is("God")) {
        g_Settings.God = on;
        // While m_bHero is 0 the switch set just above is taken back, so God ends up off whatever
        // the argument was.
        if (g_PlayerState.m_bHero == 0) {
            g_Settings.God = false;
            Print("No god mode in sneaking levels allowed!");
        }
    }
    if (is("SectorShow") || is("SectorHide")) {
        // Group 0 is left out, which also keeps an argument that is no number, and so reads 0,
        // from changing a group. The last value passed is 1 to hide and 0 to show.
        int group = ReadWhole(argument);
        if (group != 0) EngineObject.SetGroupRender(DWORD(group), is("SectorHide") ? 1 : 0);
    }
    // Unlike SectorShow this includes group 0. The argument's value plays no part.
    if (is("SectorShowAll"))
        for (int group = 0; group < kSectorGroups; ++group) EngineObject.SetGroupRender(DWORD(group), 0);
    if (is("BezierCamera")) BezierCamera.Start(argument);
    if (is("WideScreen")) Panel.WideScreen = on;
    // SetBloomParams takes both values together, so either command reads the pair back. The one
    // just given is already stored, and the other keeps its earlier value.
    if (is("BloomCone") || is("BloomPower")) {
        float cone = 0.0f, power = 0.0f;
        GetVariable("BloomCone", &cone);
        GetVariable("BloomPower", &power);
        Environment.SetBloomParams(cone, power);
    }
    if (is("DrawFog")) {
        if (on)
            Environment.EnableFog();
        else
            Environment.DisableFog();
    }
    // Either angle recomputes the direction from both variables, so changing one keeps the other.
    if (is("SkyLightRotation") || is("SkyLightPitch")) ApplySkyLightAngles();
    if (is("LensFlareRotation") || is("LensFlarePitch")) ApplyLensFlareAngles();
    if (is("FOV")) {
        // Both the configured and the current field of view change, before SetupCamera is called
        // to rebuild the camera.
        g_Settings.FOV = g_Settings.fCurrentFOV = ReadFloat(argument);
        Camera.SetupCamera();
    }
    if (is("numconsolelines")) {
        // Held between 0 and 128: -3 gives 0, 20 stays 20 and 500 gives 128. The negative test
        // must come first, because -3 converted to unsigned would be a huge number and end up as
        // 128.
        int lines = ReadWhole(argument);
        m_numConsoleLines = lines < 0                            ? 0u
                            : unsigned(lines) > kMaxOverlayLines ? kMaxOverlayLines
                                                                 : unsigned(lines);
    }
    // Read as a float first, unlike the rows of the whole-number table.
    if (is("DebugLights")) g_Settings.DebugLights = TruncateToInt(ReadFloat(argument));
}

// Takes no arguments and relies on both variables being up to date, which Execute ensures by
// storing the value before it runs the command.
void EConsole::ApplySkyLightAngles() {
    D3DXVECTOR3 forward = ForwardOfAngles(*this, "SkyLightRotation", "SkyLightPitch");
    Environment.SetSkyLightDirection(0, &forward);
}

// Works like the sky-light version but with its own pair of variables, so the flare can point
// elsewhere than the light.
void EConsole::ApplyLensFlareAngles() {
    D3DXVECTOR3 forward = ForwardOfAngles(*this, "LensFlareRotation", "LensFlarePitch");
    Environment.SetLensFlareDirection(&forward);
}

// Splits a line into its first word and the rest: "FOV 75" runs the command "FOV" with the
// argument "75". Works on copies, so the caller's line is left unchanged.
void EConsole::ExecuteSplit(const char* line, BYTE fromMainCfg) {
    char command[kArgumentSize];
    CopyStr(command, sizeof command, line);
    char argument[kArgumentSize];
    // The argument has to be taken out before CutAtBlank ends the command at its first blank,
    // since both come from the same buffer.
    CopyStr(argument, sizeof argument, GetParam(command));
    CutAtBlank(command);
    Execute(command, argument, fromMainCfg);
}

// The 0 marks the line as not coming from qv.cfg, so "runworld" given this way starts the world at
// once.
void EConsole::ExecuteLine(const char* line) {
    if (line) ExecuteSplit(line, 0);
}

// Every line runs, an empty one too, and so does the empty read after a last line
// feed; there are no comments.
void EConsole::ExecFile(const char* fileName) {
    // When the file cannot be opened nothing changes, the layout scales included.
    FILE* file = qvplat::FileOpen(fileName, "rt");
    if (!file) return;
    // The whole name is compared, without case: "QV.CFG" counts as the main configuration, the
    // same name behind a folder does not. The flag marks the variables and makes "runworld" only
    // record its world.
    const BYTE fromMainCfg = StrCmpI(fileName, "qv.cfg") == 0;
    // One byte more than the limit given to ReadLine, for the terminating zero.
    char line[kConfigLineChars + 1];
    // The end of a file shows only after a read has run into it, so the test stands after the
    // read. The error test is needed as well: a failing read does not set the end mark, and the
    // loop would not finish.
    do {
        ReadLine(file, line, kConfigLineChars);
        TrimRight(line);
        ExecuteSplit(line, fromMainCfg);
    } while (!feof(file) && !ferror(file));
    fclose(file);
    // The layout is designed for 1024 by 768, so 1280 by 960 gives 1.25 for both scales. Computed
    // after the loop because any line may have changed the size.
    g_Settings.fScaleX = float(g_Settings.screenwidth) / 1024.0f;
    g_Settings.fScaleY = float(g_Settings.screenheight) / 768.0f;
}

// Filters out a null or empty name, which ExecFile does not test for itself.
void EConsole::Exec(const char* fileName) {
    if (fileName && *fileName) ExecFile(fileName);
}
