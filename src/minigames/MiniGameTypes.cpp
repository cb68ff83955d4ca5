// The type table: the puzzle class of each mini-game type number.
#include <new>

#include "minigames/MiniGameAzteck.h"
#include "minigames/MiniGameHamulec.h"
#include "minigames/MiniGameKlodka.h"
#include "minigames/MiniGamec4.h"
#include "minigames/MiniGameMgr.h"
#include "minigames/MiniGamePuzzleBox.h"

MiniGamePuzzle* NewMiniGame(int type) {
    switch (type) {
    case 0: return new (std::nothrow) MiniGamePuzzleBox;
    case 1: return new (std::nothrow) MiniGameKlodka;
    case 4:
    case 5:
    case 6: return new (std::nothrow) MiniGameAzteck(type);
    case 7: return new (std::nothrow) MiniGamec4;
    case 9: return new (std::nothrow) MiniGameKajdanki;
    case 11: return new (std::nothrow) MiniGameHamulec;
    default: return nullptr;
    }
}
