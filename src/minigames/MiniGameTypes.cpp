// The type table: the puzzle class of each mini-game type number.
#include <new>

#include "minigames/MiniGameKlodka.h"
#include "minigames/MiniGameMgr.h"
#include "minigames/MiniGamePuzzleBox.h"

MiniGamePuzzle* NewMiniGame(int type) {
    switch (type) {
    case 0: return new (std::nothrow) MiniGamePuzzleBox;
    case 1: return new (std::nothrow) MiniGameKlodka;
    case 9: return new (std::nothrow) MiniGameKajdanki;
    default: return nullptr;
    }
}
