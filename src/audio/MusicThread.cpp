/*
 * Streams an Ogg Vorbis file, held whole in memory, into a looping DirectSound buffer.
 * CMusicThread::Open builds the source, the decoder and the ring, then starts a worker that idles
 * until Play sets m_bPlaying. From then on Run calls Fill under the music lock, and Fill pulls PCM
 * through OGG_Stream::Read, which draws on packets, then pages, then blocks of CMusicSource. Play,
 * Stop, IsPlaying and Close of CMusicThread take the lock themselves, so a caller that already
 * holds it must not call them; Fill, Resume, StopBuffer, SetVolume and SetPan take no lock.
 */
#include "audio/MusicThread.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/Console.h"
#include "app/Debug.h"
#include "app/Helpers.h"
#include "platform/win/paths.h"
#include "platform/win/process.h"
#include "platform/win/timer.h"

namespace {

constexpr const char* kStreamAllocation = "OGG_Stream";
constexpr const char* kSourceAllocation = "CMusicSource";
constexpr const char* kSourceDataAllocation = "MusicSource.m_pData";
constexpr int kOggReadBlock = 4096;
// The ring holds 9216 frames whatever the channel count, about 209 ms at 44100 Hz, so a pass every
// 20 ms comes round many times per turn of the play cursor.
constexpr DWORD kMusicFillSleepMs = 20;
constexpr DWORD kMusicEndSleepMs = 1;

} // namespace

// NaN counts as the low end.
short OggSampleToPcm(float sample) {
    float v = sample * 32767.0f;
    // The test is negated because a comparison with NaN is false: v < -32767.0f would let NaN
    // through to the cast.
    if (!(v >= -32767.0f)) v = -32767.0f;
    if (v > 32767.0f) v = 32767.0f;
    return short(v);
}

LONG MusicBufferVolume(double w) {
    // 0.5 gives -2500, which is -25 dB, and 0.05 gives about -4750; anything lower, NaN included,
    // drops straight to silence. A volume above 1 comes out positive and is clamped to
    // DSBVOLUME_MAX.
    const LONG hundredths = w >= 0.05 ? LONG((1.0 - w) * -5000.0) : DSBVOLUME_MIN;
    return std::clamp<LONG>(hundredths, DSBVOLUME_MIN, DSBVOLUME_MAX);
}

// --- MusicLock ---

void MusicLock::Take() {
    // Read before the mutex is held, hence the atomic. Another thread can change the owner
    // meanwhile, but only this thread ever stores its own id, so a match is certain.
    if (m_Owner.load() == std::this_thread::get_id()) {
        std::fprintf(stderr, "music lock taken twice by one thread\n");
        std::abort();
    }
    m_Mutex.lock();
    m_Owner.store(std::this_thread::get_id());
}

void MusicLock::Give() {
    // Cleared before the unlock; afterwards it could wipe the id of the next thread to take the
    // lock.
    m_Owner.store(std::thread::id());
    m_Mutex.unlock();
}

// --- Thread ---

Thread::~Thread() {
    Stop();
}

bool Thread::Start() {
    Stop();
    // Set before the thread exists, because Run tests it at once and would end if it still read
    // false.
    m_bRunning = true;
    m_hLock = new MusicLock;
    try {
        m_hThread = std::thread([this] { Run(); });
    } catch (const std::system_error&) {
        m_bRunning = false;
        return false;
    }
    return true;
}

void Thread::Stop() {
    if (m_hThread.joinable()) {
        // The flag changes under the lock, but the join must come after Give: the worker needs the
        // lock to leave its sleep and see the flag.
        m_hLock->Take();
        m_bRunning = false;
        m_hLock->Give();
        m_hThread.join();
    }
    // Also frees the lock of a Start whose thread could not be made. From here Lock() is null and
    // a MusicLockGuard takes nothing.
    delete m_hLock;
    m_hLock = nullptr;
}

DWORD Thread::Run() {
    return 0;
}

// --- CMusicSource ---

CMusicSource::~CMusicSource() {
    Close();
}

int CMusicSource::Open(const char* fileName) {
    Close();
    if (!fileName) return -1;
    FILE* file = qvplat::FileOpen(fileName, "rb");
    if (!file) return -1;
    std::fseek(file, 0, SEEK_END);
    const long size = std::ftell(file);
    std::fseek(file, 0, SEEK_SET);
    m_dwSize = size > 0 ? DWORD(size) : 0;
    m_pData = new (std::nothrow) BYTE[m_dwSize ? m_dwSize : 1];
    if (!m_pData) {
        Console.Print("ERROR in CMusicSource::Open(): Out of Memory!");
        std::fclose(file);
        m_dwSize = 0;
        return -1;
    }
    Debug.AddAllocation(kSourceDataAllocation);
    // The count really read replaces the measured size, so a short read never exposes unfilled
    // bytes. An empty file still opens, with size 0.
    m_dwSize = DWORD(std::fread(m_pData, 1, m_dwSize, file));
    std::fclose(file);
    CopyStr(szFileName, sizeof szFileName, fileName);
    m_bOpened = 1;
    return 0;
}

DWORD CMusicSource::Read(void* destination, int bytes) {
    if (!destination || !m_bOpened || bytes < 1) return 0;
    m_bEOF = 0;
    DWORD n = DWORD(bytes);
    // Reaching the end exactly counts as end of file too. With 10000 bytes, a 4096-byte read at
    // 8192 returns 1808 and sets m_bEOF. The subtraction relies on m_dwPos never exceeding
    // m_dwSize, which Seek keeps by clamping.
    if (m_dwPos + n >= m_dwSize) {
        n = m_dwSize - m_dwPos;
        m_bEOF = 1;
    }
    std::memcpy(destination, m_pData + m_dwPos, n);
    m_dwPos += n;
    return n;
}

// The origin is ignored: offsets count from the start of the file.
DWORD CMusicSource::Seek(long offset, int) {
    m_dwPos = DWORD(std::clamp<long>(offset, 0, long(m_dwSize)));
    return m_dwPos;
}

void CMusicSource::Close() {
    if (m_pData) {
        delete[] m_pData;
        Debug.RemoveAllocation(kSourceDataAllocation);
    }
    m_pData = nullptr;
    m_dwSize = m_dwPos = 0;
    szFileName[0] = '\0';
    m_bOpened = m_bEOF = 0;
}

// --- OGG_Stream ---

OGG_Stream::OGG_Stream(CMusicSource* source) : m_pSource(source) {
    Open();
}

OGG_Stream::~OGG_Stream() {
    Close();
}

// One 4096-byte block of the source into the sync layer; false when the source is dry.
bool OGG_Stream::FeedSync() {
    char* buffer = ogg_sync_buffer(&m_Sync, kOggReadBlock);
    const DWORD got = m_pSource->Read(buffer, kOggReadBlock);
    ogg_sync_wrote(&m_Sync, long(got));
    return got > 0;
}

// The three Vorbis headers: the first from the first page, two more from the pages after.
bool OGG_Stream::ReadHeaders() {
    FeedSync();
    // The first page has to be complete within the first block; otherwise the file is refused.
    if (ogg_sync_pageout(&m_Sync, &m_Page) != 1) return false;
    ogg_stream_init(&m_Stream, ogg_page_serialno(&m_Page));
    m_bStreamLive = true;
    vorbis_info_init(&m_Info);
    vorbis_comment_init(&m_Comment);
    m_bInfoLive = true;
    if (ogg_stream_pagein(&m_Stream, &m_Page) < 0) return false;
    if (ogg_stream_packetout(&m_Stream, &m_Packet) != 1) return false;
    if (vorbis_synthesis_headerin(&m_Info, &m_Comment, &m_Packet) < 0) return false;
    int headers = 1;
    while (headers < 3) {
        const int page = ogg_sync_pageout(&m_Sync, &m_Page);
        if (page == 0) {
            if (!FeedSync()) return false;
            continue;
        }
        // A negative result means bytes were skipped to find a page boundary, so the search goes
        // on. A gap between header packets, below, is fatal instead.
        if (page < 0) continue;
        ogg_stream_pagein(&m_Stream, &m_Page);
        while (headers < 3) {
            const int packet = ogg_stream_packetout(&m_Stream, &m_Packet);
            if (packet == 0) break;
            if (packet < 0) return false;
            if (vorbis_synthesis_headerin(&m_Info, &m_Comment, &m_Packet) < 0) return false;
            ++headers;
        }
    }
    return true;
}

void OGG_Stream::Open() {
    if (m_bOpened || !m_pSource) return;
    m_pSource->Seek(0, SEEK_SET);
    ogg_sync_init(&m_Sync);
    m_bSyncLive = true;
    // The channel test also protects Read, which divides by a frame size derived from the channel
    // count.
    if (!ReadHeaders() || m_Info.channels < 1) {
        m_bOpened = 1; // lets Close free the states made so far
        Close();
        return;
    }
    FeedSync();
    vorbis_synthesis_init(&m_Dsp, &m_Info);
    vorbis_block_init(&m_Dsp, &m_Block);
    m_bDecoderLive = true;
    // This is where reading continues, not where audio begins: the sync layer already holds
    // everything before it. If the headers took two blocks, the extra FeedSync makes it 12288.
    m_dwDataStart = m_pSource->Tell();
    m_bEOF = 0;
    m_bOpened = 1;
}

void OGG_Stream::Close() {
    if (!m_bOpened) return;
    m_bEOF = 0;
    m_bOpened = 0;
    if (m_bStreamLive) ogg_stream_clear(&m_Stream);
    if (m_bDecoderLive) {
        // The block goes before the decoder it belongs to, and m_Info goes last because the
        // decoder state points to it.
        vorbis_block_clear(&m_Block);
        vorbis_dsp_clear(&m_Dsp);
    }
    if (m_bInfoLive) {
        vorbis_comment_clear(&m_Comment);
        vorbis_info_clear(&m_Info);
    }
    if (m_bSyncLive) ogg_sync_clear(&m_Sync);
    m_bStreamLive = m_bDecoderLive = m_bInfoLive = m_bSyncLive = false;
    // Touches the source, so the source must outlive an open stream.
    Seek(0);
}

// Rebuilds every library state and reads the headers again, since Seek alone moves the file
// position but leaves buffered pages and decoder state behind. The closing Seek lands where Open
// stopped reading.
bool OGG_Stream::Rewind() {
    Close();
    Open();
    Seek(0);
    return true;
}

bool OGG_Stream::Seek(DWORD offset) {
    if (m_pSource) m_pSource->Seek(long(m_dwDataStart + offset), SEEK_SET);
    m_bEOF = 0;
    return false;
}

// Advances by at most one packet, which may yield no samples; Read calls again until some appear.
// m_bEOF is set only when no packet, page or source byte is left.
void OGG_Stream::DecodePacket() {
    if (m_bEOF) return;
    for (;;) {
        if (ogg_stream_packetout(&m_Stream, &m_Packet) == 1) {
            if (vorbis_synthesis(&m_Block, &m_Packet) == 0) vorbis_synthesis_blockin(&m_Dsp, &m_Block);
            return;
        }
        const int page = ogg_sync_pageout(&m_Sync, &m_Page);
        if (page < 0) continue;
        if (page > 0) {
            ogg_stream_pagein(&m_Stream, &m_Page);
            continue;
        }
        if (!FeedSync()) {
            m_bEOF = 1;
            return;
        }
    }
}

DWORD OGG_Stream::Read(BYTE* destination, DWORD bytes) {
    if (!m_bOpened || !destination) return 0;
    const int channels = m_Info.channels;
    const DWORD frameBytes = DWORD(channels) * 2;
    // Counts in frames, so a remainder is left unwritten: 4098 bytes of stereo are 1024 frames of
    // 4 bytes, and 4096 is returned.
    DWORD wanted = bytes / frameBytes;
    DWORD taken = 0;
    while (wanted > 0 && !m_bEOF) {
        float** pcm = nullptr;
        const int offered = vorbis_synthesis_pcmout(&m_Dsp, &pcm);
        if (offered <= 0) {
            DecodePacket();
            continue;
        }
        const DWORD n = std::min<DWORD>(wanted, DWORD(offered));
        BYTE* out = destination + taken * frameBytes;
        for (DWORD i = 0; i < n; ++i) {
            for (int c = 0; c < channels; ++c) {
                // Stored low byte first, as 16-bit PCM requires: -2 becomes FE FF.
                const WORD v = WORD(OggSampleToPcm(pcm[c][i]));
                *out++ = BYTE(v & 0xFF);
                *out++ = BYTE(v >> 8);
            }
        }
        // Marks the frames as used; without it the next pcmout would offer the same ones again.
        vorbis_synthesis_read(&m_Dsp, int(n));
        taken += n;
        wanted -= n;
    }
    return taken * frameBytes;
}

// --- CMusicThread ---

CMusicThread::CMusicThread(IDirectSound8* ds) : m_pDS(ds) {}

CMusicThread::~CMusicThread() {
    // Qualified because CMusicThread::Stop only silences the music. The worker has to be gone
    // before Close frees what it uses, and before this class's part of the object ends.
    Thread::Stop();
    Close();
}

bool CMusicThread::CreateRing() {
    const int channels = m_pStream->Channels();
    WAVEFORMATEX format{};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = WORD(channels);
    format.nSamplesPerSec = DWORD(m_pStream->GetRate());
    format.wBitsPerSample = 16;
    format.nBlockAlign = WORD(channels * 2);
    format.nAvgBytesPerSec = format.nSamplesPerSec * format.nBlockAlign;
    DSBUFFERDESC desc{};
    desc.dwSize = sizeof desc;
    desc.dwFlags = DSBCAPS_GETCURRENTPOSITION2 | DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLPAN | DSBCAPS_STATIC;
    // Stereo gives 36864 bytes.
    desc.dwBufferBytes = DWORD(channels * kRingBytesPerChannel);
    desc.lpwfxFormat = &format;
    return m_pDS && SUCCEEDED(m_pDS->CreateSoundBuffer(&desc, &m_pBuffer, nullptr));
}

bool CMusicThread::Open(const char* fileName) {
    if (m_bOpened) return false;
    m_pSource = new CMusicSource;
    Debug.AddAllocation(kSourceAllocation);
    m_pStream = nullptr;
    if (m_pSource->Open(fileName) == 0) {
        m_pStream = new OGG_Stream(m_pSource);
        Debug.AddAllocation(kStreamAllocation);
    }
    if (!m_pStream || !m_pStream->IsOpen() || !CreateRing()) {
        m_bOpened = 1;
        Close();
        return false;
    }
    m_dVolume = 0.0;
    m_bPlaying = 0;
    m_bEndOfData = 0;
    m_bLoop = 1;
    m_bOpened = 1;
    // Close leaves the worker running, so Start may first join one from an earlier Open. It also
    // replaces the lock, so a pointer from Lock() must not be kept across Open.
    Start();
    return true;
}

void CMusicThread::Play(double volume, double pan, BYTE loop) {
    if (!m_bOpened) return;
    // Comes before the guard because it takes the lock itself. The worker may slip in between the
    // two, but finds m_bPlaying 0 and does not fill.
    Stop();
    MusicLockGuard guard(Lock());
    m_iStopPos = -1;
    m_bLoop = loop;
    m_iMargin = kMargin;
    m_iWritePos = 0;
    SetVolume(volume);
    SetPan(pan);
    m_bEndOfData = 0;
    // Fakes a cursor for the first Fill: with the write position at 0 it finds 4096 - 512 = 3584
    // bytes free and writes them. Playback then starts at 1024, inside that data.
    m_pBuffer->SetCurrentPosition(4096);
    m_pStream->Rewind();
    Fill();
    m_pBuffer->SetCurrentPosition(1024);
    m_pBuffer->Play(0, 0, DSBPLAY_LOOPING);
    m_pBuffer->SetCurrentPosition(1024);
    m_bPlaying = 1;
}

void CMusicThread::Stop() {
    if (!m_bOpened) return;
    MusicLockGuard guard(Lock());
    StopBuffer();
    m_pStream->Stop();
}

// Leaves the ring and m_iWritePos as they are, so Resume carries on from the same place.
void CMusicThread::StopBuffer() {
    m_bPlaying = 0;
    if (m_pBuffer) m_pBuffer->Stop();
}

bool CMusicThread::IsPlaying() {
    if (!m_bOpened) return false;
    MusicLockGuard guard(Lock());
    DWORD status = 0;
    return m_pBuffer && SUCCEEDED(m_pBuffer->GetStatus(&status)) && (status & DSBSTATUS_PLAYING);
}

void CMusicThread::Resume() {
    if (!m_pBuffer) return;
    m_pBuffer->Play(0, 0, DSBPLAY_LOOPING);
    m_bPlaying = 1;
}

void CMusicThread::SetVolume(double volume) {
    if (!m_bOpened || !m_pBuffer) return;
    m_pBuffer->SetVolume(MusicBufferVolume(volume));
    m_dVolume = volume;
}

void CMusicThread::SetPan(double pan) {
    if (!m_bOpened || !m_pBuffer) return;
    // A pan of 0.25 becomes 2500; -1 and 1 reach the two limits.
    m_pBuffer->SetPan(std::clamp<LONG>(LONG(pan * 10000.0), DSBPAN_LEFT, DSBPAN_RIGHT));
}

void CMusicThread::Close() {
    // Runs before the guard, as Stop takes the lock too.
    if (m_bOpened && m_pStream && m_pStream->IsOpen()) Stop();
    MusicLockGuard guard(Lock());
    m_bOpened = m_bPlaying = m_bEndOfData = 0;
    if (m_pBuffer) {
        m_pBuffer->Stop();
        m_pBuffer->Release();
        m_pBuffer = nullptr;
    }
    if (m_pStream) {
        // The stream goes before the source, because its destructor still seeks in it.
        delete m_pStream;
        Debug.RemoveAllocation(kStreamAllocation);
        m_pStream = nullptr;
    }
    if (m_pSource) {
        delete m_pSource;
        Debug.RemoveAllocation(kSourceAllocation);
        m_pSource = nullptr;
    }
}

DWORD CMusicThread::Run() {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    MusicLock* lock = Lock();
    // Held throughout except while sleeping, so control calls get in only between fills.
    lock->Take();
    while (m_bRunning) {
        if (m_bPlaying) {
            Fill();
            // The end of the music is in the ring and the cursor is moving towards it; the shorter
            // sleep makes the stop or restart prompt.
            if (m_iStopPos != -1) {
                lock->Give();
                Sleep(kMusicEndSleepMs);
                lock->Take();
                continue;
            }
        }
        lock->Give();
        Sleep(kMusicFillSleepMs);
        lock->Take();
    }
    lock->Give();
    CoUninitialize();
    return 0;
}

// Decoded music into one locked region; a short read leaves zeros behind it.
void CMusicThread::WriteRegion(void* region, DWORD bytes, bool& shortRead) {
    if (!region || bytes == 0) return;
    // shortRead carries over from the first region to the second, which then gets only silence.
    DWORD got = shortRead ? 0 : m_pStream->Read(static_cast<BYTE*>(region), bytes);
    if (got < bytes) {
        std::memset(static_cast<BYTE*>(region) + got, 0, bytes - got);
        shortRead = true;
        m_bEndOfData = 1;
    }
}

void CMusicThread::Fill() {
    for (;;) {
        if (!m_pBuffer || !m_pStream) return;
        const int ringBytes = m_pStream->Channels() * kRingBytesPerChannel;
        DWORD playCursor = 0;
        if (FAILED(m_pBuffer->GetCurrentPosition(&playCursor, nullptr))) return;
        const int p = int(playCursor);
        // Free space runs from the write position to m_iMargin bytes behind the play cursor. In
        // stereo, a cursor at 1024 and a write position of 3584 give 1024 - 512 - 3584 + 36864 =
        // 33792.
        int free = p - m_iMargin - m_iWritePos;
        if (p <= m_iWritePos) free += ringBytes;
        m_iWriteBytes = free;
        if (free <= m_iMargin) return;
        void *part1 = nullptr, *part2 = nullptr;
        DWORD bytes1 = 0, bytes2 = 0;
        if (FAILED(m_pBuffer->Lock(DWORD(m_iWritePos), DWORD(free), &part1, &bytes1, &part2, &bytes2, 0))) return;
        bool shortRead = false;
        WriteRegion(part1, bytes1, shortRead);
        WriteRegion(part2, bytes2, shortRead);
        m_pBuffer->Unlock(part1, bytes1, part2, bytes2);
        m_iWritePos += free;
        if (m_iWritePos >= ringBytes) m_iWritePos -= ringBytes;
        // The stop position is fixed once, at the end of the region that ran dry. Later passes go
        // on writing silence while the cursor travels there.
        if ((m_pStream->IsEOF() || m_bEndOfData) && m_iStopPos == -1) {
            m_iStopPos = m_iWritePos;
            // Set when the cursor must pass the ring's end first. With the cursor at 30000 and the
            // stop at 29488, a plain p >= stop test would end the music at once, so the flag holds
            // until p falls below 29488.
            m_bStopWrap = p >= m_iWritePos;
        }
        if (m_iStopPos == -1) return;
        if (m_bStopWrap) {
            if (p < m_iStopPos) m_bStopWrap = 0;
            if (m_bStopWrap) return;
        }
        if (p < m_iStopPos) return;
        if (!m_bLoop) {
            m_pBuffer->Stop();
            m_bPlaying = 0;
            return;
        }
        // An ended stream decodes nothing more until rewound. The loop then goes round to fill
        // again without waiting for the next pass.
        m_pStream->Rewind();
        m_iStopPos = -1;
        m_bEndOfData = 0;
    }
}
