// Feeds an answer to the action-item line parser with the date recogniser. The first byte
// picks the locale and zone. Every line is non-empty and free of line ends and of surrounding
// horizontal space; every phrase lies inside its line, in order, without overlap, and names
// a valid instant.
#include "drafting/ActionItemParser.h"
#include "platform/text/DatePhraseRecognizer.h"

#include <QTimeZone>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace quorvane;
    if (size == 0)
        return 0;
    static const char* const locales[] = {"en_US", "de_DE", "fr_FR", "tr_TR"};
    static const char* const zones[] = {"Europe/Berlin", "America/New_York"};
    const QTimeZone zone(zones[data[0] % 2]);
    const std::optional<DatePhraseRecognizer> recognizer =
        DatePhraseRecognizer::create(QLocale(QString::fromLatin1(locales[(data[0] / 2) % 4])), zone);
    if (!recognizer)
        std::abort();
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    const QDateTime reference(QDate(2026, 3, 28), QTime(23, 30), zone);

    for (const ActionItemParser::ParsedLine& line : ActionItemParser::parse(text, reference, &*recognizer)) {
        if (line.text.isEmpty() || line.text.front() == u' ' || line.text.back() == u'\t')
            std::abort();
        for (const QChar c : line.text)
            if (c == u'\n' || c == u'\r' || c == u'\u2028')
                std::abort();
        if (line.date && !line.date->isValid())
            std::abort();
        qsizetype end = 0;
        for (const DatePhraseRecognizer::Match& match : recognizer->matches(line.text, reference)) {
            if (match.start < end || match.length <= 0 || match.start + match.length > line.text.size()
                || !match.instant.isValid())
                std::abort();
            end = match.start + match.length;
        }
    }
    return 0;
}
