/*
 * Turns an object record's cone, range and orientation into the matrices that a texture projector
 * is drawn with. Create loads the texture and sets a perspective projection; Recalculate replaces
 * that with an orthographic box and writes the view, so it has to run before mView is read.
 */
#include "render/Projector.h"

#include <cmath>

#include "app/Console.h"
#include "app/Helpers.h"
#include "render/Renderer.h"

namespace {

constexpr float kNearPlane = 1.0f;
constexpr float kPi = 3.1415927f;

} // namespace

void EProjector::Create(const char* textureFile) {
    Console.Trace("EProjector::Create");
    SetTexture(textureFile);
    const HOBJECT h = m_hObject;
    const float cone = h ? h->fCone : 0.0f;
    D3DXMatrixPerspectiveFovLH(&mProjection, cone, 1.0f, kNearPlane, h ? h->fRange : kNearPlane);
    // The cone is in radians: a cone of 90 degrees stores cos(45 degrees), about 0.707.
    fConeCos = std::cos(cone * 0.5f);
    bCreated = 1;
    fConeDegrees = cone * 180.0f / kPi;
    Console.Trace("EProjector::Create exit");
}

void EProjector::Recalculate() {
    const HOBJECT h = m_hObject;
    if (!h) return;
    Console.Trace("EProjector::Recalculate");
    const D3DXVECTOR3 forward = h->Rotation.vForward;
    const D3DXVECTOR3 up = h->Rotation.vUp;
    vDirection = forward;
    D3DXMatrixOrthoLH(&mProjection, h->fProjectorDirectionWidth, h->fProjectorDirectionHeight, kNearPlane,
                      h->fRange);
    fConeCos = std::cos(h->fCone * 0.5f);
    // The look-at call wants a point, so the target lies one forward vector ahead.
    const D3DXVECTOR3 target = h->vPos + forward;
    D3DXMatrixLookAtLH(&mView, &h->vPos, &target, &up);
    Console.Trace("EProjector::Recalculate exit");
}

void EProjector::SetTexture(const char* textureFile) {
    if (!textureFile || !textureFile[0]) return;
    CopyStr(szTexture, sizeof(szTexture), textureFile);
    pTexture = Renderer.GetTexture(Renderer.CreateTexture(szTexture, false, 0, false));
}
