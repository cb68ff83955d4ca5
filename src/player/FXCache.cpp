// The effect description cache: afx\*.afx read at every world entry, sub-effect links,
// look-up by name, the blood-drop texture lists, and the writer used by tools and tests.
#include <cstdlib>
#include <cstring>

#include "app/Console.h"
#include "app/Helpers.h"
#include "platform/win/paths.h"
#include "player/FX.h"

namespace {

// Fills m_Cache from text and can write the slots back as text. LoadAllAFX clears the cache and
// hands the files one by one to LoadAFX, which claims the first slot without a name and passes
// line after line to ReadAfxLine. An empty szName is what marks a slot as free, here and in the
// look-ups. Sub-effects are read as names first and turned into pointers by ResolveSubEffects,
// which has to run after the last file. The blood-drop lists are loaded in the same pass but are
// kept apart in m_BloodDrops.
constexpr int AFX_LINE_CHARS = 255;

// Ties a keyword to a pointer to member, so one loop in ReadAfxLine serves all rows. A new vector
// setting needs a row here to be read and a line of its own in WriteAFX to be written.
struct AfxVector {
    const char* keyword;
    D3DXVECTOR3 strFXDesc::* field;
};
constexpr AfxVector kAfxVectors[] = {
    {"Pos", &strFXDesc::vPos},         {"Pos_Rand", &strFXDesc::vPosRand},     {"Vel", &strFXDesc::vVel},
    {"Vel_Rand", &strFXDesc::vVelRand}, {"Scale", &strFXDesc::vScale},         {"Scale_Rand", &strFXDesc::vScaleRand},
    {"Color", &strFXDesc::vColor},
};

struct AfxNumber {
    const char* keyword;
    float strFXDesc::* field;
};
constexpr AfxNumber kAfxNumbers[] = {
    {"Spinning_Speed", &strFXDesc::fSpinningSpeed},
    {"Spinning_Speed_Rand", &strFXDesc::fSpinningSpeedRand},
    {"Accelerate_After", &strFXDesc::fAccelerateAfter},
    {"Accelerate_Coef", &strFXDesc::fAccelerateCoef},
    {"Accelerate_For", &strFXDesc::fAccelerateFor},
    {"Life_Time", &strFXDesc::fLifeTime},
    {"Life_Time_Rand", &strFXDesc::fLifeTimeRand},
    {"Gravity", &strFXDesc::fGravity},
    {"Grow", &strFXDesc::fGrow},
    {"Disappear_Distance", &strFXDesc::fDisappearDistance},
    {"FadeIn_Time", &strFXDesc::fFadeInTime},
    {"Hurt_Player", &strFXDesc::fHurtPlayer},
    {"Explosion_Power", &strFXDesc::fExplosionPower},
    {"Animated_Sprite_FPS", &strFXDesc::fAnimatedSpriteFPS},
};

struct AfxSwitch {
    const char* keyword;
    BYTE strFXDesc::* field;
};
// SwitchOf searches this table too. Spinning_Sprite is absent from kWrittenSwitchOrder because
// WriteAFX writes it earlier, next to the spin speeds.
constexpr AfxSwitch kAfxSwitches[] = {
    {"Move", &strFXDesc::bMove},
    {"Fade_Out", &strFXDesc::bFadeOut},
    {"Additive", &strFXDesc::bAdditive},
    {"Multiply", &strFXDesc::bMultiply},
    {"Light_Sprite", &strFXDesc::bLightSprite},
    {"Use_Rotation", &strFXDesc::bUseRotation},
    {"Flat_Rotation", &strFXDesc::bFlatRotation},
    {"Apply_Physics_To_Mesh", &strFXDesc::bApplyPhysicsToMesh},
    {"Animated_Sprite_Texture", &strFXDesc::bAnimatedSpriteTexture},
    {"Spinning_Sprite", &strFXDesc::bSpinningSprite},
};

// The order the writer puts the switches in.
constexpr const char* kWrittenSwitchOrder[] = {
    "Move",          "Fade_Out",      "Additive",          "Multiply", "Light_Sprite", "Use_Rotation",
    "Flat_Rotation", "Apply_Physics_To_Mesh", "Animated_Sprite_Texture",
};

// Indexed by dwType, so the order has to follow the FX_TYPE_ values. Types without a word of their
// own are written as None, which TypeOfWord reads back as FX_TYPE_NONE.
constexpr const char* kTypeWords[] = {"None", "Sprite", "Mesh", "None", "Spark", "BloodDrop", "None"};

// A missing or unknown word ends as FX_TYPE_NONE; the description still keeps its slot.
DWORD TypeOfWord(const char* word) {
    if (!StrCmpI(word, "Sprite")) return FX_TYPE_SPRITE;
    if (!StrCmpI(word, "Mesh")) return FX_TYPE_MESH;
    if (!StrCmpI(word, "Spark")) return FX_TYPE_SPARK;
    if (!StrCmpI(word, "BloodDrop")) return FX_TYPE_BLOOD_DROP;
    return FX_TYPE_NONE;
}

// "After" and "Every": time, name and spread; a ninth and later line is ignored.
void ReadFollowUp(const char* line, float* times, float* spreads, char (*names)[256]) {
    // A row is free while its name is empty, so lines fill the rows in file order: "After 0.5
    // smoke 16" puts 0.5, smoke and 16 in row 0, and the next After line goes to row 1. A line
    // without a name leaves its row free for the next one.
    for (int i = 0; i < MAX_FX_FOLLOW_UPS; ++i) {
        if (names[i][0]) continue;
        times[i] = float(atof(GetWord(line, 1)));
        CopyStr(names[i], sizeof names[i], GetWord(line, 2));
        spreads[i] = float(atof(GetWord(line, 3)));
        return;
    }
}

// The first keyword that matches ends the search, and a line that matches none changes nothing. A
// repeated setting overwrites the earlier value, while After and Every add a row.
void ReadAfxLine(strFXDesc& d, const char* line) {
    if (IsKeyword(line, "Type")) {
        d.dwType = TypeOfWord(GetWord(line, 1));
        return;
    }
    if (IsKeyword(line, "Filename")) {
        CopyStr(d.szFileName, sizeof d.szFileName, GetParam(line));
        return;
    }
    if (IsKeyword(line, "After")) {
        ReadFollowUp(line, d.fAfterTime, d.fAfterValue, d.szAfter);
        return;
    }
    if (IsKeyword(line, "Every")) {
        ReadFollowUp(line, d.fEveryTime, d.fEveryValue, d.szEvery);
        return;
    }
    for (const AfxVector& v : kAfxVectors)
        if (IsKeyword(line, v.keyword)) return ParseVector(GetParam(line), &(d.*v.field));
    for (const AfxNumber& n : kAfxNumbers)
        if (IsKeyword(line, n.keyword)) {
            d.*n.field = float(atof(GetParam(line)));
            return;
        }
    for (const AfxSwitch& s : kAfxSwitches)
        if (IsKeyword(line, s.keyword)) {
            // The word has to be true to set the switch; 1 or yes stores 0.
            d.*s.field = StrCmpI(GetWord(line, 1), "true") == 0;
            return;
        }
}

// The name of an afx file: the path after its last backslash, without a four-character
// extension.
void NameFromPath(const char* path, char* name, size_t size) {
    const char* slash = std::strrchr(path, '\\');
    CopyStr(name, size, slash ? slash + 1 : path);
    // For afx\smoke.afx the copy is smoke.afx, nine characters, and cutting the last four leaves
    // smoke. A name of four characters or fewer is kept whole, which also keeps the index from
    // going below zero.
    const size_t n = std::strlen(name);
    if (n > 4) name[n - 4] = '\0';
}

// Up to 32 names from a list file; false when it does not open.
bool ReadBloodList(const char* path, char (*names)[BLOOD_NAME_SIZE], int* count) {
    FILE* file = qvplat::FileOpen(path, "rt");
    if (!file) return false;
    char line[AFX_LINE_CHARS + 1];
    // The count is tested first, so a full list stops before a 33rd name could be written. Names
    // are added from *count onwards, so the caller has to set it to 0 beforehand.
    while (*count < MAX_BLOOD_NAMES && ReadLine(file, line, AFX_LINE_CHARS)) {
        const char* first = GetWord(line, 0);
        if (!*first || !std::strcmp(first, "//")) continue;
        CopyStr(names[*count], BLOOD_NAME_SIZE, GetWord(line, 0));
        ++*count;
    }
    std::fclose(file);
    return true;
}

const char* OnOff(BYTE on) {
    return on ? "true" : "false";
}

// Gives 0 for a keyword the table lacks, so a misspelt entry in kWrittenSwitchOrder would be
// written as false without any message.
BYTE SwitchOf(const strFXDesc& d, const char* keyword) {
    for (const AfxSwitch& s : kAfxSwitches)
        if (!std::strcmp(s.keyword, keyword)) return d.*s.field;
    return 0;
}

} // namespace

void CFX::LoadAllAFX() {
    // LoadAFX looks for slots without a name, so without the reset a second load would add its
    // files behind the old ones. The array itself stays in place: a pointer kept across a reload
    // may end up at a different effect.
    for (strFXDesc& d : m_Cache) d.Reset();
    WIN32_FIND_DATAA entry;
    HANDLE find = FindFirstFileA("afx\\*.afx", &entry);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            if (entry.cFileName[0] == '.' || (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) continue;
            char path[MAX_PATH + 8];
            // cFileName has at most MAX_PATH characters with its terminator and the folder adds
            // four, so the path fits.
            std::snprintf(path, sizeof path, "%s\\%s", "afx", entry.cFileName);
            LoadAFX(path);
        } while (FindNextFileA(find, &entry));
        FindClose(find);
    }
    // A file may name a sub-effect whose own file is found later, so the links wait until the
    // whole folder is read.
    ResolveSubEffects();
    LoadBloodDrops();
}

void CFX::LoadAFX(const char* path) {
    if (!path || !*path) return;
    FILE* file = qvplat::FileOpen(path, "rt");
    if (!file) return;
    strFXDesc* d = nullptr;
    for (strFXDesc& slot : m_Cache)
        if (!slot.szName[0]) {
            d = &slot;
            break;
        }
    // The file is opened before a slot is sought, so a path that does not open uses none. With a
    // full cache the message comes once for each further file.
    if (!d) {
        Console.Print("MAX_FXCACHE exceeded!");
        std::fclose(file);
        return;
    }
    d->dwObjectFlags = 1;
    NameFromPath(path, d->szName, sizeof d->szName);
    char line[AFX_LINE_CHARS + 1];
    while (ReadLine(file, line, AFX_LINE_CHARS)) ReadAfxLine(*d, line);
    std::fclose(file);
}

void CFX::ResolveSubEffects() {
    for (strFXDesc& d : m_Cache)
        for (int i = 0; i < MAX_FX_FOLLOW_UPS; ++i) {
            // A name that has no description leaves a null link.
            if (d.szAfter[i][0]) d.pAfter[i] = FindFXDesc(d.szAfter[i]);
            if (d.szEvery[i][0]) d.pEvery[i] = FindFXDesc(d.szEvery[i]);
        }
}

// Of two slots with the same name the one loaded first wins. The result points into m_Cache and is
// not the caller's to free.
strFXDesc* CFX::FindFXDesc(const char* name) {
    if (!name || !*name) return nullptr;
    for (strFXDesc& d : m_Cache)
        if (d.szName[0] && !StrCmpI(d.szName, name)) return &d;
    return nullptr;
}

void CFX::LoadBloodDrops() {
    m_BloodDrops.iDrops = m_BloodDrops.iStains = 0;
    // Without the list of drops the list of stains is not tried either: iStains stays 0 and
    // UpdateBloodDrop lays no stains.
    if (!ReadBloodList("scripts\\BloodDrops.txt", m_BloodDrops.szDrops, &m_BloodDrops.iDrops)) return;
    ReadBloodList("scripts\\BloodDropsOF.txt", m_BloodDrops.szStains, &m_BloodDrops.iStains);
}

void CFX::WriteAFX(const char* path, int slot) {
    if (!path || slot < 0 || slot >= MAX_FXCACHE) return;
    FILE* f = qvplat::FileOpen(path, "wt");
    if (!f) return;
    const strFXDesc& d = m_Cache[slot];
    const auto vec = [f](const char* key, const D3DXVECTOR3& v) { std::fprintf(f, "%s %f %f %f\n", key, v.x, v.y, v.z); };
    const auto num = [f](const char* key, float v) { std::fprintf(f, "%s %f\n", key, v); };
    std::fprintf(f, "Type %s\n", kTypeWords[d.dwType < 7 ? d.dwType : 0]);
    std::fprintf(f, "Filename %s\n\n", d.szFileName);
    vec("Scale", d.vScale);
    vec("Scale_Rand", d.vScaleRand);
    std::fputc('\n', f);
    vec("Pos", d.vPos);
    vec("Pos_Rand", d.vPosRand);
    std::fputc('\n', f);
    vec("Vel", d.vVel);
    vec("Vel_Rand", d.vVelRand);
    std::fputc('\n', f);
    vec("Color", d.vColor);
    std::fputc('\n', f);
    num("Hurt_Player", d.fHurtPlayer);
    num("Explosion_Power", d.fExplosionPower);
    num("Life_Time", d.fLifeTime);
    num("Life_Time_Rand", d.fLifeTimeRand);
    num("Gravity", d.fGravity);
    num("Grow", d.fGrow);
    num("Disappear_Distance", d.fDisappearDistance);
    num("FadeIn_Time", d.fFadeInTime);
    std::fputc('\n', f);
    std::fprintf(f, "Spinning_Sprite %s\n", OnOff(d.bSpinningSprite));
    num("Spinning_Speed", d.fSpinningSpeed);
    num("Spinning_Speed_Rand", d.fSpinningSpeedRand);
    num("Accelerate_After", d.fAccelerateAfter);
    num("Accelerate_Coef", d.fAccelerateCoef);
    num("Accelerate_For", d.fAccelerateFor);
    std::fputc('\n', f);
    for (const char* key : kWrittenSwitchOrder) std::fprintf(f, "%s %s\n", key, OnOff(SwitchOf(d, key)));
    num("Animated_Sprite_FPS", d.fAnimatedSpriteFPS);
    std::fputc('\n', f);
    // Written in the order ReadFollowUp expects: time, name, spread. Empty rows are skipped, so
    // rows 0 and 2 come back as rows 0 and 1.
    for (int i = 0; i < MAX_FX_FOLLOW_UPS; ++i)
        if (d.szAfter[i][0]) std::fprintf(f, "After %f %s %f\n", d.fAfterTime[i], d.szAfter[i], d.fAfterValue[i]);
    std::fputc('\n', f);
    for (int i = 0; i < MAX_FX_FOLLOW_UPS; ++i)
        if (d.szEvery[i][0]) std::fprintf(f, "Every %f %s %f\n", d.fEveryTime[i], d.szEvery[i], d.fEveryValue[i]);
    std::fclose(f);
}

void CFX::SaveAFX() {
    for (int slot = 0; slot < MAX_FXCACHE; ++slot) {
        if (!m_Cache[slot].szName[0]) continue;
        char path[300];
        // Undoes NameFromPath, so a description goes back over the file it was read from; remarks
        // and unknown keywords in that file are lost.
        std::snprintf(path, sizeof path, "afx\\%s.afx", m_Cache[slot].szName);
        WriteAFX(path, slot);
    }
}
