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
    // The weapons' calls (stand-ins until cover mode comes).
    void PlayReload() {}
    void PlayWeaponChange1() {}
    void PlayWeaponChange2() {}
    void SetRecoilStrong() {}
    void SetRecoilWeak() {}

    BYTE bOn = 0;
    HOBJECT hBody = nullptr; // the stick body's model
    DWORD dwState = 0;       // the body's state (12: aiming from cover)
    D3DXVECTOR3 vCameraPoint = D3DXVECTOR3(0.0f, 0.0f, 0.0f); // kept by the camera update
    // What the weapons read of the body (stand-ins: never set).
    DWORD m_dwState = 0;
    BYTE m_bChangeDone = 1; // the weapon-change animation is through
    BYTE m_bScoped = 0, m_bSniper = 0, m_bCrouched = 0, m_bLeftSide = 0;
    D3DXVECTOR3 m_vMuzzle = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
    D3DXVECTOR3 m_vEye = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
    D3DXVECTOR3 m_vAimPoint = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
};

extern CStick Stick;
