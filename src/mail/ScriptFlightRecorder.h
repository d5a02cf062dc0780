#pragma once

#include <QDateTime>
#include <QString>

#include <memory>
#include <optional>

namespace quorvane {

class SerialQueue;

// One plain-text log file per script run: what ran, for which purpose, when, how long
// against which budget, how it ended and, when the run asked for it, what the mail program
// answered. Files are written on a queue of their own, so callers never wait for the disk;
// the folder keeps the 50 newest logs. The logs hold subjects, senders and draft text, so
// the folder is owner-only (0700) and so is every file (0600).
class ScriptFlightRecorder {
public:
    class Outcome {
    public:
        enum class Kind { success, scriptError, timeout, notRun };

        // The answer's length in UTF-8 bytes; the preview only when the run captured it.
        static Outcome success(qint64 resultBytes, std::optional<QString> resultPreview);
        static Outcome scriptError(const QString& message);
        static Outcome timeout(double budget);
        // reason: notRunDidNotCompile or notRunMailNotRunning.
        static Outcome notRun(const QString& reason);

        Kind kind() const { return m_kind; }
        qint64 resultBytes() const { return m_resultBytes; }
        const std::optional<QString>& resultPreview() const { return m_resultPreview; }
        const QString& message() const { return m_text; } // the error message or the reason
        double budget() const { return m_budget; }

        // The text after "outcome:  " (several lines for a success with a preview).
        QString text() const;

    private:
        explicit Outcome(Kind kind) : m_kind(kind) {}
        Kind m_kind;
        qint64 m_resultBytes = 0;
        std::optional<QString> m_resultPreview;
        QString m_text;
        double m_budget = 0;
    };

    static inline const QString notRunDidNotCompile = QStringLiteral("did not compile");
    static inline const QString notRunMailNotRunning = QStringLiteral("Mail not running");

    static constexpr int kKeptLogs = 50;
    static constexpr qint64 kScriptLimitBytes = 65536;
    static constexpr qsizetype kPreviewCharacters = 2048;

    // The process-wide recorder, writing to defaultDirectory().
    static std::shared_ptr<ScriptFlightRecorder> shared();
    // <log folder>/scripts.
    static QString defaultDirectory();

    // Without a folder, defaultDirectory(). The folder is created on the first write.
    explicit ScriptFlightRecorder(std::optional<QString> directory = std::nullopt);
    ~ScriptFlightRecorder();
    ScriptFlightRecorder(const ScriptFlightRecorder&) = delete;
    ScriptFlightRecorder& operator=(const ScriptFlightRecorder&) = delete;

    QString directory() const { return m_directory; }

    // Measures the duration (now − started) and hands the entry to the recorder's queue;
    // returns at once and never reports a failure.
    void record(const QString& purpose, const QString& script, const QDateTime& started, double budget,
                const Outcome& outcome);

    // Returns once every entry handed over before this call is written (or dropped).
    void waitForPendingWrites();

    // "<started, ISO 8601 UTC>-<sequence, 6 digits or more>-<purpose, "/" → "-", " " → "_">.log"
    static QString fileName(const QDateTime& started, quint64 sequence, const QString& purpose);
    static QString fileText(const QString& purpose, const QString& script, const QDateTime& started, double duration,
                            double budget, const Outcome& outcome);
    // Deletes the oldest ".log" files beyond the 50 newest (by name); touches nothing else.
    static void prune(const QString& directory);

private:
    void write(const QString& purpose, const QString& script, const QDateTime& started, double duration, double budget,
               const Outcome& outcome);

    QString m_directory;
    quint64 m_sequence = 0; // only on the queue
    // Last, so that it is destroyed first: queued entries are written while the rest lives.
    std::unique_ptr<SerialQueue> m_queue;
};

} // namespace quorvane
