/*
 * Turns a filed request into a running assistant and records in the shared store how far that got.
 * A queued request first leads to a question on the bus; only if no process runs the containing
 * executable is the request marked openingHost and the program started. The open button skips that
 * question and starts it directly. Answers and errors can arrive after newer requests, so late
 * ones are checked against the stored status before anything is written. The environment is held
 * by shared pointer, so pending callbacks can outlive the launcher.
 */
#include "extension/ComposeHostLauncher.h"

#include "extension/SharedDefaults.h"
#include "foundation/MainThread.h"
#include "platform/workspace/Workspace.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <dlfcn.h>

namespace quorvane {

namespace {

using Environment = ComposeHostLauncher::Environment;

// The phases in which the assistant has not yet taken the request. Working and takingLonger are
// left out, so a late launch error cannot overwrite real progress.
bool waitingForLaunch(ComposeActionPhase phase)
{
    return phase == ComposeActionPhase::openingHost || phase == ComposeActionPhase::queued
           || phase == ComposeActionPhase::hostUnavailable;
}

ApplicationLocation locationOf(const QString& executable, bool activate)
{
    ApplicationLocation location{executable, {}};
    if (!activate)
        location.arguments << ComposeHostLauncher::backgroundOption;
    return location;
}

// A launch error reaches the main thread and is recorded only while the same request still
// waits for the assistant; one the assistant already took, or a newer request, is left.
void launchFailed(const std::shared_ptr<const Environment>& environment, const ComposeActionStatusEnvelope& opening)
{
    const ComposeActionStatusEnvelope current = environment->defaults->composeActionStatus(opening.sessionID);
    // If request A was being opened and the user has since filed B, the stored identifier is B's
    // and the error for A is dropped.
    if (current.requestID != opening.requestID || !waitingForLaunch(current.phase))
        return;
    environment->defaults->recordComposeFailure(current, ComposeActionFailureCode::hostLaunchFailed);
}

ComposeActionStatusEnvelope open(const std::shared_ptr<const Environment>& environment,
                                 const ComposeActionStatusEnvelope& status, bool activate)
{
    const std::optional<QString> executable = environment->containingApplication();
    if (status.requestID.isEmpty()) {
        // Nothing to mark; the open button still brings the assistant up.
        if (activate && executable)
            environment->workspace->openApplication(locationOf(*executable, true), OpenConfiguration{true, false},
                                                    [](std::optional<QString>) {});
        return status;
    }
    // Keeps the request's identity and any earlier failure code; only the version, phase and time
    // are new.
    const ComposeActionStatusEnvelope opening{ComposeBridge::writtenVersion,
                                              status.requestID,
                                              status.sessionID,
                                              status.action,
                                              ComposeActionPhase::openingHost,
                                              environment->defaults->now(),
                                              status.failureCode};
    // Must be written before the start: written afterwards, it could overwrite a phase the new
    // assistant has already stored.
    environment->defaults->writeStatusAndSynchronize(opening);
    if (!executable)
        return environment->defaults->recordComposeFailure(opening, ComposeActionFailureCode::hostLaunchFailed);
    environment->workspace->openApplication(
        locationOf(*executable, activate), OpenConfiguration{activate, false},
        [environment, opening](std::optional<QString> error) {
            // The error is carried to the main thread together with the opening status, whose
            // request identifier tells launchFailed which launch it belongs to.
            if (error)
                postToMain([environment, opening] { launchFailed(environment, opening); });
        });
    return opening;
}

// Shared by launchContainingAppIfNeeded and its coroutine. It lives on the heap because the
// coroutine may resume after the caller has returned.
struct LaunchCheck {
    bool answered = false;
    bool returned = false;
    std::optional<ComposeActionStatusEnvelope> opened;
};

// The parameters are taken by value because the coroutine may be resumed after the caller's
// variables are gone; references would then dangle.
QCoro::Task<> launchUnlessRunning(std::shared_ptr<const Environment> environment, ComposeActionStatusEnvelope status,
                                  QString executable, std::shared_ptr<LaunchCheck> check)
{
    QCoro::Task<std::optional<qint64>> asking =
        environment->workspace->processIdentifier(ComposeHostLauncher::bundleIdentifier);
    const std::optional<qint64> pid = co_await std::move(asking);
    check->answered = true;
    // No owner of the bus name, or a process whose executable cannot be resolved, leaves this
    // empty, and the launch goes ahead.
    const std::optional<QString> running = pid ? environment->executableOfProcess(*pid) : std::nullopt;
    // The bus name is claimed only by an assistant; one running from another copy does
    // not count, and the filing's wake-up alone reaches one running from this copy.
    if (running && *running == executable)
        co_return;
    if (check->returned) {
        // The answer came later: the assistant may have taken the request meanwhile.
        const ComposeActionStatusEnvelope current = environment->defaults->composeActionStatus(status.sessionID);
        if (current.requestID != status.requestID || !waitingForLaunch(current.phase))
            co_return;
    }
    // When the caller has already returned, this result goes unread; the sidebar sees the status
    // that open() stored.
    check->opened = open(environment, status, false);
}

} // namespace

ComposeHostLauncher::ComposeHostLauncher(Environment environment)
    : m_environment(std::make_shared<const Environment>(std::move(environment)))
{
}

QString ComposeHostLauncher::ownFile()
{
    // dladdr maps the address of a function in this module to the file it was loaded from, and
    // returns 0 when it finds none. The empty result is turned down by containingApplication.
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&ComposeHostLauncher::ownFile), &info) == 0 || !info.dli_fname)
        return {};
    return QFile::decodeName(info.dli_fname);
}

std::optional<QString> ComposeHostLauncher::containingApplication(const QString& pluginFile)
{
    // A relative path would be completed from the working directory, which must not decide what
    // gets started.
    if (pluginFile.isEmpty() || !QDir::isAbsolutePath(pluginFile))
        return std::nullopt;
    // For /usr/lib/quorvane-mailhost/plugins/x.so the folder is
    // /usr/lib/quorvane-mailhost/plugins; three steps up give /usr, hence /usr/bin/quorvane.
    // cleanPath works on the text alone and follows no links.
    const QString fixed =
        QDir::cleanPath(QFileInfo(pluginFile).absolutePath() + QStringLiteral("/../../../bin/quorvane"));
    const QFileInfo link(fixed);
    // Empty when the file does not exist or the link leads nowhere.
    const QString resolved = link.canonicalFilePath();
    if (resolved.isEmpty())
        return std::nullopt;
    const QFileInfo target(resolved);
    if (!target.isFile() || !target.isExecutable())
        return std::nullopt;
    // The mark is looked for beside the fixed path, not beside the link's target:
    // /usr/bin/quorvane.identity even if /usr/bin/quorvane points elsewhere.
    QFile mark(fixed + identityMarkSuffix);
    if (!mark.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Reads at most 256 bytes, so a large file is not loaded whole; trimming removes the line end
    // before the exact comparison.
    const QByteArray identity = mark.readLine(256).trimmed();
    if (QString::fromUtf8(identity) != bundleIdentifier)
        return std::nullopt;
    return resolved;
}

std::optional<QString> ComposeHostLauncher::executableOfProcess(qint64 pid)
{
    if (pid <= 0)
        return std::nullopt;
    // Both this path and the containing application's are fully resolved, so launchUnlessRunning
    // can compare them as plain strings.
    const QString resolved = QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).canonicalFilePath();
    return resolved.isEmpty() ? std::nullopt : std::optional<QString>(resolved);
}

ComposeActionStatusEnvelope ComposeHostLauncher::launchContainingAppIfNeeded(const ComposeActionStatusEnvelope& status) const
{
    // A filing that failed, or a request already further along, comes back unchanged and starts
    // nothing.
    if (status.phase != ComposeActionPhase::queued)
        return status;
    const std::optional<QString> executable = m_environment->containingApplication();
    if (!executable)
        return m_environment->defaults->recordComposeFailure(status, ComposeActionFailureCode::hostLaunchFailed);
    auto check = std::make_shared<LaunchCheck>();
    // The coroutine runs at once up to its first real wait. If the bus answers without one, opened
    // is already filled when this call returns.
    launchUnlessRunning(m_environment, status, *executable, check);
    // Set only after the call, so that the coroutine can tell a late answer, which needs a fresh
    // look at the store, from an immediate one.
    check->returned = true;
    // A bus that answered at once gives the opening status now; otherwise the next poll
    // shows what the launch wrote.
    return check->opened.value_or(status);
}

ComposeActionStatusEnvelope ComposeHostLauncher::openContainingApp(const ComposeActionStatusEnvelope& status,
                                                                   bool activate) const
{
    return open(m_environment, status, activate);
}

} // namespace quorvane
