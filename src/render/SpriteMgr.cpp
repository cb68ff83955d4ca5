/*
 * Keeps world sprites in per-texture groups and draws them as batched quads. AddSprite claims a
 * slot in the group of the sprite's texture, and the setters write only to that slot. Update then
 * decides visibility and rewrites the vertex buffers, and Render draws the quad counts Update
 * left, so a change made between the two shows up one Update later. Object records point straight
 * into the groups, which live until ReleaseAll, so those pointers must not be used after it.
 */
#include "render/SpriteMgr.h"

#include <cmath>

#include "app/Console.h"
#include "app/D3DMain.h"
#include "app/Debug.h"
#include "app/Settings.h"
#include "engine/Camera.h"
#include "engine/Engine.h"
#include "render/RenderStates.h"
#include "render/Renderer.h"

ESpriteMgr SpriteMgr;

namespace {

// Indexed by blend kind. MakeGroup and FreeGroup take the name from here, so the allocation
// entries pair up.
constexpr const char* kSpriteBufferNames[SPRITE_KINDS] = {"AdditiveVB", "MultiplyVB", "NormalVB"};
// Distance limit in FillKind for SPRITE2_FAR sprites, in place of the camera's far plane.
constexpr float kFarSpriteRange = 16000.0f;
constexpr float kRetestPerUnit = 1.0f / 5120.0f; // seconds between visibility tests per unit away

// Gives null for a null handle as well as for an object without a sprite. The accessors then do
// nothing, and a getter leaves the caller's output untouched.
strSingleSprite* SpriteOf(HOBJECT h) {
    return h ? h->pSprite : nullptr;
}

// The two bits are tested apart, so a sprite with both counts as additive and as multiply; normal
// means neither bit is set.
bool IsOfKind(const strSingleSprite& sprite, int kind) {
    switch (kind) {
    case SPRITE_ADDITIVE:
        return sprite.dwFlag2 & SPRITE2_ADDITIVE;
    case SPRITE_MULTIPLY:
        return sprite.dwFlag2 & SPRITE2_MULTIPLY;
    default:
        return !(sprite.dwFlag2 & (SPRITE2_ADDITIVE | SPRITE2_MULTIPLY));
    }
}

// The render states the sprite passes change, kept and put back in this order.
constexpr D3DRENDERSTATETYPE kSpriteKeptStates[] = {
    D3DRS_BLENDOP,          D3DRS_ALPHABLENDENABLE, D3DRS_SRCBLEND, D3DRS_DESTBLEND, D3DRS_ALPHATESTENABLE,
    D3DRS_ALPHAREF,         D3DRS_ALPHAFUNC,        D3DRS_ZENABLE,  D3DRS_ZWRITEENABLE};
// Position of ZENABLE in the list above, used by Render to read its saved value. The assertion
// stops the build if the list is reordered without changing this.
constexpr size_t kSpriteKeptZEnable = 7;
static_assert(kSpriteKeptStates[kSpriteKeptZEnable] == D3DRS_ZENABLE);

void SetSpriteStage0(IDirect3DDevice9* device, DWORD colorOp, DWORD colorArg2, DWORD alphaArg2) {
    device->SetTextureStageState(0, D3DTSS_COLOROP, colorOp);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_COLORARG2, colorArg2);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG2, alphaArg2);
}

// Sets the stage and blend states that differ by kind. Render has saved the render states changed
// here and puts them back after the last kind.
void SetSpritePassStates(IDirect3DDevice9* device, int kind) {
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRS_BLENDOP, D3DBLENDOP_ADD);
    switch (kind) {
    case SPRITE_ADDITIVE:
        SetSpriteStage0(device, D3DTOP_MODULATE, D3DTA_CURRENT, D3DTA_DIFFUSE);
        // The source is multiplied by itself and added: a channel of 0.5 adds 0.25, so dark texels
        // fade out and black adds nothing.
        device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCCOLOR);
        device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
        break;
    case SPRITE_MULTIPLY:
        // SELECTARG1 takes the texture colour alone, so the sprite's own colour does not tint this
        // kind.
        SetSpriteStage0(device, D3DTOP_SELECTARG1, D3DTA_DIFFUSE, D3DTA_DIFFUSE);
        device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ZERO);
        // The scene is multiplied by the texture: white leaves it unchanged, and 0.5 halves it.
        device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_SRCCOLOR);
        device->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
        device->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
        break;
    default:
        SetSpriteStage0(device, D3DTOP_MODULATE, D3DTA_DIFFUSE, D3DTA_CURRENT);
        device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        // Ordinary alpha blending: an alpha of 0.25 mixes a quarter of the sprite with three
        // quarters of the scene.
        device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
        device->SetRenderState(D3DRS_ALPHAREF, 0);
        device->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
        device->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
        break;
    }
}

} // namespace

void ESpriteMgr::Init() {
    std::fill(std::begin(m_pByTexture), std::end(m_pByTexture), nullptr);
    // Update and Render do nothing until this is set; ReleaseAll clears it again.
    m_bInitialised = 1;
}

// Makes an empty group, puts it at the head of the list and enters it in the texture table. Only
// the blend kinds named by flag2 get a buffer; the others stay null, and FillKind writes nothing
// for them.
strSprites* ESpriteMgr::MakeGroup(TextureId texture, DWORD flag2) {
    // The braces zero the flags, counts and buffer pointers, so every slot starts free and
    // FreeGroup can tell which buffers exist.
    auto* group = new strSprites{};
    Debug.AddAllocation("strSprites");
    Debug.AddAllocation("::strSprites");
    for (int i = 0; i < MAX_SINGLE_SPRITES; ++i) Debug.AddAllocation("::strSingleSprite");
    group->pNext = m_pGroups;
    if (m_pGroups) m_pGroups->pPrev = group;
    m_pGroups = group;
    group->Texture = texture;
    m_pByTexture[texture] = group;
    const bool additive = flag2 & SPRITE2_ADDITIVE, multiply = flag2 & SPRITE2_MULTIPLY;
    // A flag2 of 0x1 makes the additive buffer, 0x3 the additive and multiply ones, and 0 the
    // normal one.
    const bool made[SPRITE_KINDS] = {additive, multiply, !additive && !multiply};
    for (int kind = 0; kind < SPRITE_KINDS; ++kind) {
        if (!made[kind] || !g_pD3DInterface) continue;
        // Room for all 128 slots at six vertices of 24 bytes each, 18432 bytes. Direct3D restores
        // managed buffers itself after a device reset.
        if (FAILED(g_pD3DInterface->CreateVertexBuffer(BUFFER_BYTES, D3DUSAGE_WRITEONLY, FVF, D3DPOOL_MANAGED,
                                                       &group->pVB[kind], nullptr))) {
            group->pVB[kind] = nullptr;
            continue;
        }
        Debug.AddAllocation(kSpriteBufferNames[kind]);
    }
    return group;
}

// Undoes MakeGroup's allocations and their entries, but does not unlink the group: the caller must
// take it off the list first.
void ESpriteMgr::FreeGroup(strSprites* group) {
    for (int kind = 0; kind < SPRITE_KINDS; ++kind) {
        if (!group->pVB[kind]) continue;
        group->pVB[kind]->Release();
        Debug.RemoveAllocation(kSpriteBufferNames[kind]);
    }
    for (int i = 0; i < MAX_SINGLE_SPRITES; ++i) Debug.RemoveAllocation("::strSingleSprite");
    Debug.RemoveAllocation("::strSprites");
    Debug.RemoveAllocation("strSprites");
    delete group;
}

void ESpriteMgr::AddSprite(HOBJECT h, const EObjectDesc* desc) {
    if (!h || !desc || !g_Settings.DrawSprites) return;
    // Cleared before the steps that can fail, so a full group leaves the record without a stale
    // sprite.
    h->Object = nullptr;
    h->pSprite = nullptr;
    Console.Trace(desc->szFileName);
    const TextureId texture = Renderer.CreateTexture(desc->szFileName, false, 0, false);
    // Only ids below MAX_TEXTURES may index the table.
    strSprites* group = texture < MAX_TEXTURES ? m_pByTexture[texture] : nullptr;
    if (!group) group = MakeGroup(texture < MAX_TEXTURES ? texture : 0, desc->dwFlag2);
    strSingleSprite* sprite = nullptr;
    // The lowest free slot is taken, so a removed sprite's place is used again first. Slot 0
    // matters most, since RenderKind reads the depth-test flag of the whole group from it.
    for (strSingleSprite& slot : group->Sprites) {
        if (!slot.bUsed) {
            sprite = &slot;
            break;
        }
    }
    // All 128 slots are in use. No second group is started for the texture: the message, Polish
    // for "MAX_SINGLE_SPRITES exceeded", is traced and the object stays without a sprite.
    if (!sprite) {
        Console.Trace(desc->szFileName);
        Console.Trace("Przekroczono MAX_SINGLE_SPRITES");
        return;
    }
    sprite->bUsed = 1;
    ++group->dwUsed;
    sprite->dwFlags = desc->dwFlags;
    sprite->dwFlag2 = desc->dwFlag2;
    sprite->vPos = desc->vPos;
    sprite->vScale = desc->vScale;
    // The rotation is kept twice: GetSpriteTransform returns Transform, while FillKind reads the
    // separate axes. Both must be written together.
    sprite->Transform = desc->Rotation;
    sprite->vForward = desc->Rotation.vForward;
    sprite->vUp = desc->Rotation.vUp;
    sprite->vRight = desc->Rotation.vRight;
    // Opaque white, which leaves the texture unchanged when the two are modulated.
    sprite->dwColor = 0xFFFFFFFF;
    sprite->hOwner = h;
    sprite->pGroup = group;
    h->Object = sprite;
    h->pSprite = sprite;
    group->bSkip = (desc->dwFlag2 & SPRITE2_SKIP_GROUP) ? 1 : 0;
}

// Frees the slot for AddSprite but keeps the group and its buffers, even when it becomes empty.
// The object's record must still be in use when this is called.
void ESpriteMgr::RemoveSprite(HOBJECT h) {
    strSingleSprite* sprite = SpriteOf(h);
    if (!sprite || !h->bUsed) return;
    // Counted down only while the slot is in use, so removing the same sprite twice in a row does
    // not lower the count twice.
    if (sprite->bUsed && sprite->pGroup) --sprite->pGroup->dwUsed;
    sprite->bUsed = 0;
}

void ESpriteMgr::SetSpritePosition(HOBJECT h, const D3DXVECTOR3* pos) {
    if (strSingleSprite* sprite = SpriteOf(h); sprite && pos) sprite->vPos = *pos;
}

void ESpriteMgr::GetSpritePosition(HOBJECT h, D3DXVECTOR3* out) {
    if (strSingleSprite* sprite = SpriteOf(h); sprite && out) *out = sprite->vPos;
}

// Updates the axes along with Transform, so that oriented quads turn as well.
void ESpriteMgr::SetSpriteTransform(HOBJECT h, const ERotation* transform) {
    strSingleSprite* sprite = SpriteOf(h);
    if (!sprite || !transform) return;
    sprite->Transform = *transform;
    sprite->vForward = transform->vForward;
    sprite->vUp = transform->vUp;
    sprite->vRight = transform->vRight;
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

// Replaces the whole word, so bits meant to stay must be passed again: 0x2 alone makes the sprite
// oriented but clears SPRITE_SHOWN and hides it.
void ESpriteMgr::SetSpriteFlags(HOBJECT h, DWORD flags) {
    if (strSingleSprite* sprite = SpriteOf(h)) sprite->dwFlags = flags;
}

// Replaces the whole word too. The group's bSkip is not touched; only AddSprite sets it.
void ESpriteMgr::SetSpriteFlag2(HOBJECT h, DWORD flag2) {
    if (strSingleSprite* sprite = SpriteOf(h)) sprite->dwFlag2 = flag2;
}

void ESpriteMgr::Update() {
    if (!m_bInitialised || !g_Settings.DrawSprites) return;
    // Frame time and far plane are read once, so the visibility test and the fill after it work
    // with the same values.
    m_fFrameTime = Engine.fFrameTime;
    m_fFarZ = Camera.GetFarZ();
    UpdateVisibility();
    FillGroups();
}

// Far sprites are tested less often: the timer restarts at their distance / 5120 s.
void ESpriteMgr::UpdateVisibility() {
    D3DXVECTOR3 eye, view;
    Camera.GetPosition(&eye);
    Camera.GetDirection(&view);
    for (strSprites* group = m_pGroups; group; group = group->pNext) {
        for (strSingleSprite& sprite : group->Sprites) {
            if (!sprite.bUsed) continue;
            // Sprites without the every-frame flag keep their last bVisible until the timer runs
            // out.
            if (!(sprite.dwFlags & SPRITE_TEST_EVERY_FRAME)) {
                sprite.fVisibilityTimer -= m_fFrameTime;
                if (sprite.fVisibilityTimer > 0.0f) continue;
            }
            // Points from the sprite to the eye, so a sprite ahead of the camera has a negative
            // dot product with the view direction.
            const D3DXVECTOR3 d = eye - sprite.vPos;
            float dist = D3DXVec3Length(&d);
            // A sprite 2560 units away is tested again after 0.5 s.
            sprite.fVisibilityTimer = dist * kRetestPerUnit;
            if (!(sprite.dwFlag2 & SPRITE2_FAR)) {
                const D3DXVECTOR3 ahead = d + view;
                // Moving one unit forward must not increase the distance. With a unit view
                // direction, a sprite 10 ahead gives 9 and passes, while one 10 behind gives 11
                // and is hidden.
                if (dist > m_fFarZ || D3DXVec3Length(&ahead) > dist) {
                    sprite.bVisible = 0;
                    continue;
                }
            }
            // Avoids dividing by zero when the sprite is exactly at the eye; the dot product is
            // then 0 and the sprite is hidden.
            if (dist == 0.0f) dist = 1.0f;
            // With a unit view direction, -0.5 is a cone of 60 degrees around it: straight ahead
            // gives -1 and is visible, 70 degrees off gives about -0.34 and is not.
            sprite.bVisible = D3DXVec3Dot(&view, &d) / dist < -0.5f ? 1 : 0;
        }
    }
}

void ESpriteMgr::FillGroups() {
    for (strSprites* group = m_pGroups; group; group = group->pNext) {
        // Zeroed before the check for empty groups, so a group that has lost its sprites does not
        // draw the last frame's quads.
        std::fill(std::begin(group->dwCount), std::end(group->dwCount), 0u);
        if (!group->dwUsed) continue;
        for (int kind = 0; kind < SPRITE_KINDS; ++kind) FillKind(group, kind);
    }
}

// Writes the quads of one kind in world space. With no buffer or a failed lock the count stays at
// 0, and RenderKind passes over the group.
void ESpriteMgr::FillKind(strSprites* group, int kind) {
    IDirect3DVertexBuffer9* buffer = group->pVB[kind];
    void* data = nullptr;
    if (!buffer || FAILED(buffer->Lock(0, 0, &data, D3DLOCK_DISCARD | D3DLOCK_NOOVERWRITE))) return;
    D3DXVECTOR3 eye, cameraRight, cameraUp;
    Camera.GetPosition(&eye);
    Camera.GetRight(&cameraRight);
    Camera.GetUp(&cameraUp);
    auto* out = static_cast<Vertex*>(data);
    // A reference into the group: it is the write position here and the draw count in RenderKind.
    DWORD& count = group->dwCount[kind];
    for (const strSingleSprite& sprite : group->Sprites) {
        if (!sprite.bUsed || !sprite.bVisible || !(sprite.dwFlags & SPRITE_SHOWN) || !IsOfKind(sprite, kind))
            continue;
        const D3DXVECTOR3 d = eye - sprite.vPos;
        const float dist = D3DXVec3Length(&d);
        // Distance is checked again on each fill, because bVisible may come from an earlier frame.
        const float range = (sprite.dwFlag2 & SPRITE2_FAR) ? kFarSpriteRange : m_fFarZ;
        if (dist > range) continue;
        float factor = 0.5f;
        // The plain factor 0.5 turns full width and height into half extents. At distance 100 this
        // formula also gives 0.5, so the size does not jump; at 400 it gives 1.0, twice as large.
        if ((sprite.dwFlag2 & SPRITE2_DISTANCE_SIZE) && dist > 100.0f) factor = std::sqrt(dist) * 0.1f * 0.5f;
        const bool oriented = sprite.dwFlags & SPRITE_ORIENTED;
        const D3DXVECTOR3 r = (oriented ? sprite.vRight : cameraRight) * (sprite.vScale.x * factor);
        const D3DXVECTOR3 u = (oriented ? sprite.vUp : cameraUp) * (sprite.vScale.y * factor);
        const D3DXVECTOR3& p = sprite.vPos;
        const D3DCOLOR c = sprite.dwColor;
        // Six vertices a quad, as there is no index buffer: the second triangle repeats corners 2
        // and 0.
        Vertex* v = out + count * 6;
        v[0] = {p - r + u, c, 0.0f, 0.0f};
        v[1] = {p + r + u, c, 1.0f, 0.0f};
        v[2] = {p + r - u, c, 1.0f, 1.0f};
        v[3] = v[2];
        v[4] = {p - r - u, c, 0.0f, 1.0f};
        v[5] = v[0];
        ++count;
    }
    buffer->Unlock();
}

void ESpriteMgr::Render() {
    IDirect3DDevice9* device = g_pD3DInterface;
    if (!m_bInitialised || !g_Settings.DrawSprites || !device) return;
    DWORD saved[std::size(kSpriteKeptStates)];
    for (size_t i = 0; i < std::size(kSpriteKeptStates); ++i) device->GetRenderState(kSpriteKeptStates[i], &saved[i]);
    // Oriented sprites can be seen from behind, so culling is off. The cull mode is not among the
    // saved states; SetCullCCW at the end sets it.
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    // Sprites are tested against the scene's depth but leave none of their own, so they do not cut
    // holes in each other.
    device->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    // FillKind has already placed the vertices in world space.
    device->SetTransform(D3DTS_WORLD, &identity);
    for (DWORD stage = 1; stage <= 4; ++stage) {
        device->SetTextureStageState(stage, D3DTSS_COLOROP, D3DTOP_DISABLE);
        device->SetTextureStageState(stage, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    }
    // Follows the device's current depth-test state. It is passed by reference through all three
    // kinds, so ZENABLE is set only when it has to change.
    bool depthOn = saved[kSpriteKeptZEnable] != 0;
    for (int kind = 0; kind < SPRITE_KINDS; ++kind) RenderKind(kind, depthOn);
    for (size_t i = 0; i < std::size(kSpriteKeptStates); ++i) device->SetRenderState(kSpriteKeptStates[i], saved[i]);
    RenderStates.SetCullCCW();
}

// A group whose first slot asks for it draws without the depth test; the test follows
// each group, so a group without the bit after one with it is depth-tested again.
void ESpriteMgr::RenderKind(int kind, bool& depthOn) {
    IDirect3DDevice9* device = g_pD3DInterface;
    SetSpritePassStates(device, kind);
    for (strSprites* group = m_pGroups; group; group = group->pNext) {
        if (group->bSkip || !group->dwUsed || !group->dwCount[kind]) continue;
        const bool noDepth = group->Sprites[0].dwFlags & SPRITE_NO_DEPTH_TEST;
        if (noDepth && depthOn) {
            device->SetRenderState(D3DRS_ZENABLE, FALSE);
            depthOn = false;
        } else if (!noDepth && !depthOn) {
            device->SetRenderState(D3DRS_ZENABLE, TRUE);
            depthOn = true;
        }
        Renderer.SetTexture(0, group->Texture);
        device->SetStreamSource(0, group->pVB[kind], 0, sizeof(Vertex));
        // No vertex shader: the fixed pipeline reads the vertices through the FVF.
        device->SetVertexShader(nullptr);
        device->SetFVF(FVF);
        // Two triangles a quad, so a full group of 128 sprites draws 256.
        device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 2 * group->dwCount[kind]);
    }
}

void ESpriteMgr::ReleaseAll() {
    while (strSprites* group = m_pGroups) {
        // The head moves on before the group is deleted, since pNext goes with it.
        m_pGroups = group->pNext;
        FreeGroup(group);
    }
    // The table must not keep pointers to the groups just freed.
    std::fill(std::begin(m_pByTexture), std::end(m_pByTexture), nullptr);
    m_bInitialised = 0;
}
