#include "render/Renderer.h"

ERenderer Renderer;
