// The debug object's on-screen pages: video memory, polygon counts, effect and light
// counts, and the light statistics of the object under the view.
#include <cstdio>

#include "app/Console.h"
#include "app/D3DMain.h"
#include "app/Debug.h"
#include "app/FontMgr.h"
#include "app/Settings.h"

namespace {

constexpr D3DCOLOR kShadowColor = 0xFF000000;
constexpr D3DCOLOR kVideoMemoryColor = 0xFFD0D0FF;
constexpr D3DCOLOR kPaleYellow = 0xFFFFFFD0; // polygon and light count pages
constexpr D3DCOLOR kLightStatsColor = 0xFFFFFFFF;
constexpr D3DCOLOR kLightLineColor = 0xFFFFFF69;
constexpr float kPageLineStep = 20.0f; // layout units between page lines
constexpr float kLightIndent = 32.0f;  // layout units: lights under their object
constexpr float kLightLineRise = 8.0f; // the lines end this far above the object

// A page line in pixels: a black copy 2 x fScaleX down and right, then the line.
void DrawPageLine(const char* text, float x, float y, D3DCOLOR color) {
    float shadow = 2.0f * g_Settings.fScaleX;
    // The black copy goes first, so the coloured text covers it wherever the two overlap.
    FontMgr.DrawText(text, x + shadow, y + shadow, kShadowColor, false, false);
    FontMgr.DrawText(text, x, y, color, false, false);
}

// Lines one under the other from (x, y) in layout units.
void DrawPage(const char (*lines)[EDebug::kPageLineSize], int count, float x, float y, D3DCOLOR color) {
    const float sx = g_Settings.fScaleX, sy = g_Settings.fScaleY;
    for (int i = 0; i < count; ++i)
        DrawPageLine(lines[i], x * sx, (y + kPageLineStep * float(i)) * sy, color);
}

// Why a light is not drawn; empty when nothing stops it.
const char* LightState(const EDebugLightInfo& light) {
    // The first matching reason wins, so the order counts. A null slot leaves its other flags
    // false, and testing bUsed first would report it as an unused object instead.
    if (light.bNull) return "null light object";
    if (!light.bUsed) return "light object not used";
    if (!light.bIsLight) return "NOT light!";
    if (!light.bRender) return "!bRender";
    if (!light.bTurnedOn) return "turned off";
    if (!light.bRenderApproved) return "light render not approved";
    return "";
}

void FormatLightLine(const EDebugLightInfo& light, char* line) {
    // A null slot has no name, radius or flags to show, so its line holds the reason alone.
    if (light.bNull) {
        std::snprintf(line, EDebug::kPageLineSize, "%s", LightState(light));
        return;
    }
    // The radius loses its fraction, so 12.7 shows as 12. When nothing stops the light, LightState
    // gives an empty text and two spaces stand in its place. A long name with a long reason can
    // pass 127 characters; snprintf then cuts the end and still terminates the line.
    std::snprintf(line, EDebug::kPageLineSize, "%s (radius == %i%s) %s %s %s", light.szName,
                  int(light.fRadius), light.bShadowCaster ? ", shadowcaster" : "", LightState(light),
                  light.bHasDepthBuffer ? "HasDepthBuffer" : "No depth buffer",
                  light.bRendered ? "Rendered" : "NOT rendered");
}

// Keeps loops inside the Lights array and the page buffer, whatever nLights says: -1 gives 0 and
// 12 gives 9.
int LightCount(const EDebugLitObject& object) {
    if (object.nLights < 0) return 0;
    return object.nLights < EDebugLitObject::kMaxLights ? object.nLights : EDebugLitObject::kMaxLights;
}

// The member order is fixed by kLineFVF: Direct3D expects the position first, then the diffuse
// colour.
struct LineVertex {
    D3DXVECTOR3 position;
    D3DCOLOR color;
};
// Three floats and a colour, 12 + 4 bytes. Padding would break the stride passed to
// SetStreamSource.
static_assert(sizeof(LineVertex) == 16);
constexpr DWORD kLineFVF = D3DFVF_XYZ | D3DFVF_DIFFUSE;
// Room for four vertices of 16 bytes; a line uses the first two.
constexpr UINT kLineBufferBytes = 64;

} // namespace

void EDebug::RenderVideoMemoryStats() {
    if (g_Settings.bEditor) return;
    char lines[kVideoMemoryStatsLines][kPageLineSize];
    FormatVideoMemoryStats(lines);
    DrawPage(lines, kVideoMemoryStatsLines, 504.0f, 260.0f, kVideoMemoryColor);
}

void EDebug::RenderPolygonStats() const {
    char lines[kPolygonStatsLines][kPageLineSize];
    FormatPolygonStats(lines);
    DrawPage(lines, kPolygonStatsLines, 504.0f, 390.0f, kPaleYellow);
}

void EDebug::RenderDebugLights() {
    char lines[2][kPageLineSize];
    std::snprintf(lines[0], kPageLineSize, "Total FX rendered: %i", CountLiveEffects());
    std::snprintf(lines[1], kPageLineSize, "Total lights rendered: %i", CountRenderedLights());
    DrawPage(lines, 2, 520.0f, 260.0f, kPaleYellow);
    // With no mesh under the view, only the two counts are drawn.
    if (HOBJECT object = FindObjectUnderView()) RenderLightStats(object);
}

// Copies the object's figures into a plain description first, so formatting and drawing never
// touch the object record.
void EDebug::RenderLightStats(HOBJECT object) {
    if (!object) return;
    EDebugLitObject description{};
    DescribeLitObject(object, &description);
    RenderLightStats(description);
}

int EDebug::FormatLightStats(const EDebugLitObject& object, char (*lines)[kPageLineSize]) {
    std::snprintf(lines[0], kPageLineSize, "Name: %s (radius == %i)", object.szName, int(object.fRadius));
    std::snprintf(lines[1], kPageLineSize,
                  object.bForceLightControl ? "Lights: %i (bForceLightControl)" : "Lights: %i",
                  object.nLights);
    std::snprintf(lines[2], kPageLineSize, "%s",
                  object.bOcclusionApproved ? "Occlusion test approved!" : "Occlusion test NOT approved!");
    int count = LightCount(object);
    for (int i = 0; i < count; ++i) FormatLightLine(object.Lights[i], lines[3 + i]);
    return 3 + count;
}

void EDebug::RenderLightStats(const EDebugLitObject& object) {
    char lines[kLightStatsLines][kPageLineSize];
    int count = FormatLightStats(object, lines);
    const float sx = g_Settings.fScaleX, sy = g_Settings.fScaleY;
    for (int i = 0; i < count; ++i) {
        float indent = i < 3 ? 0.0f : kLightIndent;
        DrawPageLine(lines[i], (220.0f + indent) * sx, (260.0f + kPageLineStep * float(i)) * sy,
                     kLightStatsColor);
    }
    DrawLightLines(object);
}

// One line from each light to a point just above the object, in world space.
void EDebug::DrawLightLines(const EDebugLitObject& object) const {
    IDirect3DDevice9* device = g_pD3DInterface;
    if (!device) return;
    IDirect3DVertexBuffer9* buffer = nullptr;
    // The buffer lives for this call only, so it needs no handling when the device is lost and
    // reset.
    if (FAILED(device->CreateVertexBuffer(kLineBufferBytes, D3DUSAGE_WRITEONLY, kLineFVF, D3DPOOL_MANAGED,
                                          &buffer, nullptr))) {
        Console.Print("CreateVertexBuffer failed!");
        return;
    }
    // Saved here and put back after the loop. The vertices carry no normals, so lighting must be
    // off for their own colour to show.
    DWORD lighting = FALSE;
    device->GetRenderState(D3DRS_LIGHTING, &lighting);
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    // Light and object positions are already in world space, so the world transform must not move
    // them.
    device->SetTransform(D3DTS_WORLD, &identity);
    // No vertex shader selects the fixed pipeline, which reads the vertices by kLineFVF; no
    // texture leaves the diffuse colour unchanged.
    device->SetVertexShader(nullptr);
    device->SetTexture(0, nullptr);
    device->SetFVF(kLineFVF);
    device->SetStreamSource(0, buffer, 0, sizeof(LineVertex));
    D3DXVECTOR3 end = object.vPos;
    end.y += kLightLineRise;
    for (int i = 0; i < LightCount(object); ++i) {
        const EDebugLightInfo& light = object.Lights[i];
        void* data = nullptr;
        // A null light has no position to draw from. It is tested before Lock, so skipping it
        // never leaves the buffer locked; a failed Lock skips just this light.
        if (light.bNull || FAILED(buffer->Lock(0, 0, &data, 0))) continue;
        LineVertex* line = static_cast<LineVertex*>(data);
        line[0] = LineVertex{light.vPos, kLightLineColor};
        line[1] = LineVertex{end, kLightLineColor};
        // Each light reuses the same two vertices, so the buffer is unlocked and drawn before the
        // next light overwrites them.
        buffer->Unlock();
        device->DrawPrimitive(D3DPT_LINELIST, 0, 1);
    }
    device->SetRenderState(D3DRS_LIGHTING, lighting);
    buffer->Release();
}
