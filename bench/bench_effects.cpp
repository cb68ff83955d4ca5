// A typical pass draw through the effect runtime (ten parameters set by handle, commit,
// a small draw) beside the same uniforms and draw made directly in GL, the limit.
#include <benchmark/benchmark.h>

#include <epoxy/gl.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "bench_gfx_device.h"
#include "platform/d3d9/gl_device.h"
#include "platform/d3dx9/d3dx9effect.h"
#include "platform/win/paths.h"

namespace {

// Used by the raw GL program only. kPassHeader declares the same ten names as effect parameters,
// so a uniform added or renamed here must be changed there and in both name arrays.
const char* kPassUniforms = R"(
uniform mat4 g_mWorldViewProjection;
uniform mat4 g_mWorld;
uniform vec4 g_AmbientLightDiffuse;
uniform vec4 g_FogColor;
uniform vec4 g_CameraPosition;
uniform float g_FogFar;
uniform float g_FogNear;
uniform float g_fTextureDensity;
uniform float g_SpecularPower;
uniform bool g_bDrawDetail;
)";

// Shared by both benchmarks so that they run the same shader work; QV_VERTEX and QV_FRAGMENT pick
// the stage. Fog is 0 when far is not beyond near, which avoids a division by zero. With near 10
// and far 100, a point 55 away gets 45 / 90 = 0.5.
const char* kPassFunctions = R"(
#ifdef QV_VERTEX
out vec3 v_world;
void PassVS() {
    vec4 p = vec4(qv_Position.xyz, 1.0);
    v_world = (g_mWorld * p).xyz;
    gl_Position = qv_position(g_mWorldViewProjection * p);
}
#endif
#ifdef QV_FRAGMENT
in vec3 v_world;
void PassFS() {
    float fog = g_FogFar <= g_FogNear ? 0.0
              : clamp((distance(v_world, g_CameraPosition.xyz) - g_FogNear) / (g_FogFar - g_FogNear), 0.0, 1.0);
    vec4 c = g_AmbientLightDiffuse * g_fTextureDensity + vec4(g_SpecularPower * (g_bDrawDetail ? 0.01 : 0.0));
    qv_fragment(vec4(mix(c.rgb, g_FogColor.rgb, fog), 1.0));
}
#endif
)";

// Must come first in the effect file and end with its glsl line, since kPassFunctions is written
// right after it. The vs and fs names have to match the functions there.
const char* kPassHeader = R"(qvfx 1
param float4x4 g_mWorldViewProjection
param float4x4 g_mWorld
param float4 g_AmbientLightDiffuse
param float4 g_FogColor
param float4 g_CameraPosition
param float g_FogFar
param float g_FogNear
param float g_fTextureDensity
param float g_SpecularPower
param bool g_bDrawDetail
technique Pass
  pass P0 vs=PassVS fs=PassFS
glsl
)";

// Three tightly packed floats, as D3DFVF_XYZ and the raw attribute pointer both expect; its size
// is the vertex stride.
struct BenchVertex {
    float x, y, z;
};
const BenchVertex kBenchQuad[] = {{-0.1f, 0.1f, 0.5f}, {0.1f, 0.1f, 0.5f}, {-0.1f, -0.1f, 0.5f}, {0.1f, -0.1f, 0.5f}};

ID3DXEffect* PassEffect(IDirect3DDevice9* device) {
    std::filesystem::path root = std::filesystem::temp_directory_path() / "qvbench-effects";
    std::filesystem::create_directories(root);
    std::ofstream(root / "pass.fxc") << kPassHeader << kPassFunctions;
    qvplat::SetDataRoot(root.string());
    ID3DXEffect* effect = nullptr;
    D3DXCreateEffectFromFileA(device, "pass.fxc", nullptr, nullptr, 0, nullptr, &effect, nullptr);
    return effect;
}

// Both matrices start as identity, so the small quad reaches clip space where its vertices put it,
// shifted only by the _41 set in the loops.
struct PassValues {
    D3DXMATRIX wvp, world;
    D3DXVECTOR4 ambient{0.5f, 0.5f, 0.5f, 1}, fog{0.2f, 0.2f, 0.3f, 1}, camera{0, 0, -10, 1};
    PassValues() {
        D3DXMatrixIdentity(&wvp);
        D3DXMatrixIdentity(&world);
    }
};

void BM_EffectPassDraw(benchmark::State& state) {
    IDirect3DDevice9* device = qvbench::BenchDevice();
    ID3DXEffect* effect = device ? PassEffect(device) : nullptr;
    if (!effect) {
        state.SkipWithError("no display or the effect did not load");
        return;
    }
    const char* names[] = {"g_mWorldViewProjection", "g_mWorld", "g_AmbientLightDiffuse", "g_FogColor",
                           "g_CameraPosition", "g_FogFar", "g_FogNear", "g_fTextureDensity",
                           "g_SpecularPower", "g_bDrawDetail"};
    D3DXHANDLE h[10];
    // Looked up once, outside the loop, so that the draws are timed without any search by name.
    for (int i = 0; i < 10; ++i) h[i] = effect->GetParameterByName(nullptr, names[i]);
    PassValues v;
    device->SetFVF(D3DFVF_XYZ);
    effect->SetTechnique("Pass");
    UINT passes = 0;
    effect->Begin(&passes, 0);
    // The pass stays open over the whole loop. Values set inside an open pass reach the draw only
    // through CommitChanges, so that call is needed before each draw.
    effect->BeginPass(0);
    int draws = 0;
    for (auto _ : state) {
        // Runs from 0 to 0.255 and starts again: draw 300 gives 300 & 255 = 44, so 0.044. It
        // shifts the matrix and the near fog distance, and the bool flips too, so each commit has
        // changed values to send.
        float t = float(draws & 255) * 0.001f;
        v.wvp._41 = t;
        effect->SetMatrix(h[0], &v.wvp);
        effect->SetMatrix(h[1], &v.world);
        effect->SetVector(h[2], &v.ambient);
        effect->SetVector(h[3], &v.fog);
        effect->SetVector(h[4], &v.camera);
        effect->SetFloat(h[5], 100.0f);
        effect->SetFloat(h[6], 10.0f + t);
        effect->SetFloat(h[7], 1.0f);
        effect->SetFloat(h[8], 8.0f);
        effect->SetBool(h[9], draws & 1);
        effect->CommitChanges();
        device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, kBenchQuad, sizeof(BenchVertex));
        // Waits for the queued draws now and then, so that the time includes their execution and
        // not just their submission.
        if (++draws % 1000 == 0) glFinish();
    }
    glFinish();
    effect->EndPass();
    effect->End();
    effect->Release();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EffectPassDraw);

// The same uniforms and draw straight into GL: one program, one streamed vertex buffer.
void BM_RawGLPassDraw(benchmark::State& state) {
    IDirect3DDevice9* device = qvbench::BenchDevice();
    if (!device) {
        state.SkipWithError("no display");
        return;
    }
    // The define selects PassVS, and location 0 must agree with the one vertex array enabled
    // below.
    std::string vertex = std::string("#define QV_VERTEX\nlayout(location = 0) in vec4 qv_Position;\n") +
                         kPassUniforms + kPassFunctions + "void main() { PassVS(); }\n";
    std::string fragment = std::string(kPassUniforms) + kPassFunctions + "void main() { PassFS(); }\n";
    GLuint program = qvd3d::BuildProgram(vertex.c_str(), fragment.c_str());
    const char* names[] = {"g_mWorldViewProjection", "g_mWorld", "g_AmbientLightDiffuse", "g_FogColor",
                           "g_CameraPosition", "g_FogFar", "g_FogNear", "g_fTextureDensity",
                           "g_SpecularPower", "g_bDrawDetail", "qv_alphaFunc", "qv_alphaRef"};
    // The ten shared uniforms, then the two of the alpha test at 10 and 11. A name the linker
    // dropped gives -1, which glUniform calls ignore.
    GLint at[12];
    for (int i = 0; i < 12; ++i) at[i] = glGetUniformLocation(program, names[i]);
    qvd3d::Device* d = qvd3d::AsDevice(device);
    d->ApplyPipelineState(false);
    GLuint buffer = 0;
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    // Switches off arrays that earlier draws may have left on, so that this draw reads location 0
    // alone.
    for (GLuint location = 0; location < 8; ++location) glDisableVertexAttribArray(location);
    glEnableVertexAttribArray(0);
    glUseProgram(program);
    // Set after glUseProgram because glUniform calls act on the current program.
    glUniform1i(at[10], D3DCMP_ALWAYS);
    glUniform1f(at[11], 0.0f);
    PassValues v;
    int draws = 0;
    for (auto _ : state) {
        float t = float(draws & 255) * 0.001f;
        v.wvp._41 = t;
        // No transpose: Direct3D's row-major matrix for row vectors has the same memory layout as
        // GL's column-major one for column vectors, so _41 lands in the translation column.
        glUniformMatrix4fv(at[0], 1, GL_FALSE, &v.wvp._11);
        glUniformMatrix4fv(at[1], 1, GL_FALSE, &v.world._11);
        glUniform4fv(at[2], 1, &v.ambient.x);
        glUniform4fv(at[3], 1, &v.fog.x);
        glUniform4fv(at[4], 1, &v.camera.x);
        glUniform1f(at[5], 100.0f);
        glUniform1f(at[6], 10.0f + t);
        glUniform1f(at[7], 1.0f);
        glUniform1f(at[8], 8.0f);
        glUniform1i(at[9], draws & 1);
        glBufferData(GL_ARRAY_BUFFER, sizeof kBenchQuad, kBenchQuad, GL_STREAM_DRAW);
        // With a buffer bound, the null pointer means offset 0 in it.
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(BenchVertex), nullptr);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        if (++draws % 1000 == 0) glFinish();
    }
    glFinish();
    glDeleteBuffers(1, &buffer);
    glDeleteProgram(program);
    // The calls above changed GL state without going through the device, so it must be told before
    // it draws again.
    d->MarkGLDirty();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RawGLPassDraw);

} // namespace
