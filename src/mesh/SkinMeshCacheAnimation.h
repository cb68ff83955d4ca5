// The animation folder scanner: collects the animation names of every ".bin" file of a
// folder tree, and loads one animation by name into a free slot of a caller's table.
// It holds no tables of its own: each call works on the count and table it is handed.
//
// A name is the file name without "_DEFAULT.bin" or ".bin"; a "_DEFAULT.bin" file also
// names the tree's default animation. The walk visits entries sorted by name (case
// folded) and descends into every real folder before taking the folder's own name as
// an entry; folder links are not followed.
#pragma once

#include "mesh/SkinMeshAnimation.h"

constexpr int MAX_ANIMATIONS_IN_SKINMESHBASE = 1000;
constexpr int SKINMESH_ANIMATION_NAME_BYTES = 130; // one name allocation, 127 characters at most

class ESkinMeshCacheAnimation {
public:
    // Scans the tree into the caller's name table (at most tableSize - 1 names), then
    // reports every pair of equal names. The count is written back.
    void CheckDuplicates(const char* folder, int* count, char** names, int tableSize);
    // Loads the animation of that name into a free slot of the caller's table; the slot
    // or -1. The count is written back (it may grow by one empty entry on failure).
    int LoadAnimation(const char* folder, const char* name, int* count, strSkinMeshAnimation** table,
                      int tableSize);

    // The first empty entry below the count, else a new one at the count, else -1.
    int AllocSlot();
    // Loads the file into the slot when its name is the wanted one and the slot has no tracks yet.
    void LoadAnimationFile(int slot, const char* fileName, const char* fullPath, const char* wantedName);

    int iNumAnimations = 0;
    strSkinMeshAnimation** pAnimations = nullptr;
    int m_iNumAnimationNames = 0;
    char** m_szAnimationNames = nullptr;
    char szDefaultAnimation[SKINMESH_NAME_SIZE] = {};

    // The size of the table being worked on.
    int m_iTableSize = 0;
};

extern ESkinMeshCacheAnimation SkinMeshCacheAnimation;

// The recursive name scan of the global scanner's name table.
void Przejrzyj_Katalog(const char* folder);
// Allocates a slot and a record in the global scanner's table and searches the tree.
int SearchAndLoadAnimation___START(const char* folder, const char* name);
void SearchAnimationInDirectory(const char* folder, const char* name, int slot);

// The text ends in "_DEFAULT.bin" (any case).
bool IsDefaultAnimationName(const char* text);
// Cuts a final "_DEFAULT.bin" (text longer than 12) or else ".bin" (longer than 4), any case.
void StripAnimationExtension(char* text);
