/*
 * Hands scripts to one shared ScriptRunner, and builds and takes apart the text that goes with
 * them. Calls that need the runner fetch it through runner(), which creates it on demand under a
 * mutex; setRunner can replace it, and shutdown lets go of it. The quoting functions turn plain
 * text into program source, timedScriptSource adds the timeout block, and splitRecords reads a
 * framed answer.
 */
#include "mail/MailBridge.h"

#include "foundation/Shutdown.h"
#include "mail/ScriptRunner.h"

#include <cmath>
#include <mutex>

namespace quorvane::MailBridge {

namespace {

// Guards installedRunner. Callers leave with their own shared_ptr, so the lock is not held while a
// script runs.
std::mutex runnerMutex;
std::shared_ptr<ScriptRunner> installedRunner;

bool isLineBreak(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 0x0A && u <= 0x0D) || u == 0x85 || u == 0x2028 || u == 0x2029;
}

QString trimLineBreaks(const QString& text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && isLineBreak(text.at(start)))
        ++start;
    while (end > start && isLineBreak(text.at(end - 1)))
        --end;
    return text.mid(start, end - start);
}

QString trimSpacesAndTabs(const QString& line)
{
    qsizetype start = 0;
    qsizetype end = line.size();
    while (start < end && (line.at(start) == u' ' || line.at(start) == u'\t'))
        ++start;
    while (end > start && (line.at(end - 1) == u' ' || line.at(end - 1) == u'\t'))
        --end;
    return line.mid(start, end - start);
}

bool startsHandler(const QString& trimmed)
{
    // "on error" belongs to a try block, so it must not open a handler, even when the line has a
    // bracket.
    return trimmed.startsWith(QLatin1String("on ")) && !trimmed.startsWith(QLatin1String("on error"))
           && trimmed.contains(u'(');
}

bool endsHandler(const QString& trimmed)
{
    if (!trimmed.startsWith(QLatin1String("end ")))
        return false;
    // These lines close blocks inside a handler. Taken as its end, they would send the rest of the
    // handler to the body.
    for (const char* block : {"end try", "end tell", "end repeat", "end if", "end timeout"})
        if (trimmed.startsWith(QLatin1String(block)))
            return false;
    return true;
}

QString escaped(QString text)
{
    // Backslashes go first. In the other order, the backslash put before a quote would itself be
    // doubled, and the quote would end the literal early.
    text.replace(u'\\', QLatin1String("\\\\"));
    text.replace(u'"', QLatin1String("\\\""));
    return text;
}

QString quoted(const QString& text)
{
    return u'"' + escaped(text) + u'"';
}

} // namespace

QString runScript(const MailScript& script, double timeout, const QString& purpose, bool captureResult)
{
    // The temporary shared_ptr lives until the call returns, so replacing the runner meanwhile
    // does not destroy it under this script.
    return runner()->runScript(script, timeout, purpose, captureResult);
}

QCoro::Task<QString> runScriptAsync(MailScript script, double timeout, bool requiresMailRunning, QString purpose,
                                    bool captureResult)
{
    // The runner is held for the whole wait, even if another is installed meanwhile.
    const std::shared_ptr<ScriptRunner> current = runner();
    QString answer = co_await current->runScriptAsync(std::move(script), timeout, requiresMailRunning,
                                                      std::move(purpose), captureResult);
    co_return answer;
}

// Handlers are pulled out because AppleScript does not allow them inside a timeout block. "on
// f(x)", "return x", "end f", "set y to 1" gives the last line as body and the first three as
// handlers. A handler that is not closed takes the remaining lines.
SplitSource splitTrailingHandlers(const QString& source)
{
    QStringList body;
    QStringList handlers;
    bool inHandler = false;
    for (const QString& line : source.split(u'\n')) {
        const QString trimmed = trimSpacesAndTabs(line);
        if (!inHandler) {
            if (startsHandler(trimmed)) {
                handlers << line;
                inHandler = true;
            } else {
                body << line;
            }
            continue;
        }
        handlers << line;
        if (endsHandler(trimmed))
            inHandler = false;
    }
    return {trimLineBreaks(body.join(u'\n')), trimLineBreaks(handlers.join(u'\n'))};
}

QString timedScriptSource(const QString& source, double timeout)
{
    const SplitSource split = splitTrailingHandlers(source);
    // 2.3 becomes 3, and a negative or non-finite budget becomes 0. The upper clamp keeps the cast
    // within qint64.
    const qint64 seconds = std::isfinite(timeout) ? qint64(std::ceil(std::clamp(timeout, 0.0, 1e9))) : 0;
    QString wrapped = QStringLiteral("with timeout of %1 seconds\n").arg(seconds) + split.body
                      + QStringLiteral("\nend timeout");
    if (!split.handlers.isEmpty())
        wrapped += QStringLiteral("\n\n") + split.handlers;
    return wrapped;
}

bool ensureMailRunning(double timeout)
{
    return runner()->ensureMailRunning(timeout);
}

bool isMailRunning()
{
    return runner()->isMailRunning();
}

QCoro::Task<bool> isMailRunningAsync()
{
    const std::shared_ptr<ScriptRunner> current = runner();
    co_return co_await current->isMailRunningAsync();
}

// Each line becomes its own literal, so no line feed stands inside quotes: a, line feed, b gives
// "a" & linefeed & "b". Empty text gives "".
QString applescriptStringExpression(const QString& text)
{
    QStringList quotedLines;
    for (const QString& line : text.split(u'\n'))
        quotedLines << quoted(line);
    return quotedLines.join(QLatin1String(" & linefeed & "));
}

QString applescriptStringList(const QStringList& items)
{
    QStringList quotedItems;
    for (const QString& item : items)
        quotedItems << quoted(item);
    return u'{' + quotedItems.join(QLatin1String(", ")) + u'}';
}

QList<QStringList> splitRecords(const QString& answer, qsizetype fieldCount)
{
    QList<QStringList> records;
    // Skipping empty parts drops the piece after the final recordSep. Empty fields within a record
    // are kept and count towards fieldCount.
    for (const QString& record : answer.split(recordSep, Qt::SkipEmptyParts)) {
        QStringList fields = record.split(separator);
        if (fields.size() == fieldCount)
            records << std::move(fields);
    }
    return records;
}

namespace {

std::shared_ptr<ScriptRunner> exchangeRunner(std::shared_ptr<ScriptRunner> runner)
{
    std::lock_guard lock(runnerMutex);
    // The swap leaves the old runner in the parameter, which is returned, so its destructor cannot
    // run while the mutex is held.
    std::swap(installedRunner, runner);
    return runner;
}

// The runner's threads stop with the application's other queues; the runner itself is
// let go of then too, so that no static holds it after `main`. (A runner made later has
// stopped queues from the start.)
void releaseAtShutdown()
{
    static std::once_flag once;
    std::call_once(once, [] {
        atShutdown(QStringLiteral("mail script runner"), [](QDeadlineTimer) { exchangeRunner(nullptr); });
    });
}

} // namespace

std::shared_ptr<ScriptRunner> runner()
{
    // Registration comes before the lock, because the shutdown callback takes the same
    // non-recursive mutex.
    releaseAtShutdown();
    std::lock_guard lock(runnerMutex);
    // Creation stays under the lock, so two threads asking at once get the same runner.
    if (!installedRunner)
        installedRunner = ScriptRunner::createDefault();
    return installedRunner;
}

std::shared_ptr<ScriptRunner> setRunner(std::shared_ptr<ScriptRunner> runner)
{
    releaseAtShutdown();
    return exchangeRunner(std::move(runner));
}

} // namespace quorvane::MailBridge
