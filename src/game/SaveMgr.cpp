/*
 * Writes the running game to a file in the save folder, reads it back and lists the saved games
 * found there. A file is a header, the sections of kSections in table order and a tail of mouse
 * and settings values; saving and loading walk the same table. Saving goes through a temporary
 * file that replaces the old one only on success. Loading first checks the file in memory, then
 * resets the game and reads the sections into it. Failed reads are gathered in the shared
 * g_bSaveReadError, which decides between finishing the load and starting the world afresh.
 */
#include "game/SaveMgr.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <tuple>

#include "app/CommandMgr.h"
#include "app/Console.h"
#include "app/D3DMain.h"
#include "app/Debug.h"
#include "app/FontMgr.h"
#include "app/Helpers.h"
#include "app/SaveStream.h"
#include "app/Settings.h"
#include "app/TextMgr.h"
#include "characters/PostacMgr.h"
#include "engine/CallLog.h"
#include "engine/Camera.h"
#include "engine/Engine.h"
#include "engine/EngineObject.h"
#include "engine/Env.h"
#include "engine/GameAI.h"
#include "game/Dialogue.h"
#include "game/MainGame.h"
#include "game/Menu.h"
#include "game/Objective.h"
#include "game/Panel.h"
#include "minigames/MiniGameMgr.h"
#include "platform/win/paths.h"
#include "platform/win/timer.h"
#include "player/Bronie.h"
#include "player/FX.h"
#include "player/ItemMgr.h"
#include "player/Player.h"
#include "player/Stick.h"
#include "render/LaserMgr.h"
#include "render/PostProcess.h"

CSaveMgr SaveMgr;

namespace {

// WriteGame recognises this name without regard to case, and SortFileList finds quick saves by the
// "quick" in it, so a new name has to keep that part.
const char* const kQuickSaveName = "_quick";
const char* const kQuickSaveDescription = "Quick save";
// The back buffer goes through this file on its way into a scaled picture.
const char* const kGrabFile = "temp.bmp";
const char* const kFileListTag = "m_pFileList"; // allocation counter of the list entries
constexpr int LOADED_FRAMES_BEFORE_TIMING = 3;
// Difficulties run from 0 to this value; AddFileEntry has one text key for each of the three.
constexpr std::int32_t MAX_DIFFICULTY = 2;
// Game speeds a file may set: those the game's own actions and scenes use.
constexpr float MIN_GAME_SPEED = 0.01f;
constexpr float MAX_GAME_SPEED = 10.0f;
// Bound on either side for the saved wheel, accumulator and delta values.
constexpr double MAX_SAVED_MOUSE_VALUE = 1.0e6;
constexpr double DEFAULT_MOUSE_FACTOR = 0.005;
constexpr D3DCOLOR OVERLAY_SHADOW_COLOR = 0xFF000000;
constexpr D3DCOLOR OVERLAY_TEXT_COLOR = 0xFFE0E080;
constexpr D3DCOLOR PROMPT_TEXT_COLOR = 0xFFFFFFFF;
constexpr int OVERLAY_FONT = 4;
constexpr int PROMPT_FONT = 2;

// One section of a saved game: its owner's writer and reader, with their trace lines.
struct SaveSection {
    const char* saveTrace;
    const char* loadTrace;
    void (*save)(FILE*);
    void (*load)(FILE*);
};

// The order of the sections in a file.
const SaveSection kSections[] = {
    {"Before Engine.Save", "*** load Engine",
     [](FILE* f) {
         Engine.Save(f);
         EngineObject.Save(f);
     },
     [](FILE* f) {
         // Engine and its objects share one section. The objects are read only after Engine.Load
         // reports success, since otherwise the stream need not stand at their data.
         if (Engine.Load(f)) EngineObject.Load(f);
     }},
    {"Before MainGame.Save", "*** load MainGame", [](FILE* f) { MainGame.Save(f); },
     [](FILE* f) { MainGame.Load(f); }},
    {"Before ItemMgr.Save", "*** load ItemMgr", [](FILE* f) { ItemMgr.Save(f); }, [](FILE* f) { ItemMgr.Load(f); }},
    {"Before Bronie.Save", "*** load Bronie", [](FILE* f) { Bronie.Save(f); }, [](FILE* f) { Bronie.Load(f); }},
    {"Before Player.Save", "*** load m_Player", [](FILE* f) { Player.Save(f); }, [](FILE* f) { Player.Load(f); }},
    {"Before Camera.Save", "*** load Camera", [](FILE* f) { Camera.Save(f); }, [](FILE* f) { Camera.Load(f); }},
    {"Before PostProcess.Save", "*** load PostProcess", [](FILE* f) { PostProcess.Save(f); },
     [](FILE* f) { PostProcess.Load(f); }},
    {"Before PostacMgr.Save", "*** load PostacMgr", [](FILE* f) { PostacMgr.Save(f); },
     [](FILE* f) { PostacMgr.Load(f); }},
    {"Before Dialogue.Save", "*** load Dialogue", [](FILE* f) { Dialogue.Save(f); },
     [](FILE* f) { Dialogue.Load(f); }},
    {"Before GameAI.Save", "*** load GameAI", [](FILE* f) { GameAI.Save(f); }, [](FILE* f) { GameAI.Load(f); }},
    {"Before FX.Save", "*** load FX", [](FILE* f) { FX.Save(f); }, [](FILE* f) { FX.Load(f); }},
    {"Before MiniGame.Save", "*** load MiniGame", [](FILE* f) { MiniGame.Save(f); },
     [](FILE* f) { MiniGame.Load(f); }},
    {"Before Panel.Save", "*** load Panel", [](FILE* f) { Panel.Save(f); }, [](FILE* f) { Panel.Load(f); }},
    {"Before Objective.Save", "*** load Objective", [](FILE* f) { Objective.Save(f); },
     [](FILE* f) { Objective.Load(f); }},
    {"Before Env.Save", "*** load Env", [](FILE* f) { Environment.Save(f); },
     [](FILE* f) { Environment.Load(f); }},
};

// The tail's values, applied only when the whole file read.
struct SaveTail {
    EMouseState mouse{};
    std::int32_t iDifficulty = 0;
    float fGameSpeed = 1.0f;
    bool bSkylightLit = true;
    bool bShadowcasterLit = true;
    bool bSkyLight = true;
    bool bWater = true;
};

// The path is relative to the current directory. The extension may be empty when the name already
// carries one, as in RefreshFileList.
std::string SavePath(const char* name, const char* extension) {
    return std::string("save\\") + name + extension;
}

bool WriteWord(FILE* file, WORD value) {
    return WriteBytes(file, &value, sizeof value);
}

bool ReadWord(FILE* file, WORD* out) {
    return ReadBytes(file, out, sizeof *out);
}

bool WriteTime(FILE* file, const SYSTEMTIME& t) {
    // The write stands to the left of && so that a failed field does not skip the ones after it;
    // the failure is still kept in ok. The other writers and readers here use the same pattern.
    bool ok = true;
    for (WORD w : {t.wYear, t.wMonth, t.wDayOfWeek, t.wDay, t.wHour, t.wMinute, t.wSecond, t.wMilliseconds})
        ok = WriteWord(file, w) && ok;
    return ok;
}

bool ReadTime(FILE* file, SYSTEMTIME* t) {
    bool ok = true;
    for (WORD* w : {&t->wYear, &t->wMonth, &t->wDayOfWeek, &t->wDay, &t->wHour, &t->wMinute, &t->wSecond,
                    &t->wMilliseconds})
        ok = ReadWord(file, w) && ok;
    return ok;
}

// Field by field: the button bytes and the padding are written as zeros.
bool WriteMouseState(FILE* file, const EMouseState& m) {
    // ReadMouseState takes these eight bytes back as the button bytes and four bytes of padding.
    // With the ten doubles the block comes to 88 bytes.
    const BYTE zeros[8] = {};
    bool ok = WriteBytes(file, zeros, sizeof zeros);
    for (double d : {m.dYaw, m.dPitch, m.dWheel, m.dAccumX, m.dAccumY, m.dAccumWheel, m.dDeltaX, m.dDeltaY,
                     m.dDeltaWheel, m.dFactor})
        ok = WriteBytes(file, &d, sizeof d) && ok;
    return ok;
}

bool ReadMouseState(FILE* file, EMouseState* m) {
    BYTE pad[4];
    bool ok = ReadBytes(file, m->rgbButtons, sizeof m->rgbButtons) && ReadBytes(file, pad, sizeof pad);
    for (double* d : {&m->dYaw, &m->dPitch, &m->dWheel, &m->dAccumX, &m->dAccumY, &m->dAccumWheel, &m->dDeltaX,
                      &m->dDeltaY, &m->dDeltaWheel, &m->dFactor})
        ok = ReadBytes(file, d, sizeof *d) && ok;
    return ok;
}

// ReadTail must read the same fields in the same order. ReadSavedGame also demands SAVE_TAIL_BYTES
// of room for them, so a new field means changing the writer, the reader and that constant
// together.
bool WriteTail(FILE* file, const EMouseState& mouse) {
    bool ok = WriteMouseState(file, mouse);
    ok = WriteInt(file, g_Settings.Difficulty) && ok;
    ok = WriteFloat(file, g_Settings.GlobalTimeSpeed) && ok;
    ok = WriteBool(file, g_Settings.DrawSkylightLitObjects) && ok;
    ok = WriteBool(file, g_Settings.DrawShadowcasterLitObjects) && ok;
    ok = WriteBool(file, g_Settings.UseSkyLight) && ok;
    return WriteBool(file, g_Settings.DrawWater) && ok;
}

// The results of the single reads are not looked at: a failure shows in g_bSaveReadError, which
// ReadGame tests before it applies anything.
void ReadTail(FILE* file, SaveTail* tail) {
    ReadMouseState(file, &tail->mouse);
    ReadInt(file, &tail->iDifficulty);
    ReadFloat(file, &tail->fGameSpeed);
    ReadBool(file, &tail->bSkylightLit);
    ReadBool(file, &tail->bShadowcasterLit);
    ReadBool(file, &tail->bSkyLight);
    ReadBool(file, &tail->bWater);
}

// A value from the file, or the fallback when it is not a finite number.
double Finite(double value, double fallback) {
    return std::isfinite(value) ? value : fallback;
}

// The mouse values of a file held to what the mouse itself can reach: finite numbers, the
// pitch within its limit, the yaw within one turn, a positive factor.
EMouseState HeldMouseState(const EMouseState& saved) {
    EMouseState m = saved;
    constexpr double kTurn = 2.0 * 3.14159265358979323846;
    // The remainder keeps the sign of the angle: 7.0 becomes about 0.717 and -7.0 about -0.717.
    m.dYaw = std::fmod(Finite(m.dYaw, 0.0), kTurn);
    // Finite has to come first, because a NaN passes through std::clamp unchanged.
    m.dPitch = std::clamp(Finite(m.dPitch, 0.0), -MOUSE_PITCH_LIMIT, MOUSE_PITCH_LIMIT);
    for (double* value : {&m.dWheel, &m.dAccumX, &m.dAccumY, &m.dAccumWheel, &m.dDeltaX, &m.dDeltaY, &m.dDeltaWheel})
        *value = std::clamp(Finite(*value, 0.0), -MAX_SAVED_MOUSE_VALUE, MAX_SAVED_MOUSE_VALUE);
    const double factor = Finite(m.dFactor, 0.0);
    // Accepts factors above 0 and up to 1. A saved 0, 1.5 or NaN gives the default of 0.005.
    m.dFactor = factor > 0.0 && factor <= 1.0 ? factor : DEFAULT_MOUSE_FACTOR;
    return m;
}

// A speed of 0 becomes 0.01, so a file cannot stop time altogether; 50 becomes 10, and NaN or
// infinity becomes normal speed.
float HeldGameSpeed(float speed) {
    return std::isfinite(speed) ? std::clamp(speed, MIN_GAME_SPEED, MAX_GAME_SPEED) : 1.0f;
}

void ApplyTail(const SaveTail& tail) {
    Mouse.m_State = HeldMouseState(tail.mouse);
    // The loaded state is stored right away because FinishLoad calls Mouse.RestoreState, which
    // would otherwise bring back a state stored before the load.
    Mouse.SaveState();
    // ReadGame has already set the difficulty from the header; the tail comes last, so its value
    // is the one that stays.
    g_Settings.Difficulty = std::clamp(tail.iDifficulty, 0, MAX_DIFFICULTY);
    g_Settings.GlobalTimeSpeed = HeldGameSpeed(tail.fGameSpeed);
    g_Settings.DrawSkylightLitObjects = tail.bSkylightLit;
    g_Settings.DrawShadowcasterLitObjects = tail.bShadowcasterLit;
    g_Settings.UseSkyLight = tail.bSkyLight;
    g_Settings.DrawWater = tail.bWater;
}

bool IsLetterboxOn() {
    return Panel.WideScreen || Panel.bPanoramicScreen;
}

bool IsHeroOut() {
    return g_PlayerState.m_bDead || g_PlayerState.m_bGameOver || Panel.bMissionFailed;
}

// The back buffer through a BMP file into the picture, scaled to width x height.
void GrabBackBuffer(ESurface* picture, int width, int height) {
    NoteCall("GrabBackBuffer");
    // Released before anything can fail, so an unsuccessful grab leaves an empty picture instead
    // of an old one. WriteThumbnail takes an empty picture to mean there is nothing to write.
    picture->Release();
    IDirect3DSurface9* target = nullptr;
    if (!g_pD3DInterface || FAILED(g_pD3DInterface->GetRenderTarget(0, &target)) || !target) return;
    const bool written = SUCCEEDED(D3DXSaveSurfaceToFileA(kGrabFile, D3DXIFF_BMP, target, nullptr, nullptr));
    // GetRenderTarget adds a reference to the surface, which has to be given back whether or not
    // the file was written.
    target->Release();
    if (written) picture->LoadFromFileSized(kGrabFile, width, height);
    DeleteFileA(kGrabFile);
}

// Writes "<path>.tmp" with the writer and renames it over the path only when every write
// succeeded, so a failed save keeps the old file.
template <typename Writer> bool ReplaceFile(const char* path, Writer write) {
    if (!qvplat::DirectoryExists("save")) CreateDirectoryA("save", nullptr);
    const std::string temp = std::string(path) + ".tmp";
    // The writer must have closed the temporary file before it returns, since Windows would refuse
    // to move a file still held open. The temporary file lies beside its target, so the move is a
    // rename within one folder.
    if (write(temp.c_str()) && MoveFileExA(temp.c_str(), path, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return true;
    DeleteFileA(temp.c_str());
    return false;
}

} // namespace

// --- Saving ---

void CSaveMgr::ShowMessage(const char* key) {
    // Messages travel as subtitles, so they replace the current subtitle, and they do not appear
    // while the menu is open or subtitles are switched off.
    if (!Menu.m_bOn) Panel.SetSubtitles(TextMgr.GetText(key), nullptr, 0);
}

// Refusals of every save: a dead hero or failed mission (with its message), a letterbox.
// A checkpoint asked for is dropped by a refusal too, so that it is not tried again.
bool CSaveMgr::CanSaveNow(bool quiet) {
    bCheckpointRequested = 0;
    if (IsHeroOut()) {
        if (!quiet) ShowMessage(">S16");
        return false;
    }
    if (IsLetterboxOn()) {
        if (!quiet) ShowMessage(">S19");
        return false;
    }
    return true;
}

// Writes the picture already held in m_Thumbnail and the mouse values in MouseStateCopy, so both
// must be set beforehand, as QuickSave and Checkpoint do. An empty name, the end of the game or a
// scripted camera returns without a message; the refusals of CanSaveNow show one.
void CSaveMgr::Save(const char* name, BYTE quick, const char* description) {
    if (!name || !name[0] || MainGame.m_bEndGame || Engine.bScriptedCamera) return;
    bContinuePrompt = 0;
    if (!CanSaveNow(false)) return;
    const std::string savPath = SavePath(name, ".sav");
    const std::string bmpPath = SavePath(name, ".bmp");
    const bool thumbnailWritten = WriteThumbnail(bmpPath.c_str());
    // Tells a file that could not be opened from one that failed while being written. The player
    // sees the same message for both; only the console line differs.
    bool opened = true;
    const bool written = ReplaceFile(savPath.c_str(), [&](const char* temp) {
        FILE* file = qvplat::FileOpen(temp, "wb");
        if (!file) return opened = false;
        // The section writers return nothing, so the error flag of the stream is what reveals a
        // failed write inside one of them.
        bool ok = WriteGame(file, name, quick, description) && std::ferror(file) == 0;
        // Buffered data may reach the disk only at fclose, so a full disk can show up just here.
        // The close stands first in the expression so that it happens even when ok is already
        // false.
        return std::fclose(file) == 0 && ok;
    });
    if (!opened) {
        Console.Printf("Can't open save output file %s", savPath.c_str());
        ShowMessage(">S20");
        return;
    }
    if (!written) {
        Console.Printf("Can't write save output file %s", savPath.c_str());
        ShowMessage(">S20");
        return;
    }
    // The game is saved; only its picture in the list is missing or old.
    if (!thumbnailWritten) Console.Printf("Can't write save thumbnail %s", bmpPath.c_str());
    ShowMessage(">S21");
    std::memset(Mouse.m_State.rgbButtons, 0, sizeof Mouse.m_State.rgbButtons);
}

// Nothing to write without a thumbnail (no device): that is no failure.
bool CSaveMgr::WriteThumbnail(const char* path) {
    if (!m_Thumbnail.m_pSurface) return true;
    return ReplaceFile(path, [&](const char* temp) {
        return SUCCEEDED(D3DXSaveSurfaceToFileA(temp, D3DXIFF_BMP, m_Thumbnail.m_pSurface, nullptr, nullptr));
    });
}

// Writes the header, the sections and the tail in the order ReadHeader, ReadGame and ReadTail
// expect. The result covers the header and the tail; Save checks the stream for the sections.
bool CSaveMgr::WriteGame(FILE* file, const char* name, BYTE quick, const char* description) {
    const bool isQuick = quick || StrCmpI(name, kQuickSaveName) == 0;
    const strai* script = GameAI.GetActiveScript();
    // The first that applies wins: the fixed quick save text, the caller's description, the level
    // title of the active script, then an empty text. A quick save therefore ignores a description
    // passed with it.
    const char* text = isQuick                        ? kQuickSaveDescription
                       : description && description[0] ? description
                       : script                        ? script->szLevelTitle
                                                       : "";
    SYSTEMTIME now{};
    GetLocalTime(&now);
    // The version goes first because ReadHeader stops there on a mismatch, before it reads fields
    // whose layout may differ.
    bool ok = WriteInt(file, iVersion);
    ok = WriteBytes(file, &g_PlayerState.m_bHero, 1) && ok;
    ok = WriteInt(file, g_Settings.Difficulty) && ok;
    ok = WriteString(file, Engine.szCurrentWorld) && ok;
    ok = WriteString(file, text) && ok;
    ok = WriteTime(file, now) && ok;
    for (const SaveSection& section : kSections) {
        Console.Trace(section.saveTrace);
        // Set back before each section, so the counter measures the bytes of one section, not of
        // the file.
        g_dwSaveBytesWritten = 0;
        section.save(file);
    }
    Console.Trace("Before the final data");
    // The tail is written from the copy, not from the live mouse, and the buttons held at the
    // moment of saving are left out.
    std::memset(MouseStateCopy.rgbButtons, 0, sizeof MouseStateCopy.rgbButtons);
    return WriteTail(file, MouseStateCopy) && ok;
}

// The mouse as it is now goes into the file; the live mouse is put back afterwards.
void CSaveMgr::SaveWithMouseCopy(const char* name) {
    Mouse.SaveState();
    MouseStateCopy = Mouse.m_State;
    Save(name, 0, nullptr);
    Mouse.RestoreState();
    ReleaseScreenshot();
}

void CSaveMgr::QuickSave() {
    // Tested ahead of Save so that a hopeless quick save neither grabs the screen nor flashes the
    // overlay. The letterbox is not tested here; Save refuses that case with its message.
    if (IsHeroOut() || MainGame.m_bEndGame || Engine.bScriptedCamera) return;
    // The thumbnail shows the game frame, taken before the overlay covers it.
    GrabScreenshot();
    DrawSavingOverlay(0);
    SaveWithMouseCopy(kQuickSaveName);
}

void CSaveMgr::CheckpointName(int number, char* out, size_t size) {
    // Pads the number to four digits: 7 gives "checkpoint0007". LoadLastCheckpoint rebuilds names
    // with this method and accepts only files that match.
    std::snprintf(out, size, "checkpoint%04d", number);
}

void CSaveMgr::Checkpoint() {
    Console.Trace("Checkpoint");
    GrabScreenshot();
    DrawSavingOverlay(0);
    char name[32] = {};
    int number = 0;
    // Takes the lowest free number, so gaps are filled: with 0000 and 0002 on disk the new file is
    // 0001.
    for (; number < MAX_CHECKPOINTS; ++number) {
        CheckpointName(number, name, sizeof name);
        if (!FileExists(SavePath(name, ".sav").c_str())) break;
    }
    // With every number taken, the highest one is overwritten.
    if (number == MAX_CHECKPOINTS) CheckpointName(MAX_CHECKPOINTS - 1, name, sizeof name);
    Console.Trace("Saving ");
    SaveWithMouseCopy(name);
}

void CSaveMgr::UpdateCheckpoint() {
    // A letterbox or scripted camera only postpones the checkpoint: the request stays set and is
    // tried again at the next Update.
    if (!bCheckpointRequested || IsLetterboxOn() || Engine.bScriptedCamera) return;
    // Refused while the hero is out, before any picture is taken; the request goes.
    if (!CanSaveNow(false)) return;
    // CanSaveNow has already cleared the request, so the checkpoint is made once even if writing
    // it fails.
    Checkpoint();
}

void CSaveMgr::GrabScreenshot() {
    GrabBackBuffer(&m_Thumbnail, THUMBNAIL_WIDTH, THUMBNAIL_HEIGHT);
}

// Draws and presents a whole frame by itself, outside the normal rendering, so that the text is on
// screen while the save or load holds up the game. It opens its own BeginScene and must not be
// called inside another.
void CSaveMgr::DrawSavingOverlay(BYTE loading) {
    IDirect3DDevice9* device = g_pD3DInterface;
    if (!device) return;
    const int width = g_Settings.screenwidth;
    const int height = g_Settings.screenheight;
    ESurface picture;
    // Copied before the Clear below, because this frame becomes the background of the text.
    GrabBackBuffer(&picture, width, height);
    const char* text = TextMgr.GetText(loading ? ">S22" : ">SG01");
    const float x = width * 0.5f;
    // The text sits 96 scaled units below the middle: at a height of 768 and fScaleY 1 that is y
    // 480.
    const float y = height * 0.5f + 96.0f * g_Settings.fScaleY;
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    device->BeginScene();
    picture.DrawAt(0, 0);
    FontMgr.SelectFont(OVERLAY_FONT);
    FontMgr.DrawText(text, x + 2.0f, y + 2.0f, OVERLAY_SHADOW_COLOR, true, false);
    FontMgr.DrawText(text, x, y, OVERLAY_TEXT_COLOR, true, false);
    FontMgr.SelectFont(0);
    device->EndScene();
    device->Present(nullptr, nullptr, nullptr, nullptr);
}

// --- Loading ---

// Reads the file whole and checks all that can be checked without applying it: the
// version, the header, the world file, the objects' section and room for the tail. A
// refusal shows its message and changes nothing.
bool CSaveMgr::ReadSavedGame(const char* path, SavedGame* game) {
    if (!qvplat::ReadWholeFile(path, game->bytes)) {
        ShowMessage(">S13");
        return false;
    }
    FILE* file = qvplat::MemoryFileOpen(game->bytes);
    g_bSaveReadError = false;
    const bool headerRead = file && ReadHeader(file, &game->header);
    // ReadHeader fails without a read error only when the version differs, so this case gets its
    // own message; a header cut short falls through and is reported as damaged.
    if (file && !headerRead && !g_bSaveReadError) {
        ShowMessage(">S14");
        Console.Printf("Save version invalid: %i", game->header.iVersion);
        std::fclose(file);
        return false;
    }
    // The end of the header is kept so that Load can go straight to the first section without
    // reading the header again.
    game->sectionsAt = file ? ftello(file) : -1;
    // The order matters: SkipSavedSection moves the stream past the first section, and the last
    // test measures what remains from there. The sections in between are not examined, so damage
    // in them comes to light only in ReadGame.
    const bool whole = headerRead && game->header.szWorld[0] && FileExists(game->header.szWorld) &&
                       EEngine::SkipSavedSection(file) &&
                       std::int64_t(game->bytes.size()) - ftello(file) >= std::int64_t(SAVE_TAIL_BYTES);
    if (file) std::fclose(file);
    if (!whole) ReportDamaged(path);
    return whole;
}

// Runs the same checks as Load, so it reads the whole file and shows the same messages on a
// refusal, but leaves the game as it is.
bool CSaveMgr::CanLoad(const char* name) {
    if (!name || !name[0]) return false;
    SavedGame game;
    return ReadSavedGame(SavePath(name, ".sav").c_str(), &game);
}

// Empties the running game so that the sections do not load on top of its characters, effects and
// items. There is no way back from here, so Load calls it only after the file has passed its
// checks.
void CSaveMgr::ResetForLoad() {
    Player.EndKillCamera();
    if (Stick.m_bOn) Stick.Off();
    Bronie.PutAwayWeapon();
    g_Settings.fCurrentFOV = g_Settings.FOV;
    PostacMgr.ClearAlarmEvents();
    PostacMgr.DeleteAllCharacters();
    FX.RemoveAllFX();
    LaserMgr.Clear();
    Bronie.ClearWeaponSlots();
    ItemMgr.RemoveAllItems();
    GameAI.ClearZmienne();
    Dialogue.StopAll();
}

void CSaveMgr::Load(const char* name) {
    if (!name || !name[0]) return;
    Console.Trace("*** load");
    const std::string path = SavePath(name, ".sav");
    SavedGame game;
    if (!ReadSavedGame(path.c_str(), &game)) return;
    FILE* file = qvplat::MemoryFileOpen(game.bytes);
    // The last point at which a failure leaves the running game untouched.
    if (!file || fseeko(file, game.sectionsAt, SEEK_SET) != 0) {
        if (file) std::fclose(file);
        ReportDamaged(path.c_str());
        return;
    }
    GameAI.UnsetZmienna("Ziz_captured", nullptr);
    bLoading = 1;
    bContinuePrompt = 0;
    // A checkpoint asked for before the load belongs to the game being left.
    bCheckpointRequested = 0;
    bJustLoaded = 1;
    dwFramesSinceLoad = 0;
    MainGame.dwLevelFrameCounter = 99;
    Console.Trace("*** load czyszcze");
    ResetForLoad();
    Console.Trace("*** load wyczyszczone");
    // bLoading already covers the reset; this flag marks the narrower part in which the sections
    // are read. FinishLoad clears both.
    bLoadingSections = 1;
    // From here on a failed read, or a world that does not start, leaves this set, and the two
    // tests after the file is closed depend on it.
    g_bSaveReadError = false;
    ReadGame(file, game.header);
    std::fclose(file);
    Console.Trace("*** load file closed");
    // Runs after a failed read too, because it ends the loading state and puts the mouse and
    // camera back. Only then does StartAfresh bring up the world again.
    FinishLoad(!g_bSaveReadError);
    if (g_bSaveReadError) StartAfresh(game.header.szWorld, path.c_str());
}

void CSaveMgr::ReadGame(FILE* file, const SaveHeader& header) {
    // Any byte other than 0 counts as 1, so the index handed to SwitchCharacterTo at the end is 0
    // or 1 whatever the file holds.
    g_PlayerState.m_bHero = header.bHero ? 1 : 0;
    g_Settings.Difficulty = std::clamp(header.iDifficulty, 0, MAX_DIFFICULTY);
    // The world file is processed only when the save belongs to another world. In the same world
    // the sections are read into what ResetForLoad left.
    if (StrCmpI(header.szWorld, Engine.szCurrentWorld) != 0) {
        if (!Engine.ProcessStartWorld(header.szWorld)) {
            // Uses the read error flag so that Load treats a world that will not start like a
            // damaged file.
            g_bSaveReadError = true;
            return;
        }
        MainGame.CzytajSciezkiPostaci();
    }
    // Set only now: the world change above clears it on the way.
    bContinuePrompt = 1;
    MainGame.dwLevelFrameCounter = 0;
    Engine.bLevelStarted = 0;
    bJustLoaded = 1;
    for (const SaveSection& section : kSections) {
        // After a failed read the stream no longer stands at the start of a section, so the
        // remaining ones would take in wrong data.
        if (g_bSaveReadError) return;
        Console.Trace(section.loadTrace);
        g_dwSaveBytesRead = 0;
        section.load(file);
    }
    Console.Trace("*** load MouseStats");
    SaveTail tail;
    ReadTail(file, &tail);
    if (!g_bSaveReadError) ApplyTail(tail);
}

void CSaveMgr::ReportDamaged(const char* path) {
    Console.Printf("ERROR in SaveMgr.cpp: save file damaged: %s", path);
    ShowMessage(">S13");
}

// Shared ending of good and failed loads; the argument decides only between the success message
// and withdrawing the continue prompt.
void CSaveMgr::FinishLoad(bool whole) {
    if (whole) ShowMessage(">S15");
    else bContinuePrompt = 0;
    // Keeps the long pause of the load from being used as the length of a frame.
    Engine.fFrameTime = 0.0f;
    fTimeSinceLoad = 0.0f;
    Console.Trace("*** load przed Mouse");
    Mouse.RestoreState();
    Camera.PopMatrices();
    PostacMgr.ClearAlarmEvents();
    std::memset(Mouse.m_State.rgbButtons, 0, sizeof Mouse.m_State.rgbButtons);
    // Clears the table from the first mouse button to its end, so that a press from before the
    // load does not linger as input.
    for (int key = KEY_MOUSE_BUTTON0; key < NUM_KEYS; ++key) CmdMgr.m_KeyTable[key] = 0;
    bLoading = 0;
    bLoadingSections = 0;
    Panel.m_fBlackFade = 1.0f;
    // Cleared after the sections, since the saved display state could have set them again. Either
    // one left on would make CanSaveNow refuse every later save.
    Panel.WideScreen = 0;
    Panel.bMissionFailed = 0;
    MainGame.SwitchCharacterTo(g_PlayerState.m_bHero);
    GameAI.UnsetZmienna("Ziz_captured", nullptr);
    Console.Trace("*** load exiting");
}

// A file found damaged once the game was reset: rather than play on in a half-emptied
// world, the saved world starts afresh from its world file; when even that fails, the
// title menu opens.
void CSaveMgr::StartAfresh(const char* world, const char* path) {
    if (!Engine.ProcessStartWorld(world)) Menu.On(1);
    ReportDamaged(path);
}

// The checkpoint written last: the latest date its header records (to the millisecond),
// then the later file time, then the higher number. Numbers are reused once the load
// screen deleted one, so the highest number need not be the newest; a file whose header
// does not read ranks below all that do.
void CSaveMgr::LoadLastCheckpoint() {
    if (Menu.m_bOn) return;
    using Rank = std::tuple<bool, std::array<WORD, 7>, std::int64_t, int>;
    char name[32] = {};
    int last = -1;
    Rank newest{};
    for (const qvplat::DirEntry& found : qvplat::ListDirectory("save\\checkpoint*.sav")) {
        int number = -1;
        // The number alone is not enough: "checkpoint12.sav" also scans as 12, but the name
        // rebuilt from it is "checkpoint0012.sav", so the comparison below skips the file.
        if (found.isDirectory || std::sscanf(found.name.c_str(), "checkpoint%4d", &number) != 1) continue;
        if (number < 0 || number >= MAX_CHECKPOINTS) continue;
        CheckpointName(number, name, sizeof name);
        if (StrCmpI(found.name.c_str(), (std::string(name) + ".sav").c_str()) != 0) continue;
        SaveHeader header;
        bool readable = false;
        if (FILE* file = qvplat::FileOpen(SavePath(name, ".sav").c_str(), "rb")) {
            readable = ReadHeader(file, &header);
            std::fclose(file);
        }
        const SYSTEMTIME& t = header.SavedAt;
        // Tuples compare from left to right, so a later field counts only when all before it are
        // equal. The day of the week is left out because it would upset the order of dates.
        const Rank rank{readable,
                        {t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond, t.wMilliseconds},
                        found.modifiedNs,
                        number};
        // The test for a negative last lets the first candidate in whatever its rank.
        if (last < 0 || rank > newest) last = number, newest = rank;
    }
    if (last < 0) {
        Console.Print("No checkpoints to load!");
        return;
    }
    // By now name holds the last file looked at, which need not be the one chosen, so it is built
    // again.
    CheckpointName(last, name, sizeof name);
    DrawSavingOverlay(1);
    Load(name);
}

// --- The continue prompt and the frame ---

void CSaveMgr::WaitForContinueKey() {
    // Does not block: it looks at the fire command once per call and leaves the prompt up until a
    // call finds it active.
    if (!CmdMgr.IsCommandActive(CMD_FIRE)) return;
    bContinuePrompt = 0;
    CmdMgr.m_bFireLatch = 1;
}

void CSaveMgr::Render() {
    IDirect3DDevice9* device = g_pD3DInterface;
    if (device) device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    char text[256];
    std::snprintf(text, sizeof text, "%s %s %s.", TextMgr.GetText(">S15"), TextMgr.GetText(">G01"),
                  TextMgr.GetText(">K09"));
    FontMgr.SelectFont(PROMPT_FONT);
    FontMgr.DrawTextScaled(text, 512.0f, 320.0f, PROMPT_TEXT_COLOR, true, false);
    FontMgr.SelectFont(0);
}

void CSaveMgr::Update() {
    if (bCheckpointRequested) UpdateCheckpoint();
    // The time starts to count once the frame counter reads 4, which keeps the uneven first frames
    // after a load out of it. The counter itself is not raised here.
    if (bJustLoaded && dwFramesSinceLoad > LOADED_FRAMES_BEFORE_TIMING) fTimeSinceLoad += Engine.fFrameTime;
}

void CSaveMgr::OnEnterWorld() {
    bCheckpointRequested = 0;
    bContinuePrompt = 0;
}

void CSaveMgr::OnExitWorld() {
    bCheckpointRequested = 0;
    bContinuePrompt = 0;
}

// --- The list of saved games ---

bool CSaveMgr::IsNewerSave(const SYSTEMTIME& a, const SYSTEMTIME& b) {
    // Compared from the year down, so the first field that differs decides. Milliseconds are left
    // out, and two saves of the same second are neither newer than the other.
    const WORD left[] = {a.wYear, a.wMonth, a.wDay, a.wHour, a.wMinute, a.wSecond};
    const WORD right[] = {b.wYear, b.wMonth, b.wDay, b.wHour, b.wMinute, b.wSecond};
    for (int i = 0; i < 6; ++i)
        if (left[i] != right[i]) return left[i] > right[i];
    return false;
}

// Leaves the stream at the first section when it succeeds. On another version it returns early
// with the error flag clear and the other fields unread, so callers may use only iVersion then.
bool CSaveMgr::ReadHeader(FILE* file, SaveHeader* header) {
    g_bSaveReadError = false;
    ReadInt(file, &header->iVersion);
    if (header->iVersion != SAVE_VERSION) return false;
    ReadBytes(file, &header->bHero, 1);
    ReadInt(file, &header->iDifficulty);
    ReadString(file, header->szWorld);
    ReadString(file, header->szDescription);
    ReadTime(file, &header->SavedAt);
    return !g_bSaveReadError;
}

void CSaveMgr::AddFileEntry(const char* fileName, const SaveHeader& header) {
    auto* entry = new SaveFileEntry{};
    Debug.AddAllocation(kFileListTag);
    std::string name(fileName);
    // Needs a name of at least four characters; RefreshFileList skips anything that is no longer
    // than the extension.
    name.resize(name.size() - 4); // without ".sav"
    CopyStr(entry->szPath, sizeof entry->szPath, SavePath(name.c_str(), ".sav").c_str());
    CopyStr(entry->szThumbnailPath, sizeof entry->szThumbnailPath, SavePath(name.c_str(), ".bmp").c_str());
    CopyStr(entry->szName, sizeof entry->szName, name.c_str());
    CopyStr(entry->szDescription, sizeof entry->szDescription, header.szDescription);
    const SYSTEMTIME& t = header.SavedAt;
    // Only months 1 to 12 have a text: the keys after them are the save manager's messages.
    char monthKey[8] = {};
    if (t.wMonth >= 1 && t.wMonth <= 12) std::snprintf(monthKey, sizeof monthKey, ">S%02d", t.wMonth);
    std::snprintf(entry->szDate, sizeof entry->szDate, "%s %i, %i; %i:%02i:%02i",
                  monthKey[0] ? TextMgr.GetText(monthKey) : "", t.wDay, t.wYear, t.wHour, t.wMinute, t.wSecond);
    static const char* const kDifficultyKeys[] = {">MS2", ">MS3", ">MS4"};
    // A difficulty outside the table leaves the text empty, as the entry was created zeroed.
    if (header.iDifficulty >= 0 && header.iDifficulty <= 2)
        CopyStr(entry->szDifficulty, sizeof entry->szDifficulty, TextMgr.GetText(kDifficultyKeys[header.iDifficulty]));
    entry->SavedAt = t;
    // New entries go to the front, so the head's pPrev stays null, which SortFileList relies on to
    // recognise it.
    entry->pNext = m_pFileList;
    if (m_pFileList) m_pFileList->pPrev = entry;
    m_pFileList = entry;
}

// Frees the old entries first, so pointers kept from an earlier list are no longer valid after
// this call. Returns the number of files listed.
DWORD CSaveMgr::RefreshFileList() {
    FreeFileList();
    DWORD listed = 0;
    for (const qvplat::DirEntry& found : qvplat::ListDirectory("save\\*.sav")) {
        const char* fileName = found.name.c_str();
        // Names with "auto" anywhere in them are left out of the list, whatever the case of the
        // letters.
        if (found.isDirectory || fileName[0] == '.' || StrStrI(fileName, "auto")) continue;
        if (found.name.size() <= 4) continue;
        FILE* file = qvplat::FileOpen(SavePath(fileName, "").c_str(), "rb");
        if (!file) continue;
        SaveHeader header;
        const bool valid = ReadHeader(file, &header);
        std::fclose(file);
        // Files of another version or with a header cut short are passed over without a message.
        if (!valid) continue;
        AddFileEntry(fileName, header);
        ++listed;
    }
    if (listed > 1) SortFileList();
    return listed;
}

// Newest first by swapping entry contents, then the first quick save goes last.
void CSaveMgr::SortFileList() {
    // Swapping whole entries also swaps their links, so each node gets its own links back
    // afterwards. The nodes stay where they are in the list, and the loops below can keep walking
    // over them.
    auto swapContents = [](SaveFileEntry* a, SaveFileEntry* b) {
        SaveFileEntry* aLinks[2] = {a->pNext, a->pPrev};
        SaveFileEntry* bLinks[2] = {b->pNext, b->pPrev};
        std::swap(*a, *b);
        a->pNext = aLinks[0], a->pPrev = aLinks[1];
        b->pNext = bLinks[0], b->pPrev = bLinks[1];
    };
    // After each inner pass a holds the newest of the entries from there on. Saves at 10, 30 and
    // 20 o'clock minutes become 30, 10, 20 after the first pass and 30, 20, 10 after the second.
    for (SaveFileEntry* a = m_pFileList; a; a = a->pNext)
        for (SaveFileEntry* b = a->pNext; b; b = b->pNext)
            if (!IsNewerSave(a->SavedAt, b->SavedAt)) swapContents(a, b);
    // The list is already sorted, so the first match is the newest quick save.
    SaveFileEntry* quick = m_pFileList;
    while (quick && !StrStrI(quick->szName, "quick")) quick = quick->pNext;
    // Nothing to do without a quick save or when it is already last. Past this line pNext is not
    // null, so the unlinking may use it and the list cannot become empty.
    if (!quick || !quick->pNext) return;
    // Unlink, then append.
    if (quick->pPrev) quick->pPrev->pNext = quick->pNext;
    else m_pFileList = quick->pNext;
    quick->pNext->pPrev = quick->pPrev;
    SaveFileEntry* last = m_pFileList;
    while (last->pNext) last = last->pNext;
    last->pNext = quick;
    quick->pPrev = last;
    quick->pNext = nullptr;
}

void CSaveMgr::FreeFileList() {
    while (m_pFileList) {
        // Read before the delete, because the entry's memory must not be touched afterwards. The
        // loop ends with m_pFileList null, ready for AddFileEntry to start a new list.
        SaveFileEntry* next = m_pFileList->pNext;
        delete m_pFileList;
        Debug.RemoveAllocation(kFileListTag);
        m_pFileList = next;
    }
}
