/*
 * Loads named points of meshes from text files into one fixed table and answers lookups in mesh or
 * world coordinates. Init walks the folder and lets ReadFile fill the slot just past the current
 * count. The getters and the setter go through FindSocket, which matches the object's file name
 * first and the socket name second. They share that one table, so a position changed for one
 * object is also found through another object with the same file name.
 */
#include "mesh/MeshSocketsMgr.h"

#include <cstdlib>
#include <cstring>
#include <memory>

#include "app/Console.h"
#include "app/Helpers.h"
#include "mesh/Mesh.h"
#include "platform/win/paths.h"

EMeshSocketsMgr MeshSocketsMgr;

namespace {

constexpr const char* kSocketFolder = "scripts\\mesh_sockets\\";

bool SocketIsBlank(char c) {
    return c == ' ' || c == '\t';
}

} // namespace

// Starting the count at zero makes a repeated call refill the table from slot 0 instead of
// appending to it.
DWORD EMeshSocketsMgr::Init() {
    dwNumFiles = 0;
    const std::string pattern = std::string(kSocketFolder) + "*.*";
    for (const qvplat::DirEntry& entry : qvplat::ListDirectory(pattern.c_str())) {
        if (entry.isDirectory) continue;
        // Tested before the file is opened, so exactly 200 files load without a message and only a
        // further one stops the scan.
        if (dwNumFiles == MAX_FILES_WITH_SOCKETS) {
            Console.Print("ERROR in  MeshSocketsMgr.cpp: MAX_FILES_WITH_SOCKETS exceeded!");
            break;
        }
        const std::string path = kSocketFolder + entry.name;
        // ReadFile writes to Files[dwNumFiles] but leaves the count alone; a file that fails to
        // open therefore leaves its slot for the next one.
        if (ReadFile(path.c_str())) ++dwNumFiles;
        else Console.Printf("\nProblem with Mesh Socket file: %s", path.c_str());
    }
    return dwNumFiles;
}

bool EMeshSocketsMgr::ReadFile(const char* path) {
    if (dwNumFiles >= MAX_FILES_WITH_SOCKETS) return false;
    FILE* file = path ? qvplat::FileOpen(path, "rt") : nullptr;
    if (!file) return false;
    strMeshSocketFile& record = Files[dwNumFiles];
    // Clears what an earlier Init left in this slot, above all dwNumSockets, which the loop below
    // counts up from.
    record = {};
    // Copied into the record only after the loop, so the mesh_filename line may stand before or
    // after the sockets, and the last one read wins.
    char pending[256] = "";
    auto line = std::make_unique<char[]>(SOCKET_LINE_CHARS + 1);
    char word[256];
    while (ReadLine(file, line.get(), SOCKET_LINE_CHARS)) {
        if (IsKeyword(line.get(), "mesh_filename")) {
            GetWord(line.get(), 1, pending, sizeof pending);
        } else if (IsKeyword(line.get(), "socket")) {
            // For "socket hand 0.5 1 -2", word 0 is the keyword, word 1 the name and words 2 to 4
            // are x, y and z. A missing coordinate becomes 0, since GetWord then yields an empty
            // string and atof turns that into 0.
            strMeshSocket& socket = record.Sockets[record.dwNumSockets++];
            GetWord(line.get(), 1, socket.szName, SOCKET_NAME_CHARS + 1);
            GetWord(line.get(), 2, word, sizeof word);
            socket.vPosition.x = float(std::atof(word));
            GetWord(line.get(), 3, word, sizeof word);
            socket.vPosition.y = float(std::atof(word));
            GetWord(line.get(), 4, word, sizeof word);
            socket.vPosition.z = float(std::atof(word));
            // Checked after the increment: reading stops once index 59 is filled, before index 60
            // could be written.
            if (record.dwNumSockets == MAX_SOCKETS_IN_ONE_FILE) {
                Console.Print("ERROR in  MeshSocketsMgr.cpp: MAX_SOCKETS_IN_ONE_FILE exceeded!");
                break;
            }
        }
    }
    std::fclose(file);
    CopyStr(record.szMeshFileName, sizeof record.szMeshFileName, pending);
    return true;
}

bool EMeshSocketsMgr::IsKeyword(const char* line, const char* keyword) {
    while (SocketIsBlank(*line)) ++line;
    const size_t length = std::strlen(keyword);
    // A line shorter than the keyword fails on its terminating zero, so the loop does not read
    // past the end.
    for (size_t i = 0; i < length; ++i)
        if (!CharEqualI(line[i], keyword[i])) return false;
    // The keyword must be a whole word: "socket" does not match a line starting with "sockets".
    return line[length] == '\0' || SocketIsBlank(line[length]);
}

// Words are counted from 0 and separated by spaces or tabs. The output is emptied first, so a line
// with too few words gives an empty string; a word longer than size - 1 is cut.
void EMeshSocketsMgr::GetWord(const char* line, int n, char* out, size_t size) {
    out[0] = '\0';
    const char* p = line;
    for (int i = 0;; ++i) {
        while (SocketIsBlank(*p)) ++p;
        if (!*p) return;
        const char* start = p;
        while (*p && !SocketIsBlank(*p)) ++p;
        if (i == n) {
            const size_t length = std::min(size_t(p - start), size - 1);
            std::memcpy(out, start, length);
            out[length] = '\0';
            return;
        }
    }
}

strMeshSocket* EMeshSocketsMgr::FindSocket(HOBJECT h, const char* socketName) {
    if (!h || !socketName || !h->Object || h->dwType != OT_MESH) return nullptr;
    for (DWORD f = 0; f < dwNumFiles; ++f) {
        strMeshSocketFile& file = Files[f];
        // A matching file without the wanted socket does not end the search, so the sockets of one
        // mesh may be spread over several files; the first match in table order is returned.
        if (StrCmpI(file.szMeshFileName, h->szFileName) != 0) continue;
        for (DWORD s = 0; s < file.dwNumSockets; ++s)
            if (StrCmpI(file.Sockets[s].szName, socketName) == 0) return &file.Sockets[s];
    }
    return nullptr;
}

bool EMeshSocketsMgr::GetSocketWorldPosition(HOBJECT h, const char* socketName, D3DXVECTOR3* out) {
    if (!out) return false;
    const strMeshSocket* socket = FindSocket(h, socketName);
    if (!socket) return false;
    D3DXMATRIX world;
    static_cast<const EMesh*>(h->Object)->GetWorldMatrix(&world);
    // The point is transformed with w = 1, so the translation of the world matrix applies as well
    // as its rotation and scale.
    D3DXVec3TransformCoord(out, &socket->vPosition, &world);
    return true;
}

bool EMeshSocketsMgr::GetSocketVector(HOBJECT h, const char* socketName, D3DXVECTOR3* out) {
    if (!out) return false;
    const strMeshSocket* socket = FindSocket(h, socketName);
    if (!socket) {
        // Reports a missing socket only for a real mesh object and a non-empty name; other failed
        // requests return false silently.
        if (socketName && socketName[0] && h && h->dwType == OT_MESH && h->Object)
            Console.Printf("ERROR in EMeshSocketsMgr::GetSocketVector(): socketu <%s> nie znalazlem!", socketName);
        return false;
    }
    *out = socket->vPosition;
    return true;
}

bool EMeshSocketsMgr::SetRagDollSocketVector(HOBJECT h, const char* socketName, const D3DXVECTOR3* position) {
    if (!position) return false;
    strMeshSocket* socket = FindSocket(h, socketName);
    if (!socket) {
        if (socketName && h && h->dwType == OT_MESH && h->Object)
            Console.Printf("ERROR in EMeshSocketsMgr::SetRagDollSocketVector(): socketu <%s> nie znalazlem!",
                           socketName);
        return false;
    }
    socket->vPosition = *position;
    return true;
}
