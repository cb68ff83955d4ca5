// Stand-in for the socket links: the names are kept for the world writer and saved
// games; the parent is looked up once sockets exist.
#include "app/Helpers.h"
#include "engine/Engine.h"

void EEngine::LinkBySocket(HOBJECT h, bool link, const char* parentName, const char* socketName) {
    if (!h) return;
    h->bLinked = link ? 1 : 0;
    if (!link) return;
    CopyStr(h->szLinkParent, sizeof(h->szLinkParent), parentName);
    CopyStr(h->szLinkSocket, sizeof(h->szLinkSocket), socketName);
    h->hLinkParent = nullptr;
}

void EEngine::GetLinkBySocket(HOBJECT h, bool* link, char* parentName, char* socketName) {
    if (!h) return;
    if (link) *link = h->bLinked != 0;
    if (parentName) CopyStr(parentName, sizeof(h->szLinkParent), h->szLinkParent);
    if (socketName) CopyStr(socketName, sizeof(h->szLinkSocket), h->szLinkSocket);
}

// Sockets come with the mesh sockets and the skinned meshes; until then none exists.
bool EEngine::GetSocketVector(HOBJECT, const char*, D3DXVECTOR3*, ERotation*) {
    return false;
}
