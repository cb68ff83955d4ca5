// The sky lights as the lit effects take them: four entries (the fourth repeats sky
// light 0), shared by the sky-light passes and the simple lighting path.
#pragma once

#include "platform/d3dx9/d3dx9math.h"
#include "platform/win/wintypes.h"

struct strefekt;

namespace sky_light {

constexpr DWORD kSkyLightEntries = 4;

// The sky light of an entry: direction normalised (a zero length counts as 1), w 0.
D3DXVECTOR4 SlotLightDirection(DWORD slot);
// Its colour over 255 times its power and the coefficient, w 1.
D3DXVECTOR4 SlotLightColour(DWORD slot, float coefficient);
// "g_bUseSkyLightX"; an effect that refuses it prints "Set failed" once per world.
void SendSkyLightUse(strefekt* record, const BOOL (&use)[kSkyLightEntries]);

} // namespace sky_light
