// The path manager's records, its world hooks, the graph look-ups and the debug drawing.
#include "characters/PathMgr.h"

#include "app/Console.h"
#include "app/D3DMain.h"
#include "app/Debug.h"
#include "app/Helpers.h"
#include "app/Settings.h"
#include "characters/DebugLines.h"
#include "engine/Engine.h"
#include "engine/CallLog.h"

// Owns the navigation graphs as linked lists, the graphs in one list and each graph's nodes in
// another, both growing at the head. The generator and the file reader build a graph by the same
// steps: AddPath makes it the head, NewPlace numbers a node from that head's counter, InsertPlace
// links it in. Entering a world creates a probe mesh object that the generator later tests for
// collisions; leaving it removes the probe and frees the graphs. The look-ups walk the lists
// linearly, and the debug drawing turns each graph into line vertices.
CPathMgr PathMgr;

namespace {

// A vertex takes 16 bytes (12 of position, 4 of colour), so 6400 vertices fill 102400 of these
// bytes, half the buffer. A vertex limit above 12800 would write past its end.
constexpr UINT kPathBufferBytes = 204800;
constexpr DWORD kPathMaxVertices = 6400;
constexpr D3DCOLOR kLinkColor = 0xff80ff80;
constexpr D3DCOLOR kMarkColor = 0xff8080ff;

void FreePlaces(strPlace* place) {
    while (place) {
        // The link is read before the node is freed; reading it afterwards would touch freed
        // memory.
        strPlace* next = place->next;
        delete place;
        Debug.RemoveAllocation("strPlace");
        place = next;
    }
}

// Lines of one graph: a link to each neighbour of slots 0-3 (each link once) and a
// vertical mark per node, 8 units up from the floor; at most `capacity` vertices.
DWORD FillGraphLines(const strPath* path, DebugLineVertex* out, DWORD capacity) {
    const D3DXVECTOR3 lift(0.0f, 8.0f, 0.0f), mark(0.0f, 24.0f, 0.0f);
    DWORD count = 0;
    auto line = [&](const D3DXVECTOR3& a, const D3DXVECTOR3& b, D3DCOLOR color) {
        out[count++] = {a, color};
        out[count++] = {b, color};
    };
    for (const strPlace* p = path->pPlaces; p; p = p->next) {
        // A generated link sits in both of its nodes, in opposite slots, so half the slots are
        // enough. A node adds at most ten vertices, four links and a mark, so 6400 hold at least
        // 640 nodes; further ones are left out.
        for (int slot = 0; slot < 4 && count + 2 <= capacity; ++slot)
            if (p->pNeighbours[slot]) line(p->realpos + lift, p->pNeighbours[slot]->realpos + lift, kLinkColor);
        if (count + 2 > capacity) break;
        line(p->realpos + lift, p->realpos + mark, kMarkColor);
    }
    return count;
}

void DrawGraph(IDirect3DDevice9* d, const strPath* path) {
    IDirect3DVertexBuffer9* buffer = nullptr;
    if (FAILED(d->CreateVertexBuffer(kPathBufferBytes, D3DUSAGE_WRITEONLY, DEBUG_LINE_FVF, D3DPOOL_MANAGED, &buffer,
                                     nullptr)))
        return;
    Debug.AddAllocation("PathVB");
    void* data = nullptr;
    DWORD vertices = 0;
    // A failed lock leaves the count at 0, so nothing is drawn but the buffer is still released.
    if (SUCCEEDED(buffer->Lock(0, 0, &data, 0))) {
        vertices = FillGraphLines(path, static_cast<DebugLineVertex*>(data), kPathMaxVertices);
        buffer->Unlock();
    }
    if (vertices >= 2) {
        d->SetStreamSource(0, buffer, 0, sizeof(DebugLineVertex));
        d->DrawPrimitive(D3DPT_LINELIST, 0, vertices / 2);
    }
    buffer->Release();
    Debug.RemoveAllocation("PathVB");
}

} // namespace

void CPathMgr::OnEnterWorld() {
    NoteCall("CPathMgr::OnEnterWorld");
    Console.Trace("CPathMgr::OnEnterWorld");
    // A probe left from a world that was not exited goes first, since CreateProbe overwrites the
    // handle.
    DeleteProbe();
    CreateProbe();
    Console.Trace("exiting CPathMgr::OnEnterWorld");
}

void CPathMgr::OnExitWorld() {
    NoteCall("CPathMgr::OnExitWorld");
    Console.Trace("CPathMgr::OnExitWorld");
    DeleteProbe();
    FreeGraphs();
    Console.Trace("exiting CPathMgr::OnExitWorld");
}

void CPathMgr::CreateProbe() {
    EObjectDesc desc;
    desc.dwType = OT_MESH;
    desc.dwFlags = FLAGS_PATH_PROBE;
    CopyStr(desc.szFileName, sizeof desc.szFileName, PATH_PROBE_FILE);
    m_hProbe = Engine.AddObject(&desc);
}

// The handle may outlive its world (a world left without the exit hook): the slot is
// deleted only while it still holds the probe.
void CPathMgr::DeleteProbe() {
    if (m_hProbe && m_hProbe->bUsed && StrCmpI(m_hProbe->szFileName, PATH_PROBE_FILE) == 0)
        Engine.DeleteObject(m_hProbe);
    m_hProbe = nullptr;
}

// Not in editor mode, which also holds the rigid-body simulation.
void CPathMgr::DeleteHelperObject() {
    NoteCall("CPathMgr::DeleteHelperObject");
    if (g_Settings.bEditor) return;
    // Clears the member handle first, so that it does not point at a slot the sweep below empties.
    DeleteProbe();
    for (int slot = 0; slot < MAX_OBJECTS; ++slot) {
        HOBJECT h = Engine.Slot(slot);
        if (!h->bUsed || StrCmpI(h->szFileName, PATH_PROBE_FILE) != 0) continue;
        Engine.DeleteObject(h);
        Console.Print("postac.x deleted!");
    }
}

void CPathMgr::Clear() {
    NoteCall("CPathMgr::Clear");
    FreeGraphs();
}

void CPathMgr::FreeGraphs() {
    while (m_pPaths) {
        strPath* next = m_pPaths->next;
        FreePlaces(m_pPaths->pPlaces);
        delete m_pPaths;
        Debug.RemoveAllocation("strPath");
        m_pPaths = next;
    }
}

strPath* CPathMgr::AddPath() {
    strPath* path = new strPath{};
    Debug.AddAllocation("strPath");
    // Zeroing would leave the ends at 0, which is a real node number; -1 is the mark for none.
    for (strStickMarker& m : path->StickMarkers) m.iLeft = m.iRight = -1;
    path->next = m_pPaths;
    if (m_pPaths) m_pPaths->prev = path;
    m_pPaths = path;
    return path;
}

strPlace* CPathMgr::NewPlace() {
    if (!m_pPaths) return nullptr;
    strPlace* place = new strPlace{};
    Debug.AddAllocation("strPlace");
    place->bWalkable = 1;
    // Numbers start at 0 in each graph and rise by one; the file reader replaces them with the
    // stored number.
    place->iPlace = int(m_pPaths->dwPlaceCounter++);
    return place;
}

void CPathMgr::InsertPlace(strPath* path, strPlace* place) {
    place->prev = nullptr;
    place->next = path->pPlaces;
    if (path->pPlaces) path->pPlaces->prev = place;
    path->pPlaces = place;
}

strPath* CPathMgr::FindPath(int id0, int id1, int id2) const {
    for (strPath* p = m_pPaths; p; p = p->next)
        if (p->m_pPath[0] == id0 && p->m_pPath[1] == id1 && p->m_pPath[2] == id2) return p;
    return nullptr;
}

strPlace* CPathMgr::FindNode(strPath* path, int index) {
    if (!path) return nullptr;
    for (strPlace* p = path->pPlaces; p; p = p->next)
        if (p->iPlace == index) return p;
    return nullptr;
}

strPlace* CPathMgr::GetNeighbour(const strPlace* node, int slot) {
    if (!node || slot < 0 || slot >= PATH_SLOTS) return nullptr;
    return node->pNeighbours[slot];
}

bool CPathMgr::IsEdgeNode(const strPlace* node) {
    if (!node) return true;
    for (const strPlace* n : node->pNeighbours)
        if (!n) return true;
    return false;
}

void CPathMgr::RenderDebug() {
    IDirect3DDevice9* d = g_pD3DInterface;
    if (!g_Settings.DrawPaths || !d || !m_pPaths) return;
    const SavedRenderStates saved = BeginDebugLines(d);
    for (const strPath* p = m_pPaths; p; p = p->next) DrawGraph(d, p);
    saved.Restore();
}
