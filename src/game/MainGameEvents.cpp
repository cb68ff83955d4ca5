// The game controller's event side: hits, explosions, the hero switch, music, game over,
// the end-game screen with its credits, and the controller's section of a saved game.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/CommandMgr.h"
#include "app/Console.h"
#include "app/D3DMain.h"
#include "app/FontMgr.h"
#include "app/Helpers.h"
#include "app/SaveStream.h"
#include "app/Settings.h"
#include "app/TextMgr.h"
#include "audio/SoundMgr.h"
#include "characters/PostacMgr.h"
#include "engine/Camera.h"
#include "engine/Engine.h"
#include "engine/GameAI.h"
#include "engine/MeshPhysicsParams.h"
#include "engine/SegmentQuery.h"
#include "game/CutScene.h"
#include "game/MainGame.h"
#include "game/Menu.h"
#include "game/Panel.h"
#include "minigames/MiniGameMgr.h"
#include "physics/RigidBodySimulation.h"
#include "platform/win/random.h"
#include "player/Bronie.h"
#include "player/FX.h"
#include "player/ItemMgr.h"
#include "player/Player.h"
#include "player/Stick.h"
#include "render/Renderer.h"

// Written afresh by FillCreditsText whenever the end-game screen opens and read row by row in
// RenderEndGame.
CreditsTable CreditsLines;

namespace {

constexpr DWORD FLAG3_CHARACTER = 2;
constexpr DWORD FLAG3_BOSS2_ATTACHMENT = 0x800;
// Length of the impulse given to a struck body, however far the shooter stands.
constexpr float BULLET_PUSH = 1000.0f;
constexpr float IMPACT_LIFT = 8.0f; // effects sit this far off the surface
// Measured from the camera to the hit point; hits at or beyond it get no ricochet roll.
// RICOCHET_RANGE is a separate value, handed to the sound itself.
constexpr float RICOCHET_DISTANCE = 640.0f;
constexpr int RICOCHET_SOUNDS = 5;
constexpr float RICOCHET_RANGE = 1024.0f;
constexpr int BULLET_LISTS = 9;
constexpr int MELEE_LISTS = 6;
constexpr int COMMAND_MENU = 11;

const char* const kEndGamePicture = "misc\\bmp\\end_game.bmp";
const char* const kEndGameMusic = "music\\misc\\mexico.ogg";
constexpr float END_PICTURE_WIDTH = 1600.0f;
constexpr float END_PICTURE_HEIGHT = 1024.0f;
constexpr float END_MUSIC_DELAY = 0.5f;
// Credits positions are rows of a 768-high layout, scaled by fScaleY when drawn, so a start of 768
// puts the first row at the bottom edge of the screen.
constexpr float CREDITS_START = 768.0f;
constexpr float CREDITS_ROW_HEIGHT = 32.0f;
constexpr float CREDITS_CENTRE_X = 740.0f;
constexpr float CREDITS_SPEED = 16.0f;
constexpr D3DCOLOR CREDITS_SHADOW_COLOR = 0xFF000000;
constexpr D3DCOLOR CREDITS_TEXT_COLOR = 0xFFBDDCF2;

// The roles of the credits with the names under each.
struct CreditsRole {
    const char* key;
    // A role with one name leaves the second entry null, and FillCreditsText skips it.
    const char* names[2];
};
// The table gives 14 roles with 17 names. With five heading rows and a blank after each role that
// makes 5 + 14 * 2 + 17 = 50 rows when every text is found. Rows past MAX_CREDITS_LINES are
// dropped silently, so the total has to stay within 127.
const CreditsRole kCreditsRoles[] = {
    {">CR02", {"The QV port team"}},
    {">CR03", {"The engine builders"}},
    {">CR04", {"The renderer builders"}},
    {">CR05", {"The physics builders"}},
    {">CR06", {"The sound builders"}},
    {">CR07", {"The hero and weapons builders"}},
    {">CR08", {"The character builders"}},
    {">CR09", {"The game flow builders", "The interface builders"}},
    {">CR10", {"The mini-game builders"}},
    {">CR11", {"The data generators"}},
    {">CR12", {"The test writers"}},
    {">CR13", {"The benchmark runners"}},
    {">CR15", {"Everyone who played", "the demo yard"}},
    {">CR16", {"Thank you", "for playing"}},
};

void TraceLine(const char* text) {
    Console.Trace(text);
}

DWORD MaterialOfTexture(DWORD textureId) {
    const strtexture* texture = Renderer.GetTexture(textureId);
    // A texture the renderer does not find counts as material 0, which selects the concrete list.
    return texture ? texture->SurfaceMaterial : 0;
}

D3DXVECTOR3 ImpactPoint(const SegmentHit* hit) {
    return hit->vPoint + hit->vNormal * IMPACT_LIFT;
}

float DistanceToEye(const D3DXVECTOR3& point) {
    D3DXVECTOR3 d = point - Camera.vPos;
    return D3DXVec3Length(&d);
}

// What no handler took: the push, the engine's damage, the impact effect, the hole and
// now and then a ricochet.
void EngineBulletHit(const dsc* weapon, const SegmentHit* hit, HOBJECT shooter) {
    HOBJECT h = hit->hObject;
    // Without a shooter the source is the hit point itself, so the direction below is a zero
    // vector and the push comes out as zero.
    const D3DXVECTOR3 source = shooter ? shooter->vPos : hit->vPoint;
    D3DXVECTOR3 direction = hit->vPoint - source;
    float length = D3DXVec3Length(&direction);
    // Guards the division below: the direction is zero here, so dividing it by 1 keeps it zero
    // instead of producing invalid numbers.
    if (length == 0.0f) length = 1.0f;
    const D3DXVECTOR3 push = direction / length * BULLET_PUSH;
    // Only a mesh that has both a rigid body and an object can be pushed, and its own physics
    // parameters must also allow it.
    if (h->dwType == OT_MESH && h->pRigidBody && h->Object) {
        strRigidBodyPhysicsParams params;
        EEngine::GetRigidBodyParams(h, &params);
        if (params.bReactAfterBulletHit) RigidBodySimulation.ApplyImpulse(h, &hit->vPoint, &push);
    }
    EEngine::HandleBulletHit(h, &hit->vPoint, &source, weapon->Hit, 0);
    const D3DXVECTOR3 effectPoint = ImpactPoint(hit);
    const float distance = DistanceToEye(hit->vPoint);
    // The entry is drawn before the distance test, so a hit beyond the far plane uses up a random
    // number too.
    const strFXDesc* effect = CMainGame::PickImpactFX(weapon, hit->dwMaterial, false);
    // Past the far plane nothing of the hit could be seen, so neither the effect nor the weapon's
    // own mark is made there. The damage above has already been done.
    if (distance < Camera.GetFarZ()) {
        FX.AddFXDesc(effect, &effectPoint, nullptr);
        Bronie.OnBulletHit(weapon, hit);
    }
    // One near hit in four on average. The distance is tested first, so far hits draw no random
    // number; the file is one of ryko0.wav to ryko4.wav.
    if (distance < RICOCHET_DISTANCE && qvplat::Rand() % 4 == 0) {
        char sound[64];
        std::snprintf(sound, sizeof sound, "sounds\\weapons\\ryko%i.wav", qvplat::Rand() % RICOCHET_SOUNDS);
        SoundMgr.PlaySound3D(sound, &effectPoint, RICOCHET_RANGE);
    }
}

} // namespace

// --- Hits and explosions ---

namespace {

// The weapon's impact list for a surface material (0 concrete, 1 metal, 2 wood, 3 sand,
// 4 snow, 5 water, 6 coal, 7 glass, 8 plastic; melee lists stop at water).
const strFXList* ImpactList(const dsc* weapon, DWORD material, bool melee) {
    // The position in each array is the material number, so the order of the entries must not
    // change.
    const strFXList* bullet[BULLET_LISTS] = {&weapon->Hit_Concrete_FX, &weapon->Hit_Metal_FX, &weapon->Hit_Wood_FX,
                                             &weapon->Hit_Sand_FX,     &weapon->Hit_Snow_FX,  &weapon->Hit_Water_FX,
                                             &weapon->Hit_Coal_FX,     &weapon->Hit_Glass_FX, &weapon->Hit_Plastic_FX};
    const strFXList* cut[MELEE_LISTS] = {&weapon->Cut_Concrete_FX, &weapon->Cut_Metal_FX, &weapon->Cut_Wood_FX,
                                         &weapon->Cut_Sand_FX,     &weapon->Cut_Snow_FX,  &weapon->Cut_Water_FX};
    const int lists = melee ? MELEE_LISTS : BULLET_LISTS;
    const strFXList* const* table = melee ? cut : bullet;
    // The bound is tested before the table is read. Glass, 7, gives the glass list for a bullet,
    // but in a melee strike 7 is not below 6 and gives concrete. The concrete list is returned
    // even when it is empty, which PickImpactFX has to handle.
    return material < DWORD(lists) && table[material]->iCount > 0 ? table[material] : table[0];
}

} // namespace

const strFXDesc* CMainGame::PickImpactFX(const dsc* weapon, DWORD textureId, bool melee) {
    const strFXList* list = ImpactList(weapon, MaterialOfTexture(textureId), melee);
    // At most the first eight entries take part: a count of 12 picks from 0 to 7, a count of 3
    // from 0 to 2.
    const int count = std::min(list->iCount, 8);
    if (count <= 0) return nullptr;
    return list->pFX[qvplat::Rand() % count];
}

void CMainGame::BulletHit(const dsc* weapon, const SegmentHit* hit, HOBJECT shooter, DWORD shooterValue, BYTE flag,
                          float /*damageFactor: the hero's hit takes its damage from the weapon*/) {
    if (!hit || !weapon || !hit->hObject) return;
    TraceLine("MainGame.BulletHit");
    // The whole flag word must equal 2 here, unlike the single-bit test for the boss attachment
    // below. This runs before the chain, so it happens whoever takes the hit.
    if (shooter && shooter->dwFlag3 == FLAG3_CHARACTER) Stick.ReactToBulletImpact(&hit->vPoint);
    // A running cut-scene is asked first but may decline, and then the hit goes on down the chain.
    if (CutScene.IsRunning() && CutScene.BulletHit(weapon, hit, shooter, shooterValue)) {
        TraceLine("exiting MainGame.BulletHit bo CutScene.BulletHit");
        return;
    }
    // This branch ends the chain whatever BulletHitBoss does; neither the other characters, the
    // hero nor the engine see such a hit.
    if (hit->hObject->dwFlag3 & FLAG3_BOSS2_ATTACHMENT) {
        PostacMgr.BulletHitBoss(weapon, hit, shooter, shooterValue);
        TraceLine("Wychodze, bo hit attachmenta bossa2");
        return;
    }
    if (PostacMgr.BulletHit(weapon, hit, shooter, shooterValue, flag)) {
        TraceLine("exiting MainGame.BulletHit bo PostacMgr.BulletHit");
        return;
    }
    if (Player.BulletHit(weapon, hit, shooter)) {
        TraceLine("exiting MainGame.BulletHit bo Player.BulletHit");
        return;
    }
    EngineBulletHit(weapon, hit, shooter);
    TraceLine("exiting MainGame.BulletHit");
}

void CMainGame::SpawnImpactFX(const dsc* weapon, const SegmentHit* hit, HOBJECT third) {
    if (!weapon || !hit) return;
    // A strike that BloodHit takes leaves no surface effect.
    if (PostacMgr.BloodHit(weapon, hit, third)) return;
    const D3DXVECTOR3 effectPoint = ImpactPoint(hit);
    const strFXDesc* effect = PickImpactFX(weapon, hit->dwMaterial, true);
    if (DistanceToEye(hit->vPoint) < Camera.GetFarZ()) FX.AddFXDesc(effect, &effectPoint, nullptr);
}

void CMainGame::Explosion(const D3DXVECTOR3* centre, float power) {
    Player.ExplosionDamage(centre, power);
    PostacMgr.Explosion(centre, power);
}

// --- The hero, the music, game over ---

void CMainGame::SwitchCharacterTo(BYTE hero) {
    // The stick and the weapon in hand are put away while m_bHero still holds the old hero. The
    // byte changes next, because the four SwitchCharacterTo calls below get no argument that names
    // the new hero.
    if (Stick.m_bOn) Stick.Off();
    if (Bronie.m_pActBron) Bronie.PutAwayWeapon();
    g_PlayerState.m_bHero = hero;
    TraceLine("before Bronie.SwitchCharacterTo");
    Bronie.SwitchCharacterTo();
    TraceLine("before Player.SwitchCharacterTo");
    Player.SwitchCharacterTo();
    TraceLine("before Panel.SwitchCharacterTo");
    Panel.SwitchCharacterTo();
    TraceLine("before Stick.SwitchCharacterTo");
    Stick.SwitchCharacterTo();
}

void CMainGame::PlayMusic(const char* fileName) {
    // Cleared first, so that each early return leaves no name for Save to write. For the same
    // reason szCurrentMusic itself must not be passed in: it would be empty by the time it is
    // read.
    szCurrentMusic[0] = '\0';
    SoundMgr.StopMusicThread();
    SoundMgr.DeleteMusicThread();
    // Both volumes are applied even when no music follows.
    SoundMgr.SetMusicVolume(g_Settings.fMusicVolume);
    SoundMgr.SetMasterVolume(g_Settings.fSoundVolume);
    if (!fileName) {
        TraceLine("Empty music, exiting");
        return;
    }
    if (!fileName[0]) {
        TraceLine("Empty music name, exiting");
        return;
    }
    if (!g_Settings.bMusic) {
        TraceLine("music forbidden, exiting");
        return;
    }
    if (!FileExists(fileName) || std::strlen(fileName) < 4) return;
    TraceLine((std::string("Starting music ") + fileName).c_str());
    CopyStr(szCurrentMusic, sizeof szCurrentMusic, fileName);
    SoundMgr.Music_Play(fileName, 0);
    SoundMgr.SetMusicVolume(g_Settings.fMusicVolume);
    TraceLine("Music working, exiting");
}

void CMainGame::SetZizCaptured(DWORD reason) {
    // An active mini-game is closed before the game-over state is set.
    if (MiniGame.m_bActive) MiniGame.ForceExit();
    g_PlayerState.m_bGameOver = 1;
    g_PlayerState.m_dwGameOverReason = reason;
    // Unset for any reason passed in, so that a set variable does not remain to report the capture
    // again.
    GameAI.UnsetZmienna("Ziz_captured", nullptr);
}

// --- The end-game screen ---

void CMainGame::LoadEndGameScreen() {
    m_fEndGameTimer = 0.0f;
    m_bEndGame = 1;
    m_bEndMusicStarted = 0;
    // 1600 : 1024, as high as the screen, centred.
    const float height = float(g_Settings.screenheight);
    // On a 1024x768 screen the width is 768 / 1024 * 1600 = 1200 and the left edge is (1024 -
    // 1200) / 2 = -88. On 1920x1080 it is 1687.5 wide, with 116.25 free on each side.
    const float width = height / END_PICTURE_HEIGHT * END_PICTURE_WIDTH;
    m_fEndPictureX = (float(g_Settings.screenwidth) - width) * 0.5f;
    m_fEndPictureY = 0.0f;
    m_fEndPictureWidth = width;
    m_fEndPictureHeight = height;
    if (m_EndGamePicture.LoadFromFileSized(kEndGamePicture, int(width), int(height)) != 0)
        Console.Print("LoadFromFile(misc\\bmp\\end_game.bmp) failed!");
    if (m_fEndPictureX < 0.0f) {
        // Wider than the screen: both sides are cut alike.
        m_EndGamePicture.SetSourceRect(int(-m_fEndPictureX), 0, int(width + m_fEndPictureX), int(height));
        m_fEndPictureX = 0.0f;
    }
    // Silences what the level was playing; UpdateEndGame starts the closing music half a second
    // later.
    SoundMgr.StopAll();
    m_fCreditsScroll = CREDITS_START;
    FillCreditsText();
}

void CMainGame::UpdateEndGame() {
    // The menu command opens the menu, and the timer stands still while the menu is up. Once a
    // world start is pending, this branch neither opens the menu nor returns.
    if (CmdMgr.IsCommandActive(COMMAND_MENU)) {
        if (!Menu.m_bOn && !Engine.bStartWorldPending) Menu.On(0);
        if (!Engine.bStartWorldPending) return;
    } else if (Menu.m_bOn) {
        return;
    }
    m_fEndGameTimer += Engine.fFrameTime;
    // The flag makes this a single start; without it the music would begin anew in each later
    // frame.
    if (m_fEndGameTimer > END_MUSIC_DELAY && !m_bEndMusicStarted) {
        PlayMusic(kEndGameMusic);
        m_bEndMusicStarted = 1;
    }
}

void CMainGame::RenderEndGame() {
    // Only the colour is cleared, to black, for the strips beside a picture narrower than the
    // screen.
    if (g_pD3DInterface) g_pD3DInterface->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    m_EndGamePicture.DrawAt(int(m_fEndPictureX), int(m_fEndPictureY));
    const float sx = g_Settings.fScaleX;
    const float sy = g_Settings.fScaleY;
    for (int row = 0; row < CREDITS_ROWS; ++row) {
        const float y = CREDITS_ROW_HEIGHT * sy * float(row) + m_fCreditsScroll * sy;
        // Rows off the screen are skipped. The upper limit is 64 real pixels, which leaves a row
        // time to slide out fully, while the lower one scales with the layout.
        if (y < -64.0f || y > 768.0f * sy) continue;
        const char* text = CreditsLines.szLines[row];
        FontMgr.DrawText(text, CREDITS_CENTRE_X * sx + 2.0f * sx, y + 2.0f * sx, CREDITS_SHADOW_COLOR, true, false);
        FontMgr.DrawText(text, CREDITS_CENTRE_X * sx, y, CREDITS_TEXT_COLOR, true, false);
    }
    // The credits move here and not in UpdateEndGame, so drawing twice in a frame would move them
    // twice. At 16 layout rows a second, a 32-high line takes two seconds to climb its own height.
    m_fCreditsScroll -= Engine.fFrameTime * CREDITS_SPEED;
}

void CMainGame::AddCreditsLine(const char* text) {
    if (!text || CreditsLines.dwCount >= MAX_CREDITS_LINES) return;
    CopyStr(CreditsLines.szLines[CreditsLines.dwCount], CREDITS_LINE_SIZE, text);
    ++CreditsLines.dwCount;
}

void CMainGame::FillCreditsText() {
    // Starts from an empty table, or a second opening would append the credits to the first set.
    CreditsLines = CreditsTable{};
    AddCreditsLine(TextMgr.GetText(">GameName"));
    AddCreditsLine(TextMgr.GetText(">Trans"));
    AddCreditsLine("");
    AddCreditsLine(TextMgr.GetText(">CR01"));
    AddCreditsLine("");
    for (const CreditsRole& role : kCreditsRoles) {
        AddCreditsLine(TextMgr.GetText(role.key));
        for (const char* name : role.names)
            if (name) AddCreditsLine(name);
        AddCreditsLine("");
    }
}

// --- The saved game's section ---

void CMainGame::Save(FILE* file) {
    // With no music active an empty name is written, which PlayMusic treats on loading as silence.
    // Load reads the same two values in this order.
    WriteString(file, SoundMgr.IsMusicActive() ? szCurrentMusic : "");
    WriteFloat(file, Camera.GetFarZ());
}

void CMainGame::Load(FILE* file) {
    TraceLine("MainGame::Load");
    // A local buffer is needed because PlayMusic empties szCurrentMusic before it looks at its
    // argument.
    char music[sizeof szCurrentMusic] = {};
    float farZ = 0.0f;
    ReadString(file, music);
    ReadFloat(file, &farZ);
    m_bEndGame = 0;
    // After a read error the current far plane and music stay as they are; the end-game screen is
    // closed either way.
    if (!g_bSaveReadError) {
        Camera.SetFarZ(farZ);
        PlayMusic(music);
    }
    TraceLine("exiting MainGame::Load");
}
