// The hand-over request reader under libFuzzer: the bytes another process writes to the
// owner's socket. The first byte of an input chooses how the rest is cut into the pieces
// recv() might return; read piece by piece, a request must come out as when read whole,
// and a request read whole must read back the same after it is written again.
#include "handoverrequest.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const size_t piece = 1 + data[0] % 64;
    const char *bytes = reinterpret_cast<const char *>(data) + 1;
    const size_t length = size - 1;

    RequestReader pieces;
    RequestReader::State state = RequestReader::State::Incomplete;
    for (size_t at = 0; at < length && state == RequestReader::State::Incomplete; at += piece)
        state = pieces.add(bytes + at, qsizetype(std::min(piece, length - at)));

    RequestReader whole;
    const RequestReader::State wholeState = whole.add(bytes, qsizetype(length));
    if (state != wholeState)
        std::abort();
    if (state != RequestReader::State::Complete)
        return 0;
    if (pieces.request().entries != whole.request().entries || pieces.request().leftOut != whole.request().leftOut)
        std::abort();

    const QByteArray again = HandOverRequest::encode(whole.request());
    RequestReader reread;
    if (reread.add(again.constData(), again.size()) != RequestReader::State::Complete
        || reread.request().entries != whole.request().entries || reread.request().leftOut != whole.request().leftOut)
        std::abort();
    return 0;
}
