// The texture file registry: one definition per ".tga" or ".dds" file of the data tree,
// found by a scan of the start-up directory at start-up, a ".dds" file standing in for
// the ".tga" file of the same base name, and the two reports on the definitions.
#include <cstdio>
#include <cstring>
#include <string>

#include "app/Console.h"
#include "app/Debug.h"
#include "app/Helpers.h"
#include "app/Settings.h"
#include "engine/Engine.h"
#include "platform/win/paths.h"
#include "render/Renderer.h"

namespace {

// Longer folder names end the recursion in ScanTextureFolder; up to 768 characters pass, so the
// search pattern, four characters longer, fits its 1024-byte buffer.
constexpr size_t kScanFolderLimit = 769; // folder names this long are not scanned

// Needs a length of at least 4, or the pointer would start before the string; RegisterTextureFile
// tests this first.
bool HasTextureExtension(const char* path, size_t length) {
    const char* extension = path + length - 4;
    return StrCmpI(extension, ".tga") == 0 || StrCmpI(extension, ".dds") == 0;
}

// The name without its last four characters (the extension), cut to the field.
void CopyBaseName(char* dst, size_t size, const char* name) {
    size_t length = std::strlen(name);
    // "wall.tga" keeps 4 characters and gives "wall"; a name of four characters or fewer gives an
    // empty base name.
    size_t keep = length > 4 ? length - 4 : 0;
    if (keep >= size) keep = size - 1;
    std::memcpy(dst, name, keep);
    dst[keep] = '\0';
}

// Sets only the defaults that are not zero. It relies on the definition being zero-filled when
// made, which leaves names empty, flags off and frameNames null.
void SetDefinitionDefaults(strtexturepaths* d) {
    d->normal_density = 1.0f;
    d->bump_height = 1.0f;
    d->lava_speed_up = d->lava_speed_down = d->lava_map_coef = 1.0f;
    d->Multitexture_Density_R = d->Multitexture_Density_G = d->Multitexture_Density_B = 1.0f;
    d->animation_speed = 1.0f;
    d->add_water_height = d->add_water_density = 1.0f;
    d->water_height = 16.0f;
    d->water_color[0] = d->water_color[1] = d->water_color[2] = 1.0f;
    d->water_fog_far = 20000.0f;
    d->water_fog_near = 0.0f;
    d->water_transparent = 1.0f;
    d->specularPower = 1.05f;
    d->specularCone = 24.0f;
    d->detail_density = 16.0f;
}

// B takes the flags of the ".tga" definition A it stands in for.
void TakeDuplicateFlags(strtexturepaths* b, const strtexturepaths* a) {
    // Zeros are copied too, so flags the ".dds" had of its own are lost. Fields not listed here,
    // such as detail or normal, stay those of the ".dds" definition.
    b->two_sided = a->two_sided;
    b->additive = a->additive;
    b->stain = a->stain;
    b->do_not_render = a->do_not_render;
    b->no_fog = a->no_fog;
    b->no_light = a->no_light;
    b->specular = a->specular;
    b->isTga = a->isTga;
    b->translucent = a->translucent;
    b->transparent = a->transparent;
    CopyStr(b->grow, sizeof b->grow, a->grow);
}

} // namespace

// The scan comes first because the scripts give values to definitions that registration has
// already made.
void ERenderer::LoadTextures() {
    ScanTextureFolder(".");
    LoadTextureDefinitions();
}

void ERenderer::ScanTextureFolder(const char* folder) {
    if (!folder || std::strlen(folder) >= kScanFolderLimit) return;
    char pattern[1024];
    std::snprintf(pattern, sizeof pattern, "%s\\*.*", folder);
    WIN32_FIND_DATAA found;
    HANDLE find = FindFirstFileA(pattern, &found);
    if (find == INVALID_HANDLE_VALUE) return;
    do {
        // Skipping "." and ".." keeps the recursion from looping for ever; other names that begin
        // with a dot are skipped as well. In this loop "continue" still runs FindNextFileA, so the
        // search moves on.
        if (found.cFileName[0] == '.') continue;
        char path[1024];
        std::snprintf(path, sizeof path, "%s\\%s", folder, found.cFileName);
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            ScanTextureFolder(path);
        else
            RegisterTextureFile(path);
    } while (FindNextFileA(find, &found));
    FindClose(find);
}

void ERenderer::RegisterTextureFile(const char* path) {
    size_t length = path ? std::strlen(path) : 0;
    // The length is tested before the extension is read; other file types are passed over
    // silently.
    if (length <= 4 || !HasTextureExtension(path, length)) return;
    if (!IsValidFileName(path)) {
        LogToFile(path);
        Engine.Quit();
        return;
    }
    const char* slash = std::strrchr(path, '\\');
    if (!slash) return;
    auto* definition = new strtexturepaths{};
    Debug.AddAllocation("strtexturepaths");
    // New definitions go to the head, so the list runs from the newest registered file to the
    // oldest, and searches meet the newest first.
    definition->next = m_pDefinitions;
    if (m_pDefinitions) m_pDefinitions->prev = definition;
    m_pDefinitions = definition;
    CopyStr(definition->name, sizeof definition->name, slash + 1);
    CopyStr(definition->path, sizeof definition->path, path);
    definition->isTga = StrCmpI(path + length - 4, ".tga") == 0;
    CopyBaseName(definition->baseName, sizeof definition->baseName, definition->name);
    SetDefinitionDefaults(definition);
}

// Must run after the flags of the ".tga" definitions are final, because they are copied at this
// moment. Each ".tga" looks only further down the list, that is, at files registered before it.
void ERenderer::ResolveDuplicateTextures() {
    for (strtexturepaths* a = m_pDefinitions; a && a->next; a = a->next) {
        if (!a->isTga) continue;
        for (strtexturepaths* b = a->next; b; b = b->next) {
            if (b->isTga || StrCmpI(a->baseName, b->baseName) != 0) continue;
            // There is no break, so with several matches the last one in the list stays as
            // substitute. TakeDuplicateFlags also sets isTga on the ".dds", so a later ".tga" of
            // the same base name passes it over.
            a->substitute = b;
            TakeDuplicateFlags(b, a);
        }
    }
}

// Extensions are ignored: "wall.tga" and "wall.dds" find the same definition. Folders are not
// removed, so the caller must pass a bare file name.
strtexturepaths* ERenderer::FindTextureDefinition(const char* name) const {
    if (!name) return nullptr;
    char base[TEXTURE_NAME_CHARS];
    CopyBaseName(base, sizeof base, name);
    for (strtexturepaths* d = m_pDefinitions; d; d = d->next) {
        if (StrCmpI(d->baseName, base) != 0) continue;
        // A replaced ".tga" answers with its ".dds" definition, whose path and properties the
        // caller then uses.
        return d->isTga && d->substitute ? d->substitute : d;
    }
    return nullptr;
}

void ERenderer::WriteUndefinedTextures() {
    FILE* file = qvplat::FileOpen("UndefinedTextures.txt", "wt");
    if (!file) return;
    WriteLine(file, "Textures not defined in scripts:", TEXTURE_PATH_CHARS);
    WriteLine(file, " ", TEXTURE_PATH_CHARS);
    for (strtexturepaths* d = m_pDefinitions; d; d = d->next)
        if (!d->defined) WriteLine(file, d->path, TEXTURE_PATH_CHARS);
    std::fclose(file);
    // Switching the setting off marks the report as done; if the file could not be opened, the
    // setting stays on.
    g_Settings.RaportUndefinedTextures = false;
}

void ERenderer::WriteDoubleTextures() {
    FILE* file = qvplat::FileOpen("DoubleTextures.txt", "wt");
    if (!file) return;
    WriteLine(file, "Duplicated textures:", TEXTURE_PATH_CHARS);
    WriteLine(file, " ", TEXTURE_PATH_CHARS);
    for (strtexturepaths* a = m_pDefinitions; a; a = a->next) {
        bool headerWritten = false;
        // Comparing only with later entries lists each pair once. Three files of one base name
        // give two groups: the first with all three, the second with the last two.
        for (strtexturepaths* b = a->next; b; b = b->next) {
            if (StrCmpI(a->baseName, b->baseName) != 0) continue;
            if (!headerWritten) {
                char header[64];
                std::snprintf(header, sizeof header, "%i: Found duplicated texture:", 0);
                WriteLine(file, " ", TEXTURE_PATH_CHARS);
                WriteLine(file, header, TEXTURE_PATH_CHARS);
                WriteLine(file, a->path, TEXTURE_PATH_CHARS);
                headerWritten = true;
            }
            WriteLine(file, b->path, TEXTURE_PATH_CHARS);
        }
    }
    std::fclose(file);
    g_Settings.RaportDoubleTextures = false;
}

void ERenderer::FreeTextureDefinitions() {
    while (strtexturepaths* definition = m_pDefinitions) {
        m_pDefinitions = definition->next;
        // The frame names are a single block owned by the definition, null if no frame line was
        // read, which delete[] accepts. The substitute is another entry of this list and is freed
        // in its own turn.
        delete[] definition->frameNames;
        delete definition;
        Debug.RemoveAllocation("strtexturepaths");
    }
}
