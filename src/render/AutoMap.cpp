#include "render/AutoMap.h"

CPAutoMap AutoMap;
