#pragma once

// The state of one Inbox Reset root view over a view model it does not own: the view's own
// choices (cleanup mode, list filter, open confirmations), the texts and flags its QML binds
// to, and the announcements of phase and error changes. The Inbox Reset window and the
// workspace's cleanup page each make one over their own view model. Main thread.

#include "inboxreset/InboxResetScreens.h"
#include "inboxreset/InboxResetViewModel.h"

#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QVariantMap>

#include <functional>

namespace quorvane {

class ActivityHistoryStore;
class Announcer;
class InboxResetResultsPresenter;
class InboxResetPlanBarPresenter;
class InboxResetPlanReviewPresenter;
class InboxResetReceiptPresenter;

class InboxResetScreen : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject* viewModel READ viewModelObject CONSTANT)
    Q_PROPERTY(QString page READ page NOTIFY changed)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY changed)
    Q_PROPERTY(bool showsModePicker READ showsModePicker NOTIFY changed)
    Q_PROPERTY(QString cleanupMode READ cleanupMode WRITE setCleanupMode NOTIFY changed)
    Q_PROPERTY(QString listFilter READ listFilter WRITE setListFilter NOTIFY changed)
    Q_PROPERTY(bool showsRescan READ showsRescan NOTIFY changed)
    Q_PROPERTY(bool showsErrorStrip READ showsErrorStrip NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    Q_PROPERTY(bool showsDamagedCard READ showsDamagedCard NOTIFY changed)
    Q_PROPERTY(bool scanEnabled READ scanEnabled NOTIFY changed)
    Q_PROPERTY(bool isCheckingRecovery READ isCheckingRecovery NOTIFY changed)
    Q_PROPERTY(QVariantMap card READ card NOTIFY changed)
    Q_PROPERTY(QVariantMap progress READ progress NOTIFY changed)
    Q_PROPERTY(QVariantMap empty READ empty NOTIFY changed)
    Q_PROPERTY(QString limitNote READ limitNote CONSTANT)
    Q_PROPERTY(bool mailAutomation READ mailAutomation WRITE setMailAutomation NOTIFY changed)
    Q_PROPERTY(bool mailHostRunning READ mailHostRunning WRITE setMailHostRunning NOTIFY changed)
    Q_PROPERTY(bool confirmingPlanDiscard READ confirmingPlanDiscard NOTIFY changed)
    Q_PROPERTY(QString planDiscardBody READ planDiscardBody NOTIFY changed)
    Q_PROPERTY(bool confirmingQuarantine READ confirmingQuarantine NOTIFY changed)
    Q_PROPERTY(QVariantList rememberedChoices READ rememberedChoices NOTIFY changed)
    Q_PROPERTY(QString rememberedCount READ rememberedCount NOTIFY changed)
    Q_PROPERTY(bool confirmingForgetAll READ confirmingForgetAll NOTIFY changed)
    Q_PROPERTY(QString forgetAllBody READ forgetAllBody NOTIFY changed)
    Q_PROPERTY(QVariantList history READ history NOTIFY changed)
    Q_PROPERTY(QVariantMap receiptFlags READ receiptFlags NOTIFY changed)
    Q_PROPERTY(QObject* results READ resultsObject CONSTANT)
    Q_PROPERTY(QObject* planBar READ planBarObject CONSTANT)
    Q_PROPERTY(QObject* planReview READ planReviewObject CONSTANT)
    Q_PROPERTY(QObject* receipt READ receiptObject CONSTANT)

public:
    struct Actions {
        // Starts the mail host or brings it forward; never waits for it.
        std::function<void()> openMailHost;
        // The application's request-access command; it never resets a consent.
        std::function<void()> requestAccess;
        // Whether automation was granted when the view was made (not a change).
        bool mailAutomation = false;
        // The remembered sender choices keep-clean mode lists; the view model's store when null.
        InboxResetSenderChoiceStore* choices = nullptr;
        std::function<QDateTime()> now; // the view model's clock when empty
        // The activity log review-filtered mode reads; the view model's when null.
        ActivityHistoryStore* activity = nullptr;
    };

    InboxResetScreen(InboxResetViewModel& model, Announcer* announcer, Actions actions, QObject* parent = nullptr);

    InboxResetViewModel& viewModel() const { return *m_model; }
    // The results screen over this view's filter.
    InboxResetResultsPresenter& results() const { return *m_results; }
    QObject* resultsObject() const;
    QObject* viewModelObject() const { return m_model; }
    InboxResetScreenState state() const { return InboxResetScreenState::of(*m_model); }

    QString page() const;
    QString subtitle() const { return inboxResetSubtitle(state()); }
    bool showsModePicker() const { return m_model->phase() == InboxResetViewModel::Phase::start; }
    QString cleanupMode() const { return cleanupModeName(m_mode); }
    void setCleanupMode(const QString& name);
    InboxCleanupMode mode() const { return m_mode; }
    QString listFilter() const;
    InboxResetListFilter filter() const { return m_filter; }
    void setListFilter(const QString& name);
    void setFilter(InboxResetListFilter filter);
    bool showsRescan() const { return inboxResetShowsRescan(state()); }
    bool showsErrorStrip() const { return inboxResetShowsErrorStrip(state()); }
    QString errorText() const { return m_model->errorMessageText(); }
    bool showsDamagedCard() const { return m_model->hasDamagedRecoveryJournal(); }
    bool scanEnabled() const;
    bool isCheckingRecovery() const { return m_model->isCheckingRecovery(); }
    InboxResetSelectionCard selectionCard() const;
    QVariantMap card() const;
    QVariantMap progress() const;
    QVariantMap empty() const;
    QString limitNote() const;
    bool mailAutomation() const { return m_mailAutomation; }
    // Granting automation on the start screen asks the mail host for its selection again.
    void setMailAutomation(bool allowed);
    bool mailHostRunning() const { return m_mailHostRunning; }
    void setMailHostRunning(bool running);
    bool confirmingPlanDiscard() const { return m_confirmingPlanDiscard; }
    QString planDiscardBody() const;
    bool confirmingQuarantine() const { return m_confirmingQuarantine; }
    const QList<InboxResetSenderChoiceSummary>& choices() const { return m_choices; }
    QVariantList rememberedChoices() const;
    QString rememberedCount() const;
    bool confirmingForgetAll() const { return m_confirmingForgetAll; }
    QString forgetAllBody() const;
    // The Inbox Reset records of the activity log, newest first.
    QVariantList history() const;

    // What the receipts' action bar reads: the view model's verify, undo and keep flags, whether
    // keeping is being saved, undo as the default (uncertain and no longer verifiable) and the
    // apply and undo receipt's rescan (none while a receipt is unresolved).
    QVariantMap receiptFlags() const;
    // The action bar's buttons for the given flags, in their fixed order.
    Q_INVOKABLE QVariantList receiptActions(const QVariantMap& flags, bool canRescan, bool primaryUndo) const;
    // A receipt button's operation, by the kind receiptActions names.
    Q_INVOKABLE void runReceiptAction(const QString& kind);

    // The presenters of the plan bar, the plan review and the receipts over the same model.
    InboxResetPlanBarPresenter& planBar() const { return *m_planBar; }
    InboxResetPlanReviewPresenter& planReview() const { return *m_planReview; }
    InboxResetReceiptPresenter& receipt() const { return *m_receipt; }
    QObject* planBarObject() const;
    QObject* planReviewObject() const;
    QObject* receiptObject() const;

    // A translated text, and one with a single integer, for the labels QML shows as they are.
    Q_INVOKABLE QString text(const QString& key) const;
    Q_INVOKABLE QString textWith(const QString& key, qint64 number) const;

public Q_SLOTS:
    // Coming on screen.
    void present();
    void rescan();
    void answerPlanDiscard(bool discard);
    void askQuarantine();
    void answerQuarantine(bool move);
    void openMailHost();
    void requestAccess();
    void reloadChoices();
    void forgetChoice(int index);
    void askForgetAll();
    void answerForgetAll(bool forget);

Q_SIGNALS:
    void changed();

private:
    void phaseChanged();
    void errorChanged();

    QPointer<InboxResetViewModel> m_model;
    Announcer* m_announcer;
    Actions m_actions;
    InboxCleanupMode m_mode = InboxCleanupMode::cleanNow;
    InboxResetListFilter m_filter = InboxResetListFilter::all;
    bool m_mailAutomation = false;
    bool m_mailHostRunning = false;
    bool m_confirmingPlanDiscard = false;
    bool m_confirmingQuarantine = false;
    QString m_lastError;
    QList<InboxResetSenderChoiceSummary> m_choices;
    bool m_confirmingForgetAll = false;
    InboxResetResultsPresenter* m_results = nullptr; // a child
    InboxResetPlanBarPresenter* m_planBar = nullptr;
    InboxResetPlanReviewPresenter* m_planReview = nullptr;
    InboxResetReceiptPresenter* m_receipt = nullptr;
};

} // namespace quorvane
