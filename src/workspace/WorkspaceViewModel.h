#pragma once

// The workspace's root state, which outlives every page: the current destination, the one
// Inbox Reset view model (made on first use, so a scan, plan or receipt survives page switches
// and closing the window), the focus requests other parts post ("workspaceFocusTab" with the
// section's raw name under "section"), the overdue advance of the follow-ups (when the root
// is first shown and every 60 seconds after), and the inbox-cleanup badge. The badge reads the
// Inbox Reset journal off the main thread when the window is shown or activated, when the
// journal file changes and after an Inbox Reset phase change. Main thread.

#include "foundation/NotificationCenter.h"
#include "inboxreset/InboxResetScreen.h"
#include "workspace/ScratchpadModel.h"
#include "workspace/WorkspaceBadge.h"
#include "workspace/WorkspaceDestination.h"

#include <QCoro/QCoroTask>

#include <QColor>
#include <QObject>
#include <QTimer>
#include <QUrl>
#include <QVariantList>
#include <QVariantMap>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QFileSystemWatcher;

namespace quorvane {

class ActivityHistoryStore;
class Clock;
class FollowUpStore;
class InboxResetViewModel;
class TemplateStore;

class WorkspaceViewModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString destination READ destinationRaw WRITE select NOTIFY destinationChanged)
    Q_PROPERTY(QString destinationLabel READ destinationLabel NOTIFY destinationChanged)
    Q_PROPERTY(QUrl pageUrl READ pageUrl NOTIFY destinationChanged)
    Q_PROPERTY(QVariantList destinations READ destinations CONSTANT)
    Q_PROPERTY(QVariantMap texts READ texts CONSTANT)
    Q_PROPERTY(bool badgeShown READ badgeShown NOTIFY badgeChanged)
    Q_PROPERTY(QColor badgeColor READ badgeColor NOTIFY badgeChanged)
    Q_PROPERTY(QString badgeLabel READ badgeLabel NOTIFY badgeChanged)

public:
    static constexpr std::chrono::milliseconds overdueInterval{60'000};
    static inline const QString pageFolder = QStringLiteral("qrc:/qt/qml/Quorvane/Workspace/");
    static inline const QString placeholderPage = QStringLiteral("PlaceholderPage.qml");

    struct Environment {
        // The follow-ups whose overdue items move to due; the shared store once it exists.
        std::function<FollowUpStore*()> followUps;
        // Makes the Inbox Reset view model; over the shared service and choice store when empty.
        std::function<std::unique_ptr<InboxResetViewModel>()> makeInboxReset;
        // What the embedded Inbox Reset screens may ask of the application.
        InboxResetScreen::Actions inboxResetActions;
        // Reads the journal's indicator; runs off the main thread. The live journal's when empty.
        std::function<InboxResetRecoveryIndicator()> recoveryIndicator;
        // The journal file watched for changes; with the live indicator, the live journal when
        // unset.
        std::optional<QString> journalPath;
        ActivityHistoryStore* activity = nullptr; // the shared history when null
        Clock* clock = nullptr;                   // the default clock when null
        NotificationCenter* notifications = nullptr; // the default centre when null
        std::chrono::milliseconds overdueInterval = WorkspaceViewModel::overdueInterval;
        // The My Actions page's templates; the shared store when null.
        TemplateStore* templates = nullptr;
        // What the scratchpad page's model reaches (model, style, mail program); the shared
        // ones when empty.
        ScratchpadModel::Environment scratchpad;
    };

    explicit WorkspaceViewModel(Environment environment, QObject* parent = nullptr);
    // Over the shared stores, service and notification centre.
    explicit WorkspaceViewModel(QObject* parent = nullptr);
    ~WorkspaceViewModel() override;

    WorkspaceDestination destination() const { return m_destination; }
    QString destinationRaw() const { return workspaceDestinationRaw(m_destination); }
    QString destinationLabel() const;
    void setDestination(WorkspaceDestination destination);
    // The page file of the current destination, or the placeholder page while that page is not
    // part of the build.
    QUrl pageUrl() const;
    static QUrl pageUrl(WorkspaceDestination destination);
    QVariantList destinations() const;
    QVariantMap texts() const;

    const WorkspaceCleanupBadge& badge() const { return m_badge; }
    bool badgeShown() const { return m_badge.shown; }
    QColor badgeColor() const { return m_badge.color; }
    QString badgeLabel() const { return m_badge.accessibleName; }

    // Made on first use; lives as long as this model.
    InboxResetViewModel& inboxReset();
    bool hasInboxReset() const { return m_inboxReset != nullptr; }

    // Makes the destination with this raw name current; an unknown name changes nothing. The
    // sidebar's rows and the Today page's shortcuts call it.
    Q_INVOKABLE void select(const QString& raw);
    // The open-assistant button: the floating panel with its cues, through the host.
    Q_INVOKABLE void openAssistant();
    // A page's own objects, owned by `owner` (the page), so they go with it.
    Q_INVOKABLE QObject* createInboxResetScreen(QObject* owner);
    Q_INVOKABLE QObject* createActivityModel(QObject* owner);
    // The Today and Waiting-on pages' models, owned by their page; null while no follow-up
    // store exists.
    Q_INVOKABLE QObject* createTodayModel(QObject* owner);
    Q_INVOKABLE QObject* createWaitingOnModel(QObject* owner);
    // The My Actions page's model, owned by the page.
    Q_INVOKABLE QObject* createMyActionsModel(QObject* owner);
    // The voice studio page's model over the shared voice preferences and style indexer, owned
    // by its page: made when the page is shown, released (with its observer) when it goes.
    Q_INVOKABLE QObject* createVoiceStudioModel(QObject* owner);
    // The memory page's model, owned by its page.
    Q_INVOKABLE QObject* createMemoryModel(QObject* owner);
    // The scratchpad page's view model, owned by its page: a fresh text on every visit.
    Q_INVOKABLE QObject* createScratchpadModel(QObject* owner);
    // The cleanup page coming on screen. Presenting the Inbox Reset screens checks the mailbox
    // and the journal again and returns the workflow to its start, which would drop a scan, plan
    // or receipt kept across pages: that happens only while the workflow rests at its start.
    Q_INVOKABLE void presentInboxReset(QObject* screen);

    // The window calls these: every showing (the first also advances overdue follow-ups and
    // starts the minute timer) and every activation.
    void rootShown();
    void windowActivated();
    // Reads the badge again off the main thread; calls that arrive meanwhile fold into one more
    // read.
    void refreshBadge();
    // Moves overdue follow-ups to due now (the timer's tick).
    void advanceOverdue();

    // Whether a badge read is under way (for tests that wait for it to settle).
    bool isReadingBadge() const { return m_badgeReading; }

Q_SIGNALS:
    void destinationChanged();
    void badgeChanged();

private:
    ActivityHistoryStore& activityStore() const;
    QCoro::Task<> readBadge();
    void watchJournal();
    void journalMayHaveChanged();

    Environment m_env;
    WorkspaceDestination m_destination = defaultWorkspaceDestination;
    std::unique_ptr<InboxResetViewModel> m_inboxReset;
    WorkspaceCleanupBadge m_badge;
    bool m_badgeReading = false;
    bool m_badgeAgain = false;
    bool m_firstShown = false;
    QTimer m_overdueTimer;
    QFileSystemWatcher* m_journalWatcher = nullptr;
    QString m_journalSignature; // size and time of the last look, so other files in its folder are passed over
    // Last, so it goes first: no focus request reaches a half-destroyed model.
    NotificationObserver m_focusObserver;
};

} // namespace quorvane
