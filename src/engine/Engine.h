// The engine object and its object table. For now only what saved games need to
// refer to objects: a record's persistent id and the look-up by it.
#pragma once

#include "platform/d3dx9/d3dx9math.h"
#include "platform/win/wintypes.h"

// One record of the engine's object table.
struct EObjectRecord {
    DWORD PESEL[3];        // persistent id: creation time, a random value, the slot index
    D3DXVECTOR3 vPos = {}; // position
};

typedef EObjectRecord* HOBJECT;

class EEngine {
public:
    // The live record whose three PESEL words equal pesel[0..2]; null when none or pesel is null.
    HOBJECT FindObjectByPesel(const DWORD* pesel);
    // The live record named name (any case); with modelsAndLightsOnly, only meshes,
    // skinned meshes, projectors and lights.
    HOBJECT FindObject(const char* name, bool modelsAndLightsOnly);
    // Runs the action block of the object named name.
    void RunActionOn(const char* name, bool byPlayer);
    // Queues a world start between two frames.
    void StartWorld(const char* worldFile);
    void WipeOut(float radius);
    void Quit();

    void Init(HWND window) { hWnd = window; }
    void Release() {}
    void OnExitWorld(bool all = true) { (void)all; }
    void Prerender() {}
    void Render() {}
    void OnKeyDown(WPARAM key) { (void)key; }
    void OnKeyUp(WPARAM key) { (void)key; }

    // Device loss: the mesh manager's device objects, the mouse, the keyboard.
    void LoseFocus() {}
    void GainFocus() {}
    void InitMouse();
    void ReleaseMouse();
    void AcquireInput() {}
    void UnacquireInput() {}

    // Writes the back buffer to the first free "qv_screenNNNN.bmp" (0000 to 0999; with all
    // taken, 0999 again) and clears the request.
    void SaveScreenshot();

    HWND hWnd = nullptr;
    BYTE bWorldLoaded = 0;       // a world is loaded
    BYTE bScreenshotRequest = 0; // the frame render saves a screenshot after drawing
};

extern EEngine Engine;
