// The effect runtime over GL: pixels read back after drawing through shipped and fixture
// effects, the state record of Begin/End, shape-tolerant setters, the draw record hook.
#include <gtest/gtest.h>

#include "app/D3DMain.h"

#include <climits>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "platform/d3d9/gl_fixture.h"
#include "platform/d3dx9/d3dx9effect.h"
#include "platform/d3dx9/effect_file.h"
#include "support/TempTree.h"

namespace {

// Loads effect files from a temporary tree, draws small quads through them and compares pixels,
// render states, parameter values and error texts with what is expected. A drawing test loads one
// effect, sets its parameters, then runs Begin, BeginPass, draw, EndPass and End before it reads
// the target back. The fixture holds that effect and the objects listed in `owned`, and TearDown
// releases them and checks that no effect is still alive. States set on the device before Begin
// matter, because the tests look for them again after End.
struct ClipVertex {
    float x, y, z;
};

// A quad in D3D clip space (identity matrices) over x0..x1, the whole height, at depth z.
std::vector<ClipVertex> Quad(float x0, float x1, float z) {
    // Strip order: top left, top right, bottom left, bottom right. Vertices 0-1-2 and 1-2-3 make
    // the two triangles, so changing the order would tear the quad.
    return {{x0, 1, z}, {x1, 1, z}, {x0, -1, z}, {x1, -1, z}};
}

// Holds one effect per test. A test that needs a second one, or one that must fail to load, keeps
// it in a local pointer instead.
class EffectTest : public qvtest::GlTest {
protected:
    // The shipped effects are copied, so a test can write its own files beside them, and include
    // them, without touching the data directory.
    void SetUp() override {
        GlTest::SetUp();
        tree.CopyFrom(std::string(QV_DATA_DIR) + "/fx", "fx");
    }
    // The effect goes first and must return a count of 0, which proves that nothing else kept a
    // reference to it. The objects it may have been given follow, and the base fixture is torn
    // down last, since these releases still need it.
    void TearDown() override {
        if (effect) {
            EXPECT_EQ(effect->Release(), 0u);
        }
        for (IUnknown* object : owned) object->Release();
        EXPECT_EQ(qvplat::LiveEffects(), 0);
        GlTest::TearDown();
    }

    // Call it once per test: it stores the result in `effect` without releasing an earlier one. A
    // failed load is only an EXPECT here and prints the error buffer, so callers wrap the call in
    // ASSERT_TRUE to stop on null.
    ID3DXEffect* Load(const char* file) {
        ID3DXBuffer* errors = nullptr;
        HRESULT hr = D3DXCreateEffectFromFileA(device, file, nullptr, nullptr, 0x8800, nullptr, &effect, &errors);
        EXPECT_EQ(hr, D3D_OK) << (errors ? static_cast<const char*>(errors->GetBufferPointer()) : "");
        if (errors) errors->Release();
        return effect;
    }

    // The ASSERT leaves only this helper; the test that called it is marked as failed but runs on.
    void SetIdentity(const char* name) {
        D3DXMATRIX identity;
        D3DXMatrixIdentity(&identity);
        ASSERT_EQ(effect->SetMatrix(name, &identity), D3D_OK);
    }

    // Sets the vertex format itself, so it replaces whatever declaration was bound before. Four
    // strip vertices make the two primitives asked for.
    void DrawClipQuad(float x0, float x1, float z) {
        std::vector<ClipVertex> quad = Quad(x0, x1, z);
        device->SetFVF(D3DFVF_XYZ);
        ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad.data(), sizeof(ClipVertex)), D3D_OK);
    }

    // The texture goes into `owned`, so the caller must not release it. With a single texel,
    // texture coordinates and filtering cannot change the sampled colour.
    IDirect3DTexture9* GreyTexture(BYTE level) {
        IDirect3DTexture9* texture = nullptr;
        EXPECT_EQ(device->CreateTexture(1, 1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
        D3DLOCKED_RECT locked{};
        texture->LockRect(0, &locked, nullptr, 0);
        // Opaque, with the level repeated in red, green and blue: 0x80 gives 0xFF808080.
        DWORD texel = 0xFF000000u | DWORD(level) << 16 | DWORD(level) << 8 | level;
        std::memcpy(locked.pBits, &texel, 4);
        texture->UnlockRect(0);
        owned.push_back(texture);
        return texture;
    }

    // Returns 0 when the query writes nothing, so a comparison with a nonzero state cannot pass by
    // accident.
    DWORD RenderState(D3DRENDERSTATETYPE state) {
        DWORD value = 0;
        device->GetRenderState(state, &value);
        return value;
    }

    qvtest::TempTree tree;
    // Null until Load succeeds; TearDown releases it, so tests must not.
    ID3DXEffect* effect = nullptr;
    // One reference each, dropped in TearDown after the effect is gone.
    std::vector<IUnknown*> owned;
};

// The base technique writes colour and depth; a later quad behind it is hidden there, and
// the z-write state set before Begin is back after End.
TEST_F(EffectTest, BaseTechniqueWritesDepthAndEndRestoresZWrite) {
    ASSERT_TRUE(Load("fx\\ambient.fxc"));
    // Depth starts at 1.0, the far end, so the first quad passes the depth test wherever it lies.
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    device->SetRenderState(D3DRS_ZENABLE, TRUE);
    device->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
    // The opposite of what the pass sets, so that both the change at BeginPass and the restoring
    // at End can be seen.
    device->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);

    SetIdentity("g_mWorldViewProjection");
    SetIdentity("g_mWorld");
    D3DXVECTOR4 green(0, 1, 0, 1);
    effect->SetVector("g_AmbientLightDiffuse", &green);
    ASSERT_EQ(effect->SetTechnique("RenderSceneBase"), D3D_OK);
    UINT passes = 0;
    ASSERT_EQ(effect->Begin(&passes, 0), D3D_OK);
    EXPECT_EQ(passes, 1u);
    ASSERT_EQ(effect->BeginPass(0), D3D_OK);
    // The pass states are already on the device here, before any draw.
    EXPECT_EQ(RenderState(D3DRS_ZWRITEENABLE), DWORD(TRUE));
    // Clip x from -1 to 0 is the left half of the target; it leaves depth 0.5 there.
    DrawClipQuad(-1, 0, 0.5f);
    effect->EndPass();
    effect->End();
    EXPECT_EQ(RenderState(D3DRS_ZWRITEENABLE), DWORD(FALSE));

    // A red quad over the whole target behind the first one, through the same effect.
    D3DXVECTOR4 red(1, 0, 0, 1);
    effect->SetVector("g_AmbientLightDiffuse", &red);
    effect->Begin(&passes, 0);
    effect->BeginPass(0);
    // With LESSEQUAL, 0.75 fails against the 0.5 stored on the left and passes against the cleared
    // 1.0 on the right. Only the right half can turn red, and only if the first quad really wrote
    // its depth.
    DrawClipQuad(-1, 1, 0.75f);
    effect->EndPass();
    effect->End();

    std::vector<std::uint32_t> pixels = ReadBackBuffer();
    // One and three quarters of the width are the middles of the two halves, well away from the
    // shared edge.
    EXPECT_EQ(Rgb(pixels, kWidth / 4, kHeight / 2), 0x00FF00u) << "depth of the first quad hides the second";
    EXPECT_EQ(Rgb(pixels, kWidth * 3 / 4, kHeight / 2), 0xFF0000u);
}

// A pass that blends ONE/ONE (as the projector passes add light); a blend factor the
// code sets after BeginPass holds for the draws until End, which restores the states
// from before Begin.
TEST_F(EffectTest, CodeSetStateAfterBeginPassHoldsUntilEnd) {
    // The glsl section is empty, so MeshVS and AmbientFS have to come from the included
    // common.fxh. The pass line carries the three blend states under test.
    tree.Write("fx/adding.fxc", "qvfx 1\ninclude common.fxh\nsampler 0 2D g_Texture\nparam texture tSceneColor\n"
                                "param texture tBloomBlur\ntechnique RenderScene\n"
                                "  pass P0 vs=MeshVS fs=AmbientFS ALPHABLENDENABLE=TRUE SRCBLEND=ONE DESTBLEND=ONE\n"
                                "glsl\n");
    ASSERT_TRUE(Load("fx\\adding.fxc"));
    // The grey 0x40 is the destination part of both blends below.
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF404040, 1.0f, 0);
    device->SetRenderState(D3DRS_ZENABLE, FALSE);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    // Differs from the pass's ONE and from the SRCCOLOR set later, so the value read after End can
    // only be the one from before Begin.
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_INVSRCALPHA);
    SetIdentity("g_mWorldViewProjection");
    SetIdentity("g_mWorld");
    effect->SetTexture("g_Texture", GreyTexture(0x80));

    effect->SetTechnique("RenderScene");
    UINT passes = 0;
    effect->Begin(&passes, 0);
    effect->BeginPass(0);
    DrawClipQuad(-1, 0, 0.5f); // ONE/ONE: 0x80 + 0x40
    // Overrides a state that the pass itself has set, while the pass is still open.
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCCOLOR);
    effect->CommitChanges();
    DrawClipQuad(0, 1, 0.5f); // SRCCOLOR/ONE: 0x80 * 0x80 / 255 + 0x40
    effect->EndPass();
    EXPECT_EQ(RenderState(D3DRS_SRCBLEND), DWORD(D3DBLEND_SRCCOLOR)) << "held until End";
    effect->End();
    EXPECT_EQ(RenderState(D3DRS_SRCBLEND), DWORD(D3DBLEND_INVSRCALPHA));
    // The test never sets this state, so the expected FALSE is the device's default coming back
    // after the pass turned blending on.
    EXPECT_EQ(RenderState(D3DRS_ALPHABLENDENABLE), DWORD(FALSE));

    std::vector<std::uint32_t> pixels = ReadBackBuffer();
    // All colours here are grey, so the blue byte stands for the whole pixel.
    std::uint32_t left = Rgb(pixels, kWidth / 4, kHeight / 2) & 0xFF;
    std::uint32_t right = Rgb(pixels, kWidth * 3 / 4, kHeight / 2) & 0xFF;
    // 128 + 64 = 192, which is 0xC0. On the right 128 * 128 / 255 is about 64, and 64 + 64 = 128,
    // which is 0x80. The tolerance of 2 leaves room for rounding in the blend.
    EXPECT_NEAR(int(left), 0xC0, 2);
    EXPECT_NEAR(int(right), 0x80, 2);
}

// The item-buffer technique writes its float unchanged into an R32F target.
TEST_F(EffectTest, OcclusionTechniqueWritesTheFloatExactly) {
    ASSERT_TRUE(Load("fx\\ambient.fxc"));
    IDirect3DTexture9* target = nullptr;
    ASSERT_EQ(device->CreateTexture(16, 16, 1, D3DUSAGE_RENDERTARGET, D3DFMT_R32F, D3DPOOL_DEFAULT, &target, nullptr),
              D3D_OK);
    IDirect3DSurface9* surface = nullptr;
    target->GetSurfaceLevel(0, &surface);
    device->SetRenderTarget(0, surface);
    // Without a depth surface no depth test can reject the quad, and the Clear below may name the
    // colour target only.
    device->SetDepthStencilSurface(nullptr);
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFFFFFF, 1.0f, 0);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);

    SetIdentity("g_mWorldViewProjection");
    SetIdentity("g_mWorld");
    // Below 2^24, so a float holds this integer exactly and the comparison at the end can be
    // strict. An eight-bit channel could not carry it.
    effect->SetFloat("g_fOcclusionData", 1234567.0f);
    effect->SetTechnique("RenderSceneOcclusion");
    UINT passes = 0;
    effect->Begin(&passes, 0);
    effect->BeginPass(0);
    DrawClipQuad(-1, 1, 0.5f);
    effect->EndPass();
    effect->End();

    IDirect3DSurface9* copy = nullptr;
    // GetRenderTargetData needs a system-memory surface of the same size and format as the target.
    ASSERT_EQ(device->CreateOffscreenPlainSurface(16, 16, D3DFMT_R32F, D3DPOOL_SYSTEMMEM, &copy, nullptr), D3D_OK);
    ASSERT_EQ(device->GetRenderTargetData(surface, copy), D3D_OK);
    D3DLOCKED_RECT locked{};
    copy->LockRect(&locked, nullptr, D3DLOCK_READONLY);
    float value = 0;
    // Row 8, column 8, at four bytes per R32F texel. Rows are stepped by Pitch, because a locked
    // row may be longer than the 64 bytes of its texels.
    std::memcpy(&value, static_cast<char*>(locked.pBits) + 8 * locked.Pitch + 8 * 4, 4);
    copy->UnlockRect();
    EXPECT_EQ(value, 1234567.0f);
    copy->Release();
    // GetSurfaceLevel added a reference of its own, so the surface is released as well as the
    // texture.
    surface->Release();
    target->Release();
}

// Drawn through g_SkinMeshVertexElements, so order and sizes must match that declaration byte for
// byte: 12 + 16 + 4 + 36 + 8 = 76, with no padding.
struct SkinVertex {
    float x, y, z;
    float weights[4];
    BYTE indices[4];
    float normal[3], tangent[3], binormal[3];
    float u, v;
};

// 64 bone matrices go through the uniform block: a strip bound to bone 63 lands where that
// bone moves it, every other bone would put it out of view.
TEST_F(EffectTest, SixtyFourthBoneMovesTheStrip) {
    ASSERT_TRUE(Load("fx\\ambient.fxc"));
    IDirect3DVertexDeclaration9* declaration = nullptr;
    ASSERT_EQ(device->CreateVertexDeclaration(g_SkinMeshVertexElements, &declaration), D3D_OK);
    owned.push_back(declaration);
    static_assert(sizeof(SkinVertex) == 76);
    std::vector<SkinVertex> strip;
    // The four corners in strip order, over the leftmost quarter of the target. The full weight
    // lies on the first index, 63, so the other three slots add nothing.
    for (auto [x, y] : {std::pair{-1.0f, 1.0f}, {-0.5f, 1.0f}, {-1.0f, -1.0f}, {-0.5f, -1.0f}})
        strip.push_back(SkinVertex{x, y, 0.5f, {1, 0, 0, 0}, {63, 0, 0, 0}, {}, {}, {}, 0, 0});

    std::vector<D3DXMATRIX> bones(64);
    // A shift by 10 takes the strip to x 9..9.5, far outside the clip range of -1..1. If the
    // upload stopped short or the index were wrong, nothing would show.
    for (D3DXMATRIX& bone : bones) D3DXMatrixTranslation(&bone, 10.0f, 0.0f, 0.0f);
    D3DXMatrixTranslation(&bones[63], 1.25f, 0.0f, 0.0f); // x -1..-0.5 becomes 0.25..0.75
    ASSERT_EQ(effect->SetMatrixArray("mWorldMatrixArray", bones.data(), 64), D3D_OK);
    effect->SetInt("CurNumBones", 0);
    SetIdentity("g_mView");
    SetIdentity("g_mProj");
    // The technique writes this value to red, so 1.0 reads back as 0xFF0000.
    effect->SetFloat("g_fOcclusionData", 1.0f);

    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetVertexDeclaration(declaration);
    effect->SetTechnique("RenderSceneOcclusionSkinmeshes");
    UINT passes = 0;
    effect->Begin(&passes, 0);
    effect->BeginPass(0);
    device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, strip.data(), sizeof(SkinVertex));
    effect->EndPass();
    effect->End();

    std::vector<std::uint32_t> pixels = ReadBackBuffer();
    // Five eighths of the width is clip x 0.25, the left edge of the moved strip. One eighth is
    // -0.75, the middle of the strip before bone 63 moves it.
    EXPECT_EQ(Rgb(pixels, kWidth * 5 / 8, kHeight / 2), 0xFF0000u) << "where bone 63 puts the strip";
    EXPECT_EQ(Rgb(pixels, kWidth / 8, kHeight / 2), 0x000000u) << "where the strip was modelled";
}

// A null handle or an unknown name is refused and changes nothing; SetTechnique keeps
// the current technique.
TEST_F(EffectTest, NullHandlesAndUnknownNamesChangeNothing) {
    ASSERT_TRUE(Load("fx\\ambient.fxc"));
    // The value that the refused calls below must leave in place.
    effect->SetFloat("g_fOcclusionData", 5.0f);
    EXPECT_EQ(effect->SetFloat(D3DXHANDLE{}, 7.0f), D3DERR_INVALIDCALL);
    EXPECT_EQ(effect->SetFloat("g_NoSuchParameter", 7.0f), D3DERR_INVALIDCALL);
    // Refused because the parameter is a float, not because the texture is null.
    EXPECT_EQ(effect->SetTexture("g_fOcclusionData", nullptr), D3DERR_INVALIDCALL) << "not a texture";
    float value = 0;
    effect->GetFloat("g_fOcclusionData", &value);
    EXPECT_EQ(value, 5.0f);

    D3DXHANDLE base = effect->GetTechniqueByName("RenderSceneBase");
    ASSERT_EQ(effect->SetTechnique(base), D3D_OK);
    EXPECT_EQ(effect->SetTechnique(D3DXHANDLE{}), D3DERR_INVALIDCALL);
    EXPECT_EQ(effect->SetTechnique("NoSuchTechnique"), D3DERR_INVALIDCALL);
    EXPECT_EQ(effect->GetCurrentTechnique(), base);
    // An index past the last parameter gives a null handle.
    EXPECT_EQ(effect->GetParameter(nullptr, 100000), nullptr);
    EXPECT_EQ(effect->CommitChanges(), D3DERR_INVALIDCALL) << "no pass is open";
}

// The draw record hook: the technique begun and the values committed at each draw.
TEST_F(EffectTest, DrawRecordHoldsCommittedValues) {
    ASSERT_TRUE(Load("fx\\ambient.fxc"));
    SetIdentity("g_mWorldViewProjection");
    // Switched on before Begin, so the technique and all three draws are recorded.
    qvplat::test::RecordEffectDraws(true);
    effect->SetTechnique("Additive");
    effect->SetFloat("g_fTextureDensity", 2.0f);
    UINT passes = 0;
    effect->Begin(&passes, 0);
    effect->BeginPass(0);
    DrawClipQuad(-1, 1, 0.5f);
    effect->SetFloat("g_fTextureDensity", 3.0f); // not committed before the next draw
    // Still recorded with 2.0: the new value waits in the effect until CommitChanges passes it on.
    DrawClipQuad(-1, 1, 0.5f);
    effect->CommitChanges();
    DrawClipQuad(-1, 1, 0.5f);
    effect->EndPass();
    effect->End();
    // Taken into a local vector before recording is switched off again.
    std::vector<qvplat::test::EffectDraw> draws = qvplat::test::EffectDraws();
    qvplat::test::RecordEffectDraws(false);
    ASSERT_EQ(draws.size(), 3u);
    EXPECT_EQ(draws[0].technique, "Additive");
    EXPECT_EQ(draws[0].effect, "fx\\ambient.fxc");
    EXPECT_EQ(draws[0].values.at("g_fTextureDensity"), std::vector<float>{2.0f});
    EXPECT_EQ(draws[1].values.at("g_fTextureDensity"), std::vector<float>{2.0f});
    EXPECT_EQ(draws[2].values.at("g_fTextureDensity"), std::vector<float>{3.0f});
}

const char* kShapeEffect = R"(qvfx 1
param float3 g_CameraPosition
param float after = 9
param float2 g_Taps[3]
param float2 g_TapsPixels[3] = 2 4 6 8 10 12
annotate g_Taps ConvertPixelsToTexels g_TapsPixels
param float4 g_fLightPower
param bool g_bFlags[3]
technique Plain
  pass P0 vs=PlainVS fs=PlainFS
glsl
#ifdef QV_VERTEX
void PlainVS() { gl_Position = qv_position(vec4(qv_Position.xyz + g_CameraPosition + g_fLightPower.xyz, 1.0)); }
#endif
#ifdef QV_FRAGMENT
void PlainFS() { qv_fragment(vec4(g_Taps[0], after, g_bFlags[1] ? 1.0 : 0.0)); }
#endif
)";

// Setters write consecutive values up to the declared size and no further; vectors
// into a float2 array keep x and y; annotations name their source parameter.
TEST_F(EffectTest, SettersFollowTheDeclaredShape) {
    tree.Write("fx/shape.fxc", kShapeEffect);
    ASSERT_TRUE(Load("fx\\shape.fxc"));
    const float four[4] = {1, 2, 3, 4};
    // More bytes than the parameter holds still give D3D_OK; the surplus is dropped, not refused.
    ASSERT_EQ(effect->SetValue("g_CameraPosition", four, 16), D3D_OK);
    // The -1 in the last slot shows that GetValue stops at 12 bytes too.
    float read[4] = {-1, -1, -1, -1};
    effect->GetValue(effect->GetParameterByName(nullptr, "g_CameraPosition"), read, 16);
    EXPECT_EQ(std::vector<float>(read, read + 4), (std::vector<float>{1, 2, 3, -1})) << "16 bytes into float3 write 12";
    float after = 0;
    effect->GetFloat("after", &after);
    EXPECT_EQ(after, 9.0f) << "the next parameter is untouched";

    effect->SetFloat("g_fLightPower", 5.0f); // a scalar into a float4 sets x only
    D3DXVECTOR4 power;
    effect->GetVector(effect->GetParameterByName(nullptr, "g_fLightPower"), &power);
    EXPECT_EQ(power, D3DXVECTOR4(5, 0, 0, 0));

    const D3DXVECTOR4 taps[2] = {{1, 2, 3, 4}, {5, 6, 7, 8}};
    // Only two of the three elements are set, so the third must read back as zero. On reading, the
    // missing z and w are filled with 0: (1, 2, 3, 4) returns as (1, 2, 0, 0).
    effect->SetVectorArray("g_Taps", taps, 2);
    D3DXVECTOR4 back[3];
    effect->GetVectorArray("g_Taps", back, 3);
    EXPECT_EQ(back[0], D3DXVECTOR4(1, 2, 0, 0));
    EXPECT_EQ(back[1], D3DXVECTOR4(5, 6, 0, 0));
    EXPECT_EQ(back[2], D3DXVECTOR4(0, 0, 0, 0));

    const BOOL flags[3] = {TRUE, FALSE, TRUE};
    effect->SetBoolArray("g_bFlags", flags, 3);
    BOOL flag = FALSE;
    // Reading an array through the single-value getter gives element 0, here TRUE. `flag` starts
    // as FALSE, so a getter that writes nothing fails the test.
    effect->GetBool(effect->GetParameterByName(nullptr, "g_bFlags"), &flag);
    EXPECT_TRUE(flag);

    // The annotation belongs to g_Taps, and its string value is the name of another parameter.
    D3DXHANDLE annotation = effect->GetAnnotationByName(effect->GetParameterByName(nullptr, "g_Taps"),
                                                        "ConvertPixelsToTexels");
    LPCSTR source = nullptr;
    ASSERT_EQ(effect->GetString(annotation, &source), D3D_OK);
    EXPECT_STREQ(source, "g_TapsPixels");
    D3DXPARAMETER_DESC desc{};
    effect->GetParameterDesc(effect->GetParameterByName(nullptr, "g_TapsPixels"), &desc);
    // 3 elements * 2 floats * 4 bytes = 24 bytes, and 24 / 8 = 3.
    EXPECT_EQ(desc.Bytes / 8, 3u) << "three elements of two floats";
}

// A float read as an integer is held at the int limits, NaN as 0.
TEST_F(EffectTest, FloatsReadAsIntegersAreHeldInRange) {
    tree.Write("fx/shape.fxc", kShapeEffect);
    ASSERT_TRUE(Load("fx\\shape.fxc"));
    // 3e9 lies above INT_MAX and -3e9 below INT_MIN. A plain C++ cast of these, or of NaN, is
    // undefined, so the limits need code of their own. -7.9 becomes -7: the fraction is cut off,
    // not rounded down to -8.
    struct {
        float value;
        INT expected;
    } cases[] = {{3e9f, INT_MAX}, {-3e9f, INT_MIN}, {std::numeric_limits<float>::quiet_NaN(), 0}, {-7.9f, -7}};
    for (const auto& c : cases) {
        ASSERT_EQ(effect->SetFloat("after", c.value), D3D_OK);
        // Starts at 1, which no case expects, so an unwritten result is noticed.
        INT read = 1;
        ASSERT_EQ(effect->GetInt(effect->GetParameterByName(nullptr, "after"), &read), D3D_OK);
        EXPECT_EQ(read, c.expected) << c.value;
    }
}

// Parse and link failures: D3DXERR_INVALIDDATA with the file, the line and what is wrong.
TEST_F(EffectTest, BrokenFilesReportFileAndLine) {
    // `expected` is the first line of the message. A shader that fails to compile is reported at
    // its pass line, 3, not at the faulty GLSL line; a missing glsl section is reported at the
    // last line read.
    struct Case {
        const char* text;
        const char* expected;
    } cases[] = {
        {"qvfx 2\nglsl\n", "fx\\bad.fxc(1): the file does not begin with \"qvfx 1\""},
        {"qvfx 1\nparam float5 x\nglsl\n", "fx\\bad.fxc(2): unknown parameter type \"float5\""},
        {"qvfx 1\nsampler 3 2D a\nsampler 3 CUBE b\nglsl\n", "fx\\bad.fxc(3): unit 3 already holds sampler a"},
        {"qvfx 1\ntechnique T\n  pass P vs=V fs=F ZWRITEENABLE=MAYBE\nglsl\n",
         "fx\\bad.fxc(3): bad value \"MAYBE\" for ZWRITEENABLE"},
        {"qvfx 1\ninclude missing.fxh\nglsl\n", "fx\\bad.fxc(2): cannot read the included file \"missing.fxh\""},
        {"qvfx 1\ntechnique T\n  pass P vs=V fs=F\n", "fx\\bad.fxc(3): no \"glsl\" section"},
        {"qvfx 1\ntechnique T\n  pass P vs=V fs=F\nglsl\nvoid V() { nonsense }\nvoid F() {}\n",
         "fx\\bad.fxc(3): technique T pass P (vs=V, fs=F) does not compile or link"},
    };
    for (const Case& c : cases) {
        tree.Write("fx/bad.fxc", c.text);
        // Kept apart from the fixture's `effect`. TearDown's count of live effects then also shows
        // that failed loads left none behind.
        ID3DXEffect* bad = nullptr;
        ID3DXBuffer* errors = nullptr;
        EXPECT_EQ(D3DXCreateEffectFromFileA(device, "fx\\bad.fxc", nullptr, nullptr, 0, nullptr, &bad, &errors),
                  D3DXERR_INVALIDDATA)
            << c.text;
        EXPECT_EQ(bad, nullptr);
        ASSERT_NE(errors, nullptr) << c.text;
        // Copied, because the characters belong to the buffer released below.
        std::string message = static_cast<const char*>(errors->GetBufferPointer());
        // Only the first line is compared, so what follows it may vary.
        EXPECT_EQ(message.substr(0, message.find('\n')), c.expected);
        errors->Release();
    }
    ID3DXEffect* missing = nullptr;
    // A file that does not exist has its own code, not D3DXERR_INVALIDDATA, and the error buffer
    // may be left out.
    EXPECT_EQ(D3DXCreateEffectFromFileA(device, "fx\\none.fxc", nullptr, nullptr, 0, nullptr, &missing, nullptr),
              D3DERR_NOTFOUND);
}

} // namespace
