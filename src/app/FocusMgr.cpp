#include "app/FocusMgr.h"

EFocusMgr FocusMgr;
