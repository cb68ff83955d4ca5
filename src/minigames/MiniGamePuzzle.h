// The member set every puzzle class offers the mini-game manager, with the helpers the
// puzzles share: the key delay, the parts made of prefab models placed at the owner's
// sockets, the camera's flight to the close view and back, and the hint lines.
#pragma once

#include <cstddef>

#include "app/Rotation.h"
#include "engine/ObjectRecord.h"
#include "platform/d3dx9/d3dx9math.h"
#include "platform/win/wintypes.h"

constexpr float PUZZLE_KEY_DELAY = 0.3f;
constexpr float PUZZLE_HIDE_RANGE = 4000.0f; // disappear range of every part
constexpr float PUZZLE_QUARTER_PI = 0.7853982f;

class MiniGamePuzzle {
public:
    MiniGamePuzzle() = default;
    virtual ~MiniGamePuzzle() = default;
    MiniGamePuzzle(const MiniGamePuzzle&) = delete;
    MiniGamePuzzle& operator=(const MiniGamePuzzle&) = delete;

    virtual void Init(HOBJECT owner, int parameter) = 0;
    virtual void Release() = 0;
    virtual void Start() = 0;
    // Ends the visit; puzzles that leave parts lit or placed for play put them back.
    virtual void Exit() { bActive = 0; }
    virtual void SetSolved() {}
    virtual void SetUnsolved() {}
    virtual void Render() {}
    virtual void Update() = 0;

    // What the manager asks of particular types: a temple ring busy (no leave request),
    // the keypad's checks or the panel's errors, the panel's running mechanism (no
    // leaving), the laptop's exploding craft (a leave request).
    virtual bool RingsBusy() const { return false; }
    virtual int FailCount() const { return 0; }
    virtual bool LeaveLocked() const { return false; }
    virtual bool WantsLeave() const { return false; }

    HOBJECT hOwner = nullptr;
    BYTE bSolved = 0;
    BYTE bActive = 0; // between Start and Exit
    BYTE bLeaving = 0;
    BYTE bCameraBack = 0;
    BYTE bCreated = 0;
    D3DXVECTOR3 vCamTarget{0, 0, 0};
    D3DXVECTOR3 vCamReturn{0, 0, 0};
    D3DXVECTOR3 vCamPos{0, 0, 0};
    D3DXVECTOR3 vCamDir{0, 0, 0};
    float fCamLastDist = 0.0f;
    float fFrameTime = 0.0f;
    float fTime = 0.0f;
    float fLastMoveTime = 0.0f;
    ERotation rotCamera;

    // "'%s/%s' %s" (two commands), "'%s' %s" (one) or the four directions and a text
    // key's text, each key the first one bound to its command.
    static void FormatHint(char* out, std::size_t size, const int* commands, int count, const char* textKey);

protected:
    // Frame and level time of the engine, taken at the start of each Update.
    void TakeTimes();
    // A held command counts when the key delay has passed; counting restarts the delay.
    bool TakeCommand(int command);
    static bool Held(int command);

    D3DXVECTOR3 OwnerPosition() const;
    ERotation OwnerRotation() const;
    // Socket position on the owner; the owner's position when it has no such socket.
    D3DXVECTOR3 Socket(const char* name) const;
    const char* OwnerParam2() const;

    // A prefab model for a part; a missing one prints the message (when given) and gives null.
    static HOBJECT AddPart(const char* file, const char* missingMessage);
    static void DeletePart(HOBJECT& h);
    static void Place(HOBJECT h, const D3DXVECTOR3& pos, const ERotation& rotation);
    static void Move(HOBJECT h, const D3DXVECTOR3& pos);
    // The owner's light list and flag words (bit 2 cleared, bit 7 set), shown, far range.
    void DressLikeOwner(HOBJECT h) const;

    // The flight: from the camera to the close view at target, the first step at once.
    void BeginFlight(const D3DXVECTOR3& target);
    // One step in (or back while bLeaving, at backSpeed, ending in bCameraBack).
    // Returns true while the camera holds the close view.
    bool StepFlight(float backSpeed);
    // Aims the camera at a point from vCamPos and places it there.
    void AimCamera(const D3DXVECTOR3& point);
    // A frame of play's camera looking at the owner: one StepFlight, then AimCamera.
    bool FlyAtOwner(float backSpeed);

    // Hint line i (0, 1, 2) at x 512, y 650 + 36 i, shadow first.
    static void DrawHintLine(int line, const char* text);
    static void DrawHint(int line, const int* commands, int count, const char* textKey);
};
