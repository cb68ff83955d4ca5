/*
 * Flies the camera along a bezier path by letting a marker object ride it and copying the marker's
 * position into the camera each frame. Start splits the command, Create makes the markers, and the
 * ride begins in the first Update that finds the console closed. The view aims at the second
 * marker if there is one, otherwise it uses the first marker's rotation plus the mouse. Stop
 * removes the markers and restores the mouse.
 */
#include "engine/BezierCamera.h"

#include <cstring>

#include "app/CommandMgr.h"
#include "app/Console.h"
#include "app/Helpers.h"
#include "engine/BezierMoving.h"
#include "engine/Camera.h"
#include "engine/Engine.h"

EBezierCamera BezierCamera;

namespace {

constexpr const char* MARKER_FILE = "prefabs\\special\\marker.x";
constexpr DWORD MARKER_FLAGS = 128; // not shown
constexpr int CMD_STOP_FLIGHT = 8;

HOBJECT CreateMarker(const char* name, const char* failure) {
    HOBJECT marker = Engine.AddMeshObject(OT_MESH, MARKER_FILE, MARKER_FLAGS, 0, nullptr, nullptr);
    if (!marker) {
        Console.Print(failure);
        return nullptr;
    }
    EEngine::SetObjectName(marker, name);
    return marker;
}

void StartRide(HOBJECT marker, const char* startNode) {
    if (!marker) return;
    EBezierMovingParams params;
    params.bEnabled = 1;
    CopyStr(params.szStartNode, sizeof params.szStartNode, startNode);
    EEngine::SetBezierMovingParams(marker, &params);
    EEngine::StartBezierMoving(marker);
}

void RemoveMarker(HOBJECT& marker) {
    if (!marker) return;
    EEngine::StopBezierMoving(marker);
    Engine.DeleteObject(marker);
    marker = nullptr;
}

} // namespace

void EBezierCamera::Start(const char* argument) {
    Stop();
    char cameraNode[64];
    CopyStr(cameraNode, sizeof cameraNode, GetWord(argument ? argument : "", 0));
    Create(cameraNode, GetParam(argument ? argument : ""));
    bActive = hCameraMarker ? 1 : 0;
}

void EBezierCamera::Create(const char* cameraNode, const char* targetNode) {
    Stop();
    if (!cameraNode || !cameraNode[0]) return;
    CopyStr(szCameraNode, sizeof szCameraNode, cameraNode);
    CopyStr(szTargetNode, sizeof szTargetNode, targetNode);
    hCameraMarker = CreateMarker("Bezier camera", "Camera mesh not created!");
    if (szTargetNode[0]) hTargetMarker = CreateMarker("Bezier target", "Target mesh not created!");
    bStarted = 0;
}

void EBezierCamera::Stop() {
    RemoveMarker(hCameraMarker);
    RemoveMarker(hTargetMarker);
    // SavedMouse is filled only when a ride starts, and Stop also runs before that, from Start and
    // Create. Without the test it would overwrite the mouse with a stale state.
    if (bStarted) Mouse.m_State = SavedMouse;
    bActive = 0;
    bStarted = 0;
}

void EBezierCamera::StartMarkers() {
    StartRide(hCameraMarker, szCameraNode);
    StartRide(hTargetMarker, szTargetNode);
    SavedMouse = Mouse.m_State;
    // Zeroed so that the mouse offsets added in AimCamera start from the path's own direction.
    Mouse.m_State.dYaw = 0.0;
    Mouse.m_State.dPitch = 0.0;
    bStarted = 1;
}

void EBezierCamera::Update() {
    if (!bActive) return;
    if (CmdMgr.IsCommandActive(CMD_FIRE) || CmdMgr.IsCommandActive(CMD_STOP_FLIGHT)) {
        Stop();
        return;
    }
    if (!bStarted) {
        if (Console.m_bVisible) return;
        StartMarkers();
    }
    AimCamera();
    Camera.SetupCamera();
    Camera.Update();
}

void EBezierCamera::AimCamera() {
    if (!hCameraMarker) return;
    Camera.SetPosition(&hCameraMarker->vPos);
    ERotation view;
    if (hTargetMarker) {
        D3DXVECTOR3 direction = hTargetMarker->vPos - hCameraMarker->vPos;
        float length = D3DXVec3Length(&direction);
        // Markers at the same point give a zero direction instead of a division by zero.
        direction /= length > 0.0f ? length : 1.0f;
        view = ERotation(&direction);
    } else {
        view = hCameraMarker->Rotation;
        const D3DXVECTOR3 worldUp(0.0f, 1.0f, 0.0f);
        // Yaw turns about the world's up axis; pitch then turns about the right axis that results,
        // which keeps the horizon level. The order matters.
        view.RotateAxisAngle(&worldUp, float(Mouse.m_State.dYaw));
        const D3DXVECTOR3 right = view.vRight;
        view.RotateAxisAngle(&right, float(Mouse.m_State.dPitch));
    }
    Camera.SetTransform(&view);
}

void EBezierCamera::ForgetObject(HOBJECT h) {
    if (hCameraMarker == h) hCameraMarker = nullptr;
    if (hTargetMarker == h) hTargetMarker = nullptr;
}
