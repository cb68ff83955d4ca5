/*
 * Keeps one objective title and a list of hint lines for each hero, and drives the two frames that
 * show them. SetObjective and SetText fill the state, Update ages it and turns the key flags into
 * opening and closing, RenderFrame draws the frames and RenderText puts the words over them. The
 * text pass uses positions and a frame state that the frame pass works out, so the frames must be
 * drawn first. Save and Load carry the state through a file in one fixed field order.
 */
#include "game/Objective.h"

#include <algorithm>
#include <cstring>

#include "app/Console.h"
#include "app/D3DMain.h"
#include "app/FontMgr.h"
#include "app/Helpers.h"
#include "app/SaveStream.h"
#include "app/Settings.h"
#include "app/TextMgr.h"
#include "engine/Engine.h"
#include "engine/CallLog.h"
#include "game/Panel.h"
#include "minigames/MiniGameMgr.h"
#include "player/Player.h"
#include "render/PostProcess.h"

CObjective Objective;

namespace {

constexpr float kAutoClose = 10.0f;
// Fraction of the frame's width per second: 4.0 opens or closes it in a quarter of a second.
constexpr float kUnrollSpeed = 4.0f;
constexpr float kTitleSpeed = 70.0f;
// Far below minus any line's width, so the first RenderTitle after unrolling sends the title to
// the frame's right edge.
constexpr float kTitleRestart = -99999.0f;
constexpr int kHintLinesShown = 4;
// Size of one hero's whole list, which Save and Load move as a single block.
constexpr DWORD kHintListBytes = kHintListLines * kHintLineSize;

// How a hint names the keys of the commands it talks about.
struct HintFormat {
    const char* key;
    int shape; // 0 "%s '%s'", 1 "%s '%s'/'%s'", 2 "%s (%s '%s')", 3 "%s %s.", 4 the movement keys
    // How many entries are read depends on the shape; those left out of the table are zero.
    int commands[4];
};
constexpr HintFormat kHintFormats[] = {
    {">IH15", 0, {19}},        {">IH16", 0, {14}},         {">IH17", 0, {16}},
    {">IH18", 0, {25}},        {">IH19", 0, {18}},         {">IH20", 1, {5, 6}},
    {">IH21", 1, {5, 6}},      {">IH22", 2, {36}},         {">IH28", 3, {17}},
    {">IH29", 4, {3, 4, 5, 6}},
};

} // namespace

void CObjective::Clear() {
    NoteCall("CObjective::Clear");
    m_szTitle[0] = '\0';
    std::memset(m_Lines, 0, sizeof m_Lines);
    m_dwLineCount[0] = m_dwLineCount[1] = 0;
    m_dwShownCount[0] = m_dwShownCount[1] = 0;
    m_bHintOpen = 0;
    m_bNewObjective = 0;
}

// The hint lines and their counts survive a world change; just the title and the open flags are
// reset. The 64 by 64 rectangles are placeholders, since both frames get their real corners by
// SetPos right before they are drawn.
void CObjective::OnEnterWorld() {
    NoteCall("CObjective::OnEnterWorld");
    m_szTitle[0] = '\0';
    m_bNewObjective = 0;
    m_bObjectiveOpen = 0;
    m_bHintOpen = 0;
    m_fSpare = 0.0f;
    m_fHintShownTime = 0.0f;
    m_BottomFrame.Create("hud_textframe_bottom.tga", 0, 0, 64, 64, 0xFFFFFFFF);
    m_TopFrame.Create("hud_textframe_top.tga", 0, 0, 64, 64, 0xFFFFFFFF);
}

void CObjective::OnExitWorld() {
    NoteCall("CObjective::OnExitWorld");
    m_BottomFrame.Release();
    m_TopFrame.Release();
}

// The flag and the index run opposite ways: a nonzero m_bHero selects list 0, a zero one list 1.
int CObjective::ActiveList() {
    return g_PlayerState.m_bHero != 0 ? 0 : 1;
}

// Stores the text key, not the text, which FormatTitle looks up at draw time. A null or empty key
// leaves the current objective alone. If the frame is already open, the title changes in place
// without unrolling again.
void CObjective::SetObjective(const char* key) {
    if (!key || !key[0]) return;
    CopyStr(m_szTitle, sizeof m_szTitle, key);
    m_fObjectiveAge = 0.0f;
    m_bNewObjective = 1;
    if (!m_bObjectiveOpen) {
        Open();
        // Open has just cleared this flag. It must be set again, or the title would not be
        // announced as new and Update would not close the frame by itself.
        m_bNewObjective = 1;
    }
}

// Starts the unroll from zero width, and does nothing without a title. Clearing m_bNewObjective
// means a frame opened by the key stays until the key is pressed again.
void CObjective::Open() {
    if (!m_szTitle[0]) return;
    m_dwFrameState = 0;
    m_bObjectiveOpen = 1;
    m_bNewObjective = 0;
    PlaceFrame();
    m_fTitleX = 0.0f;
    m_fUnroll = 0.0f;
}

void CObjective::PlaceFrame() {
    const float sx = g_Settings.fScaleX, sy = g_Settings.fScaleY;
    // Centred on 512 in layout units: at scale 1 the frame runs from 352 to 672.
    m_fFrameX = 512.0f * sx - 160.0f * sx;
    m_fFrameY = 132.0f * sy;
    m_fFrameW = 320.0f * sx;
    m_fFrameH = 24.0f * sy;
}

// The result lives in one static buffer that the next call overwrites, so use or copy it first;
// SetText wraps it into its own lines at once. A null key is looked up as ">" alone.
const char* CObjective::FormatHint(const char* key) {
    static char result[256];
    char fullKey[MAX_TEXT_KEY + 1];
    std::snprintf(fullKey, sizeof fullKey, ">%s", key ? key : "");
    const char* text = TextMgr.GetText(fullKey);
    const HintFormat* format = nullptr;
    for (const HintFormat& f : kHintFormats)
        if (StrCmpI(f.key, fullKey) == 0) format = &f;
    // Hints outside the table name no keys and keep their plain text.
    if (!format) {
        std::snprintf(result, sizeof result, "%s", text);
        return result;
    }
    const int* c = format->commands;
    switch (format->shape) {
    case 0:
        std::snprintf(result, sizeof result, "%s '%s'", text, BoundKeyName(c[0]));
        break;
    case 1:
        std::snprintf(result, sizeof result, "%s '%s'/'%s'", text, BoundKeyName(c[0]), BoundKeyName(c[1]));
        break;
    case 2:
        std::snprintf(result, sizeof result, "%s (%s '%s')", text, TextMgr.GetText(">G01"), BoundKeyName(c[0]));
        break;
    case 3:
        std::snprintf(result, sizeof result, "%s %s.", text, BoundKeyName(c[0]));
        break;
    default:
        // With keys W, S, A, D and "and" as the joining text, this gives "text W, S, A and D."
        std::snprintf(result, sizeof result, "%s %s, %s, %s %s %s.", text, BoundKeyName(c[0]), BoundKeyName(c[1]),
                      BoundKeyName(c[2]), TextMgr.GetText(">MAnd"), BoundKeyName(c[3]));
        break;
    }
    return result;
}

// A full list refuses the hint: the count comes back and neither the frame nor its timer is
// touched. Otherwise the non-empty wrapped lines are appended while there is room. With 63 lines
// stored and a hint of two lines, the first is kept, the second dropped and 64 returned.
DWORD CObjective::SetText(const char* key) {
    const int list = ActiveList();
    DWORD& count = m_dwLineCount[list];
    if (count >= DWORD(kHintListLines)) return count;
    char lines[kHintLinesPerHint][kHintLineSize];
    WrapHint(FormatHint(key), lines);
    for (const auto& line : lines)
        if (line[0] && count < DWORD(kHintListLines)) CopyStr(m_Lines[list][count++], kHintLineSize, line);
    m_dwShownCount[list] = count;
    m_fHintShownTime = 5.0f;
    m_bHintOpen = 1;
    m_fHintAge = 0.0f;
    // Marks the frame as opened by a hint, which lets Update close it after kAutoClose; the hint
    // key takes the mark away.
    m_bHintSelfOpened = 1;
    return count;
}

void CObjective::Update() {
    const float dt = Engine.fFrameTime;
    m_fObjectiveAge += dt;
    m_fHintAge += dt;
    if (m_bHintSelfOpened && m_fHintAge > kAutoClose) m_bHintOpen = 0;
    // Covers a switch to a hero who has no hints while the frame is open.
    if (m_dwLineCount[ActiveList()] == 0) m_bHintOpen = 0;
    // Applies to a newly announced objective alone. State 2 starts the roll-up, and RenderFrame
    // clears the open flag once the width has run out.
    if (m_bObjectiveOpen && m_bNewObjective && m_fObjectiveAge > kAutoClose) {
        m_bNewObjective = 0;
        m_dwFrameState = 2;
    }
    if (m_bObjectiveKey) {
        // The counter holds the updates in a row with the key reported, so a held key acts on the
        // first one and not again until it is released.
        if (++m_dwObjectiveKeyFrames == 1) {
            if (m_bObjectiveOpen) {
                m_dwFrameState = 2;
                m_bNewObjective = 0;
            } else {
                Open();
            }
        }
    } else {
        m_dwObjectiveKeyFrames = 0;
    }
    if (m_bHintKey) {
        if (++m_dwHintKeyFrames == 1) {
            // With an empty list this may open the frame, but RenderHintFrame closes it again
            // before drawing.
            m_bHintOpen = m_bHintOpen ? 0 : 1;
            m_bHintSelfOpened = 0;
        }
    } else {
        m_dwHintKeyFrames = 0;
    }
    // The flags last for one update; the input has to report a held key again before the next.
    m_bObjectiveKey = m_bHintKey = 0;
}

// --- Drawing ---

bool CObjective::Hidden(bool hintPart) const {
    if (g_PlayerState.m_bDead || g_PlayerState.m_bGameOver || MiniGame.m_bActive || Panel.WideScreen) return true;
    // The panoramic screen hides the objective but keeps the hints, and returns before the
    // black-and-white test below can hide them.
    if (Panel.bPanoramicScreen) return !hintPart;
    return PostProcess.m_bBWScripted != 0;
}

// The unroll moves on here and not in Update, so it pauses while the frame is hidden. At 0.016 s a
// frame each step is 0.064, and the frame is fully open on the 16th.
void CObjective::RenderFrame() {
    const float dt = Engine.fFrameTime, sy = g_Settings.fScaleY;
    if (m_bObjectiveOpen && !Hidden(false)) {
        if (m_dwFrameState == 0) {
            m_fUnroll += kUnrollSpeed * dt;
            if (m_fUnroll > 1.0f) {
                m_fUnroll = 1.0f;
                m_dwFrameState = 1;
                m_fTitleX = kTitleRestart;
            }
        } else if (m_dwFrameState == 2) {
            m_fUnroll -= kUnrollSpeed * dt;
            if (m_fUnroll < 0.0f) {
                m_fUnroll = 0.0f;
                m_bObjectiveOpen = 0;
            }
        }
        if (m_bObjectiveOpen && m_TopFrame.IsCreated()) {
            // The left edge is fixed and the width follows m_fUnroll, so the frame grows to the
            // right and shrinks back to the left.
            m_TopFrame.SetPos(m_fFrameX, m_fFrameY - 12.0f * sy, m_fFrameX + m_fFrameW * m_fUnroll,
                              m_fFrameY + m_fFrameH + 12.0f * sy);
            m_TopFrame.Render(true);
        }
    }
    if (m_bHintOpen && !Hidden(true)) RenderHintFrame();
}

// Fits the frame to the widest of the last lines and stores the corner from which RenderBodyText
// places its text.
void CObjective::RenderHintFrame() {
    const int list = ActiveList();
    const DWORD n = m_dwLineCount[list];
    if (n == 0) {
        m_bHintOpen = 0;
        return;
    }
    const float sx = g_Settings.fScaleX, sy = g_Settings.fScaleY;
    // Widths must be measured in the font RenderBodyText draws with, or the frame would not fit.
    FontMgr.SelectFont(2);
    int widest = 0;
    // The minimum keeps the unsigned subtraction from wrapping: 2 lines start at index 0, 10 lines
    // at index 6.
    for (DWORD i = n - std::min<DWORD>(n, kHintLinesShown); i < n; ++i)
        widest = std::max(widest, FontMgr.GetTextWidth(m_Lines[list][i]));
    FontMgr.SelectFont(0);
    const float w = float(widest) + 32.0f * sx;
    m_fHintLeft = 512.0f * sx - w / 2.0f;
    m_fHintTop = 570.0f * sy;
    if (!m_BottomFrame.IsCreated()) return;
    m_BottomFrame.SetPos(m_fHintLeft, m_fHintTop, 512.0f * sx + w / 2.0f + 4.0f * sx, 672.0f * sy);
    m_BottomFrame.Render(true);
}

void CObjective::RenderText() {
    if (m_bObjectiveOpen && !Hidden(false)) RenderTitle();
    if (m_bHintOpen && !Hidden(true)) RenderBodyText();
}

void CObjective::FormatTitle(char* out, std::size_t size) const {
    char key[MAX_TEXT_KEY + 1];
    std::snprintf(key, sizeof key, ">%s", m_szTitle);
    std::snprintf(out, size, "%s %s", TextMgr.GetText(m_bNewObjective ? ">G24" : ">G25"), TextMgr.GetText(key));
}

void CObjective::RenderTitle() {
    if (m_dwFrameState != 1) return;
    const float sx = g_Settings.fScaleX, sy = g_Settings.fScaleY;
    char line[256];
    FormatTitle(line, sizeof line);
    FontMgr.SelectFont(2);
    const float width = float(FontMgr.GetTextWidth(line));
    m_fTitleX -= kTitleSpeed * sx * Engine.fFrameTime;
    if (m_fTitleX < -width) m_fTitleX = m_fFrameX + m_fFrameW - 2.0f * sx;
    D3DVIEWPORT9 saved{};
    IDirect3DDevice9* device = g_pD3DInterface;
    if (device) {
        device->GetViewport(&saved);
        // Narrows the viewport to the inside of the frame, so the moving text is cut at its edges.
        // The lower limit of zero matters because converting a negative float to DWORD is
        // undefined.
        D3DVIEWPORT9 clip = saved;
        clip.X = DWORD(std::max(0.0f, m_fFrameX + 2.0f * sx));
        clip.Y = DWORD(std::max(0.0f, m_fFrameY + 2.0f * sy));
        clip.Width = DWORD(std::max(0.0f, m_fFrameW - 4.0f * sx));
        clip.Height = DWORD(std::max(0.0f, m_fFrameH - 4.0f * sy));
        device->SetViewport(&clip);
    }
    FontMgr.DrawText(line, m_fTitleX, m_fFrameY + 2.0f * sy, Panel.m_dwIconColor, false, false);
    // Without this, later drawing would stay clipped to the title frame.
    if (device) device->SetViewport(&saved);
    FontMgr.SelectFont(0);
}

void CObjective::RenderBodyText() {
    const int list = ActiveList();
    const DWORD n = m_dwLineCount[list];
    const float sx = g_Settings.fScaleX, sy = g_Settings.fScaleY;
    FontMgr.SelectFont(2);
    // At scale 1 the four lines start at 586, 604, 622 and 640, above the frame's bottom at 672.
    float y = m_fHintTop + 16.0f * sy;
    for (DWORD i = n - std::min<DWORD>(n, kHintLinesShown); i < n; ++i, y += 18.0f * sy)
        FontMgr.DrawText(m_Lines[list][i], m_fHintLeft + 4.0f * sx, y, Panel.m_dwIconColor, false, false);
    FontMgr.SelectFont(0);
}

// --- Save section ---

bool CObjective::Save(FILE* file) {
    if (!file) return false;
    WriteLine(file, m_szTitle, kObjectiveTitleSize);
    bool ok = WriteBytes(file, m_Lines[0], kHintListBytes) && WriteBytes(file, m_Lines[1], kHintListBytes);
    for (DWORD count : {m_dwLineCount[0], m_dwLineCount[1], m_dwShownCount[0], m_dwShownCount[1]})
        ok = WriteInt(file, std::int32_t(count)) && ok;
    // Load reads these fields in the same order, so a new one has to be added at the same place in
    // both.
    ok = WriteFloat(file, m_fSpare) && WriteFloat(file, m_fHintShownTime) && WriteBytes(file, &m_bNewObjective, 1) &&
         WriteFloat(file, m_fObjectiveAge) && WriteBytes(file, &m_bObjectiveOpen, 1) &&
         WriteDword(file, m_dwObjectiveKeyFrames) && WriteDword(file, m_dwFrameState) && WriteFloat(file, m_fTitleX) &&
         WriteFloat(file, m_fUnroll) && WriteDword(file, m_dwHintKeyFrames) && WriteBytes(file, &m_bHintSelfOpened, 1) &&
         WriteFloat(file, m_fHintAge) && WriteBytes(file, &m_bHintOpen, 1) && ok;
    // The result of writing the title line is not tested above; the stream's error flag covers it.
    return ok && !std::ferror(file);
}

bool CObjective::Load(FILE* file) {
    std::memset(m_Lines, 0, sizeof m_Lines);
    char title[kObjectiveTitleSize + 1] = {};
    ReadLine(file, title, kObjectiveTitleSize);
    CopyStr(m_szTitle, sizeof m_szTitle, title);
    bool ok = ReadBytes(file, m_Lines[0], kHintListBytes) && ReadBytes(file, m_Lines[1], kHintListBytes);
    // The lines arrive as raw bytes, so the last one is forced to zero to keep each a terminated
    // string.
    for (auto& list : m_Lines)
        for (auto& line : list) line[kHintLineSize - 1] = '\0';
    DWORD* counts[4] = {&m_dwLineCount[0], &m_dwLineCount[1], &m_dwShownCount[0], &m_dwShownCount[1]};
    for (DWORD* count : counts) {
        std::int32_t value = 0;
        ok = ReadInt(file, &value) && ok;
        // The counts index m_Lines, so they are held to 0..64: -3 becomes 0 and 70 becomes 64,
        // which stands for a full list.
        if (value < 0 || value > kHintListLines) {
            char message[96];
            std::snprintf(message, sizeof message, "ERROR in Objective.cpp: index %i out of range", int(value));
            Console.Print(message);
            value = std::clamp<std::int32_t>(value, 0, kHintListLines);
        }
        *count = DWORD(value);
    }
    // Reads one byte and turns any nonzero value into 1. The read comes before "&& ok", so an
    // earlier failure does not skip it.
    auto readByte = [&](BYTE* out) {
        ok = ReadBytes(file, out, 1) && ok;
        *out = *out ? 1 : 0;
    };
    ok = ReadFloat(file, &m_fSpare) && ok;
    ok = ReadFloat(file, &m_fHintShownTime) && ok;
    readByte(&m_bNewObjective);
    ok = ReadFloat(file, &m_fObjectiveAge) && ok;
    readByte(&m_bObjectiveOpen);
    ok = ReadDword(file, &m_dwObjectiveKeyFrames) && ok;
    ok = ReadDword(file, &m_dwFrameState) && ok;
    // RenderFrame moves on from states 0 and 2 alone, so an unknown value is made to roll up and
    // close.
    if (m_dwFrameState > 2) m_dwFrameState = 2;
    ok = ReadFloat(file, &m_fTitleX) && ok;
    ok = ReadFloat(file, &m_fUnroll) && ok;
    ok = ReadDword(file, &m_dwHintKeyFrames) && ok;
    readByte(&m_bHintSelfOpened);
    ok = ReadFloat(file, &m_fHintAge) && ok;
    readByte(&m_bHintOpen);
    // The frame's rectangle is not saved: an objective frame open in the save is placed again.
    PlaceFrame();
    return ok;
}
