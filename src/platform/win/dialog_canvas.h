// Layer-internal: drawing of the dialogs in the game window's GL context, before any
// Direct3D device exists: filled and framed rectangles, text in the dialog font
// (Windows-1250, word-wrapped) and pictures from the data tree.
#pragma once

#include <memory>
#include <string>

#include "platform/win/wintypes.h"

namespace qvplat {

enum class TextAlign { Left, Center };

class DialogCanvas {
public:
    DialogCanvas();
    ~DialogCanvas();
    DialogCanvas(const DialogCanvas&) = delete;
    DialogCanvas& operator=(const DialogCanvas&) = delete;

    // Makes the window's context current and loads the font; false when it cannot draw.
    bool Open(HWND window);

    // Dialog base units: the font's average character width and its line height.
    int AverageCharWidth() const;
    int LineHeight() const;
    int TextWidth(const std::string& text) const;

    // A frame of width x height pixels cleared to the colour (0xAARRGGBB).
    void Begin(int width, int height, DWORD color);
    void Fill(const RECT& rect, DWORD color);
    void Frame(const RECT& rect, DWORD color);
    // Text inside the rectangle, broken at blanks to its width; returns its height.
    int Text(const std::string& text, const RECT& rect, DWORD color, TextAlign align, bool wrap);
    // The picture file scaled into the rectangle; false when it cannot be read.
    bool Picture(const char* file, const RECT& rect);
    void Present();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace qvplat
