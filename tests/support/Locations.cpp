/*
 * Turns each QV_LOCATION_ macro, which support/Locations.h does not define, into a function, so a
 * changed path recompiles this source and not its callers.
 */
#include "support/Locations.h"

namespace qvtest {

const char* FixturesDir() { return QV_LOCATION_FIXTURES_DIR; }
const char* DataDir() { return QV_LOCATION_DATA_DIR; }
const char* QvBinary() { return QV_LOCATION_BINARY; }
const char* GenTexturesBinary() { return QV_LOCATION_GEN_TEXTURES; }
const char* GenMeshesBinary() { return QV_LOCATION_GEN_MESHES; }
const char* GenAudioBinary() { return QV_LOCATION_GEN_AUDIO; }
const char* GenSkinnedBinary() { return QV_LOCATION_GEN_SKINNED; }

} // namespace qvtest
