// The DirectX file format (.x) read into a tree of data objects, independent of what the
// objects mean: the mesh loaders (static and hierarchy) build their results from it.
//
// The three encodings are read: text ("txt "), binary ("bin ", tokens) and MSZIP
// compressed text or binary ("tzip", "bzip"). Template declarations are skipped. A data
// object keeps its template name, its own name, its values in file order (numbers of
// either kind as doubles, strings apart) and its child objects; a reference ("{ name }")
// is a child with only `reference` set. Separators carry no meaning for the templates
// read, so they are dropped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qvplat::xfile {

struct Object {
    std::string type;      // template name: "Frame", "Mesh", "Material" …
    std::string name;      // may be empty
    std::string reference; // set for a reference to a named object; nothing else is
    std::vector<double> numbers;
    std::vector<std::string> strings;
    std::vector<Object> children;
};

struct Document {
    std::vector<Object> objects; // top level, in file order
    // The top-level object of that name (case-sensitive, as the format is), or null.
    const Object* FindNamed(const std::string& name) const;
};

// Parses a whole file image. False with a short reason ("unexpected end of file",
// "bad header" …) when the bytes are not a well-formed .x file.
bool Parse(const std::uint8_t* data, std::size_t size, Document& document, std::string& error);

// Deepest nesting of data objects accepted (frame hierarchies are far shallower).
constexpr int kMaxDepth = 200;

} // namespace qvplat::xfile
