// The object calls of EEngine: each looks at the record's type and keeps the record,
// its render object and its bound effect in step.
#include <cstdio>
#include <cstring>

#include "app/Console.h"
#include "app/Helpers.h"
#include "app/Settings.h"
#include "audio/SoundMgr.h"
#include "engine/ActionParams.h"
#include "engine/BezierMgr.h"
#include "engine/DeathParams.h"
#include "engine/Engine.h"
#include "engine/EngineObject.h"
#include "engine/EngineObjectCommon.h"
#include "engine/LightParams.h"
#include "engine/MeshPhysicsParams.h"
#include "game/MainGame.h"
#include "mesh/Mesh.h"
#include "mesh/SkinMesh.h"
#include "physics/CollisionMgr.h"
#include "physics/IntersectSegment.h"
#include "physics/RigidBodySimulation.h"
#include "player/FX.h"
#include "render/Projector.h"
#include "render/SpriteMgr.h"

namespace {

// Effects named on an object start once the level has run this many frames.
constexpr DWORD FX_START_FRAME = 150;
// Shared by the local copy and the heap block in SetObjectFX; the two must stay the same size, as
// one bounds the copy into the other.
constexpr size_t FX_NAME_SIZE = 64;

// Null covers both another type and a mesh that has no render object yet, so callers need a single
// test before using the result. The type has to be checked first because Object carries no type of
// its own.
EMesh* MeshOf(HOBJECT h) {
    return h->dwType == OT_MESH ? static_cast<EMesh*>(h->Object) : nullptr;
}

ESkinMesh* SkinOf(HOBJECT h) {
    return h->dwType == OT_SKINMESH ? static_cast<ESkinMesh*>(h->Object) : nullptr;
}

// Word 0xF0 with value 0x0F and mask 0x3C gives 0xC0 | 0x0C = 0xCC. Value bits outside the mask
// are ignored, and a mask of 0 changes nothing.
DWORD MaskedWord(DWORD word, DWORD value, DWORD mask) {
    return (word & ~mask) | (value & mask);
}

// A light or projector that moved or changed rebuilds its lit list and shadow.
void InvalidateLight(HOBJECT h) {
    h->bLightValid = 0;
    if (EProjector* projector = ProjectorOf(h)) projector->Recalculate();
}

void MoveBoundEffect(HOBJECT h, const D3DXVECTOR3* pos, const ERotation* rotation) {
    if (!h->pFX) return;
    h->pFX->vPos = *pos;
    h->pFX->vRenderPos = *pos;
    if (rotation) h->pFX->Rotation = *rotation;
}

void RemoveBoundEffect(HOBJECT h) {
    if (h->pFX) FX.RemoveFX(h->pFX->dwSlot);
    // Without this, MoveBoundEffect would go on writing into an effect slot that the object has
    // given up.
    h->pFX = nullptr;
}

// One colour channel: the 0..1 value times 255, truncated, low 8 bits.
DWORD ColorByte(float value) {
    const float scaled = value * 255.0f;
    // The negated test also catches NaN, for which both comparisons are false, and keeps the cast
    // below within the range of the integer type.
    if (!(scaled > -1.0e9f && scaled < 1.0e9f)) return 0;
    // Values above 1 wrap instead of saturating: 2.0 becomes 510, or 0x1FE, and leaves 0xFE.
    return static_cast<DWORD>(static_cast<long long>(scaled)) & 0xFF;
}

bool IsShadowMapSize(DWORD size) {
    // Accepts the powers of two from 16 to 2048; 0 or 100, say, matches none of them.
    for (DWORD allowed = 16; allowed <= 2048; allowed *= 2)
        if (size == allowed) return true;
    return false;
}

// A console line made of three texts, printed only while Debug is on.
void PrintDebug(const char* a, const char* b, const char* c = "") {
    if (g_Settings.Debug) Console.Print3(a, b, c);
}

} // namespace

// --- Placement ---

namespace {

// The render side of an object follows its new position, its new rotation, or both (a
// null one is left as it is): meshes and skinned meshes are placed again, lights and
// projectors rebuild their lit lists, sprites move.
void PlaceRenderObject(HOBJECT h, const D3DXVECTOR3* pos, const ERotation* rotation) {
    switch (h->dwType) {
    case OT_MESH:
        // Runs even when the mesh has no render object, so lights and sound still follow the
        // record.
        EngineObject.OnObjectMoved(h);
        if (EMesh* mesh = MeshOf(h)) {
            // Neither call is given the position, so the callers store it in the record before
            // they come here.
            if (rotation) mesh->SetRotation(&rotation->qRotation);
            else mesh->UpdateWorldMatrix();
        }
        break;
    case OT_LIGHT:
    case OT_PROJECTOR:
        InvalidateLight(h);
        break;
    case OT_SKINMESH:
        EngineObject.OnObjectMoved(h);
        // Either pointer may be null here, depending on which of the three setters made the call.
        if (ESkinMesh* skin = SkinOf(h)) skin->SetPlacement(pos, rotation);
        break;
    case OT_SPRITE:
        if (pos) SpriteMgr.SetSpritePosition(h, pos);
        if (rotation) SpriteMgr.SetSpriteTransform(h, rotation);
        break;
    }
}

} // namespace

void EEngine::SetObjectPosition(HOBJECT h, const D3DXVECTOR3* pos, bool keepInitial) {
    if (!h || !pos) return;
    // The record comes first because OnObjectMoved reads vPos for the sound position, the floor
    // trace and the distance tests.
    h->vPos = *pos;
    // Unless the caller asks to keep it, the new place also becomes the object's starting
    // position.
    if (!keepInitial) h->vInitialPos = *pos;
    MoveBoundEffect(h, pos, nullptr);
    PlaceRenderObject(h, pos, nullptr);
}

void EEngine::SetObjectPositionRotation(HOBJECT h, const D3DXVECTOR3* pos, const ERotation* rotation,
                                        bool keepInitial) {
    if (!h || !pos || !rotation) return;
    h->vPos = *pos;
    if (!keepInitial) h->vInitialPos = *pos;
    h->Rotation = *rotation;
    MoveBoundEffect(h, pos, rotation);
    // Both values go down in one call, so the lights are notified and the render object is placed
    // once, where two separate setters would do it twice.
    PlaceRenderObject(h, pos, rotation);
}

void EEngine::SetObjectTransform(HOBJECT h, const ERotation* rotation) {
    if (!h || !rotation) return;
    h->Rotation = *rotation;
    // A rotation alone still reaches OnObjectMoved for meshes and skinned meshes, since turning
    // changes the shadow they throw.
    PlaceRenderObject(h, nullptr, rotation);
}

// Writes nothing for a null handle, an unhandled type, or a mesh or skinned mesh without its
// render object, so callers should give out a value beforehand.
void EEngine::GetObjectPosition(HOBJECT h, D3DXVECTOR3* out) {
    if (!h || !out) return;
    switch (h->dwType) {
    case OT_MESH:
        if (MeshOf(h)) *out = h->vPos;
        break;
    case OT_LIGHT:
    case OT_PROJECTOR:
        *out = h->vPos;
        break;
    case OT_SKINMESH:
        // The skinned mesh holds the current position and the record may lag behind it; reading it
        // here brings vPos up to date as well.
        if (ESkinMesh* skin = SkinOf(h)) *out = h->vPos = skin->m_vPosition;
        break;
    case OT_SPRITE:
        SpriteMgr.GetSpritePosition(h, out);
        h->vPos = *out;
        break;
    }
}

// Has no case for a plain light, so out keeps what the caller put there. Meshes, skinned meshes
// and sprites answer from their render side, projectors from the record.
void EEngine::GetObjectTransform(HOBJECT h, ERotation* out) {
    if (!h || !out) return;
    switch (h->dwType) {
    case OT_MESH:
        if (EMesh* mesh = MeshOf(h)) mesh->GetRotation(out);
        break;
    case OT_PROJECTOR:
        *out = h->Rotation;
        break;
    case OT_SKINMESH:
        if (ESkinMesh* skin = SkinOf(h)) *out = skin->m_Rotation;
        break;
    case OT_SPRITE:
        SpriteMgr.GetSpriteTransform(h, out);
        break;
    }
}

void EEngine::SetObjectScale(HOBJECT h, const D3DXVECTOR3* scale) {
    if (!h || !scale) return;
    // Lights and projectors are left out on purpose of their data: AddLitLight reads a light's
    // vScale as its diffuse colour.
    switch (h->dwType) {
    case OT_MESH:
        SetMeshScale(h, scale);
        break;
    case OT_SKINMESH:
        if (ESkinMesh* skin = SkinOf(h)) skin->SetScale(scale);
        break;
    case OT_SPRITE:
        SpriteMgr.SetSpriteScale(h, scale);
        break;
    }
}

void EEngine::GetObjectScale(HOBJECT h, D3DXVECTOR3* out) {
    if (!h || !out) return;
    switch (h->dwType) {
    case OT_MESH:
        GetMeshScale(h, out);
        break;
    case OT_SKINMESH:
        if (ESkinMesh* skin = SkinOf(h)) *out = skin->m_vScale;
        break;
    case OT_SPRITE:
        SpriteMgr.GetSpriteScale(h, out);
        break;
    }
}

void EEngine::SetMeshScale(HOBJECT h, const D3DXVECTOR3* scale) {
    if (!h || !scale) return;
    if (EMesh* mesh = MeshOf(h)) mesh->SetScale(scale);
}

void EEngine::GetMeshScale(HOBJECT h, D3DXVECTOR3* out) {
    if (!h || !out) return;
    if (EMesh* mesh = MeshOf(h)) mesh->GetScale(out);
}

bool EEngine::GetNodePosition(HOBJECT h, const char* nodeName, D3DXVECTOR3* out) {
    if (!h) return false;
    ESkinMesh* skin = SkinOf(h);
    return skin && skin->GetNodePosition(nodeName, out);
}

void EEngine::UpdateSkinCollisions(HOBJECT h) {
    if (!h) return;
    if (ESkinMesh* skin = SkinOf(h)) skin->UpdateCollisions();
}

// --- Animation ---

namespace {

// The name and loop flag of the last animation set on a skin mesh, or null when the
// call does not apply.
ESkinMesh* NoteAnimation(HOBJECT h, const char* name, bool loop) {
    // On null nothing has been recorded, so szAnimName and bAnimLoop still describe the previous
    // animation.
    if (!h || !name) return nullptr;
    ESkinMesh* skin = SkinOf(h);
    if (!skin) return nullptr;
    // The full-body, upper, lower and face setters share this one name, so the record remembers
    // whichever was called last.
    CopyStr(h->szAnimName, sizeof(h->szAnimName), name);
    h->bAnimLoop = loop;
    return skin;
}

} // namespace

bool EEngine::SetAnim(HOBJECT h, const char* name, bool loop, double blendTime, double speed) {
    if (ESkinMesh* skin = NoteAnimation(h, name, loop)) skin->SetAnimation(name, loop, blendTime, speed);
    // The result is false on both paths and does not tell whether an animation was set.
    return false;
}

bool EEngine::SetAnimChannel1(HOBJECT h, const char* name, bool loop, double blendTime) {
    if (ESkinMesh* skin = NoteAnimation(h, name, loop)) skin->SetAnimUpper(name, loop, blendTime);
    return false;
}

bool EEngine::SetAnimChannel2(HOBJECT h, const char* name, bool loop, double blendTime) {
    if (ESkinMesh* skin = NoteAnimation(h, name, loop)) skin->SetAnimLower(name, loop, blendTime);
    return false;
}

bool EEngine::SetModelAnimFace(HOBJECT h, const char* name, bool loop, double blendTime) {
    if (!h || !name) return false;
    char line[256];
    // A long name is cut to fit the line buffer; the animation itself is still looked up by the
    // full name.
    std::snprintf(line, sizeof(line), "Engine.SetModelAnimFace %s", name);
    Console.Trace(line);
    if (!h->bUsed) {
        Console.Trace("model NOT used!");
        return false;
    }
    if (ESkinMesh* skin = NoteAnimation(h, name, loop)) skin->SetAnimFace(name, loop, blendTime);
    return false;
}

// Anything without a skinned mesh counts as finished, so code that waits for an animation does not
// wait forever on a null or static object.
bool EEngine::IsAnimFinished(HOBJECT h) {
    if (!h) return true;
    ESkinMesh* skin = SkinOf(h);
    return !skin || skin->IsAnimationFinished();
}

// As in IsAnimFinished, an object that cannot be animated answers true; the name is looked up just
// for skinned meshes.
bool EEngine::HasAnimation(HOBJECT h, const char* name) {
    if (!h) return true;
    ESkinMesh* skin = SkinOf(h);
    return !skin || skin->HasAnimation(name, false);
}

// --- Flag words ---

void EEngine::SetObjectFlags(HOBJECT h, DWORD value, DWORD mask) {
    if (!h) return;
    // The old word is needed twice: to report real changes to CollisionMgr and to spot the
    // collidable bit going from 0 to 1.
    const DWORD old = h->dwFlags;
    h->dwFlags = MaskedWord(old, value, mask);
    if (h->dwFlags != old) CollisionMgr.NoteFlagsChanged(h);
    // Derived from the record, so it has to follow the write to dwFlags; the light selection and
    // the mesh constants read it instead of testing the flags.
    h->bShown = IsDrawable(*h) ? 1 : 0;
    const bool becameCollidable = !(old & OBJECT_FLAG_COLLIDABLE) && (h->dwFlags & OBJECT_FLAG_COLLIDABLE);
    EMesh* mesh = MeshOf(h);
    // A new world matrix brings the segment-query tables up to date with the flags too.
    const bool tablesUpdated = mesh && becameCollidable && mesh->m_hObject == h;
    if (mesh && becameCollidable) mesh->UpdateWorldMatrix();
    if (h->dwType == OT_SPRITE) SpriteMgr.SetSpriteFlags(h, h->dwFlags);
    // Skipped when the matrix update above has done the work. A mesh whose m_hObject is another
    // record does not count, and h is then updated here.
    if (!tablesUpdated) IntersectSegment.UpdateEngineObject(h);
}

void EEngine::GetObjectFlags(HOBJECT h, DWORD* out) {
    if (h && out) *out = h->dwFlags;
}

void EEngine::SetObjectFlag2(HOBJECT h, DWORD value, DWORD mask) {
    if (!h) return;
    const DWORD old = h->dwFlag2;
    h->dwFlag2 = MaskedWord(old, value, mask);
    if (h->dwFlag2 != old) CollisionMgr.NoteFlagsChanged(h);
    if (h->dwType == OT_SPRITE) SpriteMgr.SetSpriteFlag2(h, h->dwFlag2);
    // Runs even if the word did not change. The light list is not rebuilt here, so a new
    // FLAG2_FLOOR_LIGHTS takes effect at the next refresh or shown move.
    IntersectSegment.UpdateEngineObject(h);
}

void EEngine::GetObjectFlag2(HOBJECT h, DWORD* out) {
    if (h && out) *out = h->dwFlag2;
}

void EEngine::SetObjectFlag3(HOBJECT h, DWORD value, DWORD mask) {
    // Nothing else is told about this word; code that depends on it sees the change when it next
    // reads the record.
    if (h) h->dwFlag3 = MaskedWord(h->dwFlag3, value, mask);
}

void EEngine::GetObjectFlag3(HOBJECT h, DWORD* out) {
    if (h && out) *out = h->dwFlag3;
}

void EEngine::SetDisappearRange(HOBJECT h, float range) {
    if (h) h->fDisappearRange = range;
}

void EEngine::GetDisappearRange(HOBJECT h, float* out) {
    if (h && out) *out = h->fDisappearRange;
}

// --- Lights, projectors and sprites ---

void EEngine::SetLightRange(HOBJECT h, float range) {
    if (!h || !engine_object::IsLightType(h)) return;
    // Stored before InvalidateLight, which recalculates a projector at once and should find the
    // new range.
    h->fRange = range;
    InvalidateLight(h);
}

void EEngine::SetProjectorCone(HOBJECT h, float angle) {
    if (!h || !engine_object::IsLightType(h)) return;
    h->fCone = angle;
    InvalidateLight(h);
}

void EEngine::SetProjectorAngle(HOBJECT h, float angle) {
    if (!h) return;
    // Unlike SetProjectorCone, this leaves the record alone when there is no projector object, and
    // does not clear bLightValid.
    if (EProjector* projector = ProjectorOf(h)) {
        h->fCone = angle;
        projector->Recalculate();
    }
}

void EEngine::SetProjectorTexture(HOBJECT h, const char* fileName) {
    if (!h || !fileName) return;
    if (EProjector* projector = ProjectorOf(h)) projector->SetTexture(fileName);
}

void EEngine::SetProjectorShadowMapSize(HOBJECT h, DWORD size) {
    // An unsupported size is ignored without a message and the projector keeps its old one.
    if (!h || !IsShadowMapSize(size)) return;
    if (EProjector* projector = ProjectorOf(h)) projector->dwShadowMapSize = size;
}

void EEngine::SetLightBlinkParams(HOBJECT h, const ELightBlinkParams* params) {
    if (!h || !h->bUsed) return;
    // The old block is freed before the new one is copied, so params must not point to the
    // record's own block. Null removes the blinking, while a block with bOn 0 is kept and
    // UpdateLightBlink skips it.
    delete h->pLightBlinkParams;
    h->pLightBlinkParams = params ? new ELightBlinkParams(*params) : nullptr;
}

void EEngine::SetSpriteColor(HOBJECT h, DWORD color) {
    if (h && h->dwType == OT_SPRITE) SpriteMgr.SetSpriteColor(h, color);
}

void EEngine::GetSpriteColor(HOBJECT h, DWORD* out) {
    if (h && out && h->dwType == OT_SPRITE) SpriteMgr.GetSpriteColor(h, out);
}

void EEngine::SetSpriteColorF(HOBJECT h, float alpha, float red, float green, float blue) {
    // Packs alpha in the top byte, then red, green and blue: 1, 0.5, 0, 1 gives 0xFF7F00FF. Each
    // channel is already cut to 8 bits and cannot spill into its neighbour.
    SetSpriteColor(h,
                   ColorByte(alpha) << 24 | ColorByte(red) << 16 | ColorByte(green) << 8 | ColorByte(blue));
}

// --- Sound, effect and path values ---

void EEngine::SetObjectSound(HOBJECT h, const char* fileName, float range, const char* variable) {
    if (!h) return;
    // The old sound goes first in every case, so a null or empty file name simply removes it. The
    // texts passed in must not belong to that old block.
    if (strObjectSound* sound = h->pSound) {
        if (sound->hSound) {
            SoundMgr.Stop(sound->hSound);
            SoundMgr.DeleteSound(sound->hSound);
        }
        delete sound;
        h->pSound = nullptr;
    }
    if (!fileName || !fileName[0]) return;
    // Only the description is stored here; playback is not started.
    strObjectSound* sound = new strObjectSound{};
    CopyStr(sound->szFileName, sizeof(sound->szFileName), fileName);
    sound->fRange = range;
    CopyStr(sound->szVariable, sizeof(sound->szVariable), variable);
    h->pSound = sound;
}

void EEngine::GetObjectSound(HOBJECT h, char* fileName, size_t fileNameSize, float* range, char* variable,
                             size_t variableSize) {
    if (!h) return;
    // An object without a sound yields empty texts and range 0. Each output may be null when the
    // caller does not want it.
    const strObjectSound* sound = h->pSound;
    if (fileName) CopyStr(fileName, fileNameSize, sound ? sound->szFileName : "");
    if (range) *range = sound ? sound->fRange : 0.0f;
    if (variable) CopyStr(variable, variableSize, sound ? sound->szVariable : "");
}

void EEngine::SetObjectFX(HOBJECT h, const char* name) {
    if (!h) return;
    if (!name || !name[0]) {
        delete[] h->pFXName;
        h->pFXName = nullptr;
        RemoveBoundEffect(h);
        return;
    }
    char copy[FX_NAME_SIZE]; // the name may be the record's own block
    CopyStr(copy, sizeof(copy), name);
    // The block is allocated once and reused for later names; it is freed when the name is
    // cleared.
    if (!h->pFXName) h->pFXName = new char[FX_NAME_SIZE];
    CopyStr(h->pFXName, FX_NAME_SIZE, copy);
    // The old effect has to go before pFX is overwritten, or its slot would stay taken with
    // nothing pointing to it.
    RemoveBoundEffect(h);
    // At frame 100, for example, the name alone is stored and pFX stays null; from frame 150 on
    // the effect starts at once.
    if (MainGame.dwLevelFrameCounter >= FX_START_FRAME)
        h->pFX = FX.AddFXByName(h->pFXName, &h->vPos, nullptr);
}

void EEngine::GetObjectFX(HOBJECT h, char* name, size_t size) {
    if (h && name) CopyStr(name, size, h->pFXName ? h->pFXName : "");
}

void EEngine::SetPathGenerationParams(HOBJECT h, const PathGenerationParams* params) {
    if (!h) return;
    if (EMesh* mesh = MeshOf(h)) mesh->SetPathGenerationParams(params);
}

void EEngine::GetPathGenerationParams(HOBJECT h, PathGenerationParams* out) {
    if (!h) return;
    if (EMesh* mesh = MeshOf(h)) mesh->GetPathGenerationParams(out);
}

// --- Physics ---

void EEngine::SetRigidBodyParams(HOBJECT h, const strRigidBodyPhysicsParams* params) {
    if (!h) return;
    if (EMesh* mesh = MeshOf(h)) mesh->SetPhysicsParams(params);
}

void EEngine::GetRigidBodyParams(HOBJECT h, strRigidBodyPhysicsParams* out) {
    if (!h) return;
    if (EMesh* mesh = MeshOf(h)) mesh->GetPhysicsParams(out);
}

void EEngine::RemovePhysics(HOBJECT h) {
    // A missing body is a plain return, so repeated calls do no harm and CreatePhysics can call
    // this unconditionally.
    if (!h || h->dwType != OT_MESH || !h->pRigidBody) return;
    RigidBodySimulation.RemovePhysics(h->pRigidBody);
    h->pRigidBody = nullptr;
}

void EEngine::CreatePhysics(HOBJECT h, bool useDefaults) {
    if (!h || h->dwType != OT_MESH) return;
    // pRigidBody is overwritten below, so an existing body must be removed while the pointer to it
    // is still known.
    RemovePhysics(h);
    // An object with bWorldObject 0 gets the default block even if the caller passes false, and
    // the block replaces the mesh's earlier parameters.
    if (useDefaults || !h->bWorldObject) {
        strRigidBodyPhysicsParams params;
        // The result is a box with the struct's defaults, mass 8 and friction 1, which does not
        // collide with the hero.
        params.iBodyKind = 1;
        params.bCollideWithHero = 0;
        SetRigidBodyParams(h, &params);
    }
    h->pRigidBody = RigidBodySimulation.AddPhysics(h);
}

void EEngine::PutForceToObject(HOBJECT h, const D3DXVECTOR3* force, bool useDefaults) {
    if (!h || !force || !h->bUsed || h->dwType != OT_MESH) return;
    // An existing body is kept as it is, so useDefaults matters just when the push is what creates
    // the body.
    if (!h->pRigidBody) CreatePhysics(h, useDefaults);
    // Creation can fail to give a body, so the pointer is tested again before the impulse.
    if (!h->pRigidBody) {
        PrintDebug("PutForceToObject: ", h->szName, " nie ma fizyki!");
        return;
    }
    PrintDebug("PutForceToObject ", h->szName);
    const EMesh* mesh = MeshOf(h);
    // The push acts above the object's position by half the mesh radius: 20 units for a radius of
    // 40, or a fixed 16 without a render object.
    const double raise = mesh ? mesh->fRadius * 0.5 : 16.0;
    const double point[3] = {h->vPos.x, h->vPos.y + raise, h->vPos.z};
    const double impulse[3] = {force->x, force->y, force->z};
    RigidBodySimulation.ApplyImpulseD(h, point, impulse);
}

// --- Bezier moving ---

void EEngine::SetBezierMovingParams(HOBJECT h, const EBezierMovingParams* params) {
    // Stores the settings without starting anything; StartBezierMoving reads them.
    if (h && params) h->BezierMovingParams = *params;
}

void EEngine::GetBezierMovingParams(HOBJECT h, EBezierMovingParams* out) {
    if (h && out) *out = h->BezierMovingParams;
}

void EEngine::StartBezierMoving(HOBJECT h) {
    if (!h || !h->BezierMovingParams.bEnabled) return;
    EBezierMovingState& state = h->BezierMovingState;
    // Comes before the node lookup, so a missing start node also ends any earlier movement instead
    // of leaving it half set up.
    state.Reset();
    BezierNode* node = BezierMgr.FindNode(h->BezierMovingParams.szStartNode);
    if (!node) {
        Console.Print("ERROR with Bezier Moving: Start node doesn't exist!");
        Console.Printf("object name: %s", h->szName);
        Console.Printf("bad node name: %s", h->BezierMovingParams.szStartNode);
        return;
    }
    ERotation current;
    GetObjectTransform(h, &current);
    // Keeps the rotation the object has at the start as the base for the movement.
    state.qBase = current.qRotation;
    state.bMoving = 1;
    state.pStartNode = state.pNode = node;
    state.bStopAtBlockers = h->BezierMovingParams.bPassBlockers ? 0 : 1;
    // Comes last, when the state is complete; an action that changes this object's movement is
    // then not overwritten by the setup.
    BezierMgr.RunNodeActions(h, node);
}

void EEngine::StopBezierMoving(HOBJECT h) {
    // Clears just the moving flag; the node and base rotation stay until the next start resets
    // them.
    if (h) h->BezierMovingState.bMoving = 0;
}

bool EEngine::IsBezierMoving(HOBJECT h) {
    return h && h->BezierMovingState.bMoving;
}

void EEngine::SlowDownBezierMoving(HOBJECT h, double seconds) {
    if (!h) return;
    // Sets the mode and ramp time without touching bMoving. Call it after StartBezierMoving, which
    // resets the same state.
    h->BezierMovingState.dwSpeedMode = BEZIER_SPEED_SLOWING_DOWN;
    h->BezierMovingState.dRampTime = seconds;
}

void EEngine::SpeedUpBezierMoving(HOBJECT h, double seconds) {
    if (!h) return;
    h->BezierMovingState.dwSpeedMode = BEZIER_SPEED_SPEEDING_UP;
    h->BezierMovingState.dRampTime = seconds;
}

void EEngine::SetBezierMovingRunning(HOBJECT h, bool running) {
    // Overrides what StartBezierMoving took from bPassBlockers, and lasts until the next start
    // sets it again.
    if (h) h->BezierMovingState.bStopAtBlockers = running ? 0 : 1;
}

// --- Blocks ---

namespace {

// Stores a copy of block in *owned, allocating it on first use; a block that is not
// active frees the record's copy instead.
template <class Block> void StoreBlock(Block*& owned, const Block* block, bool active) {
    if (!active) {
        delete owned;
        // A null pointer is how the record says it has no block, and it keeps a later call from
        // deleting twice.
        owned = nullptr;
        return;
    }
    // An existing block is overwritten in place, so passing the record's own active block is
    // harmless.
    if (!owned) owned = new Block;
    *owned = *block;
}

template <class Block> void CopyBlockOrDefault(const Block* owned, Block* out) {
    *out = owned ? *owned : Block();
}

} // namespace

void EEngine::SetActionParams(HOBJECT h, const EActionParams* params) {
    // Null params change nothing; to remove the block, pass one with bEnabled 0.
    if (h && params) StoreBlock(h->pActionParams, params, params->bEnabled != 0);
}

void EEngine::GetActionParams(HOBJECT h, EActionParams* out) {
    if (h && out) CopyBlockOrDefault(h->pActionParams, out);
}

void EEngine::SetDeathParams(HOBJECT h, const EDeathParams* params) {
    if (!h || !params) return;
    StoreBlock(h->pDeathParams, params, params->bActive != 0);
    // Reads the stored copy, which is null after an inactive block, so fHP is then left alone.
    // Setting an active block again resets the hit points to its value.
    if (h->pDeathParams) h->fHP = h->pDeathParams->fHP;
}

void EEngine::GetDeathParams(HOBJECT h, EDeathParams* out) {
    if (h && out) CopyBlockOrDefault(h->pDeathParams, out);
}

void EEngine::SetLightControlParams(HOBJECT h, const ELightControlParams* params) {
    if (!h || !params || engine_object::IsLightType(h)) return;
    // Stores the names alone; pLights changes when RefreshObjectLights next resolves them.
    StoreBlock(h->pLightControlParams, params, params->bForceLightControl != 0);
}

void EEngine::GetLightControlParams(HOBJECT h, ELightControlParams* out) {
    if (h && out) CopyBlockOrDefault(h->pLightControlParams, out);
}

void EEngine::RunObjectAction(HOBJECT h, bool byPlayer) {
    if (h) EngineObject.RunAction(h, byPlayer);
}

void EEngine::RunActionOn(const char* objectName, bool byPlayer) {
    // An empty name means there is no target and returns without a console line, unlike a name
    // that is not found.
    if (!objectName || !objectName[0]) return;
    HOBJECT h = Engine.FindObject(objectName, true);
    if (!h) {
        PrintDebug("EEngine chce akcje, ale nie znaleziono obiektu ", objectName);
        return;
    }
    PrintDebug("EEngine: Odpalam akcje na ", objectName);
    EngineObject.RunAction(h, byPlayer);
}
