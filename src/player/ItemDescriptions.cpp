// Item descriptions: scripts\items.txt read into the description list at every world
// start, and the look-ups by name and by weapon id.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <unordered_map>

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

// What a keyword does with its parameter.
enum class ItemKeyKind : BYTE {
    Text,       // copied, cut to the field
    HeroText,   // copied while the hero `extra` is active
    Flag,       // a byte set to 1
    Number,     // a float
    Count,      // a 32-bit integer
    Effects,    // one more effect of a list; `extra` set: an unknown name is reported
    ShootSound, // one more enemy shot sound
    Category,   // the slot, above 2 read as 2
    NoAim,
    CarriedPos,
    AimPos, // also makes the weapon able to aim
};

// One keyword: its kind and the field it fills, as an offset into the description.
struct ItemKey {
    const char* keyword;
    ItemKeyKind kind;
    std::size_t offset = 0;
    std::size_t size = 0;
    BYTE extra = 0;
};

#define ITEM_KEY(kind, field) {#field, ItemKeyKind::kind, offsetof(dsc, field), sizeof(dsc::field)}
#define ITEM_KEY_AS(keyword, kind, field, extra) {keyword, ItemKeyKind::kind, offsetof(dsc, field), sizeof(dsc::field), extra}
const ItemKey kItemKeys[] = {
    ITEM_KEY_AS("Name", Text, szDisplayName, 0),
    ITEM_KEY(Text, anim_add_name),
    ITEM_KEY(Text, hero_anim_add_name),
    ITEM_KEY(Text, anim_stick_shoot_up),
    ITEM_KEY(Text, Ico_Otherweap),
    ITEM_KEY(Text, Ico_Currweap),
    ITEM_KEY(Text, SocketHandL),
    ITEM_KEY(Text, SocketHandR),
    ITEM_KEY(Text, EnemySocket),
    ITEM_KEY(Text, Light_Socket),
    ITEM_KEY(Text, Socket_Hit),
    ITEM_KEY(Text, Anim_Shoot),
    ITEM_KEY(Text, Anim_Last_Bullet_Shoot),
    ITEM_KEY(Text, Anim_Idle),
    ITEM_KEY(Text, Anim_Hit),
    ITEM_KEY(Text, Anim_Hit2),
    ITEM_KEY(Text, Anim_Reload),
    ITEM_KEY(Text, Anim_Aim),
    ITEM_KEY(Text, Anim_Bieg),
    ITEM_KEY(Text, Anim_Select),
    ITEM_KEY(Text, Reload_Sound),
    ITEM_KEY(Text, Draw_Sound),
    ITEM_KEY(Text, Shoot_Sound),
    ITEM_KEY(Text, Shoot_Socket),
    ITEM_KEY(Text, Shoot_Socket_Enemy),
    ITEM_KEY(Text, Drop_Object),
    ITEM_KEY(Text, TPP_Object),
    ITEM_KEY(Text, Held_Object),
    // Icons kept only for one hero: read while that hero is active.
    ITEM_KEY_AS("Zevovo_Ammo_Icon", HeroText, szAmmoIcon, 0),
    ITEM_KEY_AS("Dozov_Ammo_Icon", HeroText, szAmmoIcon, 1),
    ITEM_KEY_AS("Zevovo_Top_Icon", HeroText, szTopIcon, 0),
    ITEM_KEY_AS("Dozov_Top_Icon", HeroText, szTopIcon, 1),
    ITEM_KEY(Flag, Weapon),
    ITEM_KEY(Flag, Lethal),
    ITEM_KEY(Flag, Single_Shot),
    ITEM_KEY(Flag, full_ammo),
    ITEM_KEY(Flag, powerful_bullet),
    ITEM_KEY(Flag, Melee),
    ITEM_KEY(Flag, Stun_gun),
    ITEM_KEY(Flag, Rocket_Launcher),
    ITEM_KEY(Flag, Grenade_Launcher),
    ITEM_KEY(Flag, Bright_Bullet),
    ITEM_KEY(Flag, Shotgun),
    ITEM_KEY(Flag, Grenade),
    ITEM_KEY(Flag, Snajper_Celownik),
    ITEM_KEY(Flag, Super_Snajper_Celownik),
    ITEM_KEY(Flag, XM8_Celownik),
    ITEM_KEY(Flag, Latarka),
    ITEM_KEY(Flag, Big_Gun),
    ITEM_KEY(Flag, Laser),
    ITEM_KEY(Number, rotateY),
    ITEM_KEY(Number, rotateY_aim),
    ITEM_KEY(Number, rotateX),
    ITEM_KEY(Number, rotateX_aim),
    ITEM_KEY(Number, slow_down),
    ITEM_KEY(Number, reload_anim_coef),
    ITEM_KEY(Number, Hit),
    ITEM_KEY(Number, Enemy_Hit),
    ITEM_KEY(Number, Partner_Hit),
    ITEM_KEY(Number, dispersion),
    ITEM_KEY(Number, HitBack),
    ITEM_KEY(Number, Shoot_Delay),
    ITEM_KEY(Number, Shoot_Delay_Last),
    ITEM_KEY(Number, Aim_Fov),
    ITEM_KEY(Number, Scale),
    ITEM_KEY(Number, Movement),
    ITEM_KEY_AS("Unique_Id", Count, dwUniqueId, 0),
    ITEM_KEY(Count, Ammo),
    ITEM_KEY(Count, Max_Ammo_Carried),
    ITEM_KEY(Effects, Enemy_Shoot_FX),
    ITEM_KEY_AS("Player_Shoot_FX", Effects, Player_Shoot_FX, 1),
    ITEM_KEY(Effects, Player_After_Shoot_FX),
    ITEM_KEY(Effects, Hit_Concrete_FX),
    ITEM_KEY(Effects, Hit_Snow_FX),
    ITEM_KEY(Effects, Hit_Metal_FX),
    ITEM_KEY(Effects, Hit_Wood_FX),
    ITEM_KEY(Effects, Hit_Sand_FX),
    ITEM_KEY(Effects, Hit_Water_FX),
    ITEM_KEY(Effects, Hit_Coal_FX),
    ITEM_KEY(Effects, Hit_Glass_FX),
    ITEM_KEY(Effects, Hit_Plastic_FX),
    ITEM_KEY(Effects, Hit_Body_FX),
    ITEM_KEY(Effects, Cut_Concrete_FX),
    ITEM_KEY(Effects, Cut_Snow_FX),
    ITEM_KEY(Effects, Cut_Metal_FX),
    ITEM_KEY(Effects, Cut_Wood_FX),
    ITEM_KEY(Effects, Cut_Sand_FX),
    ITEM_KEY(Effects, Cut_Water_FX),
    ITEM_KEY(Effects, Cut_Body_FX),
    ITEM_KEY(ShootSound, Shoot_Sound_Enemy),
    ITEM_KEY(Category, Category),
    {"no_aim", ItemKeyKind::NoAim},
    ITEM_KEY(CarriedPos, Carried_Pos),
    ITEM_KEY(AimPos, Aim_Pos),
};
#undef ITEM_KEY
#undef ITEM_KEY_AS

// Keywords compare without regard to case: they hash and match with A-Z folded.
char FoldKeywordChar(char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; }

struct FoldedHash {
    std::size_t operator()(std::string_view word) const {
        std::size_t h = 14695981039346656037ull;
        for (char c : word) h = (h ^ std::size_t(std::uint8_t(FoldKeywordChar(c)))) * 1099511628211ull;
        return h;
    }
};
struct FoldedEqual {
    bool operator()(std::string_view a, std::string_view b) const {
        if (a.size() != b.size()) return false;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (FoldKeywordChar(a[i]) != FoldKeywordChar(b[i])) return false;
        return true;
    }
};

const ItemKey* FindItemKey(std::string_view keyword) {
    static const std::unordered_map<std::string_view, const ItemKey*, FoldedHash, FoldedEqual> keys = [] {
        std::unordered_map<std::string_view, const ItemKey*, FoldedHash, FoldedEqual> map;
        for (const ItemKey& key : kItemKeys) map.emplace(key.keyword, &key);
        return map;
    }();
    const auto found = keys.find(keyword);
    return found == keys.end() ? nullptr : found->second;
}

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

template <typename T> T& FieldOf(dsc& d, const ItemKey& key) {
    return *reinterpret_cast<T*>(reinterpret_cast<char*>(&d) + key.offset);
}

void ReadItemLine(dsc& d, const char* keyword, const char* param) {
    const ItemKey* key = FindItemKey(keyword);
    if (!key) return;
    switch (key->kind) {
    case ItemKeyKind::HeroText:
        if (g_PlayerState.m_bHero != key->extra) break;
        [[fallthrough]];
    case ItemKeyKind::Text: CopyStr(&FieldOf<char>(d, *key), key->size, param); break;
    case ItemKeyKind::Flag: FieldOf<BYTE>(d, *key) = 1; break;
    case ItemKeyKind::Number: FieldOf<float>(d, *key) = float(std::atof(param)); break;
    case ItemKeyKind::Count: FieldOf<DWORD>(d, *key) = ReadCount(param); break;
    case ItemKeyKind::Effects: AddEffect(FieldOf<strFXList>(d, *key), param, key->extra != 0); break;
    case ItemKeyKind::ShootSound:
        if (d.iShootSounds < MAX_ITEM_LIST)
            CopyStr(d.Shoot_Sound_Enemy[d.iShootSounds++], sizeof d.Shoot_Sound_Enemy[0], param);
        break;
    case ItemKeyKind::Category:
        d.Category = ReadCount(param);
        if (d.Category > 2) d.Category = 2; // also a negative value
        break;
    case ItemKeyKind::NoAim: d.bAim = 0; break;
    case ItemKeyKind::CarriedPos: ParseVector(param, &d.Carried_Pos); break;
    case ItemKeyKind::AimPos:
        ParseVector(param, &d.Aim_Pos);
        d.bAim = 1;
        break;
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
        // The first word, looked up once in the keyword map.
        CopyStr(keyword, sizeof keyword, GetWord(line, 0));
        const char* param = GetParam(line);
        if (Is(keyword, "item")) {
            open = NewDescription();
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

// A zeroed description (reload speed 1.0), from the records of earlier reads when there
// are any: a world start then touches no new memory.
dsc* CItemMgr::NewDescription() {
    dsc* d = m_pSpareDescriptions;
    if (d) {
        m_pSpareDescriptions = d->pNext;
        *d = dsc{};
    } else {
        d = new dsc{};
    }
    Debug.AddAllocation("dsc");
    d->reload_anim_coef = 1.0f;
    return d;
}

void CItemMgr::FreeDescription(dsc* d) {
    Debug.RemoveAllocation("dsc");
    d->pNext = m_pSpareDescriptions;
    m_pSpareDescriptions = d;
}
