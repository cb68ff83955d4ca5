#include "render/SkyProjector.h"

ESkyProjector SkyProjector;
