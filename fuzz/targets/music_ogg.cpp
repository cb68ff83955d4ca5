// A music file streamed as the music thread streams it: the whole file in memory, the
// Ogg Vorbis stream opened on it, decoded region by region into a ring sized by its
// channel count until the data ends, then rewound, as a looping track is, and decoded again.
#include <vector>

#include "FuzzSupport.h"
#include "audio/MusicThread.h"

namespace {

// Regions as the ring hands them out: a long one and a short odd one in turn. A bound on
// the regions keeps an input that decodes to hours of sound quick.
void DecodeRegions(OGG_Stream& stream) {
    std::vector<BYTE> ring(std::size_t(stream.Channels()) * CMusicThread::kRingBytesPerChannel);
    for (int region = 0; region < 64 && !stream.IsEOF(); ++region) {
        const DWORD bytes = region % 2 ? 1001 : DWORD(ring.size() - CMusicThread::kMargin);
        stream.Read(ring.data(), bytes);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string name = qvfuzz::WriteInput("music\\fuzz.ogg", data, size);
    {
        CMusicSource source;
        if (source.Open(name.c_str()) == 0) {
            OGG_Stream stream(&source);
            if (stream.IsOpen()) {
                DecodeRegions(stream);
                stream.Rewind();
                if (stream.IsOpen()) DecodeRegions(stream);
            }
        }
    }
    qvfuzz::ClearLogs();
    return 0;
}
