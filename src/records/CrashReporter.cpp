/*
 * Leaves a trace of the process's death in one log file, reached by two routes. A fatal signal
 * runs a handler that only touches globals filled in beforehand, while an uncaught exception goes
 * through the terminate hook to the installed reporter, which formats a dump with the recent
 * events and adds it to the log. install() ties them together and its order matters: sweep, choose
 * the name, open the descriptor and render the texts, publish the reporter, then set the hook and
 * the handlers. After an exception dump the runtime's abort normally raises SIGABRT, so the signal
 * text follows the dump.
 */
#include "records/CrashReporter.h"

#include "foundation/AtomicFile.h"
#include "foundation/Clock.h"
#include "foundation/Log.h"
#include "foundation/MainThread.h"
#include "foundation/Paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimeZone>

#include <cxxabi.h>
#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <limits>

namespace quorvane {

namespace {

// Everything the signal path reads. Written by install() before any handler exists, never
// changed afterwards, so the handler reads it without a lock.
int crashLogFD = -1;
size_t crashSignalPayloadLength = 0;
// A text stays null when its allocation failed; the handler then skips the write but still ends
// the process.
const char* crashSIGSEGVPayload = nullptr;
const char* crashSIGABRTPayload = nullptr;
const char* crashSIGBUSPayload = nullptr;
const char* crashSIGILLPayload = nullptr;
const char* crashSIGFPEPayload = nullptr;

constexpr int fatalSignals[] = {SIGSEGV, SIGABRT, SIGBUS, SIGILL, SIGFPE};

// Every text is "Quorvane crash dump\nsignal=" + two digits + "\n", so one length serves all.
static_assert(SIGSEGV < 100 && SIGABRT < 100 && SIGBUS < 100 && SIGILL < 100 && SIGFPE < 100);

// One reporter per process installs; the terminate hook reports through it.
std::atomic<bool> processHandlersTaken{false};
// The destructor of the reporter it points to sets it back to null, and the hook then goes on
// without a dump.
std::atomic<CrashReporter*> installedReporter{nullptr};
std::terminate_handler previousTerminate = nullptr;

// Runs on whatever thread received the signal, possibly while any lock is held: only the
// ready-made globals and async-signal-safe calls.
extern "C" void quorvaneSignalHandler(int signal)
{
    const char* text = nullptr;
    switch (signal) {
    case SIGILL: text = crashSIGILLPayload; break;
    case SIGABRT: text = crashSIGABRTPayload; break;
    case SIGFPE: text = crashSIGFPEPayload; break;
    case SIGBUS: text = crashSIGBUSPayload; break;
    case SIGSEGV: text = crashSIGSEGVPayload; break;
    default: break;
    }
    if (crashLogFD >= 0 && crashSignalPayloadLength > 0 && text) {
        if (::write(crashLogFD, text, crashSignalPayloadLength) < 0) {
            // Nothing more can be done from here.
        }
        ::fsync(crashLogFD);
    }
    // A signal is blocked while its own handler runs, so without this raise() would leave it
    // pending and execution would fall through to _exit().
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    // SA_RESETHAND has put the default action back: this ends the process by the signal.
    raise(signal);
    // Reached only if raise() did not end the process. The status follows the shell's convention:
    // signal 11 gives 139.
    _exit(128 + signal);
}

// The copy has no terminating zero, so it may only be read together with crashSignalPayloadLength.
const char* preRendered(int signal)
{
    const QByteArray bytes = CrashSignalPayload::text(signal).toUtf8();
    // Never freed: the handler may need it until the process ends.
    char* copy = static_cast<char*>(std::malloc(static_cast<size_t>(bytes.size())));
    if (copy)
        std::memcpy(copy, bytes.constData(), static_cast<size_t>(bytes.size()));
    return copy;
}

void preopenSignalLog(const QString& path)
{
    // O_CREAT leaves an empty file from now on, which is why a normal quit has something to
    // delete. O_APPEND puts the signal text after a dump written through another descriptor, and
    // O_CLOEXEC keeps the descriptor out of programs started by this process.
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    crashSIGSEGVPayload = preRendered(SIGSEGV);
    crashSIGABRTPayload = preRendered(SIGABRT);
    crashSIGBUSPayload = preRendered(SIGBUS);
    crashSIGILLPayload = preRendered(SIGILL);
    crashSIGFPEPayload = preRendered(SIGFPE);
    crashSignalPayloadLength = static_cast<size_t>(CrashSignalPayload::text(SIGSEGV).toUtf8().size());
    // Never closed, because the handler needs it until the process ends.
    crashLogFD = fd;
}

// Falls back to the name as given when it cannot be demangled; free() accepts the null pointer of
// that case.
QString demangled(const char* name)
{
    int status = 0;
    char* readable = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    QString out = QString::fromUtf8(status == 0 && readable ? readable : name);
    std::free(readable);
    return out;
}

// Call it only while `error` is being handled, as in the terminate hook: the type name comes from
// the runtime's current exception, not from the argument. An exception that does not derive from
// std::exception keeps an empty reason. The stack is that of this call, cut at 128 frames.
UncaughtException describe(const std::exception_ptr& error)
{
    UncaughtException out;
    const std::type_info* type = abi::__cxa_current_exception_type();
    out.name = type ? demangled(type->name()) : QStringLiteral("unknown");
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        out.reason = QString::fromUtf8(e.what());
    } catch (...) {
    }
    void* frames[128];
    const int count = ::backtrace(frames, int(std::size(frames)));
    if (char** symbols = ::backtrace_symbols(frames, count)) {
        for (int i = 0; i < count; ++i)
            out.callStackSymbols << QString::fromLocal8Bit(symbols[i]);
        std::free(symbols);
    }
    return out;
}

// The last chance of an exception nobody caught: its dump goes to the log, then the
// runtime's own handling (which aborts) follows.
[[noreturn]] void terminateHook()
{
    // A second entry, from another thread or from a failure while reporting, skips the dump and
    // goes straight to the previous handler.
    static std::atomic<bool> entered{false};
    if (!entered.exchange(true)) {
        // terminate() also runs without an exception, for example when a joinable std::thread is
        // destroyed; nothing is dumped then.
        if (const std::exception_ptr error = std::current_exception()) {
            if (CrashReporter* reporter = installedReporter.load()) {
                // A throw while reporting must not leave the hook, since the previous handler
                // still has to run.
                try {
                    reporter->handleUncaughtException(describe(error));
                } catch (...) {
                }
            }
        }
    }
    if (previousTerminate)
        previousTerminate();
    // A terminate handler must not return, so this covers a previous handler that is null or comes
    // back.
    std::abort();
}

QString isoDateTime(const QDateTime& date)
{
    return date.toUTC().toString(Qt::ISODate);
}

} // namespace

QString CrashSignalPayload::text(int signal)
{
    // Signal 4 gives "signal=04" and signal 11 gives "signal=11", so both texts are 30 bytes long.
    return QStringLiteral("Quorvane crash dump\nsignal=%1\n").arg(signal, 2, 10, QLatin1Char('0'));
}

CrashReporter::CrashReporter(QString logDirectory, QObject* parent)
    : QObject(parent)
    , m_logDirectory(std::move(logDirectory))
{
}

CrashReporter::~CrashReporter()
{
    // The exchange succeeds only for the installed reporter; the end of another one leaves the
    // hook's pointer alone. The local copy is needed because a failed exchange overwrites it.
    CrashReporter* self = this;
    installedReporter.compare_exchange_strong(self, nullptr);
}

CrashReporter& CrashReporter::shared()
{
    // Left alive at exit: the terminate hook may still need it while statics are destroyed.
    static CrashReporter* reporter = [] {
        auto* created = new CrashReporter(Paths::logDirectory());
        // It follows the application's quit on the main thread, whoever asked first.
        moveToMainThread(*created);
        return created;
    }();
    return *reporter;
}

QString CrashReporter::isoStamp(const QDateTime& date)
{
    return date.toTimeZone(QTimeZone::utc()).toString(QStringLiteral("yyyyMMdd-HHmmss"));
}

void CrashReporter::install()
{
    if (m_installed)
        return;
    // Set even when another reporter already owns the handlers, so isInstalled() says only that
    // install() was called.
    m_installed = true;
    // The flag is not given back when the reporter is destroyed, so handlers are installed at most
    // once in a process.
    if (processHandlersTaken.exchange(true))
        return;

    // Must come before the new log is opened, which is empty too and would be swept with the
    // others.
    sweepEmptyLogs();
    QString error;
    m_currentLogURL = prepareCrashLog(&error);
    if (!m_currentLogURL)
        logLine(QStringLiteral("CrashReporter: could not prepare log directory: ") + error);
    else
        preopenSignalLog(*m_currentLogURL);

    if (QCoreApplication* app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &CrashReporter::deleteCurrentLogIfEmpty);

    // Published before the hook is set, so the hook can find the reporter from its first call.
    installedReporter.store(this);
    previousTerminate = std::set_terminate(terminateHook);

    for (int signal : fatalSignals) {
        struct sigaction action {};
        action.sa_handler = quorvaneSignalHandler;
        sigemptyset(&action.sa_mask);
        // The default action is restored on entry, so the same signal raised again ends the
        // process instead of running the handler a second time.
        action.sa_flags = SA_RESETHAND;
        sigaction(signal, &action, nullptr);
    }
}

std::optional<QString> CrashReporter::prepareCrashLog(QString* error)
{
    // Only the folder is made here; the file itself appears when preopenSignalLog() opens it, or
    // with the first dump if that failed.
    if (!Paths::ensurePrivateDirectory(m_logDirectory)) {
        *error = QStringLiteral("cannot create the folder %1").arg(m_logDirectory);
        return std::nullopt;
    }
    return QDir(m_logDirectory)
        .filePath(QStringLiteral("crash-") + isoStamp(defaultClock().now()) + QStringLiteral(".log"));
}

void CrashReporter::sweepEmptyLogs()
{
    const QFileInfoList entries = QDir(m_logDirectory).entryInfoList(QDir::Files | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        if (entry.fileName().startsWith(QLatin1String("crash-")) && entry.suffix() == QLatin1String("log")
            && entry.size() == 0)
            QFile::remove(entry.absoluteFilePath());
    }
}

void CrashReporter::deleteCurrentLogIfEmpty()
{
    if (!m_currentLogURL)
        return;
    const QFileInfo info(*m_currentLogURL);
    if (info.exists() && info.isFile() && info.size() == 0)
        QFile::remove(*m_currentLogURL);
}

void CrashReporter::logEvent(const QString& name, const QVariantMap& properties)
{
    // Built before the lock is taken, so other threads wait only for the append and the trim. A
    // value that has no text form becomes an empty string.
    LoggedEvent event{defaultClock().now(), name, {}};
    for (auto it = properties.cbegin(); it != properties.cend(); ++it)
        event.properties.insert(it.key(), it.value().toString());
    std::lock_guard lock(m_ringLock);
    m_ringBuffer.append(std::move(event));
    if (m_ringBuffer.size() > ringCapacity)
        m_ringBuffer.remove(0, m_ringBuffer.size() - ringCapacity);
}

QString CrashReporter::formatExceptionDump(const UncaughtException& exception) const
{
    QList<LoggedEvent> events;
    {
        // The list is copied under the lock and formatted after it, so logEvent() is not held up
        // by the formatting.
        std::lock_guard lock(m_ringLock);
        events = m_ringBuffer;
    }
    QStringList lines;
    lines << QStringLiteral("--- NSException ---");
    lines << QStringLiteral("timestamp: ") + isoDateTime(defaultClock().now());
    lines << QStringLiteral("name: ") + exception.name;
    lines << QStringLiteral("reason: ") + exception.reason.value_or(QString());
    lines << QStringLiteral("stack:");
    for (const QString& symbol : exception.callStackSymbols)
        lines << QStringLiteral("  ") + symbol;
    lines << QStringLiteral("--- recent events ---");
    for (const LoggedEvent& event : events) {
        QString line = isoDateTime(event.timestamp) + QLatin1Char(' ') + event.name;
        if (!event.properties.isEmpty()) {
            // Gives a line such as: 2024-01-31T09:05:00Z opened ["kind": "a", "size": "3"], with
            // the keys in sorted order. Key and value go into one arg() call, so a "%2" inside a
            // key is not taken for a place marker.
            QStringList entries;
            for (auto it = event.properties.cbegin(); it != event.properties.cend(); ++it)
                entries << QStringLiteral("\"%1\": \"%2\"").arg(it.key(), it.value());
            line += QStringLiteral(" [") + entries.join(QStringLiteral(", ")) + QLatin1Char(']');
        }
        lines << line;
    }
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

void CrashReporter::handleUncaughtException(const UncaughtException& exception)
{
    const QByteArray bytes = formatExceptionDump(exception).toUtf8();
    if (!m_currentLogURL)
        return;
    QFile file(*m_currentLogURL);
    // An existing log is appended to, not replaced: a new file under this name would leave the
    // signal handler's descriptor on the old one, and its text would be lost with it.
    if (file.exists()) {
        if (file.open(QIODevice::WriteOnly | QIODevice::Append)) {
            file.write(bytes);
            file.close();
        }
        return;
    }
    tryWriteFileAtomically(*m_currentLogURL, bytes, {.ownerOnly = true});
}

QStringList CrashReporter::localCrashLogs() const
{
    QFileInfoList logs;
    const QFileInfoList entries = QDir(m_logDirectory).entryInfoList(QDir::Files | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        if (entry.suffix() == QLatin1String("log"))
            logs << entry;
    }
    const auto dateOf = [](const QFileInfo& info) {
        const QDateTime date = info.lastModified();
        // A file without a valid date counts as the oldest.
        return date.isValid() ? date.toMSecsSinceEpoch() : std::numeric_limits<qint64>::min();
    };
    // Stable, so files with equal dates keep the order of the folder listing.
    std::stable_sort(logs.begin(), logs.end(),
                     [&](const QFileInfo& a, const QFileInfo& b) { return dateOf(a) < dateOf(b); });
    QStringList paths;
    for (const QFileInfo& info : logs)
        paths << info.absoluteFilePath();
    return paths;
}

void CrashReporter::clearCrashes()
{
    for (const QString& path : localCrashLogs())
        QFile::remove(path);
}

} // namespace quorvane
