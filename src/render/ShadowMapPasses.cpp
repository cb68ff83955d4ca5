// The depth manager's passes before the scene: the six faces of each occupied light
// slot's cube map, drawn again only when the light's map is out of date, and each
// occupied projector slot's flat map, drawn every frame. Casters are the objects whose
// light list holds the light or projector, in view or not.
#include <algorithm>
#include <cstdio>

#include "engine/EngineObjectCommon.h"
#include "render/DepthMgr.h"
#include "render/Projector.h"
#include "render/ScenePass.h"

using namespace scene_pass;

namespace {

// The cube-map passes read only this flag and the flat-map passes only the next, so an object can
// be kept out of one kind of shadow and still cast the other.
constexpr DWORD FLAG2_NO_LIGHT_SHADOW = 0x08000000;
constexpr DWORD FLAG2_NO_PROJECTOR_SHADOW = 0x10000000;
constexpr D3DCOLOR kNoOccluder = 0xFFFFFFFF; // reads 1.0: nothing in front
// A light's map is drawn within three times its range, but never with a limit below this distance.
// A range of 500 gives 1500, so 2048 applies; a range of 1000 gives 3000.
constexpr float kNearDistance = 2048.0f;
constexpr float kRangeFactor = 3.0f;
constexpr int kFaces = 6;

void TraceNumber(const char* text, DWORD number) {
    // Leaves before any formatting, since this runs for every slot and face drawn.
    if (!g_Settings.raporttechs) return;
    char line[64];
    std::snprintf(line, sizeof line, "%s%u", text, number);
    Console.Trace(line);
}

bool LitBy(HOBJECT h, HOBJECT light) {
    // A caster is found through its own list of lights, not by distance, so an object whose list
    // lacks this light casts nothing from it.
    const auto lights = engine_object::LightsOf(h);
    return std::find(lights.begin(), lights.end(), light) != lights.end();
}

// The occupant of a slot, or null once it no longer is a live light source (the slot
// is emptied then).
HOBJECT LiveOccupant(HOBJECT& occupant) {
    // The parameter is a reference into the slot array, so clearing it here empties the slot
    // itself and later passes skip it too.
    if (occupant && (!occupant->bUsed || !occupant->bIsLight)) occupant = nullptr;
    return occupant;
}

void ReleaseCurrent(IDirect3DSurface9*& surface) {
    if (surface) surface->Release();
    // Nulling the pointer makes a second call harmless, which matters because several methods
    // release the same member.
    surface = nullptr;
}

} // namespace

// A left-handed look-at from the origin along the face's axis, in Direct3D's face order.
void CubeFaceViewMatrix(DWORD face, D3DXMATRIX* out) {
    static const D3DXVECTOR3 kAlong[kFaces] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    // The up vector must not be parallel to the viewing axis, or the look-at has no sideways
    // direction. The two Y faces therefore use the Z axis as up.
    static const D3DXVECTOR3 kUp[kFaces] = {{0, 1, 0}, {0, 1, 0}, {0, 0, -1}, {0, 0, 1}, {0, 1, 0}, {0, 1, 0}};
    const D3DXVECTOR3 eye(0, 0, 0);
    // Keeps the index inside both tables: a face of 7 is read as 5.
    face = std::min<DWORD>(face, kFaces - 1);
    D3DXMatrixLookAtLH(out, &eye, &kAlong[face], &kUp[face]);
}

void EDepthMgr::RenderShadowMaps() {
    if (g_Settings.bPointLightShadows) RenderLightSlots();
    if (g_Settings.DrawProjectors) RenderProjectorSlots();
    // SetShadowPass keeps a reference to the last face it bound; it is given up here once all maps
    // are done.
    ReleaseCurrent(m_pCurrentSurface);
    // Cleared only after both loops, because lights and projectors each read it to invalidate
    // their maps.
    m_bRefreshAll = 0;
}

// A light's map is drawn when out of date and the light is near enough to matter.
void EDepthMgr::RenderLightSlots() {
    for (DWORD slot = 0; slot < m_dwLightSlots; ++slot) {
        HOBJECT light = LiveOccupant(m_hLightSlot[slot]);
        if (!light) continue;
        if (!light->bShown) {
            // A hidden light loses its map, so that it is drawn afresh when the light is shown
            // again.
            light->bLightValid = 0;
            continue;
        }
        if (m_bRefreshAll) light->bLightValid = 0;
        // A light too far away stays invalid, so the test is repeated on each call until it comes
        // near enough. A map that is already valid is kept whatever the distance.
        if (!light->bLightValid && light->fCameraDistance < std::max(kRangeFactor * light->fRange, kNearDistance))
            RenderDepthBuffer(slot);
    }
}

void EDepthMgr::RenderProjectorSlots() {
    for (DWORD slot = 0; slot < m_dwProjectorSlots; ++slot) {
        HOBJECT projector = LiveOccupant(m_hProjectorSlot[slot]);
        if (!projector) continue;
        if (!projector->bShown) {
            projector->bLightValid = 0;
            continue;
        }
        if (m_bRefreshAll) projector->bLightValid = 0;
        // There is no distance limit for projectors. RenderFlatDepthBuffer does not set
        // bLightValid, so drawing the map does not by itself stop it from being drawn again next
        // time.
        if (!projector->bLightValid) RenderFlatDepthBuffer(slot);
    }
}

// --- Cube maps of lights ---

void EDepthMgr::RenderDepthBuffer(DWORD slot) {
    if (slot >= m_dwLightSlots || !m_hLightSlot[slot] || !m_pCubeDepthEffect) return;
    HOBJECT light = m_hLightSlot[slot];
    TraceNumber("RenderDepthBuffer ", slot);
    D3DXMATRIX screen;
    D3DXMatrixMultiply(&screen, &Camera.matView, &Camera.matProj);
    m_pCubeDepthEffect->SetMatrix("cScreenViewProjection", &screen);
    m_pCubeDepthEffect->CommitChanges();
    // From here on the method has no early return: a failed face breaks out of the loop, so
    // RestoreRenderTarget is still reached.
    SaveRenderTarget();
    IDirect3DDevice9* device = g_pD3DInterface;
    // A texture must not be bound for sampling while it is the render target, and a shadow map may
    // still sit in one of these stages.
    for (DWORD stage = 0; stage < 4; ++stage) device->SetTexture(stage, nullptr);
    // All six colours are cleared here, because SetShadowPass clears only the depth. It also
    // stores the depth value that SetShadowPass will use.
    ClearCubeMap(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kNoOccluder, 1.0f, slot);
    Console.Trace("1");
    bool complete = true;
    for (DWORD face = 0; face < kFaces; ++face) {
        TraceNumber("20 ", face);
        if (FAILED(SetShadowPass(face, slot))) {
            Console.PrintIntD("SetShadowPass failed: ", int(face));
            complete = false;
            break;
        }
        // SetShadowPass has already sent this face's matrix and light values, so they are in place
        // when the technique begins. Meshes and skinned meshes need their own techniques but share
        // the face's depth.
        RenderStates.SetTechnique(m_pCubeDepthEffect, "GenShadowMap", true);
        RenderMeshesToCubeFace(light);
        RenderStates.EndPass(m_pCubeDepthEffect);
        if (g_Settings.DrawAnimatedShadows) {
            RenderStates.SetTechnique(m_pCubeDepthEffect, "GenShadowMapSkinmesh", true);
            RenderSkinMeshesToCubeFace(light);
            RenderStates.EndPass(m_pCubeDepthEffect);
        }
    }
    // Only a map with all six faces set up counts as valid. After a failure the flag stays as it
    // was, so an out-of-date map is tried again.
    if (complete) light->bLightValid = 1;
    RestoreRenderTarget();
    Console.Trace("RenderDepthBuffer exit");
}

// The colour of all six faces, and the shared depth surface once.
void EDepthMgr::ClearCubeMap(DWORD flags, D3DCOLOR colour, float depth, DWORD slot) {
    // Stored before the checks below, since SetShadowPass clears each face's depth with this
    // value.
    m_fClearDepth = depth;
    ReleaseCurrent(m_pCurrentSurface);
    if (slot >= DWORD(LIGHT_SLOTS) || !m_pCubeTexture[slot]) return;
    IDirect3DDevice9* device = g_pD3DInterface;
    device->SetViewport(&m_Viewports[m_dwLevel]);
    device->SetDepthStencilSurface(m_pCubeDepth[slot]);
    // The faces share one depth surface, so its flags are dropped after the first successful
    // clear. Colour and depth start as 3 and become 1, so later faces clear colour only; with
    // depth alone the flags reach 0 and the loop ends.
    for (DWORD face = 0; face < kFaces && flags; ++face) {
        IDirect3DSurface9* surface = nullptr;
        // A face that cannot be fetched leaves the flags untouched, so the next one still clears
        // the depth.
        if (FAILED(m_pCubeTexture[slot]->GetCubeMapSurface(D3DCUBEMAP_FACES(face), m_dwLevel, &surface))) continue;
        device->SetRenderTarget(0, surface);
        device->Clear(0, nullptr, flags, colour, depth, 0);
        flags &= ~DWORD(D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL);
        surface->Release();
    }
}

HRESULT EDepthMgr::SetShadowPass(DWORD face, DWORD slot) {
    if (face >= DWORD(kFaces)) return E_FAIL;
    // The previous face's reference must go before GetCubeMapSurface overwrites the pointer, or it
    // would leak.
    ReleaseCurrent(m_pCurrentSurface);
    if (slot >= DWORD(LIGHT_SLOTS) || !m_pCubeTexture[slot] || !m_pCubeDepth[slot]) return E_FAIL;
    IDirect3DDevice9* device = g_pD3DInterface;
    HRESULT hr = m_pCubeTexture[slot]->GetCubeMapSurface(D3DCUBEMAP_FACES(face), m_dwLevel, &m_pCurrentSurface);
    if (SUCCEEDED(hr)) hr = device->SetRenderTarget(0, m_pCurrentSurface);
    if (SUCCEEDED(hr)) hr = device->SetDepthStencilSurface(m_pCubeDepth[slot]);
    if (FAILED(hr)) {
        Console.Print("Unable to set render target to cubemap");
        return hr;
    }
    // Must follow SetRenderTarget, which resets the viewport to the whole new target.
    device->SetViewport(&m_Viewports[m_dwLevel]);
    // The depth surface still holds the previous face, whose values would wrongly reject casters
    // here. The colour is left alone, as ClearCubeMap has set it.
    device->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, m_fClearDepth, 0);
    HOBJECT light = m_hLightSlot[slot];
    if (m_pCubeDepthEffect && light) {
        D3DXMATRIX view, projection, viewProjection;
        CubeFaceViewMatrix(face, &view);
        // A square view of 90 degrees makes the six faces meet without gaps or overlap. The far
        // plane is the light's range, so geometry beyond it is clipped.
        D3DXMatrixPerspectiveFovLH(&projection, D3DX_PI / 2.0f, 1.0f, m_fNearZ, light->fRange);
        D3DXMatrixMultiply(&viewProjection, &view, &projection);
        m_pCubeDepthEffect->SetMatrix("cCubemapViewProjection", &viewProjection);
        const D3DXVECTOR4 position(light->vPos, 0.0f);
        // The face matrix looks out from the origin, so the light's position has to reach the
        // shader separately.
        m_pCubeDepthEffect->SetVector("cLightPositionWorld", &position);
        m_pCubeDepthEffect->SetFloat("cZBias", m_fZBias[slot]);
    }
    return S_OK;
}

// Meshes the light reaches, drawable and left in the scene, in view or not (so through
// the mesh's own geometry, which the visibility pass hands the record only in view);
// every depth-writing subset.
void EDepthMgr::RenderMeshesToCubeFace(HOBJECT light) {
    if (!light || !m_hCubeDepth) return;
    g_pD3DInterface->SetVertexDeclaration(g_pMeshVertexDecl);
    // Walks all mesh slots instead of the draw lists, because an object behind the camera can
    // still throw a shadow into view.
    for (DWORD slot = 0; slot < Engine.m_dwMeshSlotsEnd; ++slot) {
        HOBJECT h = Engine.Slot(int(slot));
        const EMesh* mesh = MeshOf(h);
        if (!h->bUsed || !mesh || !(h->dwFlags & FLAG_RENDER) || (h->dwFlag2 & FLAG2_NO_LIGHT_SHADOW) ||
            (h->dwFlag2 & FLAG2_NOT_IN_SCENE) || !mesh->pMesh || !LitBy(h, light))
            continue;
        D3DXMATRIX world, inverse, inverseTranspose;
        mesh->GetWorldMatrix(&world);
        // Gives the inverse defined contents, in case the world matrix has none, for instance with
        // a scale of 0.
        D3DXMatrixIdentity(&inverse);
        D3DXMatrixInverse(&inverse, nullptr, &world);
        // Normals need the inverse transpose to stay perpendicular under uneven scaling: a stretch
        // of 2 along x scales their x by one half.
        D3DXMatrixTranspose(&inverseTranspose, &inverse);
        m_pCubeDepthEffect->SetMatrix(m_hCubeDepth->cWorld, &world);
        m_pCubeDepthEffect->SetMatrix(m_hCubeDepth->cWorldIT, &inverseTranspose);
        m_pCubeDepthEffect->CommitChanges();
        const DWORD subsets = std::min<DWORD>(mesh->dwNumMaterials, EMesh::MAX_SUBSETS);
        // Only blended subsets are left out; alpha-tested ones still cast here, while
        // RenderMeshShadowCasters drops both.
        for (DWORD s = 0; s < subsets; ++s)
            if (!mesh->bBlendedSubset[s]) mesh->pMesh->DrawSubset(s);
    }
}

void EDepthMgr::RenderSkinMeshesToCubeFace(HOBJECT light) {
    if (!light || !m_hCubeDepth) return;
    IDirect3DDevice9* device = g_pD3DInterface;
    device->SetRenderState(D3DRS_ZENABLE, TRUE);
    device->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    IDirect3DVertexDeclaration9* declaration = nullptr;
    device->GetVertexDeclaration(&declaration);
    if (declaration != g_pMeshVertexDecl) device->SetVertexDeclaration(g_pMeshVertexDecl);
    // GetVertexDeclaration adds a reference, which must be released even when the declaration is
    // left as it is.
    if (declaration) declaration->Release();
    for (int i = 0; i < ERenderer::kDrawListSlots && Renderer.m_SkinMeshTextures[i]; ++i) {
        const strtexture* texture = Renderer.m_SkinMeshTextures[i];
        // Textures marked transparent still cast into the cube map; RenderSkinMeshShadowCasters
        // leaves them out.
        if (texture->translucent || texture->additive || texture->stain) continue;
        for (strlistaskinmeshy* user = texture->skinMeshUsers; user; user = user->next) {
            HOBJECT h = user->pSkinMesh ? user->pSkinMesh->m_hObject : nullptr;
            if (!h || !h->bShown || (h->dwFlag2 & FLAG2_NO_LIGHT_SHADOW) || !LitBy(h, light)) continue;
            user->pSkinMesh->RenderCallback(texture->TextureId, user->subset, m_hCubeDepth);
        }
    }
}

// --- Flat maps of projectors ---

void EDepthMgr::RenderFlatDepthBuffer(DWORD slot) {
    if (!g_Settings.DrawProjectors || slot >= m_dwProjectorSlots || !m_hProjectorSlot[slot] ||
        !m_pFlatTexture[slot] || !m_pCubeDepthEffect)
        return;
    HOBJECT h = m_hProjectorSlot[slot];
    TraceNumber("RenderFlatDepthBuffer ", slot);
    SaveRenderTarget();
    IDirect3DDevice9* device = g_pD3DInterface;
    for (DWORD stage = 0; stage < 4; ++stage) device->SetTexture(stage, nullptr);
    strefekt* record = EffectMgr.FindEffect("SkyDepth");
    const EProjector* projector = ProjectorOf(h);
    if (record && record->pEffect && projector) {
        ID3DXEffect* effect = record->pEffect;
        const D3DXMATRIX& view = projector->mView;
        D3DXVECTOR4 direction;
        const D3DXVECTOR4 forward(projector->vDirection, 0.0f);
        // With w at 0 the view's translation does not touch the direction. The position below is
        // transformed as a point, so it does take the translation.
        D3DXVec4Transform(&direction, &forward, &view);
        D3DXVECTOR3 direction3(direction.x, direction.y, direction.z);
        D3DXVec3Normalize(&direction3, &direction3);
        direction = D3DXVECTOR4(direction3, 0.0f);
        D3DXVECTOR4 position;
        D3DXVec3Transform(&position, &h->vPos, &view);
        effect->SetVector("g_vLightDir", &direction);
        effect->SetVector("g_vLightPos", &position);
        effect->SetMatrix("g_mProj", &projector->mProjection);
        effect->SetMatrix("g_mView", &view);
        const D3DXVECTOR4 worldPosition(h->vPos, 0.0f);
        effect->SetVector(record->g_LightPos, &worldPosition);
        const float size = float(m_dwFlatSize);
        effect->SetFloat(record->SMAP_SIZE, size);
        // The size of one texel in texture coordinates; a map of 512 gives about 0.00195.
        effect->SetFloat(record->SMAP_SIZE1, 1.0f / size);
        effect->SetFloat(record->SHADOW_EPSILON, h->fSurfaceDistance * kProjectorShadowEpsilonScale);
        device->SetDepthStencilSurface(m_pFlatDepth[slot]);
        IDirect3DSurface9* surface = nullptr;
        if (SUCCEEDED(m_pFlatTexture[slot]->GetSurfaceLevel(0, &surface))) {
            device->SetRenderTarget(0, surface);
            // The device holds its own reference to the bound target, so the local one can go at
            // once.
            surface->Release();
        }
        const D3DVIEWPORT9 viewport{0, 0, m_dwFlatSize, m_dwFlatSize, 0.0f, 1.0f};
        device->SetViewport(&viewport);
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kNoOccluder, 1.0f, 0);
        RenderStates.EndTransparent(record);
        // Both caster passes draw without a clear between them, so the nearest surface of either
        // kind remains in the map.
        RenderMeshShadowCasters(&view, h);
        RenderSkinMeshShadowCasters(&view, h);
        h->bLightUsedThisFrame = 1;
    }
    RestoreRenderTarget();
}

bool EDepthMgr::RenderMeshShadowCasters(const D3DXMATRIX* projectorView, HOBJECT projector) {
    IDirect3DDevice9* device = g_pD3DInterface;
    device->SetFVF(0);
    device->SetVertexDeclaration(g_pMeshVertexDecl);
    strefekt* record = EffectMgr.FindEffect("SkyDepth");
    if (!record || !record->pEffect) return false;
    Console.Trace("EDepthMgr::RenderMeshShadowCasters");
    ID3DXEffect* effect = record->pEffect;
    RenderStates.SetTechnique(effect, "RenderShadow", true);
    RenderStates.EndTransparent(record);
    // With culling off, back faces cast too, so an open or one-sided mesh still throws a shadow.
    // It is turned on again at the end of the method.
    RenderStates.SetCull(false);
    bool leftOut = false;
    for (DWORD slot = 0; slot < Engine.m_dwMeshSlotsEnd; ++slot) {
        HOBJECT h = Engine.Slot(int(slot));
        const EMesh* mesh = MeshOf(h);
        if (!h->bUsed || (h->dwFlag2 & FLAG2_NO_PROJECTOR_SHADOW) || h->bSectorHidden || h->bBlocked || !mesh ||
            !mesh->pMesh || !LitBy(h, projector))
            continue;
        D3DXMATRIX world, worldView;
        mesh->GetWorldMatrix(&world);
        // Uses the projector's view, not the camera's, so depths are measured from the projector.
        // World comes first, as Direct3D multiplies row vectors from the left.
        D3DXMatrixMultiply(&worldView, &world, projectorView);
        effect->SetMatrix(record->g_mWorld, &world);
        effect->SetMatrix(record->g_mWorldView, &worldView);
        effect->CommitChanges();
        const DWORD subsets = std::min<DWORD>(mesh->dwNumMaterials, EMesh::MAX_SUBSETS);
        for (DWORD s = 0; s < subsets; ++s) {
            if (mesh->bTransparentSubset[s] || mesh->bBlendedSubset[s]) {
                // Reports to the caller that some subset was left out of the map;
                // RenderFlatDepthBuffer does not use the answer.
                leftOut = true;
                continue;
            }
            mesh->pMesh->DrawSubset(s);
        }
    }
    RenderStates.EndPass(effect);
    RenderStates.SetCull(true);
    Console.Trace("exiting EDepthMgr::RenderMeshShadowCasters");
    return leftOut;
}

// The view is not needed as an argument, because RenderFlatDepthBuffer has already set g_mView and
// g_mProj on the "SkyDepth" effect.
void EDepthMgr::RenderSkinMeshShadowCasters(const D3DXMATRIX*, HOBJECT projector) {
    if (!g_Settings.DrawAnimatedShadows) return;
    strefekt* record = BeginSkinDepthPass();
    if (!record) return;
    for (int i = 0; i < ERenderer::kDrawListSlots && Renderer.m_SkinMeshTextures[i]; ++i) {
        const strtexture* texture = Renderer.m_SkinMeshTextures[i];
        if (texture->transparent || texture->additive || texture->stain || texture->translucent) continue;
        for (strlistaskinmeshy* user = texture->skinMeshUsers; user; user = user->next) {
            HOBJECT h = user->pSkinMesh ? user->pSkinMesh->m_hObject : nullptr;
            if (!h || !h->bShown || !LitBy(h, projector) || (h->dwFlag2 & FLAG2_NO_PROJECTOR_SHADOW) ||
                (h->dwFlag2 & FLAG2_NOT_IN_SCENE))
                continue;
            user->pSkinMesh->RenderCallback(texture->TextureId, user->subset, record);
        }
    }
    // Ends the technique that BeginSkinDepthPass began; the returns above happen before one is
    // open.
    RenderStates.EndPass(record->pEffect);
}
