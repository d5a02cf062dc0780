/*
 * Shows settings panes by asking the mail host over D-Bus, and gives web, mail and file links to
 * the desktop's open tool. A settings link is mapped to a pane name and sent as an asynchronous
 * call; if the reply says the host is not running, the host is started and the call is sent once
 * more when its name appears on the bus. The watchers on that path descend from one QObject,
 * m_pending, so they end with the opener whose `this` they capture. A process-wide slot holds the
 * shared opener, and a recording opener just stores what it is given.
 */
#include "platform/settingsopener/SettingsOpener.h"

#include "foundation/Log.h"
#include "foundation/MainThread.h"
#include "platform/MailHostBus.h"
#include "platform/workspace/LinuxWorkspace.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <QPointer>
#include <QProcess>
#include <QTimer>

namespace quorvane {

namespace {

std::mutex sharedLock;

// A function-local static is built on first use, so callers that run during static initialisation
// find it ready. Hold sharedLock while using the reference.
std::shared_ptr<SettingsOpener>& sharedSlot()
{
    static std::shared_ptr<SettingsOpener> slot;
    return slot;
}

} // namespace

SettingsOpener::~SettingsOpener() = default;

std::shared_ptr<SettingsOpener> SettingsOpener::shared()
{
    std::lock_guard lock(sharedLock);
    auto& slot = sharedSlot();
    // Fills the slot on first use and again after setShared(nullptr). The constructor runs under
    // sharedLock, which is not recursive, so it must not call shared().
    if (!slot)
        slot = std::make_shared<DesktopSettingsOpener>();
    return slot;
}

void SettingsOpener::setShared(std::shared_ptr<SettingsOpener> opener)
{
    std::lock_guard lock(sharedLock);
    sharedSlot() = std::move(opener);
}

std::optional<QString> SettingsOpener::mailHostPane(const QUrl& url)
{
    // QUrl lower-cases the scheme when it parses, so the link's own spelling of it does not
    // matter. The anchor below must match exactly, case included: "Privacy_Automation&x" names no
    // pane.
    if (url.scheme() != settingsScheme)
        return std::nullopt;
    // The anchor is everything after the '?'.
    const QString anchor = url.query(QUrl::FullyDecoded);
    if (anchor == QLatin1String("Privacy_Automation"))
        return QStringLiteral("automation");
    if (anchor == QLatin1String("Privacy_Accessibility"))
        return QStringLiteral("accessibility");
    return std::nullopt;
}

namespace {

const QString mailBundleIdentifier = QStringLiteral("com.apple.mail");

// How the log names a link it refuses: its scheme and anchor are enough to tell why, and a
// link's other parts are nobody's business.
QString describe(const QUrl& url)
{
    if (!url.isValid() || url.scheme().isEmpty())
        return QStringLiteral("a text that is no valid link");
    if (url.scheme() == SettingsOpener::settingsScheme)
        return QStringLiteral("the settings link for \"%1\"").arg(url.query(QUrl::FullyDecoded));
    return QStringLiteral("a link of the scheme \"%1\"").arg(url.scheme());
}

} // namespace

DesktopSettingsOpener::DesktopSettingsOpener()
    : DesktopSettingsOpener(Options{})
{
}

DesktopSettingsOpener::DesktopSettingsOpener(Options options)
    : m_options(std::move(options))
    , m_pending(std::make_unique<QObject>())
{
    // The default workspace uses the opener's own bus, so the host is looked for where the calls
    // are sent. From here on m_options.workspace is set, and startMailHostThenShow() uses it
    // unchecked.
    if (!m_options.workspace) {
        LinuxWorkspace::Options workspace;
        workspace.bus = m_options.bus;
        m_options.workspace = std::make_shared<LinuxWorkspace>(workspace);
    }
    if (!m_options.openTool) {
        m_options.openTool = [](const QString& link) {
            // The link travels as a single argument with no shell in between, so characters such
            // as '&' need no quoting.
            return QProcess::startDetached(QStringLiteral("xdg-open"), {link});
        };
    }
}

DesktopSettingsOpener::~DesktopSettingsOpener() = default;

bool DesktopSettingsOpener::awaitingMailHost() const
{
    // Each awaited reply and each awaited start is a direct child of m_pending. deleteLater()
    // removes a child only when the event loop runs again, so this can stay true briefly after the
    // last answer.
    return !m_pending->children().isEmpty();
}

bool DesktopSettingsOpener::desktopOpens(const QUrl& url)
{
    static const QStringList schemes = {QStringLiteral("https"), QStringLiteral("http"), QStringLiteral("mailto"),
                                        QStringLiteral("file")};
    // A text without a scheme, such as a bare path, is refused too.
    return url.isValid() && schemes.contains(url.scheme());
}

std::optional<QString> DesktopSettingsOpener::paneOrRefuse(const QUrl& url)
{
    std::optional<QString> pane = mailHostPane(url);
    if (!pane)
        logLine(QStringLiteral("not opened: %1 names no settings pane on this desktop").arg(describe(url)));
    return pane;
}

bool DesktopSettingsOpener::handToOpenTool(const QUrl& url, const QString& text)
{
    if (!desktopOpens(url)) {
        logLine(QStringLiteral("not opened: no program on this desktop opens %1").arg(describe(url)));
        return false;
    }
    return m_options.openTool(text);
}

QCoro::Task<bool> DesktopSettingsOpener::open(QUrl url)
{
    // Nothing is awaited here, so the result does not wait for the mail host's reply.
    co_return openLink(url);
}

bool DesktopSettingsOpener::openLink(const QUrl& url)
{
    if (url.isValid() && url.scheme() == settingsScheme) {
        const std::optional<QString> pane = paneOrRefuse(url);
        if (!pane)
            return false;
        showMailHostPane(*pane, /*startWhenNotRunning=*/true);
        return true;
    }
    // The tool gets the encoded form, with a space as %20, while startOpenTool() passes its text
    // on unchanged.
    return handToOpenTool(url, url.toString(QUrl::FullyEncoded));
}

void DesktopSettingsOpener::startOpenTool(const QString& text)
{
    // A settings link reaches its pane here too: the open tool knows none of them.
    const QUrl url(text, QUrl::StrictMode);
    // Text that strict parsing rejects gives an invalid URL, skips this branch and is refused by
    // desktopOpens().
    if (url.isValid() && url.scheme() == settingsScheme) {
        if (const std::optional<QString> pane = paneOrRefuse(url))
            showMailHostPane(*pane, /*startWhenNotRunning=*/true);
        // Returns for an unknown pane as well, so that no settings link falls through to the open
        // tool.
        return;
    }
    handToOpenTool(url, text);
}

void DesktopSettingsOpener::showMailHostPane(const QString& pane, bool startWhenNotRunning)
{
    QDBusMessage call = QDBusMessage::createMethodCall(mailhostbus::service, mailhostbus::controlPath,
                                                       mailhostbus::controlInterface, QStringLiteral("ShowSettings"));
    call << pane;
    // With auto-start off, a missing host comes back as an error the handler below can recognise,
    // and starting it stays with startMailHostThenShow().
    call.setAutoStartService(false);
    auto* answer = new QDBusPendingCallWatcher(
        m_options.bus.asyncCall(call, int(mailhostbus::quickAnswer.count())), m_pending.get());
    QObject::connect(answer, &QDBusPendingCallWatcher::finished, m_pending.get(),
                     [this, answer, pane, startWhenNotRunning] {
                         // Deletion waits for the event loop, so the reply can still be read
                         // below.
                         answer->deleteLater();
                         const QDBusMessage reply = answer->reply();
                         if (reply.type() == QDBusMessage::ReplyMessage)
                             return;
                         // The flag allows one start per request: the call made after a start
                         // passes false, so a host that is gone again is logged instead of started
                         // in a loop.
                         if (startWhenNotRunning && mailhostbus::isNotRunningError(reply.errorName())) {
                             startMailHostThenShow(pane);
                             return;
                         }
                         logLine(QStringLiteral("the mail host's %1 settings did not open: %2")
                                     .arg(pane, reply.errorMessage()));
                     });
}

void DesktopSettingsOpener::startMailHostThenShow(const QString& pane)
{
    const std::optional<ApplicationLocation> location = m_options.workspace->applicationLocation(mailBundleIdentifier);
    if (!location) {
        logLine(QStringLiteral("the mail host's %1 settings did not open: the mail host is not running and "
                               "cannot be found to start it")
                    .arg(pane));
        return;
    }
    // Watched before it starts, so that a quick start is not missed.
    auto* arrival = new QDBusServiceWatcher(mailhostbus::service, m_options.bus,
                                            QDBusServiceWatcher::WatchForRegistration, m_pending.get());
    // As a child of the watcher, the timer goes with it, whichever of the two fires first.
    auto* deadline = new QTimer(arrival);
    deadline->setSingleShot(true);
    QObject::connect(arrival, &QDBusServiceWatcher::serviceRegistered, arrival, [this, arrival, pane] {
        arrival->deleteLater();
        // The new call adds its own child to m_pending before the old watcher is gone, so
        // awaitingMailHost() stays true across the handover.
        showMailHostPane(pane, /*startWhenNotRunning=*/false);
    });
    QObject::connect(deadline, &QTimer::timeout, arrival, [arrival, pane] {
        arrival->deleteLater();
        logLine(QStringLiteral("the mail host's %1 settings did not open: the mail host did not start in time").arg(pane));
    });
    deadline->start(m_options.mailHostStartBudget);

    // The launch result may come after the watcher has gone, through arrival, timeout or the
    // opener's end; the QPointer is then null and the late error is dropped.
    const QPointer<QDBusServiceWatcher> waiting(arrival);
    m_options.workspace->openApplication(*location, OpenConfiguration{/*activates=*/true},
                                         [waiting, pane](std::optional<QString> error) {
                                             // A successful launch does not yet mean the host is
                                             // on the bus; the watcher or the deadline settles
                                             // that.
                                             if (!error)
                                                 return;
                                             // The watcher lives on the main thread, so testing
                                             // and deleting it there leaves no gap in which it
                                             // could vanish.
                                             postToMain([waiting, pane, error] {
                                                 if (!waiting)
                                                     return;
                                                 waiting->deleteLater();
                                                 logLine(QStringLiteral("the mail host's %1 settings did not open: %2")
                                                             .arg(pane, *error));
                                             });
                                         });
}

QCoro::Task<bool> RecordingSettingsOpener::open(QUrl url)
{
    std::lock_guard lock(m_mutex);
    m_opened.append(url);
    // The link is recorded before it is judged, so refused ones are listed too. The function runs
    // with m_mutex held and must not call back into this object.
    co_return m_accept && m_accept(url);
}

void RecordingSettingsOpener::startOpenTool(const QString& text)
{
    std::lock_guard lock(m_mutex);
    m_toolTexts.append(text);
}

void RecordingSettingsOpener::setAccept(std::function<bool(const QUrl&)> accept)
{
    std::lock_guard lock(m_mutex);
    m_accept = std::move(accept);
}

QList<QUrl> RecordingSettingsOpener::opened() const
{
    std::lock_guard lock(m_mutex);
    // Returns a copy taken under the lock, so later calls do not change the caller's list.
    return m_opened;
}

QStringList RecordingSettingsOpener::toolTexts() const
{
    std::lock_guard lock(m_mutex);
    return m_toolTexts;
}

} // namespace quorvane
