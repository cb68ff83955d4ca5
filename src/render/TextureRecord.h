// The texture record and its user lists, as the draw lists read them.
#pragma once

#include "platform/win/wintypes.h"

typedef DWORD TextureId; // 1 to 1023; 0 means no texture

struct EObjectRecord;
typedef EObjectRecord* HOBJECT;
class EMesh;
class ESkinMesh;
class IDirect3DTexture9;
class IDirect3DCubeTexture9;

// A static mesh subset drawn with a texture.
struct strlistameshy {
    HOBJECT hObject;
    EMesh* pMesh;
    DWORD subset;
    strlistameshy* next;
    strlistameshy* prev;
};

// A skinned mesh material drawn with a texture.
struct strlistaskinmeshy {
    HOBJECT hObject;
    ESkinMesh* pSkinMesh;
    DWORD subset;
    strlistaskinmeshy* next;
    strlistaskinmeshy* prev;
};

constexpr int kTextureFrames = 127;

// One loaded texture file with its companion maps and its users; zero-filled when made.
struct strtexture {
    ::TextureId TextureId;
    char name[512];
    BYTE inMeshList;
    DWORD width, height, format;
    BYTE animated;
    DWORD currentFrame, frameCount;
    float animation_speed, animationTime;
    BYTE playing;
    float texture_density, bump_height, lava_speed_up, lava_speed_down, lava_map_coef;
    IDirect3DTexture9* pTexture;
    IDirect3DCubeTexture9* pCubeTexture;
    strtexture* frames[kTextureFrames];
    strtexture* displace;
    strtexture* lava;
    strtexture* normal;
    strtexture* detail;
    strtexture* grow;
    strtexture* environmental;
    strtexture* add_water;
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
    BYTE no_fog, no_light, do_not_render;
    DWORD SurfaceMaterial;
    DWORD grassSlot;
    strtexture* prev;
    strtexture* next;
};
