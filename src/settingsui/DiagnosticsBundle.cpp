/*
 * Assembles the diagnostics text in three stages: a head gathered on a pool thread, the mail probe
 * awaited as its own task, and a tail gathered on the pool again. Function sources called on the
 * pool go through ask(), so one that is missing or throws costs its own value and not the report.
 * The stages run one after the other and append to a single list, whose order is the order of the
 * printed text. DiagnosticsSources::system() supplies the application's real sources: some values
 * are fixed when it runs, the others are functions called only during build().
 */
#include "settingsui/DiagnosticsBundle.h"

#include "mail/MailBridge.h"
#include "mail/MailBridgeStats.h"
#include "mail/MailDiagnostics.h"
#include "mail/MailVersion.h"
#include "platform/axtrust/AxTrust.h"
#include "foundation/PoolTask.h"
#include "providers/RemoteConfig.h"
#include "records/CrashReporter.h"
#include "settings/AppSettings.h"
#include "shell/InstallAudit.h"
#include "shell/Permissions.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSysInfo>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <dirent.h>
#include <sys/stat.h>
#include <memory>

namespace quorvane {

namespace {

const QString failedProbe = QStringLiteral("(failed to run)");
const QString none = QStringLiteral("  (none)");

QString label(const char* text, qsizetype width)
{
    // Pads but never cuts: "App:" at width 15 gets 11 spaces, and "Mail Automation:" with its 16
    // characters needs at least 17 to keep one space before the value.
    return QString::fromLatin1(text).leftJustified(width, QLatin1Char(' '));
}

QString grant(bool granted)
{
    return granted ? QStringLiteral("granted") : QStringLiteral("NOT granted");
}

// A source that throws says nothing: the report shows the fallback in its place.
template <typename T, typename Fn>
T ask(const Fn& source, T fallback)
{
    // Only callables that convert to bool can be tested for being empty. A std::function does; a
    // lambda with captures does not, and skips this check at compile time.
    if constexpr (requires { static_cast<bool>(source); }) {
        if (!source)
            return fallback;
    }
    try {
        return source();
    } catch (...) {
        return fallback;
    }
}

// Lines 1 to 15, gathered in their order on the worker.
QStringList headLines(const DiagnosticsSources& s)
{
    const QDateTime now = ask<QDateTime>(s.now, QDateTime::currentDateTimeUtc());
    QStringList lines{QStringLiteral("=== Quorvane diagnostics ==="),
                      QStringLiteral("Generated: ") + DiagnosticsBundle::iso(now), QString()};
    lines << label("App:", 15) + QStringLiteral("Quorvane ") + s.bundle.shortVersion.value_or(QStringLiteral("?"))
                 + QStringLiteral(" (") + s.bundle.build.value_or(QStringLiteral("?")) + QLatin1Char(')');
    lines << label("Executable:", 15) + s.executablePath;
    lines << label("System:", 15) + s.systemName;
    const std::optional<QString> mailVersion = ask<std::optional<QString>>(s.mailVersion, std::nullopt);
    lines << label("Mail program:", 15) + mailVersion.value_or(QStringLiteral("not detected"));
    lines << QString();
    // A query that is absent or throws falls back to false, so the report cannot tell it from a
    // refused permission.
    lines << label("Mail Automation:", 17) + grant(ask<bool>(s.mailAutomation, false));
    lines << label("Accessibility:", 17) + grant(ask<bool>(s.accessibility, false));
    lines << QString();
    // One call yields both values, so the provider and its model belong together. On failure both
    // are empty and the line is still printed.
    const auto [provider, model] = ask<std::pair<QString, QString>>(s.activeModel, {});
    lines << label("Active provider:", 17) + provider + QStringLiteral(" \u2014 model: ") + model;
    // The source takes arguments, so it is wrapped in a lambda for ask(). That lambda is never
    // empty, hence the separate test of brokenReason first.
    const std::optional<QString> broken =
        s.brokenReason
            ? ask<std::optional<QString>>([&s, &provider = provider, &model = model] { return s.brokenReason(provider, model); },
                                          std::nullopt)
                       : std::nullopt;
    if (broken)
        lines << QStringLiteral("  \u26A0 Currently flagged broken in remote config: ") + *broken;
    lines << QString();
    const QStringList duplicates = ask<QStringList>(s.duplicates, {});
    // The heading, the paths and the closing blank line appear together or not at all.
    if (!duplicates.isEmpty()) {
        lines << QStringLiteral("\u26A0 Duplicate installations detected:");
        for (const QString& path : duplicates)
            lines << QStringLiteral("  \u2022 ") + path;
        lines << QString();
    }
    return lines;
}

// Lines 18 to 28, after the probe's answer.
QStringList tailLines(const DiagnosticsSources& s, const QList<RequestLogEntry>& requests)
{
    QStringList lines{QString(), QStringLiteral("=== MailBridge counters (this session) ===")};
    lines << ask<QString>(s.counters, QString());
    lines << QString();
    lines << QStringLiteral("=== Crash dumps (%1) ===").arg(DiagnosticsBundle::displayedFolder(s.crashFolder, s.homeFolder));
    const QStringList crashes = DiagnosticsBundle::crashDumpSummary(s.crashFolder);
    if (crashes.isEmpty())
        lines << none;
    for (const QString& crash : crashes)
        lines << QStringLiteral("  ") + crash;
    lines << QString();
    // The 50 in this heading is plain text; it has to change together with requestLineLimit.
    lines << QStringLiteral("=== Recent AI requests (last 50, metadata only) ===");
    // The entries come newest first, so cutting from the front keeps the latest ones: of 80
    // entries the first 50 remain, and a shorter list is kept whole.
    const QStringList requestLines =
        DiagnosticsBundle::requestLogMetadataLines(requests.mid(0, DiagnosticsBundle::requestLineLimit));
    lines << (requestLines.isEmpty() ? QStringList{none} : requestLines);
    lines << QString();
    lines << QStringLiteral("=== End ===");
    return lines;
}

} // namespace

namespace DiagnosticsBundle {

QString iso(const QDateTime& date)
{
    // Converted to UTC first so that the text ends in "Z": 10:05:07 at an offset of +01:00 is
    // written as 09:05:07Z.
    return date.toUTC().toString(Qt::ISODate);
}

QStringList crashDumpSummary(const QString& crashFolder)
{
    if (crashFolder.isEmpty())
        return {};
    struct Dump {
        std::string name;
        qint64 size;
    };
    std::vector<Dump> dumps;
    // Sizes are read relative to the open folder, so no lookup walks the whole path again.
    DIR* folder = ::opendir(QFile::encodeName(crashFolder).constData());
    // A missing or unreadable folder looks the same as one without dumps; the report prints
    // "(none)" for both.
    if (!folder)
        return {};
    // The descriptor belongs to the open folder stream and is closed with it by closedir(), so it
    // must not be closed separately.
    const int descriptor = ::dirfd(folder);
    while (const dirent* entry = ::readdir(folder)) {
        // "crash-*" never names a hidden entry.
        if (std::strncmp(entry->d_name, "crash-", 6) != 0)
            continue;
        // A cheap filter before the file is examined. Links may lead to a regular file, and some
        // file systems report no type at all, so both go on to the real check.
        if (entry->d_type != DT_REG && entry->d_type != DT_LNK && entry->d_type != DT_UNKNOWN)
            continue;
        struct stat info {};
        // With flags of 0 links are followed, so the type and size are those of the target. A
        // dangling link or a file deleted meanwhile fails here and is skipped below.
        const bool known = ::fstatat(descriptor, entry->d_name, &info, 0) == 0;
        if (known && !S_ISREG(info.st_mode))
            continue; // a folder or a link to one
        // The running instance opens its crash file up front (the signal handler may not
        // open one), so an empty file means no crash and a support reader must not see one.
        if (!known || info.st_size == 0)
            continue;
        // The name is copied into the string, because the next readdir() may overwrite the entry.
        dumps.push_back({entry->d_name, qint64(info.st_size)});
    }
    ::closedir(folder);
    // By name, byte by byte (code point order for UTF-8 names): the reporter names its files
    // after their time, so this is oldest first.
    std::stable_sort(dumps.begin(), dumps.end(), [](const Dump& a, const Dump& b) { return a.name < b.name; });
    QStringList lines;
    lines.reserve(qsizetype(dumps.size()));
    for (const Dump& dump : dumps)
        lines << QFile::decodeName(dump.name.c_str()) + QStringLiteral(" (") + QString::number(dump.size)
                     + QStringLiteral(" bytes)");
    return lines;
}

QStringList requestLogMetadataLines(const QList<RequestLogEntry>& entries)
{
    QStringList lines;
    lines.reserve(entries.size());
    // The three strings fill %1 to %3 in one call, then the counts take %4 and %5: 120 and 30
    // tokens end the line with "in=120t out=30t".
    for (const RequestLogEntry& entry : entries)
        lines << QStringLiteral("\u2022 %1 [%2] %3 in=%4t out=%5t")
                     .arg(iso(entry.date), entry.provider, entry.action)
                     .arg(entry.inputTokens)
                     .arg(entry.outputTokens);
    return lines;
}

QString displayedFolder(const QString& folder, const QString& homeFolder)
{
    // Both paths are cleaned before comparing, so a trailing slash does not matter: with home
    // "/home/u/", the folder "/home/u/logs" becomes "~/logs".
    const QString clean = QDir::cleanPath(folder);
    const QString home = QDir::cleanPath(homeFolder);
    if (!home.isEmpty() && home != QLatin1String("/")) {
        if (clean == home)
            return QStringLiteral("~");
        if (clean.startsWith(home + QLatin1Char('/')))
            return QStringLiteral("~") + clean.mid(home.size());
    }
    return clean;
}

QCoro::Task<QString> build(DiagnosticsSources sources)
{
    // The pool lambdas hold shared ownership, so the sources outlive whichever side finishes last;
    // const because both threads read them.
    const auto shared = std::make_shared<const DiagnosticsSources>(std::move(sources));
    QCoro::Task<QStringList> gatheringHead = runInPool([shared] { return headLines(*shared); });
    QStringList lines = co_await std::move(gatheringHead);

    lines << QStringLiteral("=== MailBridge probe ===");
    // Stays in place when there is no probe. The try block below covers both starting the probe
    // and awaiting it.
    QString answer = failedProbe;
    if (shared->probe) {
        try {
            QCoro::Task<QString> probing = shared->probe();
            answer = co_await std::move(probing);
        } catch (...) {
            answer = failedProbe;
        }
    }
    lines << answer;

    // Fetched here and not in tailLines(), which runs on the pool; the worker gets its own copy of
    // the list.
    const QList<RequestLogEntry> requests = shared->requests ? shared->requests() : QList<RequestLogEntry>{};
    QCoro::Task<QStringList> gatheringTail = runInPool([shared, requests] { return tailLines(*shared, requests); });
    lines << co_await std::move(gatheringTail);
    // Newlines go between the entries only, so the report ends without one.
    co_return lines.join(QLatin1Char('\n'));
}

} // namespace DiagnosticsBundle

DiagnosticsSources DiagnosticsSources::system(AppSettings& settings)
{
    DiagnosticsSources s;
    s.now = [] { return QDateTime::currentDateTimeUtc(); };
    // This and the other plain values are read now, on the caller's thread; the lambdas run later.
    s.bundle = BundleInfo::main();
    s.executablePath = QCoreApplication::applicationFilePath();
    s.systemName = QSysInfo::prettyProductName();
    s.mailVersion = [] { return MailVersion::cached(); };
    s.mailAutomation = [] { return Permissions::ensureMailAutomation(false); };
    s.accessibility = [] {
        const std::shared_ptr<AxTrust> trust = AxTrust::shared();
        return trust->trusted(false);
    };
    // The shared settings live for the whole process and are read under their own lock.
    AppSettings* readable = &settings;
    s.activeModel = [readable] {
        const AIProviderKind kind = readable->activeProvider();
        return std::pair{rawValue(kind), readable->model(kind)};
    };
    // The instance is obtained here, so the lambda that runs on the worker only uses the pointer.
    RemoteConfig* remote = &RemoteConfig::shared();
    s.brokenReason = [remote](const QString& provider, const QString& model) -> std::optional<QString> {
        // activeModel handed the provider over as text, so it is turned back into a kind. Text
        // that names no kind yields no reason.
        const std::optional<AIProviderKind> kind = aiProviderKindFromRawValue(provider);
        if (!kind)
            return std::nullopt;
        const std::optional<BrokenProviderRule> rule = remote->isBroken(*kind, model);
        return rule ? std::optional<QString>(rule->reason) : std::nullopt;
    };
    s.duplicates = [] {
        QStringList paths;
        for (const QUrl& url : InstallAudit::duplicateInstallations())
            paths << url.toLocalFile();
        return paths;
    };
    s.probe = []() -> QCoro::Task<QString> {
        // A local of the coroutine, so the script stays alive until the awaited run has finished.
        const MailScript script = mailDiagnosticsScript();
        QCoro::Task<QString> running = MailBridge::runScriptAsync(script, DiagnosticsBundle::probeBudgetSeconds,
                                                                  /*requiresMailRunning=*/false, MailBridge::untagged,
                                                                  /*captureResult=*/false);
        co_return co_await std::move(running);
    };
    s.counters = [] { return MailBridgeStats::shared().diagnosticsText(); };
    s.crashFolder = CrashReporter::shared().logDirectory();
    s.homeFolder = QDir::homePath();
    s.requests = [] { return RequestLog::shared().entries(); };
    return s;
}

} // namespace quorvane
