// The heroes' combat remarks: two voice channels, each with the code of its last remark
// and the seconds since then, and a general timer. Nothing chooses or plays a remark yet,
// so both channels stay empty and both codes stay at "none".
#pragma once

struct strSound;

class CHeroShouts {
public:
    static constexpr int kNoRemark = 99;

    // Every field cleared: timers 0, no voices, both codes "none".
    void OnEnterWorld();
    // Stops and deletes each channel's voice, channel 1 first.
    void OnExitWorld();
    // The timers grow by the engine's frame time.
    void Update();
    void Render() {}

    float fFrameTime = 0.0f;
    float fTimer = 0.0f;         // seconds since world entry
    float fChannel1Timer = 0.0f; // seconds since the channel's last remark
    float fChannel2Timer = 0.0f;
    strSound* pChannel2Voice = nullptr;
    strSound* pChannel1Voice = nullptr;
    int iChannel1Code = kNoRemark;
    int iChannel2Code = kNoRemark;
};

extern CHeroShouts HeroShouts;
