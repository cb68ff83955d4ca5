/*
 * Runs a keypad puzzle whose whole state sits in one KeypadEntry. Init loads every key and digit
 * model once and reads the code; after that nothing is created, and models are only moved between
 * their sockets and a hiding point. Update turns commands into key moves and digits, passing
 * digits to puzzle::KeypadPress, and Render places the models again from the entry. Start must
 * follow a completed Init, since bCreated guards the entry points that need the models.
 */
#include "minigames/MiniGamec4.h"

#include <cstdio>

#include "app/Settings.h"
#include "audio/SoundMgr.h"
#include "engine/Engine.h"

namespace {
const char* const kUpperSockets[] = {"gorna_01", "gorna_02", "gorna_03", "gorna_04"};
const char* const kLowerSockets[] = {"dolny_01", "dolny_02", "dolny_03", "dolny_04"};
// These names are both the sockets on the owner and the middle part of the key model file names.
// Index k stands for digit k + 1, and index 9 is the "m" key.
const char* const kKeySockets[] = {"1", "2", "3", "4", "5", "6", "7", "8", "9", "m"};
constexpr int kKeyM = 9;

void PlayKeypadSound(const char* file) {
    SoundMgr.PlaySound2D(file, 1.0f, 0.0f);
}
} // namespace

int MiniGamec4::PartCount() {
    int n = 0;
    for (auto& key : ahKey)
        for (HOBJECT h : key) n += h != nullptr;
    ForEachDisplay([&n](HOBJECT& h) { n += h != nullptr; });
    return n;
}

void MiniGamec4::Init(HOBJECT owner, int parameter) {
    // In the editor bCreated is not set here, so the later calls that test it return early.
    if (g_Settings.bEditor) return;
    entry = puzzle::KeypadEntry{};
    bSolved = 0;
    bCameraBack = 0;
    iSelectedKey = 0;
    hOwner = owner;
    iCodeLength = puzzle::ClampCodeLength(parameter);
    const char* dir = "prefabs\\mansion\\c4_game\\";
    char file[96];
    for (auto& blank : ahBlank)
        for (HOBJECT& h : blank) {
            std::snprintf(file, sizeof file, "%swys__.x", dir);
            h = AddPart(file, nullptr);
        }
    for (int d = 1; d <= 9; ++d) {
        for (int p = 0; p < POSITIONS; ++p) {
            std::snprintf(file, sizeof file, "%swys_%d.x", dir, d);
            ahLower[p][d - 1][0] = AddPart(file, nullptr);
            ahUpper[p][d - 1][UPPER_PLAIN] = AddPart(file, nullptr);
            std::snprintf(file, sizeof file, "%swys_%d_gdzies.x", dir, d);
            // The digit d runs from 1 to 9 while the arrays start at 0, hence d - 1 here and
            // wherever a digit picks a model.
            ahUpper[p][d - 1][UPPER_ELSEWHERE] = AddPart(file, nullptr);
            std::snprintf(file, sizeof file, "%swys_%d_ok.x", dir, d);
            ahLower[p][d - 1][1] = AddPart(file, nullptr);
            ahUpper[p][d - 1][UPPER_RIGHT] = AddPart(file, nullptr);
        }
    }
    const char* suffix[3] = {"", "_zaz", "_ok"};
    for (int k = 0; k < KEYS; ++k)
        for (int m = 0; m < 3; ++m) {
            std::snprintf(file, sizeof file, "%sprzy_0%s%s.x", dir, kKeySockets[k], suffix[m]);
            ahKey[k][m] = AddPart(file, "Brak obiektu Mesha od Przyciskow - MiniGamec4");
        }
    // Needs iCodeLength from above. With length 3 the text "273" becomes 2, 7, 3, 1: the fourth
    // position keeps the filler 1.
    aiCode = puzzle::ReadKeypadCode(OwnerParam2(), iCodeLength);
    bCreated = 1;
    fLastMoveTime = 0.0f;
    iSelectedKey = 0;
    ForEachDisplay([this](HOBJECT& h) { Hide(h); });
    ShowKeysAtRest();
}

// Every key plain on its socket: no key lit or pressed.
void MiniGamec4::ShowKeysAtRest() {
    for (int k = 0; k < KEYS; ++k) {
        Hide(ahKey[k][KEY_LIT]);
        Hide(ahKey[k][KEY_PRESSED]);
        Show(ahKey[k][KEY_NORMAL], Socket(kKeySockets[k]));
    }
}

// Half a unit from the first upper socket along the owner's forward axis, away from the point
// eight units back that Start passes to BeginFlight.
D3DXVECTOR3 MiniGamec4::HiddenPoint() const {
    return Socket(kUpperSockets[0]) + OwnerRotation().vForward * 0.5f;
}

void MiniGamec4::Hide(HOBJECT h) const {
    // Null handles are skipped, so the model arrays may have gaps.
    if (h) Place(h, HiddenPoint(), OwnerRotation());
}

void MiniGamec4::Show(HOBJECT h, const D3DXVECTOR3& pos) const {
    if (h) Place(h, pos, OwnerRotation());
}

void MiniGamec4::Release() {
    if (!bCreated) return;
    for (auto& key : ahKey)
        for (HOBJECT& h : key) DeletePart(h);
    ForEachDisplay([](HOBJECT& h) { DeletePart(h); });
}

// Replacing the entry also sets its check count to 0, and with it the value FailCount returns.
void MiniGamec4::ResetEntry() {
    entry = puzzle::KeypadEntry{};
    bKeyFlash = 0;
    bFireLatch = 0;
    iSelectedKey = 0;
    fBlinkTime = 0.0f;
}

void MiniGamec4::Start() {
    if (!bCreated || bSolved) return;
    fLastMoveTime = 0.0f;
    bActive = 1;
    bCameraBack = 0;
    BeginFlight(OwnerPosition() - OwnerRotation().vForward * 8.0f);
    ResetEntry();
    CheckSolved();
}

void MiniGamec4::Exit() {
    MiniGamePuzzle::Exit();
    ShowKeysAtRest();
    for (auto& blank : ahBlank)
        for (HOBJECT h : blank) Hide(h);
}

// Fills the entry as if the code had been typed and checked, then draws it. With a three-digit
// code the fourth position is not written; if it holds 0 it is drawn as a blank.
void MiniGamec4::SetSolved() {
    for (int i = 0; i < iCodeLength; ++i) entry.typed[i] = entry.submitted[i] = aiCode[i];
    entry.filled.fill(true);
    entry.checked = true;
    DrawDisplays();
    DrawKeys();
}

void MiniGamec4::SetUnsolved() {
    ResetEntry();
    DrawDisplays();
    DrawKeys();
}

void MiniGamec4::CheckSolved() {
    if (!puzzle::KeypadSolved(entry, aiCode, iCodeLength)) return;
    // A press that fills the last unlocked position can end without KeypadCheck, so the solving
    // digits are copied here for the upper row to compare.
    entry.submitted = entry.typed;
    bSolved = 1;
}

void MiniGamec4::Update() {
    if (!bCreated) return;
    TakeTimes();
    if (!bLeaving) HandleInput();
    FlyAtOwner(0.7f);
}

// Keys "1".."5" in the upper row, "6".."9" and "m" below.
void MiniGamec4::HandleInput() {
    // These limits keep iSelectedKey within 0 to 9. Left and right run through both rows: right
    // from index 4 leads to 5, the first key below.
    const bool right = iSelectedKey != 9, left = iSelectedKey != 0;
    const bool up = iSelectedKey >= 5, down = iSelectedKey < 5;
    struct Move {
        int command;
        bool allowed;
        int delta;
    } moves[] = {{puzzle::CMD_UP, up, -5}, {puzzle::CMD_DOWN, down, 5}, {puzzle::CMD_LEFT, left, -1}, {puzzle::CMD_RIGHT, right, 1}};
    for (const Move& m : moves) {
        if (!TakeCommand(m.command)) continue;
        if (m.allowed) {
            iSelectedKey += m.delta;
            PlayKeypadSound("sounds\\special\\c4_podswietlenie_liczby.wav");
        }
        // One direction is handled per call, and a taken command ends the call even when the move
        // was not allowed.
        return;
    }
    // The latch gives one digit per press: it is set in PressDigit and cleared only once the
    // command is no longer held.
    if (!bFireLatch && Held(puzzle::CMD_ACT) && iSelectedKey != kKeyM) {
        PressDigit();
        return;
    }
    if (!Held(puzzle::CMD_ACT)) bFireLatch = 0;
}

void MiniGamec4::PressDigit() {
    PlayKeypadSound("sounds\\special\\c4_wybranie_liczby.wav");
    fKeyFlashTime = fTime;
    bFireLatch = 1;
    bKeyFlash = 1;
    // The counter is compared before and after because a check can happen inside KeypadPress. It
    // may rise by two when the last position completes the code, yet the sound plays once.
    const int checksBefore = entry.checks;
    puzzle::KeypadPress(entry, aiCode, iSelectedKey + 1);
    if (entry.checks != checksBefore) PlayKeypadSound("sounds\\special\\c4_sprawdzenie.wav");
    CheckSolved();
    fLastMoveTime = fTime;
}

void MiniGamec4::DrawKeys() {
    ShowKeysAtRest();
    // The flash ends before the model is chosen, so the selected key falls back from pressed to
    // lit in the same draw.
    if (bKeyFlash && fTime - fKeyFlashTime > PUZZLE_KEY_DELAY) bKeyFlash = 0;
    const D3DXVECTOR3 at = Socket(kKeySockets[iSelectedKey]);
    Hide(ahKey[iSelectedKey][KEY_NORMAL]);
    Show(ahKey[iSelectedKey][bKeyFlash ? KEY_PRESSED : KEY_LIT], at);
}

// Rebuilds both rows from the entry. This is not a pure drawing step: a position marked right is
// also written back as filled and exact, which later presses rely on.
void MiniGamec4::DrawDisplays() {
    // When the clock has gone back, the old start time would make the difference negative and keep
    // the cursor blank hidden.
    if (fTime < fBlinkTime) fBlinkTime = 0.0f;
    for (int p = 0; p < POSITIONS; ++p) Hide(ahBlank[p][1]);
    const float blink = fTime - fBlinkTime;
    // The blank at the cursor is hidden for one time unit and shown for the next. Started at 10,
    // it appears after 11 and the cycle restarts after 12.
    if (blink > 1.0f)
        Show(ahBlank[entry.cursor][0], Socket(kLowerSockets[entry.cursor]));
    else
        Hide(ahBlank[entry.cursor][0]);
    if (blink > 2.0f) fBlinkTime = fTime;
    // All digits are hidden first, so a position never keeps the model of an earlier digit beside
    // the new one.
    ForEachDigit([this](HOBJECT& h) { Hide(h); });
    if (entry.checked) {
        const auto marks = puzzle::KeypadFeedback(aiCode, entry.submitted);
        for (int p = 0; p < POSITIONS; ++p) {
            const int d = entry.submitted[p];
            if (d < 1 || d > 9) continue;
            // A position shown right is locked in the lower row too (so a keypad loaded
            // as solved shows its digits as right).
            if (marks[p] == puzzle::MARK_RIGHT) entry.filled[p] = entry.exact[p] = true;
            Show(ahUpper[p][d - 1][marks[p] == puzzle::MARK_RIGHT ? UPPER_RIGHT
                                   : marks[p] == puzzle::MARK_ELSEWHERE ? UPPER_ELSEWHERE
                                                                        : UPPER_PLAIN],
                 Socket(kUpperSockets[p]));
        }
    }
    for (int p = 0; p < POSITIONS; ++p) {
        const int d = entry.typed[p];
        if (entry.filled[p] && d >= 1 && d <= 9) {
            // A filled position wins over the blink, which may just have shown the blank at the
            // cursor.
            Hide(ahBlank[p][0]);
            Show(ahLower[p][d - 1][entry.exact[p] ? 1 : 0], Socket(kLowerSockets[p]));
        } else if (p != entry.cursor) {
            Show(ahBlank[p][0], Socket(kLowerSockets[p]));
        }
    }
}

void MiniGamec4::Render() {
    if (!bCreated) return;
    DrawKeys();
    DrawDisplays();
    // The numbers are the values of puzzle::Command: the four directions, act and leave.
    const int directions[4] = {3, 4, 5, 6}, act[1] = {8}, leave[1] = {18};
    DrawHint(0, directions, 4, ">G16");
    DrawHint(1, act, 1, ">G17");
    DrawHint(2, leave, 1, ">G15");
}
