// Fonts: the Windows-1250 table, face matching, measuring and drawing.
#include <iconv.h>

#include <algorithm>

#include "platform/d3d9/gl_fixture.h"
#include "platform/d3dx9/cp1250.h"
#include "platform/d3dx9/d3dx9font.h"

namespace {

// Follows text from bytes to pixels: Windows-1250 conversion is checked against iconv, then the
// font file picked for a face name, then measuring and drawing on the GL device. The drawing tests
// make a font, measure with DT_CALCRECT, draw at a known point and count lit pixels in the back
// buffer. They release the font themselves. The last test also walks the font through a device
// reset, where OnLostDevice has to come before Reset and OnResetDevice before text is drawn again.
TEST(Cp1250, MatchesIconvForEveryByte) {
    iconv_t cd = iconv_open("UTF-32LE", "CP1250");
    ASSERT_NE(cd, iconv_t(-1));
    for (int byte = 1; byte < 256; ++byte) {
        char in = char(byte);
        // Receives one UTF-32LE code point directly, which relies on a little-endian machine. The
        // explicit LE form puts no byte order mark in front.
        char32_t out = 0;
        char* inPtr = &in;
        char* outPtr = reinterpret_cast<char*>(&out);
        size_t inLeft = 1, outLeft = sizeof out;
        // A call with null buffers resets the converter, so a rejected byte cannot affect the next
        // one.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        bool converted = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) != size_t(-1);
        // Bytes that iconv rejects as undefined are expected to give 0.
        EXPECT_EQ(qvplat::Cp1250ToUnicode(static_cast<unsigned char>(byte)), converted ? out : 0) << byte;
    }
    iconv_close(cd);
}

TEST(Cp1250, TitlesBecomeUtf8) {
    // "Zażółć" with the euro sign and an undefined byte, which is dropped.
    EXPECT_EQ(qvplat::Cp1250ToUtf8("Za\xbf\xf3\xb3\xe6 \x80\x81!"), "Za\u017c\u00f3\u0142\u0107 \u20ac!");
    EXPECT_EQ(qvplat::Cp1250ToUtf8(nullptr), "");
}

TEST(FontFace, UnknownFaceFallsBackToDejaVuSans) {
    std::string tahoma = qvplat::FontFileFor("Tahoma", FW_SEMIBOLD);
    EXPECT_NE(tahoma.find("DejaVu"), std::string::npos) << tahoma;
    EXPECT_EQ(qvplat::FontFileFor("", FW_SEMIBOLD), tahoma);
    // Face names match without regard to case.
    EXPECT_EQ(qvplat::FontFileFor("dejavu sans", FW_SEMIBOLD), tahoma);
}

class Font : public qvtest::GlTest {
protected:
    // A positive height is that of the whole character cell, so one line of text measures exactly
    // `height`.
    ID3DXFont* Make(int height) {
        ID3DXFont* font = nullptr;
        EXPECT_EQ(D3DXCreateFontA(device, height, 0, FW_SEMIBOLD, 1, FALSE, DEFAULT_CHARSET,
                                  OUT_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, "Tahoma",
                                  &font),
                  D3D_OK);
        return font;
    }
    // DT_CALCRECT grows the rectangle from its top left corner and draws nothing. The -1 means
    // that the text ends at its zero byte.
    RECT Measure(ID3DXFont* font, const char* text) {
        RECT rect{10, 20, 10, 20};
        font->DrawTextA(nullptr, text, -1, &rect, DT_NOCLIP | DT_CALCRECT, 0xFFFFFFFF);
        return rect;
    }
};

TEST_F(Font, HelloHasInkInsideItsMeasuredRectOnly) {
    ID3DXFont* font = Make(20);
    RECT box = Measure(font, "Hello");
    EXPECT_EQ(box.bottom - box.top, 20);
    EXPECT_GT(box.right - box.left, 30);

    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    device->BeginScene();
    // The same corner that Measure uses, so the ink can be compared with `box`. The rectangle is
    // empty, and DT_NOCLIP lets the text run beyond it.
    RECT at{10, 20, 10, 20};
    EXPECT_EQ(font->DrawTextA(nullptr, "Hello", -1, &at, DT_NOCLIP, 0xFFFFFFFF), 20);
    device->EndScene();
    auto pixels = ReadBackBuffer();
    int inside = 0, outside = 0;
    for (int y = 0; y < int(kHeight); ++y)
        for (int x = 0; x < int(kWidth); ++x) {
            bool ink = Rgb(pixels, x, y) != 0;
            // Right and bottom edges are exclusive.
            bool in = x >= box.left && x < box.right && y >= box.top && y < box.bottom;
            (in ? inside : outside) += ink;
        }
    EXPECT_GT(inside, 40);
    EXPECT_EQ(outside, 0);
    font->Release();
}

TEST_F(Font, LinesBreakAtLineFeedsAndIgnoreCarriageReturns) {
    ID3DXFont* font = Make(18);
    RECT one = Measure(font, "Wiersz");
    RECT two = Measure(font, "Wiersz\r\nW");
    // Two lines of 18. The width is that of the longer line, so a carriage return that took up
    // space would show in the next check.
    EXPECT_EQ(two.bottom - two.top, 36);
    EXPECT_EQ(two.right - two.left, one.right - one.left);
    RECT empty = Measure(font, "");
    EXPECT_EQ(empty.bottom - empty.top, 0);
    // Windows-1250 letters have glyphs of their own.
    RECT polish = Measure(font, "\xB3\xB9\xE6"); // l-stroke, a-ogonek, c-acute
    EXPECT_GT(polish.right - polish.left, 10);
    EXPECT_EQ(font->DrawTextA(nullptr, nullptr, -1, &one, DT_NOCLIP, 0xFFFFFFFF), 0);
    font->Release();
}

TEST_F(Font, ColourAlphaBlendsAndTheViewportClips) {
    ID3DXFont* font = Make(40);
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    // The text starts at x 60 and runs past column 100, where the viewport ends.
    D3DVIEWPORT9 left{0, 0, 100, kHeight, 0.0f, 1.0f};
    device->SetViewport(&left);
    RECT at{60, 10, 60, 10};
    font->DrawTextA(nullptr, "MMMM", -1, &at, DT_NOCLIP, 0x80FFFFFF);
    auto pixels = ReadBackBuffer();
    std::uint32_t brightest = 0;
    int beyond = 0;
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < int(kWidth); ++x) {
            std::uint32_t blue = Rgb(pixels, x, y) & 0xFF;
            if (x < 100)
                brightest = std::max(brightest, blue);
            else
                beyond += blue != 0;
        }
    // White at alpha 0x80 over black gives 255 * 128 / 255 = 128.
    EXPECT_NEAR(int(brightest), 0x80, 2);
    EXPECT_EQ(beyond, 0);
    DWORD blend = TRUE;
    device->GetRenderState(D3DRS_ALPHABLENDENABLE, &blend);
    EXPECT_EQ(blend, DWORD(FALSE)) << "text leaves the shadow state alone";
    font->Release();
}

TEST_F(Font, ALiveFontBlocksResetUntilLostAndDrawsNothingWhileLost) {
    ID3DXFont* font = Make(20);
    // Refused while the font still holds its device resources.
    EXPECT_EQ(device->Reset(&params), D3DERR_INVALIDCALL);
    ASSERT_EQ(font->OnLostDevice(), D3D_OK);
    ASSERT_EQ(device->Reset(&params), D3D_OK);

    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    RECT at{10, 10, 10, 10};
    EXPECT_EQ(font->DrawTextA(nullptr, "Hello", -1, &at, DT_NOCLIP, 0xFFFFFFFF), 0);
    EXPECT_EQ(Rgb(ReadBackBuffer(), 0, 0), 0u);
    RECT measured = Measure(font, "Hello");
    EXPECT_EQ(measured.bottom - measured.top, 20) << "measuring works while lost";

    font->OnResetDevice();
    EXPECT_EQ(font->DrawTextA(nullptr, "Hello", -1, &at, DT_NOCLIP, 0xFFFFFFFF), 20);
    auto pixels = ReadBackBuffer();
    EXPECT_NE(
        std::count_if(pixels.begin(), pixels.end(), [](std::uint32_t p) { return (p & 0xFFFFFF) != 0; }), 0);
    font->Release();
}

} // namespace
