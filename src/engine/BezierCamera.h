// The bezier camera viewer: flies the camera along a bezier path. For now only the
// operation the console calls, doing nothing yet.
#pragma once

class EBezierCamera {
public:
    // The argument's first word is the camera's start node, the rest the target's.
    void Start(const char* argument);
};

extern EBezierCamera BezierCamera;
