// Layout helpers shared by the on-screen display, the objectives and the menu: the
// 1024 x 768 reference space's scale factors, alpha into a colour, and a quad moved,
// recoloured and drawn in one call.
#pragma once

#include <algorithm>

#include "app/Settings.h"
#include "platform/win/wintypes.h"
#include "render/Rect.h"

inline float LayoutSx() {
    return g_Settings.fScaleX;
}
inline float LayoutSy() {
    return g_Settings.fScaleY;
}

// The colour's RGB with alpha (0..1, clamped) in its top byte.
inline D3DCOLOR WithAlpha(D3DCOLOR color, float alpha) {
    alpha = std::clamp(alpha, 0.0f, 1.0f);
    return (color & 0x00FFFFFF) | (D3DCOLOR(alpha * 255.0f) << 24);
}

// Draws a created quad over the rectangle in the colour; an uncreated one is skipped.
inline void DrawQuadAt(ERect& quad, float left, float top, float right, float bottom, D3DCOLOR color) {
    if (!quad.IsCreated()) return;
    quad.SetPos(left, top, right, bottom);
    quad.SetColor(color);
    quad.Render(true);
}
