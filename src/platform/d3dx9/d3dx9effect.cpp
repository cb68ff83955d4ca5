// The effect runtime: an effect file's parameters kept in a CPU store, its passes linked
// into GL programs, values sent to the program at BeginPass and CommitChanges, the
// passes' device states applied at BeginPass and put back at End.
#include "platform/d3dx9/d3dx9effect.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/d3d9/gl_device.h"
#include "platform/d3dx9/effect_file.h"
#include "platform/win/numbers.h"

namespace {

// Arrays above this many floats live in a std140 uniform block (64 bone matrices would
// fill GL 3.3's guaranteed 1024 vertex components).
constexpr int kEffectBlockThreshold = 256;

int g_liveEffects = 0;

// Test-side record of effect draws; RecordDraw appends to it only while `on` is set.
struct EffectDrawLog {
    bool on = false;
    std::vector<qvplat::test::EffectDraw> draws;
};

EffectDrawLog& DrawLog() {
    static EffectDrawLog log;
    return log;
}

} // namespace

namespace qvfx {

// Annotations of all parameters sit in one flat vector, so an annotation's handle is its own
// address and `owner` leads back to the parameter.
struct Annotation {
    std::string name, text;
    int owner = 0; // parameter index
};

// Setters write `values` and bump `version`; Commit copies them to `committed`, which is what GL
// receives. Versions start at 1 and 0, so the first commit sends the defaults even if no setter
// ran.
struct Param {
    ParamDecl decl;
    std::vector<float> values, committed;
    std::uint64_t version = 1, committedVersion = 0;
    IDirect3DBaseTexture9* texture = nullptr;
    IDirect3DBaseTexture9* committedTexture = nullptr;
    bool warnedUncommitted = false;
    GLuint block = 0;      // uniform buffer of a large array
    int blockBinding = -1; // its binding point
    std::uint64_t blockVersion = 0;

    bool InBlock() const { return block != 0; }
};

// Passes naming the same pair of functions share one of these. Uniform values belong to the GL
// program, so what was last sent is tracked here and not in Param.
struct LinkedProgram {
    std::string vertexFunction, fragmentFunction;
    GLuint gl = 0;
    // -1 for a uniform the linker dropped and for a parameter that lives in a block.
    std::vector<GLint> locations; // per parameter
    std::vector<std::uint64_t> uploaded; // per parameter: committed version last sent
    GLint alphaFunc = -1, alphaRef = -1;
    // -1 matches no real function or reference value, so the first draw always sends both.
    GLint sentAlphaFunc = -1, sentAlphaRef = -1; // the alpha test last given to the program
};

// `programs` holds indices into EffectState::programs, parallel to decl.passes.
struct Technique {
    TechniqueDecl decl;
    std::vector<int> programs; // per pass
};

struct SavedRenderState {
    DWORD state, value;
};
struct SavedSamplerState {
    DWORD sampler, state, value;
};

// `current` is the technique SetTechnique chose, `begun` the one between Begin and End,
// `activePass` the pass between BeginPass and EndPass; -1 means none. Handles given to the game
// are addresses of elements of `params`, `annotations` and `techniques`, so these vectors must not
// grow or shrink once the effect is created.
struct EffectState final : qvd3d::EffectPassHook {
    IDirect3DDevice9* device = nullptr;
    std::string file;
    std::vector<Param> params;
    std::vector<Annotation> annotations;
    std::vector<Technique> techniques;
    std::vector<LinkedProgram> programs;
    int current = -1, begun = -1, activePass = -1;
    std::vector<SavedRenderState> savedRender;
    std::vector<SavedSamplerState> savedSamplers;
    std::vector<std::pair<DWORD, IDirect3DBaseTexture9*>> savedTextures;

    ~EffectState();
    void PrepareEffectDraw(qvd3d::Device& device) override;
    qvd3d::Device* Device() const { return qvd3d::AsDevice(device); }
    // Valid only while a pass is open: with `begun` or `activePass` at -1 the index would be far
    // out of range.
    LinkedProgram& ActiveProgram() { return programs[size_t(techniques[size_t(begun)].programs[size_t(activePass)])]; }
    // Uploads what changed; binds every texture parameter (BeginPass) or only those set
    // since the last commit (CommitChanges), so a texture the code bound on the device
    // meanwhile stays.
    void Commit(bool allTextures);
    void Upload(LinkedProgram& program, size_t index);
    void RecordDraw();
};

} // namespace qvfx

namespace {

using qvfx::EffectState;
using qvfx::Param;

// Turns a handle back into an index, or -1 if it is null, outside the vector or not on an element
// boundary. With items of 200 bytes starting at address 1000, 1400 gives index 2, while 1410
// leaves a remainder of 10 and is refused. A handle of another kind, such as an annotation passed
// as a parameter, falls outside the range.
template <typename T> int IndexIn(const std::vector<T>& items, D3DXHANDLE handle) {
    if (!handle || items.empty()) return -1;
    auto address = reinterpret_cast<std::uintptr_t>(handle);
    auto first = reinterpret_cast<std::uintptr_t>(items.data());
    if (address < first || address >= first + items.size() * sizeof(T) || (address - first) % sizeof(T))
        return -1;
    return int((address - first) / sizeof(T));
}

// The handle is the element's address, so it holds as long as the vector does not reallocate.
template <typename T> D3DXHANDLE HandleOf(const T& item) {
    return reinterpret_cast<D3DXHANDLE>(&item);
}

// Bool and int ignore the component count; a float with one component takes the default branch.
const char* GlslType(const qvfx::ParamDecl& decl) {
    if (decl.type == qvfx::BaseType::Bool) return "bool";
    if (decl.type == qvfx::BaseType::Int) return "int";
    if (decl.type == qvfx::BaseType::Texture) return decl.cube ? "samplerCube" : "sampler2D";
    switch (decl.components) {
    case 2: return "vec2";
    case 3: return "vec3";
    case 4: return "vec4";
    case 16: return "mat4";
    default: return "float";
    }
}

// Only float arrays qualify. 64 matrices are 1024 floats and get a block; 16 matrices are exactly
// 256 and stay a plain uniform, since the comparison is strict.
bool NeedsBlock(const qvfx::ParamDecl& decl) {
    return decl.type == qvfx::BaseType::Float && decl.elements > 0 && decl.Size() > kEffectBlockThreshold;
}

// Both stages get this same text, so their uniforms agree at link time. A block has no instance
// name, which lets the shader use the array by its plain name: 64 matrices called `bones` become
// `layout(std140) uniform qv_block_bones { mat4 bones[64]; };`. FindLocations builds the same
// `qv_block_` name, so the two must change together.
std::string UniformDeclarations(const std::vector<Param>& params) {
    std::string text;
    for (const Param& param : params) {
        const qvfx::ParamDecl& d = param.decl;
        std::string declarator = std::string(GlslType(d)) + " " + d.name;
        if (d.elements) declarator += "[" + std::to_string(d.elements) + "]";
        if (NeedsBlock(d))
            text += "layout(std140) uniform qv_block_" + d.name + " { " + declarator + "; };\n";
        else
            text += "uniform " + declarator + ";\n";
    }
    return text;
}

// Vertex inputs at the layer's fixed locations, by declaration usage.
const char* kEffectVertexInputs = R"(layout(location = 0) in vec4 qv_Position;
layout(location = 1) in vec4 qv_BlendWeight;
layout(location = 2) in vec4 qv_BlendIndices;
layout(location = 3) in vec3 qv_Normal;
layout(location = 4) in vec3 qv_Tangent;
layout(location = 5) in vec3 qv_Binormal;
layout(location = 6) in vec2 qv_TexCoord;
layout(location = 7) in vec4 qv_Color;
)";

// Assembles one stage: the vertex inputs (vertex stage only), the uniforms, the include, the
// effect's GLSL, and a main that calls the pass's function. The #line directives number the effect
// as source string 0 and the include as 1, so the GL log points at lines of the original files and
// not of the assembled text.
std::string StageSource(const qvfx::EffectSource& source, const std::string& uniforms, bool vertex,
                        const std::string& function) {
    std::string text = vertex ? "#define QV_VERTEX\n" : "";
    if (vertex) text += kEffectVertexInputs;
    text += uniforms;
    if (!source.includeText.empty())
        text += "#line " + std::to_string(source.includeGlslLine) + " 1\n" + source.includeText + "\n";
    text += "#line " + std::to_string(source.glslLine) + " 0\n" + source.glsl;
    text += "\nvoid main() { " + function + "(); }\n";
    return text;
}

// Copies the terminating zero too, so the buffer can be read as a C string. The result is the same
// failure code whether or not the caller asked for the text.
HRESULT FailWith(ID3DXBuffer** errors, const std::string& text) {
    if (errors && SUCCEEDED(D3DXCreateBuffer(DWORD(text.size() + 1), errors)))
        std::memcpy((*errors)->GetBufferPointer(), text.c_str(), text.size() + 1);
    return D3DXERR_INVALIDDATA;
}

// Needs the parameters and techniques already in `effect`. Stops at the first pass that fails;
// programs built before it stay in effect.programs, where ~EffectState deletes them.
bool LinkPrograms(EffectState& effect, const qvfx::EffectSource& source, std::string& error) {
    std::string uniforms = UniformDeclarations(effect.params);
    for (qvfx::Technique& technique : effect.techniques) {
        for (const qvfx::PassDecl& pass : technique.decl.passes) {
            // Compiling is costly, so a pass with the same two functions as an earlier one, in
            // whichever technique, reuses that program.
            auto same = std::find_if(effect.programs.begin(), effect.programs.end(), [&](const auto& p) {
                return p.vertexFunction == pass.vertexFunction && p.fragmentFunction == pass.fragmentFunction;
            });
            if (same != effect.programs.end()) {
                technique.programs.push_back(int(same - effect.programs.begin()));
                continue;
            }
            qvfx::LinkedProgram program;
            program.vertexFunction = pass.vertexFunction;
            program.fragmentFunction = pass.fragmentFunction;
            std::string vertex = StageSource(source, uniforms, true, pass.vertexFunction);
            std::string fragment = StageSource(source, uniforms, false, pass.fragmentFunction);
            std::string log;
            program.gl = qvd3d::BuildProgram(vertex.c_str(), fragment.c_str(), &log);
            if (!program.gl) {
                // Starts with file and line, as in `name(42): technique ...`, and ends with the GL
                // log.
                error = effect.file + "(" + std::to_string(pass.line) + "): technique " + technique.decl.name +
                        " pass " + pass.name + " (vs=" + pass.vertexFunction + ", fs=" + pass.fragmentFunction +
                        ") does not compile or link\n" + log;
                return false;
            }
            // The size before the push is the index the new program is about to get.
            technique.programs.push_back(int(effect.programs.size()));
            effect.programs.push_back(std::move(program));
        }
    }
    return true;
}

// Resolves each parameter once per program, so draws need no lookup by name. It leaves no program
// current, and the caller must mark the device's GL record dirty afterwards.
void FindLocations(EffectState& effect) {
    for (qvfx::LinkedProgram& program : effect.programs) {
        // glUniform1i below writes to the current program, so each one has to be made current
        // first.
        glUseProgram(program.gl);
        program.locations.assign(effect.params.size(), -1);
        program.uploaded.assign(effect.params.size(), 0);
        for (size_t i = 0; i < effect.params.size(); ++i) {
            const Param& param = effect.params[i];
            // Members of a block have no location of their own; the block is tied to the
            // parameter's binding point instead.
            if (param.InBlock()) {
                GLuint index = glGetUniformBlockIndex(program.gl, ("qv_block_" + param.decl.name).c_str());
                if (index != GL_INVALID_INDEX) glUniformBlockBinding(program.gl, index, GLuint(param.blockBinding));
                continue;
            }
            program.locations[i] = glGetUniformLocation(program.gl, param.decl.name.c_str());
            // A sampler's unit never changes, so it is set once here, and Upload can skip
            // textures.
            if (param.decl.type == qvfx::BaseType::Texture && program.locations[i] >= 0)
                glUniform1i(program.locations[i], param.decl.unit);
        }
        program.alphaFunc = glGetUniformLocation(program.gl, "qv_alphaFunc");
        program.alphaRef = glGetUniformLocation(program.gl, "qv_alphaRef");
    }
    glUseProgram(0);
}

// Moves the declarations out of `source`, so later steps must read them from effect.params. Must
// run before LinkPrograms, which declares the uniforms from these parameters, and before
// FindLocations, which needs the block bindings.
void MakeParams(EffectState& effect, qvfx::EffectSource& source) {
    int binding = 0;
    effect.params.reserve(source.params.size());
    for (qvfx::ParamDecl& decl : source.params) {
        Param param;
        // Starts at zero and lays the defaults over the front, so a short default list leaves the
        // remaining floats at 0.
        param.values.assign(size_t(decl.Size()), 0.0f);
        std::copy(decl.defaults.begin(), decl.defaults.end(), param.values.begin());
        // The parameter is not pushed yet, so the current size is its future index.
        for (auto& [name, text] : decl.annotations)
            effect.annotations.push_back({name, text, int(effect.params.size())});
        if (NeedsBlock(decl)) {
            glGenBuffers(1, &param.block);
            glBindBuffer(GL_UNIFORM_BUFFER, param.block);
            // In std140 each array element takes a multiple of 16 bytes: 64 matrices need 4096
            // bytes, and 300 vec3 need 4800 although they hold only 3600 bytes of data. PackStd140
            // must fill the same layout.
            glBufferData(GL_UNIFORM_BUFFER, GLsizeiptr(decl.ElementCount()) * (decl.IsMatrix() ? 64 : 16), nullptr,
                         GL_DYNAMIC_DRAW);
            // Numbering starts from 0 in every effect, so two effects use the same binding points;
            // that is why each draw binds the blocks again.
            param.blockBinding = binding++;
        }
        param.decl = std::move(decl);
        effect.params.push_back(std::move(param));
    }
    glBindBuffer(GL_UNIFORM_BUFFER, 0);
}

// The values of a parameter: consecutive floats, at most the declared size.
HRESULT WriteFloats(EffectState& effect, D3DXHANDLE handle, const float* values, size_t count) {
    int index = IndexIn(effect.params, handle);
    if (index < 0 || !values) return D3DERR_INVALIDCALL;
    Param& param = effect.params[size_t(index)];
    if (param.decl.type == qvfx::BaseType::Texture) return D3DERR_INVALIDCALL;
    // Surplus floats are dropped, and a short write leaves the rest of the parameter as it was.
    size_t n = std::min(count, param.values.size());
    std::copy(values, values + n, param.values.begin());
    // Counts as a change even if the values are equal. Nothing reaches GL before the next Commit.
    ++param.version;
    return D3D_OK;
}

// Element by element: each element takes the first of `stride` floats it has room for.
HRESULT WriteElements(EffectState& effect, D3DXHANDLE handle, const float* values, UINT count, int stride) {
    int index = IndexIn(effect.params, handle);
    if (index < 0 || !values) return D3DERR_INVALIDCALL;
    const Param& param = effect.params[size_t(index)];
    // When an element is at least as wide as the source, the floats are simply consecutive: four
    // vectors written to a mat4 fill its four rows in order.
    if (param.decl.components >= stride || param.decl.type == qvfx::BaseType::Texture)
        return WriteFloats(effect, handle, values, size_t(count) * size_t(stride));
    std::vector<float> packed;
    int components = param.decl.components;
    // Drops the surplus of each source vector: for a vec3 array, (1,2,3,9) and (4,5,6,9) become
    // 1,2,3,4,5,6. Vectors past the declared element count are ignored.
    for (UINT e = 0; e < count && int(e) < param.decl.ElementCount(); ++e)
        packed.insert(packed.end(), values + size_t(e) * stride, values + size_t(e) * stride + components);
    return WriteFloats(effect, handle, packed.data(), packed.size());
}

// Null for a bad handle and for textures, which hold no floats to read. SetValue uses it as its
// type check as well.
const Param* ReadableParam(const EffectState& effect, D3DXHANDLE handle) {
    int index = IndexIn(effect.params, handle);
    if (index < 0 || effect.params[size_t(index)].decl.type == qvfx::BaseType::Texture) return nullptr;
    return &effect.params[size_t(index)];
}

// Spreads the tightly packed floats to std140's 16-byte steps: a vec3 array holding 1,2,3,4,5,6
// becomes 1,2,3,0,4,5,6,0. A matrix is already 16 floats and needs no padding.
void PackStd140(const Param& param, std::vector<float>& out) {
    int stride = param.decl.IsMatrix() ? 16 : 4;
    out.assign(size_t(param.decl.ElementCount()) * size_t(stride), 0.0f);
    for (int e = 0; e < param.decl.ElementCount(); ++e)
        std::copy_n(param.committed.begin() + ptrdiff_t(e) * param.decl.components, param.decl.components,
                    out.begin() + ptrdiff_t(e) * stride);
}

} // namespace

namespace qvfx {

// Takes itself off the device first, so no later draw calls a destroyed effect. The device
// reference goes last because the steps before it still use the device.
EffectState::~EffectState() {
    if (qvd3d::Device* d = Device(); d && d->effectPass == this) d->effectPass = nullptr;
    for (LinkedProgram& program : programs) glDeleteProgram(program.gl);
    for (Param& param : params) {
        if (param.block) glDeleteBuffers(1, &param.block);
        if (param.texture) param.texture->Release();
        if (param.committedTexture) param.committedTexture->Release();
    }
    // Filled only if the effect dies between Begin and End. The references are dropped, but the
    // device's states are not put back.
    for (auto& [unit, texture] : savedTextures)
        if (texture) texture->Release();
    // The deleted program may still be recorded as the one in use, and GL can hand its name out
    // again.
    if (Device()) Device()->MarkGLDirty();
    if (device) device->Release();
}

// Sends one parameter's committed values to `program`, which must be current, because the
// glUniform calls act on the current program.
void EffectState::Upload(LinkedProgram& program, size_t index) {
    Param& param = params[index];
    const ParamDecl& d = param.decl;
    // Noted before the early returns, so a uniform the program does not use is not tried again
    // until its next change.
    program.uploaded[index] = param.committedVersion;
    if (param.InBlock()) {
        // The buffer is shared by all the effect's programs while `uploaded` is per program; this
        // version keeps a second program from sending the same data again.
        if (param.blockVersion != param.committedVersion) {
            std::vector<float> packed;
            PackStd140(param, packed);
            glBindBuffer(GL_UNIFORM_BUFFER, param.block);
            glBufferSubData(GL_UNIFORM_BUFFER, 0, GLsizeiptr(packed.size() * sizeof(float)), packed.data());
            param.blockVersion = param.committedVersion;
        }
        glBindBufferBase(GL_UNIFORM_BUFFER, GLuint(param.blockBinding), param.block);
        return;
    }
    GLint location = program.locations[index];
    if (location < 0 || d.type == BaseType::Texture) return;
    GLsizei count = d.ElementCount();
    const float* v = param.committed.data();
    if (d.type != BaseType::Float) {
        // Bool and int values are stored as floats and converted back here; glUniform1iv serves
        // both types. The array's size bounds the count at 256 elements.
        GLint ints[kEffectBlockThreshold];
        GLsizei n = std::min<GLsizei>(count, kEffectBlockThreshold);
        std::copy_n(param.committed.begin(), n, ints);
        glUniform1iv(location, n, ints);
        return;
    }
    switch (d.components) {
    case 1: glUniform1fv(location, count, v); break;
    case 2: glUniform2fv(location, count, v); break;
    case 3: glUniform3fv(location, count, v); break;
    case 4: glUniform4fv(location, count, v); break;
    // Matrices go without transposing. GL reads the row-by-row floats as columns, so Direct3D's v
    // * M is written M * v in GLSL, and the translation _41.._43 becomes the fourth column.
    default: glUniformMatrix4fv(location, count, GL_FALSE, v); break;
    }
}

// First takes a snapshot of the parameters changed since the last commit, then sends what this
// program has not yet received. Needs an open pass, and leaves its program current.
void EffectState::Commit(bool allTextures) {
    LinkedProgram& program = ActiveProgram();
    qvd3d::Device* d = Device();
    // While the record is not valid, its program number says nothing about GL, so the program is
    // set regardless.
    if (!d->applied.valid || d->applied.program != program.gl) {
        glUseProgram(program.gl);
        d->applied.program = program.gl;
    }
    for (size_t i = 0; i < params.size(); ++i) {
        Param& param = params[i];
        const bool changed = param.committedVersion != param.version;
        if (changed) {
            param.committed = param.values;
            // The snapshot holds its own reference, so replacing the parameter's texture during
            // the pass cannot free the one the pass is using.
            if (param.texture) param.texture->AddRef();
            if (param.committedTexture) param.committedTexture->Release();
            param.committedTexture = param.texture;
            param.committedVersion = param.version;
            param.warnedUncommitted = false;
        }
        if (param.decl.type == BaseType::Texture) {
            // A null texture parameter leaves whatever the device has on that unit.
            if (param.committedTexture && param.decl.unit >= 0 && (allTextures || changed))
                device->SetTexture(DWORD(param.decl.unit), param.committedTexture);
            continue;
        }
        // Compares per program, not by `changed`: a value committed as version 3 under one program
        // is still sent when a pass with another program, last given version 2, begins.
        if (program.uploaded[i] != param.committedVersion) Upload(program, i);
    }
}

// Runs at every draw inside the pass and brings GL back to the committed values, whatever was
// drawn since the commit.
void EffectState::PrepareEffectDraw(qvd3d::Device& d) {
    LinkedProgram& program = ActiveProgram();
    if (d.applied.program != program.gl) {
        glUseProgram(program.gl);
        d.applied.program = program.gl;
    }
    // Plain uniforms stay with their program and are sent only if out of date. Block binding
    // points belong to the GL context, and another effect may have taken them, so blocks are bound
    // at each draw even when unchanged.
    for (size_t i = 0; i < params.size(); ++i) {
        // The program may have been left for another effect's pass since the commit.
        if (params[i].decl.type != BaseType::Texture && program.uploaded[i] != params[i].committedVersion)
            Upload(program, i);
        else if (params[i].InBlock())
            glBindBufferBase(GL_UNIFORM_BUFFER, GLuint(params[i].blockBinding), params[i].block);
        // The draw uses the old committed values. The warning appears once per parameter until the
        // next commit of a change resets it.
        if (params[i].version != params[i].committedVersion && !params[i].warnedUncommitted) {
            params[i].warnedUncommitted = true;
            std::fprintf(stderr, "effect %s: %s changed inside a pass without CommitChanges\n", file.c_str(),
                         params[i].decl.name.c_str());
        }
    }
    // Core GL has no alpha test, so the shader does it from these two uniforms. A disabled test is
    // sent as ALWAYS, which every pixel passes.
    bool alphaTest = d.shadow.render[D3DRS_ALPHATESTENABLE] != FALSE;
    GLint alphaFunc = alphaTest ? GLint(d.shadow.render[D3DRS_ALPHAFUNC]) : GLint(D3DCMP_ALWAYS);
    // Only the low byte counts: 0x180 gives 128. It is sent on the 0 to 255 scale, not as a
    // fraction.
    GLint alphaRef = GLint(d.shadow.render[D3DRS_ALPHAREF] & 0xFF);
    if (alphaFunc != program.sentAlphaFunc || alphaRef != program.sentAlphaRef) {
        glUniform1i(program.alphaFunc, alphaFunc);
        glUniform1f(program.alphaRef, float(alphaRef));
        program.sentAlphaFunc = alphaFunc;
        program.sentAlphaRef = alphaRef;
    }
    if (DrawLog().on) RecordDraw();
}

// Logs the committed values, the ones the draw really uses, and not those set since.
void EffectState::RecordDraw() {
    qvplat::test::EffectDraw draw;
    draw.effect = file;
    draw.technique = techniques[size_t(begun)].decl.name;
    draw.pass = UINT(activePass);
    for (const Param& param : params) {
        if (param.decl.type == BaseType::Texture)
            draw.textures[param.decl.name] = param.committedTexture;
        else
            draw.values[param.decl.name] = param.committed;
    }
    DrawLog().draws.push_back(std::move(draw));
}

} // namespace qvfx

ID3DXEffect::ID3DXEffect(std::unique_ptr<qvfx::EffectState> state) : state_(std::move(state)) {
    ++g_liveEffects;
}

ID3DXEffect::~ID3DXEffect() {
    --g_liveEffects;
}

ULONG ID3DXEffect::AddRef() {
    return ++refs_;
}

// The count is kept in a local because the object, and refs_ with it, is gone after the delete.
ULONG ID3DXEffect::Release() {
    ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
}

// Adds a reference that the caller has to release.
HRESULT ID3DXEffect::GetDevice(IDirect3DDevice9** device) {
    if (!device) return D3DERR_INVALIDCALL;
    *device = state_->device;
    (*device)->AddRef();
    return D3D_OK;
}

HRESULT ID3DXEffect::GetDesc(D3DXEFFECT_DESC* desc) {
    if (!desc) return D3DERR_INVALIDCALL;
    *desc = D3DXEFFECT_DESC{"qvfx", UINT(state_->params.size()), UINT(state_->techniques.size()), 0};
    return D3D_OK;
}

// Parameters have no members here, so a non-null parent finds nothing. Callers can count up from 0
// until null comes back.
D3DXHANDLE ID3DXEffect::GetParameter(D3DXHANDLE parent, UINT index) {
    if (parent || index >= state_->params.size()) return nullptr;
    return HandleOf(state_->params[index]);
}

// A linear, case-sensitive search; the handle stays good for the effect's life, so callers can
// look it up once and keep it.
D3DXHANDLE ID3DXEffect::GetParameterByName(D3DXHANDLE parent, LPCSTR name) {
    if (parent || !name) return nullptr;
    for (const Param& param : state_->params)
        if (param.decl.name == name) return HandleOf(param);
    return nullptr;
}

// The name points into the effect and lasts only as long as it does. Elements is 0 for a parameter
// that is not an array.
HRESULT ID3DXEffect::GetParameterDesc(D3DXHANDLE parameter, D3DXPARAMETER_DESC* desc) {
    int index = IndexIn(state_->params, parameter);
    if (index < 0 || !desc) return D3DERR_INVALIDCALL;
    const qvfx::ParamDecl& d = state_->params[size_t(index)].decl;
    *desc = D3DXPARAMETER_DESC{};
    desc->Name = d.name.c_str();
    desc->Elements = UINT(d.elements);
    desc->Annotations = UINT(d.annotations.size());
    desc->Rows = d.IsMatrix() ? 4 : 1;
    desc->Columns = d.IsMatrix() ? 4 : UINT(d.components);
    // Tightly packed size, without std140 padding: a vec3 array of 2 reports 24 bytes.
    desc->Bytes = UINT(d.Size()) * 4;
    desc->Class = d.type == qvfx::BaseType::Texture ? D3DXPC_OBJECT
                  : d.IsMatrix()                    ? D3DXPC_MATRIX_ROWS
                  : d.components > 1                ? D3DXPC_VECTOR
                                                    : D3DXPC_SCALAR;
    desc->Type = d.type == qvfx::BaseType::Bool      ? D3DXPT_BOOL
                 : d.type == qvfx::BaseType::Int     ? D3DXPT_INT
                 : d.type == qvfx::BaseType::Texture ? (d.cube ? D3DXPT_SAMPLERCUBE : D3DXPT_SAMPLER2D)
                                                     : D3DXPT_FLOAT;
    return D3D_OK;
}

// Only parameters own annotations, so a technique handle finds nothing.
D3DXHANDLE ID3DXEffect::GetAnnotationByName(D3DXHANDLE object, LPCSTR name) {
    int owner = IndexIn(state_->params, object);
    if (owner < 0 || !name) return nullptr;
    for (const qvfx::Annotation& annotation : state_->annotations)
        if (annotation.owner == owner && annotation.name == name) return HandleOf(annotation);
    return nullptr;
}

// Accepts annotation handles only. The text belongs to the effect and must not be freed or used
// after it.
HRESULT ID3DXEffect::GetString(D3DXHANDLE object, LPCSTR* text) {
    int index = IndexIn(state_->annotations, object);
    if (index < 0 || !text) return D3DERR_INVALIDCALL;
    *text = state_->annotations[size_t(index)].text.c_str();
    return D3D_OK;
}

D3DXHANDLE ID3DXEffect::GetTechnique(UINT index) {
    return index < state_->techniques.size() ? HandleOf(state_->techniques[index]) : nullptr;
}

D3DXHANDLE ID3DXEffect::GetTechniqueByName(LPCSTR name) {
    if (!name) return nullptr;
    for (const qvfx::Technique& technique : state_->techniques)
        if (technique.decl.name == name) return HandleOf(technique);
    return nullptr;
}

// Every technique of a created effect links, so the next valid one is simply the next.
HRESULT ID3DXEffect::FindNextValidTechnique(D3DXHANDLE technique, D3DXHANDLE* next) {
    if (!next) return D3DERR_INVALIDCALL;
    *next = nullptr;
    int index = 0;
    if (technique) {
        index = IndexIn(state_->techniques, technique);
        if (index < 0) return D3DERR_INVALIDCALL;
        ++index;
    }
    // With two techniques, null gives the first, the first gives the second, and the second gives
    // S_FALSE with a null `next`. S_FALSE passes SUCCEEDED, so a loop must test the handle. E_FAIL
    // means the effect has no technique.
    if (size_t(index) >= state_->techniques.size()) return technique ? S_FALSE : E_FAIL;
    *next = HandleOf(state_->techniques[size_t(index)]);
    return D3D_OK;
}

// Creation selects no technique, so this must be called before the first Begin. Called between
// Begin and End, it takes effect only at the next Begin, because passes follow `begun`.
HRESULT ID3DXEffect::SetTechnique(D3DXHANDLE technique) {
    int index = IndexIn(state_->techniques, technique);
    if (index < 0) return D3DERR_INVALIDCALL;
    state_->current = index;
    return D3D_OK;
}

D3DXHANDLE ID3DXEffect::GetCurrentTechnique() {
    return state_->current < 0 ? nullptr : HandleOf(state_->techniques[size_t(state_->current)]);
}

// Works in whole 4-byte units: 10 bytes set two values. For bool and int parameters the data is
// read as 32-bit integers and converted to the float store.
HRESULT ID3DXEffect::SetValue(D3DXHANDLE parameter, const void* data, UINT bytes) {
    const Param* param = ReadableParam(*state_, parameter);
    if (!param || !data) return D3DERR_INVALIDCALL;
    std::vector<float> floats(bytes / 4);
    if (param->decl.type == qvfx::BaseType::Float) {
        std::memcpy(floats.data(), data, floats.size() * 4);
    } else {
        std::vector<std::int32_t> ints(bytes / 4);
        std::memcpy(ints.data(), data, ints.size() * 4);
        std::copy(ints.begin(), ints.end(), floats.begin());
    }
    return WriteFloats(*state_, parameter, floats.data(), floats.size());
}

HRESULT ID3DXEffect::SetBool(D3DXHANDLE parameter, BOOL value) {
    float f = value ? 1.0f : 0.0f;
    return WriteFloats(*state_, parameter, &f, 1);
}

HRESULT ID3DXEffect::SetBoolArray(D3DXHANDLE parameter, const BOOL* values, UINT count) {
    if (!values) return D3DERR_INVALIDCALL;
    std::vector<float> floats(count);
    // Any non-zero BOOL is stored as 1, so reading it back gives 1 and not the original number.
    for (UINT i = 0; i < count; ++i) floats[i] = values[i] ? 1.0f : 0.0f;
    return WriteFloats(*state_, parameter, floats.data(), floats.size());
}

HRESULT ID3DXEffect::SetInt(D3DXHANDLE parameter, INT value) {
    float f = float(value);
    return WriteFloats(*state_, parameter, &f, 1);
}

// Sets only the first float: on a vec4 the other three keep their values.
HRESULT ID3DXEffect::SetFloat(D3DXHANDLE parameter, FLOAT value) {
    return WriteFloats(*state_, parameter, &value, 1);
}

HRESULT ID3DXEffect::SetFloatArray(D3DXHANDLE parameter, const FLOAT* values, UINT count) {
    return WriteFloats(*state_, parameter, values, count);
}

// A narrower parameter takes the leading components, so a vec3 gets x, y and z.
HRESULT ID3DXEffect::SetVector(D3DXHANDLE parameter, const D3DXVECTOR4* vector) {
    return WriteElements(*state_, parameter, vector ? &vector->x : nullptr, 1, 4);
}

HRESULT ID3DXEffect::SetVectorArray(D3DXHANDLE parameter, const D3DXVECTOR4* vectors, UINT count) {
    return WriteElements(*state_, parameter, vectors ? &vectors->x : nullptr, count, 4);
}

HRESULT ID3DXEffect::SetMatrix(D3DXHANDLE parameter, const D3DXMATRIX* matrix) {
    return WriteFloats(*state_, parameter, matrix ? &matrix->_11 : nullptr, 16);
}

HRESULT ID3DXEffect::SetMatrixArray(D3DXHANDLE parameter, const D3DXMATRIX* matrices, UINT count) {
    // Treats the array as one run of floats, which relies on D3DXMATRIX being exactly 16 packed
    // floats.
    return WriteFloats(*state_, parameter, matrices ? &matrices->_11 : nullptr, size_t(count) * 16);
}

HRESULT ID3DXEffect::SetTexture(D3DXHANDLE parameter, IDirect3DBaseTexture9* texture) {
    int index = IndexIn(state_->params, parameter);
    if (index < 0) return D3DERR_INVALIDCALL;
    Param& param = state_->params[size_t(index)];
    if (param.decl.type != qvfx::BaseType::Texture) return D3DERR_INVALIDCALL;
    // The new reference is taken before the old one is dropped; otherwise setting the same texture
    // again could destroy it. Null clears the parameter. The device sees the change only at the
    // next Commit.
    if (texture) texture->AddRef();
    if (param.texture) param.texture->Release();
    param.texture = texture;
    ++param.version;
    return D3D_OK;
}

// Returns the values last set, committed or not. At most the parameter's size is written: asking
// for 64 bytes of a vec4 fills 16 and leaves the rest of the caller's memory untouched.
HRESULT ID3DXEffect::GetValue(D3DXHANDLE parameter, void* data, UINT bytes) {
    const Param* param = ReadableParam(*state_, parameter);
    if (!param || !data) return D3DERR_INVALIDCALL;
    size_t n = std::min(size_t(bytes / 4), param->values.size());
    if (param->decl.type == qvfx::BaseType::Float) {
        std::memcpy(data, param->values.data(), n * 4);
    } else {
        for (size_t i = 0; i < n; ++i) {
            const std::int32_t value = qvplat::TruncateToInt(param->values[i]);
            std::memcpy(static_cast<char*>(data) + i * 4, &value, 4);
        }
    }
    return D3D_OK;
}

HRESULT ID3DXEffect::GetBool(D3DXHANDLE parameter, BOOL* value) {
    const Param* param = ReadableParam(*state_, parameter);
    if (!param || !value) return D3DERR_INVALIDCALL;
    *value = param->values[0] != 0.0f;
    return D3D_OK;
}

HRESULT ID3DXEffect::GetInt(D3DXHANDLE parameter, INT* value) {
    const Param* param = ReadableParam(*state_, parameter);
    if (!param || !value) return D3DERR_INVALIDCALL;
    *value = qvplat::TruncateToInt(param->values[0]);
    return D3D_OK;
}

HRESULT ID3DXEffect::GetFloat(D3DXHANDLE parameter, FLOAT* value) {
    const Param* param = ReadableParam(*state_, parameter);
    if (!param || !value) return D3DERR_INVALIDCALL;
    *value = param->values[0];
    return D3D_OK;
}

HRESULT ID3DXEffect::GetVector(D3DXHANDLE parameter, D3DXVECTOR4* vector) {
    return GetVectorArray(parameter, vector, 1);
}

// Always writes `count` vectors. Missing components are 0, so a vec2 of (5,6) reads as (5,6,0,0),
// and vectors past the last element are all zero. For matrices, each vector is the first row of
// one matrix, because the step is the full 16 floats.
HRESULT ID3DXEffect::GetVectorArray(D3DXHANDLE parameter, D3DXVECTOR4* vectors, UINT count) {
    const Param* param = ReadableParam(*state_, parameter);
    if (!param || !vectors) return D3DERR_INVALIDCALL;
    int components = std::min(param->decl.components, 4);
    int stride = param->decl.components;
    for (UINT e = 0; e < count; ++e) {
        float out[4] = {};
        if (int(e) < param->decl.ElementCount())
            std::copy_n(param->values.begin() + ptrdiff_t(e) * stride, components, out);
        vectors[e] = D3DXVECTOR4(out[0], out[1], out[2], out[3]);
    }
    return D3D_OK;
}

HRESULT ID3DXEffect::GetMatrix(D3DXHANDLE parameter, D3DXMATRIX* matrix) {
    const Param* param = ReadableParam(*state_, parameter);
    if (!param || !matrix) return D3DERR_INVALIDCALL;
    // A parameter with fewer than 16 floats leaves the remaining cells at 0.
    float out[16] = {};
    std::copy_n(param->values.begin(), std::min<size_t>(16, param->values.size()), out);
    std::memcpy(&matrix->_11, out, sizeof out);
    return D3D_OK;
}

HRESULT ID3DXEffect::GetTexture(D3DXHANDLE parameter, IDirect3DBaseTexture9** texture) {
    int index = IndexIn(state_->params, parameter);
    if (index < 0 || !texture || state_->params[size_t(index)].decl.type != qvfx::BaseType::Texture)
        return D3DERR_INVALIDCALL;
    *texture = state_->params[size_t(index)].texture;
    // The caller receives its own reference and must release it. This is the texture last set, not
    // necessarily the committed one.
    if (*texture) (*texture)->AddRef();
    return D3D_OK;
}

// Saves the device state that any pass of the technique will change, before the first pass changes
// it. Fails without a chosen technique or when already begun.
HRESULT ID3DXEffect::Begin(UINT* passes, DWORD flags) {
    EffectState& s = *state_;
    if (s.current < 0 || s.begun >= 0) return D3DERR_INVALIDCALL;
    const qvfx::TechniqueDecl& technique = s.techniques[size_t(s.current)].decl;
    // With the flag set the saved lists stay empty, so End has nothing to restore.
    if (!(flags & D3DXFX_DONOTSAVESTATE)) {
        for (const qvfx::PassDecl& pass : technique.passes) {
            for (const qvfx::StateAssignment& a : pass.states) {
                DWORD value = 0;
                // A negative sampler marks a render state; otherwise it is the sampler number.
                if (a.sampler < 0) {
                    s.device->GetRenderState(D3DRENDERSTATETYPE(a.state), &value);
                    s.savedRender.push_back({a.state, value});
                } else {
                    s.device->GetSamplerState(DWORD(a.sampler), D3DSAMPLERSTATETYPE(a.state), &value);
                    s.savedSamplers.push_back({DWORD(a.sampler), a.state, value});
                }
            }
        }
        for (const Param& param : s.params) {
            if (param.decl.type != qvfx::BaseType::Texture || param.decl.unit < 0) continue;
            IDirect3DBaseTexture9* bound = nullptr;
            // The reference GetTexture adds is kept in savedTextures, so the texture survives
            // until End puts it back.
            s.device->GetTexture(DWORD(param.decl.unit), &bound);
            s.savedTextures.emplace_back(DWORD(param.decl.unit), bound);
        }
    }
    s.begun = s.current;
    if (passes) *passes = UINT(technique.passes.size());
    return D3D_OK;
}

// Fails outside Begin and End, while another pass is open, or for a pass the technique lacks.
// States set by an earlier pass are not undone in between, so a pass inherits what it does not
// assign itself.
HRESULT ID3DXEffect::BeginPass(UINT pass) {
    EffectState& s = *state_;
    if (s.begun < 0 || s.activePass >= 0 || pass >= s.techniques[size_t(s.begun)].decl.passes.size())
        return D3DERR_INVALIDCALL;
    for (const qvfx::StateAssignment& a : s.techniques[size_t(s.begun)].decl.passes[pass].states) {
        if (a.sampler < 0)
            s.device->SetRenderState(D3DRENDERSTATETYPE(a.state), a.value);
        else
            s.device->SetSamplerState(DWORD(a.sampler), D3DSAMPLERSTATETYPE(a.state), a.value);
    }
    // Must be set before Commit, which finds the program through `activePass`.
    s.activePass = int(pass);
    s.Device()->effectPass = &s;
    s.Commit(true);
    return D3D_OK;
}

HRESULT ID3DXEffect::CommitChanges() {
    if (state_->activePass < 0) return D3DERR_INVALIDCALL;
    state_->Commit(false);
    return D3D_OK;
}

// Returns drawing to the fixed-function path; the pass's device states remain until End.
HRESULT ID3DXEffect::EndPass() {
    EffectState& s = *state_;
    if (s.activePass < 0) return D3DERR_INVALIDCALL;
    s.activePass = -1;
    // Another effect may have installed itself since; its hook must stay.
    if (s.Device()->effectPass == &s) s.Device()->effectPass = nullptr;
    return D3D_OK;
}

// Closes a pass left open, then restores what Begin saved and gives up the saved references.
HRESULT ID3DXEffect::End() {
    EffectState& s = *state_;
    if (s.begun < 0) return D3DERR_INVALIDCALL;
    if (s.activePass >= 0) EndPass();
    // Restored in reverse, so a state two passes assign gets its value from before Begin.
    for (auto it = s.savedRender.rbegin(); it != s.savedRender.rend(); ++it)
        s.device->SetRenderState(D3DRENDERSTATETYPE(it->state), it->value);
    for (auto it = s.savedSamplers.rbegin(); it != s.savedSamplers.rend(); ++it)
        s.device->SetSamplerState(it->sampler, D3DSAMPLERSTATETYPE(it->state), it->value);
    for (auto& [unit, texture] : s.savedTextures) {
        // A null entry is restored too, which empties a unit that was empty before Begin.
        s.device->SetTexture(unit, texture);
        if (texture) texture->Release();
    }
    // The next Begin appends to these lists, and the destructor would release the textures a
    // second time if they stayed.
    s.savedRender.clear();
    s.savedSamplers.clear();
    s.savedTextures.clear();
    s.begun = -1;
    return D3D_OK;
}

// The macros, include handler, flags and pool are ignored. A missing file gives D3DERR_NOTFOUND
// without text; a bad file or a failed link gives D3DXERR_INVALIDDATA with the message in
// `errors`.
HRESULT D3DXCreateEffectFromFileA(IDirect3DDevice9* device, LPCSTR file, const D3DXMACRO*, ID3DXInclude*, DWORD,
                                  ID3DXEffectPool*, ID3DXEffect** effect, ID3DXBuffer** errors) {
    // Cleared first, so after any result the caller can test it for null.
    if (errors) *errors = nullptr;
    if (!device || !file || !effect) return D3DERR_INVALIDCALL;
    *effect = nullptr;
    if (!qvd3d::AsDevice(device) || !qvd3d::ContextReady()) return D3DERR_INVALIDCALL;
    qvfx::EffectSource source;
    std::string error;
    switch (qvfx::LoadEffectSource(file, source, error)) {
    case qvfx::SourceResult::Missing: return D3DERR_NOTFOUND;
    case qvfx::SourceResult::Invalid: return FailWith(errors, error);
    case qvfx::SourceResult::Ok: break;
    }

    auto state = std::make_unique<EffectState>();
    state->file = file;
    MakeParams(*state, source);
    for (qvfx::TechniqueDecl& decl : source.techniques) state->techniques.push_back({std::move(decl), {}});
    state->device = device;
    device->AddRef();
    bool linked = LinkPrograms(*state, source, error);
    if (linked) FindLocations(*state);
    // Building changes the current program behind the device's record, so this is needed on
    // failure as well.
    state->Device()->MarkGLDirty();
    // Dropping `state` here frees the programs, the uniform buffers and the device reference.
    if (!linked) return FailWith(errors, error);
    *effect = new ID3DXEffect(std::move(state));
    return D3D_OK;
}

int qvplat::LiveEffects() {
    return g_liveEffects;
}

// Clears the log when switching off as well, so read the draws before stopping.
void qvplat::test::RecordEffectDraws(bool on) {
    DrawLog().on = on;
    DrawLog().draws.clear();
}

// Refers to the live log: it grows with further recorded draws and is emptied by the next
// RecordEffectDraws.
const std::vector<qvplat::test::EffectDraw>& qvplat::test::EffectDraws() {
    return DrawLog().draws;
}
