// The console: the program's message log (kept lines for the screen, "!console.txt",
// "!error.txt" for error lines, dated backups), its named float variables, the command
// interpreter that runs qv.cfg and the console's input line, the loading block that
// tracks a world's loading progress, and what it draws: the newest lines over the game,
// the open console and the loading screen.
#pragma once

#include <cstddef>
#include <cstdio>

#include "app/Surface.h"
#include "render/Rect.h"
#include "platform/d3dx9/d3dx9math.h"
#include "platform/win/wintypes.h"

// One console variable. The list's head is the newest variable.
struct strZmiennaKonsoli {
    char name[128]; // at most 127 characters, unique without regard to case
    float value;
    BYTE fromMainCfg; // created by a line of qv.cfg; never changed afterwards
    strZmiennaKonsoli* next;
    strZmiennaKonsoli* prev;
};

class EConsole {
public:
    static constexpr int kKeptLines = 128;
    static constexpr int kLineSize = 80; // a kept line, the input line and a history line: 79 characters
    static constexpr int kHistoryLines = 64;
    static constexpr int kMessageLimit = 1023; // longer messages are cut for the kept lines
    static constexpr int kFormatSize = 256;    // the print family formats into this many bytes
    static constexpr int kVariableNameSize = 128;
    static constexpr int kConfigLineChars = 256; // a line of a configuration file
    static constexpr int kDefaultOverlayLines = 5;
    static constexpr DWORD kLoadingWorkBase = 321; // loading work besides one unit per mesh

    constexpr EConsole() = default;
    ~EConsole();
    EConsole(const EConsole&) = delete;
    EConsole& operator=(const EConsole&) = delete;

    // First step of the program's start-up: creates the variable "quit".
    void Startup();
    // Engine initialisation: loading block closed, input line empty.
    void Init();
    void Update() {}  // nothing to do each frame
    void OnKeyUp() {} // keys act on key-down only
    void Release() {} // device objects are released by ReleaseDeviceObjects
    // Drawn over the game picture each frame: only the loading title until a level has
    // started, then the newest kept lines or the open console.
    void Render();
    // The loading title, while the loading block is open.
    void RenderLoadingTitle();
    // The open console's bar and outline: made when a world is entered, released when
    // it is left.
    void CreateDeviceObjects();
    void ReleaseDeviceObjects();

    // Messages: kept for the screen, appended to "!console.txt"; lines beginning
    // "ERROR in " or "FATAL" also go to "!error.txt".
    void Print(const char* text);
    // The print family: formats into kFormatSize bytes (longer results are cut), then Print.
    void Printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void Print2(const char* a, const char* b);
    void Print3(const char* a, const char* b, const char* c);
    void Print4(const char* a, const char* b, const char* c, const char* d);
    void PrintFloat(const char* text, float value);
    void PrintDouble(const char* text, double value);
    void PrintIntAsFloat(const char* text, int value);
    void PrintIntD(const char* text, int value);
    void PrintIntI(const char* text, int value);
    void PrintStrFloat(const char* a, const char* b, float value);
    void PrintStrInt(const char* a, const char* b, int value);
    void PrintVector(const char* text, const D3DXVECTOR3& v);
    // A trace line in "!techs.txt" while the trace switch raporttechs is on.
    void Trace(const char* text);

    // Kept line by age: 0 is the newest; older than the last kept line reads "".
    const char* KeptLine(int age) const;
    // How many of the newest kept lines are drawn over the game.
    unsigned OverlayLineCount() const { return m_numConsoleLines; }

    // Dated copy of the log when BackupConsole is set, then the log is deleted.
    void BackupLog();
    // At exit: dated copy and deletion only when BackupConsole is set.
    void BackupLogOnExit();

    // The open console: its input line, history and keys (virtual-key codes).
    // Shows the console view; the keyboard is let go so that key messages reach it.
    void Open();
    void Close();
    BYTE m_bVisible = 0; // the open console is shown and takes the keys
    void OnKey(unsigned key);
    void Submit();
    void CompleteInput();
    const char* InputLine() const { return m_Input; }
    unsigned Cursor() const { return m_Cursor; }
    const char* HistoryLine(int index) const;

    // Variables.
    strZmiennaKonsoli* NewVariable();
    strZmiennaKonsoli* FindVariable(const char* name) const;
    void SetVariable(const char* name, float value, BYTE fromMainCfg);
    bool GetVariable(const char* name, float* value) const;
    void DeleteVariables();

    // Commands.
    void Execute(const char* command, const char* argument, BYTE fromMainCfg);
    void ExecFile(const char* fileName);
    void Exec(const char* fileName);
    void ExecuteLine(const char* line);
    static bool MatchesPrefix(const char* name, const char* prefix);
    // Sky-light and lens-flare directions from their angle variables (degrees).
    void ApplySkyLightAngles();
    void ApplyLensFlareAngles();
    void ReapplyVariables() {} // values already applied when their commands ran

    // Loading block: progress while a world loads.
    void StartLoadingBlock(const char* worldFile);
    void AddLoadingProgress(DWORD amount);
    void StepProgress();
    // Redraws the loading screen at most every 0.5 seconds; true when it redrew.
    bool RenderLoadingScreen(int stage);
    void EndLoadingBlock();
    bool IsLoadingBlockOpen() const { return m_bLoadingOpen; }
    int LoadingStage() const { return m_iLoadingStage; }
    DWORD LoadingMeshCount() const { return m_dwLoadingMeshes; }
    // Length of the progress bar, 0..1.
    float LoadingFraction() const;
    // The picture of the loading screen: the active level script's, else the default.
    const char* LoadingPictureName() const;
    // The loading title: ">LD00" and the level title with a closing full stop, or
    // ">S22" without a titled level script.
    static void FormatLoadingTitle(const char* levelTitle, char* out, size_t size);
    void LoadingTitle(char* out, size_t size) const;

private:
    void AddKeptLines(const char* text);
    void ShiftKeptLines();
    void ExecuteSplit(const char* line, BYTE fromMainCfg);
    // Commands that end the execution; true when the command was one of them.
    bool RunEndingCommand(const char* command, const char* argument, BYTE fromMainCfg);
    void RunCommand(const char* command, const char* argument);
    void PushHistory();
    void RecallHistory(unsigned index);
    void InsertChar(char c);
    void CopyLogToDatedName();

    // Drawing (ConsoleDraw.cpp).
    void RenderOverlayLines();
    void RenderOpenConsole();
    void CreateLoadingScreenObjects();
    void ReleaseLoadingScreenObjects();
    void DrawLoadingScreen();
    void RenderProgressBar();

    char m_History[kHistoryLines][kLineSize] = {};
    unsigned m_HistoryIndex = 0;
    char m_Lines[kKeptLines][kLineSize] = {}; // oldest first, newest last
    char m_Input[kLineSize] = {};
    unsigned m_Cursor = 0;
    unsigned m_numConsoleLines = kDefaultOverlayLines;
    strZmiennaKonsoli* m_pZmienne = nullptr;

    bool m_bLoadingOpen = false;
    DWORD m_dwLoadingMeshes = 0;
    DWORD m_dwLoadingMeshesDone = 0;
    int m_iLoadingStage = -1;
    DWORD m_dwLoadingWorkTotal = 0;
    DWORD m_dwLoadingWorkDone = 0;
    double m_dLastLoadingRedraw = 0.0;
    bool m_bLoadingRedrawn = false;

    ERect m_ConsoleBar; // "czarne.tga" at half alpha over the top half
    IDirect3DVertexBuffer9* m_pVConsoleBar = nullptr; // outline of the open console
    ESurface m_LoadingPicture;
    float m_fLoadingPictureOffset = 0.0f; // rows from the top of the back buffer
    ERect m_ProgressBar; // "hud_progress_bar.tga"
    IDirect3DVertexBuffer9* ProgressBarVB = nullptr; // outline of the progress bar
};

extern constinit EConsole Console;
