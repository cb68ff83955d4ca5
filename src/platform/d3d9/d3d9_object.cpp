// Reference counting and the per-kind live counts.
#include "platform/d3d9/gl_device.h"

namespace {

// Counts references, and keeps a tally of live objects per kind that constructor and destructor
// move. An object without an owner deletes itself at zero; one with an owner passes its references
// on, so the owner's count decides, and outstanding_ only notes its own share.
std::array<int, size_t(qvplat::D3DKind::Count) + 1>& LiveCounts() {
    static std::array<int, size_t(qvplat::D3DKind::Count) + 1> counts{};
    return counts;
}

} // namespace

namespace qvplat {

int LiveD3DObjects(D3DKind kind) {
    return LiveCounts()[size_t(kind)];
}

} // namespace qvplat

IUnknown::IUnknown(qvplat::D3DKind kind) : kind_(kind) {
    ++LiveCounts()[size_t(kind_)];
}

IUnknown::~IUnknown() {
    --LiveCounts()[size_t(kind_)];
}

ULONG IUnknown::AddRef() {
    if (owner_) {
        ++outstanding_;
        return owner_->AddRef();
    }
    return ++refs_;
}

ULONG IUnknown::Release() {
    if (owner_) {
        if (outstanding_ > 0) --outstanding_;
        return owner_->Release();
    }
    ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
}

HRESULT IDirect3DResource9::GetDevice(IDirect3DDevice9** device) {
    if (!device) return D3DERR_INVALIDCALL;
    *device = device_;
    // The caller receives a reference and must release it.
    device_->AddRef();
    return D3D_OK;
}
