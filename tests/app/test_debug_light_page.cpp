// The light page's sources on the engine's real object table and segment queries: the
// lights rendered this frame, the mesh under the view, and what the page tells of it.
#include <gtest/gtest.h>

#include "app/Debug.h"
#include "engine/EngineFixture.h"
#include "support/CameraView.h"

namespace {

using qvtest::LookFrom;

class DebugLightPageTest : public qvtest::EngineTest {
protected:
    static HOBJECT Light(const char* name, float range, DWORD flags) {
        EObjectDesc desc;
        desc.dwType = OT_LIGHT;
        HOBJECT h = Engine.AddObject(&desc);
        // A null result is left to the caller's ASSERT_TRUE, which ends the test before the handle
        // is used.
        if (!h) return nullptr;
        EEngine::SetObjectName(h, name);
        EEngine::SetObjectFlags(h, flags, 0xFFFFFFFF);
        EEngine::SetLightRange(h, range);
        return h;
    }
};

TEST_F(DebugLightPageTest, ThePageDescribesTheMeshUnderTheViewAndItsLights) {
    HOBJECT crate = Add(OT_MESH);
    HOBJECT lamp = Light("lamp", 300.0f, 0x11); // drawn, casts shadows
    HOBJECT spot = Light("spot", 200.0f, 0x0);
    ASSERT_TRUE(crate && lamp && spot);
    EEngine::SetObjectName(crate, "crate");
    // The crate stands 300 units along +z, straight ahead of the first view and behind the second.
    crate->vPos = D3DXVECTOR3(0, 0, 300);
    EEngine::SetObjectPosition(crate, &crate->vPos, false);
    crate->bOccluderVisible = 1;
    // The empty entry is counted in dwNumLights. It gets its own line on the page and keeps its
    // place, so lamp stays at index 1.
    crate->pLights[0] = nullptr;
    crate->pLights[1] = lamp;
    crate->pLights[2] = spot;
    crate->dwNumLights = 3;
    // Lamp is off and not used this frame but has a shadow slot, hence "turned off",
    // "HasDepthBuffer" and "NOT rendered" together on its line.
    lamp->bLightFlag = 0; // switched off
    lamp->bHasShadowSlot = 1;
    // Spot is the opposite: lit, approved and used this frame, which makes it the one light
    // counted below. Its zero flags give "!bRender" and no "shadowcaster".
    spot->bLightFlag = 1;
    spot->bApprovedLight = 1;
    spot->bLightUsedThisFrame = 1;
    EXPECT_EQ(Debug.CountRenderedLights(), 1);

    LookFrom(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 0, 1));
    EXPECT_EQ(Debug.FindObjectUnderView(), crate);
    LookFrom(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 0, -1));
    EXPECT_EQ(Debug.FindObjectUnderView(), nullptr) << "nothing behind";

    // The work has two steps: DescribeLitObject fills the page from the live object, and the
    // static FormatLightStats makes text from that page alone. Six lines are three for the mesh
    // and one for each of its three light entries.
    EDebugLitObject page{};
    Debug.DescribeLitObject(crate, &page);
    char lines[EDebug::kLightStatsLines][EDebug::kPageLineSize];
    ASSERT_EQ(EDebug::FormatLightStats(page, lines), 6);
    // The crate's radius is read back from fRange and cut to a whole number, since this test never
    // sets it.
    const std::string expected[] = {"Name: crate (radius == " + std::to_string(int(crate->fRange)) + ")",
                                    "Lights: 3",
                                    "Occlusion test approved!",
                                    "null light object",
                                    "lamp (radius == 300, shadowcaster) turned off HasDepthBuffer NOT rendered",
                                    "spot (radius == 200) !bRender No depth buffer Rendered"};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(lines[i], expected[i]);
    EXPECT_EQ(page.Lights[1].vPos, lamp->vPos);
    EXPECT_EQ(page.vPos, crate->vPos);
}

} // namespace
