// Camera-facing sprite quads.
#pragma once

class ESpriteMgr {
public:
    void Update() {}
};

extern ESpriteMgr SpriteMgr;
