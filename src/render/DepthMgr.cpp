#include "render/DepthMgr.h"

EDepthMgr DepthMgr;
