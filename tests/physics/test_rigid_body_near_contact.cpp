// A point is near a reported contact when it lies closer than 1.5 units. The check compares
// squared lengths; it must answer as the root of the squared length does, to the last bit
// around the boundary, and the hints of where to look first must change no answer.
#include <algorithm>
#include <cmath>
#include <random>

#include <gtest/gtest.h>

#include "physics/RigidBodyBoxes.h"
#include "physics/RigidBodyPhysics.h"

namespace {

bool NearByRoot(const double contact[3], const double point[3]) {
    const double d[3] = {contact[0] - point[0], contact[1] - point[1], contact[2] - point[2]};
    return std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]) < 1.5;
}

} // namespace

TEST(NearContact, AnswersAsTheRootOfTheSquaredLengthAroundTheBoundary) {
    strRigidBodyContactReport report{};
    report.Add();
    const double* contact = report.Contacts[0].p;
    // Along an axis: every double from a few ulps inside 1.5 to a few outside.
    int near = 0, far = 0;
    double x = 1.5;
    for (int i = 0; i < 8; ++i) x = std::nextafter(x, 0.0);
    for (int i = 0; i < 16; ++i, x = std::nextafter(x, 2.0)) {
        const double point[3] = {x, 0, 0};
        const bool expected = NearByRoot(contact, point);
        EXPECT_EQ(ERigidBodyPhysics::IsNearContact(true, &report, point), expected) << x;
        (expected ? near : far) += 1;
    }
    EXPECT_EQ(near, 8);
    EXPECT_EQ(far, 8);

    // Random directions at lengths within a few ulps of 1.5, from a contact off the origin.
    report.Contacts[0].p[0] = 100.25;
    report.Contacts[0].p[2] = -37.5;
    std::mt19937_64 random(15);
    std::normal_distribution<double> axis;
    std::uniform_int_distribution<int> ulps(-4, 4);
    for (int i = 0; i < 20000; ++i) {
        const double d[3] = {axis(random), axis(random), axis(random)};
        double scale = 1.5 / std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        for (int k = ulps(random); k != 0; k += k < 0 ? 1 : -1) scale = std::nextafter(scale, k < 0 ? 0.0 : 10.0);
        double point[3];
        for (int k = 0; k < 3; ++k) point[k] = contact[k] + d[k] * scale;
        ASSERT_EQ(ERigidBodyPhysics::IsNearContact(true, &report, point), NearByRoot(contact, point)) << i;
    }
    EXPECT_FALSE(ERigidBodyPhysics::IsNearContact(false, &report, contact)) << "switched off";
}

// Whichever place the one near contact takes among far ones, in a report of any length, the
// point is near; with that contact moved away, it is not.
TEST(NearContact, FindsTheNearContactAtEveryPlaceOfTheReport) {
    const double point[3] = {10, 20, 30};
    for (DWORD count = 1; count <= 5; ++count) {
        for (DWORD nearAt = 0; nearAt < count; ++nearAt) {
            strRigidBodyContactReport report{};
            for (DWORD i = 0; i < count; ++i) {
                double* p = report.Add()->p;
                p[0] = point[0] + (i == nearAt ? 1.0 : 1.5);
                p[1] = point[1] + (i == nearAt ? 1.0 : 0.0);
                p[2] = point[2];
            }
            EXPECT_TRUE(ERigidBodyPhysics::IsNearContact(true, &report, point)) << count << " " << nearAt;
            report.Contacts[nearAt].p[2] += 1.0;
            EXPECT_FALSE(ERigidBodyPhysics::IsNearContact(true, &report, point)) << count << " " << nearAt;
        }
    }
}

// The hints change only where the test looks first: crossings of a few world edges with
// a few body edges' fans, near and far, many a few ulps either side of 1.5 from a contact,
// with contacts added and noted for a crossing now and then, in reports emptied and filled
// again (the hints left from before): every answer is the whole report's.
TEST(NearContact, HintsAnswerAsTheWholeReport) {
    static strRigidBodyContactReport report{};
    static NearContactHints hints;
    std::mt19937_64 random(21);
    std::uniform_real_distribution<double> coordinate(-4.0, 4.0);
    std::normal_distribution<double> axis;
    std::uniform_int_distribution<int> ulps(-3, 3);
    std::uniform_int_distribution<DWORD> worldEdges(0, 11), bodyEdges(0, 5);
    int near = 0, far = 0;
    for (int round = 0; round < 20000; ++round) {
        if (round % 64 == 0) report.iNumContacts = 0;
        double point[3] = {coordinate(random), coordinate(random), coordinate(random)};
        if (report.iNumContacts != 0 && random() % 2 == 0) {
            const double* contact = report.Contacts[random() % report.iNumContacts].p;
            const double d[3] = {axis(random), axis(random), axis(random)};
            double scale = 1.5 / std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
            for (int k = ulps(random); k != 0; k += k < 0 ? 1 : -1) scale = std::nextafter(scale, k < 0 ? 0.0 : 10.0);
            for (int k = 0; k < 3; ++k) point[k] = contact[k] + d[k] * scale;
        }
        const DWORD worldEdge = worldEdges(random), fan = bodyEdges(random);
        const bool expected = ERigidBodyPhysics::IsNearContact(true, &report, point);
        ASSERT_EQ(hints.IsNear(report, worldEdge, fan, point), expected) << round;
        (expected ? near : far) += 1;
        if (!expected && random() % 3 == 0) {
            double* p = report.Add()->p;
            std::copy(point, point + 3, p);
            hints.Note(worldEdge, fan, report.iNumContacts - 1);
        }
    }
    EXPECT_GT(near, 5000);
    EXPECT_GT(far, 5000);
}
