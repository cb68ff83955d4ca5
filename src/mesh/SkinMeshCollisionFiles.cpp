// Hit-zone templates: the readers of "collisions.txt" and "physics.txt", the writer,
// the triangles of mesh zones taken from their prefabs, and freeing a template.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "app/Console.h"
#include "app/Debug.h"
#include "app/Helpers.h"
#include "app/Rotation.h"
#include "engine/Engine.h"
#include "mesh/SkinMeshBase.h"
#include "mesh/SkinMeshCollision.h"
#include "physics/CollisionMgr.h"
#include "platform/win/paths.h"

namespace {

// Hit-zone files are read in lines of up to this many characters.
constexpr int kLineChars = 5000;

// One line of a zone file and a scratch word as long as the line.
class ZoneLine {
public:
    // The extra character leaves room for the terminating zero after a line of the full 5000
    // characters. Both buffers are allocated once, so one ZoneLine can serve a whole file.
    ZoneLine() : m_Line(kLineChars + 1, '\0'), m_Word(kLineChars + 1, '\0') {}
    bool Read(FILE* file) { return ReadLine(file, m_Line.data(), kLineChars); }
    // Word n, cut to the field.
    void Word(int n, char* out, size_t size) const { SpaceSeparatedWord(m_Line.data(), n, out, size); }
    // The result points into the shared scratch word, so it holds only until the next call of this
    // overload, Number, Integer or Vector on the same line object. Use or copy it before asking
    // for another word.
    const char* Word(int n) {
        Word(n, m_Word.data(), m_Word.size());
        return m_Word.data();
    }
    // Text that does not begin with a number gives 0, with no error reported.
    double Number(int n) { return std::atof(Word(n)); }
    long Integer(int n) { return std::strtol(Word(n), nullptr, 10); }
    void Vector(int first, D3DXVECTOR3* out) {
        // Each Number call overwrites the scratch word, which does no harm here because every
        // component has already been converted to a float before the next word is fetched.
        const float x = float(Number(first)), y = float(Number(first + 1)), z = float(Number(first + 2));
        *out = D3DXVECTOR3(x, y, z);
    }

private:
    std::vector<char> m_Line;
    std::vector<char> m_Word;
};

bool IsKeywordWord(const char* word, const char* keyword) {
    return StrCmpI(word, keyword) == 0;
}

void PrintLimitReached(const char* fileName) {
    Console.Print("ERROR in ESkinMeshCollision: iNumCollisionElements>=MAX_SKINMESH_COLLISIONS_ELEMENTS");
    Console.Printf("filename: %s", fileName);
}

// The same name has to be used when a zone is created and when it is freed, so both places get it
// here. The default case stands for the mesh kind, so do not call this for a free slot.
const char* AllocationName(DWORD kind) {
    switch (kind) {
    case HITZONE_SPHERE:
        return "strHitZoneSphere";
    case HITZONE_CYLINDER:
        return "strHitZoneCylinder";
    default:
        return "strHitZoneMesh";
    }
}

// A new zone of the kind in the next slot; the caller has checked the limit.
strHitZoneSlot& AddElement(strHitZoneTemplate* hitZones, DWORD kind) {
    // The post-increment takes the first unused slot and counts it at once: with 3 zones stored,
    // the new one goes into Slots[3] and the count becomes 4. Nothing here guards the end of the
    // array.
    strHitZoneSlot& slot = hitZones->Slots[hitZones->iNumElements++];
    slot = strHitZoneSlot{};
    slot.dwType = kind;
    if (kind == HITZONE_SPHERE) {
        slot.pElement = new strHitZoneSphere{};
    } else if (kind == HITZONE_CYLINDER) {
        slot.pElement = new strHitZoneCylinder{};
    } else {
        // Empty braces leave the names empty, the vertex pointer null and the vertex count 0,
        // which FreeMeshVertices relies on. The matrix needs its own identity, since a zone
        // without a "rotation" line is never given another.
        auto* mesh = new strHitZoneMesh{};
        D3DXMatrixIdentity(&mesh->mLocal);
        slot.pElement = mesh;
    }
    Debug.AddAllocation(AllocationName(kind));
    return slot;
}

// Returns a pointer into the element itself, so the caller can write through it. The field has
// HITZONE_NAME_SIZE bytes in every kind, which is the size ApplyZoneLine passes.
char* HitZoneNameOf(const strHitZoneSlot& slot) {
    if (strHitZoneSphere* s = slot.Sphere()) return s->szHitZoneName;
    if (strHitZoneCylinder* c = slot.Cylinder()) return c->szHitZoneName;
    if (strHitZoneMesh* m = slot.Mesh()) return m->szHitZoneName;
    return nullptr;
}

// HITZONE_FREE doubles as the answer "not the start of a zone", which makes LoadFile treat the
// line as a value of the current zone.
DWORD ZoneKindOfKeyword(const char* keyword) {
    if (IsKeywordWord(keyword, "sphere")) return HITZONE_SPHERE;
    if (IsKeywordWord(keyword, "cylinder")) return HITZONE_CYLINDER;
    if (IsKeywordWord(keyword, "mesh")) return HITZONE_MESH;
    return HITZONE_FREE;
}

// The slot must hold a zone: anything that is neither sphere nor cylinder is dereferenced as a
// mesh without a null check.
char* ZoneNameOf(const strHitZoneSlot& slot) {
    if (strHitZoneSphere* s = slot.Sphere()) return s->szName;
    if (strHitZoneCylinder* c = slot.Cylinder()) return c->szName;
    return slot.Mesh()->szName;
}

// A value line of the current zone; keywords of another kind are ignored.
void ApplyZoneLine(const strHitZoneSlot& slot, const char* keyword, ZoneLine& line) {
    // Tested before the kinds because all of them share this keyword.
    if (IsKeywordWord(keyword, "hit_zone_name")) {
        line.Word(1, HitZoneNameOf(slot), HITZONE_NAME_SIZE);
    } else if (strHitZoneSphere* sphere = slot.Sphere()) {
        if (IsKeywordWord(keyword, "node_name"))
            line.Word(1, sphere->szNodeName, sizeof sphere->szNodeName);
        else if (IsKeywordWord(keyword, "radius"))
            sphere->dRadius = line.Number(1);
    } else if (strHitZoneCylinder* cylinder = slot.Cylinder()) {
        if (IsKeywordWord(keyword, "start_node_name"))
            line.Word(1, cylinder->szStartNodeName, sizeof cylinder->szStartNodeName);
        else if (IsKeywordWord(keyword, "finish_node_name"))
            line.Word(1, cylinder->szFinishNodeName, sizeof cylinder->szFinishNodeName);
        else if (IsKeywordWord(keyword, "thickness"))
            cylinder->dThickness = line.Number(1);
    } else if (strHitZoneMesh* mesh = slot.Mesh()) {
        if (IsKeywordWord(keyword, "prefab_filename")) {
            line.Word(1, mesh->szPrefabFileName, HITZONE_PREFAB_READ_SIZE);
        } else if (IsKeywordWord(keyword, "tie_node_name")) {
            line.Word(1, mesh->szTieNodeName, sizeof mesh->szTieNodeName);
        } else if (IsKeywordWord(keyword, "translation")) {
            line.Vector(1, &mesh->vTranslation);
        } else if (IsKeywordWord(keyword, "rotation")) {
            line.Vector(1, &mesh->vRotation);
            // The angles go in as y, x, z, not in the order of the file, and are converted to
            // radians: 90 degrees becomes about 1.5708. vRotation itself stays in degrees, so
            // SaveFile writes back the units that were read.
            const ERotation rotation(mesh->vRotation.y * D3DX_PI / 180.0f,
                                     mesh->vRotation.x * D3DX_PI / 180.0f,
                                     mesh->vRotation.z * D3DX_PI / 180.0f);
            mesh->mLocal = rotation.mRotation;
        }
    }
}

void FreeMeshVertices(strHitZoneMesh* mesh) {
    if (!mesh->pVertices) return;
    delete[] mesh->pVertices;
    Debug.RemoveAllocation("strHitZoneMesh::pVertices");
    // Clearing the pointer and count makes a second call harmless and lets LoadMeshElement fill
    // the element again.
    mesh->pVertices = nullptr;
    mesh->iNumVertices = 0;
}

} // namespace

bool ESkinMeshCollision::LoadFile(const char* fileName, strHitZoneTemplate* hitZones) {
    if (!fileName || !hitZones) return false;
    FILE* file = qvplat::FileOpen(fileName, "rt");
    if (!file) return false;
    // The old zones go only once the file is open, so a failed open leaves the template as it was.
    // The slots must already be either cleared or filled by a reader, because whatever they hold
    // is deleted.
    ReleaseTemplate(hitZones);
    ZoneLine line;
    // Stays null until the first zone line, so values before it are dropped. The slot does not
    // move when zones are added, as Slots is a fixed array.
    const strHitZoneSlot* current = nullptr;
    while (line.Read(file)) {
        char keyword[32]; // longer first words are no keyword
        line.Word(0, keyword, sizeof keyword);
        const DWORD kind = ZoneKindOfKeyword(keyword);
        if (kind == HITZONE_FREE) {
            if (current) ApplyZoneLine(*current, keyword, line);
            continue;
        }
        // The limit is tested only when a new zone starts, so the 100th zone still receives its
        // values. A 101st zone line ends the reading, the first 100 zones are kept and the result
        // is still true.
        if (hitZones->iNumElements >= DWORD(MAX_SKINMESH_COLLISIONS_ELEMENTS)) {
            PrintLimitReached(fileName);
            break;
        }
        current = &AddElement(hitZones, kind);
        line.Word(1, ZoneNameOf(*current), HITZONE_NAME_SIZE);
    }
    std::fclose(file);
    // Has to wait until the whole file is read, since a zone's prefab name comes on a line after
    // the one that creates it. A mesh whose prefab fails stays in the template without vertices
    // and does not change the result.
    LoadAllMeshElements(hitZones);
    return true;
}

bool ESkinMeshCollision::LoadOldFormat(const char* fileName, strHitZoneTemplate* hitZones) {
    if (!fileName || !hitZones) return false;
    FILE* file = qvplat::FileOpen(fileName, "rt");
    if (!file) return false;
    ReleaseTemplate(hitZones);
    ZoneLine line;
    while (line.Read(file)) {
        if (hitZones->iNumElements >= DWORD(MAX_SKINMESH_COLLISIONS_ELEMENTS)) {
            PrintLimitReached(fileName);
            break;
        }
        // The second word switches the line on: 0, a negative number or text that is no number
        // skips it before a slot is taken.
        if (line.Integer(1) <= 0) continue;
        // One line makes a complete sphere. For example, "Spine 1 0.25 chest" gives node "Spine",
        // name "sphere_Spine", radius 0.25 and hit zone "chest".
        strHitZoneSphere* sphere = AddElement(hitZones, HITZONE_SPHERE).Sphere();
        line.Word(0, sphere->szNodeName, sizeof sphere->szNodeName);
        // The prefix takes 7 of the 63 usable characters, so a node name beyond 56 characters is
        // cut here, though szNodeName keeps up to 127.
        std::snprintf(sphere->szName, sizeof sphere->szName, "sphere_%s", line.Word(0));
        sphere->dRadius = line.Number(2);
        line.Word(3, sphere->szHitZoneName, sizeof sphere->szHitZoneName);
    }
    std::fclose(file);
    return true;
}

bool ESkinMeshCollision::SaveFile(const strHitZoneTemplate* hitZones, const char* fileName) {
    if (!hitZones || !fileName) return false;
    FILE* file = qvplat::FileOpen(fileName, "wt");
    if (!file) return false;
    // Walks every slot and skips the free ones instead of relying on iNumElements. In each block
    // the kind and name must come first, because LoadFile gives value lines to the zone started
    // last.
    for (const strHitZoneSlot& slot : hitZones->Slots) {
        if (const strHitZoneSphere* s = slot.Sphere()) {
            std::fprintf(file, "sphere %s\n", s->szName);
            std::fprintf(file, "node_name %s\n", s->szNodeName);
            std::fprintf(file, "hit_zone_name %s\n", s->szHitZoneName);
            // Six decimals are written, so a radius of 0.12345678 comes back as 0.123457.
            std::fprintf(file, "radius %lf\n", s->dRadius);
        } else if (const strHitZoneCylinder* c = slot.Cylinder()) {
            std::fprintf(file, "cylinder %s\n", c->szName);
            std::fprintf(file, "start_node_name %s\n", c->szStartNodeName);
            std::fprintf(file, "finish_node_name %s\n", c->szFinishNodeName);
            std::fprintf(file, "hit_zone_name %s\n", c->szHitZoneName);
            std::fprintf(file, "thickness %lf\n", c->dThickness);
        } else if (const strHitZoneMesh* m = slot.Mesh()) {
            std::fprintf(file, "mesh %s\n", m->szName);
            std::fprintf(file, "prefab_filename %s\n", m->szPrefabFileName);
            std::fprintf(file, "tie_node_name %s\n", m->szTieNodeName);
            std::fprintf(file, "hit_zone_name %s\n", m->szHitZoneName);
            std::fprintf(file, "translation %f %f %f\n", double(m->vTranslation.x), double(m->vTranslation.y),
                         double(m->vTranslation.z));
            // mLocal is not saved; ApplyZoneLine rebuilds it from these degrees.
            std::fprintf(file, "rotation %f %f %f\n", double(m->vRotation.x), double(m->vRotation.y),
                         double(m->vRotation.z));
        } else {
            continue;
        }
        std::fprintf(file, "\n");
    }
    // The error flag must be read while the stream is still open. Closing flushes the remaining
    // text and can fail too, so both results count, and fclose stands first in the test so that it
    // runs even after a write error.
    const bool written = !std::ferror(file);
    return std::fclose(file) == 0 && written;
}

void ESkinMeshCollision::LoadAllMeshElements(strHitZoneTemplate* hitZones) {
    if (!hitZones) return;
    for (const strHitZoneSlot& slot : hitZones->Slots)
        if (strHitZoneMesh* mesh = slot.Mesh()) LoadMeshElement(hitZones, mesh);
}

// Creates a temporary object from the prefab, copies the triangles out of its collision record and
// deletes the object again. The template serves only to name the model in messages.
void ESkinMeshCollision::LoadMeshElement(const strHitZoneTemplate* hitZones, strHitZoneMesh* element) {
    if (!hitZones || !element) return;
    // Dropping the old triangles first means that any failure below leaves the zone empty, not
    // with the shape of an earlier load.
    FreeMeshVertices(element);
    EObjectDesc desc;
    CopyStr(desc.szFileName, sizeof desc.szFileName, element->szPrefabFileName);
    const HOBJECT prefab = Engine.AddObject(&desc);
    if (!prefab) {
        Console.Printf("ERROR in SkinMeshCollisions.cpp: SkinMesh=%s", hitZones->szName);
        Console.Printf("Collision Element Prefab Not Found: %s", element->szPrefabFileName);
        Console.Print(" ");
        return;
    }
    const strCollisionObject* record = CollisionMgr.GetRecord(prefab);
    if (!record || !record->bUsed) {
        Console.Print("Internal Error in SkinMeshCollisions.cpp: pCO->bUsed==false");
        Console.Printf("Collision Element Prefab Name: %s", element->szPrefabFileName);
        Console.Print(" ");
    } else if (record->dwNumFaces == 0 || !record->CM_dwFaces || !record->CM_vVerticesLocal) {
        Console.Printf("Skin Mesh Collisions: %s", hitZones->szName);
        Console.Printf("Collision Element Prefab Name: %s", element->szPrefabFileName);
        Console.Print("There's no vertices!");
        Console.Print(" ");
    } else {
        // Three corners per face, without sharing: 12 faces give 36 entries, and entry 4 is the
        // second corner of the second face.
        element->iNumVertices = record->dwNumFaces * 3;
        element->pVertices = new D3DXVECTOR3[element->iNumVertices]();
        Debug.AddAllocation("strHitZoneMesh::pVertices");
        for (DWORD i = 0; i < element->iNumVertices; ++i) {
            const WORD index = record->CM_dwFaces[i];
            // An index outside the vertex array copies nothing but still uses up its entry, so the
            // corners of later triangles stay in step.
            if (index < record->dwNumVertices) element->pVertices[i] = record->CM_vVerticesLocal[index];
        }
    }
    // Reached after success and after both record errors, so the temporary object never outlives
    // the call. The record is not touched after this point.
    Engine.DeleteObject(prefab);
}

// Instance states hold plain pointers to the template and its elements, so no bound instance may
// use them after this call.
void ESkinMeshCollision::ReleaseTemplate(strHitZoneTemplate* hitZones) {
    if (!hitZones) return;
    for (strHitZoneSlot& slot : hitZones->Slots) {
        if (strHitZoneSphere* sphere = slot.Sphere()) {
            delete sphere;
        } else if (strHitZoneCylinder* cylinder = slot.Cylinder()) {
            delete cylinder;
        } else if (strHitZoneMesh* mesh = slot.Mesh()) {
            // The vertex array belongs to the element but has no destructor to free it, so it must
            // go before the element does.
            FreeMeshVertices(mesh);
            delete mesh;
        } else {
            continue;
        }
        Debug.RemoveAllocation(AllocationName(slot.dwType));
        // Comes after the allocation name has been taken from dwType. The cleared slot reads as
        // free, so releasing the template twice deletes nothing twice.
        slot = strHitZoneSlot{};
    }
    hitZones->iNumElements = 0;
}
