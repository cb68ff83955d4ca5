// Dialog drawing over GL 3.3 core: one small program for filled quads, glyphs from the
// shared glyph atlas and pictures; the GL state is left at its defaults afterwards, as
// the device expects to find it.
#include "platform/win/dialog_canvas.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <map>
#include <vector>

#include "platform/d3dx9/d3dx9font.h"
#include "platform/d3dx9/glyph_atlas.h"
#include "platform/d3dx9/image_file.h"
#include "platform/win/window.h"

namespace {

// The dialogs' font: Tahoma 9 points at 96 dots per inch, as an em height.
const char* kDialogFace = "Tahoma";
// 9 points * 96 / 72 gives 12 pixels; the minus sign follows the Windows font convention, where a
// negative height is the em height and not the cell height.
constexpr int kDialogFontHeight = -12;

// The values are sent as they are to the fragment shader's `mode` uniform, so they must match the
// numbers tested there.
enum Mode { kSolid = 0, kGlyph = 1, kPicture = 2 };

// Positions arrive in pixels with y growing downwards and are mapped to clip space. With size
// 640x480, the point (320, 120) becomes (0.0, 0.5): centred, halfway up the upper half.
const char* kVertexShader = R"(#version 330 core
layout(location = 0) in vec2 position;
layout(location = 1) in vec2 uv;
layout(location = 2) in vec4 color;
uniform vec2 size;
out vec2 vUv;
out vec4 vColor;
void main() {
    gl_Position = vec4(position.x / size.x * 2.0 - 1.0, 1.0 - position.y / size.y * 2.0, 0.0, 1.0);
    vUv = uv;
    vColor = color;
}
)";

// A glyph's red channel is its coverage and scales the vertex alpha, so blending gives the smooth
// edges. Pictures ignore the vertex colour altogether.
const char* kFragmentShader = R"(#version 330 core
in vec2 vUv;
in vec4 vColor;
uniform int mode;
uniform sampler2D image;
out vec4 fragment;
void main() {
    if (mode == 1)
        fragment = vec4(vColor.rgb, vColor.a * texture(image, vUv).r);
    else if (mode == 2)
        fragment = texture(image, vUv);
    else
        fragment = vColor;
}
)";

// The field order and sizes are repeated as byte offsets in Open's attribute pointers (0, 8 and
// 16, with a stride of 32); change both together.
struct Vertex {
    float x, y, u, v;
    float r, g, b, a;
};

// Returns 0 when the source does not compile, with the failed shader already deleted, so the
// caller has nothing to clean up.
GLuint CompileShader(GLenum kind, const char* source) {
    GLuint shader = glCreateShader(kind);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok) return shader;
    glDeleteShader(shader);
    return 0;
}

GLuint LinkProgram() {
    GLuint vertex = CompileShader(GL_VERTEX_SHADER, kVertexShader);
    GLuint fragment = CompileShader(GL_FRAGMENT_SHADER, kFragmentShader);
    GLuint program = 0;
    if (vertex && fragment) {
        program = glCreateProgram();
        glAttachShader(program, vertex);
        glAttachShader(program, fragment);
        glLinkProgram(program);
        GLint ok = GL_FALSE;
        glGetProgramiv(program, GL_LINK_STATUS, &ok);
        if (!ok) {
            glDeleteProgram(program);
            program = 0;
        }
    }
    // Deleting a shader still attached to a program only marks it; GL frees it along with the
    // program. This also releases the one good shader when the other did not compile.
    if (vertex) glDeleteShader(vertex);
    if (fragment) glDeleteShader(fragment);
    return program;
}

// Leaves the new texture bound to the active unit; Draw binds its own texture each time, so a
// picture loaded in mid-frame does no harm.
GLuint MakeTexture(GLenum format, int width, int height, const void* pixels, GLint filter) {
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    // Rows are tightly packed. At GL's default alignment of 4, a one-byte-per-pixel row 5 wide
    // would be read as 8 bytes and the image would shear.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, format == GL_RED ? GL_R8 : GL_RGBA8, width, height, 0, format,
                 GL_UNSIGNED_BYTE, pixels);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    return texture;
}

// Lines of the text: LF breaks; with wrapping, words go to the next line when the
// line would grow wider than `width`.
std::vector<std::string> BreakLines(const std::string& text, const qvplat::GlyphAtlas& atlas, int width,
                                    bool wrap) {
    // Starts with one empty line, so back() is valid from the outset and empty text still yields a
    // line.
    std::vector<std::string> lines(1);
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] == '\n') {
            lines.emplace_back();
            ++i;
            continue;
        }
        size_t end = text.find_first_of(" \n", i);
        if (end == std::string::npos) end = text.size();
        std::string word = text.substr(i, end - i);
        std::string& line = lines.back();
        std::string joined = line.empty() ? word : line + " " + word;
        // A word too wide for an empty line stays there unbroken, since there is nothing to move
        // it away from. A line exactly `width` wide still fits.
        if (wrap && !line.empty() && atlas.LineWidth(joined.data(), joined.data() + joined.size()) > width)
            lines.push_back(word);
        else
            line = joined;
        // Skips just one blank, so a doubled blank inside a line survives as an empty word. An LF
        // is left in place for the next pass, which opens the new line.
        i = end < text.size() && text[end] == ' ' ? end + 1 : end;
    }
    return lines;
}

} // namespace

namespace qvplat {

struct DialogCanvas::Impl {
    HWND window = nullptr;
    GlyphAtlas atlas;
    GLuint program = 0, vao = 0, vbo = 0, glyphs = 0;
    GLint sizeLocation = -1, modeLocation = -1, imageLocation = -1;
    std::map<std::string, GLuint> pictures; // 0: the file could not be read
    int width = 1, height = 1;

    // Relies on the program, vertex array and buffer that Begin bound. Each call replaces the
    // buffer's whole contents, so batches are drawn in call order, later ones on top.
    void Draw(const std::vector<Vertex>& vertices, Mode mode, GLuint texture) {
        if (vertices.empty()) return;
        glUniform1i(modeLocation, mode);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, texture);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertices.size() * sizeof(Vertex)), vertices.data(),
                     GL_STREAM_DRAW);
        glDrawArrays(GL_TRIANGLES, 0, GLsizei(vertices.size()));
    }

    // Loads a picture on first use and keeps its texture until Release. A failure is cached as 0
    // too, so a missing file is not read again every frame.
    GLuint PictureTexture(const char* file) {
        auto found = pictures.find(file);
        if (found != pictures.end()) return found->second;
        ImageFile image;
        GLuint texture = 0;
        if (LoadImageFile(file, image) == D3D_OK)
            texture = MakeTexture(GL_RGBA, image.width, image.height, image.rgba.data(), GL_LINEAR);
        pictures[file] = texture;
        return texture;
    }

    // GL names belong to the window's context, which must be current to delete them. Open sets
    // `window` before it creates its first GL object, so a null window means there is nothing to
    // free.
    void Release() {
        if (!window || !MakeContextCurrent(window)) return;
        for (auto& picture : pictures)
            if (picture.second) glDeleteTextures(1, &picture.second);
        if (glyphs) glDeleteTextures(1, &glyphs);
        if (vbo) glDeleteBuffers(1, &vbo);
        if (vao) glDeleteVertexArrays(1, &vao);
        if (program) glDeleteProgram(program);
    }
};

namespace {

// Appends two triangles that share the edge from top right to bottom left. The colour is
// 0xAARRGGBB: 0x80FF0000 gives alpha 128/255, about 0.5, and full red.
void AddQuad(std::vector<Vertex>& out, float x0, float y0, float x1, float y1, float u0, float v0, float u1,
             float v1, DWORD color) {
    float a = float((color >> 24) & 0xFF) / 255.0f, r = float((color >> 16) & 0xFF) / 255.0f;
    float g = float((color >> 8) & 0xFF) / 255.0f, b = float(color & 0xFF) / 255.0f;
    Vertex quad[6] = {{x0, y0, u0, v0, r, g, b, a}, {x1, y0, u1, v0, r, g, b, a},
                      {x0, y1, u0, v1, r, g, b, a}, {x0, y1, u0, v1, r, g, b, a},
                      {x1, y0, u1, v0, r, g, b, a}, {x1, y1, u1, v1, r, g, b, a}};
    out.insert(out.end(), quad, quad + 6);
}

void AddRect(std::vector<Vertex>& out, const RECT& rect, DWORD color) {
    AddQuad(out, float(rect.left), float(rect.top), float(rect.right), float(rect.bottom), 0, 0, 0, 0, color);
}

} // namespace

// No GL call is made until Open, so a canvas can be constructed before any context is current.
DialogCanvas::DialogCanvas() : impl_(std::make_unique<Impl>()) {}

// Impl does not free its GL objects by itself, so this must happen before impl_ goes. The window
// has to be alive still for its context to be made current.
DialogCanvas::~DialogCanvas() {
    impl_->Release();
}

// The context must be current before the version is asked for; 33 stands for GL 3.3. Begin and the
// drawing calls need an Open that returned true.
bool DialogCanvas::Open(HWND window) {
    if (!window || !MakeContextCurrent(window) || epoxy_gl_version() < 33) return false;
    Impl& d = *impl_;
    if (!BuildGlyphAtlas(kDialogFace, kDialogFontHeight, FW_NORMAL, &d.atlas)) return false;
    // Recorded before any GL object exists, so that the destructor can clean up even if a later
    // step here fails.
    d.window = window;
    d.program = LinkProgram();
    if (!d.program) return false;
    d.sizeLocation = glGetUniformLocation(d.program, "size");
    d.modeLocation = glGetUniformLocation(d.program, "mode");
    d.imageLocation = glGetUniformLocation(d.program, "image");
    // A single-channel texture, matching the shader's read of `.r`. Glyph quads are as large as
    // their atlas cells, so nearest filtering keeps them sharp at 1:1.
    d.glyphs = MakeTexture(GL_RED, GlyphAtlas::kWidth, d.atlas.height, d.atlas.pixels.data(), GL_NEAREST);
    glGenVertexArrays(1, &d.vao);
    glGenBuffers(1, &d.vbo);
    glBindVertexArray(d.vao);
    glBindBuffer(GL_ARRAY_BUFFER, d.vbo);
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(1);
    glEnableVertexAttribArray(2);
    // Each pointer call stores the currently bound array buffer in the vertex array, so d.vbo has
    // to be bound by now.
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(0));
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                          reinterpret_cast<void*>(2 * sizeof(float)));
    glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                          reinterpret_cast<void*>(4 * sizeof(float)));
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    return true;
}

// Averages the 52 letters, rounding to nearest: a total of 338 gives 338 / 26 = 13, then (13 + 1)
// / 2 = 7, for a true mean of 6.5. The result is at least 1.
int DialogCanvas::AverageCharWidth() const {
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    int width = impl_->atlas.LineWidth(kAlphabet, kAlphabet + 52);
    return std::max((width / 26 + 1) / 2, 1);
}

int DialogCanvas::LineHeight() const {
    return std::max(impl_->atlas.lineHeight, 1);
}

int DialogCanvas::TextWidth(const std::string& text) const {
    return impl_->atlas.LineWidth(text.data(), text.data() + text.size());
}

// Must come before Fill, Frame, Text and Picture, which use the state bound here; Present ends the
// frame. The viewport covers the real drawable while coordinates use width x height, so a 640-wide
// frame on a 1280-wide drawable is drawn at double size. Clamping to 1 keeps the shader from
// dividing by zero.
void DialogCanvas::Begin(int width, int height, DWORD color) {
    Impl& d = *impl_;
    MakeContextCurrent(d.window);
    d.width = std::max(width, 1);
    d.height = std::max(height, 1);
    int drawableW = 0, drawableH = 0;
    GetDrawableSize(d.window, &drawableW, &drawableH);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, drawableW, drawableH);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    // glClear obeys the scissor box and the colour mask, so both are reset before it or part of
    // the old image could remain.
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClearColor(float((color >> 16) & 0xFF) / 255.0f, float((color >> 8) & 0xFF) / 255.0f,
                 float(color & 0xFF) / 255.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glUseProgram(d.program);
    glUniform2f(d.sizeLocation, float(d.width), float(d.height));
    glUniform1i(d.imageLocation, 0);
    glBindVertexArray(d.vao);
    // The vertex array does not remember this binding, and Draw's glBufferData needs it.
    glBindBuffer(GL_ARRAY_BUFFER, d.vbo);
}

void DialogCanvas::Fill(const RECT& rect, DWORD color) {
    std::vector<Vertex> vertices;
    AddRect(vertices, rect, color);
    impl_->Draw(vertices, kSolid, 0);
}

// The one-pixel edges lie inside the rectangle, as right and bottom are exclusive: for 0,0,10,5
// the bottom edge covers y 4 to 5. The strips overlap at the corners, so a translucent colour
// blends twice there.
void DialogCanvas::Frame(const RECT& rect, DWORD color) {
    std::vector<Vertex> vertices;
    AddRect(vertices, RECT{rect.left, rect.top, rect.right, rect.top + 1}, color);
    AddRect(vertices, RECT{rect.left, rect.bottom - 1, rect.right, rect.bottom}, color);
    AddRect(vertices, RECT{rect.left, rect.top, rect.left + 1, rect.bottom}, color);
    AddRect(vertices, RECT{rect.right - 1, rect.top, rect.right, rect.bottom}, color);
    impl_->Draw(vertices, kSolid, 0);
}

// Collects the glyphs of all lines into one batch and returns the height of the lines laid out. LF
// breaks apply even without `wrap`, and nothing is clipped at the sides.
int DialogCanvas::Text(const std::string& text, const RECT& rect, DWORD color, TextAlign align, bool wrap) {
    Impl& d = *impl_;
    const GlyphAtlas& atlas = d.atlas;
    std::vector<std::string> lines = BreakLines(text, atlas, rect.right - rect.left, wrap);
    std::vector<Vertex> vertices;
    float atlasW = float(GlyphAtlas::kWidth), atlasH = float(atlas.height);
    int top = rect.top;
    for (const std::string& line : lines) {
        // A line may overhang the bottom by up to half its height. With 14-pixel lines, a
        // rectangle 36 high takes a third line (42 <= 43), but one 34 high stops after two (42 >
        // 41) and returns 28.
        if (top + atlas.lineHeight > rect.bottom + atlas.lineHeight / 2) break;
        int x = rect.left;
        // Each line is centred separately; one wider than the rectangle gets a negative offset and
        // sticks out on both sides.
        if (align == TextAlign::Center) x += (rect.right - rect.left - TextWidth(line)) / 2;
        int baseline = top + atlas.ascent;
        for (char c : line) {
            // Where char is signed, the accented letters above 0x7F would give a negative index
            // without the cast.
            const GlyphAtlas::Glyph& glyph = atlas.glyphs[static_cast<unsigned char>(c)];
            // Glyphs without a bitmap add no quad but still move the pen on.
            if (glyph.width > 0 && glyph.height > 0) {
                float x0 = float(x + glyph.left), y0 = float(baseline - glyph.top);
                AddQuad(vertices, x0, y0, x0 + float(glyph.width), y0 + float(glyph.height),
                        float(glyph.atlasX) / atlasW, float(glyph.atlasY) / atlasH,
                        float(glyph.atlasX + glyph.width) / atlasW,
                        float(glyph.atlasY + glyph.height) / atlasH, color);
            }
            x += glyph.advance;
        }
        top += atlas.lineHeight;
    }
    d.Draw(vertices, kGlyph, d.glyphs);
    return top - rect.top;
}

// A null or empty name, or a file that cannot be loaded, returns false with nothing drawn. The
// white colour only fills the vertex; picture mode does not use it.
bool DialogCanvas::Picture(const char* file, const RECT& rect) {
    GLuint texture = file && *file ? impl_->PictureTexture(file) : 0;
    if (!texture) return false;
    std::vector<Vertex> vertices;
    AddQuad(vertices, float(rect.left), float(rect.top), float(rect.right), float(rect.bottom), 0, 0, 1, 1,
            0xFFFFFFFF);
    impl_->Draw(vertices, kPicture, texture);
    return true;
}

// Undoes the bindings and blending that Begin set up, so the next frame needs a new Begin. Depth
// test, culling and scissor stay off, which is GL's default.
void DialogCanvas::Present() {
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindTexture(GL_TEXTURE_2D, 0);
    glUseProgram(0);
    glDisable(GL_BLEND);
    SwapWindow(impl_->window);
}

} // namespace qvplat
