#include "render/PostProcess.h"

EPostProcess PostProcess;

