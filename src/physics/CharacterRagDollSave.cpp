// The particle ragdoll's saved state: the fixed step fields, then every particle, rod and
// pair limit with its names, so that loading finds each record by name in the ragdoll
// the model's files built. The structure itself is never saved.
//
// Layout, little-endian and unpadded, 297 + 128 P + 4 + 136 R + 4 + 136 S bytes: the
// fields of RagDollSavedFields::kHead (36 bytes), the 12 impulse slots (vector, time),
// kTail (65 bytes); u32 P and P particle records (name char[64], position, previous
// position, step position, blend start, blend target, u32 contact counter); u32 R and R
// rod records, u32 S and S pair-limit records (names of A and B, char[64] each, the
// length and its square). Names are zero-terminated and zero-padded.
#include <cstring>
#include <tuple>

#include "app/Helpers.h"
#include "app/SaveStream.h"
#include "physics/CharacterRagDoll.h"
#include "physics/CollisionMgr.h"

// The fixed fields in file order: the head up to the impulse slots, the slots (vector
// then time, slot by slot), the tail up to the particle count.
struct RagDollSavedFields {
    using R = ECharacterRagDoll;
    static constexpr auto kHead =
        std::make_tuple(&R::m_fStep, &R::m_fStartParam, &R::m_fScale, &R::m_fTimeAccumulator, &R::m_bBlending,
                        &R::m_fBlendTime, &R::m_fBlendElapsed, &R::m_bWorldCollision, &R::m_bStepped,
                        &R::m_iNumParticles, &R::m_bReserved, &R::m_dwReserved);
    static constexpr auto kTail =
        std::make_tuple(&R::m_fSimTime, &R::m_bNoLegSpread, &R::m_vRoot, &R::m_bStartedLying,
                        &R::m_bNeedsRestart, &R::m_bWoken, &R::m_bActive, &R::m_dRunTime, &R::m_vBip01Pos);
};

namespace {

template <class Member> struct MemberType;
template <class T, class C> struct MemberType<T C::*> { using type = T; };

template <class Tuple> constexpr DWORD FieldBytes(const Tuple& fields) {
    return std::apply(
        [](auto... m) { return (DWORD(0) + ... + DWORD(sizeof(typename MemberType<decltype(m)>::type))); },
        fields);
}

constexpr DWORD kHeadBytes = 36;
constexpr DWORD kImpulseSlotBytes = sizeof(D3DXVECTOR3) + sizeof(float);
constexpr DWORD kTailBytes = 65;
constexpr DWORD kFixedBytes = 297; // up to and with the particle count
constexpr DWORD kParticleRecordBytes = 128;
constexpr DWORD kPairRecordBytes = 136; // a rod or a pair limit
static_assert(FieldBytes(RagDollSavedFields::kHead) == kHeadBytes);
static_assert(kImpulseSlotBytes == 16);
static_assert(FieldBytes(RagDollSavedFields::kTail) == kTailBytes);
static_assert(kHeadBytes + RAGDOLL_IMPULSE_SLOTS * kImpulseSlotBytes + kTailBytes + 4 == kFixedBytes);
static_assert(RAGDOLL_NAME_SIZE + 5 * sizeof(D3DXVECTOR3) + sizeof(DWORD) == kParticleRecordBytes);
static_assert(2 * RAGDOLL_NAME_SIZE + 2 * sizeof(float) == kPairRecordBytes);

// Copies values into or out of a byte record, in order.
struct Packer {
    BYTE* at;
    template <class T> void operator()(const T& value) {
        std::memcpy(at, &value, sizeof value);
        at += sizeof value;
    }
};
struct Unpacker {
    const BYTE* at;
    template <class T> void operator()(T& value) {
        std::memcpy(&value, at, sizeof value);
        at += sizeof value;
    }
};

template <class Tuple, class RagDoll, class Visit>
void VisitFields(const Tuple& fields, RagDoll& ragDoll, Visit& visit) {
    std::apply([&](auto... m) { (visit(ragDoll.*m), ...); }, fields);
}

// The five vectors and the counter of a particle record.
template <class Particle, class Visit> void VisitParticleState(Particle& p, Visit& visit) {
    visit(p.m_vPos), visit(p.m_vOldPos), visit(p.vStepPos), visit(p.vBlendStartPos), visit(p.vBlendTargetPos);
    visit(p.dwContacts);
}

void WritePairRecord(FILE* file, const ZParticle* a, const ZParticle* b, float length, float length2) {
    BYTE record[kPairRecordBytes] = {};
    CopyStr(reinterpret_cast<char*>(record), RAGDOLL_NAME_SIZE, a->szName);
    CopyStr(reinterpret_cast<char*>(record + RAGDOLL_NAME_SIZE), RAGDOLL_NAME_SIZE, b->szName);
    Packer put{record + 2 * RAGDOLL_NAME_SIZE};
    put(length), put(length2);
    WriteBytes(file, record, kPairRecordBytes);
}

// A rod or pair-limit record: the two names, terminated, and the two lengths.
struct PairRecord {
    char nameA[RAGDOLL_NAME_SIZE];
    char nameB[RAGDOLL_NAME_SIZE];
    float length, length2;
};

bool ReadPairRecord(FILE* file, PairRecord* out) {
    BYTE record[kPairRecordBytes];
    if (!ReadBytes(file, record, kPairRecordBytes)) return false;
    std::memcpy(out->nameA, record, RAGDOLL_NAME_SIZE);
    std::memcpy(out->nameB, record + RAGDOLL_NAME_SIZE, RAGDOLL_NAME_SIZE);
    out->nameA[RAGDOLL_NAME_SIZE - 1] = out->nameB[RAGDOLL_NAME_SIZE - 1] = '\0';
    Unpacker get{record + 2 * RAGDOLL_NAME_SIZE};
    get(out->length), get(out->length2);
    return true;
}

// Records of a list, counted by walking it.
template <class Record> DWORD CountList(const Record* head) {
    DWORD n = 0;
    for (; head; head = head->pNext) ++n;
    return n;
}

// The particle list; slot 0 heads it only once a particle was added.
const ZParticle* FirstParticle(const ECharacterRagDoll& ragDoll) {
    return ragDoll.m_iNumParticles > 0 ? ragDoll.m_pFirstParticle : nullptr;
}

} // namespace

DWORD ECharacterRagDoll::SavedStateBytes() const {
    return kFixedBytes + kParticleRecordBytes * CountList(FirstParticle(*this)) + 4 +
           kPairRecordBytes * CountList(m_pDistanceConstraints) + 4 +
           kPairRecordBytes * CountList(m_pSelfCollisionConstraints);
}

void ECharacterRagDoll::SaveState(FILE* file) const {
    if (!file) return;
    BYTE fixed[kFixedBytes - 4];
    Packer put{fixed};
    VisitFields(RagDollSavedFields::kHead, *this, put);
    for (int k = 0; k < RAGDOLL_IMPULSE_SLOTS; ++k) put(m_vImpulse[k]), put(m_fImpulseTime[k]);
    VisitFields(RagDollSavedFields::kTail, *this, put);
    WriteBytes(file, fixed, sizeof fixed);

    WriteDword(file, CountList(FirstParticle(*this)));
    for (const ZParticle* p = FirstParticle(*this); p; p = p->pNext) {
        BYTE record[kParticleRecordBytes] = {};
        CopyStr(reinterpret_cast<char*>(record), RAGDOLL_NAME_SIZE, p->szName);
        Packer state{record + RAGDOLL_NAME_SIZE};
        VisitParticleState(*p, state);
        WriteBytes(file, record, kParticleRecordBytes);
    }

    WriteDword(file, CountList(m_pDistanceConstraints));
    for (const strDistanceConstraint* rod = m_pDistanceConstraints; rod; rod = rod->pNext)
        WritePairRecord(file, rod->pA, rod->pB, rod->fRestLength, rod->fRestLength2);

    WriteDword(file, CountList(m_pSelfCollisionConstraints));
    for (const strSelfCollisionConstraint* pair = m_pSelfCollisionConstraints; pair; pair = pair->pNext)
        WritePairRecord(file, pair->pA, pair->pB, pair->fLimit, pair->fLimit2);
}

// Every record is read whole before it is applied, so a save cut short changes nothing
// it did not hold completely. Records whose names match nothing in this model are read
// and passed over; the loops end at the end of the file, whatever the counts say.
void ECharacterRagDoll::LoadState(FILE* file) {
    if (!file) return;
    if (m_pFinder) {
        CollisionMgr.ReleaseFinder(m_pFinder);
        m_pFinder = nullptr;
    }

    BYTE fixed[kFixedBytes - 4];
    if (!ReadBytes(file, fixed, sizeof fixed)) return;
    const int builtParticles = m_iNumParticles; // the model's files decide the particles
    Unpacker get{fixed};
    VisitFields(RagDollSavedFields::kHead, *this, get);
    for (int k = 0; k < RAGDOLL_IMPULSE_SLOTS; ++k) get(m_vImpulse[k]), get(m_fImpulseTime[k]);
    VisitFields(RagDollSavedFields::kTail, *this, get);
    m_iNumParticles = builtParticles;

    DWORD particles = 0;
    ReadDword(file, &particles);
    for (DWORD i = 0; i < particles; ++i) {
        BYTE record[kParticleRecordBytes];
        if (!ReadBytes(file, record, kParticleRecordBytes)) return;
        char name[RAGDOLL_NAME_SIZE];
        std::memcpy(name, record, RAGDOLL_NAME_SIZE);
        name[RAGDOLL_NAME_SIZE - 1] = '\0';
        if (ZParticle* p = FindParticle(name)) {
            Unpacker state{record + RAGDOLL_NAME_SIZE};
            VisitParticleState(*p, state);
        }
    }

    DWORD rods = 0;
    ReadDword(file, &rods);
    for (DWORD i = 0; i < rods; ++i) {
        PairRecord record;
        if (!ReadPairRecord(file, &record)) break;
        if (strDistanceConstraint* rod = FindDistanceConstraint(record.nameA, record.nameB)) {
            rod->fRestLength = record.length;
            rod->fRestLength2 = record.length2;
        }
    }
    FillSDCTable();

    DWORD pairs = 0;
    ReadDword(file, &pairs);
    for (DWORD i = 0; i < pairs; ++i) {
        PairRecord record;
        if (!ReadPairRecord(file, &record)) break;
        if (strSelfCollisionConstraint* pair = FindSelfCollisionConstraint(record.nameA, record.nameB)) {
            pair->fLimit = record.length;
            pair->fLimit2 = record.length2;
        }
    }
    FillSSCDCTable();
}
