// libFuzzer target for the media cache's reader: any bytes either are refused or decode
// without a crash, and what is written for decoded records reads back the same.
#include "mediacache.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    const std::optional<QList<MediaCache::Record>> records = MediaCache::decode(bytes);
    if (!records)
        return 0;
    if (records->size() > MediaCache::MaxRecords)
        std::abort();
    const std::optional<QList<MediaCache::Record>> again = MediaCache::decode(MediaCache::encode(*records));
    if (!again || *again != *records)
        std::abort();
    return 0;
}
