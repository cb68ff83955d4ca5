#include "engine/GameAI.h"

EGameAI GameAI;

const strai* EGameAI::GetActiveScript() const {
    return nullptr;
}
