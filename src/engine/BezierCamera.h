// The bezier camera viewer: the console command "BezierCamera" flies the camera along a
// bezier path on an invisible marker, optionally aimed at a second marker riding
// another path; fire or command 8 ends the flight.
#pragma once

#include "app/Mouse.h"
#include "engine/ObjectRecord.h"

class EBezierCamera {
public:
    // The argument's first word is the camera's start node, the rest the target's.
    void Start(const char* argument);
    void Create(const char* cameraNode, const char* targetNode);
    // Each frame while active.
    void Update();
    void Stop();
    // A deleted marker is no longer held (its slot may become another object).
    void ForgetObject(HOBJECT h);

    BYTE bActive = 0;
    BYTE bStarted = 0;
    HOBJECT hCameraMarker = nullptr;
    HOBJECT hTargetMarker = nullptr;
    char szCameraNode[64] = {};
    char szTargetNode[64] = {};
    EMouseState SavedMouse = {};

private:
    void StartMarkers();
    void AimCamera();
};

extern EBezierCamera BezierCamera;
