/*
 * Loads the embedded translations into Qt, then serves text by id, fills its numbered placeholders
 * and writes dates in the current locale. Lookup rests on translators installed beforehand, so
 * installTranslations has to run before the first tr. Placeholder filling works on any text it is
 * handed. Dates go through ICU formatters kept per thread, with Qt's own short format as the
 * fallback when ICU gives none.
 */
#include "foundation/Localization.h"

#include "foundation/Log.h"

#include <QCoreApplication>
#include <QLocale>
#include <QDir>
#include <QTranslator>

#include <unicode/datefmt.h>
#include <unicode/locid.h>

#include <memory>

namespace quorvane {

void installTranslations()
{
    static bool installed = false;
    if (installed || !QCoreApplication::instance())
        return;
    // Set only once an application exists, so a call made too early does not use up the single
    // load.
    installed = true;
    const QDir folder(QStringLiteral(":/i18n"));
    // Sorted by name for a fixed install order: Qt searches the last installed translator first,
    // so for an id found in two files the later name wins.
    const QStringList files = folder.entryList({QStringLiteral("*.qm")}, QDir::Files, QDir::Name);
    for (const QString& file : files) {
        // Owned by the application: translations stay for the life of the process.
        auto* translator = new QTranslator(QCoreApplication::instance());
        if (translator->load(folder.filePath(file)) && QCoreApplication::installTranslator(translator))
            continue;
        logLine(QStringLiteral("translations not loaded: %1").arg(file));
        delete translator;
    }
}

QString tr(const char* id)
{
    return qtTrId(id);
}

namespace detail {

// Copies the text once from left to right and never rescans what it inserted. A number without an
// argument stays as written: with two arguments, "%3" comes out as "%3".
QString substitute(const QString& text, const QString* arguments, qsizetype count)
{
    const auto isDigit = [](QChar c) { return c >= u'0' && c <= u'9'; };
    QString result;
    result.reserve(text.size());
    qsizetype i = 0;
    while (i < text.size()) {
        const QChar c = text.at(i);
        if (c == u'%' && i + 1 < text.size() && isDigit(text.at(i + 1))) {
            qsizetype end = i + 1;
            int number = 0;
            // Takes at most two digits, so "%123" is read as placeholder 12 followed by a plain
            // "3".
            while (end < text.size() && end < i + 3 && isDigit(text.at(end)))
                number = number * 10 + (text.at(end++).unicode() - u'0');
            if (number >= 1 && number <= count) {
                result += arguments[number - 1];
                i = end;
                continue;
            }
        }
        result += c;
        ++i;
    }
    return result;
}

} // namespace detail

namespace {

// Making a formatter costs far more than using one, and screens format a date per row: each
// thread keeps its formatter per style until the locale changes (a formatter is not shared
// between threads).
icu::DateFormat* formatterFor(icu::DateFormat::EStyle timeStyle)
{
    struct Kept {
        QString locale;
        std::unique_ptr<icu::DateFormat> format;
    };
    thread_local Kept kept[2]; // date only, date and short time
    Kept& slot = kept[timeStyle == icu::DateFormat::kNone ? 0 : 1];
    const QString name = QLocale().bcp47Name();
    // A null formatter is not remembered as a result: the next call tries to create it again. The
    // returned pointer belongs to the slot and dies when this thread next formats in another
    // locale.
    if (!slot.format || slot.locale != name) {
        const icu::Locale locale(name.toUtf8().constData());
        slot.format.reset(timeStyle == icu::DateFormat::kNone
                              ? icu::DateFormat::createDateInstance(icu::DateFormat::kMedium, locale)
                              : icu::DateFormat::createDateTimeInstance(icu::DateFormat::kMedium, timeStyle, locale));
        slot.locale = name;
    }
    return slot.format.get();
}

QString formatted(const QDateTime& date, icu::DateFormat::EStyle timeStyle)
{
    icu::DateFormat* format = formatterFor(timeStyle);
    if (!format) {
        return timeStyle == icu::DateFormat::kNone ? QLocale().toString(date.date(), QLocale::ShortFormat)
                                                   : QLocale().toString(date.toLocalTime(), QLocale::ShortFormat);
    }
    icu::UnicodeString out;
    format->format(static_cast<UDate>(date.toMSecsSinceEpoch()), out);
    // Both sides hold UTF-16 units, and the length is passed because the ICU buffer need not end
    // in a zero.
    return QString(reinterpret_cast<const QChar*>(out.getBuffer()), out.length());
}

} // namespace

QString abbreviatedDate(const QDateTime& date) { return formatted(date, icu::DateFormat::kNone); }

QString abbreviatedDateTime(const QDateTime& date) { return formatted(date, icu::DateFormat::kShort); }

} // namespace quorvane
