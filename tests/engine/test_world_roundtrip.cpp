/*
 * Checks that saving a world loses nothing. Snapshot turns the world's objects into text and
 * WorldState does the same for fog, sky lights, camera and sky mesh; both read the global engine
 * state, so they have to be taken while the world in question is loaded. The round-trip test
 * loads, records, saves, clears the engine, loads the saved file and compares the two records. The
 * last test looks at the saved text itself, line by line.
 */
#include <cstring>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "WorldFixture.h"
#include "app/Settings.h"
#include "engine/ActionParams.h"
#include "engine/Camera.h"
#include "engine/DeathParams.h"
#include "engine/LightParams.h"
#include "engine/MeshPhysicsParams.h"
#include "render/Projector.h"

using qvtest::WorldTest;

namespace {

// A missing block gives an empty string, which cannot be mistaken for a block that is present but
// all zero. Padding is part of the comparison, so it too has to be the same after each load.
template <class T> std::string Bytes(const T* block) {
    return block ? std::string(reinterpret_cast<const char*>(block), sizeof(T)) : std::string();
}

// std::to_string prints six decimals, so two vectors that differ by less than that give the same
// text.
std::string Vector(const D3DXVECTOR3& v) {
    return std::to_string(v.x) + "," + std::to_string(v.y) + "," + std::to_string(v.z);
}

// What a world object is after loading, as text: every key's value and the blocks'
// bytes, keyed by PESEL.
std::map<std::string, std::string> Snapshot() {
    // Ordered by key and not by slot, so two loads compare equal even if the objects land in
    // different slots.
    std::map<std::string, std::string> objects;
    for (int slot = 0; slot < MAX_OBJECTS; ++slot) {
        HOBJECT h = Engine.Slot(slot);
        // Slots in use by something other than a world object are passed over, so the comparison
        // covers just the objects marked as belonging to the world.
        if (!h->bUsed || !h->bWorldObject) continue;
        std::string s = std::to_string(h->dwType) + h->szFileName + "|" + h->szName + "|";
        s += std::to_string(h->dwFlags) + "," + std::to_string(h->dwFlag2) + "," +
             std::to_string(h->dwFlag3) + "|";
        s += Vector(h->vPos) + Vector(h->vInitialPos) + Vector(h->vScale) + "|";
        s += Bytes(&h->Rotation.qRotation) + Bytes(&h->Rotation2.qRotation) +
             std::to_string(h->bUseSocketRotation);
        D3DXVECTOR3 scale;
        // The scale is asked of the engine as well as read from vScale above, so a load that
        // restores the field but not the scale the engine reports is noticed.
        EEngine::GetObjectScale(h, &scale);
        s += Vector(scale) + std::to_string(h->fRange) + "," + std::to_string(h->fPower2) + "," +
             std::to_string(h->fCone) + "|";
        for (DWORD word : h->ContainerPESEL) s += std::to_string(word) + ",";
        s += std::to_string(h->iAmbientLightIdx) + std::to_string(h->iFogIdx) +
             std::to_string(h->iSectorIdx) + std::to_string(h->iEnvTextureIdx) +
             std::to_string(h->fDisappearRange) + "|";
        s += std::to_string(h->bLandMine) + std::to_string(h->bGreenPoint) + std::to_string(h->bRedPoint) +
             std::to_string(h->bLightLinearScatter) + std::to_string(h->bIgnoreCalculatingPlayerVisibility) +
             "|";
        if (h->pSound)
            s += std::string(h->pSound->szFileName) + h->pSound->szVariable +
                 std::to_string(h->pSound->fRange);
        // The name may be null, and building a std::string from a null pointer is undefined, hence
        // the empty string in its place.
        s += std::string("|") + (h->pFXName ? h->pFXName : "") + "|" + std::to_string(h->bLinked) +
             h->szLinkParent + h->szLinkSocket + "|";
        const EBezierMovingParams& bezier = h->BezierMovingParams;
        s += std::string(bezier.szStartNode) + std::to_string(bezier.dwLaps) +
             std::to_string(bezier.bEnabled) + std::to_string(bezier.dStartPause) +
             std::to_string(bezier.dLapPause) + std::to_string(bezier.bStartOnLoad) +
             std::to_string(bezier.bSpare) + std::to_string(bezier.bPassBlockers) +
             std::to_string(bezier.bKeepOrientation) + std::to_string(bezier.bPlaceOnPath) + "|";
        // The bars between blocks keep a missing one from going unnoticed: without them, the same
        // bytes in the action or in the death position could give the same text.
        s += Bytes(h->pLightBlinkParams) + "|" + Bytes(h->pLightControlParams) + "|";
        s += Bytes(h->pActionParams) + "|" + Bytes(h->pDeathParams) + "|" + std::to_string(h->fHP) + "|";
        if (h->dwType == OT_MESH) {
            strRigidBodyPhysicsParams physics;
            PathGenerationParams path;
            EEngine::GetRigidBodyParams(h, &physics);
            EEngine::GetPathGenerationParams(h, &path);
            s += Bytes(&physics) + Bytes(&path);
        }
        if (h->dwType == OT_PROJECTOR) {
            // The cast is unchecked, and Object points to a different class for each object type,
            // so it is valid only behind the test of dwType.
            const auto* projector = static_cast<const EProjector*>(h->Object);
            s += std::string(projector->szTexture) + std::to_string(projector->dwShadowMapSize) +
                 std::to_string(projector->fConeDegrees) + std::to_string(h->fProjectorDirectionWidth) +
                 std::to_string(h->fProjectorTextureDensityY) + std::to_string(h->fSurfaceDistance);
        }
        // The blanks keep the three numbers apart; without them 1 23 4 and 12 3 4 would become the
        // same key.
        const std::string pesel = std::to_string(h->PESEL[0]) + " " + std::to_string(h->PESEL[1]) + " " +
                                  std::to_string(h->PESEL[2]);
        // emplace leaves the map as it was when the key is already there, so a second object with
        // the same PESEL would silently drop out of the comparison if the result were not checked.
        EXPECT_TRUE(objects.emplace(pesel, s).second) << "repeated PESEL " << pesel;
    }
    return objects;
}

// Values that belong to the world and not to one object. UseSkyLight is included from the global
// settings, and a world without a sky mesh adds an empty name.
std::string WorldState() {
    std::string s;
    for (int i = 0; i < Env::kFogSlots; ++i)
        s += std::to_string(Environment.dwFogColor[i]) + std::to_string(Environment.fFogFar[i]) +
             std::to_string(Environment.fFogNear[i]) + std::to_string(Environment.dwAmbientColor[i]) + ",";
    for (int i = 0; i < Env::kSkyLights; ++i)
        s += std::to_string(Environment.dwSkyLightColor[i]) + std::to_string(Environment.fSkyLightPower[i]) +
             std::to_string(Environment.bSkyLightUse[i]) + Vector(Environment.vSkyLightDirection[i]) + ",";
    s += std::to_string(Environment.bFog) + Vector(Environment.vLensFlareDirection) +
         std::to_string(Camera.fFarZ) + std::to_string(Camera.dwBackgroundColor) +
         std::to_string(g_Settings.UseSkyLight) +
         (Environment.hSkyMesh ? Environment.hSkyMesh->szFileName : "");
    return s;
}

} // namespace

// The demo world and the key and block fixtures, saved and loaded again, give the same
// objects, keys and block bytes, and a second save writes the same file.
TEST_F(WorldTest, SaveThenLoadGivesTheSameWorld) {
    for (const char* fixture : {"demo", "keys.w", "blocks.w"}) {
        SCOPED_TRACE(fixture);
        // "demo" stands for the world in the data directory, while the other two names are fixture
        // files. The comparison goes through std::string because == on two char pointers would
        // compare addresses.
        std::string text = std::string(fixture) == "demo"
                               ? ReadHostFile(std::filesystem::path(QV_DATA_DIR) / "worlds" / "test.w")
                               : Fixture(fixture);
        // Put in place before the load, so that a projector naming this texture finds a file; its
        // content is plain text and not an image.
        tree.Write("projector_grid.tga", "texture");
        ASSERT_TRUE(LoadText(text));
        const auto loaded = Snapshot();
        const std::string world = WorldState();
        // Two empty maps would compare equal, so a load that produced no objects has to stop the
        // test here.
        ASSERT_FALSE(loaded.empty());

        ASSERT_TRUE(WorldMgr.SaveWorld("worlds\\saved.w"));
        // Saving writes a second file beside the world, with the same base name and the extension
        // bzr.
        EXPECT_TRUE(tree.Exists("worlds/saved.bzr"));
        // The sky mesh and the objects are removed first, so that what the next Snapshot finds
        // comes from the saved file and not from the first load.
        Environment.DeleteSkyMesh();
        Engine.Release();
        ASSERT_TRUE(WorldMgr.LoadWorld("worlds\\saved.w"));
        EXPECT_EQ(Snapshot(), loaded);
        EXPECT_EQ(WorldState(), world);

        ASSERT_TRUE(WorldMgr.SaveWorld("worlds\\again.w"));
        // The second save is compared with the first and not with the source text, whose order and
        // spelling the writer need not keep. Equal files also rule out small drifts in values that
        // the six decimals of the snapshot could hide.
        EXPECT_EQ(tree.Read("worlds/again.w"), tree.Read("worlds/saved.w"));
        Environment.DeleteSkyMesh();
        Engine.Release();
    }
}

// Numbers above 2147483647 turn negative if printed as signed: 2147483649 would come out as
// -2147483647 and 4294967295 as -1, so the saved text itself is searched for the unsigned forms.
TEST_F(WorldTest, WriterPrintsValuesAboveTwoToTheThirtyOneUnsignedAndBlocksInTheirForms) {
    ASSERT_TRUE(
        LoadText("mesh meshes\\box.x\npesel 4294967295 3000000000 1\nflags 2147483649\n"
                 "action_general_opt 1 0\naction_render_params_show_sectors 31 9\ndeath_params_1 1 1\n"
                 "death_params_teleport_objects_here_list 2 crate\n"));
    ASSERT_TRUE(WorldMgr.SaveWorld("worlds\\saved.w"));
    const std::string saved = tree.Read("worlds/saved.w");
    // The newline on both sides makes each search match a whole line. The list also holds lines
    // the world never gave: the respawn line is written with its defaults, and "death_params_1 1
    // 1" comes back with its missing values as zeros.
    for (const char* line :
         {"\nmesh meshes\\box.x\n", "\npesel 4294967295 3000000000 1\n", "\nflags 2147483649\n",
          "\naction_general_opt 1 0\n", "\naction_render_params_show_sectors 31 9\n",
          "\naction_respawn_params 0.000000 1 0.000000 0.000000 0.000000\n",
          "\ndeath_params_1 1    1 0 0 0 0 0 0 0 0 0.000000\n", "\ndeath_params_2 0 0 0 0 0\n",
          "\ndeath_params_teleport_objects_here_list 2 crate\n", "\ndeath_params_remove_joints_when_dead 0\n",
          "\ndeath_params_HitGroundAnimName \n", "\nobject_light_control_params 0 0\n"})
        EXPECT_NE(saved.find(line), std::string::npos) << line;
    EXPECT_EQ(saved.find("action_voice_dozov"), std::string::npos);
}
