// Feeds arbitrary bytes to the recent-cues file reader. Whatever it accepts writes back (or
// is refused by the writer) as bytes that read as the same list, up to the UTF-8 form of
// unpaired surrogates.
#include "drafting/PanelViewModel.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace quorvane;
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    if (const std::optional<QStringList> cues = PanelViewModel::decodeCues(bytes)) {
        QByteArray written;
        try {
            written = PanelViewModel::encodeCuesFile(*cues);
        } catch (...) {
            return 0;
        }
        QStringList expected;
        for (const QString& cue : *cues)
            expected.append(QString::fromUtf8(cue.toUtf8()));
        const std::optional<QStringList> again = PanelViewModel::decodeCues(written);
        if (!again || *again != expected)
            std::abort();
    }
    return 0;
}
