// The sprite manager: engine objects of type OT_SPRITE drawn as textured quads in the
// world, facing the camera or oriented by their own axes. Sprites are grouped by
// texture (at most 128 a group); each group keeps one vertex buffer per blend kind
// (additive, multiply, normal), filled once a frame before the scene and drawn with one
// call per group and kind.
#pragma once

#include "app/Rotation.h"
#include "engine/ObjectRecord.h"
#include "platform/d3d9/d3d9.h"
#include "platform/d3dx9/d3dx9math.h"
#include "render/TextureRecord.h"

constexpr int MAX_SINGLE_SPRITES = 128;

// Flag bits of a sprite: the object's flags word...
constexpr DWORD SPRITE_SHOWN = 0x1;
constexpr DWORD SPRITE_ORIENTED = 0x2;        // spanned by its own right and up axes
constexpr DWORD SPRITE_TEST_EVERY_FRAME = 0x100;
constexpr DWORD SPRITE_NO_DEPTH_TEST = 0x800; // read from a group's first slot only
// ...and its flag2 word.
constexpr DWORD SPRITE2_ADDITIVE = 0x1;
constexpr DWORD SPRITE2_MULTIPLY = 0x2;
constexpr DWORD SPRITE2_SKIP_GROUP = 0x10;
constexpr DWORD SPRITE2_FAR = 0x20;           // no far-plane limit
constexpr DWORD SPRITE2_DISTANCE_SIZE = 0x400; // grows with the square root of distance

struct strSprites;

// One sprite: the handle the engine keeps in the object's record.
struct strSingleSprite {
    HOBJECT hOwner;
    D3DXVECTOR3 vPos;
    D3DXVECTOR3 vScale; // x full width, y full height
    ERotation Transform;
    DWORD dwColor;
    BYTE bUsed;
    D3DXVECTOR3 vForward, vUp, vRight;
    DWORD dwFlags;
    DWORD dwFlag2;
    float fVisibilityTimer; // seconds to the next visibility test
    BYTE bVisible;
    strSprites* pGroup;
};

// The blend kinds, in the order they are filled and drawn.
enum ESpriteKind { SPRITE_ADDITIVE, SPRITE_MULTIPLY, SPRITE_NORMAL, SPRITE_KINDS };

// The sprites of one texture.
struct strSprites {
    BYTE bSkip; // flag2 0x10 of the sprite added last: the group is not drawn
    TextureId Texture;
    strSingleSprite Sprites[MAX_SINGLE_SPRITES];
    DWORD dwUsed;
    DWORD dwCount[SPRITE_KINDS];               // quads written this frame
    IDirect3DVertexBuffer9* pVB[SPRITE_KINDS]; // null when not made
    strSprites* pPrev;
    strSprites* pNext;
};

class ESpriteMgr {
public:
    static constexpr DWORD FVF = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1;
    struct Vertex {
        D3DXVECTOR3 p;
        D3DCOLOR color;
        float u, v;
    };
    static_assert(sizeof(Vertex) == 24);
    static constexpr UINT BUFFER_BYTES = MAX_SINGLE_SPRITES * 6 * sizeof(Vertex);

    virtual ~ESpriteMgr() = default;

    // World entry: forgets the groups' table entries (the list keeps them) and starts.
    void Init();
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
    // Before BeginScene: visibility, then the buffers.
    void Update();
    // Inside the scene: the additive, multiply and normal passes.
    void Render();
    // World exit: frees every group and its buffers.
    void ReleaseAll();

    strSprites* FirstGroup() const { return m_pGroups; }

private:
    strSprites* MakeGroup(TextureId texture, DWORD flag2);
    void FreeGroup(strSprites* group);
    void UpdateVisibility();
    void FillGroups();
    void FillKind(strSprites* group, int kind);
    void RenderKind(int kind, bool& depthOn);

    strSprites* m_pGroups = nullptr; // newest first
    strSprites* m_pByTexture[MAX_TEXTURES] = {};
    float m_fFrameTime = 0.0f;
    float m_fFarZ = 0.0f;
    BYTE m_bInitialised = 0;
};

extern ESpriteMgr SpriteMgr;
