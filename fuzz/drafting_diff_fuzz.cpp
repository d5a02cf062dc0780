// Feeds arbitrary text, as a draft and its rewrite (split at the first NUL), to the word
// comparison. It must accept anything and give runs that rebuild the rewrite exactly (the
// unchanged and added runs) and the draft up to each token's letter case (the unchanged and
// removed runs), with neighbours always of different kinds.
#include "drafting/InlineDiff.h"
#include "platform/text/TextAnalysis.h"

#include <cstdint>
#include <cstdlib>
#include <optional>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace quorvane;
    const QString input = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const qsizetype cut = input.indexOf(QChar(0));
    const QString original = cut < 0 ? input : input.left(cut);
    const QString revised = cut < 0 ? input : input.mid(cut + 1);

    if (InlineDiff::tokenize(original).join(QString()) != original)
        std::abort();
    QString rebuiltRevised;
    QString rebuiltOriginal;
    std::optional<DiffSegment::Kind> last;
    for (const DiffSegment& segment : InlineDiff::compute(original, revised)) {
        if (segment.text.isEmpty() || segment.kind == last)
            std::abort();
        last = segment.kind;
        if (segment.kind != DiffSegment::Kind::removed)
            rebuiltRevised += segment.text;
        if (segment.kind != DiffSegment::Kind::added)
            rebuiltOriginal += segment.text;
    }
    if (rebuiltRevised != revised)
        std::abort();
    // Token by token: lower-casing a whole text looks across token ends (a final sigma).
    const auto keys = [](const QString& text) {
        QStringList list;
        for (const QString& token : InlineDiff::tokenize(text))
            list.append(TextAnalysis::lowerCased(token));
        return list;
    };
    if (keys(rebuiltOriginal) != keys(original))
        std::abort();
    return 0;
}
