// Injected faults: QV_FAULTS ("CreateDevice:3,Reset:1,CreateTexture:1+4,DeviceLost@120+5")
// and test hooks. "Call:n+k" lets k calls pass, then fails n.
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "platform/d3d9/gl_device.h"

namespace {

// Makes chosen Direct3D calls fail on purpose, looked up by call name. The faults sit in one
// static set, filled from the environment when it is first needed, and a call site asks TakeFault
// before it does its real work. An answer uses up one pass or one failure, so the order and number
// of the calls decide which of them fails. A lost device is kept apart: it is matched against the
// present count and is not used up.
struct Fault {
    int skip = 0; // calls that pass before the failing ones
    int count = 0;
    HRESULT code = E_FAIL;
};

struct Faults {
    bool loaded = false;
    std::map<std::string, Fault> calls;
    int lostAtPresent = -1;
    int notResetAfter = 0;
};

Faults& State() {
    static Faults faults;
    return faults;
}

HRESULT DefaultCode(const std::string& call) {
    if (call == "CreateDevice") return D3DERR_NOTAVAILABLE;
    if (call == "Reset") return D3DERR_OUTOFVIDEOMEMORY;
    if (call == "CheckDepthStencilMatch") return D3DERR_NOTAVAILABLE;
    return E_FAIL;
}

void ParseEntry(const std::string& entry, Faults& faults) {
    size_t at = entry.find('@');
    if (at != std::string::npos && entry.compare(0, at, "DeviceLost") == 0) {
        faults.lostAtPresent = std::atoi(entry.c_str() + at + 1);
        size_t plus = entry.find('+', at);
        faults.notResetAfter = plus == std::string::npos ? 0 : std::atoi(entry.c_str() + plus + 1);
        return;
    }
    size_t colon = entry.find(':');
    if (colon == std::string::npos) return;
    std::string call = entry.substr(0, colon);
    size_t plus = entry.find('+', colon);
    const int skip = plus == std::string::npos ? 0 : std::atoi(entry.c_str() + plus + 1);
    // atoi stops at the '+', so "CreateTexture:1+4" gives count 1 and skip 4: four calls pass and
    // the fifth fails.
    faults.calls[call] = Fault{skip, std::atoi(entry.c_str() + colon + 1), DefaultCode(call)};
}

Faults& Loaded() {
    Faults& faults = State();
    if (faults.loaded) return faults;
    faults.loaded = true;
    const char* text = std::getenv("QV_FAULTS");
    if (!text) return faults;
    std::stringstream list(text);
    std::string entry;
    while (std::getline(list, entry, ',')) ParseEntry(entry, faults);
    return faults;
}

} // namespace

namespace qvd3d {

bool TakeFault(const char* call, HRESULT& code) {
    auto found = Loaded().calls.find(call);
    if (found == Loaded().calls.end() || found->second.count <= 0) return false;
    if (found->second.skip > 0) {
        --found->second.skip;
        return false;
    }
    --found->second.count;
    code = found->second.code;
    return true;
}

bool DeviceLostAt(int presentCount, int& notResetAfter) {
    Faults& faults = Loaded();
    if (faults.lostAtPresent < 0 || presentCount != faults.lostAtPresent) return false;
    notResetAfter = faults.notResetAfter;
    return true;
}

} // namespace qvd3d

namespace qvplat::test {

void FailNext(const char* call, int count, HRESULT code, int skip) {
    // Going through Loaded() parses the environment first; parsed later, an entry for the same
    // call would overwrite this one.
    Loaded().calls[call] = Fault{skip, count, code};
}

void ResetFaults() {
    // Clears loaded as well, so the next query reads QV_FAULTS again.
    State() = Faults{};
}

} // namespace qvplat::test
