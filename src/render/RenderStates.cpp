#include "render/RenderStates.h"

ERenderStates RenderStates;
