#pragma once

// A local trace of how the application died. At start-up install() creates this launch's
// log (crash-<yyyyMMdd-HHmmss>.log, owner-only, in the log folder) and prepares everything
// the fatal-signal handler needs, so that the handler only writes ready-made bytes with
// async-signal-safe calls and lets the signal take its default course. An uncaught C++
// exception is written to the same file as a readable dump. A log still empty at a normal
// quit is deleted, and empty logs of earlier launches are swept at the next start, so the
// folder keeps only logs of launches that really crashed. Nothing is sent anywhere.

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <mutex>
#include <optional>

namespace quorvane {

// The bytes a fatal signal leaves: "Quorvane crash dump\nsignal=NN\n", the number in decimal
// with at least two digits.
struct CrashSignalPayload {
    CrashSignalPayload() = delete;
    static QString text(int signal);
};

// What the dump of an uncaught exception shows.
struct UncaughtException {
    QString name;
    std::optional<QString> reason;
    QStringList callStackSymbols;
};

class CrashReporter : public QObject {
    Q_OBJECT

public:
    static constexpr qsizetype ringCapacity = 200;

    // A reporter over `logDirectory` (created by install()). The application uses shared().
    explicit CrashReporter(QString logDirectory, QObject* parent = nullptr);
    ~CrashReporter() override;

    // The reporter of the process, over the log folder; it lives until the process ends.
    static CrashReporter& shared();

    // Once at start-up, on the main thread; later calls do nothing, and so does a call on a
    // second reporter of the same process (signal handlers are process-wide). Sweeps empty
    // logs, prepares this launch's log, deletes it at quit when still empty, and installs
    // the terminate hook and the handlers of SIGSEGV, SIGABRT, SIGBUS, SIGILL and SIGFPE.
    // Never fails: when the log cannot be prepared, one line is logged and the handlers are
    // installed anyway, so a fatal signal still ends the process by that signal.
    void install();

    // Adds an event to the ring shown at the end of an exception dump (any thread; the
    // last 200 are kept). Property values are kept as text.
    void logEvent(const QString& name, const QVariantMap& properties = {});

    // The ".log" files of the log folder, whatever their names, oldest modification first.
    QStringList localCrashLogs() const;
    // Deletes every file localCrashLogs() lists, this launch's log too.
    void clearCrashes();

    // Deletes the empty crash-*.log files of the folder; leaves every other file.
    void sweepEmptyLogs();
    // Deletes this launch's log when it exists and is empty (the normal quit).
    void deleteCurrentLogIfEmpty();

    // Writes the dump to this launch's log (appended; the file is made again when it was
    // removed). Does not end the process.
    void handleUncaughtException(const UncaughtException& exception);
    QString formatExceptionDump(const UncaughtException& exception) const;

    QString logDirectory() const { return m_logDirectory; }
    std::optional<QString> currentLogURL() const { return m_currentLogURL; }
    bool isInstalled() const { return m_installed; }

    // "yyyyMMdd-HHmmss" in UTC.
    static QString isoStamp(const QDateTime& date);

private:
    struct LoggedEvent {
        QDateTime timestamp;
        QString name;
        QMap<QString, QString> properties;
    };

    std::optional<QString> prepareCrashLog(QString* error);

    const QString m_logDirectory;
    mutable std::mutex m_ringLock;
    QList<LoggedEvent> m_ringBuffer;
    bool m_installed = false;
    std::optional<QString> m_currentLogURL;
};

} // namespace quorvane
