// The 122 named particles of the character ragdoll, grouped by body part (L_ left,
// P_ right). The order is the order of the bindings m_p_<name> and m_v_<name>.
#pragma once

// An X macro: the caller passes a macro that takes one name, and the list expands to one use of it
// per particle. Nothing stands between the uses, so X has to bring its own comma or semicolon.
// Notes inside the list must stay in block form, because the backslashes join the lines before
// comments are removed and a double-slash note would swallow the names after it. The numbering has
// gaps: there is no udo7 on either side, and the miednica numbers are shared out as 2 and 3 left,
// 1 and 4 right, 5 and 6 centre.
#define QV_RAGDOLL_PARTICLES(X)                                                                                       \
    /* head */                                                                                                      \
    X(glowa1) X(glowa2) X(glowa3) X(glowa4) X(glowa5) X(glowa6) X(glowa7) X(glowa8)                                  \
    /* pelvis centre */                                                                                             \
    X(miednica5) X(miednica6)                                                                                       \
    /* left torso, pelvis, hip, thigh, knee, calf */                                                                \
    X(L_tulow1) X(L_tulow2) X(L_tulow3) X(L_tulow4)                                                                 \
    X(L_miednica2) X(L_miednica3)                                                                                   \
    X(L_poldupek1) X(L_poldupek2) X(L_poldupek3) X(L_poldupek4) X(L_poldupek5) X(L_poldupek6)                       \
    X(L_udo1) X(L_udo2) X(L_udo3) X(L_udo4) X(L_udo5) X(L_udo6) X(L_udo8) X(L_udo9)                                  \
    X(L_kolano1) X(L_kolano2) X(L_kolano3) X(L_kolano4) X(L_kolano5) X(L_kolano6)                                   \
    X(L_lydka1) X(L_lydka2) X(L_lydka3) X(L_lydka4) X(L_lydka5) X(L_lydka6) X(L_lydka7) X(L_lydka8)                  \
    /* right torso, pelvis, hip, thigh, knee, calf */                                                               \
    X(P_tulow1) X(P_tulow2) X(P_tulow3) X(P_tulow4)                                                                 \
    X(P_miednica1) X(P_miednica4)                                                                                   \
    X(P_poldupek1) X(P_poldupek2) X(P_poldupek3) X(P_poldupek4) X(P_poldupek5) X(P_poldupek6)                       \
    X(P_udo1) X(P_udo2) X(P_udo3) X(P_udo4) X(P_udo5) X(P_udo6) X(P_udo8) X(P_udo9)                                  \
    X(P_kolano1) X(P_kolano2) X(P_kolano3) X(P_kolano4) X(P_kolano5) X(P_kolano6)                                   \
    X(P_lydka1) X(P_lydka2) X(P_lydka3) X(P_lydka4) X(P_lydka5) X(P_lydka6) X(P_lydka7) X(P_lydka8)                  \
    /* left arm */                                                                                                  \
    X(L_ramie1) X(L_ramie2) X(L_ramie3) X(L_ramie4) X(L_ramie5) X(L_ramie6) X(L_ramie7) X(L_ramie8)                  \
    X(L_lokiec1) X(L_lokiec2) X(L_lokiec3) X(L_lokiec4) X(L_lokiec5) X(L_lokiec6)                                   \
    X(L_przedramie1) X(L_przedramie2) X(L_przedramie3) X(L_przedramie4)                                             \
    X(L_przedramie5) X(L_przedramie6) X(L_przedramie7) X(L_przedramie8)                                             \
    /* right arm */                                                                                                 \
    X(P_ramie1) X(P_ramie2) X(P_ramie3) X(P_ramie4) X(P_ramie5) X(P_ramie6) X(P_ramie7) X(P_ramie8)                  \
    X(P_lokiec1) X(P_lokiec2) X(P_lokiec3) X(P_lokiec4) X(P_lokiec5) X(P_lokiec6)                                   \
    X(P_przedramie1) X(P_przedramie2) X(P_przedramie3) X(P_przedramie4)                                             \
    X(P_przedramie5) X(P_przedramie6) X(P_przedramie7) X(P_przedramie8)

// Written out by hand and not derived from the list, so the two have to change together. The sum
// is 8 head names and 2 for the pelvis centre, 34 for each side of trunk and leg (4 + 2 + 6 + 8 +
// 6 + 8) and 22 for each arm (8 + 6 + 8), which makes 10 + 68 + 44 = 122. Expanding the list with
// an X that yields "+ 1" gives the same number.
constexpr int RAGDOLL_NAMED_PARTICLES = 122;
