// Music streaming: the worker thread, the in-memory file, the Ogg Vorbis decoder and
// the ring buffer that the thread keeps filled ahead of the play cursor.
#pragma once

#include <atomic>
#include <mutex>
#include <thread>

#include <ogg/ogg.h>
#include <vorbis/codec.h>

#include "platform/dsound/dsound.h"
#include "platform/win/wintypes.h"

// The music lock: the sound manager and the music thread share it. Not re-entrant:
// a thread that takes it twice is a fault and aborts at once instead of deadlocking.
class MusicLock {
public:
    void Take();
    void Give();

private:
    std::mutex m_Mutex;
    std::atomic<std::thread::id> m_Owner{};
};

// Holds a lock for a scope; a null lock (no music) takes nothing.
class MusicLockGuard {
public:
    explicit MusicLockGuard(MusicLock* lock) : m_pLock(lock) {
        if (m_pLock) m_pLock->Take();
    }
    ~MusicLockGuard() {
        if (m_pLock) m_pLock->Give();
    }
    MusicLockGuard(const MusicLockGuard&) = delete;
    MusicLockGuard& operator=(const MusicLockGuard&) = delete;

private:
    MusicLock* m_pLock;
};

// A decoded sample as 16-bit PCM: trunc(sample x 32767), clamped to -32767..32767.
short OggSampleToPcm(float sample);

// Hundredths of a decibel of the streaming buffer for a volume w in 0..1:
// trunc((1 - w) x -5000), or the minimum below 0.05.
LONG MusicBufferVolume(double w);

class Thread {
public:
    Thread() = default;
    virtual ~Thread();
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // Stops a running thread first, makes the lock and starts Run on a new thread.
    bool Start();
    // Ends the loop under the lock, waits for the thread outside it, drops the lock.
    void Stop();
    virtual DWORD Run();

    MusicLock* Lock() { return m_hLock; }

protected:
    std::thread m_hThread;
    std::atomic<bool> m_bRunning{false};
    MusicLock* m_hLock = nullptr;
};

// The whole music file in memory.
class CMusicSource {
public:
    ~CMusicSource();
    // 0, or -1 when the name is null or the file does not open.
    int Open(const char* fileName);
    DWORD Read(void* destination, int bytes);
    DWORD Tell() const { return m_dwPos; }
    DWORD Seek(long offset, int origin);
    void Close();

    char szFileName[260] = {};
    DWORD m_dwSize = 0;
    BYTE* m_pData = nullptr;
    DWORD m_dwPos = 0;
    BYTE m_bOpened = 0;
    BYTE m_bEOF = 0;
};

// Decodes the first logical Vorbis stream of a source into 16-bit interleaved PCM.
class OGG_Stream {
public:
    explicit OGG_Stream(CMusicSource* source);
    virtual ~OGG_Stream();
    OGG_Stream(const OGG_Stream&) = delete;
    OGG_Stream& operator=(const OGG_Stream&) = delete;

    void Open();
    void Close();
    virtual bool IsEOF() const { return m_bEOF; }
    virtual void Stop() {}
    virtual bool Rewind();
    virtual bool Seek(DWORD offset);
    // Whole frames only; returns the bytes written.
    virtual DWORD Read(BYTE* destination, DWORD bytes);
    virtual long GetRate() const { return m_bOpened ? m_Info.rate : 0; }
    int Channels() const { return m_bOpened ? m_Info.channels : 0; }
    bool IsOpen() const { return m_bOpened; }

private:
    bool FeedSync();
    bool ReadHeaders();
    void DecodePacket();

    BYTE m_bOpened = 0;
    DWORD m_dwDataStart = 0;
    CMusicSource* m_pSource;
    BYTE m_bEOF = 0;
    // Which library states are live, so that a failed set-up frees exactly those.
    bool m_bSyncLive = false, m_bStreamLive = false, m_bInfoLive = false, m_bDecoderLive = false;
    ogg_sync_state m_Sync{};
    ogg_stream_state m_Stream{};
    ogg_page m_Page{};
    ogg_packet m_Packet{};
    vorbis_info m_Info{};
    vorbis_comment m_Comment{};
    vorbis_dsp_state m_Dsp{};
    vorbis_block m_Block{};
};

class CMusicThread : public Thread {
public:
    static constexpr int kRingBytesPerChannel = 18432;
    static constexpr int kMargin = 512;

    explicit CMusicThread(IDirectSound8* ds);
    ~CMusicThread() override;

    // False when already open, when the file is missing or is no Ogg Vorbis stream,
    // or when the ring cannot be made.
    bool Open(const char* fileName);
    void Play(double volume, double pan, BYTE loop);
    void Stop();
    bool IsPlaying();
    // The sound manager calls these two with the lock held.
    void Resume();
    void StopBuffer();
    void SetVolume(double volume);
    void SetPan(double pan);
    void Close();
    DWORD Run() override;

    IDirectSound8* m_pDS;
    BYTE m_bEndOfData = 0;
    int m_iWritePos = 0;
    int m_iWriteBytes = 0;
    int m_iMargin = kMargin;
    int m_iStopPos = -1;
    int m_bStopWrap = 0;
    IDirectSoundBuffer* m_pBuffer = nullptr;
    BYTE m_bPlaying = 0;
    BYTE m_bLoop = 0;
    double m_dVolume = 0.0;
    BYTE m_bOpened = 0;
    OGG_Stream* m_pStream = nullptr;
    CMusicSource* m_pSource = nullptr;

    // One fill step; the caller holds the lock.
    void Fill();

private:
    bool CreateRing();
    void WriteRegion(void* region, DWORD bytes, bool& shortRead);
};
