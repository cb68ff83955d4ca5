// Respawners, their path cache in "<world>.gen", the direction pointer and object
// voices.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/Helpers.h"
#include "app/Settings.h"
#include "app/TextMgr.h"
#include "audio/SoundMgr.h"
#include "characters/PathMgr.h"
#include "characters/PostacMgr.h"
#include "engine/ActionParams.h"
#include "engine/Engine.h"
#include "engine/EngineObject.h"
#include "engine/EngineObjectCommon.h"
#include "engine/GameAI.h"
#include "game/Panel.h"
#include "platform/win/paths.h"
#include "platform/win/random.h"

using namespace engine_object;

namespace {

// The read buffers in LoadRespawnerData are one char larger than this, which leaves room for the
// terminating zero.
constexpr int GEN_LINE_CHARS = 256;

// The slot's bUsed flag and the block pointer are tested before the name, so a free slot or an
// object without an action block gives false.
bool IsRespawner(HOBJECT h) {
    return h->bUsed && h->pActionParams && Has(h->pActionParams->szRespawnCharacterName);
}

std::string GenFileName() {
    return std::string(Engine.szCurrentWorld) + ".gen";
}

// Ignores case and skips free slots and dead characters. UpdateRespawner passes the respawner's
// own szName here, not szRespawnCharacterName.
bool CharacterLives(const char* name) {
    for (const strPostac& p : PostacMgr.m_Postacie)
        if (p.bUsed && !p.bDead && StrCmpI(p.szName, name) == 0) return true;
    return false;
}

} // namespace

// Raises iRespawnsDone without comparing it with iRespawnCount. UpdateRespawner makes that check
// itself, but an object's action reaches this directly through CharacterSteps and so uses up one
// of the counted respawns.
void EEngineObject::RespawnCharacter(HOBJECT h) {
    if (!h || !h->pActionParams) return;
    const EActionParams& a = *h->pActionParams;
    if (!Has(a.szRespawnCharacterName)) {
        Say("EEngineObject::RespawnCharacter nie ma name!");
        return;
    }
    DebugLine(std::string("EngineObject.RespawnCharacter ") + a.szRespawnCharacterName);
    // The lowest random bit picks the phase: 7 is odd and takes szRespawnPhase0, 8 is even and
    // takes szRespawnPhase1.
    const char* phase = (qvplat::Rand() & 1) ? a.szRespawnPhase0 : a.szRespawnPhase1;
    DebugLine(std::string("Respawn phase randomised to ") + phase);
    PostacMgr.RespawnCharacter(a.szRespawnCharacterName, &h->vPos, &h->Rotation, phase, h);
    h->iRespawnsDone++;
}

// iRespawnsDone serves as the state. With iRespawnCount 2 a character is respawned at 0 and at 1,
// the closing action runs at 2, and the value 3 makes the first count check return.
void EEngineObject::UpdateRespawner(HOBJECT h) {
    if (!h || !h->pActionParams) return;
    const EActionParams& a = *h->pActionParams;
    if (h->iRespawnsDone > a.iRespawnCount) return;
    if (Has(a.szRespawnDoNotRespawnIf) && GameAI.GetZmienna(a.szRespawnDoNotRespawnIf)) return;
    if (CharacterLives(h->szName)) return;
    // A timer at or below zero means that no wait is running, so this call arms it and the
    // countdown starts with the next one. When the wait runs out the timer is again at or below
    // zero, ready to be armed for the next death.
    if (h->fRespawnTimer <= 0.0f) {
        h->fRespawnTimer = a.fRespawnDelay;
        return;
    }
    h->fRespawnTimer -= fFrameTime;
    if (h->fRespawnTimer > 0.0f) return;
    if (h->iRespawnsDone == a.iRespawnCount) {
        if (Has(a.szRespawnActionAfterLastRespawn))
            EEngine::RunActionOn(a.szRespawnActionAfterLastRespawn, false);
        // Moves past the count, otherwise the closing action would run again after another delay.
        h->iRespawnsDone++;
    } else {
        RespawnCharacter(h);
    }
}

// The presence of the file alone decides. Respawners added or moved after it was written are not
// picked up until it is removed and built again.
void EEngineObject::RespawnerCacheAtFrame100() {
    if (RespawnerDataExists()) {
        LoadRespawnerData();
    } else {
        BuildRespawnerCaches();
        SaveRespawnerData();
    }
}

bool EEngineObject::RespawnerDataExists() {
    return FileExists(GenFileName().c_str());
}

void EEngineObject::BuildRespawnerCaches() {
    for (int i = 0; i < SPRITE_SLOTS_BEGIN; ++i) {
        HOBJECT h = Engine.Slot(i);
        if (!IsRespawner(h)) continue;
        PostacMgr.PreloadDescription(h->pActionParams->szRespawnCharacterName);
        PathMgr.FindNearestNode(&h->vPos, &h->pRespawnPath, &h->pRespawnNode, 1);
    }
}

// Written to "<name>.tmp" and renamed over the file only when every entry was written.
void EEngineObject::SaveRespawnerData() {
    // The same slots and the same IsRespawner test as in BuildRespawnerCaches, so the file covers
    // the respawners handled there.
    const std::string name = GenFileName();
    const std::string temporary = name + ".tmp";
    FILE* file = qvplat::FileOpen(temporary.c_str(), "wt");
    if (!file) {
        LogToFile("Failed to save respawner data!", "!error.txt");
        return;
    }
    int entries = 0;
    for (int i = 0; i < SPRITE_SLOTS_BEGIN; ++i) {
        HOBJECT h = Engine.Slot(i);
        if (!IsRespawner(h)) continue;
        if (!h->pRespawnPath) Say(std::string(h->szName) + " nie skeszowal sciezek!");
        if (!h->pRespawnNode) Say(std::string(h->szName) + "nie ma skeszowanego miejsca!");
        // Both pointers are needed to write an entry; a respawner lacking either one is reported
        // and left out.
        if (!h->pRespawnPath || !h->pRespawnNode) continue;
        // An entry is five lines: name, three path numbers, place. LoadRespawnerData reads them
        // back in this order, so both must change together.
        WriteLine(file, h->szName, GEN_LINE_CHARS);
        for (int k = 0; k < 3; ++k)
            WriteLine(file, std::to_string(h->pRespawnPath->m_pPath[k]).c_str(), GEN_LINE_CHARS);
        WriteLine(file, std::to_string(h->pRespawnNode->iPlace).c_str(), GEN_LINE_CHARS);
        ++entries;
    }
    // ferror reports writes that failed earlier, while fclose can still fail when it flushes the
    // buffer. The file has to be closed before it can be deleted or renamed.
    const bool written = !ferror(file);
    const bool closed = fclose(file) == 0;
    if (!written || !closed) {
        DeleteFileA(temporary.c_str());
        LogToFile("Failed to save respawner data!", "!error.txt");
        return;
    }
    // With nothing to store the old cache goes too, so the next start builds the data again
    // instead of loading stale entries.
    if (entries == 0) {
        DeleteFileA(temporary.c_str());
        DeleteFileA(name.c_str());
        return;
    }
    if (!MoveFileExA(temporary.c_str(), name.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        DeleteFileA(temporary.c_str());
        LogToFile("Failed to save respawner data!", "!error.txt");
    }
}

void EEngineObject::LoadRespawnerData() {
    FILE* file = qvplat::FileOpen(GenFileName().c_str(), "rt");
    if (!file) {
        LogToFile("Failed to load respawner data!", "!error.txt");
        return;
    }
    char lines[5][GEN_LINE_CHARS + 1];
    for (;;) {
        // Whole groups of five are read before anything is checked, so a skipped entry does not
        // shift the ones after it. A cut-off group at the end is dropped.
        int read = 0;
        while (read < 5 && ReadLine(file, lines[read], GEN_LINE_CHARS)) ++read;
        if (read < 5) break;
        HOBJECT h = lines[0][0] ? Engine.FindObject(lines[0], false) : nullptr;
        if (!h) {
            if (lines[0][0]) Say(std::string("Nie znalazlem respawnera ") + lines[0]);
            continue;
        }
        h->pRespawnPath = PathMgr.FindPath(std::atoi(lines[1]), std::atoi(lines[2]), std::atoi(lines[3]));
        if (!h->pRespawnPath) {
            Say(std::string(h->szName) + " ma zapisany zly path respawnu!");
            continue;
        }
        h->pRespawnNode = PathMgr.FindNode(h->pRespawnPath, std::atoi(lines[4]));
        if (!h->pRespawnNode) {
            // Path and node are kept as a pair: a path without its node is taken back.
            h->pRespawnPath = nullptr;
            Say(std::string(h->szName) + " ma zapisany zly place respawnu!");
            continue;
        }
        if (h->pActionParams) PostacMgr.PreloadDescription(h->pActionParams->szRespawnCharacterName);
    }
    fclose(file);
}

void EEngineObject::SetDirectionPointer(const char* name) {
    // Cleared first, so an empty or unknown name switches the pointer off instead of leaving the
    // old target.
    hDirectionTarget = nullptr;
    szDirectionTarget[0] = 0;
    if (!Has(name)) return;
    DebugLine(std::string("Setting direction pointer to ") + name);
    HOBJECT h = Engine.FindObject(name, false);
    if (!h) {
        DebugLine("Object not found, resetting direction pointer.");
        return;
    }
    hDirectionTarget = h;
    CopyStr(szDirectionTarget, sizeof(szDirectionTarget), name);
    DebugLine("Object found and set as target.");
}

// The first key that is filled wins, in the order hero 0, hero 1, other, enemy. A key "a1" for
// hero 0 gives the file "voices\Rovu\a1.wav" and the subtitle key ">a1".
void EEngineObject::PlayObjectVoice(HOBJECT h) {
    if (!h || !h->pActionParams) return;
    const EActionParams& a = *h->pActionParams;
    enum Kind { HERO0, HERO1, OTHER, ENEMY } kind;
    const char* key = nullptr;
    const char* folder = nullptr;
    if (Has(a.szVoiceHero0)) {
        kind = HERO0, key = a.szVoiceHero0, folder = "voices\\Rovu\\";
    } else if (Has(a.szVoiceHero1)) {
        kind = HERO1, key = a.szVoiceHero1, folder = "voices\\Dazar\\";
    } else if (Has(a.szVoiceOther)) {
        kind = OTHER, key = a.szVoiceOther, folder = "voices\\Other\\";
    } else if (Has(a.szVoiceEnemy)) {
        kind = ENEMY, key = a.szVoiceEnemy;
        folder = g_Settings.bEnemyVoicesN ? "voices\\EnemyVN\\" : "voices\\EnemyV\\";
    } else {
        Say("Nie ma klucza");
        Say("Nie ma path");
        return;
    }
    char file[256];
    char subtitle[128];
    std::snprintf(file, sizeof(file), "%s%s.wav", folder, key);
    std::snprintf(subtitle, sizeof(subtitle), ">%s", key);
    if (!FileExists(file)) {
        Say(std::string(file) + " nie istnieje!");
        Panel.SetSubtitles(nullptr, nullptr, 0);
        return;
    }
    // Hero lines are handed over with the raw subtitle key; for the other kinds the text is looked
    // up and shown here.
    if (kind == HERO0 || kind == HERO1) {
        PostacMgr.SayByNearestCharacter(kind == HERO0 ? 0 : 1, file, subtitle);
        return;
    }
    Panel.ShowSubtitle(TextMgr.GetText(subtitle), nullptr);
    strSound* sound = SoundMgr.CreateSound3D(file);
    // The subtitle is already on screen by now, so it appears even when no sound could be created.
    if (!sound) return;
    SoundMgr.SetPosition3D(sound, &h->vPos);
    SoundMgr.SetRange(sound, 4096.0f);
    sound->bAutoDelete = 1;
    SoundMgr.PlaySound(sound, false);
}
