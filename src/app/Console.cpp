/*
 * Keeps recent messages in memory and in log files, runs the typed command line, and tracks
 * loading progress. The printing helpers format into a buffer and go through Print, which feeds
 * the kept lines and the logs. While the console is open, OnKey edits the input line and Submit
 * turns it into a built-in command, an assignment or a query. StartLoadingBlock must come before
 * the progress calls, which draw nothing until it has opened the block, and EndLoadingBlock closes
 * it.
 */
#include "app/Console.h"

#include <cstdarg>
#include <cstring>

#include "app/Helpers.h"
#include "app/Debug.h"
#include "app/Settings.h"
#include "app/TextMgr.h"
#include "engine/Engine.h"
#include "engine/GameAI.h"
#include "platform/win/messages.h"
#include "platform/win/paths.h"
#include "platform/win/timer.h"

// Constant initialization makes the object usable before any static constructor runs, so code in
// such constructors can already print.
constinit EConsole Console;

namespace {

constexpr const char* kConsoleLog = "!console.txt";
constexpr const char* kErrorLog = "!error.txt";
constexpr const char* kTraceLog = "!techs.txt";

bool BeginsWith(const char* text, const char* prefix) {
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// The comparison is case sensitive and needs the whole prefix: a line starting with "ERROR: " does
// not count and stays out of the error log.
bool IsErrorLine(const char* text) {
    return BeginsWith(text, "ERROR in ") || BeginsWith(text, "FATAL");
}

// The character a key types into the input line, or 0.
char TypedChar(unsigned key) {
    // Virtual key codes of letters and digits equal their ASCII capitals and digits. Shift is not
    // considered, so letters come out in lower case.
    if (key >= 'A' && key <= 'Z') return char(key - 'A' + 'a');
    if (key >= '0' && key <= '9') return char(key);
    switch (key) {
    case VK_SPACE:
        return ' ';
    case VK_OEM_MINUS:
        return '-';
    case VK_OEM_PERIOD:
        return '.';
    case VK_OEM_5:
        return '\\';
    default:
        return 0;
    }
}

} // namespace

EConsole::~EConsole() {
    DeleteVariables();
}

void EConsole::Startup() {
    SetVariable("quit", 0.0f, 0);
}

void EConsole::Init() {
    m_bLoadingOpen = false;
    m_Input[0] = 0;
    m_Cursor = 0;
}

// ---- Messages ----

void EConsole::Print(const char* text) {
    // An error line goes to the error log here and to the console log through AddKeptLines. Null
    // is filtered out before the prefix test but still takes up an empty kept line.
    if (text && IsErrorLine(text)) LogToFile(text, kErrorLog);
    AddKeptLines(text);
}

// The newest line sits at the end of the array: everything moves down one place, the line at index
// 0 is lost and the last one is zeroed for the new text.
void EConsole::ShiftKeptLines() {
    std::memmove(m_Lines[0], m_Lines[1], sizeof m_Lines - sizeof m_Lines[0]);
    std::memset(m_Lines[kKeptLines - 1], 0, kLineSize);
}

// Every message takes a new kept line, an empty one too. A text of 80 characters or
// more fills 79 of them and goes on in the next line, which the log gets again too.
void EConsole::AddKeptLines(const char* text) {
    ShiftKeptLines();
    if (!text || !*text) return;
    char message[kMessageLimit + 1];
    CopyStr(message, sizeof message, text);
    // The log gets the full text, while the kept lines hold only what fitted in the message
    // buffer.
    LogToFile(text, kConsoleLog);
    const char* rest = message;
    // A text of 100 characters fills one line with 79 and leaves 21 for the next, and the log then
    // receives those 21 again.
    while (std::strlen(rest) >= kLineSize) {
        // No terminator is written: ShiftKeptLines zeroed the line, so its last byte still ends
        // the string.
        std::memcpy(m_Lines[kKeptLines - 1], rest, kLineSize - 1);
        rest += kLineSize - 1;
        ShiftKeptLines();
        LogToFile(rest, kConsoleLog);
    }
    CopyStr(m_Lines[kKeptLines - 1], kLineSize, rest);
}

// Output longer than the buffer is cut, not overflowed, before it reaches Print.
void EConsole::Printf(const char* format, ...) {
    char buffer[kFormatSize];
    va_list args;
    va_start(args, format);
    vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    Print(buffer);
}

// The strings are passed as arguments, never as the format, so a percent sign in them prints as it
// is.
void EConsole::Print2(const char* a, const char* b) {
    Printf("%s%s", a, b);
}

void EConsole::Print3(const char* a, const char* b, const char* c) {
    Printf("%s%s%s", a, b, c);
}

void EConsole::Print4(const char* a, const char* b, const char* c, const char* d) {
    Printf("%s%s%s%s", a, b, c, d);
}

void EConsole::PrintFloat(const char* text, float value) {
    Printf("%s%f", text, double(value));
}

void EConsole::PrintDouble(const char* text, double value) {
    Printf("%s%f", text, value);
}

// A value of 5 prints as "5.000000".
void EConsole::PrintIntAsFloat(const char* text, int value) {
    Printf("%s%f", text, double(value));
}

void EConsole::PrintIntD(const char* text, int value) {
    Printf("%s%d", text, value);
}

void EConsole::PrintIntI(const char* text, int value) {
    Printf("%s%i", text, value);
}

void EConsole::PrintStrFloat(const char* a, const char* b, float value) {
    Printf("%s%s%f", a, b, double(value));
}

void EConsole::PrintStrInt(const char* a, const char* b, int value) {
    Printf("%s%s%i", a, b, value);
}

void EConsole::PrintVector(const char* text, const D3DXVECTOR3& v) {
    Printf("%s(%f, %f, %f)", text, double(v.x), double(v.y), double(v.z));
}

// Written to its own log only when the setting is on, and never shown among the kept lines.
void EConsole::Trace(const char* text) {
    if (g_Settings.raporttechs) LogToFile(text, kTraceLog);
}

// Age 0 is the newest line, at the end of the array; an age out of range gives an empty string.
const char* EConsole::KeptLine(int age) const {
    if (age < 0 || age >= kKeptLines) return "";
    return m_Lines[kKeptLines - 1 - age];
}

// ---- Log backups ----

void EConsole::CopyLogToDatedName() {
    SYSTEMTIME now;
    GetLocalTime(&now);
    char name[128];
    // The time is joined with hyphens because Windows file names cannot contain colons.
    snprintf(name, sizeof name, "!Console %i-%i-%i at %i-%i-%i.txt", now.wYear, now.wMonth, now.wDay,
             now.wHour, now.wMinute, now.wSecond);
    CopyFileA("!Console.txt", name, FALSE);
}

// The log is deleted whether or not it was copied, so the next messages start a new file.
// BackupLogOnExit differs: without a backup it leaves the log in place.
void EConsole::BackupLog() {
    float backup = 0.0f;
    GetVariable("BackupConsole", &backup);
    if (backup != 0.0f) CopyLogToDatedName();
    DeleteFileA("!Console.txt");
}

void EConsole::BackupLogOnExit() {
    float backup = 0.0f;
    GetVariable("BackupConsole", &backup);
    if (backup == 0.0f) return;
    CopyLogToDatedName();
    DeleteFileA("!Console.txt");
}

// ---- The open console ----

void EConsole::Open() {
    m_bVisible = 1;
    Engine.UnacquireInput();
}

void EConsole::Close() {
    m_bVisible = 0;
    Engine.AcquireInput();
}

const char* EConsole::HistoryLine(int index) const {
    if (index < 0 || index >= kHistoryLines) return "";
    return m_History[index];
}

// The tail moves together with its terminator: with "ac" and the cursor at 1, inserting b moves
// two bytes and gives "abc" with the cursor at 2. A full line ignores the key.
void EConsole::InsertChar(char c) {
    size_t length = std::strlen(m_Input);
    if (length >= kLineSize - 1) return;
    std::memmove(m_Input + m_Cursor + 1, m_Input + m_Cursor, length - m_Cursor + 1);
    m_Input[m_Cursor++] = c;
}

// The index is not checked here; the callers in OnKey keep it within the history.
void EConsole::RecallHistory(unsigned index) {
    m_HistoryIndex = index;
    CopyStr(m_Input, kLineSize, m_History[index]);
    m_Cursor = unsigned(std::strlen(m_Input));
}

void EConsole::OnKey(unsigned key) {
    if (key == VK_OEM_3) return Close();
    if (key == VK_F8) return Engine.SaveScreenshot();
    // Typed characters are dealt with first, so the switch below sees only keys that yield none.
    if (char c = TypedChar(key)) return InsertChar(c);
    size_t length = std::strlen(m_Input);
    switch (key) {
    case VK_BACK:
        if (m_Cursor > 0) {
            std::memmove(m_Input + m_Cursor - 1, m_Input + m_Cursor, length - m_Cursor + 1);
            --m_Cursor;
        }
        break;
    case VK_DELETE:
        // The count includes the terminator: in "abc" with the cursor at 1, two bytes move and
        // "ac" remains.
        if (m_Cursor < length) std::memmove(m_Input + m_Cursor, m_Input + m_Cursor + 1, length - m_Cursor);
        break;
    case VK_LEFT:
        if (m_Cursor > 0) --m_Cursor;
        break;
    case VK_RIGHT:
        if (m_Cursor < length) ++m_Cursor;
        break;
    case VK_UP:
        // Lines fill from index 1 upward, so an empty one marks the end of what was entered and Up
        // stops there.
        if (m_HistoryIndex + 1 < kHistoryLines && m_History[m_HistoryIndex + 1][0])
            RecallHistory(m_HistoryIndex + 1);
        break;
    case VK_DOWN:
        if (m_HistoryIndex > 0) RecallHistory(m_HistoryIndex - 1);
        break;
    case VK_TAB:
        CompleteInput();
        break;
    case VK_RETURN:
        Submit();
        break;
    default:
        break;
    }
}

// The input becomes history line 1; line 0 stays empty, the oldest line is dropped.
void EConsole::PushHistory() {
    std::memmove(m_History[1], m_History[0], sizeof m_History - sizeof m_History[0]);
    std::memset(m_History[0], 0, kLineSize);
    CopyStr(m_History[1], kLineSize, m_Input);
    m_HistoryIndex = 0;
}

void EConsole::Submit() {
    char command[kLineSize];
    CopyStr(command, sizeof command, m_Input);
    char argument[kLineSize];
    // The argument has to be taken before CutAtBlank shortens the command to its first word.
    CopyStr(argument, sizeof argument, GetParam(command));
    CutAtBlank(command);
    char input[kLineSize];
    // The input line is cleared before the command runs, so the echo below needs this copy.
    CopyStr(input, sizeof input, m_Input);
    if (input[0]) PushHistory();
    m_Input[0] = 0;
    m_Cursor = 0;

    float value = 0.0f;
    // The order of the branches matters: built-in names win over variables, and any other word
    // with an argument goes to Execute. A lone variable name prints its value, such as "name ==
    // 2.000000", and anything else is only echoed.
    if (StrCmpI(command, "quit") == 0) {
        Engine.Quit();
    } else if (StrCmpI(command, "VersionFor") == 0) {
        Print(" ");
        Print("Final release.");
    } else if (StrCmpI(command, "exec") == 0) {
        Exec(argument);
    } else if (StrCmpI(command, "close") == 0) {
        Close();
    } else if (argument[0]) {
        Print(input);
        Execute(command, argument, 0);
    } else if (GetVariable(command, &value)) {
        Printf("%s == %f", command, double(value));
    } else {
        Print(input);
    }
}

// A single match replaces the input, several are listed with their values while the input stays,
// and none changes nothing.
void EConsole::CompleteInput() {
    if (!m_Input[0]) return;
    int matches = 0;
    const strZmiennaKonsoli* match = nullptr;
    for (const strZmiennaKonsoli* v = m_pZmienne; v; v = v->next)
        if (MatchesPrefix(v->name, m_Input)) {
            ++matches;
            match = v;
        }
    if (matches == 1) {
        CopyStr(m_Input, kLineSize, match->name);
        m_Cursor = unsigned(std::strlen(m_Input));
        return;
    }
    if (matches > 1)
        for (const strZmiennaKonsoli* v = m_pZmienne; v; v = v->next)
            if (MatchesPrefix(v->name, m_Input)) Printf("%s %f", v->name, double(v->value));
}

// A name shorter than the prefix fails at its terminator. An empty prefix would match every name,
// which is why CompleteInput returns early on empty input.
bool EConsole::MatchesPrefix(const char* name, const char* prefix) {
    for (; *prefix; ++prefix, ++name)
        if (!*name || !CharEqualI(*name, *prefix)) return false;
    return true;
}

// ---- Loading block ----

void EConsole::StartLoadingBlock(const char* worldFile) {
    m_bLoadingRedrawn = false;
    m_dwLoadingMeshes = 0;
    m_dwLoadingMeshesDone = 0;
    m_dwLoadingWorkTotal = kLoadingWorkBase;
    m_dwLoadingWorkDone = 0;
    FILE* file = qvplat::FileOpen(worldFile, "rt");
    // The block stays unopened if it was not open before, and the later progress calls then draw
    // nothing.
    if (!file) return;
    char line[kConfigLineChars + 1];
    // The whole file is read once just to count its mesh lines, each adding one unit of work. A
    // read error does not set the end-of-file flag, so both are tested or the loop might never
    // end.
    do {
        ReadLine(file, line, kConfigLineChars);
        if (IsKeyword(line, "mesh")) {
            ++m_dwLoadingMeshes;
            ++m_dwLoadingWorkTotal;
        }
    } while (!feof(file) && !ferror(file));
    fclose(file);
    // No real stage equals -1, so the first StepProgress call draws even at stage 0.
    m_iLoadingStage = -1;
    m_bLoadingOpen = true;
    CreateLoadingScreenObjects();
    RenderLoadingScreen(0);
}

void EConsole::AddLoadingProgress(DWORD amount) {
    m_dwLoadingWorkDone += amount;
    if (m_bLoadingOpen) RenderLoadingScreen(0);
}

void EConsole::StepProgress() {
    if (!m_bLoadingOpen) return;
    ++m_dwLoadingMeshesDone;
    // With 15 meshes the second gives 8 * 2 / 16 = stage 1 and the last 8 * 15 / 16 = stage 7. The
    // added 1 also prevents division by zero when no mesh was counted.
    long long stage = 8LL * m_dwLoadingMeshesDone / (m_dwLoadingMeshes + 1LL);
    // More steps than counted meshes would pass the last stage.
    if (stage > 7) stage = 7;
    // Redrawing only on a change limits a load to a few redraws however many meshes it has.
    if (stage == m_iLoadingStage) return;
    m_iLoadingStage = int(stage);
    RenderLoadingScreen(m_iLoadingStage);
}

float EConsole::LoadingFraction() const {
    if (m_dwLoadingWorkTotal == 0) return 0.0f;
    // Work reported beyond the estimate is capped, so the result stays between 0 and 1.
    DWORD done = m_dwLoadingWorkDone < m_dwLoadingWorkTotal ? m_dwLoadingWorkDone : m_dwLoadingWorkTotal;
    return float(done) / float(m_dwLoadingWorkTotal);
}

const char* EConsole::LoadingPictureName() const {
    const strai* script = GameAI.GetActiveScript();
    return script ? script->szLoadingScreen : "misc\\loading\\loading1.bmp";
}

void EConsole::FormatLoadingTitle(const char* levelTitle, char* out, size_t size) {
    if (!levelTitle || !*levelTitle) {
        CopyStr(out, size, TextMgr.GetText(">S22"));
        return;
    }
    // The title is not empty at this point, so the index is valid. "Harbour" gets a full stop
    // added, while "Run!" is left as it is.
    char last = levelTitle[std::strlen(levelTitle) - 1];
    const char* stop = last == '.' || last == '!' ? "" : ".";
    snprintf(out, size, "%s %s%s", TextMgr.GetText(">LD00"), levelTitle, stop);
}

void EConsole::LoadingTitle(char* out, size_t size) const {
    const strai* script = GameAI.GetActiveScript();
    FormatLoadingTitle(script ? script->szLevelTitle : nullptr, out, size);
}

void EConsole::EndLoadingBlock() {
    ReleaseLoadingScreenObjects();
    // With the flag off, later progress calls no longer draw with the released objects.
    m_bLoadingOpen = false;
}
