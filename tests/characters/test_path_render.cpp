// The debug drawing on a real device: the graphs' links in green 8 above the floor
// points with a blue mark at each node, nothing while DrawPaths is off; a character's
// path in yellow while DrawCharacterPaths is on.
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "app/D3DMain.h"
#include "app/Settings.h"
#include "characters/PathMgr.h"
#include "characters/PostacMgr.h"
#include "platform/d3d9/gl_fixture.h"

namespace {

class PathRenderTest : public qvtest::GlTest {
protected:
    void SetUp() override {
        GlTest::SetUp();
        g_pD3DInterface = device;
        savedSettings = g_Settings;
        // Two linked nodes 8 below the screen's middle row; x from -160 to 160 and y from
        // -120 to 120 fill the screen.
        strPath* path = PathMgr.AddPath();
        strPlace* west = PathMgr.NewPlace();
        strPlace* east = PathMgr.NewPlace();
        CPathMgr::InsertPlace(path, west);
        CPathMgr::InsertPlace(path, east);
        west->realpos = D3DXVECTOR3(-100.0f, -8.0f, 50.0f);
        east->realpos = D3DXVECTOR3(100.0f, -8.0f, 50.0f);
        west->pNeighbours[2] = east;
        east->pNeighbours[6] = west;
    }

    void TearDown() override {
        PathMgr.Clear();
        g_Settings = savedSettings;
        g_pD3DInterface = nullptr;
        GlTest::TearDown();
    }

    std::vector<std::uint32_t> Draw() {
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
        device->BeginScene();
        D3DXMATRIX view, projection;
        D3DXMatrixIdentity(&view);
        D3DXMatrixOrthoLH(&projection, float(kWidth), float(kHeight), 0.0f, 100.0f);
        device->SetTransform(D3DTS_VIEW, &view);
        device->SetTransform(D3DTS_PROJECTION, &projection);
        device->SetRenderState(D3DRS_LIGHTING, TRUE);
        PathMgr.RenderDebug();
        PostacMgr.Render();
        device->EndScene();
        return ReadBackBuffer();
    }

    // Whether the colour is found within two pixels of (x, y).
    static bool Near(const std::vector<std::uint32_t>& pixels, int x, int y, std::uint32_t rgb) {
        for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -2; dx <= 2; ++dx)
                if (Rgb(pixels, x + dx, y + dy) == rgb) return true;
        return false;
    }

    GameSettings savedSettings{};
};

} // namespace

TEST_F(PathRenderTest, LinksAndNodeMarksAreDrawnOnlyWhileSwitchedOn) {
    g_Settings.DrawPaths = false;
    std::vector<std::uint32_t> pixels = Draw();
    EXPECT_FALSE(Near(pixels, 160, 120, 0x80FF80u));

    g_Settings.DrawPaths = true;
    pixels = Draw();
    EXPECT_TRUE(Near(pixels, 160, 120, 0x80FF80u)) << "the link, once";
    EXPECT_TRUE(Near(pixels, 60, 110, 0x8080FFu)) << "the west node's mark";
    EXPECT_TRUE(Near(pixels, 260, 110, 0x8080FFu)) << "the east node's mark";
    EXPECT_FALSE(Near(pixels, 160, 60, 0x80FF80u));
    DWORD lighting = 0;
    device->GetRenderState(D3DRS_LIGHTING, &lighting);
    EXPECT_EQ(lighting, DWORD(TRUE)) << "lighting restored";
}

// A character's path points joined in yellow, 4 above the points, only while
// DrawCharacterPaths is on; the world transform left by other drawing does not move them.
TEST_F(PathRenderTest, ACharactersPathIsDrawnInYellowOnlyWhileSwitchedOn) {
    strPostac& walker = PostacMgr.m_Postacie[0];
    walker = strPostac{};
    walker.bUsed = 1;
    walker.dwPathPoints = 3;
    walker.vPathPoint[0] = D3DXVECTOR3(-100.0f, -4.0f, 50.0f);
    walker.vPathPoint[1] = D3DXVECTOR3(0.0f, -4.0f, 50.0f);
    walker.vPathPoint[2] = D3DXVECTOR3(0.0f, -64.0f, 50.0f);
    D3DXMATRIX shifted;
    D3DXMatrixTranslation(&shifted, 0.0f, 50.0f, 0.0f);
    device->SetTransform(D3DTS_WORLD, &shifted);
    std::vector<std::uint32_t> pixels = Draw();
    EXPECT_FALSE(Near(pixels, 110, 120, 0xFFFF00u));

    g_Settings.DrawCharacterPaths = true;
    pixels = Draw();
    walker = strPostac{};
    EXPECT_TRUE(Near(pixels, 110, 120, 0xFFFF00u)) << "the first leg";
    EXPECT_TRUE(Near(pixels, 160, 150, 0xFFFF00u)) << "the second leg";
    EXPECT_FALSE(Near(pixels, 210, 120, 0xFFFF00u));
    DWORD lighting = 0;
    device->GetRenderState(D3DRS_LIGHTING, &lighting);
    EXPECT_EQ(lighting, DWORD(TRUE)) << "lighting restored";
}
