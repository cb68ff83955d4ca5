// The texture registry: loaded texture records by id (1 to 1023) and by name, each with
// the properties of its definition, its companion maps and the meshes that use it;
// the white default texture of every world; the animated-texture controls.
#include <cstdio>
#include <cstring>
#include <string>

#include "app/Console.h"
#include "app/D3DMain.h"
#include "app/Debug.h"
#include "app/Helpers.h"
#include "app/Settings.h"
#include "engine/Engine.h"
#include "mesh/Mesh.h"
#include "mesh/SkinMesh.h"
#include "platform/d3dx9/d3dx9texture.h"
#include "platform/win/paths.h"
#include "render/Renderer.h"


namespace {

// Skips the two largest mip levels of a ".dds" file, so a 1024 by 1024 picture is loaded as 256 by
// 256.
constexpr DWORD kLowQualityMipFilter = D3DX_SKIP_DDS_MIP_LEVELS(2, D3DX_FILTER_LINEAR); // 0x8000003
constexpr size_t kTextureNameChars = sizeof(strtexture::name);

// Texture loading works from the start-up directory; the caller's current directory
// comes back when the scope ends.
class TextureStartupDirScope {
public:
    TextureStartupDirScope() : saved_(qvplat::CurrentDir()) {
        if (saved_.empty()) return;
        // Climbs one folder for each part of the saved path: "data\maps" has one backslash and
        // gives "..\..". An empty saved path means there is nothing to climb or restore.
        std::string up = "..";
        for (char c : saved_)
            if (c == '\\') up += "\\..";
        qvplat::SetCurrentDir(up.c_str());
    }
    // Runs on every way out of CreateTextureBody, early returns included.
    ~TextureStartupDirScope() {
        if (!saved_.empty()) qvplat::SetCurrentDir(saved_.c_str());
    }
    // A copy would restore the directory a second time when its own scope ended.
    TextureStartupDirScope(const TextureStartupDirScope&) = delete;
    TextureStartupDirScope& operator=(const TextureStartupDirScope&) = delete;

private:
    std::string saved_;
};

// Names match when their first characters are equal exactly and the whole names
// without regard to case.
bool TextureNamesMatch(const char* recordName, const char* name) {
    // "wall.tga" matches "wALL.TGA" but not "Wall.tga". The test of the first character also
    // rejects most names without a full comparison.
    return recordName[0] == name[0] && StrCmpI(recordName, name) == 0;
}

// The name with `insert` before its four-character extension.
std::string WithSuffixBeforeExtension(const char* name, const char* insert) {
    // The name must have at least four characters, or the second substr throws; both callers ask
    // for five. "wall.tga" with "_high" becomes "wall_high.tga".
    std::string text(name);
    return text.substr(0, text.size() - 4) + insert + text.substr(text.size() - 4);
}

const char* LoadFailureReason(HRESULT hr) {
    if (hr == D3DXERR_INVALIDDATA) return "not a picture the loader can read";
    if (hr == D3DERR_NOTFOUND) return "the file cannot be read";
    if (hr == D3DERR_INVALIDCALL) return "the device refused the texture";
    return "load error";
}

// Frees a texture's whole user list; the index forgets the freed entries.
template <typename Entry, typename Owner>
void FreeUserList(Entry*& head, TextureUserIndex<Owner, Entry>& index, Owner* Entry::*owner, const char* tag) {
    // The head moves on before the entry is deleted. The index must forget the entry while it
    // still exists, or a later RemoveMesh or RemoveSkinMesh would unlink freed memory.
    while (Entry* entry = head) {
        head = entry->next;
        index.Forget(entry->*owner, entry);
        delete entry;
        Debug.RemoveAllocation(tag);
    }
}

// Takes an entry out of any place in the list without a search. The head must belong to the list
// that holds the entry, and the index is left to the caller.
template <typename Entry> void UnlinkUser(Entry*& head, Entry* entry, const char* tag) {
    if (entry->prev) entry->prev->next = entry->next;
    else head = entry->next;
    if (entry->next) entry->next->prev = entry->prev;
    delete entry;
    Debug.RemoveAllocation(tag);
}

template <typename Entry> Entry* PushUser(Entry*& head, const char* tag) {
    // The entry comes back zero-filled; the caller must set its owner and subset and add it to the
    // user index.
    auto* entry = new Entry{};
    Debug.AddAllocation(tag);
    entry->next = head;
    if (head) head->prev = entry;
    head = entry;
    return entry;
}

} // namespace

// The result lives in one static buffer that the next call overwrites, so callers copy it at once.
// Only backslashes count as folder separators.
const char* ERenderer::StripPath(const char* file) {
    static char stripped[kTextureNameChars];
    const char* slash = file ? std::strrchr(file, '\\') : nullptr;
    CopyStr(stripped, sizeof stripped, slash ? slash + 1 : file);
    return stripped;
}

// Gives the "_high" file beside the path if there is one, otherwise the path itself. The result
// may lie in a static buffer that the next call overwrites; its eight extra characters leave room
// for the suffix.
const char* ERenderer::GetHighTextureName(const char* path) {
    static char high[TEXTURE_PATH_CHARS + 8];
    if (!path || std::strlen(path) < 5) return path;
    CopyStr(high, sizeof high, WithSuffixBeforeExtension(path, "_high").c_str());
    return FileExists(high) ? high : path;
}

// Ids are handed out from 1, so id 0 gives null like any free or out-of-range id.
strtexture* ERenderer::GetTexture(TextureId id) const {
    return id < MAX_TEXTURES ? m_pTextures[id] : nullptr;
}

// Compares whole names, so a path must go through StripPath first.
strtexture* ERenderer::FindTexture(const char* name) const {
    if (!name) return nullptr;
    for (strtexture* texture = m_pTextureList; texture; texture = texture->next)
        if (TextureNamesMatch(texture->name, name)) return texture;
    return nullptr;
}

void ERenderer::SetTexture(DWORD stage, TextureId id) const {
    strtexture* texture = GetTexture(id);
    // An unknown id leaves the stage as it was. A record without a flat picture, such as a cube
    // map or a failed load, passes null and so clears the stage.
    if (texture && g_pD3DInterface) g_pD3DInterface->SetTexture(stage, texture->pTexture);
}

void ERenderer::AnimationPause(const char* name) {
    strtexture* texture = FindTexture(name);
    if (!texture) return Console.Print2("AnimationPause: not found ", name);
    // The current frame and its time are kept, so AnimationPlay finds the animation where it was
    // halted.
    texture->playing = 0;
}

void ERenderer::AnimationStop(const char* name) {
    strtexture* texture = FindTexture(name);
    if (!texture) return Console.Print2("AnimationStop: not found ", name);
    // Frame 0 is the record's own picture, so a stopped animation goes back to the base texture.
    texture->currentFrame = 0;
    texture->animationTime = 0.0f;
    texture->playing = 0;
}

void ERenderer::AnimationPlay(const char* name) {
    strtexture* texture = FindTexture(name);
    if (!texture) return Console.Print2("AnimationPlay: not found ", name);
    texture->playing = 1;
}

// Gives an id without registering a user or loading companion maps; the mesh versions below do
// both. The quality arguments matter only if the texture is not loaded yet.
TextureId ERenderer::CreateTexture(const char* file, bool lowQuality, DWORD, bool useHigh) {
    Console.Trace("Renderer.CreateTexture");
    Console.Trace(file);
    if (!file) return 0;
    // The array has no count: the walk ends at the first null pointer, so one must always close
    // it.
    for (strtexture** unused = m_UnusedTextures; *unused; ++unused)
        if (TextureNamesMatch((*unused)->name, file)) return (*unused)->TextureId;
    Console.Trace("Nie ma, tworze");
    strtexture* texture = CreateTextureBody(file, lowQuality, 0, useHigh, false);
    Console.Trace("Po texture body");
    return texture ? texture->TextureId : 0;
}

// Searches from 1 each time and gives the lowest free id: with 1, 2 and 3 in use and 2 deleted,
// the next is 2. An id kept after its texture was deleted can therefore come to mean another
// texture. Nothing is reserved until NewTextureRecord fills the slot; 0 means all 1023 are taken.
DWORD ERenderer::TakeTextureId() {
    m_nNextTextureId = 1;
    while (m_nNextTextureId < MAX_TEXTURES && m_pTextures[m_nNextTextureId]) ++m_nNextTextureId;
    return m_nNextTextureId < MAX_TEXTURES ? m_nNextTextureId : 0;
}

// Enters the record in both the list and the id table, which DeleteTexture undoes together. The id
// must be free, since the slot is simply overwritten.
strtexture* ERenderer::NewTextureRecord(const char* name, DWORD id) {
    auto* texture = new strtexture{};
    Debug.AddAllocation("strtexture");
    texture->next = m_pTextureList;
    if (m_pTextureList) m_pTextureList->prev = texture;
    m_pTextureList = texture;
    texture->TextureId = id;
    texture->playing = 1;
    CopyStr(texture->name, sizeof texture->name, name);
    m_pTextures[id] = texture;
    return texture;
}

// Copies values only. The names of companion maps stay in the definition, and the multitexture
// densities are set by MakeMeshCompanions once their layers have loaded.
void ERenderer::CopyDefinition(strtexture* t, const strtexturepaths* d) {
    t->fully_bright_in_normal_mask = d->fully_bright_in_normal_mask;
    t->transparent = d->transparent;
    t->translucent = d->translucent;
    t->additive = d->additive;
    t->stain = d->stain;
    t->two_sided = d->two_sided;
    t->do_not_render = d->do_not_render;
    t->specular = d->specular;
    t->SurfaceMaterial = d->material;
    t->no_fog = d->no_fog;
    t->no_light = d->no_light;
    t->detail_density = d->detail_density;
    t->water = d->water;
    t->water_height = d->water_height;
    for (int i = 0; i < 3; ++i) t->water_color[i] = d->water_color[i];
    t->water_fog_far = d->water_fog_far;
    t->water_fog_near = d->water_fog_near;
    t->add_water_height = d->add_water_height;
    t->water_transparent = d->water_transparent;
    t->specularCone = d->specularCone;
    t->specularPower = d->specularPower;
    t->normal_density = d->normal_density;
    t->add_water_density = d->add_water_density;
    // A definition without frame lines has a count of 0 and gives a still texture, for which the
    // frame loop in MakeMeshCompanions is skipped.
    t->animated = d->frameCount > 0;
    t->frameCount = DWORD(d->frameCount);
    t->animation_speed = d->animation_speed;
    t->texture_density = d->texture_density;
    t->detail_as_normal = d->detail_as_normal;
    t->bump_height = d->bump_height;
    t->lava_speed_down = d->lava_speed_down;
    t->lava_speed_up = d->lava_speed_up;
    t->lava_map_coef = d->lava_map_coef;
    t->appear_distance = d->appear_distance;
    t->playing = 1;
}

// A missing file or an extension other than ".tga"/".dds" ends the game.
bool ERenderer::CheckLoadPath(const char* path) {
    if (!FileExists(path)) {
        Console.Print3("Texture ", path, " does not exist!");
        LogToFile(path);
        LogToFile("Texture does not exist!");
        Engine.Quit();
        return false;
    }
    size_t length = std::strlen(path);
    // The length is tested first, so that the pointer to the extension cannot start before the
    // string.
    if (length < 4 || (StrCmpI(path + length - 4, ".tga") != 0 && StrCmpI(path + length - 4, ".dds") != 0)) {
        LogToFile(path);
        LogToFile("Bad Format!");
        Engine.Quit();
        return false;
    }
    return true;
}

void ERenderer::LoadDirect3DTexture(strtexture* texture, const char* path, const char* file, bool lowQuality,
                                    bool useHigh, bool cube, bool priority) {
    IDirect3DDevice9* device = g_pD3DInterface;
    if (!device) return;
    // The asked-for name decides here, not the path: "wall.tga" served by "wall.dds" still takes
    // the ".tga" branches below.
    const bool namedTga = StrStrI(file, ".tga");
    // A definition with priority keeps its full size even at low quality.
    const bool trim = lowQuality && !priority;
    HRESULT hr;
    if (cube) {
        if (!namedTga && !lowQuality)
            hr = D3DXCreateCubeTextureFromFileA(device, path, &texture->pCubeTexture);
        else
            hr = D3DXCreateCubeTextureFromFileExA(device, path, 0, 0, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED,
                                                  D3DX_DEFAULT, trim ? kLowQualityMipFilter : D3DX_FILTER_LINEAR,
                                                  0, nullptr, nullptr, &texture->pCubeTexture);
    } else {
        // Only flat textures look for a "_high" file; cube maps use the path as it is.
        const char* source = useHigh ? GetHighTextureName(path) : path;
        DWORD mipFilter = D3DX_DEFAULT;
        bool plain = false;
        if (namedTga) {
            if (!useHigh && trim) mipFilter = kLowQualityMipFilter;
        } else if (priority || !lowQuality) {
            // A ".dds" at full quality or with priority is loaded with the library's defaults. At
            // world quality 2, "wall.dds" without priority takes the next branch instead and loses
            // its two largest mip levels.
            plain = true;
        } else {
            mipFilter = useHigh ? 0 : kLowQualityMipFilter;
        }
        if (plain)
            hr = D3DXCreateTextureFromFileA(device, source, &texture->pTexture);
        else
            hr = D3DXCreateTextureFromFileExA(device, source, 0, 0, 0, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED,
                                              D3DX_DEFAULT, mipFilter, 0, nullptr, nullptr, &texture->pTexture);
    }
    // The record stays registered with null pictures. Later requests for the name find it and do
    // not try the file again.
    if (FAILED(hr)) {
        Console.Printf("Texture %s not loaded: %s", path, LoadFailureReason(hr));
        return;
    }
    // Counted once for each loaded picture, flat or cube; DeleteTexture takes the count back when
    // it releases the picture.
    Debug.AddAllocation("Texture");
    if (g_Settings.extractusedtextures) ExtractUsedTexture(path, texture->name);
}

// Copies the loaded file to "!textures\" under the texture's name, with the load
// path's extension.
void ERenderer::ExtractUsedTexture(const char* path, const char* name) {
    if (StrStrI(path, "misc")) return;
    size_t length = std::strlen(name);
    // Name "wall.tga" loaded from ".\data\wall.dds" gives "!textures\wall.dds", so the extension
    // tells the real format of the copy. CheckLoadPath has made sure that the path has four
    // characters to take.
    std::string target = std::string("!textures\\") + std::string(name, length > 4 ? length - 4 : length) +
                         (path + std::strlen(path) - 4);
    CreateDirectoryA("!textures", nullptr);
    // FALSE lets the copy replace one left by an earlier run.
    CopyFileA(path, target.c_str(), FALSE);
}

// All loading of textures and companions here goes through this method: it finds the record by
// name, or makes one, fills it from its definition and loads the picture. Null means no file name
// or no free id; a failed load still gives a record.
strtexture* ERenderer::CreateTextureBody(const char* file, bool lowQuality, DWORD, bool useHigh, bool cube) {
    if (!file) return nullptr;
    TextureStartupDirScope startupDir;
    char name[kTextureNameChars];
    CopyStr(name, sizeof name, StripPath(file));
    // A loaded texture is shared as it is: the quality, high and cube arguments of this call have
    // no effect on it.
    if (strtexture* found = FindTexture(name)) return found;
    // The id is taken before the record is made, so a full table leaves nothing to undo.
    DWORD id = TakeTextureId();
    if (!id) {
        Console.Print("MAX_TEXTURES hit!");
        return nullptr;
    }
    if (g_Settings.raporttextures) {
        char line[LOG_LINE_CHARS];
        std::snprintf(line, sizeof line, "texture %s", name);
        LogToFile(line, "!textures.txt");
    }
    strtexture* texture = NewTextureRecord(name, id);
    const strtexturepaths* definition = FindTextureDefinition(name);
    // Without a definition the bare name is opened, so the file must then lie in the start-up
    // directory itself.
    const char* loadPath = name;
    if (definition) {
        loadPath = definition->path;
        D3DXIMAGE_INFO info{};
        // Reads only the picture's description. The size is that of the definition's file, not of
        // a "_high" version or of a picture with skipped mip levels. Failure leaves zeros and does
        // not stop the load.
        if (SUCCEEDED(D3DXGetImageInfoFromFileA(loadPath, &info))) {
            texture->width = info.Width;
            texture->height = info.Height;
            texture->format = info.Format;
        }
        CopyDefinition(texture, definition);
    }
    // The record is returned even though its file was refused, so callers still get a valid id.
    if (!CheckLoadPath(loadPath)) return texture;
    LoadDirect3DTexture(texture, loadPath, file, lowQuality, useHigh, cube, definition && definition->priority);
    return texture;
}

// Companions are ordinary records with ids of their own, but no user entry is made for them. If
// the file is already loaded, the shared record gets the flag too.
strtexture* ERenderer::LoadCompanion(const char* file, bool lowQuality, bool cube) {
    strtexture* companion = CreateTextureBody(file, lowQuality, 0, false, cube);
    if (companion) companion->do_not_render = 1;
    return companion;
}

void ERenderer::CreateNormalMap(strtexture* texture, const strtexturepaths* definition, bool lowQuality) {
    if (!texture || !definition) return;
    Console.Trace("Before normal");
    std::string normalName;
    // A map named in the definition wins. Otherwise the texture's own name is tried, "wall.tga"
    // giving "wall_normal.tga".
    if (definition->normal[0]) {
        normalName = definition->normal;
    } else if (std::strlen(texture->name) >= 5 && !texture->normal) {
        std::string candidate = WithSuffixBeforeExtension(texture->name, "_normal");
        // The guessed name is used only if the scan found such a file, with either extension;
        // asking for a missing one would end the game in CheckLoadPath.
        if (FindTextureDefinition(candidate.c_str())) normalName = candidate;
    }
    if (normalName.empty()) return;
    texture->normal = LoadCompanion(normalName.c_str(), lowQuality, false);
}

// The definition must not be null. The tests for companions already present matter because this
// runs again when a texture that lost all its users gets a new one.
void ERenderer::MakeMeshCompanions(strtexture* texture, const strtexturepaths* definition, int quality) {
    CreateNormalMap(texture, definition, quality == 2);
    Console.Trace("Before multitexture");
    struct Layer {
        const char* file;
        float density;
        // References into the texture record, so what the loop assigns lands in the texture
        // itself.
        strtexture*& record;
        float& recordDensity;
    } layers[] = {
        {definition->Multitexture_R, definition->Multitexture_Density_R, texture->Multitexture_R,
         texture->Multitexture_Density_R},
        {definition->Multitexture_G, definition->Multitexture_Density_G, texture->Multitexture_G,
         texture->Multitexture_Density_G},
        {definition->Multitexture_B, definition->Multitexture_Density_B, texture->Multitexture_B,
         texture->Multitexture_Density_B},
    };
    for (Layer& layer : layers) {
        if (!layer.file[0] || layer.record) continue;
        layer.record = LoadCompanion(layer.file, false, false);
        if (!layer.record) continue;
        // Set only after a layer has really been given a record, so the flag promises at least one
        // layer.
        texture->multitexture = 1;
        layer.recordDensity = layer.density;
        // The base texture's definition is passed, so a normal map named there serves every layer;
        // without one, each layer looks for a "_normal" file of its own name.
        CreateNormalMap(layer.record, definition, false);
    }
    // From here only grow, environmental and the frames follow the world quality; detail,
    // displace, lava and add_water are asked for at full quality.
    const bool lowQuality = quality != 0;
    Console.Trace("Before detail");
    if (definition->detail[0] && !texture->detail) texture->detail = LoadCompanion(definition->detail, false, false);
    Console.Trace("Before displace");
    if (definition->displace[0] && !texture->displace)
        texture->displace = LoadCompanion(definition->displace, false, false);
    Console.Trace("before lava");
    if (definition->lava[0]) texture->lava = LoadCompanion(definition->lava, false, false);
    Console.Trace("Before grass");
    if (definition->grow[0] && !texture->grow) texture->grow = LoadCompanion(definition->grow, lowQuality, false);
    Console.Trace("before environmental");
    if (definition->environmental[0] && !texture->environmental)
        texture->environmental = LoadCompanion(definition->environmental, lowQuality, true);
    Console.Trace("before add water");
    if (definition->add_water[0] && !texture->add_water)
        texture->add_water = LoadCompanion(definition->add_water, false, false);
    Console.Trace("Before animation frames");
    if (!texture->animated) return;
    // The base picture is frame 0, so frames[0] holds frame 1: a count of 3 fills frames[0] to
    // frames[2]. The second limit keeps the loop inside the array of 127.
    for (DWORD i = 0; i < texture->frameCount && i < DWORD(MAX_TEXTURE_FRAMES); ++i) {
        strtexture* frame = LoadCompanion(definition->frameNames[i], lowQuality, false);
        texture->frames[i] = frame;
        // The frame may be null when the ids have run out, which CreateNormalMap accepts.
        CreateNormalMap(frame, definition, false);
    }
    texture->playing = 1;
}

// A smaller set than for meshes: no multitexture layers, displace, lava or animation frames. The
// quality passed in affects only the normal map.
void ERenderer::MakeSkinMeshCompanions(strtexture* texture, const strtexturepaths* definition, int quality) {
    CreateNormalMap(texture, definition, quality == 2);
    if (definition->detail[0] && !texture->detail) texture->detail = LoadCompanion(definition->detail, false, false);
    if (definition->grow[0] && !texture->grow) texture->grow = LoadCompanion(definition->grow, false, false);
    // Follows the world quality setting, not the model quality that the rest of the skinned mesh
    // uses.
    if (definition->environmental[0] && !texture->environmental)
        texture->environmental =
            LoadCompanion(definition->environmental, g_Settings.iWorldTextureQuality != 0, true);
    // A skinned mesh's add_water map would be loaded as a cube from a flat picture,
    // which never loads: skinned meshes get no add_water companion.
}

TextureId ERenderer::CreateTextureForMesh(const char* file, EMesh* mesh, DWORD subset) {
    Console.Trace("CreateTexture for mesh");
    char name[kTextureNameChars];
    // With LoadOneLevelTextureOnly set, every mesh shares one picture and the requested file is
    // ignored.
    CopyStr(name, sizeof name, g_Settings.LoadOneLevelTextureOnly ? "doopa_do_edytora.tga" : StripPath(file));
    const int quality = g_Settings.iWorldTextureQuality;
    Console.Trace("Before Create texture body");
    // Quality 0 asks for the "_high" file; any other value asks for the reduced one.
    strtexture* texture = CreateTextureBody(name, quality != 0, 0, quality == 0, false);
    if (!texture) return 0;
    Console.Trace("Adding mesh tree");
    // Must be read before PushUser, after which it would always be true and no companions would
    // load. Users of both kinds count, so the first user of either kind has the companions made.
    const bool hadUsers = texture->meshUsers || texture->skinMeshUsers;
    strlistameshy* user = PushUser(texture->meshUsers, "strlistameshy");
    // The index leads from the mesh to its entries, so RemoveMesh need not search every texture.
    m_MeshUsers.Add(mesh, texture, user);
    user->hObject = mesh ? mesh->m_hObject : nullptr;
    user->pMesh = mesh;
    user->subset = subset;
    if (!user->hObject) Console.Print2("No mesh m_hObject! ", mesh ? mesh->szFileName : "");
    if (hadUsers) return texture->TextureId;
    Console.Trace("additional textures");
    const strtexturepaths* definition = FindTextureDefinition(name);
    // Without a definition there are no companions to load, but the texture itself stays usable.
    if (!definition) {
        Console.Print2(texture->name, " Nie p");
        Console.Print2("sname: ", name);
        return texture->TextureId;
    }
    MakeMeshCompanions(texture, definition, quality);
    Console.Trace("Exiting Create texture");
    return texture->TextureId;
}

TextureId ERenderer::CreateTextureForSkinMesh(const char* file, ESkinMesh* skinMesh, DWORD subset) {
    char name[kTextureNameChars];
    CopyStr(name, sizeof name, StripPath(file));
    const int quality = g_Settings.iModelTextureQuality;
    strtexture* texture = CreateTextureBody(name, quality != 0, 0, quality == 0, false);
    if (!texture) {
        Console.Print("CreateTexture failed");
        return 0;
    }
    // The same skinned mesh and subset is entered only once, so asking again gives the id without
    // a second entry.
    for (strlistaskinmeshy* user = texture->skinMeshUsers; user; user = user->next)
        if (user->pSkinMesh == skinMesh && user->subset == subset) return texture->TextureId;
    const bool hadUsers = texture->meshUsers || texture->skinMeshUsers;
    strlistaskinmeshy* user = PushUser(texture->skinMeshUsers, "strlistaskinmeshy");
    m_SkinMeshUsers.Add(skinMesh, texture, user);
    user->hObject = skinMesh ? skinMesh->m_hObject : nullptr;
    user->pSkinMesh = skinMesh;
    user->subset = subset;
    if (!user->hObject) Console.Print("No skinmesh m_hObject!");
    if (hadUsers) return texture->TextureId;
    const strtexturepaths* definition = FindTextureDefinition(name);
    if (!definition) {
        Console.Print2(texture->name, " Nie p");
        Console.Print2("sname: ", name);
        return texture->TextureId;
    }
    MakeSkinMeshCompanions(texture, definition, quality);
    return texture->TextureId;
}

// Call it before the mesh is destroyed, since the entries keep a plain pointer to it. The textures
// stay loaded even when their last user goes.
void ERenderer::RemoveMesh(EMesh* mesh) {
    if (!mesh) return;
    for (const auto& held : m_MeshUsers.Take(mesh)) UnlinkUser(held.texture->meshUsers, held.entry, "strlistameshy");
}

void ERenderer::RemoveSkinMesh(ESkinMesh* skinMesh) {
    if (!skinMesh) return;
    for (const auto& held : m_SkinMeshUsers.Take(skinMesh))
        UnlinkUser(held.texture->skinMeshUsers, held.entry, "strlistaskinmeshy");
}

// Frees one record with its user entries and pictures. Companions and frames are records of their
// own in the same list and are not freed with it.
void ERenderer::DeleteTexture(strtexture* texture) {
    if (!texture) return;
    Console.Trace("DeleteTexture");
    Console.Trace(texture->name);
    if (texture->prev) texture->prev->next = texture->next;
    else if (m_pTextureList == texture) m_pTextureList = texture->next;
    if (texture->next) texture->next->prev = texture->prev;
    FreeUserList(texture->meshUsers, m_MeshUsers, &strlistameshy::pMesh, "strlistameshy");
    FreeUserList(texture->skinMeshUsers, m_SkinMeshUsers, &strlistaskinmeshy::pSkinMesh, "strlistaskinmeshy");
    if (texture->pTexture) {
        // Compared before Release, so the renderer does not keep a pointer to a picture it has
        // given up.
        if (m_pWhiteTexture == texture->pTexture) m_pWhiteTexture = nullptr;
        texture->pTexture->Release();
        Debug.RemoveAllocation("Texture");
    }
    if (texture->pCubeTexture) {
        texture->pCubeTexture->Release();
        Debug.RemoveAllocation("Texture");
    }
    // Emptying the slot makes the id free for TakeTextureId; the comparison protects a slot that
    // holds another record.
    if (texture->TextureId < MAX_TEXTURES && m_pTextures[texture->TextureId] == texture)
        m_pTextures[texture->TextureId] = nullptr;
    delete texture;
    Debug.RemoveAllocation("strtexture");
    Console.Trace("exiting DeleteTexture");
}

void ERenderer::DeleteAllTextures() {
    Console.Trace("Renderer.DeleteAllTextures");
    // The whole index goes first, so the entries freed below are no longer reachable through it.
    // The loop then ends because each DeleteTexture moves the list head on.
    m_MeshUsers.Clear();
    m_SkinMeshUsers.Clear();
    while (m_pTextureList) DeleteTexture(m_pTextureList);
    // The draw lists are cleared in the same call, as the textures they were built for no longer
    // exist.
    ClearDrawLists(true);
    m_pWhiteTexture = nullptr;
    m_nNextTextureId = 0;
}
