// The program's two dialog templates, in dialog units, with their English default
// captions (the dialog procedures replace most of them with text keys). Pictures are
// files of the data tree.
#include <iterator>

#include "platform/win/dialogs.h"

namespace {

using qvplat::ControlKind;
using qvplat::DialogControl;

// The launcher (130): the picture on the left, the choices on the right.
constexpr DialogControl kLauncherControls[] = {
    {ControlKind::Picture, 133, 0, 0, 200, 197, "misc\\launcher\\launcher.bmp"},
    {ControlKind::Group, -1, 207, 4, 205, 186, ""},
    {ControlKind::Text, 1003, 215, 16, 190, 12, "Quarvel"},
    {ControlKind::Text, 1004, 215, 30, 190, 10, ""},
    {ControlKind::Text, 1005, 215, 42, 190, 20, ""},
    {ControlKind::Text, 1006, 215, 72, 190, 10, "Screen resolution:"},
    {ControlKind::DropDownList, 1007, 215, 84, 190, 13, ""},
    {ControlKind::Button, 1002, 215, 118, 190, 17, "Video settings"},
    {ControlKind::DefaultButton, 1001, 215, 142, 190, 19, "Start the game!"},
    {ControlKind::Button, 1000, 215, 168, 190, 15, "Exit"},
};

// The video options (135): the picture on top, three groups side by side, the help
// text and the OK button below.
constexpr DialogControl kVideoControls[] = {
    {ControlKind::Picture, 136, 0, 0, 419, 44, "misc\\launcher\\video.bmp"},
    {ControlKind::Group, -1, 5, 48, 134, 138, "Shadows"},
    {ControlKind::CheckBox, 1021, 12, 60, 122, 12, "Draw shadows"},
    {ControlKind::CheckBox, 1025, 12, 74, 122, 12, "Draw point lights shadows"},
    {ControlKind::CheckBox, 1023, 12, 88, 122, 12, "Soften shadows"},
    {ControlKind::CheckBox, 1024, 12, 102, 122, 12, "Animated models cast shadows"},
    {ControlKind::Text, 1047, 12, 122, 122, 10, "Shadow quality:"},
    {ControlKind::DropDownList, 1007, 12, 134, 122, 13, ""},
    {ControlKind::Group, -1, 143, 48, 134, 138, "Textures"},
    {ControlKind::Text, 1048, 150, 60, 122, 10, "World texture quality:"},
    {ControlKind::DropDownList, 1009, 150, 72, 122, 13, ""},
    {ControlKind::Text, 1049, 150, 94, 122, 10, "Animated models texture quality:"},
    {ControlKind::DropDownList, 1008, 150, 106, 122, 13, ""},
    {ControlKind::Text, 1050, 150, 128, 122, 10, "Water reflection quality:"},
    {ControlKind::DropDownList, 1010, 150, 140, 122, 13, ""},
    {ControlKind::Group, -1, 281, 48, 133, 138, "Scene"},
    {ControlKind::CheckBox, 1037, 288, 60, 122, 12, "Add Depth-of-Field effect"},
    {ControlKind::CheckBox, 1038, 288, 74, 122, 12, "Realtime water reflection"},
    {ControlKind::CheckBox, 1039, 288, 88, 122, 12, "Draw not important debris"},
    {ControlKind::CheckBox, 1040, 288, 102, 122, 12, "Use multiple skylight"},
    {ControlKind::CheckBox, 1041, 288, 116, 122, 12, "Use displacement shaders"},
    {ControlKind::Group, 1046, 5, 190, 340, 64, "Help"},
    {ControlKind::Text, 1044, 12, 202, 326, 48,
     "Some of the settings can also be changed from the game menu."},
    {ControlKind::DefaultButton, 1, 352, 230, 62, 19, "OK"},
};

constexpr qvplat::DialogTemplate kTemplates[] = {
    {130, 419, 197, nullptr, kLauncherControls, int(std::size(kLauncherControls))},
    {135, 419, 259, "Video settings", kVideoControls, int(std::size(kVideoControls))},
};

} // namespace

namespace qvplat {

const DialogTemplate* FindDialogTemplate(int id) {
    for (const DialogTemplate& dialogTemplate : kTemplates)
        if (dialogTemplate.id == id) return &dialogTemplate;
    return nullptr;
}

} // namespace qvplat
