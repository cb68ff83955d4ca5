/*
 * Turns a mesh name into the inertia tensor of a body of mass 1, its inverse, and the maps between
 * the mesh's vertices and a list without duplicates. A lookup scans the table in memory; on a miss
 * a temporary engine object is made, sampled on a grid and saved as text, and the new file is read
 * back into the table, so computed and cached results reach the caller by the same path. The first
 * m_iNumFiles slots are valid and own their two maps. Entries stay in place until Release, so
 * pointers to them may be held until then.
 */
#include "physics/RigidBodyParametersMgr.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/Console.h"
#include "app/Debug.h"
#include "app/Geometry.h"
#include "app/Helpers.h"
#include "engine/Engine.h"
#include "physics/RigidBodyMeshGeometry.h"
#include "platform/win/paths.h"

ERigidBodyParametersMgr RigidBodyParametersMgr;

namespace {

// A word without digits gives 0, and a number too long for 64 bits gives the type's limit, which
// the callers' range checks then refuse or clamp.
long long ParseInt(const char* word) {
    return std::strtoll(word, nullptr, 10);
}

// Starts as the identity so that an index no line of the file mentions maps to itself. A count of
// 0 still allocates one element, so a non-null map means that a count line was read.
DWORD* NewIdentityMap(DWORD count, const char* tag) {
    DWORD* map = new DWORD[count > 0 ? count : 1];
    for (DWORD i = 0; i < count; ++i) map[i] = i;
    Debug.AddAllocation(tag);
    return map;
}

// The tag must be the one the map was allocated under, or the debug counts drift apart. Setting
// the pointer to null makes a second call do nothing.
void FreeMap(DWORD*& map, const char* tag) {
    if (!map) return;
    delete[] map;
    map = nullptr;
    Debug.RemoveAllocation(tag);
}

// A vertex count line: false for a count the file cannot mean; a repeat frees the old map.
bool ReadCount(const char* line, DWORD* count, DWORD** map, const char* tag) {
    const long long value = ParseInt(GetWord(line, 1));
    if (value < 0 || value > MAX_INERTIA_FILE_VERTICES) return false;
    // The old map goes only after the new count has passed, so a refused line leaves the entry's
    // map and count in agreement.
    FreeMap(*map, tag);
    *count = static_cast<DWORD>(value);
    *map = NewIdentityMap(*count, tag);
    return true;
}

// A row number outside 0 to 2 is clamped, not refused: "ibody_row 7 ..." lands in row 2. Missing
// or unreadable numbers become 0.
void ReadRow(const char* line, double rows[3][3]) {
    long long row = ParseInt(GetWord(line, 1));
    row = row < 0 ? 0 : row > 2 ? 2 : row;
    for (int c = 0; c < 3; ++c) rows[row][c] = std::strtod(GetWord(line, 2 + c), nullptr);
}

// Both count lines must come before the map lines: with no map, or with the other count still 0,
// the pair is dropped. With 24 old and 8 new vertices, an old-to-new pair "23 7" is stored and "24
// 0" or "3 8" is ignored.
void ReadMapLine(const char* line, DWORD* map, DWORD countA, DWORD countB) {
    if (!map) return;
    const long long a = ParseInt(GetWord(line, 1)), b = ParseInt(GetWord(line, 2));
    if (a >= 0 && b >= 0 && a < countA && b < countB) map[a] = static_cast<DWORD>(b);
}

void ToDouble(const D3DXVECTOR3& v, double out[3]) {
    out[0] = v.x;
    out[1] = v.y;
    out[2] = v.z;
}

// The inside test of the inertia grid: a point is inside when a ray from it along +x,
// twice the mesh's diagonal long, crosses an odd number of faces. The faces are prepared
// once, and each row of the grid (one y and z) tests only those whose extent reaches it,
// with a margin far above the test's rounding: the same crossings as testing every face.
class InertiaGridRays {
public:
    InertiaGridRays(const strMeshGeometry& mesh, double diagonal)
        : m_Diagonal(diagonal), m_Margin(1e-3 * diagonal) {
        for (DWORD f = 0; f < mesh.NumFaces(); ++f) {
            double corner[3][3];
            for (int c = 0; c < 3; ++c) ToDouble(mesh.vertices[mesh.indices[f * 3 + c]], corner[c]);
            Face face;
            PrepareSegmentTriangleD(corner[0], corner[1], corner[2], &face.triangle);
            if (face.triangle.bDegenerate) continue; // never crossed
            for (int a = 0; a < 3; ++a) {
                face.lo[a] = std::min({corner[0][a], corner[1][a], corner[2][a]});
                face.hi[a] = std::max({corner[0][a], corner[1][a], corner[2][a]});
            }
            m_Faces.push_back(face);
        }
    }

    // Picks the faces for the following IsInside calls, which must all use this y and z. m_Row
    // points into m_Faces; that works because only the constructor adds faces, so the vector does
    // not move afterwards.
    void StartRow(double y, double z) {
        m_Row.clear();
        for (const Face& face : m_Faces)
            if (y >= face.lo[1] - m_Margin && y <= face.hi[1] + m_Margin && z >= face.lo[2] - m_Margin &&
                z <= face.hi[2] + m_Margin)
                m_Row.push_back(&face);
    }

    // p lies on the current row.
    bool IsInside(const double p[3]) const {
        const double end[3] = {p[0] + 2.0 * m_Diagonal, p[1], p[2]};
        int crossings = 0;
        for (const Face* face : m_Row) {
            if (face->hi[0] < p[0] - m_Margin) continue; // wholly behind the ray's start
            double point[3], t;
            if (IntersectSegmentTriangleD(p, end, face->triangle, point, &t)) ++crossings;
        }
        // A ray that starts outside a closed mesh enters and leaves it, so its crossings come in
        // pairs; one that starts inside has an unpaired exit. Two crossings mean outside, one or
        // three mean inside.
        return crossings % 2 == 1;
    }

private:
    struct Face {
        SegmentTriangleD triangle;
        double lo[3], hi[3];
    };
    double m_Diagonal, m_Margin;
    std::vector<Face> m_Faces;
    std::vector<const Face*> m_Row;
};

// The sample points of the inertia sum: 40 steps across the mesh's box widened by 0.1 on
// each side, two more samples an axis (42 with the usual rounding).
struct InertiaGrid {
    // For a side from -1 to 1 the start is -1.1, the extent 2.2 and the step 0.055. The 42nd
    // sample then lies at -1.1 + 41 * 0.055 = 1.155, past the widened box.
    InertiaGrid(const double lo[3], const double hi[3]) {
        for (int a = 0; a < 3; ++a) {
            start[a] = lo[a] - 0.1;
            const double extent = hi[a] - lo[a] + 0.2;
            step[a] = extent / 40.0;
            // The quotient is 40 up to rounding, and the cast cuts it down, so a value just below
            // 40 gives one sample fewer. Loops must therefore use samples[], not a fixed 42.
            samples[a] = static_cast<int>(extent / step[a]) + 2;
        }
    }
    // Worked out from the indices instead of by repeated adding, so the pass that classifies a
    // point and the pass that sums it see exactly the same coordinates.
    std::array<double, 3> Point(int i, int j, int k) const {
        return {start[0] + i * step[0], start[1] + j * step[1], start[2] + k * step[2]};
    }
    // Cells stored row by row along x.
    size_t Cell(int i, int j, int k) const {
        // With 42 samples an axis, the point i=1, j=2, k=3 is cell (2 * 42 + 3) * 42 + 1 = 3655.
        // Neighbours along x are adjacent, which matches the innermost loop of InsideCells.
        return (size_t(j) * size_t(samples[2]) + size_t(k)) * size_t(samples[0]) + size_t(i);
    }
    size_t Cells() const { return size_t(samples[0]) * size_t(samples[1]) * size_t(samples[2]); }

    double start[3], step[3];
    int samples[3];
};

// Which grid points lie inside the mesh, classified a row along x at a time.
std::vector<char> InsideCells(const strMeshGeometry& mesh, const InertiaGrid& grid, double diagonal) {
    std::vector<char> inside(grid.Cells());
    InertiaGridRays rays(mesh, diagonal);
    for (int j = 0; j < grid.samples[1]; ++j)
        for (int k = 0; k < grid.samples[2]; ++k) {
            const std::array<double, 3> rowStart = grid.Point(0, j, k);
            // One selection of faces serves the whole row, since y and z do not depend on i. It
            // has to run before the row's first IsInside.
            rays.StartRow(rowStart[1], rowStart[2]);
            for (int i = 0; i < grid.samples[0]; ++i)
                inside[grid.Cell(i, j, k)] = rays.IsInside(grid.Point(i, j, k).data());
        }
    return inside;
}

} // namespace

// The zeroed entries have null maps, so ClearEntry can run on a slot that was never loaded.
ERigidBodyParametersMgr::ERigidBodyParametersMgr() : m_iNumFiles(0), m_Entries{} {}

// The maps are freed before the reset, which would otherwise overwrite the last pointers to them.
void ERigidBodyParametersMgr::ClearEntry(strRigidBodyParameters* entry) {
    FreeMap(entry->pMapOldToNew, "map_old_to_new");
    FreeMap(entry->pMapNewToOld, "map_new_to_old");
    *entry = {};
}

void ERigidBodyParametersMgr::Release() {
    for (strRigidBodyParameters& entry : m_Entries) ClearEntry(&entry);
    m_iNumFiles = 0;
}

void ERigidBodyParametersMgr::Init() {
    // Only the last folder is made: without "!opt" nothing is cached, as for prepared meshes.
    if (!qvplat::DirectoryExists(FOLDER)) {
        CreateDirectoryA(FOLDER, nullptr);
        return;
    }
    const std::string pattern = std::string(FOLDER) + "\\*.*";
    for (const qvplat::DirEntry& entry : qvplat::ListDirectory(pattern.c_str())) {
        if (entry.isDirectory) continue;
        // LoadFile refuses a full table too; stopping here gives one message instead of one for
        // each remaining file.
        if (m_iNumFiles >= MAX_FILES_WITH_PARAMETERS) {
            Console.Print("ERROR in RigidBodyParametersMgr: Init(): MAX_FILES_WITH_PARAMETERS exceeded!");
            break;
        }
        const std::string path = std::string(FOLDER) + "\\" + entry.name;
        if (!LoadFile(path.c_str())) Console.Printf("\nProblem with Inertia Tensor file: %s", path.c_str());
    }
}

// Applies one line to the entry. Only a count that ReadCount refuses makes the file invalid; blank
// lines and unknown keywords are skipped and count as success.
bool ERigidBodyParametersMgr::ApplyLine(strRigidBodyParameters* entry, const char* line) {
    if (IsKeyword(line, "mesh_filename"))
        CopyStr(entry->szMeshFilename, sizeof entry->szMeshFilename, GetWord(line, 1));
    else if (IsKeyword(line, "ibody_row"))
        ReadRow(line, entry->Ibody);
    else if (IsKeyword(line, "ibodyinv_row"))
        ReadRow(line, entry->Ibodyinv);
    else if (IsKeyword(line, "num_old_vertices"))
        return ReadCount(line, &entry->iNumOldVertices, &entry->pMapOldToNew, "map_old_to_new");
    else if (IsKeyword(line, "num_new_vertices"))
        return ReadCount(line, &entry->iNumNewVertices, &entry->pMapNewToOld, "map_new_to_old");
    else if (IsKeyword(line, "map_new_vertices_to_old"))
        ReadMapLine(line, entry->pMapNewToOld, entry->iNumNewVertices, entry->iNumOldVertices);
    else if (IsKeyword(line, "map_old_vertices_to_new"))
        ReadMapLine(line, entry->pMapOldToNew, entry->iNumOldVertices, entry->iNumNewVertices);
    return true;
}

// Fills the slot just past the valid ones and counts it at the very end. A file that fails halfway
// is cleared again and m_iNumFiles stays as it was, so lookups do not see a partly read entry.
bool ERigidBodyParametersMgr::LoadFile(const char* path) {
    if (m_iNumFiles >= MAX_FILES_WITH_PARAMETERS) {
        Console.Print("ERROR in RigidBodyParametersMgr: LoadFile(): MAX_FILES_WITH_PARAMETERS exceeded!");
        return false;
    }
    FILE* file = qvplat::FileOpen(path, "rt");
    if (!file) return false;
    strRigidBodyParameters* entry = &m_Entries[m_iNumFiles];
    ClearEntry(entry);
    std::vector<char> line(LINE_CHARS + 1);
    bool valid = true;
    while (valid && ReadLine(file, line.data(), LINE_CHARS)) valid = ApplyLine(entry, line.data());
    std::fclose(file);
    if (!valid) {
        ClearEntry(entry);
        return false;
    }
    ++m_iNumFiles;
    return true;
}

// "prefabs\special\rigidbody_box.x" gives the file "prefabs_special_rigidbody_box.txt". Names that
// differ only in separators or extension share a file, so a match is decided by the mesh_filename
// line inside it, not by the file's name.
void ERigidBodyParametersMgr::CacheFileName(const char* meshFileName, char* out, size_t size) {
    std::string name = meshFileName ? meshFileName : "";
    const size_t lastSeparator = name.find_last_of("\\/");
    const size_t dot = name.rfind('.');
    // A dot counts as an extension only after the last separator: "a.b\c" keeps its dot and
    // becomes "a.b_c".
    if (dot != std::string::npos && (lastSeparator == std::string::npos || dot > lastSeparator)) name.resize(dot);
    for (char& c : name)
        if (c == '\\' || c == '/') c = '_';
    std::snprintf(out, size, "%s\\%s.txt", FOLDER, name.c_str());
}

// The first pass searches memory; on a miss the tensor is computed, saved and loaded, and the
// second pass searches again. The result of LoadFile is not needed, as the second search shows
// whether an entry with this name arrived. A miss can therefore be slow and briefly creates an
// engine object. out may be null when only the existence matters.
bool ERigidBodyParametersMgr::FindParameters(const char* meshFileName, strRigidBodyParameters** out) {
    if (out) *out = nullptr;
    if (!meshFileName) return false;
    for (int pass = 0; pass < 2; ++pass) {
        for (DWORD i = 0; i < m_iNumFiles; ++i) {
            if (StrCmpI(m_Entries[i].szMeshFilename, meshFileName) != 0) continue;
            if (out) *out = &m_Entries[i];
            return true;
        }
        if (pass == 1) break;
        ComputeAndSaveInertiaTensor(meshFileName);
        char path[512];
        CacheFileName(meshFileName, path, sizeof path);
        LoadFile(path);
    }
    return false;
}

// Either output may be null. The tensors are for mass 1: the caller multiplies the first by the
// body's mass and divides the second by it.
bool ERigidBodyParametersMgr::GetInertia(const char* meshFileName, double ibody[3][3], double ibodyinv[3][3]) {
    strRigidBodyParameters* entry = nullptr;
    if (!FindParameters(meshFileName, &entry)) return false;
    if (ibody) std::memcpy(ibody, entry->Ibody, sizeof entry->Ibody);
    if (ibodyinv) std::memcpy(ibodyinv, entry->Ibodyinv, sizeof entry->Ibodyinv);
    return true;
}

void ERigidBodyParametersMgr::ComputeAndSaveInertiaTensor(const char* meshFileName) {
    EObjectDesc desc;
    desc.dwType = OT_MESH;
    desc.dwFlags = 12;
    CopyStr(desc.szFileName, sizeof desc.szFileName, meshFileName);
    HOBJECT h = Engine.AddObject(&desc);
    if (!h) {
        Console.Printf("ERROR in ComputeAndSaveInertiaTensor(): mesh creation failed: %s", meshFileName);
        return;
    }
    EEngine::SetObjectFlags(h, 12, 0xFFFFFFFF);
    const D3DXVECTOR3 origin(0, 0, 0), unit(1, 1, 1);
    const ERotation identity(0.0f, 0.0f, 0.0f);
    // ComputeInertiaTensor takes vertices as they come and measures from the origin, so the object
    // must stand there unturned and at scale 1. The tensor is thus about the model's own origin.
    EEngine::SetObjectPositionRotation(h, &origin, &identity, false);
    EEngine::SetObjectScale(h, &unit);
    SaveFile(h);
    Engine.DeleteObject(h);
}

void ERigidBodyParametersMgr::SaveFile(HOBJECT h) {
    strMeshGeometry mesh;
    if (!GetMeshGeometry(h, &mesh)) return;
    double ibody[3][3], ibodyinv[3][3];
    ComputeInertiaTensor(h, ibody);
    // When no tensor could be computed ibody is all zeros; Inverse3x3 then fills its output with
    // zeros as well, and the file is still written with both.
    Inverse3x3(ibodyinv, ibody);
    char path[512];
    CacheFileName(h->szFileName, path, sizeof path);
    if (!qvplat::DirectoryExists(FOLDER)) CreateDirectoryA(FOLDER, nullptr);
    // Written aside and renamed into place, so a reader never sees half a file.
    const std::string temporary = std::string(path) + ".tmp";
    FILE* file = qvplat::FileOpen(temporary.c_str(), "w");
    if (!file) return;
    std::fprintf(file, "mesh_filename %s\n \n", h->szFileName);
    for (int r = 0; r < 3; ++r)
        std::fprintf(file, "ibody_row %d %0.12lf %0.12lf %0.12lf\n", r, ibody[r][0], ibody[r][1], ibody[r][2]);
    std::fprintf(file, " \n");
    for (int r = 0; r < 3; ++r)
        std::fprintf(file, "ibodyinv_row %d %0.12lf %0.12lf %0.12lf\n", r, ibodyinv[r][0], ibodyinv[r][1],
                     ibodyinv[r][2]);
    std::fprintf(file, " \n");
    WriteVertexMaps(file, mesh);
    // Output is buffered, so a full disk may show up only at the close. Both the stream's error
    // flag and the result of fclose must be good before the new file replaces the old one.
    const bool written = !std::ferror(file);
    if (std::fclose(file) == 0 && written)
        MoveFileExA(temporary.c_str(), path, MOVEFILE_REPLACE_EXISTING);
    else
        DeleteFileA(temporary.c_str());
}

// Averages the point inertia over the samples that lie inside, which gives the tensor for mass 1.
// In a cube from -1 to 1 the mean of y * y and of z * z is near 1/3, so each diagonal value comes
// out near 2/3.
void ERigidBodyParametersMgr::ComputeInertiaTensor(HOBJECT h, double I[3][3]) {
    std::memset(I, 0, sizeof(double) * 9);
    strMeshGeometry mesh;
    if (!GetMeshGeometry(h, &mesh) || mesh.vertices.empty()) return;
    // The object stands at the origin unturned and unscaled: model space is world space.
    double lo[3], hi[3];
    ToDouble(mesh.vertices[0], lo);
    ToDouble(mesh.vertices[0], hi);
    for (const D3DXVECTOR3& v : mesh.vertices) {
        const double p[3] = {v.x, v.y, v.z};
        for (int a = 0; a < 3; ++a) {
            lo[a] = std::min(lo[a], p[a]);
            hi[a] = std::max(hi[a], p[a]);
        }
    }
    // A mesh without thickness on some axis encloses no volume; the tensor stays zero.
    for (int a = 0; a < 3; ++a)
        if (!(hi[a] > lo[a])) return;
    const double diagonal =
        std::sqrt((hi[0] - lo[0]) * (hi[0] - lo[0]) + (hi[1] - lo[1]) * (hi[1] - lo[1]) +
                  (hi[2] - lo[2]) * (hi[2] - lo[2]));
    const InertiaGrid grid(lo, hi);
    const std::vector<char> inside = InsideCells(mesh, grid, diagonal);
    // Summed in the grid's order, x slowest, whatever order the cells were classified in.
    long count = 0;
    // Floating-point sums depend on the order of the terms, so changing the nesting here would
    // change the last digits written to the file.
    for (int i = 0; i < grid.samples[0]; ++i)
        for (int j = 0; j < grid.samples[1]; ++j)
            for (int k = 0; k < grid.samples[2]; ++k) {
                if (!inside[grid.Cell(i, j, k)]) continue;
                ++count;
                const std::array<double, 3> p = grid.Point(i, j, k);
                const double x = p[0], y = p[1], z = p[2];
                I[0][0] += y * y + z * z;
                I[1][1] += x * x + z * z;
                I[2][2] += x * x + y * y;
                I[0][1] -= x * y;
                I[1][0] -= x * y;
                I[0][2] -= x * z;
                I[2][0] -= x * z;
                I[1][2] -= y * z;
                I[2][1] -= y * z;
            }
    // An open mesh, or one thinner than the grid's step, may catch no sample; the zero tensor is
    // kept and the division by zero avoided.
    if (count == 0) return;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) I[r][c] /= static_cast<double>(count);
}

// Writes the welded vertex list. For vertices at A, B, A the new list is {0, 1} and the old-to-new
// map {0, 1, 0}. Each vertex is compared with all the new ones so far, so the cost grows with the
// square of the count for meshes with few duplicates.
void ERigidBodyParametersMgr::WriteVertexMaps(FILE* file, const strMeshGeometry& mesh) {
    const DWORD numOld = static_cast<DWORD>(mesh.vertices.size());
    std::vector<DWORD> map(numOld), newVertices; // old to new; new to first old
    Debug.AddAllocation("Map");
    Debug.AddAllocation("NewVertices");
    for (DWORD i = 0; i < numOld; ++i) {
        const D3DXVECTOR3& v = mesh.vertices[i];
        // The list's size stands for "not found". If the vertex is then appended, that same number
        // is its index, so map[i] is right in both cases.
        DWORD found = static_cast<DWORD>(newVertices.size());
        for (DWORD n = 0; n < newVertices.size() && found == newVertices.size(); ++n) {
            const D3DXVECTOR3& w = mesh.vertices[newVertices[n]];
            const double dx = double(v.x) - w.x, dy = double(v.y) - w.y, dz = double(v.z) - w.z;
            if (std::sqrt(dx * dx + dy * dy + dz * dz) < 1e-8) found = n;
        }
        if (found == newVertices.size()) newVertices.push_back(i);
        map[i] = found;
    }
    // The counts are written before the maps because the reader drops map lines until it knows
    // both.
    std::fprintf(file, "num_old_vertices %d\n", static_cast<int>(numOld));
    std::fprintf(file, "num_new_vertices %d\n \n", static_cast<int>(newVertices.size()));
    for (DWORD n = 0; n < newVertices.size(); ++n)
        std::fprintf(file, "map_new_vertices_to_old %d %d\n", static_cast<int>(n), static_cast<int>(newVertices[n]));
    std::fprintf(file, " \n");
    for (DWORD i = 0; i < numOld; ++i)
        std::fprintf(file, "map_old_vertices_to_new %d %d\n", static_cast<int>(i), static_cast<int>(map[i]));
    std::fprintf(file, " \n \n");
    Debug.RemoveAllocation("NewVertices");
    Debug.RemoveAllocation("Map");
}

// For r=0, c=1 the rows left are 1 and 2 and the columns 0 and 2, giving M[1][0] * M[2][2] -
// M[1][2] * M[2][0], negated because r + c is odd. Indices above 2 are taken as 2.
double ERigidBodyParametersMgr::Cofactor(const double M[3][3], int r, int c) {
    int rows[2], cols[2], nr = 0, nc = 0;
    r = r > 2 ? 2 : r;
    c = c > 2 ? 2 : c;
    for (int i = 0; i < 3; ++i) {
        if (i != r) rows[nr++] = i;
        if (i != c) cols[nc++] = i;
    }
    const double minor = M[rows[0]][cols[0]] * M[rows[1]][cols[1]] - M[rows[0]][cols[1]] * M[rows[1]][cols[0]];
    return ((r + c) % 2 == 0) ? minor : -minor;
}

double ERigidBodyParametersMgr::Determinant(const double M[3][3]) {
    return M[0][0] * Cofactor(M, 0, 0) + M[0][1] * Cofactor(M, 0, 1) + M[0][2] * Cofactor(M, 0, 2);
}

// Divides the transposed cofactors by the determinant. Only a determinant of exactly zero counts
// as singular; out is then zeroed and false returned. out must not be M itself, since M is read
// while out is written.
bool ERigidBodyParametersMgr::Inverse3x3(double out[3][3], const double M[3][3]) {
    const double det = Determinant(M);
    if (det == 0.0) {
        std::memset(out, 0, sizeof(double) * 9);
        return false;
    }
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) out[c][r] = Cofactor(M, r, c) / det;
    return true;
}

// out must be neither a nor b: each element is stored while later ones still read the inputs.
void ERigidBodyParametersMgr::MatMul3x3(double out[3][3], const double a[3][3], const double b[3][3]) {
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            double sum = 0.0;
            for (int k = 0; k < 3; ++k) sum += a[i][k] * b[k][j];
            out[i][j] = sum;
        }
}
