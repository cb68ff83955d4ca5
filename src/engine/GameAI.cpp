// The level scripts at run time: choosing the world's script, running its blocks every
// frame, and running a block by name for an object's action.
#include <cstring>

#include "app/Console.h"
#include "app/Helpers.h"
#include "app/Settings.h"
#include "audio/SoundMgr.h"
#include "characters/PostacMgr.h"
#include "engine/Camera.h"
#include "engine/Engine.h"
#include "engine/EngineObject.h"
#include "engine/GameAI.h"
#include "game/CutScene.h"
#include "game/Dialogue.h"
#include "game/MainGame.h"
#include "minigames/Strzelanie.h"
#include "player/Player.h"

namespace {

// Frames of the level counter before blocks run: every frame, and by name.
constexpr DWORD UPDATE_FROM_FRAME = 150;
// Lower than the bar for Update, so from frame 12 to 149 blocks can be run by name while the
// per-frame run still waits.
constexpr DWORD RUN_BY_NAME_FROM_FRAME = 12;
// Characters farther than this from their target point survive kill_em_all.
constexpr float KILL_ALL_RANGE = 3000.0f;
// Ranges are present when above this; counter thresholds when above the second.
constexpr float RANGE_PRESENT = 1.0f;
constexpr float SECONDS_PRESENT = 0.001f;
// SetAnimCommand and AddToInt log success from this debug level up; a message such as
// SetFazaCommand's needs just a non-zero level.
constexpr int DEBUG_ANIMS = 2;

void Print(const char* format, const char* a, const char* b = "", const char* c = "") {
    // snprintf cuts a longer message to fit the buffer. Unused arguments default to empty strings,
    // so one helper serves formats with one to three names.
    char line[LOG_LINE_CHARS];
    std::snprintf(line, sizeof line, format, a, b, c);
    Console.Print(line);
}

// The outcome of a step's test.
enum class Test { None, Pass, Fail };

Test PassWhen(bool condition) {
    // Never gives None, which ExecuteAction treats differently: Pass goes on to the next step,
    // Fail ends the block, and None runs the step's own commands.
    return condition ? Test::Pass : Test::Fail;
}

// Measured from the current positions instead of being read from the record's stored
// fCameraDistance.
float CameraDistance(HOBJECT h) {
    D3DXVECTOR3 offset;
    D3DXVec3Subtract(&offset, &h->vPos, &Camera.vPos);
    return D3DXVec3Length(&offset);
}

// A character's distance to the hero decides only while it is above 1.
Test PlayerDistanceTest(const char* name, float range, bool closer) {
    strPostac* character = PostacMgr.FindCharacterByName(name, false);
    if (!character) return Test::Fail;
    float distance = character->fDistToHero;
    // With a range of 300, a distance of 250 passes "closer" and fails "farther", and exactly 300
    // fails both. A distance of 0.8 gives None, so the step's commands run as if it had no
    // condition.
    if (distance <= RANGE_PRESENT) return Test::None;
    return PassWhen(closer ? distance < range : distance > range);
}

Test LostPrimaryWeaponTest(const char* name) {
    for (strPostac& character : PostacMgr.m_Postacie) {
        if (!character.bUsed || StrCmpI(character.szName, name) != 0) continue;
        // The first used character with this name decides; a dead one fails even if it was
        // disarmed.
        return PassWhen(!character.bDead && character.bDisarmed);
    }
    return Test::Fail;
}

// A dead namesake passes, a living one that is not a ghost fails, ghosts are passed over.
Test DeadTest(const char* name) {
    for (strPostac& character : PostacMgr.m_Postacie) {
        if (!character.bUsed || StrCmpI(character.szName, name) != 0) continue;
        if (character.bDead) return Test::Pass;
        if (!character.bGhost) return Test::Fail;
    }
    // No match at all also fails, so a character no longer in the table does not count as dead.
    return Test::Fail;
}

// Characters that script-wide kills and removals may touch.
bool MayBeKilledByScript(const strPostac& character) {
    if (!character.bUsed || character.bDead || character.bGhost || character.bFakeHero) return false;
    // A character without a current phase has nothing marking it immortal, so it may be killed.
    return !character.pActFaza || !character.pActFaza->bImmortal;
}

} // namespace

// --- Conditions ---

namespace {

// The found flag reports that a condition was present, separately from its outcome. It is needed
// because a condition that is present can still answer None, and StepTest must not go on to later
// groups then. The other three group tests use it the same way.
Test VariableTest(EGameAI& ai, const strakcje& s, bool* found) {
    *found = true;
    if (s.szIfSet[0]) {
        strzmienne* z = ai.FindZmienna(s.szIfSet);
        // An unknown variable fails here and also under szIfNotSet below, so "not set" requires a
        // variable that exists and is off.
        return PassWhen(z && z->bSet);
    }
    if (s.szIfNotSet[0]) {
        strzmienne* z = ai.FindZmienna(s.szIfNotSet);
        return PassWhen(z && !z->bSet);
    }
    *found = false;
    return Test::None;
}

Test ObjectTest(const strakcje& s, bool* found) {
    *found = true;
    // When present, this condition and the hostile-distance one below fail outright, which ends
    // the block at this step.
    if (s.bIfSeenByHostile) return Test::Fail;
    if (s.szIfLostPrimaryWeapon[0]) return LostPrimaryWeaponTest(s.szIfLostPrimaryWeapon);
    if (s.fIfHostileCloser > RANGE_PRESENT) return Test::Fail;
    if (s.fIfMeshCloser > RANGE_PRESENT) {
        HOBJECT h = Engine.FindObject(s.szIfMeshCloser, false);
        // A missing object fails both the closer and the farther test, and so does a distance
        // equal to the limit.
        return PassWhen(h && CameraDistance(h) < s.fIfMeshCloser);
    }
    if (s.fIfMeshFarther > RANGE_PRESENT) {
        HOBJECT h = Engine.FindObject(s.szIfMeshFarther, false);
        return PassWhen(h && CameraDistance(h) > s.fIfMeshFarther);
    }
    *found = false;
    return Test::None;
}

Test NumberTest(EGameAI& ai, const strakcje& s, bool* found) {
    *found = true;
    // A threshold of 0 means the condition is absent. With a threshold of 5, a value of 6 passes
    // and 5 fails.
    if (s.iIfIntGreater != 0) {
        strzmienne* z = ai.FindZmienna(s.szIfIntGreater);
        return PassWhen(z && z->iValue > s.iIfIntGreater);
    }
    if (s.iIfIntLess != 0) {
        strzmienne* z = ai.FindZmienna(s.szIfIntLess);
        return PassWhen(z && z->iValue < s.iIfIntLess);
    }
    if (s.fIfCounterGreater > SECONDS_PRESENT) {
        strzmienne* z = ai.FindZmienna(s.szIfCounterGreater);
        // Unlike the integer tests, a missing counter gives None with found still true, so the
        // step's commands run.
        return z ? PassWhen(z->fCounter > s.fIfCounterGreater) : Test::None;
    }
    if (s.fIfCounterLess > SECONDS_PRESENT) {
        strzmienne* z = ai.FindZmienna(s.szIfCounterLess);
        return z ? PassWhen(z->fCounter < s.fIfCounterLess) : Test::None;
    }
    *found = false;
    return Test::None;
}

Test CharacterTest(EGameAI& ai, const strakcje& s, bool* found) {
    *found = true;
    if (s.szIfPlayerSeenBy[0]) return Test::Fail;
    if (s.fIfPlayerCloser > RANGE_PRESENT)
        return PlayerDistanceTest(s.szIfPlayerCloser, s.fIfPlayerCloser, true);
    if (s.fIfPlayerFarther > RANGE_PRESENT)
        return PlayerDistanceTest(s.szIfPlayerFarther, s.fIfPlayerFarther, false);
    if (s.szIfDead[0]) return DeadTest(s.szIfDead);
    if (s.szIfPostrzal[0]) return Test::Fail;
    // Looks at hits recorded since the table was last cleared, which Update does after running its
    // blocks.
    if (s.szIfHit[0]) return PassWhen(ai.WasHit(s.szIfHit));
    if (s.szIfAction[0]) return Test::Fail;
    *found = false;
    return Test::None;
}

// The step's test: the first condition present, in the order of the condition table.
Test StepTest(EGameAI& ai, const strakcje& s) {
    // Just one condition per step is evaluated; a second one in the same step is ignored. To
    // require two conditions, a block chains two steps, since a pass moves on to the next.
    bool found = false;
    Test test = VariableTest(ai, s, &found);
    if (!found) test = ObjectTest(s, &found);
    if (!found) test = NumberTest(ai, s, &found);
    if (!found) test = CharacterTest(ai, s, &found);
    return test;
}

// --- Commands ---

void SetAnimCommand(const strakcje& s) {
    HOBJECT h = Engine.FindObject(s.szSetAnimObject, false);
    if (!h) {
        Print("Object to set anim %s NOT found!", s.szSetAnimObject);
        return;
    }
    // A missing object or one of the wrong type is reported at any debug level, and the animation
    // is left alone.
    if (h->dwType != OT_SKINMESH) {
        Print("Object to set anim %s is NOT a skinmesh!", s.szSetAnimObject);
        return;
    }
    EEngine::SetAnim(h, s.szSetAnim, s.bSetAnimLoop != 0, 0.0, 1.0);
    if (g_Settings.Debug >= DEBUG_ANIMS) Print("Anim %s set to %s", s.szSetAnim, s.szSetAnimObject);
}

void AddToInt(EGameAI& ai, const char* name, std::int32_t amount, bool report) {
    strzmienne* z = ai.FindZmienna(name);
    // A name that is unknown or not an integer variable is skipped without a message.
    if (!z || z->dwKind != ZMIENNA_INT) return;
    z->iValue += amount;
    if (report && g_Settings.Debug >= DEBUG_ANIMS) {
        char line[LOG_LINE_CHARS];
        std::snprintf(line, sizeof line, "%s zwiekszam o %d", name, amount);
        Console.Print(line);
    }
}

void SetFazaCommand(const strakcje& s) {
    if (g_Settings.Debug != 0) Print("AI ustawia postaci %s faze %s", s.szSetFazaCharacter, s.szSetFazaPhase);
    if (strPostac* character = PostacMgr.FindCharacterByName(s.szSetFazaCharacter, true))
        PostacMgr.SetFaza(character, s.szSetFazaPhase);
}

void KillEmAll(bool deleteOnly) {
    for (strPostac& character : PostacMgr.m_Postacie) {
        // Deleting marks eligible characters at any distance, while killing takes just those less
        // than 3000 from their target. The mark does not remove anything from the table during
        // this loop.
        if (!MayBeKilledByScript(character)) continue;
        if (deleteOnly)
            character.bDeleteMe = 1;
        else if (character.fDistToTarget < KILL_ALL_RANGE)
            PostacMgr.KillCharacter(&character, nullptr);
    }
}

void StopDialogueCommand(const char* name) {
    if (g_Settings.Debug != 0) Print("Zatrzymuje dialog w ktorym udzial bierze %s", name);
    if (strPostac* character = PostacMgr.FindCharacterByName(name, false))
        Dialogue.StopDialogueOfCharacter(character, 0);
    else
        Print("Nie ma postaci do zatrzymania dialogu: %s", name);
}

void AttachCommand(const strakcje& s) {
    if (g_Settings.Debug != 0)
        Print("Attachuje %s do %s na sokecie %s", s.szAttachObject, s.szAttachTarget, s.szAttachSocket);
    if (HOBJECT h = Engine.FindObject(s.szAttachObject, false))
        EEngine::LinkBySocket(h, true, s.szAttachTarget, s.szAttachSocket);
    else
        Console.Print("Nie znaleziono obiektu do attachowania!");
}

void KillCharacterCommand(const char* name) {
    if (g_Settings.Debug != 0) Print("Zabijam z AI postac %s", name);
    strPostac* character = PostacMgr.FindCharacterByName(name, false);
    if (g_Settings.Debug != 0) Console.Print(character ? "Znaleziona" : "NIE znaleziona");
    if (character) PostacMgr.KillCharacter(character, nullptr);
}

bool IsStopMark(const char* text) {
    return std::strcmp(text, "*") == 0;
}

void RunSoundCommands(const strakcje& s) {
    // A "*" stops playback: music gets a null name, and ambient sound below gets an empty name at
    // volume 0. The one-shot sound has no such mark.
    if (s.szMusic[0]) MainGame.PlayMusic(IsStopMark(s.szMusic) ? nullptr : s.szMusic);
    if (s.szSound[0]) SoundMgr.PlaySound2D(s.szSound, 1.0f, 0.0f);
    if (s.szAmbientSound[0]) {
        if (IsStopMark(s.szAmbientSound))
            EngineObject.SetAmbientSound("", 0.0f);
        else
            EngineObject.SetAmbientSound(s.szAmbientSound, 1.0f);
    }
}

// Runs the step's commands in the order of the command table; false when the block
// ends here (a world start).
bool RunCommands(EGameAI& ai, const strakcje& s) {
    if (s.szStartLevel[0]) {
        Engine.StartWorld(s.szStartLevel);
        // The remaining commands of this step and the steps after it are skipped, because the
        // world they were meant for is being replaced. ExecuteAction then reports the block as
        // done.
        return false;
    }
    // One step may carry several commands, and they run in this fixed order. Set comes before
    // unset, and adding 3 and subtracting 2 from the same variable leaves it 1 higher.
    if (s.szSet[0]) ai.SetZmienna(s.szSet, nullptr);
    if (s.szUnset[0]) ai.UnsetZmienna(s.szUnset, nullptr);
    if (s.szSetAnimObject[0]) SetAnimCommand(s);
    if (s.szInc[0]) AddToInt(ai, s.szInc, s.iIncAmount, true);
    if (s.szDec[0]) AddToInt(ai, s.szDec, -s.iDecAmount, false);
    if (s.szSetFazaCharacter[0]) SetFazaCommand(s);
    RunSoundCommands(s);
    if (s.szPrint[0]) Console.Print(s.szPrint);
    if (s.bKillEmAll) KillEmAll(false);
    if (s.bDeleteEmAll) KillEmAll(true);
    if (s.szStopDialogue[0]) StopDialogueCommand(s.szStopDialogue);
    if (s.szObjectAction[0]) EEngine::RunActionOn(s.szObjectAction, false);
    if (s.szAttachObject[0]) AttachCommand(s);
    if (s.szKillObject[0]) {
        if (HOBJECT h = Engine.FindObject(s.szKillObject, false)) EngineObject.HandleDeath(h);
    }
    if (s.szKillCharacter[0]) KillCharacterCommand(s.szKillCharacter);
    if (s.szCutscene[0]) CutScene.Start(s.szCutscene);
    return true;
}

} // namespace

bool EGameAI::ExecuteAction(strakcje* block) {
    // Follows one block through pNextStep. For a step testing a variable followed by a step with
    // commands, the first passes and the second acts; commands placed on the testing step itself
    // do not run after a pass. If a later step fails, commands already run are not undone and the
    // result is false.
    for (strakcje* step = block; step; step = step->pNextStep) {
        switch (StepTest(*this, *step)) {
        case Test::Fail:
            return false;
        case Test::Pass:
            continue;
        case Test::None:
            if (!RunCommands(*this, *step)) return true;
            break;
        }
    }
    return true;
}

// --- Lifecycle ---

void EGameAI::Init() {
    ClearZmienne();
    // No script is active after this until SelectLevelScript picks one.
    m_pActiveScript = nullptr;
    LoadScripts();
    m_bActive = false;
}

void EGameAI::SelectLevelScript() {
    g_PlayerState.m_bHero = 1;
    m_pActiveScript = nullptr;
    for (strai* script = m_pScripts; script; script = script->next) {
        // The first script whose level matches the current world wins, ignoring case. Without a
        // match the settings below keep their previous values, though the hero flag has already
        // been set.
        if (StrCmpI(script->szLevel, Engine.szCurrentWorld) != 0) continue;
        m_pActiveScript = script;
        break;
    }
    if (!m_pActiveScript) return;
    CopyStr(g_Settings.szStartWorld, sizeof g_Settings.szStartWorld, m_pActiveScript->szLevel);
    CopyStr(g_Settings.szLevelScript, sizeof g_Settings.szLevelScript, m_pActiveScript->szLevelTitle);
    CopyStr(Engine.szLevelTitle, sizeof Engine.szLevelTitle, m_pActiveScript->szLevelTitle);
    g_Settings.LightPowerMultiplier = m_pActiveScript->fLightPowerMultiplier;
    ReportEqualOnceBlocks();
}

void EGameAI::ReportEqualOnceBlocks() {
    // Goes through the loaded scripts, not just the active one, and compares each pair once: three
    // run-once blocks sharing a name give three reports. It changes nothing.
    for (strai* script = m_pScripts; script; script = script->next) {
        for (strakcje* first = script->pAkcje; first; first = first->next) {
            if (!first->bOnce || !first->szName[0]) continue;
            for (strakcje* second = first->next; second; second = second->next) {
                if (!second->bOnce || StrCmpI(first->szName, second->szName) != 0) continue;
                Print("Swiat: %s", script->szLevel);
                Print("Porownuje %s z %s", first->szName, second->szName);
                Console.Print(" *** Identyczne!");
            }
        }
    }
}

void EGameAI::OnEnterWorld() {
    m_bActive = false;
    if (!m_pActiveScript) return;
    // Relies on SelectLevelScript having set the active script for this world. Sounds are
    // requested up front for the whole list, whether or not a block ever runs.
    for (strakcje* step = m_pActiveScript->pAkcje; step; step = step->next) {
        // Music is preloaded just when its name contains ".wav"; other music names are left to
        // PlayMusic.
        if (StrStrI(step->szMusic, ".wav") && step->szMusic[0] != '*')
            Engine.PreloadResource(step->szMusic, PRELOAD_SOUND);
        if (step->szSound[0]) Engine.PreloadResource(step->szSound, PRELOAD_SOUND);
    }
    if (m_pActiveScript->szShootingDisplay[0]) Strzelanie.Init(Engine.FindObject(m_pActiveScript->szShootingDisplay, false));
}

void EGameAI::Update() {
    if (!m_bActive || !m_pActiveScript || MainGame.dwLevelFrameCounter < UPDATE_FROM_FRAME) return;
    // Counters move first, so the tests below see this frame's values.
    AdvanceCounters();
    for (strakcje* step = m_pActiveScript->pAkcje; step; step = step->next) {
        // Unnamed entries are not started on their own; ExecuteAction reaches the follow-up steps
        // of a block through pNextStep.
        if (!step->szName[0] || step->bEditor) continue;
        // A run-once block is retried each frame until it gets through all its steps, then stays
        // off. Other blocks run every frame, whatever their last result.
        if (step->bOnce && step->bDone) continue;
        step->bDone = ExecuteAction(step) ? 1 : 0;
    }
    // Cleared after the loop so that each block sees the same hits. The early return above leaves
    // the table alone, so hits from before frame 150 are still there for the first run.
    std::memset(m_HitTable, 0, sizeof m_HitTable);
}

void EGameAI::RunActionByName(const char* name) {
    if (!name || !m_pActiveScript || MainGame.dwLevelFrameCounter < RUN_BY_NAME_FROM_FRAME) return;
    // Runs each block with this name, not just the first. It neither checks nor updates bOnce and
    // bDone, so a finished run-once block can run again this way, and it does not require
    // m_bActive.
    for (strakcje* step = m_pActiveScript->pAkcje; step; step = step->next)
        if (step->szName[0] && StrCmpI(step->szName, name) == 0) ExecuteAction(step);
}
