// Render-state helpers over a real device and the shipped "ambient" effect: technique
// nesting, the paired alpha modes, culling and the sampler filters.
#include <gtest/gtest.h>

#include <cstring>

#include "app/D3DMain.h"
#include "app/Settings.h"
#include "platform/d3d9/gl_fixture.h"
#include "render/EffectMgr.h"
#include "render/RenderStates.h"
#include "support/TempTree.h"

namespace {

// Drives the RenderStates helpers and then reads the result back from the device, the effect's own
// booleans and the helper's public fields, so a stored flag that disagrees with the device shows
// up. SetUp starts each test with a newly constructed RenderStates and a loaded effect, and
// TearDown undoes this in reverse, ending an open technique first. The global settings are saved
// and put back because the filter test edits them. Several tests write to the device directly,
// behind the helper's back, to tell a skipped call from a sent one.
class RenderStatesTest : public qvtest::GlTest {
protected:
    void SetUp() override {
        GlTest::SetUp();
        tree.CopyFrom(std::string(QV_DATA_DIR) + "/fx", "fx");
        g_pD3DInterface = device;
        savedSettings = g_Settings;
        RenderStates = ERenderStates{};
        ambient = EffectMgr.LoadEffect("ambient", "fx\\ambient.fxc");
        ASSERT_NE(ambient, nullptr);
    }
    void TearDown() override {
        // Runs while the effect still exists, so a technique left open by a failed assertion is
        // ended before EffectMgr.Release. The null check matters because gtest calls TearDown even
        // when the ASSERT in SetUp has failed.
        RenderStates.EndPass(ambient ? ambient->pEffect : nullptr);
        EffectMgr.Release();
        RenderStates = ERenderStates{};
        g_Settings = savedSettings;
        g_pD3DInterface = nullptr;
        GlTest::TearDown();
    }
    DWORD State(D3DRENDERSTATETYPE state) {
        // Starting from 0 makes a failed read compare as 0, which is also FALSE.
        DWORD value = 0;
        device->GetRenderState(state, &value);
        return value;
    }
    DWORD Sampler(DWORD stage, D3DSAMPLERSTATETYPE state) {
        DWORD value = 0;
        device->GetSamplerState(stage, state, &value);
        return value;
    }
    bool EffectBool(D3DXHANDLE handle) {
        BOOL value = FALSE;
        ambient->pEffect->GetBool(handle, &value);
        return value != FALSE;
    }

    qvtest::TempTree tree;
    GameSettings savedSettings{};
    strefekt* ambient = nullptr;
};

// A technique begun while another is open ends that one first; ending twice ends once.
TEST_F(RenderStatesTest, NestedBeginTechniqueEndsTheOpenOne) {
    ID3DXEffect* effect = ambient->pEffect;
    // Set to FALSE, the opposite of what the first technique's pass sets, so that the final check
    // can tell a restored state from one left behind.
    device->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    ASSERT_TRUE(RenderStates.BeginTechnique(effect, ambient->RenderSceneBase, true));
    EXPECT_EQ(State(D3DRS_ZWRITEENABLE), DWORD(TRUE));
    // No EndPass comes before this on purpose: the helper has to close the first technique itself.
    ASSERT_TRUE(RenderStates.SetTechnique(effect, "Additive", false));
    EXPECT_EQ(effect->GetCurrentTechnique(), effect->GetTechniqueByName("Additive"));
    EXPECT_EQ(RenderStates.hTechnique, effect->GetTechniqueByName("Additive"));
    EXPECT_EQ(State(D3DRS_ALPHABLENDENABLE), DWORD(TRUE)) << "the new technique's pass is begun";
    RenderStates.EndPass(effect);
    EXPECT_EQ(State(D3DRS_ZWRITEENABLE), DWORD(FALSE)) << "both records put back";
    EXPECT_EQ(State(D3DRS_ALPHABLENDENABLE), DWORD(FALSE));
    EXPECT_EQ(RenderStates.techniqueOpen, 0);
    // With techniqueOpen already 0 this call must do nothing. The direct End below confirms it,
    // since an effect with no Begin pending refuses End.
    RenderStates.EndPass(effect);
    EXPECT_EQ(effect->End(), D3DERR_INVALIDCALL) << "nothing was left begun";
    EXPECT_FALSE(RenderStates.BeginTechnique(nullptr, ambient->RenderSceneBase, true));
    EXPECT_FALSE(RenderStates.SetTechnique(nullptr, "Additive", true));
}

// The alpha modes end each other; translucent drawing restores the z-write state its own
// begin saved, and a doubled begin saves the switched-off state.
TEST_F(RenderStatesTest, PairedAlphaModes) {
    struct Case {
        const char* what;
        bool doubleTranslucent;
        DWORD zWriteAfter;
    } cases[] = {{"paired", false, TRUE}, {"begun twice", true, FALSE}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Set again for each case, so the value the first begin saves is known to be TRUE.
        device->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
        RenderStates.BeginTransparent(ambient);
        EXPECT_EQ(State(D3DRS_ALPHATESTENABLE), DWORD(TRUE));
        EXPECT_EQ(State(D3DRS_ALPHAREF), 128u);
        EXPECT_TRUE(EffectBool(ambient->g_bDrawTransparent));
        RenderStates.BeginTranslucent(ambient);
        // The second begin reads z-write after the first has switched it off, so FALSE replaces
        // the saved TRUE and EndTranslucent puts back FALSE.
        if (c.doubleTranslucent) RenderStates.BeginTranslucent(ambient);
        EXPECT_EQ(State(D3DRS_ALPHATESTENABLE), DWORD(FALSE));
        EXPECT_EQ(State(D3DRS_ALPHABLENDENABLE), DWORD(TRUE));
        EXPECT_EQ(State(D3DRS_ZWRITEENABLE), DWORD(FALSE));
        EXPECT_FALSE(EffectBool(ambient->g_bDrawTransparent));
        EXPECT_TRUE(EffectBool(ambient->g_bDrawTranslucent));
        EXPECT_EQ(RenderStates.transparentMode, 0);
        RenderStates.EndTranslucent(ambient);
        EXPECT_EQ(State(D3DRS_ZWRITEENABLE), c.zWriteAfter);
        EXPECT_EQ(State(D3DRS_ALPHABLENDENABLE), DWORD(FALSE));
        EXPECT_FALSE(EffectBool(ambient->g_bDrawTranslucent));
    }
}

// SetCull compares with its stored flag, not with the device. A cull mode set directly therefore
// survives a repeated SetCull(false), as the CW value here does.
TEST_F(RenderStatesTest, CullingFollowsTheFlag) {
    RenderStates.SetCull(false);
    EXPECT_EQ(State(D3DRS_CULLMODE), DWORD(D3DCULL_NONE));
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
    RenderStates.SetCull(false);
    EXPECT_EQ(State(D3DRS_CULLMODE), DWORD(D3DCULL_CW)) << "sent only when the flag changes";
    RenderStates.SetCull(true);
    EXPECT_EQ(State(D3DRS_CULLMODE), DWORD(D3DCULL_CCW));
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    // The flag is still on from SetCull(true) while the device says NONE, so this passes only if
    // SetCullCCW sends the state without trusting the flag.
    RenderStates.SetCullCCW();
    EXPECT_EQ(State(D3DRS_CULLMODE), DWORD(D3DCULL_CCW));
    EXPECT_EQ(RenderStates.cullingOn, 1);
}

// Filter and bias by the quality options; a count above 16 sets the 16 stages there are.
TEST_F(RenderStatesTest, SamplerFiltersByQuality) {
    // Quality 0 gives anisotropic filtering even with the option off. The sharper flag gives a
    // bias of -1, except in the last row, where linear filtering at quality 2 keeps 0.
    struct Case {
        bool anisotropic;
        int quality;
        bool sharper;
        DWORD filter;
        float bias;
    } cases[] = {
        {true, 2, true, D3DTEXF_ANISOTROPIC, -1.0f},  {false, 0, false, D3DTEXF_ANISOTROPIC, -0.1f},
        {false, 1, true, D3DTEXF_LINEAR, -1.0f},      {false, 2, true, D3DTEXF_LINEAR, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.quality);
        g_Settings.bAnisotropic = c.anisotropic;
        g_Settings.iModelTextureQuality = c.quality;
        RenderStates.SetSamplerFilters(20, c.sharper);
        // The first and last stages stand for the whole range.
        for (DWORD stage : {0u, 15u}) {
            EXPECT_EQ(Sampler(stage, D3DSAMP_MINFILTER), c.filter);
            EXPECT_EQ(Sampler(stage, D3DSAMP_MIPFILTER), c.filter);
            EXPECT_EQ(Sampler(stage, D3DSAMP_MAXANISOTROPY), 4u);
            EXPECT_EQ(Sampler(stage, D3DSAMP_ADDRESSU), DWORD(D3DTADDRESS_WRAP));
            float bias = 0;
            DWORD bits = Sampler(stage, D3DSAMP_MIPMAPLODBIAS);
            // Direct3D carries the float bias as raw bits in a DWORD, so the bits are copied, not
            // converted.
            std::memcpy(&bias, &bits, 4);
            EXPECT_EQ(bias, c.bias);
        }
    }
}

// Stage 15 is the last one bound; stages 16 and 30 leave every stage and the texture as
// they were (no reference is taken).
TEST_F(RenderStatesTest, TexturesBeyondTheSixteenStagesAreIgnored) {
    IDirect3DTexture9* last = nullptr;
    IDirect3DTexture9* beyond = nullptr;
    ASSERT_EQ(device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &last, nullptr), D3D_OK);
    ASSERT_EQ(device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &beyond, nullptr), D3D_OK);
    RenderStates.SetTexture(15, last);
    beyond->AddRef();
    // Release returns the remaining count, so an AddRef and Release pair reads it without changing
    // it.
    const ULONG references = beyond->Release();
    RenderStates.SetTexture(16, beyond);
    RenderStates.SetTexture(30, beyond);
    for (DWORD stage = 0; stage < 16; ++stage) {
        IDirect3DBaseTexture9* bound = nullptr;
        device->GetTexture(stage, &bound);
        EXPECT_EQ(bound, stage == 15 ? static_cast<IDirect3DBaseTexture9*>(last) : nullptr) << stage;
        // GetTexture adds a reference to what it returns, which has to be given back.
        if (bound) bound->Release();
    }
    beyond->AddRef();
    EXPECT_EQ(beyond->Release(), references);
    // Unbinding first drops the device's own reference to the texture.
    device->SetTexture(15, nullptr);
    last->Release();
    beyond->Release();
}

} // namespace
