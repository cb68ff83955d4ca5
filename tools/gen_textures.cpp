// Writes the pictures of the data tree that the program draws itself: the launcher's
// picture, the video options' banner and the window icon (misc\launcher\launcher.bmp,
// misc\launcher\video.bmp, misc\icon.bmp). Deterministic: the same bytes every run.
//
//   gen_textures <data folder>
#include <stb_image_write.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

struct Color {
    float r, g, b;
};

Color Mix(Color a, Color b, float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

class Picture {
public:
    Picture(int width, int height) : width_(width), height_(height), pixels_(size_t(width) * height * 3) {}

    int Width() const { return width_; }
    int Height() const { return height_; }

    void Set(int x, int y, Color c) {
        if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
        std::uint8_t* p = &pixels_[(size_t(y) * width_ + x) * 3];
        p[0] = std::uint8_t(std::clamp(c.r, 0.0f, 1.0f) * 255.0f + 0.5f);
        p[1] = std::uint8_t(std::clamp(c.g, 0.0f, 1.0f) * 255.0f + 0.5f);
        p[2] = std::uint8_t(std::clamp(c.b, 0.0f, 1.0f) * 255.0f + 0.5f);
    }

    bool SaveBmp(const std::filesystem::path& file) const {
        std::vector<std::uint8_t> bytes;
        auto append = [](void* context, void* data, int size) {
            auto* out = static_cast<std::vector<std::uint8_t>*>(context);
            out->insert(out->end(), static_cast<std::uint8_t*>(data),
                        static_cast<std::uint8_t*>(data) + size);
        };
        if (!stbi_write_bmp_to_func(append, &bytes, width_, height_, 3, pixels_.data())) return false;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream out(file, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return bool(out);
    }

private:
    int width_, height_;
    std::vector<std::uint8_t> pixels_;
};

// Height of a ridge line (0 top .. 1 bottom) at x in 0..1: a sum of a few waves.
float Ridge(float x, float base, float amplitude, float phase) {
    float y = std::sin(x * 7.0f + phase) * 0.5f + std::sin(x * 17.0f + phase * 2.3f) * 0.3f +
              std::sin(x * 41.0f + phase * 0.7f) * 0.12f;
    return base - amplitude * y;
}

// A small integer hash for the stars: the same sky every run.
std::uint32_t Hash(std::uint32_t x) {
    x ^= x >> 16;
    x *= 0x7feb352dU;
    x ^= x >> 15;
    x *= 0x846ca68bU;
    x ^= x >> 16;
    return x;
}

const Color kNight{0.05f, 0.07f, 0.16f};
const Color kDusk{0.55f, 0.30f, 0.32f};
const Color kGlow{0.98f, 0.62f, 0.30f};
const Color kSun{1.0f, 0.86f, 0.55f};
const Color kFarHills{0.20f, 0.17f, 0.27f};
const Color kNearHills{0.08f, 0.07f, 0.12f};

// Dusk over two rows of hills, the sun low between them.
void PaintLandscape(Picture& picture, float horizon, float sunX) {
    int w = picture.Width(), h = picture.Height();
    float sunRadius = float(h) * 0.09f;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            float u = float(x) / float(w - 1), v = float(y) / float(h - 1);
            Color c = v < horizon * 0.6f ? Mix(kNight, kDusk, v / (horizon * 0.6f))
                                         : Mix(kDusk, kGlow, (v - horizon * 0.6f) / (horizon * 0.4f));
            float dx = float(x) - sunX * float(w), dy = float(y) - horizon * float(h);
            float sun = std::sqrt(dx * dx + dy * dy);
            if (sun < sunRadius)
                c = kSun;
            else
                c = Mix(c, kSun, 0.35f * std::exp(-(sun - sunRadius) / (sunRadius * 1.5f)));
            if (v < horizon * 0.5f && Hash(std::uint32_t(y * w + x)) % 900 == 0)
                c = Mix(c, Color{1, 1, 1}, 0.8f);
            if (v > Ridge(u, horizon + 0.06f, 0.07f, 1.3f)) c = Mix(kFarHills, kGlow, 0.15f * (1.0f - v));
            if (v > Ridge(u, horizon + 0.2f, 0.09f, 4.1f)) c = kNearHills;
            picture.Set(x, y, c);
        }
    }
}

void PaintIcon(Picture& picture) {
    int size = picture.Width();
    float centre = float(size - 1) / 2.0f, radius = float(size) / 2.0f - 1.0f;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            float dx = float(x) - centre, dy = float(y) - centre;
            float d = std::sqrt(dx * dx + dy * dy);
            float v = float(y) / float(size - 1), u = float(x) / float(size - 1);
            Color c = d > radius ? Color{0, 0, 0} : Mix(kNight, kGlow, v);
            if (d <= radius && v > Ridge(u, 0.7f, 0.12f, 4.1f)) c = kNearHills;
            if (d > radius - 1.5f && d <= radius) c = kSun;
            picture.Set(x, y, c);
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: gen_textures <data folder>\n");
        return 2;
    }
    std::filesystem::path data = argv[1];
    Picture launcher(350, 369), video(733, 82), icon(32, 32);
    PaintLandscape(launcher, 0.62f, 0.38f);
    PaintLandscape(video, 0.55f, 0.8f);
    PaintIcon(icon);
    bool ok = launcher.SaveBmp(data / "misc/launcher/launcher.bmp") &&
              video.SaveBmp(data / "misc/launcher/video.bmp") && icon.SaveBmp(data / "misc/icon.bmp");
    if (!ok) std::fprintf(stderr, "gen_textures: cannot write into %s\n", data.string().c_str());
    return ok ? 0 : 1;
}
