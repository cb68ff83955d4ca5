#include "render/EffectMgr.h"

EEffectMgr EffectMgr;
