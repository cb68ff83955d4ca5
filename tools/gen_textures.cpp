// Writes the pictures of the data tree: the launcher's picture, the video options'
// banner and the window icon (misc\launcher\launcher.bmp, misc\launcher\video.bmp,
// misc\icon.bmp), the demo textures with their flat normal maps (textures\demo\*.tga),
// the relief wall's height map, the rain's streak and sheet, the environment cube
// textures\demo\env_cube.dds, the puzzles' digit plates (textures\demo\plates\*.tga),
// and the engine's own white, the projector's grid, post-processing's noise, the
// console's black and the progress bar (textures\common\*.tga), and the glows of laser
// beams and lens flares (textures\effects\*.tga). Deterministic: the same bytes every run.
//
//   gen_textures <data folder>
#include <stb_image_write.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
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

    // Gives the picture an alpha channel (255 until set); it is then saved as 32-bit TGA.
    void SetAlpha(int x, int y, float a) {
        if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
        if (alpha_.empty()) alpha_.assign(size_t(width_) * height_, 255);
        alpha_[size_t(y) * width_ + x] = std::uint8_t(std::clamp(a, 0.0f, 1.0f) * 255.0f + 0.5f);
    }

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

    // Uncompressed TGA, rows from the top: 24-bit, or 32-bit with the alpha channel.
    bool SaveTga(const std::filesystem::path& file) const {
        std::uint8_t header[18] = {};
        header[2] = 2;
        header[12] = std::uint8_t(width_), header[13] = std::uint8_t(width_ >> 8);
        header[14] = std::uint8_t(height_), header[15] = std::uint8_t(height_ >> 8);
        const bool withAlpha = !alpha_.empty();
        header[16] = withAlpha ? 32 : 24;
        header[17] = withAlpha ? 0x28 : 0x20;
        std::vector<std::uint8_t> bgr;
        for (size_t i = 0; i < pixels_.size() / 3; ++i) {
            bgr.insert(bgr.end(), {pixels_[i * 3 + 2], pixels_[i * 3 + 1], pixels_[i * 3]});
            if (withAlpha) bgr.push_back(alpha_[i]);
        }
        std::filesystem::create_directories(file.parent_path());
        std::ofstream out(file, std::ios::binary);
        out.write(reinterpret_cast<const char*>(header), sizeof(header));
        out.write(reinterpret_cast<const char*>(bgr.data()), std::streamsize(bgr.size()));
        return bool(out);
    }

private:
    int width_, height_;
    std::vector<std::uint8_t> pixels_;
    std::vector<std::uint8_t> alpha_; // empty: opaque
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

// The demo meshes' textures: simple patterns, each recognisable at a glance.
using Pattern = Color (*)(int x, int y, int size);

Color YardTiles(int x, int y, int size) {
    const int tile = size / 4;
    const bool dark = ((x / tile) + (y / tile)) % 2 != 0;
    const bool joint = x % tile == 0 || y % tile == 0;
    Color c = dark ? Color{0.45f, 0.44f, 0.40f} : Color{0.55f, 0.54f, 0.49f};
    if (joint) c = Color{0.30f, 0.29f, 0.27f};
    return Mix(c, Color{0, 0, 0}, float(Hash(std::uint32_t(y * size + x)) % 16) / 160.0f);
}

Color DoorPlanks(int x, int y, int size) {
    const int plank = size / 4;
    Color c = Mix(Color{0.45f, 0.28f, 0.14f}, Color{0.36f, 0.21f, 0.10f},
                  0.5f + 0.5f * std::sin(float(y) * 0.6f + float(x / plank) * 2.0f));
    if (x % plank == 0) c = Color{0.20f, 0.12f, 0.06f};
    if (y < 3 || y >= size - 3) c = Color{0.25f, 0.25f, 0.27f};
    return c;
}

Color CrateBoards(int x, int y, int size) {
    const int frame = size / 8;
    const bool border = x < frame || y < frame || x >= size - frame || y >= size - frame;
    const bool brace = std::abs(x - y) < frame / 2 + 1;
    Color c = border || brace ? Color{0.55f, 0.38f, 0.18f} : Color{0.70f, 0.52f, 0.28f};
    if (x % (size / 4) == 0 && !border) c = Mix(c, Color{0, 0, 0}, 0.3f);
    return c;
}

Color MarkerChecker(int x, int y, int size) {
    const int cell = size / 8;
    return ((x / cell) + (y / cell)) % 2 ? Color{1.0f, 0.0f, 1.0f} : Color{1.0f, 0.9f, 0.0f};
}

Color LiftStripes(int x, int y, int size) {
    const int stripe = size / 8;
    const bool edge = x < stripe || y < stripe || x >= size - stripe || y >= size - stripe;
    if (!edge) return Color{0.40f, 0.42f, 0.45f};
    return ((x + y) / stripe) % 2 ? Color{0.95f, 0.78f, 0.05f} : Color{0.08f, 0.08f, 0.08f};
}

Color SkyClouds(int x, int y, int size) {
    const float u = float(x) / float(size), v = float(y) / float(size), pi2 = 6.2831853f;
    const float cloud = 0.5f + 0.25f * std::sin(u * pi2 * 2.0f + std::sin(v * pi2) * 1.5f) +
                        0.25f * std::sin(v * pi2 * 3.0f + std::cos(u * pi2 * 2.0f));
    return Mix(Color{0.42f, 0.62f, 0.88f}, Color{0.92f, 0.94f, 0.97f}, (cloud - 0.6f) * 2.0f);
}

Color WaterRipples(int x, int y, int size) {
    const float u = float(x) / float(size), v = float(y) / float(size), pi2 = 6.2831853f;
    const float ripple = 0.5f + 0.5f * std::sin((u + 0.3f * std::sin(v * pi2)) * pi2 * 4.0f);
    return Mix(Color{0.10f, 0.25f, 0.38f}, Color{0.22f, 0.42f, 0.55f}, ripple);
}

// The water's normal map: the ripples' slopes, so the surface shimmers as they drift.
Color WaterRippleNormals(int x, int y, int size) {
    const float u = float(x) / float(size), v = float(y) / float(size), pi2 = 6.2831853f;
    const float dx = 0.35f * std::cos((u + 0.3f * std::sin(v * pi2)) * pi2 * 4.0f);
    const float dy = 0.20f * std::sin(v * pi2 * 3.0f + u * pi2);
    const float length = std::sqrt(dx * dx + dy * dy + 1.0f);
    return Color{0.5f + 0.5f * dx / length, 0.5f + 0.5f * dy / length, 0.5f + 0.5f / length};
}

// Lava: a dark cooled crust, and the glowing map that drifts over it.
Color MagmaCrust(int x, int y, int size) {
    const float grain = float(Hash(std::uint32_t(y * size + x)) % 64) / 255.0f;
    return Color{0.18f + grain, 0.08f + grain * 0.5f, 0.05f};
}

Color MagmaGlow(int x, int y, int size) {
    const float u = float(x) / float(size), v = float(y) / float(size), pi2 = 6.2831853f;
    const float vein = 0.5f + 0.5f * std::sin((u * 3.0f + 0.4f * std::sin(v * pi2 * 2.0f)) * pi2);
    return Mix(Color{0.25f, 0.03f, 0.0f}, Color{1.0f, 0.62f, 0.12f}, vein * vein);
}

Color GlassPane(int x, int y, int size) {
    const bool frame = x < 2 || y < 2 || x >= size - 2 || y >= size - 2;
    return frame ? Color{0.30f, 0.32f, 0.35f} : Mix(Color{0.70f, 0.82f, 0.88f}, Color{0.9f, 0.95f, 1.0f},
                                                   float((x + y) % size) / float(size));
}

Color BrushedMetal(int x, int y, int size) {
    const float streak = float(Hash(std::uint32_t(y * 7 + x / 16)) % 32) / 255.0f;
    return Mix(Color{0.52f, 0.54f, 0.57f}, Color{0.70f, 0.72f, 0.75f}, streak * 4.0f + float(y) / float(size) * 0.2f);
}

// A 2 x 2 atlas of grass blades for the grass planted on textures that grow it.
Color GrassAtlas(int x, int y, int size) {
    const int cell = size / 2, cx = x % cell, cy = y % cell;
    const int blade = (cx * 5 + (x / cell) * 3 + (y / cell) * 7) % 9;
    const bool leaf = blade < 3 && cy > cell / 4 + (cx * 13 % 7);
    return leaf ? Mix(Color{0.20f, 0.45f, 0.12f}, Color{0.45f, 0.70f, 0.22f}, float(cy) / float(cell))
                : Color{0.0f, 0.0f, 0.0f};
}

// The grass atlas keeps only its leaves: the rest is cut by the alpha test.
float GrassAlpha(int x, int y, int size) {
    const Color c = GrassAtlas(x, y, size);
    return c.g > 0.0f ? 1.0f : 0.0f;
}

// A rain streak: a soft vertical line, brightest in the middle and fading to its top.
Color RainDrop(int x, int y, int size) {
    const float across = 1.0f - std::fabs(float(x) + 0.5f - float(size) / 2.0f) / (float(size) / 2.0f);
    const float along = 0.3f + 0.7f * float(y) / float(size);
    const float v = 0.6f * across * across * along;
    return Color{v, v, v * 1.05f};
}

// A rain sheet: sparse thin streaks of different lengths on black, added faintly.
Color RainSheet(int x, int y, int size) {
    const std::uint32_t column = Hash(std::uint32_t(x) * 7919u);
    if (column % 5 != 0) return Color{0, 0, 0};
    const int start = int(column / 5 % std::uint32_t(size));
    const int length = size / 4 + int(column / 7 % std::uint32_t(size / 2));
    const int offset = (y - start + size) % size;
    if (offset >= length) return Color{0, 0, 0};
    const float v = 0.35f * (1.0f - float(offset) / float(length));
    return Color{v, v, v * 1.05f};
}

Color WhiteTexel(int, int, int) {
    return Color{1.0f, 1.0f, 1.0f};
}

// The noise texture post-processing registers: grey values from a hash of the texel.
Color PostNoise(int x, int y, int) {
    std::uint32_t h = std::uint32_t(x) * 374761393u + std::uint32_t(y) * 668265263u;
    h = (h ^ (h >> 13)) * 1274126177u;
    const float v = float((h ^ (h >> 16)) & 0xFF) / 255.0f;
    return Color{v, v, v};
}

// The texture the demo world's projector casts: a grid of light on black.
Color ProjectorGrid(int x, int y, int size) {
    const int cell = size / 8;
    const bool line = x % cell < 2 || y % cell < 2;
    const float fade = 1.0f - std::hypot(float(x - size / 2), float(y - size / 2)) / float(size);
    return line ? Mix(Color{0, 0, 0}, Color{1.0f, 0.95f, 0.8f}, fade * 1.5f) : Color{0, 0, 0};
}

// Red, green and blue bricks of 32 x 16 texels in running bond, mortar between them.
Color WallBricks(int x, int y, int size) {
    const int row = y / 16, shifted = x + (row % 2) * 16;
    const bool mortar = y % 16 < 2 || shifted % 32 < 2;
    if (mortar) return Color{0.62f, 0.60f, 0.55f};
    const float shade = float(Hash(std::uint32_t(row * 64 + shifted / 32)) % 32) / 255.0f;
    return Mix(Color{0.58f, 0.25f, 0.18f}, Color{0.70f, 0.35f, 0.22f}, shade * 6.0f + float(y) / float(size) * 0.1f);
}

// Stone blocks of 32 x 32 texels, grey with a warm cast, joints dark between them.
Color StoneBlocks(int x, int y, int) {
    const int row = y / 32, shifted = x + (row % 2) * 16;
    if (y % 32 < 3 || shifted % 32 < 3) return Color{0.25f, 0.24f, 0.22f};
    const float shade = float(Hash(std::uint32_t(row * 16 + shifted / 32)) % 64) / 255.0f;
    return Mix(Color{0.55f, 0.52f, 0.47f}, Color{0.72f, 0.68f, 0.60f}, shade * 4.0f);
}

// The blocks' height for the displacement pass (grey, 0.5 = the wall's plane): each
// block bulges towards its middle, the joints are sunk.
Color StoneHeight(int x, int y, int) {
    const int row = y / 32, shifted = x + (row % 2) * 16;
    if (y % 32 < 3 || shifted % 32 < 3) return Color{0.1f, 0.1f, 0.1f};
    const float u = float(shifted % 32) / 32.0f - 0.5f, v = float(y % 32) / 32.0f - 0.5f;
    const float h = 1.0f - 1.6f * std::max(std::fabs(u), std::fabs(v));
    return Color{h, h, h};
}

// A chain-link fence: diagonal wires of metal; the holes are cut by the alpha channel.
Color FenceWire(int, int, int) {
    return Color{0.55f, 0.58f, 0.60f};
}

float FenceAlpha(int x, int y, int size) {
    const int cell = size / 4;
    const bool wire = (x + y) % cell < 2 || (x - y + size) % cell < 2;
    return wire ? 1.0f : 0.0f;
}

// A dark oil stain: multiplied into the floor, white leaves it as it is.
Color OilStain(int x, int y, int size) {
    const float d = std::hypot(float(x - size / 2), float(y - size / 2)) / (float(size) / 2.0f);
    const float edge = d + float(Hash(std::uint32_t(y * size + x)) % 16) / 160.0f;
    return Mix(Color{0.25f, 0.22f, 0.20f}, Color{1.0f, 1.0f, 1.0f}, (edge - 0.5f) * 2.5f);
}

// A neon sign: two glowing bars and a ring on black, added to what lies behind it.
Color NeonSign(int x, int y, int size) {
    const float u = float(x) / float(size), v = float(y) / float(size);
    const float ring = std::fabs(std::hypot(u - 0.5f, v - 0.5f) - 0.3f);
    const bool bar = (v > 0.2f && v < 0.28f) || (v > 0.72f && v < 0.8f);
    if (ring < 0.04f) return Color{0.2f, 0.9f, 1.0f};
    return bar ? Color{1.0f, 0.3f, 0.7f} : Color{0, 0, 0};
}


// Glows drawn additively carry their shape in the colour: black adds nothing.
float Radial(int x, int y, int size) {
    const float cx = float(x) + 0.5f - float(size) / 2.0f, cy = float(y) + 0.5f - float(size) / 2.0f;
    return std::sqrt(cx * cx + cy * cy) / (float(size) / 2.0f); // 0 at the centre, 1 at the edge
}

Color BlackTexel(int, int, int) {
    return {0, 0, 0};
}

Color FlareGlow(int x, int y, int size) {
    const float k = std::clamp(1.0f - Radial(x, y, size), 0.0f, 1.0f);
    return {k * k, k * k * 0.95f, k * k * 0.85f};
}

Color FlareRing(int x, int y, int size) {
    const float k = std::clamp(1.0f - std::fabs(Radial(x, y, size) - 0.75f) * 6.0f, 0.0f, 1.0f);
    return {k * 0.7f, k * 0.9f, k};
}

Color FlareDisc(int x, int y, int size) {
    const float k = std::clamp((1.0f - Radial(x, y, size)) * 3.0f, 0.0f, 1.0f);
    return {k, k * 0.9f, k * 0.6f};
}

// Across the beam (u): bright at the middle, dark at both edges.
Color LaserBeam(int x, int, int size) {
    const float k = std::clamp(1.0f - std::fabs((float(x) + 0.5f) / float(size) * 2.0f - 1.0f), 0.0f, 1.0f);
    return {k, k, k};
}

// The hero's red laser beam: the white beam's profile in red.
Color LaserBeamRed(int x, int y, int size) {
    const Color white = LaserBeam(x, y, size);
    return {white.r, 0.1f * white.g, 0.1f * white.b};
}

Color DustSpeck(int x, int y, int size) {
    const float k = std::clamp(1.0f - Radial(x, y, size), 0.0f, 1.0f);
    return {k, k, k};
}

// Effect sprites. The muzzle flash and the light glow add: black is nothing.
Color MuzzleFlash(int x, int y, int size) {
    const float k = std::clamp(1.0f - Radial(x, y, size), 0.0f, 1.0f);
    return {std::min(1.0f, k * 2.0f), k * k * 1.6f, k * k * k};
}

Color LightGlow(int x, int y, int size) {
    const float k = std::clamp(1.0f - Radial(x, y, size), 0.0f, 1.0f);
    return {k * k, k * k, k * k * 0.8f};
}

// The smoke atlas: 8 x 4 cells, a grey puff growing from cell to cell.
Color SmokeAtlas(int x, int y, int size) {
    const int cellW = size / 8, cellH = size / 4;
    const int frame = (y / cellH) * 8 + x / cellW;
    const float dx = (float(x % cellW) + 0.5f) / float(cellW) - 0.5f;
    const float dy = (float(y % cellH) + 0.5f) / float(cellH) - 0.5f;
    const float radius = 0.15f + 0.35f * float(frame) / 31.0f;
    const float k = std::clamp(1.0f - std::sqrt(dx * dx + dy * dy) / radius, 0.0f, 1.0f);
    return {0.5f + 0.3f * k, 0.5f + 0.3f * k, 0.5f + 0.3f * k};
}

float SmokeAtlasAlpha(int x, int y, int size) {
    const Color c = SmokeAtlas(x, y, size);
    return std::clamp((c.r - 0.5f) / 0.3f, 0.0f, 1.0f);
}

// Blood multiplies the picture: white leaves it, dark red darkens it.
Color BloodDrop(int x, int y, int size) {
    const float k = std::clamp((1.0f - Radial(x, y, size)) * 2.0f, 0.0f, 1.0f);
    return {1.0f - 0.45f * k, 1.0f - 0.95f * k, 1.0f - 0.95f * k};
}

Color BloodStain(int x, int y, int size) {
    const float wobble = 0.1f * std::sin(float(x) * 0.7f) * std::cos(float(y) * 0.5f);
    const float k = std::clamp((0.8f - Radial(x, y, size) + wobble) * 3.0f, 0.0f, 1.0f);
    return {1.0f - 0.5f * k, 1.0f - 0.9f * k, 1.0f - 0.9f * k};
}

// The laser sight's dot: a red speck fading to black at its rim.
Color LaserDot(int x, int y, int size) {
    const float k = std::clamp(1.0f - Radial(x, y, size), 0.0f, 1.0f);
    return {k, 0.1f * k, 0.1f * k};
}

using AlphaPattern = float (*)(int x, int y, int size);

// The on-screen display and the menu: light frames and marks over transparent texels.
Color HudTint(int, int, int) {
    return {0.78f, 0.85f, 0.90f};
}
Color BloodRed(int, int, int) {
    return {0.55f, 0.02f, 0.02f};
}
Color AlarmRed(int, int, int) {
    return {0.9f, 0.15f, 0.1f};
}
// A bullet hole: a sooty disc with a softer rim.
Color BulletHole(int x, int y, int size) {
    const float k = std::clamp(Radial(x, y, size) * 1.5f, 0.0f, 1.0f);
    return {0.05f + 0.15f * k, 0.05f + 0.15f * k, 0.05f + 0.15f * k};
}

float HoleAlpha(int x, int y, int size) {
    return std::clamp((1.0f - Radial(x, y, size)) * 2.0f, 0.0f, 1.0f);
}

float Opaque(int, int, int) {
    return 1.0f;
}
// A border two texels wide, faintly filled inside.
float FrameAlpha(int x, int y, int size) {
    const int edge = std::min(std::min(x, y), std::min(size - 1 - x, size - 1 - y));
    return edge < 2 ? 1.0f : 0.35f;
}
// A border only.
float OutlineAlpha(int x, int y, int size) {
    const int edge = std::min(std::min(x, y), std::min(size - 1 - x, size - 1 - y));
    return edge < 2 ? 1.0f : 0.0f;
}
// A border with a cross inside: the ticked check box.
float CheckAlpha(int x, int y, int size) {
    const bool cross = std::abs(x - y) < 2 || std::abs(x + y - (size - 1)) < 2;
    return OutlineAlpha(x, y, size) > 0.0f || (cross && x > 3 && x < size - 4) ? 1.0f : 0.0f;
}
// A triangle pointing up, its tip at the top centre.
float UpArrowAlpha(int x, int y, int size) {
    const float half = float(y + 1) / float(size) * 0.5f * float(size);
    return std::fabs(float(x) + 0.5f - float(size) * 0.5f) <= half ? 1.0f : 0.0f;
}
float DownArrowAlpha(int x, int y, int size) {
    return UpArrowAlpha(x, size - 1 - y, size);
}
// The mouse cursor: a triangle in the top left corner.
float CursorAlpha(int x, int y, int size) {
    return x <= y && y < size * 3 / 4 && x < size / 2 ? 1.0f : 0.0f;
}
float DiscAlpha(int x, int y, int size) {
    return std::clamp((1.0f - Radial(x, y, size)) * 4.0f, 0.0f, 1.0f);
}
// Transparent in the middle, denser toward the edges (blood on the screen, the death picture).
float EdgeAlpha(int x, int y, int size) {
    return std::clamp(Radial(x, y, size) - 0.3f, 0.0f, 0.8f);
}
// A scope mask: black outside a circle.
float ScopeAlpha(int x, int y, int size) {
    const float r = Radial(x, y, size);
    return r > 0.95f ? 1.0f : (std::fabs(float(x) + 0.5f - float(size) / 2.0f) < 1.0f ||
                                std::fabs(float(y) + 0.5f - float(size) / 2.0f) < 1.0f) ? 1.0f : 0.0f;
}
float RingAlpha(int x, int y, int size) {
    const float r = Radial(x, y, size);
    return r > 0.8f && r < 0.95f ? 0.6f : 0.0f;
}
// A wedge opening upward from the centre: the view cone on the map.
float ConeAlpha(int x, int y, int size) {
    const float dx = std::fabs(float(x) + 0.5f - float(size) * 0.5f), dy = float(size) * 0.5f - float(y) - 0.5f;
    return dy > 0.0f && dx < dy ? 0.5f : 0.0f;
}

struct DemoTexture {
    const char* folder;
    const char* name;
    int size;
    Pattern pattern;
    bool normalMap;               // lit surfaces get a flat normal map beside them
    AlphaPattern alpha = nullptr; // alpha-tested surfaces carry their holes in alpha
    Pattern normals = nullptr;    // a shaped normal map in place of the flat one
};

const DemoTexture kDemoTextures[] = {
    {"textures/demo", "yard", 128, YardTiles, true},
    {"textures/demo", "door", 64, DoorPlanks, true},
    {"textures/demo", "crate", 64, CrateBoards, true},
    {"textures/demo", "marker", 32, MarkerChecker, true},
    {"textures/demo", "lift", 64, LiftStripes, true},
    {"textures/demo", "sky", 128, SkyClouds, true},
    {"textures/demo", "water", 64, WaterRipples, true, nullptr, WaterRippleNormals},
    {"textures/demo", "magma", 64, MagmaCrust, true},
    {"textures/demo", "magma_glow", 64, MagmaGlow, false},
    {"textures/demo", "glass", 64, GlassPane, true},
    {"textures/demo", "metal_env", 64, BrushedMetal, true},
    {"textures/demo", "grass_atlas", 64, GrassAtlas, false, GrassAlpha},
    {"textures/demo", "rain_deszcz_kropla", 32, RainDrop, false},
    {"textures/demo", "rain_deszcz", 128, RainSheet, false},
    {"textures/demo", "wall", 64, WallBricks, true},
    {"textures/demo", "fence", 64, FenceWire, true, FenceAlpha},
    {"textures/demo", "stain", 64, OilStain, false},
    {"textures/demo", "sign", 64, NeonSign, false},
    {"textures/demo", "relief", 64, StoneBlocks, true},
    {"textures/demo", "relief_height", 64, StoneHeight, false},
    {"textures/common", "bialy", 32, WhiteTexel, false},
    {"textures/common", "projector_grid", 64, ProjectorGrid, false},
    {"textures/common", "czarne", 8, BlackTexel, false},
    {"textures/common", "hud_progress_bar", 8, WhiteTexel, false},
    {"textures/effects", "spr_laser_bialy", 16, LaserBeam, false},
    {"textures/effects", "spr_pylek_lasera_bialy", 16, DustSpeck, false},
    {"textures/effects", "spr_pylek_lasera", 16, LaserDot, false},
    {"textures/effects", "spr_laser_czerwony", 16, LaserBeamRed, false},
    {"textures/effects", "spr_slad_kuli", 16, BulletHole, false, HoleAlpha},
    {"textures/effects", "flare_glow", 64, FlareGlow, false},
    {"textures/effects", "flare_ring", 64, FlareRing, false},
    {"textures/effects", "flare_disc", 64, FlareDisc, false},
    {"textures/common", "pp_noise", 64, PostNoise, false},
    {"textures/effects", "spr_flash", 32, MuzzleFlash, false},
    {"textures/effects", "spr_glow", 64, LightGlow, false},
    {"textures/effects", "spr_dym_atlas", 128, SmokeAtlas, false, SmokeAtlasAlpha},
    {"textures/effects", "krew_kropla", 16, BloodDrop, false},
    {"textures/effects", "krew_plama", 64, BloodStain, false},
    {"textures/hud", "hud_timer_frame", 32, HudTint, false, FrameAlpha},
    {"textures/hud", "hud_stamina_frame", 32, HudTint, false, OutlineAlpha},
    {"textures/hud", "hud_stamina_progressbar", 8, HudTint, false, Opaque},
    {"textures/hud", "hud_indicator_hit", 64, AlarmRed, false, RingAlpha},
    {"textures/hud", "hud_map_bckg", 32, HudTint, false, OutlineAlpha},
    {"textures/hud", "hud_ammo_counter", 32, HudTint, false, FrameAlpha},
    {"textures/hud", "hud_grenade_pointer", 32, AlarmRed, false, UpArrowAlpha},
    {"textures/hud", "waypoint_rovu_partnerpointer", 16, WhiteTexel, false, UpArrowAlpha},
    {"textures/hud", "waypoint_rovu_pointer", 16, WhiteTexel, false, UpArrowAlpha},
    {"textures/hud", "hud_sniper_celownik", 64, BlackTexel, false, ScopeAlpha},
    {"textures/hud", "hud_sniper_celownik_m24", 64, BlackTexel, false, ScopeAlpha},
    {"textures/hud", "hud_celownik_xm8", 64, BlackTexel, false, ScopeAlpha},
    {"textures/hud", "hud_sniper_celownik_kolor", 16, HudTint, false, DiscAlpha},
    {"textures/hud", "menu_black", 8, BlackTexel, false, Opaque},
    {"textures/hud", "minimap_point", 16, WhiteTexel, false, DiscAlpha},
    {"textures/hud", "minimap_fov", 32, WhiteTexel, false, ConeAlpha},
    {"textures/hud", "minimap_ear", 16, WhiteTexel, false, RingAlpha},
    {"textures/hud", "hud_crosshair", 8, WhiteTexel, false, Opaque},
    {"textures/hud", "hud_ekran_krwi0", 32, BloodRed, false, EdgeAlpha},
    {"textures/hud", "hud_ekran_krwi1", 32, BloodRed, false, EdgeAlpha},
    {"textures/hud", "hud_ekran_krwi2", 32, BloodRed, false, EdgeAlpha},
    {"textures/hud", "hud_ekran_krwi3", 32, BloodRed, false, EdgeAlpha},
    {"textures/hud", "hud_ekran_krwi4", 32, BloodRed, false, EdgeAlpha},
    {"textures/hud", "hud_ekran_death", 32, BloodRed, false, EdgeAlpha},
    {"textures/hud", "ico_pistol", 32, HudTint, false, OutlineAlpha}, // the pistol's weapon icon
    {"textures/hud", "ico_rlauncher", 32, HudTint, false, FrameAlpha}, // the rocket launcher's icon
    {"textures/hud", "hud_pl0_ico_use", 32, HudTint, false, FrameAlpha},
    {"textures/hud", "hud_pl0_ico_use_denied", 32, AlarmRed, false, CheckAlpha},
    {"textures/hud", "hud_pl0_ico_pickup", 32, HudTint, false, DownArrowAlpha},
    {"textures/hud", "hud_pl0_ico_stick", 32, HudTint, false, OutlineAlpha},
    {"textures/hud", "hud_pl1_ico_use", 32, HudTint, false, FrameAlpha},
    {"textures/hud", "hud_pl1_ico_use_denied", 32, AlarmRed, false, CheckAlpha},
    {"textures/hud", "hud_pl1_ico_pickup", 32, HudTint, false, DownArrowAlpha},
    {"textures/hud", "hud_pl1_ico_stick", 32, HudTint, false, OutlineAlpha},
    {"textures/hud", "hud_pl0_ico_stick_pointer", 32, HudTint, false, DiscAlpha},
    {"textures/hud", "hud_pl0_ico_stick_pointer_left", 32, HudTint, false, UpArrowAlpha},
    {"textures/hud", "hud_pl0_ico_stick_pointer_right", 32, HudTint, false, UpArrowAlpha},
    {"textures/hud", "hud_pl0_ico_stick_pointer_up", 32, HudTint, false, UpArrowAlpha},
    {"textures/hud", "hud_textframe_top", 32, HudTint, false, FrameAlpha},
    {"textures/hud", "hud_textframe_bottom", 32, HudTint, false, FrameAlpha},
    {"textures/menu", "menu_mask_additive", 64, WhiteTexel, false, DiscAlpha},
    {"textures/menu", "hud_kursor", 32, WhiteTexel, false, CursorAlpha},
    {"textures/menu", "hud_menu_square", 32, WhiteTexel, false, OutlineAlpha},
    {"textures/menu", "hud_menu_square_check", 32, WhiteTexel, false, CheckAlpha},
    {"textures/menu", "menu_slider_bar", 32, WhiteTexel, false, OutlineAlpha},
    {"textures/menu", "menu_slider", 32, HudTint, false, Opaque},
    {"textures/menu", "menu_load_slider", 16, HudTint, false, Opaque},
    {"textures/menu", "menu_arrow_up_normal", 32, HudTint, false, UpArrowAlpha},
    {"textures/menu", "menu_arrow_up_pressed", 32, WhiteTexel, false, UpArrowAlpha},
    {"textures/menu", "menu_arrow_down_normal", 32, HudTint, false, DownArrowAlpha},
    {"textures/menu", "menu_arrow_down_pressed", 32, WhiteTexel, false, DownArrowAlpha},
    {"textures/effects", "spr_dymek_postacie", 32, WhiteTexel, false, DiscAlpha},
    {"textures/effects", "spr_kurz01", 32, DustSpeck, false, DiscAlpha}, // the second arena boss's breath
    // The second arena boss's statue hands, hidden stage by stage.
    {"textures/demo", "monster_statue_reka_lewa", 32, StoneBlocks, true},
    {"textures/demo", "monster_statue_reka_prawa", 32, StoneBlocks, true},
};

// Each texture and its normal map: flat (the normal (0, 0, 1) as 128, 128, 255) unless
// the texture shapes its own.
bool WriteDemoTextures(const std::filesystem::path& data) {
    for (const DemoTexture& texture : kDemoTextures) {
        const std::filesystem::path folder = data / texture.folder;
        Picture colour(texture.size, texture.size), normal(32, 32);
        for (int y = 0; y < texture.size; ++y)
            for (int x = 0; x < texture.size; ++x) {
                colour.Set(x, y, texture.pattern(x, y, texture.size));
                if (texture.alpha) colour.SetAlpha(x, y, texture.alpha(x, y, texture.size));
            }
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x)
                normal.Set(x, y, texture.normals ? texture.normals(x, y, 32)
                                                 : Color{128.0f / 255.0f, 128.0f / 255.0f, 1.0f});
        const std::string name = texture.name;
        if (!colour.SaveTga(folder / (name + ".tga"))) return false;
        if (texture.normalMap && !normal.SaveTga(folder / (name + "_normal.tga"))) return false;
    }
    return true;
}


// The built-in 8 x 8 font: digits and the keypad's "M", each a 5 x 7 glyph in its cell.
struct Glyph {
    char name;
    const char* rows[7];
};
const Glyph kFont[] = {
    {'0', {" ### ", "#   #", "#  ##", "# # #", "##  #", "#   #", " ### "}},
    {'1', {"  #  ", " ##  ", "  #  ", "  #  ", "  #  ", "  #  ", " ### "}},
    {'2', {" ### ", "#   #", "    #", "   # ", "  #  ", " #   ", "#####"}},
    {'3', {"#####", "   # ", "  #  ", "   # ", "    #", "#   #", " ### "}},
    {'4', {"   # ", "  ## ", " # # ", "#  # ", "#####", "   # ", "   # "}},
    {'5', {"#####", "#    ", "#### ", "    #", "    #", "#   #", " ### "}},
    {'6', {"  ## ", " #   ", "#    ", "#### ", "#   #", "#   #", " ### "}},
    {'7', {"#####", "    #", "   # ", "  #  ", " #   ", " #   ", " #   "}},
    {'8', {" ### ", "#   #", "#   #", " ### ", "#   #", "#   #", " ### "}},
    {'9', {" ### ", "#   #", "#   #", " ####", "    #", "   # ", " ##  "}},
    {'m', {"#   #", "## ##", "# # #", "# # #", "#   #", "#   #", "#   #"}},
};

// The puzzles' digit plates, textures\demo\plates\plate_<style>_<glyph>.tga: a glyph of
// the font, twice its size, in the style's ink on a dark plate; lit like the other
// surfaces, each with a flat normal map.
bool WriteDigitPlates(const std::filesystem::path& data) {
    constexpr int kEdge = 16, kScale = 2, kLeft = 3, kTop = 1;
    const struct {
        const char* name;
        Color ink;
    } styles[] = {{"plain", {0.95f, 0.95f, 0.9f}}, {"lit", {1.0f, 0.85f, 0.2f}}, {"ok", {0.3f, 0.95f, 0.35f}},
                  {"red", {0.95f, 0.2f, 0.15f}}};
    const Color plate{0.12f, 0.12f, 0.14f};
    Picture flat(kEdge, kEdge);
    for (int y = 0; y < kEdge; ++y)
        for (int x = 0; x < kEdge; ++x) flat.Set(x, y, Color{128.0f / 255.0f, 128.0f / 255.0f, 1.0f});
    for (const auto& style : styles)
        for (const Glyph& glyph : kFont) {
            Picture picture(kEdge, kEdge);
            for (int y = 0; y < kEdge; ++y)
                for (int x = 0; x < kEdge; ++x) {
                    // Upside down: the faces of gen_meshes' boxes run v up the y axis.
                    const int row = kEdge - 1 - y;
                    const int gx = (x - kLeft) / kScale, gy = (row - kTop) / kScale;
                    const bool ink = x >= kLeft && row >= kTop && gx < 5 && gy < 7 && glyph.rows[gy][gx] == '#';
                    picture.Set(x, y, ink ? style.ink : plate);
                }
            const std::string name = std::string("plate_") + style.name + "_" + glyph.name;
            if (!picture.SaveTga(data / "textures/demo/plates" / (name + ".tga")) ||
                !flat.SaveTga(data / "textures/demo/plates" / (name + "_normal.tga")))
                return false;
        }
    return true;
}

void PutU32(std::vector<std::uint8_t>& bytes, size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + size_t(i)] = std::uint8_t(value >> (8 * i));
}

// The environment cube of shiny surfaces: a 64 x 64 32-bit DDS cube, faces +X, -X,
// +Y, -Y, +Z, -Z: sky above, ground below, a horizon glow around.
bool WriteEnvironmentCube(const std::filesystem::path& data) {
    constexpr int kEdge = 64;
    std::vector<std::uint8_t> bytes(128);
    std::memcpy(bytes.data(), "DDS ", 4);
    PutU32(bytes, 4, 124);
    PutU32(bytes, 8, 0x21007); // caps, height, width, pixel format, mip count
    PutU32(bytes, 12, kEdge);
    PutU32(bytes, 16, kEdge);
    PutU32(bytes, 20, kEdge * 4);
    PutU32(bytes, 28, 1);
    PutU32(bytes, 76, 32);
    PutU32(bytes, 80, 0x41); // RGB with alpha
    PutU32(bytes, 88, 32);
    PutU32(bytes, 92, 0x00FF0000);
    PutU32(bytes, 96, 0x0000FF00);
    PutU32(bytes, 100, 0x000000FF);
    PutU32(bytes, 104, 0xFF000000);
    PutU32(bytes, 108, 0x1008); // complex texture
    PutU32(bytes, 112, 0xFE00); // cube with all six faces
    const Color sky{0.45f, 0.65f, 0.92f}, ground{0.28f, 0.25f, 0.20f}, horizon{0.95f, 0.80f, 0.60f};
    for (int face = 0; face < 6; ++face)
        for (int y = 0; y < kEdge; ++y)
            for (int x = 0; x < kEdge; ++x) {
                float v = float(y) / float(kEdge - 1);
                Color c = face == 2 ? sky : face == 3 ? ground : v < 0.5f ? Mix(sky, horizon, v * 2.0f)
                                                                            : Mix(horizon, ground, v * 2.0f - 1.0f);
                bytes.push_back(std::uint8_t(c.b * 255.0f + 0.5f));
                bytes.push_back(std::uint8_t(c.g * 255.0f + 0.5f));
                bytes.push_back(std::uint8_t(c.r * 255.0f + 0.5f));
                bytes.push_back(255);
            }
    const std::filesystem::path file = data / "textures/demo/env_cube.dds";
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return bool(out);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: gen_textures <data folder>\n");
        return 2;
    }
    std::filesystem::path data = argv[1];
    Picture launcher(350, 369), video(733, 82), icon(32, 32), menu(400, 256);
    PaintLandscape(launcher, 0.62f, 0.38f);
    PaintLandscape(menu, 0.7f, 0.7f);
    PaintLandscape(video, 0.55f, 0.8f);
    PaintIcon(icon);
    bool ok = launcher.SaveBmp(data / "misc/launcher/launcher.bmp") &&
              video.SaveBmp(data / "misc/launcher/video.bmp") && icon.SaveBmp(data / "misc/icon.bmp") &&
              menu.SaveBmp(data / "misc/menu/menu.bmp") &&
              WriteDemoTextures(data) && WriteEnvironmentCube(data) && WriteDigitPlates(data);
    // The end-of-game picture, 1600 : 1024.
    Picture endGame(800, 512);
    PaintLandscape(endGame, 0.7f, 0.3f);
    ok = endGame.SaveBmp(data / "misc/bmp/end_game.bmp") && ok;
    if (!ok) std::fprintf(stderr, "gen_textures: cannot write into %s\n", data.string().c_str());
    return ok ? 0 : 1;
}
