// Folders and programs the tests use, as C strings. They are kept out of the compile
// flags and defined in one source file, so that every other test source is the same
// text in any checkout (and compiler caches shared between checkouts find it).
#pragma once

namespace qvtest {

const char* FixturesDir();
const char* DataDir();
const char* QvBinary();
const char* GenTexturesBinary();
const char* GenMeshesBinary();
const char* GenAudioBinary();
const char* GenSkinnedBinary();

} // namespace qvtest

#define QV_FIXTURES_DIR (::qvtest::FixturesDir())
#define QV_DATA_DIR (::qvtest::DataDir())
#define QV_BINARY (::qvtest::QvBinary())
#define QV_GEN_TEXTURES (::qvtest::GenTexturesBinary())
#define QV_GEN_MESHES (::qvtest::GenMeshesBinary())
#define QV_GEN_AUDIO (::qvtest::GenAudioBinary())
#define QV_GEN_SKINNED (::qvtest::GenSkinnedBinary())
