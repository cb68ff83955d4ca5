// The console's named float variables: a list whose head is the newest variable.
#include <cstring>

#include "app/Console.h"
#include "app/Helpers.h"
#include "app/Debug.h"

namespace {
constexpr const char* kVariableAllocation = "zmienna konsoli";
} // namespace

// Links a zeroed node in at the head and leaves its name blank for SetVariable to fill. Each node
// is booked with Debug under one shared name, and DeleteVariables takes the bookings back node by
// node.
strZmiennaKonsoli* EConsole::NewVariable() {
    auto* variable = new strZmiennaKonsoli{};
    Debug.AddAllocation(kVariableAllocation);
    variable->next = m_pZmienne;
    if (m_pZmienne) m_pZmienne->prev = variable;
    m_pZmienne = variable;
    return variable;
}

// Names are kept to 127 characters, so a longer name finds the variable it made.
strZmiennaKonsoli* EConsole::FindVariable(const char* name) const {
    if (!name) return nullptr;
    char key[kVariableNameSize];
    CopyStr(key, sizeof key, name);
    for (strZmiennaKonsoli* v = m_pZmienne; v; v = v->next)
        if (StrCmpI(v->name, key) == 0) return v;
    return nullptr;
}

void EConsole::SetVariable(const char* name, float value, BYTE fromMainCfg) {
    if (!name) return;
    if (strZmiennaKonsoli* existing = FindVariable(name)) {
        // Only the value changes here: fromMainCfg keeps what the creating call gave it.
        existing->value = value;
        return;
    }
    strZmiennaKonsoli* variable = NewVariable();
    CopyStr(variable->name, sizeof variable->name, name);
    variable->value = value;
    variable->fromMainCfg = fromMainCfg;
}

bool EConsole::GetVariable(const char* name, float* value) const {
    const strZmiennaKonsoli* variable = FindVariable(name);
    // An unknown or null name writes 0.0, so only the result tells it from a variable that holds
    // zero.
    if (value) *value = variable ? variable->value : 0.0f;
    return variable != nullptr;
}

void EConsole::DeleteVariables() {
    while (strZmiennaKonsoli* variable = m_pZmienne) {
        // The head moves on while the node is still readable, which also leaves an empty, reusable
        // list at the end.
        m_pZmienne = variable->next;
        Debug.RemoveAllocation(kVariableAllocation);
        delete variable;
    }
}
