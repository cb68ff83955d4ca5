// Texture definitions: one per texture file found in the data tree, with the
// properties the texture scripts give it; and the substitute sets of skinned meshes.
#pragma once

#include "platform/win/wintypes.h"

constexpr int TEXTURE_NAME_CHARS = 256;
constexpr int TEXTURE_PATH_CHARS = 1024;
constexpr int TEXTURE_FRAME_NAMES = 128; // the block's slots; at most 127 are filled
constexpr int TEXTURE_FRAME_NAME_CHARS = 128;
constexpr int TEXTURE_SUBSTITUTES = 31;
constexpr int TEXTURE_SUBSTITUTE_CHARS = 64;

typedef char TextureFrameName[TEXTURE_FRAME_NAME_CHARS];

// Definition of one texture file; defaults come from registration, values from the
// texture scripts.
struct strtexturepaths {
    char name[TEXTURE_NAME_CHARS];     // file name with extension, without folders
    char path[TEXTURE_PATH_CHARS];     // ".\..." as the scan found it
    char baseName[TEXTURE_NAME_CHARS]; // name without its four-character extension
    char effect[TEXTURE_NAME_CHARS];
    char environmental[TEXTURE_NAME_CHARS]; // cube map file
    char normal[TEXTURE_NAME_CHARS];
    float normal_density;
    char displace[TEXTURE_NAME_CHARS];
    float bump_height;
    char lava[TEXTURE_NAME_CHARS];
    float lava_speed_up, lava_speed_down, lava_map_coef;
    char Multitexture_R[TEXTURE_NAME_CHARS];
    float Multitexture_Density_R;
    char Multitexture_G[TEXTURE_NAME_CHARS];
    float Multitexture_Density_G;
    char Multitexture_B[TEXTURE_NAME_CHARS];
    float Multitexture_Density_B;
    TextureFrameName* frameNames; // TEXTURE_FRAME_NAMES names, made on the first frame line
    float animation_speed;
    int frameCount;
    char add_water[TEXTURE_NAME_CHARS];
    float add_water_height, add_water_density;
    BYTE water;
    float water_height;
    float water_color[3];
    float water_fog_far, water_fog_near, water_transparent;
    float texture_density;
    BYTE isTga;
    strtexturepaths* substitute; // loaded in this one's place (a .dds beside a .tga)
    BYTE defined;                // a texture script described this file
    BYTE priority, transparent, translucent, additive;
    float appear_distance;
    BYTE stain, two_sided, do_not_render, specular;
    float specularPower, specularCone;
    BYTE no_fog, no_light, fully_bright_in_normal_mask;
    char detail[TEXTURE_NAME_CHARS];
    float detail_density;
    BYTE detail_as_normal;
    char grow[TEXTURE_NAME_CHARS];
    DWORD material;
    strtexturepaths* prev;
    strtexturepaths* next;
};

// Alternative textures a skinned mesh may wear in place of one texture.
struct strtexturesubstitutes {
    char name[TEXTURE_SUBSTITUTE_CHARS]; // the texture's name without its extension
    char substitutes[TEXTURE_SUBSTITUTES][TEXTURE_SUBSTITUTE_CHARS];
    DWORD count;
    strtexturesubstitutes* prev;
    strtexturesubstitutes* next;
};
