// The world file's world-wide keys (fog, ambient and sky light, sky mesh, lens flare,
// far plane, bloom, hero) and their writer.
#include <cmath>

#include "app/Console.h"
#include "app/Helpers.h"
#include "app/Rotation.h"
#include "app/Settings.h"
#include "engine/Angles.h"
#include "engine/Camera.h"
#include "engine/Engine.h"
#include "engine/Env.h"
#include "engine/WorldLine.h"
#include "engine/WorldMgr.h"
#include "engine/WorldMgrKeys.h"
#include "player/Player.h"
#include "render/LensFlare.h"
#include "render/PostProcess.h"

namespace {

// The forward axis of the orientation turned by rotation (yaw) and pitch, in degrees.
D3DXVECTOR3 ForwardOf(float pitch, float rotation) {
    // ERotation takes yaw before pitch, the reverse of this function's parameters and of the file.
    // Swapping them would still compile, as both are floats. Roll is zero because it does not move
    // the forward axis.
    const ERotation orientation(rotation * DEGREES_TO_RADIANS, pitch * DEGREES_TO_RADIANS, 0.0f);
    return orientation.vForward;
}

// Pitch and rotation in degrees whose forward axis is the direction.
void AnglesOf(const D3DXVECTOR3& direction, float* pitch, float* rotation) {
    // The inverse of ForwardOf. For (1, -1, 0) the unit y is about -0.7071, which gives pitch 45,
    // and atan2(0.7071, 0) gives rotation 90. A downward direction has a positive pitch. The
    // length must be taken out first, as asin needs a sine; the clamp to -1..1 catches rounding
    // that would otherwise yield NaN.
    D3DXVECTOR3 unit;
    D3DXVec3Normalize(&unit, &direction);
    *pitch = std::asin(std::fmax(-1.0f, std::fmin(1.0f, -unit.y))) * RADIANS_TO_DEGREES;
    *rotation = std::atan2(unit.x, unit.z) * RADIANS_TO_DEGREES;
}

// A sky-light index from the file: below 3, compared unsigned.
bool SkyIndex(const WorldLine& line, int* index) {
    // A value that arrives as -1 becomes 4294967295 and fails the test below. On failure index is
    // not written, so callers act only when this returns true.
    const DWORD value = line.Int(1);
    if (value >= static_cast<DWORD>(Env::kSkyLights)) {
        ReportIndexOutOfRange(value);
        return false;
    }
    *index = static_cast<int>(value);
    return true;
}

void SetSkyDirection(int index, float pitch, float rotation) {
    // All sky lights share this one pair of console variables, so they show the direction applied
    // last, whichever light it was for. The order of the lines in a file matters for that reason.
    Console.SetVariable("SkyLightRotation", rotation, 0);
    Console.SetVariable("SkyLightPitch", pitch, 0);
    const D3DXVECTOR3 forward = ForwardOf(pitch, rotation);
    Environment.SetSkyLightDirection(index, &forward);
}

// After the colour comes the far distance and then the near one: "fog1 255 500 50" makes slot 1
// end at 500 and start at 50. WriteWorldKeys prints them in the same order.
void SetFog(const WorldLine& line, int index) {
    Environment.SetFogColor(line.Int(1), index);
    Environment.SetFogFar(line.Float(2), index);
    Environment.SetFogNear(line.Float(3), index);
}

// Sets slot 0 and also turns fog on or off by word 4. The numbered fog keys leave that switch
// alone.
void KeyFog(const WorldLine& line, WorldLoadState&) {
    SetFog(line, 0);
    if (line.On(4))
        Environment.EnableFog();
    else
        Environment.DisableFog();
}

// Only the switch changes here. The writer prints fog0 and this key in place of the combined fog
// line.
void KeyFogInGame(const WorldLine& line, WorldLoadState&) {
    if (line.On(1))
        Environment.EnableFog();
    else
        Environment.DisableFog();
}

// The slot comes from the table entry, 0 to 3, and not from the file, so there is no index to
// check.
template <int index> void KeyFogIndex(const WorldLine& line, WorldLoadState&) {
    SetFog(line, index);
}

// Slot 0 has two keywords, global_ambient_light and global_ambient_light0; the writer prints the
// numbered one.
template <int index> void KeyAmbient(const WorldLine& line, WorldLoadState&) {
    Environment.SetAmbientColor(line.RestInt(), index);
}

void KeyFarZ(const WorldLine& line, WorldLoadState&) {
    Camera.SetFarZ(line.RestFloat());
}

void KeyAODepth(const WorldLine& line, WorldLoadState&) {
    PostProcess.SetAODepth(line.RestFloat());
}

void KeyAOIntensity(const WorldLine& line, WorldLoadState&) {
    PostProcess.SetAOIntensity(line.RestFloat());
}

void KeyBackgroundColor(const WorldLine& line, WorldLoadState&) {
    Camera.SetBackgroundColor(line.RestInt());
}

void KeyLensFlareScript(const WorldLine& line, WorldLoadState&) {
    LensFlare.SetScriptPath(line.Word(1));
}

// The line gives pitch first and rotation second. The angles go to the console variables in
// degrees, while the environment receives only the forward vector, from which WriteDirection later
// works the angles out again.
void KeyLensFlareDirection(const WorldLine& line, WorldLoadState&) {
    const float pitch = line.Float(1);
    const float rotation = line.Float(2);
    Console.SetVariable("LensFlareRotation", rotation, 0);
    Console.SetVariable("LensFlarePitch", pitch, 0);
    const D3DXVECTOR3 forward = ForwardOf(pitch, rotation);
    Environment.SetLensFlareDirection(&forward);
}

void KeyUseSkyLight(const WorldLine& line, WorldLoadState&) {
    g_Settings.UseSkyLight = line.On(1);
}

void KeySoundsWorldBank(const WorldLine& line, WorldLoadState&) {
    char name[260];
    safe_string_copy("sounds_world_bank", sizeof(name), name, line.Word(1));
}

// The sky_light_ keys have no index and act on light 0. The skylight_ keys take the light's index
// as word 1, so their values sit one word further on.
void KeySkyLightDirection(const WorldLine& line, WorldLoadState&) {
    SetSkyDirection(0, line.Float(1), line.Float(2));
}

void KeySkyLightColor(const WorldLine& line, WorldLoadState&) {
    Environment.SetSkyLightColor(0, line.Int(1));
}

void KeySkyLightPower(const WorldLine& line, WorldLoadState&) {
    Environment.fSkyLightPower[0] = line.Float(1);
}

// The rest of the line is the name, and the writer prints it the same way, as the last item of its
// line.
void KeySkyMesh(const WorldLine& line, WorldLoadState&) {
    Environment.CreateSkyMesh(line.Rest());
}

void KeySkyLightProjector(const WorldLine& line, WorldLoadState&) {
    Environment.SetSkyProjectorParams(0, static_cast<int>(line.Int(1)), static_cast<int>(line.Int(2)),
                                      static_cast<int>(line.Int(3)), line.Float(4));
}

// The index goes straight into an array, so SkyIndex must accept it first; a refused line changes
// nothing.
void KeySkylightUse(const WorldLine& line, WorldLoadState&) {
    int index = 0;
    if (SkyIndex(line, &index)) Environment.bSkyLightUse[index] = line.On(2) ? 1 : 0;
}

void KeySkinMeshSkylightCoef(const WorldLine& line, WorldLoadState&) {
    g_Settings.SkinmeshLightCoef = line.Float(1);
}

void KeySkinMeshAmbientCoef(const WorldLine& line, WorldLoadState&) {
    g_Settings.fSkinmeshAmbientCoef = line.Float(1);
}

// "skylight_direction 1 45 90" turns light 1 to pitch 45 and rotation 90, and leaves those two
// angles in the shared console variables.
void KeySkylightDirection(const WorldLine& line, WorldLoadState&) {
    int index = 0;
    if (SkyIndex(line, &index)) SetSkyDirection(index, line.Float(2), line.Float(3));
}

void KeySkylightColor(const WorldLine& line, WorldLoadState&) {
    int index = 0;
    if (SkyIndex(line, &index)) Environment.SetSkyLightColor(index, line.Int(2));
}

void KeySkylightPower(const WorldLine& line, WorldLoadState&) {
    int index = 0;
    if (SkyIndex(line, &index)) Environment.fSkyLightPower[index] = line.Float(2);
}

// Words 2 to 4 are whole numbers and word 5 is a float, matching the order in which WriteSkyLight
// prints them.
void KeySkylightProjector(const WorldLine& line, WorldLoadState&) {
    int index = 0;
    if (!SkyIndex(line, &index)) return;
    Environment.SetSkyProjectorParams(index, static_cast<int>(line.Int(2)), static_cast<int>(line.Int(3)),
                                      static_cast<int>(line.Int(4)), line.Float(5));
}

// The writer prints this pair as the bloom cone followed by the bloom power, which it reads from
// PostProcess.
void KeyBloomParams(const WorldLine& line, WorldLoadState&) {
    Environment.SetBloomParams(line.Float(1), line.Float(2));
}

void KeyPlayerDataMainHero(const WorldLine& line, WorldLoadState&) {
    g_PlayerState.m_bHero = line.On(1) ? 1 : 0;
}

// clang-format off
const WorldKey kWorldKeys[] = {
    {"fog", KeyScope::WorldCloses, 0, KeyFog},
    {"fog_in_game", KeyScope::World, 0, KeyFogInGame},
    {"fog0", KeyScope::WorldCloses, 0, KeyFogIndex<0>},
    {"fog1", KeyScope::WorldCloses, 0, KeyFogIndex<1>},
    {"fog2", KeyScope::WorldCloses, 0, KeyFogIndex<2>},
    {"fog3", KeyScope::WorldCloses, 0, KeyFogIndex<3>},
    {"farz", KeyScope::WorldCloses, 0, KeyFarZ},
    {"ambient_occlusion_depth", KeyScope::WorldCloses, 0, KeyAODepth},
    {"ambient_occlusion_intensity", KeyScope::WorldCloses, 0, KeyAOIntensity},
    {"global_ambient_light", KeyScope::WorldCloses, 0, KeyAmbient<0>},
    {"global_ambient_light0", KeyScope::WorldCloses, 0, KeyAmbient<0>},
    {"global_ambient_light1", KeyScope::WorldCloses, 0, KeyAmbient<1>},
    {"global_ambient_light2", KeyScope::WorldCloses, 0, KeyAmbient<2>},
    {"global_ambient_light3", KeyScope::WorldCloses, 0, KeyAmbient<3>},
    {"background_color", KeyScope::WorldCloses, 0, KeyBackgroundColor},
    {"lensflare_script", KeyScope::World, 0, KeyLensFlareScript},
    {"lens_flare_direction", KeyScope::World, 0, KeyLensFlareDirection},
    {"use_sky_light", KeyScope::World, 0, KeyUseSkyLight},
    {"sounds_world_bank", KeyScope::World, 0, KeySoundsWorldBank},
    {"sky_light_direction", KeyScope::World, 0, KeySkyLightDirection},
    {"sky_light_color", KeyScope::World, 0, KeySkyLightColor},
    {"sky_light_power", KeyScope::World, 0, KeySkyLightPower},
    {"sky_mesh", KeyScope::World, 0, KeySkyMesh},
    {"sky_light_projector", KeyScope::World, 0, KeySkyLightProjector},
    {"skylight_use", KeyScope::World, 0, KeySkylightUse},
    {"skinmesh_skylight_coef", KeyScope::World, 0, KeySkinMeshSkylightCoef},
    {"skinmesh_ambient_coef", KeyScope::World, 0, KeySkinMeshAmbientCoef},
    {"skylight_direction", KeyScope::World, 0, KeySkylightDirection},
    {"skylight_color", KeyScope::World, 0, KeySkylightColor},
    {"skylight_power", KeyScope::World, 0, KeySkylightPower},
    {"skylight_projector", KeyScope::World, 0, KeySkylightProjector},
    {"bloom_params", KeyScope::World, 0, KeyBloomParams},
    {"player_data_main_hero", KeyScope::World, 0, KeyPlayerDataMainHero},
};
// clang-format on

// Directions are printed as the angles that give them; one that no key set keeps the
// environment's default and is not printed.
void WriteDirection(FILE* file, const char* key, const D3DXVECTOR3& direction) {
    // The comparison is exact, so a direction that differs at all from the default is printed.
    if (direction == ENV_DEFAULT_DIRECTION) return;
    float pitch = 0.0f;
    float rotation = 0.0f;
    // The angles may differ from the ones once read and still give the same direction: pitch 120
    // with rotation 0 comes back as pitch 60 with a rotation of 180 either way round.
    AnglesOf(direction, &pitch, &rotation);
    std::fprintf(file, "%s %f %f\n", key, pitch, rotation);
}

void WriteSkyLight(FILE* file, int i) {
    char key[48];
    // The light's index is made part of the key text, so WriteDirection can print a line with an
    // index without knowing about it, such as "skylight_direction 1 45.000000 90.000000".
    std::snprintf(key, sizeof(key), "skylight_direction %d", i);
    WriteDirection(file, key, Environment.vSkyLightDirection[i]);
    int a = 0;
    int b = 0;
    int c = 0;
    float d = 0.0f;
    Environment.GetSkyProjectorParams(i, &a, &b, &c, &d);
    // These lines are printed for each light, also when its direction is still the default and was
    // left out above.
    std::fprintf(file, "skylight_use %d %d\n", i, Environment.bSkyLightUse[i] ? 1 : 0);
    std::fprintf(file, "skylight_color %d %u\n", i, Environment.dwSkyLightColor[i]);
    std::fprintf(file, "skylight_power %d %f\n", i, Environment.fSkyLightPower[i]);
    std::fprintf(file, "skylight_projector %d %d %d %d %f\n", i, a, b, c, d);
}

} // namespace

std::span<const WorldKey> WorldKeys() {
    // The table has static storage, so the span stays valid after the call.
    return kWorldKeys;
}

// The world-wide state as keys. Fog lines set the clear colour too, so the clear
// colour comes after them; sky light 0 comes last, so that the direction variables
// end as sky_light_direction leaves them.
void WriteWorldKeys(FILE* file) {
    std::fprintf(file, "\n");
    // The key table knows fog0 to fog3 and the same four ambient slots. If kFogSlots grows, both
    // sets need new entries, or the added lines would have no key to read them.
    for (int i = 0; i < Env::kFogSlots; ++i)
        std::fprintf(file, "fog%d %u %f %f\n", i, Environment.dwFogColor[i], Environment.fFogFar[i],
                     Environment.fFogNear[i]);
    std::fprintf(file, "fog_in_game %d\n", Environment.bFog ? 1 : 0);
    for (int i = 0; i < Env::kFogSlots; ++i)
        std::fprintf(file, "global_ambient_light%d %u\n", i, Environment.dwAmbientColor[i]);
    std::fprintf(file, "background_color %u\n", Camera.dwBackgroundColor);
    std::fprintf(file, "farz %f\n", Camera.fFarZ);
    std::fprintf(file, "ambient_occlusion_depth %f\n", PostProcess.m_fAODepth);
    std::fprintf(file, "ambient_occlusion_intensity %f\n", PostProcess.GetAOIntensity());
    // A script line is written only when there is a path, so a key without a value never reaches
    // the file. The sky mesh below is treated the same way.
    if (LensFlare.m_szScriptPath[0]) std::fprintf(file, "lensflare_script %s\n", LensFlare.m_szScriptPath);
    WriteDirection(file, "lens_flare_direction", Environment.vLensFlareDirection);
    std::fprintf(file, "use_sky_light %d\n", g_Settings.UseSkyLight ? 1 : 0);
    if (Environment.hSkyMesh) std::fprintf(file, "sky_mesh %s\n", Environment.hSkyMesh->szFileName);
    // Counts down to 0, so three lights are written as 2, 1, 0. The index is signed, which lets
    // the loop end at -1.
    for (int i = Env::kSkyLights - 1; i >= 0; --i) WriteSkyLight(file, i);
    std::fprintf(file, "skinmesh_skylight_coef %f\n", g_Settings.SkinmeshLightCoef);
    std::fprintf(file, "skinmesh_ambient_coef %f\n", g_Settings.fSkinmeshAmbientCoef);
    std::fprintf(file, "bloom_params %f %f\n", PostProcess.m_fBloomCone, PostProcess.m_fBloomPower);
    std::fprintf(file, "player_data_main_hero %d\n", g_PlayerState.m_bHero ? 1 : 0);
}
