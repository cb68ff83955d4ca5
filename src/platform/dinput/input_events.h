// What the window's event drain tells the DirectInput devices. Platform-internal.
#pragma once

namespace qvplat::input {

void OnKey(int sdlScancode, bool down);
void OnMouseMotion(int dx, int dy);
void OnMouseButton(int sdlButton, bool down);
// preciseY in notches, as SDL reports it; flipped when SDL says the direction is reversed.
void OnMouseWheel(float preciseY, bool flipped);
void OnFocusChanged(bool focused);

// True while a keyboard device is acquired and the window has focus.
bool KeyboardAcquired();

} // namespace qvplat::input
