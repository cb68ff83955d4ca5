/*
 * Loads, saves, repairs and samples keyframe animations. A file is read whole into memory and
 * checked against its own counts while it is turned into tracks, each bound by name to a link
 * field in a shared list. Sample converts a channel's time to ticks, interpolates the keys around
 * it and writes the resulting pose into those link fields, which is how it reaches the nodes of
 * the same name. Tracks hold plain pointers to link fields, so the list has to outlive them.
 * SkinMeshMgr counts loaded animations and their memory; loading adds to it and releasing
 * subtracts.
 */
#include "mesh/SkinMeshAnimation.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "app/Console.h"
#include "app/Debug.h"
#include "app/Helpers.h"
#include "mesh/SkinMeshMgr.h"
#include "platform/win/paths.h"

strLinkField* LinkFieldList = nullptr;

namespace {

constexpr char BINA_MAGIC[] = "BINA";
// Smallest size of a track in the file: the name, translation (12), rotation (16), scale (12) and
// three key counts, thus the name size plus 52 bytes.
constexpr DWORD BINA_TRACK_HEADER_BYTES = SKINMESH_NAME_SIZE + 12 + 16 + 12 + 3 * 4;

// Reads values out of a whole file image; a read past the end fails and leaves the
// target untouched, so counts taken from the file never size more than the bytes left.
class BinaImageReader {
public:
    // Keeps a reference, not a copy, so the vector must outlive the reader.
    explicit BinaImageReader(const std::vector<std::uint8_t>& bytes) : bytes_(bytes) {}

    bool Read(void* out, std::uint64_t n) {
        // Comparing with the bytes left, instead of adding n to pos_, keeps a huge n from wrapping
        // around.
        if (n > Left()) return false;
        // An empty key array is a null pointer, so memcpy must not be reached for it.
        if (n == 0) return true;
        std::memcpy(out, bytes_.data() + pos_, n);
        pos_ += n;
        return true;
    }
    template <class T> bool Read(T* out) { return Read(out, sizeof *out); }
    std::uint64_t Left() const { return bytes_.size() - pos_; }

private:
    const std::vector<std::uint8_t>& bytes_;
    std::uint64_t pos_ = 0;
};

// A count of zero gives null and records nothing, which matches DeleteTrackArray skipping null.
template <class T> T* NewTrackArray(DWORD count, const char* tag) {
    if (count == 0) return nullptr;
    Debug.AddAllocation(tag);
    return new T[count]();
}

template <class T> void DeleteTrackArray(T*& array, const char* tag) {
    if (!array) return;
    delete[] array;
    array = nullptr;
    Debug.RemoveAllocation(tag);
}

// Needs iNumNodes as it was when the array was made. Link fields belong to their list and are not
// freed, and dwMemorySize is left for the caller to settle.
void FreeTracks(strSkinMeshAnimation* animation) {
    if (!animation->pNodeAnims) return;
    for (DWORD i = 0; i < animation->iNumNodes; ++i) {
        tNodeAnim& track = animation->pNodeAnims[i];
        DeleteTrackArray(track.fTimeTranslation, "p_fTimeTranslation");
        DeleteTrackArray(track.fTimeRotation, "p_fTimeRotation");
        DeleteTrackArray(track.fTimeScale, "p_fTimeScale");
        DeleteTrackArray(track.vTranslation, "vTranslation");
        DeleteTrackArray(track.qRotation, "qRotation");
        DeleteTrackArray(track.vScale, "vScale");
    }
    DeleteTrackArray(animation->pNodeAnims, "tNodeAnim");
    animation->iNumNodes = 0;
}

// The bytes the keys of a track take after its header: 16 per translation and scale
// key (time and value), 20 per rotation key.
std::uint64_t TrackKeyBytes(DWORD numT, DWORD numR, DWORD numS) {
    // Computed in 64 bits so that large 32-bit counts cannot overflow. For example, 10
    // translation, 10 rotation and 1 scale key take 160 + 200 + 16 = 376 bytes.
    return 16ull * numT + 20ull * numR + 16ull * numS;
}

bool ReadTrack(BinaImageReader& in, strLinkField** list, tNodeAnim& track, DWORD& memorySize) {
    if (!in.Read(track.szName, SKINMESH_NAME_SIZE)) return false;
    // The name field may fill its whole width in the file, so the last byte is forced to a
    // terminator before the name is used for the lookup.
    track.szName[SKINMESH_NAME_SIZE - 1] = '\0';
    FindOrCreateLinkField(list, track.szName, &track.pLinkField);
    DWORD numT = 0, numR = 0, numS = 0;
    if (!in.Read(&track.vT0) || !in.Read(&track.qR0) || !in.Read(&track.vS0) || !in.Read(&numT) ||
        !in.Read(&numR) || !in.Read(&numS))
        return false;
    // Checked before anything is allocated, so a damaged count fails here instead of asking for a
    // huge array.
    if (TrackKeyBytes(numT, numR, numS) > in.Left()) return false;
    track.iNumT = numT;
    track.iNumR = numR;
    track.iNumS = numS;
    track.fTimeTranslation = NewTrackArray<float>(numT, "p_fTimeTranslation");
    track.fTimeRotation = NewTrackArray<float>(numR, "p_fTimeRotation");
    track.fTimeScale = NewTrackArray<float>(numS, "p_fTimeScale");
    track.vTranslation = NewTrackArray<D3DXVECTOR3>(numT, "vTranslation");
    track.qRotation = NewTrackArray<D3DXQUATERNION>(numR, "qRotation");
    track.vScale = NewTrackArray<D3DXVECTOR3>(numS, "vScale");
    memorySize += DWORD(TrackKeyBytes(numT, numR, numS));
    // The file holds the three time arrays first and then the three value arrays, in the same
    // order as WriteTrack puts them.
    return in.Read(track.fTimeTranslation, 4ull * numT) && in.Read(track.fTimeRotation, 4ull * numR) &&
           in.Read(track.fTimeScale, 4ull * numS) && in.Read(track.vTranslation, 12ull * numT) &&
           in.Read(track.qRotation, 16ull * numR) && in.Read(track.vScale, 12ull * numS);
}

// Reads everything after the magic and version; false for a file shorter than it says.
bool ReadBinaBody(BinaImageReader& in, strLinkField** list, strSkinMeshAnimation* animation) {
    DWORD numTracks = 0;
    if (!in.Read(&numTracks)) return false;
    // An animation without tracks ends here and succeeds; the tick rate and period are not read
    // and keep their values.
    if (numTracks == 0) return true;
    const std::uint64_t headerBytes = 16;
    // The 16 bytes are the two doubles read below. With 2 tracks at least 16 + 2 *
    // BINA_TRACK_HEADER_BYTES bytes must remain, which bounds the track array before it is
    // allocated.
    if (headerBytes + std::uint64_t(numTracks) * BINA_TRACK_HEADER_BYTES > in.Left()) return false;
    animation->pNodeAnims = NewTrackArray<tNodeAnim>(numTracks, "tNodeAnim");
    // Set together with the array so that FreeTracks can clean up after a failure in the middle;
    // tracks not yet read have null arrays.
    animation->iNumNodes = numTracks;
    animation->dwMemorySize += numTracks * DWORD(sizeof(tNodeAnim));
    if (!in.Read(&animation->dTicksPerSecond) || !in.Read(&animation->dPeriod)) return false;
    for (DWORD i = 0; i < numTracks; ++i)
        if (!ReadTrack(in, list, animation->pNodeAnims[i], animation->dwMemorySize)) return false;
    return true;
}

// Writes count items; nothing for an empty array.
bool WriteItems(FILE* file, const void* items, std::size_t size, DWORD count) {
    return count == 0 || fwrite(items, size, count, file) == count;
}

// The write stands before "&& ok" in each line, so it is still attempted after an earlier failure.
// pLinkField is not written, because loading finds it again by name.
bool WriteTrack(FILE* file, const tNodeAnim& track) {
    bool ok = WriteItems(file, track.szName, SKINMESH_NAME_SIZE, 1);
    ok = WriteItems(file, &track.vT0, 12, 1) && ok;
    ok = WriteItems(file, &track.qR0, 16, 1) && ok;
    ok = WriteItems(file, &track.vS0, 12, 1) && ok;
    ok = WriteItems(file, &track.iNumT, 4, 1) && ok;
    ok = WriteItems(file, &track.iNumR, 4, 1) && ok;
    ok = WriteItems(file, &track.iNumS, 4, 1) && ok;
    ok = WriteItems(file, track.fTimeTranslation, 4, track.iNumT) && ok;
    ok = WriteItems(file, track.fTimeRotation, 4, track.iNumR) && ok;
    ok = WriteItems(file, track.fTimeScale, 4, track.iNumS) && ok;
    ok = WriteItems(file, track.vTranslation, 12, track.iNumT) && ok;
    ok = WriteItems(file, track.qRotation, 16, track.iNumR) && ok;
    ok = WriteItems(file, track.vScale, 12, track.iNumS) && ok;
    return ok;
}

// The key interval around sample time x: a proportional first guess, then a linear
// walk; false when the walk leaves the array twice.
bool FindKeyInterval(const float* times, DWORD n, float x, DWORD& i, DWORD& j) {
    // Needs at least one key; both callers check that. With times 0, 10, 20, 30 and x = 14 the
    // guess is 14 / 30 * 3 = 1.4, so k starts at 1 and interval 10 to 20 fits at once. With times
    // 0, 20, 25, 30 the same guess lands on 20, and the walk goes back to interval 0 to 20.
    const float span = times[n - 1] - times[0];
    double guess = span == 0.0f ? 0.0 : double((x - times[0]) / span) * double(n - 1);
    if (!(guess >= -1.0)) guess = -1.0; // also NaN: starts outside and restarts at key 0
    // Bounded before the conversion to an integer, which is undefined for a double out of range.
    if (guess > double(n - 1)) guess = double(n - 1);
    std::int64_t k = std::int64_t(guess);
    bool forward = k >= 0 && times[k] < x;
    bool restarted = false;
    for (;;) {
        if (k < 0 || k > std::int64_t(n - 1)) {
            if (restarted) return false;
            restarted = true;
            k = 0;
            forward = true;
        }
        // At the last key next equals k, and that pair is accepted whatever x is, so times past
        // the end hold the last key.
        const std::int64_t next = k + 1 < std::int64_t(n) ? k + 1 : std::int64_t(n - 1);
        if ((times[k] <= x && x <= times[next]) || k == next) {
            i = DWORD(k);
            j = DWORD(next);
            return true;
        }
        k += forward ? 1 : -1;
    }
}

// Interpolation weight between keys i and j as (u, d).
void KeyWeight(const float* times, DWORD i, DWORD j, float x, float& u, float& d) {
    u = x - times[i];
    d = times[j] - times[i];
    // A single key or two keys at the same time would divide by zero; 0 / 1 selects key i instead.
    // Normally keys at 10 and 20 with x = 14 give 4 / 10.
    if (i == j || d == 0.0f) {
        u = 0.0f;
        d = 1.0f;
    }
}

void SampleVectorKeys(const float* times, const D3DXVECTOR3* keys, DWORD n, float x, D3DXVECTOR3& out) {
    DWORD i = 0, j = 0;
    // Without keys the output keeps what it held, so the link field's earlier value stays in
    // force.
    if (n == 0 || !FindKeyInterval(times, n, x, i, j)) return;
    float u = 0.0f, d = 1.0f;
    KeyWeight(times, i, j, x, u, d);
    out.x = keys[i].x + (keys[j].x - keys[i].x) * u / d;
    out.y = keys[i].y + (keys[j].y - keys[i].y) * u / d;
    out.z = keys[i].z + (keys[j].z - keys[i].z) * u / d;
}

void SampleRotationKeys(const float* times, const D3DXQUATERNION* keys, DWORD n, float x, D3DXQUATERNION& out) {
    DWORD i = 0, j = 0;
    if (n == 0 || !FindKeyInterval(times, n, x, i, j)) return;
    float u = 0.0f, d = 1.0f;
    KeyWeight(times, i, j, x, u, d);
    // Spherical interpolation keeps the result a unit quaternion, which blending the components
    // separately would not.
    D3DXQuaternionSlerp(&out, &keys[i], &keys[j], float(u / d));
}

// Channel 0 takes all tracks. The other channels follow the link field's body-part flags, which
// ESkinMesh copies from its nodes.
bool TrackInChannel(const strLinkField& field, int channel) {
    switch (channel) {
    case 1: return field.bUpper != 0;
    case 2: return field.bLower != 0;
    case 3: return field.bFace != 0;
    default: return true;
    }
}

// Local time within the period; keeps the loop counts and the finished flag.
double ChannelLocalTime(const strSkinMeshAnimation* animation, strSkinMeshChannel* channel) {
    const double period = animation->dPeriod;
    if (channel->bLoop) {
        // With a period of 2 and a time of 5, trunc(2.5) gives 2 full loops and a local time of 1.
        // The count is bounded before the cast to int, and local is capped in case that bound took
        // effect.
        double loops = period > 0.0 ? std::trunc(channel->dTime / period) : 0.0;
        if (!(loops >= 0.0)) loops = 0.0; // negative or NaN time
        if (loops > 2147483647.0) loops = 2147483647.0;
        const int k = int(loops);
        double local = channel->dTime - double(k) * period;
        if (local > period) local = period;
        // Keeping the previous count lets the two be compared to see whether this sample entered
        // another loop.
        channel->iPrevLoopCount = channel->iLoopCount;
        channel->iLoopCount = k;
        return local;
    }
    // Finished means strictly past the end: a time equal to the period still reads as running,
    // though it already shows the last pose.
    channel->bFinished = channel->dTime > period ? 1 : 0;
    return channel->dTime < period ? channel->dTime : period;
}

// Frees the tracks of a loaded record and takes them off the manager's counters.
void ReleaseLoadedTracks(strSkinMeshAnimation* animation) {
    // FreeTracks sets iNumNodes to 0, so a second call stops here and the counters are not reduced
    // twice. dwMemorySize survives FreeTracks and is cleared only after it has been subtracted.
    if (animation->iNumNodes == 0) return;
    FreeTracks(animation);
    SkinMeshMgr.dwAnimationMemory -= animation->dwMemorySize;
    --SkinMeshMgr.m_iTotalNumberOfLoadedAnimations;
    animation->dwMemorySize = 0;
}

// Sample time in ticks; out-of-range values saturate instead of overflowing the f32.
float SampleTicks(double local, double ticksPerSecond) {
    const double ticks = local * ticksPerSecond;
    if (ticks > 3.0e38) return 3.0e38f;
    if (ticks < -3.0e38) return -3.0e38f;
    return float(ticks);
}

} // namespace

// Prepares a fresh record, which must happen before its first load because loading starts by
// releasing the tracks it finds. Using it on a loaded record would lose the track pointers without
// freeing them.
void ResetAnimationRecord(strSkinMeshAnimation* animation) {
    *animation = strSkinMeshAnimation{};
    animation->dSpeedFactor = 1.0;
    D3DXMatrixIdentity(&animation->mRotation);
}

bool ESkinMeshAnimation::Load_Animation_From_Bin_File(strLinkField** list, const char* fileName,
                                                      strSkinMeshAnimation* animation) {
    if (!animation) return false;
    // The old tracks go first, so a load that fails leaves the record without tracks and not with
    // the previous animation.
    ReleaseLoadedTracks(animation);
    animation->dSpeedFactor = 1.0;
    animation->fPitch = animation->fYaw = animation->fRoll = 0.0f;
    animation->dwMemorySize = 0;
    std::vector<std::uint8_t> bytes;
    if (!list || !fileName || !qvplat::ReadWholeFile(fileName, bytes)) return false;

    BinaImageReader in(bytes);
    char magic[5] = {};
    // The result can be ignored: a file shorter than 4 bytes leaves magic empty, and the
    // comparison below rejects it.
    in.Read(magic, 4);
    if (StrCmpI(magic, BINA_MAGIC) != 0) {
        Console.Printf("ERROR in ESkinMeshAnimation::Load_Animation_From_Bin_File(): File is not BIN animation!, "
                       "AnimFile=%s",
                       fileName);
        return false;
    }
    DWORD version = 0;
    if (!in.Read(&version) || version != BINA_FORMAT_VERSION) {
        Console.Printf("ERROR in ESkinMeshAnimation::Load_Animation_From_Bin_File(): Wrong version of file format!, "
                       "AnimFile=%s",
                       fileName);
        return false;
    }
    if (!ReadBinaBody(in, list, animation)) {
        // The manager's counters have not been raised yet, so the tracks are freed directly;
        // ReleaseLoadedTracks would subtract memory that was never added.
        FreeTracks(animation);
        animation->dwMemorySize = 0;
        Console.Printf("ERROR in ESkinMeshAnimation::Load_Animation_From_Bin_File(): File is shorter than its "
                       "counts!, AnimFile=%s",
                       fileName);
        return false;
    }
    SkinMeshMgr.dwAnimationMemory += animation->dwMemorySize;
    ++SkinMeshMgr.m_iTotalNumberOfLoadedAnimations;
    return true;
}

bool ESkinMeshAnimation::Save_Animation_To_Bin_File(const strSkinMeshAnimation* animation, const char* fileName) {
    FILE* file = animation && fileName ? qvplat::FileOpen(fileName, "wb") : nullptr;
    if (!file) {
        Console.Printf("ERROR: problems with file: %s", fileName ? fileName : "");
        return false;
    }
    const DWORD version = BINA_FORMAT_VERSION;
    bool ok = WriteItems(file, BINA_MAGIC, 4, 1);
    ok = WriteItems(file, &version, 4, 1) && ok;
    ok = WriteItems(file, &animation->iNumNodes, 4, 1) && ok;
    ok = WriteItems(file, &animation->dTicksPerSecond, 8, 1) && ok;
    ok = WriteItems(file, &animation->dPeriod, 8, 1) && ok;
    for (DWORD i = 0; i < animation->iNumNodes && animation->pNodeAnims; ++i)
        ok = WriteTrack(file, animation->pNodeAnims[i]) && ok;
    // fclose comes first so that the file is closed even after a failed write, and an error while
    // flushing counts as a failed save.
    ok = fclose(file) == 0 && ok;
    if (!ok) Console.Printf("ERROR: problems with file: %s", fileName);
    return ok;
}

// Clears the tracks and the name but does not delete the record itself. A record without tracks is
// left untouched, name included.
void ESkinMeshAnimation::Free(strSkinMeshAnimation* animation) {
    if (!animation || animation->iNumNodes == 0) return;
    ReleaseLoadedTracks(animation);
    animation->szName[0] = '\0';
}

// Reads channel->dTime without advancing it, so the caller moves the time. Link fields outside the
// channel keep their pose, and where channels overlap the one sampled last wins.
void ESkinMeshAnimation::Sample(const strSkinMeshAnimation* animation, strSkinMeshChannel* channel) {
    if (!animation || !channel) return;
    const double local = ChannelLocalTime(animation, channel);
    channel->dLocalTime = local;
    const float x = SampleTicks(local, animation->dTicksPerSecond);
    for (DWORD t = 0; t < animation->iNumNodes; ++t) {
        const tNodeAnim& track = animation->pNodeAnims[t];
        strLinkField* field = track.pLinkField;
        if (!field || !TrackInChannel(*field, channel->iChannel)) continue;
        SampleVectorKeys(track.fTimeTranslation, track.vTranslation, track.iNumT, x, field->vT);
        SampleRotationKeys(track.fTimeRotation, track.qRotation, track.iNumR, x, field->qR);
        SampleVectorKeys(track.fTimeScale, track.vScale, track.iNumS, x, field->vS);
        // Applies scale, then rotation, then translation. A component without keys enters with
        // whatever the field already holds.
        D3DXMatrixTransformation(&field->mTransform, nullptr, nullptr, &field->vS, nullptr, &field->qR, &field->vT);
    }
}

namespace {

// Key times that equal their indices: the exporter wrote frame numbers, not ticks.
bool KeyTimesAreIndices(const float* times, DWORD n) {
    // Times 0, 1, 2 pass and 0, 160, 320 do not. An empty array passes, so it does not affect the
    // verdict on the whole animation.
    for (DWORD k = 0; k < n; ++k)
        if (std::fabs(times[k] - float(k)) > 0.00001f) return false;
    return true;
}

bool AnimationHoldsFrameNumbers(const strSkinMeshAnimation& animation) {
    for (DWORD t = 0; t < animation.iNumNodes; ++t) {
        const tNodeAnim& track = animation.pNodeAnims[t];
        if (!KeyTimesAreIndices(track.fTimeTranslation, track.iNumT) ||
            !KeyTimesAreIndices(track.fTimeRotation, track.iNumR) ||
            !KeyTimesAreIndices(track.fTimeScale, track.iNumS))
            return false;
    }
    return true;
}

// Divides by n and not n - 1, so the last key falls one step before the period's end: 30 keys over
// 1 second at 4800 ticks are 160 apart and end at 4640.
void SpreadKeyTimes(float* times, DWORD n, double period, double ticksPerSecond) {
    for (DWORD k = 0; k < n; ++k) times[k] = float(double(k) * period * ticksPerSecond / double(n));
}

} // namespace

// Returns false both when the file cannot be loaded and when its key times are already ticks.
// Loading also adds any new track names to the global LinkFieldList, where they stay.
bool ESkinMeshAnimation::FIX_Animation(const char* fileName) {
    strSkinMeshAnimation animation;
    ResetAnimationRecord(&animation);
    if (!Load_Animation_From_Bin_File(&LinkFieldList, fileName, &animation)) {
        Console.Print("FIX_Animation:: Load_Animation_From_Bin_File() failed...");
        return false;
    }
    if (!AnimationHoldsFrameNumbers(animation)) {
        Console.Print("FIX_Animation:: EXPORT don't need fixing!");
        Free(&animation);
        return false;
    }
    Console.Print("FIX_Animation:: EXPORT need fixing!");
    DWORD mostKeys = 0;
    for (DWORD t = 0; t < animation.iNumNodes; ++t) {
        const tNodeAnim& track = animation.pNodeAnims[t];
        for (DWORD n : {track.iNumT, track.iNumR, track.iNumS})
            if (n > mostKeys) mostKeys = n;
    }
    // Takes the longest key array as 30 keys per second, so 45 keys give a period of 1.5 seconds.
    // Shorter arrays are spread over the same period: 15 keys then lie 0.1 seconds apart.
    animation.dPeriod = double(mostKeys) / 30.0;
    for (DWORD t = 0; t < animation.iNumNodes; ++t) {
        tNodeAnim& track = animation.pNodeAnims[t];
        SpreadKeyTimes(track.fTimeTranslation, track.iNumT, animation.dPeriod, animation.dTicksPerSecond);
        SpreadKeyTimes(track.fTimeRotation, track.iNumR, animation.dPeriod, animation.dTicksPerSecond);
        SpreadKeyTimes(track.fTimeScale, track.iNumS, animation.dPeriod, animation.dTicksPerSecond);
    }
    Save_Animation_To_Bin_File(&animation, fileName);
    Free(&animation);
    return true;
}

bool FindLinkField(strLinkField* list, const char* name, strLinkField** out) {
    if (!out) return false;
    *out = nullptr;
    if (!name) return false;
    for (strLinkField* field = list; field; field = field->pNext)
        if (StrCmpI(field->szName, name) == 0) {
            *out = field;
            return true;
        }
    return false;
}

void FindOrCreateLinkField(strLinkField** list, const char* name, strLinkField** out) {
    if (!out) return;
    *out = nullptr;
    if (!list || !name) return;
    if (FindLinkField(*list, name, out)) return;
    Debug.AddAllocation("strLinkField");
    strLinkField* field = new strLinkField();
    CopyStr(field->szName, sizeof field->szName, name);
    field->qR = D3DXQUATERNION(0.0f, 0.0f, 0.0f, 1.0f);
    D3DXMatrixIdentity(&field->mTransform);
    // A new field takes part in all body-part channels until a model's nodes copy their own flags
    // into it.
    field->bUpper = field->bLower = field->bFace = 1;
    // Added at the head, so pointers to existing fields stay valid.
    field->pNext = *list;
    *list = field;
    *out = field;
}

// Returns the poses to neutral while names and body-part flags stay. Scale has to be 1, since a
// zero scale would collapse whatever uses the transform.
void ResetAllLinkFields(strLinkField* list) {
    for (strLinkField* field = list; field; field = field->pNext) {
        field->vT = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
        field->qR = D3DXQUATERNION(0.0f, 0.0f, 0.0f, 1.0f);
        field->vS = D3DXVECTOR3(1.0f, 1.0f, 1.0f);
        D3DXMatrixIdentity(&field->mTransform);
    }
}

// The head moves on before each delete, so the list ends up null. Tracks and nodes still pointing
// at these fields must not be used afterwards.
void FreeAllLinkFields(strLinkField** list) {
    if (!list) return;
    while (strLinkField* field = *list) {
        *list = field->pNext;
        delete field;
        Debug.RemoveAllocation("strLinkField");
    }
}
