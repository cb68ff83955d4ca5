// The occlusion item buffer. Before the scene, every candidate mesh subset and skinned
// mesh is drawn into a 256 x 256 single-float target, each writing its own item number;
// the buffer is read back and every number found marks its object (and subset) as seen,
// so the scene passes of the frame skip what lies hidden behind other objects.
#pragma once

#include "engine/ObjectRecord.h"
#include "platform/d3d9/d3d9.h"

class ERenderOccluder {
public:
    static constexpr UINT kSize = 256;
    static constexpr DWORD kSubsetsPerRecord = 256;
    // Stored numbers are item numbers plus one: the cleared buffer (0) is background
    // and never marks a record.
    static float EncodeItem(DWORD recordIndex, DWORD subset) {
        return float(recordIndex * kSubsetsPerRecord + subset + 1);
    }

    void CreateTarget();
    void ReleaseTarget();
    void RenderOcclusion();
    void RenderMeshes();
    void RenderSkinmeshes();
    void ReadBack();
    void Update() {}
    void Render() {}

    IDirect3DSurface9* m_pTargetSurface = nullptr;
    IDirect3DTexture9* m_pTarget = nullptr;
    IDirect3DSurface9* m_pDepthStencil = nullptr;
    IDirect3DSurface9* m_pCalculateSurface = nullptr;

private:
    // Marks the record as seen; the subset too when it is below 256.
    static void MarkVisible(HOBJECT h, DWORD subset);
};

extern ERenderOccluder RenderOccluder;
