// Stand-in for the cut-scene player: starting a scene by name (noted for tests,
// engine/StandInCalls.h).
#pragma once

class CCutScene {
public:
    void Start(const char* sceneName);
    // A scene is running while it has a current scene and a current phase.
    bool IsRunning() const;
    // Seconds the current scene has run.
    double RunningTime() const { return 0.0; }
};

extern CCutScene CutScene;
