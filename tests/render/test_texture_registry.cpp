// The texture file registry, the texture scripts and substitutes, and the texture
// records, over small data trees. No device: records are made and linked, pictures
// are not loaded (the GL tests below load them).
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "app/D3DMain.h"
#include "app/Settings.h"
#include "engine/Engine.h"
#include "mesh/Mesh.h"
#include "mesh/SkinMesh.h"
#include "platform/d3d9/gl_fixture.h"
#include "platform/d3dx9/TextureFiles.h"
#include "render/Renderer.h"
#include "support/ConsoleTail.h"
#include "support/TempTree.h"

using qvtest::WithCrlf;

namespace {

// Tests write a small data tree, let the renderer scan it and read its scripts, then ask for
// definitions by name or create texture records, and compare the results with the console and
// error logs. Scripts must be in the tree before Build, since that is when they are read; a file
// written after Build exists on disk but has no definition, which some tests use on purpose.
// Renderer, Engine and g_Settings are globals shared between tests, so teardown empties them
// again. A second fixture at the end repeats the path with a device, so that pictures are really
// loaded and their sizes show which file was chosen.
class TextureRegistry : public ::testing::Test {
protected:
    // Also called by hand between the rounds of the LF/CRLF test, after which the framework calls
    // it once more. It must therefore leave the renderer ready for another Init and tolerate
    // running twice in a row.
    void TearDown() override {
        Renderer.Release();
        Renderer.FreeTextureDefinitions();
        Renderer.FreeTextureSubstitutes();
        // Tests that provoke a missing or badly named file leave this at 1, and later tests check
        // that it is 0.
        Engine.bQuit = 0;
        RestoreSettings();
    }

    // Writes fixed values instead of saved ones, so the next test starts with these switches off
    // whatever the last one did. A test that changes another setting must restore it itself.
    static void RestoreSettings() {
        g_Settings.bNoLight = false;
        g_Settings.LoadOneLevelTextureOnly = false;
        g_Settings.RaportUndefinedTextures = g_Settings.RaportDoubleTextures = false;
    }

    // Registers the files (game paths below ".\") and reads the scripts, as Init does.
    void Build(std::initializer_list<const char*> files) {
        // The content is no valid picture, which is enough here: without a device only names and
        // paths matter.
        for (const char* file : files) Write(file, "picture");
        Renderer.Init();
    }

    void Write(const std::string& gamePath, const std::string& content) {
        std::string host = gamePath;
        // Game paths use backslashes; the temporary tree is written with forward slashes, so the
        // copy is converted and the caller's string stays as it was.
        for (char& c : host)
            if (c == '\\') c = '/';
        tree.Write(host, content);
    }


    // Walks the linked list of records, so companions such as normal maps and animation frames are
    // counted along with the textures asked for by name.
    static int RecordCount() {
        int count = 0;
        for (strtexture* t = Renderer.m_pTextureList; t; t = t->next) ++count;
        return count;
    }

    qvtest::TempTree tree;
    // Must stay declared below tree: members are initialised in declaration order and this one is
    // built from tree. Each Take hands over the text logged since the previous one.
    qvtest::ConsoleTail consoleLog{tree};
};

TEST_F(TextureRegistry, ScanRegistersTextureFilesByBaseNameAndDdsWins) {
    // One file per rule: wall exists as both .tga and .dds, LOUD.TGA has an upper-case extension,
    // .png is not a texture type, a folder starting with a dot is skipped, and top.dds lies in the
    // root of the tree.
    Build({"textures\\a\\wall.tga", "textures\\b\\wall.dds", "textures\\c\\LOUD.TGA", "textures\\x.png",
           "textures\\.hidden\\h.tga", "top.dds"});
    struct Case {
        const char* name;
        const char* path; // null: no definition
    } cases[] = {
        {"wall.tga", ".\\textures\\b\\wall.dds"}, {"WALL.dds", ".\\textures\\b\\wall.dds"},
        {"loud.tga", ".\\textures\\c\\LOUD.TGA"}, {"x.png", nullptr},
        {"h.tga", nullptr},                       {"top.dds", ".\\top.dds"},
    };
    for (const Case& c : cases) {
        // The lookup ignores case and extension, so "wall.tga" and "WALL.dds" both end at the .dds
        // file.
        strtexturepaths* d = Renderer.FindTextureDefinition(c.name);
        if (!c.path) {
            EXPECT_EQ(d, nullptr) << c.name;
            continue;
        }
        // A fatal check, because the next line reads through the pointer. It also covers the later
        // lookup of loud.tga, which is not checked again.
        ASSERT_NE(d, nullptr) << c.name;
        EXPECT_STREQ(d->path, c.path) << c.name;
    }
    // Defaults of a definition no script names.
    strtexturepaths* loud = Renderer.FindTextureDefinition("loud.tga");
    EXPECT_TRUE(loud->isTga);
    // The base name loses its extension but keeps the case of the file on disk.
    EXPECT_STREQ(loud->baseName, "LOUD");
    EXPECT_FLOAT_EQ(loud->detail_density, 16.0f);
    EXPECT_FLOAT_EQ(loud->specularPower, 1.05f);
    EXPECT_FLOAT_EQ(loud->specularCone, 24.0f);
    EXPECT_FLOAT_EQ(loud->water_fog_far, 20000.0f);
    EXPECT_FLOAT_EQ(loud->water_color[2], 1.0f);
    EXPECT_EQ(loud->material, MATERIAL_CEMENT);
    EXPECT_EQ(Engine.bQuit, 0);
}

TEST_F(TextureRegistry, AFileNameWithABlankStopsTheGameWithItsPathInTheErrorLog) {
    Build({"textures\\bad name.tga", "textures\\good.tga"});
    // The bad name asks the game to quit, yet the scan does not lose the other file: good.tga is
    // still registered, while the refused one gets no definition.
    EXPECT_EQ(Engine.bQuit, 1);
    EXPECT_EQ(tree.Read("!error.txt"), ".\\textures\\bad name.tga\n");
    EXPECT_EQ(Renderer.FindTextureDefinition("bad name.tga"), nullptr);
    EXPECT_NE(Renderer.FindTextureDefinition("good.tga"), nullptr);
}

TEST_F(TextureRegistry, ReportsListUndescribedAndDuplicatedFilesLineByLine) {
    // The script's description of wall.tga goes to the definition the lookup returns, the .dds.
    // The .tga it hides stays undescribed, which is why the first report lists a\wall.tga and not
    // b\wall.dds.
    Write("scripts\\textures.txt", "texture wall.tga\nwood\n");
    Build({"t\\a\\wall.tga", "t\\b\\wall.dds", "t\\floor.tga", "t\\c\\Floor.tga"});
    g_Settings.RaportUndefinedTextures = g_Settings.RaportDoubleTextures = true;
    // Update writes the reports and clears both switches, so setting a switch gives one report and
    // not one per frame.
    Renderer.Update();
    EXPECT_FALSE(g_Settings.RaportUndefinedTextures);
    EXPECT_FALSE(g_Settings.RaportDoubleTextures);
    // The list is newest first: the scan's last file leads.
    EXPECT_EQ(tree.Read("UndefinedTextures.txt"),
              "Textures not defined in scripts:\n \n.\\t\\floor.tga\n.\\t\\c\\Floor.tga\n.\\t\\a\\wall.tga\n");
    // Duplicates are paired by base name without regard to case or extension: floor with Floor,
    // wall.dds with wall.tga. Each pair gets its own heading.
    EXPECT_EQ(tree.Read("DoubleTextures.txt"), "Duplicated textures:\n \n"
                                               " \n0: Found duplicated texture:\n.\\t\\floor.tga\n.\\t\\c\\Floor.tga\n"
                                               " \n0: Found duplicated texture:\n.\\t\\b\\wall.dds\n.\\t\\a\\wall.tga\n");
}

// Beside plain keywords the text holds the awkward cases: a line before the first texture, a value
// with a second word, a file name with a blank, a word that merely begins like water_height, and
// ghost.tga, which has no file, so its "metal" must not land on another texture.
const char* const kScript = "ignored before any texture\n"
                            "texture wall.tga\n"
                            "water\n"
                            "water_color 255 128 0\n"
                            "specular\n"
                            "displace disp.tga second_word\n"
                            "normal my normal.tga\n"
                            "animation_frame f1.tga\n"
                            "animation_frame f2.tga\n"
                            "Translucent\n"
                            "2_sided\n"
                            "water_height_not_a_keyword 3\n"
                            "grow grass.tga\n"
                            "texture ghost.tga\n"
                            "metal\n"
                            "texture shiny.dds\n"
                            "specular 8\n"
                            "glass"; // the last line has no line feed

TEST_F(TextureRegistry, ScriptKeywordsFillTheirDefinitionInLfAndCrlfFiles) {
    // Both line endings must give the same definitions; a carriage return left on a line would
    // spoil names such as "my normal.tga" and keywords that stand alone.
    for (bool crlf : {false, true}) {
        SCOPED_TRACE(crlf ? "CRLF" : "LF");
        Write("scripts\\textures.txt", crlf ? WithCrlf(kScript) : kScript);
        // A second script describes the same texture under its .dds name. It adds no_fog to the
        // existing definition without resetting what the first script set, and is reported as a
        // further entry.
        Write("scripts\\textures\\more.txt", "texture wall.dds\nno_fog\n");
        // Must be set before Build, since grow lines are dropped while the scripts are read.
        g_Settings.bNoLight = crlf; // NoLightMode drops grow lines
        Build({"tex\\wall.tga", "tex\\shiny.dds"});
        strtexturepaths* wall = Renderer.FindTextureDefinition("wall.tga");
        ASSERT_NE(wall, nullptr);
        EXPECT_TRUE(wall->defined);
        EXPECT_TRUE(wall->water);
        EXPECT_EQ(wall->material, MATERIAL_WATER);
        // Script colours run from 0 to 255 and are stored divided by 255: 255 gives 1, 128 gives
        // about 0.502, 0 stays 0.
        EXPECT_FLOAT_EQ(wall->water_color[0], 1.0f);
        EXPECT_NEAR(wall->water_color[1], 0.502f, 0.001f);
        EXPECT_FLOAT_EQ(wall->water_color[2], 0.0f);
        // Still the default: "water_height_not_a_keyword 3" must not be taken for water_height.
        EXPECT_FLOAT_EQ(wall->water_height, 16.0f);
        EXPECT_TRUE(wall->specular);
        // "specular" without numbers switches the effect on and leaves power and cone at their
        // defaults.
        EXPECT_FLOAT_EQ(wall->specularPower, 1.05f);
        EXPECT_FLOAT_EQ(wall->specularCone, 24.0f);
        // displace takes the first word only, whereas normal takes the rest of the line, blanks
        // included.
        EXPECT_STREQ(wall->displace, "disp.tga");
        EXPECT_STREQ(wall->normal, "my normal.tga");
        ASSERT_EQ(wall->frameCount, 2);
        EXPECT_STREQ(wall->frameNames[1], "f2.tga");
        EXPECT_TRUE(wall->translucent);
        EXPECT_TRUE(wall->two_sided);
        EXPECT_TRUE(wall->no_fog);
        EXPECT_STREQ(wall->grow, crlf ? "" : "grass.tga");
        strtexturepaths* shiny = Renderer.FindTextureDefinition("shiny.dds");
        // One number after "specular" replaces the power alone; the cone keeps its default of 24.
        EXPECT_FLOAT_EQ(shiny->specularPower, 8.0f);
        EXPECT_FLOAT_EQ(shiny->specularCone, 24.0f);
        // Proves that the last line is read although no line feed ends it.
        EXPECT_EQ(shiny->material, MATERIAL_GLASS);
        // The order of the messages shows that scripts\textures.txt is read before the files in
        // scripts\textures.
        EXPECT_EQ(consoleLog.Take(), "ghost.tga - tekstury nie ma, a jest opis!\n"
                                 "wall.tga - Kolejny wpis (scripts\\textures\\more.txt)\n");
        // Empties the definitions before the next round; otherwise the second Init would meet
        // those of the first and a failure in CRLF reading could be hidden by LF results.
        TearDown();
    }
}

TEST_F(TextureRegistry, FramesPastTheBlockAndOverLongNamesAreCut) {
    std::string script = "texture anim.tga\nanimation_frame " + std::string(200, 'f') + "\n";
    // With the long name above, this makes 131 frames, more than the block holds. The surplus is
    // dropped and the count stops at MAX_TEXTURE_FRAMES.
    for (int i = 0; i < 130; ++i) script += "animation_frame frame" + std::to_string(i) + ".tga\n";
    Write("scripts\\textures.txt", script);
    Build({"t\\anim.tga"});
    strtexturepaths* d = Renderer.FindTextureDefinition("anim.tga");
    EXPECT_EQ(d->frameCount, MAX_TEXTURE_FRAMES);
    EXPECT_EQ(std::string(d->frameNames[0]), std::string(TEXTURE_FRAME_NAME_CHARS - 1, 'f'));
    // The over-long name was cut and kept, not skipped: it occupies index 0, so frame125 sits at
    // index 126.
    EXPECT_STREQ(d->frameNames[126], "frame125.tga");
}

TEST_F(TextureRegistry, SubstitutesAreFoundByBaseNameWhateverTheExtension) {
    // The first line names a substitute while no texture is open, so it must be ignored and not
    // counted for coat, which ends with exactly two.
    std::string file = "substitute before any texture.tga\ntexture coat.tga\nsubstitute coat_b.tga\n"
                       "substitute coat_c.tga\ntexture hat.dds\n";
    // Offers 33 substitutes to one texture, so that the count is seen to stop at
    // TEXTURE_SUBSTITUTES.
    for (int i = 0; i < 33; ++i) file += "substitute hat" + std::to_string(i) + ".dds\n";
    file += "texture abc";
    Write("scripts\\texture_substitutes.txt", WithCrlf(file));
    Renderer.LoadTextureSubstitutes();
    strtexturesubstitutes* coat = Renderer.FindTextureSubstitute("COAT.dds");
    ASSERT_NE(coat, nullptr);
    EXPECT_EQ(coat->count, 2u);
    EXPECT_STREQ(coat->substitutes[1], "coat_c.tga");
    EXPECT_EQ(Renderer.FindTextureSubstitute("hat.tga")->count, DWORD(TEXTURE_SUBSTITUTES));
    EXPECT_NE(Renderer.FindTextureSubstitute("abc.tga"), nullptr); // a short name is kept whole
    // The whole base name has to match; the beginning of "coat" is not enough.
    EXPECT_EQ(Renderer.FindTextureSubstitute("coa"), nullptr);
    EXPECT_EQ(Renderer.FindTextureSubstitute(nullptr), nullptr);
    EXPECT_EQ(Renderer.FindTextureSubstitute("boot.tga"), nullptr);
}

TEST_F(TextureRegistry, RecordsAreSharedByNameAndIdsRunFromOne) {
    Build({"textures\\a\\wall.tga"});
    // The folder is stripped from the request, so this and the bare name on the next call share
    // one record.
    TextureId byPath = Renderer.CreateTexture("textures\\a\\wall.tga", false, 0, false);
    EXPECT_EQ(byPath, 1u);
    EXPECT_EQ(Renderer.CreateTexture("wall.tga", false, 0, false), byPath);
    // "Wall.tga" starts with another character than "wall.tga": a record of its own,
    // which loads the same file.
    TextureId capital = Renderer.CreateTexture("Wall.tga", false, 0, false);
    EXPECT_EQ(capital, 2u);
    EXPECT_EQ(Renderer.GetTexture(0), nullptr);
    // Valid ids are 1 to MAX_TEXTURES - 1. Zero means no texture, and MAX_TEXTURES itself is
    // already out of range.
    EXPECT_EQ(Renderer.GetTexture(MAX_TEXTURES), nullptr);
    EXPECT_STREQ(Renderer.GetTexture(byPath)->name, "wall.tga");
    EXPECT_EQ(Renderer.GetTexture(capital)->playing, 1);
    EXPECT_EQ(Engine.bQuit, 0);
}

TEST_F(TextureRegistry, MaxTexturesRefusesTheThousandTwentyFourthAndIdsStartAgain) {
    Build({"t\\only.tga"});
    // Fills ids 1 to 1023, since 0 is never handed out; the next request is the 1024th.
    for (int i = 1; i < int(MAX_TEXTURES); ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "%d_only.tga", i);
        // The file must exist although it is not registered: a missing one would log its own
        // message and break the exact console text expected below.
        Write(name, "picture");
        ASSERT_EQ(Renderer.CreateTexture(name, false, 0, false), TextureId(i));
    }
    EXPECT_EQ(Renderer.CreateTexture("only.tga", false, 0, false), 0u);
    EXPECT_EQ(consoleLog.Take(), "MAX_TEXTURES hit!\n");
    // Deleting the records also resets the id counter, so ids held from before may later name a
    // different texture.
    Renderer.DeleteAllTextures();
    EXPECT_EQ(Renderer.CreateTexture("only.tga", false, 0, false), 1u);
}

TEST_F(TextureRegistry, AMissingTextureStopsTheGameAndKeepsItsRecord) {
    Build({});
    TextureId id = Renderer.CreateTexture("nothere.tga", false, 0, false);
    // The id is valid even though the load failed. Callers get a record whose picture is null, so
    // a non-zero id does not prove that there is a picture.
    EXPECT_NE(id, 0u);
    EXPECT_EQ(Renderer.GetTexture(id)->pTexture, nullptr);
    EXPECT_EQ(consoleLog.Take(), "Texture nothere.tga does not exist!\n");
    EXPECT_EQ(tree.Read("!error.txt"), "nothere.tga\nTexture does not exist!\n");
    EXPECT_EQ(Engine.bQuit, 1);

    // Cleared so that the check at the end proves that the bad format stops the game too, and not
    // just the missing file.
    Engine.bQuit = 0;
    // The file exists, so the request passes the existence check and fails on its extension. The
    // error log is appended to, which is why the first entry is expected again.
    Write("odd.bmp", "picture");
    Renderer.CreateTexture("odd.bmp", false, 0, false);
    EXPECT_EQ(tree.Read("!error.txt"), "nothere.tga\nTexture does not exist!\nodd.bmp\nBad Format!\n");
    EXPECT_EQ(Engine.bQuit, 1);
}

TEST_F(TextureRegistry, MeshTexturesGetTheirCompanionsWithTheFirstUserOnly) {
    Write("scripts\\textures.txt", "texture wall.tga\ndetail grain.tga\ndisplace bumps.tga\n"
                                   "Multitexture_G moss.tga\nMultitexture_Density_G 3\n"
                                   "animation_frame f1.tga\nanimation_frame f2.tga\nanimation_frame f3.tga\n");
    Build({"t\\wall.tga", "t\\wall_normal.tga", "t\\grain.tga", "t\\bumps.tga", "t\\moss.tga", "t\\f1.tga",
           "t\\f2.tga", "t\\f3.tga", "t\\plain.tga"});
    EMesh first, second;
    EObjectRecord* owner = reinterpret_cast<EObjectRecord*>(&first); // any non-null owner
    first.m_hObject = second.m_hObject = owner;
    // The folder in the request does not match the file's; only the base name decides which
    // definition is used.
    TextureId id = Renderer.CreateTextureForMesh("models\\wall.tga", &first, 0);
    ASSERT_NE(id, 0u);
    strtexture* wall = Renderer.GetTexture(id);
    const int records = RecordCount();
    EXPECT_EQ(records, 8); // wall, its normal, the layer, detail, displace, 3 frames
    // The second mesh gets the same id and is merely added as a user; the companions are not
    // created again.
    EXPECT_EQ(Renderer.CreateTextureForMesh("wall.tga", &second, 2), id);
    EXPECT_EQ(RecordCount(), records);
    ASSERT_NE(wall->normal, nullptr);
    // No script line names this one: it is found because a registered file bears the base name
    // with "_normal" added.
    EXPECT_STREQ(wall->normal->name, "wall_normal.tga");
    ASSERT_NE(wall->Multitexture_G, nullptr);
    EXPECT_TRUE(wall->multitexture);
    EXPECT_FLOAT_EQ(wall->Multitexture_Density_G, 3.0f);
    EXPECT_EQ(wall->Multitexture_G->normal, nullptr); // no moss_normal registered
    EXPECT_TRUE(wall->animated);
    ASSERT_EQ(wall->frameCount, 3u);
    for (strtexture* companion : {wall->normal, wall->detail, wall->displace, wall->Multitexture_G,
                                  wall->frames[0], wall->frames[1], wall->frames[2]}) {
        ASSERT_NE(companion, nullptr);
        // Companions are marked so that they are not drawn as textures of their own; only the wall
        // record stays drawable.
        EXPECT_TRUE(companion->do_not_render) << companion->name;
    }
    EXPECT_FALSE(wall->do_not_render);
    ASSERT_NE(wall->meshUsers, nullptr);
    // New users go to the head of the list, so the second mesh comes first, with the subset it was
    // entered for.
    EXPECT_EQ(wall->meshUsers->pMesh, &second);
    EXPECT_EQ(wall->meshUsers->subset, 2u);

    Renderer.RemoveMesh(&second);
    ASSERT_NE(wall->meshUsers, nullptr);
    EXPECT_EQ(wall->meshUsers->pMesh, &first);
    EXPECT_EQ(wall->meshUsers->next, nullptr);

    // A texture without a definition loads from its bare name and gets no companions.
    Write("bare.tga", "picture");
    consoleLog.Take(); // from here on
    EXPECT_NE(Renderer.CreateTextureForMesh("bare.tga", &first, 1), 0u);
    EXPECT_EQ(consoleLog.Take(), "bare.tga Nie p\nsname: bare.tga\n");
}

TEST_F(TextureRegistry, OneLevelTextureModeGivesEveryMeshTheEditorTexture) {
    Build({"t\\doopa_do_edytora.tga", "t\\wall.tga"});
    // From here a mesh's request is replaced by the editor texture, which must itself be
    // registered. The name asked for gets no record at all.
    g_Settings.LoadOneLevelTextureOnly = true;
    EMesh mesh;
    mesh.m_hObject = reinterpret_cast<EObjectRecord*>(&mesh);
    TextureId id = Renderer.CreateTextureForMesh("wall.tga", &mesh, 0);
    EXPECT_STREQ(Renderer.GetTexture(id)->name, "doopa_do_edytora.tga");
    EXPECT_EQ(Renderer.FindTexture("wall.tga"), nullptr);
}

TEST_F(TextureRegistry, SkinMeshUsersAreEnteredOnceAndOwnerlessMeshesAreReported) {
    Build({"t\\skin.tga", "t\\skin_normal.tga"});
    // Its owner is left unset on purpose: the mesh is reported once, yet still entered as a user
    // and given the normal map.
    ESkinMesh skin;
    TextureId id = Renderer.CreateTextureForSkinMesh("m\\skin.tga", &skin, 0);
    EXPECT_EQ(Renderer.CreateTextureForSkinMesh("skin.tga", &skin, 0), id);
    strtexture* texture = Renderer.GetTexture(id);
    ASSERT_NE(texture->skinMeshUsers, nullptr);
    // The same mesh and subset came in twice, but the list holds a single entry.
    EXPECT_EQ(texture->skinMeshUsers->next, nullptr);
    EXPECT_NE(texture->normal, nullptr);
    EXPECT_EQ(consoleLog.Take(), "No skinmesh m_hObject!\n");
    Renderer.RemoveSkinMesh(&skin);
    EXPECT_EQ(texture->skinMeshUsers, nullptr);
}

// Users of a shared texture go one mesh at a time, keeping the others in their order;
// a mesh released after the records were deleted touches nothing.
TEST_F(TextureRegistry, ReleasedMeshesLeaveOnlyTheirOwnUsers) {
    Build({"t\\wall.tga", "t\\plain.tga"});
    EMesh first, second, third;
    for (EMesh* mesh : {&first, &second, &third}) mesh->m_hObject = reinterpret_cast<EObjectRecord*>(mesh);
    // Reads the list from head to tail, so the comparisons below check the order as well as the
    // content.
    auto users = [](const strtexture* texture) {
        std::vector<std::pair<EMesh*, DWORD>> found;
        for (const strlistameshy* user = texture->meshUsers; user; user = user->next)
            found.emplace_back(user->pMesh, user->subset);
        return found;
    };
    using Users = std::vector<std::pair<EMesh*, DWORD>>;
    strtexture* wall = Renderer.GetTexture(Renderer.CreateTextureForMesh("wall.tga", &first, 0));
    Renderer.CreateTextureForMesh("wall.tga", &second, 0);
    Renderer.CreateTextureForMesh("plain.tga", &second, 1);
    Renderer.CreateTextureForMesh("wall.tga", &third, 0);
    // The second mesh now uses wall through subsets 0 and 2, and plain through 1. From the head,
    // wall's list is second 2, third 0, second 0, first 0.
    Renderer.CreateTextureForMesh("wall.tga", &second, 2);
    strtexture* plain = Renderer.FindTexture("plain.tga");

    Renderer.RemoveMesh(&first);
    EXPECT_EQ(users(wall), (Users{{&second, 2}, {&third, 0}, {&second, 0}}));
    Renderer.RemoveMesh(&first); // a second release changes nothing
    // Has to unlink the entries on both sides of third in wall's list and the one in plain's, so
    // removal may not stop at the first match.
    Renderer.RemoveMesh(&second);
    EXPECT_EQ(users(wall), (Users{{&third, 0}}));
    EXPECT_EQ(plain->meshUsers, nullptr);
    Renderer.RemoveMesh(&third);
    EXPECT_EQ(wall->meshUsers, nullptr);
    EXPECT_EQ(Renderer.FindTexture("wall.tga"), wall); // the record stays, without users

    Renderer.CreateTextureForMesh("wall.tga", &first, 0);
    Renderer.DeleteAllTextures();
    Renderer.RemoveMesh(&first); // its entry went with the records
    // The old pointer belongs to a deleted record and must be fetched anew before the list is read
    // again.
    wall = Renderer.GetTexture(Renderer.CreateTextureForMesh("wall.tga", &second, 0));
    Renderer.CreateTextureForMesh("wall.tga", &first, 3);
    Renderer.RemoveMesh(&first);
    EXPECT_EQ(users(wall), (Users{{&second, 0}}));
}

TEST_F(TextureRegistry, AnimationControlsFindTheirTextureByName) {
    Build({"t\\anim.tga"});
    strtexture* anim = Renderer.GetTexture(Renderer.CreateTexture("anim.tga", false, 0, false));
    // Non-zero values, so that the rewind done by AnimationStop can be seen.
    anim->currentFrame = 2;
    anim->animationTime = 0.5f;
    Renderer.AnimationPause("ANIM.TGA"); // the first character must match exactly
    Renderer.AnimationPause("anim.tga");
    EXPECT_EQ(anim->playing, 0);
    Renderer.AnimationPlay("anim.tga");
    EXPECT_EQ(anim->playing, 1);
    // Stop does more than clear the playing flag: it returns to frame 0 and time 0.
    Renderer.AnimationStop("anim.tga");
    EXPECT_EQ(anim->playing, 0);
    EXPECT_EQ(anim->currentFrame, 0u);
    EXPECT_FLOAT_EQ(anim->animationTime, 0.0f);
    EXPECT_EQ(consoleLog.Take(), "AnimationPause: not found ANIM.TGA\n");
}

// Loading through the device: the white texture at world entry, a ".dds" standing in
// for its ".tga", and the "_high" file at high quality.
class TextureRegistryGl : public qvtest::GlTest {
protected:
    void SetUp() override {
        // The base class runs first, because the device handed to the renderer's global pointer on
        // the next line comes from it.
        GlTest::SetUp();
        g_pD3DInterface = device;
    }
    void TearDown() override {
        // Textures are released while the device still exists; the global pointer is cleared and
        // the base torn down only afterwards.
        Renderer.Release();
        Renderer.FreeTextureDefinitions();
        g_pD3DInterface = nullptr;
        Engine.bQuit = 0;
        GlTest::TearDown();
    }
    static UINT Width(IDirect3DTexture9* texture) {
        D3DSURFACE_DESC desc{};
        // Width 0 stands for no picture, so a failed load shows up as a wrong size and not as a
        // crash on a null pointer.
        if (!texture || FAILED(texture->GetLevelDesc(0, &desc))) return 0;
        return desc.Width;
    }
    qvtest::TempTree tree;
};

TEST_F(TextureRegistryGl, LoadsTheFileTheDefinitionsChoose) {
    // Builds a white square picture. The sizes used below tell the competing files apart: wall is
    // 4 as .tga and 8 as .dds, x is 8 plain and 32 as "_high".
    auto square = [](int size) {
        return qvtest::TgaFile(size, size, std::vector<std::uint32_t>(size_t(size) * size, 0xFFFFFFFF), false);
    };
    tree.Write("textures/bialy.tga", square(2));
    tree.Write("textures/a/wall.tga", square(4));
    tree.Write("textures/b/wall.dds", qvtest::DdsFile32(8, 8, 1, {0xFF00FF00}));
    tree.Write("textures/x.dds", qvtest::DdsFile32(8, 8, 1, {0xFF00FF00}));
    tree.Write("textures/x_high.dds", qvtest::DdsFile32(32, 32, 1, {0xFF00FF00}));
    // Six colours where the other files take one, for the faces of a cube; the environment map
    // must arrive as a cube texture.
    tree.Write("textures/env.dds", qvtest::DdsFile32(4, 4, 1, std::vector<std::uint32_t>(6, 0xFF0000FF)));
    // Registered like a good file, since the scan looks only at the name; the failure comes when
    // the picture is decoded.
    tree.Write("textures/broken.tga", "not a picture");
    tree.Write("scripts/textures.txt", "texture x.dds\nenvironmental env.dds\n");
    Renderer.Init();

    Renderer.OnEnterWorld();
    ASSERT_NE(Renderer.m_pWhiteTexture, nullptr);
    EXPECT_EQ(Width(Renderer.m_pWhiteTexture), 2u);

    strtexture* wall = Renderer.GetTexture(Renderer.CreateTexture("wall.tga", false, 0, false));
    EXPECT_EQ(Width(wall->pTexture), 8u); // the .dds, through the loader for ".tga" names
    EXPECT_EQ(wall->width, 8u);

    EMesh mesh;
    mesh.m_hObject = reinterpret_cast<EObjectRecord*>(&mesh);
    strtexture* x = Renderer.GetTexture(Renderer.CreateTextureForMesh("x.dds", &mesh, 0));
    EXPECT_EQ(Width(x->pTexture), 32u);
    ASSERT_NE(x->environmental, nullptr);
    EXPECT_NE(x->environmental->pCubeTexture, nullptr);

    strtexture* broken = Renderer.GetTexture(Renderer.CreateTexture("broken.tga", false, 0, false));
    EXPECT_EQ(broken->pTexture, nullptr);
    EXPECT_NE(tree.Read("!console.txt").find("Texture .\\textures\\broken.tga not loaded: "), std::string::npos);
    // An unreadable picture is logged and leaves the texture null but lets the game run on,
    // whereas a missing file stops it.
    EXPECT_EQ(Engine.bQuit, 0);

    Renderer.OnExitWorld();
    EXPECT_EQ(Renderer.m_pWhiteTexture, nullptr);
}

} // namespace
