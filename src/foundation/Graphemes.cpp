#include "foundation/Graphemes.h"

#include "foundation/Log.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <memory>

namespace quorvane {

namespace {

// Creating a break iterator loads rule data, so each thread keeps one.
icu::BreakIterator* characterIterator()
{
    thread_local std::unique_ptr<icu::BreakIterator> iterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> created(
            icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        if (U_FAILURE(status)) {
            logLine(QStringLiteral("grapheme iterator unavailable: %1")
                        .arg(QString::fromLatin1(u_errorName(status))));
            created.reset();
        }
        return created;
    }();
    return iterator.get();
}

// Walks the clusters of `text`; returns the UTF-16 offset after the first `limit`
// clusters (or the end) and stores how many clusters were passed in `passed`.
qsizetype walk(const QString& text, qsizetype limit, qsizetype& passed)
{
    passed = 0;
    if (text.isEmpty() || limit <= 0)
        return 0;
    icu::BreakIterator* iterator = characterIterator();
    if (!iterator) {
        // Without ICU data, fall back to code points rather than failing.
        qsizetype offset = 0;
        while (offset < text.size() && passed < limit) {
            offset += (text.at(offset).isHighSurrogate() && offset + 1 < text.size()) ? 2 : 1;
            ++passed;
        }
        return offset;
    }
    // Read-only alias: no copy of the text.
    const icu::UnicodeString alias(false, reinterpret_cast<const char16_t*>(text.utf16()),
                                   static_cast<int32_t>(text.size()));
    iterator->setText(alias);
    qsizetype offset = 0;
    for (int32_t next = iterator->next(); next != icu::BreakIterator::DONE && passed < limit;
         next = iterator->next()) {
        offset = next;
        ++passed;
    }
    // The iterator keeps a reference to its text: point it away from `alias` before that goes.
    static const icu::UnicodeString empty;
    iterator->setText(empty);
    return offset;
}

} // namespace

qsizetype graphemeCount(const QString& text)
{
    qsizetype passed = 0;
    walk(text, text.size(), passed);
    return passed;
}

QString graphemePrefix(const QString& text, qsizetype count)
{
    qsizetype passed = 0;
    return text.left(walk(text, count, passed));
}

QList<qsizetype> graphemeEnds(const QString& text)
{
    QList<qsizetype> ends;
    if (text.isEmpty())
        return ends;
    icu::BreakIterator* iterator = characterIterator();
    if (!iterator) {
        for (qsizetype offset = 0; offset < text.size();) {
            offset += (text.at(offset).isHighSurrogate() && offset + 1 < text.size()) ? 2 : 1;
            ends.append(offset);
        }
        return ends;
    }
    const icu::UnicodeString alias(false, reinterpret_cast<const char16_t*>(text.utf16()),
                                   static_cast<int32_t>(text.size()));
    iterator->setText(alias);
    for (int32_t next = iterator->next(); next != icu::BreakIterator::DONE; next = iterator->next())
        ends.append(next);
    static const icu::UnicodeString empty;
    iterator->setText(empty);
    return ends;
}

} // namespace quorvane
