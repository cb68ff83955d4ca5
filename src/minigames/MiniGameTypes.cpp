// The type table: the puzzle class of each mini-game type number.
#include <new>

#include "minigames/MiniGameAzteck.h"
#include "minigames/MiniGameCable.h"
#include "minigames/MiniGameHamulec.h"
#include "minigames/MiniGameKlodka.h"
#include "minigames/MiniGameMetroBreak.h"
#include "minigames/MiniGamec4.h"
#include "minigames/MiniGameMgr.h"
#include "minigames/MiniGamePuzzleBox.h"
#include "minigames/MiniGameSamolot.h"

// Memory comes from the nothrow form of new, so a null result means either an unknown type number
// or a failed allocation. The caller receives a raw pointer and owns the object.
MiniGamePuzzle* NewMiniGame(int type) {
    switch (type) {
    case 0: return new (std::nothrow) MiniGamePuzzleBox;
    case 1: return new (std::nothrow) MiniGameKlodka;
    case 2: return new (std::nothrow) MiniGameCable;
    case 3: return new (std::nothrow) MiniGameCable2;
    // Three numbers share one class, which is handed the number itself, because the ring coupling
    // in TempleTurn differs between 4, 5 and 6.
    case 4:
    case 5:
    case 6: return new (std::nothrow) MiniGameAzteck(type);
    case 7: return new (std::nothrow) MiniGamec4;
    case 8: return new (std::nothrow) MiniGameMetroBreak;
    case 9: return new (std::nothrow) MiniGameKajdanki;
    case 10: return new (std::nothrow) MiniGameSamolot;
    case 11: return new (std::nothrow) MiniGameHamulec;
    default: return nullptr;
    }
}
