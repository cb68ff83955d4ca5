// The game controller: the game layer's frame, render and world hooks.
#pragma once

class CMainGame {
public:
    void PreRender() {}
    void Render() {}
    void Release() {}
};

extern CMainGame MainGame;
