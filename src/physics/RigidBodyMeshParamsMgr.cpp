/*
 * Loads per-mesh collision sound settings from the text files of one folder and looks them up by
 * mesh file name. Init turns each file into one entry of a fixed array through LoadFile, which
 * hands the sound lines to AddSound. GetParams then searches the entries below m_iNumFiles, so it
 * finds nothing until files are loaded.
 */
#include "physics/RigidBodyMeshParamsMgr.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/Console.h"
#include "app/Helpers.h"
#include "platform/win/paths.h"

ERigidBodyMeshParamsMgr RigidBodyMeshParamsMgr;

void ERigidBodyMeshParamsMgr::Init() {
    // Resetting the count is enough to start over: old entries fall out of GetParams' search and
    // LoadFile clears each slot before reuse.
    m_iNumFiles = 0;
    const std::string pattern = std::string(FOLDER) + "\\*.*";
    for (const qvplat::DirEntry& entry : qvplat::ListDirectory(pattern.c_str())) {
        if (entry.isDirectory) continue;
        // LoadFile makes the same check for direct callers; stopping here gives one message
        // instead of one for each remaining file.
        if (m_iNumFiles >= MAX_FILES_WITH_RIGIDBODYPHYSICS_PARAMS) {
            Console.Print("ERROR in RigidBodyMeshParamsMgr: MAX_FILES_WITH_RIGIDBODYPHYSICS_PARAMS exceeded!");
            break;
        }
        const std::string path = std::string(FOLDER) + "\\" + entry.name;
        if (!LoadFile(path.c_str())) Console.Printf("\nProblem with file: %s", path.c_str());
    }
}

void ERigidBodyMeshParamsMgr::AddSound(strMeshPhysicsParams* entry, const char* line) {
    char* place = nullptr;
    // An empty string marks a free slot, so sounds fill the table in the order of their lines.
    for (char* sound : entry->szSoundOnCollision)
        if (!place && sound[0] == '\0') place = sound;
    if (!place) {
        Console.Print(" ");
        Console.Print("ERROR in ERigidBodyMeshParamsMgr::LoadFile(): too many sounds on collision!");
        Console.Print(entry->szMeshFilename);
        Console.Print(" ");
        return;
    }
    const char* name = GetWord(line, 1);
    if (std::strlen(name) >= SOUND_NAME_CHARS) {
        Console.Print(" ");
        Console.Print("ERROR in ERigidBodyMeshParamsMgr::LoadFile(): string is too long");
        Console.Print(entry->szMeshFilename);
        Console.Print(line);
        Console.Print(" ");
    }
    CopyStr(place, SOUND_NAME_CHARS + 1, name);
}

bool ERigidBodyMeshParamsMgr::LoadFile(const char* path) {
    if (m_iNumFiles >= MAX_FILES_WITH_RIGIDBODYPHYSICS_PARAMS) {
        Console.Print("ERROR in ERigidBodyMeshParamsMgr::LoadFile(): MAX_FILES_WITH_RIGIDBODYPHYSICS_PARAMS exceeded!");
        return false;
    }
    FILE* file = qvplat::FileOpen(path, "rt");
    if (!file) return false;
    // The entry is filled in place past the counted ones and joins the search only when the count
    // goes up at the end.
    strMeshPhysicsParams* entry = &m_Entries[m_iNumFiles];
    *entry = {};
    std::vector<char> line(LINE_CHARS + 1);
    while (ReadLine(file, line.data(), LINE_CHARS)) {
        if (IsKeyword(line.data(), "mesh_filename"))
            CopyStr(entry->szMeshFilename, sizeof entry->szMeshFilename, GetWord(line.data(), 1));
        else if (IsKeyword(line.data(), "sound_on_collision"))
            AddSound(entry, line.data());
        else if (IsKeyword(line.data(), "sound_range"))
            entry->dSoundRange = std::strtod(GetWord(line.data(), 1), nullptr);
    }
    std::fclose(file);
    ++m_iNumFiles;
    return true;
}

bool ERigidBodyMeshParamsMgr::GetParams(const char* meshFileName, char* sounds, DWORD size, float* range) const {
    if (!meshFileName) return false;
    for (DWORD i = 0; i < m_iNumFiles; ++i) {
        const strMeshPhysicsParams& entry = m_Entries[i];
        // The first match wins, so of two files naming the same mesh, the one loaded earlier
        // counts.
        if (StrCmpI(entry.szMeshFilename, meshFileName) != 0) continue;
        // The table goes out as one block of fixed-size slots, unused ones empty; a smaller buffer
        // gets only its first size bytes.
        if (sounds) std::memcpy(sounds, entry.szSoundOnCollision, std::min<size_t>(size, sizeof entry.szSoundOnCollision));
        if (range) *range = static_cast<float>(entry.dSoundRange);
        return true;
    }
    return false;
}
