/*
 * Holds the video options' file format, tier defaults and dialog rules, all working on the one
 * record g_Settings. Tables of member pointers tie file positions, default columns and control ids
 * to its fields, so the functions are mostly loops or searches over these tables. At start
 * LoadVideoConfig finds the memory tier, then reads the file or falls back to the tier's defaults
 * and saves them. The dialog later stores each change straight into the record, and saving writes
 * it out.
 */
#include "app/VideoOptions.h"

#include <cstdio>
#include <cstring>
#include <iterator>

#include "app/Console.h"
#include "app/D3DMain.h"
#include "app/Helpers.h"
#include "app/Launcher.h"
#include "app/SaveStream.h"
#include "app/Settings.h"
#include "app/TextMgr.h"
#include "platform/d3d9/d3d9.h"
#include "platform/win/dialogs.h"
#include "platform/win/messages.h"
#include "platform/win/paths.h"

// Lies in the same directory as the real file, so the final move is a rename within one volume;
// MoveFileExA gets no flag that would let it copy across volumes.
#define VIDEO_CONFIG_TEMP_FILE "save\\video.cfg.tmp"

BYTE g_bSoftwareRenderer = 0;

namespace {

using Switch = bool GameSettings::*;
using Quality = std::int32_t GameSettings::*;

// The file's twelve switches (offsets 4 to 15) and four qualities (16 to 31), in order.
constexpr Switch kFileSwitches[] = {
    &GameSettings::DrawAnimatedShadows, &GameSettings::DrawNotImportant, &GameSettings::DrawShadows,
    &GameSettings::bPointLightShadows,  &GameSettings::bDepthOfField,    &GameSettings::bPostProcess,
    &GameSettings::bVideoExtra,         &GameSettings::SingleSkyLight,   &GameSettings::bSoftShadows,
    &GameSettings::bSlideOption,        &GameSettings::bWaterReflection, &GameSettings::DrawDisplace,
};
// The order is the file's and also that of the columns in kDefaultQualities. Moving an entry
// changes the meaning of saved files and of the defaults.
constexpr Quality kFileQualities[] = {
    &GameSettings::iModelTextureQuality,
    &GameSettings::iShadowMapQuality,
    &GameSettings::iWorldTextureQuality,
    &GameSettings::iWaterQuality,
};
// With the version the fields make 4 + 12 * 1 + 4 * 4 = 32 bytes, the size in VIDEO_CONFIG_BYTES.
constexpr int kSwitchCount = int(std::size(kFileSwitches));
constexpr int kQualityCount = int(std::size(kFileQualities));

// Defaults by tier, in file order.
constexpr bool kDefaultSwitches[3][kSwitchCount] = {
    {false, true, true, true, false, true, false, false, true, true, true, false},
    {false, true, true, true, false, true, false, true, true, true, true, false},
    {false, true, false, false, false, false, false, true, false, true, false, false},
};
// Columns follow kFileQualities: the middle tier's {2, 1, 0, 1} is model textures 2, shadow map 1,
// world textures 0 and water 1.
constexpr std::int32_t kDefaultQualities[3][kQualityCount] = {{0, 0, 0, 0}, {2, 1, 0, 1}, {2, 2, 2, 2}};

// Ties a check box to a switch; inverted means the box is ticked while the switch is false.
struct CheckBinding {
    int id;
    Switch setting;
    bool inverted;
};

// Three of the file's switches have no box here: bPostProcess, bVideoExtra and bSlideOption.
constexpr CheckBinding kChecks[] = {
    {VideoOptionsIds::kShadows, &GameSettings::DrawShadows, false},
    {VideoOptionsIds::kSoftShadows, &GameSettings::bSoftShadows, false},
    {VideoOptionsIds::kAnimatedShadows, &GameSettings::DrawAnimatedShadows, false},
    {VideoOptionsIds::kPointLightShadows, &GameSettings::bPointLightShadows, false},
    {VideoOptionsIds::kDepthOfField, &GameSettings::bDepthOfField, false},
    {VideoOptionsIds::kWaterReflection, &GameSettings::bWaterReflection, false},
    {VideoOptionsIds::kNotImportant, &GameSettings::DrawNotImportant, false},
    {VideoOptionsIds::kMultipleSkyLight, &GameSettings::SingleSkyLight, true},
    {VideoOptionsIds::kDisplacement, &GameSettings::DrawDisplace, false},
};

// The position of a key is the quality value stored for it, so the items cannot be reordered
// without changing what a selection means.
const char* const kShadowQualityItems[] = {">Lv01", ">Lv02", ">Lv03"};
const char* const kTextureQualityItems[] = {">Lv04", ">Lv05", ">Lv06"};

// itemKeys must point to three keys, because the dialog reads items 0 to 2 without asking for a
// count.
struct ListBinding {
    int id;
    Quality setting;
    const char* const* itemKeys;
};

constexpr ListBinding kLists[] = {
    {VideoOptionsIds::kShadowQuality, &GameSettings::iShadowMapQuality, kShadowQualityItems},
    {VideoOptionsIds::kWorldTextureQuality, &GameSettings::iWorldTextureQuality, kTextureQualityItems},
    {VideoOptionsIds::kModelTextureQuality, &GameSettings::iModelTextureQuality, kTextureQualityItems},
    {VideoOptionsIds::kWaterQuality, &GameSettings::iWaterQuality, kTextureQualityItems},
};

constexpr DialogCaption kCaptions[] = {
    {VideoOptionsIds::kOK, ">MMOK"},
    {VideoOptionsIds::kHelpGroup, ">MOVideo"},
    {VideoOptionsIds::kShadows, ">G27"},
    {VideoOptionsIds::kPointLightShadows, ">MV01"},
    {VideoOptionsIds::kSoftShadows, ">MV06"},
    {VideoOptionsIds::kAnimatedShadows, ">MV02"},
    {1047, ">G28"},
    {1048, ">G29"},
    {1049, ">G30"},
    {1050, ">G31"},
    {VideoOptionsIds::kDepthOfField, ">MV08"},
    {VideoOptionsIds::kWaterReflection, ">MV05"},
    {VideoOptionsIds::kNotImportant, ">MV17"},
    {VideoOptionsIds::kDisplacement, ">MV13"},
    {VideoOptionsIds::kMultipleSkyLight, ">MV16"},
};

// Controls that follow the shadow switch.
constexpr int kShadowDependents[] = {VideoOptionsIds::kSoftShadows, VideoOptionsIds::kAnimatedShadows,
                                     VideoOptionsIds::kPointLightShadows, VideoOptionsIds::kShadowQuality};

const CheckBinding* FindCheck(int id) {
    for (const CheckBinding& check : kChecks)
        if (check.id == id) return &check;
    return nullptr;
}

const ListBinding* FindList(int id) {
    for (const ListBinding& list : kLists)
        if (list.id == id) return &list;
    return nullptr;
}

bool Contains(const int* ids, size_t count, int id) {
    for (size_t i = 0; i < count; ++i)
        if (ids[i] == id) return true;
    return false;
}

std::int32_t ClampQuality(std::int32_t value) {
    return value < 0 ? 0 : (value > 2 ? 2 : value);
}

// Each write stands before "&& ok", so the later fields are still written after a failure while ok
// stays false. The order must match ReadVideoConfigFile.
bool WriteFields(FILE* file, std::int32_t version) {
    bool ok = WriteInt(file, version);
    for (Switch setting : kFileSwitches) ok = WriteBool(file, g_Settings.*setting) && ok;
    for (Quality setting : kFileQualities) ok = WriteInt(file, g_Settings.*setting) && ok;
    return ok;
}

// Appends text and a blank separator to out (bounded).
void AppendPart(char* out, size_t size, const char* text, bool blankBefore) {
    // The end is measured anew each time, so out must already be terminated. An empty text still
    // adds its blank when blankBefore is set.
    size_t used = std::strlen(out);
    if (used + 1 >= size) return;
    std::snprintf(out + used, size - used, "%s%s", blankBefore ? " " : "", text);
}

const char* TextureTierText() {
    switch (g_Settings.iVideoMemoryTier) {
    case 0:
        return TextMgr.GetText(">LVD05");
    case 1:
        // The middle tier's defaults have model textures at 2, which picks >LVD08; >LVD07 needs
        // both texture qualities at 0.
        return TextMgr.GetText(g_Settings.iWorldTextureQuality != 0 || g_Settings.iModelTextureQuality != 0
                                   ? ">LVD08"
                                   : ">LVD07");
    default:
        return TextMgr.GetText(">LVD11");
    }
}

const char* ShadowTierText() {
    switch (g_Settings.iVideoMemoryTier) {
    case 0:
        return TextMgr.GetText(">LVD06");
    case 1:
        // Switching shadows off picks >LVD10 just as a reduced shadow map does; >LVD09 needs
        // shadows on and quality 0.
        return TextMgr.GetText(g_Settings.iShadowMapQuality != 0 || !g_Settings.DrawShadows ? ">LVD10"
                                                                                            : ">LVD09");
    default:
        return "";
    }
}

const char* SoftShadowText() {
    // The combined case has to come first, or the single tests below would catch it.
    if (g_Settings.DrawAnimatedShadows && g_Settings.bSoftShadows) return TextMgr.GetText(">LVD12");
    if (g_Settings.DrawAnimatedShadows) return TextMgr.GetText(">LVD13");
    if (g_Settings.bSoftShadows) return TextMgr.GetText(">LVD14");
    return "";
}

const char* PostProcessText() {
    if (!g_Settings.bPostProcess) return TextMgr.GetText(">LVD16");
    return g_Settings.bDepthOfField ? TextMgr.GetText(">LVD15") : "";
}

} // namespace

// Everything is read into locals and copied to the settings after the last field has arrived, so a
// short file or a wrong version changes nothing. Bytes after the last quality are not looked at.
bool ReadVideoConfigFile() {
    FILE* file = qvplat::FileOpen(VIDEO_CONFIG_FILE, "rb");
    if (!file) return false;
    g_bSaveReadError = false;
    std::int32_t version = 0;
    bool switches[kSwitchCount] = {};
    std::int32_t qualities[kQualityCount] = {};
    bool ok = ReadInt(file, &version) && version == VIDEO_CONFIG_VERSION;
    for (int i = 0; ok && i < kSwitchCount; ++i) ok = ReadBool(file, &switches[i]);
    for (int i = 0; ok && i < kQualityCount; ++i) ok = ReadInt(file, &qualities[i]);
    std::fclose(file);
    // Cleared again whatever the outcome, so the flag carries nothing from this read into a later
    // one.
    g_bSaveReadError = false;
    if (!ok) return false;
    for (int i = 0; i < kSwitchCount; ++i) g_Settings.*kFileSwitches[i] = switches[i];
    // A quality outside the range does not reject the file: 7 is loaded as 2 and -1 as 0.
    for (int i = 0; i < kQualityCount; ++i) g_Settings.*kFileQualities[i] = ClampQuality(qualities[i]);
    return true;
}

// The existing file stays untouched until the temporary one is complete and closed. A version
// other than VIDEO_CONFIG_VERSION gives a file that the reader refuses, so the next load would go
// back to the defaults.
bool WriteVideoConfigFile(std::int32_t version) {
    if (!qvplat::DirectoryExists("save")) CreateDirectoryA("save", nullptr);
    FILE* file = qvplat::FileOpen(VIDEO_CONFIG_TEMP_FILE, "wb");
    bool ok = file && WriteFields(file, version) && std::ferror(file) == 0;
    // Closing flushes the buffered bytes, so a full disk may show up only here. It must also come
    // before the move, which needs the file closed.
    if (file && std::fclose(file) != 0) ok = false;
    if (ok && MoveFileExA(VIDEO_CONFIG_TEMP_FILE, VIDEO_CONFIG_FILE, MOVEFILE_REPLACE_EXISTING)) return true;
    if (file) DeleteFileA(VIDEO_CONFIG_TEMP_FILE);
    Console.Print("ERROR: can't write " VIDEO_CONFIG_FILE);
    return false;
}

void SetVideoConfigDefaults(int tier) {
    // Keeps the table index within 0 to 2: tier 5 uses the last row and -1 the first.
    tier = tier < 0 ? 0 : (tier > 2 ? 2 : tier);
    for (int i = 0; i < kSwitchCount; ++i) g_Settings.*kFileSwitches[i] = kDefaultSwitches[tier][i];
    for (int i = 0; i < kQualityCount; ++i) g_Settings.*kFileQualities[i] = kDefaultQualities[tier][i];
}

bool D3DMain::LoadVideoConfig() {
    QueryVideoMemory();
    // Must follow QueryVideoMemory, since the answer is the one that query found.
    g_bSoftwareRenderer = qvplat::SoftwareRenderer();
    if (!ReadVideoConfigFile()) {
        SetDefaultVideoConfig();
        return false;
    }
    // The file's value for post-processing is overridden: tiers 0 and 1 switch it on and tier 2
    // switches it off, as in the default rows.
    g_Settings.bPostProcess = g_Settings.iVideoMemoryTier < 2;
    g_Settings.bSlideOption = true;
    return true;
}

// Repeats the memory query, so it does not depend on LoadVideoConfig having run. The defaults are
// saved at once and the next start can read them as a normal file.
void D3DMain::SetDefaultVideoConfig() {
    QueryVideoMemory();
    g_bSoftwareRenderer = qvplat::SoftwareRenderer();
    SetVideoConfigDefaults(g_Settings.iVideoMemoryTier);
    SaveVideoConfig();
}

void D3DMain::SaveVideoConfig() {
    WriteVideoConfigFile(m_iVideoConfigVersion);
}

namespace VideoOptionsDlg {

// The clearing is lasting: switching shadows off and on again leaves the three dependent options
// off. The shadow quality keeps its value, although its list is disabled meanwhile.
void ApplyRules() {
    if (!g_Settings.DrawShadows) {
        g_Settings.DrawAnimatedShadows = false;
        g_Settings.bSoftShadows = false;
        g_Settings.bPointLightShadows = false;
    }
    if (!g_Settings.bPostProcess) g_Settings.bDepthOfField = false;
    g_Settings.bSlideOption = true;
}

bool IsCheckBox(int id) {
    return FindCheck(id) != nullptr;
}

bool IsList(int id) {
    return FindList(id) != nullptr;
}

bool IsChecked(int id) {
    const CheckBinding* check = FindCheck(id);
    // The inequality flips an inverted box: SingleSkyLight true against inverted true gives
    // unticked. An id without a binding counts as unticked.
    return check && (g_Settings.*check->setting != check->inverted);
}

bool IsEnabled(int id) {
    if (Contains(kShadowDependents, std::size(kShadowDependents), id)) return g_Settings.DrawShadows;
    if (id == VideoOptionsIds::kDepthOfField) return g_Settings.bPostProcess;
    return true;
}

int Selection(int listId) {
    const ListBinding* list = FindList(listId);
    // Clamps just what is shown and leaves the setting itself alone.
    return list ? ClampQuality(g_Settings.*list->setting) : CB_ERR;
}

bool StoreCheckBox(int id, bool checked) {
    const CheckBinding* check = FindCheck(id);
    if (!check) return false;
    // The reverse of IsChecked: ticking the inverted box stores true != true, so SingleSkyLight
    // becomes false.
    g_Settings.*check->setting = checked != check->inverted;
    return id == VideoOptionsIds::kShadows || id == VideoOptionsIds::kSoftShadows ||
           id == VideoOptionsIds::kAnimatedShadows || id == VideoOptionsIds::kPointLightShadows;
}

void StoreSelection(int listId, int selection) {
    const ListBinding* list = FindList(listId);
    // The item's index is the quality value. CB_ERR is -1 and fails the range test, so a list with
    // nothing selected changes nothing.
    if (list && selection >= 0 && selection <= 2) g_Settings.*list->setting = selection;
}

void Description(char* out, size_t size) {
    if (!out || size == 0) return;
    out[0] = '\0';
    char memory[64];
    // The number brings its own blanks, such as " 512 ", which is why it and the text after it are
    // appended without a separator.
    std::snprintf(memory, sizeof memory, " %i ", int(g_Settings.iVideoMemoryMB));
    AppendPart(out, size, TextMgr.GetText(">LVD03"), false);
    AppendPart(out, size, memory, false);
    AppendPart(out, size, TextMgr.GetText(">LVD04"), false);
    if (g_bSoftwareRenderer) AppendPart(out, size, TextMgr.GetText(">LVD18"), true);
    AppendPart(out, size, TextureTierText(), true);
    AppendPart(out, size, ShadowTierText(), true);
    AppendPart(out, size, SoftShadowText(), true);
    AppendPart(out, size, PostProcessText(), true);
}

const DialogCaption* Captions(size_t* count) {
    if (count) *count = std::size(kCaptions);
    return kCaptions;
}

const char* const* ListItemKeys(int listId) {
    const ListBinding* list = FindList(listId);
    return list ? list->itemKeys : nullptr;
}

} // namespace VideoOptionsDlg
