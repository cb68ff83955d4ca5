// The video options: the file "save\video.cfg" (32 bytes: version 2, twelve switches,
// four quality levels), its defaults by video-memory tier, and the video-options dialog.
//
// The dialog's rules (which setting each control holds, what is enabled, the
// description) are plain functions of the settings record; the dialog procedure only
// moves their results to and from the controls.
#pragma once

#include <cstddef>
#include <cstdint>

#include "app/Launcher.h"
#include "platform/win/wintypes.h"

#define VIDEO_CONFIG_FILE "save\\video.cfg"
constexpr std::int32_t VIDEO_CONFIG_VERSION = 2;
constexpr long VIDEO_CONFIG_BYTES = 32;

// Dialog resource 135 and its controls.
namespace VideoOptionsIds {
constexpr int kDialog = 135;
constexpr int kOK = 1;
constexpr int kShadows = 1021;
constexpr int kSoftShadows = 1023;
constexpr int kAnimatedShadows = 1024;
constexpr int kPointLightShadows = 1025;
constexpr int kDepthOfField = 1037;
constexpr int kWaterReflection = 1038;
constexpr int kNotImportant = 1039;
constexpr int kMultipleSkyLight = 1040;
constexpr int kDisplacement = 1041;
constexpr int kDescription = 1044;
constexpr int kHelpGroup = 1046;
constexpr int kShadowQuality = 1007;
constexpr int kModelTextureQuality = 1008;
constexpr int kWorldTextureQuality = 1009;
constexpr int kWaterQuality = 1010;
} // namespace VideoOptionsIds

// The file. Reading takes a file of version 2 with every field present (qualities
// clamped to 0..2) and leaves the settings alone otherwise. Writing goes through
// "save\video.cfg.tmp" and creates "save" when it is missing.
bool ReadVideoConfigFile();
bool WriteVideoConfigFile(std::int32_t version);
// The default switches and qualities of a video-memory tier (0 high, 1 middle, 2 low).
void SetVideoConfigDefaults(int tier);
// The adapter draws in software, as the last video-memory query found: it has no video
// memory of its own, and the description says so.
extern BYTE g_bSoftwareRenderer;

namespace VideoOptionsDlg {

// Modal dialog 135; returns when it has been closed.
void Run(HWND owner);
INT_PTR VideoOptionsDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
void UpdateControls(HWND dialog);
void UpdateDescription(HWND dialog);

// ---- The rules, without a window ----

// What UpdateControls does to the settings: shadow options cleared without shadows,
// depth of field cleared without post-processing, bSlideOption set.
void ApplyRules();
bool IsCheckBox(int id);
bool IsList(int id);
// A check box shows its setting (1040 the inverse of SingleSkyLight).
bool IsChecked(int id);
bool IsEnabled(int id);
// The setting a list shows: 0 high, 1 medium, 2 low.
int Selection(int listId);
// Stores a check box's state; true when the controls must be brought up to date again
// (the shadow switches enable and clear others).
bool StoreCheckBox(int id, bool checked);
// Stores a list's selection; CB_ERR and out-of-range values leave the setting alone.
void StoreSelection(int listId, int selection);
// The five parts of the description joined by blanks.
void Description(char* out, size_t size);

const DialogCaption* Captions(size_t* count);
// Keys of the items 0, 1, 2 of a list; null for an id that is no list.
const char* const* ListItemKeys(int listId);

} // namespace VideoOptionsDlg
