// Puts a text fixture into a test tree as it is (LF) or with CRLF line ends, so each
// reader runs over both forms of one file.
#pragma once

#include <fstream>
#include <iterator>
#include <ostream>
#include <string>

#include "support/TempTree.h"

namespace qvtest {

enum class LineEnds { LF, CRLF };

inline const char* LineEndsName(LineEnds ends) {
    return ends == LineEnds::LF ? "LF" : "CRLF";
}
inline void PrintTo(LineEnds ends, std::ostream* out) {
    *out << LineEndsName(ends);
}

inline std::string ReadFixture(const std::string& relative) {
    std::ifstream in(Fixture(relative), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline std::string WithLineEnds(const std::string& text, LineEnds ends) {
    if (ends == LineEnds::LF) return text;
    std::string out;
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

inline void PutFixture(const TempTree& tree, const std::string& fixture, const std::string& target,
                       LineEnds ends) {
    tree.Write(target, WithLineEnds(ReadFixture(fixture), ends));
}

} // namespace qvtest
