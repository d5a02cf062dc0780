#pragma once

// The diagnostics report: plain text about the application, its permissions, its road to the
// mail program, its recent crashes and its recent model requests, for the user to paste into
// a support request. It carries no message content, prompt, answer, key or window title: the
// mail program's windows are described by counts and title lengths (the probe's own rule),
// requests by their metadata.
//
// The report is built from injected sources, so that a test can drive every value. The local
// values are read on a worker thread and the probe through the script runner's asynchronous
// form, so the main thread only waits for answers. Nothing of the report is cached, written
// or sent anywhere.

#include "foundation/BundleInfo.h"
#include "records/RequestLog.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace quorvane {

class AppSettings;

struct DiagnosticsSources {
    // Every function except `probe` and `requests` is called on a worker thread and must not
    // reach objects of the main thread.
    std::function<QDateTime()> now;
    BundleInfo bundle;
    QString executablePath;
    QString systemName;
    std::function<std::optional<QString>()> mailVersion;
    // Queries without prompting; each may wait for the mail program.
    std::function<bool()> mailAutomation;
    std::function<bool()> accessibility;
    // The active provider's raw value and its model.
    std::function<std::pair<QString, QString>()> activeModel;
    // The reason of the remote rule that marks the provider and model broken, if one does.
    std::function<std::optional<QString>(const QString& provider, const QString& model)> brokenReason;
    // Paths of the other installed copies, in order.
    std::function<QStringList()> duplicates;
    // The mail probe's answer; throws when it could not run. Awaited on the calling thread.
    std::function<QCoro::Task<QString>()> probe;
    std::function<QString()> counters;
    // Where the crash reporter writes, and the home folder it is shown under as "~".
    QString crashFolder;
    QString homeFolder;
    // The request log's entries, newest first. Called on the calling thread, where the log lives.
    std::function<QList<RequestLogEntry>()> requests;

    // The running application's sources over `settings` (read from the worker: its getters
    // are thread-safe). Main thread.
    static DiagnosticsSources system(AppSettings& settings);
};

namespace DiagnosticsBundle {

inline constexpr double probeBudgetSeconds = 30;
inline constexpr qsizetype requestLineLimit = 50;

// Builds the report. Never fails: what cannot be had is replaced by a fixed text.
QCoro::Task<QString> build(DiagnosticsSources sources);

// "2026-12-17T09:05:07Z".
QString iso(const QDateTime& date);
// "crash-*" files of the folder (no hidden ones, none empty), by name: "name (N bytes)".
// Empty when the folder cannot be listed.
QStringList crashDumpSummary(const QString& crashFolder);
// "• <date> [provider] action in=Nt out=Nt", one per entry, in order.
QStringList requestLogMetadataLines(const QList<RequestLogEntry>& entries);
// The folder as the report names it: the home folder written "~".
QString displayedFolder(const QString& folder, const QString& homeFolder);

} // namespace DiagnosticsBundle

} // namespace quorvane
