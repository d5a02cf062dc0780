#include "platform/speech/WavFile.h"

#include "foundation/FileSystem.h"

#include <QtEndian>

#include <algorithm>
#include <cstring>

namespace quorvane {

namespace {

constexpr quint16 formatPcm = 1;
constexpr quint16 formatFloat = 3;
constexpr quint16 formatExtensible = 0xFFFE;

} // namespace

std::optional<WavAudio> WavFile::parse(const QByteArray& file)
{
    const char* d = file.constData();
    const qsizetype size = file.size();
    if (size < 12 || std::memcmp(d, "RIFF", 4) != 0 || std::memcmp(d + 8, "WAVE", 4) != 0)
        return std::nullopt;

    std::optional<PcmFormat> format;
    qsizetype offset = 12;
    while (offset + 8 <= size) {
        const char* chunk = d + offset;
        const quint32 declared = qFromLittleEndian<quint32>(chunk + 4);
        const qsizetype bodyStart = offset + 8;
        // A chunk that claims more than the file holds is cut to the file (writers that
        // stream often leave the size unset).
        const qsizetype body = std::min<qsizetype>(qsizetype(declared), size - bodyStart);
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            if (body < 16)
                return std::nullopt;
            const char* f = d + bodyStart;
            quint16 tag = qFromLittleEndian<quint16>(f);
            const quint16 channels = qFromLittleEndian<quint16>(f + 2);
            const quint32 rate = qFromLittleEndian<quint32>(f + 4);
            const quint16 bits = qFromLittleEndian<quint16>(f + 14);
            if (tag == formatExtensible) {
                if (body < 26)
                    return std::nullopt;
                // The sub-format's first two bytes are the plain format tag.
                tag = qFromLittleEndian<quint16>(f + 24);
            }
            PcmFormat parsed;
            parsed.channels = channels;
            parsed.sampleRate = rate > 384000 ? 0 : int(rate);
            if (tag == formatPcm && bits == 8)
                parsed.sample = PcmFormat::Sample::u8;
            else if (tag == formatPcm && bits == 16)
                parsed.sample = PcmFormat::Sample::s16;
            else if (tag == formatPcm && bits == 32)
                parsed.sample = PcmFormat::Sample::s32;
            else if (tag == formatFloat && bits == 32)
                parsed.sample = PcmFormat::Sample::f32;
            else
                return std::nullopt;
            if (!parsed.isValid())
                return std::nullopt;
            format = parsed;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            if (!format)
                return std::nullopt;
            const qsizetype frames = body / format->bytesPerFrame();
            return WavAudio{*format, file.mid(bodyStart, frames * format->bytesPerFrame())};
        }
        // Chunks are padded to an even size.
        offset = bodyStart + body + (body & 1);
    }
    return std::nullopt;
}

std::optional<WavAudio> WavFile::read(const QString& path, qint64 maxBytes)
{
    // Never waits on a FIFO, and a file over the limit is refused before it is read.
    const FileRead file = FileSystem::real().readBounded(path, ReadLimits{maxBytes, true});
    if (!file.ok())
        return std::nullopt;
    return parse(file.bytes);
}

} // namespace quorvane
