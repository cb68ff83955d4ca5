// The layer's GL programs: the shared prelude, the fixed-function subset, the present
// pass (flip, scale, gamma) and the overlay used for text.
#include <algorithm>
#include <cstdio>

#include "platform/d3d9/gl_device.h"
#include "platform/win/window.h"

namespace {

// Every vertex program ends with qv_position: D3D clip space (z in [0, w], y up with row 0
// at the top of the target) to GL's. Every fragment program ends with qv_fragment, which
// applies the 8-bit alpha test.
const char* kPrelude = R"(#version 330 core
vec4 qv_position(vec4 c) { return vec4(c.x, -c.y, 2.0 * c.z - c.w, c.w); }
#ifdef QV_FRAGMENT
uniform int qv_alphaFunc;
uniform float qv_alphaRef;
out vec4 qv_out;
bool qv_alphaPasses(float a) {
    switch (qv_alphaFunc) {
    case 1: return false;
    case 2: return a < qv_alphaRef;
    case 3: return a == qv_alphaRef;
    case 4: return a <= qv_alphaRef;
    case 5: return a > qv_alphaRef;
    case 6: return a != qv_alphaRef;
    case 7: return a >= qv_alphaRef;
    default: return true;
    }
}
void qv_fragment(vec4 c) {
    if (!qv_alphaPasses(floor(clamp(c.a, 0.0, 1.0) * 255.0 + 0.5))) discard;
    qv_out = c;
}
#endif
)";

// u_mode chooses the transform: 1 takes target pixels, 2 blends three world matrices, anything
// else uses the one combined matrix. In mode 1 on a target 640 wide, x = 0 gives 0.5 * 2 / 640 - 1
// = -0.9984, the centre of the leftmost pixel. In mode 2 the third weight is what the first two
// leave: 0.5 and 0.3 give 0.2. The w of a_position is not read in any mode.
const char* kFixedVertex = R"(
layout(location = 0) in vec4 a_position;
layout(location = 1) in vec4 a_weights;
layout(location = 6) in vec2 a_texcoord;
layout(location = 7) in vec4 a_color;
uniform int u_mode;
uniform mat4 u_worldViewProj;
uniform mat4 u_world[3];
uniform mat4 u_viewProj;
uniform vec2 u_targetSize;
out vec4 v_color;
out vec2 v_texcoord;
void main() {
    v_color = a_color;
    v_texcoord = a_texcoord;
    vec4 clip;
    if (u_mode == 1) {
        // Target pixels, centres on integers.
        clip = vec4((a_position.x + 0.5) * 2.0 / u_targetSize.x - 1.0,
                    1.0 - (a_position.y + 0.5) * 2.0 / u_targetSize.y, a_position.z, 1.0);
    } else if (u_mode == 2) {
        vec4 p = vec4(a_position.xyz, 1.0);
        float last = 1.0 - a_weights.x - a_weights.y;
        vec4 world = a_weights.x * (u_world[0] * p) + a_weights.y * (u_world[1] * p) + last * (u_world[2] * p);
        clip = u_viewProj * world;
    } else {
        clip = u_worldViewProj * vec4(a_position.xyz, 1.0);
    }
    gl_Position = qv_position(clip);
}
)";

// One texture stage. The mask keeps the selector in the low four bits and drops D3D's modifier
// flags. Operation 1 (disable) gives the diffuse colour, 2 and 3 select one argument, and every
// other operation multiplies the two. With no texture the texel is opaque white, so multiplying by
// it leaves the other argument as it was.
const char* kFixedFragment = R"(
uniform sampler2D u_texture;
uniform bool u_hasTexture;
uniform ivec3 u_colorStage;
uniform ivec3 u_alphaStage;
uniform vec4 u_textureFactor;
in vec4 v_color;
in vec2 v_texcoord;
vec4 Argument(int which, vec4 texel) {
    which = which & 15;
    if (which == 2) return texel;
    if (which == 3) return u_textureFactor;
    return v_color; // diffuse, and current, which is diffuse at stage 0
}
vec4 Combine(ivec3 stage, vec4 texel) {
    vec4 a = Argument(stage.y, texel), b = Argument(stage.z, texel);
    if (stage.x == 1) return v_color;
    if (stage.x == 2) return a;
    if (stage.x == 3) return b;
    return a * b;
}
void main() {
    vec4 texel = u_hasTexture ? texture(u_texture, v_texcoord) : vec4(1.0);
    qv_fragment(vec4(Combine(u_colorStage, texel).rgb, Combine(u_alphaStage, texel).a));
}
)";

// Needs no vertex buffer: gl_VertexID 0 to 3 gives the corners (0,0), (1,0), (0,1), (1,1), a strip
// that fills the viewport. It does without qv_position, since the flip is made in v_uv: the bottom
// of the window reads v = 1, the back buffer's last row.
const char* kPresentVertex = R"(
out vec2 v_uv;
void main() {
    vec2 corner = vec2(gl_VertexID & 1, gl_VertexID >> 1);
    v_uv = vec2(corner.x, 1.0 - corner.y); // the back buffer holds row 0 at the top
    gl_Position = vec4(corner * 2.0 - 1.0, 0.0, 1.0);
}
)";

// Each channel is rounded to its 8-bit step and looked up at the centre of that entry in a ramp
// 256 texels wide. 0.5 becomes step 128 and reads at 128.5 / 256, so no neighbouring entry mixes
// in.
const char* kPresentFragment = R"(
uniform sampler2D u_source;
uniform sampler2D u_gamma;
in vec2 v_uv;
float Ramp(float c, int channel) {
    return texture(u_gamma, vec2((floor(c * 255.0 + 0.5) + 0.5) / 256.0, 0.5))[channel];
}
void main() {
    vec3 c = texture(u_source, v_uv).rgb;
    qv_out = vec4(Ramp(c.r, 0), Ramp(c.g, 1), Ramp(c.b, 2), 1.0);
}
)";

// Positions are target pixels with edges on integers, without the half pixel that the fixed
// program's mode 1 adds: x = 0 is the target's left edge and x = its width the right edge.
const char* kOverlayVertex = R"(
layout(location = 0) in vec2 a_position;
layout(location = 6) in vec2 a_texcoord;
layout(location = 7) in vec4 a_color;
uniform vec2 u_targetSize;
out vec4 v_color;
out vec2 v_texcoord;
void main() {
    v_color = a_color;
    v_texcoord = a_texcoord;
    gl_Position = qv_position(vec4(a_position.x * 2.0 / u_targetSize.x - 1.0,
                                   1.0 - a_position.y * 2.0 / u_targetSize.y, 0.0, 1.0));
}
)";

// The red channel of the coverage texture scales the vertex alpha. The result goes straight to
// qv_out, so the alpha test does not touch text.
const char* kOverlayFragment = R"(
uniform sampler2D u_coverage;
in vec4 v_color;
in vec2 v_texcoord;
void main() {
    qv_out = vec4(v_color.rgb, v_color.a * texture(u_coverage, v_texcoord).r);
}
)";

// The last captured frame, top row first. It is filled only while capture is on, and empty pixels
// mean that no frame has been taken.
struct PresentedFrame {
    bool capture = false;
    int width = 0, height = 0;
    std::vector<std::uint32_t> pixels;
};

PresentedFrame& Presented() {
    static PresentedFrame frame;
    return frame;
}

// Reads from the framebuffer that is bound, so it must run while the window's is bound and already
// drawn.
void CaptureWindow(int width, int height) {
    PresentedFrame& frame = Presented();
    frame.width = width;
    frame.height = height;
    frame.pixels.resize(size_t(width) * height);
    // Rows of four-byte pixels need no padding at this alignment, so width * height words hold the
    // whole picture.
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, width, height, GL_BGRA, GL_UNSIGNED_BYTE, frame.pixels.data());
    // Swaps rows from the outside in: at height 5, rows 0 and 4 and rows 1 and 3 change places,
    // and row 2 stays.
    for (int y = 0; y < height / 2; ++y) // the window's rows are bottom first
        std::swap_ranges(frame.pixels.begin() + ptrdiff_t(y) * width,
                         frame.pixels.begin() + ptrdiff_t(y + 1) * width,
                         frame.pixels.begin() + ptrdiff_t(height - 1 - y) * width);
}

// Indices into fixed.slots. BuildPrograms fills the slots in the order of kFixedNames, so a new
// entry must go to the same place in both lists.
enum FixedSlot {
    kMode,
    kWorldViewProj,
    kWorld,
    kViewProj,
    kTargetSize,
    kHasTexture,
    kColorStage,
    kAlphaStage,
    kTextureFactor,
    kAlphaFunc,
    kAlphaRef,
    kTexture
};
const char* kFixedNames[] = {"u_mode",          "u_worldViewProj", "u_world",      "u_viewProj",
                             "u_targetSize",    "u_hasTexture",    "u_colorStage", "u_alphaStage",
                             "u_textureFactor", "qv_alphaFunc",    "qv_alphaRef",  "u_texture"};

// Without a log the message goes to stderr. With one it is appended and closed by a newline, so
// that messages from several steps stay on lines of their own.
void ReportGLLog(const char* what, const char* text, std::string* log) {
    if (!log) {
        std::fprintf(stderr, "GL %s: %s\n", what, text);
        return;
    }
    *log += std::string("GL ") + what + ": " + text;
    if (!log->empty() && log->back() != '\n') *log += '\n';
}

GLuint Compile(GLenum type, const char* body, std::string* log) {
    const char* sources[] = {kPrelude, body};
    std::string prelude = std::string(kPrelude);
    // GLSL wants #version ahead of everything but comments and blanks, so the define goes in right
    // after that first line. It also has to precede the prelude's #ifdef, or a fragment program
    // would lack qv_out and qv_fragment.
    if (type == GL_FRAGMENT_SHADER) prelude.insert(prelude.find('\n') + 1, "#define QV_FRAGMENT\n");
    sources[0] = prelude.c_str();
    GLuint shader = glCreateShader(type);
    glShaderSource(shader, 2, sources, nullptr);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char text[4096];
        glGetShaderInfoLog(shader, sizeof text, nullptr, text);
        ReportGLLog(type == GL_VERTEX_SHADER ? "vertex shader" : "fragment shader", text, log);
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

qvd3d::Program MakeProgram(const char* vertex, const char* fragment,
                           std::initializer_list<const char*> names) {
    qvd3d::Program program;
    program.gl = qvd3d::BuildProgram(vertex, fragment);
    // Slots follow the order of names, and callers index them by position. A uniform the linker
    // dropped gives -1, which glUniform calls ignore.
    for (const char* name : names) program.slots.push_back(glGetUniformLocation(program.gl, name));
    return program;
}

DWORD ColorByte(D3DCOLOR color, int shift) {
    return (color >> shift) & 0xFF;
}

} // namespace

namespace qvd3d {

// Returns 0 on failure. Both shaders are compiled even if the first one fails, so the log shows
// the errors of both.
GLuint BuildProgram(const char* vertexBody, const char* fragmentBody, std::string* log) {
    GLuint vertex = Compile(GL_VERTEX_SHADER, vertexBody, log);
    GLuint fragment = Compile(GL_FRAGMENT_SHADER, fragmentBody, log);
    if (!vertex || !fragment) {
        // Either may be 0 here, which glDeleteShader ignores.
        glDeleteShader(vertex);
        glDeleteShader(fragment);
        return 0;
    }
    GLuint program = glCreateProgram();
    glAttachShader(program, vertex);
    glAttachShader(program, fragment);
    glLinkProgram(program);
    // The shaders are still attached, so GL only marks them and frees them along with the program.
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    GLint ok = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (!ok) {
        char text[4096];
        glGetProgramInfoLog(program, sizeof text, nullptr, text);
        ReportGLLog("program", text, log);
        glDeleteProgram(program);
        return 0;
    }
    return program;
}

void Device::BuildPrograms() {
    fixed = MakeProgram(kFixedVertex, kFixedFragment, {});
    for (const char* name : kFixedNames) fixed.slots.push_back(glGetUniformLocation(fixed.gl, name));
    present = MakeProgram(kPresentVertex, kPresentFragment, {"u_source", "u_gamma"});
    overlay = MakeProgram(kOverlayVertex, kOverlayFragment, {"u_targetSize", "u_coverage"});
    glUseProgram(fixed.gl);
    // Sampler units are part of the program's state, so setting them once here is enough. Unit 0
    // holds the picture to draw in all three programs, and unit 1 the gamma ramp.
    glUniform1i(fixed.slots[kTexture], 0);
    glUseProgram(present.gl);
    glUniform1i(present.slots[0], 0);
    glUniform1i(present.slots[1], 1);
    glUseProgram(overlay.gl);
    glUniform1i(overlay.slots[1], 0);
    glUseProgram(0);
    // Formats without a colour read opaque white, without texture coordinates (0, 0).
    glVertexAttrib4f(7, 1.0f, 1.0f, 1.0f, 1.0f);
    glVertexAttrib4f(6, 0.0f, 0.0f, 0.0f, 1.0f);
    // With zero weights the blended mode gives its whole weight to the third world matrix.
    glVertexAttrib4f(1, 0.0f, 0.0f, 0.0f, 0.0f);
    MarkGLDirty();
}

// Works on the program in use, so fixed.gl must be bound before the call. Pretransformed vertices
// win over blending if both are set.
void Device::SetFixedFunctionUniforms(bool pretransformed, bool blended) {
    const std::vector<GLint>& u = fixed.slots;
    const ShadowState& s = shadow;
    int mode = pretransformed ? 1 : blended ? 2 : 0;
    glUniform1i(u[kMode], mode);
    D3DMATRIX viewProj;
    // D3D multiplies row vectors from the left and stores matrices by rows. Uploaded without
    // transposing, GL reads those rows as columns, so the shader's matrix * vector gives the same
    // result as D3D's vector * matrix.
    MultiplyMatrix(s.view, s.projection, viewProj);
    if (mode == 0) {
        D3DMATRIX wvp;
        MultiplyMatrix(s.world[0], viewProj, wvp);
        glUniformMatrix4fv(u[kWorldViewProj], 1, GL_FALSE, &wvp._11);
    } else if (mode == 2) {
        glUniformMatrix4fv(u[kWorld], 3, GL_FALSE, &s.world[0]._11);
        glUniformMatrix4fv(u[kViewProj], 1, GL_FALSE, &viewProj._11);
    }
    // The depth surface gives the size when there is no render target, so one of the two must be
    // bound.
    Surface* target = s.renderTarget ? s.renderTarget : s.depthStencil;
    glUniform2f(u[kTargetSize], float(target->desc.Width), float(target->desc.Height));
    // A texture of another type, such as a cube, counts as none, because u_texture is a sampler2D.
    glUniform1i(u[kHasTexture], s.textures[0] && s.textures[0]->GetType() == D3DRTYPE_TEXTURE);
    const auto& stage = s.stage[0];
    glUniform3i(u[kColorStage], GLint(stage[D3DTSS_COLOROP]), GLint(stage[D3DTSS_COLORARG1]),
                GLint(stage[D3DTSS_COLORARG2]));
    glUniform3i(u[kAlphaStage], GLint(stage[D3DTSS_ALPHAOP]), GLint(stage[D3DTSS_ALPHAARG1]),
                GLint(stage[D3DTSS_ALPHAARG2]));
    // A D3DCOLOR is 0xAARRGGBB: 0x80FF0000 gives red 1, green 0, blue 0 and alpha 128 / 255.
    D3DCOLOR factor = s.render[D3DRS_TEXTUREFACTOR];
    glUniform4f(u[kTextureFactor], ColorByte(factor, 16) / 255.0f, ColorByte(factor, 8) / 255.0f,
                ColorByte(factor, 0) / 255.0f, ColorByte(factor, 24) / 255.0f);
    bool alphaTest = s.render[D3DRS_ALPHATESTENABLE] != FALSE;
    // The D3DCMP values are the case numbers in qv_alphaPasses. ALWAYS is 8 and falls to the
    // default, which lets every fragment through, so a disabled test needs no uniform of its own.
    glUniform1i(u[kAlphaFunc], alphaTest ? GLint(s.render[D3DRS_ALPHAFUNC]) : GLint(D3DCMP_ALWAYS));
    // Left at 0 to 255, because qv_fragment rounds alpha to the same steps: alpha 0.5 becomes 128
    // and passes GREATEREQUAL with a reference of 128.
    glUniform1f(u[kAlphaRef], float(s.render[D3DRS_ALPHAREF] & 0xFF));
}

// The back buffer into the window: flipped, scaled keeping its aspect, through the gamma
// ramp. The back buffer itself keeps the frame as drawn.
void Device::DrawPresentPass() {
    int windowW = 0, windowH = 0;
    qvplat::GetDrawableSize(window, &windowW, &windowH);
    // A window without area would give a scale of zero; nothing is drawn or captured then.
    if (windowW <= 0 || windowH <= 0) return;
    // The smaller ratio wins, so the whole picture fits. 1024x768 in a 1920x1080 window has ratios
    // 1.875 and 1.40625, which gives 1440x1080 with black bars 240 wide at both sides.
    float scale = std::min(float(windowW) / float(params.BackBufferWidth),
                           float(windowH) / float(params.BackBufferHeight));
    int w = int(float(params.BackBufferWidth) * scale + 0.5f),
        h = int(float(params.BackBufferHeight) * scale + 0.5f);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    // glClear obeys the scissor and the colour mask, so what the last draw left set must go before
    // the clear, or parts of the bars would keep old pixels.
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glViewport(0, 0, windowW, windowH);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glViewport((windowW - w) / 2, (windowH - h) / 2, w, h);
    glDepthRange(0.0, 1.0);
    glUseProgram(present.gl);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, gammaTexture);
    // A bound sampler object would override the texture's own filter, which is set below.
    glBindSampler(1, 0);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, backBuffer->GLTexture());
    glBindSampler(0, 0);
    // At the same width the scale is 1 and nearest copies pixels exactly; any other size is
    // smoothed.
    GLint filter = w == int(params.BackBufferWidth) ? GL_NEAREST : GL_LINEAR;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    // The vertices come from gl_VertexID alone, so arrays left enabled by earlier draws must not
    // be fetched.
    for (GLuint location = 0; location < 8; ++location) glDisableVertexAttribArray(location);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    if (Presented().capture) CaptureWindow(windowW, windowH);
    MarkGLDirty();
}

// Draws triangles, three vertices each, given in target pixels and blended over the render target
// through the coverage texture. It draws only when Drawing() holds, and only inside the viewport
// and, if given, the clip rectangle.
void Device::DrawOverlay(GLuint coverage, const OverlayVertex* vertices, size_t count, const RECT* clip) {
    Surface* target = shadow.renderTarget;
    if (!Drawing() || !target || count == 0) return;
    const D3DVIEWPORT9& vp = shadow.viewport;
    // The limits are intersected: a viewport from 0 to 640 and a clip from 600 to 700 leave 600 to
    // 640. If nothing is left, the call returns before it changes any GL state.
    LONG left = LONG(vp.X), top = LONG(vp.Y), right = LONG(vp.X + vp.Width), bottom = LONG(vp.Y + vp.Height);
    if (clip) {
        left = std::max(left, clip->left);
        top = std::max(top, clip->top);
        right = std::min(right, clip->right);
        bottom = std::min(bottom, clip->bottom);
    }
    if (right <= left || bottom <= top) return;
    glBindFramebuffer(GL_FRAMEBUFFER, FramebufferFor(target, shadow.depthStencil));
    // Vertices count from the target's corner and not the viewport's, so GL's viewport is the
    // whole target and the D3D viewport acts only through the scissor.
    glViewport(0, 0, GLsizei(target->desc.Width), GLsizei(target->desc.Height));
    glEnable(GL_SCISSOR_TEST);
    // No flip is needed: qv_position puts row 0 at GL's bottom, so D3D's top is GL's lower scissor
    // edge.
    glScissor(left, top, right - left, bottom - top);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_CULL_FACE);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glEnable(GL_BLEND);
    glBlendEquation(GL_FUNC_ADD);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glUseProgram(overlay.gl);
    glUniform2f(overlay.slots[0], float(target->desc.Width), float(target->desc.Height));
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, coverage);
    glBindSampler(0, 0);
    glBindBuffer(GL_ARRAY_BUFFER, overlayBuffer);
    // Gives the buffer fresh storage at each call, so a draw still using the previous vertices is
    // not disturbed.
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(count * sizeof(OverlayVertex)), vertices, GL_STREAM_DRAW);
    for (GLuint location = 0; location < 8; ++location) glDisableVertexAttribArray(location);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(OverlayVertex), nullptr);
    glEnableVertexAttribArray(6);
    glVertexAttribPointer(6, 2, GL_FLOAT, GL_FALSE, sizeof(OverlayVertex),
                          reinterpret_cast<const void*>(offsetof(OverlayVertex, u)));
    glEnableVertexAttribArray(7);
    // GL_BGRA in place of a component count matches the byte order of a D3DCOLOR in memory, and GL
    // requires the normalised flag with it.
    glVertexAttribPointer(7, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(OverlayVertex),
                          reinterpret_cast<const void*>(offsetof(OverlayVertex, color)));
    glDrawArrays(GL_TRIANGLES, 0, GLsizei(count));
    MarkGLDirty();
}

} // namespace qvd3d

namespace qvplat::test {

void CapturePresentedFrames(bool on) {
    Presented().capture = on;
    // Turning capture off also drops the stored frame, so LastPresentedFrame returns false until a
    // new one has been captured.
    if (!on) Presented() = PresentedFrame{};
}

// Any of the pointers may be null. When there is no frame, nothing is written to them.
bool LastPresentedFrame(int* width, int* height, std::vector<std::uint32_t>* pixels) {
    const PresentedFrame& frame = Presented();
    if (frame.pixels.empty()) return false;
    if (width) *width = frame.width;
    if (height) *height = frame.height;
    if (pixels) *pixels = frame.pixels;
    return true;
}

} // namespace qvplat::test
