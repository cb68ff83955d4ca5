// The path file "<world>.pth": one item a line, the world's checksum first, then each
// graph with its nodes, their links by node number, and its cover markers.
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstdio>
#include <string>
#include <unordered_map>

#include "app/Console.h"
#include "app/Helpers.h"
#include "characters/PathMgr.h"
#include "engine/Engine.h"
#include "engine/CallLog.h"
#include "platform/win/paths.h"

namespace {

// Saves the graphs as text and rebuilds them, with pointers written as node numbers and turned
// back into pointers once all lines are read. HasValidPathFile compares the first line with the
// world file's byte sum; LoadPaths does not repeat that check and adds to whatever graphs are
// already in the list. The reader applies a keyword line to the current graph or to its newest
// node, so the order of lines in the file matters. As items are written from the head and inserted
// at the head on reading, a save and load reverses both lists.
constexpr int kPathLineChars = 256;
// One half covers reading the lines, the other linking the nodes, so a load into an empty list
// adds 100 in all.
constexpr DWORD kProgressPerHalf = 50;

// A whole number as the C library reads one, held at the int limits.
int PathWholeNumber(const char* text) {
    // Text without a leading number gives 0, and 3000000000 becomes 2147483647 instead of
    // wrapping.
    const long long v = std::strtoll(text, nullptr, 10);
    if (v > INT_MAX) return INT_MAX;
    if (v < INT_MIN) return INT_MIN;
    return int(v);
}

float PathFloat(const char* text) {
    return float(std::atof(text));
}

// The loading screen's share of one half of the reading: `perGraph` for each graph,
// the rest at the end.
struct PathProgress {
    DWORD perGraph = 0;
    DWORD rest = kProgressPerHalf;

    explicit PathProgress(DWORD graphs) {
        if (graphs == 0) return; // a file of the checksum alone
        // Three graphs give 16 each and a rest of 2; more than 50 graphs give 0 each and a rest of
        // 50.
        perGraph = kProgressPerHalf / graphs;
        rest = kProgressPerHalf - perGraph * graphs;
    }
};

DWORD CountGraphs(FILE* file) {
    char line[kPathLineChars + 1];
    DWORD graphs = 0;
    while (ReadLine(file, line, kPathLineChars))
        if (IsKeyword(line, "m_pPath")) ++graphs;
    std::rewind(file);
    return graphs;
}

// A graph's newest node is at its head, so this is the node of the latest "place" line; null until
// the graph has one.
strPlace* CurrentPlace(strPath* path) {
    return path ? path->pPlaces : nullptr;
}

// A "posx" ... "realposz" line into the node; false for another keyword.
bool ReadCoordinate(strPlace* place, const char* line) {
    static const struct {
        const char* keyword;
        float D3DXVECTOR3::*axis;
        bool real;
    } kCoordinates[] = {
        {"posx", &D3DXVECTOR3::x, false},    {"posy", &D3DXVECTOR3::y, false},
        {"posz", &D3DXVECTOR3::z, false},    {"realposx", &D3DXVECTOR3::x, true},
        {"realposy", &D3DXVECTOR3::y, true}, {"realposz", &D3DXVECTOR3::z, true},
    };
    for (const auto& c : kCoordinates) {
        if (!IsKeyword(line, c.keyword)) continue;
        if (!place) return true;
        D3DXVECTOR3* v = c.real ? &place->realpos : &place->pos;
        v->*c.axis = PathFloat(GetParam(line));
        return true;
    }
    return false;
}

// An "idx0" ... "idx7" line into the node; false for another keyword.
bool ReadNeighbourIndex(strPlace* place, const char* line) {
    for (int slot = 0; slot < PATH_SLOTS; ++slot) {
        const char keyword[] = {'i', 'd', 'x', char('0' + slot), 0};
        if (!IsKeyword(line, keyword)) continue;
        if (place) place->iNeighbourIndex[slot] = PathWholeNumber(GetParam(line));
        return true;
    }
    return false;
}

// The marker a "stick..." line names, or null for a number outside 0..127.
strStickMarker* MarkerOf(strPath* path, const char* line) {
    const int number = PathWholeNumber(GetWord(line, 1));
    if (number < 0 || number >= int(MAX_PATH_STICK_MARKERS)) return nullptr;
    return &path->StickMarkers[number];
}

void ReadStickLine(strPath* path, const char* line) {
    // The checksum line ends up here too: it matches no keyword and comes before the first graph.
    if (!path) return;
    if (IsKeyword(line, "stick_markers")) {
        const int count = PathWholeNumber(GetParam(line));
        // A negative count is ignored and one above the array size is cut, so 200 becomes 128; the
        // resolving and writing loops rely on this bound.
        if (count >= 0) path->dwNumPathSM = DWORD(count) < MAX_PATH_STICK_MARKERS ? DWORD(count) : MAX_PATH_STICK_MARKERS;
        return;
    }
    const bool name = IsKeyword(line, "stick"), left = IsKeyword(line, "stick_left"),
               right = IsKeyword(line, "stick_right");
    strStickMarker* marker = name || left || right ? MarkerOf(path, line) : nullptr;
    if (!marker) return;
    if (name)
        CopyStr(marker->szName, sizeof marker->szName, GetWord(line, 2));
    else
        (left ? marker->iLeft : marker->iRight) = PathWholeNumber(GetWord(line, 2));
}

bool WriteGraph(FILE* file, const strPath* path) {
    std::fprintf(file, "\nm_pPath %i %i %i\n", path->m_pPath[0], path->m_pPath[1], path->m_pPath[2]);
    std::fprintf(file, "CenterPos %f %f %f\n", double(path->CenterPos.x), double(path->CenterPos.y),
                 double(path->CenterPos.z));
    std::fprintf(file, "Radius %f\n", double(path->Radius));
    for (const strPlace* p = path->pPlaces; p; p = p->next) {
        std::fprintf(file, "\nplace %i\n", p->iPlace);
        std::fprintf(file, "posx %f\nposy %f\nposz %f\n", double(p->pos.x), double(p->pos.y), double(p->pos.z));
        std::fprintf(file, "realposx %f\nrealposy %f\nrealposz %f\n", double(p->realpos.x), double(p->realpos.y),
                     double(p->realpos.z));
        // An empty slot gets no line; the reader's preset of PATH_NO_NEIGHBOUR then stands for it.
        for (int slot = 0; slot < PATH_SLOTS; ++slot)
            if (p->pNeighbours[slot]) std::fprintf(file, "idx%i %i\n", slot, p->pNeighbours[slot]->iPlace);
    }
    if (path->dwNumPathSM) {
        std::fprintf(file, " \nstick_markers %i\n", int(path->dwNumPathSM));
        for (DWORD i = 0; i < path->dwNumPathSM; ++i) {
            const strStickMarker& m = path->StickMarkers[i];
            std::fprintf(file, "stick %i %s\n", int(i), m.szName);
            // An end without a node is left out, and the -1 set by AddPath remains when the file
            // is read.
            if (m.pLeft) std::fprintf(file, "stick_left %i %i\n", int(i), m.iLeft);
            if (m.pRight) std::fprintf(file, "stick_right %i %i\n", int(i), m.iRight);
        }
    }
    // The stream's error flag stays set after a failed write, so one test covers every print
    // above.
    return !std::ferror(file);
}

} // namespace

std::string CPathMgr::GetPathFileName() const {
    return std::string(Engine.szCurrentWorld) + ".pth";
}

int CPathMgr::WorldChecksum() {
    FILE* file = qvplat::FileOpen(Engine.szCurrentWorld, "rb");
    if (!file) return 0;
    // Unsigned, so that the sum wraps by rule; a sum from 2^31 on comes back negative and is
    // printed and compared as such. A file of the bytes 1, 2, 3 gives 6 + 255 = 261.
    std::uint32_t sum = 0;
    unsigned char block[4096];
    size_t read;
    while ((read = std::fread(block, 1, sizeof block, file)) > 0)
        for (size_t i = 0; i < read; ++i) sum += block[i];
    std::fclose(file);
    sum += 255; // the end-of-file marker the byte reader returns last
    return int(sum);
}

bool CPathMgr::HasValidPathFile() {
    NoteCall("CPathMgr::HasValidPathFile");
    FILE* file = qvplat::FileOpen(GetPathFileName().c_str(), "rt");
    if (!file) return false;
    char line[kPathLineChars + 1];
    const bool read = ReadLine(file, line, kPathLineChars);
    std::fclose(file);
    if (!read) return false;
    // strtoll sets errno on overflow but does not reset it, so a stale value would reject a good
    // file.
    errno = 0;
    const long long stored = std::strtoll(line, nullptr, 10);
    // Compared as a wide number: a stored 4294967551 does not pass for a sum of 255.
    return errno == 0 && stored == WorldChecksum();
}

void CPathMgr::LoadPaths() {
    NoteCall("CPathMgr::LoadPaths");
    if (!Engine.bWorldLoaded) return;
    FILE* file = qvplat::FileOpen(GetPathFileName().c_str(), "rt");
    if (!file) return;
    ReadPaths(file);
    std::fclose(file);
}

void CPathMgr::ReadPaths(FILE* file) {
    const DWORD graphs = CountGraphs(file);
    const PathProgress progress(graphs);
    strPath* path = nullptr;
    char line[kPathLineChars + 1];
    while (ReadLine(file, line, kPathLineChars)) {
        if (IsKeyword(line, "m_pPath")) {
            path = AddPath();
            for (int i = 0; i < 3; ++i) path->m_pPath[i] = PathWholeNumber(GetWord(line, i + 1));
            Console.AddLoadingProgress(progress.perGraph);
        } else if (IsKeyword(line, "CenterPos")) {
            if (path) ParseVector(GetParam(line), &path->CenterPos);
        } else if (IsKeyword(line, "Radius")) {
            if (path) path->Radius = PathFloat(GetParam(line));
        } else if (IsKeyword(line, "place")) {
            if (!path) continue;
            strPlace* place = NewPlace();
            // The file's number replaces the counter's, since the idx and stick lines refer to it.
            place->iPlace = PathWholeNumber(GetParam(line));
            // A new node's indexes are 0, which would link it to node 0 in every slot the file
            // leaves out.
            for (int& index : place->iNeighbourIndex) index = PATH_NO_NEIGHBOUR;
            // Inserted before its coordinates are read, as the following lines find it at the head
            // of the list.
            InsertPlace(path, place);
        } else if (!ReadCoordinate(CurrentPlace(path), line) && !ReadNeighbourIndex(CurrentPlace(path), line)) {
            ReadStickLine(path, line);
        }
    }
    Console.AddLoadingProgress(progress.rest);
    // Linking waits for the last line because a node may name a neighbour that stands further down
    // in the file.
    for (strPath* p = m_pPaths; p; p = p->next) {
        LinkNodes(p);
        ResolveStickMarkers(p);
        Console.AddLoadingProgress(progress.perGraph);
    }
    Console.AddLoadingProgress(progress.rest);
}

// Neighbour numbers become nodes through a map of the numbers the file gave its nodes;
// of two nodes with one number the one read first wins.
void CPathMgr::LinkNodes(strPath* path) {
    std::unordered_map<int, strPlace*> byNumber;
    // The list runs from the node read last to the one read first, so the earlier-read node
    // overwrites the entry.
    for (strPlace* p = path->pPlaces; p; p = p->next) byNumber[p->iPlace] = p;
    for (strPlace* p = path->pPlaces; p; p = p->next)
        for (int slot = 0; slot < PATH_SLOTS; ++slot) {
            const int index = p->iNeighbourIndex[slot];
            if (index == PATH_NO_NEIGHBOUR) continue;
            const auto found = byNumber.find(index);
            if (found != byNumber.end()) p->pNeighbours[slot] = found->second;
        }
}

void CPathMgr::ResolveStickMarkers(strPath* path) {
    char text[LOG_LINE_CHARS];
    for (DWORD i = 0; i < path->dwNumPathSM; ++i) {
        strStickMarker& m = path->StickMarkers[i];
        // Handles are not in the file, so the object is found again by name; a marker without one
        // is logged but stays in the array.
        m.hObject = Engine.FindObject(m.szName, false);
        if (!m.hObject) {
            std::snprintf(text, sizeof text, "Path marker %s doesn't exist! Recalculate paths!", m.szName);
            LogToFile(text, "!error.txt");
        }
        // -1 means no node was stored, which is no error. A number that is not found leaves the
        // pointer null, so the next save drops that end.
        if (m.iLeft != -1 && !(m.pLeft = FindNode(path, m.iLeft))) {
            std::snprintf(text, sizeof text, "Left path point no %i for marker %s doesn't exist! Recalculate paths!",
                          m.iLeft, m.szName);
            LogToFile(text, "!error.txt");
        }
        if (m.iRight != -1 && !(m.pRight = FindNode(path, m.iRight))) {
            std::snprintf(text, sizeof text, "Right path point no %i for marker %s doesn't exist! Recalculate paths!",
                          m.iRight, m.szName);
            LogToFile(text, "!error.txt");
        }
    }
}

// Written to "<name>.tmp" and renamed over the file only when every line was written.
// New graphs renumber their nodes, so the respawners' cache of node numbers goes.
void CPathMgr::SavePaths() {
    NoteCall("CPathMgr::SavePaths");
    if (!Engine.bWorldLoaded) return;
    const std::string name = GetPathFileName();
    const std::string temporary = name + ".tmp";
    FILE* file = qvplat::FileOpen(temporary.c_str(), "wt");
    if (!file) {
        LogToFile("Failed to save paths!", "!error.txt");
        return;
    }
    const bool written = WritePaths(file, WorldChecksum());
    // Closing writes out the buffered rest and can fail by itself; it also has to happen before
    // the rename or the deletion, whether the writing succeeded or not.
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed || !MoveFileExA(temporary.c_str(), name.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        DeleteFileA(temporary.c_str());
        LogToFile("Failed to save paths!", "!error.txt");
    }
    DeleteFileA((std::string(Engine.szCurrentWorld) + ".gen").c_str());
}

bool CPathMgr::WritePaths(FILE* file, int checksum) const {
    std::fprintf(file, "%i\n", checksum);
    for (const strPath* p = m_pPaths; p; p = p->next)
        if (!WriteGraph(file, p)) return false;
    return !std::ferror(file);
}
