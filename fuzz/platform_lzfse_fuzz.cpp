// Feeds arbitrary bytes to the body decoder, at a capacity taken from the first byte: it may
// answer corrupt, but never reads or writes out of bounds nor returns more than the capacity.
// The same bytes, encoded, must decode back to themselves.
#include "platform/compression/Compression.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using quorvane::Compression;
    const QByteArrayView input(reinterpret_cast<const char*>(data), qsizetype(size));
    const qsizetype capacity = size == 0 ? 0 : qsizetype(data[0]) * 97 + 1;
    const Compression::Decoded decoded = Compression::decode(input, capacity);
    if (decoded.data.size() > capacity)
        std::abort();
    if (decoded.status == Compression::DecodeStatus::corrupt && !decoded.data.isEmpty())
        std::abort();

    const QByteArray stream = Compression::encode(input);
    const Compression::Decoded back = Compression::decode(stream, input.size() + 1);
    if (back.status != Compression::DecodeStatus::complete || QByteArrayView(back.data) != input)
        std::abort();
    return 0;
}
