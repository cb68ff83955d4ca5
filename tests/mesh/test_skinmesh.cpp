// Skinned models end to end: bases shared through the manager, the instance's node
// table and body-part flags, palette conversion of many bones and of skinless meshes,
// channel cross-fades, palettes and CPU skinning, sockets and the saved block.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <memory>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/Console.h"
#include "app/Settings.h"
#include "engine/Engine.h"
#include "mesh/SkinMesh.h"
#include "mesh/SkinMeshMgr.h"
#include "render/Renderer.h"
#include "support/BinaBytes.h"
#include "support/GuardTree.h"
#include "support/MathExpect.h"
#include "support/ProbeSkin.h"
#include "support/SkinInstance.h"
#include "support/TempTree.h"

namespace {

const char* const kGuard = qvtest::kGuardModel;
constexpr const char* kProbe = "models\\probe\\probe.x";

using Instance = qvtest::SkinInstance;

// A model of one frame with a skinned mesh whose bone count is given: face b of the
// mesh follows frame "B<b>" alone. Bone names past `frames` have no frame.
std::string ManyBonesModel(int bones, int frames) {
    std::string x = "xof 0303txt 0032\nFrame Root {\n FrameTransformMatrix { 1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,0,1;; }\n";
    for (int b = 0; b < frames; ++b)
        x += " Frame B" + std::to_string(b) + " { FrameTransformMatrix { 1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,0,1;; } }\n";
    // Face b has the vertices 3b, 3b + 1 and 3b + 2, a small triangle at x = 2b. The punctuation
    // matters to the .x format: a comma parts the items of a list and a further semicolon ends it.
    x += " Mesh Many {\n  " + std::to_string(bones * 3) + ";\n";
    for (int b = 0; b < bones; ++b)
        for (int k = 0; k < 3; ++k)
            x += "  " + std::to_string(b * 2 + (k == 1)) + ";" + std::to_string(k == 2) + ";0;" +
                 (b + 1 == bones && k == 2 ? ";" : ",") + "\n";
    x += "  " + std::to_string(bones) + ";\n";
    for (int b = 0; b < bones; ++b)
        x += "  3;" + std::to_string(b * 3) + "," + std::to_string(b * 3 + 1) + "," + std::to_string(b * 3 + 2) +
             (b + 1 == bones ? ";;" : ";,") + "\n";
    x += "  XSkinMeshHeader { 1; 1; " + std::to_string(bones) + "; }\n";
    // Each bone holds full weight on its own three vertices and an identity offset, so no triangle
    // depends on two bones: B2 has vertices 6, 7 and 8.
    for (int b = 0; b < bones; ++b)
        x += "  SkinWeights { \"B" + std::to_string(b) + "\"; 3; " + std::to_string(b * 3) + "," +
             std::to_string(b * 3 + 1) + "," + std::to_string(b * 3 + 2) +
             "; 1.0,1.0,1.0; 1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,0,1;; }\n";
    return x + " }\n}\n";
}

// The probe's Bip01 keyed from (8, 0, 0) at tick 0 to (16, 0, 0) at tick 30.
std::string SlideClip() {
    qvtest::BinaBytes b;
    // The header is written field by field, so the type of each Put fixes its width: 30.0 and 1.0
    // go in as doubles, and a float there would shift all that follows.
    b.Raw("BINA", 4).Put<std::uint32_t>(2).Put<std::uint32_t>(1).Put(30.0).Put(1.0);
    b.TranslationTrack("Bip01", {0.0f, 30.0f}, {D3DXVECTOR3(8, 0, 0), D3DXVECTOR3(16, 0, 0)});
    return b.bytes;
}

// The engine, settings and mesh manager are globals used on a fresh temporary tree. Tests keep
// their instances as locals, which are destroyed before TearDown stops the engine state, and the
// tree member goes last.
class SkinMeshTest : public ::testing::Test {
protected:
    void SetUp() override {
        tree.Write("models/probe/probe.x", qvtest::kProbeSkinX);
        tree.Write("models/probe/animations/slide.bin", SlideClip());
        tree.Write("models/probe/animations/upper.bin", SlideClip());
        qvtest::StartGuardTree(tree);
        // One eighth of a second is exact in binary and a quarter of the 0.5 second blends used
        // below, so the tests can count whole steps. It is set for each test because one of them
        // changes it.
        Engine.fFrameTime = 0.125f;
        g_Settings.SkinMeshSpeed = 1.0f;
    }
    void TearDown() override {
        qvtest::StopGuardTree();
    }
    // The log is read without being emptied, so it gathers messages as a test goes on; a test that
    // wants only the latest lines must clear the file itself.
    std::string Log() const { return tree.Read("!console.txt"); }

    qvtest::TempTree tree;
};

TEST_F(SkinMeshTest, NodesFollowTheFrameOrderAndCarryTheirBodyParts) {
    Instance guard;
    ASSERT_TRUE(guard.Create(kGuard));
    ESkinMesh& skin = guard.skin;
    ASSERT_EQ(skin.m_iNumNodes, 31u);
    // A frame, its whole sibling chain, then its children: the root, then Bip01 and Body.
    const char* order[] = {"Scene_Root", "Bip01", "Body", "Bip01_Pelvis", "Bip01_Spine", "Bip01_L_Thigh"};
    for (int i = 0; i < 6; ++i) EXPECT_STREQ(skin.m_pNodes[i].szName, order[i]) << i;
    // A parent stands before its children, so one pass in index order meets each parent first. The
    // root is left out, and iFrameIdx leads from a frame back to its node.
    for (DWORD i = 1; i < skin.m_iNumNodes; ++i) {
        EXPECT_GT(int(i), skin.m_pNodes[i].iParent) << i;
        EXPECT_EQ(skin.m_pNodes[i].pFrame->iFrameIdx, i);
    }
    // The flags are independent: Bone_jaw is both upper and face, and the scene root is neither.
    // Spine2 belongs to the lower body while Spine1 and the neck belong to the upper.
    struct Part {
        const char* node;
        BYTE upper, lower, face;
    } parts[] = {
        {"Scene_Root", 0, 0, 0},       {"Bip01_Spine1", 1, 0, 0},    {"Bip01_Spine2", 0, 1, 0},
        {"Bip01_Neck", 1, 0, 0},       {"Bip01_R_Hand", 1, 0, 0},    {"Bip01_L_Clavicle", 1, 0, 0},
        {"Bone_jaw", 1, 0, 1},         {"Bip01_L_Thigh", 0, 1, 0},   {"Bip01_Pelvis", 0, 1, 0},
    };
    for (const Part& p : parts) {
        const strSkinMeshNode* node = guard.Node(p.node);
        ASSERT_NE(node, nullptr) << p.node;
        EXPECT_EQ(node->bUpper, p.upper) << p.node;
        EXPECT_EQ(node->bLower, p.lower) << p.node;
        EXPECT_EQ(node->bFace, p.face) << p.node;
    }
    // m_pBones has fixed places for known bones and points into the node table. A bone the model
    // lacks leaves null, so users of the array must check.
    EXPECT_EQ(skin.m_pBones[0], guard.Node("Bip01"));
    EXPECT_EQ(skin.m_pBones[16], guard.Node("Bip01_Head"));
    EXPECT_EQ(skin.m_pBones[30], nullptr); // the demo biped has one finger a hand
    // The default clip runs from creation; the base holds every name of the model's
    // animations_desc.txt.
    EXPECT_EQ(skin.m_iChannelMode[0], SKINMESH_MODE_PLAY);
    EXPECT_STREQ(skin.m_Channels[0].szAnimName, "stoi");
    const std::string names = tree.Read("models/guard/animations/animations_desc.txt");
    const int lines = int(std::count(names.begin(), names.end(), '\n'));
    EXPECT_EQ(skin.m_pSkinMeshBase->m_iNumAnimationNames, lines);
    EXPECT_EQ(skin.m_pSkinMeshBase->iNumAnimDescs, lines);
    // The idle clip starts at the bind pose and breathes: the chest turns as time runs.
    const D3DXMATRIX rest = guard.Node("Bip01_Spine1")->mBind;
    Engine.fFrameTime = 0.5f;
    skin.Update();
    skin.UpdateCollisions();
    EXPECT_GT(std::fabs(guard.Node("Bip01_Spine1")->mLocal._32 - rest._32), 0.01f);
    qvtest::ExpectMatrix(guard.Node("Bip01_L_Calf")->mLocal, guard.Node("Bip01_L_Calf")->mBind, 1e-5f);
}

// 150,000 top-level frames, the first two with children: the walks over the hierarchy
// take no stack per sibling, and the nodes keep the order of a frame, its whole sibling
// chain, then its children (the last sibling's children first).
TEST_F(SkinMeshTest, AWideHierarchyLoadsInFrameOrder) {
    constexpr int kTop = 150000;
    std::string x = "xof 0303txt 0032\nFrame F0 { Frame F0a {} Frame F0b { Frame F0b1 {} } }\nFrame F1 { Frame F1a {} }\n";
    for (int i = 2; i < kTop; ++i) x += "Frame F" + std::to_string(i) + " {}\n";
    tree.Write("models/wide/wide.x", x);
    Instance wide;
    ASSERT_TRUE(wide.Create("models\\wide\\wide.x")) << Log();
    ESkinMesh& skin = wide.skin;
    ASSERT_EQ(skin.m_iNumNodes, DWORD(kTop + 4));
    // -1 stands for none. The top frames fill indices 0 to 149999; F1's child follows at 150000
    // because F1 is the last sibling with children, then come F0's two, then F0b's own child at
    // 150003.
    struct Expected {
        int index;
        const char* name;
        int parent, depth, nextSibling, firstChild;
    } nodes[] = {
        {0, "F0", -1, 0, 1, kTop + 1},         {1, "F1", -1, 0, 2, kTop},
        {kTop - 1, "F149999", -1, 0, -1, -1},  {kTop, "F1a", 1, 1, -1, -1},
        {kTop + 1, "F0a", 0, 1, kTop + 2, -1}, {kTop + 2, "F0b", 0, 1, -1, kTop + 3},
        {kTop + 3, "F0b1", kTop + 2, 2, -1, -1},
    };
    for (const Expected& e : nodes) {
        SCOPED_TRACE(e.name);
        const strSkinMeshNode& node = skin.m_pNodes[e.index];
        EXPECT_STREQ(node.szName, e.name);
        EXPECT_EQ(node.iParent, e.parent);
        EXPECT_EQ(node.iDepth, e.depth);
        EXPECT_EQ(node.iNextSibling, e.nextSibling);
        EXPECT_EQ(node.iFirstChild, e.firstChild);
    }
    EXPECT_EQ(skin.m_pNodes[0].iNumChildren, 2);
    for (DWORD i = 0; i < skin.m_iNumNodes; ++i)
        if (skin.m_pNodes[i].pFrame->iFrameIdx != i) FAIL() << "frame index of node " << i;
    EXPECT_EQ(Log().find("FillNodesTable"), std::string::npos) << Log();
}

TEST_F(SkinMeshTest, TwoSpellingsShareOneBaseUntilBothAreReleased) {
    auto first = std::make_unique<Instance>();
    auto second = std::make_unique<Instance>();
    ASSERT_TRUE(first->Create(kGuard));
    ASSERT_TRUE(second->Create("MODELS\\GUARD\\GUARD.X"));
    ESkinMeshBase* base = first->skin.m_pSkinMeshBase;
    EXPECT_EQ(second->skin.m_pSkinMeshBase, base);
    EXPECT_EQ(base->m_iReferenceCount, 2u);
    g_Settings.raporttechs = 1;
    second.reset();
    g_Settings.raporttechs = 0;
    EXPECT_NE(tree.Read("!techs.txt").find("ESkinMesh::Destroy\n"), std::string::npos);
    EXPECT_NE(tree.Read("!techs.txt").find("exiting ESkinMesh::Destroy\n"), std::string::npos);
    // base is still valid here, as the first instance refers to it. After first.reset() the last
    // reference is gone and the pointer must not be followed.
    EXPECT_EQ(base->m_iReferenceCount, 1u);
    first.reset();
    EXPECT_EQ(std::count(std::begin(SkinMeshMgr.Bases), std::end(SkinMeshMgr.Bases), nullptr), MAX_SKINMESH_BASES);
    Instance third; // loads the model again
    EXPECT_TRUE(third.Create(kGuard));
    EXPECT_EQ(third.skin.m_pSkinMeshBase->m_iReferenceCount, 1u);
}

TEST_F(SkinMeshTest, ACommonAnimationReachesEveryBaseAndLaterOnes) {
    Instance guard, probe;
    ASSERT_TRUE(guard.Create(kGuard));
    ASSERT_TRUE(probe.Create(kProbe));
    EXPECT_FALSE(probe.skin.HasAnimation("wave", true));
    EXPECT_TRUE(probe.skin.HasAnimation("wave", false));
    probe.skin.SetAnimation("wave", true, 0.0, 1.0);
    // The manager's own table holds just the shared clip: the guard already plays stoi, yet the
    // count is 1, so a model's own clips are not counted here.
    ASSERT_EQ(SkinMeshMgr.m_iNumAnimations, 1);
    const strSkinMeshAnimation* wave = SkinMeshMgr.m_tAnimations[0];
    EXPECT_EQ(wave->bCommon, 1);
    EXPECT_EQ(wave->dSpeedFactor, 1.0); // models\common\wave.txt
    for (Instance* instance : {&guard, &probe}) {
        const ESkinMeshBase& base = *instance->skin.m_pSkinMeshBase;
        EXPECT_NE(std::find(base.m_tAnimations, base.m_tAnimations + base.m_iNumAnimations, wave),
                  base.m_tAnimations + base.m_iNumAnimations);
    }
    // Every instance binds to the link fields the new clip brought.
    EXPECT_NE(guard.Node("Bip01_R_Forearm")->pLinkField, nullptr);
    tree.Write("models/late/late.x", qvtest::kProbeSkinX);
    Instance late;
    ASSERT_TRUE(late.Create("models\\late\\late.x"));
    // A base loaded afterwards takes over the shared clip at once, so wave has index 0 there, and
    // the search finds it whatever its letter case.
    EXPECT_EQ(late.skin.m_pSkinMeshBase->m_tAnimations[0], wave);
    EXPECT_EQ(late.skin.FindAnimationAndLoadIfNotPresent("WAVE"), 0);

    ASSERT_TRUE(SkinMeshMgr.SaveStandardParams());
    EXPECT_EQ(tree.Read("models/common/wave.txt"),
              "standard_params       0.000000     0.000000     0.000000     1.000000 \n");
}

TEST_F(SkinMeshTest, InstancesOfOneModelTakeTurnsWithTextureVariants) {
    tree.Write("scripts/texture_substitutes.txt", "texture bialy.tga\nsubstitute coat_b.tga\nsubstitute coat_c.tga\n");
    Renderer.LoadTextureSubstitutes();
    Instance first, second;
    ASSERT_TRUE(first.Create(kProbe));
    ASSERT_TRUE(second.Create(kProbe));
    for (const Instance* instance : {&first, &second}) {
        EXPECT_EQ(instance->skin.m_iNumSubst, 1u);
        EXPECT_STREQ(instance->skin.m_szSubstSource[0], "bialy.tga");
    }
    // Which variant comes first is left open: the two must differ and both must come from the
    // list.
    const std::string a = first.skin.m_szSubstTarget[0], b = second.skin.m_szSubstTarget[0];
    EXPECT_NE(a, b);
    EXPECT_TRUE(a == "coat_b.tga" || a == "coat_c.tga") << a;
    EXPECT_TRUE(b == "coat_b.tga" || b == "coat_c.tga") << b;
    Renderer.FreeTextureSubstitutes();
}

TEST_F(SkinMeshTest, ModelsThatCannotLoadSayWhy) {
    struct Case {
        const char* what;
        std::string model;
        const char* line;
    } cases[] = {
        {"bone without frame", ManyBonesModel(3, 2), "ERROR in SkinMeshBase.cpp: Frame Not Found! Bad Bone Name:\nB2\n"},
        {"not a model", "model", "D3DXLoadMeshHierarchyFromX failed, File=models\\bad\\bad.x\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tree.Write("models/bad/bad.x", c.model);
        tree.Write("!console.txt", "");
        Instance bad;
        EXPECT_FALSE(bad.Create("models\\bad\\bad.x"));
        const std::string log = Log();
        EXPECT_NE(log.find(c.line), std::string::npos) << log;
        EXPECT_NE(log.find("ERROR: Loading Base Skin Mesh: <models\\bad\\bad.x> Failed...\n"), std::string::npos);
        EXPECT_NE(log.find("ERROR in ESkinMesh::Create(): skin mesh=models\\bad\\bad.x loading error!\n"),
                  std::string::npos);
        // bad still exists here, so the failed load itself must have given its place in Bases
        // back.
        EXPECT_EQ(std::count(std::begin(SkinMeshMgr.Bases), std::end(SkinMeshMgr.Bases), nullptr),
                  MAX_SKINMESH_BASES);
    }
}

TEST_F(SkinMeshTest, EightyBonesSplitIntoPalettesOf64AndSkinlessMeshesGetOneBone) {
    tree.Write("models/many/many.x", ManyBonesModel(80, 80));
    Instance many;
    ASSERT_TRUE(many.Create("models\\many\\many.x"));
    EXPECT_NE(Log().find("ATTENTION in GenerateSkinnedMesh()\nskinmesh: many.x\nNumBones=80 > MaxMatrices=64\n"),
              std::string::npos);
    const D3DXMESHCONTAINER_DERIVED* container = many.skin.m_pMeshes[0].pMeshContainer;
    // A palette takes at most 64 entries, so 80 bones need two groups, and each group has its own
    // table from palette slot to bone.
    EXPECT_EQ(container->NumPaletteEntries, 64u);
    EXPECT_EQ(container->NumAttributeGroups, 2u);
    EXPECT_EQ(container->MeshData.pMesh->GetNumBytesPerVertex(), 76u);

    // The crate has no SkinWeights, so loading gives it one bone named after the mesh and tied to
    // frame 0, Root; it then has skin data like any other mesh. It lists no materials either, and
    // gets a single one whose texture name is empty.
    tree.Write("models/rigid/rigid.x", R"(xof 0303txt 0032
Frame Root {
 FrameTransformMatrix { 1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,0,1;; }
 Mesh Crate { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;; }
}
)");
    Instance rigid;
    ASSERT_TRUE(rigid.Create("models\\rigid\\rigid.x"));
    const D3DXMESHCONTAINER_DERIVED* linked = rigid.skin.m_pMeshes[0].pMeshContainer;
    EXPECT_EQ(linked->bLinked, 1);
    ASSERT_EQ(linked->pSkinInfo->GetNumBones(), 1u);
    EXPECT_STREQ(linked->pSkinInfo->GetBoneName(0), "Crate");
    EXPECT_EQ(linked->tBonesIndexes[0], 0u); // its own frame
    EXPECT_EQ(linked->NumMaterials, 1u);
    EXPECT_STREQ(linked->pTextureNames[0], ""); // a material without texture
}

TEST_F(SkinMeshTest, ABlendMovesTheNodesAQuarterAFrameThenTheClipPlays) {
    Instance probe;
    ASSERT_TRUE(probe.Create(kProbe));
    ESkinMesh& skin = probe.skin;
    skin.SetAnimation("slide", true, 0.5, 1.0);
    EXPECT_EQ(skin.m_iChannelMode[0], SKINMESH_MODE_BLEND);
    EXPECT_FALSE(skin.IsAnimationFinished());
    const strSkinMeshNode* bip = probe.Node("Bip01");
    // The blend runs from x = 0 to the clip's first key at 8. With 0.125 s a frame over 0.5 s each
    // Update adds 2, and the mode is still BLEND after the fourth, when the target is reached.
    for (float expected : {2.0f, 4.0f, 6.0f, 8.0f}) {
        skin.Update();
        EXPECT_EQ(skin.m_iChannelMode[0], SKINMESH_MODE_BLEND);
        EXPECT_NEAR(bip->mLocal._41, expected, 1e-4f);
    }
    skin.Update(); // the blend is used up: the clip plays from 0.125 s
    EXPECT_EQ(skin.m_iChannelMode[0], SKINMESH_MODE_PLAY);
    // 0.125 s at 30 ticks a second is tick 3.75, so x = 8 + 8 * 3.75 / 30 = 9.
    EXPECT_NEAR(bip->mLocal._41, 9.0f, 1e-4f);
    EXPECT_DOUBLE_EQ(skin.GetAnimationProgress(), 0.125);

    skin.SetAnimUpper("upper", false, 0.0);
    EXPECT_EQ(skin.m_iChannelMode[1], SKINMESH_MODE_BLEND);
    skin.SetAnimation("slide", true, 0.0, 1.0);
    // A new animation for the whole body switches the partial channels off, the one just started
    // included.
    for (int c = 1; c < 4; ++c) EXPECT_EQ(skin.m_iChannelMode[c], SKINMESH_MODE_OFF) << c;
    skin.SetAnimation("missing", true, 0.0, 1.0); // unknown: the channel plays on
    EXPECT_STREQ(skin.m_Channels[0].szAnimName, "slide");
}

TEST_F(SkinMeshTest, BindPosePalettesAreIdentityAndARaisedArmMovesOnlyTheArm) {
    Instance guard;
    ASSERT_TRUE(guard.Create(kGuard));
    ESkinMesh& skin = guard.skin;
    const D3DXMESHCONTAINER_DERIVED* container = skin.m_pMeshes[0].pMeshContainer;
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    // At bind pose a bone's offset and its combined matrix cancel out, which makes the palette
    // entry identity. UINT_MAX marks a slot that no bone uses, so its matrix is not checked.
    for (DWORD g = 0; g < container->NumAttributeGroups; ++g)
        for (DWORD k = 0; k < container->NumPaletteEntries; ++k)
            if (container->pBoneCombinations[g].BoneId[k] != UINT_MAX)
                qvtest::ExpectMatrix(skin.m_pMeshes[0].pBoneMatrices[g][k], identity, 1e-4f);
    std::vector<D3DXVECTOR3> bind, raised;
    ASSERT_TRUE(skin.SkinVertexPositions(0, &bind));

    strSkinMeshNode* arm = guard.Node("Bip01_R_UpperArm");
    D3DXMATRIX lift;
    D3DXMatrixRotationZ(&lift, -1.5f);
    // D3DX multiplies row vectors, so the lift acts first, in the arm's own space, and the arm
    // turns about its joint; the other order would swing it about the parent's origin.
    D3DXMatrixMultiply(&arm->mLocal, &lift, &arm->mBind);
    // Only UpdateCollisions runs, carrying the edited local matrix into the palettes; Update would
    // also advance the running clip.
    skin.UpdateCollisions();
    ASSERT_TRUE(skin.SkinVertexPositions(0, &raised));

    // Which bone moves each vertex, from its palette slot and its group's bone table.
    ID3DXMesh* mesh = container->MeshData.pMesh;
    BYTE* vertices = nullptr;
    DWORD* groups = nullptr;
    WORD* indices = nullptr;
    // The locks only read, and each has its unlock after the loop. The cast to WORD relies on a
    // mesh with 16-bit indices.
    mesh->LockVertexBuffer(D3DLOCK_READONLY, reinterpret_cast<void**>(&vertices));
    mesh->LockAttributeBuffer(D3DLOCK_READONLY, &groups);
    mesh->LockIndexBuffer(D3DLOCK_READONLY, reinterpret_cast<void**>(&indices));
    int armVertices = 0;
    for (DWORD f = 0; f < mesh->GetNumFaces(); ++f) {
        for (int corner = 0; corner < 3; ++corner) {
            const DWORD v = indices[f * 3 + corner];
            // Byte 28 of a 76-byte vertex holds its first palette slot. The slot means nothing by
            // itself: the face's attribute group says which bone it stands for, since each group
            // has its own table.
            const BYTE slot = vertices[v * 76 + 28];
            const char* bone = container->pSkinInfo->GetBoneName(container->pBoneCombinations[groups[f]].BoneId[slot]);
            const bool onArm = std::strstr(bone, "Bip01_R_UpperArm") || std::strstr(bone, "Bip01_R_Forearm") ||
                               std::strstr(bone, "Bip01_R_Hand");
            const D3DXVECTOR3 moved = raised[v] - bind[v];
            EXPECT_EQ(D3DXVec3Length(&moved) > 0.01f, onArm) << bone << " vertex " << v;
            armVertices += onArm;
        }
    }
    mesh->UnlockIndexBuffer();
    mesh->UnlockAttributeBuffer();
    mesh->UnlockVertexBuffer();
    // Corners are counted, not distinct vertices. A zero would mean that the loop had never met
    // the arm and proved nothing about it.
    EXPECT_GT(armVertices, 0);
}

TEST_F(SkinMeshTest, SocketsSitOnTheirNodes) {
    Instance guard;
    ASSERT_TRUE(guard.Create(kGuard));
    ESkinMesh& skin = guard.skin;
    // sockets.txt lists oczy then bron: the instance copies the templates in reverse.
    ASSERT_NE(skin.m_pSockets, nullptr);
    EXPECT_STREQ(skin.m_pSockets->szName, "oczy");
    strSkinMeshSocket probe{};
    std::strcpy(probe.szName, "probe");
    std::strcpy(probe.szNodeName, "Bip01_R_Hand");
    probe.vTranslation = D3DXVECTOR3(0.0f, 10.0f, 0.0f);
    skin.AddSocket(&probe);
    // The socket is placed from the node's combined matrix, which is set by hand so that the
    // result is plain: (1, 2, 3) plus (0, 10, 0).
    D3DXMatrixTranslation(&guard.Node("Bip01_R_Hand")->mCombined, 1.0f, 2.0f, 3.0f);
    D3DXVECTOR3 at;
    ERotation turn;
    ASSERT_TRUE(skin.GetSocketTransform("PROBE", &at, &turn));
    EXPECT_EQ(at, D3DXVECTOR3(1.0f, 12.0f, 3.0f));
    // No node has this name: the socket is still stored and saved, but has no transform to give.
    std::strcpy(probe.szNodeName, "Bip01_Tail");
    std::strcpy(probe.szName, "tail");
    skin.AddSocket(&probe);
    EXPECT_FALSE(skin.GetSocketTransform("tail", &at, nullptr));
    EXPECT_FALSE(skin.GetSocketTransform("none", &at, nullptr));

    ASSERT_TRUE(skin.SaveSockets());
    const std::string written = tree.Read("models/guard/sockets.txt");
    // The newest socket comes first in the file, before those of the model. Its translation is the
    // one left in probe from the earlier use.
    EXPECT_EQ(written.substr(0, written.find('\n') + 1),
              "tail Bip01_Tail        0.000000 10.000000 0.000000      0.000000 0.000000 0.000000\n");
}

TEST_F(SkinMeshTest, TheSavedBlockResumesABlendAndOtherModelsAreSkipped) {
    Instance saved, loaded, other;
    ASSERT_TRUE(saved.Create(kGuard));
    ASSERT_TRUE(loaded.Create(kGuard));
    ASSERT_TRUE(other.Create(kProbe));
    // The two updates of 0.125 s use up half of the 0.5 s blend, so the state is saved in the
    // middle of it.
    saved.skin.SetAnimation("biegnie", true, 0.5, 1.0);
    saved.skin.Update();
    saved.skin.Update();

    FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    // The probe's block goes first so that the guard has to get past a block that is not its own
    // before it reaches the one that fits.
    other.skin.SaveState(file);
    saved.skin.SaveState(file);
    const std::uint32_t marker = 0xC0FFEE;
    std::fwrite(&marker, sizeof marker, 1, file);
    // The guard's block ends with its ragdoll's state (the probe has none).
    ASSERT_NE(saved.skin.m_pRagDoll, nullptr);
    const long ragDollBytes = long(saved.skin.m_pRagDoll->SavedStateBytes());
    // A block is a 4-byte length, 1297 bytes and 493 for each node, so the probe's 5 nodes give
    // 3766 bytes. The length leaves out its own four bytes, as the read below shows. A change to
    // the saved layout changes these numbers.
    EXPECT_EQ(std::ftell(file), long(4 + 1297 + 493 * 5 + 4 + 1297 + 493 * 31 + ragDollBytes + 4));
    std::rewind(file);
    std::uint32_t length = 0;
    ASSERT_EQ(std::fread(&length, 4, 1, file), 1u);
    EXPECT_EQ(length, 1297u + 493u * 5u);
    std::rewind(file);

    // A block that does not fit must still be read past to its end, or the next LoadState would
    // start in the middle of it. The default clip goes on playing.
    loaded.skin.LoadState(file); // the probe's block does not fit the guard
    EXPECT_EQ(loaded.skin.m_iChannelMode[0], SKINMESH_MODE_PLAY);
    loaded.skin.LoadState(file);
    std::uint32_t after = 0;
    ASSERT_EQ(std::fread(&after, 4, 1, file), 1u);
    // Finding the marker shows that loading took exactly as many bytes as saving wrote, the
    // ragdoll's included.
    EXPECT_EQ(after, marker);
    std::fclose(file);

    EXPECT_EQ(loaded.skin.m_iChannelMode[0], SKINMESH_MODE_BLEND);
    EXPECT_EQ(loaded.skin.m_Channels[0].iAnimIndex, saved.skin.m_Channels[0].iAnimIndex);
    // Two blend steps are left, so the four frames cover the rest of the blend and then the first
    // two steps of the clip itself, for both instances.
    for (int frame = 0; frame < 4; ++frame) {
        saved.skin.Update();
        loaded.skin.Update();
        for (DWORD i = 0; i < saved.skin.m_iNumNodes; ++i) {
            SCOPED_TRACE(std::to_string(frame) + " " + saved.skin.m_pNodes[i].szName);
            qvtest::ExpectMatrix(loaded.skin.m_pNodes[i].mLocal, saved.skin.m_pNodes[i].mLocal, 1e-6f);
        }
    }
    EXPECT_EQ(loaded.skin.m_iChannelMode[0], SKINMESH_MODE_PLAY);
}

} // namespace
