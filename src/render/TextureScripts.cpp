// Texture scripts ("scripts\textures.txt", then "scripts\textures\*.txt"): keyword lines
// that fill the definitions of the registered texture files; and the substitute sets
// of skinned meshes ("scripts\texture_substitutes.txt").
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/Console.h"
#include "app/Debug.h"
#include "app/Helpers.h"
#include "app/Settings.h"
#include "platform/win/paths.h"
#include "render/Renderer.h"

namespace {

constexpr int kScriptLineChars = 255;     // lines are read into 256-byte buffers
constexpr int kSubstituteLineChars = 254; // and substitute lines into 255-byte ones

using ScriptKeyword = void (*)(strtexturepaths* d, const char* line);

// The array reference lets the compiler deduce N, so CopyStr is given the real size of each field.
// A plain char pointer does not bind here, which keeps a wrong size from being passed.
template <size_t N> void SetName(char (&field)[N], const char* text) {
    CopyStr(field, N, text);
}

// atof gives 0 for text that does not start with a number, so a keyword with an unreadable value
// sets its field to 0 instead of keeping the old one.
float ParamFloat(const char* line) {
    return float(std::atof(GetParam(line)));
}

// A definition holds a single material, so when several material keywords are given for one
// texture, the one applied last stays.
void SetMaterial(strtexturepaths* d, DWORD material) {
    d->material = material;
}

void KeyAnimationFrame(strtexturepaths* d, const char* line) {
    // The name array is made at the first animation_frame line, so a definition without frames
    // carries none. The braces zero it, so the slots not yet filled hold empty names.
    if (!d->frameNames) {
        d->frameNames = new TextureFrameName[TEXTURE_FRAME_NAMES]{};
    }
    // Frame lines beyond MAX_TEXTURE_FRAMES are dropped without a message. TEXTURE_FRAME_NAMES
    // must not be smaller than that limit, because frameCount is the index into the array.
    if (d->frameCount >= MAX_TEXTURE_FRAMES) return;
    SetName(d->frameNames[d->frameCount++], GetParam(line));
}

// The three integers of a "water_color r g b" line, each of 0 to 255.
void KeyWaterColor(strtexturepaths* d, const char* line) {
    // Word 0 is the keyword, so the numbers are words 1 to 3. "water_color 51 102 255" gives 0.2,
    // 0.4 and 1.0. Nothing clamps the result, so a number above 255 gives a component above 1.
    for (int i = 0; i < 3; ++i) d->water_color[i] = float(std::atoi(GetWord(line, i + 1))) / 255.0f;
}

// "specular [power [cone]]": missing numbers keep their values.
void KeySpecular(strtexturepaths* d, const char* line) {
    d->specular = 1;
    const char* power = GetWord(line, 1);
    if (power[0]) d->specularPower = float(std::atof(power));
    const char* cone = GetWord(line, 2);
    if (cone[0]) d->specularCone = float(std::atof(cone));
}

// The settings are tested while the script is being read. Changing them later does not alter a
// definition already filled; the scripts have to be parsed again.
void KeyGrow(strtexturepaths* d, const char* line) {
    if (g_Settings.bNoLight || g_Settings.bSkipEffects) return;
    SetName(d->grow, GetParam(line));
}

void KeyEffect(strtexturepaths* d, const char* line) {
    if (g_Settings.bSkipEffects) return;
    SetName(d->effect, GetParam(line));
}

// One row of the keyword table. The function gets the whole line, keyword included, and picks out
// the words it needs. Lambdas without captures convert to the plain function pointer, so short
// rows are written in place.
struct ScriptKeywordEntry {
    const char* keyword;
    ScriptKeyword apply;
};

// In the order the lines are tested; every match applies.
const ScriptKeywordEntry kScriptKeywords[] = {
    {"animation_frame", KeyAnimationFrame},
    {"animation_speed", [](strtexturepaths* d, const char* l) { d->animation_speed = ParamFloat(l); }},
    {"priority", [](strtexturepaths* d, const char*) { d->priority = 1; }},
    {"displace", [](strtexturepaths* d, const char* l) { SetName(d->displace, GetWord(l, 1)); }},
    {"appear_distance", [](strtexturepaths* d, const char* l) { d->appear_distance = ParamFloat(l); }},
    {"normal", [](strtexturepaths* d, const char* l) { SetName(d->normal, GetParam(l)); }},
    {"Multitexture_R", [](strtexturepaths* d, const char* l) { SetName(d->Multitexture_R, GetParam(l)); }},
    {"Multitexture_Density_R",
     [](strtexturepaths* d, const char* l) { d->Multitexture_Density_R = ParamFloat(l); }},
    {"Multitexture_G", [](strtexturepaths* d, const char* l) { SetName(d->Multitexture_G, GetParam(l)); }},
    {"Multitexture_Density_G",
     [](strtexturepaths* d, const char* l) { d->Multitexture_Density_G = ParamFloat(l); }},
    {"Multitexture_B", [](strtexturepaths* d, const char* l) { SetName(d->Multitexture_B, GetParam(l)); }},
    {"Multitexture_Density_B",
     [](strtexturepaths* d, const char* l) { d->Multitexture_Density_B = ParamFloat(l); }},
    {"detail_density", [](strtexturepaths* d, const char* l) { d->detail_density = ParamFloat(l); }},
    {"detail_as_normal", [](strtexturepaths* d, const char*) { d->detail_as_normal = 1; }},
    {"normal_density", [](strtexturepaths* d, const char* l) { d->normal_density = ParamFloat(l); }},
    {"fully_bright_in_normal_mask", [](strtexturepaths* d, const char*) { d->fully_bright_in_normal_mask = 1; }},
    {"texture_density", [](strtexturepaths* d, const char* l) { d->texture_density = ParamFloat(l); }},
    {"bump_height", [](strtexturepaths* d, const char* l) { d->bump_height = ParamFloat(l); }},
    {"lava", [](strtexturepaths* d, const char* l) { SetName(d->lava, GetParam(l)); }},
    {"lava_map_coef", [](strtexturepaths* d, const char* l) { d->lava_map_coef = ParamFloat(l); }},
    {"lava_speed_down", [](strtexturepaths* d, const char* l) { d->lava_speed_down = ParamFloat(l); }},
    {"lava_speed_up", [](strtexturepaths* d, const char* l) { d->lava_speed_up = ParamFloat(l); }},
    {"water", [](strtexturepaths* d, const char*) { d->water = 1; }},
    {"water_height", [](strtexturepaths* d, const char* l) { d->water_height = ParamFloat(l); }},
    {"water_transparent", [](strtexturepaths* d, const char* l) { d->water_transparent = ParamFloat(l); }},
    {"water_color", KeyWaterColor},
    {"add_water", [](strtexturepaths* d, const char* l) { SetName(d->add_water, GetParam(l)); }},
    {"add_water_height", [](strtexturepaths* d, const char* l) { d->add_water_height = ParamFloat(l); }},
    {"add_water_density", [](strtexturepaths* d, const char* l) { d->add_water_density = ParamFloat(l); }},
    {"add_water_param", [](strtexturepaths* d, const char* l) { d->add_water_height = ParamFloat(l); }},
    {"water_fog_far", [](strtexturepaths* d, const char* l) { d->water_fog_far = ParamFloat(l); }},
    {"water_fog_near", [](strtexturepaths* d, const char* l) { d->water_fog_near = ParamFloat(l); }},
    {"transparent", [](strtexturepaths* d, const char*) { d->transparent = 1; }},
    {"translucent", [](strtexturepaths* d, const char*) { d->translucent = 1; }},
    {"additive", [](strtexturepaths* d, const char*) { d->additive = 1; }},
    {"stain", [](strtexturepaths* d, const char*) { d->stain = 1; }},
    {"2sided", [](strtexturepaths* d, const char*) { d->two_sided = 1; }},
    {"2_sided", [](strtexturepaths* d, const char*) { d->two_sided = 1; }},
    {"environmental", [](strtexturepaths* d, const char* l) { SetName(d->environmental, GetParam(l)); }},
    {"effect", KeyEffect},
    {"specular", KeySpecular},
    {"no_fog", [](strtexturepaths* d, const char*) { d->no_fog = 1; }},
    {"no_light", [](strtexturepaths* d, const char*) { d->no_light = 1; }},
    {"do_not_render", [](strtexturepaths* d, const char*) { d->do_not_render = 1; }},
    {"cement", [](strtexturepaths* d, const char*) { SetMaterial(d, MATERIAL_CEMENT); }},
    {"metal", [](strtexturepaths* d, const char*) { SetMaterial(d, MATERIAL_METAL); }},
    {"wood", [](strtexturepaths* d, const char*) { SetMaterial(d, MATERIAL_WOOD); }},
    {"sand", [](strtexturepaths* d, const char*) { SetMaterial(d, MATERIAL_SAND); }},
    {"snow", [](strtexturepaths* d, const char*) { SetMaterial(d, MATERIAL_SNOW); }},
    {"water", [](strtexturepaths* d, const char*) { SetMaterial(d, MATERIAL_WATER); }},
    {"coal", [](strtexturepaths* d, const char*) { SetMaterial(d, MATERIAL_COAL); }},
    {"glass", [](strtexturepaths* d, const char*) { SetMaterial(d, MATERIAL_GLASS); }},
    {"plastic", [](strtexturepaths* d, const char*) { SetMaterial(d, MATERIAL_PLASTIC); }},
    {"detail", [](strtexturepaths* d, const char* l) { SetName(d->detail, GetParam(l)); }},
    {"grow", KeyGrow},
};

// The loop must not stop at the first match: "water" stands in the table twice, once to set the
// water flag and once to set the material to MATERIAL_WATER. A line that matches no keyword
// changes nothing and is not reported.
void ApplyScriptLine(strtexturepaths* definition, const char* line) {
    for (const ScriptKeywordEntry& entry : kScriptKeywords)
        if (IsKeyword(line, entry.keyword)) entry.apply(definition, line);
}

} // namespace

// The main script is read first, so a value given again in a file of the folder replaces the one
// from the main script. Fields which the later file does not mention keep their earlier values.
void ERenderer::LoadTextureDefinitions() {
    ParseTextureScript("scripts\\textures.txt");
    for (const qvplat::DirEntry& entry : qvplat::ListDirectory("scripts\\textures\\*.txt")) {
        // Skips the "." and ".." entries, any other name starting with a dot, and subfolders,
        // which are not searched.
        if (entry.name[0] == '.' || entry.isDirectory) continue;
        std::string path = "scripts\\textures\\" + entry.name;
        ParseTextureScript(path.c_str());
    }
}

// A "texture" line chooses the current definition and the lines after it fill that definition, up
// to the next "texture" line or the end of the file. If the file cannot be opened, all definitions
// stay as they were.
void ERenderer::ParseTextureScript(const char* path) {
    FILE* file = qvplat::FileOpen(path, "rt");
    if (!file) return;
    char line[kScriptLineChars + 1];
    // Null until a known texture is named, so lines above the first "texture" line are skipped.
    strtexturepaths* current = nullptr;
    while (ReadLine(file, line, kScriptLineChars)) {
        if (IsKeyword(line, "texture")) {
            const char* argument = GetParam(line);
            // The lookup result is stored even when it is null. The lines under an unknown texture
            // are then skipped; otherwise they would go to the texture named before it.
            current = FindTextureDefinition(argument);
            if (!current) {
                Console.Print2(argument, " - tekstury nie ma, a jest opis!");
                continue;
            }
            // A second entry for the same texture is reported but still applied. Single values are
            // overwritten, while animation_frame lines add to the frames already there, since
            // frameCount is not reset.
            if (current->defined) Console.Printf("%s - Kolejny wpis (%s)", current->name, path);
            current->defined = 1;
            continue;
        }
        if (current) ApplyScriptLine(current, line);
    }
    std::fclose(file);
}

// Each "texture" line starts a new list entry, and the "substitute" lines under it add names to
// that entry until it holds TEXTURE_SUBSTITUTES of them; further ones are ignored.
void ERenderer::LoadTextureSubstitutes() {
    FILE* file = qvplat::FileOpen("scripts\\texture_substitutes.txt", "rt");
    if (!file) return;
    char line[kSubstituteLineChars + 1];
    while (ReadLine(file, line, kSubstituteLineChars)) {
        if (IsKeyword(line, "texture")) {
            auto* entry = new strtexturesubstitutes{};
            Debug.AddAllocation("strtexturesubstitutes");
            // The new entry goes to the head of the list, and that makes m_pSubstitutes the entry
            // the following "substitute" lines fill. If a name is listed twice, the later entry is
            // found first.
            entry->next = m_pSubstitutes;
            if (m_pSubstitutes) m_pSubstitutes->prev = entry;
            m_pSubstitutes = entry;
            const char* name = GetParam(line);
            size_t length = std::strlen(name);
            // The last four characters are cut off as the extension: "brick.tga" has length 9, so
            // 5 characters are kept and "brick" is stored. A name of four characters or fewer is
            // stored whole.
            if (length > 4) {
                char base[TEXTURE_SUBSTITUTE_CHARS];
                // Limits the copy to the buffer less one byte, which leaves room for the
                // terminator written below.
                size_t keep = std::min(length - 4, sizeof base - 1);
                std::memcpy(base, name, keep);
                base[keep] = '\0';
                SetName(entry->name, base);
            } else {
                SetName(entry->name, name);
            }
        } else if (IsKeyword(line, "substitute") && m_pSubstitutes &&
                   m_pSubstitutes->count < TEXTURE_SUBSTITUTES) {
            SetName(m_pSubstitutes->substitutes[m_pSubstitutes->count++], GetParam(line));
        }
    }
    std::fclose(file);
}

// Cuts the last four characters just as the loader does, so the extension plays no part:
// "brick.dds" finds the entry made from "brick.tga". The list keeps ownership of the returned
// entry.
strtexturesubstitutes* ERenderer::FindTextureSubstitute(const char* name) const {
    if (!name) return nullptr;
    size_t length = std::strlen(name);
    // The length is unsigned, so for a shorter name length - 4 would wrap to a huge number and the
    // string would be built from memory far beyond the name.
    if (length < 4) return nullptr;
    std::string base(name, length - 4);
    for (strtexturesubstitutes* entry = m_pSubstitutes; entry; entry = entry->next)
        if (StrCmpI(entry->name, base.c_str()) == 0) return entry;
    return nullptr;
}

// The head moves on before the entry is deleted, so the list is empty at the end and a second call
// does nothing. Pointers obtained from FindTextureSubstitute are invalid afterwards.
void ERenderer::FreeTextureSubstitutes() {
    while (strtexturesubstitutes* entry = m_pSubstitutes) {
        m_pSubstitutes = entry->next;
        delete entry;
        Debug.RemoveAllocation("strtexturesubstitutes");
    }
}
