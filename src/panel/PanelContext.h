#pragma once

// What the panel says it will act on and what went wrong: the context chip in its four forms
// (message, no selection, draft, nothing) with the sender's history, pin, drift and reply
// scope; the inbox-cleanup teaser's actions and the recovery entry; the empty state; the error
// row with its one recovery button; and the graduation offer of the simple layout. Every value
// is decided here so QML only lays it out. The sender's profile and style summary are looked
// up off the main thread once per shown message and kept until the style learner's status
// changes, so a redraw never reads the sample store. Main thread.

#include "drafting/SenderIntelligence.h"
#include "mail/MailMessageRef.h"
#include "mail/inboxreset/InboxResetRecords.h"
#include "providers/ProviderReadiness.h"
#include "settings/AIProviderKind.h"

#include <QCoro/QCoroTask>

#include <QObject>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

namespace quorvane {

class AlertPresenter;
class Announcer;
class AppSettings;
class NotificationCenter;
class OneShotScheduler;
class PanelView;
class PanelViewModel;
class PermissionWatcher;
class StyleIndexerStatus;
class Workspace;

// What the chip knows about a sender beyond the message.
struct SenderInsight {
    SenderProfile profile;
    std::optional<QString> styleSummary;
    bool operator==(const SenderInsight&) const = default;
};

struct PanelContextEnvironment {
    AppSettings* settings = nullptr;
    NotificationCenter* notifications = nullptr;
    // Which hint the no-email row gives; none reads as granted.
    PermissionWatcher* permissions = nullptr;
    Announcer* announcer = nullptr;
    // The sender-details alert; none means the application's presenter.
    std::shared_ptr<AlertPresenter> alerts;
    OneShotScheduler* scheduler = nullptr;
    // A change of its status drops what was learned about the shown sender.
    StyleIndexerStatus* indexerStatus = nullptr;
    // The sender's profile and style summary, awaited without blocking (the lookup runs
    // elsewhere).
    std::function<QCoro::Task<SenderInsight>(QString address)> senderInsight;
    // The last known readiness of a local provider (never probed reads as ready), and a way
    // to hear of its changes: called once with a context and the step to run.
    std::function<ProviderReadinessState(AIProviderKind)> readiness;
    std::function<void(QObject* context, std::function<void()> step)> onReadinessChange;
    // Starts the mail program, or brings it forward when it runs; returns at once.
    std::function<void()> openMailProgram;

    // The style learner, the readiness store and the desktop's mail program.
    static PanelContextEnvironment system();
};

class PanelContext : public QObject {
    Q_OBJECT
    // "message", "noSelection", "draft" or "" (nothing).
    Q_PROPERTY(QString chipForm READ chipForm NOTIFY chipFormChanged)
    Q_PROPERTY(bool pinned READ pinned NOTIFY pinnedChanged)
    Q_PROPERTY(QString senderName READ senderName NOTIFY senderNameChanged)
    Q_PROPERTY(QString subject READ subject NOTIFY subjectChanged)
    Q_PROPERTY(QString historyBadge READ historyBadge NOTIFY historyBadgeChanged)
    Q_PROPERTY(QString styleSummary READ styleSummaryText NOTIFY styleSummaryChanged)
    Q_PROPERTY(bool pinDrift READ pinDrift NOTIFY pinDriftChanged)
    Q_PROPERTY(QString helpText READ helpText NOTIFY helpTextChanged)
    Q_PROPERTY(bool showReplyScope READ showReplyScope NOTIFY showReplyScopeChanged)
    Q_PROPERTY(bool replyAll READ replyAll NOTIFY replyAllChanged)
    Q_PROPERTY(QString pinHelp READ pinHelp NOTIFY pinHelpChanged)
    Q_PROPERTY(bool errorForm READ errorForm NOTIFY errorFormChanged)
    Q_PROPERTY(QString errorText READ errorText NOTIFY errorTextChanged)
    Q_PROPERTY(QString noEmailHint READ noEmailHint NOTIFY noEmailHintChanged)
    Q_PROPERTY(bool showRecoveryEntry READ showRecoveryEntry NOTIFY recoveryEntryChanged)
    Q_PROPERTY(QString cleanupEntryLabel READ cleanupEntryLabel NOTIFY recoveryEntryChanged)
    Q_PROPERTY(QString cleanupEntryHelp READ cleanupEntryHelp NOTIFY recoveryEntryChanged)
    Q_PROPERTY(QString cleanupEntrySymbol READ cleanupEntrySymbol NOTIFY recoveryEntryChanged)
    Q_PROPERTY(bool showEmptyState READ showEmptyState NOTIFY showEmptyStateChanged)
    Q_PROPERTY(bool showErrorRow READ showErrorRow NOTIFY lastErrorChanged)
    Q_PROPERTY(QString lastError READ lastErrorText NOTIFY lastErrorChanged)
    Q_PROPERTY(QString recoveryTitle READ recoveryTitle NOTIFY recoveryChanged)
    Q_PROPERTY(QVariantMap texts READ texts CONSTANT)

public:
    // The recovery button of the error row.
    enum class Recovery { none, copyResult, providerSettings, teachVoice };

    PanelContext(PanelView& view, PanelViewModel& model, PanelContextEnvironment environment,
                 QObject* parent = nullptr);
    ~PanelContext() override;

    // The display part of a sender ("\"Ann\" <a@x.org>" gives Ann); anything else unchanged.
    static QString displayName(const QString& sender);

    // The message the panel acts on: the pinned one, else the live one.
    std::optional<MailMessageRef> contextMessage() const;

    QString chipForm() const { return m_state.form; }
    bool pinned() const { return m_state.pinned; }
    QString senderName() const { return m_state.senderName; }
    QString subject() const { return m_state.subject; }
    QString historyBadge() const { return m_state.historyBadge; }
    std::optional<QString> styleSummary() const { return m_state.styleSummary; }
    QString styleSummaryText() const { return m_state.styleSummary.value_or(QString()); }
    bool pinDrift() const { return m_state.drift; }
    QString helpText() const { return m_state.helpText; }
    bool showReplyScope() const { return m_state.replyScope; }
    bool replyAll() const { return m_state.replyAll; }
    QString pinHelp() const { return m_state.pinHelp; }
    bool errorForm() const { return m_state.errorForm; }
    QString errorText() const { return m_state.errorText; }
    QString noEmailHint() const { return m_state.noEmailHint; }
    bool showRecoveryEntry() const { return !m_state.cleanupEntryLabel.isEmpty(); }
    QString cleanupEntryLabel() const { return m_state.cleanupEntryLabel; }
    QString cleanupEntryHelp() const { return m_state.cleanupEntryHelp; }
    QString cleanupEntrySymbol() const { return m_state.cleanupEntrySymbol; }
    bool showEmptyState() const { return m_state.emptyState; }
    bool showErrorRow() const { return m_state.lastError.has_value(); }
    QString lastErrorText() const { return m_state.lastError.value_or(QString()); }
    Recovery recovery() const { return m_state.recovery; }
    QString recoveryTitle() const;
    // What is known about the shown sender; none until its lookup finished.
    const std::optional<SenderInsight>& senderInsight() const { return m_insight; }

    // The chip's controls.
    Q_INVOKABLE void togglePin();
    Q_INVOKABLE void setReplyAll(bool value);
    Q_INVOKABLE void showSenderInfo();
    // The sender-details alert's title and lines for a message and its profile.
    static QString senderInfoTitle(const MailMessageRef& message);
    static QStringList senderInfoLines(const SenderProfile& profile);
    Q_INVOKABLE void openInboxReset();
    Q_INVOKABLE void grantMailAccess();
    Q_INVOKABLE void openMail();
    // Brings the running mail program forward, or starts it from where it is installed (its
    // argument list, never a shell); nothing when it is neither.
    static QCoro::Task<> openMailProgram(std::shared_ptr<Workspace> workspace);

    // The teaser.
    Q_INVOKABLE void dismissTeaser();
    Q_INVOKABLE void openFromTeaser();

    // The error row's button, and the provider settings it may open: the settings window
    // now, then after 0.15 s the focus notification naming the provider active at the call.
    Q_INVOKABLE void runRecovery();
    Q_INVOKABLE void openActiveProviderSettings();

    // The graduation offer: called after every counted insert with the new count.
    void offerGraduationIfDue(int insertCount);
    Q_INVOKABLE void openFullLayout();
    Q_INVOKABLE void closeGraduationOffer();

    static QVariantMap texts();

Q_SIGNALS:
    // One signal per value, so that a change redraws only what shows it.
    void chipFormChanged();
    void errorFormChanged();
    void errorTextChanged();
    void helpTextChanged();
    void historyBadgeChanged();
    void lastErrorChanged();
    void noEmailHintChanged();
    void pinDriftChanged();
    void pinHelpChanged();
    void pinnedChanged();
    void recoveryChanged();
    void recoveryEntryChanged();
    void replyAllChanged();
    void senderNameChanged();
    void showEmptyStateChanged();
    void showReplyScopeChanged();
    void styleSummaryChanged();
    void subjectChanged();

private Q_SLOTS:
    void refresh();

private:
    struct State {
        QString form;
        bool pinned = false;
        QString senderName;
        QString subject;
        QString historyBadge;
        std::optional<QString> styleSummary;
        bool drift = false;
        QString helpText;
        bool replyScope = false;
        bool replyAll = false;
        QString pinHelp;
        bool errorForm = false;
        QString errorText;
        QString noEmailHint;
        QString cleanupEntryLabel;
        QString cleanupEntryHelp;
        QString cleanupEntrySymbol;
        bool emptyState = false;
        std::optional<QString> lastError;
        Recovery recovery = Recovery::none;
        bool operator==(const State&) const = default;
    };
    State compute() const;
    Recovery fallbackRecovery(const QString& error) const;
    void followShownSender();
    void dropInsight();
    QCoro::Task<> lookUp(QString key, QString address);

    PanelView& m_view;
    PanelViewModel& m_vm;
    PanelContextEnvironment m_env;
    State m_state;
    // The shown message's selection identity and sender, and what was learned about it.
    QString m_insightKey;
    std::optional<SenderInsight> m_insight;
    quint64 m_lookup = 0;
};

} // namespace quorvane
