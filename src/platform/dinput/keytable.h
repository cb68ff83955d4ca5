// The one key table: DIK code, its name without "DIK_", and the SDL scan code of the
// key. The pad reports the same codes whatever Num Lock says.
#pragma once

namespace qvplat {

// DIK code of an SDL scan code; 0 for keys DirectInput has no code for.
int DikFromScancode(int sdlScancode);
// SDL scan code of a DIK code; 0 (SDL_SCANCODE_UNKNOWN) when none.
int ScancodeFromDik(int dik);
// DIK code of a name such as "W", "LSHIFT" or "DIK_GRAVE" (any case); 0 when unknown.
int DikFromName(const char* name);

} // namespace qvplat
