#include "render/SpriteMgr.h"

#include "app/Helpers.h"

ESpriteMgr SpriteMgr;

namespace {

strSingleSprite* SpriteOf(HOBJECT h) {
    return h ? h->pSprite : nullptr;
}

} // namespace

void ESpriteMgr::AddSprite(HOBJECT h, const EObjectDesc* desc) {
    if (!h || !desc) return;
    int sameTexture = 0;
    strSingleSprite* free = nullptr;
    for (strSingleSprite& slot : m_Slots) {
        if (!slot.bUsed) {
            if (!free) free = &slot;
        } else if (StrCmpI(slot.szTexture, desc->szFileName) == 0) {
            ++sameTexture;
        }
    }
    h->Object = nullptr;
    h->pSprite = nullptr;
    if (!free || sameTexture >= MAX_SINGLE_SPRITES) return;
    *free = strSingleSprite{};
    free->bUsed = 1;
    free->hOwner = h;
    CopyStr(free->szTexture, sizeof(free->szTexture), desc->szFileName);
    free->dwFlags = desc->dwFlags;
    free->dwFlag2 = desc->dwFlag2;
    free->vPos = desc->vPos;
    free->vScale = desc->vScale;
    free->Transform = desc->Rotation;
    free->dwColor = 0xFFFFFFFF;
    h->Object = free;
    h->pSprite = free;
}

void ESpriteMgr::RemoveSprite(HOBJECT h) {
    if (strSingleSprite* sprite = SpriteOf(h)) sprite->bUsed = 0;
}

void ESpriteMgr::SetSpritePosition(HOBJECT h, const D3DXVECTOR3* pos) {
    if (strSingleSprite* sprite = SpriteOf(h); sprite && pos) sprite->vPos = *pos;
}

void ESpriteMgr::GetSpritePosition(HOBJECT h, D3DXVECTOR3* out) {
    if (strSingleSprite* sprite = SpriteOf(h); sprite && out) *out = sprite->vPos;
}

void ESpriteMgr::SetSpriteTransform(HOBJECT h, const ERotation* transform) {
    if (strSingleSprite* sprite = SpriteOf(h); sprite && transform) sprite->Transform = *transform;
}

void ESpriteMgr::GetSpriteTransform(HOBJECT h, ERotation* out) {
    if (strSingleSprite* sprite = SpriteOf(h); sprite && out) *out = sprite->Transform;
}

void ESpriteMgr::SetSpriteScale(HOBJECT h, const D3DXVECTOR3* scale) {
    if (strSingleSprite* sprite = SpriteOf(h); sprite && scale) sprite->vScale = *scale;
}

void ESpriteMgr::GetSpriteScale(HOBJECT h, D3DXVECTOR3* out) {
    if (strSingleSprite* sprite = SpriteOf(h); sprite && out) *out = sprite->vScale;
}

void ESpriteMgr::SetSpriteColor(HOBJECT h, DWORD color) {
    if (strSingleSprite* sprite = SpriteOf(h)) sprite->dwColor = color;
}

void ESpriteMgr::GetSpriteColor(HOBJECT h, DWORD* out) {
    if (strSingleSprite* sprite = SpriteOf(h); sprite && out) *out = sprite->dwColor;
}

void ESpriteMgr::SetSpriteFlags(HOBJECT h, DWORD flags) {
    if (strSingleSprite* sprite = SpriteOf(h)) sprite->dwFlags = flags;
}

void ESpriteMgr::SetSpriteFlag2(HOBJECT h, DWORD flag2) {
    if (strSingleSprite* sprite = SpriteOf(h)) sprite->dwFlag2 = flag2;
}
