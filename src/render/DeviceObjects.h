// Small helpers shared by the owners of device objects (render targets, depth-stencil
// surfaces).
#pragma once

#include "app/Settings.h"
#include "platform/d3d9/d3d9.h"

// Releases a device object when there is one and forgets it.
template <class T> void ReleaseAndNull(T*& object) {
    if (object) object->Release();
    object = nullptr;
}

// The depth-stencil format chosen with the device, for targets of their own depth.
inline D3DFORMAT TargetDepthFormat() {
    return g_Settings.iDepthStencilFormat ? D3DFORMAT(g_Settings.iDepthStencilFormat) : D3DFMT_D24S8;
}
