// Layer-internal: the effect file format (docs/effect-format.md) read into declarations.
// No GL here: the runtime compiles what this reader gives it.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/d3d9/d3d9types.h"

namespace qvfx {

enum class BaseType { Bool, Int, Float, Texture };

struct ParamDecl {
    std::string name;
    BaseType type = BaseType::Float;
    int components = 1; // per element: 1–4, 16 for float4x4
    int elements = 0;   // 0: not an array
    std::vector<float> defaults;
    std::vector<std::pair<std::string, std::string>> annotations;
    int unit = -1; // textures: the sampler unit, -1 for a texture no program samples
    bool cube = false;
    int line = 0;

    int ElementCount() const { return elements ? elements : 1; }
    int Size() const { return components * ElementCount(); }
    bool IsMatrix() const { return components == 16; }
};

struct StateAssignment {
    int sampler = -1; // -1: a render state; else the sampler unit
    DWORD state = 0;
    DWORD value = 0;
};

struct PassDecl {
    std::string name;
    std::string vertexFunction, fragmentFunction;
    std::vector<StateAssignment> states;
    int line = 0;
};

struct TechniqueDecl {
    std::string name;
    std::vector<PassDecl> passes;
    int line = 0;
};

struct EffectSource {
    std::vector<ParamDecl> params;
    std::vector<TechniqueDecl> techniques;
    std::string includeName; // as written on the include line, "" when none
    std::string includeText; // the included file's GLSL section
    int includeGlslLine = 0;
    std::string glsl;  // the file's GLSL section
    int glslLine = 0;  // file line of the section's first line
};

// Reads the text of an included file by its name as written; false when it is missing.
using IncludeReader = std::function<bool(const std::string& name, std::string& text)>;

// Parses an effect file. On failure `error` holds "<file>(<line>): <what is wrong>".
bool ParseEffect(const std::string& text, const std::string& fileName, const IncludeReader& readInclude,
                 EffectSource& out, std::string& error);

enum class SourceResult { Ok, Missing, Invalid };

// Reads an effect file through the path resolver, its include line from the same folder,
// and parses them.
SourceResult LoadEffectSource(const char* file, EffectSource& out, std::string& error);

} // namespace qvfx
