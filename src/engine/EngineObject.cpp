#include "engine/EngineObject.h"

EEngineObject EngineObject;

void EEngineObject::SetGroupRender(DWORD, BYTE) {}
