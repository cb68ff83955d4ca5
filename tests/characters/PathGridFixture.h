// The senses world with a small hand-made path graph: an n x n grid of nodes one step
// apart, centred at the origin, given to the test guard.
#pragma once

#include <vector>

#include "characters/PathMgr.h"
#include "characters/SensesFixture.h"

namespace qvtest {

// The grid's node spacing.
inline constexpr float kGridStep = 96.0f;

class PathGridTest : public SensesTest {
protected:
    static constexpr float kStep = kGridStep;

    void SetUp() override {
        SensesTest::SetUp();
        PathMgr.Clear();
        guard->pTarget = hero;
    }
    void TearDown() override {
        PathMgr.Clear();
        SensesTest::TearDown();
    }

    // An n x n grid of nodes kStep apart centred at the origin; with wrap, the edges link
    // round so that every node has all eight neighbours.
    strPath* Grid(int n, bool wrap) {
        // Grid offsets of the eight slots: 0 = +z, 2 = +x, 4 = -z, 6 = -x.
        static constexpr int kSlotX[PATH_SLOTS] = {0, 1, 1, 1, 0, -1, -1, -1};
        static constexpr int kSlotZ[PATH_SLOTS] = {1, 1, 0, -1, -1, -1, 0, 1};
        strPath* path = PathMgr.AddPath();
        nodes.assign(size_t(n * n), nullptr);
        for (int z = 0; z < n; ++z)
            for (int x = 0; x < n; ++x) {
                strPlace* p = PathMgr.NewPlace();
                p->pos = p->realpos = D3DXVECTOR3(float(x - n / 2) * kStep, 0.0f, float(z - n / 2) * kStep);
                CPathMgr::InsertPlace(path, p);
                nodes[size_t(z * n + x)] = p;
            }
        for (int z = 0; z < n; ++z)
            for (int x = 0; x < n; ++x)
                for (int s = 0; s < PATH_SLOTS; ++s) {
                    int nx = x + kSlotX[s], nz = z + kSlotZ[s];
                    if (wrap) nx = (nx + n) % n, nz = (nz + n) % n;
                    if (nx < 0 || nz < 0 || nx >= n || nz >= n) continue;
                    nodes[size_t(z * n + x)]->pNeighbours[s] = nodes[size_t(nz * n + nx)];
                }
        guard->pPathGraph = path;
        return path;
    }

    strPlace* At(int n, int x, int z) { return nodes[size_t((z + n / 2) * n + (x + n / 2))]; }

    std::vector<strPlace*> nodes;
};

} // namespace qvtest
