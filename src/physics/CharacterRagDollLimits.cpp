// Joint limits and anti-inversion boxes of the particle ragdoll. Rods keep distances but
// not orientation: a box of particles can fold through itself into its mirror image and
// a knee can bend backwards without any rod changing length. Each routine below is a
// table of groups; a group takes the face normal n = (A - B) x (C - B) and repairs every
// listed edge F -> E that points against it ((E - F) . n < 0) by welding its two ends to
// their midpoint. The thigh and torso boxes then push the pair apart along n again.
#include "physics/CharacterRagDoll.h"

#include "app/Console.h"

// A particle's position pointer, named as in the tables.
#define V(name) &ECharacterRagDoll::m_v_##name

// Works through the groups in order, each seeing the positions left by the one before, so the
// order of a table matters. Returns true if at least one edge had to be repaired.
bool ECharacterRagDoll::KeepGroups(std::span<const LimitGroup> groups, float scale1, float scale2) {
    bool fired = false;
    for (const LimitGroup& group : groups) {
        // The corners are read before any edge is touched, so the normal stays fixed for the whole
        // group even when its own edges move those corners.
        const D3DXVECTOR3 b = *(this->*group.b);
        D3DXVECTOR3 n;
        const D3DXVECTOR3 ab = *(this->*group.a) - b, cb = *(this->*group.c) - b;
        // The normal is not normalized; its length grows with the face. If the three corners lie
        // on one line it is zero, every product below is zero, and the group repairs nothing.
        D3DXVec3Cross(&n, &ab, &cb);
        // Two successive scalings, as the torso's first group is specified.
        const D3DXVECTOR3 separation = (n * scale1) * scale2;
        for (const LimitEdge& edge : group.edges) {
            // The edge array has a fixed size; the first empty entry ends the list, so a table
            // must not leave gaps.
            if (!edge.from) break;
            D3DXVECTOR3& f = *(this->*edge.from);
            D3DXVECTOR3& e = *(this->*edge.to);
            const D3DXVECTOR3 edgeVector = e - f;
            // An edge lying exactly in the face plane passes, and so does one that has already
            // been welded to zero length.
            if (D3DXVec3Dot(&edgeVector, &n) >= 0.0f) continue;
            const D3DXVECTOR3 mid = (e + f) / 2.0f;
            e = mid;
            f = mid;
            // Both ends move by the same amount in opposite directions, which keeps the midpoint
            // and leaves the edge pointing along the normal. A scale1 of zero means weld only.
            if (scale1 != 0.0f) {
                e += separation;
                f -= separation;
            }
            fired = true;
        }
    }
    return fired;
}

void ECharacterRagDoll::LimitKneeL() {
    // Goes from thigh to calf. The second plane uses kolano2, which the first group may have
    // moved, and the third uses kolano4, which the second may have moved.
    static constexpr LimitGroup groups[] = {
        {V(L_udo4), V(L_udo3), V(L_udo2), {{{V(L_udo1), V(L_kolano1)}, {V(L_udo2), V(L_kolano2)}}}},
        {V(L_udo4), V(L_udo3), V(L_kolano2), {{{V(L_kolano1), V(L_kolano3)}, {V(L_kolano2), V(L_kolano4)}}}},
        {V(L_kolano5),
         V(L_kolano6),
         V(L_kolano4),
         {{{V(L_kolano3), V(L_lydka1)}, {V(L_kolano4), V(L_lydka2)}}}},
    };
    KeepGroups(groups);
}

void ECharacterRagDoll::LimitKneeR() {
    // The corners stand in the same order as on the left. Exchanging two of them, as the arm
    // tables do, would reverse the normal and make the limit act on the healthy pose.
    static constexpr LimitGroup groups[] = {
        {V(P_udo4), V(P_udo3), V(P_udo2), {{{V(P_udo1), V(P_kolano1)}, {V(P_udo2), V(P_kolano2)}}}},
        {V(P_udo4), V(P_udo3), V(P_kolano2), {{{V(P_kolano1), V(P_kolano3)}, {V(P_kolano2), V(P_kolano4)}}}},
        {V(P_kolano5),
         V(P_kolano6),
         V(P_kolano4),
         {{{V(P_kolano3), V(P_lydka1)}, {V(P_kolano4), V(P_lydka2)}}}},
    };
    KeepGroups(groups);
}

// The hips are not mirror twins: each side's first plane and third edge differ.
void ECharacterRagDoll::LimitHipL() {
    // Welding moves both ends, so this also shifts pelvis points. Since miednica5 and miednica6
    // appear in both hip tables, the hip handled second starts from what the first one left.
    static constexpr LimitGroup groups[] = {
        {V(L_miednica3),
         V(miednica6),
         V(L_miednica2),
         {{{V(L_miednica3), V(L_poldupek2)}, {V(miednica6), V(L_poldupek1)}, {V(miednica5), V(L_udo9)}}}},
        {V(L_poldupek4),
         V(L_poldupek3),
         V(L_udo8),
         {{{V(L_poldupek4), V(L_udo6)}, {V(L_poldupek3), V(L_udo5)}}}},
    };
    KeepGroups(groups);
}

void ECharacterRagDoll::LimitHipR() {
    // The third edge of the first group ends in P_udo8, which is also a corner of the second
    // group, so a repair there tilts the second plane.
    static constexpr LimitGroup groups[] = {
        {V(miednica6),
         V(P_miednica4),
         V(miednica5),
         {{{V(miednica6), V(P_poldupek2)}, {V(P_miednica4), V(P_poldupek1)}, {V(miednica5), V(P_udo8)}}}},
        {V(P_poldupek4),
         V(P_poldupek3),
         V(P_udo8),
         {{{V(P_poldupek4), V(P_udo6)}, {V(P_poldupek3), V(P_udo5)}}}},
    };
    KeepGroups(groups);
}

// The arm routines are mirrored on the right side (A and C swapped).
void ECharacterRagDoll::LimitElbowL() {
    // The first group can move lokiec1 and lokiec2, which span the second plane, and the second
    // can move lokiec3 and lokiec4, which span the third. A correction thus travels from upper arm
    // to forearm within one call.
    static constexpr LimitGroup groups[] = {
        {V(L_ramie6),
         V(L_lokiec1),
         V(L_ramie2),
         {{{V(L_ramie7), V(L_lokiec1)}, {V(L_ramie3), V(L_lokiec2)}}}},
        {V(L_lokiec2),
         V(L_ramie2),
         V(L_lokiec1),
         {{{V(L_lokiec1), V(L_lokiec3)}, {V(L_lokiec2), V(L_lokiec4)}}}},
        {V(L_lokiec4),
         V(L_lokiec5),
         V(L_lokiec3),
         {{{V(L_lokiec3), V(L_przedramie6)}, {V(L_lokiec4), V(L_przedramie5)}}}},
    };
    KeepGroups(groups);
}

void ECharacterRagDoll::LimitElbowR() {
    // Lists the same edges and the same three corners per group as the left, with the last two
    // corners exchanged, which reverses the normal. For corners (1,0,0), (0,0,0), (0,1,0) the
    // normal is (0,0,1); with the last two exchanged it is (0,0,-1).
    static constexpr LimitGroup groups[] = {
        {V(P_ramie6),
         V(P_ramie2),
         V(P_lokiec1),
         {{{V(P_ramie7), V(P_lokiec1)}, {V(P_ramie3), V(P_lokiec2)}}}},
        {V(P_lokiec2),
         V(P_lokiec1),
         V(P_ramie2),
         {{{V(P_lokiec1), V(P_lokiec3)}, {V(P_lokiec2), V(P_lokiec4)}}}},
        {V(P_lokiec4),
         V(P_lokiec3),
         V(P_lokiec5),
         {{{V(P_lokiec3), V(P_przedramie6)}, {V(P_lokiec4), V(P_przedramie5)}}}},
    };
    KeepGroups(groups);
}

void ECharacterRagDoll::KeepTorsoBox() {
    // Each of the two groups names all eight torso points once, as four edges that run the same
    // way through the box.
    static constexpr LimitGroup front[] = {
        {V(P_tulow4),
         V(L_tulow4),
         V(P_tulow1),
         {{{V(P_tulow1), V(P_tulow2)},
           {V(P_tulow4), V(P_tulow3)},
           {V(L_tulow1), V(L_tulow2)},
           {V(L_tulow4), V(L_tulow3)}}}},
    };
    static constexpr LimitGroup side[] = {
        {V(P_tulow2),
         V(P_tulow1),
         V(L_tulow2),
         {{{V(P_tulow1), V(P_tulow4)},
           {V(P_tulow2), V(P_tulow3)},
           {V(L_tulow2), V(L_tulow3)},
           {V(L_tulow1), V(L_tulow4)}}}},
    };
    // The factors multiply to 0.00125, so a face of 20 by 20 moves each end by 0.5. The two checks
    // are separate statements, so the second always runs, on positions the first may have changed.
    // The flag is only set here, never cleared.
    if (KeepGroups(front, 0.025f, 0.05f)) m_bUpperTorsoDamaged = 1;
    if (KeepGroups(side, 0.005f)) m_bUpperTorsoDamaged = 1;
}

void ECharacterRagDoll::KeepHeadBox() {
    // The three groups cover the twelve edges of the box, four per direction, so a fold along any
    // of the three axes is caught.
    static constexpr LimitGroup groups[] = {
        {V(glowa4),
         V(glowa3),
         V(glowa1),
         {{{V(glowa1), V(glowa5)}, {V(glowa2), V(glowa6)}, {V(glowa3), V(glowa7)}, {V(glowa4), V(glowa8)}}}},
        {V(glowa5),
         V(glowa1),
         V(glowa6),
         {{{V(glowa5), V(glowa8)}, {V(glowa6), V(glowa7)}, {V(glowa2), V(glowa3)}, {V(glowa1), V(glowa4)}}}},
        {V(glowa6),
         V(glowa2),
         V(glowa7),
         {{{V(glowa6), V(glowa5)}, {V(glowa7), V(glowa8)}, {V(glowa3), V(glowa4)}, {V(glowa2), V(glowa1)}}}},
    };
    if (KeepGroups(groups)) m_bHeadDamaged = 1;

    // Four head corners stay at least 30 units from four torso corners (pushing only,
    // the square-root-free projection of the rods); these do not count as damage.
    static constexpr float kHeadClearanceSq = 900.0f;
    // The head corners glowa5 to 8 are each tied to one particular torso corner; other
    // combinations are not kept apart.
    static constexpr PosRef pairs[][2] = {
        {V(glowa5), V(P_tulow1)},
        {V(glowa6), V(L_tulow1)},
        {V(glowa7), V(L_tulow4)},
        {V(glowa8), V(P_tulow4)},
    };
    for (const auto& pair : pairs) {
        D3DXVECTOR3& head = *(this->*pair[0]);
        D3DXVECTOR3& torso = *(this->*pair[1]);
        const D3DXVECTOR3 d = head - torso;
        const float d2 = D3DXVec3Dot(&d, &d);
        // Comparing squares avoids the root. Pairs at 30 units or more are left alone, so this
        // never pulls the head towards the torso.
        if (d2 >= kHeadClearanceSq) continue;
        // At the limit k is 0, so the push fades in without a jump. At distance 20, k is 900 /
        // 1300 - 0.5 = 0.192; each end moves 3.85 and the distance becomes about 27.7, so one pass
        // only approaches 30 and never overshoots it. Coinciding points do not divide by zero, but
        // they do not move either.
        const float k = kHeadClearanceSq / (d2 + kHeadClearanceSq) - 0.5f;
        torso -= k * d;
        head += k * d;
    }
}

void ECharacterRagDoll::KeepCalfBoxL() {
    // Twelve edges, four per box direction, welded without a push apart. The result is not used,
    // so a folded calf sets no damage flag.
    static constexpr LimitGroup groups[] = {
        {V(L_lydka8),
         V(L_lydka1),
         V(L_lydka7),
         {{{V(L_lydka1), V(L_lydka3)},
           {V(L_lydka2), V(L_lydka4)},
           {V(L_lydka7), V(L_lydka6)},
           {V(L_lydka8), V(L_lydka5)}}}},
        {V(L_lydka1),
         V(L_lydka3),
         V(L_lydka2),
         {{{V(L_lydka1), V(L_lydka8)},
           {V(L_lydka2), V(L_lydka7)},
           {V(L_lydka4), V(L_lydka6)},
           {V(L_lydka3), V(L_lydka5)}}}},
        {V(L_lydka2),
         V(L_lydka4),
         V(L_lydka7),
         {{{V(L_lydka2), V(L_lydka1)},
           {V(L_lydka7), V(L_lydka8)},
           {V(L_lydka6), V(L_lydka5)},
           {V(L_lydka4), V(L_lydka3)}}}},
    };
    KeepGroups(groups);
}

// The right calf's second group also keeps the two lower knee edges.
void ECharacterRagDoll::KeepCalfKneeBoxR() {
    // The two extra edges run from kolano3 to kolano6 and from kolano4 to kolano5, so this routine
    // can move knee points too, and the edge array must hold at least six entries.
    static constexpr LimitGroup groups[] = {
        {V(P_lydka8),
         V(P_lydka1),
         V(P_lydka7),
         {{{V(P_lydka1), V(P_lydka3)},
           {V(P_lydka2), V(P_lydka4)},
           {V(P_lydka7), V(P_lydka6)},
           {V(P_lydka8), V(P_lydka5)}}}},
        {V(P_lydka1),
         V(P_lydka3),
         V(P_lydka2),
         {{{V(P_lydka1), V(P_lydka8)},
           {V(P_lydka2), V(P_lydka7)},
           {V(P_lydka4), V(P_lydka6)},
           {V(P_lydka3), V(P_lydka5)},
           {V(P_kolano3), V(P_kolano6)},
           {V(P_kolano4), V(P_kolano5)}}}},
        {V(P_lydka2),
         V(P_lydka4),
         V(P_lydka7),
         {{{V(P_lydka2), V(P_lydka1)},
           {V(P_lydka7), V(P_lydka8)},
           {V(P_lydka6), V(P_lydka5)},
           {V(P_lydka4), V(P_lydka3)}}}},
    };
    KeepGroups(groups);
}

// Shared by both thighs so that they react alike. The resulting distance is not fixed, because it
// is multiplied by the unnormalized normal of each group.
static constexpr float kThighSeparation = 0.004f;

void ECharacterRagDoll::KeepThighBoxL() {
    static constexpr LimitGroup groups[] = {
        {V(L_udo5),
         V(L_udo9),
         V(L_udo6),
         {{{V(L_udo9), V(L_udo1)}, {V(L_udo8), V(L_udo2)}, {V(L_udo6), V(L_udo4)}, {V(L_udo5), V(L_udo3)}}}},
        {V(L_udo9),
         V(L_udo1),
         V(L_udo8),
         {{{V(L_udo9), V(L_udo5)}, {V(L_udo8), V(L_udo6)}, {V(L_udo2), V(L_udo4)}, {V(L_udo1), V(L_udo3)}}}},
        {V(L_udo8),
         V(L_udo2),
         V(L_udo6),
         {{{V(L_udo8), V(L_udo9)}, {V(L_udo6), V(L_udo5)}, {V(L_udo4), V(L_udo3)}, {V(L_udo2), V(L_udo1)}}}},
    };
    KeepGroups(groups, kThighSeparation);
}

void ECharacterRagDoll::KeepThighBoxR() {
    // Corner order and edges match the left thigh point for point; a change on one side has to be
    // repeated on the other.
    static constexpr LimitGroup groups[] = {
        {V(P_udo5),
         V(P_udo9),
         V(P_udo6),
         {{{V(P_udo9), V(P_udo1)}, {V(P_udo8), V(P_udo2)}, {V(P_udo6), V(P_udo4)}, {V(P_udo5), V(P_udo3)}}}},
        {V(P_udo9),
         V(P_udo1),
         V(P_udo8),
         {{{V(P_udo9), V(P_udo5)}, {V(P_udo8), V(P_udo6)}, {V(P_udo2), V(P_udo4)}, {V(P_udo1), V(P_udo3)}}}},
        {V(P_udo8),
         V(P_udo2),
         V(P_udo6),
         {{{V(P_udo8), V(P_udo9)}, {V(P_udo6), V(P_udo5)}, {V(P_udo4), V(P_udo3)}, {V(P_udo2), V(P_udo1)}}}},
    };
    KeepGroups(groups, kThighSeparation);
}

void ECharacterRagDoll::KeepForearmBoxL() {
    // The faces and edges are tied to this side's numbering; the right table is this one with 1
    // and 2, 3 and 4, 5 and 8, 6 and 7 exchanged.
    static constexpr LimitGroup groups[] = {
        {V(L_przedramie7),
         V(L_przedramie6),
         V(L_przedramie8),
         {{{V(L_przedramie7), V(L_przedramie4)},
           {V(L_przedramie6), V(L_przedramie3)},
           {V(L_przedramie5), V(L_przedramie2)},
           {V(L_przedramie8), V(L_przedramie1)}}}},
        {V(L_przedramie3),
         V(L_przedramie2),
         V(L_przedramie6),
         {{{V(L_przedramie3), V(L_przedramie4)},
           {V(L_przedramie6), V(L_przedramie7)},
           {V(L_przedramie5), V(L_przedramie8)},
           {V(L_przedramie2), V(L_przedramie1)}}}},
        {V(L_przedramie7),
         V(L_przedramie4),
         V(L_przedramie6),
         {{{V(L_przedramie4), V(L_przedramie1)},
           {V(L_przedramie3), V(L_przedramie2)},
           {V(L_przedramie6), V(L_przedramie5)},
           {V(L_przedramie7), V(L_przedramie8)}}}},
    };
    KeepGroups(groups);
}

void ECharacterRagDoll::KeepUpperArmBoxL() {
    static constexpr LimitGroup groups[] = {
        {V(L_ramie5),
         V(L_ramie8),
         V(L_ramie1),
         {{{V(L_ramie5), V(L_ramie6)},
           {V(L_ramie8), V(L_ramie7)},
           {V(L_ramie4), V(L_ramie3)},
           {V(L_ramie1), V(L_ramie2)}}}},
        {V(L_ramie5),
         V(L_ramie1),
         V(L_ramie6),
         {{{V(L_ramie5), V(L_ramie8)},
           {V(L_ramie6), V(L_ramie7)},
           {V(L_ramie2), V(L_ramie3)},
           {V(L_ramie1), V(L_ramie4)}}}},
        {V(L_ramie8),
         V(L_ramie5),
         V(L_ramie7),
         {{{V(L_ramie5), V(L_ramie1)},
           {V(L_ramie6), V(L_ramie2)},
           {V(L_ramie7), V(L_ramie3)},
           {V(L_ramie8), V(L_ramie4)}}}},
    };
    KeepGroups(groups);
}

void ECharacterRagDoll::KeepForearmBoxR() {
    // Because of that exchange the edges of the second group run the other way than on the left,
    // for example from 4 to 3 instead of 3 to 4. Edge direction and corner order belong together:
    // reversing only one of them inverts the test.
    static constexpr LimitGroup groups[] = {
        {V(P_przedramie6),
         V(P_przedramie7),
         V(P_przedramie5),
         {{{V(P_przedramie7), V(P_przedramie4)},
           {V(P_przedramie6), V(P_przedramie3)},
           {V(P_przedramie5), V(P_przedramie2)},
           {V(P_przedramie8), V(P_przedramie1)}}}},
        {V(P_przedramie4),
         V(P_przedramie1),
         V(P_przedramie7),
         {{{V(P_przedramie4), V(P_przedramie3)},
           {V(P_przedramie7), V(P_przedramie6)},
           {V(P_przedramie8), V(P_przedramie5)},
           {V(P_przedramie1), V(P_przedramie2)}}}},
        {V(P_przedramie6),
         V(P_przedramie3),
         V(P_przedramie7),
         {{{V(P_przedramie4), V(P_przedramie1)},
           {V(P_przedramie3), V(P_przedramie2)},
           {V(P_przedramie6), V(P_przedramie5)},
           {V(P_przedramie7), V(P_przedramie8)}}}},
    };
    KeepGroups(groups);
}

void ECharacterRagDoll::KeepUpperArmBoxR() {
    // The edges equal those of the left upper arm, but the faces are wound the other way, so on an
    // intact box the normals have the opposite sense for the same corner numbers.
    static constexpr LimitGroup groups[] = {
        {V(P_ramie5),
         V(P_ramie1),
         V(P_ramie8),
         {{{V(P_ramie5), V(P_ramie6)},
           {V(P_ramie8), V(P_ramie7)},
           {V(P_ramie4), V(P_ramie3)},
           {V(P_ramie1), V(P_ramie2)}}}},
        {V(P_ramie6),
         V(P_ramie2),
         V(P_ramie5),
         {{{V(P_ramie5), V(P_ramie8)},
           {V(P_ramie6), V(P_ramie7)},
           {V(P_ramie2), V(P_ramie3)},
           {V(P_ramie1), V(P_ramie4)}}}},
        {V(P_ramie7),
         V(P_ramie6),
         V(P_ramie8),
         {{{V(P_ramie5), V(P_ramie1)},
           {V(P_ramie6), V(P_ramie2)},
           {V(P_ramie7), V(P_ramie3)},
           {V(P_ramie8), V(P_ramie4)}}}},
    };
    KeepGroups(groups);
}

// Unlike the limits this has no condition: every call pulls each pair onto its midpoint.
void ECharacterRagDoll::WeldHipPairs() {
    static constexpr PosRef pairs[][2] = {
        {V(L_udo5), V(L_poldupek3)},      {V(L_udo6), V(L_poldupek4)},      {V(L_poldupek1), V(miednica6)},
        {V(L_poldupek2), V(L_miednica3)}, {V(L_poldupek3), V(L_poldupek1)}, {V(L_poldupek4), V(L_poldupek2)},
        {V(P_udo5), V(P_poldupek3)},      {V(P_udo6), V(P_poldupek4)},      {V(P_poldupek1), V(P_miednica4)},
        {V(P_poldupek2), V(miednica6)},   {V(P_poldupek3), V(P_poldupek1)}, {V(P_poldupek4), V(P_poldupek2)},
    };
    // Order matters, since later pairs move points already welded. On a line with udo5 at 0,
    // poldupek3 at 4, poldupek1 at 8 and miednica6 at 12, the left chain ends at 2, 6, 6 and 10:
    // drawn together, not merged.
    for (const auto& pair : pairs) {
        D3DXVECTOR3& a = *(this->*pair[0]);
        D3DXVECTOR3& b = *(this->*pair[1]);
        a = b = (a + b) / 2.0f;
    }
}

// Only reads the flags, so the messages repeat on each call while a flag is set. Head damage is
// not reported here.
void ECharacterRagDoll::ReportTorsoDamage() const {
    if (m_bLowerTorsoDamaged) Console.Print("Dolny Tulow damaged!");
    if (m_bUpperTorsoDamaged) Console.Print("Gorny Tulow damaged!");
}

#undef V
