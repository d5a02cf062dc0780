#pragma once

// RIFF/WAVE files with PCM (8, 16 or 32-bit integer) or 32-bit float samples. The reader
// trusts nothing in the header: sizes beyond the file, absurd rates, unknown encodings and
// truncated chunks are refused or cut to what the file holds.

#include "platform/speech/PcmAudio.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace quorvane {

struct WavAudio {
    PcmFormat format;
    // The samples, whole frames only.
    QByteArray samples;
};

class WavFile {
public:
    static std::optional<WavAudio> parse(const QByteArray& file);
    // Reads and parses a file of at most `maxBytes`; none when it is missing, larger or not
    // a WAV file.
    static std::optional<WavAudio> read(const QString& path, qint64 maxBytes = 64 * 1024 * 1024);
};

} // namespace quorvane
