// Shadow render targets and the water texture.
#pragma once

class EDepthMgr {
public:
    void OnLostDevice() {}
    void OnResetDevice() {}
};

extern EDepthMgr DepthMgr;
