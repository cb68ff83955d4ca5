/*
 * Builds and combines the transforms of a 3D scene on the CPU, along with the colour packing and
 * plane arithmetic that go with them. Results are worked out in locals or a temporary before the
 * output is written, which is what lets an output double as an input. Rotations move between axis,
 * angle, quaternion and matrix forms; D3DXMatrixTransformation takes the quaternion form and tries
 * a short SSE route before falling back to a chain of matrix products. Vector and plane
 * normalising guard the steps built on them against a zero length. No state is kept between calls.
 */
#include "platform/d3dx9/d3dx9math.h"

#include <emmintrin.h>

#include <algorithm>

// ---- Type members ----

D3DXMATRIX::D3DXMATRIX(const FLOAT* f) : D3DMATRIX{} {
    // The sixteen values are read row by row: f[13] goes to m[3][1], the y translation.
    for (int i = 0; i < 16; ++i) m[i / 4][i % 4] = f[i];
}

D3DXMATRIX::D3DXMATRIX(FLOAT f11, FLOAT f12, FLOAT f13, FLOAT f14, FLOAT f21, FLOAT f22, FLOAT f23, FLOAT f24,
                       FLOAT f31, FLOAT f32, FLOAT f33, FLOAT f34, FLOAT f41, FLOAT f42, FLOAT f43, FLOAT f44)
    : D3DMATRIX{} {
    _11 = f11, _12 = f12, _13 = f13, _14 = f14;
    _21 = f21, _22 = f22, _23 = f23, _24 = f24;
    _31 = f31, _32 = f32, _33 = f33, _34 = f34;
    _41 = f41, _42 = f42, _43 = f43, _44 = f44;
}

D3DXMATRIX& D3DXMATRIX::operator*=(const D3DXMATRIX& mat) {
    // The product is gathered in a local array before it is stored, so `this` can be both input
    // and output, and `m *= m` works too.
    D3DXMatrixMultiply(this, this, &mat);
    return *this;
}

D3DXMATRIX& D3DXMATRIX::operator+=(const D3DXMATRIX& mat) {
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) m[i][j] += mat.m[i][j];
    return *this;
}

D3DXMATRIX& D3DXMATRIX::operator-=(const D3DXMATRIX& mat) {
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) m[i][j] -= mat.m[i][j];
    return *this;
}

// Division arrives here as well, as a multiplication by 1 / f.
D3DXMATRIX& D3DXMATRIX::operator*=(FLOAT f) {
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) m[i][j] *= f;
    return *this;
}

// Exact comparison without a tolerance: +0 equals -0, and a matrix holding a NaN is not even equal
// to itself.
bool D3DXMATRIX::operator==(const D3DXMATRIX& mat) const {
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            if (m[i][j] != mat.m[i][j]) return false;
    return true;
}

D3DXQUATERNION& D3DXQUATERNION::operator*=(const D3DXQUATERNION& q) {
    D3DXQuaternionMultiply(this, this, &q);
    return *this;
}

D3DXCOLOR::D3DXCOLOR(DWORD argb) {
    // Maps 0..255 onto 0..1, so 0x80 becomes about 0.502. The rounding in ChannelToByte absorbs
    // the small float error, so a byte survives the trip there and back.
    constexpr float scale = 1.0f / 255.0f;
    a = ((argb >> 24) & 0xFF) * scale;
    r = ((argb >> 16) & 0xFF) * scale;
    g = ((argb >> 8) & 0xFF) * scale;
    b = (argb & 0xFF) * scale;
}

static DWORD ChannelToByte(float value) {
    if (value >= 1.0f) return 0xFF;
    if (!(value > 0.0f)) return 0; // NaN too
    return static_cast<DWORD>(value * 255.0f + 0.5f);
}

// Each channel comes back as at most 0xFF, so the shifted bytes cannot overlap. Opaque red (r = 1,
// a = 1) packs to 0xFFFF0000.
D3DXCOLOR::operator DWORD() const {
    return (ChannelToByte(a) << 24) | (ChannelToByte(r) << 16) | (ChannelToByte(g) << 8) | ChannelToByte(b);
}

// ---- Vectors ----

D3DXVECTOR3* D3DXVec3Normalize(D3DXVECTOR3* out, const D3DXVECTOR3* v) {
    // (3, 0, 4) has length 5 and becomes (0.6, 0, 0.8). A vector so small that its squares
    // underflow to 0 also counts as zero length.
    const float length = D3DXVec3Length(v);
    *out = length == 0.0f ? D3DXVECTOR3() : *v / length;
    return out;
}

D3DXVECTOR3* D3DXVec3TransformNormal(D3DXVECTOR3* out, const D3DXVECTOR3* v, const D3DXMATRIX* mat) {
    // The fourth row is never read, so translation has no effect. The result is not normalised
    // again: a matrix that scales by 2 doubles the length.
    const float x = v->x, y = v->y, z = v->z;
    *out = D3DXVECTOR3(x * mat->_11 + y * mat->_21 + z * mat->_31, x * mat->_12 + y * mat->_22 + z * mat->_32,
                       x * mat->_13 + y * mat->_23 + z * mat->_33);
    return out;
}

D3DXVECTOR4* D3DXVec3Transform(D3DXVECTOR4* out, const D3DXVECTOR3* v, const D3DXMATRIX* mat) {
    // A w of 1 brings in the translation row in full. Unlike D3DXVec3TransformCoord, nothing is
    // divided by the resulting w.
    const D3DXVECTOR4 point(*v, 1.0f);
    return D3DXVec4Transform(out, &point, mat);
}

// ---- Matrices ----

D3DXMATRIX* D3DXMatrixIdentity(D3DXMATRIX* out) {
    *out = D3DXMATRIX(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    return out;
}

namespace {

// The 2 x 2 minors of the top two rows (s) and of the bottom two rows (c), and the
// determinant they make.
struct Minors {
    // Indices 0 to 5 stand for the column pairs 01, 02, 03, 12, 13 and 23 in both sets.
    // D3DXMatrixInverse unpacks the members by position, so their order here must match its
    // binding list.
    float s0, s1, s2, s3, s4, s5, c0, c1, c2, c3, c4, c5, det;
};

Minors MinorsOf(const D3DXMATRIX& mat) {
    const auto& a = mat.m;
    Minors m;
    m.s0 = a[0][0] * a[1][1] - a[1][0] * a[0][1];
    m.s1 = a[0][0] * a[1][2] - a[1][0] * a[0][2];
    m.s2 = a[0][0] * a[1][3] - a[1][0] * a[0][3];
    m.s3 = a[0][1] * a[1][2] - a[1][1] * a[0][2];
    m.s4 = a[0][1] * a[1][3] - a[1][1] * a[0][3];
    m.s5 = a[0][2] * a[1][3] - a[1][2] * a[0][3];
    m.c5 = a[2][2] * a[3][3] - a[3][2] * a[2][3];
    m.c4 = a[2][1] * a[3][3] - a[3][1] * a[2][3];
    m.c3 = a[2][1] * a[3][2] - a[3][1] * a[2][2];
    m.c2 = a[2][0] * a[3][3] - a[3][0] * a[2][3];
    m.c1 = a[2][0] * a[3][2] - a[3][0] * a[2][2];
    m.c0 = a[2][0] * a[3][1] - a[3][0] * a[2][1];
    // Laplace expansion along the top two rows: each s is paired with the c of the two remaining
    // columns, with alternating signs set by the column pair. For diag(2, 3, 4, 1) only s0 = 6 and
    // c5 = 4 are nonzero, giving 24.
    m.det = m.s0 * m.c5 - m.s1 * m.c4 + m.s2 * m.c3 + m.s3 * m.c2 - m.s4 * m.c1 + m.s5 * m.c0;
    return m;
}

} // namespace

FLOAT D3DXMatrixDeterminant(const D3DXMATRIX* mat) {
    return MinorsOf(*mat).det;
}

// Inverse by cofactors.
D3DXMATRIX* D3DXMatrixInverse(D3DXMATRIX* out, FLOAT* determinant, const D3DXMATRIX* mat) {
    const auto& a = mat->m;
    const auto [s0, s1, s2, s3, s4, s5, c0, c1, c2, c3, c4, c5, det] = MinorsOf(*mat);
    if (determinant) *determinant = det;
    // Only an exact zero counts as singular. A nearly singular matrix still goes through and
    // yields very large elements.
    if (det == 0.0f) return nullptr;
    const float inv = 1.0f / det;

    // `a` refers to the input's own storage, which may be `out`, so the result is collected
    // separately. Each element is a transposed cofactor over the determinant: the first two
    // columns use the bottom-row minors, the last two the top-row ones. For diag(2, 3, 4, 1),
    // r.m[0][0] is 3 * 4 / 24 = 0.5.
    D3DXMATRIX r;
    r.m[0][0] = (a[1][1] * c5 - a[1][2] * c4 + a[1][3] * c3) * inv;
    r.m[0][1] = (-a[0][1] * c5 + a[0][2] * c4 - a[0][3] * c3) * inv;
    r.m[0][2] = (a[3][1] * s5 - a[3][2] * s4 + a[3][3] * s3) * inv;
    r.m[0][3] = (-a[2][1] * s5 + a[2][2] * s4 - a[2][3] * s3) * inv;
    r.m[1][0] = (-a[1][0] * c5 + a[1][2] * c2 - a[1][3] * c1) * inv;
    r.m[1][1] = (a[0][0] * c5 - a[0][2] * c2 + a[0][3] * c1) * inv;
    r.m[1][2] = (-a[3][0] * s5 + a[3][2] * s2 - a[3][3] * s1) * inv;
    r.m[1][3] = (a[2][0] * s5 - a[2][2] * s2 + a[2][3] * s1) * inv;
    r.m[2][0] = (a[1][0] * c4 - a[1][1] * c2 + a[1][3] * c0) * inv;
    r.m[2][1] = (-a[0][0] * c4 + a[0][1] * c2 - a[0][3] * c0) * inv;
    r.m[2][2] = (a[3][0] * s4 - a[3][1] * s2 + a[3][3] * s0) * inv;
    r.m[2][3] = (-a[2][0] * s4 + a[2][1] * s2 - a[2][3] * s0) * inv;
    r.m[3][0] = (-a[1][0] * c3 + a[1][1] * c1 - a[1][2] * c0) * inv;
    r.m[3][1] = (a[0][0] * c3 - a[0][1] * c1 + a[0][2] * c0) * inv;
    r.m[3][2] = (-a[3][0] * s3 + a[3][1] * s1 - a[3][2] * s0) * inv;
    r.m[3][3] = (a[2][0] * s3 - a[2][1] * s1 + a[2][2] * s0) * inv;
    *out = r;
    return out;
}

D3DXMATRIX* D3DXMatrixTranspose(D3DXMATRIX* out, const D3DXMATRIX* mat) {
    // Writing straight into `out` would overwrite elements still to be read when a matrix is
    // transposed in place.
    D3DXMATRIX r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) r.m[i][j] = mat->m[j][i];
    *out = r;
    return out;
}

D3DXMATRIX* D3DXMatrixTranslation(D3DXMATRIX* out, FLOAT x, FLOAT y, FLOAT z) {
    *out = D3DXMATRIX(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1);
    return out;
}

// The determinant is sx * sy * sz, so a factor of 0 gives a matrix that D3DXMatrixInverse refuses.
D3DXMATRIX* D3DXMatrixScaling(D3DXMATRIX* out, FLOAT sx, FLOAT sy, FLOAT sz) {
    *out = D3DXMATRIX(sx, 0, 0, 0, 0, sy, 0, 0, 0, 0, sz, 0, 0, 0, 0, 1);
    return out;
}

// A quarter turn takes +y to +z; the second row, (0, c, s), is where +y lands.
D3DXMATRIX* D3DXMatrixRotationX(D3DXMATRIX* out, FLOAT angle) {
    const float s = std::sin(angle), c = std::cos(angle);
    *out = D3DXMATRIX(1, 0, 0, 0, 0, c, s, 0, 0, -s, c, 0, 0, 0, 0, 1);
    return out;
}

D3DXMATRIX* D3DXMatrixRotationY(D3DXMATRIX* out, FLOAT angle) {
    const float s = std::sin(angle), c = std::cos(angle);
    *out = D3DXMATRIX(c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, 0, 0, 0, 1);
    return out;
}

// A quarter turn takes +x to +y.
D3DXMATRIX* D3DXMatrixRotationZ(D3DXMATRIX* out, FLOAT angle) {
    const float s = std::sin(angle), c = std::cos(angle);
    *out = D3DXMATRIX(c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    return out;
}

// Rodrigues' formula in row-vector form; for the axis (0, 0, 1) it reduces to D3DXMatrixRotationZ.
// A zero axis stays zero after normalising, which leaves cos(angle) on the diagonal, a uniform
// scale and not a rotation.
D3DXMATRIX* D3DXMatrixRotationAxis(D3DXMATRIX* out, const D3DXVECTOR3* axis, FLOAT angle) {
    D3DXVECTOR3 n;
    D3DXVec3Normalize(&n, axis);
    const float s = std::sin(angle), c = std::cos(angle), k = 1.0f - c;
    *out = D3DXMATRIX(k * n.x * n.x + c, k * n.x * n.y + s * n.z, k * n.x * n.z - s * n.y, 0, //
                      k * n.x * n.y - s * n.z, k * n.y * n.y + c, k * n.y * n.z + s * n.x, 0, //
                      k * n.x * n.z + s * n.y, k * n.y * n.z - s * n.x, k * n.z * n.z + c, 0, //
                      0, 0, 0, 1);
    return out;
}

D3DXMATRIX* D3DXMatrixRotationQuaternion(D3DXMATRIX* out, const D3DXQUATERNION* q) {
    // Expects a unit quaternion, as nothing is normalised here. Each term is a product of two
    // components, so q and -q give the same matrix. For a quarter turn about z, z = w = 0.7071, so
    // 2 * z * w = 1 and +x lands on +y.
    const float x = q->x, y = q->y, z = q->z, w = q->w;
    *out = D3DXMATRIX(1 - 2 * (y * y + z * z), 2 * (x * y + z * w), 2 * (x * z - y * w), 0, //
                      2 * (x * y - z * w), 1 - 2 * (x * x + z * z), 2 * (y * z + x * w), 0, //
                      2 * (x * z + y * w), 2 * (y * z - x * w), 1 - 2 * (x * x + y * y), 0, //
                      0, 0, 0, 1);
    return out;
}

// The three rotation matrices multiplied out by hand, which spares two matrix products. With a
// pitch of a quarter turn alone, the third row becomes (0, -1, 0): +z is turned to -y.
D3DXMATRIX* D3DXMatrixRotationYawPitchRoll(D3DXMATRIX* out, FLOAT yaw, FLOAT pitch, FLOAT roll) {
    const float sy = std::sin(yaw), cy = std::cos(yaw);
    const float sp = std::sin(pitch), cp = std::cos(pitch);
    const float sr = std::sin(roll), cr = std::cos(roll);
    *out = D3DXMATRIX(cr * cy + sr * sp * sy, sr * cp, sr * sp * cy - cr * sy, 0, //
                      cr * sp * sy - sr * cy, cr * cp, sr * sy + cr * sp * cy, 0, //
                      cp * sy, -sp, cp * cy, 0,                                   //
                      0, 0, 0, 1);
    return out;
}

// A sign of -1 carries the centre to the origin, +1 carries it back.
static D3DXMATRIX TranslationOf(const D3DXVECTOR3& v, float sign) {
    D3DXMATRIX t;
    D3DXMatrixTranslation(&t, sign * v.x, sign * v.y, sign * v.z);
    return t;
}

// Scale, then rotation, about the origin: the full product's terms that come from the
// identity and zero-centre factors are all exact zeros and ones, so each element of the
// 3 x 3 block is s_i * R_ij, turned from -0 into +0 by the zeros added to it, and each move
// is 0 + t_i. That holds only while every s_i * R_ij is finite (a 0 times an infinity would
// make NaNs spread); false leaves the caller to the full product. A row at a time: the
// rotation matrix's fourth column is 0, and so is the result's.
bool TransformationAboutOrigin(D3DXMATRIX* out, const D3DXVECTOR3& scaling, const D3DXMATRIX& turn,
                               const D3DXVECTOR3& translation) {
    const float s[3] = {scaling.x, scaling.y, scaling.z};
    // `block` keeps the first three lanes and clears the fourth, which forces the result's fourth
    // column to +0 in the upper rows.
    const __m128 zero = _mm_setzero_ps(), block = _mm_castsi128_ps(_mm_setr_epi32(-1, -1, -1, 0));
    __m128 rows[4];
    // Infinity minus infinity and NaN minus NaN are both NaN, which fails the comparison with 0.
    // The mask 7 looks at the x, y and z lanes only.
    for (int i = 0; i < 3; ++i) {
        const __m128 product = _mm_mul_ps(_mm_set1_ps(s[i]), _mm_loadu_ps(turn.m[i]));
        // x - x is 0 for a finite x only.
        if ((_mm_movemask_ps(_mm_cmpeq_ps(_mm_sub_ps(product, product), zero)) & 7) != 7) return false;
        // The addition has to come before the mask. A scale of -1 times an element of 0 gives -0,
        // and adding +0 turns it into +0, as the sums of the full product do.
        rows[i] = _mm_and_ps(_mm_add_ps(product, zero), block);
    }
    rows[3] = _mm_add_ps(zero, _mm_setr_ps(translation.x, translation.y, translation.z, 1.0f));
    // Storing waits until all three rows have passed the test, so a false return leaves `out` as
    // it was. The unaligned loads and stores mean neither matrix needs 16-byte alignment.
    for (int i = 0; i < 4; ++i) _mm_storeu_ps(out->m[i], rows[i]);
    return true;
}

// The general product: scaling about its centre along its turned axes, then rotation
// about its centre; identity for the missing parts.
static D3DXMATRIX CentredProduct(const D3DXVECTOR3* scalingCenter, const D3DXQUATERNION* scalingRotation,
                                 const D3DXVECTOR3* scaling, const D3DXVECTOR3* rotationCenter,
                                 const D3DXQUATERNION* rotation) {
    // Starting from the identity lets either step be skipped. A centre or scaling orientation
    // passed without its own scaling or rotation has no effect.
    D3DXMATRIX r;
    D3DXMatrixIdentity(&r);
    if (scaling) {
        const D3DXVECTOR3 centre = scalingCenter ? *scalingCenter : D3DXVECTOR3();
        D3DXMATRIX orient, orientInverse, scale;
        D3DXMatrixIdentity(&orient);
        if (scalingRotation) D3DXMatrixRotationQuaternion(&orient, scalingRotation);
        // The transpose of a rotation is its inverse, which is cheaper and cannot fail, but this
        // holds only when scalingRotation is a unit quaternion.
        D3DXMatrixTranspose(&orientInverse, &orient);
        D3DXMatrixScaling(&scale, scaling->x, scaling->y, scaling->z);
        // Row vectors pass through from left to right: centre to origin, scaling axes onto the
        // coordinate axes, scale, axes back, centre back. With a centre at x = 10 and a scale of
        // 2, x = 12 goes to 2, then 4, then 14.
        r = TranslationOf(centre, -1.0f) * orientInverse * scale * orient * TranslationOf(centre, 1.0f);
    }
    if (rotation) {
        const D3DXVECTOR3 centre = rotationCenter ? *rotationCenter : D3DXVECTOR3();
        D3DXMATRIX turn;
        D3DXMatrixRotationQuaternion(&turn, rotation);
        // `r` stands on the left so that the scaling happens before the rotation.
        r = r * TranslationOf(centre, -1.0f) * turn * TranslationOf(centre, 1.0f);
    }
    return r;
}

D3DXMATRIX* D3DXMatrixTransformation(D3DXMATRIX* out, const D3DXVECTOR3* scalingCenter,
                                     const D3DXQUATERNION* scalingRotation, const D3DXVECTOR3* scaling,
                                     const D3DXVECTOR3* rotationCenter, const D3DXQUATERNION* rotation,
                                     const D3DXVECTOR3* translation) {
    // The short route applies only when scaling and rotation are given without any centre or
    // scaling orientation. If it declines because of a non-finite element, control falls through
    // to the general product.
    if (!scalingCenter && !scalingRotation && !rotationCenter && scaling && rotation) {
        D3DXMATRIX turn;
        D3DXMatrixRotationQuaternion(&turn, rotation);
        if (TransformationAboutOrigin(out, *scaling, turn, translation ? *translation : D3DXVECTOR3(0, 0, 0)))
            return out;
    }
    D3DXMATRIX r = CentredProduct(scalingCenter, scalingRotation, scaling, rotationCenter, rotation);
    // The fourth column of `r` is (0, 0, 0, 1), so adding to the fourth row equals multiplying by
    // a translation matrix. Coming last, the move is neither scaled nor turned.
    if (translation) r._41 += translation->x, r._42 += translation->y, r._43 += translation->z;
    *out = r;
    return out;
}

D3DXMATRIX* D3DXMatrixLookAtLH(D3DXMATRIX* out, const D3DXVECTOR3* eye, const D3DXVECTOR3* at,
                               const D3DXVECTOR3* up) {
    // The axes become the columns of the matrix, and the fourth row moves the eye to the origin.
    // For an eye at (0, 0, -5) looking at the origin with +y up, the axes are the coordinate axes
    // and _43 = 5, so the origin lands at depth 5. If eye equals at, all three axes are zero.
    D3DXVECTOR3 zAxis = *at - *eye, xAxis, yAxis;
    D3DXVec3Normalize(&zAxis, &zAxis);
    D3DXVec3Cross(&xAxis, up, &zAxis);
    // `up` need be neither of unit length nor perpendicular to the view direction, so this cross
    // product needs normalising. yAxis does not, being the cross product of two perpendicular unit
    // vectors.
    D3DXVec3Normalize(&xAxis, &xAxis);
    D3DXVec3Cross(&yAxis, &zAxis, &xAxis);
    *out = D3DXMATRIX(xAxis.x, yAxis.x, zAxis.x, 0, //
                      xAxis.y, yAxis.y, zAxis.y, 0, //
                      xAxis.z, yAxis.z, zAxis.z, 0, //
                      -D3DXVec3Dot(&xAxis, eye), -D3DXVec3Dot(&yAxis, eye), -D3DXVec3Dot(&zAxis, eye), 1);
    return out;
}

D3DXMATRIX* D3DXMatrixPerspectiveFovLH(D3DXMATRIX* out, FLOAT fovY, FLOAT aspect, FLOAT zn, FLOAT zf) {
    // The view's z is copied into w, and the later divide by w makes distant things smaller. A 90
    // degree fovY gives yScale = 1, and an aspect of 4 / 3 then gives xScale = 0.75.
    const float yScale = 1.0f / std::tan(fovY * 0.5f);
    const float xScale = yScale / aspect;
    // zn and zf must differ. With 1 and 100 this is 100 / 99: z = 1 gives 0, and z = 100 gives 100
    // / 100 = 1 after the divide by w.
    const float depth = zf / (zf - zn);
    *out = D3DXMATRIX(xScale, 0, 0, 0, 0, yScale, 0, 0, 0, 0, depth, 1, 0, 0, -zn * depth, 0);
    return out;
}

D3DXMATRIX* D3DXMatrixOrthoLH(D3DXMATRIX* out, FLOAT width, FLOAT height, FLOAT zn, FLOAT zf) {
    // w stays 1, so depth is linear: with zn = 0 and zf = 100, z = 25 maps to 0.25. A width of 800
    // puts x = 400 at the edge, 1.
    const float depth = 1.0f / (zf - zn);
    *out = D3DXMATRIX(2 / width, 0, 0, 0, 0, 2 / height, 0, 0, 0, 0, depth, 0, 0, 0, -zn * depth, 1);
    return out;
}

D3DXMATRIX* D3DXMatrixReflect(D3DXMATRIX* out, const D3DXPLANE* plane) {
    D3DXPLANE p;
    D3DXPlaneNormalize(&p, plane);
    // Each point moves by -2 times its signed distance along the normal, which is why the normal
    // must have unit length. For the plane y = 3, (0, 1, 0, -3), y = 5 becomes -5 + 6 = 1. A
    // reflection also reverses triangle winding.
    const float a = -2 * p.a, b = -2 * p.b, c = -2 * p.c;
    *out = D3DXMATRIX(a * p.a + 1, b * p.a, c * p.a, 0, //
                      a * p.b, b * p.b + 1, c * p.b, 0, //
                      a * p.c, b * p.c, c * p.c + 1, 0, //
                      a * p.d, b * p.d, c * p.d, 1);
    return out;
}

// ---- Quaternions ----

D3DXQUATERNION* D3DXQuaternionMultiply(D3DXQUATERNION* out, const D3DXQUATERNION* q1,
                                       const D3DXQUATERNION* q2) {
    // The result is not normalised, so rounding errors build up over a long chain of products;
    // D3DXQuaternionNormalize brings it back to unit length.
    const D3DXQUATERNION a = *q2, b = *q1;                               // the product a b applies b first
    *out = D3DXQUATERNION(a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, //
                          a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x, //
                          a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, //
                          a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z);
    return out;
}

D3DXQUATERNION* D3DXQuaternionNormalize(D3DXQUATERNION* out, const D3DXQUATERNION* q) {
    const float length = std::sqrt(D3DXQuaternionDot(q, q));
    *out = length == 0.0f ? D3DXQUATERNION() : *q / length;
    return out;
}

D3DXQUATERNION* D3DXQuaternionRotationAxis(D3DXQUATERNION* out, const D3DXVECTOR3* axis, FLOAT angle) {
    D3DXVECTOR3 n;
    D3DXVec3Normalize(&n, axis);
    // A quaternion acts on a vector twice, from both sides, hence the half angle: a half turn
    // about y gives (0, 1, 0, 0). A zero axis leaves only w, which D3DXMatrixRotationQuaternion
    // turns into the identity.
    const float s = std::sin(angle * 0.5f);
    *out = D3DXQUATERNION(n.x * s, n.y * s, n.z * s, std::cos(angle * 0.5f));
    return out;
}

// The trace method when the trace is positive, otherwise from the largest diagonal
// element, so that the square root never sees a value below 1 and nothing divides by
// zero even for a degenerate block.
D3DXQUATERNION* D3DXQuaternionRotationMatrix(D3DXQUATERNION* out, const D3DXMATRIX* mat) {
    const auto& m = mat->m;
    // For a pure rotation the trace is 4 w * w - 1, so the root below recovers w. These identities
    // fail if the block also carries scale.
    const float trace = m[0][0] + m[1][1] + m[2][2];
    D3DXQUATERNION q;
    if (trace > 0.0f) {
        // Differences of mirrored elements equal 4 w times a component, so dividing by s yields x,
        // y and z. The identity has trace 3, so s = 4 and w = 1.
        const float s = 2.0f * std::sqrt(trace + 1.0f); // 4 w
        q = D3DXQUATERNION((m[1][2] - m[2][1]) / s, (m[2][0] - m[0][2]) / s, (m[0][1] - m[1][0]) / s,
                           0.25f * s);
    } else if (m[0][0] >= m[1][1] && m[0][0] >= m[2][2]) {
        // Here sums of mirrored elements give 4 x times y or z, and the difference gives 4 x times
        // w. A half turn about x, diag(1, -1, -1), gives s = 4 and x = 1.
        const float s = 2.0f * std::sqrt(1.0f + m[0][0] - m[1][1] - m[2][2]); // 4 x
        q = D3DXQUATERNION(0.25f * s, (m[0][1] + m[1][0]) / s, (m[0][2] + m[2][0]) / s,
                           (m[1][2] - m[2][1]) / s);
    } else if (m[1][1] >= m[2][2]) {
        const float s = 2.0f * std::sqrt(1.0f + m[1][1] - m[0][0] - m[2][2]); // 4 y
        q = D3DXQUATERNION((m[0][1] + m[1][0]) / s, 0.25f * s, (m[1][2] + m[2][1]) / s,
                           (m[2][0] - m[0][2]) / s);
    } else {
        const float s = 2.0f * std::sqrt(1.0f + m[2][2] - m[0][0] - m[1][1]); // 4 z
        q = D3DXQUATERNION((m[0][2] + m[2][0]) / s, (m[1][2] + m[2][1]) / s, 0.25f * s,
                           (m[0][1] - m[1][0]) / s);
    }
    *out = q;
    return out;
}

D3DXQUATERNION* D3DXQuaternionRotationYawPitchRoll(D3DXQUATERNION* out, FLOAT yaw, FLOAT pitch, FLOAT roll) {
    // The half-angle quaternions of roll, pitch and yaw multiplied out, in the same order as
    // D3DXMatrixRotationYawPitchRoll, so both describe the same rotation.
    const float sy = std::sin(yaw * 0.5f), cy = std::cos(yaw * 0.5f);
    const float sp = std::sin(pitch * 0.5f), cp = std::cos(pitch * 0.5f);
    const float sr = std::sin(roll * 0.5f), cr = std::cos(roll * 0.5f);
    *out = D3DXQUATERNION(cy * sp * cr + sy * cp * sr, sy * cp * cr - cy * sp * sr,
                          cy * cp * sr - sy * sp * cr, cy * cp * cr + sy * sp * sr);
    return out;
}

D3DXQUATERNION* D3DXQuaternionSlerp(D3DXQUATERNION* out, const D3DXQUATERNION* q1, const D3DXQUATERNION* q2,
                                    FLOAT t) {
    // The dot product is the cosine of the angle between the two only if both have unit length.
    float cosOmega = D3DXQuaternionDot(q1, q2);
    float sign = 1.0f;
    if (cosOmega < 0.0f) cosOmega = -cosOmega, sign = -1.0f; // q and -q are the same rotation
    // These linear weights stand when the branch below is skipped. The blend is then not
    // normalised, but at the threshold its length at t = 0.5 is still about 0.999975.
    float k1 = 1.0f - t, k2 = t;
    // Nearly equal rotations blend linearly: sin(omega) would be too small to divide by.
    if (cosOmega < 0.9999f) {
        const float omega = std::acos(cosOmega);
        // The sine comes from the cosine through sin^2 + cos^2 = 1. With cosOmega = 0.5, omega is
        // 60 degrees, and t = 0.5 gives both weights 0.5 / 0.866 = 0.577.
        const float invSin = 1.0f / std::sqrt(1.0f - cosOmega * cosOmega);
        k1 = std::sin(k1 * omega) * invSin;
        k2 = std::sin(k2 * omega) * invSin;
    }
    // The flip is applied after the weights are found, since they were computed for the angle to
    // the negated q2.
    k2 *= sign;
    *out = D3DXQUATERNION(k1 * q1->x + k2 * q2->x, k1 * q1->y + k2 * q2->y, k1 * q1->z + k2 * q2->z,
                          k1 * q1->w + k2 * q2->w);
    return out;
}

// ---- Planes ----

D3DXPLANE* D3DXPlaneFromPoints(D3DXPLANE* out, const D3DXVECTOR3* p1, const D3DXVECTOR3* p2,
                               const D3DXVECTOR3* p3) {
    // The order of the points decides which way the normal faces: swapping p2 and p3 reverses it.
    // (0, 2, 0), (0, 2, 1), (1, 2, 0) give the normal (0, 1, 0) and d = -2.
    const D3DXVECTOR3 e1 = *p2 - *p1, e2 = *p3 - *p1;
    D3DXVECTOR3 n;
    D3DXVec3Cross(&n, &e1, &e2);
    D3DXVec3Normalize(&n, &n);
    *out = D3DXPLANE(n.x, n.y, n.z, -D3DXVec3Dot(&n, p1));
    return out;
}

D3DXPLANE* D3DXPlaneNormalize(D3DXPLANE* out, const D3DXPLANE* plane) {
    // d is left out of the length but is divided along with the normal, so the plane stays where
    // it is: (0, 2, 0, -6) becomes (0, 1, 0, -3), still y = 3.
    const float length = std::sqrt(plane->a * plane->a + plane->b * plane->b + plane->c * plane->c);
    *out = length == 0.0f ? D3DXPLANE() : *plane / length;
    return out;
}
