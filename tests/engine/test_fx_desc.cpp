/*
 * Checks the values a strFXDesc starts with, and that Reset brings changed fields back to them
 * while the shooter handle stays. Both tests work on a local description and need no engine
 * fixture.
 */
#include <cstring>

#include <gtest/gtest.h>

#include "engine/FXDesc.h"

TEST(FXDesc, ADescriptionBuiltByCodeHasTheDefaults) {
    const strFXDesc desc;
    EXPECT_STREQ(desc.szName, "");
    EXPECT_EQ(desc.dwType, FX_TYPE_NONE);
    EXPECT_EQ(desc.fLifeTime, 1.0f);                       // lives one second
    EXPECT_EQ(desc.vColor, D3DXVECTOR3(1.0f, 1.0f, 1.0f)); // white
    EXPECT_EQ(desc.vScale, D3DXVECTOR3(1.0f, 1.0f, 1.0f)); // unscaled
    EXPECT_EQ(desc.vScaleRand, D3DXVECTOR3(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(desc.fSpinningSpeed, 90.0f);
    EXPECT_EQ(desc.fAnimatedSpriteFPS, 25.0f);
    EXPECT_EQ(desc.fHitScale, 1.0f);
    EXPECT_EQ(desc.dwObjectFlags, 1u);
    EXPECT_EQ(desc.dwExtraFlags, 0u);
    EXPECT_EQ(desc.hShooter, nullptr);
    EXPECT_EQ(desc.Rotation.vForward, D3DXVECTOR3(0.0f, 0.0f, 1.0f));
    for (int i = 0; i < MAX_FX_FOLLOW_UPS; ++i) {
        EXPECT_STREQ(desc.szAfter[i], "");
        EXPECT_EQ(desc.pEvery[i], nullptr);
    }
}

TEST(FXDesc, ResetRestoresEverythingButTheShooter) {
    strFXDesc desc;
    // Strings, array elements, a flag, a number and a rotation are changed. Indices 7 and 3 show
    // that Reset reaches past the first element of the arrays.
    std::strcpy(desc.szName, "smoke");
    std::strcpy(desc.szAfter[7], "sparks");
    desc.fEveryTime[3] = 0.5f;
    desc.bBulletHole = 1;
    desc.fLifeTime = -1.0f;
    desc.Rotation = ERotation(1.0f, 0.0f, 0.0f);
    EObjectRecord shooter{};
    desc.hShooter = &shooter;
    desc.Reset();
    EXPECT_STREQ(desc.szName, "");
    EXPECT_STREQ(desc.szAfter[7], "");
    EXPECT_EQ(desc.fEveryTime[3], 0.0f);
    EXPECT_EQ(desc.bBulletHole, 0);
    EXPECT_EQ(desc.fLifeTime, 1.0f);
    // A w of 1 is the unit quaternion, which means no turn.
    EXPECT_EQ(desc.Rotation.qRotation.w, 1.0f);
    EXPECT_EQ(desc.hShooter, &shooter);
}
