#pragma once

// The body codec: streams in the LZFSE container format, written and read by our own code.
//
// The encoder writes LZVN-compressed blocks ("bvxn") where they come out smaller and stored
// blocks ("bvx-") otherwise, then the end-of-stream block ("bvx$"). Before it answers it
// decodes its own output once; on any difference it writes the input as stored blocks
// instead, so a fault in the compressor can never leave an unreadable body. Empty input
// encodes to an empty stream (and an empty stream decodes to empty output).
//
// The decoder reads those three block kinds. The entropy-coded kinds ("bvx1", "bvx2") and
// any unknown block kind fail: no other program on this platform writes them.
//
// Decoding is single-shot into a capacity the caller chooses, like a fixed buffer: when the
// output reaches the capacity the answer is `filled` (with the first `capacity` bytes),
// whether or not the stream had more, so a caller that wants the whole text retries with a
// larger capacity. Bad input never reads or writes out of bounds; it answers `corrupt`.
//
// All functions are pure and may be called from any thread.

#include <QByteArray>
#include <QByteArrayView>

#include <functional>

namespace quorvane {

class Compression {
public:
    enum class DecodeStatus {
        complete, // the whole stream decoded, strictly shorter than the capacity
        filled,   // the output reached the capacity; `data` holds the first `capacity` bytes
        corrupt,  // truncated, malformed or of an unsupported block kind; `data` is empty
    };
    struct Decoded {
        DecodeStatus status = DecodeStatus::corrupt;
        QByteArray data;
    };

    static QByteArray encode(QByteArrayView data);
    // `capacity` below 1 answers `filled` for any stream with output and `complete` for an
    // empty one.
    static Decoded decode(QByteArrayView stream, qsizetype capacity);

    // Input bytes per block the encoder writes.
    static constexpr qsizetype blockSize = 64 * 1024;

    // The encoder with its block compressor exchanged, so that the self-check can be
    // exercised with a compressor that is wrong. The compressor returns one LZVN payload
    // (end marker included) for one block of input.
    using BlockCompressor = std::function<QByteArray(QByteArrayView block)>;
    static QByteArray encodeWith(QByteArrayView data, const BlockCompressor& compressBlock);
    // The LZVN compressor the encoder uses.
    static QByteArray compressLzvn(QByteArrayView block);
};

} // namespace quorvane
