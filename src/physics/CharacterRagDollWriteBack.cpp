// Writing the ragdoll back into the skinned model: bone working positions from means
// of named particles, one aim vector per bone from the torso, hips or head frame, and
// the ragdoll flag on the hands, the head nub and the feet with everything below them.
#include "mesh/SkinMesh.h"
#include "physics/CharacterRagDoll.h"
#include "physics/CharacterRagDollMath.h"

namespace {

using namespace ragdollmath;
using Vec = D3DXVECTOR3;

Vec Mean(const Vec* a, const Vec* b, const Vec* c, const Vec* d) {
    return (*a + *b + *c + *d) * 0.25f;
}

struct Axes {
    Vec axis[3];
};

// The node's aim is the frame axis its axis index selects; other indexes keep it.
void Aim(strSkinMeshNode* node, const Axes& frame) {
    // The bound keeps the index inside the three axes.
    if (node->dwIkKind < 3) node->vAxisA = frame.axis[node->dwIkKind];
}

} // namespace

// All bones that are dereferenced without a later test are checked first, so a skeleton lacking
// one is left wholly untouched rather than half written.
void ECharacterRagDoll::WriteBackToSkeleton() {
    ESkinMesh* owner = m_pSkinMesh;
    if (!owner || !owner->m_pNodes) return;
    strSkinMeshNode* const* bones = owner->m_pBones;
    const int ends[] = {BONE_L_HAND, BONE_R_HAND, BONE_HEADNUB, BONE_L_FOOT, BONE_R_FOOT};
    const int needed[] = {BONE_NECK, BONE_L_UPPERARM, BONE_R_UPPERARM, BONE_L_THIGH, BONE_R_THIGH};
    for (const int slot : needed)
        if (!bones[slot]) return;
    for (const int slot : ends)
        if (!bones[slot]) return;

    const Vec head = Mean(m_v_glowa5, m_v_glowa6, m_v_glowa7, m_v_glowa8);
    const Vec lowerTorso = Mean(m_v_L_tulow1, m_v_L_tulow4, m_v_P_tulow1, m_v_P_tulow4);
    const Vec upperTorso = Mean(m_v_L_tulow2, m_v_L_tulow3, m_v_P_tulow2, m_v_P_tulow3);
    const Vec leftShoulder = Mean(m_v_L_tulow1, m_v_L_tulow2, m_v_L_tulow3, m_v_L_tulow4);
    const Vec rightShoulder = Mean(m_v_P_tulow1, m_v_P_tulow2, m_v_P_tulow3, m_v_P_tulow4);
    // The two hips share miednica5 and miednica6, which draws both means toward the middle of the
    // pelvis.
    const Vec leftHip = Mean(m_v_L_miednica2, m_v_L_miednica3, m_v_miednica5, m_v_miednica6);
    const Vec rightHip = Mean(m_v_P_miednica1, m_v_P_miednica4, m_v_miednica5, m_v_miednica6);
    // With the lower torso at height 10 and the upper at 20, the neck lies at 17.3, inside the
    // torso and not on top of it.
    const Vec neck = lowerTorso + 0.73f * (upperTorso - lowerTorso);

    const Vec centre = (leftShoulder + rightShoulder + leftHip + rightHip) * 0.25f;
    // Gives every node a place in the body and clears its flag. It must come before the bone
    // writes and MarkNodeSubtree, which override it for their nodes.
    for (DWORD i = 0; i < owner->m_iNumNodes; ++i) {
        owner->m_pNodes[i].vPos = centre;
        owner->m_pNodes[i].bRagDollDriven = 0;
    }
    // These five positions are set here; their rows in the table below set the aim alone.
    bones[BONE_NECK]->vPos = neck;
    bones[BONE_L_UPPERARM]->vPos = leftShoulder;
    bones[BONE_R_UPPERARM]->vPos = rightShoulder;
    bones[BONE_L_THIGH]->vPos = leftHip;
    bones[BONE_R_THIGH]->vPos = rightHip;

    const Vec lu = leftShoulder, ru = rightShoulder, lt = leftHip, rt = rightHip;
    const Vec m = (rt + lt) * 0.5f;
    const Vec s = (ru + lu) * 0.5f;
    const Vec up = s - m;
    const Vec side = ru - lu;
    const Vec front = Cross(side, up);
    // Crossing up with front gives the shoulder direction without its part along up, so the three
    // axes stay at right angles even when the shoulders are tilted against the spine.
    const Axes torso = {{Normalized(front), Normalized(up), Normalized(Cross(up, front))}};
    // The third axis is the thigh line itself, so it may lean against up.
    const Axes hips = {{Normalized(Cross(rt - lt, up)), Normalized(up), Normalized(rt - lt)}};
    // Raw differences between head particles: these axes keep their measured length, unlike the
    // unit axes above.
    const Axes headFrame = {{*m_v_glowa5 - *m_v_glowa8, *m_v_glowa8 - *m_v_glowa4, *m_v_glowa8 - *m_v_glowa7}};

    const Vec unset(0, 0, 0);
    // One row per bone, applied in order. The spine bones sit at 0.15, 0.31 and 0.62 of the way
    // from hips to shoulders: 1.5, 3.1 and 6.2 up a trunk of 10. The clavicles lie on the shoulder
    // line at 0.42 and 0.58, so RollOffSide reads the shoulder tilt from them.
    const struct {
        strSkinMeshNode* node;
        bool place;
        Vec position;
        const Axes* frame;
    } writes[] = {
        {&owner->m_pNodes[0], true, m, &torso},
        {bones[BONE_BIP01], true, m, &torso},
        {bones[BONE_PELVIS], true, m, &torso},
        {bones[BONE_SPINE], true, m + 0.15f * up, &torso},
        {bones[BONE_SPINE1], true, m + 0.31f * up, &torso},
        {bones[BONE_SPINE2], true, m + 0.62f * up, &torso},
        {bones[BONE_NECK], false, unset, &torso},
        {bones[BONE_HEAD], true, neck + 0.21f * (head - neck), &headFrame},
        {bones[BONE_HEAD] ? bones[BONE_HEADNUB] : nullptr, true, head, &headFrame},
        {bones[BONE_L_CLAVICLE], true, lu + 0.42f * side, &torso},
        {bones[BONE_R_CLAVICLE], true, lu + 0.58f * side, &torso},
        {bones[BONE_L_THIGH], false, unset, &hips},
        {bones[BONE_L_CALF], true, Mean(m_v_L_udo1, m_v_L_udo2, m_v_L_udo3, m_v_L_udo4), &hips},
        {bones[BONE_L_FOOT], true, Mean(m_v_L_lydka3, m_v_L_lydka4, m_v_L_lydka5, m_v_L_lydka6), &hips},
        {bones[BONE_R_THIGH], false, unset, &hips},
        {bones[BONE_R_CALF], true, Mean(m_v_P_udo1, m_v_P_udo2, m_v_P_udo3, m_v_P_udo4), &hips},
        {bones[BONE_R_FOOT], true, Mean(m_v_P_lydka3, m_v_P_lydka4, m_v_P_lydka5, m_v_P_lydka6), &hips},
        {bones[BONE_L_UPPERARM], false, unset, &torso},
        {bones[BONE_L_FOREARM], true, Mean(m_v_L_ramie2, m_v_L_ramie3, m_v_L_ramie6, m_v_L_ramie7), &torso},
        {bones[BONE_L_HAND], true,
         Mean(m_v_L_przedramie1, m_v_L_przedramie2, m_v_L_przedramie3, m_v_L_przedramie4), &torso},
        {bones[BONE_R_UPPERARM], false, unset, &torso},
        {bones[BONE_R_FOREARM], true, Mean(m_v_P_ramie2, m_v_P_ramie3, m_v_P_ramie6, m_v_P_ramie7), &torso},
        {bones[BONE_R_HAND], true,
         Mean(m_v_P_przedramie1, m_v_P_przedramie2, m_v_P_przedramie3, m_v_P_przedramie4), &torso},
    };
    for (const auto& write : writes) {
        // Bones outside the two checked lists may be absent. The head nub's row is also null
        // without a head bone.
        if (!write.node) continue;
        if (write.place) write.node->vPos = write.position;
        Aim(write.node, *write.frame);
    }
    // Follows the loop that cleared the flags, or the marks would be lost.
    for (const int slot : ends) MarkNodeSubtree(bones[slot]->iIndex);
}

// The loop follows iNextSibling from the starting node too, so that node's later siblings and
// their subtrees are marked along with its own. A negative or out-of-range index ends a chain; the
// links must not form a cycle.
void ECharacterRagDoll::MarkNodeSubtree(int node) {
    const int count = int(m_pSkinMesh->m_iNumNodes);
    for (int i = node; i >= 0 && i < count; i = m_pSkinMesh->m_pNodes[i].iNextSibling) {
        strSkinMeshNode& record = m_pSkinMesh->m_pNodes[i];
        record.bRagDollDriven = 1;
        // Recursion goes down one level per child link while siblings are looped over, so its
        // depth is that of the tree.
        if (record.iFirstChild >= 0) MarkNodeSubtree(record.iFirstChild);
    }
}
