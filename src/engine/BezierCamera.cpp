#include "engine/BezierCamera.h"

EBezierCamera BezierCamera;

void EBezierCamera::Start(const char*) {}
