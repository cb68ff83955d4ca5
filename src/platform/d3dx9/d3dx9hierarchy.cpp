/*
 * Turns a parsed .x document into a tree of frames and mesh containers, all allocated by the
 * caller's callbacks. The file entry point reads the bytes and passes them to the in-memory one,
 * which parses them and lets a builder walk the objects recursively. The builder always writes
 * through a pointer to the next empty link, so whatever exists so far hangs from the root. That is
 * what lets a failed load be undone by the same destroy function callers use on a finished tree.
 * Frame search and destruction walk the same child and sibling links.
 */
#include "platform/d3dx9/d3dx9hierarchy.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "platform/d3dx9/xfile.h"
#include "platform/win/paths.h"

namespace {

using qvplat::xfile::Document;
using qvplat::xfile::Object;

// Keeps only a reference to the document and bare pointers to the rest, without owning them, so
// all of it must outlive the builder.
class HierarchyBuilder {
public:
    HierarchyBuilder(const Document& document, const char* name, DWORD options, IDirect3DDevice9* device,
                     ID3DXAllocateHierarchy* allocator)
        : document_(document), name_(name), options_(options), device_(device), allocator_(allocator) {}

    // Top-level frames (and loose meshes, each in a nameless frame) as one sibling chain.
    HRESULT Build(D3DXFRAME** root) {
        // link is the address of the pointer that the next frame goes into: first the root, then
        // the last frame's pFrameSibling. Top-level Frame A, Mesh, Frame B thus become A, a
        // nameless frame, B in file order.
        D3DXFRAME** link = root;
        for (const Object& object : document_.objects) {
            if (object.type != "Frame" && object.type != "Mesh") continue;
            const HRESULT hr = object.type == "Frame" ? BuildFrame(object, link) : BuildLooseMesh(object, link);
            if (FAILED(hr)) return hr;
            if (*link) link = &(*link)->pFrameSibling;
        }
        // A document with neither frames nor meshes at top level counts as invalid, not as an
        // empty success.
        return *root ? D3D_OK : D3DXERR_INVALIDDATA;
    }

private:
    // Follows one step of reference. A name that is not found gives back the referring object
    // itself, so the result is always usable.
    const Object& Resolve(const Object& object) const {
        if (object.reference.empty()) return object;
        const Object* target = document_.FindNamed(object.reference);
        return target ? *target : object;
    }

    // The frame goes into *slot as soon as it exists, so a failure below it leaves a
    // tree that D3DXFrameDestroy frees whole.
    HRESULT BuildFrame(const Object& frame, D3DXFRAME** slot) {
        HRESULT hr = allocator_->CreateFrame(frame.name.empty() ? nullptr : frame.name.c_str(), slot);
        if (FAILED(hr)) return hr;
        // A callback may report success and still deliver no frame; the code below writes through
        // the pointer, so that is a failure too.
        if (!*slot) return E_FAIL;
        D3DXFRAME* made = *slot;
        D3DXFRAME** child = &made->pFrameFirstChild;
        D3DXMESHCONTAINER** container = &made->pMeshContainer;
        for (const Object& item : frame.children) {
            const Object& target = Resolve(item);
            if (target.type == "FrameTransformMatrix") {
                if (!ReadMatrix(target, made->TransformationMatrix)) return D3DXERR_INVALIDDATA;
            } else if (target.type == "Frame" && item.reference.empty()) {
                hr = BuildFrame(target, child);
                if (FAILED(hr)) return hr;
                if (*child) child = &(*child)->pFrameSibling;
            } else if (target.type == "Mesh") {
                hr = BuildContainer(target, container);
                if (FAILED(hr)) return hr;
                // Several meshes in one frame are chained in file order.
                if (*container) container = &(*container)->pNextMeshContainer;
            }
        }
        return D3D_OK;
    }

    HRESULT BuildLooseMesh(const Object& mesh, D3DXFRAME** slot) {
        HRESULT hr = allocator_->CreateFrame(nullptr, slot);
        if (FAILED(hr)) return hr;
        if (!*slot) return E_FAIL;
        return BuildContainer(mesh, &(*slot)->pMeshContainer);
    }

    static bool ReadMatrix(const Object& object, D3DXMATRIX& out) {
        // Fewer than 16 numbers fail the load, and any beyond 16 are ignored.
        if (object.numbers.size() < 16) return false;
        // The numbers fill the matrix row by row: number 7 lands in m[1][3].
        for (int i = 0; i < 16; ++i) out.m[i / 4][i % 4] = float(object.numbers[i]);
        return true;
    }

    // The mesh, materials and skin information are held here only for the duration of the call.
    // Once loading has succeeded, every later outcome runs through the releases at the end, so a
    // step added in between should set hr rather than return.
    HRESULT BuildContainer(const Object& meshObject, D3DXMESHCONTAINER** slot) {
        ID3DXMesh* mesh = nullptr;
        ID3DXBuffer* materials = nullptr;
        DWORD numMaterials = 0;
        std::vector<DWORD> sourceVertex;
        HRESULT hr = qvplat::LoadXMeshObject(document_, meshObject, name_, options_, device_, &materials,
                                             &numMaterials, &mesh, sourceVertex);
        if (FAILED(hr)) return hr;
        ID3DXSkinInfo* skin = nullptr;
        hr = ReadSkin(meshObject, mesh, sourceVertex, &skin);
        // Three entries per face, one for each edge.
        std::vector<DWORD> adjacency(std::size_t(mesh->GetNumFaces()) * 3);
        if (SUCCEEDED(hr)) hr = mesh->GenerateAdjacency(0.0f, adjacency.data());
        if (SUCCEEDED(hr)) {
            const D3DXMESHDATA data{D3DXMESHTYPE_MESH, mesh};
            const auto* materialArray = static_cast<const D3DXMATERIAL*>(materials->GetBufferPointer());
            hr = allocator_->CreateMeshContainer(meshObject.name.empty() ? nullptr : meshObject.name.c_str(), &data,
                                                 materialArray, nullptr, numMaterials, adjacency.data(), skin, slot);
        }
        if (skin) skin->Release();
        materials->Release();
        mesh->Release();
        return hr;
    }

    // The SkinWeights of a mesh: one bone each (frame name, vertex indices, weights,
    // offset matrix). Influences on a file vertex reach every vertex split from it.
    HRESULT ReadSkin(const Object& meshObject, ID3DXMesh* mesh, const std::vector<DWORD>& sourceVertex,
                     ID3DXSkinInfo** skin) {
        std::vector<const Object*> bones;
        for (const Object& child : meshObject.children)
            if (child.type == "SkinWeights") bones.push_back(&child);
        // *skin stays null here, and the container callback receives that null.
        if (bones.empty()) return D3D_OK;
        D3DVERTEXELEMENT9 decl[MAX_FVF_DECL_SIZE];
        mesh->GetDeclaration(decl);
        HRESULT hr = D3DXCreateSkinInfo(mesh->GetNumVertices(), decl, DWORD(bones.size()), skin);
        if (FAILED(hr)) return hr;
        // Inverts sourceVertex, which gives the file vertex behind each mesh vertex. For {0, 1, 1,
        // 2} the result is {{0}, {1, 2}, {3}}: file vertex 1 was split into mesh vertices 1 and 2.
        std::vector<std::vector<DWORD>> copiesOf;
        for (DWORD v = 0; v < sourceVertex.size(); ++v) {
            if (sourceVertex[v] >= copiesOf.size()) copiesOf.resize(sourceVertex[v] + 1);
            copiesOf[sourceVertex[v]].push_back(v);
        }
        for (DWORD b = 0; b < bones.size(); ++b) {
            hr = ReadBone(*bones[b], b, copiesOf, *skin);
            if (FAILED(hr)) return hr;
        }
        return D3D_OK;
    }

    // The numbers hold the count, then that many vertex indices, as many weights, and the 16
    // matrix values. With a count of 2, the indices are at 1 and 2, the weights at 3 and 4 and the
    // matrix at 5 to 20, so at least 21 numbers are needed.
    HRESULT ReadBone(const Object& weights, DWORD bone, const std::vector<std::vector<DWORD>>& copiesOf,
                     ID3DXSkinInfo* skin) const {
        const std::vector<double>& n = weights.numbers;
        if (weights.strings.empty() || n.empty()) return Fault("SkinWeights without bone name or count");
        const double count = n[0];
        // The test is done in double, before the conversion to an integer, so a huge count cannot
        // wrap round. The negated comparison also turns away NaN.
        if (!(count >= 0.0) || count != std::floor(count) || 1.0 + 2.0 * count + 16.0 > double(n.size()))
            return Fault("SkinWeights shorter than its count");
        const std::size_t influences = std::size_t(count);
        std::vector<DWORD> vertices;
        std::vector<float> values;
        for (std::size_t i = 0; i < influences; ++i) {
            const double index = n[1 + i];
            if (!(index >= 0.0) || index >= double(copiesOf.size()) || index != std::floor(index))
                return Fault("SkinWeights vertex index out of range");
            // Each copy gets the full weight of the file vertex, so the two lists stay equally
            // long but may exceed the file's count.
            for (DWORD copy : copiesOf[std::size_t(index)]) {
                vertices.push_back(copy);
                values.push_back(float(n[1 + influences + i]));
            }
        }
        D3DXMATRIX offset;
        for (int i = 0; i < 16; ++i) offset.m[i / 4][i % 4] = float(n[1 + 2 * influences + std::size_t(i)]);
        skin->SetBoneName(bone, weights.strings.front().c_str());
        skin->SetBoneOffsetMatrix(bone, &offset);
        return skin->SetBoneInfluence(bone, DWORD(vertices.size()), vertices.data(), values.data());
    }

    // Logs the reason under the file's label and returns the error code, so a check can report and
    // leave in one statement.
    HRESULT Fault(const char* why) const {
        qvplat::MeshMessage("%s: %s", name_, why);
        return D3DXERR_INVALIDDATA;
    }

    const Document& document_;
    const char* name_;
    DWORD options_;
    IDirect3DDevice9* device_;
    ID3DXAllocateHierarchy* allocator_;
};

void DestroyContainers(D3DXMESHCONTAINER* container, ID3DXAllocateHierarchy* allocator) {
    while (container) {
        // The link is read first because the callback frees the container that holds it.
        D3DXMESHCONTAINER* next = container->pNextMeshContainer;
        allocator->DestroyMeshContainer(container);
        container = next;
    }
}

} // namespace

HRESULT D3DXLoadMeshHierarchyFromXInMemory(const void* data, DWORD size, const char* name, DWORD options,
                                           IDirect3DDevice9* device, ID3DXAllocateHierarchy* allocator,
                                           D3DXFRAME** frameRoot) {
    if (!data || !allocator || !frameRoot) return D3DERR_INVALIDCALL;
    *frameRoot = nullptr;
    const char* label = name ? name : "(memory)";
    Document document;
    std::string error;
    if (!qvplat::xfile::Parse(static_cast<const std::uint8_t*>(data), size, document, error)) {
        qvplat::MeshMessage("%s: %s", label, error.c_str());
        return D3DXERR_INVALIDDATA;
    }
    // The tree grows in a local root, and the caller's pointer stays null unless the whole load
    // succeeds. If nothing was built, the destroy call gets null and does nothing.
    D3DXFRAME* root = nullptr;
    const HRESULT hr = HierarchyBuilder(document, label, options, device, allocator).Build(&root);
    if (FAILED(hr)) {
        D3DXFrameDestroy(root, allocator);
        return hr;
    }
    *frameRoot = root;
    return D3D_OK;
}

HRESULT D3DXLoadMeshHierarchyFromX(LPCSTR fileName, DWORD options, IDirect3DDevice9* device,
                                   ID3DXAllocateHierarchy* allocator, void*, D3DXFRAME** frameRoot,
                                   void** animationController) {
    // Both outputs are cleared before the arguments are checked, so they are null even after a
    // rejected call.
    if (animationController) *animationController = nullptr;
    if (frameRoot) *frameRoot = nullptr;
    if (!fileName || !allocator || !frameRoot) return D3DERR_INVALIDCALL;
    std::vector<std::uint8_t> bytes;
    if (!qvplat::ReadWholeFile(fileName, bytes)) return D3DERR_NOTFOUND;
    // The size is passed on as a 32-bit DWORD, which would silently cut off anything larger.
    if (bytes.size() > 0xFFFFFFFFu) return D3DXERR_INVALIDDATA;
    return D3DXLoadMeshHierarchyFromXInMemory(bytes.data(), DWORD(bytes.size()), fileName, options, device, allocator,
                                              frameRoot);
}

HRESULT D3DXFrameDestroy(D3DXFRAME* frameRoot, ID3DXAllocateHierarchy* allocator) {
    if (!allocator) return D3DERR_INVALIDCALL;
    // Siblings iteratively, children recursively (depth is bounded by the file reader).
    while (frameRoot) {
        // The sibling, children and containers are all reached through the frame, so they are read
        // or destroyed before the frame itself goes.
        D3DXFRAME* sibling = frameRoot->pFrameSibling;
        D3DXFrameDestroy(frameRoot->pFrameFirstChild, allocator);
        DestroyContainers(frameRoot->pMeshContainer, allocator);
        allocator->DestroyFrame(frameRoot);
        frameRoot = sibling;
    }
    return D3D_OK;
}

// A null name finds the first frame without a name, such as one made for a loose mesh. Each frame
// is tested before its children, and those before its next sibling.
D3DXFRAME* D3DXFrameFind(const D3DXFRAME* frameRoot, LPCSTR name) {
    for (const D3DXFRAME* frame = frameRoot; frame; frame = frame->pFrameSibling) {
        if (name && frame->Name && std::strcmp(frame->Name, name) == 0) return const_cast<D3DXFRAME*>(frame);
        if (!name && !frame->Name) return const_cast<D3DXFRAME*>(frame);
        if (D3DXFRAME* found = D3DXFrameFind(frame->pFrameFirstChild, name)) return found;
    }
    return nullptr;
}
