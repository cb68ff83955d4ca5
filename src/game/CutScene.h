// Stand-in for the cut-scene player: starting a scene by name and the game controller's
// calls (noted for tests, engine/StandInCalls.h).
#pragma once

#include "engine/ObjectRecord.h"
#include "engine/StandInCalls.h"
#include "platform/win/wintypes.h"

struct dsc;
struct SegmentHit;

class CCutScene {
public:
    void Init() { NoteStandInCall("CCutScene::Init"); }
    void Release() { NoteStandInCall("CCutScene::Release"); }
    void OnEnterWorld() { NoteStandInCall("CCutScene::OnEnterWorld"); }
    void Stop() { NoteStandInCall("CCutScene::Stop"); }
    void Update() {}
    void RenderOverlay() {}
    // True when an actor of the running scene took the hit.
    bool BulletHit(const dsc*, const SegmentHit*, HOBJECT, DWORD) { NoteStandInCall("CCutScene::BulletHit"); return false; }
    void Start(const char* sceneName);
    // A scene is running while it has a current scene and a current phase.
    bool IsRunning() const;
    // Seconds the current scene has run.
    double RunningTime() const { return 0.0; }

    bool bStandInRunning = false; // what IsRunning answers until scenes exist (tests set it)
    BYTE bBlackWhite = 0;         // the current phase's "black_white" switch
};

extern CCutScene CutScene;
