// The kill camera: when the hero kills the last enemy near him the game slows down and
// the camera flies from the hero's view to the dying character's head, circles it for
// four seconds and cuts back. A small collision box swept along its path keeps the
// camera out of walls.
#pragma once

#include "app/Rotation.h"
#include "engine/ObjectRecord.h"
#include "platform/d3dx9/d3dx9math.h"
#include "platform/win/wintypes.h"

class COBE {
public:
    static constexpr float TIME_SPEED = 0.6f;
    static constexpr float DURATION = 4.0f;
    static constexpr float MIN_DISTANCE = 256.0f;    // a nearer death never starts it
    static constexpr float FIGHTER_DISTANCE = 1000.0f; // no other fighter this near
    static constexpr float ORBIT_RATE = 0.4f;        // radians per second
    static constexpr float SWEEP_START = 20.0f;
    static constexpr float SWEEP_STEP = 16.0f;

    // World hooks (the game controller).
    void OnEnterWorld();
    void OnExitWorld();
    // A character's model died with blood at bloodPos; may start the camera.
    void OnCharacterDeath(HOBJECT object, const D3DXVECTOR3* bloodPos);
    bool CanStart(HOBJECT object) const;
    void Start(HOBJECT object, const D3DXVECTOR3* bloodPos);
    // The kill camera's step of the hero update.
    void Update();
    void MoveCamera();
    // In: the wanted position; out: where the swept box lets the camera be.
    void PlaceCamera(D3DXVECTOR3* point);
    void End();
    void Render() {}

    ERotation m_SavedCamera;
    BYTE bActive = 0;
    HOBJECT m_hTarget = nullptr;
    HOBJECT m_hCameraBoundingBox = nullptr;
    float m_fElapsed = 0.0f;
    float m_fStartDistance = 0.0f;
    float m_fFreeDistance = 0.0f;
    D3DXVECTOR3 m_vCameraPos{0, 0, 0};
    D3DXVECTOR3 m_vCameraDir{0, 0, 1};
    D3DXVECTOR3 m_vLookPoint{0, 0, 0};
    D3DXVECTOR3 m_vOrbitAxis{0, 1, 0};
    float m_fSpeed = 0.0f;
};

extern COBE OBE;

// How far the box may go out from `from` along the unit vector u, up to `length`: it is
// tested at start, start + step, ... below length, and the first blocked test's
// distance is returned (length when none is blocked). One swept test first settles the
// common case of a free path.
float FirstBlockedStep(HOBJECT box, const D3DXVECTOR3& from, const D3DXVECTOR3& u, float start, float step,
                       float length);
