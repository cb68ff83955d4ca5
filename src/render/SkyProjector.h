// The sky projector and its render textures. For now the parameters of its slots,
// kept as given, and whether each slot's shadow cascade is drawn.
#pragma once

#include "engine/StandInCalls.h"
#include "platform/win/wintypes.h"

class ESkyProjector {
public:
    static constexpr int SLOTS = 4;

    void Update() {} // the slots' cascades; nothing is drawn yet
    void Create() { NoteStandInCall("ESkyProjector::Create"); }
    void Destroy() { NoteStandInCall("ESkyProjector::Destroy"); }
    void ReleaseTextures() { NoteStandInCall("ESkyProjector::ReleaseTextures"); }
    void CreateAllRenderTextures() { NoteStandInCall("ESkyProjector::CreateAllRenderTextures"); }
    void SetSlotParams(int slot, int a, int b, int c, float d);
    // The slot is clamped to 0-3.
    void GetSlotParams(int slot, int* a, int* b, int* c, float* d) const;

    struct Slot {
        int a, b, c;
        float d;
    };
    Slot m_Slots[SLOTS] = {};
    BYTE m_bRendered[SLOTS] = {}; // cleared: the cascade is drawn again
};

extern ESkyProjector SkyProjector;
