// Vertex and index buffers (a CPU copy, uploaded at Unlock), vertex declarations and FVFs.
#include <cstring>

#include "platform/d3d9/gl_device.h"

namespace {

// Attribute locations by usage, shared with every program of the layer.
int LocationOf(BYTE usage, BYTE usageIndex) {
    // Answers -1 for a usage that has no attribute slot, which LayoutFromElements takes as "leave
    // this element out". POSITION and POSITIONT share location 0, and a second position, texture
    // coordinate set or colour (usage index above 0) gets no slot.
    switch (usage) {
    case D3DDECLUSAGE_POSITION:
    case D3DDECLUSAGE_POSITIONT:
        return usageIndex == 0 ? 0 : -1;
    case D3DDECLUSAGE_BLENDWEIGHT:
        return 1;
    case D3DDECLUSAGE_BLENDINDICES:
        return 2;
    case D3DDECLUSAGE_NORMAL:
        return 3;
    case D3DDECLUSAGE_TANGENT:
        return 4;
    case D3DDECLUSAGE_BINORMAL:
        return 5;
    case D3DDECLUSAGE_TEXCOORD:
        return usageIndex == 0 ? 6 : -1;
    case D3DDECLUSAGE_COLOR:
        return usageIndex == 0 ? 7 : -1;
    default:
        return -1;
    }
}

// Fills in components, type and normalized and leaves location and offset to the caller. On false
// the element is untouched, and LayoutFromElements then turns the whole declaration down.
bool ElementFormat(BYTE type, qvd3d::VertexElement& element) {
    switch (type) {
    case D3DDECLTYPE_FLOAT1:
    case D3DDECLTYPE_FLOAT2:
    case D3DDECLTYPE_FLOAT3:
    case D3DDECLTYPE_FLOAT4:
        // The FLOAT1 to FLOAT4 codes are 0 to 3, so the component count is the code plus one:
        // FLOAT3 is 2 and gives 3.
        element.components = GLint(type) + 1;
        element.type = GL_FLOAT;
        element.normalized = GL_FALSE;
        return true;
    case D3DDECLTYPE_D3DCOLOR: // B, G, R, A in memory
        // GL_BGRA in place of a count makes GL swap red and blue while fetching. GL accepts it for
        // unsigned bytes only when they are normalized, so these three values belong together.
        element.components = GL_BGRA;
        element.type = GL_UNSIGNED_BYTE;
        element.normalized = GL_TRUE;
        return true;
    case D3DDECLTYPE_UBYTE4: // blend indices arrive as 0..255
        element.components = 4;
        element.type = GL_UNSIGNED_BYTE;
        element.normalized = GL_FALSE;
        return true;
    case D3DDECLTYPE_UBYTE4N:
        element.components = 4;
        element.type = GL_UNSIGNED_BYTE;
        element.normalized = GL_TRUE;
        return true;
    default:
        return false;
    }
}

// Appends a float attribute at the current end of the vertex and moves the end on by 4 bytes a
// component. The stride thus doubles as the next offset, so callers must add fields in memory
// order.
void AddFloats(qvd3d::VertexLayout& layout, GLuint location, GLint components) {
    layout.elements.push_back({location, components, GL_FLOAT, GL_FALSE, GLuint(layout.stride)});
    layout.stride += components * 4;
}

} // namespace

namespace qvd3d {

// Walks the FVF fields in the fixed order Direct3D stores them: position, blend weights, normal,
// diffuse, specular, texture coordinates. For XYZ, NORMAL and one texture set, position lands at
// 0, normal at 12 and the coordinates at 24, with a stride of 32. The literal locations must stay
// equal to those LocationOf returns.
VertexLayout LayoutFromFVF(DWORD fvf) {
    VertexLayout layout;
    switch (fvf & 0x00E) {
    case D3DFVF_XYZRHW:
        // XYZRHW carries four floats that are already in screen space, hence the pretransformed
        // flag; the declaration path sets the same flag for POSITIONT.
        AddFloats(layout, 0, 4);
        layout.pretransformed = true;
        break;
    case D3DFVF_XYZB1:
        AddFloats(layout, 0, 3);
        AddFloats(layout, 1, 1);
        break;
    case D3DFVF_XYZB2:
        AddFloats(layout, 0, 3);
        AddFloats(layout, 1, 2);
        break;
    default:
        AddFloats(layout, 0, 3);
        break;
    }
    if (fvf & D3DFVF_NORMAL) AddFloats(layout, 3, 3);
    if (fvf & D3DFVF_DIFFUSE) {
        // Diffuse has the D3DCOLOR layout, so this entry has to match what ElementFormat produces
        // for that type.
        layout.elements.push_back({7, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, GLuint(layout.stride)});
        layout.stride += 4;
    }
    // Specular feeds no attribute, but its 4 bytes still lie in the vertex; without this step the
    // texture coordinates after it would be read 4 bytes early.
    if (fvf & D3DFVF_SPECULAR) layout.stride += 4;
    DWORD texCount = (fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT;
    // Set 0 becomes location 6. Later sets are stepped over at two floats each, so with three sets
    // the stride grows by 24 while one attribute is added.
    for (DWORD i = 0; i < texCount; ++i) {
        if (i == 0)
            AddFloats(layout, 6, 2);
        else
            layout.stride += 8;
    }
    return layout;
}

// Turns a declaration into attributes and leaves in count the number of elements before the end
// marker (Stream 0xFF), skipped ones included. Offsets come from the elements themselves, so the
// stride is not worked out here. On false the layout may be partly filled and must not be used.
bool LayoutFromElements(const D3DVERTEXELEMENT9* elements, VertexLayout& layout, UINT& count) {
    layout = VertexLayout{};
    count = 0;
    for (; elements[count].Stream != 0xFF; ++count) {
        const D3DVERTEXELEMENT9& e = elements[count];
        // Vertices come from stream 0 alone, so an element of another stream fails the
        // declaration. The limit of 64 stops the walk over an array that has no end marker.
        if (e.Stream != 0 || count >= 64) return false;
        VertexElement element{};
        // The type is checked before the usage, so an unsupported type is refused even on an
        // element that would have been left out.
        if (!ElementFormat(e.Type, element)) return false;
        int location = LocationOf(e.Usage, e.UsageIndex);
        // Leaving an element out is not an error: it stays in the list GetDeclaration returns but
        // feeds no attribute.
        if (location < 0) continue;
        element.location = GLuint(location);
        element.offset = e.Offset;
        if (e.Usage == D3DDECLUSAGE_POSITIONT) layout.pretransformed = true;
        layout.elements.push_back(element);
    }
    return true;
}

// Holds a device reference for its whole life, so the destructor can still reach the device's
// state.
VertexDeclaration::VertexDeclaration(Device* device, std::vector<D3DVERTEXELEMENT9> elements,
                                     VertexLayout layout)
    : IDirect3DVertexDeclaration9(qvplat::D3DKind::VertexDeclaration), device(device),
      elements(std::move(elements)), layout(std::move(layout)) {
    device->AddRef();
}

VertexDeclaration::~VertexDeclaration() {
    // The device keeps plain pointers to the declaration and to its layout member. Both are
    // cleared here, as a later declaration at the same address could otherwise pass for the one
    // already applied.
    if (device->shadow.declaration == this) device->shadow.declaration = nullptr;
    if (device->applied.layout == &layout) device->applied.layout = nullptr;
    device->Release();
}

// Keeps a zeroed CPU copy next to the GL buffer and starts both with the same content. The size
// stays fixed afterwards, which keeps locked pointers valid and lets Destroy subtract the same
// byte count.
void Buffer::Create(GLenum bufferTarget, UINT size) {
    target = bufferTarget;
    cpu.assign(size, 0);
    glGenBuffers(1, &gl);
    // The copy target is not part of vertex array state. Binding an index buffer to its real
    // target here would change the element binding of the current vertex array.
    glBindBuffer(GL_COPY_WRITE_BUFFER, gl);
    glBufferData(GL_COPY_WRITE_BUFFER, GLsizeiptr(size), cpu.data(), GL_DYNAMIC_DRAW);
    CountVideoBytes(std::int64_t(size));
}

void Buffer::Destroy() {
    glDeleteBuffers(1, &gl);
    CountVideoBytes(-std::int64_t(cpu.size()));
}

// Hands out a pointer into the CPU copy, so the old content is readable and nothing waits for the
// GPU. One lock at a time is allowed; the range is kept for Unlock.
HRESULT Buffer::Lock(UINT offset, UINT size, void** data) {
    if (!data || locked || offset > cpu.size()) return D3DERR_INVALIDCALL;
    if (size == 0) size = UINT(cpu.size()) - offset; // 0 locks to the end
    // With offset already known to be within the buffer, the subtraction cannot wrap, whereas
    // offset + size could. In a 100 byte buffer, offset 60 with size 50 fails because 50 > 40.
    if (size > cpu.size() - offset) return D3DERR_INVALIDCALL;
    lockOffset = offset;
    lockSize = size;
    locked = true;
    *data = cpu.data() + offset;
    return D3D_OK;
}

HRESULT Buffer::Unlock() {
    if (!locked) return D3DERR_INVALIDCALL;
    locked = false;
    // Locking with offset equal to the buffer size and size 0 gives an empty range, which has
    // nothing to upload.
    if (lockSize == 0) return D3D_OK;
    glBindBuffer(GL_COPY_WRITE_BUFFER, gl);
    // Sends just the locked range; writes outside it would stay in the CPU copy and not reach GL.
    glBufferSubData(GL_COPY_WRITE_BUFFER, GLintptr(lockOffset), GLsizeiptr(lockSize),
                    cpu.data() + lockOffset);
    return D3D_OK;
}

VertexBuffer::VertexBuffer(Device* device, UINT length, DWORD usage, DWORD fvf, D3DPOOL pool)
    : IDirect3DVertexBuffer9(qvplat::D3DKind::VertexBuffer, device, D3DRTYPE_VERTEXBUFFER) {
    desc = D3DVERTEXBUFFER_DESC{D3DFMT_UNKNOWN, D3DRTYPE_VERTEXBUFFER, usage, pool, length, fvf};
    buffer.Create(GL_ARRAY_BUFFER, length);
    device->Attach(this, pool);
}

VertexBuffer::~VertexBuffer() {
    // The device is fetched first and detached from last, because Detach gives back the reference
    // that keeps it alive. The pool passed must be the one given to Attach, or the default pool
    // count drifts.
    Device* device = AsDevice(device_);
    if (device->applied.arrayBuffer == buffer.gl) device->applied.layout = nullptr;
    buffer.Destroy();
    device->Detach(this, desc.Pool);
}

IndexBuffer::IndexBuffer(Device* device, UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool)
    : IDirect3DIndexBuffer9(qvplat::D3DKind::IndexBuffer, device, D3DRTYPE_INDEXBUFFER) {
    desc = D3DINDEXBUFFER_DESC{format, D3DRTYPE_INDEXBUFFER, usage, pool, length};
    buffer.Create(GL_ELEMENT_ARRAY_BUFFER, length);
    device->Attach(this, pool);
}

IndexBuffer::~IndexBuffer() {
    Device* device = AsDevice(device_);
    // GL may give a deleted buffer's name to a new buffer, so the cached binding is forgotten;
    // otherwise the new one could seem to be bound already.
    if (device->applied.elementBuffer == buffer.gl) device->applied.elementBuffer = 0;
    buffer.Destroy();
    device->Detach(this, desc.Pool);
}

} // namespace qvd3d

// The lock flags are ignored: discard and no-overwrite requests behave like a plain lock.
HRESULT IDirect3DVertexBuffer9::Lock(UINT offset, UINT size, void** data, DWORD) {
    return static_cast<qvd3d::VertexBuffer*>(this)->buffer.Lock(offset, size, data);
}

HRESULT IDirect3DVertexBuffer9::Unlock() {
    return static_cast<qvd3d::VertexBuffer*>(this)->buffer.Unlock();
}

HRESULT IDirect3DVertexBuffer9::GetDesc(D3DVERTEXBUFFER_DESC* desc) {
    if (!desc) return D3DERR_INVALIDCALL;
    *desc = static_cast<qvd3d::VertexBuffer*>(this)->desc;
    return D3D_OK;
}

HRESULT IDirect3DIndexBuffer9::Lock(UINT offset, UINT size, void** data, DWORD) {
    return static_cast<qvd3d::IndexBuffer*>(this)->buffer.Lock(offset, size, data);
}

HRESULT IDirect3DIndexBuffer9::Unlock() {
    return static_cast<qvd3d::IndexBuffer*>(this)->buffer.Unlock();
}

HRESULT IDirect3DIndexBuffer9::GetDesc(D3DINDEXBUFFER_DESC* desc) {
    if (!desc) return D3DERR_INVALIDCALL;
    *desc = static_cast<qvd3d::IndexBuffer*>(this)->desc;
    return D3D_OK;
}

HRESULT IDirect3DVertexDeclaration9::GetDeclaration(D3DVERTEXELEMENT9* elements, UINT* count) {
    auto* self = static_cast<qvd3d::VertexDeclaration*>(this);
    // A null elements pointer asks for the count alone. The count includes the end marker, so an
    // array of that many entries holds the full copy.
    if (!count) return D3DERR_INVALIDCALL;
    *count = UINT(self->elements.size());
    if (elements)
        std::memcpy(elements, self->elements.data(), self->elements.size() * sizeof(D3DVERTEXELEMENT9));
    return D3D_OK;
}

HRESULT IDirect3DDevice9::CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                             IDirect3DVertexBuffer9** buffer, HANDLE*) {
    if (!buffer || length == 0 || pool == D3DPOOL_SCRATCH) return D3DERR_INVALIDCALL;
    *buffer = new qvd3d::VertexBuffer(qvd3d::AsDevice(this), length, usage, fvf, pool);
    return D3D_OK;
}

HRESULT IDirect3DDevice9::CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                            IDirect3DIndexBuffer9** buffer, HANDLE*) {
    if (!buffer || length == 0 || (format != D3DFMT_INDEX16 && format != D3DFMT_INDEX32))
        return D3DERR_INVALIDCALL;
    *buffer = new qvd3d::IndexBuffer(qvd3d::AsDevice(this), length, usage, format, pool);
    return D3D_OK;
}

HRESULT IDirect3DDevice9::CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements,
                                                  IDirect3DVertexDeclaration9** decl) {
    if (!elements || !decl) return D3DERR_INVALIDCALL;
    qvd3d::VertexLayout layout;
    UINT count = 0;
    if (!qvd3d::LayoutFromElements(elements, layout, count)) return D3DERR_INVALIDCALL;
    // The extra one takes in the end marker, which count leaves out.
    std::vector<D3DVERTEXELEMENT9> copy(elements, elements + count + 1);
    *decl = new qvd3d::VertexDeclaration(qvd3d::AsDevice(this), std::move(copy), std::move(layout));
    return D3D_OK;
}
