/*
 * Builds the Inbox Reset window, keeps its frame fitted to a screen and decides what a close does
 * to the work in the model. The constructor puts a screen object over the model, feeds it the mail
 * host's bus state and permission, and then loads the QML with that object as a property. A close
 * takes two steps: shouldClose judges a snapshot of the model and may ask the user, then willClose
 * settles the model and calls back into the environment. The window can pass to another owner, so
 * the code reaches it through a guarded pointer.
 */
#include "inboxreset/InboxResetWindowController.h"

#include "foundation/Localization.h"
#include "inboxreset/InboxResetResultsPresenter.h"
#include "inboxreset/InboxResetScreen.h"
#include "inboxreset/InboxResetTexts.h"
#include "platform/MailHostBus.h"
#include "platform/announcer/AccessibleItemAnnouncer.h"
#include "shell/AlertPresenter.h"
#include "shell/PermissionWatcher.h"
#include "ui/TovrelDesign.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QGuiApplication>
#include <QPalette>
#include <QQmlEngine>
#include <QQmlIncubationController>
#include <QQuickItem>
#include <QScreen>
#include <QTimerEvent>

namespace quorvane {

namespace {

// What the window makes in the background (the results' warm-up card) is made a few
// milliseconds at a time, a slice per turn of the event loop, so that input and frames come
// between the slices; the window's own controller takes up to two thirds of a frame.
class SlicedIncubation : public QObject, public QQmlIncubationController {
public:
    static constexpr int sliceMs = 3;
    using QObject::QObject;

protected:
    void incubatingObjectCountChanged(int count) override
    {
        // The count changes many times in one batch; the test on m_timer keeps a single timer
        // running for all of it.
        if (count > 0 && m_timer == 0)
            m_timer = startTimer(0);
    }
    void timerEvent(QTimerEvent* event) override
    {
        if (event->timerId() != m_timer)
            return QObject::timerEvent(event);
        incubateFor(sliceMs);
        // A zero timer left running would keep the event loop busy with nothing to make. Clearing
        // the id lets the next batch start a new one.
        if (incubatingObjectCount() == 0) {
            killTimer(m_timer);
            m_timer = 0;
        }
    }

private:
    int m_timer = 0;
};

} // namespace

// Works from the snapshot alone, without touching the model. In the results phase a planTotal of
// 12 gives the discard warning with 12 in its text, while 0 gives no alert. Both alerts put the
// button that keeps the window open first, because shouldClose takes index 1 as consent to close.
std::optional<AlertSpec> inboxResetCloseAlert(const InboxResetCloseState& state)
{
    using Phase = InboxResetViewModel::Phase;
    // An empty result here is not leave to close: shouldClose tests inboxResetCloseRefused before
    // it asks for an alert.
    if (state.mailOperationInFlight)
        return std::nullopt;
    if (state.phase == Phase::receipt && state.hasUnresolvedReceipt) {
        AlertSpec alert;
        const bool uncertain = state.hasUncertainReceipt;
        alert.style = uncertain ? AlertSpec::Style::warning : AlertSpec::Style::informational;
        alert.id = QLatin1String(uncertain ? "inbox_reset.close.verification_title" : "inbox_reset.close.review_title");
        alert.informativeText =
            quorvane::tr(uncertain ? "inbox_reset.close.verification_body" : "inbox_reset.close.review_body");
        alert.buttons = {quorvane::tr("inbox_reset.close.keep_open"), quorvane::tr("inbox_reset.close.review_later")};
        return alert;
    }
    if (state.phase == Phase::results && state.planTotal > 0) {
        AlertSpec alert;
        alert.style = AlertSpec::Style::warning;
        alert.id = QStringLiteral("inbox_reset.plan.discard_title");
        alert.informativeText = trCount("inbox_reset.plan.discard_body", state.planTotal);
        alert.buttons = {quorvane::tr("inbox_reset.plan.keep_reviewing"), quorvane::tr("inbox_reset.plan.discard_action")};
        return alert;
    }
    return std::nullopt;
}

InboxResetWindowController::InboxResetWindowController(std::unique_ptr<InboxResetViewModel> model,
                                                       Environment environment, QObject* parent)
    : QObject(parent)
    , m_model(std::move(model))
    , m_env(std::move(environment))
    , m_announcer(std::make_unique<AccessibleItemAnnouncer>())
{
    // With watchMailHost off, the && stops early and the shared permission watcher is not touched.
    InboxResetScreen::Actions actions{m_env.openMailHost, m_env.requestAccess,
                                      m_env.watchMailHost && PermissionWatcher::shared().mailAutomation()};
    m_screen = new InboxResetScreen(*m_model, m_announcer.get(), std::move(actions), this);

    if (m_env.watchMailHost) {
        // Whether the host runs follows its bus name; the first answer comes without waiting.
        QDBusConnection bus = QDBusConnection::sessionBus();
        // The watch is set up before the question below is sent, so a host that starts or stops in
        // between is still noticed.
        m_hostWatcher = std::make_unique<QDBusServiceWatcher>(
            mailhostbus::service, bus,
            QDBusServiceWatcher::WatchForRegistration | QDBusServiceWatcher::WatchForUnregistration);
        // With m_screen as the context object the connection ends when the screen is destroyed, so
        // the captured pointer is not used after that.
        connect(m_hostWatcher.get(), &QDBusServiceWatcher::serviceRegistered, m_screen,
                [screen = m_screen] { screen->setMailHostRunning(true); });
        connect(m_hostWatcher.get(), &QDBusServiceWatcher::serviceUnregistered, m_screen,
                [screen = m_screen] { screen->setMailHostRunning(false); });
        if (bus.isConnected()) {
            auto* call = new QDBusPendingCallWatcher(bus.interface()->asyncCall(QStringLiteral("NameHasOwner"),
                                                                                 mailhostbus::service),
                                                     m_screen);
            connect(call, &QDBusPendingCallWatcher::finished, m_screen, [screen = m_screen](QDBusPendingCallWatcher* w) {
                const QDBusPendingReply<bool> reply = *w;
                // An error reply leaves the running state as it was; it is not taken to mean that
                // the host is stopped.
                if (reply.isValid())
                    screen->setMailHostRunning(reply.value());
                // The watcher is still emitting its signal, so its deletion has to wait for the
                // event loop.
                w->deleteLater();
            });
        }
        PermissionWatcher& permissions = PermissionWatcher::shared();
        connect(&permissions, &PermissionWatcher::mailAutomationChanged, m_screen,
                [screen = m_screen, watcher = &permissions] { screen->setMailAutomation(watcher->mailAutomation()); });
    }

    registerDesignModule();
    m_ownedWindow = std::make_unique<QQuickView>();
    m_window = m_ownedWindow.get();
    m_window->setTitle(quorvane::tr("inbox_reset.title"));
    m_window->setResizeMode(QQuickView::SizeRootObjectToView);
    m_window->setColor(QGuiApplication::palette().color(QPalette::Window));
    m_window->resize(inboxResetContentSize);
    // The engine does not own its incubation controller, so the window is made its parent and
    // deletes it.
    m_window->engine()->setIncubationController(new SlicedIncubation(m_window));
    // Must come before setSource, which creates the root object with these properties.
    m_window->setInitialProperties({{QStringLiteral("screen"), QVariant::fromValue<QObject*>(m_screen)}});
    m_window->setSource(QUrl(QStringLiteral("qrc:/qt/qml/Quorvane/InboxReset/InboxResetWindowContent.qml")));
    // The root is null when the QML fails to load; the announcer then gets no item.
    if (QQuickItem* root = m_window->rootObject())
        m_announcer->setItem(root->findChild<QObject*>(QStringLiteral("announcement")));
    m_screen->results().paceListBy(m_window);
    connect(m_window, &QWindow::screenChanged, this, [this] { fitToVisibleScreen(false, false); });
    // The frame's size is known only once the window is on screen: fit again with it, so the
    // decorations never reach past the usable area.
    connect(
        m_window, &QWindow::visibleChanged, this,
        [this](bool visible) {
            if (visible)
                fitToVisibleScreen(false, false);
        },
        Qt::QueuedConnection);
    // Only this first fit asks for the preferred size; the two handlers above pass false, so
    // moving or showing the window does not ask to reset its size.
    fitToVisibleScreen(true, false);
}

InboxResetWindowController::~InboxResetWindowController()
{
    // Dropping the source destroys the QML root while the screen and model it reads still exist.
    // This matters most after takeWindow, when the window may outlive the controller; if the
    // window went first, the guarded pointer is null.
    if (m_window)
        m_window->setSource(QUrl());
}

InboxResetWindowController& InboxResetWindowController::shared(Environment environment)
{
    static InboxResetWindowController* controller =
        new InboxResetWindowController(std::make_unique<InboxResetViewModel>(), std::move(environment));
    return *controller;
}

InboxResetWindowController& InboxResetWindowController::shared()
{
    // If this runs before the other overload, the process keeps an empty environment: no
    // callbacks, and host watching on.
    return shared(Environment());
}

// Passes on ownership only: m_window still points to the window, so fitting goes on working. A
// second call returns null.
std::unique_ptr<QQuickView> InboxResetWindowController::takeWindow()
{
    return std::move(m_ownedWindow);
}

// Collects the candidate screen areas and the current frame, lets fitInboxResetWindow choose, and
// applies the answer. A screen that is absent leaves its input unset, and no fit leaves the window
// untouched.
void InboxResetWindowController::fitToVisibleScreen(bool resetToPreferredSize, bool ensurePreferredHeight)
{
    if (!m_window)
        return;
    InboxResetFitInput input;
    if (m_env.panelScreen)
        input.panelScreen = m_env.panelScreen();
    if (QScreen* own = m_window->screen())
        input.windowScreen = own->availableGeometry();
    if (QScreen* primary = QGuiApplication::primaryScreen())
        input.primaryScreen = primary->availableGeometry();
    if (!QGuiApplication::screens().isEmpty())
        input.firstScreen = QGuiApplication::screens().first()->availableGeometry();
    const QMargins margins = m_window->frameMargins();
    input.frame = m_window->geometry().marginsAdded(margins);
    input.resetToPreferredSize = resetToPreferredSize;
    input.ensurePreferredHeight = ensurePreferredHeight;
    const std::optional<InboxResetWindowFit> fit = fitInboxResetWindow(input);
    if (!fit)
        return;
    // The fit counts the decorations, while QWindow sizes do not. With margins of 4 left, right
    // and bottom and 30 on top, chrome is 8 × 34, so a frame minimum of 908 × 634 becomes a
    // content minimum of 900 × 600.
    const QSize chrome(margins.left() + margins.right(), margins.top() + margins.bottom());
    if (m_window->minimumSize() != fit->minimum - chrome)
        m_window->setMinimumSize(fit->minimum - chrome);
    if (m_window->maximumSize() != fit->maximum - chrome)
        m_window->setMaximumSize(fit->maximum - chrome);
    // Comes after the limits, so the new geometry does not meet the old minimum and maximum.
    m_window->setGeometry(fit->frame.marginsRemoved(margins));
}

void InboxResetWindowController::prepareForShowing()
{
    fitToVisibleScreen(false, true);
    // Polls the automation permission while the window is about (a second start does nothing).
    if (m_env.watchMailHost)
        PermissionWatcher::shared().start();
    m_screen->present();
}

InboxResetCloseState InboxResetWindowController::closeState() const
{
    return {m_model->isMailOperationInFlight(), m_model->phase(), m_model->hasUnresolvedReceipt(),
            m_model->hasUncertainReceipt(), m_model->planCounts().total()};
}

bool InboxResetWindowController::shouldClose()
{
    const InboxResetCloseState state = closeState();
    // Refusal comes first, since a running mail operation also yields no alert and would otherwise
    // pass as a free close.
    if (inboxResetCloseRefused(state))
        return false;
    const std::optional<AlertSpec> alert = inboxResetCloseAlert(state);
    if (!alert)
        return true;
    // A presenter function in the environment has the last word: if it returns null, the shared
    // presenter is not tried.
    const std::shared_ptr<AlertPresenter> presenter = m_env.alerts ? m_env.alerts() : AlertPresenter::shared();
    // Nobody to ask: keep the work rather than drop it unseen.
    if (!presenter)
        return false;
    // Any result other than the second button keeps the window open.
    return AlertPresenter::run(presenter, *alert) == 1;
}

void InboxResetWindowController::willClose()
{
    // While an operation runs the model is left alone, so its state is still there afterwards.
    if (!m_model->isMailOperationInFlight()) {
        // An unresolved receipt survives the close and can be looked at later; every other phase
        // or a settled receipt goes back to the start.
        if (m_model->phase() == InboxResetViewModel::Phase::receipt && m_model->hasUnresolvedReceipt())
            m_model->setReviewingPlan(false);
        else
            m_model->reset();
    }
    if (m_env.windowDidClose)
        m_env.windowDidClose();
}

} // namespace quorvane
