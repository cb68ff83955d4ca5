/*
 * Walks a folder tree of animation files, either to list their names in a caller's table or to
 * find one name and load its file. Both uses go through WalkAnimationTree, which hands each
 * matching entry to a visitor. The global scanner carries the working state: CheckDuplicates and
 * LoadAnimation first store the caller's table, count and size in it, the free functions then read
 * and change it there, and the count is copied back at the end. The free scan and search functions
 * therefore rely on one of those two calls having set the scanner up, and two scans can't overlap.
 */
#include "mesh/SkinMeshCacheAnimation.h"

#include <cstring>
#include <functional>
#include <new>
#include <string>

#include "app/Console.h"
#include "app/Debug.h"
#include "app/Helpers.h"
#include "platform/win/paths.h"

ESkinMeshCacheAnimation SkinMeshCacheAnimation;

namespace {

constexpr char kDefaultAnimationEnding[] = "_DEFAULT.bin";
constexpr size_t kDefaultAnimationEndingLength = sizeof kDefaultAnimationEnding - 1;
constexpr size_t kAnimationExtensionLength = 4; // ".bin"

bool EndsWithNoCase(const char* text, const char* ending) {
    const size_t n = std::strlen(text), m = std::strlen(ending);
    return n >= m && StrCmpI(text + n - m, ending) == 0;
}

// An entry counts as an animation file when its name ends in "bin" (any case).
bool IsAnimationFileName(const std::string& name) {
    // The test has no dot, so a folder called "cabin" passes too, while StripAnimationExtension
    // cuts only ".bin" with its dot and leaves such a name whole.
    return name.size() >= 3 && EndsWithNoCase(name.c_str(), "bin");
}

// Visits the animation files of a tree: entries in sorted order, every real folder
// walked before its own name is taken as an entry. Folder links count as files.
// The visitor gets the entry's folder and its name.
using AnimationFileVisitor = std::function<void(const std::string& folder, const std::string& name)>;

void WalkAnimationTree(const std::string& folder, const AnimationFileVisitor& visit) {
    const std::string pattern = folder + "\\*"; // every entry, as "*.*" lists on Windows
    for (const qvplat::DirEntry& entry : qvplat::ListDirectory(pattern.c_str())) {
        if (entry.isDirectory) WalkAnimationTree(folder + "\\" + entry.name, visit);
        if (IsAnimationFileName(entry.name)) visit(folder, entry.name);
    }
}

void PrintBlankLine() {
    Console.Print(" ");
}

void StoreAnimationName(const char* fileName) {
    ESkinMeshCacheAnimation& scanner = SkinMeshCacheAnimation;
    // One entry of the table stays unused: with a size of 1000 the last name goes to index 998,
    // and at a count of 999 further names are reported and dropped.
    const int limit = scanner.m_iTableSize - 1;
    if (scanner.m_iNumAnimationNames >= limit) {
        PrintBlankLine();
        PrintBlankLine();
        Console.Print("FATAL INTERNAL ERROR in SkinMeshBase.cpp: MAX_ANIMATIONS_IN_SKINMESHBASE exceeded!");
        PrintBlankLine();
        PrintBlankLine();
        return;
    }
    char*& slot = scanner.m_szAnimationNames[scanner.m_iNumAnimationNames];
    // Slots from the count upwards are expected to be null. A leftover name is reported and freed
    // here, so it must have come from new[].
    if (slot) {
        PrintBlankLine();
        Console.Print("FATAL INTERNAL ERROR in SkinMeshBase.cpp::Przejrzyj_Katalog(): "
                      "m_szAnimationNames[m_iNumAnimationNames] is not NULL!");
        PrintBlankLine();
        delete[] slot;
    }
    // The caller's table owns this string, which has to be released with delete[].
    slot = new char[SKINMESH_ANIMATION_NAME_BYTES]();
    CopyStr(slot, SKINMESH_NAME_SIZE, fileName);
    // The ending is tested before it is cut, because "idle_DEFAULT.bin" becomes "idle" and no
    // longer shows that it was the default. With several default files the last one visited wins.
    const bool isDefault = IsDefaultAnimationName(slot);
    StripAnimationExtension(slot);
    if (isDefault) CopyStr(scanner.szDefaultAnimation, sizeof scanner.szDefaultAnimation, slot);
    ++scanner.m_iNumAnimationNames;
}

void PrintDuplicates(const char* folder) {
    const ESkinMeshCacheAnimation& scanner = SkinMeshCacheAnimation;
    // Each pair is compared once, so three equal names give three reports. The duplicates stay in
    // the table.
    for (int i = 0; i < scanner.m_iNumAnimationNames; ++i)
        for (int j = i + 1; j < scanner.m_iNumAnimationNames; ++j) {
            const char* name = scanner.m_szAnimationNames[i];
            if (!name || !scanner.m_szAnimationNames[j] || StrCmpI(name, scanner.m_szAnimationNames[j]) != 0)
                continue;
            PrintBlankLine();
            Console.Print("ERROR: Two animations with the same name!!!");
            Console.Printf("Duplicated name: %s", name);
            Console.Printf("szDirectoryName: %s", folder);
            PrintBlankLine();
        }
}

void PrintAnimationNotFound(const char* folder, const char* name) {
    PrintBlankLine();
    PrintBlankLine();
    Console.Print("ERROR in SearchAndLoadAnimation___START(): Animation not found or corrupted!");
    Console.Print("Bad animation name:");
    Console.Print(name);
    Console.Print("Directory Path:");
    Console.Print(folder);
    PrintBlankLine();
    PrintBlankLine();
}

} // namespace

bool IsDefaultAnimationName(const char* text) {
    return text && EndsWithNoCase(text, kDefaultAnimationEnding);
}

void StripAnimationExtension(char* text) {
    if (!text) return;
    const size_t n = std::strlen(text);
    // The longer ending is tried first because "_DEFAULT.bin" also ends in ".bin"; otherwise
    // "run_DEFAULT.bin" would become "run_DEFAULT" instead of "run". The strict length tests keep
    // the result from becoming empty: a bare "_DEFAULT.bin" falls through to the second test and
    // becomes "_DEFAULT".
    if (n > kDefaultAnimationEndingLength && IsDefaultAnimationName(text))
        text[n - kDefaultAnimationEndingLength] = '\0';
    else if (n > kAnimationExtensionLength && EndsWithNoCase(text, ".bin"))
        text[n - kAnimationExtensionLength] = '\0';
}

void ESkinMeshCacheAnimation::CheckDuplicates(const char* folder, int* count, char** names, int tableSize) {
    if (!folder || !count || !names) return;
    // The scan appends to the names already counted, so a fresh list needs a count of 0 and null
    // entries.
    m_iNumAnimationNames = *count;
    m_szAnimationNames = names;
    m_iTableSize = tableSize;
    szDefaultAnimation[0] = '\0';
    Przejrzyj_Katalog(folder);
    *count = m_iNumAnimationNames;
    PrintDuplicates(folder);
}

void Przejrzyj_Katalog(const char* folder) {
    if (!folder) return;
    WalkAnimationTree(folder, [](const std::string&, const std::string& fileName) {
        StoreAnimationName(fileName.c_str());
    });
}

int ESkinMeshCacheAnimation::LoadAnimation(const char* folder, const char* name, int* count,
                                           strSkinMeshAnimation** table, int tableSize) {
    if (!count || !table) return -1;
    iNumAnimations = *count;
    pAnimations = table;
    m_iTableSize = tableSize;
    const int slot = SearchAndLoadAnimation___START(folder, name);
    *count = iNumAnimations;
    return slot;
}

int ESkinMeshCacheAnimation::AllocSlot() {
    // Filling holes instead of moving entries keeps indices held elsewhere valid, such as a
    // channel's iAnimIndex. With entries {A, null, B} and a count of 3 the result is 1; without
    // the hole it is 3 and the count becomes 4.
    for (int i = 0; i < iNumAnimations; ++i)
        if (!pAnimations[i]) return i;
    if (iNumAnimations < m_iTableSize) {
        pAnimations[iNumAnimations] = nullptr;
        return iNumAnimations++;
    }
    PrintBlankLine();
    Console.Print("FATAL INTERNAL ERROR in SkinMeshBase.cpp: MAX_ANIMATIONS_IN_SKINMESHBASE exceeded!");
    PrintBlankLine();
    return -1;
}

int SearchAndLoadAnimation___START(const char* folder, const char* name) {
    if (!folder || !name) return -1;
    ESkinMeshCacheAnimation& scanner = SkinMeshCacheAnimation;
    const int slot = scanner.AllocSlot();
    if (slot < 0) return -1;
    Debug.AddAllocation("strSkinMeshAnimation");
    strSkinMeshAnimation* animation = new strSkinMeshAnimation;
    ResetAnimationRecord(animation);
    // The empty record has to be in the table before the search, since LoadAnimationFile reaches
    // it through the slot. Its iNumNodes serves twice: 0 means "still wanted" during the walk and
    // "not found" after it.
    scanner.pAnimations[slot] = animation;
    SearchAnimationInDirectory(folder, name, slot);
    if (animation->iNumNodes == 0) {
        delete animation;
        Debug.RemoveAllocation("strSkinMeshAnimation");
        // Back to null, so that AllocSlot can hand the slot out again; the count isn't lowered.
        scanner.pAnimations[slot] = nullptr;
        PrintAnimationNotFound(folder, name);
        return -1;
    }
    return slot;
}

void SearchAnimationInDirectory(const char* folder, const char* name, int slot) {
    if (!folder || !name || slot < 0 || slot >= SkinMeshCacheAnimation.m_iTableSize) return;
    WalkAnimationTree(folder, [slot, name](const std::string& dir, const std::string& fileName) {
        const std::string fullPath = dir + "\\" + fileName;
        SkinMeshCacheAnimation.LoadAnimationFile(slot, fileName.c_str(), fullPath.c_str(), name);
    });
}

void ESkinMeshCacheAnimation::LoadAnimationFile(int slot, const char* fileName, const char* fullPath,
                                                const char* wantedName) {
    if (slot < 0 || slot >= m_iTableSize || !pAnimations || !fileName || !fullPath || !wantedName) return;
    strSkinMeshAnimation* animation = pAnimations[slot];
    // A record with nodes is finished, so the rest of the walk ends here without effect and the
    // first matching file that loads wins. If a load fails and leaves iNumNodes at 0, a later file
    // of the same name gets its try.
    if (!animation || animation->iNumNodes != 0) return;
    // Written before the comparison, so during the search the record carries the name of the last
    // file looked at.
    CopyStr(animation->szName, sizeof animation->szName, fileName);
    animation->bDefault = IsDefaultAnimationName(fileName) ? 1 : 0;
    StripAnimationExtension(animation->szName);
    if (StrCmpI(animation->szName, wantedName) != 0) return;
    if (ESkinMeshAnimation::Load_Animation_From_Bin_File(&LinkFieldList, fullPath, animation)) return;
    PrintBlankLine();
    Console.Printf("\nProblem with skinmesh's animation: %s", fileName);
    Console.Printf("szFullPath: %s", fullPath);
    PrintBlankLine();
}
