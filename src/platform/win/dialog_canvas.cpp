#include "platform/win/dialog_canvas.h"

namespace qvplat {

struct DialogCanvas::Impl {};

DialogCanvas::DialogCanvas() = default;
DialogCanvas::~DialogCanvas() = default;

bool DialogCanvas::Open(HWND) {
    return false;
}

int DialogCanvas::AverageCharWidth() const {
    return 7;
}

int DialogCanvas::LineHeight() const {
    return 14;
}

int DialogCanvas::TextWidth(const std::string& text) const {
    return int(text.size()) * 7;
}

void DialogCanvas::Begin(int, int, DWORD) {}
void DialogCanvas::Fill(const RECT&, DWORD) {}
void DialogCanvas::Frame(const RECT&, DWORD) {}

int DialogCanvas::Text(const std::string&, const RECT&, DWORD, TextAlign, bool) {
    return 0;
}

bool DialogCanvas::Picture(const char*, const RECT&) {
    return false;
}

void DialogCanvas::Present() {}

} // namespace qvplat
