// The console log ("!console.txt" in a test's tree) read a piece at a time.
#pragma once

#include <string>

#include "support/TempTree.h"

namespace qvtest {

class ConsoleTail {
public:
    explicit ConsoleTail(const TempTree& tree) : tree_(tree), read_(tree.Read("!console.txt").size()) {}

    // The messages logged since the last call (since this reader was made, the first time).
    std::string Take() {
        const std::string log = tree_.Read("!console.txt");
        const std::string text = log.substr(read_);
        read_ = log.size();
        return text;
    }

private:
    const TempTree& tree_;
    size_t read_;
};

} // namespace qvtest
