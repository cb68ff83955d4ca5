// Stand-in for the engine-object manager: the operations and handles the object calls
// and the console reach. Its calls are noted for tests (StandInCalls.h).
#pragma once

#include "engine/ObjectRecord.h"

class EEngineObject {
public:
    // Lights, sound and floor lights follow a moved object.
    void OnObjectMoved(HOBJECT h);
    void RunAction(HOBJECT h, bool byPlayer);
    // The object dies as its death block says.
    void HandleDeath(HOBJECT h);
    // Fades the ambient sound over to the named one (empty: none) at that volume.
    void SetAmbientSound(const char* fileName, float volume);
    // Drops every handle this manager keeps to a record that is being deleted.
    void ForgetObject(HOBJECT h);
    // Hides (1) or shows (0) every object of a sector; sector 0 does nothing.
    void SetGroupRender(DWORD sector, BYTE hidden);

    HOBJECT hLastShaker;      // the object that last shook the camera
    HOBJECT hDirectionTarget; // the direction pointer's target
};

extern EEngineObject EngineObject;
