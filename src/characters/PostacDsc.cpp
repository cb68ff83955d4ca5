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
#include "engine/Engine.h"
#include "platform/win/paths.h"
#include "platform/win/random.h"

namespace {

constexpr int kDscLineChars = 256;
constexpr float kModObrotuDefault = 1.0f;
constexpr float kPostrzalTimeDefault = 0.25f;
constexpr float kFreeSideChanceDefault = 0.25f;
constexpr float kContactDistanceDefault = 640.0f;
constexpr float kSmallSoundRadius = 2.0f;     // a `sound` radius below it ...
constexpr float kDefaultSoundRadius = 10240.0f; // ... becomes this
constexpr float kPi = 3.14159265358979323846f;
constexpr DWORD kHatFlags = 129;
constexpr DWORD kHatFlag2 = 0x20011000;
constexpr DWORD kHatFlag2NoShadows = 0x38011000;

// Where a keyword's value goes: a byte offset into the description or phase record,
// the field's size and, for a table of values, its number of rows.
struct Field {
    std::size_t offset = 0;
    std::size_t size = 0;
    std::size_t rows = 0;
};

template <typename T> constexpr std::size_t RowsOf() {
    if constexpr (std::is_array_v<T> && !std::is_same_v<std::remove_extent_t<T>, char>)
        return std::extent_v<T>;
    else
        return 1;
}

#define QV_FIELD(Record, member)                                                                                \
    Field {                                                                                                     \
        offsetof(Record, member), sizeof(std::declval<Record&>().member),                                       \
            RowsOf<std::remove_reference_t<decltype(std::declval<Record&>().member)>>()                        \
    }
#define DSC(member) QV_FIELD(strPostacDsc, member)
#define FAZA(member) QV_FIELD(strFaza, member)

// Which record a keyword fills.
enum class Owner : BYTE { Description, Phase };

// How a keyword's argument is read ("rest" is the line after the keyword, "wN" its
// N-th word) and where it goes.
enum class Arg : BYTE {
    OpenDescription, // rest: the name of a new description
    OpenPhase,       // rest: the name of a new phase
    Flag,            // field = 1
    Text,            // rest
    TextAndMark,     // rest; a second u8 field = 1
    Word1,           // w1
    Number,          // rest as a decimal number
    Integer,         // rest as an integer
    Degrees,         // rest in degrees, kept in radians
    List,            // rest appended to a table (field) with its count (second); extra rows are ignored
    WordAndRest,     // first word of the rest, then everything after it
    NumberAndRest,   // w1 as a number, then everything after it
    NumberAndWord,   // w1 as a number, w2
    PhaseAndWound,   // w1; a positive w2 sets the number field
    PhaseAndChance,  // w1; w2 as a number, 0 becoming 0.25
    Words,           // w1, w2, ... into the fields in turn
    SoundAndRadius,  // w1; w2 as a number, below 2 becoming 10240
    Laser,           // rest; the colour into a u32 field
    NameAndFactor,   // anim_speed: w1 and w2 appended to two tables with their count
    ThresholdAndRest // health_detect_faza: w1 and the rest after it appended likewise
};

struct Keyword {
    const char* name;
    Owner owner;
    Arg arg;
    Field field[4] = {};
    DWORD value = 0;
};

// Every keyword of the description files: the description keywords first, then the
// phase keywords, each tested in this order.
const Keyword kKeywords[] = {
    {"postac", Owner::Description, Arg::OpenDescription},
    {"anim_speed", Owner::Description, Arg::NameAndFactor,
     {DSC(szAnimSpeedName), DSC(fAnimSpeed), DSC(dwAnimSpeedCount)}},
    {"model", Owner::Description, Arg::List, {DSC(szModel), DSC(dwModelCount)}},
    {"partner", Owner::Description, Arg::Flag, {DSC(bPartner)}},
    {"friend", Owner::Description, Arg::Flag, {DSC(bFriend)}},
    {"weak", Owner::Description, Arg::Flag, {DSC(bWeak)}},
    {"debug_position", Owner::Description, Arg::Flag, {DSC(bDebugPosition)}},
    {"boss1", Owner::Description, Arg::Flag, {DSC(bBoss1)}},
    {"boss2", Owner::Description, Arg::Flag, {DSC(bBoss2)}},
    {"global_ignore_gun", Owner::Description, Arg::Flag, {DSC(bGlobalIgnoreGun)}},
    {"global_on_gracz_dalej_niz", Owner::Description, Arg::NumberAndWord,
     {DSC(fGlobalOnGraczDalejNiz), DSC(szGlobalOnGraczDalejNizFaza)}},
    {"civilian", Owner::Description, Arg::Flag, {DSC(bCivilian)}},
    {"camera", Owner::Description, Arg::Flag, {DSC(bCamera)}},
    {"security", Owner::Description, Arg::Flag, {DSC(bSecurity)}},
    {"blind", Owner::Description, Arg::Flag, {DSC(bBlind)}},
    {"no_hud", Owner::Description, Arg::Flag, {DSC(bNoHud)}},
    {"zbrojny", Owner::Description, Arg::Flag, {DSC(bZbrojny)}},
    {"hero_0", Owner::Description, Arg::Flag, {DSC(bHero0)}},
    {"hero_1", Owner::Description, Arg::Flag, {DSC(bHero1)}},
    {"burst", Owner::Description, Arg::Flag, {DSC(bBurst)}},
    {"silent", Owner::Description, Arg::Flag, {DSC(bSilent)}},
    {"sound_category", Owner::Description, Arg::Integer, {DSC(iSoundCategory)}},
    {"head_shot_multiplier", Owner::Description, Arg::Number, {DSC(fHeadShotMultiplier)}},
    {"anim_on_alarm", Owner::Description, Arg::Text, {DSC(szAnimOnAlarm)}},
    {"nie_rozsuwaj", Owner::Description, Arg::Flag, {DSC(bNieRozsuwaj)}},
    {"nie_zostawiaj_gana", Owner::Description, Arg::Flag, {DSC(bNieZostawiajGana)}},
    {"plama_krwi", Owner::Description, Arg::Flag, {DSC(bPlamaKrwi)}},
    {"weryfikuj_po_sejwie", Owner::Description, Arg::Flag, {DSC(bWeryfikujPoSejwie)}},
    {"global_on_death_activate", Owner::Description, Arg::Text, {DSC(szGlobalOnDeathActivate)}},
    {"global_on_death_destroy", Owner::Description, Arg::Text, {DSC(szGlobalOnDeathDestroy)}},
    {"dead_sound_radius", Owner::Description, Arg::Number, {DSC(fDeadSoundRadius)}},
    {"dead_vis_radius", Owner::Description, Arg::Number, {DSC(fDeadVisRadius)}},
    {"corpse_disappear_time", Owner::Description, Arg::Number, {DSC(fCorpseDisappearTime)}},
    {"force_full_death_physics", Owner::Description, Arg::Flag, {DSC(bForceFullDeathPhysics)}},
    {"graj_dzwiek_smierci", Owner::Description, Arg::Flag, {DSC(bGrajDzwiekSmierci)}},
    {"nie_wyrzucaj_apteczki", Owner::Description, Arg::Flag, {DSC(bNieWyrzucajApteczki)}},
    {"disable_texture_on_death", Owner::Description, Arg::Text, {DSC(szDisableTextureOnDeath)}},
    {"smoke_on_hit", Owner::Description, Arg::Flag, {DSC(bSmokeOnHit)}},
    {"deaf", Owner::Description, Arg::Flag, {DSC(bDeaf)}},
    {"destroy_on_death", Owner::Description, Arg::Flag, {DSC(bDestroyOnDeath)}},
    {"explosion_on_death", Owner::Description, Arg::Flag, {DSC(bExplosionOnDeath)}},
    {"kick_spine_on_death", Owner::Description, Arg::Flag, {DSC(bKickSpineOnDeath)}},
    {"laser", Owner::Description, Arg::Laser, {DSC(szLaserSocket), DSC(dwLaserColor)}, LASER_RED},
    {"laser_green", Owner::Description, Arg::Laser, {DSC(szLaserSocket), DSC(dwLaserColor)}, LASER_GREEN},
    {"socket_breath", Owner::Description, Arg::Text, {DSC(szSocketBreath)}},
    {"socket_eyes", Owner::Description, Arg::Text, {DSC(szSocketEyes)}},
    {"socket_papieros", Owner::Description, Arg::Text, {DSC(szSocketPapieros)}},
    {"socket_weapon", Owner::Description, Arg::Text, {DSC(szSocketWeapon)}},
    {"socket_blik", Owner::Description, Arg::Text, {DSC(szSocketBlik)}},
    {"default_faza", Owner::Description, Arg::Text, {DSC(szDefaultFaza)}},
    {"health_detect_faza", Owner::Description, Arg::ThresholdAndRest,
     {DSC(fHealthDetect), DSC(szHealthDetectFaza), DSC(dwHealthDetectCount)}},
    {"smierc_gracza", Owner::Description, Arg::Text, {DSC(szSmiercGracza)}},
    {"win", Owner::Description, Arg::Text, {DSC(szSmiercGracza)}},
    {"weapon", Owner::Description, Arg::Text, {DSC(szWeapon)}},
    {"HP", Owner::Description, Arg::Number, {DSC(fHP)}},
    {"odleglosc_kontaktu", Owner::Description, Arg::Number, {DSC(fOdlegloscKontaktu)}},
    {"kat_kontaktu", Owner::Description, Arg::Degrees, {DSC(fKatKontaktu)}},
    {"nie_patrz_na_gracza", Owner::Description, Arg::Flag, {DSC(bNiePatrzNaGracza)}},
    {"nie_krwaw", Owner::Description, Arg::Flag, {DSC(bNieKrwaw)}},
    {"nie_wspinaj", Owner::Description, Arg::Flag, {DSC(bNieWspinaj)}},

    {"faza", Owner::Phase, Arg::OpenPhase},
    {"fast", Owner::Phase, Arg::Flag, {FAZA(bFast)}},
    {"not_solid", Owner::Phase, Arg::Flag, {FAZA(bNotSolid)}},
    {"civilian_off", Owner::Phase, Arg::Flag, {FAZA(bCivilianOff)}},
    {"preserve_sound", Owner::Phase, Arg::Flag, {FAZA(bPreserveSound)}},
    {"ignore_glowa_gada", Owner::Phase, Arg::Flag, {FAZA(bIgnoreGlowaGada)}},
    {"dont_alert", Owner::Phase, Arg::Flag, {FAZA(bDontAlert)}},
    {"Ziz_captured", Owner::Phase, Arg::Flag, {FAZA(bZizCaptured)}},
    {"hide_weapon", Owner::Phase, Arg::Flag, {FAZA(bHideWeapon)}},
    {"wylacz_postrzal", Owner::Phase, Arg::Flag, {FAZA(bWylaczPostrzal)}},
    {"boss2_nastepna_faza", Owner::Phase, Arg::Flag, {FAZA(bBoss2NastepnaFaza)}},
    {"boss2_atak", Owner::Phase, Arg::Flag, {FAZA(bBoss2Atak)}},
    {"fixed_rotation", Owner::Phase, Arg::Flag, {FAZA(bFixedRotation)}},
    {"red_alert", Owner::Phase, Arg::Flag, {FAZA(bRedAlert)}},
    {"yellow_alert", Owner::Phase, Arg::Flag, {FAZA(bYellowAlert)}},
    {"vel", Owner::Phase, Arg::Number, {FAZA(fVel)}},
    {"faza_estimate", Owner::Phase, Arg::Flag, {FAZA(bFazaEstimate)}},
    {"bot", Owner::Phase, Arg::Flag, {FAZA(bBot)}},
    {"boss1_teleport", Owner::Phase, Arg::Flag, {FAZA(bBoss1Teleport)}},
    {"boss1_kula", Owner::Phase, Arg::Flag, {FAZA(bBoss1Kula)}},
    {"boss1_blink", Owner::Phase, Arg::Flag, {FAZA(bBoss1Blink)}},
    {"ignore_partner", Owner::Phase, Arg::Flag, {FAZA(bIgnorePartner)}},
    {"ignore_player", Owner::Phase, Arg::Flag, {FAZA(bIgnorePlayer)}},
    {"enemies_ignore_me", Owner::Phase, Arg::Flag, {FAZA(bEnemiesIgnoreMe)}},
    {"no_interpolation", Owner::Phase, Arg::Flag, {FAZA(bNoInterpolation)}},
    {"reset_sciezki", Owner::Phase, Arg::Flag, {FAZA(bResetSciezki)}},
    {"dont_lose_weapon", Owner::Phase, Arg::Flag, {FAZA(bDontLoseWeapon)}},
    {"alarm", Owner::Phase, Arg::Flag, {FAZA(bAlarm)}},
    {"ignore_gun", Owner::Phase, Arg::Flag, {FAZA(bIgnoreGun)}},
    {"disable_texture", Owner::Phase, Arg::Text, {FAZA(szDisableTexture)}},
    {"FX", Owner::Phase, Arg::WordAndRest, {FAZA(szFX), FAZA(szFXSocket)}},
    {"shut_up", Owner::Phase, Arg::Flag, {FAZA(bShutUp)}},
    {"notice_player", Owner::Phase, Arg::Flag, {FAZA(bNoticePlayer)}},
    {"partner_death_ignored", Owner::Phase, Arg::Flag, {FAZA(bPartnerDeathIgnored)}},
    {"set", Owner::Phase, Arg::Text, {FAZA(szSet)}},
    {"unset", Owner::Phase, Arg::Text, {FAZA(szUnset)}},
    {"action", Owner::Phase, Arg::Text, {FAZA(szAction)}},
    {"czas_trwania", Owner::Phase, Arg::Number, {FAZA(fCzasTrwania)}},
    {"jedzie_na", Owner::Phase, Arg::WordAndRest, {FAZA(szJedzieNa), FAZA(szJedzieNaSocket)}},
    {"on_brak_jedzie", Owner::Phase, Arg::Text, {FAZA(szOnBrakJedzie)}},
    {"go_to_socket", Owner::Phase, Arg::Text, {FAZA(szGoToSocket)}},
    {"go_to_center", Owner::Phase, Arg::Flag, {FAZA(bGoToCenter)}},
    {"on_death_activate", Owner::Phase, Arg::Text, {FAZA(szOnDeathActivate)}},
    {"on_death_destroy", Owner::Phase, Arg::Text, {FAZA(szOnDeathDestroy)}},
    {"self_delete", Owner::Phase, Arg::Flag, {FAZA(bSelfDelete)}},
    {"attach", Owner::Phase, Arg::WordAndRest, {FAZA(szAttachSocket), FAZA(szAttach)}},
    {"setfaza0", Owner::Phase, Arg::WordAndRest, {FAZA(szSetFaza0), FAZA(szSetFaza0Postac)}},
    {"setfaza1", Owner::Phase, Arg::WordAndRest, {FAZA(szSetFaza1), FAZA(szSetFaza1Postac)}},
    {"security_return", Owner::Phase, Arg::Flag, {FAZA(bSecurityReturn)}},
    {"security_return_stoi", Owner::Phase, Arg::Flag, {FAZA(bSecurityReturnStoi)}},
    {"game_over_ziz_killed", Owner::Phase, Arg::Flag, {FAZA(bGameOverZizKilled)}},
    {"game_over_civilian_killed", Owner::Phase, Arg::Flag, {FAZA(bGameOverCivilianKilled)}},
    {"static", Owner::Phase, Arg::Flag, {FAZA(bStatic)}},
    {"ghost", Owner::Phase, Arg::Flag, {FAZA(bGhost)}},
    {"force_display", Owner::Phase, Arg::Flag, {FAZA(bForceDisplay)}},
    {"no_shadow", Owner::Phase, Arg::Flag, {FAZA(bNoShadow)}},
    {"na_pewno_ta_animacja", Owner::Phase, Arg::Flag, {FAZA(bNaPewnoTaAnimacja)}},
    {"print", Owner::Phase, Arg::Text, {FAZA(szPrint)}},
    {"dialogue", Owner::Phase, Arg::Words, {FAZA(szDialogue), FAZA(szDialogueActor1), FAZA(szDialogueActor2)}},
    {"hero_dialogue", Owner::Phase, Arg::Text, {FAZA(szHeroDialogue)}},
    {"stop_dialogue", Owner::Phase, Arg::Flag, {FAZA(bStopDialogue)}},
    {"zabij", Owner::Phase, Arg::Flag, {FAZA(bZabij)}},
    {"immortal", Owner::Phase, Arg::Flag, {FAZA(bImmortal)}},
    {"nie_przerywaj", Owner::Phase, Arg::Flag, {FAZA(bNiePrzerywaj)}},
    {"nie_sprawdzaj_przejechania", Owner::Phase, Arg::Flag, {FAZA(bNieSprawdzajPrzejechania)}},
    {"strzal_slepy", Owner::Phase, Arg::Flag, {FAZA(bStrzalSlepy)}},
    {"gun_do_gracza", Owner::Phase, Arg::Flag, {FAZA(bGunDoGracza)}},
    {"gryzie", Owner::Phase, Arg::Flag, {FAZA(bGryzie)}},
    {"odepchnij_gracza", Owner::Phase, Arg::Flag, {FAZA(bOdepchnijGracza)}},
    {"loop", Owner::Phase, Arg::Flag, {FAZA(bLoop)}},
    {"animacja", Owner::Phase, Arg::List, {FAZA(szAnimacja), FAZA(dwAnimacjaCount)}},
    {"anim_on_death", Owner::Phase, Arg::Text, {FAZA(szAnimOnDeath)}},
    {"animacja_dn", Owner::Phase, Arg::Text, {FAZA(szAnimacjaDn)}},
    {"animacja_up", Owner::Phase, Arg::Text, {FAZA(szAnimacjaUp)}},
    {"animacja_face", Owner::Phase, Arg::Text, {FAZA(szAnimacjaFace)}},
    {"bezier", Owner::Phase, Arg::Text, {FAZA(szBezier)}},
    {"bezier_flight", Owner::Phase, Arg::Flag, {FAZA(bBezierFlight)}},
    {"bezier_once", Owner::Phase, Arg::TextAndMark, {FAZA(szBezier), FAZA(bBezierOnce)}},
    {"bezier_continue", Owner::Phase, Arg::Flag, {FAZA(bBezierContinue)}},
    {"show_weapon", Owner::Phase, Arg::Flag, {FAZA(bShowWeapon)}},
    {"obrot_do_gracza", Owner::Phase, Arg::Flag, {FAZA(bObrotDoGracza)}},
    {"obrot_do_mesha", Owner::Phase, Arg::Text, {FAZA(szObrotDoMesha)}},
    {"obrot_do_postaci", Owner::Phase, Arg::Text, {FAZA(szObrotDoPostaci)}},
    {"rownaj_do_podloza", Owner::Phase, Arg::Flag, {FAZA(bRownajDoPodloza)}},
    {"poziomy_skret_do_gracza", Owner::Phase, Arg::Flag, {FAZA(bPoziomySkretDoGracza)}},
    {"pionowy_skret_do_gracza", Owner::Phase, Arg::Flag, {FAZA(bPionowySkretDoGracza)}},
    {"obrot", Owner::Phase, Arg::Number, {FAZA(fObrot)}},
    {"mod_obrotu", Owner::Phase, Arg::Number, {FAZA(fModObrotu)}},
    {"strzal_raz", Owner::Phase, Arg::Flag, {FAZA(bStrzalRaz)}},
    {"strzal_raz_mesh", Owner::Phase, Arg::Word1, {FAZA(szStrzalMesh)}},
    {"force_shot", Owner::Phase, Arg::Flag, {FAZA(bWymusStrzal)}},
    {"wymus_strzal", Owner::Phase, Arg::Flag, {FAZA(bWymusStrzal)}},
    {"patrol", Owner::Phase, Arg::Flag, {FAZA(bPatrol)}},
    {"explode", Owner::Phase, Arg::Flag, {FAZA(bExplode)}},
    {"moze_strzelac_w_wezle", Owner::Phase, Arg::Flag, {FAZA(bMozeStrzelacWWezle)}},
    {"obrot_pion_do_gracza", Owner::Phase, Arg::Text, {FAZA(szObrotPionDoGracza)}},
    {"rakieta", Owner::Phase, Arg::WordAndRest, {FAZA(szRakietaSocket), FAZA(szRakieta)}},
    {"postrzal", Owner::Phase, Arg::Flag, {FAZA(bPostrzal)}},
    {"do_gracza", Owner::Phase, Arg::Number, {FAZA(fDoGracza)}},
    {"on_gracz_blizej_niz", Owner::Phase, Arg::NumberAndRest, {FAZA(fOnGraczBlizejNiz), FAZA(szOnGraczBlizejNiz)}},
    {"on_postrzal0", Owner::Phase, Arg::PhaseAndWound, {FAZA(szOnPostrzal[0]), FAZA(fPostrzalTime)}},
    {"on_postrzal1", Owner::Phase, Arg::PhaseAndWound, {FAZA(szOnPostrzal[1]), FAZA(fPostrzalTime)}},
    {"on_postrzal2", Owner::Phase, Arg::PhaseAndWound, {FAZA(szOnPostrzal[2]), FAZA(fPostrzalTime)}},
    {"on_postrzal3", Owner::Phase, Arg::PhaseAndWound, {FAZA(szOnPostrzal[3]), FAZA(fPostrzalTime)}},
    {"on_postrzal4", Owner::Phase, Arg::PhaseAndWound, {FAZA(szOnPostrzal[4]), FAZA(fPostrzalTime)}},
    {"on_postrzal5", Owner::Phase, Arg::PhaseAndWound, {FAZA(szOnPostrzal[5]), FAZA(fPostrzalTime)}},
    {"on_any_hit", Owner::Phase, Arg::Text, {FAZA(szOnAnyHit)}},
    {"on_kontakt", Owner::Phase, Arg::List, {FAZA(OnKontakt.szFaza), FAZA(OnKontakt.dwCount)}},
    {"on_shooting", Owner::Phase, Arg::List, {FAZA(OnShooting.szFaza), FAZA(OnShooting.dwCount)}},
    {"run_to", Owner::Phase, Arg::Words,
     {FAZA(szRunToTarget), FAZA(szRunToBezier), FAZA(szRunToAnim), FAZA(szRunToFaza)}},
    {"on_free_left", Owner::Phase, Arg::PhaseAndChance, {FAZA(szOnFreeLeft), FAZA(fOnFreeLeft)}},
    {"on_free_right", Owner::Phase, Arg::PhaseAndChance, {FAZA(szOnFreeRight), FAZA(fOnFreeRight)}},
    {"on_koniec_bezier", Owner::Phase, Arg::Text, {FAZA(szOnKoniecBezier)}},
    {"on_koniec_widzi", Owner::Phase, Arg::List, {FAZA(OnKoniecWidzi.szFaza), FAZA(OnKoniecWidzi.dwCount)}},
    {"on_koniec", Owner::Phase, Arg::List, {FAZA(OnKoniec.szFaza), FAZA(OnKoniec.dwCount)}},
    {"on_closer_widzi", Owner::Phase, Arg::List, {FAZA(OnCloserWidzi.szFaza), FAZA(OnCloserWidzi.dwCount)}},
    {"on_closer", Owner::Phase, Arg::List, {FAZA(OnCloser.szFaza), FAZA(OnCloser.dwCount)}},
    {"on_camera_closer", Owner::Phase, Arg::List, {FAZA(OnCameraCloser.szFaza), FAZA(OnCameraCloser.dwCount)}},
    {"estimate_do_postaci", Owner::Phase, Arg::Text, {FAZA(szEstimateDoPostaci)}},
    {"estimate_do_mesha", Owner::Phase, Arg::Text, {FAZA(szEstimateDoMesha)}},
    {"estimate_do_sticka", Owner::Phase, Arg::Text, {FAZA(szEstimateDoSticka)}},
    {"estimate_dokladnie_do_mesha", Owner::Phase, Arg::TextAndMark,
     {FAZA(szEstimateDoMesha), FAZA(bEstimateDokladnieDoMesha)}},
    {"estimate_przod", Owner::Phase, Arg::Number, {FAZA(fEstimatePrzod)}},
    {"estimate_do_gracza", Owner::Phase, Arg::Flag, {FAZA(bEstimateDoGracza)}},
    {"estimate_kryjowka", Owner::Phase, Arg::Flag, {FAZA(bEstimateKryjowka)}},
    {"estimate_od_gracza", Owner::Phase, Arg::Flag, {FAZA(bEstimateOdGracza)}},
    {"estimate_do_strzalu", Owner::Phase, Arg::Flag, {FAZA(bEstimateDoStrzalu)}},
    {"estimate_kluczy", Owner::Phase, Arg::Flag, {FAZA(bEstimateKluczy)}},
    {"estimate_bok", Owner::Phase, Arg::Flag, {FAZA(bEstimateBok)}},
    {"estimate_right", Owner::Phase, Arg::Flag, {FAZA(bEstimateRight)}},
    {"estimate_left", Owner::Phase, Arg::Flag, {FAZA(bEstimateLeft)}},
    {"on_reload", Owner::Phase, Arg::Text, {FAZA(szOnReload)}},
    {"force_speed", Owner::Phase, Arg::Number, {FAZA(fForceSpeed)}},
    {"strzal", Owner::Phase, Arg::NumberAndRest, {FAZA(fStrzal), FAZA(szStrzal)}},
    {"strzal_mesh", Owner::Phase, Arg::NumberAndRest, {FAZA(fStrzal), FAZA(szStrzalMesh)}},
    {"mod_y", Owner::Phase, Arg::Number, {FAZA(fModY)}},
    {"mod_kier", Owner::Phase, Arg::Number, {FAZA(fModKier)}},
    {"mod_rot", Owner::Phase, Arg::Number, {FAZA(fModRot)}},
    {"glos_buta0", Owner::Phase, Arg::Text, {FAZA(szGlosButa0)}},
    {"glos_buta1", Owner::Phase, Arg::Text, {FAZA(szGlosButa1)}},
    {"odstep_glosow_buta", Owner::Phase, Arg::Number, {FAZA(fOdstepGlosowButa)}},
    {"zasieg_glosow_buta", Owner::Phase, Arg::Number, {FAZA(fZasiegGlosowButa)}},
    {"sound", Owner::Phase, Arg::SoundAndRadius, {FAZA(szSound), FAZA(fSoundRadius)}},
    {"sound_2D", Owner::Phase, Arg::Text, {FAZA(szSound2D)}},
    {"say", Owner::Phase, Arg::Text, {FAZA(szSay)}},
    {"say_s", Owner::Phase, Arg::TextAndMark, {FAZA(szSay), FAZA(bSayS)}},
    {"subtitle0", Owner::Phase, Arg::Text, {FAZA(szSubtitle0)}},
    {"subtitle1", Owner::Phase, Arg::Text, {FAZA(szSubtitle1)}},
};

#undef FAZA
#undef DSC
#undef QV_FIELD

// One line split into its keyword's argument forms. The texts are copies: the line
// helpers return shared buffers.
class DscLine {
public:
    explicit DscLine(const char* line) {
        CopyStr(rest_, sizeof rest_, GetParam(line));
        CopyStr(afterFirst_, sizeof afterFirst_, GetParam(rest_));
        for (int i = 0; i < kWords; ++i) CopyStr(words_[i], sizeof words_[i], GetWord(line, i + 1));
    }
    const char* Rest() const { return rest_; }
    // Everything after the first word of the rest.
    const char* AfterFirstWord() const { return afterFirst_; }
    // Word n of the line, 1 being the first after the keyword.
    const char* Word(int n) const { return n >= 1 && n <= kWords ? words_[n - 1] : ""; }

private:
    static constexpr int kWords = 4;
    char rest_[kDscLineChars + 1];
    char afterFirst_[kDscLineChars + 1];
    char words_[kWords][kDscLineChars + 1];
};

char* At(void* record, const Field& field) {
    return static_cast<char*>(record) + field.offset;
}
void SetText(void* record, const Field& field, const char* text) {
    CopyStr(At(record, field), field.size, text);
}
void SetFloat(void* record, const Field& field, float value) {
    std::memcpy(At(record, field), &value, sizeof value);
}
void SetMark(void* record, const Field& field) {
    *reinterpret_cast<BYTE*>(At(record, field)) = 1;
}
float ToFloat(const char* text) {
    return float(std::atof(text));
}

// The next free row of a table with its u32 count; -1 when the table is full.
int TakeRow(void* record, const Field& table, const Field& count) {
    DWORD* used = reinterpret_cast<DWORD*>(At(record, count));
    if (*used >= table.rows) return -1;
    return int((*used)++);
}
Field Row(const Field& table, int row) {
    const std::size_t rowSize = table.size / table.rows;
    return Field{table.offset + std::size_t(row) * rowSize, rowSize, 1};
}

// Stores one keyword's argument; the record is the current description or phase.
void ApplyKeyword(const Keyword& k, void* record, const DscLine& line) {
    const Field* f = k.field;
    switch (k.arg) {
    case Arg::OpenDescription:
    case Arg::OpenPhase:
        break;
    case Arg::Flag:
        SetMark(record, f[0]);
        break;
    case Arg::Text:
        SetText(record, f[0], line.Rest());
        break;
    case Arg::TextAndMark:
        SetText(record, f[0], line.Rest());
        SetMark(record, f[1]);
        break;
    case Arg::Word1:
        SetText(record, f[0], line.Word(1));
        break;
    case Arg::Number:
        SetFloat(record, f[0], ToFloat(line.Rest()));
        break;
    case Arg::Integer: {
        const INT value = std::atoi(line.Rest());
        std::memcpy(At(record, f[0]), &value, sizeof value);
        break;
    }
    case Arg::Degrees:
        SetFloat(record, f[0], ToFloat(line.Rest()) * kPi / 180.0f);
        break;
    case Arg::List:
        if (const int row = TakeRow(record, f[0], f[1]); row >= 0) SetText(record, Row(f[0], row), line.Rest());
        break;
    case Arg::WordAndRest:
        SetText(record, f[0], line.Word(1));
        SetText(record, f[1], line.AfterFirstWord());
        break;
    case Arg::NumberAndRest:
        SetFloat(record, f[0], ToFloat(line.Word(1)));
        SetText(record, f[1], line.AfterFirstWord());
        break;
    case Arg::NumberAndWord:
        SetFloat(record, f[0], ToFloat(line.Word(1)));
        SetText(record, f[1], line.Word(2));
        break;
    case Arg::PhaseAndWound: {
        SetText(record, f[0], line.Word(1));
        const float time = ToFloat(line.Word(2));
        if (time > 0.0f) SetFloat(record, f[1], time);
        break;
    }
    case Arg::PhaseAndChance: {
        SetText(record, f[0], line.Word(1));
        const float chance = ToFloat(line.Word(2));
        SetFloat(record, f[1], chance == 0.0f ? kFreeSideChanceDefault : chance);
        break;
    }
    case Arg::Words:
        for (int i = 0; i < 4 && f[i].size; ++i) SetText(record, f[i], line.Word(i + 1));
        break;
    case Arg::SoundAndRadius: {
        SetText(record, f[0], line.Word(1));
        const float radius = ToFloat(line.Word(2));
        SetFloat(record, f[1], radius < kSmallSoundRadius ? kDefaultSoundRadius : radius);
        break;
    }
    case Arg::Laser:
        SetText(record, f[0], line.Rest());
        std::memcpy(At(record, f[1]), &k.value, sizeof k.value);
        break;
    case Arg::NameAndFactor:
        if (const int row = TakeRow(record, f[0], f[2]); row >= 0) {
            SetText(record, Row(f[0], row), line.Word(1));
            SetFloat(record, Row(f[1], row), ToFloat(line.Word(2)));
        }
        break;
    case Arg::ThresholdAndRest:
        if (const int row = TakeRow(record, f[1], f[2]); row >= 0) {
            SetFloat(record, Row(f[0], row), ToFloat(line.Word(1)));
            SetText(record, Row(f[1], row), line.AfterFirstWord());
        }
        break;
    }
}

const Keyword* FindKeyword(const char* line) {
    for (const Keyword& k : kKeywords)
        if (IsKeyword(line, k.name)) return &k;
    return nullptr;
}

// A `faza` line: a new phase, or the phase opened last when the name exists already.
strFaza* OpenFaza(CPostacMgr& mgr, strPostacDsc* description, const char* name) {
    char cut[MAX_POSTAC_NAME];
    if (!CopyStr(cut, sizeof cut, name)) {
        Console.Trace("  - zbyt dluga nazwa fazy!");
        Console.Print2(name, " - zbyt dluga nazwa fazy!");
    }
    if (mgr.FindFaza(description, cut)) return description->pFazy;
    strFaza* faza = mgr.AddFaza(description);
    if (!faza) return nullptr;
    CopyStr(faza->szName, sizeof faza->szName, cut);
    faza->fPostrzalTime = kPostrzalTimeDefault;
    return faza;
}

} // namespace

void CPostacMgr::LoadDescriptions() {
    NoteStandInCall("CPostacMgr::LoadDescriptions");
    ParseDescriptionFile("scripts\\postacie.txt");
    if (strPostacDsc* fake = AllocDescription()) {
        CopyStr(fake->szName, sizeof fake->szName, "_fake_hero");
        fake->fOdlegloscKontaktu = 0.0f;
    }
    for (const qvplat::DirEntry& entry : qvplat::ListDirectory("scripts\\postacie\\*.txt")) {
        if (entry.isDirectory || entry.name.empty() || entry.name[0] == '.') continue;
        char path[MAX_PATH];
        std::snprintf(path, sizeof path, "%s\\%s", "scripts\\postacie", entry.name.c_str());
        ParseDescriptionFile(path);
    }
}

void CPostacMgr::ParseDescriptionFile(const char* path) {
    FILE* file = qvplat::FileOpen(path, "rt");
    if (!file) return;
    strPostacDsc* dsc = nullptr; // the description opened last; null before it or when none was free
    strFaza* faza = nullptr;     // the phase that phase keywords fill
    char text[kDscLineChars + 1];
    while (ReadLine(file, text, kDscLineChars)) {
        TrimRight(text);
        const Keyword* k = FindKeyword(text);
        if (!k) continue;
        const DscLine line(text);
        if (k->arg == Arg::OpenDescription) {
            dsc = AllocDescription();
            if (!dsc) continue;
            CopyStr(dsc->szName, sizeof dsc->szName, line.Rest());
            dsc->fOdlegloscKontaktu = kContactDistanceDefault;
            faza = dsc->pFazy;
        } else if (!dsc) {
            continue;
        } else if (k->arg == Arg::OpenPhase) {
            faza = OpenFaza(*this, dsc, line.Rest());
        } else if (k->owner == Owner::Description) {
            ApplyKeyword(*k, dsc, line);
        } else if (faza) {
            ApplyKeyword(*k, faza, line);
        }
    }
    std::fclose(file);
}

strPostacDsc* CPostacMgr::AllocDescription() {
    for (strPostacDsc& dsc : m_Dsc) {
        if (dsc.bUsed) continue;
        Debug.AddAllocation("strPostacDsc");
        dsc = strPostacDsc{};
        dsc.bUsed = 1;
        dsc.bBurst = 1;
        dsc.fHeadShotMultiplier = 10.0f;
        // Built-in phases: "_control_" ends up at the head of the list.
        if (strFaza* stick = AddFaza(&dsc)) CopyStr(stick->szName, sizeof stick->szName, "_Stick");
        if (strFaza* control = AddFaza(&dsc)) CopyStr(control->szName, sizeof control->szName, "_control_");
        return &dsc;
    }
    return nullptr;
}

strPostacDsc* CPostacMgr::FindDescription(const char* name) {
    if (!name) return nullptr;
    for (strPostacDsc& dsc : m_Dsc)
        if (dsc.bUsed && StrCmpI(dsc.szName, name) == 0) return &dsc;
    return nullptr;
}

strFaza* CPostacMgr::AddFaza(strPostacDsc* description) {
    if (!description) return nullptr;
    strFaza* faza = new (std::nothrow) strFaza{};
    if (!faza) return nullptr;
    Debug.AddAllocation("strFaza");
    faza->fModObrotu = kModObrotuDefault;
    faza->dwIndex = description->dwFazaCount++;
    faza->pNext = description->pFazy;
    if (description->pFazy) description->pFazy->pPrev = faza;
    description->pFazy = faza;
    return faza;
}

strFaza* CPostacMgr::FindFaza(strPostacDsc* description, const char* name) {
    if (!description || !name) return nullptr;
    for (strFaza* faza = description->pFazy; faza; faza = faza->pNext)
        if (StrCmpI(faza->szName, name) == 0) return faza;
    return nullptr;
}

void CPostacMgr::FreeDescriptions() {
    NoteStandInCall("CPostacMgr::FreeDescriptions");
    for (strPostacDsc& dsc : m_Dsc) {
        if (!dsc.bUsed) continue;
        for (strFaza* faza = dsc.pFazy; faza;) {
            strFaza* next = faza->pNext;
            delete faza;
            Debug.RemoveAllocation("strFaza");
            faza = next;
        }
        dsc.pFazy = nullptr;
        dsc.bUsed = 0;
        Debug.RemoveAllocation("strPostacDsc");
    }
}

// --- Hats ---

void CPostacMgr::ClearHats() {
    for (strHatModel& hat : m_Hats) hat = strHatModel{};
    m_dwHatCount = 0;
}

void CPostacMgr::LoadHats() {
    ClearHats();
    FILE* file = qvplat::FileOpen("scripts\\character_hats.txt", "rt");
    if (!file) return;
    strHatModel* entry = nullptr; // null before the first "model" and after one beyond the table
    char text[kDscLineChars + 1];
    while (ReadLine(file, text, kDscLineChars)) {
        if (IsKeyword(text, "model")) {
            entry = m_dwHatCount < MAX_HAT_MODELS ? &m_Hats[m_dwHatCount++] : nullptr;
            if (entry) CopyStr(entry->szModel, sizeof entry->szModel, GetWord(text, 1));
        } else if (entry && IsKeyword(text, "socket")) {
            CopyStr(entry->szSocket, sizeof entry->szSocket, GetWord(text, 1));
        } else if (entry && IsKeyword(text, "hat") && entry->dwHatCount < MAX_HATS) {
            char* hat = entry->szHats[entry->dwHatCount++];
            CopyStr(hat, sizeof entry->szHats[0], GetWord(text, 1));
        }
    }
    std::fclose(file);
}

void CPostacMgr::ApplyHat(strPostac* character) {
    if (!character || character->pSocketObject || !character->pModel) return;
    if (qvplat::Rand() % 5 == 0 || character->bNoHat) return;
    const strHatModel* entry = nullptr;
    for (DWORD i = 0; i < m_dwHatCount && !entry; ++i)
        if (StrCmpI(m_Hats[i].szModel, character->pModel->szFileName) == 0) entry = &m_Hats[i];
    if (!entry) return;
    if (entry->dwHatCount == 0) {
        Console.Print2(entry->szModel, " no czapka entry found");
        return;
    }
    const char* hat = entry->szHats[qvplat::Rand() % int(entry->dwHatCount)];
    const DWORD flag2 = g_Settings.DrawAnimatedShadows ? kHatFlag2 : kHatFlag2NoShadows;
    character->pSocketObject = Engine.AddMeshObject(OT_MESH, hat, kHatFlags, flag2, nullptr, nullptr);
    CopyStr(character->szSocketObjectSocket, sizeof character->szSocketObjectSocket, entry->szSocket);
}
