#include "audio/SoundMgr.h"

#include "app/Helpers.h"
#include "engine/StandInCalls.h"

CSoundMgr SoundMgr;

void CSoundMgr::Stop(strSound*) {
    NoteStandInCall("CSoundMgr::Stop");
}

void CSoundMgr::DeleteSound(strSound* sound) {
    NoteStandInCall("CSoundMgr::DeleteSound");
    delete sound;
}

void PreloadSound(const char* fileName) {
    NoteStandInCall("PreloadSound", fileName);
}

void CSoundMgr::SetListenerPosition(const D3DXVECTOR3*) {
    NoteStandInCall("CSoundMgr::SetListenerPosition");
}

void CSoundMgr::SetListenerOrientation(const D3DXVECTOR3*, const D3DXVECTOR3*) {
    NoteStandInCall("CSoundMgr::SetListenerOrientation");
}

void CSoundMgr::CommitDeferredSettings() {
    NoteStandInCall("CSoundMgr::CommitDeferredSettings");
}

void CSoundMgr::PlaySound2D(const char* fileName, float, float) {
    NoteStandInCall("CSoundMgr::PlaySound2D", fileName);
}

void CSoundMgr::PlaySound3D(const char* fileName, const D3DXVECTOR3*, float) {
    NoteStandInCall("CSoundMgr::PlaySound3D", fileName);
}

// Stand-in sounds are heap blocks that keep their name, volume and play state.
static strSound* NewSound(const char* fileName) {
    auto* sound = new strSound{};
    CopyStr(sound->szFileName, sizeof(sound->szFileName), fileName);
    return sound;
}

strSound* CSoundMgr::CreateSound3DAt(const char* fileName, const D3DXVECTOR3*, float, bool play, bool loop) {
    NoteStandInCall("CSoundMgr::CreateSound3DAt", fileName);
    strSound* sound = NewSound(fileName);
    sound->bPlaying = play;
    sound->bLoop = loop;
    return sound;
}

strSound* CSoundMgr::CreateSound3D(const char* fileName) {
    NoteStandInCall("CSoundMgr::CreateSound3D", fileName);
    return NewSound(fileName);
}

strSound* CSoundMgr::CreateSound2D(const char* fileName) {
    NoteStandInCall("CSoundMgr::CreateSound2D", fileName);
    return NewSound(fileName);
}

void CSoundMgr::PlaySound(strSound* sound, bool loop) {
    if (!sound) return;
    sound->bPlaying = 1;
    sound->bLoop = loop;
}

void CSoundMgr::SetVolume(strSound* sound, float volume) {
    if (sound) sound->fVolume = volume;
}

void CSoundMgr::SetPosition3D(strSound*, const D3DXVECTOR3*) {}

void CSoundMgr::SetRange(strSound*, float) {}

// A one-shot sound would free itself at its end; the stand-in frees it now.
void CSoundMgr::DeleteWhenFinished(strSound* sound) {
    delete sound;
}

bool CSoundMgr::IsPlaying(strSound* sound) {
    return sound && sound->bPlaying;
}
