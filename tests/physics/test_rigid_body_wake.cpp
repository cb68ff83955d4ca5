// An impulse wakes the pushed body's neighbours: a chain of at most five bodies, each
// reached from one already in it across a box gap below 6, over every entry of the
// chain's touch lists however long they are.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "RigidBodyFixture.h"
#include "physics/CollisionMgr.h"

using namespace qvtest;

namespace {

class WakeChainTest : public RigidBodyTest {
protected:
    // A row of crates (side 32) along x, high above anything else, the given gaps apart.
    static std::vector<ERigidBodyPhysics*> Row(const std::vector<float>& gaps) {
        std::vector<ERigidBodyPhysics*> row;
        float x = 0.0f;
        row.push_back(Crate(D3DXVECTOR3(x, 500, 0), "row0"));
        for (float gap : gaps) {
            x += 32.0f + gap;
            row.push_back(Crate(D3DXVECTOR3(x, 500, 0), ("row" + std::to_string(row.size())).c_str()));
        }
        return row;
    }
    static std::string Awake(const std::vector<ERigidBodyPhysics*>& row) {
        std::string flags;
        for (const ERigidBodyPhysics* body : row) flags += body->m_bActive ? '1' : '0';
        return flags;
    }
};

TEST_F(WakeChainTest, ChainOfFiveBodiesAcrossGapsBelowSix) {
    struct Case {
        const char* what;
        std::vector<float> gaps;
        const char* awake;
    } cases[] = {
        {"seven in a row: the pushed one and four more", {4, 4, 4, 4, 4, 4}, "1111100"},
        {"a gap of 5.9 is crossed, 6.1 is not", {5.9f, 6.1f}, "110"},
        {"a wide gap ends the chain", {2, 30, 2}, "1100"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<ERigidBodyPhysics*> row = Row(c.gaps);
        ASSERT_EQ(Awake(row), std::string(row.size(), '0'));
        Wake(row[0]);
        EXPECT_EQ(Awake(row), c.awake);
        for (ERigidBodyPhysics* body : row) {
            HOBJECT h = body->m_hObject;
            Sim().RemovePhysics(h->pRigidBody);
            Engine.DeleteObject(h);
        }
    }
}

// Ninety bodiless crates crowd the pushed crate's touch list; its neighbour 4 units away
// sits past the list's 64th entry and still wakes.
TEST_F(WakeChainTest, ACrowdedTouchListIsWalkedToItsEnd) {
    const std::vector<ERigidBodyPhysics*> row = Row({4});
    for (int i = 0; i < 90; ++i)
        Place(kCrateFile, D3DXVECTOR3(float(i % 10) * 3.0f - 40.0f, 540.0f + float(i / 10) * 3.0f, 0), "crowd");
    ERigidBodyPhysics* pushed = row[0];
    const D3DXVECTOR3 lo(-30, 470, -30), hi(30, 530, 30);
    CollisionMgr.MoveBoxFinder(pushed->m_pFinder, &lo, &hi);
    const DWORD n = CollisionMgr.GetNumTouching(pushed->m_pFinder);
    DWORD neighbourAt = n;
    for (DWORD i = 0; i < n; ++i) {
        HOBJECT h = CollisionMgr.GetTouchingObject(pushed->m_pFinder, i);
        if (h == row[1]->m_hObject || h == row[1]->m_hConstructionObj) neighbourAt = std::min(neighbourAt, i);
    }
    ASSERT_LT(neighbourAt, n);
    ASSERT_GE(neighbourAt, 64u) << "the neighbour must sit past the 64th entry";
    Wake(pushed);
    EXPECT_EQ(Awake(row), "11");
}

} // namespace
