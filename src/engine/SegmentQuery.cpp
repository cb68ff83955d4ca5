/*
 * Resets the result records of a segment query and sorts a hit zone's name into a body part by one
 * or two of its letters.
 */
#include "engine/SegmentQuery.h"

#include <cstring>

void SkinMeshHit::Clear() {
    bHit = 0;
    hObject = nullptr;
    vPoint = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
    vNormal = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
    fDistance = 0.0f;
    std::memset(szNode, 0, sizeof(szNode));
    std::memset(szZone, 0, sizeof(szZone));
}

void SegmentHit::Clear() {
    bHit = 0;
    vPoint = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
    fDistance = 0.0f;
    vNormal = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
    hObject = nullptr;
    dwFace = 0;
    dwMaterial = 0;
    fUnused[0] = fUnused[1] = 0.0f;
    vSegStart = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
    vSegEnd = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
    bSkinMeshHit = 0;
    dwBodyPart = BODY_PART_NONE;
    std::memset(szNode, 0, sizeof(szNode));
}

DWORD SegmentHit::BodyPartFromZone(const char* zone) {
    if (!zone) return BODY_PART_NONE;
    // The furthest letter looked at is index 6, so eight characters are enough. Past the end,
    // letter() gives '\0', so a short name such as "lewa" matches no case below and ends as none.
    const size_t length = strnlen(zone, 8);
    const auto letter = [&](size_t i) { return i < length ? zone[i] : '\0'; };
    switch (letter(0)) {
    case 'g':
        return BODY_PART_HEAD;
    case 'l':
        // In "lewa_reka" index 5 is 'r'; "prawa_reka" is one letter longer before the underscore,
        // hence index 6 there.
        if (letter(5) == 'r') return BODY_PART_LEFT_ARM;
        if (letter(5) == 'n') return BODY_PART_LEFT_LEG;
        return BODY_PART_NONE;
    case 'p':
        if (letter(6) == 'r') return BODY_PART_RIGHT_ARM;
        if (letter(6) == 'n') return BODY_PART_RIGHT_LEG;
        return BODY_PART_NONE;
    default:
        return BODY_PART_NONE;
    }
}
