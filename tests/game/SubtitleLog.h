// What the display was asked to show, read from its recording log (Panel.m_bRecordDraws).
#pragma once

#include <algorithm>
#include <string>

#include "game/Panel.h"

// The subtitles the display was asked to show while the test recorded.
inline bool SubtitleShown(const char* text) {
    return std::find(Panel.m_DrawLog.begin(), Panel.m_DrawLog.end(), std::string("ShowSubtitle ") + text) !=
           Panel.m_DrawLog.end();
}
