// The menu's option and save screens: load and delete (2), audio (4), game options (5),
// key bindings (6) and the scrolling credits (7).
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "app/CommandMgr.h"
#include "app/FontMgr.h"
#include "app/Helpers.h"
#include "app/Settings.h"
#include "app/TextMgr.h"
#include "engine/Engine.h"
#include "game/HudDraw.h"
#include "game/MainGame.h"
#include "game/Menu.h"
#include "game/SaveMgr.h"
#include "platform/win/paths.h"

namespace {

constexpr float kArrowRepeat = 0.3f;
constexpr D3DCOLOR kKeyNameColour = 0xFFB0B070;
constexpr D3DCOLOR kCaptureColour = 0xFF00FF00;
constexpr D3DCOLOR kCreditsColour = 0xFFBDDCF2;
constexpr D3DCOLOR kPanelColour = 0x60000000;

// One row of the keys page: the text key of its label, and the command number that indexes
// CmdMgr.m_Bindings and is passed to BindPressedKey.
struct KeyRow {
    const char* key;
    int command;
};
// The order here is the order on screen, and a row index means the same entry to UpdateKeyCapture
// and RenderKeysPage. Commands aren't in sequence, so row and command must not be mixed up: row 4
// is command 1. Keep kKeyRows equal to the number of entries, since a shorter list would compile
// and leave rows with a null key.
constexpr KeyRow kKeyTable[kKeyRows] = {
    {">K01", 3},  {">K02", 4},  {">K03", 5},  {">K04", 6},  {">K05", 1},  {">K08", 8},  {">K09", 19},
    {">K10", 17}, {">K11", 14}, {">K19", 36}, {">K13", 25}, {">K14", 16}, {">K15", 23}, {">K16", 24},
    {">K18", 18}, {">K21", 70}, {">K17", 71}, {">K07", 34}, {">K06", 35},
};

// A listed save's name is one path component: it never names a folder or leaves "save\".
bool IsPlainFileName(const char* name) {
    // The null and empty tests come first because strcmp and strpbrk need a real string. "." and
    // ".." contain no separator, so they need their own tests.
    return name && name[0] && std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0 &&
           !std::strpbrk(name, "/\\:");
}

// The listed save's own file name: its path without "save\" and ".sav". The listed name
// is cut to the list's width and may name another file; the path is whole, and a path
// cut itself names no file (false).
bool ListedFileName(const SaveFileEntry& entry, std::string* name) {
    // Example: "save\quick.sav" has 14 characters; dropping the 5 of the folder and the 4 of the
    // extension leaves "quick".
    const std::string_view path = entry.szPath, folder = "save\\", extension = ".sav";
    // A path that fills its buffer up to the terminator counts as cut. The minimum length keeps
    // folder and extension from overlapping and the name from being empty: "save\.sav" has 9
    // characters and is refused. *name is written after these tests pass, so on this return it
    // keeps its old value.
    if (path.size() + 1 >= sizeof entry.szPath || path.size() <= folder.size() + extension.size() ||
        !path.starts_with(folder) || !path.ends_with(extension))
        return false;
    *name = path.substr(folder.size(), path.size() - folder.size() - extension.size());
    return IsPlainFileName(name->c_str());
}

// Walks the list from its head, so index 0 is the first save. Returns null for an empty list or an
// index past the end, and callers rely on that. The entry still belongs to SaveMgr's list.
SaveFileEntry* EntryAt(DWORD index) {
    SaveFileEntry* entry = SaveMgr.m_pFileList;
    for (DWORD i = 0; entry && i < index; ++i) entry = entry->pNext;
    return entry;
}

// All four edges are exclusive, so a point exactly on the border between two rows is in neither.
bool Inside(float x, float y, float left, float top, float right, float bottom) {
    return x > left && x < right && y > top && y < bottom;
}

} // namespace

// --- Screen 2, load ---

void CMenu::BuildLoadScreen() {
    const float sx = LayoutSx(), sy = LayoutSy();
    // The refresh comes before m_pSelected is taken, because that pointer refers to an entry of
    // SaveMgr's list and is not a copy. With no saves it is null, which the load and delete
    // actions test for.
    m_dwSaveCount = SaveMgr.RefreshFileList();
    m_pSelected = SaveMgr.m_pFileList;
    // LoadScreenAction's cases follow the order of these AddItem calls, counted from 0: caption 0,
    // load 1, delete 2, back 3. The delete question adds 4, 5 and 6. An item inserted here shifts
    // the later ids.
    AddItem(0, TextMgr.GetText(">MMLoad"), 120.0f * sx, 100.0f * sy, 1.0f, false, -1, false, false, false);
    AddItem(1, TextMgr.GetText(">SG03"), 120.0f * sx, 560.0f * sy, 1.0f, false, 0, false, false, false);
    AddItem(1, TextMgr.GetText(">SG04"), 120.0f * sx, 600.0f * sy, 1.0f, false, 0, false, false, false);
    char back[kMenuItemText];
    std::snprintf(back, sizeof back, "%s.", TextMgr.GetText(">MMBackM"));
    AddItem(1, back, 120.0f * sx, 640.0f * sy, 1.0f, false, 0, false, false, false);
    // Both indices must be zero before ShowSelectedSave, which adds them to find the entry.
    m_dwFirstVisible = 0;
    m_dwSelectedRow = 0;
    m_fArrowTimer = 0.0f;
    ShowSelectedSave();
}

// Brings m_pSelected and the thumbnail in line with the list position. Call it after changing
// m_dwFirstVisible or m_dwSelectedRow, as neither updates the selection by itself.
void CMenu::ShowSelectedSave() {
    if (!SaveMgr.m_pFileList) return;
    m_Thumbnail.Release();
    m_pSelected = EntryAt(m_dwFirstVisible + m_dwSelectedRow);
    // Dragging the thumb can put the selected row past the end: with 20 saves, first row 18 and
    // selected row 5 give index 23 and no entry. The old picture is already released by then, and
    // loading and deleting do nothing while the pointer is null.
    if (!m_pSelected) return;
    m_Thumbnail.LoadFromFileSized(m_pSelected->szThumbnailPath, int(400.0f * LayoutSx()), int(300.0f * LayoutSy()));
    char name[40];
    CopyStr(name, sizeof name, m_pSelected->szDescription);
    SetItemText(4, name, false, m_iScreen == LOAD);
}

void CMenu::SelectSaveAtCursor() {
    if (m_bDeleteQuestion) return;
    const float sx = LayoutSx(), sy = LayoutSy();
    for (DWORD row = 0; row < DWORD(kLoadRows); ++row) {
        // Rows are 32 layout units high from 140, matching the text drawn by RenderSaveInfo. At
        // scale 1 a cursor at y 210 falls in row 2, which spans 204 to 236.
        const float top = 140.0f * sy + float(row) * 32.0f * sy;
        if (!Inside(m_fCursorX, m_fCursorY, 510.0f * sx, top, 830.0f * sx, top + 32.0f * sy)) continue;
        // m_dwDrawnRows is the count left by the last RenderSaveInfo. With three rows drawn, a
        // click on rows 3 to 8 keeps the selection.
        if (row >= m_dwDrawnRows) return;
        m_dwSelectedRow = row;
        ShowSelectedSave();
        return;
    }
}

void CMenu::LoadScreenAction(int id) {
    const float sx = LayoutSx(), sy = LayoutSy();
    switch (id) {
    case 1:
        // The name and CanLoad are checked before the menu closes, so a refused save leaves the
        // screen as it was. The name is a separate string and doesn't depend on the list entry
        // once the menu is torn down.
        if (std::string name; m_pSelected && ListedFileName(*m_pSelected, &name) && SaveMgr.CanLoad(name.c_str())) {
            Off();
            UnloadResources();
            SaveMgr.Load(name.c_str());
        }
        return;
    case 2:
        // Pressing delete again while the question is up would add its three items a second time,
        // with ids the switch doesn't handle.
        if (m_bDeleteQuestion || !m_pSelected) return;
        {
            char question[kMenuItemText];
            std::snprintf(question, sizeof question, "%s?", TextMgr.GetText(">SG05"));
            AddItem(0, question, 525.0f * sx, 560.0f * sy, 1.0f, true, -1, false, false, false);
            AddItem(1, TextMgr.GetText(">MYes"), 477.0f * sx, 600.0f * sy, 1.0f, true, -1, false, false, false);
            AddItem(1, TextMgr.GetText(">MNo"), 573.0f * sx, 600.0f * sy, 1.0f, true, -1, false, false, false);
        }
        m_bWaitForRelease = m_bButtonDown = m_bButtonDownLast = 1;
        m_bDeleteQuestion = 1;
        // Returns instead of breaking, because the code after the switch would clear the question
        // flag just set and start a screen change.
        return;
    case 3:
        RequestScreen(MAIN);
        break;
    case 5:
        if (!m_bDeleteQuestion || !m_pSelected) return;
        // The path is rebuilt from the checked name, so "quick" removes save\quick.sav and its
        // picture save\quick.bmp. If no name can be derived nothing is deleted, but the menu still
        // goes back to the main screen. The results of the deletes are not tested.
        if (std::string name; ListedFileName(*m_pSelected, &name)) {
            DeleteFileA(("save\\" + name + ".sav").c_str());
            DeleteFileA(("save\\" + name + ".bmp").c_str());
        }
        RequestScreen(MAIN);
        break;
    case 6:
        if (!m_bDeleteQuestion) return;
        RequestScreen(LOAD);
        break;
    default:
        return;
    }
    // Reached by back, yes and no, the cases that leave the screen as it stands.
    m_bDeleteQuestion = 0;
    m_bScreenChange = 1;
}

void CMenu::RenderSaveList() {
    const float sx = LayoutSx(), sy = LayoutSy();
    // m_pSelected is tested as well because ShowSelectedSave returns early on an empty list and
    // leaves the previous picture in m_Thumbnail.
    if (m_pSelected && m_Thumbnail.m_pSurface) m_Thumbnail.DrawAt(int(80.0f * sx), int(140.0f * sy));
    DrawQuadAt(m_White, 496.0f * sx, 140.0f * sy, 912.0f * sx, 440.0f * sy, kPanelColour);
    DrawQuadAt(m_White, 920.0f * sx, 140.0f * sy, 944.0f * sx, 440.0f * sy, kPanelColour);
    // The arrows and thumb are 24 units by the horizontal scale in both directions, so they stay
    // square when sx and sy differ. At scale 1 the track runs from 164 to 416, a length of 252.
    const float trackTop = 140.0f * sy + 24.0f * sx, trackBottom = 440.0f * sy - 24.0f * sx;
    const float trackLength = trackBottom - trackTop;
    // Kept to detect a change at the end, so that the thumbnail file isn't loaded again on every
    // frame.
    const DWORD firstBefore = m_dwFirstVisible, rowBefore = m_dwSelectedRow;
    // The thumb: dragged with the button held inside the column, else placed by the list.
    float thumbTop;
    // The drag zone stops half a thumb short of both track ends, so a thumb centred on the cursor
    // stays inside the track. The count test keeps m_dwSaveCount - 1 from wrapping below.
    if (m_bButtonDown && m_fCursorX > 920.0f * sx && m_fCursorX < 944.0f * sx && m_fCursorY > trackTop + 12.0f * sx &&
        m_fCursorY < trackBottom - 12.0f * sx && m_dwSaveCount > 0) {
        // Example at scale 1 with 20 saves: a cursor at y 302 gives (302 - 164 - 12) / 252 * 20 =
        // 10, so entry 10 becomes the first visible.
        const float f = (m_fCursorY - trackTop - 12.0f * sx) / trackLength * float(m_dwSaveCount);
        m_dwFirstVisible = std::min<DWORD>(DWORD(std::max(0.0f, f)), m_dwSaveCount - 1);
        thumbTop = m_fCursorY - 12.0f * sx;
    } else {
        // With entry 5 of 20 first, the thumb's top is 0.25 * 252 + 164 = 227. An empty list puts
        // it at the top and avoids dividing by zero.
        thumbTop = m_dwSaveCount ? float(m_dwFirstVisible) / float(m_dwSaveCount) * trackLength + trackTop : trackTop;
    }
    // Near the end of the list the share of the track would push the thumb over the down arrow:
    // entry 19 of 20 gives 403.4, which is held at 392.
    thumbTop = std::min(thumbTop, trackBottom - 24.0f * sx);
    DrawQuadAt(m_LoadThumb, 920.0f * sx, thumbTop, 944.0f * sx, thumbTop + 24.0f * sx, 0xFFFFFFFF);
    // The arrows: a held arrow steps at once, then every 0.3 s.
    const bool overUp = Inside(m_fCursorX, m_fCursorY, 920.0f * sx, 140.0f * sy, 944.0f * sx, trackTop);
    const bool overDown = Inside(m_fCursorX, m_fCursorY, 920.0f * sx, trackBottom, 944.0f * sx, 440.0f * sy);
    const bool upHeld = m_bButtonDown && overUp, downHeld = m_bButtonDown && overDown;
    DrawQuadAt(upHeld ? m_ArrowUpPressed : m_ArrowUp, 920.0f * sx, 140.0f * sy, 944.0f * sx, trackTop, 0xFFFFFFFF);
    DrawQuadAt(downHeld ? m_ArrowDownPressed : m_ArrowDown, 920.0f * sx, trackBottom, 944.0f * sx, 440.0f * sy,
             0xFFFFFFFF);
    if (upHeld || downHeld) {
        m_fArrowTimer -= m_fFrameTime;
        if (m_fArrowTimer <= 0.0f) {
            // The selection moves inside the nine rows first, and the list scrolls once it is at
            // the edge. With 12 saves, down takes the row from 0 to 8, then the first visible
            // entry from 0 to 3, and stops there because 3 + 9 is no longer below 12.
            if (upHeld) {
                if (m_dwSelectedRow > 0)
                    --m_dwSelectedRow;
                else if (m_dwFirstVisible > 0)
                    --m_dwFirstVisible;
            } else if (m_dwSelectedRow + 1 < DWORD(kLoadRows) &&
                       m_dwFirstVisible + m_dwSelectedRow + 1 < m_dwSaveCount) {
                ++m_dwSelectedRow;
            } else if (m_dwSelectedRow + 1 >= DWORD(kLoadRows) && m_dwFirstVisible + kLoadRows < m_dwSaveCount) {
                ++m_dwFirstVisible;
            }
            m_fArrowTimer = kArrowRepeat;
        }
    } else {
        // Zero makes the next press step on its first frame instead of waiting out the old
        // interval.
        m_fArrowTimer = 0.0f;
    }
    if (m_dwFirstVisible != firstBefore || m_dwSelectedRow != rowBefore) ShowSelectedSave();
}

void CMenu::RenderSaveInfo() {
    const float sx = LayoutSx(), sy = LayoutSy();
    if (m_pSelected) {
        DrawShadowed(m_pSelected->szDate, 480.0f * sx, 460.0f * sy, m_dwDisabledColor, false, true, 2.0f * sx);
        DrawShadowed(m_pSelected->szDifficulty, 480.0f * sx, 494.0f * sy, m_dwDisabledColor, false, true, 2.0f * sx);
    }
    // Counted anew on every draw; SelectSaveAtCursor uses the result to ignore clicks below the
    // last row.
    m_dwDrawnRows = 0;
    for (SaveFileEntry* entry = EntryAt(m_dwFirstVisible); entry && m_dwDrawnRows < DWORD(kLoadRows);
         entry = entry->pNext) {
        if (!entry->szDescription[0]) continue;
        char text[64];
        std::snprintf(text, sizeof text, "%s", entry->szDescription);
        const D3DCOLOR colour = m_dwDrawnRows == m_dwSelectedRow ? m_dwPressedColor : m_dwDisabledColor;
        DrawShadowed(text, 510.0f * sx, 140.0f * sy + float(m_dwDrawnRows) * 32.0f * sy, colour, false, false,
                     2.0f * sx);
        ++m_dwDrawnRows;
    }
}

// --- Screens 4 and 5, audio and game options ---

void CMenu::BuildAudioScreen() {
    const float sx = LayoutSx(), sy = LayoutSy(), x = 150.0f * sx;
    // OnAudioItem's ids follow the order of the AddItem calls from 0, captions included: the
    // switches are 1, 3 and 5, and back is 6. Sliders take no id.
    AddItem(0, TextMgr.GetText(">MOAudio"), 200.0f * sx, 120.0f * sy, 1.0f, false, -1, false, false, false);
    AddItem(1, TextMgr.GetText(">MAO1"), x, 200.0f * sy, 1.0f, false, -1, false, false, true);
    AddItem(0, TextMgr.GetText(">MAO2"), x, 257.0f * sy, 1.0f, false, -1, false, false, false);
    // The slider is given the address of the setting itself, so OnAudioItem has no volume to copy
    // back.
    AddSlider(398.0f * sx, 265.0f * sy, 300.0f * sx, 18.0f * sy, &g_Settings.fSoundVolume);
    AddItem(1, TextMgr.GetText(">MAO3"), x, 333.0f * sy, 1.0f, false, -1, false, false, true);
    AddItem(0, TextMgr.GetText(">MAO4"), x, 390.0f * sy, 1.0f, false, -1, false, false, false);
    AddSlider(398.0f * sx, 398.0f * sy, 300.0f * sx, 18.0f * sy, &g_Settings.fMusicVolume);
    AddItem(1, TextMgr.GetText(">MAO5"), x, 466.0f * sy, 1.0f, false, -1, false, false, true);
    AddItem(1, TextMgr.GetText(">MMBackM"), x, 580.0f * sy, 2.0f, false, 0, false, false, false);
}

void CMenu::OnAudioItem(int id) {
    if (id == 1) g_Settings.sound = !g_Settings.sound;
    if (id == 3) g_Settings.bMusic = !g_Settings.bMusic;
    if (id == 5) g_Settings.bSubtitles = !g_Settings.bSubtitles;
    if (id == 6) RequestScreen(MAIN);
}

void CMenu::BuildGameOptionsScreen() {
    const float sx = LayoutSx(), sy = LayoutSy(), x = 150.0f * sx;
    AddItem(0, TextMgr.GetText(">MOGOptions"), 200.0f * sx, 120.0f * sy, 1.0f, false, -1, false, false, false);
    AddItem(1, TextMgr.GetText(">MCO1"), x, 200.0f * sy, 1.0f, false, -1, false, false, true);
    AddItem(0, TextMgr.GetText(">MCO2"), x, 276.0f * sy, 1.0f, false, -1, false, false, false);
    AddSlider(258.0f * sx, 322.0f * sy, 360.0f * sx, 18.0f * sy, &g_Settings.fMouseSensitivity);
    AddItem(0, TextMgr.GetText(">MCO3"), x, 371.0f * sy, 1.0f, false, -1, false, false, false);
    AddSlider(258.0f * sx, 417.0f * sy, 360.0f * sx, 18.0f * sy, &g_Settings.fMotionBlur);
    // A disabled caption still uses up id 4, which is why back is 5 in OnGameOptionsItem.
    AddItem(0, TextMgr.GetText(">MCO4"), x, 466.0f * sy, 1.0f, false, -1, true, false, true);
    AddItem(1, TextMgr.GetText(">MMBackM"), x, 542.0f * sy, 2.0f, false, 0, false, false, false);
}

void CMenu::OnGameOptionsItem(int id) {
    if (id == 1) g_Settings.bInvertMouse = !g_Settings.bInvertMouse;
    if (id == 5) RequestScreen(MAIN);
}

// --- Screen 6, key bindings ---

void CMenu::BuildKeysScreen() {
    const float sx = LayoutSx(), sy = LayoutSy();
    // OK and Cancel are added before the caption so that they get ids 0 and 1, the two OnKeysItem
    // accepts.
    AddItem(1, TextMgr.GetText(">MMOK"), 150.0f * sx, 706.0f * sy, 1.0f, false, 0, false, false, false);
    AddItem(1, TextMgr.GetText(">MMCancel"), 470.0f * sx, 706.0f * sy, 1.0f, false, 0, false, false, false);
    AddItem(0, TextMgr.GetText(">MOKeys"), 150.0f * sx, 40.0f * sy, 1.0f, false, -1, false, false, false);
    Engine.AcquireInput();
    // Drops a capture left from an earlier visit, so that no key is bound before a cell is
    // clicked.
    m_bWaitingForKey = m_bKeyButtonHeld = 0;
    m_iKeyRow = m_iKeyColumn = 0;
}

// A click on a cell starts waiting for a key; once the mouse button is up, each call tries
// BindPressedKey until it succeeds. A further left click that isn't taken as the binding picks
// another cell, or ends the wait if it hits none.
void CMenu::UpdateKeyCapture() {
    // m_bKeyButtonHeld blocks binding until the click that chose the cell is released; otherwise
    // that same click could be taken as the new key.
    if (m_bWaitingForKey && !m_bKeyButtonHeld && m_iKeyRow >= 0 &&
        CmdMgr.BindPressedKey(kKeyTable[m_iKeyRow].command, m_iKeyColumn)) {
        m_bWaitingForKey = 0;
        // If the key just bound is the left mouse button, it is still down here. Marking it held
        // keeps the same press from choosing a cell below.
        m_bKeyButtonHeld = 1;
    }
    if (!CmdMgr.GetMouseButton(0)) {
        m_bKeyButtonHeld = 0;
    } else if (!m_bKeyButtonHeld) {
        // -1 means no cell found yet, and it also ends the row loop once one is hit.
        m_iKeyRow = -1;
        m_bWaitingForKey = m_bKeyButtonHeld = 1;
        const float sx = LayoutSx(), sy = LayoutSy();
        for (int row = 0; row < kKeyRows && m_iKeyRow < 0; ++row)
            for (int column = 0; column < 2; ++column) {
                // The cells are 200 by 32 units and must match those in RenderKeysPage. At scale 1
                // a cursor at (700, 150) is in row 2, which spans 144 to 176, and column 1, which
                // spans 680 to 880, so command 5 gets its second binding.
                const float x = (column ? 680.0f : 440.0f) * sx, y = 80.0f * sy + float(row) * 32.0f * sy;
                if (Inside(m_fCursorX, m_fCursorY, x, y, x + 200.0f * sx, y + 32.0f * sy)) {
                    m_iKeyRow = row;
                    m_iKeyColumn = column;
                }
            }
        // A miss cancels the wait and restores a valid row index. The held flag is cleared too, so
        // the search repeats on each call while the button stays down, and moving onto a cell then
        // selects it.
        if (m_iKeyRow < 0) {
            m_bWaitingForKey = m_bKeyButtonHeld = 0;
            m_iKeyRow = 0;
        }
    }
}

void CMenu::RenderKeysPage() {
    const float sx = LayoutSx(), sy = LayoutSy();
    for (int row = 0; row < kKeyRows; ++row) {
        const float y = 80.0f * sy + float(row) * 32.0f * sy;
        DrawShadowed(TextMgr.GetText(kKeyTable[row].key), 120.0f * sx, y, m_dwNormalColor, false, false, 2.0f * sx);
        for (int column = 0; column < 2; ++column) {
            const float x = (column ? 680.0f : 440.0f) * sx;
            const int key = CmdMgr.m_Bindings[kKeyTable[row].command][column];
            // The range is tested before the name table is indexed. An unbound command, a key out
            // of range and a key with an empty name all show as dashes.
            const char* name = key > 0 && key < NUM_KEYS && CmdMgr.m_KeyNames[key][0] ? CmdMgr.m_KeyNames[key] : "-----";
            D3DCOLOR colour = kKeyNameColour;
            // During a capture the chosen cell alone stands out; the hover colour is used when no
            // key is awaited.
            if (m_bWaitingForKey && row == m_iKeyRow && column == m_iKeyColumn)
                colour = kCaptureColour;
            else if (!m_bWaitingForKey && Inside(m_fCursorX, m_fCursorY, x, y, x + 200.0f * sx, y + 32.0f * sy))
                colour = m_dwPressedColor;
            DrawShadowed(name, x, y, colour, false, false, 2.0f * sx);
        }
    }
}

void CMenu::OnKeysItem(int id) {
    if (id != 0 && id != 1) return;
    // Ends any capture before leaving, whichever button was pressed. The configuration is written
    // for OK and not for Cancel.
    m_bWaitingForKey = m_bKeyButtonHeld = 0;
    if (id == 0) CmdMgr.SaveCfg();
    RequestScreen(MAIN);
}

// --- Screen 7, credits ---

void CMenu::BuildInfoScreen() {
    // 768 is the bottom edge of the layout, so the first line starts just at the edge and the text
    // rises from there.
    m_fCreditsScroll = 768.0f;
    m_bWaitForRelease = 1;
    MainGame.FillCreditsText();
    AddItem(1, TextMgr.GetText(">MMBack"), 150.0f * LayoutSx(), 568.0f * LayoutSy(), 1.0f, false, 0, false, false,
            false);
}

void CMenu::OnInfoItem(int id) {
    if (id == 0) RequestScreen(MAIN);
}

void CMenu::RenderCredits() {
    const float sx = LayoutSx(), sy = LayoutSy();
    for (int i = 0; i < CREDITS_ROWS; ++i) {
        const float y = m_fCreditsScroll * sy + float(i) * 32.0f * sy;
        // Skips lines outside the frame. The upper limit lies above the top edge, so a line goes
        // on being drawn while it slides out.
        if (y < -64.0f || y > 768.0f * sy) continue;
        char line[128];
        CopyStr(line, sizeof line, CreditsLines.szLines[i]);
        DrawShadowed(line, 740.0f * sx, y, kCreditsColour, true, false, 2.0f * sx);
    }
    m_fCreditsScroll -= 16.0f * m_fFrameTime;
}
