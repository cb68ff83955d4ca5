/*
 * Saves, loads and measures object records by running one of three functors over a single list of
 * fields. The Visit templates fix which fields take part and in what order, and the functor picks
 * the treatment of each field from its type at compile time. Since writer, reader and sizer share
 * the list, they cover the same fields in the same order. Reordering the list or changing a
 * field's type therefore changes the layout of saved games. A failed read or write does not stop
 * the walk; it is remembered in ok and reported at the end.
 */
#include "engine/ObjectRecordIO.h"

#include <type_traits>

#include "app/SaveStream.h"

namespace {

// Types whose bytes go to the file just as they lie in memory. A field of another type, such as an
// enum or a nested struct, stops the build at the static_assert in the writer and reader until it
// gets a branch or a visitor of its own.
template <class T>
constexpr bool IsPlainValue =
    std::is_arithmetic_v<T> || std::is_same_v<T, D3DXVECTOR3> || std::is_same_v<T, D3DXVECTOR4> ||
    std::is_same_v<T, D3DXMATRIX> || std::is_same_v<T, D3DXQUATERNION>;

// Pointers and handles take the width they had on the original platform.
constexpr DWORD SAVED_POINTER_BYTES = 4;

struct RecordWriter {
    FILE* file;
    // Starts true and can only be lowered, so one failed field makes the result for the whole
    // record false.
    bool ok = true;

    template <class T> void operator()(const T& field) {
        if constexpr (std::is_pointer_v<T>) {
            // The call stands left of && so that it runs even after an earlier failure; the other
            // way round, the remaining fields would be skipped.
            ok = WriteDword(file, 0) && ok;
        } else if constexpr (std::is_same_v<T, ERotation>) {
            ok = WriteTransform(file, &field) && ok;
        } else if constexpr (std::is_array_v<T> && std::is_same_v<std::remove_all_extents_t<T>, char>) {
            // Text is written as its whole fixed block, including whatever follows the terminator:
            // szName takes 64 bytes however short the name is.
            ok = WriteBytes(file, field, sizeof field) && ok;
        } else if constexpr (std::is_array_v<T>) {
            // Each element goes through the type choice again, so the nine handles of pLights
            // become nine zero dwords, 36 bytes, and not raw addresses.
            for (const auto& element : field) (*this)(element);
        } else {
            static_assert(IsPlainValue<T>, "every record field is a plain value, a pointer or a block");
            ok = WriteBytes(file, &field, sizeof field) && ok;
        }
    }
};

// The branches must mirror those of RecordWriter, as a field read with another width would shift
// every field after it.
struct RecordReader {
    FILE* file;
    bool ok = true;

    template <class T> void operator()(T& field) {
        if constexpr (std::is_pointer_v<T>) {
            // The stored dword has to be consumed to keep the following fields in place. The field
            // becomes null even if the read fails, and nothing it pointed to before is released,
            // so the target must not be the sole holder of a block.
            DWORD ignored = 0;
            ok = ReadDword(file, &ignored) && ok;
            field = nullptr;
        } else if constexpr (std::is_same_v<T, ERotation>) {
            ok = ReadTransform(file, &field) && ok;
        } else if constexpr (std::is_array_v<T> && std::is_same_v<std::remove_all_extents_t<T>, char>) {
            ok = ReadBytes(file, field, sizeof field) && ok;
            // A text that fills its block in the file would otherwise have no terminator; in
            // szName this overwrites byte 63.
            reinterpret_cast<char*>(&field)[sizeof field - 1] = '\0';
        } else if constexpr (std::is_array_v<T>) {
            for (auto& element : field) (*this)(element);
        } else {
            static_assert(IsPlainValue<T>, "every record field is a plain value, a pointer or a block");
            ok = ReadBytes(file, &field, sizeof field) && ok;
        }
    }
};

// Adds up widths without touching a file. A pointer counts as 4 bytes even where it takes 8 in
// memory, so pLights adds 36, while text blocks and rotations count with their sizeof.
struct RecordSizer {
    DWORD bytes = 0;

    template <class T> void operator()(const T& field) {
        if constexpr (std::is_pointer_v<T>)
            bytes += SAVED_POINTER_BYTES;
        else if constexpr (std::is_array_v<T> && !std::is_same_v<std::remove_all_extents_t<T>, char>)
            for (const auto& element : field) (*this)(element);
        else
            bytes += sizeof field;
    }
};

// Set is deduced as const for the writer and sizer and as non-const for the reader, which lets one
// list serve all three. The comma operator evaluates from left to right, so the order in the text
// is the order in the file.
template <class Io, class Set> void VisitLightSet(Io& io, Set& s) {
    io(s.litCount), io(s.litUse), io(s.litCastShadows), io(s.litLinearScatter), io(s.litPos),
        io(s.litDiffuse);
    io(s.litRange), io(s.litPower), io(s.litShadowSlot), io(s.minusUse), io(s.minusPos), io(s.minusRange);
    io(s.minusPower), io(s.minusCount);
}

// Nested structs are walked member by member, because passing one whole to io would fail the
// static_assert.
template <class Io, class Params> void VisitBezierParams(Io& io, Params& p) {
    io(p.bEnabled), io(p.bStartOnLoad), io(p.bSpare), io(p.bPassBlockers), io(p.szStartNode), io(p.dwLaps);
    io(p.bKeepOrientation), io(p.bPlaceOnPath), io(p.dStartPause), io(p.dLapPause);
}

template <class Io, class State> void VisitBezierState(Io& io, State& s) {
    io(s.bMoving), io(s.qBase), io(s.pStartNode), io(s.pNode), io(s.iAktPointInNode), io(s.dSegmentDistance);
    io(s.dNodeDistance), io(s.dSpeed), io(s.vPos), io(s.Rotation), io(s.bNodePause), io(s.dNodePauseTime);
    io(s.bStopAtBlockers), io(s.bHeld), io(s.dwStartNodeArrivals), io(s.bLapPause), io(s.dLapPauseTime);
    io(s.dwSpeedMode), io(s.dSpeedFactor), io(s.dRampTime);
}

// Every field of the record but the placement stamp (a run-time value), in the saved order:
// the declared order, but for the placement fields declared first.
template <class Io, class Record> void VisitRecord(Io& io, Record& r) {
    // bSeenOnMap, bSubsetVisible, bPolygonsCounted and bBoss1 are not visited either. Like the
    // placement stamp, they keep whatever value the target record had before a load.
    io(r.bUsed), io(r.iSlot), io(r.bBlocked), io(r.fBlockerRetestTime), io(r.bNearCameraHeight),
        io(r.bInFront);
    io(r.iSectorIdx), io(r.bSectorHidden), io(r.bKeepShadowSlot), io(r.bStickMarkerOff), io(r.bShown);
    io(r.bOccluderVisible), io(r.bLightUsedThisFrame), io(r.bLitByProjector), io(r.bLightFlag);
    io(r.bLightLinearScatter), io(r.bRedPoint), io(r.bGreenPoint);
    io(r.mWorldViewProjection), io(r.mWorld), io(r.mWorldView), io(r.vCameraModel), io(r.vAmbientColor);
    io(r.vFogColor), io(r.fFogFar), io(r.fFogNear);
    VisitLightSet(io, r.LightSet);
    io(r.pLightBlinkParams), io(r.bBlinkState), io(r.fBlinkTimer), io(r.bApprovedLight),
        io(r.iAmbientLightIdx);
    io(r.iFogIdx), io(r.iEnvTextureIdx), io(r.pRigidBody), io(r.pRigidBody2), io(r.pSound), io(r.bPrevShown);
    io(r.vPrevPos), io(r.bIsLight), io(r.iSlot2), io(r.PESEL), io(r.szName), io(r.pFXName), io(r.pFX);
    io(r.pRespawnNode), io(r.pRespawnPath), io(r.iRespawnsDone), io(r.fRespawnTimer), io(r.bLoaded);
    io(r.bFirstUpdated);
    io(r.pActionParams), io(r.fTimeSinceRun), io(r.fMotionTime), io(r.bInProgress), io(r.bAtDestination);
    io(r.bHasRun), io(r.vMotionOffset), io(r.fMotionDistance), io(r.afTurnAngles), io(r.fDoorTargetAngle);
    io(r.fDoorAngle), io(r.fKnobAngle), io(r.bKnobPhase), io(r.fDoorOpenTime), io(r.bGiveActionPending);
    io(r.fGiveActionTimer), io(r.bCameraForced), io(r.bTurretOn), io(r.fTurretTimer), io(r.iShotsFired);
    io(r.iShotsToFire);
    io(r.pDeathParams), io(r.pMeshGeometry), io(r.fCameraDistance), io(r.fHeroDistance), io(r.fRange);
    io(r.fPower), io(r.fPower2), io(r.fCone), io(r.fSurfaceDistance), io(r.fProjectorDirectionWidth);
    io(r.fProjectorDirectionHeight), io(r.fProjectorTextureDensityX), io(r.fProjectorTextureDensityY);
    io(r.bIgnoreCalculatingPlayerVisibility), io(r.fLightState), io(r.bLightValid), io(r.bHasShadowSlot);
    io(r.iLightShadowSlot), io(r.vScale), io(r.pLightFinder), io(r.pLightControlParams), io(r.vLightRefPos);
    // The handles come back null while dwNumLights keeps its saved count, so after a load the
    // count alone does not prove that a light is there.
    io(r.bFloorLightsValid), io(r.vFloorLightsPos), io(r.pLights), io(r.dwNumLights), io(r.bNeedsLightPass);
    io(r.bLightsSet), io(r.bDynamicCaster), io(r.bSkyShadowCaster), io(r.bDeleteRequest), io(r.szAnimName);
    io(r.bAnimLoop), io(r.szFileName), io(r.pSprite), io(r.dwType), io(r.dwFlags), io(r.dwFlag2),
        io(r.dwFlag3);
    io(r.bNotImportantSwitched), io(r.dwSavedFlags), io(r.dwSavedFlag2), io(r.bWorldObject),
        io(r.vInitialPos);
    io(r.vPos), io(r.vSavedState1), io(r.vSavedState2), io(r.Rotation), io(r.Rotation2);
    io(r.bUseSocketRotation), io(r.bLinked), io(r.hLinkParent), io(r.szLinkSocket), io(r.szLinkParent);
    // Object is declared at the top of the struct but has its place here in the file. Moving it to
    // match the declaration would shift the fields between the two places.
    io(r.Object), io(r.bCopyState), io(r.vCopyState), io(r.fCopyState1), io(r.fCopyState2), io(r.bCopyState2);
    io(r.bCopyState3), io(r.bCopyState4), io(r.fDisappearRange), io(r.fHP), io(r.fDeathCountdown);
    io(r.bMineTriggered), io(r.bDead), io(r.fDeadState1), io(r.fDeadState2), io(r.bDeadState),
        io(r.vDeadState);
    VisitBezierParams(io, r.BezierMovingParams);
    VisitBezierState(io, r.BezierMovingState);
    io(r.dwCollisionIdx), io(r.dwIntersectIdx), io(r.dwCanSeeThruIdx), io(r.dwStickMarkerIdx);
    io(r.pPendingLinkParent), io(r.pPendingLinkSocket), io(r.bLandMine), io(r.dwLaserBeam), io(r.vLaserStart);
    io(r.vLaserEnd), io(r.ContainerPESEL);
}

// The widths add up to OBJECT_SOUND_SAVED_SIZE: 4 for the handle, 256 for the file name, 4 for the
// range and 64 for the variable, 328 in all.
template <class Io, class Sound> void VisitSound(Io& io, Sound& s) {
    io(s.hSound), io(s.szFileName), io(s.fRange), io(s.szVariable);
}

} // namespace

bool WriteObjectSound(FILE* file, const strObjectSound* sound) {
    if (!file || !sound) return false;
    RecordWriter writer{file};
    VisitSound(writer, *sound);
    return writer.ok;
}

bool ReadObjectSound(FILE* file, strObjectSound* sound) {
    if (!file || !sound) return false;
    RecordReader reader{file};
    VisitSound(reader, *sound);
    return reader.ok;
}

DWORD SavedObjectRecordSize() {
    // Worked out on the first call and then kept. Only the field types matter, not their values,
    // so one zeroed sample gives the size for every record.
    static const DWORD bytes = [] {
        RecordSizer sizer;
        static const EObjectRecord sample{};
        VisitRecord(sizer, sample);
        return sizer.bytes;
    }();
    return bytes;
}

bool WriteObjectRecord(FILE* file, const EObjectRecord* record) {
    if (!file || !record) return false;
    RecordWriter writer{file};
    VisitRecord(writer, *record);
    return writer.ok;
}

bool ReadObjectRecord(FILE* file, EObjectRecord* record) {
    if (!file || !record) return false;
    RecordReader reader{file};
    VisitRecord(reader, *record);
    // There is no rollback: after a false result the record holds a mix of old and newly read
    // fields.
    return reader.ok;
}
