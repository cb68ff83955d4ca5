// The engine's section of saved games: every world object's record, placement and
// blocks. Loading brings the objects of the freshly loaded world back to their saved
// state, matched by PESEL; saved objects the world does not hold are created, world
// objects the save does not hold are deleted. docs/save-format.md gives the layout.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "app/Console.h"
#include "app/Helpers.h"
#include "app/SaveStream.h"
#include "engine/Angles.h"
#include "engine/ActionParams.h"
#include "engine/BezierMgr.h"
#include "engine/BlockKeys.h"
#include "engine/DeathParams.h"
#include "engine/Engine.h"
#include "engine/EngineObject.h"
#include "engine/Env.h"
#include "engine/LightParams.h"
#include "engine/MeshPhysicsParams.h"
#include "engine/ObjectRecordIO.h"
#include "mesh/Mesh.h"
#include "mesh/SkinMesh.h"
#include "physics/IntersectSegment.h"
#include "physics/RigidBodySimulation.h"

namespace {

constexpr DWORD FX_NAME_SAVED_SIZE = 64;
constexpr DWORD ALL_BITS = 0xFFFFFFFF;

// The head of one object entry: the record copy and the placement saved beside it.
struct SavedEntry {
    EObjectRecord record{}; // pointers and handles null
    std::int32_t nodeNr = -1;
    ERotation rotation;
    D3DXVECTOR3 scale = D3DXVECTOR3(1.0f, 1.0f, 1.0f);
};

// --- Writing ---

void WriteFlagged(FILE* file, const void* block, DWORD size) {
    WriteBool(file, block != nullptr);
    if (block) WriteBytes(file, block, size);
}

void SaveEffectName(FILE* file, HOBJECT h) {
    WriteBool(file, h->pFXName != nullptr);
    if (!h->pFXName) return;
    char name[FX_NAME_SAVED_SIZE] = {};
    CopyStr(name, sizeof name, h->pFXName);
    WriteBytes(file, name, sizeof name);
}

void SaveMeshPhysics(FILE* file, HOBJECT h) {
    strRigidBodyPhysicsParams params; // defaults for a mesh without its model
    EEngine::GetRigidBodyParams(h, &params);
    WriteBytes(file, &params, sizeof params);
    RigidBodySimulation.SaveGame(h, file);
}

void SaveSkinState(FILE* file, HOBJECT h) {
    const ESkinMesh fresh; // the state of a record without its instance
    const ESkinMesh* skin = h->Object ? static_cast<const ESkinMesh*>(h->Object) : &fresh;
    skin->SaveState(file);
}

void SaveObject(FILE* file, HOBJECT h) {
    WriteBool(file, true);
    WriteObjectRecord(file, h);
    WriteInt(file, EBezierMgr::SavedNodeNr(h));
    ERotation rotation = h->Rotation;
    EEngine::GetObjectTransform(h, &rotation);
    WriteTransform(file, &rotation);
    D3DXVECTOR3 scale(1.0f, 1.0f, 1.0f);
    EEngine::GetObjectScale(h, &scale);
    WriteVector(file, &scale);
    WriteFlagged(file, h->pLightBlinkParams, sizeof(ELightBlinkParams));
    WriteBool(file, h->pSound != nullptr);
    if (h->pSound) WriteObjectSound(file, h->pSound);
    SaveEffectName(file, h);
    WriteFlagged(file, h->pActionParams, sizeof(EActionParams));
    WriteFlagged(file, h->pDeathParams, sizeof(EDeathParams));
    if (h->dwType == OT_MESH) SaveMeshPhysics(file, h);
    WriteFlagged(file, h->pLightControlParams, sizeof(ELightControlParams));
    if (h->dwType == OT_SKINMESH) SaveSkinState(file, h);
}

// --- Reading one entry ---

bool ReadEntryHead(FILE* file, SavedEntry* entry) {
    bool read = ReadObjectRecord(file, &entry->record);
    read = ReadInt(file, &entry->nodeNr) && read;
    read = ReadTransform(file, &entry->rotation) && read;
    return ReadVector(file, &entry->scale) && read;
}

// A flag and, when it is set, the block; true when the block was read.
bool ReadFlagged(FILE* file, void* block, DWORD size) {
    bool present = false;
    ReadBool(file, &present);
    return present && ReadBytes(file, block, size);
}

// The reads below take their item from the file and apply it to h; with h null they
// only read, so that an entry without an object keeps the stream in step.

void LoadBlink(FILE* file, HOBJECT h, const EObjectRecord& saved) {
    ELightBlinkParams params;
    const bool present = ReadFlagged(file, &params, sizeof params);
    if (!h) return;
    EEngine::SetLightBlinkParams(h, present ? &params : nullptr);
    h->bBlinkState = saved.bBlinkState;
    h->fBlinkTimer = saved.fBlinkTimer;
}

// A sound removed before saving is also removed from the world file's object.
void LoadSound(FILE* file, HOBJECT h) {
    bool present = false;
    ReadBool(file, &present);
    strObjectSound sound{};
    if (present) present = ReadObjectSound(file, &sound);
    if (h) EEngine::SetObjectSound(h, present ? sound.szFileName : nullptr, sound.fRange, sound.szVariable);
}

// Likewise an effect removed before saving (a death removes its object's effect).
void LoadEffect(FILE* file, HOBJECT h) {
    char name[FX_NAME_SAVED_SIZE] = {};
    const bool present = ReadFlagged(file, name, sizeof name);
    name[sizeof name - 1] = '\0';
    if (h) EEngine::SetObjectFX(h, present ? name : nullptr);
}

void LoadAction(FILE* file, HOBJECT h) {
    EActionParams params;
    if (!ReadFlagged(file, &params, sizeof params) || !h) return;
    TerminateBlockTexts(ActionBlockKeys(), reinterpret_cast<BYTE*>(&params));
    EEngine::SetActionParams(h, &params);
}

void LoadDeath(FILE* file, HOBJECT h, const EObjectRecord& saved) {
    EDeathParams params;
    if (!ReadFlagged(file, &params, sizeof params) || !h) return;
    TerminateBlockTexts(DeathBlockKeys(), reinterpret_cast<BYTE*>(&params));
    EEngine::SetDeathParams(h, &params);
    h->fHP = saved.fHP; // setting the block restarts the hit points; the damage taken stays
}

void TerminatePhysicsTexts(strRigidBodyPhysicsParams* params) {
    TerminateBlockTexts(RigidBodyKeys(), reinterpret_cast<BYTE*>(params));
    for (auto& name : params->aszCollisionSounds) name[sizeof name - 1] = '\0';
}

// A door stands at its saved opening angle from its base orientation.
void TurnDoor(HOBJECT h) {
    ERotation orientation = h->Rotation2;
    const D3DXVECTOR3 down(0.0f, -1.0f, 0.0f);
    orientation.RotateAxisAngle(&down, h->fDoorAngle * DEGREES_TO_RADIANS);
    EEngine::SetObjectTransform(h, &orientation);
}

void LoadMeshPhysics(FILE* file, HOBJECT h) {
    strRigidBodyPhysicsParams params;
    ReadBytes(file, &params, sizeof params);
    if (!h) {
        ERigidBodySimulation::SkipGame(file);
        return;
    }
    TerminatePhysicsTexts(&params);
    EEngine::RemovePhysics(h);
    h->pRigidBody2 = nullptr;
    EMesh* mesh = static_cast<EMesh*>(h->Object);
    if (mesh) {
        mesh->SetPhysicsParams(&params);
        h->pRigidBody = RigidBodySimulation.AddPhysics(h);
    } else {
        Console.Print("Engine.Load: OT_MESH nie ma h->Object");
    }
    RigidBodySimulation.LoadGame(h, file);
    if (h->pActionParams && h->pActionParams->bDoor) TurnDoor(h);
    if (mesh) mesh->UpdateWorldMatrix();
}

void LoadLightControl(FILE* file, HOBJECT h) {
    ELightControlParams params;
    if (!ReadFlagged(file, &params, sizeof params) || !h) return;
    for (auto& name : params.aszLightNames) name[sizeof name - 1] = '\0';
    EEngine::SetLightControlParams(h, &params);
    h->bLightsSet = 0;
    EngineObject.RefreshObjectLights(h);
}

void LoadSkinState(FILE* file, HOBJECT h, const EObjectRecord& saved) {
    ESkinMesh* skin = h ? static_cast<ESkinMesh*>(h->Object) : nullptr;
    if (h) EEngine::SetAnim(h, saved.szAnimName, saved.bAnimLoop, 0.0, 1.0);
    if (skin)
        skin->LoadState(file);
    else
        ESkinMesh::SkipState(file);
}

// Items after the entry's head: by their flags, and the model blocks by the saved type.
void LoadEntryItems(FILE* file, HOBJECT h, const EObjectRecord& saved) {
    LoadBlink(file, h, saved);
    LoadSound(file, h);
    LoadEffect(file, h);
    LoadAction(file, h);
    LoadDeath(file, h, saved);
    if (saved.dwType == OT_MESH) LoadMeshPhysics(file, h);
    LoadLightControl(file, h);
    if (h) EEngine::LinkBySocket(h, saved.bLinked != 0, saved.szLinkParent, saved.szLinkSocket);
    if (saved.dwType == OT_SKINMESH) LoadSkinState(file, h, saved);
}

// --- Matching the saved objects ---

// A saved object the world does not hold, made again from its saved description.
HOBJECT RecreateSavedObject(const SavedEntry& entry) {
    const EObjectRecord& saved = entry.record;
    EObjectDesc desc;
    desc.dwType = saved.dwType;
    desc.dwFlags = saved.dwFlags;
    desc.dwFlag2 = saved.dwFlag2;
    desc.dwFlag3 = saved.dwFlag3;
    desc.fRange = saved.fRange;
    desc.fDisappearRange = saved.fDisappearRange;
    desc.vPos = saved.vPos;
    desc.Rotation = entry.rotation;
    desc.vScale = entry.scale;
    const bool fits = CopyStr(desc.szFileName, sizeof desc.szFileName, saved.szFileName);
    if (!fits) Console.Print("AddObject FileName>126");
    HOBJECT h = fits ? Engine.AddObject(&desc) : nullptr;
    if (!h) {
        Console.Print2("Load: Nie powiodlo sie dodanie obiektu ", saved.szFileName);
        return nullptr;
    }
    h->bWorldObject = 1;
    std::memcpy(h->PESEL, saved.PESEL, sizeof h->PESEL);
    h->bLoaded = 1;
    return h;
}

HOBJECT MatchSavedObject(const SavedEntry& entry) {
    const EObjectRecord& saved = entry.record;
    HOBJECT h = Engine.FindObjectByPesel(saved.PESEL);
    if (!h) return RecreateSavedObject(entry);
    if (h->dwType != saved.dwType) {
        Console.Printf("ERROR in EngineSave.cpp: saved object \"%s\" is of type %u, the live one of type %u",
                       saved.szName, saved.dwType, h->dwType);
        return nullptr;
    }
    if (h->bLoaded) Console.Printf("Juz jest obiekt PESEL! \"%s\"", saved.szName);
    h->bLoaded = 1;
    return h;
}

// --- Restoring the record ---

// Ambient and fog slots are clamped as the world file's keys are.
INT EnvSlot(INT index) {
    return static_cast<INT>(std::min(static_cast<DWORD>(index), static_cast<DWORD>(Env::kFogSlots - 1)));
}

// Copies the listed members of the saved record onto the live object as they stand.
template <auto... Members> void CopyMembers(HOBJECT h, const EObjectRecord& s) {
    ((h->*Members = s.*Members), ...);
}

using R = EObjectRecord;

void RestoreDisplayState(HOBJECT h, const EObjectRecord& s) {
    CopyMembers<&R::bBlocked, &R::bSectorHidden, &R::bStickMarkerOff, &R::bLightFlag, &R::bRedPoint,
                &R::bGreenPoint, &R::bPrevShown, &R::vPrevPos>(h, s);
    h->fBlockerRetestTime = 0.0f;
    h->iAmbientLightIdx = EnvSlot(s.iAmbientLightIdx);
    h->iFogIdx = EnvSlot(s.iFogIdx);
    CopyStr(h->szName, sizeof h->szName, s.szName);
}

// The action's run-time state (the time since its last run starts again) and the
// respawner's count, so that a loaded respawner does not start over.
void RestoreActionState(HOBJECT h, const EObjectRecord& s) {
    CopyMembers<&R::fMotionTime, &R::bInProgress, &R::bAtDestination, &R::bHasRun, &R::vMotionOffset,
                &R::fMotionDistance, &R::fDoorTargetAngle, &R::fDoorAngle, &R::fKnobAngle, &R::bKnobPhase,
                &R::fDoorOpenTime, &R::bGiveActionPending, &R::fGiveActionTimer, &R::bCameraForced,
                &R::bTurretOn, &R::fTurretTimer, &R::iShotsFired, &R::iShotsToFire, &R::iRespawnsDone,
                &R::fRespawnTimer>(h, s);
    std::memcpy(h->afTurnAngles, s.afTurnAngles, sizeof h->afTurnAngles);
}

void RestoreLightState(HOBJECT h, const EObjectRecord& s) {
    CopyMembers<&R::fRange, &R::fCone, &R::fSurfaceDistance, &R::fLightState, &R::vScale>(h, s);
    h->fPower = h->fPower2 = s.fPower;
    h->bLightValid = 0;
    h->bLightsSet = 0;
}

void RestorePlacement(HOBJECT h, const EObjectRecord& s) {
    CopyMembers<&R::dwFlags, &R::dwFlag2, &R::dwFlag3, &R::vInitialPos, &R::vPos, &R::vSavedState1,
                &R::vSavedState2, &R::Rotation, &R::Rotation2, &R::bUseSocketRotation>(h, s);
    CopyStr(h->szFileName, sizeof h->szFileName, s.szFileName);
}

void RestoreLifeState(HOBJECT h, const EObjectRecord& s) {
    CopyMembers<&R::bCopyState, &R::vCopyState, &R::fCopyState1, &R::fCopyState2, &R::bCopyState2,
                &R::bCopyState3, &R::bCopyState4, &R::fDisappearRange, &R::fHP, &R::fDeathCountdown,
                &R::bMineTriggered, &R::bDead, &R::fDeadState1, &R::fDeadState2, &R::bDeadState,
                &R::vDeadState, &R::bLandMine, &R::vLaserStart, &R::vLaserEnd>(h, s);
    h->dwLaserBeam = NO_LASER_BEAM;
}

// The record's saved state; the object keeps the world file's bezier settings, and its
// ride finds its nodes again by the saved start node name and node number.
void RestoreRecord(HOBJECT h, const SavedEntry& entry) {
    const EObjectRecord& s = entry.record;
    EEngine::SetObjectFlags(h, s.dwFlags, ALL_BITS);
    EEngine::SetObjectFlag2(h, s.dwFlag2, ALL_BITS);
    RestoreDisplayState(h, s);
    RestoreActionState(h, s);
    RestoreLightState(h, s);
    RestorePlacement(h, s);
    RestoreLifeState(h, s);
    h->BezierMovingState = s.BezierMovingState;
    BezierMgr.RestoreRiderNodes(h, &s.BezierMovingParams, entry.nodeNr);
}

// --- The whole section ---

// Reads the section through without changing anything: true when every entry and the
// closing name are there. The file is put back where it was.
bool SectionIsWhole(FILE* file) {
    const off_t start = ftello(file);
    const DWORD counted = g_dwSaveBytesRead;
    const bool damagedBefore = g_bSaveReadError;
    g_bSaveReadError = false;
    const bool whole = EEngine::SkipSavedSection(file) && start >= 0 && fseeko(file, start, SEEK_SET) == 0;
    g_bSaveReadError = damagedBefore || !whole;
    g_dwSaveBytesRead = counted;
    return whole;
}

} // namespace

bool EEngine::SkipSavedSection(FILE* file) {
    const bool damagedBefore = g_bSaveReadError;
    g_bSaveReadError = false;
    SavedEntry entry;
    bool more = false;
    while (!g_bSaveReadError && ReadBool(file, &more) && more) {
        ReadEntryHead(file, &entry);
        LoadEntryItems(file, nullptr, entry.record);
    }
    char name[OBJECT_NAME_SIZE];
    ReadString(file, name);
    const bool whole = !g_bSaveReadError;
    g_bSaveReadError = damagedBefore || !whole;
    return whole;
}

bool EEngine::Save(FILE* file) {
    if (!file) return false;
    for (EObjectRecord& record : m_Objects)
        if (record.bUsed && record.bWorldObject) SaveObject(file, &record);
    WriteBool(file, false);
    WriteString(file, EngineObject.szDirectionTarget);
    return std::ferror(file) == 0;
}

bool EEngine::Load(FILE* file) {
    if (!file) return false;
    if (!SectionIsWhole(file)) {
        Console.Print(
            "ERROR in EngineSave.cpp: the saved game's object section is damaged; no object loaded");
        return false;
    }
    for (EObjectRecord& record : m_Objects) record.bLoaded = 0;
    Console.Trace("Engine load przed petla");
    SavedEntry entry;
    bool more = false;
    while (ReadBool(file, &more) && more) {
        ReadEntryHead(file, &entry);
        HOBJECT h = MatchSavedObject(entry);
        if (h) RestoreRecord(h, entry);
        LoadEntryItems(file, h, entry.record);
        if (h) h->bFloorLightsValid = 0;
    }
    Console.Trace("Engine load przed usunieciem obiektow nie wczytanych z sejwa");
    for (EObjectRecord& record : m_Objects)
        if (record.bUsed && record.bWorldObject && !record.bLoaded) DeleteObject(&record);
    char pointer[OBJECT_NAME_SIZE];
    ReadString(file, pointer);
    EngineObject.SetDirectionPointer(pointer);
    Console.Trace("Przed ResetMeshVisCheckCounter");
    Console.Trace("Przed IntersectSegment.RefreshAllObjects");
    IntersectSegment.RefreshAllObjects();
    Console.Trace("Wychodze z Engine load");
    return true;
}
