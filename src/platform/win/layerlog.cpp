/*
 * Passes each message to one process-wide sink, or to stderr while none is set; null text is
 * dropped.
 */
#include "platform/win/layerlog.h"

#include <atomic>
#include <cstdio>

namespace qvplat {

namespace {
std::atomic<MessageSink> g_messageSink{nullptr};
} // namespace

void SetMessageSink(MessageSink sink) {
    g_messageSink = sink;
}

void LayerMessage(const char* text) {
    if (!text) return;
    // One load serves both the test and the call, so a sink cleared in between cannot lead to a
    // null call.
    if (MessageSink sink = g_messageSink.load())
        sink(text);
    else
        std::fprintf(stderr, "%s\n", text);
}

} // namespace qvplat
