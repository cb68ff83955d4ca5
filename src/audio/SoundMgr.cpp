#include "audio/SoundMgr.h"

#include "engine/StandInCalls.h"

CSoundMgr SoundMgr;

void CSoundMgr::Stop(strSound*) {
    NoteStandInCall("CSoundMgr::Stop");
}

void CSoundMgr::DeleteSound(strSound*) {
    NoteStandInCall("CSoundMgr::DeleteSound");
}

void PreloadSound(const char*) {
    NoteStandInCall("PreloadSound");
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
