// libFuzzer target for the playlist file codec: any bytes decode without a crash, an
// unreadable file reads nothing, lines are kept for entries one to one, and what the
// codec writes reads back as the same entries with the same kept lines.
#include "playlistcodec.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const PlaylistCodec::Decoded decoded = PlaylistCodec::read(bytes);
    if (decoded.unreadable != PlaylistCodec::Decoded::Unreadable::No
        && (!decoded.entries.isEmpty() || !decoded.keptLines.isEmpty()))
        std::abort();
    if (!decoded.keptLines.isEmpty() && decoded.keptLines.size() != decoded.entries.size())
        std::abort();
    const QByteArray written = PlaylistCodec::encode(decoded.entries, decoded.keptLines);
    const PlaylistCodec::Decoded again = PlaylistCodec::read(written);
    if (again.entries != decoded.entries || again.keptLines != decoded.keptLines)
        std::abort();
    return 0;
}
