// The game controller: the game layer's frame, render and world hooks.
#pragma once

class CMainGame {
public:
    void PreRender() {}
    void Render() {}
    void Release() {}
    // Switches the controlled hero (0 or 1).
    void SwitchCharacterTo(int hero);
};

extern CMainGame MainGame;
