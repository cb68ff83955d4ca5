// Small double-precision vector helpers of the rigid-body code.
#pragma once

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include <emmintrin.h>

namespace rbmath {

struct V3 {
    double x = 0, y = 0, z = 0;
    V3() = default;
    V3(double ax, double ay, double az) : x(ax), y(ay), z(az) {}
    explicit V3(const double a[3]) : x(a[0]), y(a[1]), z(a[2]) {}
    void Store(double a[3]) const {
        a[0] = x;
        a[1] = y;
        a[2] = z;
    }
    double operator[](int i) const { return i == 0 ? x : i == 1 ? y : z; }
};

inline V3 operator+(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline V3 operator-(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline V3 operator-(V3 a) { return {-a.x, -a.y, -a.z}; }
inline V3 operator*(V3 a, double s) { return {a.x * s, a.y * s, a.z * s}; }
inline V3 operator*(double s, V3 a) { return a * s; }
inline V3 operator/(V3 a, double s) { return {a.x / s, a.y / s, a.z / s}; }
inline double Dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline V3 Cross(V3 a, V3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
inline double Length(V3 a) { return std::sqrt(Dot(a, a)); }
// Unit length; a zero vector is divided by 1.
inline V3 Unit(V3 a) {
    const double l = Length(a);
    return a / (l == 0.0 ? 1.0 : l);
}
inline V3 MatVec(const double m[3][3], V3 v) {
    return {m[0][0] * v.x + m[0][1] * v.y + m[0][2] * v.z, m[1][0] * v.x + m[1][1] * v.y + m[1][2] * v.z,
            m[2][0] * v.x + m[2][1] * v.y + m[2][2] * v.z};
}
// The bits of three coordinates, mixed: coordinates alike bit for bit have the same key, and
// most others differ in it.
inline std::uint64_t BitsKey(const double a[3]) {
    return std::bit_cast<std::uint64_t>(a[0]) ^ std::rotl(std::bit_cast<std::uint64_t>(a[1]), 21) ^
           std::rotl(std::bit_cast<std::uint64_t>(a[2]), 42);
}
// Whether the n bytes at a and b are alike, bit for bit (so +0 and -0 differ and a NaN is alike
// to itself): compared eight bytes at a time, then four, then one, all inline for the small
// fixed sizes of the callers, where a call of memcmp would cost more than the comparison.
[[gnu::always_inline]] inline bool SameBits(const void* a, const void* b, std::size_t n) {
    const auto* x = static_cast<const unsigned char*>(a);
    const auto* y = static_cast<const unsigned char*>(b);
    const auto word = [](const unsigned char* at, auto value) {
        std::memcpy(&value, at, sizeof value);
        return std::uint64_t(value);
    };
    std::uint64_t differ = 0;
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) differ |= word(x + i, std::uint64_t()) ^ word(y + i, std::uint64_t());
    for (; i + 4 <= n; i += 4) differ |= word(x + i, std::uint32_t()) ^ word(y + i, std::uint32_t());
    for (; i < n; ++i) differ |= std::uint64_t(x[i] ^ y[i]);
    return differ == 0;
}
// to = from for a block of plain data, in 16-byte moves then one of 8, all inline: the
// compiler's own copy of a block this large is a string move, slower to start and to end.
template <typename T>
[[gnu::always_inline]] inline void Copy(T& to, const T& from) {
    static_assert(std::is_trivially_copyable_v<T> && sizeof(T) % 8 == 0);
    auto* t = reinterpret_cast<unsigned char*>(&to);
    const auto* f = reinterpret_cast<const unsigned char*>(&from);
    constexpr std::size_t kVectors = sizeof(T) / 16 * 16;
#pragma GCC unroll 64
    for (std::size_t i = 0; i < kVectors; i += 16)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(t + i), _mm_loadu_si128(reinterpret_cast<const __m128i*>(f + i)));
    if constexpr (sizeof(T) > kVectors) std::memcpy(t + kVectors, f + kVectors, 8);
}
// out = a b^T-style product helpers for 3 x 3 matrices.
inline void MatMul(double out[3][3], const double a[3][3], const double b[3][3]) {
    double r[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) r[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) out[i][j] = r[i][j];
}
// out = R M R^T
inline void Rotate(double out[3][3], const double R[3][3], const double M[3][3]) {
    double RM[3][3], Rt[3][3];
    MatMul(RM, R, M);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) Rt[i][j] = R[j][i];
    MatMul(out, RM, Rt);
}

} // namespace rbmath
