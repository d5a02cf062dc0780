/*
 * Turns script runs into numbered text logs. record takes the time on the caller's thread and
 * queues copies of its arguments; write then runs on the queue, makes the folder, takes the next
 * number, builds the name and text with fileName and fileText, stores the file and prunes old
 * ones. Outcome carries how a run ended and renders the line that fileText prints for it. The
 * sequence number changes only in write, on the queue, so it needs no lock.
 */
#include "mail/ScriptFlightRecorder.h"

#include "foundation/AtomicFile.h"
#include "foundation/Clock.h"
#include "foundation/Paths.h"
#include "foundation/SerialQueue.h"

#include <QDir>
#include <QFile>
#include <QTextBoundaryFinder>

#include <cmath>
#include <cstdio>

namespace quorvane {

namespace {

// printf's own formatting (halves to even), independent of the locale.
QString cFormat(const char* format, double value)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, value);
    return QString::fromLatin1(buffer);
}

QString isoTime(const QDateTime& time)
{
    // Whole seconds in UTC, so names sort by start time whatever the local zone; runs begun in the
    // same second are told apart by the sequence number.
    return time.toUTC().toString(Qt::ISODate);
}

// UTF-8 length of the code point starting at `i`, and how many UTF-16 units it takes.
std::pair<int, int> utf8Length(const QString& text, qsizetype i)
{
    const char16_t c = text.at(i).unicode();
    if (QChar::isHighSurrogate(c) && i + 1 < text.size() && QChar::isLowSurrogate(text.at(i + 1).unicode()))
        return {4, 2};
    if (c < 0x80)
        return {1, 1};
    if (c < 0x800)
        return {2, 1};
    return {3, 1}; // a lone surrogate is written as U+FFFD, also three bytes
}

// The longest prefix of whole characters whose UTF-8 form fits in `limit` bytes, and
// whether anything was cut.
std::pair<QString, bool> cutToBytes(const QString& text, qint64 limit)
{
    // A UTF-16 unit never needs more than three UTF-8 bytes, so with a limit of 65536 a text of up
    // to 21845 units is accepted without encoding it.
    if (text.size() * 3 <= limit || text.toUtf8().size() <= limit)
        return {text, false};
    qsizetype end = 0;
    qint64 bytes = 0;
    while (end < text.size()) {
        const auto [length, units] = utf8Length(text, end);
        // Stops before the code point that would go over: "aé€" with a limit of 4 takes 1 + 2
        // bytes, and the three of "€" no longer fit.
        if (bytes + length > limit)
            break;
        bytes += length;
        end += units;
    }
    // Back off to the start of a user-perceived character; the following units decide
    // whether `end` is one, so look a little past it.
    const QString around = text.left(std::min(text.size(), end + 64));
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, around);
    finder.setPosition(end);
    // Bytes may run out between a letter and its combining accent. For "a", "e", U+0301 and a
    // limit of 3 the loop ends after "e", and the step back leaves "a" rather than an "e" that
    // lost its accent.
    if (!finder.isAtBoundary()) {
        const qsizetype previous = finder.toPreviousBoundary();
        end = previous < 0 ? 0 : previous;
    }
    return {text.left(end), true};
}

} // namespace

// ---- outcome ------------------------------------------------------------------

ScriptFlightRecorder::Outcome ScriptFlightRecorder::Outcome::success(qint64 resultBytes,
                                                                     std::optional<QString> resultPreview)
{
    Outcome o(Kind::success);
    o.m_resultBytes = resultBytes;
    o.m_resultPreview = std::move(resultPreview);
    return o;
}

ScriptFlightRecorder::Outcome ScriptFlightRecorder::Outcome::scriptError(const QString& message)
{
    Outcome o(Kind::scriptError);
    o.m_text = message;
    return o;
}

ScriptFlightRecorder::Outcome ScriptFlightRecorder::Outcome::timeout(double budget)
{
    Outcome o(Kind::timeout);
    o.m_budget = budget;
    return o;
}

ScriptFlightRecorder::Outcome ScriptFlightRecorder::Outcome::notRun(const QString& reason)
{
    Outcome o(Kind::notRun);
    o.m_text = reason;
    return o;
}

QString ScriptFlightRecorder::Outcome::text() const
{
    switch (m_kind) {
    case Kind::success:
        if (m_resultPreview)
            return QStringLiteral("ok (%1 bytes)\n----- result -----\n").arg(m_resultBytes) + *m_resultPreview;
        return QStringLiteral("ok (%1 bytes; result withheld — may carry message content)").arg(m_resultBytes);
    case Kind::scriptError:
        return QStringLiteral("script error: ") + m_text;
    case Kind::timeout:
        // The fraction is dropped, so a budget of 7.6 reads as 7 s.
        return QStringLiteral("client-side timeout after %1 s (Mail may still be executing)")
            .arg(qint64(std::trunc(m_budget)));
    case Kind::notRun:
        return QStringLiteral("not run: ") + m_text;
    }
    return {};
}

// ---- recorder -----------------------------------------------------------------

std::shared_ptr<ScriptFlightRecorder> ScriptFlightRecorder::shared()
{
    // Built on the first call, and only once even if several threads arrive together.
    static const std::shared_ptr<ScriptFlightRecorder> instance = std::make_shared<ScriptFlightRecorder>();
    return instance;
}

QString ScriptFlightRecorder::defaultDirectory()
{
    return Paths::logDirectory() + QStringLiteral("/scripts");
}

ScriptFlightRecorder::ScriptFlightRecorder(std::optional<QString> directory)
    : m_directory(directory ? *directory : defaultDirectory())
    , m_queue(std::make_unique<SerialQueue>(QStringLiteral("ai.quorvane.script-flight-recorder")))
{
}

// Defined here because the header only forward-declares SerialQueue, and unique_ptr needs the
// complete type to delete it.
ScriptFlightRecorder::~ScriptFlightRecorder() = default;

void ScriptFlightRecorder::record(const QString& purpose, const QString& script, const QDateTime& started,
                                  double budget, const Outcome& outcome)
{
    // Measured before queueing, so time spent waiting for the disk is not counted as script time.
    const qint64 elapsedMs = started.msecsTo(defaultClock().now());
    // A clock set back during the run would give a negative time; it is logged as 0.
    const double duration = std::max<qint64>(elapsedMs, 0) / 1000.0;
    m_queue->async([this, purpose, script, started, duration, budget, outcome] {
        write(purpose, script, started, duration, budget, outcome);
    });
}

void ScriptFlightRecorder::waitForPendingWrites()
{
    // The queue is serial, so this empty block gets its turn only after the entries ahead of it.
    m_queue->sync([] {});
}

QString ScriptFlightRecorder::fileName(const QDateTime& started, quint64 sequence, const QString& purpose)
{
    QString safePurpose = purpose;
    // A slash would be read as a folder in the path: "a/b c" becomes "a-b_c".
    safePurpose.replace(u'/', u'-').replace(u' ', u'_');
    // The purpose goes in last, so a "%1" inside it is not taken for a placeholder. Sequence 7 is
    // written as 000007.
    return QStringLiteral("%1-%2-%3.log").arg(isoTime(started)).arg(sequence, 6, 10, QLatin1Char('0')).arg(safePurpose);
}

QString ScriptFlightRecorder::fileText(const QString& purpose, const QString& script, const QDateTime& started,
                                       double duration, double budget, const Outcome& outcome)
{
    const auto [written, truncated] = cutToBytes(script, kScriptLimitBytes);
    QStringList lines{
        QStringLiteral("purpose:  ") + purpose,
        QStringLiteral("started:  ") + isoTime(started),
        QStringLiteral("duration: ") + cFormat("%.3f", duration) + QStringLiteral(" s"),
        QStringLiteral("budget:   ") + cFormat("%.0f", budget) + QStringLiteral(" s"),
        QStringLiteral("outcome:  ") + outcome.text(),
        QString(),
        QStringLiteral("----- script -----"),
        written,
    };
    // The note names the limit, not the bytes kept, which can be slightly fewer after the cut
    // backs off to a whole character.
    if (truncated)
        lines << QStringLiteral("----- script truncated at %1 bytes -----").arg(kScriptLimitBytes);
    return lines.join(u'\n');
}

void ScriptFlightRecorder::write(const QString& purpose, const QString& script, const QDateTime& started,
                                 double duration, double budget, const Outcome& outcome)
{
    if (!Paths::ensurePrivateDirectory(m_directory))
        return; // nowhere to write: the entry is dropped and keeps no number
    // Numbers start at 1 for each recorder and are taken before the file is written.
    const quint64 sequence = ++m_sequence;
    const QString path = QDir(m_directory).filePath(fileName(started, sequence, purpose));
    tryWriteFileAtomically(path, fileText(purpose, script, started, duration, budget, outcome).toUtf8(),
                           AtomicWriteOptions{.ownerOnly = true});
    // Pruning after the write counts the new log among those kept.
    prune(m_directory);
}

void ScriptFlightRecorder::prune(const QString& directory)
{
    const QDir folder(directory);
    if (!folder.exists())
        return;
    QStringList logs;
    for (const QString& name :
         folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort))
        if (name.endsWith(QLatin1String(".log")))
            logs << name;
    if (logs.size() <= kKeptLogs)
        return;
    // Names begin with the UTC start time, so sorting by name puts the oldest first. With 53 logs
    // and 50 kept, the loop removes indexes 0 to 2.
    logs.sort(Qt::CaseSensitive);
    for (qsizetype i = 0; i < logs.size() - kKeptLogs; ++i)
        QFile::remove(folder.filePath(logs.at(i)));
}

} // namespace quorvane
