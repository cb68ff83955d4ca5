// Hit zones of skinned models: the zone files and their rules, zones bound to the nodes
// of real instances, and segment queries that cross them.
#include <string>

#include <gtest/gtest.h>

#include "mesh/SkinMesh.h"
#include "physics/PhysicsFixture.h"
#include "support/MathExpect.h"

using qvtest::ExpectVec;

namespace {

// A skeleton for zone tests: Bip01 at the root, the head 170 above it, a left arm from
// (-200, 0, 0) up to its hand at (-200, 100, 0), a right foot at (200, 0, 0), and a calf
// and thigh at (-32, 0, -32) and (32, 0, -32); one triangle follows Bip01.
const char* kZoneModelX = R"(xof 0303txt 0032
Frame Scene_Root {
 FrameTransformMatrix { 1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,0,1;; }
 Frame Bip01 {
  FrameTransformMatrix { 1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,0,1;; }
  Frame Bip01_Head { FrameTransformMatrix { 1,0,0,0, 0,1,0,0, 0,0,1,0, 0,170,0,1;; } }
  Frame Bip01_L_UpperArm {
   FrameTransformMatrix { 1,0,0,0, 0,1,0,0, 0,0,1,0, -200,0,0,1;; }
   Frame Bip01_L_Hand { FrameTransformMatrix { 1,0,0,0, 0,1,0,0, 0,0,1,0, 0,100,0,1;; } }
  }
  Frame Bip01_R_Foot { FrameTransformMatrix { 1,0,0,0, 0,1,0,0, 0,0,1,0, 200,0,0,1;; } }
  Frame Bip01_R_Calf { FrameTransformMatrix { 1,0,0,0, 0,1,0,0, 0,0,1,0, -32,0,-32,1;; } }
  Frame Bip01_R_Thigh { FrameTransformMatrix { 1,0,0,0, 0,1,0,0, 0,0,1,0, 32,0,-32,1;; } }
 }
 Frame Body {
  FrameTransformMatrix { 1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,0,1;; }
  Mesh BodyMesh {
   3; 0;0;0;, 1;0;0;, 0;1;0;;
   1; 3;0,1,2;;
   MeshNormals { 1; 0;0;-1;; 1; 3;0,0,0;; }
   MeshTextureCoords { 3; 0;1;, 1;1;, 0;0;; }
   MeshMaterialList { 1; 1; 0;; Material { 1;1;1;1;; 0; 0;0;0;; 0;0;0;; TextureFilename { "bialy.tga"; } } }
   XSkinMeshHeader { 1; 1; 1; }
   SkinWeights { "Bip01"; 3; 0, 1, 2; 1.0, 1.0, 1.0; 1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,0,1;; }
  }
 }
}
)";

// A head sphere, an arm capsule and a plate on the right foot: the probe's quad (40 to
// each side in its x-y plane) turned to face x and moved 10 along z.
const char* kBodyZones = "sphere head\nnode_name Bip01_Head\nhit_zone_name glowa\nradius 10\n\n"
                         "cylinder arm\nstart_node_name Bip01_L_UpperArm\nfinish_node_name Bip01_L_Hand\n"
                         "hit_zone_name lewa_reka\nthickness 5\n\n"
                         "mesh plate\nprefab_filename meshes\\quad.x\ntie_node_name Bip01_R_Foot\n"
                         "hit_zone_name prawa_noga\ntranslation 0 0 10\nrotation 0 90 0\n";

// The names every kind of zone has, the same in a zone read back as in the one written.
template <class Zone> void ExpectSameNames(const Zone& again, const Zone& written) {
    EXPECT_STREQ(again.szName, written.szName);
    EXPECT_STREQ(again.szHitZoneName, written.szHitZoneName);
}

// Tests zones along two paths. Model writes a model and its zone file side by side and creates an
// engine object from them, so that the zones are bound to real nodes and Cast can hit them. Read
// hands a text straight to one of the two loaders and gives back the bare template, which the test
// then has to release with ReleaseTemplate.
class HitZonesTest : public qvtest::PhysicsTest {
protected:
    // An instance of the zone model with that zone file, posed at the position.
    HOBJECT Model(const std::string& folder, const std::string& zones, const D3DXVECTOR3& at = {0, 0, 0},
                  const char* zoneFile = "collisions.txt") {
        // Each model has a folder of its own, so a test can create several without one zone file
        // replacing another.
        tree.Write("models/" + folder + "/m.x", kZoneModelX);
        tree.Write("models/" + folder + "/" + zoneFile, zones);
        EObjectDesc desc;
        desc.dwType = OT_SKINMESH;
        desc.vPos = at;
        std::snprintf(desc.szFileName, sizeof desc.szFileName, "models\\%s\\m.x", folder.c_str());
        HOBJECT h = Engine.AddObject(&desc);
        // AddObject can return null, so only a created object is moved; the tests check the handle
        // where they depend on it.
        if (h) Moved(h);
        return h;
    }
    // The cast is unchecked and holds only for handles from Model, which creates nothing but
    // OT_SKINMESH objects.
    static ESkinMesh& Skin(HOBJECT h) { return *static_cast<ESkinMesh*>(h->Object); }

    // Reads a zone file of the tree into the template.
    bool Read(const std::string& text, strHitZoneTemplate* out, bool oldFormat = false) {
        // Every call overwrites the same file. Its name is part of what the tests expect: one
        // looks for it in a console message, another opens it again later.
        tree.Write("zones.txt", text);
        return oldFormat ? ESkinMeshCollision::LoadOldFormat("zones.txt", out)
                         : ESkinMeshCollision::LoadFile("zones.txt", out);
    }
};

} // namespace

TEST_F(HitZonesTest, SegmentsHitSpheresCapsulesAndPlatesWithTheirNamesAndBodyParts) {
    HOBJECT body = Model("body", kBodyZones);
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(Skin(body).m_Collision.iNumSpheres, 1u);
    EXPECT_EQ(Skin(body).m_Collision.iNumCylinders, 1u);
    ASSERT_EQ(Skin(body).m_Collision.iNumMeshZones, 1u);
    // The quad comes as two triangles, the six vertices that the round trip test counts.
    EXPECT_EQ(Skin(body).m_Collision.pMeshZones[0].iNumTriangles, 2u);
    // A null zone marks a segment that must miss; the point, distance, node and body part of such
    // a case are not looked at.
    struct Case {
        const char* what;
        D3DXVECTOR3 from, to;
        D3DXVECTOR3 point;
        float distance;
        const char* zone;
        const char* node;
        DWORD bodyPart;
    } cases[] = {
        {"sphere", {0, 170, -100}, {0, 170, 100}, {0, 170, -10}, 90.0f, "glowa", "Bip01_Head", BODY_PART_HEAD},
        // A capsule is crossed where the segment passes nearest its axis, not at its skin.
        {"capsule", {-203, 50, -100}, {-203, 50, 100}, {-203, 50, 0}, 100.0f, "lewa_reka", "Bip01_L_UpperArm",
         BODY_PART_LEFT_ARM},
        // The plate spans z from -30 to 50 once turned and moved.
        {"plate", {100, 0, 45}, {300, 0, 45}, {200, 0, 45}, 100.0f, "prawa_noga", "Bip01_R_Foot", BODY_PART_RIGHT_LEG},
        {"beside the plate", {100, 0, -35}, {300, 0, -35}, {}, 0.0f, nullptr, nullptr, 0},
        {"beside the capsule", {-206, 50, -100}, {-206, 50, 100}, {}, 0.0f, nullptr, nullptr, 0},
    };
    // The sphere of radius 10 around (0, 170, 0) is entered at z = -10, 90 from the start at z =
    // -100. The capsule's axis stands at x = -200 with thickness 5: x = -203 passes 3 away and
    // hits, x = -206 passes 6 away and misses. The plate would reach from z = -40 to 40 without
    // its translation, so z = 45 hits and z = -35 misses only if the 10 along z is applied.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SegmentHit hit;
        const bool found = Cast(c.from, c.to, &hit);
        // Must be an ASSERT: the fields compared below mean nothing when the outcome itself is
        // wrong.
        ASSERT_EQ(found, c.zone != nullptr);
        if (!found) continue;
        EXPECT_EQ(hit.hObject, body);
        EXPECT_EQ(hit.bSkinMeshHit, 1);
        ExpectVec(hit.vPoint, c.point, 1e-3f);
        EXPECT_NEAR(hit.fDistance, c.distance, 1e-3f);
        // The normal expected for every kind of zone is the segment's direction reversed, not the
        // normal of the surface. For the sphere case (0, 0, -200) becomes (0, 0, -1).
        D3DXVECTOR3 back = c.from - c.to;
        D3DXVec3Normalize(&back, &back);
        ExpectVec(hit.vNormal, back, 1e-5f);
        EXPECT_STREQ(hit.SkinHit.szZone, c.zone);
        EXPECT_STREQ(hit.szNode, c.node);
        EXPECT_EQ(hit.dwBodyPart, c.bodyPart);
    }
    // The zones follow the instance.
    MoveTo(body, {0, 0, 1000});
    SegmentHit hit;
    // The very segment that hit the head before the move; zones left at their old place would
    // still be found here.
    EXPECT_FALSE(Cast({0, 170, -100}, {0, 170, 100}, &hit));
    // The head is now at z = 1000, so its sphere is entered at 1000 - 10 = 990.
    ASSERT_TRUE(Cast({0, 170, 900}, {0, 170, 1100}, &hit));
    ExpectVec(hit.vPoint, {0, 170, 990}, 1e-3f);
}

TEST_F(HitZonesTest, TiesGoToSpheresBeforeCapsulesThenToTheFirstInTheFile) {
    // The capsule runs along x at z = -32, where the segment enters the spheres.
    const std::string capsule =
        "cylinder across\nstart_node_name Bip01_R_Calf\nfinish_node_name Bip01_R_Thigh\nhit_zone_name "
        "prawa_noga\nthickness 4\n\n";
    // Both spheres have the same centre and radius, so they differ only in their place in the
    // file.
    const std::string spheres = "sphere one\nnode_name Bip01\nhit_zone_name first\nradius 32\n\n"
                                "sphere two\nnode_name Bip01\nhit_zone_name second\nradius 32\n";
    // The capsule is tried alone first, to show that it really is hit at the distance the spheres
    // will have: from z = -128 to its axis at z = -32 is 96. Without this the second part could
    // pass with no tie at all.
    HOBJECT alone = Model("capsule", capsule, {0, 0, 0});
    SegmentHit hit;
    ASSERT_TRUE(Cast({0, 0, -128}, {0, 0, 128}, &hit));
    EXPECT_EQ(hit.fDistance, 96.0f);
    EXPECT_STREQ(hit.SkinHit.szZone, "prawa_noga");
    // The first model stands where the second one will, and its capsule would compete for the same
    // segment.
    Engine.DeleteObject(alone);

    // The capsule is written first in the file and still loses, so kind counts before order; order
    // then decides between the two spheres.
    Model("tie", capsule + spheres, {0, 0, 0});
    ASSERT_TRUE(Cast({0, 0, -128}, {0, 0, 128}, &hit));
    // Entering a sphere of radius 32 from z = -128 also gives 128 - 32 = 96. These numbers are
    // exact in a float, so the distances can be compared without a tolerance.
    EXPECT_EQ(hit.fDistance, 96.0f);
    EXPECT_STREQ(hit.SkinHit.szZone, "first");
    // A zone named "first" on Bip01 belongs to no body part, which is reported as 0.
    EXPECT_EQ(hit.dwBodyPart, 0u);
}

TEST_F(HitZonesTest, ZonesOnMissingNodesAreReportedAndNeverHit) {
    // Drops what was logged so far, so that the searches below see only the messages of the models
    // created here.
    TakeConsole();
    // Alone, a zone that was never placed leaves the instance its own position as its box.
    HOBJECT tail = Model("tail", "sphere tail\nnode_name Bip01_Tail\nhit_zone_name ogon\nradius 500\n", {40, 0, 0});
    ASSERT_NE(tail, nullptr);
    EXPECT_NE(TakeConsole().find("ERROR in SkinMeshCollisions.cpp: Node not found!\nskin mesh: m.x\n"
                                 "bad node name: Bip01_Tail\n"),
              std::string::npos);
    // The box shrinks to the point where the instance stands, with radius 0; the 500 of the
    // unplaced sphere does not count.
    EXPECT_EQ(Skin(tail).m_vZonesMin, D3DXVECTOR3(40, 0, 0));
    EXPECT_EQ(Skin(tail).m_vZonesMax, D3DXVECTOR3(40, 0, 0));
    EXPECT_EQ(Skin(tail).m_fRadius, 0.0f);
    SegmentHit hit;
    EXPECT_FALSE(Cast({40, 0, -100}, {40, 0, 100}, &hit));
    // A sphere of radius 500 left at the world origin would catch this segment, and also the one
    // before it.
    EXPECT_FALSE(Cast({0, 0, -100}, {0, 0, 100}, &hit)) << "the unplaced zone's origin";
    Engine.DeleteObject(tail);

    // A capsule whose finish node is missing is a sphere around its start node.
    HOBJECT stump = Model("stump",
                          "cylinder stump\nstart_node_name Bip01_Head\nfinish_node_name Bip01_Tail\n"
                          "hit_zone_name glowa\nthickness 10\n");
    EXPECT_NE(TakeConsole().find("bad node name: Bip01_Tail\n"), std::string::npos);
    // The head is at (0, 170, 0) and the thickness is 10, so the box runs from 160 to 180 in y and
    // 10 to each side in x and z.
    ExpectVec(Skin(stump).m_vZonesMin, {-10, 160, -10});
    ExpectVec(Skin(stump).m_vZonesMax, {10, 180, 10});
    ASSERT_TRUE(Cast({5, 170, -100}, {5, 170, 100}, &hit));
    EXPECT_EQ(hit.dwBodyPart, DWORD(BODY_PART_HEAD));
    // Had the missing finish node been taken as the origin, the axis would run from y = 170 down
    // to 0. This segment would then pass it 5 away, within the thickness of 10, and hit.
    EXPECT_FALSE(Cast({5, 120, -100}, {5, 120, 100}, &hit));
}

TEST_F(HitZonesTest, TheReaderKeepsItsKeywordRules) {
    // Longer than any name field it is written to, so every one of them has to cut it.
    const std::string longName(300, 'n');
    // Values before any zone or of another kind are ignored; keywords ignore case; the
    // words may be set off by tabs and runs of blanks; long names are cut to their fields.
    const std::string text = "radius 99\n"
                             "SPHERE   head\tx\n"
                             "\tnode_name\t Bip01_Head\n"
                             "thickness 7\n"
                             "finish_node_name Bip01_L_Hand\n"
                             "Radius 12.5  \n"
                             "; a comment line\n"
                             "hit_zone_name " + longName + "\n"
                             "cylinder " + longName + "\n"
                             "start_node_name " + longName + "\n"
                             "radius 3\n"
                             "mesh plate\n"
                             "prefab_filename " + longName + "\n"
                             "translation 1 2 3\n";
    for (const char* ending : {"\n", "\r\n"}) {
        SCOPED_TRACE(ending[0] == '\r' ? "CRLF" : "LF");
        std::string file;
        // Every line feed of the text is replaced by the ending under test; a carriage return that
        // stayed in a value would show up in the names compared below.
        for (char ch : text) file += ch == '\n' ? std::string(ending) : std::string(1, ch);
        strHitZoneTemplate zones{};
        ASSERT_TRUE(Read(file, &zones));
        // The sphere, the cylinder and the mesh; the leading "radius 99" has no zone to belong to
        // and must not create one.
        ASSERT_EQ(zones.iNumElements, 3u);
        const strHitZoneSphere* sphere = zones.Slots[0].Sphere();
        ASSERT_NE(sphere, nullptr);
        EXPECT_STREQ(sphere->szName, "head");
        EXPECT_STREQ(sphere->szNodeName, "Bip01_Head");
        // Neither the 99 from before the zone nor the thickness of 7 inside it reaches the radius.
        // "Radius" with a capital and with blanks after the number is still read.
        EXPECT_EQ(sphere->dRadius, 12.5);
        // 63 characters are kept and the terminator follows them; node and prefab names keep 127.
        EXPECT_EQ(std::string(sphere->szHitZoneName), longName.substr(0, 63));
        const strHitZoneCylinder* cylinder = zones.Slots[1].Cylinder();
        ASSERT_NE(cylinder, nullptr);
        EXPECT_EQ(std::string(cylinder->szName), longName.substr(0, 63));
        EXPECT_EQ(std::string(cylinder->szStartNodeName), longName.substr(0, 127));
        // "radius 3" is a sphere's keyword, so the cylinder ignores it and its thickness stays at
        // zero.
        EXPECT_EQ(cylinder->dThickness, 0.0);
        const strHitZoneMesh* mesh = zones.Slots[2].Mesh();
        ASSERT_NE(mesh, nullptr);
        EXPECT_EQ(std::string(mesh->szPrefabFileName), longName.substr(0, 127));
        EXPECT_EQ(mesh->vTranslation, D3DXVECTOR3(1, 2, 3));
        EXPECT_EQ(mesh->iNumVertices, 0u) << "its prefab does not exist";
        ESkinMeshCollision::ReleaseTemplate(&zones);
        // Releasing also resets the template: the count goes to zero and the slots are marked
        // free.
        EXPECT_EQ(zones.iNumElements, 0u);
        EXPECT_EQ(zones.Slots[0].dwType, HITZONE_FREE);
    }
    strHitZoneTemplate none{};
    EXPECT_FALSE(ESkinMeshCollision::LoadFile("missing.txt", &none));
    EXPECT_FALSE(ESkinMeshCollision::LoadFile(nullptr, &none));
    // The file exists from the loop above, so the refusal comes from the null template and not
    // from a missing file.
    EXPECT_FALSE(ESkinMeshCollision::LoadOldFormat("zones.txt", nullptr));
}

TEST_F(HitZonesTest, TheHundredAndFirstZoneIsRefusedWithOneMessage) {
    std::string text;
    for (int i = 0; i < 101; ++i) text += "sphere s" + std::to_string(i) + "\nradius 1\n";
    TakeConsole();
    strHitZoneTemplate zones{};
    ASSERT_TRUE(Read(text, &zones));
    // The loader still succeeds when the limit is passed: it keeps the first hundred zones, s0 to
    // s99, and drops s100.
    EXPECT_EQ(zones.iNumElements, 100u);
    EXPECT_STREQ(zones.Slots[99].Sphere()->szName, "s99");
    EXPECT_EQ(zones.Slots[99].Sphere()->dRadius, 1.0);
    ESkinMeshCollision::ReleaseTemplate(&zones);
    // The console logs the end of a line of 80 characters or more again.
    const std::string message = "ERROR in ESkinMeshCollision: iNumCollisionElements>=MAX_SKINMESH_COLLISIONS_ELEMENTS\n"
                                "MENTS\nfilename: zones.txt\n";
    // The message line has 84 characters, so the part from the 80th on is logged again; that is
    // the "MENTS" in the expected text.
    const std::string log = TakeConsole();
    ASSERT_NE(log.find(message), std::string::npos) << log;
    // Searches again from just past the start of the first match. The refused zone also has a
    // radius line, which must not bring a second message.
    EXPECT_EQ(log.find(message, log.find(message) + 1), std::string::npos);
}

TEST_F(HitZonesTest, TheOldFormatMakesASphereOfEveryCountedLine) {
    strHitZoneTemplate zones{};
    ASSERT_TRUE(Read("Bip01_Head 1 12.5 glowa\nBip01_Neck 0 4 szyja\n\nBip01_L_Hand x 3 reka\n"
                     "Bip01_R_Hand 2 3.5 prawa_reka extra\n",
                     &zones, true));
    // A line counts when its second word is a number other than zero: 1 and 2 do, 0 and "x" do
    // not, nor does the empty line. The extra word at the end of the last line does no harm.
    ASSERT_EQ(zones.iNumElements, 2u);
    const strHitZoneSphere* head = zones.Slots[0].Sphere();
    // The old format has no zone names, so the name is made of "sphere_" and the node name.
    EXPECT_STREQ(head->szName, "sphere_Bip01_Head");
    EXPECT_STREQ(head->szNodeName, "Bip01_Head");
    EXPECT_EQ(head->dRadius, 12.5);
    EXPECT_STREQ(head->szHitZoneName, "glowa");
    EXPECT_STREQ(zones.Slots[1].Sphere()->szName, "sphere_Bip01_R_Hand");
    ESkinMeshCollision::ReleaseTemplate(&zones);

    // A model without "collisions.txt" takes its zones from "physics.txt".
    Model("old", "Bip01_Head 1 12.5 glowa\n", {0, 0, 0}, "physics.txt");
    SegmentHit hit;
    ASSERT_TRUE(Cast({0, 170, -100}, {0, 170, 100}, &hit));
    // The start is 100 from the centre and the radius is 12.5, which leaves 87.5.
    EXPECT_NEAR(hit.fDistance, 87.5f, 1e-3f);
    EXPECT_EQ(hit.dwBodyPart, DWORD(BODY_PART_HEAD));
}

TEST_F(HitZonesTest, TheWrittenFileReadsBackAsTheSameTemplate) {
    strHitZoneTemplate zones{};
    ASSERT_TRUE(Read(kBodyZones, &zones));
    // Makes sure that the prefab was loaded; with no vertices the comparison further down would
    // pass without checking anything.
    ASSERT_EQ(zones.Slots[2].Mesh()->iNumVertices, 6u);
    ASSERT_TRUE(ESkinMeshCollision::SaveFile(&zones, "written.txt"));
    const std::string written = tree.Read("written.txt");
    // Only the first block is compared as text, which fixes the keyword order, the six decimals
    // and the blank line after a zone. The other zones are checked by reading them back.
    EXPECT_EQ(written.substr(0, written.find("cylinder")),
              "sphere head\nnode_name Bip01_Head\nhit_zone_name glowa\nradius 10.000000\n\n");
    strHitZoneTemplate again{};
    ASSERT_TRUE(ESkinMeshCollision::LoadFile("written.txt", &again));
    ASSERT_EQ(again.iNumElements, zones.iNumElements);
    // The kinds have to match before the typed accessors below are dereferenced.
    for (DWORD i = 0; i < zones.iNumElements; ++i) ASSERT_EQ(again.Slots[i].dwType, zones.Slots[i].dwType) << i;
    const strHitZoneSphere &s0 = *zones.Slots[0].Sphere(), &s1 = *again.Slots[0].Sphere();
    ExpectSameNames(s1, s0);
    EXPECT_STREQ(s1.szNodeName, s0.szNodeName);
    EXPECT_EQ(s1.dRadius, s0.dRadius);
    const strHitZoneCylinder &c0 = *zones.Slots[1].Cylinder(), &c1 = *again.Slots[1].Cylinder();
    ExpectSameNames(c1, c0);
    EXPECT_STREQ(c1.szStartNodeName, c0.szStartNodeName);
    EXPECT_STREQ(c1.szFinishNodeName, c0.szFinishNodeName);
    EXPECT_EQ(c1.dThickness, c0.dThickness);
    const strHitZoneMesh &m0 = *zones.Slots[2].Mesh(), &m1 = *again.Slots[2].Mesh();
    ExpectSameNames(m1, m0);
    EXPECT_STREQ(m1.szPrefabFileName, m0.szPrefabFileName);
    EXPECT_STREQ(m1.szTieNodeName, m0.szTieNodeName);
    EXPECT_EQ(m1.vTranslation, m0.vTranslation);
    EXPECT_EQ(m1.vRotation, m0.vRotation);
    // No tolerance is allowed: the translation and rotation read back are equal, so the matrix
    // made from them must be equal too.
    qvtest::ExpectMatrix(m1.mLocal, m0.mLocal, 0.0f);
    ASSERT_EQ(m1.iNumVertices, m0.iNumVertices);
    for (DWORD v = 0; v < m0.iNumVertices; ++v) EXPECT_EQ(m1.pVertices[v], m0.pVertices[v]) << v;
    // Each template was loaded separately, so each is released on its own.
    ESkinMeshCollision::ReleaseTemplate(&zones);
    ESkinMeshCollision::ReleaseTemplate(&again);
}

TEST_F(HitZonesTest, APlateWithoutItsPrefabSaysSoAndHasNothingToHit) {
    TakeConsole();
    HOBJECT h = Model("noprefab", "mesh plate\nprefab_filename meshes\\none.x\ntie_node_name Bip01\n"
                                  "hit_zone_name tulow\n");
    // A missing prefab does not stop the model from being created; the zone stays in the list with
    // no triangles.
    ASSERT_NE(h, nullptr);
    EXPECT_NE(TakeConsole().find("ERROR in SkinMeshCollisions.cpp: SkinMesh=\n"
                                 "Collision Element Prefab Not Found: meshes\\none.x\n \n"),
              std::string::npos);
    EXPECT_EQ(Skin(h).m_Collision.pMeshZones[0].iNumTriangles, 0u);
    SegmentHit hit;
    EXPECT_FALSE(Cast({0, 0, -100}, {0, 0, 100}, &hit));
    // Only the model itself is left.
    EXPECT_EQ(Engine.TotalObjects, 1u) << "the prefab's object is gone again";
}
