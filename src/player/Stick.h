// Stand-in for stick mode (the hero's third-person body): its switch and the calls the
// engine makes (noted for tests, engine/StandInCalls.h).
#pragma once

#include "engine/ObjectRecord.h"
#include "engine/StandInCalls.h"

class CStick {
public:
    void On(HOBJECT level);
    void Off();
    void ReadGunSocket() {}
    void RenderHint() {}
    // The outside body may grimace at a bullet landing near it.
    void ReactToBulletImpact(const D3DXVECTOR3*) { NoteStandInCall("CStick::ReactToBulletImpact"); }
    void SwitchCharacterTo() { NoteStandInCall("CStick::SwitchCharacterTo"); }
    // The hero's calls (stand-ins until cover mode comes).
    void OnEnterWorld() { NoteStandInCall("CStick::OnEnterWorld"); }
    void Unload() { NoteStandInCall("CStick::Unload"); }
    void Update() {}
    void DeathCamera() {}
    void StartDeathPhysics() { NoteStandInCall("CStick::StartDeathPhysics"); }
    void OnHit() { NoteStandInCall("CStick::OnHit"); }

    BYTE bOn = 0;
    HOBJECT hBody = nullptr; // the stick body's model
    DWORD dwState = 0;       // the body's state (12: aiming from cover)
    D3DXVECTOR3 vCameraPoint = D3DXVECTOR3(0.0f, 0.0f, 0.0f); // kept by the camera update
};

extern CStick Stick;
