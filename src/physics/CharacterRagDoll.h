// The particle ragdoll of a character (stand-in): a model has none until its loader
// exists, so every skinned mesh keeps its animated modes.
#pragma once

#include <cstdio>

class ESkinMesh;

class ECharacterRagDoll {
public:
    // Reads the model's "death" folder; false (no ragdoll) for now.
    bool Load(const char* folder, ESkinMesh* skinMesh);
    void Release() {}
    void SaveState(FILE*) const {}
    void LoadState(FILE*) {}
};
