// Reading the cut-scene scripts: every scripts\cutscenes\*.txt into scene and phase
// records (game/CutSceneScript.h). One keyword per line; unknown keywords are skipped.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "app/Console.h"
#include "app/Debug.h"
#include "app/Helpers.h"
#include "engine/Engine.h"
#include "game/CutScene.h"
#include "platform/win/paths.h"

namespace {

// Turns the cut-scene text files into linked lists of scenes, each owning a linked list of phases.
// LoadScripts hands each file to ParseScript, which splits every line once into a ScriptLine and
// offers it to the key handlers in a fixed order: new scene, scene keys, new phase, then phase
// keys. New records go to the front of their list, so the head is the one being filled and the
// lookups meet the latest definition first. List entries are capped by fixed arrays inside the
// phase, and entries beyond the cap are dropped without a message. FreeScripts gives back
// everything allocated here.
constexpr int kScriptLineChars = 256;
// These tags label the allocation counts, so the same tag must be used when a record is created
// and when it is deleted.
constexpr const char* kSceneTag = "strscene";
constexpr const char* kPhaseTag = "strphase";

bool IsScriptBlank(char c) {
    return c == ' ' || c == '\t';
}

// One script line split into its words once: word 0 is the keyword. Rest(n) is the
// line from word n on (after the keyword and n - 1 values), trailing blanks trimmed.
class ScriptLine {
public:
    // The pointers in start_ lead into this object's own text_, so pass a ScriptLine by reference;
    // a plain copy would still point at the buffer of its source.
    explicit ScriptLine(const char* line) {
        CopyStr(text_, sizeof text_, line);
        // Trimming happens before splitting, so Rest can hand out the tail of text_ as it is.
        size_t end = std::strlen(text_);
        while (end > 0 && IsScriptBlank(text_[end - 1])) text_[--end] = '\0';
        const char* p = text_;
        // Words past the sixth get no index of their own, but Rest still reaches them because
        // text_ is never cut between words.
        while (count_ < kWords) {
            while (IsScriptBlank(*p)) ++p;
            if (!*p) break;
            start_[count_] = p;
            while (*p && !IsScriptBlank(*p)) ++p;
            length_[count_] = size_t(p - start_[count_]);
            ++count_;
        }
    }
    // Word n cut to the field.
    void Word(int n, char* out, size_t size) const {
        // A missing word becomes an empty string, so the caller's field is written in every case.
        if (n >= count_) {
            out[0] = '\0';
            return;
        }
        // A word that fills the field or exceeds it is cut to size - 1 characters to leave room
        // for the terminator: with a field of 4, "hand" becomes "han".
        const size_t length = length_[n] < size ? length_[n] : size - 1;
        std::memcpy(out, start_[n], length);
        out[length] = '\0';
    }
    template <size_t N> void Word(int n, char (&out)[N]) const { Word(n, out, N); }
    // The rest after n words, cut to the field.
    template <size_t N> void Rest(int n, char (&out)[N]) const { CopyStr(out, N, RestPointer(n)); }
    // A null key gets length 0, which no existing keyword has, so KeyEquals returns false before
    // it reads the key.
    bool IsKey(const char* key) const { return count_ > 0 && KeyEquals(key, 0, key ? std::strlen(key) : 0); }
    // The index of a keyword "<prefix><index><suffix>" (index written as %i, 0..31), or -1.
    int IndexedKey(const char* prefix, const char* suffix) const;
    // Conversion stops at the blank after the number, so the words need no terminators of their
    // own. A missing word or one that is no number reads as 0.
    int Int(int n) const { return std::atoi(n < count_ ? start_[n] : ""); }
    float Float(int n) const { return float(std::atof(n < count_ ? start_[n] : "")); }

private:
    static constexpr int kWords = 6;
    const char* RestPointer(int n) const { return n < count_ ? start_[n] : ""; }
    // Compares the keyword from position `from` to its end. The length test comes first, which
    // makes matches whole-word ("black" does not match "black_white") and keeps the loop inside
    // the keyword.
    bool KeyEquals(const char* text, size_t from, size_t length) const {
        if (from + length != length_[0]) return false;
        for (size_t i = 0; i < length; ++i)
            if (!CharEqualI(start_[0][from + i], text[i])) return false;
        return true;
    }

    char text_[kScriptLineChars + 1] = {};
    const char* start_[kWords] = {};
    size_t length_[kWords] = {};
    int count_ = 0;
};

// The digits are whatever lies between prefix and suffix. For "anim_actor12_gora" with
// "anim_actor" and "_gora" that is 17 - 10 - 5 = 2 characters, giving index 12. With an empty
// suffix the same keyword leaves 7 characters and is refused, so the suffix variants cannot be
// mistaken for one another.
int ScriptLine::IndexedKey(const char* prefix, const char* suffix) const {
    if (count_ == 0) return -1;
    const size_t prefixLength = std::strlen(prefix), suffixLength = std::strlen(suffix);
    const size_t keyLength = length_[0];
    // Requires at least one character for the index, and keeps the unsigned subtraction below from
    // wrapping around.
    if (keyLength <= prefixLength + suffixLength) return -1;
    const char* key = start_[0];
    for (size_t i = 0; i < prefixLength; ++i)
        if (!CharEqualI(key[i], prefix[i])) return -1;
    const size_t digits = keyLength - prefixLength - suffixLength;
    // A leading zero is refused, so each index has a single spelling: "actor7" is accepted,
    // "actor07" is not, and "actor0" is.
    if (digits > 2 || (digits == 2 && key[prefixLength] == '0')) return -1;
    int index = 0;
    for (size_t i = 0; i < digits; ++i) {
        const char c = key[prefixLength + i];
        if (c < '0' || c > '9') return -1;
        index = index * 10 + (c - '0');
    }
    if (index >= CUTSCENE_ACTORS || !KeyEquals(suffix, prefixLength + digits, suffixLength)) return -1;
    return index;
}

// Appends one entry while the list holds fewer than `used`; null when full.
template <typename T> T* NextEntry(T* list, int* count, int used) {
    // The slot counts as used as soon as it is returned, so callers do all their checks first and
    // then fill it.
    if (*count >= used) return nullptr;
    return &list[(*count)++];
}

// An actor index read from a script line; one outside the 32 actors is refused.
bool ActorIndexValid(int index, const char* path) {
    if (index >= 0 && index < CUTSCENE_ACTORS) return true;
    char text[400];
    std::snprintf(text, sizeof text, "ERROR in %s: index %i out of range", path, index);
    Console.Print(text);
    return false;
}

void ReadFade(const ScriptLine& line, strphase::Fade* fade) {
    fade->bOn = 1;
    fade->fStart = line.Float(1);
    fade->fDuration = line.Float(2);
}

// A keyword whose value is the rest of the line, into a text field.
struct TextField {
    const char* key;
    char* field;
    size_t size;
};

// The first matching key wins, and a keyword repeated later in the script overwrites the earlier
// value. Returns true once the line has been consumed.
bool ApplyTextField(const ScriptLine& line, std::initializer_list<TextField> fields) {
    for (const TextField& f : fields) {
        if (!line.IsKey(f.key)) continue;
        char rest[kScriptLineChars + 1];
        line.Rest(1, rest);
        CopyStr(f.field, f.size, rest);
        return true;
    }
    return false;
}

// Returns true when the line was a scene key, which stops ParseScript from trying it as a phase
// key.
bool ApplySceneKey(strscene* scene, const ScriptLine& line) {
    if (ApplyTextField(line, {{"world_on_end", scene->szWorldOnEnd, sizeof scene->szWorldOnEnd},
                              {"scene_on_end", scene->szSceneOnEnd, sizeof scene->szSceneOnEnd},
                              {"action_on_end", scene->szActionOnEnd, sizeof scene->szActionOnEnd},
                              {"model", scene->szModel, sizeof scene->szModel},
                              {"first_phase", scene->szFirstPhase, sizeof scene->szFirstPhase}}))
        return true;
    if (line.IsKey("quit_on_end")) {
        scene->bQuitOnEnd = 1;
        return true;
    }
    if (int i = line.IndexedKey("actor", ""); i >= 0) {
        line.Rest(1, scene->szActors[i]);
        return true;
    }
    if (int i = line.IndexedKey("bron", ""); i >= 0) {
        line.Rest(1, scene->szWeapons[i]);
        return true;
    }
    return false;
}

// Keys whose value is the rest of the line, into a text field of the phase.
bool ApplyPhaseTextKey(strphase* phase, const ScriptLine& line) {
    if (ApplyTextField(line, {{"on_screen", phase->szOnScreen, sizeof phase->szOnScreen},
                              {"anim", phase->szGuideAnim, sizeof phase->szGuideAnim},
                              {"music", phase->szMusic, sizeof phase->szMusic},
                              {"sound_2D", phase->szSound2D, sizeof phase->szSound2D},
                              {"socket_camera", phase->szCameraSocket, sizeof phase->szCameraSocket},
                              {"run_world", phase->szWorld, sizeof phase->szWorld},
                              {"next_phase", phase->szNextPhase, sizeof phase->szNextPhase}}))
        return true;
    char rest[kScriptLineChars + 1];
    line.Rest(1, rest);
    // Each row ties a prefix and suffix to an array of 64-character fields, one per actor; the
    // index in the keyword picks the field.
    struct ActorKey {
        const char* prefix;
        const char* suffix;
        char (*fields)[64];
    };
    const ActorKey actorKeys[] = {
        {"anim_actor", "", phase->szAnim},
        {"anim_actor", "_gora", phase->szAnimUpper},
        {"anim_actor", "_dol", phase->szAnimLower},
        {"anim_actor", "_twarz", phase->szAnimFace},
        {"socket_actor", "", phase->szActorSockets},
    };
    for (const ActorKey& k : actorKeys) {
        const int i = line.IndexedKey(k.prefix, k.suffix);
        if (i < 0) continue;
        CopyStr(k.fields[i], 64, rest);
        return true;
    }
    return false;
}

// Keys that fill one entry of a list; the actor-indexed ones refuse indices outside 0..31.
bool ApplyPhaseListKey(strphase* phase, const ScriptLine& line, const char* path) {
    if (line.IsKey("camera_jump_to")) {
        if (auto* jump = NextEntry(phase->CameraJumps, &phase->iNumCameraJumps, strphase::kCameraJumps)) {
            line.Word(1, jump->szSocket);
            jump->fTime = line.Float(2);
        }
    } else if (line.IsKey("AFX")) {
        if (auto* fx = NextEntry(phase->GuideEffects, &phase->iNumGuideEffects, strphase::kGuideFX)) {
            line.Word(1, fx->szEffect);
            line.Word(2, fx->szSocket);
            fx->fTime = line.Float(3);
        }
    } else if (line.IsKey("show_sector") || line.IsKey("hide_sector")) {
        // Both keywords share one path; the flag must pick the array and its counter together.
        const bool show = line.IsKey("show_sector");
        int* groups = show ? phase->ShowSectors : phase->HideSectors;
        if (int* group = NextEntry(groups, show ? &phase->iNumShowSectors : &phase->iNumHideSectors,
                                   strphase::kSectors))
            *group = line.Int(1);
    } else if (line.IsKey("animation_stop") || line.IsKey("animation_pause") || line.IsKey("animation_play")) {
        auto* names = line.IsKey("animation_stop")    ? phase->szAnimationStop
                      : line.IsKey("animation_pause") ? phase->szAnimationPause
                                                      : phase->szAnimationPlay;
        int* count = line.IsKey("animation_stop")    ? &phase->iNumAnimationStop
                     : line.IsKey("animation_pause") ? &phase->iNumAnimationPause
                                                     : &phase->iNumAnimationPlay;
        if (auto* name = NextEntry(names, count, strphase::kTextureAnimsUsed)) line.Rest(1, *name);
    } else if (line.IsKey("FX")) {
        // The index is checked before NextEntry, so a refused line uses up no slot.
        if (!ActorIndexValid(line.Int(1), path)) return true;
        if (auto* fx = NextEntry(phase->ActorEffects, &phase->iNumActorEffects, strphase::kActorFXUsed)) {
            fx->iActor = line.Int(1);
            fx->fTime = line.Float(2);
            line.Word(3, fx->szSocket);
            line.Word(4, fx->szEffect);
        }
    } else if (line.IsKey("blood") || line.IsKey("shoot")) {
        const bool blood = line.IsKey("blood");
        if (!ActorIndexValid(line.Int(1), path)) return true;
        strphase::Shot* entry = blood ? NextEntry(phase->Blood, &phase->iNumBlood, strphase::kBloodUsed)
                                      : NextEntry(phase->Shots, &phase->iNumShots, strphase::kShotsUsed);
        if (!entry) return true;
        entry->iActor = line.Int(1);
        entry->fTime = line.Float(2);
        // Blood takes the whole rest of the line as its socket, shoot only one word: "blood 4 1.5
        // left hand" stores "left hand", while "shoot 4 1.5 left hand" stores "left".
        if (blood)
            line.Rest(3, entry->szSocket);
        else
            line.Word(3, entry->szSocket);
    } else if (line.IsKey("kill")) {
        // Both indices must be valid, since victim and killer are each an actor entry.
        if (!ActorIndexValid(line.Int(1), path) || !ActorIndexValid(line.Int(2), path)) return true;
        if (auto* kill = NextEntry(phase->Kills, &phase->iNumKills, strphase::kKillsUsed)) {
            kill->iVictim = line.Int(1);
            kill->iKiller = line.Int(2);
            kill->fTime = line.Float(3);
        }
    } else if (line.IsKey("attach")) {
        if (!ActorIndexValid(line.Int(1), path)) return true;
        if (auto* attached = NextEntry(phase->AttachedObjects, &phase->iNumAttached, strphase::kAttachedUsed)) {
            attached->iActor = line.Int(1);
            line.Word(2, attached->szObject);
            line.Rest(3, attached->szSocket);
        }
    } else if (line.IsKey("voice")) {
        if (auto* voice = NextEntry(phase->Voices, &phase->iNumVoices, strphase::kVoicesUsed)) {
            line.Word(1, voice->szFile);
            line.Word(2, voice->szSocket);
            voice->fTime = line.Float(3);
            // Uses the stored name, already cut to its field, and asks for the sound while scripts
            // load instead of when the phase plays.
            Engine.PreloadResource(voice->szFile, PRELOAD_SOUND);
        }
    } else if (line.IsKey("subtitle")) {
        if (auto* subtitle = NextEntry(phase->Subtitles, &phase->iNumSubtitles, strphase::kSubtitlesUsed)) {
            line.Word(1, subtitle->szKey);
            subtitle->fTime = line.Float(2);
        }
    } else if (line.IsKey("mesh")) {
        if (auto* mesh = NextEntry(phase->Meshes, &phase->iNumMeshes, strphase::kMeshesUsed)) {
            line.Word(1, mesh->szObject);
            line.Rest(2, mesh->szSocket);
        }
    } else {
        return false;
    }
    return true;
}

// The text and list handlers go first; what remains are flags and single values, where a repeated
// keyword simply overwrites.
void ApplyPhaseKey(strphase* phase, const ScriptLine& line, const char* path) {
    if (ApplyPhaseTextKey(phase, line) || ApplyPhaseListKey(phase, line, path)) return;
    if (line.IsKey("black_white")) {
        phase->bBlackWhite = 1;
    } else if (line.IsKey("special_c")) {
        phase->bSpecial = 1;
    } else if (line.IsKey("quit")) {
        phase->bQuit = 1;
    } else if (line.IsKey("black")) {
        phase->bBlack = 1;
    } else if (line.IsKey("Time_Speed")) {
        // Slower than 0.1 and values that are no number become 0.1.
        phase->fTimeSpeed = line.Float(1);
        // The negated test is deliberate: any comparison with NaN is false, so "< 0.1f" would let
        // a NaN through. A word such as "fast" reads as 0 and is raised as well.
        if (!(phase->fTimeSpeed >= 0.1f)) phase->fTimeSpeed = 0.1f;
    } else if (line.IsKey("disable_shadow_for")) {
        phase->iDisableShadowFor = line.Int(1);
    } else if (line.IsKey("enable_shadow_for")) {
        phase->iEnableShadowFor = line.Int(1);
    } else if (line.IsKey("fade_in")) {
        ReadFade(line, &phase->FadeIn);
    } else if (line.IsKey("fade_out")) {
        ReadFade(line, &phase->FadeOut);
    } else if (line.IsKey("flash_in")) {
        ReadFade(line, &phase->FlashIn);
    } else if (line.IsKey("flash_out")) {
        ReadFade(line, &phase->FlashOut);
    } else if (line.IsKey("pos_x")) {
        phase->fPosX = line.Float(1);
    } else if (line.IsKey("pos_y")) {
        phase->fPosY = line.Float(1);
    } else if (line.IsKey("pos_z")) {
        phase->fPosZ = line.Float(1);
    } else if (line.IsKey("time")) {
        phase->fTime = line.Float(1);
    }
}

} // namespace

// Adds to the current list without clearing it; call FreeScripts first to reload. If two files
// define a scene of the same name, the one read later is found first.
void CCutScene::LoadScripts() {
    for (const qvplat::DirEntry& entry : qvplat::ListDirectory("scripts\\cutscenes\\*.txt")) {
        if (entry.isDirectory || entry.name.empty() || entry.name[0] == '.') continue;
        char path[MAX_PATH];
        std::snprintf(path, sizeof path, "%s\\%s", "scripts\\cutscenes", entry.name.c_str());
        ParseScript(path);
    }
}

void CCutScene::ParseScript(const char* path) {
    FILE* file = qvplat::FileOpen(path, "rt");
    if (!file) return;
    char text[kScriptLineChars + 1];
    while (ReadLine(file, text, kScriptLineChars)) {
        const ScriptLine line(text);
        if (line.IsKey("scene")) {
            NewScene();
            line.Rest(1, m_pScenes->szName);
            continue;
        }
        strscene* scene = m_pScenes;
        // Lines before any scene exists have nowhere to go and are skipped.
        if (!scene) continue;
        // Scene keys are tried before the phase keys, so they still reach the scene when written
        // below one of its phases.
        if (ApplySceneKey(scene, line)) continue;
        if (line.IsKey("phase")) {
            NewPhase(scene);
            line.Rest(1, scene->pPhases->szName);
            continue;
        }
        // Phase keys apply to the phase most recently opened in this scene; until there is one
        // they are ignored.
        if (scene->pPhases) ApplyPhaseKey(scene->pPhases, line, path);
    }
    std::fclose(file);
}

// Puts the scene at the head of m_pScenes, where ParseScript picks it up as the current one. The
// scene being played, m_pScene, is left alone.
void CCutScene::NewScene() {
    auto* scene = new strscene{};
    Debug.AddAllocation(kSceneTag);
    scene->pNext = m_pScenes;
    m_pScenes = scene;
}

// Requires a non-null scene, which then owns the phase. Fields whose neutral value is not zero are
// set here, before any script line can change them.
void CCutScene::NewPhase(strscene* scene) {
    auto* phase = new strphase{};
    Debug.AddAllocation(kPhaseTag);
    phase->fTimeSpeed = 1.0f;
    // One past the last actor index (0..31), so a phase without the keyword names no actor; a zero
    // would mean actor 0.
    phase->iDisableShadowFor = CUTSCENE_ACTORS;
    // Marks every slot as having no kill; a zero would read as a kill at the very start. A "kill"
    // line later replaces the time in the slot it takes.
    for (strphase::Kill& kill : phase->Kills) kill.fTime = CUTSCENE_NO_KILL_TIME;
    phase->pNext = scene->pPhases;
    scene->pPhases = phase;
}

strscene* CCutScene::FindScene(const char* name) const {
    if (!name) return nullptr;
    for (strscene* scene = m_pScenes; scene; scene = scene->pNext)
        if (StrCmpI(scene->szName, name) == 0) return scene;
    return nullptr;
}

// Searches only the given scene, so different scenes can reuse phase names. Within one scene the
// last definition of a name wins.
strphase* CCutScene::FindPhase(const strscene* scene, const char* name) const {
    if (!scene || !name) return nullptr;
    for (strphase* phase = scene->pPhases; phase; phase = phase->pNext)
        if (StrCmpI(phase->szName, name) == 0) return phase;
    return nullptr;
}

// Pointers obtained from FindScene or FindPhase are invalid afterwards. m_pScenes ends up null, so
// a second call does nothing and LoadScripts can start afresh.
void CCutScene::FreeScripts() {
    for (strscene* scene = m_pScenes; scene; scene = scene->pNext) {
        // Phases go first, because the scene record holds the only head of their list. Each one is
        // unlinked before its delete, since pNext cannot be read afterwards.
        while (strphase* phase = scene->pPhases) {
            scene->pPhases = phase->pNext;
            delete phase;
            Debug.RemoveAllocation(kPhaseTag);
        }
    }
    while (strscene* scene = m_pScenes) {
        m_pScenes = scene->pNext;
        delete scene;
        Debug.RemoveAllocation(kSceneTag);
    }
}
