// Reading the AI scripts: declarations, level scripts with their settings, and action
// blocks made of one step per condition or command.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/Console.h"
#include "app/Debug.h"
#include "app/Helpers.h"
#include "app/TextMgr.h"
#include "engine/GameAI.h"
#include "platform/win/paths.h"
#include "platform/win/textio.h"

namespace {

// Debug counts allocations under these two tags. Each tag passed to AddAllocation when a script or
// step is made has to be passed to RemoveAllocation when it is deleted, or the counts drift.
constexpr const char* SCRIPT_TAG = "strai";
constexpr const char* STEP_TAG = "strakcje";
constexpr const char* SCRIPTS_PATTERN = "scripts\\ai\\*.txt";
constexpr const char* SCRIPTS_FOLDER = "scripts\\ai\\";
constexpr int SCRIPT_LINE_CHARS = 510;

// N comes from the array itself, so fields of 64, 128 and 256 characters each pass their own size.
// A plain char pointer will not compile here.
template <size_t N> void StoreText(char (&field)[N], const char* text) {
    CopyStr(field, N, text);
}

// Words after the keyword.
int CountValues(const char* line) {
    // Word 0 is the keyword, so counting starts at word 1 and stops at the first empty word:
    // "attach_object lamp guard hand" gives 3, "easy" gives 0.
    int count = 0;
    while (GetWord(line, count + 1)[0]) ++count;
    return count;
}

// The whole remainder of the line is taken, so a name or a text may contain blanks.
const char* Rest(const char* line) {
    return GetParam(line);
}

// Dropping the first word twice removes the keyword and then the first value: "if_int_greater 5
// gold bars" leaves "gold bars".
const char* RestAfterWord1(const char* line) {
    return GetParam(GetParam(line));
}

// Text that is not a number gives 0 and is not reported.
float Word1Float(const char* line) {
    return float(std::atof(GetWord(line, 1)));
}

std::int32_t Word1Int(const char* line) {
    return std::int32_t(std::strtol(GetWord(line, 1), nullptr, 10));
}

// True when the text is a whole integer.
bool IsInteger(const char* text) {
    // strtol leaves end at the first character it could not use. An end equal to text means no
    // digits at all, and anything but the terminator there means trailing characters, so "-3"
    // passes while "" and "5x" fail.
    char* end = nullptr;
    std::strtol(text, &end, 10);
    return end != text && *end == '\0';
}

// "inc name" adds 1, "inc 5 name" adds 5.
void StoreAmountAndName(const char* line, std::int32_t* amount, char* name, size_t size) {
    // The copy keeps the first word at hand while GetWord is called again for the second.
    char first[AI_NAME_SIZE];
    CopyStr(first, sizeof first, GetWord(line, 1));
    // A number counts as the amount only when a name follows it. "inc 5 gold" stores 5 and "gold",
    // but "inc 5" adds 1 to a variable named "5".
    if (IsInteger(first) && GetWord(line, 2)[0]) {
        *amount = std::int32_t(std::strtol(first, nullptr, 10));
        CopyStr(name, size, RestAfterWord1(line));
    } else {
        *amount = 1;
        CopyStr(name, size, Rest(line));
    }
}

// True when the line's first word is one of the '|'-separated keywords.
bool MatchesAny(const char* line, const char* keywords) {
    char keyword[64];
    for (const char* start = keywords; *start;) {
        const char* bar = std::strchr(start, '|');
        size_t length = bar ? size_t(bar - start) : std::strlen(start);
        // The size given to CopyStr includes the terminator, so length + 1 ends the copy right
        // before the bar. For "set_anim|set_anim_loop" the first length is 8 and the size 9, which
        // yields "set_anim". The other branch keeps the copy within the 64-byte buffer.
        CopyStr(keyword, length + 1 < sizeof keyword ? length + 1 : sizeof keyword, start);
        if (IsKeyword(line, keyword)) return true;
        // The last keyword has no bar after it, and stepping on from a null bar would leave the
        // string.
        if (!bar) break;
        start = bar + 1;
    }
    return false;
}

using StoreItem = void (*)(strakcje& step, const char* line);

// A condition or command: its keywords, how many values it needs, how it is stored.
struct ItemRule {
    const char* keywords;
    // Too few values only cause a report in ParseItem. The store function still runs, so it has to
    // cope with empty words.
    int valuesNeeded;
    StoreItem store;
};

// ParseItem takes the first rule that matches. Short keywords such as "if" and "set" stand before
// "if_hit" and "set_anim", so the table depends on IsKeyword comparing the whole first word. The
// lambdas capture nothing, which lets them convert to plain StoreItem pointers.
const ItemRule ITEM_RULES[] = {
    // Conditions.
    {"if|if_set", 1, [](strakcje& s, const char* l) { StoreText(s.szIfSet, Rest(l)); }},
    {"ifnot|if_not|if_not_set", 1, [](strakcje& s, const char* l) { StoreText(s.szIfNotSet, Rest(l)); }},
    {"ifseenbyhostile|if_seen_by_hostile|ifactionhostile|if_action_hostile", 0,
     [](strakcje& s, const char*) { s.bIfSeenByHostile = 1; }},
    {"if_lost_primary_weapon|iflostprimaryweapon", 1,
     [](strakcje& s, const char* l) { StoreText(s.szIfLostPrimaryWeapon, Rest(l)); }},
    {"ifhostileblizejniz|if_hostile_blizej_niz", 1,
     [](strakcje& s, const char* l) { s.fIfHostileCloser = Word1Float(l); }},
    {"ifmeshblizejniz|if_mesh_blizej_niz", 2,
     [](strakcje& s, const char* l) {
         // The limit comes first and the mesh name takes the rest: "ifmeshblizejniz 2.5 old crate"
         // stores 2.5 and "old crate".
         s.fIfMeshCloser = Word1Float(l);
         StoreText(s.szIfMeshCloser, RestAfterWord1(l));
     }},
    {"ifmeshdalejniz|if_mesh_dalej_niz", 2,
     [](strakcje& s, const char* l) {
         s.fIfMeshFarther = Word1Float(l);
         StoreText(s.szIfMeshFarther, RestAfterWord1(l));
     }},
    {"if_int_greater", 2,
     [](strakcje& s, const char* l) {
         // With a limit of 0 the number looks the same as in an untouched step, since steps start
         // zeroed. The name is what differs.
         s.iIfIntGreater = Word1Int(l);
         StoreText(s.szIfIntGreater, RestAfterWord1(l));
     }},
    {"if_int_less", 2,
     [](strakcje& s, const char* l) {
         s.iIfIntLess = Word1Int(l);
         StoreText(s.szIfIntLess, RestAfterWord1(l));
     }},
    {"iflicznikwiekszyniz|if_licznik_wiekszy_niz|if_counter_greater", 2,
     [](strakcje& s, const char* l) {
         s.fIfCounterGreater = Word1Float(l);
         StoreText(s.szIfCounterGreater, RestAfterWord1(l));
     }},
    {"iflicznikmniejszyniz|if_licznik_mniejszy_niz|if_counter_less", 2,
     [](strakcje& s, const char* l) {
         s.fIfCounterLess = Word1Float(l);
         StoreText(s.szIfCounterLess, RestAfterWord1(l));
     }},
    {"ifplayerseenby|if_player_seen_by|ifplayerhas|if_player_has", 1,
     [](strakcje& s, const char* l) { StoreText(s.szIfPlayerSeenBy, Rest(l)); }},
    {"ifgraczblizejniz|if_gracz_blizej_niz", 2,
     [](strakcje& s, const char* l) {
         s.fIfPlayerCloser = Word1Float(l);
         StoreText(s.szIfPlayerCloser, RestAfterWord1(l));
     }},
    {"ifgraczdalejniz|if_gracz_dalej_niz", 2,
     [](strakcje& s, const char* l) {
         s.fIfPlayerFarther = Word1Float(l);
         StoreText(s.szIfPlayerFarther, RestAfterWord1(l));
     }},
    {"ifdead|if_dead", 1, [](strakcje& s, const char* l) { StoreText(s.szIfDead, Rest(l)); }},
    {"if_postrzal", 1, [](strakcje& s, const char* l) { StoreText(s.szIfPostrzal, Rest(l)); }},
    {"if_hit", 1, [](strakcje& s, const char* l) { StoreText(s.szIfHit, Rest(l)); }},
    {"ifaction|if_action", 1, [](strakcje& s, const char* l) { StoreText(s.szIfAction, Rest(l)); }},
    {"ifalive|if_alive|ifweapondrawn|if_weapon_drawn|ifweaponhidden|if_weapon_hidden|if_objective_completed|"
     "if_objective_not_completed|if_is_primary_objective|if_is_not_primary_objective|if_is_secondary_"
     "objective|"
     "if_is_not_secondary_objective",
     0,
     [](strakcje& s, const char* l) {
         // These keywords share one pair of fields, so the keyword itself is stored to tell them
         // apart, with the rest of the line as its value.
         StoreText(s.szStoredItem, GetWord(l, 0));
         StoreText(s.szStoredValue, Rest(l));
     }},

    // Commands.
    {"startlevel|start_level|start_world", 1,
     [](strakcje& s, const char* l) { StoreText(s.szStartLevel, Rest(l)); }},
    {"set", 1, [](strakcje& s, const char* l) { StoreText(s.szSet, Rest(l)); }},
    {"unset", 1, [](strakcje& s, const char* l) { StoreText(s.szUnset, Rest(l)); }},
    {"set_anim|set_anim_loop", 2,
     [](strakcje& s, const char* l) {
         // Both keywords share this rule, and only the keyword decides the loop flag.
         // "set_anim_loop guard walk slow" stores loop 1, object "guard" and animation "walk
         // slow"; the object name must therefore be a single word.
         s.bSetAnimLoop = IsKeyword(l, "set_anim_loop") ? 1 : 0;
         StoreText(s.szSetAnimObject, GetWord(l, 1));
         StoreText(s.szSetAnim, RestAfterWord1(l));
     }},
    {"inc", 1,
     [](strakcje& s, const char* l) { StoreAmountAndName(l, &s.iIncAmount, s.szInc, sizeof s.szInc); }},
    {"dec", 1,
     [](strakcje& s, const char* l) { StoreAmountAndName(l, &s.iDecAmount, s.szDec, sizeof s.szDec); }},
    {"setfaza|set_faza", 2,
     [](strakcje& s, const char* l) {
         // The phase is one word and comes before the character, whose name may contain blanks.
         StoreText(s.szSetFazaPhase, GetWord(l, 1));
         StoreText(s.szSetFazaCharacter, RestAfterWord1(l));
     }},
    {"music", 1, [](strakcje& s, const char* l) { StoreText(s.szMusic, Rest(l)); }},
    {"sound", 1, [](strakcje& s, const char* l) { StoreText(s.szSound, Rest(l)); }},
    {"ambient_sound", 1, [](strakcje& s, const char* l) { StoreText(s.szAmbientSound, Rest(l)); }},
    {"print", 1, [](strakcje& s, const char* l) { StoreText(s.szPrint, Rest(l)); }},
    {"kill_em_all|kill_them_all", 0, [](strakcje& s, const char*) { s.bKillEmAll = 1; }},
    {"delete_em_all|delete_them_all", 0, [](strakcje& s, const char*) { s.bDeleteEmAll = 1; }},
    {"stop_dialogue", 1, [](strakcje& s, const char* l) { StoreText(s.szStopDialogue, Rest(l)); }},
    {"object_action", 1, [](strakcje& s, const char* l) { StoreText(s.szObjectAction, Rest(l)); }},
    {"attach_object", 3,
     [](strakcje& s, const char* l) {
         // All three names are single words here, and anything after the third is ignored.
         StoreText(s.szAttachObject, GetWord(l, 1));
         StoreText(s.szAttachTarget, GetWord(l, 2));
         StoreText(s.szAttachSocket, GetWord(l, 3));
     }},
    {"kill_object", 1, [](strakcje& s, const char* l) { StoreText(s.szKillObject, Rest(l)); }},
    {"kill_character", 1, [](strakcje& s, const char* l) { StoreText(s.szKillCharacter, Rest(l)); }},
    {"cutscene", 1, [](strakcje& s, const char* l) { StoreText(s.szCutscene, Rest(l)); }},
    {"add_primary_objective|add_secondary_objective|add_hint|complete_objective|remove_objective|subtitle0|"
     "subtitle1|set_corpse_disappear_time|setallfaza|set_all_faza|hostileattack|hostile_attack|tnijitems|"
     "tnij_items|outro|zdrowie",
     0,
     [](strakcje& s, const char* l) {
         StoreText(s.szStoredItem, GetWord(l, 0));
         StoreText(s.szStoredValue, Rest(l));
     }},
};

// Level settings: each sets one field of the newest level script.
using StoreSetting = void (*)(strai& script, const char* line);

// There is no count of needed values as in ItemRule, so a setting without its value is stored as
// empty text or 0 with no report.
struct SettingRule {
    const char* keywords;
    StoreSetting store;
};

// Flags are only ever switched on, as StartLevelScript begins with a zeroed script. When a setting
// is repeated within a level, the later line overwrites the earlier one.
const SettingRule SETTING_RULES[] = {
    {"loading_screen", [](strai& a, const char* l) { StoreText(a.szLoadingScreen, Rest(l)); }},
    {"ex_intro", [](strai& a, const char*) { a.bExIntro = 1; }},
    {"level_d", [](strai& a, const char* l) { StoreText(a.szLevelTitle, Rest(l)); }},
    {"lensflare", [](strai& a, const char* l) { StoreText(a.szLensFlare, Rest(l)); }},
    {"level_music", [](strai& a, const char* l) { StoreText(a.szLevelMusic, Rest(l)); }},
    {"wyswietlacz_strzelania", [](strai& a, const char* l) { StoreText(a.szShootingDisplay, Rest(l)); }},
    {"easy", [](strai& a, const char*) { a.bEasy = 1; }},
    {"no_stats", [](strai& a, const char*) { a.bNoStats = 1; }},
    {"clear_weapons", [](strai& a, const char*) { a.bClearWeapons = 1; }},
    {"High_Auto_Map", [](strai& a, const char*) { a.bHighAutoMap = 1; }},
    {"MnoznikWidzeniaPostaci|Mnoznik_Widzenia_Postaci",
     [](strai& a, const char* l) { a.fSightMultiplier = Word1Float(l); }},
    {"poglos", [](strai& a, const char*) { a.bReverb = 1; }},
    {"no_water_specular", [](strai& a, const char*) { a.bNoWaterSpecular = 1; }},
    {"map", [](strai& a, const char* l) { StoreText(a.szMap, Rest(l)); }},
    {"Light_Power_Multiplier", [](strai& a, const char* l) { a.fLightPowerMultiplier = Word1Float(l); }},
    {"winter", [](strai& a, const char*) { a.bWinter = 1; }},
    {"rain", [](strai& a, const char*) { a.bRain = 1; }},
};

// Lines no keyword is expected on: empty lines and comments.
bool IsCommentOrEmpty(const char* line) {
    // Skipping blanks is enough for indented comments, because ReadScriptLine has already turned
    // tabs into blanks.
    const char* p = line;
    while (*p == ' ') ++p;
    return *p == '\0' || *p == ';' || *p == '#' || (p[0] == '/' && p[1] == '/');
}

} // namespace

// One script file being read: the line, its number, and the level script that the
// file's settings and blocks go to (none before the file's first "level" line).
class EGameAI::ScriptParser {
public:
    // The file name is kept as a pointer, not copied, so the caller's string must outlive the
    // parser.
    ScriptParser(EGameAI& ai, const char* fileName) : m_AI(ai), m_FileName(fileName) {}

    void Run(FILE* file) {
        // The open chain lives in EGameAI, not in the parser. Closing it before and after each
        // file keeps the items of one file from being linked to the last block of another.
        m_AI.m_pLastStep = nullptr;
        m_AI.m_bStepOpen = false;
        while (ReadScriptLine(file)) {
            // Trailing blanks would otherwise become part of names taken with Rest, and "set door
            // " would name a different variable than "if door".
            TrimRight(m_Line);
            ParseLine();
        }
        m_AI.m_pLastStep = nullptr;
        m_AI.m_bStepOpen = false;
    }

private:
    // A line of at most 510 characters, tabs made blanks and text keys replaced. A
    // longer line is cut, reported, and its rest dropped rather than read as a line.
    bool ReadScriptLine(FILE* file) {
        // The buffer has 512 bytes: 510 characters, the newline and the terminator. A false result
        // ends the loop in Run.
        if (!qvplat::ReadTextLine(m_Line, sizeof m_Line, file)) return false;
        // Counted once per line of the file, even when the line is cut and its rest skipped, so
        // reported numbers match the file.
        ++m_LineNumber;
        size_t length = std::strlen(m_Line);
        // The last line of a file may end without a newline. Reaching the end of the file also
        // marks it as complete.
        bool complete = std::feof(file) != 0;
        if (length > 0 && m_Line[length - 1] == '\n') {
            m_Line[--length] = '\0';
            complete = true;
        }
        if (!complete) SkipRestOfLine(file);
        if (!complete || length > size_t(SCRIPT_LINE_CHARS)) {
            // The cut comes before the report and the key replacement, so both work on a line
            // within the limit.
            m_Line[SCRIPT_LINE_CHARS] = '\0';
            Report("line too long, cut at 510 characters");
        }
        for (char* p = m_Line; *p; ++p)
            if (*p == '\t') *p = ' ';
        // Keys are replaced before any keyword is looked for, so replaced text is parsed as if it
        // stood in the script. The size passed is 511, terminator included, which holds the longer
        // text to 510 characters too.
        TextMgr.ExpandKeys(m_Line, SCRIPT_LINE_CHARS + 1);
        return true;
    }

    static void SkipRestOfLine(FILE* file) {
        char rest[256];
        // Reads in pieces of up to 255 characters until one ends with the newline or the file runs
        // out.
        while (qvplat::ReadTextLine(rest, sizeof rest, file)) {
            size_t length = std::strlen(rest);
            if (length > 0 && rest[length - 1] == '\n') return;
        }
    }

    // Reporting does not stop the parsing; the caller goes on with the line or drops it.
    void Report(const char* problem) {
        char line[LOG_LINE_CHARS];
        std::snprintf(line, sizeof line, "ERROR in GameAI.cpp: %s line %d: %s", m_FileName, m_LineNumber,
                      problem);
        Console.Print(line);
    }

    void ParseLine() {
        // The first parser that knows the keyword claims the line and the others are not asked. A
        // parser also returns true for a line it drops, such as a setting before any "level" line,
        // so that the line is not reported as unknown.
        if (ParseDeclaration() || ParseStructure() || ParseSetting() || ParseItem()) return;
        if (IsCommentOrEmpty(m_Line)) return;
        if (m_Line[0] == ' ') {
            Report("line begins with a blank, ignored");
            return;
        }
        char problem[LOG_LINE_CHARS];
        std::snprintf(problem, sizeof problem, "unknown keyword %s", GetWord(m_Line, 0));
        Report(problem);
    }

    // Variables belong to EGameAI and not to a level script, so a declaration is accepted before
    // the first "level" line and does not close an open block.
    bool ParseDeclaration() {
        DWORD kind;
        if (IsKeyword(m_Line, "bool"))
            kind = ZMIENNA_BOOL;
        else if (MatchesAny(m_Line, "licznik|counter"))
            kind = ZMIENNA_COUNTER;
        else if (IsKeyword(m_Line, "int"))
            kind = ZMIENNA_INT;
        else
            return false;
        char name[ZMIENNA_NAME_SIZE];
        CopyStr(name, sizeof name, Rest(m_Line));
        if (!name[0]) {
            ReportMissingValue();
            return true;
        }
        // A bool declaration leaves an existing variable of that name alone, whatever its kind, so
        // its value and kind stay.
        if (kind == ZMIENNA_BOOL && m_AI.FindZmienna(name)) return true;
        m_AI.NewZmienna(name)->dwKind = kind;
        return true;
    }

    bool ParseStructure() {
        if (IsKeyword(m_Line, "level")) {
            StartLevelScript();
        } else if (MatchesAny(m_Line, "action|action_once|editor_action")) {
            StartBlock();
        } else if (IsKeyword(m_Line, "na_edytor")) {
            // The head of pAkcje is the step made last, so the mark goes to that step.
            if (m_pScript && m_pScript->pAkcje) m_pScript->pAkcje->bEditor = 1;
        } else if (!IsKeyword(m_Line, "blyski_postaci")) {
            return false;
        }
        return true;
    }

    // Makes a new script the head of the list and the target of the settings and blocks that
    // follow. A script without a world name is reported but kept.
    void StartLevelScript() {
        auto* script = new strai{};
        Debug.AddAllocation(SCRIPT_TAG);
        StoreText(script->szLevel, Rest(m_Line));
        StoreText(script->szLoadingScreen, "misc\\loading\\loading1.bmp");
        // The new script is zeroed, so the multipliers need their neutral value of 1 for levels
        // that do not set them.
        script->fSightMultiplier = 1.0f;
        script->fLightPowerMultiplier = 1.0f;
        script->next = m_AI.m_pScripts;
        if (m_AI.m_pScripts) m_AI.m_pScripts->prev = script;
        m_AI.m_pScripts = script;
        m_pScript = script;
        // Closing the chain here makes items between "level" and the first block fall away in
        // StepForItem. Otherwise they would be added to the last block of the previous level.
        m_AI.m_pLastStep = nullptr;
        m_AI.m_bStepOpen = false;
        if (!script->szLevel[0]) ReportMissingValue();
    }

    // Blocks before the file's first "level" line are dropped, as there is no script to own their
    // steps.
    void StartBlock() {
        if (!m_pScript) return;
        strakcje* header = NewStep();
        StoreText(header->szName, Rest(m_Line));
        header->bOnce = IsKeyword(m_Line, "action_once") ? 1 : 0;
        header->bEditor = IsKeyword(m_Line, "editor_action") ? 1 : 0;
        m_AI.m_pLastStep = header;
        // The header is left open, so the first item shares a step with the block's name. "action
        // a", "if b", "set c", "unset d" gives three steps: the header with "if b", then "set c",
        // then "unset d".
        m_AI.m_bStepOpen = true;
        if (!header->szName[0]) ReportMissingValue();
    }

    bool ParseSetting() {
        for (const SettingRule& rule : SETTING_RULES) {
            if (!MatchesAny(m_Line, rule.keywords)) continue;
            if (m_pScript) rule.store(*m_pScript, m_Line);
            return true;
        }
        return false;
    }

    bool ParseItem() {
        for (const ItemRule& rule : ITEM_RULES) {
            if (!MatchesAny(m_Line, rule.keywords)) continue;
            // The item is stored all the same: "if_int_greater 5" is reported, then keeps 5 with
            // an empty name.
            if (CountValues(m_Line) < rule.valuesNeeded) ReportMissingValue();
            if (strakcje* step = StepForItem()) {
                rule.store(*step, m_Line);
                // Each item closes its step, except subtitle0, which leaves it open so that the
                // next item is stored beside it.
                m_AI.m_bStepOpen = IsKeyword(m_Line, "subtitle0");
            }
            return true;
        }
        return false;
    }

    // The header or the step left open by subtitle0; otherwise a new step chained
    // after the last one. Null before the first block.
    strakcje* StepForItem() {
        strakcje* last = m_AI.m_pLastStep;
        if (!last) return nullptr;
        if (m_AI.m_bStepOpen) return last;
        // NewStep needs a current script. One exists here because m_pLastStep is set only by
        // StartBlock after its check, and it is cleared whenever the script changes.
        strakcje* step = NewStep();
        last->pNextStep = step;
        m_AI.m_pLastStep = step;
        return step;
    }

    // Puts the step at the head of the script's list, which holds the steps of all its blocks and
    // is used to free them. The order within a block is kept separately in pNextStep, which the
    // caller links.
    strakcje* NewStep() {
        auto* step = new strakcje{};
        Debug.AddAllocation(STEP_TAG);
        step->next = m_pScript->pAkcje;
        if (m_pScript->pAkcje) m_pScript->pAkcje->prev = step;
        m_pScript->pAkcje = step;
        return step;
    }

    void ReportMissingValue() {
        char problem[LOG_LINE_CHARS];
        std::snprintf(problem, sizeof problem, "missing value after %s", GetWord(m_Line, 0));
        Report(problem);
    }

    EGameAI& m_AI;
    const char* m_FileName;
    // Points into the list owned by m_AI. It starts null with each parser, so a file cannot add to
    // the level script of the file before it.
    strai* m_pScript = nullptr;
    int m_LineNumber = 0;
    char m_Line[SCRIPT_LINE_CHARS + 2] = {};
};

void EGameAI::ParseScript(const char* fileName) {
    FILE* file = qvplat::FileOpen(fileName, "rt");
    // A file that cannot be opened is skipped without a report.
    if (!file) return;
    ScriptParser(*this, fileName).Run(file);
    std::fclose(file);
}

// New scripts are added to those already in the list; nothing is cleared here.
void EGameAI::LoadScripts() {
    for (const qvplat::DirEntry& entry : qvplat::ListDirectory(SCRIPTS_PATTERN)) {
        if (entry.isDirectory || entry.name.empty() || entry.name[0] == '.') continue;
        // The entries carry bare file names, so the folder is put in front. The string stays alive
        // for the whole ParseScript call, which the parser's name pointer needs.
        std::string path = std::string(SCRIPTS_FOLDER) + entry.name;
        ParseScript(path.c_str());
    }
}

void EGameAI::ClearScripts() {
    while (m_pScripts) {
        strai* script = m_pScripts;
        m_pScripts = script->next;
        // Steps are freed along next, which reaches each of them once, headers included. The head
        // is moved on before the delete because next is gone afterwards.
        while (strakcje* step = script->pAkcje) {
            script->pAkcje = step->next;
            delete step;
            Debug.RemoveAllocation(STEP_TAG);
        }
        delete script;
        Debug.RemoveAllocation(SCRIPT_TAG);
    }
    // These pointers refer to scripts and steps just freed, so they must be cleared along with the
    // list.
    m_pActiveScript = nullptr;
    m_pLastStep = nullptr;
    m_bStepOpen = false;
}
