/*
 * Runs the remark timers and frees both voices between worlds.
 */
#include "game/HeroShouts.h"

#include "audio/SoundMgr.h"
#include "engine/Engine.h"

CHeroShouts HeroShouts;

// Overwrites the voice pointers without releasing them, so OnExitWorld must have run for the
// previous world.
void CHeroShouts::OnEnterWorld() {
    *this = CHeroShouts{};
}

void CHeroShouts::OnExitWorld() {
    for (strSound** voice : {&pChannel1Voice, &pChannel2Voice}) {
        if (!*voice) continue;
        SoundMgr.Stop(*voice);
        SoundMgr.DeleteSound(*voice);
        *voice = nullptr;
    }
}

void CHeroShouts::Update() {
    fFrameTime = Engine.fFrameTime;
    fTimer += fFrameTime;
    fChannel1Timer += fFrameTime;
    fChannel2Timer += fFrameTime;
}
