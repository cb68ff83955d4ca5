// The effect files and their device objects.
#pragma once

class EEffectMgr {
public:
    void OnLostDevice() {}
    void OnResetDevice() {}
};

extern EEffectMgr EffectMgr;
