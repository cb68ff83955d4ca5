#include "render/RenderOccluder.h"

ERenderOccluder RenderOccluder;
