// Item descriptions: scripts\items.txt read into the description list at every world
// start, and the look-ups by name and by weapon id.
#include <cstddef>
#include <cstdlib>
#include <new>

#include "app/Console.h"
#include "app/Debug.h"
#include "app/Helpers.h"
#include "platform/win/paths.h"
#include "player/FX.h"
#include "player/ItemMgr.h"
#include "player/Player.h"

namespace {

constexpr int ITEMS_LINE_CHARS = 255;
constexpr const char* ITEMS_FILE = "scripts\\items.txt";
constexpr int MAX_KEYWORD_CHARS = 127; // longer first words match no keyword either way

// A text keyword: its value, cut to the field, goes into the bytes at the offset.
struct ItemText {
    const char* keyword;
    std::size_t offset;
    std::size_t size;
};
#define ITEM_TEXT(keyword, field) {keyword, offsetof(dsc, field), sizeof(dsc::field)}
const ItemText kItemTexts[] = {
    ITEM_TEXT("Name", szDisplayName),
    ITEM_TEXT("anim_add_name", anim_add_name),
    ITEM_TEXT("hero_anim_add_name", hero_anim_add_name),
    ITEM_TEXT("anim_stick_shoot_up", anim_stick_shoot_up),
    ITEM_TEXT("Ico_Otherweap", Ico_Otherweap),
    ITEM_TEXT("Ico_Currweap", Ico_Currweap),
    ITEM_TEXT("SocketHandL", SocketHandL),
    ITEM_TEXT("SocketHandR", SocketHandR),
    ITEM_TEXT("EnemySocket", EnemySocket),
    ITEM_TEXT("Light_Socket", Light_Socket),
    ITEM_TEXT("Socket_Hit", Socket_Hit),
    ITEM_TEXT("Anim_Shoot", Anim_Shoot),
    ITEM_TEXT("Anim_Last_Bullet_Shoot", Anim_Last_Bullet_Shoot),
    ITEM_TEXT("Anim_Idle", Anim_Idle),
    ITEM_TEXT("Anim_Hit", Anim_Hit),
    ITEM_TEXT("Anim_Hit2", Anim_Hit2),
    ITEM_TEXT("Anim_Reload", Anim_Reload),
    ITEM_TEXT("Anim_Aim", Anim_Aim),
    ITEM_TEXT("Anim_Bieg", Anim_Bieg),
    ITEM_TEXT("Anim_Select", Anim_Select),
    ITEM_TEXT("Reload_Sound", Reload_Sound),
    ITEM_TEXT("Draw_Sound", Draw_Sound),
    ITEM_TEXT("Shoot_Sound", Shoot_Sound),
    ITEM_TEXT("Shoot_Socket", Shoot_Socket),
    ITEM_TEXT("Shoot_Socket_Enemy", Shoot_Socket_Enemy),
    ITEM_TEXT("Drop_Object", Drop_Object),
    ITEM_TEXT("TPP_Object", TPP_Object),
    ITEM_TEXT("Held_Object", Held_Object),
};
#undef ITEM_TEXT

// Icons kept only for one hero: the keyword is read while that hero is active.
struct ItemHeroText {
    const char* keyword;
    BYTE hero;
    char (dsc::*field)[256];
};
constexpr ItemHeroText kItemHeroTexts[] = {
    {"Zevovo_Ammo_Icon", 0, &dsc::szAmmoIcon},
    {"Dozov_Ammo_Icon", 1, &dsc::szAmmoIcon},
    {"Zevovo_Top_Icon", 0, &dsc::szTopIcon},
    {"Dozov_Top_Icon", 1, &dsc::szTopIcon},
};

struct ItemFlag {
    const char* keyword;
    BYTE dsc::* field;
};
constexpr ItemFlag kItemFlags[] = {
    {"Weapon", &dsc::Weapon},
    {"Lethal", &dsc::Lethal},
    {"Single_Shot", &dsc::Single_Shot},
    {"full_ammo", &dsc::full_ammo},
    {"powerful_bullet", &dsc::powerful_bullet},
    {"Melee", &dsc::Melee},
    {"Stun_gun", &dsc::Stun_gun},
    {"Rocket_Launcher", &dsc::Rocket_Launcher},
    {"Grenade_Launcher", &dsc::Grenade_Launcher},
    {"Bright_Bullet", &dsc::Bright_Bullet},
    {"Shotgun", &dsc::Shotgun},
    {"Grenade", &dsc::Grenade},
    {"Snajper_Celownik", &dsc::Snajper_Celownik},
    {"Super_Snajper_Celownik", &dsc::Super_Snajper_Celownik},
    {"XM8_Celownik", &dsc::XM8_Celownik},
    {"Latarka", &dsc::Latarka},
    {"Big_Gun", &dsc::Big_Gun},
    {"Laser", &dsc::Laser},
};

struct ItemNumber {
    const char* keyword;
    float dsc::* field;
};
constexpr ItemNumber kItemNumbers[] = {
    {"rotateY", &dsc::rotateY},
    {"rotateY_aim", &dsc::rotateY_aim},
    {"rotateX", &dsc::rotateX},
    {"rotateX_aim", &dsc::rotateX_aim},
    {"slow_down", &dsc::slow_down},
    {"reload_anim_coef", &dsc::reload_anim_coef},
    {"Hit", &dsc::Hit},
    {"Enemy_Hit", &dsc::Enemy_Hit},
    {"Partner_Hit", &dsc::Partner_Hit},
    {"dispersion", &dsc::dispersion},
    {"HitBack", &dsc::HitBack},
    {"Shoot_Delay", &dsc::Shoot_Delay},
    {"Shoot_Delay_Last", &dsc::Shoot_Delay_Last},
    {"Aim_Fov", &dsc::Aim_Fov},
    {"Scale", &dsc::Scale},
    {"Movement", &dsc::Movement},
};

struct ItemCount {
    const char* keyword;
    DWORD dsc::* field;
};
constexpr ItemCount kItemCounts[] = {
    {"Unique_Id", &dsc::dwUniqueId},
    {"Ammo", &dsc::Ammo},
    {"Max_Ammo_Carried", &dsc::Max_Ammo_Carried},
};

struct ItemEffects {
    const char* keyword;
    strFXList dsc::* field;
};
constexpr ItemEffects kItemEffects[] = {
    {"Enemy_Shoot_FX", &dsc::Enemy_Shoot_FX},
    {"Player_Shoot_FX", &dsc::Player_Shoot_FX},
    {"Player_After_Shoot_FX", &dsc::Player_After_Shoot_FX},
    {"Hit_Concrete_FX", &dsc::Hit_Concrete_FX},
    {"Hit_Snow_FX", &dsc::Hit_Snow_FX},
    {"Hit_Metal_FX", &dsc::Hit_Metal_FX},
    {"Hit_Wood_FX", &dsc::Hit_Wood_FX},
    {"Hit_Sand_FX", &dsc::Hit_Sand_FX},
    {"Hit_Water_FX", &dsc::Hit_Water_FX},
    {"Hit_Coal_FX", &dsc::Hit_Coal_FX},
    {"Hit_Glass_FX", &dsc::Hit_Glass_FX},
    {"Hit_Plastic_FX", &dsc::Hit_Plastic_FX},
    {"Hit_Body_FX", &dsc::Hit_Body_FX},
    {"Cut_Concrete_FX", &dsc::Cut_Concrete_FX},
    {"Cut_Snow_FX", &dsc::Cut_Snow_FX},
    {"Cut_Metal_FX", &dsc::Cut_Metal_FX},
    {"Cut_Wood_FX", &dsc::Cut_Wood_FX},
    {"Cut_Sand_FX", &dsc::Cut_Sand_FX},
    {"Cut_Water_FX", &dsc::Cut_Water_FX},
    {"Cut_Body_FX", &dsc::Cut_Body_FX},
};

bool Is(const char* keyword, const char* wanted) { return StrCmpI(keyword, wanted) == 0; }

// An integer as the file gives it, wrapped to 32 bits (-1 reads as 0xFFFFFFFF).
DWORD ReadCount(const char* text) { return DWORD(std::strtoll(text, nullptr, 10)); }

// The effect is looked up now; a full list ignores it. Only the first-person muzzle
// flash reports an unknown name; the null entry is counted either way.
void AddEffect(strFXList& list, const char* name, bool report) {
    if (list.iCount >= MAX_ITEM_LIST) return;
    strFXDesc* effect = FX.FindFXDesc(name);
    if (!effect && report) Console.Print2("Weapon FX failed: ", name);
    list.pFX[list.iCount++] = effect;
}

bool ReadTextKeyword(dsc& d, const char* keyword, const char* param) {
    for (const ItemText& t : kItemTexts)
        if (Is(keyword, t.keyword)) {
            CopyStr(reinterpret_cast<char*>(&d) + t.offset, t.size, param);
            return true;
        }
    for (const ItemHeroText& t : kItemHeroTexts)
        if (Is(keyword, t.keyword)) {
            if (g_PlayerState.m_bHero == t.hero) CopyStr(d.*t.field, sizeof(d.*t.field), param);
            return true;
        }
    if (Is(keyword, "Shoot_Sound_Enemy")) {
        if (d.iShootSounds < MAX_ITEM_LIST)
            CopyStr(d.Shoot_Sound_Enemy[d.iShootSounds++], sizeof d.Shoot_Sound_Enemy[0], param);
        return true;
    }
    return false;
}

bool ReadValueKeyword(dsc& d, const char* keyword, const char* param) {
    for (const ItemFlag& f : kItemFlags)
        if (Is(keyword, f.keyword)) {
            d.*f.field = 1;
            return true;
        }
    for (const ItemNumber& n : kItemNumbers)
        if (Is(keyword, n.keyword)) {
            d.*n.field = float(std::atof(param));
            return true;
        }
    for (const ItemCount& c : kItemCounts)
        if (Is(keyword, c.keyword)) {
            d.*c.field = ReadCount(param);
            return true;
        }
    return false;
}

void ReadItemLine(dsc& d, const char* keyword, const char* param) {
    if (ReadTextKeyword(d, keyword, param) || ReadValueKeyword(d, keyword, param)) return;
    for (const ItemEffects& e : kItemEffects)
        if (Is(keyword, e.keyword)) return AddEffect(d.*e.field, param, e.field == &dsc::Player_Shoot_FX);
    if (Is(keyword, "Category")) {
        d.Category = ReadCount(param);
        if (d.Category > 2) d.Category = 2; // also a negative value
    } else if (Is(keyword, "no_aim")) {
        d.bAim = 0;
    } else if (Is(keyword, "Carried_Pos")) {
        ParseVector(param, &d.Carried_Pos);
    } else if (Is(keyword, "Aim_Pos")) {
        ParseVector(param, &d.Aim_Pos);
        d.bAim = 1;
    }
}

} // namespace

void CItemMgr::ReadItems() {
    FILE* file = qvplat::FileOpen(ITEMS_FILE, "rt");
    if (!file) return;
    char line[ITEMS_LINE_CHARS + 1];
    dsc* open = nullptr;
    char keyword[MAX_KEYWORD_CHARS + 1];
    while (ReadLine(file, line, ITEMS_LINE_CHARS)) {
        // The first word, found once for all the keyword tables.
        CopyStr(keyword, sizeof keyword, GetWord(line, 0));
        const char* param = GetParam(line);
        if (Is(keyword, "item")) {
            open = new dsc{};
            Debug.AddAllocation("dsc");
            open->reload_anim_coef = 1.0f;
            CopyStr(open->szName, sizeof open->szName, param);
            open->pNext = m_pDescriptions;
            if (m_pDescriptions) m_pDescriptions->pPrev = open;
            m_pDescriptions = open; // later descriptions come first
        } else if (open) {
            ReadItemLine(*open, keyword, param);
        }
    }
    std::fclose(file);
    DropBadWeaponIds();
}

// A weapon id indexes the 32-entry ammunition arrays: a weapon beyond them is reported
// and left out.
void CItemMgr::DropBadWeaponIds() {
    for (dsc* d = m_pDescriptions; d;) {
        dsc* next = d->pNext;
        if (d->Weapon && d->dwUniqueId >= MAX_ROZNYCH_BRONI) {
            Console.Print2("FATAL: dsc->dwUniqueId>=MAX_ROZNYCH_BRONI for ", d->szName);
            (d->pPrev ? d->pPrev->pNext : m_pDescriptions) = next;
            if (next) next->pPrev = d->pPrev;
            FreeDescription(d);
        }
        d = next;
    }
}

dsc* CItemMgr::FindDsc(const char* name) {
    if (!name) return nullptr;
    for (dsc* d = m_pDescriptions; d; d = d->pNext)
        if (StrCmpI(d->szName, name) == 0) return d;
    return nullptr;
}

dsc* CItemMgr::FindDscByUid(DWORD id) {
    for (dsc* d = m_pDescriptions; d; d = d->pNext)
        if (d->dwUniqueId == id) return d;
    return nullptr;
}

void CItemMgr::FreeDescriptions() {
    while (dsc* d = m_pDescriptions) {
        m_pDescriptions = d->pNext;
        FreeDescription(d);
    }
}

void CItemMgr::FreeDescription(dsc* d) {
    delete d;
    Debug.RemoveAllocation("dsc");
}
