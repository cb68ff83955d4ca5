// The effect files and their device objects.
#pragma once

#include "engine/StandInCalls.h"

class EEffectMgr {
public:
    void Init() {}
    void Release() { NoteStandInCall("EEffectMgr::Release"); }
    void OnExitWorld() { NoteStandInCall("EEffectMgr::OnExitWorld"); }
    void OnEnterWorld() { NoteStandInCall("EEffectMgr::OnEnterWorld"); }
    void OnLostDevice() { NoteStandInCall("EEffectMgr::OnLostDevice"); }
    void OnResetDevice() { NoteStandInCall("EEffectMgr::OnResetDevice"); }
};

extern EEffectMgr EffectMgr;
