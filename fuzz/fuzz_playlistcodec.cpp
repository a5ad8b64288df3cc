// libFuzzer target for the playlist file codec: any bytes decode without a crash, the
// lines read in an older encoding name entries that exist and bytes inside the input, and
// what the codec writes for those entries reads back as the same entries.
#include "playlistcodec.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const PlaylistCodec::Decoded decoded = PlaylistCodec::read(bytes);
    if (decoded.damagedUtf16 && (!decoded.entries.isEmpty() || !decoded.legacyLines.empty()))
        std::abort();
    qsizetype previous = -1;
    for (const PlaylistCodec::Decoded::Line &line : decoded.legacyLines) {
        if (line.entry <= previous || line.entry >= decoded.entries.size() || line.bytes.data() < bytes.data()
            || line.bytes.data() + line.bytes.size() > bytes.data() + bytes.size())
            std::abort();
        previous = line.entry;
    }
    const QByteArray written = PlaylistCodec::encode(decoded.entries);
    if (PlaylistCodec::decode(written) != decoded.entries)
        std::abort();
    return 0;
}
