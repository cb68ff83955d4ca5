// Draw lists over hand-made texture records and object records: grouping, translucent
// last, occlusion pruning, textures of both kinds of mesh, the merge's capacity.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "engine/ObjectRecord.h"
#include "render/Renderer.h"
#include "support/TempTree.h"

namespace {

class DrawListsTest : public ::testing::Test {
protected:
    void TearDown() override {
        Renderer.m_pTextureList = nullptr;
        Renderer.ClearDrawLists(true);
    }

    // A drawable object, shown and not occluded unless the test says otherwise.
    HOBJECT Object(bool shown = true, bool unoccluded = true) {
        EObjectRecord& object = objects.emplace_back();
        object.bUsed = 1;
        object.dwFlags = 1;
        object.bShown = shown;
        object.bOccluderVisible = unoccluded;
        return &object;
    }

    // A texture record linked after the ones made before it (the list is newest first, so
    // records made first here stand first, as if made last).
    strtexture* Texture(const char* name, HOBJECT meshUser = nullptr, HOBJECT skinUser = nullptr) {
        strtexture& texture = textures.emplace_back();
        snprintf(texture.name, sizeof texture.name, "%s", name);
        if (meshUser) texture.meshUsers = &meshUsers.emplace_back(strlistameshy{meshUser, nullptr, 0, nullptr, nullptr});
        if (skinUser)
            texture.skinMeshUsers =
                &skinUsers.emplace_back(strlistaskinmeshy{skinUser, nullptr, 0, nullptr, nullptr});
        if (!textures.empty() && &texture != &textures.front()) {
            strtexture* last = &textures[textures.size() - 2];
            last->next = &texture;
            texture.prev = last;
        }
        Renderer.m_pTextureList = &textures.front();
        return &texture;
    }

    static std::vector<std::string> Names(strtexture* const* list) {
        std::vector<std::string> names;
        for (int i = 0; list[i]; ++i) names.push_back(list[i]->name);
        return names;
    }

    qvtest::TempTree tree; // the console's log
    std::deque<EObjectRecord> objects;
    std::deque<strtexture> textures;
    std::deque<strlistameshy> meshUsers;
    std::deque<strlistaskinmeshy> skinUsers;
};

using NameList = std::vector<std::string>;

// A and C share a key, B differs: C goes before A, B after them.
TEST_F(DrawListsTest, GroupsBySharedKeyAndPutsTranslucentLast) {
    HOBJECT visible = Object();
    Texture("A", visible);
    Texture("B", visible)->specular = 1;
    Texture("C", visible);
    Renderer.BuildDrawLists();
    EXPECT_EQ(Names(Renderer.m_MeshTextures), (NameList{"C", "A", "B"}));

    strtexture t0{}, a{}, t2{}, b{};
    t0.translucent = t2.translucent = 1;
    strtexture* list[5] = {&t0, &a, &t2, &b, nullptr};
    ERenderer::MoveTranslucentToEnd(list);
    EXPECT_FALSE(list[0]->translucent || list[1]->translucent);
    EXPECT_TRUE(list[2]->translucent && list[3]->translucent);
}

// Hidden users, companion maps, textures of both kinds, textures without users.
TEST_F(DrawListsTest, ListsFollowTheUsers) {
    HOBJECT visible = Object(), hidden = Object(false);
    Texture("hidden", hidden);
    Texture("companion", visible)->do_not_render = 1;
    Texture("both", visible, visible);
    Texture("unused");
    Texture("skin water", nullptr, visible)->water = 1;
    Texture("additive skin", nullptr, visible)->additive = 1;
    Renderer.BuildDrawLists();
    EXPECT_EQ(Names(Renderer.m_MeshTextures), (NameList{"both"}));
    EXPECT_EQ(Names(Renderer.m_UnusedTextures), (NameList{"unused"})) << "a texture with users is never unused";
    // Additive is no part of the key: "additive skin" joins the group of "both".
    EXPECT_EQ(Names(Renderer.m_RenderTextures), (NameList{"both", "additive skin", "both", "skin water"}));
    EXPECT_TRUE(textures[2].inMeshList);
    EXPECT_FALSE(textures[0].inMeshList);
    EXPECT_TRUE(Renderer.m_bNeedWater);
    EXPECT_FALSE(Renderer.m_bNeedWaterReflection) << "only mesh water needs the reflection";
    EXPECT_TRUE(Renderer.m_bNeedAdditiveSkin);
    EXPECT_FALSE(Renderer.m_bNeedAdditive);
}

// The occlusion filter drops opaque textures whose users are all occluded; transparent,
// translucent, additive and stain textures stay.
TEST_F(DrawListsTest, OcclusionPrunesOnlyOpaqueTextures) {
    HOBJECT occluded = Object(true, false), seen = Object();
    Texture("opaque", occluded);
    Texture("transparent", occluded)->transparent = 1;
    Texture("stain", occluded)->stain = 1;
    Texture("seen", seen);
    Texture("skin opaque", nullptr, occluded);
    Renderer.BuildDrawLists();
    Renderer.FilterDrawLists();
    EXPECT_EQ(Names(Renderer.m_MeshTextures), (NameList{"seen", "stain", "transparent"}));
    EXPECT_EQ(Names(Renderer.m_SkinMeshTextures), NameList{});
    EXPECT_TRUE(Renderer.m_bNeedStain);
}

// Both lists together beyond 1023 entries: the merge keeps 1023.
TEST_F(DrawListsTest, MergeStopsAtCapacity) {
    HOBJECT visible = Object();
    for (int i = 0; i < 1020; ++i) Texture("mesh", visible)->SurfaceMaterial = DWORD(i);
    for (int i = 0; i < 8; ++i) Texture("skin", nullptr, visible);
    Renderer.BuildDrawLists();
    int count = 0;
    while (Renderer.m_RenderTextures[count]) ++count;
    EXPECT_EQ(count, 1023);
    EXPECT_EQ(Renderer.m_RenderTextures[1022]->name, std::string("skin"));
    Renderer.BuildDrawLists();
    const std::string line = "MergeDrawLists: more than 1023 textures in use, the rest is not drawn\n";
    EXPECT_EQ(tree.Read("!console.txt"), line) << "one line per world";
}

} // namespace
