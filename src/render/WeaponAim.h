// Weapon-aim frames: every game update the enemy characters whose held weapon the hero
// can see get a screen-space frame round the weapon, and the frame under the screen
// centre is selected; shots ask which character's weapon they are aimed at. In the
// target mode of cover play the picture turns black and white but for the selected
// character, the game slows while a frame is selected, and brackets and closing
// chevrons are drawn.
#pragma once

#include "platform/d3d9/d3d9.h"
#include "platform/d3dx9/d3dx9math.h"
#include "platform/win/wintypes.h"

struct strPostac;

class CWeaponAim {
public:
    static constexpr DWORD MAX_FRAMES = 32;
    static constexpr DWORD NO_FRAME = MAX_FRAMES;
    static constexpr DWORD FVF = D3DFVF_XYZRHW | D3DFVF_DIFFUSE;
    static constexpr UINT LINE_VERTICES = 16; // eight lines a buffer
    static constexpr D3DCOLOR FRAME_COLOR = 0xFF80FF80;
    static constexpr D3DCOLOR SELECTED_COLOR = 0xFFFFFF80;
    static constexpr D3DCOLOR FULL_COLOR = 0xFFFF2020;
    static constexpr float RANGE = 1280.0f;
    static constexpr float SNIPER_RANGE = 3000.0f;
    struct Vertex {
        float x, y, z, rhw;
        D3DCOLOR color;
    };
    static_assert(sizeof(Vertex) == 20);

    struct Frame {
        D3DXVECTOR3 vPos; // the weapon object's position
        float fCenterX, fCenterY;
        float fX1, fY1; // projected upper-left corner
        float fX2, fY2; // projected lower-right corner
        IDirect3DVertexBuffer9* pVB;
        float fTimer; // 0..1; belongs to the slot, not to the character
        strPostac* pCharacter;
    };

    void OnEnterWorld();
    void OnExitWorld();
    // Only in cover mode, with hero 0 and no scripted black-and-white view.
    void EnableTargetMode();
    void DisableTargetMode();
    // The character whose weapon the selected frame holds, or null. In target mode only
    // with the chance timer / 0.9.
    strPostac* GetTargetObject();
    void Update();
    // From the HUD, in target mode only.
    void Render();

    bool m_bTargetMode = false;
    Frame m_Frames[MAX_FRAMES] = {};
    IDirect3DVertexBuffer9* m_pHighlightVB = nullptr;
    DWORD m_dwFVF = FVF;
    DWORD m_dwFrameCount = 0;
    DWORD m_dwSelected = NO_FRAME;

private:
    void CollectTargets();
    bool CanSeeWeapon(const strPostac& character, float range) const;
    void AddFrame(strPostac* character);
    void SelectFrame();
    void FillVB(DWORD index);
    void FillHighlightVB();
    void RenderHighlight();
    void ReleaseBuffers();
};

extern CWeaponAim WeaponAim;
