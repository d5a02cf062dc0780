/*
 * Holds the state behind the workspace window: the open destination, the models its pages use, the
 * overdue check of follow-ups and the cleanup badge. Calls to select, the Today page's action and
 * focus notifications all change the destination through setDestination. Badge requests from the
 * window, the journal watcher and the cleanup model's phase changes meet in refreshBadge, which
 * lets one pool read run at a time. The constructor fills the gaps in the environment, but the
 * overdue timer and the journal watcher start only with rootShown.
 */
#include "workspace/WorkspaceViewModel.h"

#include "followups/FollowUpStore.h"
#include "foundation/Clock.h"
#include "foundation/Localization.h"
#include "inboxreset/InboxResetJournal.h"
#include "inboxreset/InboxResetViewModel.h"
#include "foundation/PoolTask.h"
#include "records/ActivityHistoryStore.h"
#include "records/ActivityHistoryViewModel.h"
#include "records/TimeSavedLedger.h"
#include "shell/WindowNotifications.h"
#include "workspace/MyActionsViewModel.h"
#include "workspace/RelationshipMemoryViewModel.h"
#include "workspace/ScratchpadViewModel.h"
#include "workspace/TodayViewModel.h"
#include "workspace/VoiceStudioViewModel.h"
#include "workspace/WaitingOnViewModel.h"
#include "workspace/WorkspaceHost.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QPointer>

namespace quorvane {

namespace {

QString translated(const QString& id)
{
    return quorvane::tr(id.toUtf8().constData());
}

// Size and modification time stand in for the content: 120 bytes modified at 5000 ms give
// "120/5000". A missing file gives an empty string, which no existing file can give, so creation
// and removal both count as changes.
QString signatureOf(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return QString();
    return QStringLiteral("%1/%2").arg(info.size()).arg(info.lastModified().toMSecsSinceEpoch());
}

} // namespace

WorkspaceViewModel::WorkspaceViewModel(Environment environment, QObject* parent)
    : QObject(parent)
    , m_env(std::move(environment))
{
    // The store is looked up on each call, so one that is set up later is still found; until then
    // the result is null, which the callers here check.
    if (!m_env.followUps)
        m_env.followUps = [] { return FollowUpStore::hasShared() ? &FollowUpStore::shared() : nullptr; };
    if (!m_env.makeInboxReset)
        m_env.makeInboxReset = [] { return std::make_unique<InboxResetViewModel>(); };
    if (!m_env.recoveryIndicator) {
        m_env.recoveryIndicator = [] { return InboxResetJournal::liveRecoveryIndicator(); };
        // The live path is filled in only together with the live reader. An environment with its
        // own reader and no path therefore has no file watched.
        if (!m_env.journalPath)
            m_env.journalPath = InboxResetJournal::liveIntentJournalURL();
    }

    // Qt's timers fire inside modal loops and menus too; the rhythm is exact.
    m_overdueTimer.setTimerType(Qt::PreciseTimer);
    m_overdueTimer.setInterval(m_env.overdueInterval);
    connect(&m_overdueTimer, &QTimer::timeout, this, &WorkspaceViewModel::advanceOverdue);

    NotificationCenter& centre = m_env.notifications ? *m_env.notifications : NotificationCenter::defaultCenter();
    m_focusObserver = centre.addObserver(notifications::workspaceFocusTab, nullptr, NotificationDelivery::MainThread,
                                         [this](const Notification& note) {
                                             if (const auto wanted = workspaceDestinationFromUserInfo(note.userInfo))
                                                 setDestination(*wanted);
                                         });
}

WorkspaceViewModel::WorkspaceViewModel(QObject* parent)
    : WorkspaceViewModel(Environment(), parent)
{
}

WorkspaceViewModel::~WorkspaceViewModel()
{
    // The observer's callback holds a plain pointer to this object, so it has to be removed before
    // the object goes.
    m_focusObserver.remove();
}

QString WorkspaceViewModel::destinationLabel() const
{
    return translated(workspaceDestinationLabelId(m_destination));
}

void WorkspaceViewModel::setDestination(WorkspaceDestination destination)
{
    // Choosing the open destination again emits nothing, so listeners see only real changes.
    if (destination == m_destination)
        return;
    m_destination = destination;
    Q_EMIT destinationChanged();
}

void WorkspaceViewModel::select(const QString& raw)
{
    if (const auto destination = parseWorkspaceDestination(raw))
        setDestination(*destination);
}

QUrl WorkspaceViewModel::pageUrl() const
{
    return pageUrl(m_destination);
}

QUrl WorkspaceViewModel::pageUrl(WorkspaceDestination destination)
{
    const QString file = workspaceDestinationPageFile(destination);
    // A page joins the build by being listed among the area's QML files; until then the
    // placeholder says so on screen.
    const bool built = QFile::exists(QStringLiteral(":/qt/qml/Quorvane/Workspace/") + file);
    return QUrl(pageFolder + (built ? file : placeholderPage));
}

QVariantList WorkspaceViewModel::destinations() const
{
    QVariantList rows;
    for (const WorkspaceDestination destination : allWorkspaceDestinations) {
        rows.append(QVariantMap{
            {QStringLiteral("raw"), workspaceDestinationRaw(destination)},
            {QStringLiteral("label"), translated(workspaceDestinationLabelId(destination))},
            {QStringLiteral("symbol"), workspaceDestinationSymbol(destination)},
            {QStringLiteral("hasBadge"), destination == WorkspaceDestination::inboxCleanup},
        });
    }
    return rows;
}

QVariantMap WorkspaceViewModel::texts() const
{
    return {
        {QStringLiteral("productName"), quorvane::tr("workspace.product_name")},
        {QStringLiteral("localPrivate"), quorvane::tr("workspace.local_private")},
        {QStringLiteral("openAssistant"), quorvane::tr("workspace.open_assistant")},
        {QStringLiteral("sidebar"), quorvane::tr("workspace.sidebar")},
        {QStringLiteral("notBuiltYet"), quorvane::tr("workspace.not_built_yet")},
    };
}

InboxResetViewModel& WorkspaceViewModel::inboxReset()
{
    // Made on first use and then kept, so each screen created later works on the same model and
    // finds it in the phase it had reached.
    if (!m_inboxReset) {
        m_inboxReset = m_env.makeInboxReset();
        // A run that ends, or reaches its receipt, changes what the journal asks of the user.
        connect(m_inboxReset.get(), &InboxResetViewModel::phaseChanged, this, &WorkspaceViewModel::refreshBadge);
    }
    return *m_inboxReset;
}

void WorkspaceViewModel::openAssistant()
{
    WorkspaceHost::requestPanel();
}

QObject* WorkspaceViewModel::createInboxResetScreen(QObject* owner)
{
    return new InboxResetScreen(inboxReset(), nullptr, m_env.inboxResetActions, owner);
}

void WorkspaceViewModel::presentInboxReset(QObject* screen)
{
    auto* inboxScreen = qobject_cast<InboxResetScreen*>(screen);
    if (!inboxScreen)
        return;
    // The phase belongs to the shared model, not to the screen: a new screen opened after the
    // model has left its start phase takes the second branch.
    if (inboxReset().phase() == InboxResetViewModel::Phase::start)
        inboxScreen->present();
    else
        inboxScreen->reloadChoices();
}

ActivityHistoryStore& WorkspaceViewModel::activityStore() const
{
    // A store given in the environment replaces the shared one for all the models made here that
    // take an activity store.
    return m_env.activity ? *m_env.activity : ActivityHistoryStore::shared();
}

QObject* WorkspaceViewModel::createActivityModel(QObject* owner)
{
    return new ActivityHistoryViewModel(activityStore(), owner);
}

QObject* WorkspaceViewModel::createTodayModel(QObject* owner)
{
    FollowUpStore* followUps = m_env.followUps();
    if (!followUps)
        return nullptr;
    // The Today model gets its own owner and may outlive this object; the guarded pointer then
    // turns its navigation action into a no-op.
    TodayActions actions{
        [self = QPointer<WorkspaceViewModel>(this)](const QString& raw) {
            if (self)
                self->select(raw);
        },
        [] { WorkspaceHost::requestPanel(); },
        [] { WorkspaceHost::requestInboxReset(); },
    };
    return new TodayViewModel(*followUps, activityStore(), TimeSavedLedger::shared(), std::move(actions), owner);
}

QObject* WorkspaceViewModel::createWaitingOnModel(QObject* owner)
{
    FollowUpStore* followUps = m_env.followUps();
    return followUps ? new WaitingOnViewModel(*followUps, activityStore(), owner) : nullptr;
}

QObject* WorkspaceViewModel::createMyActionsModel(QObject* owner)
{
    MyActionsViewModel::Environment env;
    env.store = m_env.templates;
    env.notifications = m_env.notifications;
    return new MyActionsViewModel(std::move(env), owner);
}

QObject* WorkspaceViewModel::createVoiceStudioModel(QObject* owner)
{
    return new VoiceStudioViewModel(VoicePreferencesStore::shared(), {}, {}, owner);
}

QObject* WorkspaceViewModel::createMemoryModel(QObject* owner)
{
    RelationshipMemoryViewModel::Environment env;
    env.activity = &activityStore();
    return new RelationshipMemoryViewModel(std::move(env), owner);
}

QObject* WorkspaceViewModel::createScratchpadModel(QObject* owner)
{
    ScratchpadViewModel::Environment env;
    env.model = m_env.scratchpad;
    env.templates = m_env.templates;
    return new ScratchpadViewModel(std::move(env), owner);
}

void WorkspaceViewModel::rootShown()
{
    // The first showing advances overdue follow-ups at once instead of waiting a full interval.
    // Later showings leave the timer alone, since starting it again would put off the next tick.
    if (!m_firstShown) {
        m_firstShown = true;
        advanceOverdue();
        m_overdueTimer.start();
    }
    // Repeated on each showing because the journal or its folder may not have existed before;
    // paths already watched are not added twice.
    watchJournal();
    refreshBadge();
}

void WorkspaceViewModel::windowActivated()
{
    // Reads without waiting for the watcher, which has nothing to report on while neither the
    // journal nor its folder is being watched.
    refreshBadge();
}

void WorkspaceViewModel::advanceOverdue()
{
    if (FollowUpStore* store = m_env.followUps()) {
        const Clock& clock = m_env.clock ? *m_env.clock : defaultClock();
        store->advanceOverdue(clock.now());
    }
}

void WorkspaceViewModel::refreshBadge()
{
    // The running read may already have passed the state this request is about, so the request is
    // noted and leads to another read. Three requests during one read cost one further read, not
    // three.
    if (m_badgeReading) {
        m_badgeAgain = true;
        return;
    }
    readBadge();
}

QCoro::Task<> WorkspaceViewModel::readBadge()
{
    // This object can be destroyed while the pool reads, so after the wait no member may be
    // touched before this pointer has been checked.
    const QPointer<WorkspaceViewModel> self(this);
    m_badgeReading = true;
    InboxResetRecoveryIndicator indicator = InboxResetRecoveryIndicator::none;
    do {
        // Cleared before the read starts, so that a request arriving during the wait is still set
        // when the loop tests it; clearing it after the wait would lose that request.
        m_badgeAgain = false;
        // The journal is a file: read where a slow disk holds up no window.
        QCoro::Task<InboxResetRecoveryIndicator> reading = runInPool(m_env.recoveryIndicator);
        indicator = co_await std::move(reading);
        if (!self)
            co_return;
    } while (m_badgeAgain);
    m_badgeReading = false;
    const WorkspaceCleanupBadge badge = workspaceCleanupBadge(indicator);
    // An unchanged badge emits nothing, however many reads led to it.
    if (badge == m_badge)
        co_return;
    m_badge = badge;
    Q_EMIT badgeChanged();
}

void WorkspaceViewModel::watchJournal()
{
    // Without a path no watcher is made and its signals are never connected, which is why
    // journalMayHaveChanged can use the path unchecked.
    if (!m_env.journalPath || m_env.journalPath->isEmpty())
        return;
    if (!m_journalWatcher) {
        m_journalWatcher = new QFileSystemWatcher(this);
        // The journal is replaced by a rename: its folder tells of that, the file of writes in place.
        connect(m_journalWatcher, &QFileSystemWatcher::directoryChanged, this, &WorkspaceViewModel::journalMayHaveChanged);
        connect(m_journalWatcher, &QFileSystemWatcher::fileChanged, this, &WorkspaceViewModel::journalMayHaveChanged);
        // Taken once, as the baseline for the first notice; rootShown reads the badge right
        // afterwards, so the state up to here is covered.
        m_journalSignature = signatureOf(*m_env.journalPath);
    }
    const QString file = *m_env.journalPath;
    const QString folder = QFileInfo(file).absolutePath();
    if (!m_journalWatcher->directories().contains(folder) && QFileInfo::exists(folder))
        m_journalWatcher->addPath(folder);
    // QFileSystemWatcher drops a file once it is renamed or removed. After a replacement the path
    // is therefore missing from files() and has to be added again, or later writes in place would
    // go unnoticed.
    if (!m_journalWatcher->files().contains(file) && QFileInfo::exists(file))
        m_journalWatcher->addPath(file);
}

void WorkspaceViewModel::journalMayHaveChanged()
{
    // Watching is renewed before the signature is taken, so a write that comes after the signature
    // can still raise a notice of its own.
    watchJournal();
    const QString signature = signatureOf(*m_env.journalPath);
    // The folder also reports changes to other files in it, and one save can raise both signals;
    // an equal signature stops these from causing needless reads.
    if (signature == m_journalSignature)
        return;
    m_journalSignature = signature;
    refreshBadge();
}

} // namespace quorvane
