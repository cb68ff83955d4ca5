// Hits, pushes and the timed impulses of the ragdoll. Every impulse is a displacement
// of positions only, so under Verlet integration it becomes velocity.
#include <cmath>
#include <span>

#include "app/Helpers.h"
#include "physics/CharacterRagDoll.h"
#include "physics/CharacterRagDollMath.h"

namespace {

using R = ECharacterRagDoll;
using Named = D3DXVECTOR3* ECharacterRagDoll::*;

// The sets hold pointers to members that are themselves pointers, so one constant table serves
// every ragdoll instance. MoveSet turns a name into a particle position only when it runs.
constexpr Named kHeadSet[] = {&R::m_v_glowa1, &R::m_v_glowa2, &R::m_v_glowa3, &R::m_v_glowa4,
                              &R::m_v_glowa5, &R::m_v_glowa6, &R::m_v_glowa7, &R::m_v_glowa8};
constexpr Named kTorsoSet[] = {&R::m_v_P_tulow1, &R::m_v_P_tulow2, &R::m_v_P_tulow3, &R::m_v_P_tulow4,
                               &R::m_v_L_tulow1, &R::m_v_L_tulow2, &R::m_v_L_tulow3, &R::m_v_L_tulow4};
// Four torso points are listed besides the pelvis ones, so a pelvis impulse carries them along.
// While the torso slot is active too, those four receive both displacements.
constexpr Named kPelvisSet[] = {&R::m_v_P_miednica1, &R::m_v_P_miednica4, &R::m_v_L_miednica2, &R::m_v_L_miednica3,
                                &R::m_v_miednica5,   &R::m_v_miednica6,   &R::m_v_P_tulow1,    &R::m_v_P_tulow4,
                                &R::m_v_L_tulow1,    &R::m_v_L_tulow4};
// The four torso points of the same side travel with the arm, so an arm impulse also drags that
// half of the torso.
constexpr Named kArmSetL[] = {
    &R::m_v_L_tulow1,      &R::m_v_L_tulow2,      &R::m_v_L_tulow3,      &R::m_v_L_tulow4,      &R::m_v_L_ramie1,
    &R::m_v_L_ramie2,      &R::m_v_L_ramie3,      &R::m_v_L_ramie4,      &R::m_v_L_ramie5,      &R::m_v_L_ramie6,
    &R::m_v_L_ramie7,      &R::m_v_L_ramie8,      &R::m_v_L_lokiec1,     &R::m_v_L_lokiec2,     &R::m_v_L_lokiec3,
    &R::m_v_L_lokiec4,     &R::m_v_L_lokiec5,     &R::m_v_L_lokiec6,     &R::m_v_L_przedramie5, &R::m_v_L_przedramie6,
    &R::m_v_L_przedramie7, &R::m_v_L_przedramie8};
constexpr Named kArmSetR[] = {
    &R::m_v_P_tulow1,      &R::m_v_P_tulow2,      &R::m_v_P_tulow3,      &R::m_v_P_tulow4,      &R::m_v_P_ramie1,
    &R::m_v_P_ramie2,      &R::m_v_P_ramie3,      &R::m_v_P_ramie4,      &R::m_v_P_ramie5,      &R::m_v_P_ramie6,
    &R::m_v_P_ramie7,      &R::m_v_P_ramie8,      &R::m_v_P_lokiec1,     &R::m_v_P_lokiec2,     &R::m_v_P_lokiec3,
    &R::m_v_P_lokiec4,     &R::m_v_P_lokiec5,     &R::m_v_P_lokiec6,     &R::m_v_P_przedramie5, &R::m_v_P_przedramie6,
    &R::m_v_P_przedramie7, &R::m_v_P_przedramie8};
// Runs from two pelvis points down to lydka1, 2, 7 and 8. The points lydka3 to lydka6 are left out
// and form the ankle set, so a leg impulse does not move them directly.
constexpr Named kLegSetL[] = {&R::m_v_L_miednica2, &R::m_v_L_miednica3, &R::m_v_L_poldupek1, &R::m_v_L_poldupek2,
                              &R::m_v_L_poldupek3, &R::m_v_L_poldupek4, &R::m_v_L_poldupek5, &R::m_v_L_poldupek6,
                              &R::m_v_L_udo1,      &R::m_v_L_udo2,      &R::m_v_L_udo3,      &R::m_v_L_udo4,
                              &R::m_v_L_udo5,      &R::m_v_L_udo6,      &R::m_v_L_udo8,      &R::m_v_L_udo9,
                              &R::m_v_L_kolano1,   &R::m_v_L_kolano2,   &R::m_v_L_kolano3,   &R::m_v_L_kolano4,
                              &R::m_v_L_kolano5,   &R::m_v_L_kolano6,   &R::m_v_L_lydka1,    &R::m_v_L_lydka2,
                              &R::m_v_L_lydka7,    &R::m_v_L_lydka8};
constexpr Named kLegSetR[] = {&R::m_v_P_miednica1, &R::m_v_P_miednica4, &R::m_v_P_poldupek1, &R::m_v_P_poldupek2,
                              &R::m_v_P_poldupek3, &R::m_v_P_poldupek4, &R::m_v_P_poldupek5, &R::m_v_P_poldupek6,
                              &R::m_v_P_udo1,      &R::m_v_P_udo2,      &R::m_v_P_udo3,      &R::m_v_P_udo4,
                              &R::m_v_P_udo5,      &R::m_v_P_udo6,      &R::m_v_P_udo8,      &R::m_v_P_udo9,
                              &R::m_v_P_kolano1,   &R::m_v_P_kolano2,   &R::m_v_P_kolano3,   &R::m_v_P_kolano4,
                              &R::m_v_P_kolano5,   &R::m_v_P_kolano6,   &R::m_v_P_lydka1,    &R::m_v_P_lydka2,
                              &R::m_v_P_lydka7,    &R::m_v_P_lydka8};
// Shares no point with the ankle set, and the two together hold all eight lydka points. Moving
// both by the same vector therefore shifts the calf box without deforming it.
constexpr Named kKneeSetL[] = {&R::m_v_L_udo1,    &R::m_v_L_udo2,    &R::m_v_L_udo3,    &R::m_v_L_udo4,
                               &R::m_v_L_kolano1, &R::m_v_L_kolano2, &R::m_v_L_kolano3, &R::m_v_L_kolano4,
                               &R::m_v_L_kolano5, &R::m_v_L_kolano6, &R::m_v_L_lydka1,  &R::m_v_L_lydka2,
                               &R::m_v_L_lydka7,  &R::m_v_L_lydka8};
constexpr Named kKneeSetR[] = {&R::m_v_P_udo1,    &R::m_v_P_udo2,    &R::m_v_P_udo3,    &R::m_v_P_udo4,
                               &R::m_v_P_kolano1, &R::m_v_P_kolano2, &R::m_v_P_kolano3, &R::m_v_P_kolano4,
                               &R::m_v_P_kolano5, &R::m_v_P_kolano6, &R::m_v_P_lydka1,  &R::m_v_P_lydka2,
                               &R::m_v_P_lydka7,  &R::m_v_P_lydka8};
constexpr Named kAnkleSetL[] = {&R::m_v_L_lydka3, &R::m_v_L_lydka4, &R::m_v_L_lydka5, &R::m_v_L_lydka6};
constexpr Named kAnkleSetR[] = {&R::m_v_P_lydka3, &R::m_v_P_lydka4, &R::m_v_P_lydka5, &R::m_v_P_lydka6};
// The forearm is split in the same way: przedramie5 to 8 belong to the elbow, przedramie1 to 4 to
// the wrist.
constexpr Named kElbowSetL[] = {&R::m_v_L_ramie2,      &R::m_v_L_ramie3,      &R::m_v_L_ramie6,
                                &R::m_v_L_ramie7,      &R::m_v_L_lokiec1,     &R::m_v_L_lokiec2,
                                &R::m_v_L_lokiec3,     &R::m_v_L_lokiec4,     &R::m_v_L_lokiec5,
                                &R::m_v_L_lokiec6,     &R::m_v_L_przedramie5, &R::m_v_L_przedramie6,
                                &R::m_v_L_przedramie7, &R::m_v_L_przedramie8};
constexpr Named kElbowSetR[] = {&R::m_v_P_ramie2,      &R::m_v_P_ramie3,      &R::m_v_P_ramie6,
                                &R::m_v_P_ramie7,      &R::m_v_P_lokiec1,     &R::m_v_P_lokiec2,
                                &R::m_v_P_lokiec3,     &R::m_v_P_lokiec4,     &R::m_v_P_lokiec5,
                                &R::m_v_P_lokiec6,     &R::m_v_P_przedramie5, &R::m_v_P_przedramie6,
                                &R::m_v_P_przedramie7, &R::m_v_P_przedramie8};
constexpr Named kWristSetL[] = {&R::m_v_L_przedramie1, &R::m_v_L_przedramie2, &R::m_v_L_przedramie3,
                                &R::m_v_L_przedramie4};
constexpr Named kWristSetR[] = {&R::m_v_P_przedramie1, &R::m_v_P_przedramie2, &R::m_v_P_przedramie3,
                                &R::m_v_P_przedramie4};

// Adds one vector to every listed point, which leaves the distances inside the set unchanged and
// strains only its links to the rest of the body.
void MoveSet(ECharacterRagDoll* ragDoll, std::span<const Named> set, const D3DXVECTOR3* v) {
    // The names are dereferenced without a check of their own, so an unbound ragdoll has to leave
    // before the loop.
    if (!v || !ragDoll->m_bBound) return;
    for (Named name : set) *(ragDoll->*name) += *v;
}

// One slot setting of a hit: slot, factor of the direction, seconds.
struct SlotSetting {
    int slot;
    // A negative factor drives the slot against the hit direction. The seconds are simulated time,
    // used up by ApplyImpulses one m_fStep per call.
    float factor, seconds;
};

// A hit zone's reaction: its own slot, then further slots while the simulated time is
// below the limit.
struct HitReaction {
    SlotSetting first;
    // Compared with a strict less-than: at exactly this simulated time only the first slot is set.
    float limit;
    SlotSetting further[2];
    // Bounds the loop over the further slots. Entries beyond it are zero-filled and must not be
    // applied, since their slot number 0 would then overwrite a slot.
    int numFurther;
};

constexpr HitReaction kUpperTorsoHit = {
    {RAGDOLL_SLOT_TORSO, 0.3f, 0.6f}, 1.2f, {{RAGDOLL_SLOT_ARM_L, 0.4f, 0.35f}, {RAGDOLL_SLOT_ARM_R, 0.4f, 0.35f}}, 2};
// The arms get a negative factor here, so they swing against the hit while the pelvis goes with
// it; in the upper torso reaction the arms follow the hit.
constexpr HitReaction kLowerTorsoHit = {{RAGDOLL_SLOT_PELVIS, 0.37f, 0.7f},
                                        0.5f,
                                        {{RAGDOLL_SLOT_ARM_L, -0.4f, 0.35f}, {RAGDOLL_SLOT_ARM_R, -0.4f, 0.35f}},
                                        2};

const struct {
    const char* zone;
    HitReaction reaction;
} kHitReactions[] = {
    {"lewa_reka", {{RAGDOLL_SLOT_ARM_L, 0.42f, 0.5f}, 0.0f, {}, 0}},
    {"prawa_reka", {{RAGDOLL_SLOT_ARM_R, 0.42f, 0.5f}, 0.0f, {}, 0}},
    {"lewa_noga", {{RAGDOLL_SLOT_LEG_L, 0.3f, 0.2f}, 1.2f, {{RAGDOLL_SLOT_TORSO, -0.9f, 0.6f}}, 1}},
    {"prawa_noga", {{RAGDOLL_SLOT_LEG_R, 0.3f, 0.2f}, 1.2f, {{RAGDOLL_SLOT_TORSO, -0.9f, 0.6f}}, 1}},
    {"gorny_tulow", kUpperTorsoHit},
    {"dolny_tulow", kLowerTorsoHit},
    {"manierka", kLowerTorsoHit},
    {"menazka", kLowerTorsoHit},
    {"ladownica1", kLowerTorsoHit},
    {"ladownica2", kLowerTorsoHit},
    {"glowa", {{RAGDOLL_SLOT_HEAD, 0.93f, 0.6f}, 1.0f, {{RAGDOLL_SLOT_TORSO, 0.83f, 0.46f}}, 1}},
};

// A null or unlisted zone falls back to the upper torso reaction, so the caller always gets a
// valid reference to constant data that outlives the call.
const HitReaction& ReactionOf(const char* zone) {
    for (const auto& entry : kHitReactions)
        if (zone && StrCmpI(entry.zone, zone) == 0) return entry.reaction;
    return kUpperTorsoHit;
}

} // namespace

// Only fills the impulse slots; no particle moves until ApplyImpulses runs. Strength comes from
// the table alone, because the direction is normalized first: (0, 0, 5) on "glowa" stores (0, 0,
// 0.93) for the head.
void ECharacterRagDoll::Hit(const char* zone, const D3DXVECTOR3* direction) {
    if (!direction) return;
    const D3DXVECTOR3 d = ragdollmath::Normalized(*direction);
    // A new hit replaces whatever is still running. Without the reset, slots that this zone does
    // not use would keep pushing in the old direction.
    for (int k = 0; k < RAGDOLL_IMPULSE_SLOTS; ++k) {
        m_fImpulseTime[k] = 0.0f;
        m_vImpulse[k] = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
    }
    const HitReaction& reaction = ReactionOf(zone);
    auto set = [&](const SlotSetting& s) {
        m_vImpulse[s.slot] = s.factor * d;
        m_fImpulseTime[s.slot] = s.seconds;
    };
    set(reaction.first);
    if (m_fSimTime < reaction.limit)
        for (int i = 0; i < reaction.numFurther; ++i) set(reaction.further[i]);
    // Must come last, because it scales the values already stored in the slots.
    WeakenForLyingStart();
}

// For hits without a known zone: the body reacts as if struck on the lower torso.
void ECharacterRagDoll::HitDirectional(const D3DXVECTOR3* direction) {
    if (!direction) return;
    Hit("dolny_tulow", direction);
}

// A body that already lay when it died reacts weakly during its first three seconds.
void ECharacterRagDoll::WeakenForLyingStart() {
    if (!m_bStartedLying || m_fSimTime >= 3.0f) return;
    // Scales in place, so a second call on the same hit would weaken it again. A pelvis impulse of
    // 0.37 for 0.7 s becomes 0.074 for 0.07 s.
    for (int k = 0; k < RAGDOLL_IMPULSE_SLOTS; ++k) {
        m_fImpulseTime[k] *= 0.1f;
        m_vImpulse[k] *= 0.2f;
    }
}

// Shifts the whole body at once, outside the slots and their timers. It walks the particle array
// instead of the named pointers and so does not depend on m_bBound.
void ECharacterRagDoll::Push(const D3DXVECTOR3* push) {
    if (!push) return;
    D3DXVECTOR3 v = *push;
    const float length = D3DXVec3Length(&v);
    // Caps the length and keeps the direction: a push of length 10 is scaled by 0.25. A zero push
    // never reaches the division.
    if (length > 2.5f) v *= 2.5f / length;
    for (int i = 0; i < m_iNumParticles; ++i) m_Particles[i].m_vPos += v;
}

void ECharacterRagDoll::ApplyHeadImpulse(const D3DXVECTOR3* v) {
    MoveSet(this, kHeadSet, v);
}

void ECharacterRagDoll::ApplyTorsoImpulse(const D3DXVECTOR3* v) {
    MoveSet(this, kTorsoSet, v);
}

void ECharacterRagDoll::ApplyPelvisImpulse(const D3DXVECTOR3* v) {
    MoveSet(this, kPelvisSet, v);
}

void ECharacterRagDoll::ApplyArmImpulseL(const D3DXVECTOR3* v) {
    MoveSet(this, kArmSetL, v);
}

void ECharacterRagDoll::ApplyArmImpulseR(const D3DXVECTOR3* v) {
    MoveSet(this, kArmSetR, v);
}

void ECharacterRagDoll::ApplyLegImpulseL(const D3DXVECTOR3* v) {
    MoveSet(this, kLegSetL, v);
}

void ECharacterRagDoll::ApplyLegImpulseR(const D3DXVECTOR3* v) {
    MoveSet(this, kLegSetR, v);
}

// Each call uses up one m_fStep of every active slot, so it has to run once per simulation step
// for the table's seconds to hold.
void ECharacterRagDoll::ApplyImpulses() {
    // The start positions must be taken before any impulse, since the cap at the end measures the
    // sum of all displacements from here.
    for (int i = 0; i < m_iNumParticles; ++i) m_Particles[i].vImpulseStartPos = m_Particles[i].m_vPos;
    using Apply = void (ECharacterRagDoll::*)(const D3DXVECTOR3*);
    const struct {
        int slot;
        Apply apply;
    } order[] = {{RAGDOLL_SLOT_HEAD, &R::ApplyHeadImpulse},   {RAGDOLL_SLOT_ARM_L, &R::ApplyArmImpulseL},
                 {RAGDOLL_SLOT_ARM_R, &R::ApplyArmImpulseR},  {RAGDOLL_SLOT_LEG_L, &R::ApplyLegImpulseL},
                 {RAGDOLL_SLOT_LEG_R, &R::ApplyLegImpulseR},  {RAGDOLL_SLOT_TORSO, &R::ApplyTorsoImpulse},
                 {RAGDOLL_SLOT_PELVIS, &R::ApplyPelvisImpulse}};
    for (const auto& entry : order) {
        // The time is reduced before the impulse is applied, and a started step counts in full:
        // 0.05 s left with a step of 0.02 s gives three more impulses.
        if (m_fImpulseTime[entry.slot] <= 0.0f) continue;
        m_fImpulseTime[entry.slot] -= m_fStep;
        (this->*entry.apply)(&m_vImpulse[entry.slot]);
    }
    // On every call the legs are pushed apart along the line between the two tulow1 points, 0.07
    // each way. The m_bBound test guards the direct dereference of those points.
    if (!m_bNoLegSpread && m_bBound) {
        const D3DXVECTOR3 spread = 0.07f * ragdollmath::Normalized(*m_v_P_tulow1 - *m_v_L_tulow1);
        const D3DXVECTOR3 back = -spread;
        ApplyLegImpulseR(&spread);
        ApplyLegImpulseL(&back);
    }
    // Points shared by several sets can collect several impulses, so the total per call is limited
    // to 0.8. A lone head impulse of 0.93 is already cut to 0.8.
    for (int i = 0; i < m_iNumParticles; ++i) {
        ZParticle& particle = m_Particles[i];
        const D3DXVECTOR3 moved = particle.m_vPos - particle.vImpulseStartPos;
        const float length = D3DXVec3Length(&moved);
        if (length > 0.8f) particle.m_vPos = particle.vImpulseStartPos + moved * (0.8f / length);
    }
}

// This and the following Move methods act at once, without slot or timer. ApplyImpulses does not
// call them, so its cap does not cover them.
void ECharacterRagDoll::MoveKneeL(const D3DXVECTOR3* v) {
    MoveSet(this, kKneeSetL, v);
}

void ECharacterRagDoll::MoveKneeR(const D3DXVECTOR3* v) {
    MoveSet(this, kKneeSetR, v);
}

void ECharacterRagDoll::MoveAnkleL(const D3DXVECTOR3* v) {
    MoveSet(this, kAnkleSetL, v);
}

void ECharacterRagDoll::MoveAnkleR(const D3DXVECTOR3* v) {
    MoveSet(this, kAnkleSetR, v);
}

void ECharacterRagDoll::MoveElbowL(const D3DXVECTOR3* v) {
    MoveSet(this, kElbowSetL, v);
}

void ECharacterRagDoll::MoveElbowR(const D3DXVECTOR3* v) {
    MoveSet(this, kElbowSetR, v);
}

void ECharacterRagDoll::MoveWristL(const D3DXVECTOR3* v) {
    MoveSet(this, kWristSetL, v);
}

void ECharacterRagDoll::MoveWristR(const D3DXVECTOR3* v) {
    MoveSet(this, kWristSetR, v);
}
