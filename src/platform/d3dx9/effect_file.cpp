// Reader of the effect file format: header lines (parameters, samplers, techniques and
// passes with their state blocks, one include), then the GLSL section.
#include "platform/d3dx9/effect_file.h"

#include <cctype>
#include <charconv>
#include <cstring>
#include <sstream>

#include "platform/win/paths.h"

namespace {

using qvfx::BaseType;
using qvfx::EffectSource;
using qvfx::ParamDecl;
using qvfx::PassDecl;
using qvfx::StateAssignment;
using qvfx::TechniqueDecl;

// Parses an effect text line by line into an EffectSource and keeps the GLSL after the header as
// raw text. LoadEffectSource reads the file and supplies a reader for includes in its folder;
// ParseEffect resets the output and runs an EffectParser over it. The parser splits a header line
// into words and dispatches on the first; an include line runs a second parser on the same output,
// so parameter names must be unique across both files. The first error stops the work and travels
// up as a message, leaving the output partly filled.
constexpr int kEffectMaxArray = 1024;
constexpr size_t kEffectMaxName = 255;
constexpr int kEffectUnits = 16;
constexpr size_t kEffectMaxFileBytes = 4u << 20;

struct EffectNamedValue {
    const char* name;
    DWORD value;
};

// The values a state accepts by name; numbers are accepted for every state.
enum class StateValues { Bool, Blend, BlendOp, Cull, Compare, Fill, Filter, Address, Number, Float };

const EffectNamedValue kBoolValues[] = {{"FALSE", 0}, {"TRUE", 1}};
const EffectNamedValue kBlendValues[] = {{"ZERO", D3DBLEND_ZERO},
                                         {"ONE", D3DBLEND_ONE},
                                         {"SRCCOLOR", D3DBLEND_SRCCOLOR},
                                         {"INVSRCCOLOR", D3DBLEND_INVSRCCOLOR},
                                         {"SRCALPHA", D3DBLEND_SRCALPHA},
                                         {"INVSRCALPHA", D3DBLEND_INVSRCALPHA},
                                         {"DESTALPHA", D3DBLEND_DESTALPHA},
                                         {"INVDESTALPHA", D3DBLEND_INVDESTALPHA},
                                         {"DESTCOLOR", D3DBLEND_DESTCOLOR},
                                         {"INVDESTCOLOR", D3DBLEND_INVDESTCOLOR}};
const EffectNamedValue kBlendOpValues[] = {{"ADD", 1}, {"SUBTRACT", 2}, {"REVSUBTRACT", 3}, {"MIN", 4}, {"MAX", 5}};
const EffectNamedValue kCullValues[] = {{"NONE", D3DCULL_NONE}, {"CW", D3DCULL_CW}, {"CCW", D3DCULL_CCW}};
const EffectNamedValue kCompareValues[] = {{"NEVER", D3DCMP_NEVER},       {"LESS", D3DCMP_LESS},
                                           {"EQUAL", D3DCMP_EQUAL},       {"LESSEQUAL", D3DCMP_LESSEQUAL},
                                           {"GREATER", D3DCMP_GREATER},   {"NOTEQUAL", D3DCMP_NOTEQUAL},
                                           {"GREATEREQUAL", D3DCMP_GREATEREQUAL}, {"ALWAYS", D3DCMP_ALWAYS}};
const EffectNamedValue kFillValues[] = {{"POINT", 1}, {"WIREFRAME", 2}, {"SOLID", 3}};
const EffectNamedValue kFilterValues[] = {
    {"NONE", D3DTEXF_NONE}, {"POINT", D3DTEXF_POINT}, {"LINEAR", D3DTEXF_LINEAR}, {"ANISOTROPIC", D3DTEXF_ANISOTROPIC}};
const EffectNamedValue kAddressValues[] = {{"WRAP", D3DTADDRESS_WRAP},
                                           {"MIRROR", D3DTADDRESS_MIRROR},
                                           {"CLAMP", D3DTADDRESS_CLAMP},
                                           {"BORDER", D3DTADDRESS_BORDER}};

// The value kind decides which name table is searched, because one word can mean different
// numbers: NONE is 1 for CULLMODE but 0 for MINFILTER.
struct EffectStateName {
    const char* name;
    DWORD state;
    StateValues values;
};

// A new render state needs only a row here if its values fit an existing kind; a new kind also
// needs a case in ParseStateValue. The order of rows does not matter.
const EffectStateName kRenderStateNames[] = {
    {"ZENABLE", D3DRS_ZENABLE, StateValues::Bool},
    {"ZWRITEENABLE", D3DRS_ZWRITEENABLE, StateValues::Bool},
    {"ZFUNC", D3DRS_ZFUNC, StateValues::Compare},
    {"CULLMODE", D3DRS_CULLMODE, StateValues::Cull},
    {"FILLMODE", D3DRS_FILLMODE, StateValues::Fill},
    {"ALPHABLENDENABLE", D3DRS_ALPHABLENDENABLE, StateValues::Bool},
    {"SRCBLEND", D3DRS_SRCBLEND, StateValues::Blend},
    {"DESTBLEND", D3DRS_DESTBLEND, StateValues::Blend},
    {"BLENDOP", D3DRS_BLENDOP, StateValues::BlendOp},
    {"ALPHATESTENABLE", D3DRS_ALPHATESTENABLE, StateValues::Bool},
    {"ALPHAREF", D3DRS_ALPHAREF, StateValues::Number},
    {"ALPHAFUNC", D3DRS_ALPHAFUNC, StateValues::Compare},
    {"COLORWRITEENABLE", D3DRS_COLORWRITEENABLE, StateValues::Number},
    {"STENCILENABLE", D3DRS_STENCILENABLE, StateValues::Bool},
};

const EffectStateName kSamplerStateNames[] = {
    {"ADDRESSU", D3DSAMP_ADDRESSU, StateValues::Address},
    {"ADDRESSV", D3DSAMP_ADDRESSV, StateValues::Address},
    {"MAGFILTER", D3DSAMP_MAGFILTER, StateValues::Filter},
    {"MINFILTER", D3DSAMP_MINFILTER, StateValues::Filter},
    {"MIPFILTER", D3DSAMP_MIPFILTER, StateValues::Filter},
    {"MIPMAPLODBIAS", D3DSAMP_MIPMAPLODBIAS, StateValues::Float},
    {"MAXANISOTROPY", D3DSAMP_MAXANISOTROPY, StateValues::Number},
};

// The match is exact and case-sensitive. On a miss the output is left alone, so the caller can go
// on to try the word as a number.
template <size_t N> bool FindNamedValue(const EffectNamedValue (&table)[N], const std::string& word, DWORD& value) {
    for (const EffectNamedValue& entry : table)
        if (word == entry.name) {
            value = entry.value;
            return true;
        }
    return false;
}

// from_chars ignores the locale, so the decimal mark is always a point. The whole word must be
// consumed: "1.5" passes, while "1.5f" stops at the f and is refused.
bool ParseEffectFloat(const std::string& word, float& value) {
    const char* end = word.data() + word.size();
    auto result = std::from_chars(word.data(), end, value);
    return result.ec == std::errc() && result.ptr == end;
}

// Decimal only: "0x10" is read as 0 up to the x and refused for the rest. An empty word or an
// overflowing number fails through the error code.
bool ParseEffectInt(const std::string& word, long& value) {
    const char* end = word.data() + word.size();
    auto result = std::from_chars(word.data(), end, value);
    return result.ec == std::errc() && result.ptr == end;
}

// A word missing from its table breaks out of the switch and is tried as a number, so CULLMODE=CW
// and CULLMODE=2 give the same value. Float states return from inside the switch and never reach
// the integer path.
bool ParseStateValue(StateValues kind, const std::string& word, DWORD& value) {
    switch (kind) {
    case StateValues::Bool: if (FindNamedValue(kBoolValues, word, value)) return true; break;
    case StateValues::Blend: if (FindNamedValue(kBlendValues, word, value)) return true; break;
    case StateValues::BlendOp: if (FindNamedValue(kBlendOpValues, word, value)) return true; break;
    case StateValues::Cull: if (FindNamedValue(kCullValues, word, value)) return true; break;
    case StateValues::Compare: if (FindNamedValue(kCompareValues, word, value)) return true; break;
    case StateValues::Fill: if (FindNamedValue(kFillValues, word, value)) return true; break;
    case StateValues::Filter: if (FindNamedValue(kFilterValues, word, value)) return true; break;
    case StateValues::Address: if (FindNamedValue(kAddressValues, word, value)) return true; break;
    case StateValues::Float: {
        // Negative biases are normal here, and the integer path would refuse them; -0.5 is stored
        // as 0xBF000000.
        float f = 0.0f;
        if (!ParseEffectFloat(word, f)) return false;
        std::memcpy(&value, &f, sizeof value); // sampler biases are stored as the float's bits
        return true;
    }
    case StateValues::Number: break;
    }
    long number = 0;
    // The value has to fit a DWORD, so -1 is an error and does not wrap to the largest value.
    if (!ParseEffectInt(word, number) || number < 0 || number > 0xFFFFFFFFL) return false;
    value = DWORD(number);
    return true;
}

bool IsIdentifier(const std::string& word) {
    if (word.empty() || word.size() > kEffectMaxName) return false;
    // The cast matters where char is signed: isalpha is undefined for negative values, which bytes
    // outside ASCII would give.
    if (!(std::isalpha(static_cast<unsigned char>(word[0])) || word[0] == '_')) return false;
    for (char c : word)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) return false;
    return true;
}

struct TypeName {
    const char* name;
    BaseType type;
    // Number of scalars in one element; a float4x4 counts as 16.
    int components;
};
const TypeName kTypeNames[] = {{"bool", BaseType::Bool, 1},    {"int", BaseType::Int, 1},
                               {"float", BaseType::Float, 1},  {"float2", BaseType::Float, 2},
                               {"float3", BaseType::Float, 3}, {"float4", BaseType::Float, 4},
                               {"float4x4", BaseType::Float, 16}, {"texture", BaseType::Texture, 1}};

class EffectParser {
public:
    EffectParser(const std::string& fileName, const qvfx::IncludeReader& readInclude, EffectSource& out,
                 bool isInclude = false)
        : fileName_(fileName), readInclude_(readInclude), out_(out), isInclude_(isInclude) {}

    bool Parse(const std::string& text);
    const std::string& Error() const { return error_; }

private:
    // Returns false so that a caller can record the message and leave in one statement. The prefix
    // uses the current line, as in "water.fx(12): ...".
    bool Fail(const std::string& what) {
        error_ = fileName_ + "(" + std::to_string(line_) + "): " + what;
        return false;
    }
    bool ParseLine(std::vector<std::string>& words);
    bool ParseParam(const std::vector<std::string>& words);
    bool ParseAnnotation(const std::vector<std::string>& words, const std::string& rest);
    bool ParseSampler(const std::vector<std::string>& words);
    bool ParseTechnique(const std::vector<std::string>& words);
    bool ParsePass(const std::vector<std::string>& words);
    bool ParseInclude(const std::vector<std::string>& words);
    bool ParseAssignment(const std::string& word, PassDecl& pass);
    // Searches samplers and textures as well as plain values, and also what an include has added,
    // since they share one list.
    ParamDecl* FindParam(const std::string& name) {
        for (ParamDecl& param : out_.params)
            if (param.name == name) return &param;
        return nullptr;
    }

    std::string fileName_;
    // Held by reference, so the reader must outlive the parser; both callers keep the parser as a
    // local within the reader's lifetime.
    const qvfx::IncludeReader& readInclude_;
    EffectSource& out_;
    std::string error_;
    // Counts from 1 once the first line has been taken.
    int line_ = 0;
    // Each file needs its own version line, so an included file starts again with this unset.
    bool sawHeader_ = false;
    bool isInclude_ = false; // an included file declares parameters and GLSL only
};

std::vector<std::string> SplitWords(const std::string& line) {
    std::vector<std::string> words;
    std::istringstream in(line);
    std::string word;
    while (in >> word) words.push_back(word);
    return words;
}

// The line after its first `count` words, as written (inner blanks kept).
std::string TextAfterWords(const std::string& line, int count) {
    // For the line annotate Tint UIName "Base  colour" and a count of 3, the result is "Base
    // colour" with quotes and both blanks. A line that ends too early gives an empty string.
    size_t at = 0;
    for (int i = 0; i < count; ++i) {
        at = line.find_first_not_of(" \t", at);
        if (at == std::string::npos) return std::string();
        at = line.find_first_of(" \t", at);
        if (at == std::string::npos) return std::string();
    }
    at = line.find_first_not_of(" \t", at);
    return at == std::string::npos ? std::string() : line.substr(at);
}

// Runs the header loop until a line holding only the word glsl, then stores everything after it
// untouched. Blank lines and comment lines are skipped but still counted, which keeps reported
// line numbers true to the file.
bool EffectParser::Parse(const std::string& text) {
    size_t start = 0;
    bool inGlsl = false;
    while (start < text.size() && !inGlsl) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        // Files with CRLF line ends leave a carriage return here, which would otherwise end up in
        // annotation text.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // For a last line without a newline this goes one past the end of the text, which is why
        // the GLSL cut below tests start before calling substr.
        start = end + 1;
        ++line_;
        if (line.find('\0') != std::string::npos) return Fail("a NUL byte in the header");
        std::vector<std::string> words = SplitWords(line);
        // A comment needs a line of its own: "technique Main // note" has four words and is
        // refused by ParseTechnique.
        if (words.empty() || words[0].rfind("//", 0) == 0) continue;
        if (words[0] == "glsl" && words.size() == 1) {
            if (!sawHeader_) return Fail("the file does not begin with \"qvfx 1\"");
            inGlsl = true;
            continue;
        }
        // Annotations keep the rest of their line as written.
        if (words[0] == "annotate") {
            // Needs the raw line, because splitting into words would lose runs of blanks inside
            // the value.
            if (!ParseAnnotation(words, TextAfterWords(line, 3))) return false;
            continue;
        }
        if (!ParseLine(words)) return false;
    }
    if (!inGlsl) return Fail("no \"glsl\" section");
    for (const TechniqueDecl& technique : out_.techniques)
        if (technique.passes.empty()) {
            // Moves the line counter back so that the message points at the technique and not at
            // the glsl line.
            line_ = technique.line;
            return Fail("technique " + technique.name + " has no pass");
        }
    std::string glsl = start < text.size() ? text.substr(start) : std::string();
    if (isInclude_) {
        out_.includeGlslLine = line_ + 1;
        out_.includeText = std::move(glsl);
    } else {
        out_.glslLine = line_ + 1;
        out_.glsl = std::move(glsl);
    }
    return true;
}

bool EffectParser::ParseLine(std::vector<std::string>& words) {
    const std::string& keyword = words[0];
    // The first line that is neither blank nor a comment must be the version line; other keywords
    // are looked at only after it.
    if (!sawHeader_) {
        if (keyword != "qvfx" || words.size() != 2 || words[1] != "1")
            return Fail("the file does not begin with \"qvfx 1\"");
        sawHeader_ = true;
        return true;
    }
    if (keyword == "param") return ParseParam(words);
    if (keyword == "sampler") return ParseSampler(words);
    // Refusing include here limits nesting to one level, so a file that includes itself cannot
    // recurse without end.
    if (isInclude_ && (keyword == "technique" || keyword == "pass" || keyword == "include"))
        return Fail("an included file holds no " + keyword);
    if (keyword == "technique") return ParseTechnique(words);
    if (keyword == "pass") return ParsePass(words);
    if (keyword == "include") return ParseInclude(words);
    return Fail("unknown keyword \"" + keyword + "\"");
}

bool EffectParser::ParseParam(const std::vector<std::string>& words) {
    if (words.size() < 3) return Fail("param needs a type and a name");
    ParamDecl param;
    param.line = line_;
    const TypeName* type = nullptr;
    for (const TypeName& candidate : kTypeNames)
        if (words[1] == candidate.name) type = &candidate;
    if (!type) return Fail("unknown parameter type \"" + words[1] + "\"");
    param.type = type->type;
    param.components = type->components;
    std::string name = words[2];
    size_t bracket = name.find('[');
    if (bracket != std::string::npos) {
        long count = 0;
        // Testing for the closing bracket first keeps the length from wrapping. In "Bones[26]" the
        // bracket is at 5 of 9 characters, so 9 - 5 - 2 = 2 characters are read as the count.
        if (name.back() != ']' || !ParseEffectInt(name.substr(bracket + 1, name.size() - bracket - 2), count) ||
            count < 1 || count > kEffectMaxArray)
            return Fail("array size of \"" + name + "\" must be 1 to " + std::to_string(kEffectMaxArray));
        param.elements = int(count);
        name.resize(bracket);
    }
    // Runs after the array part has been cut off, so "[4]" alone leaves an empty name and fails
    // here.
    if (!IsIdentifier(name)) return Fail("bad parameter name \"" + name + "\"");
    if (FindParam(name)) return Fail("parameter " + name + " declared twice");
    param.name = name;
    if (param.type == BaseType::Texture && (param.elements || words.size() > 3))
        return Fail("a texture parameter is one texture without values");
    if (words.size() > 3) {
        // The equals sign must stand as a separate word; "Scale=1" would be taken whole as the
        // name and refused.
        if (words[3] != "=") return Fail("expected \"=\" after " + name);
        for (size_t i = 4; i < words.size(); ++i) {
            float value = 0.0f;
            // Defaults are read as floats whatever the type, so a bool is given as 0 or 1 and the
            // word true is an error.
            if (!ParseEffectFloat(words[i], value)) return Fail("bad number \"" + words[i] + "\"");
            param.defaults.push_back(value);
        }
        // Only an excess is an error; fewer values than the parameter holds are accepted and
        // stored as given.
        if (int(param.defaults.size()) > param.Size()) return Fail("too many values for " + name);
    }
    out_.params.push_back(std::move(param));
    return true;
}

bool EffectParser::ParseAnnotation(const std::vector<std::string>& words, const std::string& rest) {
    if (words.size() < 3) return Fail("annotate needs a parameter and a name");
    // The parameter must already be declared, so an annotate line comes after its param or sampler
    // line. A parameter declared by an include can be annotated once the include line has been
    // read.
    ParamDecl* param = FindParam(words[1]);
    if (!param) return Fail("annotation of an undeclared parameter \"" + words[1] + "\"");
    if (!IsIdentifier(words[2])) return Fail("bad annotation name \"" + words[2] + "\"");
    // Names are not compared with earlier ones: annotating the same name twice keeps both entries
    // in file order.
    param->annotations.emplace_back(words[2], rest);
    return true;
}

bool EffectParser::ParseSampler(const std::vector<std::string>& words) {
    long unit = -1;
    // A failed parse leaves through the same message as a unit out of range, so later lines can
    // rely on 0 to 15.
    if (words.size() != 4 || !ParseEffectInt(words[1], unit) || unit < 0 || unit >= kEffectUnits)
        return Fail("sampler needs a unit 0-15, a type and a name");
    if (words[2] != "2D" && words[2] != "CUBE") return Fail("sampler type must be 2D or CUBE");
    if (!IsIdentifier(words[3])) return Fail("bad sampler name \"" + words[3] + "\"");
    if (FindParam(words[3])) return Fail("parameter " + words[3] + " declared twice");
    // Each unit can hold one sampler, counting those from an include; the message names the one
    // that came first.
    for (const ParamDecl& other : out_.params)
        if (other.type == BaseType::Texture && other.unit == unit)
            return Fail("unit " + words[1] + " already holds sampler " + other.name);
    // A sampler is stored as a texture parameter with a unit, so it shares the parameter namespace
    // and can be annotated like any other.
    ParamDecl param;
    param.name = words[3];
    param.type = BaseType::Texture;
    param.unit = int(unit);
    param.cube = words[2] == "CUBE";
    param.line = line_;
    out_.params.push_back(std::move(param));
    return true;
}

bool EffectParser::ParseTechnique(const std::vector<std::string>& words) {
    if (words.size() != 2 || !IsIdentifier(words[1])) return Fail("technique needs one name");
    for (const TechniqueDecl& technique : out_.techniques)
        if (technique.name == words[1]) return Fail("technique " + words[1] + " declared twice");
    // Starts without passes; the pass lines that follow attach to it until the next technique
    // line.
    TechniqueDecl technique;
    technique.name = words[1];
    technique.line = line_;
    out_.techniques.push_back(std::move(technique));
    return true;
}

bool EffectParser::ParseAssignment(const std::string& word, PassDecl& pass) {
    size_t equals = word.find('=');
    // Splits at the first equals sign. Blanks around it are not possible, because the line was
    // already split into words: "ZENABLE = TRUE" arrives as three words and the first one fails
    // here.
    if (equals == std::string::npos || equals == 0) return Fail("expected NAME=VALUE, not \"" + word + "\"");
    std::string name = word.substr(0, equals), value = word.substr(equals + 1);
    if (name == "vs" || name == "fs") {
        if (!IsIdentifier(value)) return Fail("bad function name \"" + value + "\"");
        (name == "vs" ? pass.vertexFunction : pass.fragmentFunction) = value;
        return true;
    }
    StateAssignment assignment;
    const EffectStateName* state = nullptr;
    // SAMPLER0.MINFILTER=LINEAR gives the text between position 7 and the dot as unit 0, then
    // looks up MINFILTER in the sampler table. The prefix guarantees that the dot is at 7 or
    // later, so the length cannot wrap; "SAMPLER.MINFILTER" leaves an empty number and fails.
    if (name.rfind("SAMPLER", 0) == 0) {
        size_t dot = name.find('.');
        long unit = -1;
        if (dot == std::string::npos || !ParseEffectInt(name.substr(7, dot - 7), unit) || unit < 0 ||
            unit >= kEffectUnits)
            return Fail("sampler states are written SAMPLERn.STATE with n 0-15");
        assignment.sampler = int(unit);
        for (const EffectStateName& candidate : kSamplerStateNames)
            if (name.compare(dot + 1, std::string::npos, candidate.name) == 0) state = &candidate;
    } else {
        for (const EffectStateName& candidate : kRenderStateNames)
            if (name == candidate.name) state = &candidate;
    }
    if (!state) return Fail("unknown state \"" + name + "\"");
    assignment.state = state->state;
    // The state is found first because its kind decides how the value is read.
    if (!ParseStateValue(state->values, value, assignment.value))
        return Fail("bad value \"" + value + "\" for " + name);
    // Kept in the order written. A state named twice appears twice, whereas a second vs= or fs=
    // replaces the first.
    pass.states.push_back(assignment);
    return true;
}

bool EffectParser::ParsePass(const std::vector<std::string>& words) {
    // A pass line does not name its technique; it joins the most recent one, so the order of lines
    // decides ownership.
    if (out_.techniques.empty()) return Fail("pass outside a technique");
    if (words.size() < 2 || !IsIdentifier(words[1])) return Fail("pass needs a name");
    PassDecl pass;
    pass.name = words[1];
    pass.line = line_;
    for (size_t i = 2; i < words.size(); ++i)
        if (!ParseAssignment(words[i], pass)) return false;
    // Tested after all words are read, since vs= and fs= may stand anywhere among the states.
    if (pass.vertexFunction.empty() || pass.fragmentFunction.empty())
        return Fail("pass " + pass.name + " needs vs= and fs=");
    out_.techniques.back().passes.push_back(std::move(pass));
    return true;
}

bool EffectParser::ParseInclude(const std::vector<std::string>& words) {
    if (words.size() != 2) return Fail("include needs one file name");
    // The stored name doubles as the flag that an include was seen. That works because a word from
    // SplitWords is never empty.
    if (!out_.includeName.empty()) return Fail("only one include line is allowed");
    std::string text;
    if (!readInclude_ || !readInclude_(words[1], text))
        return Fail("cannot read the included file \"" + words[1] + "\"");
    out_.includeName = words[1];
    // Writes into the same output, so its parameters land in the list at the point of the include
    // line, before those declared further down.
    EffectParser included(words[1], readInclude_, out_, true);
    if (included.Parse(text)) return true;
    // Copied as it is, because the message already carries the included file's name and line; Fail
    // would add the outer position in front.
    error_ = included.Error();
    return false;
}

} // namespace

bool qvfx::ParseEffect(const std::string& text, const std::string& fileName, const IncludeReader& readInclude,
                       EffectSource& out, std::string& error) {
    // Clears what an earlier load left behind, so a reused object does not report its old names as
    // duplicates. After a failure it may hold part of the new file and should not be used.
    out = EffectSource{};
    EffectParser parser(fileName, readInclude, out);
    if (parser.Parse(text)) return true;
    error = parser.Error();
    return false;
}

qvfx::SourceResult qvfx::LoadEffectSource(const char* file, EffectSource& out, std::string& error) {
    std::string text;
    if (!qvplat::ReadFileText(file, text, kEffectMaxFileBytes)) {
        // Separates a file that is not there from one that is but cannot be loaded. The missing
        // case leaves the error text untouched, so a caller has to go by the result code.
        if (!qvplat::FileExists(file)) return SourceResult::Missing;
        error = std::string(file) + ": the file cannot be read or is too large";
        return SourceResult::Invalid;
    }
    std::string folder = file;
    size_t slash = folder.find_last_of("\\/");
    // Keeps the trailing separator: "fx\water.fx" gives "fx\", and a bare file name gives an empty
    // folder, so an include is then looked up by its name alone.
    folder.resize(slash == std::string::npos ? 0 : slash + 1);
    auto readInclude = [&](const std::string& name, std::string& content) {
        // Include names are relative to the folder of the main file, and the same size limit
        // applies to them.
        return qvplat::ReadFileText((folder + name).c_str(), content, kEffectMaxFileBytes);
    };
    return ParseEffect(text, file, readInclude, out, error) ? SourceResult::Ok : SourceResult::Invalid;
}
