// ERotation: quaternion, matrix and axes kept in step; the saved 116-byte layout.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>

#include "app/Rotation.h"
#include "app/SaveStream.h"
#include "support/MathExpect.h"
#include "support/TempTree.h"

namespace {

using qvtest::ExpectMatrix;
using qvtest::ExpectVec;
using qvtest::kEps;
using qvtest::kPi;

// With row vectors, rows 0, 1 and 2 of a rotation matrix are where it sends x, y and z, so they
// should equal the right, up and forward axes. The fourth column is dropped.
D3DXVECTOR3 Row(const D3DXMATRIX& m, int row) {
    return {m.m[row][0], m.m[row][1], m.m[row][2]};
}

bool Finite(const D3DXQUATERNION& q) {
    return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w);
}

// The invariant after every operation that updates from the quaternion.
void ExpectInStep(const ERotation& r) {
    // Unit length comes first because D3DXMatrixRotationQuaternion assumes it; a longer or shorter
    // quaternion would give a matrix that is no pure rotation.
    EXPECT_NEAR(D3DXQuaternionDot(&r.qRotation, &r.qRotation), 1.0f, 1e-4f);
    D3DXMATRIX fromQuaternion;
    D3DXMatrixRotationQuaternion(&fromQuaternion, &r.qRotation);
    ExpectMatrix(r.mRotation, fromQuaternion);
    ExpectVec(r.vRight, Row(r.mRotation, 0));
    ExpectVec(r.vUp, Row(r.mRotation, 1));
    ExpectVec(r.vForward, Row(r.mRotation, 2));
}

} // namespace

// 16 bytes of quaternion, 64 of matrix and three axes of 12 make 116, which leaves no room for
// padding. That is why the memcmp checks below can compare whole values.
static_assert(sizeof(ERotation) == 116);
static_assert(sizeof(D3DXVECTOR3) == 12 && sizeof(D3DXMATRIX) == 64 && sizeof(D3DXQUATERNION) == 16);

TEST(ERotation, DefaultIsTheIdentityAndSavesWhole) {
    const ERotation r;
    ExpectVec(r.vForward, {0, 0, 1});
    ExpectVec(r.vRight, {1, 0, 0});
    ExpectVec(r.vUp, {0, 1, 0});
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    EXPECT_EQ(r.mRotation, identity);

    // Through the save primitives: twelve zero bytes and the float 1.0 first, then a
    // turned value read back exactly as written.
    qvtest::TempTree tree;
    // Three unrelated angles leave few zeros or repeated values, so a swapped or missing field
    // would show in the byte comparison.
    const ERotation turned(0.3f, -1.1f, 2.0f);
    FILE* f = qvplat::FileOpen("rotation.bin", "wb");
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(WriteTransform(f, &r));
    EXPECT_TRUE(WriteTransform(f, &turned));
    fclose(f);
    // The file is read only after fclose, since buffered bytes may not have reached it before.
    const std::string bytes = tree.Read("rotation.bin");
    ASSERT_EQ(bytes.size(), 2 * sizeof(ERotation));
    // These are the quaternion's x, y, z and w. The explicit length 4 is needed because the
    // literal starts with zero bytes, where a plain C string would end.
    EXPECT_EQ(bytes.substr(0, 16), std::string(12, '\0') + std::string("\x00\x00\x80\x3F", 4));

    // Both elements start as the identity, so back[1] can match the turned value only if the
    // second read filled it.
    ERotation back[2];
    f = qvplat::FileOpen("rotation.bin", "rb");
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(ReadTransform(f, &back[0]) && ReadTransform(f, &back[1]));
    fclose(f);
    EXPECT_EQ(std::memcmp(&back[1], &turned, sizeof turned), 0);
}

// Each case starts from a fresh identity, applies one lambda and compares the three axes; the flag
// then picks the matrix check that fits the kind of operation.
TEST(ERotation, EveryOperationLeavesTheExpectedAxes) {
    const D3DXVECTOR3 X(1, 0, 0), Y(0, 1, 0), Z(0, 0, 1);
    const float h = std::sqrt(0.5f);
    struct Case {
        const char* name;
        std::function<void(ERotation&)> apply;
        D3DXVECTOR3 forward, right, up;
        bool fromQuaternion; // false: one of the direction setters
    };
    const Case cases[] = {
        {"direction +x",
         [](ERotation& r) {
             // Right is world up cross forward: (0,1,0) x (1,0,0) = (0,0,-1), hence -Z. Up is
             // forward cross right and stays +y.
             D3DXVECTOR3 d(1, 0, 0);
             r.SetFromDirection(&d);
         },
         X, -Z, Y, false},
        {"direction of length 5",
         [](ERotation& r) {
             // Dividing by the length 5 gives forward (0.6, 0, 0.8); crossing world up with it
             // gives right (0.8, 0, -0.6).
             D3DXVECTOR3 d(3, 0, 4);
             r.SetFromDirection(&d);
         },
         {0.6f, 0, 0.8f},
         {0.8f, 0, -0.6f},
         Y,
         false},
        {"direction tilted up",
         [](ERotation& r) {
             // Forward becomes (0, h, h). World up cross forward is (h, 0, 0), which has to be
             // normalised again to reach X; forward cross right then gives up (0, h, -h).
             D3DXVECTOR3 d(0, 1, 1);
             r.SetFromDirection(&d);
         },
         {0, h, h},
         X,
         {0, h, -h},
         false},
        {"direction with an up that is not perpendicular",
         [](ERotation& r) {
             // Up cross the normalised forward is (1, -1, 0), scaled to (h, -h, 0). Forward cross
             // right then gives (h, h, 0), so the length of the given up does not carry over.
             D3DXVECTOR3 d(0, 0, 2), up(1, 1, 0);
             r.SetFromDirectionAndUp(&d, &up);
         },
         Z,
         {h, -h, 0},
         {h, h, 0},
         false},
        {"constructed from a direction",
         [](ERotation& r) {
             D3DXVECTOR3 d(-2, 0, 0);
             r = ERotation(&d);
         },
         -X, Z, Y, false},
        {"turn about world up by pi/2",
         [](ERotation& r) {
             D3DXVECTOR3 axis(0, 1, 0);
             r.RotateAxisAngle(&axis, kPi / 2);
         },
         X, -Z, Y, true},
        {"turns follow one another in world space",
         [](ERotation& r) {
             D3DXVECTOR3 up(0, 1, 0), worldX(1, 0, 0);
             r.RotateAxisAngle(&up, kPi / 2);     // forward +x
             // Turning about the rotation's own x axis instead would carry forward to -y, so this
             // case tells the two orders apart.
             r.RotateAxisAngle(&worldX, kPi / 2); // about world x: forward stays, up turns to +z
         },
         X, Y, Z, true},
        {"yaw pi/2", [](ERotation& r) { r.SetYawPitchRoll(kPi / 2, 0, 0); }, X, -Z, Y, true},
        {"constructed from yaw, pitch and roll", [](ERotation& r) { r = ERotation(0, kPi / 2, 0); }, -Y, X, Z,
         true},
        {"set a quaternion",
         [](ERotation& r) {
             D3DXQUATERNION q;
             D3DXVECTOR3 axis(0, 0, 1);
             D3DXQuaternionRotationAxis(&q, &axis, kPi / 2);
             r.Set(&q);
         },
         Z, Y, -X, true},
        {"multiply: this rotation, then q",
         [](ERotation& r) {
             D3DXQUATERNION q;
             D3DXVECTOR3 axis(1, 0, 0);
             D3DXQuaternionRotationAxis(&q, &axis, kPi / 2);
             // The same two quarter turns as in the world-space case, and the same axes expected.
             // Multiplying in the other order would leave forward at -y.
             r.SetYawPitchRoll(kPi / 2, 0, 0);
             r.Multiply(&q);
         },
         X, Y, Z, true},
        {"slerp half-way to another orientation",
         [](ERotation& r) {
             // Half of a quarter yaw is pi/4, so forward lies midway between +z and +x at (h, 0,
             // h).
             const ERotation target(kPi / 2, 0, 0);
             r.Slerp(&target, 0.5f);
         },
         {h, 0, h},
         {h, 0, -h},
         Y,
         true},
        {"null arguments change nothing",
         [](ERotation& r) {
             r.Set(nullptr);
             r.Multiply(nullptr);
             r.RotateAxisAngle(nullptr, 1.0f);
             // The casts choose between the quaternion and the ERotation overload; a bare nullptr
             // would fit both.
             r.Slerp(static_cast<const D3DXQUATERNION*>(nullptr), 0.5f);
             r.Slerp(static_cast<const ERotation*>(nullptr), 0.5f);
             // A real direction next to the null one, so a call that applied just half of its
             // arguments would move the axes off the identity.
             const D3DXVECTOR3 direction(1, 0, 0);
             r.SetFromDirection(nullptr);
             r.SetFromDirectionAndUp(&direction, nullptr);
             r.SetFromDirectionAndUp(nullptr, &direction);
         },
         Z, X, Y, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ERotation r;
        c.apply(r);
        ExpectVec(r.vForward, c.forward);
        ExpectVec(r.vRight, c.right);
        ExpectVec(r.vUp, c.up);
        if (c.fromQuaternion) {
            ExpectInStep(r);
            continue;
        }
        // Direction setters: rows right, up, forward, everything else zero (_44 too),
        // and the quaternion describes the same frame.
        ExpectMatrix(r.mRotation, D3DXMATRIX(c.right.x, c.right.y, c.right.z, 0, c.up.x, c.up.y, c.up.z, 0,
                                             c.forward.x, c.forward.y, c.forward.z, 0, 0, 0, 0, 0));
        // UpdateAxes rebuilds the matrix and axes from qRotation, so axes that survive it prove
        // the setter's quaternion right. _44 going from 0 to 1 shows the matrix was really
        // rebuilt.
        r.UpdateAxes();
        ExpectVec(r.vForward, c.forward);
        ExpectVec(r.vRight, c.right);
        ExpectVec(r.vUp, c.up);
        EXPECT_EQ(r.mRotation._44, 1.0f);
    }
}

// A direction along the world up has no right axis. The axes stay as computed (right
// and up zero) but the quaternion is a finite unit one that still looks along the
// direction; a zero direction gives no rotation.
TEST(ERotation, DegenerateDirectionsGiveASoundQuaternion) {
    const struct {
        D3DXVECTOR3 direction, lookAlong;
    } cases[] = {
        {{0, 1, 0}, {0, 1, 0}},
        {{0, -3, 0}, {0, -1, 0}},
        {{0, 0, 0}, {0, 0, 1}},
    };
    for (const auto& c : cases) {
        ERotation r;
        r.SetFromDirection(&c.direction);
        // Crossing parallel vectors gives exactly zero, so equality is tested without a tolerance.
        EXPECT_EQ(r.vRight, D3DXVECTOR3());
        EXPECT_EQ(r.vUp, D3DXVECTOR3());
        ASSERT_TRUE(Finite(r.qRotation));
        EXPECT_NEAR(D3DXQuaternionDot(&r.qRotation, &r.qRotation), 1.0f, kEps);
        // The rebuild replaces the zero right and up with real axes; until then the value is not
        // in step with its quaternion.
        r.UpdateAxes();
        ExpectVec(r.vForward, c.lookAlong);
        ExpectInStep(r);
    }
}

TEST(ERotation, YawPitchRollComeBackFromTheMatrix) {
    ERotation r(kPi / 2, 0, 0);
    // The outputs come in the order pitch, yaw, roll, while the constructor takes yaw first.
    // Starting at -1 makes an output that was not written fail its check.
    float pitch = -1, yaw = -1, roll = -1;
    r.GetYawPitchRoll(&pitch, &yaw, &roll);
    EXPECT_NEAR(pitch, 0, kEps);
    EXPECT_NEAR(yaw, kPi / 2, kEps);
    EXPECT_NEAR(roll, 0, kEps);

    r.SetYawPitchRoll(-kPi / 2, 0, 0);
    r.GetYawPitchRoll(&pitch, &yaw, &roll);
    EXPECT_NEAR(yaw, 3 * kPi / 2, kEps); // never negative

    // One null output is enough to leave the first one unwritten.
    float untouched = 42;
    r.GetYawPitchRoll(&untouched, nullptr, &roll);
    EXPECT_EQ(untouched, 42);

    // Any orientation: its angles, set again as yaw b, pitch a, roll c, give it back.
    for (float y = -3.0f; y <= 3.0f; y += 0.75f)
        for (float p = -1.5f; p <= 1.5f; p += 0.5f)
            for (float z = -3.0f; z <= 3.0f; z += 1.0f) {
                // The steps give 9 x 7 x 7 = 441 orientations. Pitch stops at 1.5, short of pi/2,
                // where yaw and roll would turn about the same axis.
                const ERotation original(y, p, z);
                original.GetYawPitchRoll(&pitch, &yaw, &roll);
                for (float angle : {pitch, yaw, roll}) {
                    EXPECT_GE(angle, 0.0f);
                    EXPECT_LT(angle, 2 * kPi);
                }
                const ERotation again(yaw, pitch, roll);
                // Matrices are compared because the angles need not match: a yaw of -3 can come
                // back as about 3.28.
                ExpectMatrix(again.mRotation, original.mRotation, 2e-4f);
            }
}

// Set makes the whole value from the quaternion alone, as UpdateAxes does: the same bits
// whatever the value held and whatever was set before, the direction setters' matrix included.
TEST(ERotation, SetGivesTheSameWholeValueWhateverCameBefore) {
    // The reference value: a fresh identity given the raw quaternion and then updated, with no
    // call to Set.
    auto made = [](const D3DXQUATERNION& q) {
        ERotation r;
        r.qRotation = q;
        r.UpdateAxes();
        return r;
    };
    const D3DXVECTOR3 direction(0.3f, -0.2f, 1.0f), axis(1, 2, -0.5f);
    const ERotation pointed(&direction); // a matrix of rows and zeros, not the quaternion's
    D3DXQUATERNION q0, q1;
    D3DXQuaternionRotationAxis(&q0, &axis, 0.8f);
    D3DXQuaternionRotationAxis(&q1, &axis, -2.5f);
    ERotation running(0.1f, 0.2f, 0.3f);
    // The list repeats q1 back to back and returns to q0 at the end, so an update that was skipped
    // or that leaned on the previous value would show.
    for (const D3DXQUATERNION& q : {q0, pointed.qRotation, q1, q1, pointed.qRotation, q0}) {
        const ERotation expected = made(q);
        // This copy starts over from the direction setter's matrix each time, while running
        // carries its state from one quaternion to the next.
        ERotation fromPointed = pointed;
        fromPointed.Set(&q);
        running.Set(&q);
        EXPECT_EQ(std::memcmp(&fromPointed, &expected, sizeof expected), 0);
        EXPECT_EQ(std::memcmp(&running, &expected, sizeof expected), 0);
    }
    ERotation again = pointed;
    // The argument points into the object being overwritten, so Set must not lose the quaternion
    // while it writes the other fields.
    again.Set(&again.qRotation); // its own quaternion
    const ERotation expected = made(pointed.qRotation);
    EXPECT_EQ(std::memcmp(&again, &expected, sizeof expected), 0);
}
