#pragma once

#include "mail/MailBridgeError.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <memory>

namespace quorvane {

class ScriptRunner;

// A program as a script family builds it: the program text (without a timeout block; the
// runner adds it) and the structured request the mail host carries out for it.
struct MailScript {
    QString source;
    QString family;
    nlohmann::json params = nlohmann::json::object();
};

// The only road to the mail program. Every script runs on one serial queue, within its
// budget, and leaves exactly one flight-log entry.
namespace MailBridge {

// Framing of multi-value answers: fields of a record are joined with `separator`, every
// record ends with `recordSep`.
inline const QString separator = QStringLiteral("<<<|FIELD|>>>");
inline const QString recordSep = QStringLiteral("<<<|RECORD|>>>");
inline const QString mailBundleIdentifier = QStringLiteral("com.apple.mail");
inline const QString untagged = QStringLiteral("untagged");

// The words a program answers instead of acting on a guess. Only the success word counts
// as success; anything else, an empty or unexpected answer included, is a failure.
namespace StatusWord {
inline const QString ok = QStringLiteral("ok");
inline const QString changed = QStringLiteral("changed");
inline const QString missing = QStringLiteral("missing");
inline const QString failed = QStringLiteral("failed");
inline const QString closed = QStringLiteral("closed");
inline const QString leftOpen = QStringLiteral("left_open");
inline const QString mismatch = QStringLiteral("mismatch");
inline const QString noSelection = QStringLiteral("no_selection");
inline const QString notFound = QStringLiteral("not_found");
inline const QString unverified = QStringLiteral("unverified");
inline const QString identityMismatch = QStringLiteral("identity_mismatch");
inline const QString archiveUnavailable = QStringLiteral("archive_unavailable");
inline const QString archiveAmbiguous = QStringLiteral("archive_ambiguous");
inline const QString homeUnavailable = QStringLiteral("home_unavailable");
inline const QString junkUnavailable = QStringLiteral("junk_unavailable");
inline const QString trashUnavailable = QStringLiteral("trash_unavailable");
inline const QString movedPartial = QStringLiteral("moved_partial");
inline const QString movedUnconfirmed = QStringLiteral("moved_unconfirmed");
inline const QString stateChanged = QStringLiteral("state_changed");
inline const QString originalMailboxUnavailable = QStringLiteral("original_mailbox_unavailable");
inline const QString absent = QStringLiteral("absent");
inline const QString present = QStringLiteral("present");
inline const QString unknown = QStringLiteral("unknown");
} // namespace StatusWord

// Whole answers that say a scan could not start or its scope moved.
namespace Sentinel {
inline const QString noViewer = QStringLiteral("__QUORVANE_NO_VIEWER__");
inline const QString noSelectedMailbox = QStringLiteral("__QUORVANE_NO_SELECTED_MAILBOX__");
inline const QString unsupportedSelectedMailbox = QStringLiteral("__QUORVANE_UNSUPPORTED_SELECTED_MAILBOX__");
inline const QString scopeChanged = QStringLiteral("__QUORVANE_SCOPE_CHANGED__");
inline const QString sentScopeChanged = QStringLiteral("__QUORVANE_SENT_SCOPE_CHANGED__");
} // namespace Sentinel

// Runs the script and waits for its answer: at most `timeout` + 2 s after it was queued.
// Blocks the calling thread, so never call it on the main thread. Throws MailBridgeError
// (scriptError, mailTimeout).
QString runScript(const MailScript& script, double timeout, const QString& purpose = untagged,
                  bool captureResult = false);

// The same without blocking a thread; with requiresMailRunning, a mail program that is not
// running when the script's turn comes fails it with mailNotRunning. Cancelling the waiter
// does not stop the script. Throws MailBridgeError (scriptError, mailTimeout, mailNotRunning).
QCoro::Task<QString> runScriptAsync(MailScript script, double timeout, bool requiresMailRunning,
                                    QString purpose = untagged, bool captureResult = false);

struct SplitSource {
    QString body;
    QString handlers;
    bool operator==(const SplitSource&) const = default;
};

// Separates handler definitions ("on name(...)" ... "end name") from the program's body.
SplitSource splitTrailingHandlers(const QString& source);
// "with timeout of N seconds" around the body (N: the budget rounded up), handlers after it.
QString timedScriptSource(const QString& source, double timeout);

// Starts the mail program unless it runs; true when this call started it. Blocks (up to
// `timeout` seconds of waiting for it to appear): worker threads only. Throws scriptError
// with the localized "not installed", "launch failed" or "launch timeout" text.
bool ensureMailRunning(double timeout);
// Whether the mail program runs now. Waits for the bus: worker threads only.
bool isMailRunning();
// The same without blocking, for coroutines on the main thread.
QCoro::Task<bool> isMailRunningAsync();

// An AppleScript expression that evaluates to `text` (lines joined with linefeed).
QString applescriptStringExpression(const QString& text);
// An AppleScript list literal of the texts.
QString applescriptStringList(const QStringList& items);

// The records of a framed answer that have exactly `fieldCount` fields; others are skipped.
QList<QStringList> splitRecords(const QString& answer, qsizetype fieldCount);

// The runner behind these operations, created on first use over the mail host. Start-up
// and tests may install another; returns the one it replaces (nullptr restores the default
// on next use).
std::shared_ptr<ScriptRunner> runner();
std::shared_ptr<ScriptRunner> setRunner(std::shared_ptr<ScriptRunner> runner);

} // namespace MailBridge

} // namespace quorvane
