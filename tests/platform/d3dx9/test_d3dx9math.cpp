// D3DX math against closed-form values: row vectors, left-handed, D3DX argument order.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstddef>
#include <functional>
#include <limits>
#include <string>

#include "platform/d3dx9/d3dx9math.h"
#include "support/MathExpect.h"

namespace {

using qvtest::ExpectMatrix;
using qvtest::ExpectVec;
using qvtest::kEps;
using qvtest::kPi;

// q and -q are the same rotation.
void ExpectSameRotation(const D3DXQUATERNION& a, const D3DXQUATERNION& b, float eps = kEps) {
    // For unit quaternions the dot product is the cosine of half the angle between the rotations,
    // so its size is 1 when they agree. It is a loose measure near 1: rotations 0.01 radians apart
    // still give about 0.9999875.
    EXPECT_NEAR(std::abs(D3DXQuaternionDot(&a, &b)), 1.0f, eps)
        << a.x << " " << a.y << " " << a.z << " " << a.w << " vs " << b.x << " " << b.y << " " << b.z << " "
        << b.w;
}

// Treats v as a point with w = 1 and divides by the resulting w, so projection matrices come out
// in clip coordinates after the divide.
D3DXVECTOR3 Transform(const D3DXVECTOR3& v, const D3DXMATRIX& m) {
    D3DXVECTOR3 out;
    D3DXVec3TransformCoord(&out, &v, &m);
    return out;
}

D3DXMATRIX FromQuaternion(const D3DXQUATERNION& q) {
    D3DXMATRIX m;
    D3DXMatrixRotationQuaternion(&m, &q);
    return m;
}

// The axis need not have unit length; callers pass ones such as (1, 2, 3) and leave the
// normalising to D3DX.
D3DXQUATERNION AxisAngle(D3DXVECTOR3 axis, float angle) {
    D3DXQUATERNION q;
    D3DXQuaternionRotationAxis(&q, &axis, angle);
    return q;
}

D3DXMATRIX Identity() {
    D3DXMATRIX m;
    D3DXMatrixIdentity(&m);
    return m;
}

} // namespace

// Pins the memory layout for code that reads matrices as raw floats: rows are stored one after
// another, so the translation row starts at float 12, byte 48.
static_assert(offsetof(D3DXMATRIX, _41) == 48 && offsetof(D3DXMATRIX, _44) == 60);
static_assert(offsetof(D3DXQUATERNION, w) == 12 && offsetof(D3DXPLANE, d) == 12);

TEST(D3DXMath, RotationsTurnBasisVectorsLeftHanded) {
    const D3DXVECTOR3 X(1, 0, 0), Y(0, 1, 0), Z(0, 0, 1);
    struct Case {
        const char* name;
        // Each case supplies its own builder, so functions with different arguments can share one
        // loop that checks where a basis vector ends up.
        std::function<void(D3DXMATRIX*)> build;
        D3DXVECTOR3 in, out;
    };
    const Case cases[] = {
        {"RotationX turns y to z", [](D3DXMATRIX* m) { D3DXMatrixRotationX(m, kPi / 2); }, Y, Z},
        {"RotationX turns z to -y", [](D3DXMATRIX* m) { D3DXMatrixRotationX(m, kPi / 2); }, Z, -Y},
        {"RotationY turns z to x", [](D3DXMATRIX* m) { D3DXMatrixRotationY(m, kPi / 2); }, Z, X},
        {"RotationY turns x to -z", [](D3DXMATRIX* m) { D3DXMatrixRotationY(m, kPi / 2); }, X, -Z},
        {"RotationZ turns x to y", [](D3DXMATRIX* m) { D3DXMatrixRotationZ(m, kPi / 2); }, X, Y},
        {"RotationAxis normalises its axis",
         [](D3DXMATRIX* m) {
             // With an axis of length 2, leaving out the normalising would give a matrix that is
             // no rotation.
             D3DXVECTOR3 axis(0, 2, 0);
             D3DXMatrixRotationAxis(m, &axis, kPi / 2);
         },
         Z, X},
        {"RotationAxis about a diagonal cycles the axes",
         [](D3DXMATRIX* m) {
             D3DXVECTOR3 axis(1, 1, 1);
             // A third of a turn about (1, 1, 1) carries x to y, y to z and z to x, so a wrong
             // sign would give z instead of y.
             D3DXMatrixRotationAxis(m, &axis, 2 * kPi / 3);
         },
         X, Y},
        {"RotationQuaternion of an axis-angle quaternion",
         [](D3DXMATRIX* m) { *m = FromQuaternion(AxisAngle(D3DXVECTOR3(0, 1, 0), kPi / 2)); }, Z, X},
        {"yaw turns forward to +x", [](D3DXMATRIX* m) { D3DXMatrixRotationYawPitchRoll(m, kPi / 2, 0, 0); },
         Z, X},
        {"positive pitch looks down", [](D3DXMATRIX* m) { D3DXMatrixRotationYawPitchRoll(m, 0, kPi / 2, 0); },
         Z, -Y},
        {"roll turns right to up", [](D3DXMATRIX* m) { D3DXMatrixRotationYawPitchRoll(m, 0, 0, kPi / 2); }, X,
         Y},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        D3DXMATRIX m;
        c.build(&m);
        ExpectVec(Transform(c.in, m), c.out);
    }
}

TEST(D3DXMath, YawPitchRollComposesRollThenPitchThenYaw) {
    // Several angles lie beyond half a turn, such as 4.0 and 5.5, so the comparison is made on
    // matrices and rotations and never on recovered angles.
    const float angles[][3] = {
        {0.3f, -0.7f, 1.1f}, {2.5f, 0.4f, -2.0f}, {-1.2f, 1.4f, 0.2f}, {4.0f, -3.0f, 5.5f}};
    for (const auto& a : angles) {
        const float yaw = a[0], pitch = a[1], roll = a[2];
        D3DXMATRIX rx, ry, rz, ypr;
        D3DXMatrixRotationX(&rx, pitch);
        D3DXMatrixRotationY(&ry, yaw);
        D3DXMatrixRotationZ(&rz, roll);
        D3DXMatrixRotationYawPitchRoll(&ypr, yaw, pitch, roll);
        // With row vectors the leftmost matrix acts first, so this reads as roll, then pitch, then
        // yaw, although the function takes yaw first.
        ExpectMatrix(ypr, rz * rx * ry);

        D3DXQUATERNION q, composed;
        D3DXQuaternionRotationYawPitchRoll(&q, yaw, pitch, roll);
        ExpectMatrix(FromQuaternion(q), ypr);
        const D3DXQUATERNION qx = AxisAngle({1, 0, 0}, pitch), qy = AxisAngle({0, 1, 0}, yaw);
        const D3DXQUATERNION qz = AxisAngle({0, 0, 1}, roll);
        // The quaternion product keeps the order of the matrix product above: the first operand is
        // the rotation applied first.
        D3DXQuaternionMultiply(&composed, &qz, &qx);
        D3DXQuaternionMultiply(&composed, &composed, &qy); // output aliases an input
        ExpectSameRotation(composed, q);
    }
}

TEST(D3DXMath, QuaternionMultiplyAppliesTheFirstThenTheSecond) {
    // Two quarter turns about different axes do not commute, so the order shows: yaw first sends
    // forward to +x, which the turn about x leaves there. The other way round, forward would go to
    // -y and stay.
    const D3DXQUATERNION q1 = AxisAngle({0, 1, 0}, kPi / 2), q2 = AxisAngle({1, 0, 0}, kPi / 2);
    D3DXQUATERNION product;
    D3DXQuaternionMultiply(&product, &q1, &q2);
    ExpectMatrix(FromQuaternion(product), FromQuaternion(q1) * FromQuaternion(q2));
    // Forward turned right by the yaw, then the turn about x leaves +x alone.
    ExpectVec(Transform({0, 0, 1}, FromQuaternion(product)), {1, 0, 0});
    ExpectSameRotation(q1 * q2, product);
    D3DXQUATERNION aliased = q2;
    // Here the output is the second operand, whereas the yaw, pitch and roll test reuses the
    // first; both must be read in full before the result is written.
    D3DXQuaternionMultiply(&aliased, &q1, &aliased);
    ExpectSameRotation(aliased, product);
}

TEST(D3DXMath, QuaternionFromMatrixRoundTripsInEveryBranch) {
    const struct {
        D3DXVECTOR3 axis;
        // The trace of a rotation is 1 + 2 cos(angle). At 0.8 it is about 2.39, while at 3.0 it is
        // about -0.98, which forces the extraction to work from the largest diagonal element
        // instead. At kPi, w is practically 0, so dividing by w would fail.
        float angle;
    } cases[] = {
        {{0, 1, 0}, 0.0f},         {{1, 2, 3}, 0.8f},    // positive trace
        {{1, 0.1f, 0}, 3.0f},      {{0.1f, 1, 0}, 3.0f}, // largest diagonal x, then y
        {{0, 0.1f, 1}, 3.1f},      {{1, 1, 1}, kPi},     // largest diagonal z; trace -1
        {{-1, 0.5f, 0.2f}, -2.9f},
    };
    for (const auto& c : cases) {
        const D3DXQUATERNION expected = AxisAngle(c.axis, c.angle);
        D3DXMATRIX m = FromQuaternion(expected);
        // Only the 3 x 3 block counts: a translation and a zero _44 change nothing.
        m._41 = 5, m._42 = -7, m._43 = 9, m._44 = 0;
        D3DXQUATERNION q;
        D3DXQuaternionRotationMatrix(&q, &m);
        // Extraction is free to return q or -q, so the comparison ignores the overall sign.
        ExpectSameRotation(q, expected);
    }
    // A degenerate block (all zero) gives a finite value, never NaN.
    D3DXMATRIX zero;
    D3DXQUATERNION q;
    D3DXQuaternionRotationMatrix(&q, &zero);
    EXPECT_TRUE(std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w));
}

TEST(D3DXMath, SlerpBlendsAlongTheShorterArc) {
    D3DXQUATERNION identity, out;
    D3DXQuaternionIdentity(&identity);
    const D3DXQUATERNION quarter = AxisAngle({0, 1, 0}, kPi / 2);
    const struct {
        D3DXQUATERNION target;
        // Two targets have a negative dot product with the identity and must be negated before
        // blending. A turn of 1.9 pi has the half angle 0.95 pi, whose cosine is about -0.99; the
        // short way is -0.1 pi, and half of that is the expected -0.05 pi. For the tiny angle the
        // usual formula divides by a sine close to zero.
        float t;
        D3DXQUATERNION expected;
    } cases[] = {
        {quarter, 0.0f, identity},
        {quarter, 1.0f, quarter},
        {quarter, 0.5f, AxisAngle({0, 1, 0}, kPi / 4)},
        {-quarter, 0.5f, AxisAngle({0, 1, 0}, kPi / 4)}, // same rotation, other sign
        {AxisAngle({0, 1, 0}, 1.9f * kPi), 0.5f, AxisAngle({0, 1, 0}, -0.05f * kPi)}, // the short way
        {AxisAngle({0, 1, 0}, 1e-4f), 0.5f, AxisAngle({0, 1, 0}, 5e-5f)},             // nearly equal: no NaN
    };
    for (const auto& c : cases) {
        D3DXQuaternionSlerp(&out, &identity, &c.target, c.t);
        ExpectSameRotation(out, c.expected);
        // The result must still have unit length; a plain blend of the components would shorten it
        // halfway along a wide arc.
        EXPECT_NEAR(D3DXQuaternionDot(&out, &out), 1.0f, 1e-4f);
    }
    D3DXQUATERNION aliased = identity;
    // The output is also the starting quaternion, so writing one component early would spoil the
    // rest of the blend.
    D3DXQuaternionSlerp(&aliased, &aliased, &quarter, 1.0f);
    ExpectSameRotation(aliased, quarter);

    D3DXQUATERNION scaled(0, 0, 3, 4), unit;
    D3DXQuaternionNormalize(&unit, &scaled);
    // The length is 5, so 3 and 4 become 0.6 and 0.8, compared exactly rather than within a
    // tolerance.
    EXPECT_EQ(unit, D3DXQUATERNION(0, 0, 0.6f, 0.8f));
    const D3DXQUATERNION zero;
    D3DXQuaternionNormalize(&unit, &zero);
    // A zero quaternion has no direction; it stays zero instead of becoming NaN through 0 / 0.
    EXPECT_EQ(unit, zero);
}

TEST(D3DXMath, MultiplyInverseAndTransposeFollowRowVectors) {
    D3DXMATRIX translate, scale, product;
    D3DXMatrixTranslation(&translate, 1, 2, 3);
    D3DXMatrixScaling(&scale, 2, 2, 2);
    D3DXMatrixMultiply(&product, &translate, &scale); // translate, then scale
    // The point (1, 0, 0) moves to (2, 2, 3) and is then doubled to (4, 4, 6). Scaling first would
    // give (3, 2, 3).
    ExpectVec(Transform({1, 0, 0}, product), {4, 4, 6});
    D3DXMATRIX aliasA = translate, aliasB = scale;
    D3DXMatrixMultiply(&aliasA, &aliasA, &scale);
    // The output is tried in the place of either operand, because a product written in place would
    // read elements it had already replaced.
    D3DXMatrixMultiply(&aliasB, &translate, &aliasB);
    EXPECT_EQ(aliasA, product);
    EXPECT_EQ(aliasB, product);

    D3DXMATRIX rotate, m, inverse;
    D3DXMatrixRotationYawPitchRoll(&rotate, 0.4f, -1.2f, 2.0f);
    D3DXMatrixScaling(&scale, 2, 3, 4);
    m = scale * rotate * translate;
    float det = 0;
    ASSERT_EQ(D3DXMatrixInverse(&inverse, &det, &m), &inverse);
    // Rotation and translation both have determinant 1, so just the scale counts: 2 * 3 * 4 = 24.
    EXPECT_NEAR(det, 24.0f, 1e-4f);
    ExpectMatrix(m * inverse, Identity());
    ExpectVec(Transform(Transform({3, -1, 2}, m), inverse), {3, -1, 2});

    D3DXMATRIX singular = scale, untouched = Identity();
    // Removing the z scale makes the determinant exactly 0. The function then returns null and
    // still reports the determinant, but leaves the output matrix as it was, so a caller can keep
    // a fallback in it.
    singular._33 = 0;
    EXPECT_EQ(D3DXMatrixInverse(&untouched, &det, &singular), nullptr);
    EXPECT_EQ(det, 0.0f);
    EXPECT_EQ(untouched, Identity());

    D3DXMATRIX t;
    D3DXMatrixTranspose(&t, &translate);
    // The translation row becomes the fourth column, so _41 moves to _14 and _43 to _34.
    EXPECT_EQ(t._14, 1.0f);
    EXPECT_EQ(t._34, 3.0f);
    EXPECT_EQ(t._41, 0.0f);
    // Transposing in place has to swap pairs; copying one half over the other would lose elements.
    // Doing it twice gives the start again.
    D3DXMatrixTranspose(&t, &t);
    EXPECT_EQ(t, translate);
}

TEST(D3DXMath, LookAtPutsTheEyeAtTheOriginLookingAlongZ) {
    D3DXMATRIX view;
    const D3DXVECTOR3 eye(0, 0, -5), at(0, 0, 0), up(0, 1, 0);
    D3DXMatrixLookAtLH(&view, &eye, &at, &up);
    // The fourth row holds the negated eye position measured along the camera axes, so an eye at z
    // = -5 gives +5.
    ExpectVec({view._41, view._42, view._43}, {0, 0, 5});
    ExpectMatrix(view, D3DXMATRIX(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 5, 1));

    // From the eye to the target is (-4, -2, 4), whose length is 6, so the expected depth is a
    // whole number even though the view is tilted.
    const D3DXVECTOR3 eye2(3, 4, 5), at2(-1, 2, 9);
    D3DXMatrixLookAtLH(&view, &eye2, &at2, &up);
    ExpectVec(Transform(eye2, view), {0, 0, 0});
    ExpectVec(Transform(at2, view), {0, 0, 6}, 1e-4f);            // |at - eye| = 6, straight ahead
    // The camera looks down with a forward y of -1/3, which leaves world up with a y share of
    // sqrt(8/9), about 0.943, in view space.
    EXPECT_GT(Transform(eye2 + up, view).y, 0.9f);                // world up stays up
    EXPECT_GT(Transform(eye2 + D3DXVECTOR3(1, 0, 1), view).x, 0); // +x +z is to the right here
}

TEST(D3DXMath, ProjectionsMapNearToZeroAndFarToOne) {
    D3DXMATRIX persp, ortho;
    // The field of view is the vertical one: a quarter turn gives a y scale of 1, and the aspect
    // of 2 halves the x scale. So (20, 0, 10) ends at 20 * 0.5 / 10 = 1. Depth is not linear: at z
    // = 10 it is already 100 / 99 * (1 - 1 / 10) = 0.90909.
    D3DXMatrixPerspectiveFovLH(&persp, kPi / 2, 2.0f, 1.0f, 100.0f);
    // The box is 200 wide, 100 high and runs from depth 1 to 11, so x = 100 and y = 50 reach 1. No
    // divide takes place, and depth grows evenly.
    D3DXMatrixOrthoLH(&ortho, 200.0f, 100.0f, 1.0f, 11.0f);
    const struct {
        const char* name;
        // The rows refer to the matrices above instead of copying them, so both must outlive the
        // table.
        const D3DXMATRIX& m;
        D3DXVECTOR3 view, clip;
    } cases[] = {
        {"perspective near", persp, {0, 0, 1}, {0, 0, 0}},
        {"perspective far", persp, {0, 0, 100}, {0, 0, 1}},
        {"perspective top edge of the view cone", persp, {0, 10, 10}, {0, 1, 0.90909f}},
        {"perspective right edge, aspect 2", persp, {20, 0, 10}, {1, 0, 0.90909f}},
        {"ortho near corner", ortho, {-100, -50, 1}, {-1, -1, 0}},
        {"ortho far corner", ortho, {100, 50, 11}, {1, 1, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectVec(Transform(c.view, c.m), c.clip, 1e-4f);
    }
    D3DXVECTOR4 homogeneous;
    const D3DXVECTOR3 point(0, 0, 50);
    // This variant stops before the divide by w that Transform includes, so the depth kept in w
    // can be seen.
    D3DXVec3Transform(&homogeneous, &point, &persp);
    EXPECT_FLOAT_EQ(homogeneous.w, 50.0f); // w carries the view depth
}

TEST(D3DXMath, TransformationComposesScaleRotationTranslation) {
    const D3DXVECTOR3 scaling(2, 3, 4), translation(5, -6, 7), rotCentre(1, 1, 0), scaleCentre(0, 2, 0);
    const D3DXQUATERNION rotation = AxisAngle({1, 2, -1}, 0.9f), scaleRotation = AxisAngle({0, 0, 1}, 0.5f);
    D3DXMATRIX s, r, t, out;
    D3DXMatrixScaling(&s, scaling.x, scaling.y, scaling.z);
    r = FromQuaternion(rotation);
    D3DXMatrixTranslation(&t, translation.x, translation.y, translation.z);

    // A null argument leaves its step out. The order is scale, rotate, translate, read from left
    // to right for row vectors.
    D3DXMatrixTransformation(&out, nullptr, nullptr, &scaling, nullptr, &rotation, &translation);
    ExpectMatrix(out, s * r * t);
    D3DXMatrixTransformation(&out, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    ExpectMatrix(out, Identity());

    // Centres: the scaling centre and the rotation centre stay where they are.
    D3DXMatrixTransformation(&out, &scaleCentre, &scaleRotation, &scaling, nullptr, nullptr, nullptr);
    ExpectVec(Transform(scaleCentre, out), scaleCentre);
    D3DXMatrixTransformation(&out, nullptr, nullptr, nullptr, &rotCentre, &rotation, &translation);
    // Translation comes after the rotation, so the centre ends up moved by exactly the translation
    // and is not turned with it.
    ExpectVec(Transform(rotCentre, out), rotCentre + translation);
    // The scaling axes follow the scaling rotation: scaling along its turned x axis.
    D3DXMatrixTransformation(&out, nullptr, &scaleRotation, &scaling, nullptr, nullptr, nullptr);
    const D3DXVECTOR3 turnedX = Transform({1, 0, 0}, FromQuaternion(scaleRotation));
    // The turned x axis takes the factor 2 meant for x. Ignoring the scaling rotation would mix in
    // the y factor 3 and bend the vector away from its direction.
    ExpectVec(Transform(turnedX, out), turnedX * 2.0f);
}

// Scale and rotation about the origin give the bits of the same product with explicit
// zero centres, signed zeros, infinities and NaNs included.
TEST(D3DXMath, TransformationAboutTheOriginKeepsTheBitsOfTheCentredProduct) {
    constexpr float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        D3DXVECTOR3 scaling;
        D3DXQUATERNION rotation;
        D3DXVECTOR3 translation;
    } cases[] = {
        {{2, 0.5f, 3}, AxisAngle({1, 2, -1}, 0.9f), {5, -6, 7}},
        {{-1, -1, -1}, {0, 0, 0, 1}, {-0.0f, 0, -0.0f}}, // -1 * 0 products and -0 moves
        {{-0.0f, 1, -2}, {-0.5f, 0.5f, -0.5f, 0.5f}, {1, 2, 3}},
        {{1, 1, 1}, {0, 0, 0, 0}, {inf, -inf, nan}},
        {{inf, 1, 1}, {0, 0, 0, 1}, {0, 0, 0}},    // 0 * inf elsewhere in the product
        {{1, 3e38f, 1}, {2, 0, 0, 0}, {0, 0, 0}},  // finite inputs, an overflowing element
        {{1, 1, 1}, {nan, 0, 0, 1}, {0, 0, 0}},
    };
    const D3DXVECTOR3 origin(0, 0, 0);
    for (const auto& c : cases) {
        // The plain matrix is built with null centres and the centred one with pointers to a zero
        // vector. A shortcut that skips the centre steps is valid only while both give the same
        // bits.
        D3DXMATRIX plain, centred;
        D3DXMatrixTransformation(&plain, nullptr, nullptr, &c.scaling, nullptr, &c.rotation, &c.translation);
        D3DXMatrixTransformation(&centred, &origin, nullptr, &c.scaling, &origin, &c.rotation, &c.translation);
        // Compares bit patterns because float comparison hides what matters here: -0 equals 0, and
        // NaN does not equal itself.
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j)
                EXPECT_EQ(std::bit_cast<std::uint32_t>(plain.m[i][j]), std::bit_cast<std::uint32_t>(centred.m[i][j]))
                    << "scale " << c.scaling.x << " " << c.scaling.y << " " << c.scaling.z << ", element " << i << j;
    }
}

TEST(D3DXMath, PlanesAndReflection) {
    const D3DXVECTOR3 p0(10, 3, -4), p1 = p0 + D3DXVECTOR3(64, 0, 0), p2 = p0 + D3DXVECTOR3(0, 0, 64);
    D3DXPLANE water;
    // The normal comes from the cross product of p1 - p0 and p2 - p0, here (0, -4096, 0), which
    // normalises to (0, -1, 0). Then d is minus the dot product of the normal and p0, giving 3.
    // Swapping two points would flip the plane.
    D3DXPlaneFromPoints(&water, &p0, &p1, &p2);
    EXPECT_EQ(water, D3DXPLANE(0, -1, 0, 3)); // the horizontal plane y = p0.y
    const D3DXVECTOR3 above(0, 5, 0);
    // The result is -5 + 3 = -2: the normal points down, so a point above the water is on the
    // negative side.
    EXPECT_FLOAT_EQ(D3DXPlaneDotCoord(&water, &above), -2.0f);

    D3DXMATRIX mirror;
    const D3DXPLANE unnormalised(0, 2, 0, -4); // y = 2
    // The plane passed in has a normal of length 2, so reflecting must normalise it first.
    // Mirroring in y = 2 takes 5 to 2 * 2 - 5 = -1.
    D3DXMatrixReflect(&mirror, &unnormalised);
    ExpectVec(Transform({1, 5, 1}, mirror), {1, -1, 1});
    D3DXMatrixReflect(&mirror, &water);
    // In y = 3, a height of 10 goes to 2 * 3 - 10 = -4. Which way the normal points makes no
    // difference to a mirror.
    ExpectVec(Transform({7, 10, 2}, mirror), {7, -4, 2});

    D3DXPLANE normalised;
    D3DXPlaneNormalize(&normalised, &unnormalised);
    // The distance is divided along with the normal, so -4 becomes -2 and the plane stays in
    // place.
    EXPECT_EQ(normalised, D3DXPLANE(0, 1, 0, -2));
}

TEST(D3DXMath, VectorHelpers) {
    // Starts from values no check expects, so a function that wrote nothing would be noticed.
    D3DXVECTOR3 out(9, 9, 9);
    const D3DXVECTOR3 zero;
    D3DXVec3Normalize(&out, &zero);
    EXPECT_EQ(out, zero); // never NaN
    const D3DXVECTOR3 v(3, 0, 4);
    D3DXVec3Normalize(&out, &v);
    ExpectVec(out, {0.6f, 0, 0.8f});
    EXPECT_FLOAT_EQ(D3DXVec3Length(&v), 5.0f);

    const D3DXVECTOR3 x(1, 0, 0), y(0, 1, 0);
    D3DXVec3Cross(&out, &x, &y);
    // With x cross y equal to z, the formula is the usual one; left-handedness lies in how the
    // axes are laid out.
    EXPECT_EQ(out, D3DXVECTOR3(0, 0, 1));
    D3DXVECTOR3 from(1, 2, 3), to(3, 2, -1);
    D3DXVec3Lerp(&out, &from, &to, 0.25f);
    // A quarter of the way: 1 + 0.25 * 2 = 1.5 and 3 - 0.25 * 4 = 2.
    ExpectVec(out, {1.5f, 2, 2});

    D3DXMATRIX m;
    D3DXMatrixRotationZ(&m, kPi / 2);
    // Gives the rotation a translation, so that transforming a direction and transforming a point
    // no longer agree.
    m._41 = 10, m._42 = 20, m._43 = 30;
    D3DXVec3TransformNormal(&out, &x, &m);
    ExpectVec(out, {0, 1, 0}); // no translation
    // With w = 0 the fourth row is multiplied by zero, so the vector turns to +y and does not
    // move.
    D3DXVECTOR4 v4(1, 0, 0, 0), r4;
    D3DXVec4Transform(&r4, &v4, &m);
    EXPECT_NEAR(r4.y, 1.0f, kEps);
    EXPECT_EQ(r4.w, 0.0f);
    // With w = 1 the same vector is a point: it turns to (0, 1, 0) and moves to (10, 21, 30).
    v4.w = 1;
    D3DXVec4Transform(&v4, &v4, &m); // aliased
    EXPECT_NEAR(v4.x, 10.0f, kEps);
    EXPECT_NEAR(v4.y, 21.0f, kEps);
    EXPECT_EQ(v4.w, 1.0f);
}

TEST(D3DXMath, OperatorsAndColours) {
    D3DXVECTOR3 v(1, 2, 3);
    v += D3DXVECTOR3(1, 1, 1);
    v *= 2;
    EXPECT_EQ(v, D3DXVECTOR3(4, 6, 8));
    // Also shows that the binary operators leave v alone: the next check still starts from (4, 6,
    // 8).
    EXPECT_EQ(0.5f * v - D3DXVECTOR3(1, 1, 1), D3DXVECTOR3(1, 2, 3));
    EXPECT_EQ(v / 2, D3DXVECTOR3(2, 3, 4));
    EXPECT_EQ(-D3DXVECTOR2(1, -2), D3DXVECTOR2(-1, 2));
    EXPECT_EQ(D3DXVECTOR4(v, 1).w, 1.0f);
    // The vector converts to a pointer to its first component, so it can be handed to code that
    // takes float arrays.
    const float* raw = v;
    EXPECT_EQ(raw[2], 8.0f);

    D3DXMATRIX m;
    EXPECT_EQ(m, D3DXMATRIX(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0)); // default is zero
    D3DXMatrixTranslation(&m, 1, 2, 3);
    // Indices are zero-based, row first, so (3, 1) is the element named _42, the y translation.
    EXPECT_EQ(m(3, 1), 2.0f);
    EXPECT_EQ(m * Identity(), m);
    EXPECT_EQ((m + m)(3, 2), 6.0f);

    const D3DXCOLOR c(0xFF804020u);
    EXPECT_FLOAT_EQ(c.a, 1.0f);
    EXPECT_FLOAT_EQ(c.r, 128 / 255.0f);
    EXPECT_EQ(static_cast<DWORD>(c), 0xFF804020u);
    // 2.0 is held at 255 and -1.0 at 0, while 0.5 * 255 = 127.5 rounds up to 0x80.
    EXPECT_EQ(static_cast<DWORD>(D3DXCOLOR(2.0f, -1.0f, 0.5f, 1.0f)), 0xFFFF0080u); // clamped, rounded
    const D3DCOLORVALUE value = D3DXCOLOR(0.1f, 0.2f, 0.3f, 0.4f);
    EXPECT_FLOAT_EQ(value.b, 0.3f);
}

// A colour channel of any float packs into its byte: held at 0 and 255, NaN as 0.
TEST(D3DXMath, ColourChannelsOfAnyFloatPack) {
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    struct {
        // Converting a float to an integer type that cannot hold it is undefined in C++, so
        // infinities and 3e9 have to be limited while still floats. NaN fails ordinary comparisons
        // and needs a test order that ends in 0.
        float value;
        DWORD byte;
    } cases[] = {{nan, 0x00}, {-nan, 0x00}, {inf, 0xFF}, {-inf, 0x00}, {3e9f, 0xFF}, {-3e9f, 0x00}, {0.5f, 0x80}};
    for (const auto& c : cases) {
        // The value is tried in red and in alpha, with the other channels at 0, so a byte spilling
        // into its neighbour would show as well.
        EXPECT_EQ(static_cast<DWORD>(D3DXCOLOR(c.value, 0.0f, 0.0f, 0.0f)), c.byte << 16) << c.value;
        EXPECT_EQ(static_cast<DWORD>(D3DXCOLOR(0.0f, 0.0f, 0.0f, c.value)), c.byte << 24) << c.value;
    }
}

// The exact results of the hot operations on a few inputs: a faster implementation must
// give the same bits (saved games and replays compare positions exactly).
TEST(D3DXMath, HotOperationsKeepTheirExactResults) {
    D3DXMATRIX m, n;
    D3DXMatrixRotationYawPitchRoll(&m, 0.7f, -1.3f, 2.1f);
    m._41 = 3.5f, m._42 = -2.25f, m._43 = 10.0f;
    // For the first point the divisor is 1 + 0.015 + 0.04 + 0.0075 = 1.0625, so the divide by w
    // takes part in the recorded results.
    m._14 = 0.01f, m._24 = -0.02f, m._34 = 0.03f; // a projective column, so w is not 1
    D3DXMatrixRotationYawPitchRoll(&n, -0.4f, 0.9f, 0.3f);
    n._41 = -1.0f, n._42 = 2.0f, n._43 = 0.5f;

    // Hexadecimal float literals state the exact bits, with no decimal rounding in between.
    const D3DXVECTOR3 points[][2] = {
        {{1.5f, -2.0f, 0.25f}, {0x1.57cd5ap+1f, -0x1.4f8c7p+0f, 0x1.d1869p+2f}},
        {{-100.0f, 37.0f, 12.5f}, {-0x1.d1d856p+7f, 0x1.90f11ap+5f, -0x1.ab5a54p+7f}},
        {{0.001f, 0.0f, -5.0f}, {0x1.8d29aep+1f, -0x1.0a11d8p+3f, 0x1.51f168p+3f}},
    };
    for (const auto& [in, expected] : points) {
        const D3DXVECTOR3 out = Transform(in, m);
        // Compared for equality, not closeness: reordering the additions or fusing a multiply with
        // an add may change the last bit and would fail here.
        EXPECT_EQ(out.x, expected.x);
        EXPECT_EQ(out.y, expected.y);
        EXPECT_EQ(out.z, expected.z);
    }

    D3DXMATRIX product;
    D3DXMatrixMultiply(&product, &m, &n);
    // The fourth column equals that of m, 0.01, -0.02, 0.03 and 1, because n has 0, 0, 0, 1 in its
    // own fourth column.
    const float expectedProduct[4][4] = {
        {-0x1.960658p-1f, 0x1.d9be98p-3f, -0x1.28f618p-1f, 0x1.47ae14p-7f},
        {-0x1.9c25b2p-2f, -0x1.d268dcp-1f, 0x1.ed514ap-3f, -0x1.47ae14p-6f},
        {-0x1.f22bfap-2f, 0x1.01d794p-1f, 0x1.928fdcp-1f, 0x1.eb851ep-6f},
        {0x1.392dfp-1f, -0x1.a1b1d8p+2f, 0x1.bed652p+2f, 0x1p+0f},
    };
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) EXPECT_EQ(product.m[i][j], expectedProduct[i][j]) << "element " << i << j;

    D3DXQUATERNION a, b, q;
    D3DXQuaternionRotationYawPitchRoll(&a, 0.7f, -1.3f, 2.1f);
    D3DXQuaternionRotationYawPitchRoll(&b, -0.4f, 0.9f, 0.3f);
    // The inputs use the same angles as m and n, and the uneven t of 0.3 gives the two ends
    // different weights, so mixing them up changes the result.
    D3DXQuaternionSlerp(&q, &a, &b, 0.3f);
    EXPECT_EQ(q.x, 0x1.009bcep-3f);
    EXPECT_EQ(q.y, 0x1.ba1156p-2f);
    EXPECT_EQ(q.z, 0x1.73d3aep-1f);
    EXPECT_EQ(q.w, 0x1.0a4d9p-1f);
}
