// The characters' section of saved games: one record per live character (a marker, a
// header, the record's values in their fixed order, the boss values, then the body's
// skinned-mesh block with its byte count), and a 0 byte after the last.
#include "characters/PostacMgr.h"

#include <cstring>
#include <memory>
#include <utility>

#include "app/Console.h"
#include "app/Helpers.h"
#include "app/SaveStream.h"
#include "characters/PostacCommon.h"
#include "engine/CallLog.h"
#include "engine/Engine.h"
#include "mesh/SkinMesh.h"

using postac::kShortWeapon;
using postac::kShortWeaponDrawn;

namespace {

// The marker byte opens a record and tells Load whether another one follows. Living and dead share
// one record layout; the marker changes just the body category that RestoreBody sets.
constexpr BYTE kMarkerEnd = 0;
constexpr BYTE kMarkerLiving = 1;
constexpr BYTE kMarkerDead = 2;
constexpr DWORD kAllFlagBits = 0xFFFFFFFF;
constexpr DWORD kLoadedBodyCategory = 2;  // third flag word of a character body
constexpr DWORD kDeadBodyCategory = 0x10; // ... of a dead one
constexpr DWORD kGhostFlags = 0x480;
constexpr DWORD kGhostFlag2 = 0x11040;
constexpr double kLoadedAnimBlend = 0.2;

// Null for a missing body and for a body of another type, so callers can test one pointer before
// using the skinned-mesh state.
ESkinMesh* SavedSkinOf(HOBJECT body) {
    return body && body->dwType == OT_SKINMESH ? static_cast<ESkinMesh*>(body->Object) : nullptr;
}

// Writes the values of a record; the reader below has the same operations.
class ValueWriter {
public:
    // The file is borrowed, not closed here. Each operation ANDs its result into ok_, so a failure
    // sticks while the later writes still run, and SaveCharacter asks once at the end.
    explicit ValueWriter(FILE* file) : file_(file) {}
    // The operations take non-const references because TransferValues is one template for both
    // directions and the reader has to store through the same arguments.
    void Byte(BYTE& v) { ok_ &= WriteBytes(file_, &v, 1); }
    void Int(INT& v) { ok_ &= WriteInt(file_, v); }
    void Dword(DWORD& v) { ok_ &= WriteDword(file_, v); }
    void Float(float& v) { ok_ &= WriteFloat(file_, v); }
    void Vector(D3DXVECTOR3& v) { ok_ &= WriteVector(file_, &v); }
    void Transform(ERotation& r) { ok_ &= WriteTransform(file_, &r); }
    void Object(HOBJECT& h) { ok_ &= WriteObjectRef(file_, h); }
    // The f64 as its 8 bytes.
    void Double(double& v) { ok_ &= WriteBytes(file_, &v, sizeof v); }
    // The f64 rounded to f32.
    void DoubleAsFloat(double& v) { ok_ &= WriteFloat(file_, float(v)); }
    // A text field as its whole block, zero after the text.
    template <size_t N> void Raw(char (&text)[N]) {
        // Zeroing the block first keeps old bytes behind the field's terminator out of the file.
        // With N = 16, the text "walk" becomes 4 characters and 12 zeros. The size on disk is the
        // array's size, so resizing such a field changes the record layout.
        char block[N] = {};
        CopyStr(block, N, text);
        ok_ &= WriteBytes(file_, block, N);
    }
    template <size_t N> void String(char (&text)[N]) { ok_ &= WriteString(file_, text); }
    // 1 and the description's name, or 0 alone.
    void Description(strPostacDsc*& dsc) {
        // The presence byte lets the reader know whether a name follows; without it a null
        // description would leave the stream out of step.
        BYTE present = dsc ? 1 : 0;
        Byte(present);
        if (dsc) ok_ &= WriteString(file_, dsc->szName);
    }
    // A value no field holds: zeros.
    void Reserved(DWORD bytes) {
        // The array bounds the largest gap that can be written: 12 bytes, as used for the unused
        // vector in TransferValues. A larger request needs a larger array, or the write would read
        // past its end.
        static const BYTE kZeros[12] = {};
        ok_ &= WriteBytes(file_, kZeros, bytes);
    }
    bool Ok() const { return ok_; }

private:
    FILE* file_;
    bool ok_ = true;
};

// Mirrors ValueWriter operation by operation, so each must consume exactly the bytes its
// counterpart writes. It keeps no result of its own; Load and LoadCharacter look at
// g_bSaveReadError instead.
class ValueReader {
public:
    // The manager is needed to turn a saved description name back into a pointer.
    ValueReader(FILE* file, CPostacMgr& mgr) : file_(file), mgr_(mgr) {}
    void Byte(BYTE& v) { ReadBytes(file_, &v, 1); }
    void Int(INT& v) { ReadInt(file_, &v); }
    void Dword(DWORD& v) { ReadDword(file_, &v); }
    void Float(float& v) { ReadFloat(file_, &v); }
    void Vector(D3DXVECTOR3& v) { ReadVector(file_, &v); }
    void Transform(ERotation& r) { ReadTransform(file_, &r); }
    void Object(HOBJECT& h) { ReadObjectRef(file_, &h); }
    void Double(double& v) { ReadBytes(file_, &v, sizeof v); }
    void DoubleAsFloat(double& v) {
        // Goes through a float because the file holds 4 bytes here; reading straight into the
        // double would take 8 and shift everything after it.
        float f = 0.0f;
        ReadFloat(file_, &f);
        v = f;
    }
    template <size_t N> void Raw(char (&text)[N]) {
        ReadBytes(file_, text, N);
        // The block comes from the file and may lack a terminator, so the last character is forced
        // to zero before the text is used as a string.
        text[N - 1] = '\0';
    }
    template <size_t N> void String(char (&text)[N]) { ReadString(file_, text); }
    // An unknown name loads as none; a 0 byte keeps the value from creation.
    void Description(strPostacDsc*& dsc) {
        BYTE present = 0;
        Byte(present);
        if (!present) return;
        char name[MAX_POSTAC_NAME];
        ReadString(file_, name);
        dsc = mgr_.FindDescription(name);
    }
    // Skips the same count the writer filled with zeros, which keeps the following fields aligned.
    void Reserved(DWORD bytes) { SkipBytes(file_, bytes); }

private:
    FILE* file_;
    CPostacMgr& mgr_;
};

// The record's values in file order (rows 1 to 221 of the layout), then the boss
// values, which the layout lacks. Fields standing twice are read twice: the later wins.
// clang-format off
template <typename IO> void TransferValues(IO& io, strPostac& p) {
    // 1-30
    io.Byte(p.bOnBezier), io.Byte(p.bOnPath), io.Byte(p.bEstimateDone), io.Reserved(1), io.Byte(p.bAttackToken);
    // The comma operator evaluates left to right, so the order of calls is the order in the file.
    // Moving, adding or dropping one shifts what follows it for existing saves.
    io.Byte(p.bModelCreated), io.Byte(p.bDead), io.Byte(p.bInitialized), io.Byte(p.bGhost), io.Byte(p.bWeaponPlaced);
    io.Reserved(1), io.Byte(p.bRiding), io.Reserved(1), io.Byte(p.bLaserOn), io.Reserved(1);
    // iFootPlanted is a single byte in spite of its prefix: Byte binds a BYTE reference, so the
    // field's type fixes its size on disk.
    io.Byte(p.iFootPlanted), io.Byte(p.bPrevLoopPhase), io.Byte(p.bPrevBotPhase), io.Reserved(1), io.Byte(p.bPartner);
    io.Byte(p.bNoRunAnim), io.Byte(p.bPartnerRunning), io.Byte(p.bPartnerDoor), io.Byte(p.bTargetInFront);
    io.Byte(p.bAnimEndHandled), io.Byte(p.bPhaseShoots), io.Byte(p.bSuspended), io.Byte(p.bSeesTarget);
    io.Reserved(1), io.Byte(p.bFleeing);
    // 31-50
    io.Raw(p.szUpperPose), io.Double(p.dPartnerBezierLength), io.Dword(p.dwActPoint), io.Dword(p.dwFarUpdates);
    io.Dword(p.dwFloorSurface), io.Reserved(4), io.Reserved(4), io.Dword(p.dwPathNodes), io.Dword(p.dwPathPoints);
    io.Reserved(4), io.Float(p.fDistToCamera), io.Float(p.fSegmentDone), io.Float(p.fPathTime);
    io.Float(p.fBurstWait), io.Float(p.fAnimTimeLeft), io.Float(p.fSpineYaw), io.Reserved(4);
    io.Float(p.fRunModeTimer), io.Reserved(4), io.Float(p.fFazaTime);
    // 51-72
    io.Float(p.fSegmentLength), io.Float(p.fHealth), io.Reserved(4), io.Reserved(4), io.Float(p.fShotTimer);
    io.Float(p.fLicznikZmianyAnimacjiGory), io.Float(p.fTimeSinceSpawn), io.Float(p.fLastStep);
    io.Float(p.fAnimEndWait), io.Float(p.fPartnerDoorTime), io.Float(p.fDistToTarget), io.Float(p.fAimKick);
    io.Float(p.fAimSwayPhase), io.Reserved(4), io.Float(p.fSpineYaw), io.Float(p.fWakeTimer);
    // dwRunAnimMode goes through Int because the field is an INT; the writer and reader operations
    // accept no other type by reference.
    io.Float(p.fTimeSinceDeath), io.Raw(p.szSuspendedFaza), io.Int(p.dwRunAnimMode), io.Int(p.iMoveAnim);
    io.Int(p.iBurstShots), io.Dword(p.dwPartnerStage);
    // 73-94
    io.Raw(p.szLastBodyAnim), io.Raw(p.szLastDnAnim), io.Raw(p.szLastUpAnim), io.Raw(p.szPartnerFaza);
    io.Raw(p.szPartnerTarget), io.Raw(p.szPartnerBezier), io.Transform(p.rWeaponRot), io.Transform(p.rotView);
    io.Vector(p.vWeaponPos), io.Vector(p.vMoveDir), io.Vector(p.vLookDir), io.Reserved(12);
    io.Vector(p.vLastWrittenPos), io.Vector(p.vLastWrittenDir), io.Vector(p.vPrevLeftFoot);
    io.Vector(p.vPrevRightFoot), io.Vector(p.vPrevFacing);
    // The whole point table is stored, however many points dwPathPoints says are in use, so the
    // size of this part doesn't depend on the path.
    for (D3DXVECTOR3& point : p.vPathPoint) io.Vector(point);
    io.Vector(p.vTurnPoint), io.Vector(p.vTargetPoint), io.Vector(p.vAlarmPoint), io.Vector(p.vFinalPoint);
    // 95-123
    io.Byte(p.bFarPhaseDone), io.Byte(p.bDisarmed), io.Byte(p.bDrawingShortWeapon), io.Int(p.iDrawStage);
    io.Byte(p.bDiedByAnim), io.Byte(p.bFixedModel), io.String(p.szWeaponOverride), io.String(p.szAnim);
    io.String(p.szAnimDn), io.String(p.szAnimUp), io.Byte(p.bHiding), io.Byte(p.bEstimated), io.Byte(p.bStopped);
    io.Byte(p.bBotMayShoot), io.Byte(p.bNoAnimation), io.Int(p.iAggressionMode), io.Byte(p.bCanThrowGrenade);
    io.Float(p.fPathClock), io.Float(p.fContactDistance), io.String(p.szControlReturnFaza);
    io.Vector(p.vControlSavedLook), io.Byte(p.bControl), io.Byte(p.bAlarmMode), io.Byte(p.bLookingAround);
    io.Float(p.fAlarmSee), io.Vector(p.vLastSeen), io.Byte(p.bAlarmed), io.Reserved(1);
    io.Reserved(4); // the hit-zone timer, which no behaviour reads
    // 124-144
    io.String(p.szRespawnMarker), io.Description(p.pSecurityDsc), io.Object(p.hSecurityPlace);
    io.Int(p.iSecurityCount), io.Byte(p.bSecurity), io.Object(p.hReturnMesh), io.Byte(p.bPostAlerted);
    io.Dword(p.dwActiveAlarm), io.Dword(p.dwAlarmLevel), io.Float(p.fAlarmTimer), io.Float(p.fSeeTime);
    io.Float(p.fAlarmHoldTimer), io.Float(p.fAnimSpeedFactor), io.Float(p.fHeroSeenClock);
    io.Float(p.fRetargetTimer), io.Float(p.fWoundTimer), io.Byte(p.bLookAt), io.Vector(p.vLookAtPoint);
    io.Byte(p.bTalking), io.Byte(p.bTalking2), io.Byte(p.bKillCamera);
    // 145-171
    io.Byte(p.bStickMode), io.Object(p.pStickMarker), io.Object(p.pPrevStickMarker);
    io.Byte(p.bGoingToStickMarker), io.Dword(p.dwStickState), io.Byte(p.bKneel), io.Byte(p.bLeftSide);
    io.Byte(p.bStickGraczZeZlejStrony), io.Float(p.fStanceTimer), io.Float(p.fStickClock), io.Float(p.fStickTime);
    io.Byte(p.bForceOverTop), io.Float(p.fStickRadius), io.Float(p.fStickHalfWidth), io.Float(p.fStickStandOffset);
    io.Vector(p.vStickAnchor), io.Vector(p.vStickBase), io.Vector(p.vStickRight), io.Vector(p.vStickForward);
    io.Vector(p.vStickSide), io.Float(p.fStickHalfDepth), io.Float(p.fStickHalfHeight), io.Byte(p.bStickLeftLow);
    io.Byte(p.bStickLeftHigh), io.Byte(p.bStickRightLow), io.Byte(p.bStickRightHigh), io.Byte(p.bStickMozeStac);
    // 172-199
    io.Byte(p.bAnimEndHandled), io.Byte(p.bNoRunAnim), io.Float(p.fAnimEndWait), io.Float(p.fLastStep);
    io.Byte(p.bPhaseShoots), io.Float(p.fTimeSinceTeleport), io.Byte(p.bRiding), io.Byte(p.bOnPath);
    io.Float(p.fPathTime), io.Byte(p.bOnBezier), io.String(p.szBezier), io.Reserved(1);
    io.DoubleAsFloat(p.dBezierPos), io.DoubleAsFloat(p.dBezierLength), io.Float(p.fPathWalked);
    io.Byte(p.bRunBlocked), io.Float(p.fMoveSpeed), io.String(p.szUpperPose), io.Byte(p.bPrevBotPhase);
    io.Byte(p.bPrevLoopPhase), io.Int(p.iMoveAnim), io.Int(p.dwRunAnimMode), io.Float(p.fRunModeTimer);
    io.Float(p.fLicznikZmianyAnimacjiGory), io.Reserved(1), io.Reserved(1), io.Vector(p.vLastWrittenPos);
    io.Vector(p.vLastWrittenDir);
    // 200-221
    io.Byte(p.bPartnerRunning), io.Byte(p.bPartnerDoor), io.Float(p.fPartnerDoorTime);
    io.String(p.szPartnerTarget), io.String(p.szPartnerBezier), io.String(p.szPartnerFaza);
    // This second copy of dPartnerBezierLength is the one that survives loading, so the length
    // comes back with float precision although a full double was read earlier.
    io.DoubleAsFloat(p.dPartnerBezierLength), io.Dword(p.dwPartnerStage), io.Byte(p.bRunningToMesh);
    io.Byte(p.bRunToDoor), io.Float(p.fRunToDoorTime), io.String(p.szRunToMesh), io.String(p.szRunToBezier);
    io.String(p.szRunToFaza), io.DoubleAsFloat(p.dRunToBezierLength), io.Dword(p.dwRunToStage);
    io.String(p.szRunToAnim), io.Byte(p.bAnimLoop), io.Byte(p.bCivilian), io.Byte(p.bCorpseChecked);
    io.Byte(p.bRagdoll), io.Byte(p.bReloading);
    // Boss 2's stage and targets and the bosses' vulnerable flag.
    io.Int(p.iBoss2Stage), io.Int(p.iBoss2Target), io.Byte(p.bBossVulnerable);
}
// clang-format on

// The saved path counts and the point being walked to, held to the tables they index;
// false, with the message, for the first that is out of range.
bool PathStateInRange(const strPostac& p) {
    // The counts may equal the table size, but dwActPoint is an index and must stay one below it.
    // The values come from the file, so they are tested before the character is used.
    const std::pair<DWORD, DWORD> values[] = {
        {p.dwPathPoints, MAX_PATH_POINTS}, {p.dwPathNodes, MAX_PATH_NODES}, {p.dwActPoint, MAX_PATH_POINTS - 1}};
    for (const auto& [value, most] : values) {
        if (value <= most) continue;
        char text[96];
        // The cast makes a huge unsigned value readable: 0xFFFFFFFF is printed as -1. Being
        // unsigned, it also fails the single upper-bound test.
        std::snprintf(text, sizeof text, "ERROR in PostacSave.cpp: index %i out of range", int(value));
        Console.Print(text);
        return false;
    }
    return true;
}

// What the character held when it was saved: nothing once dead, the short weapon once a
// disarmed character has drawn it, else the respawner's weapon or the description's.
const char* SavedWeapon(const strPostac& p) {
    // The order of the tests matters: death wins over being disarmed, and being disarmed wins over
    // the override. A disarmed character whose iDrawStage is still below kShortWeaponDrawn gets an
    // empty name, not its old weapon.
    if (p.bDead) return "";
    if (p.bDisarmed) return p.iDrawStage >= kShortWeaponDrawn ? kShortWeapon : "";
    return p.szWeaponOverride[0] ? p.szWeaponOverride : p.pDsc->szWeapon;
}

// The tests for pModel, pDsc and pActFaza are preconditions of SaveCharacter, which dereferences
// the three without checking. Dead characters pass as long as they still have a body.
bool IsSavedCharacter(const strPostac& p) {
    return p.bUsed && !p.bDeleteMe && p.pModel && !p.bGhost && !p.bFakeHero && p.pDsc && p.pActFaza;
}

// Writes what LoadCharacter reads, in the same order. The description name, position, rotation and
// body file come first because the loader needs them to create the character before it can store
// the other values.
bool SaveCharacter(FILE* file, strPostac& p) {
    ValueWriter out(file);
    BYTE marker = p.bDead ? kMarkerDead : kMarkerLiving;
    out.Byte(marker);
    // Raw takes its size from the array, so this name and the phase name below must be as long as
    // the loader's MAX_POSTAC_NAME buffers.
    out.Raw(p.pDsc->szName);
    out.Vector(p.vPos);
    out.Transform(p.rot);
    char bodyFile[sizeof p.pModel->szFileName];
    CopyStr(bodyFile, sizeof bodyFile, p.pModel->szFileName);
    out.String(bodyFile);
    out.Raw(p.szName);
    out.Raw(p.pActFaza->szName);
    out.Dword(p.pModel->dwFlags);
    out.Dword(p.pModel->dwFlag2);
    TransferValues(out, p);
    // Stays empty when nothing is attached, and RestoreEquipment then puts on no hat.
    char hat[sizeof p.pModel->szFileName] = {};
    if (p.pSocketObject) CopyStr(hat, sizeof hat, p.pSocketObject->szFileName);
    out.String(hat);
    out.Byte(p.bNoHat);
    // A block follows in either case, because the loader consumes one for each record, whether or
    // not it has a skinned mesh to fill.
    if (const ESkinMesh* skin = SavedSkinOf(p.pModel))
        skin->SaveState(file);
    else
        out.Reserved(sizeof(DWORD)); // an empty block
    return out.Ok();
}

} // namespace

// A failed record doesn't stop the loop: the remaining characters and the end marker are still
// written, and the failure shows in the result.
bool CPostacMgr::Save(FILE* file) {
    NoteCall("CPostacMgr::Save");
    bool ok = true;
    for (strPostac& p : m_Postacie)
        if (IsSavedCharacter(p)) ok &= SaveCharacter(file, p);
    ok &= WriteBytes(file, &kMarkerEnd, 1);
    return ok;
}

// Reads records until the end marker, a failed read or a raised g_bSaveReadError. m_bLoadingSave
// is set while records are being created and cleared before the fake hero is made.
bool CPostacMgr::Load(FILE* file) {
    NoteCall("CPostacMgr::Load");
    const SaveSectionCheck check("PostacSave.cpp", "characters");
    // One scratch character serves the whole section: it takes the values of records whose
    // character couldn't be created.
    const auto scratch = std::make_unique<strPostac>();
    m_bLoadingSave = 1;
    BYTE marker = kMarkerEnd;
    while (ReadBytes(file, &marker, 1) && marker != kMarkerEnd && !g_bSaveReadError)
        LoadCharacter(file, marker, scratch.get());
    m_bLoadingSave = 0;
    Console.Trace("Po czytaniu postaci");
    // Alarm events are not part of this section, so stimuli from before the load are dropped;
    // otherwise loaded characters could react to them.
    for (strAlarmEvent& event : m_AlarmEvents) event.bUsed = 0;
    // IsSavedCharacter leaves the fake hero out of the records, so it has to be made anew here.
    CreateFakeHero();
    return check.Report();
}

// Creates the character from the header, then reads the rest into it. If creation fails, the
// record is still read to its end into scratch, so that the next marker is found.
void CPostacMgr::LoadCharacter(FILE* file, BYTE marker, strPostac* scratch) {
    Console.Trace("*** czytam postac");
    ValueReader in(file, *this);
    char dscName[MAX_POSTAC_NAME];
    D3DXVECTOR3 pos;
    ERotation rot;
    char bodyFile[256];
    in.Raw(dscName);
    in.Vector(pos);
    in.Transform(rot);
    in.String(bodyFile);
    Console.Trace(dscName);
    // After a read error the header can't be relied on, so no character is created from it.
    strPostac* p = g_bSaveReadError ? nullptr : CreateCharacter(dscName, &pos, &rot);
    Console.Trace(p ? "Postac stworzona" : "Postaci nie stworzono");
    // Reset so that values from an earlier skipped record don't linger.
    if (!p) *scratch = strPostac{};
    strPostac& record = p ? *p : *scratch;
    Console.Trace("Przed FirstUpdate");
    // Must come before CreateLoadedBody, which places the body at vPos.
    record.vPos = pos;
    if (p) CreateLoadedBody(p, bodyFile, rot);
    char faza[MAX_POSTAC_NAME];
    in.Raw(record.szName);
    in.Raw(faza);
    if (p) {
        if (p->pModel) Engine.SetObjectName(p->pModel, p->szName);
        // The phase is set before TransferValues, so the saved timers and flags have the last word
        // over anything the phase change sets in those fields.
        SetFaza(p, faza);
        if (ESkinMesh* skin = SavedSkinOf(p->pModel)) skin->Update();
        UpdateSkeleton(p, true);
    }
    DWORD flags = 0, flag2 = 0;
    in.Dword(flags);
    in.Dword(flag2);
    if (p && p->pModel) {
        EEngine::SetObjectFlags(p->pModel, flags, kAllFlagBits);
        EEngine::SetObjectFlag2(p->pModel, flag2, kAllFlagBits);
    }
    TransferValues(in, record);
    char hat[256];
    in.String(hat);
    in.Byte(record.bNoHat);
    // Also tested for scratch records. Returning here leaves the mesh block unread, which does no
    // harm because the raised error flag ends the loop in Load.
    if (!PathStateInRange(record)) {
        g_bSaveReadError = true; // a damaged record: the section stops here
        if (p) DeleteCharacter(p);
        return;
    }
    ESkinMesh* skin = p ? SavedSkinOf(p->pModel) : nullptr;
    if (skin)
        skin->LoadState(file);
    else
        ESkinMesh::SkipState(file);
    // RestoreBody and RestoreEquipment use pModel without a check, so a character without a body
    // ends here, with its values loaded.
    if (!p || !p->pModel) return;
    RestoreBody(p, marker, skin);
    RestoreEquipment(p, hat);
}

// The saved body, without the hat and weapon a new character would be given: the saved
// ones follow once the values are read.
void CPostacMgr::CreateLoadedBody(strPostac* p, const char* file, const ERotation& rot) {
    // Both flags are also in the record, so TransferValues later replaces these values with the
    // saved ones.
    p->bInitialized = p->bModelCreated = 1;
    // An empty saved file name falls back to the description's first model. If that is empty too,
    // no body is made and the character goes on without one.
    const char* model = file[0] ? file : p->pDsc->szModel[0];
    if (model[0]) CreateBody(p, model);
    if (!p->pModel) return;
    EEngine::SetObjectPosition(p->pModel, &p->vPos, false);
    EEngine::SetObjectTransform(p->pModel, &rot);
}

// Runs once the values are in place, because SavedWeapon reads them. A hat is put on only if
// HatEntryFor finds an entry for this body's model.
void CPostacMgr::RestoreEquipment(strPostac* p, const char* hat) {
    if (hat[0])
        if (const strHatModel* entry = HatEntryFor(p->pModel->szFileName)) PutOnHat(p, *entry, hat);
    GiveWeapon(p, SavedWeapon(*p));
    if (p->pActFaza) ShowWeaponForPhase(p, p->pActFaza);
}

// The third flag word is not in the record, so it is rebuilt here: first the ordinary category,
// which the dead one replaces when the marker is 2.
void CPostacMgr::RestoreBody(strPostac* p, BYTE marker, ESkinMesh* skin) {
    EEngine::SetObjectFlag3(p->pModel, kLoadedBodyCategory, kAllFlagBits);
    if (p->bGhost) {
        EEngine::SetObjectFlags(p->pModel, kGhostFlags, kAllFlagBits);
        EEngine::SetObjectFlag2(p->pModel, kGhostFlag2, kAllFlagBits);
    }
    if (marker == kMarkerDead) EEngine::SetObjectFlag3(p->pModel, kDeadBodyCategory, kAllFlagBits);
    // A ragdoll's pose comes from the mesh state just read, so no animation is started for it; its
    // skin and collisions are updated to that state instead. The others restart their saved
    // animation.
    if (!p->bRagdoll) {
        if (p->szAnim[0]) EEngine::SetAnim(p->pModel, p->szAnim, p->bAnimLoop, kLoadedAnimBlend, 1.0);
        SetHeadAnimation(p);
    } else if (skin) {
        skin->Update();
        skin->UpdateCollisions();
    }
}
