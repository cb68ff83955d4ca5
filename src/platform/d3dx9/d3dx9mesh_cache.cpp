// The prepared-mesh cache file: "QVMC", version, stride, counts, then vertices, 16-bit
// indices, attribute ids, attribute ranges and materials, little-endian.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/d3dx9/d3dx9mesh.h"
#include "platform/win/paths.h"

namespace {

constexpr char kCacheMagic[4] = {'Q', 'V', 'M', 'C'};
// ReadCacheHeader accepts only this exact number, so raising it makes LoadMeshCache refuse files
// written before with D3DXERR_INVALIDDATA.
constexpr std::uint32_t kCacheVersion = 1;
// Magic, version, stride and the four counts.
constexpr std::size_t kCacheHeaderSize = 4 + 6 * sizeof(std::uint32_t);

class CacheWriter {
public:
    // Copies the value's raw bytes, padding included, so T must be trivially copyable and its
    // layout becomes part of the file format.
    template <typename T> void Put(const T& value) { Bytes(&value, sizeof value); }
    void Bytes(const void* data, std::size_t size) {
        const auto* p = static_cast<const std::uint8_t*>(data);
        bytes.insert(bytes.end(), p, p + size);
    }
    std::vector<std::uint8_t> bytes;
};

// Reads fixed-size values and arrays; any read past the end fails the whole file.
class CacheReader {
public:
    CacheReader(const std::vector<std::uint8_t>& bytes) : bytes_(bytes) {}
    template <typename T> bool Get(T& value) { return Bytes(&value, sizeof value); }
    // at_ never passes the end, so the subtraction cannot wrap, whereas at_ + size could with a
    // huge size. A failed read moves nothing and leaves out untouched.
    bool Bytes(void* out, std::size_t size) {
        if (size > bytes_.size() - at_) return false;
        // An empty vector may hand in a null pointer, which memcpy does not accept even for zero
        // bytes.
        if (size) std::memcpy(out, bytes_.data() + at_, size);
        at_ += size;
        return true;
    }
    bool AtEnd() const { return at_ == bytes_.size(); }

private:
    // Held by reference, so the vector must outlive the reader and keep its size. Its contents may
    // arrive later: ReadMeshCache makes the reader first and fills the tail afterwards.
    const std::vector<std::uint8_t>& bytes_;
    std::size_t at_ = 0;
};

struct CacheCounts {
    std::uint32_t stride = 0, vertices = 0, faces = 0, materials = 0, ranges = 0;
};

// The order of the reads is the file's order and must match the list of values in SaveMeshCache.
// The chain stops at the first failure and leaves the later counts unread.
bool ReadCacheHeader(CacheReader& in, CacheCounts& counts) {
    char magic[4];
    std::uint32_t version = 0;
    return in.Bytes(magic, 4) && std::memcmp(magic, kCacheMagic, 4) == 0 && in.Get(version) &&
           version == kCacheVersion && in.Get(counts.stride) && in.Get(counts.vertices) && in.Get(counts.faces) &&
           in.Get(counts.materials) && in.Get(counts.ranges);
}

bool ReadCacheMaterials(CacheReader& in, DWORD count, std::vector<D3DMATERIAL9>& values,
                        std::vector<std::string>& textures) {
    values.resize(count);
    textures.resize(count);
    for (DWORD i = 0; i < count; ++i) {
        std::uint16_t length = 0;
        if (!in.Get(values[i]) || !in.Get(length)) return false;
        textures[i].resize(length);
        // Names are stored without a terminator and later handed out as C strings, so a zero byte
        // inside one would silently shorten it.
        if (!in.Bytes(textures[i].data(), length) || textures[i].find('\0') != std::string::npos) return false;
    }
    return true;
}

// Compares each count with what is left after the start instead of adding the two, which could
// wrap at 32 bits. With 10 faces, a range starting at 8 may hold 2 faces; 3 is refused.
bool CacheRangesFit(const std::vector<D3DXATTRIBUTERANGE>& ranges, const CacheCounts& counts) {
    for (const D3DXATTRIBUTERANGE& r : ranges)
        if (r.FaceStart > counts.faces || r.FaceCount > counts.faces - r.FaceStart ||
            r.VertexStart > counts.vertices || r.VertexCount > counts.vertices - r.VertexStart)
            return false;
    return true;
}

// The header and the sizes of the file's parts; false when the counts cannot fit the
// file's length.
struct CacheLayout {
    CacheCounts counts;
    std::uint64_t vertexBytes = 0, indexBytes = 0, attributeBytes = 0, tailBytes = 0; // tail: ranges, materials
};

// On success the file position is left just past the header, where ReadMeshCache goes on reading.
bool ReadCacheLayout(FILE* file, CacheLayout& layout) {
    if (std::fseek(file, 0, SEEK_END) != 0) return false;
    const long fileSize = std::ftell(file);
    std::rewind(file);
    std::vector<std::uint8_t> header(kCacheHeaderSize);
    // ftell returns -1 on failure; the signed comparison turns that into a refusal, where an
    // unsigned one would see a huge size.
    if (fileSize < long(kCacheHeaderSize) || std::fread(header.data(), 1, header.size(), file) != header.size())
        return false;
    CacheReader reader(header);
    CacheCounts& counts = layout.counts;
    // Indices are 16 bits wide, which bounds the vertex count, and a table with more ranges than
    // faces is refused before anything is sized from it.
    if (!ReadCacheHeader(reader, counts) || counts.vertices > 0xFFFF || counts.ranges > counts.faces) return false;
    layout.vertexBytes = std::uint64_t(counts.vertices) * counts.stride;
    layout.indexBytes = std::uint64_t(counts.faces) * 3 * sizeof(WORD);
    layout.attributeBytes = std::uint64_t(counts.faces) * sizeof(DWORD);
    const std::uint64_t arrays = kCacheHeaderSize + layout.vertexBytes + layout.indexBytes + layout.attributeBytes;
    const std::uint64_t rangeBytes = std::uint64_t(counts.ranges) * sizeof(D3DXATTRIBUTERANGE);
    // The first test makes sure the subtraction in the second cannot go below zero. A material
    // takes at least its D3DMATERIAL9 and a 2-byte name length, 70 bytes together, so 150 bytes
    // left allow two materials at most.
    if (arrays + rangeBytes > std::uint64_t(fileSize) ||
        counts.materials > (std::uint64_t(fileSize) - arrays - rangeBytes) / (sizeof(D3DMATERIAL9) + 2))
        return false;
    layout.tailBytes = std::uint64_t(fileSize) - arrays;
    return true;
}

// The arrays are read straight into the mesh's own buffers; the tail through a reader
// that must end exactly where the file does.
HRESULT ReadMeshCache(FILE* file, const D3DVERTEXELEMENT9* decl, IDirect3DDevice9* device, ID3DXBuffer** materials,
                      DWORD* numMaterials, ID3DXMesh** mesh) {
    CacheLayout layout;
    if (!ReadCacheLayout(file, layout)) return D3DXERR_INVALIDDATA;
    const CacheCounts& counts = layout.counts;
    ID3DXMesh* made = nullptr;
    if (FAILED(ID3DXMesh::Create(counts.faces, counts.vertices, D3DXMESH_MANAGED, decl, device, &made)))
        return D3DERR_INVALIDCALL;
    void* vertices = nullptr;
    WORD* indices = nullptr;
    DWORD* attributes = nullptr;
    made->LockVertexBuffer(0, &vertices);
    made->LockIndexBuffer(0, reinterpret_cast<void**>(&indices));
    made->LockAttributeBuffer(0, &attributes);
    std::vector<std::uint8_t> tail(layout.tailBytes);
    CacheReader in(tail);
    std::vector<D3DXATTRIBUTERANGE> ranges(counts.ranges);
    std::vector<D3DMATERIAL9> values;
    std::vector<std::string> textures;
    // The stride test must come first: the mesh's vertex buffer was sized from decl, so a larger
    // stride in the file would make fread write past its end. The reads then follow the file's
    // order, and the reader starts on the tail only once it is filled.
    bool ok = counts.stride == made->GetNumBytesPerVertex() &&
              std::fread(vertices, 1, layout.vertexBytes, file) == layout.vertexBytes &&
              std::fread(indices, 1, layout.indexBytes, file) == layout.indexBytes &&
              std::fread(attributes, 1, layout.attributeBytes, file) == layout.attributeBytes &&
              std::fread(tail.data(), 1, tail.size(), file) == tail.size() &&
              in.Bytes(ranges.data(), ranges.size() * sizeof(D3DXATTRIBUTERANGE)) &&
              ReadCacheMaterials(in, counts.materials, values, textures) && in.AtEnd() &&
              CacheRangesFit(ranges, counts);
    for (DWORD i = 0; ok && i < counts.faces * 3; ++i) ok = indices[i] < counts.vertices;
    // Attribute ids index the materials, so a file with faces but no materials is refused here.
    for (DWORD f = 0; ok && f < counts.faces; ++f) ok = attributes[f] < counts.materials;
    if (!ok) {
        made->Release();
        return D3DXERR_INVALIDDATA;
    }
    made->SetAttributeTable(ranges.data(), DWORD(ranges.size()));
    *mesh = made;
    *materials = qvplat::MakeMaterialBuffer(values, textures);
    *numMaterials = counts.materials;
    return D3D_OK;
}

} // namespace

namespace qvplat {

bool SaveMeshCache(const char* fileName, ID3DXMesh* mesh, const D3DXMATERIAL* materials, DWORD numMaterials) {
    if (!fileName || !mesh || (numMaterials && !materials)) return false;
    CacheWriter out;
    DWORD ranges = 0;
    // The first call, given no array, reports the number of ranges; the second fills the table
    // sized from it.
    mesh->GetAttributeTable(nullptr, &ranges);
    std::vector<D3DXATTRIBUTERANGE> table(ranges);
    mesh->GetAttributeTable(table.data(), &ranges);
    out.bytes.reserve(kCacheHeaderSize + std::size_t(mesh->GetNumVertices()) * mesh->GetNumBytesPerVertex() +
                      std::size_t(mesh->GetNumFaces()) * (3 * sizeof(WORD) + sizeof(DWORD)) +
                      table.size() * sizeof(D3DXATTRIBUTERANGE) + numMaterials * (sizeof(D3DMATERIAL9) + 2));
    out.Bytes(kCacheMagic, 4);
    out.Put(kCacheVersion);
    for (std::uint32_t value :
         {mesh->GetNumBytesPerVertex(), mesh->GetNumVertices(), mesh->GetNumFaces(), numMaterials, ranges})
        out.Put(value);
    void* data = nullptr;
    mesh->LockVertexBuffer(D3DLOCK_READONLY, &data);
    out.Bytes(data, std::size_t(mesh->GetNumVertices()) * mesh->GetNumBytesPerVertex());
    mesh->LockIndexBuffer(D3DLOCK_READONLY, &data);
    out.Bytes(data, std::size_t(mesh->GetNumFaces()) * 3 * sizeof(WORD));
    DWORD* attributes = nullptr;
    mesh->LockAttributeBuffer(D3DLOCK_READONLY, &attributes);
    out.Bytes(attributes, std::size_t(mesh->GetNumFaces()) * sizeof(DWORD));
    out.Bytes(table.data(), table.size() * sizeof(D3DXATTRIBUTERANGE));
    for (DWORD i = 0; i < numMaterials; ++i) {
        const char* texture = materials[i].pTextureFilename ? materials[i].pTextureFilename : "";
        const std::uint16_t length = std::uint16_t(std::min<std::size_t>(std::strlen(texture), 0xFFFF));
        out.Put(materials[i].MatD3D);
        out.Put(length);
        out.Bytes(texture, length);
    }
    // fileName is replaced only once the whole image is written and closed, so a failed write
    // leaves the earlier cache in place.
    const std::string temporary = std::string(fileName) + ".tmp";
    FILE* file = FileOpen(temporary.c_str(), "wb");
    if (!file) return false;
    const bool written = std::fwrite(out.bytes.data(), 1, out.bytes.size(), file) == out.bytes.size();
    // Buffered bytes may be written out only on close, so a failing fclose counts as a failed
    // write. It runs even after a short write, so the handle is released.
    const bool closed = std::fclose(file) == 0;
    if (written && closed && MoveFileExA(temporary.c_str(), fileName, MOVEFILE_REPLACE_EXISTING)) return true;
    DeleteFileA(temporary.c_str());
    return false;
}

// A null or missing file name gives D3DERR_NOTFOUND and damaged contents give D3DXERR_INVALIDDATA;
// the outputs are cleared before either can happen.
HRESULT LoadMeshCache(const char* fileName, const D3DVERTEXELEMENT9* decl, IDirect3DDevice9* device,
                      ID3DXBuffer** materials, DWORD* numMaterials, ID3DXMesh** mesh) {
    if (!mesh || !materials || !numMaterials) return D3DERR_INVALIDCALL;
    *mesh = nullptr;
    *materials = nullptr;
    *numMaterials = 0;
    FILE* file = fileName ? FileOpen(fileName, "rb") : nullptr;
    if (!file) return D3DERR_NOTFOUND;
    const HRESULT hr = ReadMeshCache(file, decl, device, materials, numMaterials, mesh);
    std::fclose(file);
    return hr;
}

} // namespace qvplat
