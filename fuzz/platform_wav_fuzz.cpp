// Feeds arbitrary bytes to the WAV reader and converts what it accepts. An accepted file has
// a sane format and whole frames only, and the conversion stays within the recogniser's
// format whatever the samples hold.
#include "platform/speech/PcmAudio.h"
#include "platform/speech/WavFile.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace quorvane;
    const QByteArray file(reinterpret_cast<const char*>(data), qsizetype(size));
    const std::optional<WavAudio> audio = WavFile::parse(file);
    if (!audio)
        return 0;
    if (!audio->format.isValid() || audio->samples.size() % audio->format.bytesPerFrame() != 0 ||
        audio->samples.size() > file.size())
        std::abort();
    PcmConverter converter(audio->format);
    // Uneven pieces, as a device would hand them over.
    QByteArray out;
    for (qsizetype at = 0; at < audio->samples.size(); at += 777)
        out += converter.convert(audio->samples.mid(at, 777));
    if (out.size() % 2 != 0)
        std::abort();
    return 0;
}
