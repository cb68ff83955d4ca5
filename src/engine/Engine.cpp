#include "engine/Engine.h"

EEngine Engine;

HOBJECT EEngine::FindObjectByPesel(const DWORD*) {
    return nullptr;
}
