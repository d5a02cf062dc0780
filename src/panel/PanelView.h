#pragma once

// The state every section of the floating panel shares, and every decision its QML shows:
// which sections are present, the simple or full layout, the toast, the first-run tour, the
// provider-switch suggestion and the keyboard cheat sheet; and the handlers that keep the
// panel in step with the mail program and the settings. QML holds layout, bindings and
// animation only. Main thread.

#include "drafting/PanelAction.h"
#include "foundation/Cancellation.h"
#include "foundation/NotificationCenter.h"
#include "mail/inboxreset/InboxResetRecords.h"
#include "panel/PanelActionItems.h"
#include "panel/PanelStatusServices.h"
#include "panel/PanelContext.h"
#include "settings/AIProviderKind.h"

#include <QCoro/QCoroTask>

#include <QDateTime>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUrl>
#include <QVariantList>

#include <functional>
#include <optional>

namespace quorvane {

class Announcer;
class AppSettings;
class DefaultsStore;
class OneShotScheduler;
class PanelBanners;
class PanelFooter;
class PanelOutput;
class PanelPostOutput;
class PanelRequest;
class PanelViewModel;
class PermissionWatcher;
class ProviderKeyPresence;
class StyleIndexerStatus;
class VoiceInputManager;
class AlertPresenter;

// The panel's neighbours; tests replace any of them.
struct PanelViewEnvironment {
    AppSettings* settings = nullptr;
    // The user defaults holding "panelTourDismissed" and "panelInboxCleanupTeaserDismissed".
    DefaultsStore* defaults = nullptr;
    NotificationCenter* notifications = nullptr;
    // Started on the first appearance when it is not running yet; may be none.
    PermissionWatcher* permissions = nullptr;
    // A readiness check of the provider, forced, not awaited: the readiness store publishes
    // its verdict. A cancelled token drops it.
    std::function<void(AIProviderKind, CancellationToken)> refreshReadiness;
    Announcer* announcer = nullptr;
    OneShotScheduler* scheduler = nullptr;
    // Opens a web page in the desktop's browser.
    std::function<void(const QUrl&)> openLink;
    std::function<QDateTime()> now;
    // The request sections' neighbours: the voice indexer's progress, the way to learn the
    // voice again and the key-presence cache; any may be none.
    StyleIndexerStatus* indexerStatus = nullptr;
    std::function<void()> reindex;
    ProviderKeyPresence* keyPresence = nullptr;
    // Dictation: the speech-capture service, the alert presenter and the privacy-pane opener;
    // none means the process's own, taken on first use.
    VoiceInputManager* voice = nullptr;
    std::shared_ptr<AlertPresenter> alerts;
    std::function<void(const QString&, const QString&)> openSettingsPane;
    // The footer's and banners' further neighbours (readiness, remote rules, permission
    // requests, relaunch); each may be none.
    PanelStatusServices status;
    // The context rows' own neighbours (sender lookups, readiness, the mail program); its
    // empty fields take the ones above.
    PanelContextEnvironment context;
    // The action items' exporter and clock; empty fields take the process's and `now`.
    PanelActionItemsEnvironment actionItems;

    // The process's settings, defaults, notification centre, permission watcher, readiness
    // store and browser; `announcer` stays for the panel's window to give.
    static PanelViewEnvironment system();
};

class PanelView : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject* model READ modelObject CONSTANT)
    Q_PROPERTY(QObject* request READ requestObject CONSTANT)
    Q_PROPERTY(QObject* footer READ footerObject CONSTANT)
    Q_PROPERTY(QObject* banners READ bannersObject CONSTANT)
    Q_PROPERTY(QObject* context READ contextObject CONSTANT)
    Q_PROPERTY(QObject* output READ outputObject CONSTANT)
    Q_PROPERTY(QObject* postOutput READ postOutputObject CONSTANT)
    Q_PROPERTY(QObject* actionItems READ actionItemsObject CONSTANT)
    Q_PROPERTY(bool inputFocused READ inputFocused WRITE setInputFocused NOTIFY inputFocusedChanged)
    Q_PROPERTY(bool showTour READ showTour NOTIFY showTourChanged)
    Q_PROPERTY(bool tourVisible READ tourVisible NOTIFY tourVisibleChanged)
    Q_PROPERTY(bool showInboxCleanupTeaser READ showInboxCleanupTeaser NOTIFY showInboxCleanupTeaserChanged)
    Q_PROPERTY(bool awaitingAccessRestart READ awaitingAccessRestart WRITE setAwaitingAccessRestart NOTIFY awaitingAccessRestartChanged)
    Q_PROPERTY(bool showCheatSheet READ showCheatSheet WRITE setShowCheatSheet NOTIFY showCheatSheetChanged)
    Q_PROPERTY(QString toastMessage READ toastMessage NOTIFY toastChanged)
    Q_PROPERTY(bool toastShown READ toastShown NOTIFY toastChanged)
    Q_PROPERTY(bool toastHasUndo READ toastHasUndo NOTIFY toastChanged)
    Q_PROPERTY(bool showDraftDiff READ showDraftDiff WRITE setShowDraftDiff NOTIFY showDraftDiffChanged)
    Q_PROPERTY(bool showActionReview READ showActionReview WRITE setShowActionReview NOTIFY showActionReviewChanged)
    Q_PROPERTY(int cleanupRecoveryIndicator READ cleanupRecoveryIndicatorValue NOTIFY cleanupRecoveryIndicatorChanged)
    Q_PROPERTY(bool revealedFullPanelThisSession READ revealedFullPanelThisSession WRITE setRevealedFullPanelThisSession NOTIFY layoutChanged)
    Q_PROPERTY(bool showGraduationOffer READ showGraduationOffer WRITE setShowGraduationOffer NOTIFY layoutChanged)
    Q_PROPERTY(bool usesSimpleLayout READ usesSimpleLayout NOTIFY layoutChanged)
    Q_PROPERTY(QStringList presentSections READ presentSections NOTIFY presentSectionsChanged)
    Q_PROPERTY(bool providerSwitchShown READ providerSwitchShown NOTIFY providerSwitchShownChanged)
    Q_PROPERTY(QVariantList tourRows READ tourRows CONSTANT)
    Q_PROPERTY(QVariantList cheatSheetRows READ cheatSheetRows CONSTANT)
    Q_PROPERTY(QVariantMap texts READ texts CONSTANT)

public:
    using Action = std::function<void()>;

    static inline const QString tourDismissedKey = QStringLiteral("panelTourDismissed");
    static inline const QString teaserDismissedKey = QStringLiteral("panelInboxCleanupTeaserDismissed");
    static constexpr double firstInsertHintSeconds = 3.5;

    // The sections of the column, top to bottom; "spacer" is the flexible space and the last
    // row is "footer" (full layout) or "simpleFooter" (simple layout).
    static const QStringList& allSections();
    // Calls the receiver's "refresh()" slot on every published change of the model: each
    // section's state may depend on any of them.
    static void refreshOnEveryModelChange(PanelViewModel& model, QObject* receiver);

    PanelView(PanelViewModel& model, PanelViewEnvironment environment, QObject* parent = nullptr);
    ~PanelView() override;

    PanelViewModel& model() const { return m_vm; }
    QObject* modelObject() const;
    // The request box, the pills, the modifier menus and the guidance rows.
    PanelRequest& request() const { return *m_request; }
    QObject* requestObject() const;
    // The footer row and the banners.
    PanelFooter& footer() const { return *m_footer; }
    QObject* footerObject() const;
    PanelBanners& banners() const { return *m_banners; }
    QObject* bannersObject() const;
    // The context chip, teaser actions, empty state, error row and graduation offer.
    PanelContext& context() const { return *m_context; }
    QObject* contextObject() const;
    // The answer area: output box, stop, attribution, edited label, comparison, "More".
    PanelOutput& output() const { return *m_output; }
    QObject* outputObject() const;
    // The delivery, the insert button and the row of controls under the answer.
    PanelPostOutput& postOutput() const { return *m_postOutput; }
    QObject* postOutputObject() const;
    // The action-item list, review and export.
    PanelActionItems& actionItems() const { return *m_actionItems; }
    QObject* actionItemsObject() const;
    // Stores the dismissal, then hides the teaser for good.
    void dismissInboxCleanupTeaser();

    // The Inbox Reset recovery state the view shows; the application installs its reader
    // (none until then). Any thread may post the change; it is read on the main thread.
    static void installRecoveryIndicatorReader(std::function<InboxResetRecoveryIndicator()> reader);

    bool inputFocused() const { return m_inputFocused; }
    void setInputFocused(bool focused);
    bool showTour() const { return m_showTour; }
    bool tourVisible() const;
    bool showInboxCleanupTeaser() const { return m_showInboxCleanupTeaser; }
    bool awaitingAccessRestart() const { return m_awaitingAccessRestart; }
    void setAwaitingAccessRestart(bool value);
    bool showCheatSheet() const { return m_showCheatSheet; }
    void setShowCheatSheet(bool value);
    QString toastMessage() const { return m_toastMessage.value_or(QString()); }
    bool toastShown() const { return m_toastMessage.has_value(); }
    bool toastHasUndo() const { return bool(m_toastUndoAction); }
    bool showDraftDiff() const { return m_showDraftDiff; }
    void setShowDraftDiff(bool value);
    bool showActionReview() const { return m_showActionReview; }
    void setShowActionReview(bool value);
    InboxResetRecoveryIndicator cleanupRecoveryIndicator() const { return m_cleanupRecoveryIndicator; }
    int cleanupRecoveryIndicatorValue() const { return int(m_cleanupRecoveryIndicator); }
    bool revealedFullPanelThisSession() const { return m_revealedFullPanelThisSession; }
    void setRevealedFullPanelThisSession(bool value);
    bool showGraduationOffer() const { return m_showGraduationOffer; }
    void setShowGraduationOffer(bool value);
    bool usesSimpleLayout() const;
    // Evaluated once per layout change; the sections hear of it only when the list differs.
    QStringList presentSections() const { return m_presentSections; }
    bool providerSwitchShown() const;
    const QMap<QString, QList<QDateTime>>& providerFailures() const { return m_providerFailures; }
    // The pending debounced readiness refresh of a local server, if any.
    const std::optional<CancellationSource>& readinessRefreshTask() const { return m_readinessRefreshTask; }

    static QVariantList tourRows();
    // The keyboard cheat sheet: {shortcut, label, separatorAfter} per row, in this
    // platform's names of the keys.
    static QVariantList cheatSheetRows();
    // The fixed texts the QML shows, by key.
    static QVariantMap texts();

    // Lifecycle.
    // The first time the panel is shown: starts the model, reads the recovery state, focuses
    // the request field, starts the permission watcher and checks the provider's readiness.
    void appear();
    Q_INVOKABLE void pointerHovered();
    // Adds a failure now and keeps only the provider's failures of the last 300 seconds.
    void recordProviderFailure(AIProviderKind provider);
    // Empties one provider's record (its entry stays).
    void clearProviderFailures(AIProviderKind provider);
    // After 350 ms without another call: a forced readiness check of the local server.
    static constexpr std::chrono::milliseconds readinessRefreshDebounce{350};
    void scheduleLocalServerReadinessRefresh(AIProviderKind provider);

    // Toasts: `message` is shown at once, replacing any toast with its undo, announced, and
    // removed after `seconds` unless another text is shown by then.
    void showToast(const QString& message, double seconds, Action undo = {});
    Q_INVOKABLE void runToastUndo();

    // The tour.
    Q_INVOKABLE void dismissTour();
    Q_INVOKABLE void showTourAgain();

    // The provider-switch suggestion.
    Q_INVOKABLE void switchToClaude();
    Q_INVOKABLE void keepCurrentProvider();
    Q_INVOKABLE void openClaudeConsole();

    // Creates a follow-up due `seconds` from now for the message the panel acts on and
    // toasts the outcome.
    QCoro::Task<> scheduleVisibleFollowUp(qint64 seconds);

    // Keys for the overlays (the suggestion first, then the tour): Escape keeps, Return
    // switches or closes the tour. True when the key was taken.
    bool handleOverlayKey(int key, Qt::KeyboardModifiers modifiers);

Q_SIGNALS:
    void inputFocusedChanged();
    void showTourChanged();
    void tourVisibleChanged();
    void showInboxCleanupTeaserChanged();
    void awaitingAccessRestartChanged();
    void showCheatSheetChanged();
    void toastChanged();
    void showDraftDiffChanged();
    void showActionReviewChanged();
    void cleanupRecoveryIndicatorChanged();
    void layoutChanged();
    void presentSectionsChanged();
    void providerSwitchShownChanged();
    void providerFailuresChanged();

private:
    void observe();
    void activeProviderChanged();
    void localServerSettingsChanged();
    void modelFinished();
    void setToast(std::optional<QString> message, Action undo);
    void setCleanupRecoveryIndicator(InboxResetRecoveryIndicator indicator);
    void setShowTour(bool value);
    QStringList computePresentSections() const;
    void refreshActiveReadiness();

    PanelViewModel& m_vm;
    PanelViewEnvironment m_env;
    PanelRequest* m_request = nullptr;
    PanelFooter* m_footer = nullptr;
    PanelBanners* m_banners = nullptr;
    PanelContext* m_context = nullptr;
    PanelOutput* m_output = nullptr;
    PanelActionItems* m_actionItems = nullptr;
    PanelPostOutput* m_postOutput = nullptr;
    std::vector<NotificationObserver> m_observers;
    bool m_appeared = false;

    bool m_inputFocused = false;
    bool m_showTour = true;
    bool m_showInboxCleanupTeaser = true;
    bool m_awaitingAccessRestart = false;
    bool m_showCheatSheet = false;
    std::optional<QString> m_toastMessage;
    Action m_toastUndoAction;
    bool m_showDraftDiff = false;
    bool m_showActionReview = false;
    InboxResetRecoveryIndicator m_cleanupRecoveryIndicator = InboxResetRecoveryIndicator::none;
    std::optional<CancellationSource> m_readinessRefreshTask;
    bool m_revealedFullPanelThisSession = false;
    bool m_showGraduationOffer = false;
    QMap<QString, QList<QDateTime>> m_providerFailures;
    QStringList m_presentSections;

    // The local servers' settings last seen, to tell a real change from a repeated signal.
    QString m_ollamaURL;
    QString m_ollamaModel;
    QString m_localOpenAIURL;
    QString m_localOpenAIModel;
};

} // namespace quorvane
