// The sun's lens flare: eleven flare sprites laid out on the line from the sun through
// the centre of the view, a sun disc far away, and a full-screen white glare whose
// strength follows how straight the camera looks into the sun. A world names its flare
// script with "lensflare_script"; the flares are ordinary sprite objects.
#pragma once

#include <cstddef>
#include <cstdio>

#include "engine/ObjectRecord.h"
#include "platform/d3dx9/d3dx9math.h"
#include "render/Rect.h"

// One entry of a flare script: five lines.
struct strLensFlareEntry {
    char szTexture[256];
    float fBrightness;
    float fAxisPosition; // along the flare axis, in twentieths of the way to the view centre
    float fSize;         // the sprite's scale over 128
    int iAdditive;
};

constexpr int LENS_FLARE_ENTRIES = 11;

// Reads the 11 entries of an open flare script with the shared line reader; entries
// past the end of the file stay empty. The number of lines read, 55 for a whole script.
int ReadLensFlareScript(FILE* file, strLensFlareEntry (&entries)[LENS_FLARE_ENTRIES]);

class CLensFlare {
public:
    static constexpr size_t SCRIPT_PATH_SIZE = 256;
    static constexpr int SUN_DISC = 3; // 40 times the entry's scale, 48 times farther out
    static constexpr int SUN_GLOW = 10; // its brightness drives the glare

    void SetScriptPath(const char* path); // cut to the field
    // World entry: the glare quad, and the flares of the world's script, hidden.
    void Load();
    // World exit: the flares, the glare and the script path go.
    void OnExitWorld();
    void Show();
    void Hide();
    // Once a frame after the game update: places, colours, shows or hides the flares.
    void Update();
    // From the HUD, inside its 2D block: the glare over the whole screen.
    void RenderGlare();

    char m_szScriptPath[SCRIPT_PATH_SIZE] = {};
    HOBJECT m_hFlares[LENS_FLARE_ENTRIES] = {};
    float m_fAxisPosition[LENS_FLARE_ENTRIES] = {};
    float m_fSize[LENS_FLARE_ENTRIES] = {};
    float m_fBrightness[LENS_FLARE_ENTRIES] = {};
    D3DXVECTOR3 m_vSunDirection{0.0f, 0.0f, 0.0f}; // the way the sunlight travels
    D3DXVECTOR3 m_vCameraDirection{0.0f, 0.0f, 0.0f};
    D3DXVECTOR3 m_vCameraPosition{0.0f, 0.0f, 0.0f};
    float m_fHorizontalOffset = 0.0f; // sines of the angles between sun and view
    float m_fVerticalOffset = 0.0f;
    float m_fOcclusionTimer = 0.0f;
    bool m_bOccluded = false;
    float m_fGlareTarget = 0.0f;
    float m_fGlareLevel = 0.0f;
    bool m_bLoaded = false;
    bool m_bShown = false;
    ERect m_Glare;

private:
    bool IsSunBehind() const;
    void ComputeSunOffset();
    bool TestOcclusion();
    void PlaceFlares();
    void PlaceSunSprite(const D3DXVECTOR3& sunPoint);
    void HideFlares();
};

extern CLensFlare LensFlare;
