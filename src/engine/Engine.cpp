/*
 * Keeps the table of engine objects: it creates them from descriptors, finds them by name or PESEL
 * and deletes them; engine shutdown and screenshots are here too. The table is split into one slot
 * range per kind, with lights and projectors sharing one. Creation takes the lowest free slot of
 * the range, creates and places the matching render object, then registers models for collision.
 * Deletion goes the other way and clears handles kept elsewhere before the slot can be used again.
 * A handle points into the table, so it is good only until its object is deleted.
 */
#include "engine/Engine.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "app/Console.h"
#include "app/D3DMain.h"
#include "app/Debug.h"
#include "app/FontMgr.h"
#include "app/Helpers.h"
#include "app/Mouse.h"
#include "app/Settings.h"
#include "audio/Radio.h"
#include "audio/SoundMgr.h"
#include "engine/ActionParams.h"
#include "engine/BezierCamera.h"
#include "engine/Camera.h"
#include "engine/DeathParams.h"
#include "engine/EngineObject.h"
#include "engine/Env.h"
#include "engine/LightParams.h"
#include "game/Dialogue.h"
#include "mesh/Mesh.h"
#include "mesh/MeshMgr.h"
#include "mesh/SkinMesh.h"
#include "minigames/MiniGameMgr.h"
#include "physics/CollisionMgr.h"
#include "physics/IntersectSegment.h"
#include "physics/RigidBodySimulation.h"
#include "platform/d3dx9/d3dx9image.h"
#include "platform/win/paths.h"
#include "platform/win/random.h"
#include "platform/win/timer.h"
#include "player/FX.h"
#include "player/ItemMgr.h"
#include "render/DepthMgr.h"
#include "render/EffectMgr.h"
#include "render/Projector.h"
#include "render/Renderer.h"
#include "render/SpriteMgr.h"

EEngine Engine;

namespace {

// Longest file name the record accepts without a report; one more is still kept.
constexpr size_t FILE_NAME_REPORTED_ABOVE = 126;

bool IsModel(DWORD type) {
    return type == OT_MESH || type == OT_SKINMESH;
}
bool IsLightType(DWORD type) {
    return type == OT_LIGHT || type == OT_PROJECTOR;
}

// A file name of 128 characters or more does not fit the descriptor: refused.
bool FileNameFits(const char* name) {
    // strnlen stops at the field size, so a text without an end inside the field is refused
    // instead of read past. A null name is refused too, with the same message.
    if (name && strnlen(name, DESC_FILE_NAME_SIZE) < DESC_FILE_NAME_SIZE) return true;
    Console.Print("AddObject FileName>126");
    return false;
}

void RefuseCreation(HOBJECT h, const char* message) {
    Console.Print(h->szFileName);
    Console.Print(message);
}

} // namespace

EEngine::EEngine() {
    for (EObjectRecord& record : m_Objects) ZeroRecord(&record);
    // A mark is one past the highest used slot of its range, so a mark at the start of the range
    // means an empty range.
    m_dwMeshSlotsEnd = MESH_SLOTS_BEGIN;
    m_dwSkinMeshSlotsEnd = SKINMESH_SLOTS_BEGIN;
    m_dwLightSlotsEnd = LIGHT_SLOTS_BEGIN;
    m_dwSpriteSlotsEnd = SPRITE_SLOTS_BEGIN;
    hWnd = nullptr;
    bInitialized = bInputAcquired = bConsoleKeyDown = bScreenshotKeyDown = 0;
    fLastTime = 0.0;
    fFpsTime = fFps = 0.0f;
    dwFpsFrames = dwFrameCounter = 0;
    fFrameTime = 0.0f;
    bQuit = bLevelStarted = bStartWorldPending = 0;
    m_WorldToStart[0] = '\0';
    bWorldLoaded = bScreenshotRequest = bScreenshotEveryFrame = 0;
    TotalObjects = 0;
    szCurrentWorld[0] = szLevelTitle[0] = '\0';
    bScriptedCamera = bCinematicView = bFirstUpdateDone = bStopCutsceneRequest = 0;
    fLevelTime = 0.0f;
    hForceLookFrom = hForceLookAt = nullptr;
    dwForceLookFromSavedFlags = 0;
}

// Gives the slot bounds of a type and pointers to the engine's own mark and first-free index, so a
// caller that writes through them changes the engine's state. Two rules hold between calls: no
// used slot of the range lies at or above the mark, and no free one lies below the first-free
// index. An unknown type gives false and leaves range unset.
bool EEngine::RangeOfType(DWORD type, SlotRange* range) {
    switch (type) {
    case OT_MESH:
        *range = {MESH_SLOTS_BEGIN, SKINMESH_SLOTS_BEGIN, &m_dwMeshSlotsEnd, &m_iMeshFirstFree};
        return true;
    case OT_SKINMESH:
        *range = {SKINMESH_SLOTS_BEGIN, LIGHT_SLOTS_BEGIN, &m_dwSkinMeshSlotsEnd, &m_iSkinMeshFirstFree};
        return true;
    case OT_LIGHT:
    case OT_PROJECTOR:
        *range = {LIGHT_SLOTS_BEGIN, SPRITE_SLOTS_BEGIN, &m_dwLightSlotsEnd, &m_iLightFirstFree};
        return true;
    case OT_SPRITE:
        *range = {SPRITE_SLOTS_BEGIN, MAX_OBJECTS, &m_dwSpriteSlotsEnd, &m_iSpriteFirstFree};
        return true;
    default:
        return false;
    }
}

// Nothing is counted until the render object exists, so a failed creation only has to zero the
// record; the slot then stays free and is tried again by the next call for that range.
HOBJECT EEngine::AddObject(const EObjectDesc* desc) {
    if (!desc) return nullptr;
    Console.Trace("EEngine::AddObject");
    SlotRange range;
    if (!RangeOfType(desc->dwType, &range)) return nullptr;
    int slot = *range.firstFree; // the lowest free slot, as a walk from the start finds
    while (slot < range.end && m_Objects[slot].bUsed) ++slot;
    if (slot == range.end) {
        Console.Print("*** Over Objects Limit!");
        return nullptr;
    }
    if (!FileNameFits(desc->szFileName)) return nullptr;

    HOBJECT h = &m_Objects[slot];
    ZeroRecord(h);
    h->iSlot = slot;
    h->dwLaserBeam = NO_LASER_BEAM;
    CopyStr(h->szFileName, sizeof(h->szFileName), desc->szFileName);
    if (std::strlen(h->szFileName) > FILE_NAME_REPORTED_ABOVE) Console.Print("AddObject FileName>126");
    // The identity by which FindObjectByPesel finds the object when its pointer is of no use, as
    // in saved games. The slot is part of it so that two objects made in the same millisecond with
    // the same random number still differ.
    h->PESEL[0] = timeGetTime();
    h->PESEL[1] = static_cast<DWORD>(qvplat::Rand());
    h->PESEL[2] = static_cast<DWORD>(slot);
    h->dwType = desc->dwType;
    h->bUsed = 1;
    h->fSurfaceDistance = 1.0f;
    h->fPower = h->fPower2 = 2.0f;
    h->fRange = 320.0f;
    h->bWorldObject = 0;
    h->iSlot2 = static_cast<DWORD>(slot);
    h->vScale = D3DXVECTOR3(1.0f, 1.0f, 1.0f);
    h->Rotation2 = desc->Rotation; // the base of doors and turns: never the zero quaternion
    h->BezierMovingParams.Reset();
    h->BezierMovingState.Reset();

    if (!CreateRenderObject(h, desc)) {
        ZeroRecord(h);
        return nullptr;
    }

    h->dwFlags = desc->dwFlags;
    h->dwFlag2 = desc->dwFlag2;
    h->dwFlag3 = desc->dwFlag3;
    h->fDisappearRange = desc->fDisappearRange;
    // From here the slot counts as taken. With slots 0 to 4 of a range used and 2 deleted, the
    // first-free index is 2; the next creation takes 2 and sets 3, and the one after walks past 3
    // and 4 to 5.
    ++TotalObjects;
    *range.firstFree = slot + 1;
    if (*range.mark < static_cast<DWORD>(slot + 1)) *range.mark = static_cast<DWORD>(slot + 1);

    // Comes last so that both registries see the object already placed and with its final flags.
    if (IsModel(h->dwType)) {
        Console.Trace("Before CollisionMgr.AddObject");
        CollisionMgr.AddObject(h);
        IntersectSegment.AddEngineObject(h);
    }
    return h;
}

// Creates and places the render object of a new record; false leaves nothing to undo
// but the record itself.
bool EEngine::CreateRenderObject(HOBJECT h, const EObjectDesc* desc) {
    // Called in each case before the placing calls, so that these run with the descriptor's flags
    // instead of zeros.
    const auto takeFlags = [&] {
        h->dwFlags = desc->dwFlags;
        h->dwFlag2 = desc->dwFlag2;
    };
    switch (h->dwType) {
    case OT_MESH: {
        EMesh* mesh = new EMesh;
        Debug.AddAllocation("EMesh");
        // Both links are made before Create runs, so loading can already reach the record. On
        // failure h->Object is left pointing at the deleted mesh, and the zeroing in AddObject
        // clears it.
        mesh->m_hObject = h;
        h->Object = mesh;
        mesh->Create(h->szFileName);
        if (!mesh->bCreated) {
            delete mesh;
            Debug.RemoveAllocation("EMesh");
            RefuseCreation(h, "Mesh Nie Created!");
            return false;
        }
        h->fRange = mesh->fRadius;
        takeFlags();
        SetObjectPositionRotation(h, &desc->vPos, &desc->Rotation, false);
        SetObjectScale(h, &desc->vScale);
        return true;
    }
    case OT_PROJECTOR: {
        EProjector* projector = new EProjector;
        Debug.AddAllocation("EProjector");
        projector->m_hObject = h;
        h->Object = projector;
        h->fCone = desc->fCone;
        h->fProjectorDirectionWidth = h->fProjectorDirectionHeight = 512.0f;
        h->fProjectorTextureDensityX = h->fProjectorTextureDensityY = 24.0f;
        projector->Create(desc->szFileName[0] ? desc->szFileName : "bialy.tga");
        h->bIsLight = h->bLightFlag = 1;
        if (!projector->bCreated) {
            delete projector;
            Debug.RemoveAllocation("EProjector");
            RefuseCreation(h, "Projector Nie Created!");
            return false;
        }
        takeFlags();
        SetObjectPositionRotation(h, &desc->vPos, &desc->Rotation, false);
        // The finder is given half of fCone, 30 for a cone of 60, and stays with the record until
        // FreeBlocks gives it back.
        h->pLightFinder =
            CollisionMgr.AddProjectorFinder(&desc->vPos, &desc->Rotation, h->fRange, h->fCone * 0.5f);
        return true;
    }
    case OT_SKINMESH: {
        ESkinMesh* skin = new ESkinMesh;
        Debug.AddAllocation("ESkinMesh");
        skin->m_hObject = h;
        h->Object = skin;
        skin->Create(h->szFileName);
        if (!skin->m_bCreated) {
            delete skin;
            Debug.RemoveAllocation("ESkinMesh");
            RefuseCreation(h, "SkinMesh Nie Created!");
            return false;
        }
        h->fRange = skin->m_fRadius;
        takeFlags();
        SetObjectPositionRotation(h, &desc->vPos, &desc->Rotation, false);
        return true;
    }
    case OT_SPRITE:
        SpriteMgr.AddSprite(h, desc);
        if (!h->Object || !h->pSprite) {
            Console.Trace("Engine detects sprite failed!");
            return false;
        }
        takeFlags();
        SetObjectPositionRotation(h, &desc->vPos, &desc->Rotation, false);
        SetObjectScale(h, &desc->vScale);
        return true;
    case OT_LIGHT:
        // A light has no render object, so Object stays null and this case cannot fail.
        h->bIsLight = h->bLightFlag = 1;
        h->fPower = h->fPower2 = desc->fPower;
        h->fRange = desc->fRange;
        takeFlags();
        SetObjectPositionRotation(h, &desc->vPos, &desc->Rotation, false);
        return true;
    default:
        return false;
    }
}

// Takes null and unused slots, so callers need no test of their own. The order matters: dialogue,
// radio, sound and effects are stopped while the blocks that describe them still exist, and the
// record is zeroed last because the steps before it read its dwType and iSlot.
void EEngine::DeleteObject(HOBJECT h) {
    if (!h || !h->bUsed) return;
    char line[256];
    std::snprintf(line, sizeof(line), "Delete object, Type==%i, name==%s", static_cast<int>(h->dwType),
                  h->szFileName);
    Console.Trace(line);

    Dialogue.StopDialogueOfObject(h, 0);
    if (h->pActionParams && h->pActionParams->szRadio[0]) Radio.StopForObject(h);
    SetObjectSound(h, nullptr, 0.0f, nullptr);
    delete h->pLightBlinkParams;
    h->pLightBlinkParams = nullptr;
    if (h->pFX) FX.RemoveFX(h->pFX->dwSlot);
    h->pFX = nullptr;
    if (h->dwType == OT_MESH) RemovePhysics(h);
    FreeBlocks(h);
    UnlinkChildren(h);
    if (h->dwType != OT_SPRITE) {
        CollisionMgr.RemoveObject(h);
        IntersectSegment.RemoveObject(h);
    }
    DestroyRenderObject(h);

    h->fRange = 0.0f;
    h->bUsed = 0;
    ForgetHandle(h);
    LowerMark(h);
    LowerFirstFree(h);
    ZeroRecord(h);
    --TotalObjects;
    Console.Trace("DeleteObject exit");
}

void EEngine::FreeBlocks(HOBJECT h) {
    delete[] h->pPendingLinkParent;
    delete[] h->pPendingLinkSocket;
    h->pPendingLinkParent = h->pPendingLinkSocket = nullptr;
    if (h->pLightFinder) CollisionMgr.ReleaseFinder(h->pLightFinder);
    h->pLightFinder = nullptr;
    delete[] h->pFXName;
    h->pFXName = nullptr;
    delete h->pLightControlParams;
    h->pLightControlParams = nullptr;
    // The mini game is told while the action block still exists; after the delete below there
    // would be no flag left to test.
    if (h->pActionParams && h->pActionParams->bMiniGameOn) MiniGame.OnObjectDeleted(h);
    delete h->pActionParams;
    h->pActionParams = nullptr;
    delete h->pDeathParams;
    h->pDeathParams = nullptr;
}

// Children linked to the object lose their parent; meshes among them are woken so
// that their physics lets them fall.
void EEngine::UnlinkChildren(HOBJECT h) {
    const D3DXVECTOR3 noForce(0.0f, 0.0f, 0.0f);
    for (int i = 0; i < FINDABLE_SLOTS_END; ++i) {
        HOBJECT child = &m_Objects[i];
        if (!child->bUsed || child->hLinkParent != h) continue;
        child->bLinked = 0;
        child->hLinkParent = nullptr;
        if (IsModel(h->dwType)) PutForceToObject(child, &noForce, false);
    }
}

// The casts rest on dwType alone, so it must still be the type CreateRenderObject worked with.
// Lights and projectors also give back their shadow slot here, while h is still a filled record.
void EEngine::DestroyRenderObject(HOBJECT h) {
    switch (h->dwType) {
    case OT_MESH:
        if (EMesh* mesh = static_cast<EMesh*>(h->Object)) {
            mesh->Destroy();
            delete mesh;
            Debug.RemoveAllocation("EMesh");
        }
        break;
    case OT_PROJECTOR:
        if (h->bHasShadowSlot) DepthMgr.ReleaseShadowSlot(h);
        if (EProjector* projector = static_cast<EProjector*>(h->Object)) {
            delete projector;
            Debug.RemoveAllocation("EProjector");
        }
        break;
    case OT_LIGHT:
        if (h->bHasShadowSlot) DepthMgr.ReleaseShadowSlot(h);
        break;
    case OT_SPRITE:
        SpriteMgr.RemoveSprite(h);
        break;
    case OT_SKINMESH:
        if (ESkinMesh* skin = static_cast<ESkinMesh*>(h->Object)) {
            skin->Destroy();
            delete skin;
            Debug.RemoveAllocation("ESkinMesh");
        }
        break;
    }
    h->Object = nullptr;
    h->pSprite = nullptr;
}

// No handle to a deleted record may survive into the slot's next life.
void EEngine::ForgetHandle(HOBJECT h) {
    if (IsLightType(h->dwType)) {
        // Only slots below the skin mesh mark are searched: meshes and skin meshes lie there, and
        // the pLights of lights and sprites are not looked at.
        for (DWORD i = 0; i < m_dwSkinMeshSlotsEnd; ++i) {
            HOBJECT lit = &m_Objects[i];
            if (!lit->bUsed) continue;
            for (HOBJECT& light : lit->pLights) {
                if (light != h) continue;
                light = nullptr;
                lit->bLightsSet = 0;
            }
        }
    }
    Camera.ForgetObject(h);
    if (hForceLookFrom == h) hForceLookFrom = nullptr;
    if (hForceLookAt == h) hForceLookAt = nullptr;
    EngineObject.ForgetObject(h);
    if (Environment.hSkyMesh == h) Environment.hSkyMesh = nullptr;
    BezierCamera.ForgetObject(h);
    ItemMgr.ForgetObject(h);
}

void EEngine::LowerFirstFree(HOBJECT h) {
    SlotRange range;
    if (RangeOfType(h->dwType, &range)) *range.firstFree = std::min(*range.firstFree, h->iSlot);
}

// Only deleting the highest used slot moves the mark. With the mark at 10, slot 9 deleted, 7 and 8
// free and 6 in use, it walks down to 7; deleting slot 4 would leave it at 10. The walk stops at
// the start of the range, which is the mark of an empty range.
void EEngine::LowerMark(HOBJECT h) {
    SlotRange range;
    if (!RangeOfType(h->dwType, &range)) return;
    if (*range.mark != static_cast<DWORD>(h->iSlot + 1)) return;
    DWORD mark = static_cast<DWORD>(h->iSlot);
    while (mark > static_cast<DWORD>(range.begin) && !m_Objects[mark - 1].bUsed) --mark;
    *range.mark = mark;
}

// Compares without regard to case and returns the lowest slot, so among objects sharing a name the
// one in the earlier range wins, a mesh before a light. With modelsAndLightsOnly a match of
// another type is passed over and the search goes on.
HOBJECT EEngine::FindObject(const char* name, bool modelsAndLightsOnly) {
    if (!name) return nullptr;
    for (int i = 0; i < FINDABLE_SLOTS_END; ++i) {
        HOBJECT h = &m_Objects[i];
        if (!h->bUsed || !h->szName[0] || StrCmpI(h->szName, name) != 0) continue;
        if (modelsAndLightsOnly && !IsModel(h->dwType) && !IsLightType(h->dwType)) continue;
        return h;
    }
    return nullptr;
}

HOBJECT EEngine::FindObjectByPesel(const DWORD* pesel) {
    if (!pesel) return nullptr;
    for (int i = 0; i < FINDABLE_SLOTS_END; ++i) {
        HOBJECT h = &m_Objects[i];
        if (h->bUsed && h->PESEL[0] == pesel[0] && h->PESEL[1] == pesel[1] && h->PESEL[2] == pesel[2])
            return h;
    }
    return nullptr;
}

void EEngine::SetObjectName(HOBJECT h, const char* name) {
    if (!h || !name) return;
    CopyStr(h->szName, sizeof(h->szName), name);
}

// The descriptor is a member reset on each call, and a null pos or scale leaves the reset value in
// place. The length is checked before the copy, because AddObject sees only what fits into the
// field.
HOBJECT EEngine::AddMeshObject(DWORD type, const char* fileName, DWORD flags, DWORD flag2,
                               const D3DXVECTOR3* pos, const D3DXVECTOR3* scale) {
    if (!fileName || !FileNameFits(fileName)) return nullptr;
    m_MeshObjectDesc.Reset();
    m_MeshObjectDesc.dwType = type;
    CopyStr(m_MeshObjectDesc.szFileName, sizeof(m_MeshObjectDesc.szFileName), fileName);
    m_MeshObjectDesc.dwFlags = flags;
    m_MeshObjectDesc.dwFlag2 = flag2;
    if (pos) m_MeshObjectDesc.vPos = *pos;
    if (scale) m_MeshObjectDesc.vScale = *scale;
    return AddObject(&m_MeshObjectDesc);
}

void EEngine::PreloadResource(const char* name, DWORD kind) {
    if (!name) return;
    DWORD type;
    switch (kind) {
    case PRELOAD_TEXTURE:
        Renderer.CreateTexture(name, false, false, false);
        return;
    case PRELOAD_SOUND:
        if (FileExists(name)) PreloadSound(name);
        return;
    case PRELOAD_SPRITE:
        type = OT_SPRITE;
        break;
    case PRELOAD_MESH:
        type = OT_MESH;
        break;
    case PRELOAD_SKINMESH:
        type = OT_SKINMESH;
        break;
    default:
        return;
    }
    if (!FileNameFits(name)) return;
    EObjectDesc desc;
    desc.dwType = type;
    CopyStr(desc.szFileName, sizeof(desc.szFileName), name);
    // Making the object loads its files, and it is deleted at once. A failed creation gives null,
    // which DeleteObject accepts.
    DeleteObject(AddObject(&desc));
}

void EEngine::Release() {
    ReleaseMouse();
    if (g_pD3DInterface) g_pD3DInterface->LightEnable(0, FALSE);
    // Has to come before the managers are released: DeleteObject still calls on several of them
    // and writes to the console.
    for (EObjectRecord& record : m_Objects) DeleteObject(&record);
    EffectMgr.Release();
    bInitialized = 0;
    EffectMgr.Release();
    Console.Release();
    SkinMeshMgr.Release();
    MeshMgr.Release();
    Renderer.Release();
    SoundMgr.Release();
    FontMgr.Release();
}

void EEngine::InitMouse() {
    Mouse.Init(hWnd);
}

void EEngine::ReleaseMouse() {
    Mouse.Release();
}

void EEngine::SaveScreenshot() {
    // Cleared first, so a request made while there is no device or back buffer is dropped and does
    // not stay pending.
    bScreenshotRequest = 0;
    if (!g_pD3DInterface || !g_pBackBuffer) return;
    char name[32] = "";
    // Takes the first free number: with 0000 and 0001 on disk the file is qv_screen0002.bmp. When
    // all 1000 exist, the last name, with 0999, is used again.
    for (int n = 0; n < 1000; ++n) {
        std::snprintf(name, sizeof name, "qv_screen%04d.bmp", n);
        if (!qvplat::FileExists(name)) break;
    }
    D3DLOCKED_RECT locked{};
    bool lockedOk = SUCCEEDED(g_pBackBuffer->LockRect(&locked, nullptr, D3DLOCK_READONLY));
    D3DXSaveSurfaceToFileA(name, D3DXIFF_BMP, g_pBackBuffer, nullptr, nullptr);
    if (lockedOk) g_pBackBuffer->UnlockRect();
}
