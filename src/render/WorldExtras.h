// Stand-in for the laser beams' world pass. World-start calls are noted for tests
// (StandInCalls.h).
#pragma once

#include "engine/StandInCalls.h"

class ELaserBeams {
public:
    void Update() {}
    void Render() {}
    void Release() { NoteStandInCall("ELaserBeams::Release"); }
    void Create() { NoteStandInCall("ELaserBeams::Create"); }
};

extern ELaserBeams LaserBeams;
