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
