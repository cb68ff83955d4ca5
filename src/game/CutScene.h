// The cut-scene player. For now only the operations the console calls, doing nothing yet.
#pragma once

class CCutScene {
public:
    void Start(const char* sceneName);
    // A scene is running while it has a current scene and a current phase.
    bool IsRunning() const;
};

extern CCutScene CutScene;
