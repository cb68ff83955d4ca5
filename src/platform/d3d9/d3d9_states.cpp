// The shadow state cache: what the game sets is stored, read back, and flushed to GL
// lazily at draw time, sending only what changed since the last draw.
#include <algorithm>
#include <cstring>

#include "platform/d3d9/gl_device.h"

using qvd3d::Self;

namespace {

// D3D numbers its comparisons from 1, so the value indexes the table directly: D3DCMP_LESSEQUAL is
// 4 and yields GL_LEQUAL. Slot 0 and values from 9 up give GL_ALWAYS, so a bad value lets pixels
// through instead of hiding them.
GLenum CompareFunc(DWORD func) {
    static const GLenum funcs[] = {GL_ALWAYS,  GL_NEVER,    GL_LESS,   GL_EQUAL, GL_LEQUAL,
                                   GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
    return func < 9 ? funcs[func] : GL_ALWAYS;
}

// Indexed by the D3DBLEND value itself, so the table order must follow the enum: D3DBLEND_SRCALPHA
// is 5 and picks GL_SRC_ALPHA. Slot 0 and values from 11 up fall back to GL_ONE.
GLenum BlendFactor(DWORD blend) {
    static const GLenum factors[] = {GL_ONE,
                                     GL_ZERO,
                                     GL_ONE,
                                     GL_SRC_COLOR,
                                     GL_ONE_MINUS_SRC_COLOR,
                                     GL_SRC_ALPHA,
                                     GL_ONE_MINUS_SRC_ALPHA,
                                     GL_DST_ALPHA,
                                     GL_ONE_MINUS_DST_ALPHA,
                                     GL_DST_COLOR,
                                     GL_ONE_MINUS_DST_COLOR};
    return blend < 11 ? factors[blend] : GL_ONE;
}

GLenum BlendEquation(DWORD op) {
    switch (op) {
    case D3DBLENDOP_SUBTRACT:
        return GL_FUNC_SUBTRACT;
    case D3DBLENDOP_REVSUBTRACT:
        return GL_FUNC_REVERSE_SUBTRACT;
    case D3DBLENDOP_MIN:
        return GL_MIN;
    case D3DBLENDOP_MAX:
        return GL_MAX;
    default:
        return GL_FUNC_ADD;
    }
}

// The saturating and wrapping variants sit apart in the table: D3DSTENCILOP_INCRSAT (4) becomes
// GL_INCR, which clamps, while D3DSTENCILOP_INCR (7) becomes GL_INCR_WRAP. Zero and unknown values
// keep the stencil value.
GLenum StencilOp(DWORD op) {
    static const GLenum ops[] = {GL_KEEP, GL_KEEP,   GL_ZERO,      GL_REPLACE,  GL_INCR,
                                 GL_DECR, GL_INVERT, GL_INCR_WRAP, GL_DECR_WRAP};
    return op < 9 ? ops[op] : GL_KEEP;
}

GLenum AddressMode(DWORD mode) {
    switch (mode) {
    case D3DTADDRESS_MIRROR:
        return GL_MIRRORED_REPEAT;
    case D3DTADDRESS_CLAMP:
        return GL_CLAMP_TO_EDGE;
    case D3DTADDRESS_BORDER:
        return GL_CLAMP_TO_BORDER;
    default:
        return GL_REPEAT;
    }
}

// D3D counts primitives and GL counts vertices, or indices for an indexed draw, so the count is
// converted here. Ten triangles need 30 vertices as a list but 12 as a strip or fan, where each
// triangle after the first adds one. An unknown type gives 0 vertices, which makes the following
// GL draw a no-op.
GLenum PrimitiveMode(D3DPRIMITIVETYPE type, UINT count, GLsizei& vertices) {
    switch (type) {
    case D3DPT_POINTLIST:
        vertices = GLsizei(count);
        return GL_POINTS;
    case D3DPT_LINELIST:
        vertices = GLsizei(count * 2);
        return GL_LINES;
    case D3DPT_LINESTRIP:
        vertices = GLsizei(count + 1);
        return GL_LINE_STRIP;
    case D3DPT_TRIANGLELIST:
        vertices = GLsizei(count * 3);
        return GL_TRIANGLES;
    case D3DPT_TRIANGLESTRIP:
        vertices = GLsizei(count + 2);
        return GL_TRIANGLE_STRIP;
    case D3DPT_TRIANGLEFAN:
        vertices = GLsizei(count + 2);
        return GL_TRIANGLE_FAN;
    }
    vertices = 0;
    return GL_POINTS;
}

// Callers pass the size of the array they are about to index, so the limit follows the array. The
// stage is unsigned, which makes one comparison enough.
bool ValidStage(DWORD stage, size_t count) {
    return stage < count;
}

} // namespace

namespace qvd3d {

D3DMATRIX IdentityMatrix() {
    D3DMATRIX m{};
    m._11 = m._22 = m._33 = m._44 = 1.0f;
    return m;
}

// Rows of a are combined with columns of b, so with D3D's row vectors the result applies a first
// and b second. The product is built in a local, which lets out be the same matrix as a or b.
void MultiplyMatrix(const D3DMATRIX& a, const D3DMATRIX& b, D3DMATRIX& out) {
    D3DMATRIX r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r.m[i][j] =
                a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j] + a.m[i][3] * b.m[3][j];
    out = r;
}

// GL sampler objects are shared: stages with equal settings get the same object from the samplers
// map, and one is created the first time a combination is seen. An object is therefore not altered
// after it is stored, since another stage may be using it.
GLuint Device::SamplerFor(DWORD stage) {
    const auto& s = shadow.sampler[stage];
    DWORD anisotropy = std::clamp<DWORD>(s[D3DSAMP_MAXANISOTROPY], 1, 16);
    // Each setting has its own bit range: address modes in bits 0-5, filters in 6-11, anisotropy
    // from bit 12 (up to 16, so five bits) and the raw LOD bias in the top 32. Wrap on both axes
    // (1), linear for all three filters (2), anisotropy 1 and no bias give 1 + 8 + 128 + 512 +
    // 2048 + 4096 = 6793. A setting newly applied to the sampler below must also enter the key, or
    // different states would share one object.
    std::uint64_t key = std::uint64_t(s[D3DSAMP_ADDRESSU] & 7) | std::uint64_t(s[D3DSAMP_ADDRESSV] & 7) << 3 |
                        std::uint64_t(s[D3DSAMP_MAGFILTER] & 3) << 6 |
                        std::uint64_t(s[D3DSAMP_MINFILTER] & 3) << 8 |
                        std::uint64_t(s[D3DSAMP_MIPFILTER] & 3) << 10 | std::uint64_t(anisotropy) << 12 |
                        std::uint64_t(s[D3DSAMP_MIPMAPLODBIAS]) << 32;
    auto found = samplers.find(key);
    if (found != samplers.end()) return found->second;

    GLuint sampler = 0;
    glGenSamplers(1, &sampler);
    glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, GLint(AddressMode(s[D3DSAMP_ADDRESSU])));
    glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T, GLint(AddressMode(s[D3DSAMP_ADDRESSV])));
    bool linearMag = s[D3DSAMP_MAGFILTER] >= D3DTEXF_LINEAR;
    bool linearMin = s[D3DSAMP_MINFILTER] >= D3DTEXF_LINEAR;
    glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, linearMag ? GL_LINEAR : GL_NEAREST);
    // GL packs the min and mip filters into one enum. With D3DTEXF_NONE as the mip filter the
    // plain value stays, so only the base level is sampled; point and linear mip filters select
    // the matching MIPMAP variant.
    GLenum minFilter = linearMin ? GL_LINEAR : GL_NEAREST;
    if (s[D3DSAMP_MIPFILTER] == D3DTEXF_POINT)
        minFilter = linearMin ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
    else if (s[D3DSAMP_MIPFILTER] >= D3DTEXF_LINEAR)
        minFilter = linearMin ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
    glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, GLint(minFilter));
    if (epoxy_has_gl_extension("GL_EXT_texture_filter_anisotropic"))
        glSamplerParameterf(sampler, GL_TEXTURE_MAX_ANISOTROPY_EXT, float(anisotropy));
    // D3D passes the bias as a float stored in a DWORD, so the bits are copied rather than
    // converted: 0xBF800000 means -1.0. The result is then held within the range the GL
    // implementation reports.
    float bias;
    DWORD biasBits = s[D3DSAMP_MIPMAPLODBIAS];
    std::memcpy(&bias, &biasBits, sizeof bias);
    GLfloat maxBias = 0.0f;
    glGetFloatv(GL_MAX_TEXTURE_LOD_BIAS, &maxBias);
    glSamplerParameterf(sampler, GL_TEXTURE_LOD_BIAS, std::clamp(bias, -maxBias, maxBias));
    samplers[key] = sampler;
    return sampler;
}

// Sends one piece of state through set() when it differs from what GL last received, then records
// it. When valid is false the recorded value can't be relied on, so the state is sent regardless.
// A new kind of state needs a field in AppliedState and a call through here.
template <typename T, typename Set> void Apply(bool valid, T& applied, const T& wanted, Set set) {
    if (valid && applied == wanted) return;
    set();
    applied = wanted;
}

// Brings GL in line with the shadow state before a draw. It compares every group with the applied
// copy, so a run of draws with unchanged state costs comparisons and few GL calls. The vertex
// input, program and element buffer are handled by other methods, which depend on the reset near
// the end of this one.
void Device::ApplyPipelineState(bool pretransformed) {
    const auto& r = shadow.render;
    bool valid = applied.valid;
    AppliedState& a = applied;

    GLuint framebuffer = FramebufferFor(shadow.renderTarget, shadow.depthStencil);
    Apply(valid, a.framebuffer, framebuffer, [&] { glBindFramebuffer(GL_FRAMEBUFFER, framebuffer); });

    const D3DVIEWPORT9& vp = shadow.viewport;
    // Without a color target the depth surface supplies the size, which allows depth-only drawing.
    Surface* target = shadow.renderTarget ? shadow.renderTarget : shadow.depthStencil;
    // Y is passed through without flipping: surfaces hold their top row at row 0, so D3D's
    // top-left origin and GL's row 0 coincide.
    std::array<GLint, 4> scissor{GLint(vp.X), GLint(vp.Y), GLint(vp.Width), GLint(vp.Height)};
    std::array<GLint, 4> viewport = scissor;
    std::array<float, 2> depthRange{vp.MinZ, vp.MaxZ};
    // Pretransformed vertices already carry target pixel positions and final depth, so the GL
    // viewport spans the whole target and the depth range is 0 to 1. The scissor still holds the
    // game's viewport and clips to it.
    if (pretransformed && target) {
        viewport = {0, 0, GLint(target->desc.Width), GLint(target->desc.Height)};
        depthRange = {0.0f, 1.0f};
    }
    Apply(valid, a.viewport, viewport,
          [&] { glViewport(viewport[0], viewport[1], viewport[2], viewport[3]); });
    // D3D clips everything to the viewport, which GL does not do for all primitives and
    // operations, so the scissor repeats the rectangle. The enable is sent together with the
    // rectangle, so code that turns the scissor test off must also invalidate the applied state to
    // have it turned on again.
    Apply(valid, a.scissor, scissor, [&] {
        glEnable(GL_SCISSOR_TEST);
        glScissor(scissor[0], scissor[1], scissor[2], scissor[3]);
    });
    Apply(valid, a.depthRange, depthRange, [&] { glDepthRange(depthRange[0], depthRange[1]); });

    // The test needs a depth surface as well as the render state, so unbinding the surface turns
    // it off even while D3DRS_ZENABLE stays set.
    bool depthTest = r[D3DRS_ZENABLE] != D3DZB_FALSE && shadow.depthStencil;
    Apply(valid, a.depthTest, depthTest,
          [&] { depthTest ? glEnable(GL_DEPTH_TEST) : glDisable(GL_DEPTH_TEST); });
    bool depthWrite = r[D3DRS_ZWRITEENABLE] != FALSE;
    Apply(valid, a.depthWrite, depthWrite, [&] { glDepthMask(depthWrite ? GL_TRUE : GL_FALSE); });
    GLenum depthFunc = CompareFunc(r[D3DRS_ZFUNC]);
    Apply(valid, a.depthFunc, depthFunc, [&] { glDepthFunc(depthFunc); });

    // Drawn with y flipped, D3D's clockwise front faces are GL's counter-clockwise ones.
    bool cull = r[D3DRS_CULLMODE] == D3DCULL_CW || r[D3DRS_CULLMODE] == D3DCULL_CCW;
    Apply(valid, a.cull, cull, [&] {
        cull ? glEnable(GL_CULL_FACE) : glDisable(GL_CULL_FACE);
        glFrontFace(GL_CCW);
    });
    // D3DCULL_CW discards clockwise triangles, which are GL's front faces here. With D3DCULL_NONE
    // this still selects GL_BACK, which has no effect while culling is disabled.
    GLenum cullFace = r[D3DRS_CULLMODE] == D3DCULL_CW ? GL_FRONT : GL_BACK;
    Apply(valid, a.cullFace, cullFace, [&] { glCullFace(cullFace); });
    GLenum polygonMode = r[D3DRS_FILLMODE] == D3DFILL_WIREFRAME ? GL_LINE
                         : r[D3DRS_FILLMODE] == D3DFILL_POINT   ? GL_POINT
                                                                : GL_FILL;
    Apply(valid, a.polygonMode, polygonMode, [&] { glPolygonMode(GL_FRONT_AND_BACK, polygonMode); });

    bool blend = r[D3DRS_ALPHABLENDENABLE] != FALSE;
    Apply(valid, a.blend, blend, [&] { blend ? glEnable(GL_BLEND) : glDisable(GL_BLEND); });
    std::array<GLenum, 2> blendFunc{BlendFactor(r[D3DRS_SRCBLEND]), BlendFactor(r[D3DRS_DESTBLEND])};
    Apply(valid, a.blendFunc, blendFunc, [&] { glBlendFunc(blendFunc[0], blendFunc[1]); });
    GLenum equation = BlendEquation(r[D3DRS_BLENDOP]);
    Apply(valid, a.blendEquation, equation, [&] { glBlendEquation(equation); });
    // Bits 0 to 3 stand for red, green, blue and alpha, so a mask of 7 writes color and leaves
    // alpha alone. Higher bits are dropped to keep them from causing needless updates.
    DWORD mask = r[D3DRS_COLORWRITEENABLE] & 0xF;
    Apply(valid, a.colorMask, mask,
          [&] { glColorMask(mask & 1, (mask >> 1) & 1, (mask >> 2) & 1, (mask >> 3) & 1); });

    bool stencil = r[D3DRS_STENCILENABLE] != FALSE && shadow.depthStencil;
    Apply(valid, a.stencil, stencil,
          [&] { stencil ? glEnable(GL_STENCIL_TEST) : glDisable(GL_STENCIL_TEST); });
    std::array<DWORD, 6> stencilState{r[D3DRS_STENCILFUNC], r[D3DRS_STENCILREF],   r[D3DRS_STENCILMASK],
                                      r[D3DRS_STENCILFAIL], r[D3DRS_STENCILZFAIL], r[D3DRS_STENCILPASS]};
    Apply(valid, a.stencilState, stencilState, [&] {
        glStencilFunc(CompareFunc(stencilState[0]), GLint(stencilState[1]), stencilState[2]);
        glStencilOp(StencilOp(stencilState[3]), StencilOp(stencilState[4]), StencilOp(stencilState[5]));
        glStencilMask(r[D3DRS_STENCILWRITEMASK]);
    });

    // Textures are compared on every draw, because SetTexture and SetSamplerState only store
    // values and leave no mark of a change. An empty stage gets texture 0 and sampler 0, and no
    // sampler is looked up for it.
    for (DWORD unit = 0; unit < shadow.textures.size(); ++unit) {
        GLenum target = GL_TEXTURE_2D;
        GLuint gl = GLTextureOf(shadow.textures[unit], &target);
        GLuint sampler = gl ? SamplerFor(unit) : 0;
        if (valid && a.textures[unit] == gl && a.samplers[unit] == sampler && a.textureTargets[unit] == target)
            continue;
        glActiveTexture(GL_TEXTURE0 + unit);
        // One texture per stage: a cube replaces the unit's 2D texture and the reverse.
        glBindTexture(target == GL_TEXTURE_2D ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D, 0);
        glBindTexture(target, gl);
        glBindSampler(unit, sampler);
        a.textures[unit] = gl;
        a.samplers[unit] = sampler;
        a.textureTargets[unit] = target;
    }
    // The loop leaves whichever unit it changed last active. Returning to unit 0 makes later
    // glBindTexture calls, such as those for uploads, land on a known unit.
    glActiveTexture(GL_TEXTURE0);
    // After an invalidation these cached bindings no longer describe GL. Clearing them makes the
    // later comparisons in PrepareDraw, ApplyVertexInput and BindElementBuffer fail, so each one
    // binds again.
    if (!valid) {
        a.layout = nullptr;
        a.program = 0;
        a.arrayBuffer = a.elementBuffer = 0;
    }
    // Set last, once every group above has been sent, so that from here on the applied copy can be
    // trusted for comparison.
    a.valid = true;
    renderDirty = false;
}

// Skips the bind only while the applied state is valid. Draws call it after PrepareDraw, which may
// have just cleared elementBuffer.
void Device::BindElementBuffer(GLuint buffer) {
    if (applied.valid && applied.elementBuffer == buffer) return;
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffer);
    applied.elementBuffer = buffer;
}

// Points GL's vertex attributes at a buffer, doing nothing if layout, stride, buffer and base all
// match the last call. Layouts are compared by address, so whoever changes a layout in place has
// to clear applied.layout. It doesn't look at applied.valid and relies on ApplyPipelineState
// having cleared the layout, so that must run first.
void Device::ApplyVertexInput(const VertexLayout& layout, GLsizei stride, GLuint arrayBuffer,
                              std::uintptr_t base) {
    AppliedState& a = applied;
    if (a.layout == &layout && a.stride == stride && a.arrayBuffer == arrayBuffer && a.vertexBase == base)
        return;
    // glVertexAttribPointer records the buffer bound at the time of the call, so the bind has to
    // come before the loop.
    glBindBuffer(GL_ARRAY_BUFFER, arrayBuffer);
    for (GLuint location = 0; location < 8; ++location) {
        auto element = std::find_if(layout.elements.begin(), layout.elements.end(),
                                    [&](const VertexElement& e) { return e.location == location; });
        // A location the layout lacks is disabled, otherwise it would keep reading through the
        // pointer of an earlier layout.
        if (element == layout.elements.end()) {
            glDisableVertexAttribArray(location);
            continue;
        }
        glEnableVertexAttribArray(location);
        // With a buffer bound, the pointer argument is a byte offset into it: a stream offset of
        // 32 and an element offset of 12 read from byte 44.
        glVertexAttribPointer(location, element->components, element->type, element->normalized, stride,
                              reinterpret_cast<const void*>(base + element->offset));
    }
    a.layout = &layout;
    a.stride = stride;
    a.arrayBuffer = arrayBuffer;
    a.vertexBase = base;
}

// Chooses the layout for the next draw and returns null if neither a declaration nor an FVF is
// set. A declaration takes its stride from SetStreamSource, while an FVF implies its own. The UP
// draws ignore this stride and use the one passed to them.
const VertexLayout* Device::CurrentLayout(GLsizei& stride) {
    if (shadow.declaration) {
        stride = GLsizei(shadow.streamStride);
        return &shadow.declaration->layout;
    }
    if (shadow.fvf == 0) return nullptr;
    // The FVF layout is decoded once and kept until the code changes. It is rebuilt in the same
    // object, so its address stays the same and ApplyVertexInput would see no difference; clearing
    // applied.layout forces the attributes to be set again.
    if (fvfOfLayout != shadow.fvf) {
        fvfLayout = LayoutFromFVF(shadow.fvf);
        fvfOfLayout = shadow.fvf;
        applied.layout = nullptr;
    }
    stride = fvfLayout.stride;
    return &fvfLayout;
}

// Common path of all four draw calls; false means there is neither a color nor a depth surface to
// draw to. Pipeline state goes first, because after an invalidation it clears the cached program
// and layout that the later steps compare against. An active effect pass then does its own
// preparation, otherwise the fixed-function program is bound and given its uniforms.
bool Device::PrepareDraw(const VertexLayout& layout, GLsizei stride, GLuint arrayBuffer,
                         std::uintptr_t base) {
    if (!shadow.renderTarget && !shadow.depthStencil) return false;
    ApplyPipelineState(layout.pretransformed);
    if (effectPass) {
        effectPass->PrepareEffectDraw(*this);
        ApplyVertexInput(layout, stride, arrayBuffer, base);
        return true;
    }
    if (applied.program != fixed.gl) {
        glUseProgram(fixed.gl);
        applied.program = fixed.gl;
    }
    bool blended = shadow.render[D3DRS_VERTEXBLEND] == D3DVBF_2WEIGHTS;
    SetFixedFunctionUniforms(layout.pretransformed, blended);
    ApplyVertexInput(layout, stride, arrayBuffer, base);
    return true;
}

} // namespace qvd3d

HRESULT IDirect3DDevice9::SetRenderState(D3DRENDERSTATETYPE state, DWORD value) {
    qvd3d::Device* d = Self(this);
    if (DWORD(state) >= QV_D3DRS_COUNT) return D3DERR_INVALIDCALL;
    // Games often set the same value again, so an equal value returns before renderDirty is
    // raised.
    if (d->shadow.render[state] == value) return D3D_OK;
    d->shadow.render[state] = value;
    d->renderDirty = true;
    return D3D_OK;
}

HRESULT IDirect3DDevice9::GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) {
    if (DWORD(state) >= QV_D3DRS_COUNT || !value) return D3DERR_INVALIDCALL;
    *value = Self(this)->shadow.render[state];
    return D3D_OK;
}

HRESULT IDirect3DDevice9::SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) {
    qvd3d::Device* d = Self(this);
    if (!ValidStage(sampler, d->shadow.sampler.size()) || DWORD(type) >= QV_D3DSAMP_COUNT)
        return D3DERR_INVALIDCALL;
    d->shadow.sampler[sampler][type] = value;
    return D3D_OK;
}

HRESULT IDirect3DDevice9::GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value) {
    qvd3d::Device* d = Self(this);
    if (!value || !ValidStage(sampler, d->shadow.sampler.size()) || DWORD(type) >= QV_D3DSAMP_COUNT)
        return D3DERR_INVALIDCALL;
    *value = d->shadow.sampler[sampler][type];
    return D3D_OK;
}

HRESULT IDirect3DDevice9::SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) {
    qvd3d::Device* d = Self(this);
    if (!ValidStage(stage, d->shadow.stage.size()) || DWORD(type) >= QV_D3DTSS_COUNT)
        return D3DERR_INVALIDCALL;
    d->shadow.stage[stage][type] = value;
    return D3D_OK;
}

HRESULT IDirect3DDevice9::GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) {
    qvd3d::Device* d = Self(this);
    if (!value || !ValidStage(stage, d->shadow.stage.size()) || DWORD(type) >= QV_D3DTSS_COUNT)
        return D3DERR_INVALIDCALL;
    *value = d->shadow.stage[stage][type];
    return D3D_OK;
}

HRESULT IDirect3DDevice9::SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) {
    qvd3d::Device* d = Self(this);
    if (!ValidStage(stage, d->shadow.textures.size())) return D3DERR_INVALIDCALL;
    d->shadow.textures[stage] = texture;
    return D3D_OK;
}

HRESULT IDirect3DDevice9::GetTexture(DWORD stage, IDirect3DBaseTexture9** texture) {
    qvd3d::Device* d = Self(this);
    if (!texture || !ValidStage(stage, d->shadow.textures.size())) return D3DERR_INVALIDCALL;
    *texture = d->shadow.textures[stage];
    // A getter hands out a reference under COM rules, so the caller must Release it. An empty
    // stage gives null with D3D_OK.
    if (*texture) (*texture)->AddRef();
    return D3D_OK;
}

// Finds where a transform is stored. World matrices start at state 256, so 257 is world[1];
// smaller values wrap round in the subtraction and are ruled out by the first test. Null means the
// transform isn't kept, as for the texture transforms.
static D3DMATRIX* TransformSlot(qvd3d::ShadowState& shadow, D3DTRANSFORMSTATETYPE state) {
    if (state == D3DTS_VIEW) return &shadow.view;
    if (state == D3DTS_PROJECTION) return &shadow.projection;
    DWORD index = DWORD(state) - 256;
    if (DWORD(state) >= 256 && index < shadow.world.size()) return &shadow.world[index];
    return nullptr;
}

HRESULT IDirect3DDevice9::SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) {
    D3DMATRIX* slot = TransformSlot(Self(this)->shadow, state);
    if (!matrix) return D3DERR_INVALIDCALL;
    if (slot) *slot = *matrix; // texture transforms are accepted and not used
    return D3D_OK;
}

HRESULT IDirect3DDevice9::GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) {
    D3DMATRIX* slot = TransformSlot(Self(this)->shadow, state);
    if (!matrix) return D3DERR_INVALIDCALL;
    *matrix = slot ? *slot : qvd3d::IdentityMatrix();
    return D3D_OK;
}

HRESULT IDirect3DDevice9::LightEnable(DWORD index, BOOL enable) {
    // One bit per light in a 32-bit word, so index 3 toggles the value 8. Shifting by 32 or more
    // would be undefined, hence the limit.
    if (index >= 32) return D3DERR_INVALIDCALL;
    DWORD& bits = Self(this)->shadow.lightsEnabled;
    bits = enable ? bits | (1u << index) : bits & ~(1u << index);
    return D3D_OK;
}

HRESULT IDirect3DDevice9::GetLightEnable(DWORD index, BOOL* enable) {
    if (index >= 32 || !enable) return D3DERR_INVALIDCALL;
    *enable = (Self(this)->shadow.lightsEnabled >> index) & 1;
    return D3D_OK;
}

HRESULT IDirect3DDevice9::SetViewport(const D3DVIEWPORT9* viewport) {
    qvd3d::Device* d = Self(this);
    // The rectangle must fit the current target, or the depth surface when there is no target: X
    // 700 with Width 200 fails on an 800-wide one. Set the render target first, since
    // SetRenderTarget replaces the viewport with one covering the whole surface.
    qvd3d::Surface* target = d->shadow.renderTarget ? d->shadow.renderTarget : d->shadow.depthStencil;
    if (!viewport || !target || viewport->X + viewport->Width > target->desc.Width ||
        viewport->Y + viewport->Height > target->desc.Height)
        return D3DERR_INVALIDCALL;
    d->shadow.viewport = *viewport;
    return D3D_OK;
}

HRESULT IDirect3DDevice9::GetViewport(D3DVIEWPORT9* viewport) {
    if (!viewport) return D3DERR_INVALIDCALL;
    *viewport = Self(this)->shadow.viewport;
    return D3D_OK;
}

HRESULT IDirect3DDevice9::SetFVF(DWORD fvf) {
    qvd3d::Device* d = Self(this);
    // An FVF and a declaration exclude each other, and CurrentLayout prefers the declaration. It
    // is dropped here so that the new FVF takes effect; SetVertexDeclaration zeroes the FVF in
    // turn.
    d->shadow.fvf = fvf;
    d->shadow.declaration = nullptr;
    return D3D_OK;
}

HRESULT IDirect3DDevice9::GetFVF(DWORD* fvf) {
    if (!fvf) return D3DERR_INVALIDCALL;
    *fvf = Self(this)->shadow.fvf;
    return D3D_OK;
}

HRESULT IDirect3DDevice9::SetVertexDeclaration(IDirect3DVertexDeclaration9* decl) {
    qvd3d::Device* d = Self(this);
    // Passing null leaves neither a declaration nor an FVF, and draws then fail until one of them
    // is set.
    d->shadow.declaration = static_cast<qvd3d::VertexDeclaration*>(decl);
    d->shadow.fvf = 0;
    return D3D_OK;
}

HRESULT IDirect3DDevice9::GetVertexDeclaration(IDirect3DVertexDeclaration9** decl) {
    if (!decl) return D3DERR_INVALIDCALL;
    *decl = Self(this)->shadow.declaration;
    if (*decl) (*decl)->AddRef();
    return D3D_OK;
}

HRESULT IDirect3DDevice9::SetVertexShader(IDirect3DVertexShader9* shader) {
    // Only null is accepted, meaning no shader, so code that resets the shader before
    // fixed-function drawing succeeds while setting a real one fails.
    return shader ? D3DERR_INVALIDCALL : D3D_OK;
}

HRESULT IDirect3DDevice9::SetPixelShader(IDirect3DPixelShader9* shader) {
    return shader ? D3DERR_INVALIDCALL : D3D_OK;
}

HRESULT IDirect3DDevice9::SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset,
                                          UINT stride) {
    qvd3d::Device* d = Self(this);
    // Only stream 0 exists. The offset becomes the base added to each element's offset, and the
    // stride is used by draws that go through a declaration.
    if (stream != 0) return D3DERR_INVALIDCALL;
    d->shadow.stream = static_cast<qvd3d::VertexBuffer*>(buffer);
    d->shadow.streamOffset = offset;
    d->shadow.streamStride = stride;
    return D3D_OK;
}

HRESULT IDirect3DDevice9::SetIndices(IDirect3DIndexBuffer9* buffer) {
    Self(this)->shadow.indices = static_cast<qvd3d::IndexBuffer*>(buffer);
    return D3D_OK;
}

HRESULT IDirect3DDevice9::DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount) {
    qvd3d::Device* d = Self(this);
    GLsizei stride = 0;
    const qvd3d::VertexLayout* layout = d->CurrentLayout(stride);
    // Missing state is reported before the Drawing() check, so a bad call fails the same way
    // whether or not anything is being drawn.
    if (!layout || !d->shadow.stream || stride <= 0) return D3DERR_INVALIDCALL;
    // Zero primitives must stop here: a triangle strip would otherwise ask for 0 + 2 vertices.
    if (!d->Drawing() || primitiveCount == 0) return D3D_OK;
    GLsizei vertices = 0;
    GLenum mode = PrimitiveMode(type, primitiveCount, vertices);
    if (!d->PrepareDraw(*layout, stride, d->shadow.stream->buffer.gl, d->shadow.streamOffset))
        return D3DERR_INVALIDCALL;
    glDrawArrays(mode, GLint(startVertex), vertices);
    return D3D_OK;
}

HRESULT IDirect3DDevice9::DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT baseVertex, UINT, UINT,
                                               UINT startIndex, UINT primitiveCount) {
    qvd3d::Device* d = Self(this);
    GLsizei stride = 0;
    const qvd3d::VertexLayout* layout = d->CurrentLayout(stride);
    if (!layout || !d->shadow.stream || !d->shadow.indices || stride <= 0) return D3DERR_INVALIDCALL;
    if (!d->Drawing() || primitiveCount == 0) return D3D_OK;
    GLsizei count = 0;
    GLenum mode = PrimitiveMode(type, primitiveCount, count);
    if (!d->PrepareDraw(*layout, stride, d->shadow.stream->buffer.gl, d->shadow.streamOffset))
        return D3DERR_INVALIDCALL;
    // Bound after PrepareDraw, which may have reset the cached element buffer.
    d->BindElementBuffer(d->shadow.indices->buffer.gl);
    bool wide = d->shadow.indices->desc.Format == D3DFMT_INDEX32;
    // GL takes the start as a byte offset: startIndex 6 is byte 12 with 16-bit indices and byte 24
    // with 32-bit ones. baseVertex is added by GL to each index after it is fetched.
    std::uintptr_t offset = std::uintptr_t(startIndex) * (wide ? 4 : 2);
    glDrawElementsBaseVertex(mode, count, wide ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT,
                             reinterpret_cast<const void*>(offset), baseVertex);
    return D3D_OK;
}

// Vertices from memory go through a streaming buffer; afterwards stream 0 is unset.
HRESULT IDirect3DDevice9::DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* vertices,
                                          UINT stride) {
    qvd3d::Device* d = Self(this);
    GLsizei layoutStride = 0;
    const qvd3d::VertexLayout* layout = d->CurrentLayout(layoutStride);
    if (!layout || !vertices || stride == 0) return D3DERR_INVALIDCALL;
    // Cleared before the early return, so the stream is unset even when nothing is drawn. A later
    // DrawPrimitive fails until SetStreamSource is called again.
    d->shadow.stream = nullptr;
    if (!d->Drawing() || primitiveCount == 0) return D3D_OK;
    GLsizei count = 0;
    GLenum mode = PrimitiveMode(type, primitiveCount, count);
    glBindBuffer(GL_ARRAY_BUFFER, d->streamBuffer);
    // Giving the buffer new storage on each call lets GL keep the old contents for draws still in
    // flight. Twelve vertices with a stride of 24 upload 288 bytes.
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(count) * stride, vertices, GL_STREAM_DRAW);
    // The bind above bypassed the cache, and two UP draws in a row would otherwise look identical
    // to ApplyVertexInput. Clearing the layout makes it set the attributes again.
    d->applied.layout = nullptr;
    if (!d->PrepareDraw(*layout, GLsizei(stride), d->streamBuffer, 0)) return D3DERR_INVALIDCALL;
    glDrawArrays(mode, 0, count);
    return D3D_OK;
}

HRESULT IDirect3DDevice9::DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT minIndex, UINT numVertices,
                                                 UINT primitiveCount, const void* indices,
                                                 D3DFORMAT indexFormat, const void* vertices, UINT stride) {
    qvd3d::Device* d = Self(this);
    GLsizei layoutStride = 0;
    const qvd3d::VertexLayout* layout = d->CurrentLayout(layoutStride);
    if (!layout || !vertices || !indices || stride == 0) return D3DERR_INVALIDCALL;
    // Both the stream and the indices are unset, again even if nothing ends up being drawn.
    d->shadow.stream = nullptr;
    d->shadow.indices = nullptr;
    if (!d->Drawing() || primitiveCount == 0) return D3D_OK;
    GLsizei count = 0;
    GLenum mode = PrimitiveMode(type, primitiveCount, count);
    bool wide = indexFormat == D3DFMT_INDEX32;
    glBindBuffer(GL_ARRAY_BUFFER, d->streamBuffer);
    // Indices count from the start of the vertices pointer and not from minIndex, so the skipped
    // leading vertices are uploaded too: minIndex 10 with 20 vertices sends 30.
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(minIndex + numVertices) * stride, vertices, GL_STREAM_DRAW);
    d->applied.layout = nullptr;
    if (!d->PrepareDraw(*layout, GLsizei(stride), d->streamBuffer, 0)) return D3DERR_INVALIDCALL;
    // The upload below goes to whatever element buffer is bound, so streamIndices must be bound
    // first or the data would overwrite a game's index buffer.
    d->BindElementBuffer(d->streamIndices);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(count) * (wide ? 4 : 2), indices, GL_STREAM_DRAW);
    glDrawElements(mode, count, wide ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT, nullptr);
    return D3D_OK;
}
