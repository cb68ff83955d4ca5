// The loaded texture record and its user lists, shared by the renderer's passes, the
// meshes that register as users, and every game part that keeps a texture id.
#pragma once

#include "platform/d3d9/d3d9.h"
#include "platform/win/wintypes.h"

class EMesh;
class ESkinMesh;
struct EObjectRecord;
typedef EObjectRecord* HOBJECT;

// Index of a loaded texture, 1 to MAX_TEXTURES - 1; 0 means none or failure.
typedef DWORD TextureId;
constexpr DWORD MAX_TEXTURES = 1024;
constexpr int MAX_TEXTURE_FRAMES = 127;

// Surface materials read by weapons, steps and characters. A texture without a
// material keyword is cement.
enum : DWORD {
    MATERIAL_CEMENT = 0,
    MATERIAL_METAL = 1,
    MATERIAL_WOOD = 2,
    MATERIAL_SAND = 3,
    MATERIAL_SNOW = 4,
    MATERIAL_WATER = 5,
    MATERIAL_COAL = 6,
    MATERIAL_GLASS = 7,
    MATERIAL_PLASTIC = 8,
};

// A mesh subset drawn with a texture (newest first).
struct strlistameshy {
    HOBJECT hObject;
    EMesh* pMesh;
    DWORD subset;
    strlistameshy* prev;
    strlistameshy* next;
};

// A skinned-mesh material drawn with a texture (newest first).
struct strlistaskinmeshy {
    HOBJECT hObject;
    ESkinMesh* pSkinMesh;
    DWORD subset;
    strlistaskinmeshy* prev;
    strlistaskinmeshy* next;
};

// One loaded texture file with its properties (copied from its definition), its
// companion maps and the meshes that use it. Zero-filled when made.
struct strtexture {
    ::TextureId TextureId;
    char name[512]; // file name without folders, as the caller gave it
    BYTE inMeshList;
    DWORD width, height, format;

    BYTE animated;
    DWORD currentFrame, frameCount;
    float animation_speed; // seconds each frame is shown
    float animationTime;
    BYTE playing;

    float texture_density, bump_height, lava_speed_up, lava_speed_down, lava_map_coef;

    IDirect3DTexture9* pTexture;
    IDirect3DCubeTexture9* pCubeTexture;

    strtexture* frames[MAX_TEXTURE_FRAMES]; // frames 1..frameCount; frame 0 is this record

    strtexture *displace, *lava, *normal, *detail, *grow, *environmental, *add_water;
    float add_water_height, normal_density, add_water_density;

    BYTE multitexture;
    strtexture* Multitexture_R;
    float Multitexture_Density_R;
    strtexture* Multitexture_G;
    float Multitexture_Density_G;
    strtexture* Multitexture_B;
    float Multitexture_Density_B;

    BYTE water;
    float water_height;
    float water_color[3];
    float water_fog_far, water_fog_near, water_transparent;

    float detail_density;
    BYTE detail_as_normal;

    strlistameshy* meshUsers;
    strlistaskinmeshy* skinMeshUsers;

    BYTE fully_bright_in_normal_mask, transparent, translucent, additive, stain;
    float appear_distance;
    BYTE two_sided, specular;
    float specularPower, specularCone;
    BYTE no_fog, no_light, do_not_render; // do_not_render: companions and frames too
    BYTE missingNormalReported; // " - brak normala!" was printed for this record

    DWORD SurfaceMaterial;
    DWORD grassSlot; // written by the grass into grow companions

    strtexture* prev;
    strtexture* next;
};
