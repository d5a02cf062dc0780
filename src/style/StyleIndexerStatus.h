#pragma once

// The one observable status of style learning that every view shows, and the style
// indexer's two error types. The status lives on the main thread: every write is made there.

#include <QDateTime>
#include <QObject>
#include <QString>

#include <exception>
#include <optional>
#include <stdexcept>

namespace quorvane {

class StyleIndexerStatus : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString statusText READ statusText WRITE setStatusText NOTIFY statusTextChanged)
    Q_PROPERTY(StatusColor statusColor READ statusColor WRITE setStatusColor NOTIFY statusColorChanged)
    Q_PROPERTY(int progressCurrent READ progressCurrent WRITE setProgressCurrent NOTIFY progressCurrentChanged)
    Q_PROPERTY(int progressTotal READ progressTotal WRITE setProgressTotal NOTIFY progressTotalChanged)
    // Invalid while no run has committed in this process.
    Q_PROPERTY(QDateTime lastIndexedAt READ lastIndexedAt WRITE setLastIndexedAt NOTIFY lastIndexedAtChanged)
    // A null text while there is no error.
    Q_PROPERTY(QString lastError READ lastErrorText NOTIFY lastErrorChanged)
    Q_PROPERTY(QString latestSampleSentence READ latestSampleSentence WRITE setLatestSampleSentence NOTIFY
                   latestSampleSentenceChanged)
    Q_PROPERTY(int version READ version WRITE setVersion NOTIFY versionChanged)
    Q_PROPERTY(bool isRunning READ isRunning WRITE setRunning NOTIFY isRunningChanged)

public:
    enum class StatusColor { gray, yellow, green };
    Q_ENUM(StatusColor)

    explicit StyleIndexerStatus(QObject* parent = nullptr);
    // The process-wide status, created on first use (on the main thread).
    static StyleIndexerStatus& shared();

    QString statusText() const { return m_statusText; }
    StatusColor statusColor() const { return m_statusColor; }
    int progressCurrent() const { return m_progressCurrent; }
    int progressTotal() const { return m_progressTotal; }
    QDateTime lastIndexedAt() const { return m_lastIndexedAt; }
    std::optional<QString> lastError() const { return m_lastError; }
    QString lastErrorText() const { return m_lastError.value_or(QString()); }
    QString latestSampleSentence() const { return m_latestSampleSentence; }
    int version() const { return m_version; }
    bool isRunning() const { return m_isRunning; }

    // The texts every view of learning shows, made in one place: the running line (the status
    // text, or "settings.reindex_starting" while there is none), "current / total", the latest
    // sample sentence in curly quotes (empty while there is none) and "mystyle.last_indexed_at"
    // with the locale's abbreviated date and short time (empty while nothing was indexed).
    QString runningText() const;
    QString counterText() const;
    QString quotedSampleSentence() const;
    QString lastIndexedText() const;
    static QString lastIndexedText(const QDateTime& date);

    void setStatusText(const QString& text);
    void setStatusColor(StatusColor color);
    void setProgressCurrent(int value);
    void setProgressTotal(int value);
    void setLastIndexedAt(const QDateTime& date);
    void setLastError(const std::optional<QString>& error);
    void setLatestSampleSentence(const QString& sentence);
    void setVersion(int version);
    void setRunning(bool running);

Q_SIGNALS:
    void statusTextChanged();
    void statusColorChanged();
    void progressCurrentChanged();
    void progressTotalChanged();
    void lastIndexedAtChanged();
    void lastErrorChanged();
    void latestSampleSentenceChanged();
    void versionChanged();
    void isRunningChanged();

private:
    QString m_statusText;
    StatusColor m_statusColor = StatusColor::gray;
    int m_progressCurrent = 0;
    int m_progressTotal = 0;
    QDateTime m_lastIndexedAt;
    std::optional<QString> m_lastError;
    QString m_latestSampleSentence;
    int m_version = 0;
    bool m_isRunning = false;
};

// A re-index fetched no sent mail while samples were stored; they were kept.
class StyleIndexError : public std::runtime_error {
public:
    enum class Code { emptyFetchPreserved };
    explicit StyleIndexError(Code code);
    Code code() const noexcept { return m_code; }
    // The localized description.
    QString description() const;

private:
    Code m_code;
};

// A privacy wipe that did not complete (with the first error it met) or was refused
// because a re-index or another wipe runs. It has no text of its own.
class StyleIndexWipeError : public std::runtime_error {
public:
    enum class Code { fileSystem, indexingInProgress };
    static StyleIndexWipeError fileSystem(std::exception_ptr cause);
    static StyleIndexWipeError indexingInProgress();
    Code code() const noexcept { return m_code; }
    std::exception_ptr cause() const noexcept { return m_cause; }

private:
    StyleIndexWipeError(Code code, std::exception_ptr cause);
    Code m_code;
    std::exception_ptr m_cause;
};

} // namespace quorvane
