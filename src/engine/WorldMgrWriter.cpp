// The world writer's object blocks: an empty line, the object line, then every key the
// loader reads for the object's type, printed from the object's current state, and
// the lines of its light-control, action and death blocks.
#include <cstdio>
#include <cstring>

#include "engine/ActionParams.h"
#include "engine/BlockKeys.h"
#include "engine/DeathParams.h"
#include "engine/Engine.h"
#include "engine/LightParams.h"
#include "engine/MeshPhysicsParams.h"
#include "engine/WorldMgrKeys.h"
#include "render/Projector.h"

namespace {

// Models get a scale, visibility keys and a light-control block; lights and projectors get none of
// these.
bool IsModel(HOBJECT h) {
    return h->dwType == OT_MESH || h->dwType == OT_SKINMESH;
}

// A type other than the first three is written as a projector. WriteObject's switch sends the same
// types to WriteLightKeys by its own default, so the two switches must stay in step.
void WriteObjectLine(FILE* file, HOBJECT h) {
    switch (h->dwType) {
    case OT_MESH:
        std::fprintf(file, "mesh %s\n", h->szFileName);
        break;
    case OT_SKINMESH:
        std::fprintf(file, "skinmesh %s\n", h->szFileName);
        break;
    case OT_LIGHT:
        std::fprintf(file, "light\n");
        break;
    default:
        std::fprintf(file, "projector\n");
        break;
    }
}

void WritePlacement(FILE* file, HOBJECT h) {
    // An unnamed object gets no name line, rather than a key with nothing after it.
    if (h->szName[0]) std::fprintf(file, "name %s\n", h->szName);
    std::fprintf(file, "xpos %f\nypos %f\nzpos %f\n", h->vPos.x, h->vPos.y, h->vPos.z);
    const D3DXVECTOR3* angles = RotationAnglesOf(h);
    // The pointer is tested first because RotationAnglesOf can give null. An object without
    // angles, or with the flag clear, gets no rotation_angles line.
    if (angles && h->bUseSocketRotation) // set by a rotation_angles line
        std::fprintf(file, "rotation_angles %f %f %f\n", angles->x, angles->y, angles->z);
    if (IsModel(h)) {
        // Starts at 1 on each axis, so an untouched vector prints as an unscaled object.
        D3DXVECTOR3 scale(1.0f, 1.0f, 1.0f);
        EEngine::GetObjectScale(h, &scale);
        std::fprintf(file, "scaling_axis %f %f %f\n", scale.x, scale.y, scale.z);
    }
    std::fprintf(file, "flags %u\nflag2 %u\n", h->dwFlags, h->dwFlag2);
    if (IsModel(h)) {
        // The masked value is turned into 1 or 0, because the mask alone would give the bit's
        // weight, such as 4 for bit 2.
        std::fprintf(file, "invisible_in_game %d\n", (h->dwFlag3 & OBJECT_FLAG3_INVISIBLE_IN_GAME) ? 1 : 0);
        std::fprintf(file, "invisible_in_edytor %d\n",
                     (h->dwFlag3 & OBJECT_FLAG3_INVISIBLE_IN_EDITOR) ? 1 : 0);
    }
}

void WriteRecordKeys(FILE* file, HOBJECT h) {
    std::fprintf(file, "pesel %u %u %u\n", h->PESEL[0], h->PESEL[1], h->PESEL[2]);
    std::fprintf(file, "container_pesel %u %u %u\n", h->ContainerPESEL[0], h->ContainerPESEL[1],
                 h->ContainerPESEL[2]);
    std::fprintf(file, "ambient_light_idx %d\nfog_idx %d\n", h->iAmbientLightIdx, h->iFogIdx);
    std::fprintf(file, "sector_idx %d\nenv_texture_idx %d\n", h->iSectorIdx, h->iEnvTextureIdx);
    std::fprintf(file, "disappear_range %f\n", h->fDisappearRange);
    // The models are left out here, and the scatter key below is narrower still: a projector gets
    // this line but not that one.
    if (h->dwType == OT_LIGHT || h->dwType == OT_PROJECTOR)
        std::fprintf(file, "ignore_calculating_player_visibility %d\n",
                     h->bIgnoreCalculatingPlayerVisibility);
    if (h->dwType == OT_LIGHT) std::fprintf(file, "light_linear_scatter %d\n", h->bLightLinearScatter);
    bool linked = false;
    char parent[64] = {};
    char socket[64] = {};
    // The flag starts false and both buffers start empty, so nothing is printed unless the call
    // reports a link. The buffer sizes go along to bound the two names.
    EEngine::GetLinkBySocket(h, &linked, parent, sizeof parent, socket, sizeof socket);
    // The 1 is fixed text: an unlinked object has no line at all instead of a line with 0.
    if (linked) std::fprintf(file, "link_by_socket 1 %s %s\n", parent, socket);
    // A null block means the object does not blink, and the key is then left out.
    if (const ELightBlinkParams* blink = h->pLightBlinkParams)
        std::fprintf(file, "blinking1 %d %f %f %f %f %f %f\n", blink->bOn, blink->fLowPower,
                     blink->fLowPowerRandom, blink->fHighPower, blink->fHighPowerRandom, blink->fInterval,
                     blink->fIntervalRandom);
    if (h->pFXName && h->pFXName[0]) std::fprintf(file, "set_fx %s\n", h->pFXName);
}

// The two parameter lines are printed for every object type, whatever the values, since
// WriteObject calls this without a condition. The start node alone is dropped when its name is
// empty.
void WriteBezierMoving(FILE* file, HOBJECT h) {
    EBezierMovingParams params;
    EEngine::GetBezierMovingParams(h, &params);
    if (params.szStartNode[0])
        std::fprintf(file, "bezier_moving_____start_node_name %s\n", params.szStartNode);
    std::fprintf(file, "bezier_moving_____params0 %u %d %f %f %d %d %d\n", params.dwLaps, params.bEnabled,
                 params.dStartPause, params.dLapPause, params.bStartOnLoad, params.bSpare,
                 params.bPassBlockers);
    std::fprintf(file, "bezier_moving_____params1 %d %d\n", params.bKeepOrientation, params.bPlaceOnPath);
}

// Meshes and skinmeshes share this layout under different key names, which the caller supplies.
// Without a sound neither key appears; with one, the variable line still depends on a non-empty
// variable name.
void WriteSound(FILE* file, HOBJECT h, const char* soundKey, const char* variableKey) {
    if (!h->pSound) return;
    std::fprintf(file, "%s %f %s\n", soundKey, h->pSound->fRange, h->pSound->szFileName);
    if (h->pSound->szVariable[0]) std::fprintf(file, "%s %s\n", variableKey, h->pSound->szVariable);
}

void WriteMeshKeys(FILE* file, HOBJECT h) {
    WriteSound(file, h, "sound_for_mesh", "sound_for_mes_ifset");
    std::fprintf(file, "land_mine %d\ngreen_point %d\nred_point %d\n", h->bLandMine, h->bGreenPoint,
                 h->bRedPoint);
    PathGenerationParams path;
    EEngine::GetPathGenerationParams(h, &path);
    std::fprintf(file, "path_generation %u %f %f %f %u\n", path.bEnabled, path.fGridStep, path.fVerticalStep,
                 path.fRadius, path.dwNodeLimit);
    strRigidBodyPhysicsParams physics;
    EEngine::GetRigidBodyParams(h, &physics);
    // The key table decides which lines appear and in what order. Passing the record as bytes lets
    // the same WriteBlockKey serve this struct and the action and death blocks.
    for (const BlockKey& key : RigidBodyKeys())
        WriteBlockKey(file, key, reinterpret_cast<const BYTE*>(&physics));
}

void WriteLightKeys(FILE* file, HOBJECT h) {
    std::fprintf(file, "range %f\npower %f\n", h->fRange, h->fPower2);
    if (h->dwType == OT_LIGHT) {
        // A light's diffuse values sit in vScale, which is also why a scale line for a light would
        // make no sense. The return keeps the EProjector cast below away from lights.
        std::fprintf(file, "diffuse %f %f %f\n", h->vScale.x, h->vScale.y, h->vScale.z);
        return;
    }
    // A projector may have no render object yet. The keys kept in that object are then skipped,
    // while those kept in the record itself are still written.
    const EProjector* projector = static_cast<const EProjector*>(h->Object);
    if (projector) std::fprintf(file, "cone %f\n", projector->fConeDegrees);
    std::fprintf(file, "projector_direction_width %f\nprojector_direction_height %f\n",
                 h->fProjectorDirectionWidth, h->fProjectorDirectionHeight);
    std::fprintf(file, "projector_texture_density_x %f\nprojector_texture_density_y %f\n",
                 h->fProjectorTextureDensityX, h->fProjectorTextureDensityY);
    if (projector) {
        std::fprintf(file, "shadow_map_size %u\n", projector->dwShadowMapSize);
        if (projector->szTexture[0]) std::fprintf(file, "texture_for_projector %s\n", projector->szTexture);
    }
    std::fprintf(file, "surface_distance %f\n", h->fSurfaceDistance);
}

void WriteLightControl(FILE* file, HOBJECT h) {
    ELightControlParams params;
    EEngine::GetLightControlParams(h, &params);
    std::fprintf(file, "object_light_control_params %d %d\n", params.bForceLightControl ? 1 : 0,
                 params.bLightControlFlag2 ? 1 : 0);
    for (int i = 0; i < LIGHT_CONTROL_NAMES; ++i) {
        const char* name = params.aszLightNames[i];
        // A name may fill its array with no terminator, so its length is bounded by the array size
        // and given to the print as a precision. The index is printed too, so gaps survive: names
        // in slots 0 and 2 give lines numbered 0 and 2.
        const int length = static_cast<int>(strnlen(name, sizeof(params.aszLightNames[i])));
        if (length > 0) std::fprintf(file, "object_light_control2_light %d %.*s\n", i, length, name);
    }
}

// An object without its own action or death block is written from a default-constructed one, so
// the tables are applied either way. Both defaults are locals and must outlive the two loops that
// read through the byte pointers.
void WriteBlocks(FILE* file, HOBJECT h) {
    const EActionParams defaultAction;
    const EDeathParams defaultDeath;
    const auto* action = reinterpret_cast<const BYTE*>(h->pActionParams ? h->pActionParams : &defaultAction);
    const auto* death = reinterpret_cast<const BYTE*>(h->pDeathParams ? h->pDeathParams : &defaultDeath);
    for (const BlockKey& key : ActionBlockKeys()) WriteBlockKey(file, key, action);
    for (const BlockKey& key : DeathBlockKeys()) WriteBlockKey(file, key, death);
}

} // namespace

// Both the file and the object must be valid, as neither is tested. The object line has to come
// first, since the keys after it carry no mention of the object they belong to.
void WriteObject(FILE* file, HOBJECT h) {
    std::fprintf(file, "\n");
    WriteObjectLine(file, h);
    WriteRecordKeys(file, h);
    WritePlacement(file, h);
    switch (h->dwType) {
    case OT_MESH:
        WriteMeshKeys(file, h);
        break;
    case OT_SKINMESH:
        WriteSound(file, h, "skinmesh_sound_range_and_filename", "skinmesh_sound_ifset");
        break;
    default:
        WriteLightKeys(file, h);
        break;
    }
    WriteBezierMoving(file, h);
    if (IsModel(h)) WriteLightControl(file, h);
    WriteBlocks(file, h);
}
