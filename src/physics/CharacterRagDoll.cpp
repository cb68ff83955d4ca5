// The character ragdoll's construction, files, lists and small accessors.
#include "physics/CharacterRagDoll.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/Console.h"
#include "app/Debug.h"
#include "app/FileCache.h"
#include "app/Helpers.h"
#include "mesh/SkinMesh.h"

namespace {

constexpr DWORD kLineSize = 2000;
constexpr size_t kWordSize = 1000;
constexpr int kMaxWords = 8;

// The words of one line, split at spaces only (a tab belongs to its word). Words past
// the last one asked for are ignored; missing ones are empty. Each word is cut to 999
// characters.
struct LineWords {
    char word[kMaxWords][kWordSize] = {};

    // Once p reaches the terminator it stays there, so the remaining passes each store an empty
    // word.
    explicit LineWords(const char* line) {
        const char* p = line;
        for (int w = 0; w < kMaxWords; ++w) {
            while (*p == ' ') ++p;
            size_t length = 0;
            while (*p && *p != ' ') {
                // p moves on even when the word is full; otherwise the tail of an overlong word
                // would be read as the next word and shift every later column.
                if (length < kWordSize - 1) word[w][length++] = *p;
                ++p;
            }
            word[w][length] = '\0';
        }
    }
    // atof and atoi give 0 for an empty or non-numeric word, so a missing column reads as 0 and
    // its flag as 0.
    float Real(int w) const { return float(std::atof(word[w])); }
    int Integer(int w) const { return std::atoi(word[w]); }
    BYTE Flag(int w) const { return Integer(w) != 0 ? 1 : 0; }
};

void CopyName(char (&field)[RAGDOLL_NAME_SIZE], const char* text) {
    // Cuts the text to 63 characters plus the terminator and stores null as an empty string. A
    // longer name is therefore kept shortened, and a lookup with the full name will not match it.
    std::snprintf(field, sizeof field, "%s", text ? text : "");
}

// Reads every line of the file through the file cache and hands it to addLine. False
// when there is no path or the file cannot be opened.
template <typename AddLine> bool ReadRagDollFile(const char* path, AddLine addLine) {
    if (!path) return false;
    FileCacheHandle* handle = FileCache.Open(path);
    if (!handle) return false;
    while (!FileCacheManager::Eof(handle)) {
        char line[kLineSize];
        FileCacheManager::ReadLine(handle, line, kLineSize);
        // The words live in a temporary that ends with this call, so addLine must copy any text it
        // wants to keep.
        addLine(LineWords(line));
    }
    FileCacheManager::Close(handle);
    return true;
}

bool SameName(const ZParticle* particle, const char* name) {
    return StrCmpI(particle->szName, name) == 0;
}

// The order of the two names does not matter: a rod stored as A-B is also found as B-A.
bool SamePair(const ZParticle* a, const ZParticle* b, const char* name1, const char* name2) {
    return (SameName(a, name1) && SameName(b, name2)) || (SameName(a, name2) && SameName(b, name1));
}

} // namespace

ECharacterRagDoll::ECharacterRagDoll() {
    for (ZParticle& particle : m_Particles) {
        particle = ZParticle{};
        // The particles are members of this object, not heap blocks. These entries only keep the
        // allocation tally, and the destructor removes the same number.
        Debug.AddAllocation("ZParticle");
    }
    // The list head points at slot 0 even while there are no particles, so m_iNumParticles is what
    // tells whether that slot is in use.
    m_pFirstParticle = &m_Particles[0];
}

ECharacterRagDoll::~ECharacterRagDoll() {
    Destroy();
    for (int i = 0; i < RAGDOLL_MAX_PARTICLES; ++i) Debug.RemoveAllocation("ZParticle");
}

// The order matters. AddParticle looks up bones through m_pSkinMesh, so the mesh is stored first;
// the constraints find their ends by particle name, so the particles are read before them; and the
// tables are built only after both constraint lists are filled and the names are bound.
bool ECharacterRagDoll::Load(const char* folder, ESkinMesh* skinMesh) {
    if (!folder || !skinMesh) return false;
    m_pSkinMesh = skinMesh;
    const std::string base(folder);
    if (!LoadParticles((base + "\\particles.txt").c_str())) return false;
    // The results of both constraint files are ignored, so a body without them still loads.
    LoadDistanceConstraints((base + "\\distance_constraints.txt").c_str());
    LoadSelfCollisionConstraints((base + "\\selfcollision_constraints.txt").c_str());
    // A buffer left from an earlier Load is reused; only its triangle count is reset.
    if (!m_pCharacterCollisionTrojkaty) {
        m_pCharacterCollisionTrojkaty = new strCollisionTrojkat[RAGDOLL_MAX_TRIANGLES]();
        Debug.AddAllocation("m_pCharacterCollisionTrojkaty");
    }
    m_iNumTrojkaty = 0;
    if (!BindNamedParticles()) return false;
    BuildSDCTable();
    BuildSSCDCTable();
    return true;
}

// The triangle buffer and finder pointers are nulled once released, so the destructor can run this
// again after an explicit call without releasing them twice.
void ECharacterRagDoll::Destroy() {
    FreeDistanceConstraints();
    FreeSelfCollisionConstraints();
    if (m_pCharacterCollisionTrojkaty) {
        delete[] m_pCharacterCollisionTrojkaty;
        Debug.RemoveAllocation("m_pCharacterCollisionTrojkaty");
        m_pCharacterCollisionTrojkaty = nullptr;
    }
    m_iNumTrojkaty = 0;
    FreeSDCTable();
    FreeSSCDCTable();
    if (m_pFinder) CollisionMgr.ReleaseFinder(m_pFinder);
    m_pFinder = nullptr;
}

bool ECharacterRagDoll::AddParticle(const char* name, const char* boneName, BYTE flag, float radius,
                                    const char* secondName) {
    if (m_iNumParticles >= RAGDOLL_MAX_PARTICLES) {
        Console.Print("Too Many Particles In RagDoll!");
        return false;
    }
    // Slots are filled in order and never move, which matters because rods, pair limits and the
    // bound name pointers all hold raw addresses into this array.
    ZParticle& particle = m_Particles[m_iNumParticles];
    particle = ZParticle{};
    // Links the previous slot to this one, so the pNext chain follows the array order.
    if (m_iNumParticles > 0) m_Particles[m_iNumParticles - 1].pNext = &particle;
    ++m_iNumParticles;
    CopyName(particle.szName, name);
    if (m_pSkinMesh && boneName) m_pSkinMesh->FindNode(boneName, &particle.m_pNode);
    particle.m_fRadius = radius;
    particle.bFlag = flag ? 1 : 0;
    CopyName(particle.szSecondName, secondName);
    return true;
}

// Searches only the slots in use, from the first up, so with duplicate names the earliest particle
// wins.
ZParticle* ECharacterRagDoll::FindParticle(const char* name) {
    if (!name) return nullptr;
    for (int i = 0; i < m_iNumParticles; ++i)
        if (SameName(&m_Particles[i], name)) return &m_Particles[i];
    return nullptr;
}

// Both ends are resolved before anything is allocated, so an unknown name leaves the list
// unchanged. Duplicates are not checked here; LoadDistanceConstraints does that. The rest lengths
// stay 0 until they are measured.
bool ECharacterRagDoll::AddDistanceConstraint(const char* nameA, const char* nameB, float weightA, float weightB,
                                              BYTE flag, int value, float realValue, const char* name) {
    ZParticle* a = FindParticle(nameA);
    ZParticle* b = FindParticle(nameB);
    if (!a || !b) return false;
    auto* rod = new strDistanceConstraint{};
    Debug.AddAllocation("strDistanceConstraint");
    rod->pA = a;
    rod->pB = b;
    rod->fWeightA = weightA;
    rod->fWeightB = weightB;
    rod->bFlag = flag ? 1 : 0;
    rod->iValue = value;
    rod->fValue = realValue;
    CopyName(rod->szName, name);
    // New rods go in at the head, so the list runs in reverse: rods added as 1, 2, 3 are walked as
    // 3, 2, 1.
    rod->pNext = m_pDistanceConstraints;
    m_pDistanceConstraints = rod;
    return true;
}

strDistanceConstraint* ECharacterRagDoll::FindDistanceConstraint(const char* name1, const char* name2) {
    if (!name1 || !name2) return nullptr;
    for (strDistanceConstraint* rod = m_pDistanceConstraints; rod; rod = rod->pNext)
        if (SamePair(rod->pA, rod->pB, name1, name2)) return rod;
    return nullptr;
}

void ECharacterRagDoll::FreeDistanceConstraints() {
    while (strDistanceConstraint* rod = m_pDistanceConstraints) {
        // The head moves on before the delete, since pNext cannot be read from a freed rod.
        m_pDistanceConstraints = rod->pNext;
        delete rod;
        Debug.RemoveAllocation("strDistanceConstraint");
    }
}

bool ECharacterRagDoll::AddSelfCollisionConstraint(const char* nameA, const char* nameB, float weightA,
                                                   float weightB, const char* nameC, const char* nameD,
                                                   float margin) {
    ZParticle* a = FindParticle(nameA);
    ZParticle* b = FindParticle(nameB);
    ZParticle* c = FindParticle(nameC);
    ZParticle* d = FindParticle(nameD);
    // C and D are as necessary as A and B, because the limit is measured from their distance. One
    // unknown name drops the whole entry.
    if (!a || !b || !c || !d) return false;
    auto* pair = new strSelfCollisionConstraint{};
    Debug.AddAllocation("strSelfCollisionConstraint");
    pair->pA = a;
    pair->pB = b;
    pair->fWeightA = weightA;
    pair->fWeightB = weightB;
    pair->pC = c;
    pair->pD = d;
    pair->fMargin = margin;
    pair->pNext = m_pSelfCollisionConstraints;
    m_pSelfCollisionConstraints = pair;
    return true;
}

// Matches on the limited pair A and B only; C and D play no part in the search.
strSelfCollisionConstraint* ECharacterRagDoll::FindSelfCollisionConstraint(const char* name1, const char* name2) {
    if (!name1 || !name2) return nullptr;
    for (strSelfCollisionConstraint* pair = m_pSelfCollisionConstraints; pair; pair = pair->pNext)
        if (SamePair(pair->pA, pair->pB, name1, name2)) return pair;
    return nullptr;
}

void ECharacterRagDoll::FreeSelfCollisionConstraints() {
    while (strSelfCollisionConstraint* pair = m_pSelfCollisionConstraints) {
        m_pSelfCollisionConstraints = pair->pNext;
        delete pair;
        Debug.RemoveAllocation("strSelfCollisionConstraint");
    }
}

// name bone flag radius second_name
bool ECharacterRagDoll::LoadParticles(const char* path) {
    return ReadRagDollFile(path, [this](const LineWords& w) {
        // Blank lines are skipped here, as AddParticle would accept an empty name and use up a
        // slot. Lines past the 160th particle are dropped, each with a console message, and the
        // load still counts as successful.
        if (w.word[0][0]) AddParticle(w.word[0], w.word[1], w.Flag(2), w.Real(3), w.word[4]);
    });
}

// A B weightA weightB flag integer value name; a second rod between the same two
// particles is ignored.
bool ECharacterRagDoll::LoadDistanceConstraints(const char* path) {
    return ReadRagDollFile(path, [this](const LineWords& w) {
        // The check ignores order, so a line "A B" followed by "B A" keeps the weights of the
        // first.
        if (FindDistanceConstraint(w.word[0], w.word[1])) return;
        AddDistanceConstraint(w.word[0], w.word[1], w.Real(2), w.Real(3), w.Flag(4), w.Integer(5), w.Real(6),
                              w.word[7]);
    });
}

// A B weightA weightB C D margin
bool ECharacterRagDoll::LoadSelfCollisionConstraints(const char* path) {
    // Unlike the rods, repeated pairs are all kept. Blank lines drop out because an empty name
    // normally finds no particle.
    return ReadRagDollFile(path, [this](const LineWords& w) {
        AddSelfCollisionConstraint(w.word[0], w.word[1], w.Real(2), w.Real(3), w.word[4], w.word[5], w.Real(6));
    });
}

// Sets a particle pointer and a position pointer for each listed name. The position pointers lead
// into m_Particles, so they follow the simulation without being refreshed.
bool ECharacterRagDoll::BindNamedParticles() {
    bool complete = true;
    auto bind = [&](const char* name, ZParticle*& particle, D3DXVECTOR3*& position) {
        particle = FindParticle(name);
        position = particle ? &particle->m_vPos : nullptr;
        // Binding goes on after a miss so that every pointer is set or nulled, but only the first
        // missing name is printed.
        if (!particle && complete) {
            Console.Printf("ERROR in RagDoll: particle %s missing", name);
            complete = false;
        }
    };
// The name serves both as text and as part of the members: glowa8 becomes bind("glowa8",
// m_p_glowa8, m_v_glowa8).
#define QV_RAGDOLL_BIND(name) bind(#name, m_p_##name, m_v_##name);
    QV_RAGDOLL_PARTICLES(QV_RAGDOLL_BIND)
#undef QV_RAGDOLL_BIND
    m_bBound = complete ? 1 : 0;
    return complete;
}

// Compares the height spread of 14 trunk particles with a limit of 23: heights from 4 to 20 spread
// 16 and count as flat, while 4 to 27 spread exactly 23 and do not. The pointers are read without
// a null check, so BindNamedParticles must have succeeded.
bool ECharacterRagDoll::IsTorsoFlat() const {
    const D3DXVECTOR3* const trunk[] = {m_v_miednica5,   m_v_miednica6,   m_v_L_tulow1,    m_v_L_tulow2, m_v_L_tulow3,
                                        m_v_L_tulow4,    m_v_L_miednica2, m_v_L_miednica3, m_v_P_tulow1, m_v_P_tulow2,
                                        m_v_P_tulow3,    m_v_P_tulow4,    m_v_P_miednica1, m_v_P_miednica4};
    float low = trunk[0]->y, high = trunk[0]->y;
    for (const D3DXVECTOR3* p : trunk) {
        low = std::min(low, p->y);
        high = std::max(high, p->y);
    }
    return high - low < 23.0f;
}

void ECharacterRagDoll::PinParticle(const char* name, const D3DXVECTOR3* position) {
    ZParticle* particle = FindParticle(name);
    if (!particle || !position) return;
    // Setting both positions also clears the velocity, which is their difference.
    particle->m_vPos = particle->m_vOldPos = *position;
    // Every rod touching the particle loses the weights read from its file; nothing here keeps
    // them for a later unpin.
    for (strDistanceConstraint* rod = m_pDistanceConstraints; rod; rod = rod->pNext) {
        if (rod->pA == particle) {
            rod->fWeightA = 0.0f;
            rod->fWeightB = 1.0f;
        }
        if (rod->pB == particle) {
            rod->fWeightB = 0.0f;
            rod->fWeightA = 1.0f;
        }
    }
}

void ECharacterRagDoll::SetRootPosition(const D3DXVECTOR3* position) {
    if (!position) return;
    const D3DXVECTOR3 shift = *position - m_vRoot;
    // Only a jump longer than 15 carries the body along. A move from x = 0 to 10 just records the
    // new root; a following move to 30 is a shift of 20 and moves every particle by 20.
    if (D3DXVec3Length(&shift) > 15.0f) {
        for (int i = 0; i < m_iNumParticles; ++i) {
            m_Particles[i].m_vPos += shift;
            // The old position shifts too, so the jump adds no velocity.
            m_Particles[i].m_vOldPos += shift;
        }
    }
    // Stored after small moves as well, so each shift is measured from the last call and short
    // moves do not add up to a jump.
    m_vRoot = *position;
}

// Refuses a body whose named particles are not all bound, then marks it active and restarts its
// run time from zero.
void ECharacterRagDoll::Wake() {
    if (!m_bBound) return;
    m_bActive = 1;
    m_bWoken = 1;
    m_dRunTime = 0.0;
}

void ECharacterRagDoll::MoveParticle(ZParticle* particle, const D3DXVECTOR3* offset) {
    // Only the current position changes, so the offset also counts as velocity: an offset of 2
    // adds 2 per step until the old position catches up.
    if (particle && offset) particle->m_vPos += *offset;
}

void ECharacterRagDoll::MoveParticleByName(const char* name, const D3DXVECTOR3* offset) {
    // An unknown name gives a null particle, which MoveParticle ignores.
    MoveParticle(FindParticle(name), offset);
}

void ECharacterRagDoll::MoveParticleByNode(const char* nodeName, const D3DXVECTOR3* offset) {
    if (!nodeName) return;
    // Several particles can share one bone, so the loop does not stop at the first match;
    // particles without a bone are passed over.
    for (int i = 0; i < m_iNumParticles; ++i) {
        const strSkinMeshNode* node = m_Particles[i].m_pNode;
        if (node && StrCmpI(node->szName, nodeName) == 0) MoveParticle(&m_Particles[i], offset);
    }
}

D3DXVECTOR3 ECharacterRagDoll::GetRootParticlePosition() const {
    // Before binding, or when this particle is missing, the result is the origin, which a caller
    // cannot tell from a real position there.
    return m_v_glowa8 ? *m_v_glowa8 : D3DXVECTOR3(0.0f, 0.0f, 0.0f);
}
