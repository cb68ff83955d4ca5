/*
 * Checks the starting values of a segment query, the clearing of a hit and the mapping from zone
 * names to body parts. No engine or world is needed, since these are plain values and a static
 * function. A hit holds a skinned part with its own Clear(), so resetting everything takes two
 * calls.
 */
#include <gtest/gtest.h>

#include "engine/SegmentQuery.h"

TEST(SegmentQuery, AFreshQueryFiltersNothingAndTestsTheMainTable) {
    const SegmentQuery query;
    EXPECT_EQ(query.pStart, nullptr);
    EXPECT_EQ(query.pEnd, nullptr);
    EXPECT_EQ(query.pFilter, &HitFilterNone);
    EXPECT_EQ(query.hIgnore, nullptr);
    EXPECT_EQ(query.bSeeThroughTable, 0);
    EXPECT_EQ(query.bCoarseFarSkins, 0);
    EXPECT_EQ(query.fCoarseRange, 5000.0f);
    EXPECT_EQ(query.bIncludeBlocked, 0);
    EXPECT_EQ(query.bThirdTable, 0);
}

TEST(SegmentQuery, ClearZeroesTheHitButNotItsSkinnedPart) {
    SegmentHit hit;
    EXPECT_EQ(hit.bHit, 0);
    EXPECT_EQ(hit.SkinHit.bHit, 0);
    EXPECT_STREQ(hit.SkinHit.szZone, "");

    hit.bHit = 1;
    hit.fDistance = 3.0f;
    hit.dwBodyPart = BODY_PART_HEAD;
    hit.vSegEnd = D3DXVECTOR3(1.0f, 2.0f, 3.0f);
    hit.szNode[0] = 'B';
    hit.SkinHit.bHit = 1;
    hit.SkinHit.szZone[0] = 'g';
    hit.Clear();
    EXPECT_EQ(hit.bHit, 0);
    EXPECT_EQ(hit.fDistance, 0.0f);
    EXPECT_EQ(hit.dwBodyPart, BODY_PART_NONE);
    EXPECT_EQ(hit.vSegEnd, D3DXVECTOR3(0.0f, 0.0f, 0.0f));
    EXPECT_STREQ(hit.szNode, "");
    // The skinned part was filled on purpose, so a Clear() that reached into it would fail here.
    EXPECT_EQ(hit.SkinHit.bHit, 1); // cleared by the query on its own

    hit.SkinHit.Clear();
    EXPECT_EQ(hit.SkinHit.bHit, 0);
    EXPECT_STREQ(hit.SkinHit.szZone, "");
}

TEST(SegmentQuery, BodyPartComesFromTheLettersOfTheZoneName) {
    struct Case {
        const char* zone;
        DWORD part;
    } cases[] = {
        {"glowa", BODY_PART_HEAD},
        {"lewa_reka", BODY_PART_LEFT_ARM},
        {"prawa_reka", BODY_PART_RIGHT_ARM},
        {"lewa_noga", BODY_PART_LEFT_LEG},
        {"prawa_noga", BODY_PART_RIGHT_LEG},
        {"tulow", BODY_PART_NONE},
        {"g", BODY_PART_HEAD},
        {"lewa_", BODY_PART_NONE},
        {"prawa_", BODY_PART_NONE},
        {"l", BODY_PART_NONE},
        {"Glowa", BODY_PART_NONE},
        {"lewa_xx", BODY_PART_NONE},
        {"", BODY_PART_NONE},
        {nullptr, BODY_PART_NONE},
    };
    // A lone "g" is already the head, while limbs need the side and the letter after it: "lewa_"
    // stops too early and "lewa_xx" has no match there. Case matters, so "Glowa" gives none, as do
    // empty and null names.
    for (const Case& c : cases)
        EXPECT_EQ(SegmentHit::BodyPartFromZone(c.zone), c.part) << (c.zone ? c.zone : "null");
}
