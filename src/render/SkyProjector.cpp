#include "render/SkyProjector.h"

#include <algorithm>

ESkyProjector SkyProjector;

void ESkyProjector::SetSlotParams(int slot, int a, int b, int c, float d) {
    if (slot >= 0 && slot < SLOTS) m_Slots[slot] = {a, b, c, d};
}

void ESkyProjector::GetSlotParams(int slot, int* a, int* b, int* c, float* d) const {
    const Slot& s = m_Slots[std::clamp(slot, 0, SLOTS - 1)];
    if (a) *a = s.a;
    if (b) *b = s.b;
    if (c) *c = s.c;
    if (d) *d = s.d;
}
