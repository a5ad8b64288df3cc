// libFuzzer target for the playlist file codec: any bytes decode without a crash, and
// what the codec writes for those entries reads back as the same entries.
#include "playlistcodec.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    const QStringList entries = PlaylistCodec::decode(bytes);
    const QByteArray written = PlaylistCodec::encode(entries);
    if (PlaylistCodec::decode(written) != entries)
        std::abort();
    return 0;
}
