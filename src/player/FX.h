// Effects: live effects and their sprites.
#pragma once

class CFX {
public:
    static void UpdateSprites() {}
};
