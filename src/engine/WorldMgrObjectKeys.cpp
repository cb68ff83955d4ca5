// The world file's object lines and the keys that configure an object: those for the
// current record, those of an open object by type, and the block sub-parsers.
#include <cstring>
#include <memory>
#include <string>

#include "app/Console.h"
#include "app/Helpers.h"
#include "app/Settings.h"
#include "engine/Angles.h"
#include "engine/ActionParams.h"
#include "engine/BlockKeys.h"
#include "engine/DeathParams.h"
#include "engine/Engine.h"
#include "engine/EngineObjectCommon.h"
#include "engine/LightParams.h"
#include "engine/MeshPhysicsParams.h"
#include "engine/WorldLine.h"
#include "engine/WorldMgr.h"
#include "engine/WorldMgrKeys.h"
#include "mesh/Mesh.h"
#include "mesh/SkinMesh.h"
#include "render/Projector.h"

namespace {

// Passed as the mask by KeyFlags and KeyFlag2, so the number from the file replaces the whole flag
// word and not just some bits of it.
constexpr DWORD ALL_BITS = 0xFFFFFFFF;
// Taken from the array itself, so the cut in SetLightControlName follows the slot size if that
// ever changes.
constexpr size_t LIGHT_NAME_SIZE = sizeof(ELightControlParams::aszLightNames[0]);

// --- Object lines ---

void CreateObject(WorldLoadState& state) {
    // The name is traced before AddObject runs, so a load that stops inside the call still shows
    // which object it was working on.
    if (g_Settings.raporttechs) Console.Trace((std::string("WorldMgr: AddObject ") + state.desc.szFileName).c_str());
    state.current = Engine.AddObject(&state.desc);
    Console.Trace(state.current ? "WorldMgr: AddObject done" : "WorldMgr: AddObject failed");
    // When creation fails, current is null and open is false, so the object keys that follow do
    // not land on the object before.
    state.open = state.current != nullptr;
    if (state.current) state.current->bWorldObject = 1;
}

// Handles both model lines. An object that was open is closed at once, whatever becomes of the new
// one.
void OpenModel(const WorldLine& line, WorldLoadState& state, DWORD type, const char* context) {
    state.open = false;
    // A name of fewer than two characters creates nothing. Only open changes here: current still
    // points to the earlier record, so keys for the current record go on acting on that one.
    if (std::strlen(line.Word(1)) < 2) return;
    state.desc.Reset();
    state.desc.dwType = type;
    char fileName[256];
    // The larger local buffer lets an overlong name be noticed by its length and refused. Copied
    // straight into the descriptor, it would already be cut to some other file's name.
    safe_string_copy(context, sizeof(fileName), fileName, line.Word(1));
    if (std::strlen(fileName) >= sizeof(state.desc.szFileName)) {
        // The descriptor cannot hold the name: refused like any failed creation.
        Console.Print("AddObject FileName>126");
        // Unlike the short-name case, the earlier record is let go as well, so no later key can
        // change it by mistake.
        state.current = nullptr;
        return;
    }
    CopyStr(state.desc.szFileName, sizeof(state.desc.szFileName), fileName);
    CreateObject(state);
}

// Projector and light lines carry no file name, so the type is all the descriptor gets. It is
// reused from line to line and must be reset before the type goes in.
void OpenLightType(WorldLoadState& state, DWORD type) {
    state.open = false;
    state.desc.Reset();
    state.desc.dwType = type;
    CreateObject(state);
}

// --- Shared pieces ---

void LinkBySocketKey(const WorldLine& line, HOBJECT h, size_t capacity, const char* objectContext,
                     const char* socketContext) {
    // The strings serve as writable buffers of capacity bytes. Their size() stays at capacity
    // whatever is copied in, which is why they are handed on through c_str() and end at the first
    // terminator.
    std::string objectName(capacity, '\0');
    std::string socketName(capacity, '\0');
    safe_string_copy(objectContext, capacity, objectName.data(), line.Word(2));
    safe_string_copy(socketContext, capacity, socketName.data(), line.Word(3));
    // Word 1 is the switch, word 2 the object and word 3 the socket on it.
    EEngine::LinkBySocket(h, line.On(1), objectName.c_str(), socketName.c_str());
}

// Reads the whole parameter block, changes the two flags and stores it again, so light names set
// by earlier lines survive. SetLightControlName does the same the other way round, and the lines
// may therefore come in either order.
void SetLightControlFlags(HOBJECT h, bool force, bool flag2) {
    ELightControlParams params;
    EEngine::GetLightControlParams(h, &params);
    params.bForceLightControl = force ? 1 : 0;
    params.bLightControlFlag2 = flag2 ? 1 : 0;
    EEngine::SetLightControlParams(h, &params);
}

// Names longer than a slot holds are cut.
void SetLightControlName(HOBJECT h, DWORD slot, const char* name, const char* badSlotMessage) {
    // The slot is unsigned, so a number that arrives as -1 becomes 4294967295 and is refused by
    // this one comparison. Nothing is read or stored for a refused slot.
    if (slot >= LIGHT_CONTROL_NAMES) {
        Console.Print(badSlotMessage);
        return;
    }
    ELightControlParams params;
    EEngine::GetLightControlParams(h, &params);
    CopyStr(params.aszLightNames[slot], LIGHT_NAME_SIZE, name);
    EEngine::SetLightControlParams(h, &params);
}

// Collects one coordinate without moving the object. The first call takes the object's present
// position, so an axis with no key keeps its value: at (0, 5, 0), "xpos 10" and "zpos 30" gather
// (10, 5, 30). The axis must be 0 to 2, since it indexes the floats from x onward.
void GatherCoordinate(WorldLoadState& state, int axis, float value) {
    if (!state.placing) {
        // Gives the place defined values before the getter is asked to fill it in.
        state.place = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
        EEngine::GetObjectPosition(state.current, &state.place);
        // From here on, further coordinates add to the same place until FinishPlacement clears the
        // flag. Reading the position again would lose the ones already gathered.
        state.placing = true;
    }
    (&state.place.x)[axis] = value;
}

// --- Keys for the current record ---

void KeyPesel(const WorldLine& line, WorldLoadState& state) {
    // Words 1 to 3 fill elements 0 to 2. The record is used without a test, here and in the other
    // handlers for the current record, so the caller must not run them while current is null.
    for (int i = 0; i < 3; ++i) state.current->PESEL[i] = line.Int(i + 1);
}

void KeyContainerPesel(const WorldLine& line, WorldLoadState& state) {
    for (int i = 0; i < 3; ++i) state.current->ContainerPESEL[i] = line.Int(i + 1);
}

void KeyAmbientLightIdx(const WorldLine& line, WorldLoadState& state) {
    SetObjectAmbientLightIdx(state.current, static_cast<int>(line.RestInt()));
}

void KeyFogIdx(const WorldLine& line, WorldLoadState& state) {
    SetObjectFogIdx(state.current, static_cast<int>(line.RestInt()));
}

void KeySectorIdx(const WorldLine& line, WorldLoadState& state) {
    state.current->iSectorIdx = static_cast<INT>(line.RestInt());
}

void KeyIgnorePlayerVisibility(const WorldLine& line, WorldLoadState& state) {
    // Keys for the current record have no type mask in the table, so the handler tests the type
    // itself. On any other type the line has no effect.
    if (engine_object::IsLightType(state.current))
        state.current->bIgnoreCalculatingPlayerVisibility = line.RestInt() != 0;
}

void KeyLightLinearScatter(const WorldLine& line, WorldLoadState& state) {
    // Narrower than the test in KeyIgnorePlayerVisibility: the record must be exactly OT_LIGHT, so
    // a projector is passed over.
    if (state.current->dwType == OT_LIGHT) state.current->bLightLinearScatter = line.RestInt() != 0;
}

void KeyEnvTextureIdx(const WorldLine& line, WorldLoadState& state) {
    state.current->iEnvTextureIdx = static_cast<INT>(line.RestInt());
}

void KeyDisappearRange(const WorldLine& line, WorldLoadState& state) {
    EEngine::SetDisappearRange(state.current, line.Float(1));
}

// Serves two table entries: link_by_socket for the current record, open or not, and
// mesh_link_by_socket for an open mesh only.
void KeyLinkBySocket(const WorldLine& line, WorldLoadState& state) {
    LinkBySocketKey(line, state.current, 1000, "szObjectName", "szSocketName");
}

// Word 1 is the switch and words 2 to 7 are the numbers. The line gives the switch and all six
// numbers, so the old parameters are not read back first.
void KeyBlinking(const WorldLine& line, WorldLoadState& state) {
    ELightBlinkParams params;
    params.bOn = line.On(1) ? 1 : 0;
    // The order of this array is the order of the words in the file. For "blinking1 1 0.2 0.1 1
    // 0.3 5 2", low power is 0.2 with random part 0.1, high power 1 with 0.3, and the interval 5
    // with 2. Reordering the entries would change how existing world files are read.
    float* values[] = {&params.fLowPower,        &params.fLowPowerRandom, &params.fHighPower,
                       &params.fHighPowerRandom, &params.fInterval,       &params.fIntervalRandom};
    for (int i = 0; i < 6; ++i) *values[i] = line.Float(i + 2);
    EEngine::SetLightBlinkParams(state.current, &params);
}

void KeySetFx(const WorldLine& line, WorldLoadState& state) {
    ApplySetFx(line, state.current);
}

// Three keywords share this handler; ApplyBezierMoving tells them apart by the line's key.
void KeyBezier(const WorldLine& line, WorldLoadState& state) {
    ApplyBezierMoving(line, state.current);
}

// --- Keys of open objects ---

void KeyName(const WorldLine& line, WorldLoadState& state) {
    // A name key with nothing after it leaves the object's name as it is.
    if (!*line.Rest()) return;
    char name[32];
    safe_string_copy("name", sizeof(name), name, line.Rest());
    EEngine::SetObjectName(state.current, name);
}

// The three position keys are marked in the table as gathering, so they may follow one another
// without the object being moved in between.
void KeyXPos(const WorldLine& line, WorldLoadState& state) {
    GatherCoordinate(state, 0, line.RestFloat());
}

void KeyYPos(const WorldLine& line, WorldLoadState& state) {
    GatherCoordinate(state, 1, line.RestFloat());
}

void KeyZPos(const WorldLine& line, WorldLoadState& state) {
    GatherCoordinate(state, 2, line.RestFloat());
}

// The file gives the angles as x, y, z in degrees, while ERotation takes yaw, pitch, roll in
// radians, hence the order y, x, z. "rotation_angles 10 90 0" is a yaw of 90, a pitch of 10 and no
// roll.
void KeyRotationAngles(const WorldLine& line, WorldLoadState& state) {
    HOBJECT h = state.current;
    const D3DXVECTOR3 angles(line.Float(1), line.Float(2), line.Float(3));
    // The degrees are kept as read, because the rotation built below holds only the result. There
    // is no place for them when the record has no Object.
    if (D3DXVECTOR3* kept = RotationAnglesOf(h)) *kept = angles;
    const ERotation rotation(angles.y * DEGREES_TO_RADIANS, angles.x * DEGREES_TO_RADIANS,
                             angles.z * DEGREES_TO_RADIANS);
    EEngine::SetObjectTransform(h, &rotation);
    // The record gets its own copy of the same rotation, so it must change together with the
    // transform.
    h->Rotation2 = rotation;
    h->bUseSocketRotation = 1;
}

void KeyScalingAxis(const WorldLine& line, WorldLoadState& state) {
    const D3DXVECTOR3 scale(line.Float(1), line.Float(2), line.Float(3));
    EEngine::SetObjectScale(state.current, &scale);
}

// Sets every flag, including OBJECT_FLAG_SHOWN. A flags line that comes after invisible_in_game
// can therefore bring back the shown bit which that key cleared.
void KeyFlags(const WorldLine& line, WorldLoadState& state) {
    EEngine::SetObjectFlags(state.current, line.RestInt(), ALL_BITS);
}

void KeyFlag2(const WorldLine& line, WorldLoadState& state) {
    EEngine::SetObjectFlag2(state.current, line.RestInt(), ALL_BITS);
}

// Not symmetric: a non-zero value clears the shown flag and sets the invisible bit, while 0 clears
// only the invisible bit. The shown flag then stays as the flags key or the object's creation left
// it.
void KeyInvisibleInGame(const WorldLine& line, WorldLoadState& state) {
    if (line.RestInt() == 0) {
        EEngine::SetObjectFlag3(state.current, 0, OBJECT_FLAG3_INVISIBLE_IN_GAME);
        return;
    }
    EEngine::SetObjectFlags(state.current, 0, OBJECT_FLAG_SHOWN);
    EEngine::SetObjectFlag3(state.current, OBJECT_FLAG3_INVISIBLE_IN_GAME, OBJECT_FLAG3_INVISIBLE_IN_GAME);
}

void KeyInvisibleInEditor(const WorldLine& line, WorldLoadState& state) {
    // The mask names a single bit, so the other bits of flag3, such as the one for the game, are
    // not touched.
    EEngine::SetObjectFlag3(state.current, line.RestInt() != 0 ? OBJECT_FLAG3_INVISIBLE_IN_EDITOR : 0,
                            OBJECT_FLAG3_INVISIBLE_IN_EDITOR);
}

// Range comes first in the line and the file name second. No variable name is passed;
// sound_for_mes_ifset supplies one on a line of its own.
void KeySoundForMesh(const WorldLine& line, WorldLoadState& state) {
    char fileName[256];
    safe_string_copy("sound_for_mesh", sizeof(fileName), fileName, line.Word(2));
    EEngine::SetObjectSound(state.current, fileName, line.Float(1), nullptr);
}

// Keeps the object's sound file and range and names the variable that switches it on.
template <size_t VariableSize>
void SetObjectSoundVariable(WorldLoadState& state, const char* key, std::string_view variableText) {
    // SetObjectSound takes file, range and variable together, so the first two are read from the
    // object and handed back unchanged. The sound line has to come before the variable's line for
    // there to be a file and range to keep.
    char fileName[256];
    float range = 0.0f;
    EEngine::GetObjectSound(state.current, fileName, sizeof fileName, &range, nullptr, 0);
    char variable[VariableSize];
    safe_string_copy(key, sizeof(variable), variable, variableText);
    EEngine::SetObjectSound(state.current, fileName, range, variable);
}

// Takes everything after the key as the variable name, while the skinmesh form takes one word.
void KeySoundForMeshIfSet(const WorldLine& line, WorldLoadState& state) {
    SetObjectSoundVariable<32>(state, "sound_for_mes_ifset", line.RestView());
}

void KeyBushSound(const WorldLine& line, WorldLoadState&) {
    char fileName[256];
    safe_string_copy("bush_sound", sizeof(fileName), fileName, line.Word(2));
}

void KeyLandMine(const WorldLine& line, WorldLoadState& state) {
    state.current->bLandMine = line.On(1) ? 1 : 0;
}

void KeyGreenPoint(const WorldLine& line, WorldLoadState& state) {
    state.current->bGreenPoint = line.On(1) ? 1 : 0;
}

void KeyRedPoint(const WorldLine& line, WorldLoadState& state) {
    state.current->bRedPoint = line.On(1) ? 1 : 0;
}

// Words 1 to 5 are the switch, grid step, vertical step, radius and node limit, in that order.
void KeyPathGeneration(const WorldLine& line, WorldLoadState& state) {
    PathGenerationParams params;
    params.bEnabled = line.On(1) ? 1 : 0;
    params.fGridStep = line.Float(2);
    params.fVerticalStep = line.Float(3);
    params.fRadius = line.Float(4);
    params.dwNodeLimit = line.Int(5);
    EEngine::SetPathGenerationParams(state.current, &params);
}

void KeyObjectLightControl(const WorldLine& line, WorldLoadState& state) {
    ApplyObjectLightControl(line, state.current);
}

void KeyMeshLightControlParams(const WorldLine& line, WorldLoadState& state) {
    SetLightControlFlags(state.current, line.On(1), line.On(2));
}

// Here the slot is a number in the line and the name is word 2. The older-looking numbered keys
// carry the slot in the keyword instead.
void KeyMeshLightControl2Light(const WorldLine& line, WorldLoadState& state) {
    SetLightControlName(state.current, line.Int(1), line.Word(2),
                        "ERROR: blad w pliku *.w, zly numer swiatla na mesha...");
}

// The slot is fixed by the table entry, 0 to 6, so the name can be the whole rest of the line.
template <DWORD slot> void KeyMeshLightControlLight(const WorldLine& line, WorldLoadState& state) {
    SetLightControlName(state.current, slot, line.Rest(), "");
}

// Changes the file and range and keeps the variable, the reverse of SetObjectSoundVariable. The
// variable is read back first because SetObjectSound is given all three, so the two skinmesh sound
// lines can come in either order without this one dropping the name.
void KeySkinMeshSound(const WorldLine& line, WorldLoadState& state) {
    char variable[64];
    EEngine::GetObjectSound(state.current, nullptr, 0, nullptr, variable, sizeof variable);
    char fileName[255];
    safe_string_copy("skinmesh_sound_filename", sizeof(fileName), fileName, line.Word(2));
    EEngine::SetObjectSound(state.current, fileName, line.Float(1), variable);
}

void KeySkinMeshSoundIfSet(const WorldLine& line, WorldLoadState& state) {
    SetObjectSoundVariable<63>(state, "skinmesh_sound_ifset", line.WordView(1));
}

void KeyRange(const WorldLine& line, WorldLoadState& state) {
    EEngine::SetLightRange(state.current, line.RestFloat());
}

// Both power fields get the same number; a change to one alone would make them differ from what a
// load produces.
void KeyPower(const WorldLine& line, WorldLoadState& state) {
    state.current->fPower = state.current->fPower2 = line.RestFloat();
}

// For a light, vScale holds the three diffuse numbers. The scaling_axis key is limited to models,
// so it cannot overwrite them on an open light.
void KeyDiffuse(const WorldLine& line, WorldLoadState& state) {
    state.current->vScale = D3DXVECTOR3(line.Float(1), line.Float(2), line.Float(3));
}

void KeyLightLinkBySocket(const WorldLine& line, WorldLoadState& state) {
    LinkBySocketKey(line, state.current, 32, "light_link_by_socket_ObjectName",
                    "light_link_by_socket_SocketName");
}

// The angle is kept twice: in degrees on the projector, as the file gave it, and in radians for
// the engine. "cone 90" keeps 90 and passes about 1.5708. Without a projector object only the
// engine call is made.
void KeyCone(const WorldLine& line, WorldLoadState& state) {
    const float degrees = line.RestFloat();
    if (EProjector* projector = ProjectorOf(state.current)) projector->fConeDegrees = degrees;
    EEngine::SetProjectorCone(state.current, degrees * DEGREES_TO_RADIANS);
}

void KeyDirectionWidth(const WorldLine& line, WorldLoadState& state) {
    state.current->fProjectorDirectionWidth = line.RestFloat();
}

void KeyDirectionHeight(const WorldLine& line, WorldLoadState& state) {
    state.current->fProjectorDirectionHeight = line.RestFloat();
}

void KeyTextureDensityX(const WorldLine& line, WorldLoadState& state) {
    state.current->fProjectorTextureDensityX = line.RestFloat();
}

void KeyTextureDensityY(const WorldLine& line, WorldLoadState& state) {
    state.current->fProjectorTextureDensityY = line.RestFloat();
}

void KeyShadowMapSize(const WorldLine& line, WorldLoadState& state) {
    EEngine::SetProjectorShadowMapSize(state.current, line.RestInt());
}

// Uses the rest of the line and not one word, so the path is not ended at its first space.
void KeyTextureForProjector(const WorldLine& line, WorldLoadState& state) {
    char fileName[256];
    safe_string_copy("texture_for_projector", sizeof(fileName), fileName, line.Rest());
    EEngine::SetProjectorTexture(state.current, fileName);
}

void KeySurfaceDistance(const WorldLine& line, WorldLoadState& state) {
    state.current->fSurfaceDistance = line.RestFloat();
}

// clang-format off
const WorldKey kObjectKeys[] = {
    // Object lines.
    {"mesh", KeyScope::ObjectLine, 0, [](const WorldLine& l, WorldLoadState& s) { OpenModel(l, s, OT_MESH, "mesh file name"); }},
    {"skinmesh", KeyScope::ObjectLine, 0, [](const WorldLine& l, WorldLoadState& s) { OpenModel(l, s, OT_SKINMESH, "skin mesh file name"); }},
    {"projector", KeyScope::ObjectLine, 0, [](const WorldLine&, WorldLoadState& s) { OpenLightType(s, OT_PROJECTOR); }},
    {"light", KeyScope::ObjectLine, 0, [](const WorldLine&, WorldLoadState& s) { OpenLightType(s, OT_LIGHT); }},
    // The current record, open or not.
    {"pesel", KeyScope::AnyRecord, 0, KeyPesel},
    {"container_pesel", KeyScope::AnyRecord, 0, KeyContainerPesel},
    {"ambient_light_idx", KeyScope::AnyRecord, 0, KeyAmbientLightIdx},
    {"fog_idx", KeyScope::AnyRecord, 0, KeyFogIdx},
    {"sector_idx", KeyScope::AnyRecord, 0, KeySectorIdx},
    {"ignore_calculating_player_visibility", KeyScope::AnyRecord, 0, KeyIgnorePlayerVisibility},
    {"light_linear_scatter", KeyScope::AnyRecord, 0, KeyLightLinearScatter},
    {"env_texture_idx", KeyScope::AnyRecord, 0, KeyEnvTextureIdx},
    {"disappear_range", KeyScope::AnyRecord, 0, KeyDisappearRange},
    {"link_by_socket", KeyScope::AnyRecord, 0, KeyLinkBySocket},
    {"blinking1", KeyScope::AnyRecord, 0, KeyBlinking},
    {"set_fx", KeyScope::AnyRecord, 0, KeySetFx},
    {"bezier_moving_____start_node_name", KeyScope::AnyRecord, 0, KeyBezier},
    {"bezier_moving_____params0", KeyScope::AnyRecord, 0, KeyBezier},
    {"bezier_moving_____params1", KeyScope::AnyRecord, 0, KeyBezier},
    // The open object, by type.
    {"name", KeyScope::OpenObject, FOR_ALL, KeyName},
    {"xpos", KeyScope::OpenObject, FOR_ALL, KeyXPos, true},
    {"ypos", KeyScope::OpenObject, FOR_ALL, KeyYPos, true},
    {"zpos", KeyScope::OpenObject, FOR_ALL, KeyZPos, true},
    {"rotation_angles", KeyScope::OpenObject, FOR_MODELS | FOR_PROJECTOR, KeyRotationAngles},
    {"scaling_axis", KeyScope::OpenObject, FOR_MODELS, KeyScalingAxis},
    {"flags", KeyScope::OpenObject, FOR_ALL, KeyFlags},
    {"invisible_in_game", KeyScope::OpenObject, FOR_MODELS, KeyInvisibleInGame},
    {"invisible_in_edytor", KeyScope::OpenObject, FOR_MODELS, KeyInvisibleInEditor},
    {"flag2", KeyScope::OpenObject, FOR_ALL, KeyFlag2},
    {"sound_for_mesh", KeyScope::OpenObject, FOR_MESH, KeySoundForMesh},
    {"sound_for_mes_ifset", KeyScope::OpenObject, FOR_MESH, KeySoundForMeshIfSet},
    {"bush_sound", KeyScope::OpenObject, FOR_MESH, KeyBushSound},
    {"land_mine", KeyScope::OpenObject, FOR_MESH, KeyLandMine},
    {"green_point", KeyScope::OpenObject, FOR_MESH, KeyGreenPoint},
    {"red_point", KeyScope::OpenObject, FOR_MESH, KeyRedPoint},
    {"mesh_link_by_socket", KeyScope::OpenObject, FOR_MESH, KeyLinkBySocket},
    {"path_generation", KeyScope::OpenObject, FOR_MESH, KeyPathGeneration},
    {"mesh_light_control_params", KeyScope::OpenObject, FOR_MESH, KeyMeshLightControlParams},
    {"mesh_light_control2_light", KeyScope::OpenObject, FOR_MESH, KeyMeshLightControl2Light},
    {"mesh_light_control_light0", KeyScope::OpenObject, FOR_MESH, KeyMeshLightControlLight<0>},
    {"mesh_light_control_light1", KeyScope::OpenObject, FOR_MESH, KeyMeshLightControlLight<1>},
    {"mesh_light_control_light2", KeyScope::OpenObject, FOR_MESH, KeyMeshLightControlLight<2>},
    {"mesh_light_control_light3", KeyScope::OpenObject, FOR_MESH, KeyMeshLightControlLight<3>},
    {"mesh_light_control_light4", KeyScope::OpenObject, FOR_MESH, KeyMeshLightControlLight<4>},
    {"mesh_light_control_light5", KeyScope::OpenObject, FOR_MESH, KeyMeshLightControlLight<5>},
    {"mesh_light_control_light6", KeyScope::OpenObject, FOR_MESH, KeyMeshLightControlLight<6>},
    {"object_light_control_params", KeyScope::OpenObject, FOR_MODELS, KeyObjectLightControl},
    {"object_light_control2_light", KeyScope::OpenObject, FOR_MODELS, KeyObjectLightControl},
    {"skinmesh_sound_range_and_filename", KeyScope::OpenObject, FOR_SKINMESH, KeySkinMeshSound},
    {"skinmesh_sound_ifset", KeyScope::OpenObject, FOR_SKINMESH, KeySkinMeshSoundIfSet},
    {"range", KeyScope::OpenObject, FOR_LIGHTS, KeyRange},
    {"power", KeyScope::OpenObject, FOR_LIGHTS, KeyPower},
    {"diffuse", KeyScope::OpenObject, FOR_LIGHT, KeyDiffuse},
    {"light_link_by_socket", KeyScope::OpenObject, FOR_LIGHT, KeyLightLinkBySocket},
    {"cone", KeyScope::OpenObject, FOR_PROJECTOR, KeyCone},
    {"projector_direction_width", KeyScope::OpenObject, FOR_PROJECTOR, KeyDirectionWidth},
    {"projector_direction_height", KeyScope::OpenObject, FOR_PROJECTOR, KeyDirectionHeight},
    {"projector_texture_density_x", KeyScope::OpenObject, FOR_PROJECTOR, KeyTextureDensityX},
    {"projector_texture_density_y", KeyScope::OpenObject, FOR_PROJECTOR, KeyTextureDensityY},
    {"shadow_map_size", KeyScope::OpenObject, FOR_PROJECTOR, KeyShadowMapSize},
    {"texture_for_projector", KeyScope::OpenObject, FOR_PROJECTOR, KeyTextureForProjector},
    {"surface_distance", KeyScope::OpenObject, FOR_PROJECTOR, KeySurfaceDistance},
};
// clang-format on

BYTE* BytesOf(void* block) {
    // BlockValues writes to the start of a block as bytes, so one interface serves the action,
    // death and rigid body blocks. The block must be of the type the key belongs to, as the
    // pointer no longer tells.
    return static_cast<BYTE*>(block);
}

// A new block starts as a copy of one default block, built once.
template <class Block> std::unique_ptr<Block> NewDefaultBlock() {
    // There is one such default for each Block type, made on the first call and never changed. The
    // caller owns the copy, which is freed unless it is released to a record.
    static const Block defaults;
    return std::make_unique<Block>(defaults);
}

} // namespace

void FinishPlacement(WorldLoadState& state) {
    // Without a gathered coordinate the object is left where it is, so this may be called before
    // any key.
    if (!state.placing) return;
    // A second call then does nothing. This must run while current is still the object whose
    // coordinates were gathered, so before an object line replaces it.
    state.placing = false;
    EEngine::SetObjectPosition(state.current, &state.place, false);
}

std::span<const WorldKey> ObjectKeys() {
    return kObjectKeys;
}

// The type in the record decides what Object is cast to, and static_cast checks nothing at run
// time. The two must agree, and a new type with kept angles needs its own case here.
D3DXVECTOR3* RotationAnglesOf(HOBJECT h) {
    if (!h || !h->Object) return nullptr;
    switch (h->dwType) {
    case OT_MESH:
        return &static_cast<EMesh*>(h->Object)->vRotationAngles;
    case OT_SKINMESH:
        return &static_cast<ESkinMesh*>(h->Object)->m_vRotationAngles;
    case OT_PROJECTOR:
        return &static_cast<EProjector*>(h->Object)->vRotationAngles;
    // Lights end up here, and callers such as KeyRotationAngles have to test for null.
    default:
        return nullptr;
    }
}

// A key edits the record's block in place; without a block it fills a default one,
// which is kept only when its switch is on. A switch turned off drops the block.
void ApplyActionKey(const BlockValues& values, HOBJECT h) {
    if (!h) return;
    if (EActionParams* block = h->pActionParams) {
        // The values go into the live block before the switch is looked at, because the same line
        // may be the one that turns it off.
        values.WriteTo(BytesOf(block));
        if (block->bEnabled) return;
        const EActionParams off; // switched off: the record's block is dropped
        // The setter is given a default block, whose switch is off. The old block must not be used
        // after this call.
        EEngine::SetActionParams(h, &off);
        return;
    }
    // Read straight into the record's new block; kept only when switched on.
    auto block = NewDefaultBlock<EActionParams>();
    values.WriteTo(BytesOf(block.get()));
    // Release hands ownership to the record. If the switch is still off, the unique_ptr frees the
    // block and the line's values are gone; the next line starts from the defaults again. The line
    // that turns the switch on must therefore be read before values are to last.
    if (block->bEnabled) h->pActionParams = block.release();
}

// Follows the same steps as ApplyActionKey, with bActive as the switch and one addition: the
// record's fHP is kept equal to the block's.
void ApplyDeathKey(const BlockValues& values, HOBJECT h) {
    if (!h) return;
    if (EDeathParams* block = h->pDeathParams) {
        values.WriteTo(BytesOf(block));
        if (block->bActive) {
            h->fHP = block->fHP; // as storing a block does
            return;
        }
        const EDeathParams off; // switched off: the record's block is dropped
        EEngine::SetDeathParams(h, &off);
        return;
    }
    auto block = NewDefaultBlock<EDeathParams>();
    values.WriteTo(BytesOf(block.get()));
    if (!block->bActive) return;
    // The block is attached directly and not through SetDeathParams, so the hit points have to be
    // copied here by hand.
    h->fHP = block->fHP;
    h->pDeathParams = block.release();
}

// The parameters live in the mesh's model: a key is read straight into them (a mesh
// without a model keeps none).
void ApplyRigidBodyKey(const BlockValues& values, HOBJECT h) {
    // Other types are refused before the cast to EMesh below. There is no switch and no block to
    // create or drop: the values stay in the mesh.
    if (!h || h->dwType != OT_MESH || !h->Object) return;
    values.WriteTo(BytesOf(&static_cast<EMesh*>(h->Object)->RigidBodyPhysicsParams));
}

// The key is compared in its folded form, and a line with any other key changes nothing.
// "object_light_control2_light 2 lamp" puts "lamp" in slot 2.
void ApplyObjectLightControl(const WorldLine& line, HOBJECT h) {
    if (!h) return;
    const std::string_view key = line.FoldedKey();
    if (key == "object_light_control_params")
        SetLightControlFlags(h, line.On(1), line.On(2));
    else if (key == "object_light_control2_light")
        SetLightControlName(h, line.Int(1), line.Word(2),
                            "ERROR: blad w pliku *.w, zly numer swiatla na obiekt...");
}

void ApplyBezierMoving(const WorldLine& line, HOBJECT h) {
    if (!h) return;
    const std::string_view key = line.FoldedKey();
    EBezierMovingParams params;
    // Each of the three keys fills only its part, so the stored parameters are read first. The
    // path's start node, params0 and params1 can then come in any order and add up.
    EEngine::GetBezierMovingParams(h, &params);
    if (key == "bezier_moving_____start_node_name") {
        safe_string_copy("start_bezier_node_name", sizeof(params.szStartNode), params.szStartNode,
                         line.Rest());
    } else if (key == "bezier_moving_____params0") {
        // For "3 1 2.5 0.5 1 0 1" after the key: 3 laps, enabled, a start pause of 2.5, a lap
        // pause of 0.5, start on load, spare off, pass blockers on. Words 5 to 7 count as on only
        // when they are exactly 1; a 2 gives 0.
        params.dwLaps = line.Int(1);
        params.bEnabled = line.On(2) ? 1 : 0;
        params.dStartPause = line.Float(3);
        params.dLapPause = line.Float(4);
        params.bStartOnLoad = line.Int(5) == 1 ? 1 : 0;
        params.bSpare = line.Int(6) == 1 ? 1 : 0;
        params.bPassBlockers = line.Int(7) == 1 ? 1 : 0;
    } else if (key == "bezier_moving_____params1") {
        params.bKeepOrientation = line.On(1) ? 1 : 0;
        params.bPlaceOnPath = line.On(2) ? 1 : 0;
    } else {
        // Leaves before the store below, so a line with another key does not write the parameters
        // back.
        return;
    }
    EEngine::SetBezierMovingParams(h, &params);
}

void ApplySetFx(const WorldLine& line, HOBJECT h) {
    // The key is tested here too, so the function can be given any split line and acts only on its
    // own.
    if (!h || line.FoldedKey() != "set_fx") return;
    char name[255];
    safe_string_copy("set_fx", sizeof(name), name, line.Rest());
    EEngine::SetObjectFX(h, name);
}
