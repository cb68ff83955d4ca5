// Characters come and go: taking a slot, the body model, weapon and hat, respawning at
// an engine respawn object, preloading for later respawns, deletion, the character's
// own positional sound and its voice lines with subtitles.
#include <algorithm>
#include <cstdio>
#include <iterator>
#include <string>

#include "app/Console.h"
#include "app/Debug.h"
#include "app/Helpers.h"
#include "app/TextMgr.h"
#include "audio/SoundMgr.h"
#include "characters/PostacCommon.h"
#include "characters/PostacMgr.h"
#include "engine/ActionParams.h"
#include "engine/CallLog.h"
#include "engine/Camera.h"
#include "engine/Engine.h"
#include "game/Dialogue.h"
#include "physics/HitFilters.h"
#include "platform/win/random.h"
#include "player/FX.h"
#include "render/LaserMgr.h"

using namespace postac;

namespace {

// Manages characters from slot to removal, all held in the fixed array m_Postacie.
// RespawnCharacter shows the full path: CreateCharacter takes a slot and copies the description
// into it, the respawn object's settings go on top, InitCharacter then builds body, hat and weapon
// from them, and position, phase and laser come last. DeleteCharacter releases what the slot holds
// before it frees the slot. The voice methods look up a recording for a label, play it from the
// character and show its text.
constexpr float kPartnerWeakHealth = 5.0f;
constexpr float kPartnerHealth = 1000.0f;
constexpr float kEasyContactFactor = 0.85f;
constexpr float kHardContactFactor = 1.2f;
constexpr DWORD kBodyFlags = 0x8001;
constexpr DWORD kBodyFlag2 = 0x20000000;
constexpr DWORD kHeldWeaponFlags = 128;
constexpr DWORD kHeldWeaponFlag2 = 0x20010000;
constexpr DWORD kHeldWeaponFlag2NoShadow = 0x38010000;
constexpr DWORD kFakeHeroFlags = 128;
constexpr DWORD kFakeHeroFlag2 = 0x18110008;
constexpr DWORD kPreloadFlags = 1;
constexpr DWORD kPreloadFlag2 = 0x10000;
constexpr DWORD kPreloadFlag3 = 0x400;
constexpr float kPreloadFarAway = -9999999.0f;
constexpr float kBodyViewDistance = 9999999.0f;
constexpr float kSoundLift = 64.0f;
constexpr float kVoiceLift = 96.0f;
constexpr float kVoiceRange = 3000.0f;
constexpr float kNearestSpeakerRange = 999999.0f;
constexpr float kLaserLift = 4.0f;
constexpr float kRespawnStickTimer = 10.0f;
constexpr int kEnemySoundTakes = 20;

// Lines every character speaks in the one take.
constexpr const char* kSingleTakeLabels[] = {"S101T01a", "S101T02a", "S101T03a", "S101T04a", "S201T01a",
                                             "S301T01a", "S301T02a", "S301T03a", "S401T01a", "S401T02a",
                                             "S101T01",  "S101T02",  "S101T03",  "S101T04",  "S201T01",
                                             "S301T01",  "S301T02",  "S301T03",  "S401T01",  "S401T02"};

bool IsSingleTake(const char* label) {
    // The comparison ignores case. A match makes FindVoiceFile use the plain recording for whoever
    // speaks.
    for (const char* single : kSingleTakeLabels)
        if (StrCmpI(single, label) == 0) return true;
    return false;
}

std::string VoicePath(const char* folder, const char* label, const char* take) {
    char path[MAX_PATH];
    // The take is empty, "a" or "b": folder "voices\Rovu\", label "S101T05" and take "a" give
    // "voices\Rovu\S101T05a.wav". A result longer than the buffer is cut off.
    std::snprintf(path, sizeof path, "%s%s%s.wav", folder, label, take);
    return path;
}

D3DXVECTOR3 Lifted(const D3DXVECTOR3& v, float height) { return v + D3DXVECTOR3(0.0f, height, 0.0f); }

// The handle comes by reference and is cleared here, so a second call on the same field does
// nothing.
void DeleteObjectAndClear(HOBJECT& h) {
    if (h) Engine.DeleteObject(h);
    h = nullptr;
}

// Clears the caller's pointer as well, which lets a new sound be stored in the same field straight
// after.
void StopAndFree(strSound*& sound) {
    if (sound) SoundMgr.DeleteSound(sound);
    sound = nullptr;
}

// The text of ">label" as the display shows a spoken line.
void ShowSpokenText(strPostac* speaker, const char* key, bool subtitles) {
    const char* text = TextMgr.GetText(key);
    // The speaker may be null when subtitles is true, because only the label branch uses it.
    if (subtitles) Panel.ShowSubtitle(text, nullptr);
    else Panel.AddLabel(speaker, text);
}

} // namespace

// --- Slots ---

strPostac* CPostacMgr::AllocCharacter(strPostacDsc* d) {
    if (!d) return nullptr;
    // The first free slot wins, and null comes back when all are taken. The pointer leads into the
    // array, so after deletion it may soon stand for another character.
    for (int slot = 0; slot < MAX_POSTACIE; ++slot) {
        strPostac& p = m_Postacie[slot];
        if (p.bUsed) continue;
        Debug.AddAllocation("strpostac");
        // Resets everything the previous holder left. It has to come before the copies below, or
        // it would wipe them.
        p = strPostac{};
        p.pDsc = d;
        p.bUsed = 1;
        p.iSlot = slot;
        // Partners ignore the health in their description: a weak one gets 5, any other 1000.
        p.fHealth = d->bPartner ? (d->bWeak ? kPartnerWeakHealth : kPartnerHealth) : d->fHP;
        p.bFriend = d->bFriend;
        p.bPartner = d->bPartner;
        p.bWeak = d->bWeak;
        p.bCivilian = d->bCivilian;
        p.bHero0Char = d->bHero0;
        p.bHero1Char = d->bHero1;
        p.bSecurity = d->bSecurity;
        p.bCamera = d->bCamera;
        p.bBoss1 = d->bBoss1;
        p.bBoss2 = d->bBoss2;
        // No valid stage equals -1, so the first Boss2CreateTargets sees a mismatch and builds the
        // targets.
        p.iBoss2Target = -1;
        p.fContactDistance = d->fOdlegloscKontaktu;
        // Applies only while hero 1 is active. A contact distance of 100 becomes 85 at difficulty
        // 0 and 120 at difficulty 2, and stays 100 otherwise.
        if (HeroOneActive() && g_Settings.Difficulty == 0) p.fContactDistance *= kEasyContactFactor;
        if (HeroOneActive() && g_Settings.Difficulty == 2) p.fContactDistance *= kHardContactFactor;
        p.fTargetVisible = 1.0f;
        return &p;
    }
    return nullptr;
}

strPostac* CPostacMgr::AllocCharacterByName(const char* description) {
    return AllocCharacter(FindDescription(description));
}

// Gives a character without a body; InitCharacter has to follow. Null comes back for an unknown
// description, with a console line, and for a full array, without one. Position and rotation may
// be null and then keep the slot's defaults.
strPostac* CPostacMgr::CreateCharacter(const char* description, const D3DXVECTOR3* position,
                                       const ERotation* rotation) {
    strPostacDsc* d = FindDescription(description);
    if (!d) {
        Console.Print2("Nie ma description ", description ? description : "");
        return nullptr;
    }
    strPostac* p = AllocCharacter(d);
    if (!p) return nullptr;
    if (position) p->vPos = *position;
    if (rotation) p->rot = p->rotView = *rotation;
    // Both directions start along the body's forward axis, so movement and gaze agree with the
    // rotation just set.
    p->vMoveDir = p->vLookDir = UnitOrSelf(p->rot.vForward);
    return p;
}

void CPostacMgr::CreateFakeHero() {
    strPostac* p = AllocCharacterByName("_fake_hero");
    if (!p) return;
    CopyStr(p->szName, sizeof p->szName, "fake_hero");
    // The flag has to be set before the model is created, since CreateCharacterModel reads it to
    // choose the marker in place of a body.
    p->bFakeHero = 1;
}

void CPostacMgr::InitCharacter(strPostac* c, const char* modelFile) {
    if (!c) return;
    c->bInitialized = 1;
    if (c->pDsc) FindFaza(c->pDsc, c->pDsc->szDefaultFaza);
    CreateCharacterModel(c, modelFile);
}

// --- Body, weapon and hat ---

void CPostacMgr::CreateCharacterModel(strPostac* c, const char* modelFile) {
    if (!c || !c->pDsc || c->bModelCreated) return;
    // Set before anything is loaded, so a model that fails is not tried again by a later call.
    c->bModelCreated = 1;
    // The fake hero gets the marker alone and leaves before the hat and weapon steps.
    if (c->bFakeHero) {
        c->pModel = Engine.AddMeshObject(OT_MESH, "prefabs\\special\\marker.x", kFakeHeroFlags, kFakeHeroFlag2,
                                         &c->vPos, nullptr);
        Engine.SetObjectName(c->pModel, "Fake hero");
        return;
    }
    const strPostacDsc& d = *c->pDsc;
    // The count comes from the description, so it is held to the size of the name array before it
    // serves as an index range.
    const DWORD models = std::min<DWORD>(d.dwModelCount, MAX_DSC_MODELS);
    const char* file = d.szModel[0];
    // With three models the remainder is 0, 1 or 2. A character with bFixedModel keeps the first
    // one.
    if (!c->bFixedModel && models > 1) file = d.szModel[qvplat::Rand() % int(models)];
    // A file given by the caller beats both the first model and the random pick.
    if (modelFile && modelFile[0]) file = modelFile;
    if (!c->pModel && file[0]) {
        CreateBody(c, file);
        ApplyHat(c);
    }
    // This runs even when the body could not be made. The character's own override goes before the
    // description's weapon.
    GiveWeapon(c, c->szWeaponOverride[0] ? c->szWeaponOverride : d.szWeapon);
}

void CPostacMgr::CreateBody(strPostac* c, const char* file) {
    EObjectDesc desc;
    desc.dwType = OT_SKINMESH;
    desc.dwFlags = kBodyFlags;
    desc.dwFlag2 = kBodyFlag2;
    desc.vPos = c->vPos;
    CopyStr(desc.szFileName, sizeof desc.szFileName, file);
    c->pModel = Engine.AddObject(&desc);
    // On failure pModel stays null and the character lives on without a body, so code that uses
    // the model has to test for it.
    if (!c->pModel) {
        char text[400];
        std::snprintf(text, sizeof text, "Failed creating model \"%s\" for character %s", file, c->szName);
        Console.Print(text);
        return;
    }
    c->pModel->bBoss1 = c->bBoss1;
    Engine.SetObjectName(c->pModel, c->szName);
    // The object description above carries only the position, so the rotation is applied here.
    EEngine::SetObjectPositionRotation(c->pModel, &c->vPos, &c->rotView, false);
    EEngine::SetDisappearRange(c->pModel, kBodyViewDistance);
    EEngine::SetObjectFlag3(c->pModel, CATEGORY_CHARACTER, ~0u);
}

void CPostacMgr::GiveWeapon(strPostac* c, const char* item) {
    // An empty name means no change: a weapon already held stays.
    if (!item || !item[0]) return;
    strItem* weapon = ItemMgr.AddItem(item, &c->vPos, &c->rot);
    if (!weapon) {
        char text[300];
        std::snprintf(text, sizeof text, "Failed weapon \"%s\" for character %s", item, c->szName);
        Console.Print(text);
        return;
    }
    // The old weapon goes only after the new one exists, so a failed creation leaves the character
    // armed as before.
    if (c->pWeapon) ItemMgr.RemoveItem(c->pWeapon->dwSlot);
    weapon->dwHolder = ITEM_CHARACTER;
    c->pWeapon = weapon;
    if (HOBJECT h = weapon->hDropObject) {
        EEngine::SetObjectFlags(h, kHeldWeaponFlags, ~0u);
        EEngine::SetObjectFlag2(h, g_Settings.DrawAnimatedShadows ? kHeldWeaponFlag2 : kHeldWeaponFlag2NoShadow, ~0u);
    }
}

// --- Preloading for later respawns ---

void CPostacMgr::PreloadDescription(const char* name) {
    if (!name || !name[0]) return;
    strPostacDsc* d = FindDescription(name);
    // Marked on the description, so many respawners sharing it cost one preload and one step of
    // the loading bar.
    if (!d || d->bPreloaded) return;
    d->bPreloaded = 1;
    Console.AddLoadingProgress(1);
    // All models are loaded because the respawn may pick any of them at random.
    for (DWORD i = 0; i < std::min<DWORD>(d->dwModelCount, MAX_DSC_MODELS); ++i) PreloadModel(d->szModel[i]);
    for (const strFaza* p = d->pFazy; p; p = p->pNext) {
        if (p->szSay[0])
            for (const char* folder : {"voices\\other\\", "voices\\dazar\\", "voices\\Rovu\\"}) {
                // The first folder that has the file ends the search, so at most one recording per
                // phase is loaded here.
                const std::string voice = VoicePath(folder, p->szSay, "");
                if (!FileExists(voice.c_str())) continue;
                Engine.PreloadResource(voice.c_str(), PRELOAD_SOUND);
                break;
            }
        if (p->szSound[0]) Engine.PreloadResource(p->szSound, PRELOAD_SOUND);
        if (p->szSound2D[0]) Engine.PreloadResource(p->szSound2D, PRELOAD_SOUND);
        if (p->szDialogue[0]) Dialogue.CacheDialogueVoices(p->szDialogue);
        if (p->szHeroDialogue[0]) Dialogue.CacheHeroDialogueVoices(p->szHeroDialogue);
    }
}

void CPostacMgr::PreloadModel(const char* file) {
    if (!file || !file[0]) return;
    int freeSlot = -1;
    // One pass does two jobs: it looks for the same file and remembers the first gap. It cannot
    // stop at the gap, because a match may sit behind it.
    for (int i = 0; i < MAX_PRELOADED_MODELS; ++i) {
        if (m_szPreloadedModels[i][0] && StrCmpI(m_szPreloadedModels[i], file) == 0) return;
        if (!m_szPreloadedModels[i][0] && freeSlot < 0) freeSlot = i;
    }
    // With the table full the model is simply not preloaded, and no message is printed.
    if (freeSlot < 0) return;
    const D3DXVECTOR3 away(kPreloadFarAway, kPreloadFarAway, kPreloadFarAway);
    HOBJECT h = Engine.AddMeshObject(OT_SKINMESH, file, kPreloadFlags, kPreloadFlag2, &away, nullptr);
    if (!h) return;
    EEngine::SetObjectFlag3(h, kPreloadFlag3, ~0u);
    m_hPreloadedModels[freeSlot] = h;
    // The name marks a slot as taken, so it is written only after the object exists; a failed load
    // leaves the slot free.
    CopyStr(m_szPreloadedModels[freeSlot], sizeof m_szPreloadedModels[freeSlot], file);
}

void CPostacMgr::ReleasePreloadedModels() {
    for (int i = 0; i < MAX_PRELOADED_MODELS; ++i) {
        DeleteObjectAndClear(m_hPreloadedModels[i]);
        // Name and object must go together. A name left behind would make PreloadModel believe the
        // model is still loaded.
        m_szPreloadedModels[i][0] = 0;
    }
}

void CPostacMgr::PreloadEnemySounds() {
    char file[64];
    // Counts from 1 to 20 because the numbers are part of the file names, EnOuch1 to EnOuch20 and
    // likewise for EnRage.
    for (int i = 1; i <= kEnemySoundTakes; ++i) {
        std::snprintf(file, sizeof file, "voices\\other\\EnOuch%i.wav", i);
        Engine.PreloadResource(file, PRELOAD_SOUND);
        std::snprintf(file, sizeof file, "voices\\other\\EnRage%i.wav", i);
        Engine.PreloadResource(file, PRELOAD_SOUND);
    }
}

// --- Deletion ---

void CPostacMgr::DeleteCharacter(strPostac* c) {
    if (!c || !c->bUsed) return;
    Dialogue.StopDialogueOfCharacter(c, false);
    DeleteObjectAndClear(c->pBoss2Target);
    DeleteObjectAndClear(c->pBoss2Target4);
    StopAndFree(c->pTranceVoice);
    if (c->pBall) FX.RemoveFX(c->pBall->dwSlot);
    c->pBall = nullptr;
    DeleteObjectAndClear(c->pSocketObject);
    DeleteObjectAndClear(c->pProp);
    // A null file starts nothing, so this call only stops and frees the character's own sound.
    PlayCharacterSound(c, nullptr, 0.0f);
    StopAndFree(c->pVoiceSound);
    // Guarded by the flag and not by the number, since iLaserBeam also holds the result of a
    // failed AddLaser.
    if (c->bLaserOn) LaserMgr.RemoveLaser(DWORD(c->iLaserBeam));
    c->bLaserOn = 0;
    if (c->pWeapon) ItemMgr.RemoveItem(c->pWeapon->dwSlot);
    c->pWeapon = nullptr;
    DeleteObjectAndClear(c->pModel);
    DeleteObjectAndClear(c->pHeldObject);
    // Cleared after the releases, so the slot is not offered to a new character while it still
    // owns objects.
    c->bUsed = 0;
    c->bPartner = 0;
    Debug.RemoveAllocation("strpostac");
}

void CPostacMgr::DeleteAllCharacters() {
    NoteCall("CPostacMgr::DeleteAllCharacters");
    for (strPostac& c : m_Postacie)
        if (c.bUsed) DeleteCharacter(&c);
}

// --- Respawn ---

void CPostacMgr::RespawnCharacter(const char* description, const D3DXVECTOR3* position, const ERotation* rotation,
                                  const char* phase, HOBJECT o) {
    if (DebugAbove(0)) {
        Console.Print2("Respawnuje postac ", o ? o->szName : "");
        if (position) Console.PrintVector("Respawn pos: ", *position);
    }
    // The settings below are read from this object, so without them no slot is taken at all.
    if (!o || !o->pActionParams) return;
    strPostac* c = CreateCharacter(description, position, rotation);
    if (!c) {
        Console.Print3("RespawnCharacter ", description ? description : "", " failed!");
        return;
    }
    const EActionParams& a = *o->pActionParams;
    // From here to InitCharacter the order counts: building the body reads the name, the
    // fixed-model flag and the weapon override, and values set later would come too late.
    CopyStr(c->szName, sizeof c->szName, o->szName);
    c->pPathGraph = o->pRespawnPath;
    c->pActPlace = o->pRespawnNode;
    c->bFixedModel = a.bRespawnForbidModelsOtherThanFirst;
    CopyStr(c->szWeaponOverride, sizeof c->szWeaponOverride, a.szRespawnForceWeapon);
    c->iAggressionMode = a.iRespawnAgressionMode;
    c->bCanThrowGrenade = a.bRespawnCanThrowGrenades;
    c->bShootsOnlyAbove = a.bRespawnShootsOnlyAbove;
    c->bNoHat = a.bRespawnForbidHat;
    c->fStickTime = kRespawnStickTimer;
    InitCharacter(c, a.szRespawnForceSkinmesh[0] ? a.szRespawnForceSkinmesh : nullptr);
    PlaceRespawned(c, rotation);
    if (DebugAbove(0)) Console.Print2("Setting phase to ", phase ? phase : "");
    SetPosition(c, &c->vPos, &c->rot);
    // The phase starts once body and position are in place.
    SetFaza(c, phase);
    StartLaser(c);
    // Enemies and others start out with the hero's present position as their alarm point; a
    // partner does not.
    if (!c->bPartner) c->vAlarmPoint = HeroPoint();
    c->bAlwaysRagdoll = a.bRespawnRagdollPhysicsOnDeath;
    c->bKillCamera = a.bRespawnObeAfterDeath;
    SetSecurityRespawn(c, a, o->szName);
    if (DebugAbove(0)) Console.Print2("Koniec respawnu postaci ", c->szName);
}

void CPostacMgr::PlaceRespawned(strPostac* c, const ERotation* rotation) {
    // Both rotations are set together, so the body does not begin with a turn from one to the
    // other.
    if (rotation) c->rotView = c->rot = *rotation;
    c->vLookDir = UnitOrSelf(c->rot.vForward);
    c->fTimeSinceSpawn = 0.0f;
    if (!c->pModel) return;
    c->pModel->bShown = 1;
    EEngine::SetObjectTransform(c->pModel, &c->rot);
    // Follows the transform, so that the collision shapes are updated for the new rotation.
    EEngine::UpdateSkinCollisions(c->pModel);
}

void CPostacMgr::StartLaser(strPostac* c) {
    D3DXVECTOR3 socket;
    if (!c->pDsc->szLaserSocket[0] || !EEngine::GetSocketVector(c->pModel, c->pDsc->szLaserSocket, &socket, nullptr))
        return;
    // Start and end are the same point, so the beam has no length until it is updated.
    const D3DXVECTOR3 start = Lifted(socket, kLaserLift);
    const DWORD beam = LaserMgr.AddLaser(&start, &start, c->pDsc->dwLaserColor, 0);
    c->iLaserBeam = INT(beam);
    // A number of 256 or more is treated as no beam. It is stored all the same, but the flag stays
    // off, and the flag is what DeleteCharacter checks.
    if (beam < 256) c->bLaserOn = 1;
}

void CPostacMgr::SetSecurityRespawn(strPostac* c, const EActionParams& a, const char* respawner) {
    // Both names are needed; with either one empty the character gets no security respawn.
    if (!a.szRespawnOnAlertAction[0] || !a.szRespawnEnemyType[0]) return;
    c->pSecurityDsc = FindDescription(a.szRespawnEnemyType);
    // A wrong name is reported but does not stop the method. The null is stored and the remaining
    // values are still filled in.
    if (!c->pSecurityDsc) {
        Console.Print2(a.szRespawnEnemyType, " - invality security description to respawn!");
        Console.Print2("Defined for respawner ", respawner);
    }
    c->hSecurityPlace = Engine.FindObject(a.szRespawnOnAlertAction, false);
    if (!c->hSecurityPlace) {
        Console.Print2(a.szRespawnOnAlertAction, " - invality mesh showing place for security respawn!");
        Console.Print2("Defined for respawner ", respawner);
    }
    c->iSecurityCount = a.iRespawnNumEnemies;
    if (c->iSecurityCount == 0) {
        Console.Print("Zero security characters to respawn!");
        Console.Print2("Defined for respawner ", respawner);
    }
}

// --- The character's own sound ---

void CPostacMgr::PlayCharacterSound(strPostac* c, const char* file, float radius) {
    // The old sound goes first, so a character has at most one of these, and a null or empty file
    // serves as the stop command.
    StopAndFree(c->pSound);
    if (!file || !file[0]) return;
    const D3DXVECTOR3 at = Lifted(c->vPos, kSoundLift);
    c->pSound = SoundMgr.CreateSound3DAt(file, &at, radius, true, false);
    c->fSoundRadius = radius;
}

void CPostacMgr::UpdateCharacterSoundVolume(strPostac* c) {
    float volume = 0.0f;
    // Full volume holds up to half the radius and then falls evenly to 0. With radius 1000, a
    // camera at 400 gives 1.2, cut to 1, and one at 750 gives 0.5. A radius of 0 skips the
    // division and mutes the sound.
    if (c->fSoundRadius > 0.0f && c->fDistToCamera <= c->fSoundRadius)
        volume = std::min(1.0f, 2.0f * (1.0f - c->fDistToCamera / c->fSoundRadius));
    SoundMgr.SetVolume(c->pSound, volume);
}

// --- Voices ---

std::string CPostacMgr::FindVoiceFile(const strPostac* character, const char* label, bool useVariants) const {
    if (!label || !label[0]) return {};
    const char* folder = nullptr;
    // The folders are tried in this order and the first with a plain recording wins. The plain one
    // must exist, as a label with only lettered takes is not found.
    for (const char* candidate : {"voices\\Rovu\\", "voices\\Dazar\\", "voices\\Other\\"})
        if (FileExists(VoicePath(candidate, label, "").c_str())) {
            folder = candidate;
            break;
        }
    if (!folder) {
        Console.Print2("Could not find a wav file for label ", label);
        return {};
    }
    if (!useVariants || !character || IsSingleTake(label)) return VoicePath(folder, label, "");
    int takes = 1;
    // The "b" take is looked for only when "a" exists, so there are one, two or three takes.
    if (FileExists(VoicePath(folder, label, "a").c_str()))
        takes = FileExists(VoicePath(folder, label, "b").c_str()) ? 3 : 2;
    const std::ptrdiff_t slot = character - std::begin(m_Postacie);
    // The slot picks the take, so one character keeps the same variant for a label: slot 7 with
    // three takes gives 1, the "a" take. A character outside the array gets the plain one.
    const int take = slot >= 0 && slot < MAX_POSTACIE ? int(slot) % takes : 0;
    return VoicePath(folder, label, take == 0 ? "" : take == 1 ? "a" : "b");
}

void CPostacMgr::Speak(strPostac* c, const char* file) {
    // Dialogue and earlier voice are stopped first, so a character does not talk over itself.
    Dialogue.StopDialogueOfCharacter(c, false);
    StopAndFree(c->pVoiceSound);
    const D3DXVECTOR3 at = Lifted(c->vPos, kVoiceLift);
    c->pVoiceSound = SoundMgr.CreateSound3DAt(file, &at, kVoiceRange, true, false);
    SetHeadAnimation(c);
}

void CPostacMgr::SayLabel(strPostac* c, const char* label, bool subtitles, bool speaker) {
    if (!c || !label || !label[0]) return;
    Dialogue.StopDialogueOfCharacter(c, false);
    StopAndFree(c->pVoiceSound);
    // Tested after the stops above: a character too far away still falls silent, but neither the
    // new line nor its text appears.
    if (c->fDistToCamera > kVoiceRange) return;
    // Descriptions marked for hero 0 or hero 1 use only the plain recording.
    const bool variants = !(c->pDsc && (c->pDsc->bHero0 || c->pDsc->bHero1));
    Speak(c, FindVoiceFile(c, label, variants).c_str());
    char key[MAX_POSTAC_NAME + 1];
    // Text keys are the label with ">" in front, so "S101T01" is looked up as ">S101T01".
    std::snprintf(key, sizeof key, ">%s", label);
    if (subtitles) Panel.ShowSubtitle(TextMgr.GetText(key), speaker ? c : nullptr);
    else ShowSpokenText(c, key, false);
}

void CPostacMgr::SayByNearestCharacter(int hero, const char* file, const char* key) {
    D3DXVECTOR3 camera;
    Camera.GetPosition(&camera);
    strPostac* nearest = nullptr;
    float best = kNearestSpeakerRange;
    for (strPostac& c : m_Postacie) {
        // Hero 0 or 1 admits only living characters marked for that hero; any other number admits
        // all the living.
        if (!c.bUsed || c.bDead || (hero == 0 && !c.bHero0Char) || (hero == 1 && !c.bHero1Char)) continue;
        const D3DXVECTOR3 d = c.vPos - camera;
        const float distance = D3DXVec3Length(&d);
        // An equal distance does not replace the earlier find, so the lower slot wins a tie.
        if (distance >= best) continue;
        best = distance;
        nearest = &c;
    }
    // With no suitable speaker the line is still heard, as a plain 2D sound, and the subtitle
    // below appears either way.
    if (nearest) Speak(nearest, file);
    else SoundMgr.PlaySound2D(file, 1.0f, 0.0f);
    ShowSpokenText(nearest, key ? key : "", true);
}
