#include "render/PostProcess.h"

#include "app/D3DMain.h"
#include "engine/StandInCalls.h"

EPostProcess PostProcess;

void EPostProcess::ClearBWObjects() {
    NoteStandInCall("EPostProcess::ClearBWObjects");
}

void EPostProcess::SetBW(int) {
    bBW = 1;
}

void EPostProcess::ClearBW(int) {
    bBW = 0;
}

void EPostProcess::AddBWObject(HOBJECT h) {
    NoteStandInCall("EPostProcess::AddBWObject", h ? h->szName : nullptr);
}

void EPostProcess::WriteColour(bool on) {
    if (g_pD3DInterface) g_pD3DInterface->SetRenderState(D3DRS_COLORWRITEENABLE, on ? 0xF : 0);
}
