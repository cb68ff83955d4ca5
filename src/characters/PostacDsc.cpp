// Character descriptions: the description files with their keyword table, the
// description slots and phase lists, the look-ups, and the hat table.
#include "characters/PostacMgr.h"

#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

#include "app/Console.h"
#include "app/Debug.h"
#include "app/Helpers.h"
#include "app/Settings.h"
#include "engine/CallLog.h"
#include "engine/Engine.h"
#include "platform/win/paths.h"
#include "platform/win/random.h"

namespace {

// Longest line handed to ReadLine. The buffers that hold a line or a part of it are one byte
// larger, so a change here resizes them together.
constexpr int kDscLineChars = 256;
// AddFaza gives this to each new phase, built-in ones included, before any `mod_obrotu` line can
// replace it.
constexpr float kModObrotuDefault = 1.0f;
// Starting fPostrzalTime of a phase opened by a `faza` line; it stays until an on_postrzal keyword
// brings a positive second word.
constexpr float kPostrzalTimeDefault = 0.25f;
constexpr float kFreeSideChanceDefault = 0.25f;
// Starting fOdlegloscKontaktu of a description read from a file. `_fake_hero` is not read from a
// file and gets 0 instead.
constexpr float kContactDistanceDefault = 640.0f;
constexpr float kSmallSoundRadius = 2.0f;       // a `sound` radius below it ...
constexpr float kDefaultSoundRadius = 10240.0f; // ... becomes this
// Used by the Degrees form: the value is multiplied by this and divided by 180.
constexpr float kDscPi = 3.14159265358979323846f;
constexpr DWORD kHatFlags = 129;
constexpr DWORD kHatFlag2 = 0x20011000;
// Equals kHatFlag2 with the bits 0x18000000 added. PutOnHat picks between the two by the animated
// shadows setting.
constexpr DWORD kHatFlag2NoShadows = 0x38011000;

// Where a keyword's value goes: a byte offset into the description or phase record,
// the field's size and, for a table of values, its number of rows.
struct DscField {
    // Counted from the start of the record, so it fits just the record type it was taken from.
    std::size_t offset = 0;
    // Size of the whole member, all rows of a table together. Zero marks an unused slot in
    // DscKeyword::field, which is how the Words form knows where to stop.
    std::size_t size = 0;
    // 1 for a plain field or a single text. TableRow divides by this, so a field passed to it must
    // have been built by QV_FIELD and not be a default one.
    std::size_t rows = 0;
};

// Counts the rows of a member type at compile time. A char array is one text and not a table of
// letters, hence the exception: char[64] gives 1, char[8][64] gives 8 and float[8] gives 8.
template <typename T> constexpr std::size_t DscRowsOf() {
    if constexpr (std::is_array_v<T> && !std::is_same_v<std::remove_extent_t<T>, char>)
        return std::extent_v<T>;
    else
        return 1;
}

// Builds a DscField from a member's own declaration, so resizing a member in its record needs no
// change in the keyword table. The member may also be nested or an array element, such as
// OnKoniec.szFaza or szOnPostrzal[3]. For an element decltype yields a reference, which has to be
// stripped before DscRowsOf can see the array type; szOnPostrzal[3] then counts as one text with
// one row.
#define QV_FIELD(Record, member)                                                                             \
    DscField {                                                                                               \
        offsetof(Record, member), sizeof(std::declval<Record&>().member),                                    \
            DscRowsOf<std::remove_reference_t<decltype(std::declval<Record&>().member)>>()                   \
    }
// DSC belongs with DscOwner::Description and FAZA with DscOwner::Phase. The parser picks the
// record by the owner alone, so a mismatched pair would write at an offset of the wrong structure,
// and the compiler would not notice.
#define DSC(member) QV_FIELD(strPostacDsc, member)
#define FAZA(member) QV_FIELD(strFaza, member)

// Which record a keyword fills.
enum class DscOwner : BYTE { Description, Phase };

// How a keyword's argument is read ("rest" is the line after the keyword, "wN" its
// N-th word) and where it goes.
enum class DscArg : BYTE {
    // The two Open forms are carried out by ParseDescriptionFile, because they change which record
    // is current; ApplyDscKeyword ignores them.
    OpenDescription, // rest: the name of a new description
    OpenPhase,       // rest: the name of a new phase
    Flag,            // field = 1
    Text,            // rest
    TextAndMark,     // rest; a second u8 field = 1
    Word1,           // w1
    Number,          // rest as a decimal number
    Integer,         // rest as an integer
    Degrees,         // rest in degrees, kept in radians
    // Repeating the keyword adds rows: three `model` lines fill rows 0, 1 and 2 and leave the
    // count at 3.
    List,            // rest appended to a table (field) with its count (second); extra rows are ignored
    WordAndRest,     // first word of the rest, then everything after it
    NumberAndRest,   // w1 as a number, then everything after it
    NumberAndWord,   // w1 as a number, w2
    // The on_postrzal0 to on_postrzal5 keywords share one time field per phase, so the last
    // positive time read is the one that counts for all six.
    PhaseAndWound,   // w1; a positive w2 sets the number field
    PhaseAndChance,  // w1; w2 as a number, 0 becoming 0.25
    Words,           // w1, w2, ... into the fields in turn
    SoundAndRadius,  // w1; w2 as a number, below 2 becoming 10240
    Laser,           // rest; the colour into a u32 field
    // Field order is names, factors, count. The row is reserved against the names table, and the
    // factors follow with the same index.
    NameAndFactor,   // anim_speed: w1 and w2 appended to two tables with their count
    // Field order is numbers, texts, count. Unlike NameAndFactor the text table comes second, and
    // it is the one the row is reserved against.
    ThresholdAndRest // health_detect_faza: w1 and the rest after it appended likewise
};

// One row of the keyword table. It is plain data: a new keyword that fits an existing DscArg form
// needs a row here and no new code.
struct DscKeyword {
    const char* name;
    DscOwner owner;
    DscArg arg;
    // What each slot means depends on arg, so the order must match the matching case in
    // ApplyDscKeyword. Slots that are not given keep size 0.
    DscField field[4] = {};
    // Constant stored along with the text by the Laser form; the other forms do not read it.
    DWORD value = 0;
};

// clang-format off
// Every keyword of the description files: the description keywords first, then the
// phase keywords, each tested in this order.
const DscKeyword kKeywords[] = {
    {"postac", DscOwner::Description, DscArg::OpenDescription},
    {"anim_speed", DscOwner::Description, DscArg::NameAndFactor,
     {DSC(szAnimSpeedName), DSC(fAnimSpeed), DSC(dwAnimSpeedCount)}},
    {"model", DscOwner::Description, DscArg::List, {DSC(szModel), DSC(dwModelCount)}},
    {"partner", DscOwner::Description, DscArg::Flag, {DSC(bPartner)}},
    {"friend", DscOwner::Description, DscArg::Flag, {DSC(bFriend)}},
    {"weak", DscOwner::Description, DscArg::Flag, {DSC(bWeak)}},
    {"debug_position", DscOwner::Description, DscArg::Flag, {DSC(bDebugPosition)}},
    {"boss1", DscOwner::Description, DscArg::Flag, {DSC(bBoss1)}},
    {"boss2", DscOwner::Description, DscArg::Flag, {DSC(bBoss2)}},
    {"global_ignore_gun", DscOwner::Description, DscArg::Flag, {DSC(bGlobalIgnoreGun)}},
    {"global_on_gracz_dalej_niz", DscOwner::Description, DscArg::NumberAndWord,
     {DSC(fGlobalOnGraczDalejNiz), DSC(szGlobalOnGraczDalejNizFaza)}},
    {"civilian", DscOwner::Description, DscArg::Flag, {DSC(bCivilian)}},
    {"camera", DscOwner::Description, DscArg::Flag, {DSC(bCamera)}},
    {"security", DscOwner::Description, DscArg::Flag, {DSC(bSecurity)}},
    {"blind", DscOwner::Description, DscArg::Flag, {DSC(bBlind)}},
    {"no_hud", DscOwner::Description, DscArg::Flag, {DSC(bNoHud)}},
    {"zbrojny", DscOwner::Description, DscArg::Flag, {DSC(bZbrojny)}},
    {"hero_0", DscOwner::Description, DscArg::Flag, {DSC(bHero0)}},
    {"hero_1", DscOwner::Description, DscArg::Flag, {DSC(bHero1)}},
    {"burst", DscOwner::Description, DscArg::Flag, {DSC(bBurst)}},
    {"silent", DscOwner::Description, DscArg::Flag, {DSC(bSilent)}},
    {"sound_category", DscOwner::Description, DscArg::Integer, {DSC(iSoundCategory)}},
    {"head_shot_multiplier", DscOwner::Description, DscArg::Number, {DSC(fHeadShotMultiplier)}},
    {"anim_on_alarm", DscOwner::Description, DscArg::Text, {DSC(szAnimOnAlarm)}},
    {"nie_rozsuwaj", DscOwner::Description, DscArg::Flag, {DSC(bNieRozsuwaj)}},
    {"nie_zostawiaj_gana", DscOwner::Description, DscArg::Flag, {DSC(bNieZostawiajGana)}},
    {"plama_krwi", DscOwner::Description, DscArg::Flag, {DSC(bPlamaKrwi)}},
    {"weryfikuj_po_sejwie", DscOwner::Description, DscArg::Flag, {DSC(bWeryfikujPoSejwie)}},
    {"global_on_death_activate", DscOwner::Description, DscArg::Text, {DSC(szGlobalOnDeathActivate)}},
    {"global_on_death_destroy", DscOwner::Description, DscArg::Text, {DSC(szGlobalOnDeathDestroy)}},
    {"dead_sound_radius", DscOwner::Description, DscArg::Number, {DSC(fDeadSoundRadius)}},
    {"dead_vis_radius", DscOwner::Description, DscArg::Number, {DSC(fDeadVisRadius)}},
    {"corpse_disappear_time", DscOwner::Description, DscArg::Number, {DSC(fCorpseDisappearTime)}},
    {"force_full_death_physics", DscOwner::Description, DscArg::Flag, {DSC(bForceFullDeathPhysics)}},
    {"graj_dzwiek_smierci", DscOwner::Description, DscArg::Flag, {DSC(bGrajDzwiekSmierci)}},
    {"nie_wyrzucaj_apteczki", DscOwner::Description, DscArg::Flag, {DSC(bNieWyrzucajApteczki)}},
    {"disable_texture_on_death", DscOwner::Description, DscArg::Text, {DSC(szDisableTextureOnDeath)}},
    {"smoke_on_hit", DscOwner::Description, DscArg::Flag, {DSC(bSmokeOnHit)}},
    {"deaf", DscOwner::Description, DscArg::Flag, {DSC(bDeaf)}},
    {"destroy_on_death", DscOwner::Description, DscArg::Flag, {DSC(bDestroyOnDeath)}},
    {"explosion_on_death", DscOwner::Description, DscArg::Flag, {DSC(bExplosionOnDeath)}},
    {"kick_spine_on_death", DscOwner::Description, DscArg::Flag, {DSC(bKickSpineOnDeath)}},
    {"laser", DscOwner::Description, DscArg::Laser, {DSC(szLaserSocket), DSC(dwLaserColor)}, LASER_RED},
    {"laser_green", DscOwner::Description, DscArg::Laser, {DSC(szLaserSocket), DSC(dwLaserColor)}, LASER_GREEN},
    {"socket_breath", DscOwner::Description, DscArg::Text, {DSC(szSocketBreath)}},
    {"socket_eyes", DscOwner::Description, DscArg::Text, {DSC(szSocketEyes)}},
    {"socket_papieros", DscOwner::Description, DscArg::Text, {DSC(szSocketPapieros)}},
    {"socket_weapon", DscOwner::Description, DscArg::Text, {DSC(szSocketWeapon)}},
    {"socket_blik", DscOwner::Description, DscArg::Text, {DSC(szSocketBlik)}},
    {"default_faza", DscOwner::Description, DscArg::Text, {DSC(szDefaultFaza)}},
    {"health_detect_faza", DscOwner::Description, DscArg::ThresholdAndRest,
     {DSC(fHealthDetect), DSC(szHealthDetectFaza), DSC(dwHealthDetectCount)}},
    {"smierc_gracza", DscOwner::Description, DscArg::Text, {DSC(szSmiercGracza)}},
    {"win", DscOwner::Description, DscArg::Text, {DSC(szSmiercGracza)}},
    {"weapon", DscOwner::Description, DscArg::Text, {DSC(szWeapon)}},
    {"HP", DscOwner::Description, DscArg::Number, {DSC(fHP)}},
    {"odleglosc_kontaktu", DscOwner::Description, DscArg::Number, {DSC(fOdlegloscKontaktu)}},
    {"kat_kontaktu", DscOwner::Description, DscArg::Degrees, {DSC(fKatKontaktu)}},
    {"nie_patrz_na_gracza", DscOwner::Description, DscArg::Flag, {DSC(bNiePatrzNaGracza)}},
    {"nie_krwaw", DscOwner::Description, DscArg::Flag, {DSC(bNieKrwaw)}},
    {"nie_wspinaj", DscOwner::Description, DscArg::Flag, {DSC(bNieWspinaj)}},

    {"faza", DscOwner::Phase, DscArg::OpenPhase},
    {"fast", DscOwner::Phase, DscArg::Flag, {FAZA(bFast)}},
    {"not_solid", DscOwner::Phase, DscArg::Flag, {FAZA(bNotSolid)}},
    {"civilian_off", DscOwner::Phase, DscArg::Flag, {FAZA(bCivilianOff)}},
    {"preserve_sound", DscOwner::Phase, DscArg::Flag, {FAZA(bPreserveSound)}},
    {"ignore_glowa_gada", DscOwner::Phase, DscArg::Flag, {FAZA(bIgnoreGlowaGada)}},
    {"dont_alert", DscOwner::Phase, DscArg::Flag, {FAZA(bDontAlert)}},
    {"Ziz_captured", DscOwner::Phase, DscArg::Flag, {FAZA(bZizCaptured)}},
    {"hide_weapon", DscOwner::Phase, DscArg::Flag, {FAZA(bHideWeapon)}},
    {"wylacz_postrzal", DscOwner::Phase, DscArg::Flag, {FAZA(bWylaczPostrzal)}},
    {"boss2_nastepna_faza", DscOwner::Phase, DscArg::Flag, {FAZA(bBoss2NastepnaFaza)}},
    {"boss2_atak", DscOwner::Phase, DscArg::Flag, {FAZA(bBoss2Atak)}},
    {"fixed_rotation", DscOwner::Phase, DscArg::Flag, {FAZA(bFixedRotation)}},
    {"red_alert", DscOwner::Phase, DscArg::Flag, {FAZA(bRedAlert)}},
    {"yellow_alert", DscOwner::Phase, DscArg::Flag, {FAZA(bYellowAlert)}},
    {"vel", DscOwner::Phase, DscArg::Number, {FAZA(fVel)}},
    {"faza_estimate", DscOwner::Phase, DscArg::Flag, {FAZA(bFazaEstimate)}},
    {"bot", DscOwner::Phase, DscArg::Flag, {FAZA(bBot)}},
    {"boss1_teleport", DscOwner::Phase, DscArg::Flag, {FAZA(bBoss1Teleport)}},
    {"boss1_kula", DscOwner::Phase, DscArg::Flag, {FAZA(bBoss1Kula)}},
    {"boss1_blink", DscOwner::Phase, DscArg::Flag, {FAZA(bBoss1Blink)}},
    {"ignore_partner", DscOwner::Phase, DscArg::Flag, {FAZA(bIgnorePartner)}},
    {"ignore_player", DscOwner::Phase, DscArg::Flag, {FAZA(bIgnorePlayer)}},
    {"enemies_ignore_me", DscOwner::Phase, DscArg::Flag, {FAZA(bEnemiesIgnoreMe)}},
    {"no_interpolation", DscOwner::Phase, DscArg::Flag, {FAZA(bNoInterpolation)}},
    {"reset_sciezki", DscOwner::Phase, DscArg::Flag, {FAZA(bResetSciezki)}},
    {"dont_lose_weapon", DscOwner::Phase, DscArg::Flag, {FAZA(bDontLoseWeapon)}},
    {"alarm", DscOwner::Phase, DscArg::Flag, {FAZA(bAlarm)}},
    {"ignore_gun", DscOwner::Phase, DscArg::Flag, {FAZA(bIgnoreGun)}},
    {"disable_texture", DscOwner::Phase, DscArg::Text, {FAZA(szDisableTexture)}},
    {"FX", DscOwner::Phase, DscArg::WordAndRest, {FAZA(szFX), FAZA(szFXSocket)}},
    {"shut_up", DscOwner::Phase, DscArg::Flag, {FAZA(bShutUp)}},
    {"notice_player", DscOwner::Phase, DscArg::Flag, {FAZA(bNoticePlayer)}},
    {"partner_death_ignored", DscOwner::Phase, DscArg::Flag, {FAZA(bPartnerDeathIgnored)}},
    {"set", DscOwner::Phase, DscArg::Text, {FAZA(szSet)}},
    {"unset", DscOwner::Phase, DscArg::Text, {FAZA(szUnset)}},
    {"action", DscOwner::Phase, DscArg::Text, {FAZA(szAction)}},
    {"czas_trwania", DscOwner::Phase, DscArg::Number, {FAZA(fCzasTrwania)}},
    {"jedzie_na", DscOwner::Phase, DscArg::WordAndRest, {FAZA(szJedzieNa), FAZA(szJedzieNaSocket)}},
    {"on_brak_jedzie", DscOwner::Phase, DscArg::Text, {FAZA(szOnBrakJedzie)}},
    {"go_to_socket", DscOwner::Phase, DscArg::Text, {FAZA(szGoToSocket)}},
    {"go_to_center", DscOwner::Phase, DscArg::Flag, {FAZA(bGoToCenter)}},
    {"on_death_activate", DscOwner::Phase, DscArg::Text, {FAZA(szOnDeathActivate)}},
    {"on_death_destroy", DscOwner::Phase, DscArg::Text, {FAZA(szOnDeathDestroy)}},
    {"self_delete", DscOwner::Phase, DscArg::Flag, {FAZA(bSelfDelete)}},
    {"attach", DscOwner::Phase, DscArg::WordAndRest, {FAZA(szAttachSocket), FAZA(szAttach)}},
    {"setfaza0", DscOwner::Phase, DscArg::WordAndRest, {FAZA(szSetFaza0), FAZA(szSetFaza0Postac)}},
    {"setfaza1", DscOwner::Phase, DscArg::WordAndRest, {FAZA(szSetFaza1), FAZA(szSetFaza1Postac)}},
    {"security_return", DscOwner::Phase, DscArg::Flag, {FAZA(bSecurityReturn)}},
    {"security_return_stoi", DscOwner::Phase, DscArg::Flag, {FAZA(bSecurityReturnStoi)}},
    {"game_over_ziz_killed", DscOwner::Phase, DscArg::Flag, {FAZA(bGameOverZizKilled)}},
    {"game_over_civilian_killed", DscOwner::Phase, DscArg::Flag, {FAZA(bGameOverCivilianKilled)}},
    {"static", DscOwner::Phase, DscArg::Flag, {FAZA(bStatic)}},
    {"ghost", DscOwner::Phase, DscArg::Flag, {FAZA(bGhost)}},
    {"force_display", DscOwner::Phase, DscArg::Flag, {FAZA(bForceDisplay)}},
    {"no_shadow", DscOwner::Phase, DscArg::Flag, {FAZA(bNoShadow)}},
    {"na_pewno_ta_animacja", DscOwner::Phase, DscArg::Flag, {FAZA(bNaPewnoTaAnimacja)}},
    {"print", DscOwner::Phase, DscArg::Text, {FAZA(szPrint)}},
    {"dialogue", DscOwner::Phase, DscArg::Words, {FAZA(szDialogue), FAZA(szDialogueActor1), FAZA(szDialogueActor2)}},
    {"hero_dialogue", DscOwner::Phase, DscArg::Text, {FAZA(szHeroDialogue)}},
    {"stop_dialogue", DscOwner::Phase, DscArg::Flag, {FAZA(bStopDialogue)}},
    {"zabij", DscOwner::Phase, DscArg::Flag, {FAZA(bZabij)}},
    {"immortal", DscOwner::Phase, DscArg::Flag, {FAZA(bImmortal)}},
    {"nie_przerywaj", DscOwner::Phase, DscArg::Flag, {FAZA(bNiePrzerywaj)}},
    {"nie_sprawdzaj_przejechania", DscOwner::Phase, DscArg::Flag, {FAZA(bNieSprawdzajPrzejechania)}},
    {"strzal_slepy", DscOwner::Phase, DscArg::Flag, {FAZA(bStrzalSlepy)}},
    {"gun_do_gracza", DscOwner::Phase, DscArg::Flag, {FAZA(bGunDoGracza)}},
    {"gryzie", DscOwner::Phase, DscArg::Flag, {FAZA(bGryzie)}},
    {"odepchnij_gracza", DscOwner::Phase, DscArg::Flag, {FAZA(bOdepchnijGracza)}},
    {"loop", DscOwner::Phase, DscArg::Flag, {FAZA(bLoop)}},
    {"animacja", DscOwner::Phase, DscArg::List, {FAZA(szAnimacja), FAZA(dwAnimacjaCount)}},
    {"anim_on_death", DscOwner::Phase, DscArg::Text, {FAZA(szAnimOnDeath)}},
    {"animacja_dn", DscOwner::Phase, DscArg::Text, {FAZA(szAnimacjaDn)}},
    {"animacja_up", DscOwner::Phase, DscArg::Text, {FAZA(szAnimacjaUp)}},
    {"animacja_face", DscOwner::Phase, DscArg::Text, {FAZA(szAnimacjaFace)}},
    {"bezier", DscOwner::Phase, DscArg::Text, {FAZA(szBezier)}},
    {"bezier_flight", DscOwner::Phase, DscArg::Flag, {FAZA(bBezierFlight)}},
    {"bezier_once", DscOwner::Phase, DscArg::TextAndMark, {FAZA(szBezier), FAZA(bBezierOnce)}},
    {"bezier_continue", DscOwner::Phase, DscArg::Flag, {FAZA(bBezierContinue)}},
    {"show_weapon", DscOwner::Phase, DscArg::Flag, {FAZA(bShowWeapon)}},
    {"obrot_do_gracza", DscOwner::Phase, DscArg::Flag, {FAZA(bObrotDoGracza)}},
    {"obrot_do_mesha", DscOwner::Phase, DscArg::Text, {FAZA(szObrotDoMesha)}},
    {"obrot_do_postaci", DscOwner::Phase, DscArg::Text, {FAZA(szObrotDoPostaci)}},
    {"rownaj_do_podloza", DscOwner::Phase, DscArg::Flag, {FAZA(bRownajDoPodloza)}},
    {"poziomy_skret_do_gracza", DscOwner::Phase, DscArg::Flag, {FAZA(bPoziomySkretDoGracza)}},
    {"pionowy_skret_do_gracza", DscOwner::Phase, DscArg::Flag, {FAZA(bPionowySkretDoGracza)}},
    {"obrot", DscOwner::Phase, DscArg::Number, {FAZA(fObrot)}},
    {"mod_obrotu", DscOwner::Phase, DscArg::Number, {FAZA(fModObrotu)}},
    {"strzal_raz", DscOwner::Phase, DscArg::Flag, {FAZA(bStrzalRaz)}},
    {"strzal_raz_mesh", DscOwner::Phase, DscArg::Word1, {FAZA(szStrzalMesh)}},
    {"force_shot", DscOwner::Phase, DscArg::Flag, {FAZA(bWymusStrzal)}},
    {"wymus_strzal", DscOwner::Phase, DscArg::Flag, {FAZA(bWymusStrzal)}},
    {"patrol", DscOwner::Phase, DscArg::Flag, {FAZA(bPatrol)}},
    {"explode", DscOwner::Phase, DscArg::Flag, {FAZA(bExplode)}},
    {"moze_strzelac_w_wezle", DscOwner::Phase, DscArg::Flag, {FAZA(bMozeStrzelacWWezle)}},
    {"obrot_pion_do_gracza", DscOwner::Phase, DscArg::Text, {FAZA(szObrotPionDoGracza)}},
    {"rakieta", DscOwner::Phase, DscArg::WordAndRest, {FAZA(szRakietaSocket), FAZA(szRakieta)}},
    {"postrzal", DscOwner::Phase, DscArg::Flag, {FAZA(bPostrzal)}},
    {"do_gracza", DscOwner::Phase, DscArg::Number, {FAZA(fDoGracza)}},
    {"on_gracz_blizej_niz", DscOwner::Phase, DscArg::NumberAndRest, {FAZA(fOnGraczBlizejNiz), FAZA(szOnGraczBlizejNiz)}},
    {"on_postrzal0", DscOwner::Phase, DscArg::PhaseAndWound, {FAZA(szOnPostrzal[0]), FAZA(fPostrzalTime)}},
    {"on_postrzal1", DscOwner::Phase, DscArg::PhaseAndWound, {FAZA(szOnPostrzal[1]), FAZA(fPostrzalTime)}},
    {"on_postrzal2", DscOwner::Phase, DscArg::PhaseAndWound, {FAZA(szOnPostrzal[2]), FAZA(fPostrzalTime)}},
    {"on_postrzal3", DscOwner::Phase, DscArg::PhaseAndWound, {FAZA(szOnPostrzal[3]), FAZA(fPostrzalTime)}},
    {"on_postrzal4", DscOwner::Phase, DscArg::PhaseAndWound, {FAZA(szOnPostrzal[4]), FAZA(fPostrzalTime)}},
    {"on_postrzal5", DscOwner::Phase, DscArg::PhaseAndWound, {FAZA(szOnPostrzal[5]), FAZA(fPostrzalTime)}},
    {"on_any_hit", DscOwner::Phase, DscArg::Text, {FAZA(szOnAnyHit)}},
    {"on_kontakt", DscOwner::Phase, DscArg::List, {FAZA(OnKontakt.szFaza), FAZA(OnKontakt.dwCount)}},
    {"on_shooting", DscOwner::Phase, DscArg::List, {FAZA(OnShooting.szFaza), FAZA(OnShooting.dwCount)}},
    {"run_to", DscOwner::Phase, DscArg::Words,
     {FAZA(szRunToTarget), FAZA(szRunToBezier), FAZA(szRunToAnim), FAZA(szRunToFaza)}},
    {"on_free_left", DscOwner::Phase, DscArg::PhaseAndChance, {FAZA(szOnFreeLeft), FAZA(fOnFreeLeft)}},
    {"on_free_right", DscOwner::Phase, DscArg::PhaseAndChance, {FAZA(szOnFreeRight), FAZA(fOnFreeRight)}},
    {"on_koniec_bezier", DscOwner::Phase, DscArg::Text, {FAZA(szOnKoniecBezier)}},
    {"on_koniec_widzi", DscOwner::Phase, DscArg::List, {FAZA(OnKoniecWidzi.szFaza), FAZA(OnKoniecWidzi.dwCount)}},
    {"on_koniec", DscOwner::Phase, DscArg::List, {FAZA(OnKoniec.szFaza), FAZA(OnKoniec.dwCount)}},
    {"on_closer_widzi", DscOwner::Phase, DscArg::List, {FAZA(OnCloserWidzi.szFaza), FAZA(OnCloserWidzi.dwCount)}},
    {"on_closer", DscOwner::Phase, DscArg::List, {FAZA(OnCloser.szFaza), FAZA(OnCloser.dwCount)}},
    {"on_camera_closer", DscOwner::Phase, DscArg::List, {FAZA(OnCameraCloser.szFaza), FAZA(OnCameraCloser.dwCount)}},
    {"estimate_do_postaci", DscOwner::Phase, DscArg::Text, {FAZA(szEstimateDoPostaci)}},
    {"estimate_do_mesha", DscOwner::Phase, DscArg::Text, {FAZA(szEstimateDoMesha)}},
    {"estimate_do_sticka", DscOwner::Phase, DscArg::Text, {FAZA(szEstimateDoSticka)}},
    {"estimate_dokladnie_do_mesha", DscOwner::Phase, DscArg::TextAndMark,
     {FAZA(szEstimateDoMesha), FAZA(bEstimateDokladnieDoMesha)}},
    {"estimate_przod", DscOwner::Phase, DscArg::Number, {FAZA(fEstimatePrzod)}},
    {"estimate_do_gracza", DscOwner::Phase, DscArg::Flag, {FAZA(bEstimateDoGracza)}},
    {"estimate_kryjowka", DscOwner::Phase, DscArg::Flag, {FAZA(bEstimateKryjowka)}},
    {"estimate_od_gracza", DscOwner::Phase, DscArg::Flag, {FAZA(bEstimateOdGracza)}},
    {"estimate_do_strzalu", DscOwner::Phase, DscArg::Flag, {FAZA(bEstimateDoStrzalu)}},
    {"estimate_kluczy", DscOwner::Phase, DscArg::Flag, {FAZA(bEstimateKluczy)}},
    {"estimate_bok", DscOwner::Phase, DscArg::Flag, {FAZA(bEstimateBok)}},
    {"estimate_right", DscOwner::Phase, DscArg::Flag, {FAZA(bEstimateRight)}},
    {"estimate_left", DscOwner::Phase, DscArg::Flag, {FAZA(bEstimateLeft)}},
    {"on_reload", DscOwner::Phase, DscArg::Text, {FAZA(szOnReload)}},
    {"force_speed", DscOwner::Phase, DscArg::Number, {FAZA(fForceSpeed)}},
    {"strzal", DscOwner::Phase, DscArg::NumberAndRest, {FAZA(fStrzal), FAZA(szStrzal)}},
    {"strzal_mesh", DscOwner::Phase, DscArg::NumberAndRest, {FAZA(fStrzal), FAZA(szStrzalMesh)}},
    {"mod_y", DscOwner::Phase, DscArg::Number, {FAZA(fModY)}},
    {"mod_kier", DscOwner::Phase, DscArg::Number, {FAZA(fModKier)}},
    {"mod_rot", DscOwner::Phase, DscArg::Number, {FAZA(fModRot)}},
    {"glos_buta0", DscOwner::Phase, DscArg::Text, {FAZA(szGlosButa0)}},
    {"glos_buta1", DscOwner::Phase, DscArg::Text, {FAZA(szGlosButa1)}},
    {"odstep_glosow_buta", DscOwner::Phase, DscArg::Number, {FAZA(fOdstepGlosowButa)}},
    {"zasieg_glosow_buta", DscOwner::Phase, DscArg::Number, {FAZA(fZasiegGlosowButa)}},
    {"sound", DscOwner::Phase, DscArg::SoundAndRadius, {FAZA(szSound), FAZA(fSoundRadius)}},
    {"sound_2D", DscOwner::Phase, DscArg::Text, {FAZA(szSound2D)}},
    {"say", DscOwner::Phase, DscArg::Text, {FAZA(szSay)}},
    {"say_s", DscOwner::Phase, DscArg::TextAndMark, {FAZA(szSay), FAZA(bSayS)}},
    {"subtitle0", DscOwner::Phase, DscArg::Text, {FAZA(szSubtitle0)}},
    {"subtitle1", DscOwner::Phase, DscArg::Text, {FAZA(szSubtitle1)}},
};

// clang-format on

#undef FAZA
#undef DSC
#undef QV_FIELD

// One line split into its keyword's argument forms. The texts are copies: the line
// helpers return shared buffers.
class DscLine {
public:
    // The order matters: rest_ is filled first because afterFirst_ is cut from it by treating its
    // first word as if it were a keyword. For `attach hand big gun` the rest is "hand big gun",
    // the part after the first word is "big gun", and words 1 to 3 are "hand", "big" and "gun".
    explicit DscLine(const char* line) {
        CopyStr(rest_, sizeof rest_, GetParam(line));
        CopyStr(afterFirst_, sizeof afterFirst_, GetParam(rest_));
        for (int i = 0; i < kWords; ++i) CopyStr(words_[i], sizeof words_[i], GetWord(line, i + 1));
    }
    // Points into this object, as do the other accessors, so the text is valid as long as the
    // DscLine lives.
    const char* Rest() const { return rest_; }
    // Everything after the first word of the rest.
    const char* AfterFirstWord() const { return afterFirst_; }
    // Word n of the line, 1 being the first after the keyword.
    const char* Word(int n) const { return n >= 1 && n <= kWords ? words_[n - 1] : ""; }

private:
    // Matches the four field slots of DscKeyword; `run_to` needs all four words.
    static constexpr int kWords = 4;
    char rest_[kDscLineChars + 1];
    char afterFirst_[kDscLineChars + 1];
    char words_[kWords][kDscLineChars + 1];
};

// Offsets count bytes, so the record is stepped through as char. The record must not be null and
// must be of the type the field was described from.
char* FieldAt(void* record, const DscField& field) {
    return static_cast<char*>(record) + field.offset;
}
// The field's size is the limit for the copy. For a table the field must go through TableRow
// first, or the limit would be the whole table instead of one row.
void SetFieldText(void* record, const DscField& field, const char* text) {
    CopyStr(FieldAt(record, field), field.size, text);
}
// Copies the bytes of a float without looking at field.size, so the table must name a float member
// here.
void SetFieldFloat(void* record, const DscField& field, float value) {
    std::memcpy(FieldAt(record, field), &value, sizeof value);
}
// Writes a single byte, so the member has to be a one-byte flag.
void SetFieldMark(void* record, const DscField& field) {
    *reinterpret_cast<BYTE*>(FieldAt(record, field)) = 1;
}
// atof gives 0 for text that does not start with a number, so a keyword with an unreadable
// argument stores 0 unless its form treats 0 specially. The decimal sign follows the current C
// locale.
float DscNumber(const char* text) {
    return float(std::atof(text));
}

// The next free row of a table with its u32 count; -1 when the table is full.
int TakeTableRow(void* record, const DscField& table, const DscField& count) {
    // The count is changed in place inside the record, so reserving a row and counting it are one
    // step. The member must be a DWORD.
    DWORD* used = reinterpret_cast<DWORD*>(FieldAt(record, count));
    // A full table leaves the count as it is, so the count cannot exceed the number of rows
    // through this path.
    if (*used >= table.rows) return -1;
    // The old count is the new row: with 2 rows in use this returns 2 and the count becomes 3.
    return int((*used)++);
}
DscField TableRow(const DscField& table, int row) {
    // Rows have equal size, so the whole size divides evenly. A table of 8 texts of 64 bytes has
    // size 512; row 3 then starts 192 bytes after the table and is 64 bytes long.
    const std::size_t rowSize = table.size / table.rows;
    // The result describes one plain field, so the SetField helpers can be used on it with the
    // right limit.
    return DscField{table.offset + std::size_t(row) * rowSize, rowSize, 1};
}

// Stores one keyword's argument; the record is the current description or phase.
void ApplyDscKeyword(const DscKeyword& k, void* record, const DscLine& line) {
    const DscField* f = k.field;
    switch (k.arg) {
    case DscArg::OpenDescription:
    case DscArg::OpenPhase:
        break;
    case DscArg::Flag:
        SetFieldMark(record, f[0]);
        break;
    case DscArg::Text:
        SetFieldText(record, f[0], line.Rest());
        break;
    case DscArg::TextAndMark:
        SetFieldText(record, f[0], line.Rest());
        SetFieldMark(record, f[1]);
        break;
    case DscArg::Word1:
        SetFieldText(record, f[0], line.Word(1));
        break;
    case DscArg::Number:
        SetFieldFloat(record, f[0], DscNumber(line.Rest()));
        break;
    case DscArg::Integer: {
        const INT value = std::atoi(line.Rest());
        // The member must be an INT; the copy does not look at its declared size.
        std::memcpy(FieldAt(record, f[0]), &value, sizeof value);
        break;
    }
    case DscArg::Degrees:
        // For example `kat_kontaktu 90` is stored as 90 * pi / 180, about 1.5708.
        SetFieldFloat(record, f[0], DscNumber(line.Rest()) * kDscPi / 180.0f);
        break;
    case DscArg::List:
        // The row is reserved before the text is written; when the table is full nothing is stored
        // and nothing is reported.
        if (const int row = TakeTableRow(record, f[0], f[1]); row >= 0)
            SetFieldText(record, TableRow(f[0], row), line.Rest());
        break;
    case DscArg::WordAndRest:
        // The first field gets one word and the second the rest of the line with its spaces: `FX
        // smoke left hand` stores "smoke" and "left hand".
        SetFieldText(record, f[0], line.Word(1));
        SetFieldText(record, f[1], line.AfterFirstWord());
        break;
    case DscArg::NumberAndRest:
        // `strzal 0.5 name` stores 0.5 and "name". `strzal` and `strzal_mesh` write the same
        // number field, so the later of the two sets it.
        SetFieldFloat(record, f[0], DscNumber(line.Word(1)));
        SetFieldText(record, f[1], line.AfterFirstWord());
        break;
    case DscArg::NumberAndWord:
        SetFieldFloat(record, f[0], DscNumber(line.Word(1)));
        SetFieldText(record, f[1], line.Word(2));
        break;
    case DscArg::PhaseAndWound: {
        SetFieldText(record, f[0], line.Word(1));
        const float time = DscNumber(line.Word(2));
        // A second word that is zero, negative or not a number leaves the time alone, so a phase
        // keeps its 0.25 or the value of an earlier on_postrzal line.
        if (time > 0.0f) SetFieldFloat(record, f[1], time);
        break;
    }
    case DscArg::PhaseAndChance: {
        SetFieldText(record, f[0], line.Word(1));
        const float chance = DscNumber(line.Word(2));
        // A written 0 cannot be told from a word that is not a number, as both read as 0, so both
        // end as 0.25. A value such as 0.6 is stored as it stands.
        SetFieldFloat(record, f[1], chance == 0.0f ? kFreeSideChanceDefault : chance);
        break;
    }
    case DscArg::Words:
        // Stops at the first unused slot: `dialogue` has three fields and ignores a fourth word,
        // while `run_to` fills four. The index is tested first so that the slot after the last is
        // not read.
        for (int i = 0; i < 4 && f[i].size; ++i) SetFieldText(record, f[i], line.Word(i + 1));
        break;
    case DscArg::SoundAndRadius: {
        SetFieldText(record, f[0], line.Word(1));
        const float radius = DscNumber(line.Word(2));
        // The limit itself is kept: 1.5 becomes 10240, as does a negative number or a word that is
        // not a number, while 2 and 300 stay as written.
        SetFieldFloat(record, f[1], radius < kSmallSoundRadius ? kDefaultSoundRadius : radius);
        break;
    }
    case DscArg::Laser:
        SetFieldText(record, f[0], line.Rest());
        // `laser` and `laser_green` differ just in this constant and fill the same two fields, so
        // the later line in a description decides both the socket and the colour.
        std::memcpy(FieldAt(record, f[1]), &k.value, sizeof k.value);
        break;
    case DscArg::NameAndFactor:
        // One reserved row indexes both tables, which keeps a name and its factor together. Only
        // the names table is tested for room, so the factors table must have at least as many
        // rows.
        if (const int row = TakeTableRow(record, f[0], f[2]); row >= 0) {
            SetFieldText(record, TableRow(f[0], row), line.Word(1));
            SetFieldFloat(record, TableRow(f[1], row), DscNumber(line.Word(2)));
        }
        break;
    case DscArg::ThresholdAndRest:
        // Here the texts in the second slot are tested for room and the numbers in the first
        // follow with the same index, so the two tables must stay equally long.
        if (const int row = TakeTableRow(record, f[1], f[2]); row >= 0) {
            SetFieldFloat(record, TableRow(f[0], row), DscNumber(line.Word(1)));
            SetFieldText(record, TableRow(f[1], row), line.AfterFirstWord());
        }
        break;
    }
}

// Returns the first row of kKeywords that IsKeyword accepts, so the table order decides should two
// rows ever match one line. The result points into the constant table and is null for a line that
// starts with no known keyword, such as an empty one.
const DscKeyword* FindDscKeyword(const char* line) {
    for (const DscKeyword& k : kKeywords)
        if (IsKeyword(line, k.name)) return &k;
    return nullptr;
}

// A `faza` line: a new phase, or the phase opened last when the name exists already.
strFaza* OpenFaza(CPostacMgr& mgr, strPostacDsc* description, const char* name) {
    // The shortened name serves both for the search and as the stored name, so the two agree even
    // when the name in the file is too long. That case is reported, and loading goes on.
    char cut[MAX_POSTAC_NAME];
    if (!CopyStr(cut, sizeof cut, name)) {
        Console.Trace("  - zbyt dluga nazwa fazy!");
        Console.Print2(name, " - zbyt dluga nazwa fazy!");
    }
    if (mgr.FindFaza(description, cut)) return description->pFazy;
    strFaza* faza = mgr.AddFaza(description);
    // Without memory the parser gets a null phase and passes over phase keywords until the next
    // `faza` or `postac` line.
    if (!faza) return nullptr;
    CopyStr(faza->szName, sizeof faza->szName, cut);
    // Set before the parser reads the phase's own keywords, which may then replace it.
    faza->fPostrzalTime = kPostrzalTimeDefault;
    return faza;
}

} // namespace

void CPostacMgr::LoadDescriptions() {
    NoteCall("CPostacMgr::LoadDescriptions");
    ParseDescriptionFile("scripts\\postacie.txt");
    // This description has just the two built-in phases and the defaults of AllocDescription. It
    // is left out when no slot is free.
    if (strPostacDsc* fake = AllocDescription()) {
        CopyStr(fake->szName, sizeof fake->szName, "_fake_hero");
        fake->fOdlegloscKontaktu = 0.0f;
    }
    for (const qvplat::DirEntry& entry : qvplat::ListDirectory("scripts\\postacie\\*.txt")) {
        // Passes over subfolders and names that begin with a dot.
        if (entry.isDirectory || entry.name.empty() || entry.name[0] == '.') continue;
        char path[MAX_PATH];
        // The folder is put in front again, as the entry's name is used without it. A path too
        // long for the buffer is cut and still terminated.
        std::snprintf(path, sizeof path, "%s\\%s", "scripts\\postacie", entry.name.c_str());
        ParseDescriptionFile(path);
    }
}

// Reads one file line by line with two pieces of state: the current description and the current
// phase. `postac` replaces both, `faza` replaces the phase, and the other keywords write into
// whichever of the two their owner names. Both start empty for each file, so a file cannot
// continue a description begun in another.
void CPostacMgr::ParseDescriptionFile(const char* path) {
    FILE* file = qvplat::FileOpen(path, "rt");
    // A missing file is not an error: it adds no descriptions.
    if (!file) return;
    strPostacDsc* dsc = nullptr; // the description opened last; null before it or when none was free
    strFaza* faza = nullptr;     // the phase that phase keywords fill
    char text[kDscLineChars + 1];
    while (ReadLine(file, text, kDscLineChars)) {
        // Done before the split because the argument forms that take the rest of the line run to
        // its end and would keep trailing blanks in names.
        TrimRight(text);
        const DscKeyword* k = FindDscKeyword(text);
        // Unknown lines are passed over without a message, so a misspelt keyword has no effect.
        if (!k) continue;
        const DscLine line(text);
        if (k->arg == DscArg::OpenDescription) {
            // When the slots are used up this becomes null, and the lines up to the next `postac`
            // are dropped instead of changing the description before it.
            dsc = AllocDescription();
            if (!dsc) continue;
            CopyStr(dsc->szName, sizeof dsc->szName, line.Rest());
            dsc->fOdlegloscKontaktu = kContactDistanceDefault;
            // The head of the list is the built-in "_control_" phase, so phase keywords placed
            // before the first `faza` line go into it.
            faza = dsc->pFazy;
        } else if (!dsc) {
            // This test has to come before the phase branches: after a failed `postac` the
            // variable faza may still point into the previous description.
            continue;
        } else if (k->arg == DscArg::OpenPhase) {
            faza = OpenFaza(*this, dsc, line.Rest());
        } else if (k->owner == DscOwner::Description) {
            // Description keywords are accepted after a `faza` line too, and the current phase
            // stays as it was.
            ApplyDscKeyword(*k, dsc, line);
        } else if (faza) {
            ApplyDscKeyword(*k, faza, line);
        }
    }
    std::fclose(file);
}

// Takes the first free slot, resets it and gives it the two built-in phases. The phases may be
// missing if memory runs out, yet the slot is still returned. Null means that no slot is free.
strPostacDsc* CPostacMgr::AllocDescription() {
    for (strPostacDsc& dsc : m_Dsc) {
        if (dsc.bUsed) continue;
        Debug.AddAllocation("strPostacDsc");
        // Must come before bUsed is set, as it resets the whole slot, the name and the phase
        // pointer included. The old phases must be gone by then; FreeDescriptions deletes them
        // before it marks a slot as free.
        dsc = strPostacDsc{};
        dsc.bUsed = 1;
        // These defaults differ from an empty record and are set here so that `_fake_hero` gets
        // them as well as the descriptions from files.
        dsc.bBurst = 1;
        dsc.fHeadShotMultiplier = 10.0f;
        // Built-in phases: "_control_" ends up at the head of the list.
        if (strFaza* stick = AddFaza(&dsc)) CopyStr(stick->szName, sizeof stick->szName, "_Stick");
        // The built-in phases take indexes 0 and 1, so the first phase from a file gets index 2.
        if (strFaza* control = AddFaza(&dsc)) CopyStr(control->szName, sizeof control->szName, "_control_");
        return &dsc;
    }
    return nullptr;
}

// Compares names without regard to case and looks at used slots alone, because a freed slot keeps
// its old name until it is taken again. The pointer leads into m_Dsc, and the slot can be reused
// after FreeDescriptions. A null name finds nothing.
strPostacDsc* CPostacMgr::FindDescription(const char* name) {
    if (!name) return nullptr;
    for (strPostacDsc& dsc : m_Dsc)
        if (dsc.bUsed && StrCmpI(dsc.szName, name) == 0) return &dsc;
    return nullptr;
}

// Creates a phase and puts it at the head of the description's list, which owns it until
// FreeDescriptions. The name is left for the caller to fill in.
strFaza* CPostacMgr::AddFaza(strPostacDsc* description) {
    if (!description) return nullptr;
    // A failed allocation gives null instead of an exception, and the count and the list stay
    // unchanged.
    strFaza* faza = new (std::nothrow) strFaza{};
    if (!faza) return nullptr;
    Debug.AddAllocation("strFaza");
    faza->fModObrotu = kModObrotuDefault;
    // Indexes follow the order of creation while the list runs the other way: after "_Stick",
    // "_control_" and a phase "idle" the list reads idle (2), _control_ (1), _Stick (0). Code that
    // walks the list must not take the position for the index.
    faza->dwIndex = description->dwFazaCount++;
    faza->pNext = description->pFazy;
    // The old head gets its back link before pFazy moves on to the new phase; afterwards the old
    // head could be reached just through pNext.
    if (description->pFazy) description->pFazy->pPrev = faza;
    description->pFazy = faza;
    return faza;
}

// Walks from the newest phase to the oldest, ignoring case, so the built-in names can be found as
// well. Returns null for a null argument or an unknown name.
strFaza* CPostacMgr::FindFaza(strPostacDsc* description, const char* name) {
    if (!description || !name) return nullptr;
    for (strFaza* faza = description->pFazy; faza; faza = faza->pNext)
        if (StrCmpI(faza->szName, name) == 0) return faza;
    return nullptr;
}

// Deletes the phases of each used slot and opens the slot for reuse. Pointers to phases held
// elsewhere are dangling after this. A second call finds no used slots and does nothing.
void CPostacMgr::FreeDescriptions() {
    NoteCall("CPostacMgr::FreeDescriptions");
    for (strPostacDsc& dsc : m_Dsc) {
        if (!dsc.bUsed) continue;
        for (strFaza* faza = dsc.pFazy; faza;) {
            // Read before the delete, as the phase that holds the link is gone afterwards.
            strFaza* next = faza->pNext;
            delete faza;
            Debug.RemoveAllocation("strFaza");
            faza = next;
        }
        // Cleared so that a freed slot does not keep a pointer to deleted phases.
        dsc.pFazy = nullptr;
        dsc.bUsed = 0;
        // Balances the AddAllocation made in AllocDescription, as the phase counter above balances
        // the one in AddFaza.
        Debug.RemoveAllocation("strPostacDsc");
    }
}

// --- Hats ---

void CPostacMgr::ClearHats() {
    // Resets the hat counts inside the entries too; LoadHats continues from those counts and would
    // otherwise append to old lists.
    for (strHatModel& hat : m_Hats) hat = strHatModel{};
    m_dwHatCount = 0;
}

// Rebuilds the table from its file, in which a `model` line opens an entry and the `socket` and
// `hat` lines after it fill that entry. Each value is a single word. The table is cleared first,
// so a missing file leaves no entries and ApplyHat then puts on no hats.
void CPostacMgr::LoadHats() {
    ClearHats();
    FILE* file = qvplat::FileOpen("scripts\\character_hats.txt", "rt");
    if (!file) return;
    strHatModel* entry = nullptr; // null before the first "model" and after one beyond the table
    char text[kDscLineChars + 1];
    while (ReadLine(file, text, kDscLineChars)) {
        if (IsKeyword(text, "model")) {
            // Reserves the next entry. Beyond the table the pointer becomes null, so the `socket`
            // and `hat` lines of the surplus model do not end up in the last entry that fitted.
            entry = m_dwHatCount < MAX_HAT_MODELS ? &m_Hats[m_dwHatCount++] : nullptr;
            if (entry) CopyStr(entry->szModel, sizeof entry->szModel, GetWord(text, 1));
        } else if (entry && IsKeyword(text, "socket")) {
            CopyStr(entry->szSocket, sizeof entry->szSocket, GetWord(text, 1));
        } else if (entry && IsKeyword(text, "hat") && entry->dwHatCount < MAX_HATS) {
            // The count is also the index of the next free row; the test against MAX_HATS in the
            // condition keeps it inside the table, and further hats are ignored.
            char* hat = entry->szHats[entry->dwHatCount++];
            CopyStr(hat, sizeof entry->szHats[0], GetWord(text, 1));
        }
    }
    std::fclose(file);
}

// Gives a character a random hat from the entry of its body model, or leaves it as it is. Safe to
// repeat on a character that has one, as an occupied pSocketObject ends the call.
void CPostacMgr::ApplyHat(strPostac* character) {
    if (!character || character->pSocketObject || !character->pModel) return;
    // One remainder in five means no hat: a random value of 10 gives 0 and stops, 7 gives 2 and
    // goes on. The random number is drawn before bNoHat is looked at, so swapping the tests would
    // change the sequence of numbers later calls receive.
    if (qvplat::Rand() % 5 == 0 || character->bNoHat) return;
    const strHatModel* entry = HatEntryFor(character->pModel->szFileName);
    if (!entry) return;
    // An entry with no `hat` line must stop here, since the choice below takes a remainder by the
    // count and would divide by zero.
    if (entry->dwHatCount == 0) {
        Console.Print2(entry->szModel, " no czapka entry found");
        return;
    }
    // The remainder picks a row from 0 to count - 1: with 3 hats a random value of 7 chooses row
    // 1. Listing the same hat twice makes it more likely.
    PutOnHat(character, *entry, entry->szHats[qvplat::Rand() % int(entry->dwHatCount)]);
}

// Matches the body's file name as a whole, ignoring case. If a model is listed twice the first
// entry wins, and the hats of the second are not used. The pointer leads into m_Hats, whose
// content changes with ClearHats and LoadHats.
const strHatModel* CPostacMgr::HatEntryFor(const char* bodyFile) const {
    for (DWORD i = 0; i < m_dwHatCount; ++i)
        if (StrCmpI(m_Hats[i].szModel, bodyFile) == 0) return &m_Hats[i];
    return nullptr;
}

void CPostacMgr::PutOnHat(strPostac* character, const strHatModel& entry, const char* hat) {
    // The setting is read at the moment the hat is created.
    const DWORD flag2 = g_Settings.DrawAnimatedShadows ? kHatFlag2 : kHatFlag2NoShadows;
    // The mesh object is kept in pSocketObject, the same field ApplyHat tests, so a hat that was
    // created blocks a second one.
    character->pSocketObject = Engine.AddMeshObject(OT_MESH, hat, kHatFlags, flag2, nullptr, nullptr);
    // The socket name is copied, so the character does not depend on the hat table after this.
    CopyStr(character->szSocketObjectSocket, sizeof character->szSocketObjectSocket, entry.szSocket);
}
