// Which objects are shown: the visibility pass over the object table, the tests of
// lights and models against the camera, the blockers and the far plane, the passes the
// renderer needs for what is shown, and the switches that hide not-important objects.
#include <algorithm>
#include <cmath>
#include <span>

#include "app/Settings.h"
#include "engine/BezierCamera.h"
#include "engine/Camera.h"
#include "engine/Engine.h"
#include "engine/EngineObject.h"
#include "engine/EngineObjectCommon.h"
#include "engine/Env.h"
#include "engine/VisBlockers.h"
#include "game/CutScene.h"
#include "game/MainGame.h"
#include "game/Panel.h"
#include "mesh/Mesh.h"
#include "mesh/SkinMesh.h"
#include "physics/CollisionMgr.h"
#include "player/OBE.h"
#include "player/Player.h"
#include "render/Renderer.h"
#include "render/SkyProjector.h"

using namespace engine_object;

namespace {

constexpr DWORD FLAG_OUT_OF_QUERIES = 0x80;
constexpr DWORD FLAG_RETEST_BLOCKERS = 0x100;
constexpr DWORD FLAG_STICK_MARKER = 0x2000;
constexpr DWORD FLAG_NO_CAMERA_HEIGHT = 0x100000;
constexpr DWORD FLAG2_NOT_SKY_LIT = 0x8;
constexpr DWORD FLAG2_FAR_VIEW = 0x20; // lights: far plane 20000; models: always shown
constexpr DWORD FLAG2_CLEARED_WHEN_SEEN = 0x4000;
constexpr DWORD FLAG2_NO_BLOCKER_TEST = 0x8000;
constexpr DWORD FLAG2_NO_SKY_SHADOW = 1u << 28;
constexpr DWORD FLAG2_ONLY_WITH_SHADOWS = 1u << 30;
constexpr float kMapMinRadius = 64.0f;  // smaller meshes never join the automap
constexpr float kMapReach = 2000.0f;    // how near the camera a mesh's surface must come
constexpr float kMapHeightBand = 256.0f; // around the camera's height
constexpr DWORD FLAG3_DEAD_CHARACTER = 16;
// Lacks the shown bit 0x1 and contains 0x80, which takes the object out of segment queries.
// FLAG_NOT_IMPORTANT must stay set in this word, or UpdateNotImportant would return early and
// never restore the object.
constexpr DWORD NOT_IMPORTANT_FLAGS = 0xC0;
constexpr DWORD NOT_IMPORTANT_FLAG2 = 0x18011000;

constexpr float VIEW_REFRESH_SECONDS = 0.3f;
constexpr float FAR_VIEW_DISTANCE = 20000.0f;
constexpr float LIGHT_RETEST_DISTANCE = 8000.0f; // d / this = seconds to the next test
constexpr float MODEL_RETEST_DISTANCE = 4000.0f;
constexpr float MAX_RETEST_SECONDS = 4.0f;
constexpr DWORD BLOCKING_FRAME = 150; // models count as blocked only after this frame
constexpr float MOVED_DISTANCE = 8.0f;
constexpr float NEAR_DISTANCE = 256.0f;
constexpr float SKINMESH_SHOWN_DISTANCE = 4000.0f;
constexpr float SKY_SHADOW_DISTANCE = 1536.0f;
constexpr float ANIMATED_SHADOW_DISTANCE = 480.0f;
constexpr float CAMERA_HEIGHT_BAND = 256.0f;
constexpr float CAMERA_HEIGHT_DISTANCE = 2000.0f;
constexpr float CAMERA_HEIGHT_MIN_RANGE = 64.0f;
constexpr int STATIC_SKY_CASCADES = 3;

// What a blocker test leaves to the rest of a visibility test: go on; go on, the object
// no longer blocked counting as changed; keep the state as it was; hidden.
enum class BlockerOutcome { Continue, Changed, Unchanged, Hidden };

bool HiddenAsNotImportant(HOBJECT h) {
    return (h->dwFlags & FLAG_NOT_IMPORTANT) && !g_Settings.DrawNotImportant;
}

// The cast is valid only for an OT_MESH record, so callers test dwType first.
ID3DXMesh* MeshGeometry(HOBJECT h) {
    return h->Object ? static_cast<const EMesh*>(h->Object)->pMesh : nullptr;
}

// The setting alone decides here, with no distance, view or blocker test. Switching it off clears
// only bShown; switching it on also sets the shown bit again if something had cleared it.
void ShowStickMarker(HOBJECT h) {
    if (!g_Settings.DrawStickMarkers) {
        h->bShown = 0;
        return;
    }
    EEngine::SetObjectFlags(h, OBJECT_FLAG_SHOWN, OBJECT_FLAG_SHOWN);
    h->bShown = 1;
    if (h->dwType == OT_MESH) h->pMeshGeometry = MeshGeometry(h);
}

void InvalidateLightsOf(HOBJECT h) {
    for (HOBJECT light : LightsOf(h))
        if (light) light->bLightValid = 0;
}

bool BarsOn() {
    return Panel.bPanoramicScreen || Panel.WideScreen;
}

// --- Lights ---

BlockerOutcome LightBlockerTest(HOBJECT h, float d, float frameTime) {
    // The retest flag forces the timer below zero, so the segment is tested on every call instead
    // of when the wait runs out.
    h->fBlockerRetestTime = (h->dwFlags & FLAG_RETEST_BLOCKERS) ? -1.0f : h->fBlockerRetestTime - frameTime;
    if (h->bBlocked) {
        if (h->fBlockerRetestTime >= 0.0f) return BlockerOutcome::Unchanged;
        // The wait grows with distance: a light 4000 away is tested again after 0.5 seconds. When
        // the way is free, bBlocked is left set here and UpdateLightVisibility clears it.
        h->fBlockerRetestTime = d / LIGHT_RETEST_DISTANCE;
        return VisBlockers.IsSegmentBlocked(&Camera.vPos, &h->vPos) ? BlockerOutcome::Hidden
                                                                    : BlockerOutcome::Continue;
    }
    // The exemption is read only after the blocked branch, so a light already marked blocked still
    // has to pass a test before it shows.
    if ((h->dwFlag2 & FLAG2_NO_BLOCKER_TEST) || h->fBlockerRetestTime >= 0.0f)
        return BlockerOutcome::Continue;
    h->fBlockerRetestTime = d / LIGHT_RETEST_DISTANCE;
    if (!VisBlockers.IsSegmentBlocked(&Camera.vPos, &h->vPos)) return BlockerOutcome::Continue;
    h->bBlocked = 1;
    return BlockerOutcome::Hidden;
}

// A range of 1 or less means no limit. Otherwise the light goes at twice the value: with 500 it is
// hidden beyond 1000.
bool LightBeyondDisappearRange(HOBJECT h, float d) {
    return h->fDisappearRange > 1.0f && d > 2.0f * h->fDisappearRange;
}

// The first term is a cosine and the second a length, so only a light whose range
// reaches within 1.5 of the camera can be hidden here.
bool LightFacesAway(HOBJECT h) {
    D3DXVECTOR3 u = Camera.vPos - h->vPos;
    const float length = D3DXVec3Length(&u);
    // With the camera exactly on the light the length is 0; dividing by 1 leaves a zero vector
    // instead of NaN.
    u /= length == 0.0f ? 1.0f : length;
    const D3DXVECTOR3 w = h->vPos + Camera.vRight * h->fRange - Camera.vPos;
    // For a light straight behind the camera the cosine is 1 and the second term is the distance.
    // At distance 1 the result is 0, above -0.5, so it faces away; at distance 10 it is -9 and the
    // light stays.
    return D3DXVec3Dot(&Camera.vDir, &u) - std::fabs(D3DXVec3Dot(&w, &u)) > -0.5f;
}

// --- Models ---

D3DXVECTOR3 ModelTestPosition(HOBJECT h) {
    D3DXVECTOR3 root;
    // dwFlag3 is compared as a whole word, so a character with one more bit set is treated as an
    // ordinary model and tested at vPos.
    const bool character = h->dwFlag3 == FLAG3_LIVING_CHARACTER || h->dwFlag3 == FLAG3_DEAD_CHARACTER;
    // Object is dereferenced unchecked; UpdateObjectVisibility has already turned away records
    // without one. If the node is not found, vPos serves instead.
    if (character && h->dwType == OT_SKINMESH &&
        static_cast<ESkinMesh*>(h->Object)->GetNodePosition("Bip01", &root))
        return root;
    return h->vPos;
}

// A mesh is judged by the one segment to testPos, while a skinned model goes to its own test,
// which is not given testPos. Other types never count as hidden by blockers.
bool ModelBehindBlockers(HOBJECT h, const D3DXVECTOR3& testPos) {
    if (h->dwType == OT_MESH) return VisBlockers.IsSegmentBlocked(&Camera.vPos, &testPos);
    if (h->dwType == OT_SKINMESH) return VisBlockers.IsSkinMeshHidden(&Camera.vPos, h);
    return false;
}

BlockerOutcome ModelBlockerTest(HOBJECT h, const D3DXVECTOR3& testPos, float d, float frameTime,
                                bool refreshView) {
    h->fBlockerRetestTime = (h->dwFlags & FLAG_RETEST_BLOCKERS) ? -1.0f : h->fBlockerRetestTime - frameTime;
    if (h->bBlocked) {
        // Unlike a light, a blocked model is tested again at once when the view is refreshed,
        // whatever its timer says.
        if (h->fBlockerRetestTime >= 0.0f && !refreshView) return BlockerOutcome::Unchanged;
        h->fBlockerRetestTime = d / MODEL_RETEST_DISTANCE;
        // Changed carries the caller past its check for movement, so a model that has just come
        // free gets its state worked out anew even if it stood still.
        return ModelBehindBlockers(h, testPos) ? BlockerOutcome::Hidden : BlockerOutcome::Changed;
    }
    if ((h->dwFlag2 & FLAG2_NO_BLOCKER_TEST) || h->fBlockerRetestTime >= 0.0f)
        return BlockerOutcome::Continue;
    h->fBlockerRetestTime = d / MODEL_RETEST_DISTANCE;
    // Until the level has run 150 frames no further model is marked blocked, and the blocker query
    // is not even made. The timer was already set above, so the next try waits as usual.
    if (MainGame.dwLevelFrameCounter <= BLOCKING_FRAME || !ModelBehindBlockers(h, testPos))
        return BlockerOutcome::Continue;
    h->bBlocked = 1;
    return BlockerOutcome::Hidden;
}

bool HiddenInScriptedViews(HOBJECT h) {
    // Whole-word comparisons again: 0x20 and 0x40 each match, but 0x60, with both bits set, does
    // not.
    return (Panel.WideScreen || Engine.bScriptedCamera) &&
           (h->dwFlag3 == 0x20 || h->dwFlag3 == 0x40 || h->dwFlag3 == 0x100);
}

bool ModelChanged(HOBJECT h, const D3DXVECTOR3& testPos) {
    // The masked bit can be compared directly with bPrevShown because OBJECT_FLAG_SHOWN is 0x1,
    // which gives 0 or 1.
    return (h->dwFlags & OBJECT_FLAG_SHOWN) != h->bPrevShown ||
           Distance(testPos, h->vPrevPos) > MOVED_DISTANCE;
}

// Shown by distance and the view volume, once the object passed every hiding test.
bool ModelInView(HOBJECT h, float d, const strFinder* viewFinder) {
    // Near objects, and those whose bounding sphere holds the camera, are shown without a view
    // test.
    if (d < NEAR_DISTANCE || d < h->fRange) return true;
    // Distance is measured to the bounding sphere: with radius 100 and disappear range 1000 the
    // model stays until 1100.
    if (h->fDisappearRange > 1.0f && d - h->fRange > h->fDisappearRange) return false;
    if (d - h->fRange > Camera.GetFarZ()) return false;
    // Within 4000 a skinned model passes without touching the view volume, so it may be shown
    // while off screen.
    if (h->dwType == OT_SKINMESH && d < SKINMESH_SHOWN_DISTANCE) return true;
    // While either of these cameras is active the view volume is not consulted, and what passed
    // the distance tests is shown.
    return OBE.bActive || BezierCamera.bActive || CollisionMgr.FinderTouchesObject(viewFinder, h, 0);
}

// --- Passes ---

void Raise(bool skinned, BYTE& meshFlag, BYTE& skinFlag) {
    (skinned ? skinFlag : meshFlag) = 1;
}

bool LitByShadowCaster(HOBJECT h) {
    const std::span<const HOBJECT> lights = LightsOf(h);
    return std::any_of(lights.begin(), lights.end(),
                       [](HOBJECT light) { return light && (light->dwFlags & FLAG_CASTS_SHADOWS); });
}

// Sorts a shown object into the passes that must draw it. The renderer's flags are only raised
// here, so one object is enough to call for a pass. Reads bShown, fCameraDistance and
// bLitByProjector, which must be up to date by then.
void MarkNeededPasses(HOBJECT h) {
    h->bNeedsLightPass = 0;
    if (!h->bShown) return;
    const bool skinned = h->dwType == OT_SKINMESH;
    // Sky light alone is enough only if no light on the object casts shadows. In every other case,
    // including sky light switched off, the object goes to the light pass.
    if (!LitByShadowCaster(h) && g_Settings.UseSkyLight && !(h->dwFlag2 & FLAG2_NOT_SKY_LIT)) {
        Raise(skinned, Renderer.m_bSkylightMeshes, Renderer.m_bSkylightSkinMeshes);
    } else {
        Raise(skinned, Renderer.m_bShadowcasterMeshes, Renderer.m_bShadowcasterSkinMeshes);
        h->bNeedsLightPass = 1;
    }
    if (h->bLitByProjector) Raise(skinned, Renderer.m_bProjectorMeshes, Renderer.m_bProjectorSkinMeshes);
    h->bSkyShadowCaster = 0;
    const bool model = h->dwType == OT_MESH || skinned;
    // The distance is again taken to the bounding sphere: a caster of radius 100 counts while its
    // centre is less than 1636 away.
    if (Environment.bSkyLightUse[0] && model && !(h->dwFlag2 & FLAG2_NO_SKY_SHADOW) && h->bDynamicCaster &&
        h->fCameraDistance - h->fRange < SKY_SHADOW_DISTANCE) {
        h->bSkyShadowCaster = 1;
        Raise(skinned, Renderer.m_bDetailedSkyShadowMeshes, Renderer.m_bDetailedSkyShadowSkinMeshes);
    }
}

} // namespace

// Walks all slots below the sprites. bRefreshView is the gate to the full tests: scripted views
// raise it on every call, otherwise the timer does so every 0.3 seconds. Without it, objects
// mostly keep the bShown they had.
void EEngineObject::UpdateVisibility() {
    if (Engine.bScriptedCamera || CutScene.IsRunning() || OBE.bActive) bRefreshView = 1;
    fRefreshTimer -= fFrameTime;
    if (fRefreshTimer < 0.0f) {
        bRefreshView = 1;
        fRefreshTimer = VIEW_REFRESH_SECONDS;
    }
    for (int i = 0; i < SPRITE_SLOTS_BEGIN; ++i) {
        HOBJECT h = Engine.Slot(i);
        if (!h->bUsed) continue;
        // Sector hiding comes before everything else, and the jump also skips the first update,
        // which waits until the sector is shown.
        if (h->bSectorHidden) {
            h->bShown = 0;
            continue;
        }
        // Such an object keeps its bShown untouched and gets no first update here.
        if (h->dwFlags & FLAG_NOT_UPDATED) continue;
        const bool shownBit = h->dwFlags & OBJECT_FLAG_SHOWN;
        if (IsLightType(h)) {
            if (HiddenAsNotImportant(h))
                h->bShown = 0;
            else if (shownBit && bRefreshView)
                UpdateLightVisibility(h);
        } else if (h->dwType != OT_SPRITE) {
            if (HiddenAsNotImportant(h))
                h->bShown = 0;
            else if (h->dwFlags & FLAG_STICK_MARKER)
                ShowStickMarker(h);
            else if (shownBit && bRefreshView)
                UpdateObjectVisibility(h);
            else
                h->fCameraDistance = Distance(Camera.vPos, h->vPos);
            // Must follow the branches above, since these two calls read the bShown and
            // fCameraDistance that they set.
            MarkNeededPasses(h);
            MarkSeenOnMap(h);
        }
        if (!h->bFirstUpdated) FirstUpdateObject(h);
    }
}

// Large meshes near the camera and around its height join the automap for the rest of
// the level.
void EEngineObject::MarkSeenOnMap(HOBJECT h) {
    // The mark is never taken back here, so a mesh already marked needs no more work. bShown is
    // not tested: being near is enough, even behind a wall.
    if (h->dwType != OT_MESH || h->bSeenOnMap) return;
    if (h->fRange < kMapMinRadius || h->fCameraDistance - h->fRange > kMapReach) return;
    if (h->dwFlags & (FLAG_OUT_OF_QUERIES | FLAG_NO_CAMERA_HEIGHT)) return;
    const float cameraY = Camera.vPos.y;
    // Compares the sphere's vertical extent with the band: a mesh of radius 100 joins while its
    // centre is within 356 of the camera's height.
    if (h->vPos.y + h->fRange < cameraY - kMapHeightBand || h->vPos.y - h->fRange > cameraY + kMapHeightBand) return;
    h->bSeenOnMap = 1;
}

void EEngineObject::UpdateLightVisibility(HOBJECT h) {
    if (!h) return;
    const float d = Distance(Camera.vPos, h->vPos);
    // Both distances are stored before any early return, so they are current even when the shown
    // state is kept.
    h->fCameraDistance = d;
    h->fHeroDistance = Distance(Player.m_vPos, h->vPos);
    if (!g_Settings.DrawShadows && (h->dwFlag2 & FLAG2_ONLY_WITH_SHADOWS)) {
        h->bShown = 0;
        return;
    }
    // With this setting off bShown stays frozen at its last value, while the distances still
    // follow the camera.
    if (!g_Settings.RecalculateCamera) return;
    switch (LightBlockerTest(h, d, fFrameTime)) {
    case BlockerOutcome::Unchanged:
        return;
    case BlockerOutcome::Hidden:
        h->bShown = 0;
        return;
    default:
        break;
    }
    // Reached only if the light was not blocked or has just been found free, so the mark can go.
    h->bBlocked = 0;
    h->bShown = (h->dwFlags & OBJECT_FLAG_SHOWN) && !LightBeyondDisappearRange(h, d);
    if (!h->bShown) return;
    // With no disappear range and the camera inside its reach, the light is shown without the
    // facing and far plane tests.
    if (h->fDisappearRange < 1.0f && h->fRange > d) return;
    const float farZ = (h->dwFlag2 & FLAG2_FAR_VIEW) ? FAR_VIEW_DISTANCE : Camera.GetFarZ();
    // The reach counts too: a far-view light of range 500 is kept until 20500.
    if (LightFacesAway(h) || d - h->fRange > farZ) h->bShown = 0;
}

void EEngineObject::UpdateObjectVisibility(HOBJECT h) {
    if (!h || !h->Object) return;
    // The bit goes as soon as a world object is tested, whether or not it ends up shown.
    if (h->bWorldObject && (h->dwFlag2 & FLAG2_CLEARED_WHEN_SEEN))
        EEngine::SetObjectFlag2(h, 0, FLAG2_CLEARED_WHEN_SEEN);
    const D3DXVECTOR3 testPos = ModelTestPosition(h);
    const float d = Distance(Camera.vPos, testPos);
    h->fCameraDistance = d;
    h->fHeroDistance = Distance(testPos, Player.m_vPos);
    const D3DXVECTOR3 toCamera = (Camera.vPos - testPos) / (d == 0.0f ? 1.0f : d);
    // The vector points from the object to the camera, so an object straight ahead gives -1 and
    // one straight behind gives 1. At distance 0 the vector is zero and the object counts as in
    // front.
    h->bInFront = D3DXVec3Dot(&Camera.vDir, &toCamera) <= 0.0f;
    if (h->dwFlags & FLAG_STICK_MARKER) {
        ShowStickMarker(h);
        return;
    }
    if (!g_Settings.RecalculateCamera) return;
    // Comes before the blocker test, so the retest timer and bBlocked stand still during such
    // views.
    if (HiddenInScriptedViews(h)) {
        h->bShown = 0;
        return;
    }
    // At 20000 away the formula gives a wait of 5 seconds; this cuts it to 4.
    h->fBlockerRetestTime = std::min(h->fBlockerRetestTime, MAX_RETEST_SECONDS);
    // The blocker test then subtracts the frame time, which takes the timer below zero and forces
    // a fresh test while the bars are on.
    if (BarsOn()) h->fBlockerRetestTime = 0.0f;
    BlockerOutcome blocker = BlockerOutcome::Continue;
    if (h->dwFlag2 & FLAG2_FAR_VIEW) {
        h->bBlocked = 0;
        h->bShown = 1;
    } else {
        blocker = ModelBlockerTest(h, testPos, d, fFrameTime, bRefreshView);
        if (blocker == BlockerOutcome::Unchanged) return;
        if (blocker == BlockerOutcome::Hidden) {
            h->bShown = 0;
            return;
        }
    }
    // The usual way out for a model at rest: nothing changed and no refresh is due, so bShown
    // stays as it is.
    if (blocker != BlockerOutcome::Changed && !ModelChanged(h, testPos) && !bRefreshView) return;
    if (h->dwType == OT_MESH) {
        // Fetched again on each full test so that the record follows the mesh object; without
        // geometry there is nothing to draw.
        h->pMeshGeometry = MeshGeometry(h);
        if (!h->pMeshGeometry) {
            h->bShown = 0;
            return;
        }
    }
    // ModelBlockerTest reports a freed model as Changed but leaves the mark set; it is cleared
    // here.
    h->bBlocked = 0;
    h->bShown =
        IsDrawable(*h) && ((h->dwFlag2 & FLAG2_FAR_VIEW) || ModelInView(h, d, pViewFinder));
}

// Only raises bNearCameraHeight and never lowers it, so a caller that wants a fresh answer must
// clear it first. Depends on fCameraDistance being current.
void EEngineObject::UpdateCameraHeightFlag(HOBJECT h) {
    if (!h || h->dwType != OT_MESH) return;
    if (h->fCameraDistance - h->fRange > CAMERA_HEIGHT_DISTANCE || h->fRange < CAMERA_HEIGHT_MIN_RANGE ||
        (h->dwFlags & (FLAG_OUT_OF_QUERIES | FLAG_NO_CAMERA_HEIGHT)))
        return;
    if (h->vPos.y - h->fRange <= Camera.vPos.y + CAMERA_HEIGHT_BAND &&
        h->vPos.y + h->fRange >= Camera.vPos.y - CAMERA_HEIGHT_BAND)
        h->bNearCameraHeight = 1;
}

void EEngineObject::UpdateNotImportant(HOBJECT h) {
    if (!h || !h->bUsed || !(h->dwFlags & FLAG_NOT_IMPORTANT)) return;
    // bNotImportantSwitched lets each swap happen once. Without it a second call would save the
    // substitute flags over the real ones.
    if (g_Settings.DrawNotImportant && h->bNotImportantSwitched) {
        // Puts back the words saved at the switch, so flag changes made to the object in between
        // are lost.
        h->dwFlags = h->dwSavedFlags;
        h->dwFlag2 = h->dwSavedFlag2;
        h->bNotImportantSwitched = 0;
    } else if (!g_Settings.DrawNotImportant && !h->bNotImportantSwitched) {
        h->dwSavedFlags = h->dwFlags;
        h->dwSavedFlag2 = h->dwFlag2;
        h->dwFlags = NOT_IMPORTANT_FLAGS;
        h->dwFlag2 = NOT_IMPORTANT_FLAG2;
        h->bNotImportantSwitched = 1;
    } else {
        return;
    }
    CollisionMgr.NoteFlagsChanged(h); // bodies' gathers near it look again
    // Evaluated after the swap, so it sees the new dwFlag2.
    const bool castsInLightMaps =
        (h->dwType == OT_MESH || (h->dwType == OT_SKINMESH && g_Settings.DrawAnimatedShadows)) &&
        !(h->dwFlag2 & FLAG2_NO_SHADOW_REDRAW);
    // A light invalidates itself, while a shadow-casting model invalidates the lights that reach
    // it.
    if (IsLightType(h))
        h->bLightValid = 0;
    else if (castsInLightMaps)
        InvalidateLightsOf(h);
    // Only the first three cascades lose their rendered mark.
    std::fill_n(SkyProjector.m_bRendered, STATIC_SKY_CASCADES, 0);
}

void EEngineObject::MarkShadowsAndProjectors(HOBJECT h) {
    // An animated model changes shape while standing still, so its lights are invalidated on every
    // call, within 480 of the camera or at any distance while the bars are on.
    if (g_Settings.DrawAnimatedShadows && g_Settings.DrawShadows && h->dwType == OT_SKINMESH && h->bShown &&
        !(h->dwFlag2 & FLAG2_NO_SHADOW_REDRAW) && (h->fCameraDistance < ANIMATED_SHADOW_DISTANCE || BarsOn()))
        InvalidateLightsOf(h);
    // Cleared first so that a projector which has gone leaves no mark. MarkNeededPasses reads the
    // result, so a call made after it counts only from the next pass.
    h->bLitByProjector = 0;
    if (h->dwType != OT_MESH && h->dwType != OT_SKINMESH) return;
    for (HOBJECT light : LightsOf(h))
        if (light && light->dwType == OT_PROJECTOR && light->bLightFlag) h->bLitByProjector = 1;
}
