// Drawing of effects: camera-facing or oriented sprite quads batched by texture (three
// blend passes), and tracers, small coloured prisms behind bullets and sparks.
#include <cmath>
#include <string>

#include "app/Console.h"
#include "app/D3DMain.h"
#include "app/Helpers.h"
#include "app/Settings.h"
#include "engine/Camera.h"
#include "minigames/MiniGameMgr.h"
#include "physics/HitFilters.h"
#include "physics/IntersectSegment.h"
#include "player/FX.h"
#include "player/Player.h"
#include "render/RenderStates.h"
#include "render/Renderer.h"
#include "render/SavedRenderStates.h"

namespace {

// Works in two stages: UpdateSprites and UpdateSparks turn the live instances into vertices in
// world coordinates, and Render later draws what they left in the buffers. Sprites are gathered in
// m_Batches, where the index is the texture number, and the counters dwDrawn and m_dwNumSparks
// tell the drawing side how much is valid. They are set to zero before a buffer is filled, so a
// failed lock draws nothing instead of old data. TestSpriteVisible supplies the bLightVisible flag
// that UpdateSprites asks for light sprites. Both drawing methods save the render states they list
// and restore them at the end.
struct FXSpriteVertex {
    D3DXVECTOR3 p;
    D3DCOLOR c;
    float u, v;
};
// Field order and size have to match FX_SPRITE_FVF, as the buffer is read with this stride: 12
// bytes of position, 4 of colour and 8 of texture coordinates.
static_assert(sizeof(FXSpriteVertex) == 24);

struct FXTracerVertex {
    D3DXVECTOR3 p;
    D3DCOLOR c;
};
static_assert(sizeof(FXTracerVertex) == 16);

constexpr UINT SPARK_VB_BYTES = MAX_TRACERS * TRACER_VERTICES * sizeof(FXTracerVertex); // 0x12000
constexpr UINT SPRITE_VB_BYTES = MAX_SPRITES_PER_BATCH * 6 * sizeof(FXSpriteVertex);   // 18288 used of 18432
constexpr UINT SPRITE_VB_ALLOCATED = 18432;
constexpr float LIGHT_TEST_RANGE = 6048.0f;

// The values of dwBlendMode; RenderSprites compares them with the pass it is in.
enum : DWORD { BLEND_ADDITIVE = 0, BLEND_MULTIPLY = 1, BLEND_ALPHA = 2 };

struct UV {
    float s0, t0, s1, t1;
};

// The atlas cell (8 x 4) an animated sprite shows now; the clock moves on.
UV AtlasCell(strFXInstance& fx, float frameTime) {
    // A sprite without animation shows the whole texture.
    if (!fx.bAnimatedTexture) return {0.0f, 0.0f, 1.0f, 1.0f};
    // The clock moves as the sprite is put into its batch, so this must run once per sprite and
    // frame.
    fx.fAnimationClock += frameTime;
    if (fx.fAnimationLength > 0.0f) fx.fAnimationClock = std::fmod(fx.fAnimationClock, fx.fAnimationLength);
    // A clock of 1.05 with 0.1 per frame gives frame 10: column 2 of row 1, so the cell starts at
    // 0.25, 0.25. Frame 32 wraps to 0.
    DWORD frame = DWORD(TruncateToInt(fx.fAnimationClock / fx.fFrameDuration));
    if (frame >= 32) frame &= 31;
    const float s0 = float(frame & 7) * 0.125f;
    const float t0 = float(frame >> 3) * 0.25f;
    return {s0, t0, s0 + 0.125f, t0 + 0.25f};
}

// Moves the caller's pointer on by three vertices. The first corner takes the head colour and the
// other two the tail colour, so the triangle fades from one to the other.
void WriteTriangle(FXTracerVertex*& v, const D3DXVECTOR3& a, const D3DXVECTOR3& b, const D3DXVECTOR3& c,
                   DWORD head, DWORD tail) {
    *v++ = {a, head};
    *v++ = {b, tail};
    *v++ = {c, tail};
}

// At stage 0 D3DTA_CURRENT stands for the diffuse colour, as there is no earlier stage, so texture
// times vertex colour results with either argument.
void SetStage0(IDirect3DDevice9* d, DWORD colorOp, DWORD colorArg2, DWORD alphaArg2) {
    d->SetTextureStageState(0, D3DTSS_COLOROP, colorOp);
    d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    d->SetTextureStageState(0, D3DTSS_COLORARG2, colorArg2);
    d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    d->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    d->SetTextureStageState(0, D3DTSS_ALPHAARG2, alphaArg2);
}

void SetPassStates(IDirect3DDevice9* d, DWORD mode) {
    switch (mode) {
    case BLEND_MULTIPLY:
        SetStage0(d, D3DTOP_MODULATE, D3DTA_DIFFUSE, D3DTA_CURRENT);
        // The screen is multiplied by the sprite: white leaves a pixel as it is, 0.5 halves it.
        d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ZERO);
        d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_SRCCOLOR);
        break;
    case BLEND_ALPHA:
        SetStage0(d, D3DTOP_MODULATE, D3DTA_DIFFUSE, D3DTA_DIFFUSE);
        d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
        break;
    default:
        SetStage0(d, D3DTOP_MODULATE, D3DTA_CURRENT, D3DTA_DIFFUSE);
        // The sprite is multiplied by itself before it is added, so 0.5 adds 0.25 and dark parts
        // nearly vanish.
        d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCCOLOR);
        d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
        break;
    }
    d->SetRenderState(D3DRS_BLENDOP, D3DBLENDOP_ADD);
}

} // namespace

// May be called again at any time: an existing buffer is kept. After a failure the pointer is
// null, UpdateSparks writes nothing, and a later call can try again.
void CFX::CreateSparkVB() {
    if (m_pSparkVB || !g_pD3DInterface) return;
    if (FAILED(g_pD3DInterface->CreateVertexBuffer(SPARK_VB_BYTES, D3DUSAGE_WRITEONLY, m_dwSparkFVF, D3DPOOL_MANAGED,
                                                   &m_pSparkVB, nullptr)))
        m_pSparkVB = nullptr;
}

void CFX::ReleaseSparkVB() {
    if (m_pSparkVB) m_pSparkVB->Release();
    m_pSparkVB = nullptr;
    m_dwNumSparks = 0;
}

// Releases the vertex buffers of the batches, not the textures. FillSpriteBatch makes a buffer
// anew when its batch next has a sprite.
void CFX::ReleaseSpriteTextures() {
    for (strFXSpriteBatch& b : m_Batches) {
        if (b.pVB) b.pVB->Release();
        b.pVB = nullptr;
        b.dwMembers = b.dwDrawn = 0;
    }
}

void CFX::UpdateSprites() {
    for (strFXSpriteBatch& b : m_Batches) b.dwMembers = 0;
    for (int i = 1; i < MAX_FX_INSTANCES; ++i) {
        strFXInstance& fx = m_Instances[i];
        if (!fx.bUsed || (fx.dwType != FX_TYPE_SPRITE && fx.dwType != FX_TYPE_BLOOD_DROP)) continue;
        // The texture number becomes the index into m_Batches, hence the upper bound; 0 stands for
        // no texture.
        const bool drawn = fx.bVisible && (!fx.bLightSprite || fx.bLightVisible) &&
                           fx.fCameraDistance <= fx.fVisibleDistance && fx.dwTexture &&
                           fx.dwTexture < DWORD(MAX_FX_INSTANCES);
        if (!drawn) {
            // m_dwLive is unsigned, so the test keeps it from wrapping below zero.
            if (m_dwLive) --m_dwLive;
            continue;
        }
        strFXSpriteBatch& batch = m_Batches[fx.dwTexture];
        // The 128th and later sprites with the same texture are left out for this frame; lower
        // slots come first.
        if (batch.dwMembers < DWORD(MAX_SPRITES_PER_BATCH)) batch.pMembers[batch.dwMembers++] = &fx;
    }
    // A batch that lost its last sprite has to drop dwDrawn too, or its old quads would be drawn
    // again.
    for (strFXSpriteBatch& batch : m_Batches)
        if (batch.dwMembers)
            FillSpriteBatch(batch);
        else
            batch.dwDrawn = 0;
}

void CFX::FillSpriteBatch(strFXSpriteBatch& batch) {
    batch.dwDrawn = 0;
    if (!batch.pVB) {
        if (!g_pD3DInterface ||
            FAILED(g_pD3DInterface->CreateVertexBuffer(SPRITE_VB_ALLOCATED, D3DUSAGE_WRITEONLY, FX_SPRITE_FVF,
                                                       D3DPOOL_MANAGED, &batch.pVB, nullptr))) {
            batch.pVB = nullptr;
            return;
        }
    }
    void* data = nullptr;
    if (FAILED(batch.pVB->Lock(0, 0, &data, 0))) return;
    auto* v = static_cast<FXSpriteVertex*>(data);
    static_assert(SPRITE_VB_BYTES <= SPRITE_VB_ALLOCATED);
    for (DWORD m = 0; m < batch.dwMembers && batch.dwDrawn < DWORD(MAX_SPRITES_PER_BATCH); ++m) {
        strFXInstance& fx = *batch.pMembers[m];
        const UV uv = AtlasCell(fx, m_fFrameTime);
        if (fx.fCameraDistance > fx.fVisibleDistance) continue;
        // Written anew for each sprite drawn, so the last one decides for the whole batch: sprites
        // that share a texture have to share a blend mode. Additive wins when both flags are set.
        batch.dwBlendMode = (fx.dwBlendFlags & FX_BLEND_ADDITIVE)   ? BLEND_ADDITIVE
                            : (fx.dwBlendFlags & FX_BLEND_MULTIPLY) ? BLEND_MULTIPLY
                                                                    : BLEND_ALPHA;
        // Half the scale, because the quad reaches out from its centre to both sides. Distant
        // light sprites grow with the square root of the distance: at 100 units the factor is
        // still 0.5, at 400 it is 1.0, which makes them shrink more slowly on screen.
        float k = 0.5f;
        if ((fx.dwRenderFlags & FX_RENDER_LIGHT_SPRITE) && fx.fCameraDistance > 100.0f)
            k = std::sqrt(fx.fCameraDistance) * 0.1f * 0.5f;
        D3DXVECTOR3 a, b;
        const D3DXVECTOR3& s = fx.vRenderScale;
        // The instance's own axes take precedence, then the flat form, which lies in the
        // horizontal world plane; the rest face the camera. a is the half height and b the half
        // width.
        if (fx.dwRenderFlags & FX_RENDER_ORIENTED) {
            a = fx.vUp * (s.y * k);
            b = fx.vRight * (s.x * k);
        } else if (fx.bFlat) {
            a = D3DXVECTOR3(s.y * k, 0.0f, 0.0f);
            b = D3DXVECTOR3(0.0f, 0.0f, s.x * k);
        } else {
            a = Camera.vUp * (s.y * k);
            b = Camera.vRight * (s.x * k);
        }
        const D3DXVECTOR3& p = fx.vRenderPos;
        const D3DCOLOR c = fx.dwColor;
        *v++ = {p + a - b, c, uv.s0, uv.t0};
        *v++ = {p + a + b, c, uv.s1, uv.t0};
        *v++ = {p - a + b, c, uv.s1, uv.t1};
        *v++ = {p - a + b, c, uv.s1, uv.t1};
        *v++ = {p - a - b, c, uv.s0, uv.t1};
        *v++ = {p + a - b, c, uv.s0, uv.t0};
        ++batch.dwDrawn;
    }
    batch.pVB->Unlock();
}

void CFX::Render() {
    if (!g_Settings.DrawFX || MiniGame.m_bActive) return;
    Console.Trace("CFX::Render");
    if (m_dwNumSparks) RenderSparks();
    Console.Trace("RenderSprites");
    RenderSprites();
    Console.Trace("Exiting CFX::Render");
}

void CFX::RenderSprites() {
    IDirect3DDevice9* d = g_pD3DInterface;
    if (!g_Settings.DrawSprites || !d) return;
    // Covers render states alone. The texture stages, the world matrix and the vertex format set
    // below keep their new values after the call.
    const SavedRenderStates saved(d, {D3DRS_CULLMODE, D3DRS_ZWRITEENABLE, D3DRS_ZENABLE, D3DRS_ALPHABLENDENABLE,
                                      D3DRS_ALPHATESTENABLE, D3DRS_SRCBLEND, D3DRS_DESTBLEND, D3DRS_BLENDOP});
    d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    d->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    d->SetTransform(D3DTS_WORLD, &identity);
    // Settings left in the higher stages by earlier drawing would otherwise be mixed into the
    // sprites.
    for (DWORD stage = 1; stage <= 4; ++stage) {
        d->SetTextureStageState(stage, D3DTSS_COLOROP, D3DTOP_DISABLE);
        d->SetTextureStageState(stage, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    }
    d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    d->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
    d->SetFVF(FX_SPRITE_FVF);
    // Matches neither TRUE nor FALSE, so the first batch sets the state; after that it changes
    // when a batch differs.
    DWORD depthTest = 2; // neither on nor off yet
    // Multiplying sprites come first and additive ones last, so stains darken the scene but not
    // the glows drawn over them.
    for (DWORD mode : {BLEND_MULTIPLY, BLEND_ALPHA, BLEND_ADDITIVE}) {
        SetPassStates(d, mode);
        for (DWORD id = 0; id < DWORD(MAX_FX_INSTANCES); ++id) {
            const strFXSpriteBatch& b = m_Batches[id];
            if (!b.dwDrawn || !b.pVB || b.dwBlendMode != mode) continue;
            // Light sprites skip the depth test: the ray of TestSpriteVisible has already decided
            // on them as a whole, so nearby walls do not cut into the glow. The first member
            // speaks for the batch.
            const DWORD wanted = (b.pMembers[0]->dwRenderFlags & FX_RENDER_LIGHT_SPRITE) ? FALSE : TRUE;
            if (wanted != depthTest) d->SetRenderState(D3DRS_ZENABLE, depthTest = wanted);
            Renderer.SetTexture(0, id);
            d->SetStreamSource(0, b.pVB, 0, sizeof(FXSpriteVertex));
            d->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 2 * b.dwDrawn);
        }
    }
    saved.Restore();
    RenderStates.SetCullCCW();
}

void CFX::UpdateSparks() {
    m_dwNumSparks = 0;
    void* data = nullptr;
    if (!m_pSparkVB || FAILED(m_pSparkVB->Lock(0, 0, &data, 0))) return;
    auto* v = static_cast<FXTracerVertex*>(data);
    // The limit matches the size of the buffer: each tracer writes six triangles, 18 vertices.
    for (int i = 0; i < MAX_FX_INSTANCES && m_dwNumSparks < DWORD(MAX_TRACERS); ++i) {
        const strFXInstance& fx = m_Instances[i];
        if (!fx.bUsed || (fx.dwType != FX_TYPE_BULLET && fx.dwType != FX_TYPE_SPARK)) continue;
        if (fx.fCameraDistance > fx.fVisibleDistance) continue;
        const bool spark = fx.dwType == FX_TYPE_SPARK;
        const D3DXVECTOR3& h = fx.vPos;
        // Sparks and the hero's own bullets end at the oldest remembered position, other bullets
        // at the slow tail moved by UpdateBullet. The null test keeps a bullet without owner from
        // matching a null hero.
        const D3DXVECTOR3& e = spark || (fx.hOwner && fx.hOwner == Player.m_hHero) ? fx.vHistory[2] : fx.vTail;
        const DWORD base = fx.bBlueTracer ? 0xFF0042BAu : 0xFFBA4200u;
        // The top byte is alpha: 0x6F is 111 of 255, so a plain tracer adds about 44 percent of
        // its colour.
        DWORD head = 0x6FB0B0A0u, tail = 0x6F807060u;
        if (spark || fx.bBrightTracer) {
            // The colour change is complete at two thirds of fLifeFraction. The tail is mixed
            // towards the head's already mixed colour and therefore lags behind it: at t = 0.5 the
            // head is halfway and the tail a quarter of the way.
            const float t = std::min(fx.fLifeFraction * 1.5f, 1.0f);
            head = LerpColor(base, 0xFFA07060u, t);
            tail = LerpColor(base, head, t);
        }
        const float w = spark ? 0.35f : 0.4f;
        const D3DXVECTOR3 &u = fx.vUp, &r = fx.vRight;
        // Three thin fins around the flight axis, all running from the head to the end point, so
        // that some of the tracer shows from any side. Three short ones below form the nose, 2
        // units ahead of the head.
        WriteTriangle(v, h, h + u * w, e, head, tail);
        WriteTriangle(v, h, h + r * w - u * w, e, head, tail);
        WriteTriangle(v, h, h - r * w - u * w, e, head, tail);
        const float w2 = 0.45f;
        const D3DXVECTOR3 g = h + fx.vForward * 2.0f;
        WriteTriangle(v, h, h + u * w2, g, head, tail);
        WriteTriangle(v, h, h + r * w2 - u * w2, g, head, tail);
        WriteTriangle(v, h, h - u * w2 - r * w2, g, head, tail);
        ++m_dwNumSparks;
    }
    m_pSparkVB->Unlock();
}

void CFX::RenderSparks() {
    IDirect3DDevice9* d = g_pD3DInterface;
    if (!d || !m_pSparkVB) return;
    const SavedRenderStates saved(d, {D3DRS_LIGHTING, D3DRS_FOGENABLE, D3DRS_ZENABLE, D3DRS_ZWRITEENABLE,
                                      D3DRS_CULLMODE, D3DRS_ALPHABLENDENABLE, D3DRS_SRCBLEND, D3DRS_DESTBLEND,
                                      D3DRS_BLENDOP});
    d->SetRenderState(D3DRS_LIGHTING, FALSE);
    // Needed for the fade from head to tail colour. This state is not in the saved list, so it is
    // set back to flat by hand at the end.
    d->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_GOURAUD);
    d->SetRenderState(D3DRS_FOGENABLE, FALSE);
    d->SetRenderState(D3DRS_ZENABLE, TRUE);
    // Walls still hide tracers through the depth test, but tracers do not hide what is drawn after
    // them.
    d->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    // Colour and alpha come from the vertices alone, as no texture is bound.
    d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    d->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
    d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
    d->SetRenderState(D3DRS_BLENDOP, D3DBLENDOP_ADD);
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    d->SetTransform(D3DTS_WORLD, &identity);
    if (g_Settings.raporttechs) Console.Trace(("m_dwNumSparks == " + std::to_string(m_dwNumSparks)).c_str());
    d->SetStreamSource(0, m_pSparkVB, 0, sizeof(FXTracerVertex));
    d->SetFVF(m_dwSparkFVF);
    d->SetTexture(0, nullptr);
    d->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 6 * m_dwNumSparks);
    d->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_FLAT);
    saved.Restore();
}

void CFX::TestSpriteVisible(strFXInstance& fx) {
    fx.fLightTestCountdown -= m_fFrameTime;
    if (fx.fLightTestCountdown > 0.0f) return;
    // The next ray waits longer the farther away the light is: at 3024 units half a second, close
    // to the camera almost no time. Until then bLightVisible keeps its last answer.
    fx.fLightTestCountdown = fx.fCameraDistance / LIGHT_TEST_RANGE;
    const D3DXVECTOR3 from = Camera.vPos;
    SegmentQuery query;
    query.pStart = &from;
    query.pEnd = &fx.vRenderPos;
    query.pFilter = HitFilterMeshOrSkin;
    query.hIgnore = Player.m_hHero;
    query.bSeeThroughTable = 1;
    query.fCoarseRange = 1.0f;
    SegmentHit hit;
    // Anything struck between the camera and the sprite hides it; a ray that meets nothing shows
    // it.
    fx.bLightVisible = !(IntersectSegment.Intersect(&query, &hit) && hit.bHit);
}
