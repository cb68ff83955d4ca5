// The effect manager over a fixture folder "fx\": a broken file, a ".fx" file, an effect
// without the base technique and a working "ambient".
#include <gtest/gtest.h>

#include "app/D3DAppFixture.h"
#include "render/EffectMgr.h"

namespace {

class EffectMgrTest : public qvtest::D3DAppTest {};

// The fixture folder is copied before the device starts, because starting it loads the effects and
// writes the errors that the log is searched for.
TEST_F(EffectMgrTest, LoadsTheFolderReportsTheBrokenFileAndSkipsOtherExtensions) {
    tree->CopyFrom(std::string(QV_FIXTURES_DIR) + "/fx", "fx");
    // Created before the start, so that the lines written during it are caught.
    qvtest::ConsoleTail lines(*tree);
    ASSERT_TRUE(StartDevice());
    std::string log = lines.Take();
    EXPECT_NE(log.find("effect broken (fx\\broken.fxc) create error D3DXERR_INVALIDDATA (2905)!\n"
                       "fx\\broken.fxc(4): technique RenderSceneBase pass P0"),
              std::string::npos)
        << log;

    // The upper-case name finds the record stored as "ambient", so the lookup ignores case.
    strefekt* ambient = EffectMgr.FindEffect("AMBIENT");
    ASSERT_NE(ambient, nullptr);
    EXPECT_STREQ(ambient->name, "ambient");
    EXPECT_STREQ(ambient->path, "fx\\ambient.fxc");
    EXPECT_NE(ambient->RenderSceneBase, nullptr);
    EXPECT_NE(ambient->g_fFarClip, nullptr);
    // The two fixtures mirror each other: ambient has the base technique but no g_Texture, plain
    // has g_Texture but no base technique. What an effect lacks stays a null handle and does not
    // stop the load.
    EXPECT_EQ(ambient->g_Texture, nullptr);
    EXPECT_EQ(ambient->hFirstValidTechnique, ambient->RenderSceneBase);
    EXPECT_EQ(EffectMgr.LoadEffect("ambient", "fx\\ambient.fxc"), ambient) << "a second load is the same record";

    strefekt* plain = EffectMgr.FindEffect("plain");
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->RenderSceneBase, nullptr);
    EXPECT_NE(plain->g_Texture, nullptr);
    EXPECT_EQ(EffectMgr.FindEffect("broken"), nullptr);
    EXPECT_EQ(EffectMgr.FindEffect("skipped"), nullptr) << "only *.fxc is enumerated";
    EXPECT_EQ(EffectMgr.m_pFirst, plain) << "newest first, files in name order";

    // Kept to show that the call without an effect record only reports and changes no handle here.
    D3DXHANDLE untouched = ambient->g_Texture;
    EffectMgr.AddEffectParam(nullptr, "g_Texture");
    EXPECT_NE(lines.Take().find("AddEffectParam: one of params is NULL"), std::string::npos);
    EXPECT_EQ(ambient->g_Texture, untouched);
}

} // namespace
