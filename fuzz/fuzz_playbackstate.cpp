// libFuzzer target for the kept playback state's reader: any bytes either are refused
// or decode without a crash, and what is written for a decoded state reads back the same.
#include "playbackstate.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    const std::optional<PlaybackState> state = PlaybackStateFile::decode(bytes);
    if (!state)
        return 0;
    if (state->positions.size() > PlaybackStateFile::MaxPositions)
        std::abort();
    const std::optional<PlaybackState> again = PlaybackStateFile::decode(PlaybackStateFile::encode(*state));
    if (!again || *again != *state)
        std::abort();
    return 0;
}
