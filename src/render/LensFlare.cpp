#include "render/LensFlare.h"

#include "app/Helpers.h"

CLensFlare LensFlare;

void CLensFlare::SetScriptPath(const char* path) {
    CopyStr(m_szScriptPath, sizeof(m_szScriptPath), path);
}
