/*
 * Keeps the progress and result of style learning in fields that signal their changes, derives
 * display texts from them and builds two error types. Every setter goes through the assign helper,
 * which skips equal values and otherwise stores, then signals. The derived texts are computed on
 * each call and have no signals of their own, so a view refreshes them on those of the fields
 * behind them; counterText depends on two.
 */
#include "style/StyleIndexerStatus.h"

#include "foundation/Localization.h"

#include <QCoreApplication>
#include <QThread>

namespace quorvane {

StyleIndexerStatus::StyleIndexerStatus(QObject* parent)
    : QObject(parent)
{
}

StyleIndexerStatus& StyleIndexerStatus::shared()
{
    // Lives until exit; views may still read it while the application shuts down.
    static StyleIndexerStatus* status = new StyleIndexerStatus();
    return *status;
}

QString StyleIndexerStatus::runningText() const
{
    return m_statusText.isEmpty() ? quorvane::tr("settings.reindex_starting") : m_statusText;
}

QString StyleIndexerStatus::counterText() const
{
    return QStringLiteral("%1 / %2").arg(m_progressCurrent).arg(m_progressTotal);
}

QString StyleIndexerStatus::quotedSampleSentence() const
{
    // A single arg call does not scan what it inserts, so a sentence containing "%1" is shown
    // unchanged.
    return m_latestSampleSentence.isEmpty() ? QString() : QStringLiteral("\u201C%1\u201D").arg(m_latestSampleSentence);
}

QString StyleIndexerStatus::lastIndexedText() const
{
    return m_lastIndexedAt.isValid() ? lastIndexedText(m_lastIndexedAt) : QString();
}

// Does not check the date; the overload without arguments tests validity first.
QString StyleIndexerStatus::lastIndexedText(const QDateTime& date)
{
    return trFormat("mystyle.last_indexed_at", abbreviatedDateTime(date));
}

namespace {
// T is deduced from both the field and the value, so a setter has to pass exactly the field's
// type.
template <typename T, typename Signal>
void assign(StyleIndexerStatus* self, T& field, const T& value, Signal signal)
{
    // Passes while no application object exists, and is compiled out where Qt asserts are
    // disabled.
    Q_ASSERT(!QCoreApplication::instance() || QThread::currentThread() == QCoreApplication::instance()->thread());
    if (field == value)
        return;
    // Stored before the signal, so directly connected slots read the new value, and a slot that
    // sets the same value again ends at the comparison above.
    field = value;
    (self->*signal)();
}
} // namespace

void StyleIndexerStatus::setStatusText(const QString& text)
{
    assign(this, m_statusText, text, &StyleIndexerStatus::statusTextChanged);
}
void StyleIndexerStatus::setStatusColor(StatusColor color)
{
    assign(this, m_statusColor, color, &StyleIndexerStatus::statusColorChanged);
}
void StyleIndexerStatus::setProgressCurrent(int value)
{
    assign(this, m_progressCurrent, value, &StyleIndexerStatus::progressCurrentChanged);
}
void StyleIndexerStatus::setProgressTotal(int value)
{
    assign(this, m_progressTotal, value, &StyleIndexerStatus::progressTotalChanged);
}
void StyleIndexerStatus::setLastIndexedAt(const QDateTime& date)
{
    assign(this, m_lastIndexedAt, date, &StyleIndexerStatus::lastIndexedAtChanged);
}
void StyleIndexerStatus::setLastError(const std::optional<QString>& error)
{
    // An empty optional and one holding an empty string compare unequal, so switching between them
    // signals.
    assign(this, m_lastError, error, &StyleIndexerStatus::lastErrorChanged);
}
void StyleIndexerStatus::setLatestSampleSentence(const QString& sentence)
{
    assign(this, m_latestSampleSentence, sentence, &StyleIndexerStatus::latestSampleSentenceChanged);
}
void StyleIndexerStatus::setVersion(int version)
{
    assign(this, m_version, version, &StyleIndexerStatus::versionChanged);
}
void StyleIndexerStatus::setRunning(bool running)
{
    assign(this, m_isRunning, running, &StyleIndexerStatus::isRunningChanged);
}

StyleIndexError::StyleIndexError(Code code)
    : std::runtime_error(quorvane::tr("style.error.empty_fetch_preserved").toStdString())
    , m_code(code)
{
}

QString StyleIndexError::description() const
{
    return quorvane::tr("style.error.empty_fetch_preserved");
}

StyleIndexWipeError::StyleIndexWipeError(Code code, std::exception_ptr cause)
    : std::runtime_error(code == Code::fileSystem ? "the local style index could not be wiped completely"
                                                  : "style learning is busy")
    , m_code(code)
    , m_cause(std::move(cause))
{
}

StyleIndexWipeError StyleIndexWipeError::fileSystem(std::exception_ptr cause)
{
    return StyleIndexWipeError(Code::fileSystem, std::move(cause));
}

StyleIndexWipeError StyleIndexWipeError::indexingInProgress()
{
    // There is no underlying error here, so check cause() for null before rethrowing it.
    return StyleIndexWipeError(Code::indexingInProgress, nullptr);
}

} // namespace quorvane
