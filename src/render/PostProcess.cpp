#include "render/PostProcess.h"

EPostProcess PostProcess;

void EPostProcess::SetAODepth(float) {}
void EPostProcess::SetAOIntensity(float) {}
