// Messages of the layer meant for the player or modder (a picture file refused, say).
// The game routes them to its console at start-up; until then they go to stderr.
#pragma once

namespace qvplat {

using MessageSink = void (*)(const char* text);

// Null goes back to stderr.
void SetMessageSink(MessageSink sink);
void LayerMessage(const char* text);

} // namespace qvplat
