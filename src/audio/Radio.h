// Stand-in for the radios: stopping the radio that plays on an object.
#pragma once

#include "engine/ObjectRecord.h"

class ERadio {
public:
    void StopForObject(HOBJECT h);
    void ToggleForObject(HOBJECT h);
};

extern ERadio Radio;
