// The screen quad: a textured rectangle in target pixels, drawn as two pre-transformed
// triangles from its own small managed vertex buffer. Every 2D element of the game is
// one, embedded by value in its owner. A batch of quads is drawn between one
// SaveRenderStates and one RestoreRenderStates on the same quad, which keeps the 16
// device states the 2D block changes.
#pragma once

#include "platform/d3d9/d3d9.h"
#include "platform/win/wintypes.h"
#include "render/TextureRecord.h"

class ERect {
public:
    static constexpr DWORD FVF = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;
    static constexpr int SAVED_STATES = 16;
    struct Vertex {
        float x, y, z, rhw;
        D3DCOLOR color;
        float u, v;
    };
    static_assert(sizeof(Vertex) == 28);

    // Only zeroes: quads live inside global managers built before anything runs.
    constexpr ERect() = default;
    virtual ~ERect() = default;
    ERect(const ERect&) = delete;
    ERect& operator=(const ERect&) = delete;

    // Loads the texture and makes the buffer; a texture that cannot be loaded or a buffer
    // that cannot be made leaves the quad not created. A created quad is released first.
    void Create(const char* textureFile, float left, float top, float right, float bottom, D3DCOLOR color);
    // Frees the buffer; the texture id stays (the registry owns the texture).
    void Release();
    void SetPos(float left, float top, float right, float bottom); // created quads only
    void SetColor(D3DCOLOR color);
    void SetAlpha(float alpha); // 0..1 into the colour's alpha byte
    // Four explicit corners A, B, C, D (clockwise from the top left of the picture) with
    // the texture's edges and one z and rhw for all. Not stored: a later SetPos,
    // SetColor or SetAlpha draws the axis-aligned rectangle again.
    void SetCorners(float ax, float ay, float bx, float by, float cx, float cy, float dx, float dy, float uLeft,
                    float uRight, float vTop, float vBottom, float z);
    // The two triangles with the states in force; binds the quad's texture when asked.
    void Render(bool setTexture);
    // Keeps the 16 states in this quad, then sets the 2D block.
    void SaveRenderStates(bool additive);
    void RestoreRenderStates();
    // A draw with its own states, put back afterwards: the texture's colour untinted by
    // the vertex colour, blended by its alpha when asked.
    void RenderTextureOnly(bool setTexture, bool textureAlpha);
    static void SetBlendAdditive(bool additive);

    bool IsCreated() const { return m_bCreated; }
    TextureId GetTexture() const { return m_Texture; }
    D3DCOLOR GetColor() const { return m_dwColor; }
    float Left() const { return m_fLeft; }
    float Top() const { return m_fTop; }
    float Right() const { return m_fRight; }
    float Bottom() const { return m_fBottom; }

private:
    void UpdateVertices();
    bool WriteVertices(const Vertex (&vertices)[6]);
    static void ReadStates(DWORD (&out)[SAVED_STATES]);
    static void WriteStates(const DWORD (&values)[SAVED_STATES]);
    void DrawTriangles();

    DWORD m_dwFVF = FVF;
    DWORD m_SavedStates[SAVED_STATES] = {};
    bool m_bCreated = false;
    TextureId m_Texture = 0;
    IDirect3DVertexBuffer9* m_pVB = nullptr;
    float m_fLeft = 0.0f, m_fTop = 0.0f, m_fRight = 0.0f, m_fBottom = 0.0f;
    D3DCOLOR m_dwColor = 0;
};
