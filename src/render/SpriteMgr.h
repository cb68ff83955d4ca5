// Stand-in for the sprite manager: sprite slots that keep what the object calls set,
// at most 128 per texture as in the real groups.
#pragma once

#include "engine/StandInCalls.h"

#include "app/Rotation.h"
#include "engine/ObjectRecord.h"
#include "platform/d3dx9/d3dx9math.h"

constexpr int MAX_SINGLE_SPRITES = 128;

struct strSingleSprite {
    BYTE bUsed;
    HOBJECT hOwner;
    char szTexture[128];
    DWORD dwFlags;
    DWORD dwFlag2;
    D3DXVECTOR3 vPos;
    D3DXVECTOR3 vScale;
    ERotation Transform;
    DWORD dwColor;
};

class ESpriteMgr {
public:
    void Init() { NoteStandInCall("ESpriteMgr::Init"); }
    void Release() { NoteStandInCall("ESpriteMgr::Release"); }
    void Render() {}
    void Update() {}
    // Sets the record's Object and pSprite to a new slot, or leaves both null.
    void AddSprite(HOBJECT h, const EObjectDesc* desc);
    void RemoveSprite(HOBJECT h);
    void SetSpritePosition(HOBJECT h, const D3DXVECTOR3* pos);
    void GetSpritePosition(HOBJECT h, D3DXVECTOR3* out);
    void SetSpriteTransform(HOBJECT h, const ERotation* transform);
    void GetSpriteTransform(HOBJECT h, ERotation* out);
    void SetSpriteScale(HOBJECT h, const D3DXVECTOR3* scale);
    void GetSpriteScale(HOBJECT h, D3DXVECTOR3* out);
    void SetSpriteColor(HOBJECT h, DWORD color);
    void GetSpriteColor(HOBJECT h, DWORD* out);
    void SetSpriteFlags(HOBJECT h, DWORD flags);
    void SetSpriteFlag2(HOBJECT h, DWORD flag2);

private:
    static constexpr int STAND_IN_SLOTS = 1024;
    strSingleSprite m_Slots[STAND_IN_SLOTS];
};

extern ESpriteMgr SpriteMgr;
