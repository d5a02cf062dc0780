/*
 * Computes a snapshot of what the panel shows about its current message and errors, and tells QML
 * which parts changed. Signals from the model, view, settings and permissions lead to refresh(),
 * which calls compute(), compares the result with m_state and emits signals for the differences.
 * Sender details take a second path: followShownSender() keys them by message and address,
 * lookUp() awaits them, and m_lookup discards answers that come too late. User actions are
 * forwarded to the model, the view or the shared PanelDelegate, so their effects reach the
 * snapshot only through a later refresh.
 */
#include "panel/PanelContext.h"

#include "drafting/PanelModelSupport.h"
#include "drafting/PanelViewModel.h"
#include "foundation/Localization.h"
#include "foundation/NotificationCenter.h"
#include "mail/MailBridge.h"
#include "panel/OneShotScheduler.h"
#include "panel/PanelDelegate.h"
#include "panel/PanelView.h"
#include "platform/announcer/Announcer.h"
#include "platform/workspace/LinuxWorkspace.h"
#include "providers/LocalProviderReadinessStore.h"
#include "foundation/PoolTask.h"
#include "settings/AppSettings.h"
#include "settings/SettingsTab.h"
#include "shell/AlertPresenter.h"
#include "shell/PermissionWatcher.h"
#include "style/StyleIndexer.h"
#include "style/StyleIndexerStatus.h"

#include <QPointer>

#include <cmath>

namespace quorvane {

namespace {

bool isLocalKind(AIProviderKind kind)
{
    // fallbackRecovery() asks for readiness only for the kinds listed here. A local provider
    // missing from this list would never lead to the settings button by being unready.
    return kind == AIProviderKind::apple || kind == AIProviderKind::ollama || kind == AIProviderKind::localopenai;
}

} // namespace

PanelContextEnvironment PanelContextEnvironment::system()
{
    // The announcer and alerts members stay null here. Alerts then fall back to
    // AlertPresenter::shared(), but drift is not spoken unless the caller fills in an announcer.
    PanelContextEnvironment env;
    env.settings = &AppSettings::shared();
    env.notifications = &NotificationCenter::defaultCenter();
    env.permissions = &PermissionWatcher::shared();
    env.scheduler = &QtOneShotScheduler::shared();
    env.indexerStatus = &StyleIndexerStatus::shared();
    env.senderInsight = [](QString address) -> QCoro::Task<SenderInsight> {
        // The sample store reads message bodies from disk and the shared indexer may be
        // created by this first call: both stay off the main thread.
        QCoro::Task<SenderInsight> looking = runInPool([address] {
            // The address is captured by copy because this body runs on a pool thread, apart from
            // the coroutine that started it.
            SenderInsight insight;
            insight.profile = *SenderIntelligence::profile(address);
            if (!address.isEmpty())
                insight.styleSummary = StyleIndexer::shared().recipientStyleSummary(address.toLower());
            return insight;
        });
        SenderInsight insight = co_await std::move(looking);
        co_return insight;
    };
    env.readiness = [](AIProviderKind kind) { return LocalProviderReadinessStore::shared().state(kind); };
    env.onReadinessChange = [](QObject* context, std::function<void()> step) {
        QObject::connect(&LocalProviderReadinessStore::shared(), &LocalProviderReadinessStore::statesChanged, context,
                         std::move(step));
    };
    env.openMailProgram = [] {
        // One workspace is created on first use and kept for later calls. The coroutine receives
        // its own shared_ptr, so the object stays alive while a call is suspended.
        static const auto workspace = std::make_shared<LinuxWorkspace>();
        detach(PanelContext::openMailProgram(workspace));
    };
    return env;
}

PanelContext::PanelContext(PanelView& view, PanelViewModel& model, PanelContextEnvironment environment,
                           QObject* parent)
    : QObject(parent)
    , m_view(view)
    , m_vm(model)
    , m_env(std::move(environment))
{
    PanelView::refreshOnEveryModelChange(m_vm, this);
    connect(&m_vm, &PanelViewModel::pinnedMessageChanged, this, &PanelContext::followShownSender);
    connect(&m_vm, &PanelViewModel::liveMessageChanged, this, &PanelContext::followShownSender);
    connect(&m_view, &PanelView::cleanupRecoveryIndicatorChanged, this, &PanelContext::refresh);
    connect(&m_view, &PanelView::layoutChanged, this, &PanelContext::refresh);
    if (m_env.permissions)
        connect(m_env.permissions, &PermissionWatcher::mailAutomationChanged, this, &PanelContext::refresh);
    if (m_env.settings)
        connect(m_env.settings, &AppSettings::activeProviderChanged, this, &PanelContext::refresh);
    // The hook is supplied by the caller and may keep the step longer than this object lives, so
    // the step goes through a QPointer instead of a bare this.
    if (m_env.onReadinessChange)
        m_env.onReadinessChange(this, [self = QPointer<PanelContext>(this)] {
            if (self)
                self->refresh();
        });
    if (StyleIndexerStatus* status = m_env.indexerStatus) {
        // What was learned may have changed: the shown sender is looked up again.
        for (auto signal : {&StyleIndexerStatus::versionChanged, &StyleIndexerStatus::lastIndexedAtChanged,
                            &StyleIndexerStatus::isRunningChanged})
            connect(status, signal, this, &PanelContext::dropInsight);
    }
    // The first snapshot is stored directly, without signals or a drift announcement. It must
    // exist before followShownSender(), whose refresh() compares against it.
    m_state = compute();
    followShownSender();
}

PanelContext::~PanelContext() = default;

QString PanelContext::displayName(const QString& sender)
{
    // Text without an angle bracket is returned exactly as given, with no trimming or quote
    // removal.
    const qsizetype angle = sender.indexOf(u'<');
    if (angle < 0)
        return sender;
    QString name = sender.left(angle).trimmed();
    qsizetype start = 0;
    qsizetype end = name.size();
    while (start < end && name.at(start) == u'"')
        ++start;
    while (end > start && name.at(end - 1) == u'"')
        --end;
    name = name.mid(start, end - start);
    return name.isEmpty() ? sender : name;
}

std::optional<MailMessageRef> PanelContext::contextMessage() const
{
    if (m_vm.pinnedMessage())
        return m_vm.pinnedMessage();
    return m_vm.liveMessage();
}

// The shown sender.

void PanelContext::followShownSender()
{
    // contextMessage() returns a copy, so the message used here does not depend on later changes
    // in the model.
    const std::optional<MailMessageRef> message = contextMessage();
    // The key stays empty when there is no message or no sender address, and an empty key starts
    // no lookup. Including the address means that a changed sender under the same selection
    // identity also counts as new.
    QString key;
    if (message && !message->senderAddress.isEmpty())
        key = PanelViewModel::selectionIdentity(message).value_or(message->id) + u'\x1f' + message->senderAddress;
    // Repeated signals for the same message end here, which keeps the learned insight and avoids
    // another lookup.
    if (key == m_insightKey)
        return;
    m_insightKey = key;
    m_insight.reset();
    // Raised even when no new lookup starts, so an answer still on its way is refused. Going from
    // A to B and back to A restores the same key, but the number has moved on by two, so the first
    // answer for A is dropped.
    ++m_lookup;
    if (!key.isEmpty() && m_env.senderInsight)
        detach(lookUp(key, message->senderAddress));
    // Redraws at once with the old sender's badge and style summary gone; lookUp() refreshes again
    // when the new answer arrives.
    refresh();
}

void PanelContext::dropInsight()
{
    // Without clearing the key, followShownSender() would find it equal to the shown message's key
    // and return before asking again.
    m_insightKey.clear();
    m_insight.reset();
    followShownSender();
}

QCoro::Task<> PanelContext::lookUp(QString key, QString address)
{
    // Members may be touched after the co_await only through this pointer, since the panel can be
    // destroyed while the lookup runs. Key and address are parameters by value for the same
    // reason: the coroutine needs its own copies.
    QPointer<PanelContext> self(this);
    // Read before the wait, so it records which request this coroutine belongs to.
    const quint64 lookup = m_lookup;
    QCoro::Task<SenderInsight> looking = m_env.senderInsight(address);
    SenderInsight insight = co_await std::move(looking);
    // A newer message or a new learning run made this answer stale.
    if (!self || self->m_lookup != lookup || self->m_insightKey != key)
        co_return;
    self->m_insight = std::move(insight);
    self->refresh();
}

// Decisions.

PanelContext::Recovery PanelContext::fallbackRecovery(const QString& error) const
{
    // Whole texts, exactly: a longer error that merely contains one is something else.
    if (error == quorvane::tr("panel.disabled.add_key") || error == quorvane::tr("error.ai_missing_key"))
        return Recovery::providerSettings;
    // Without settings the active provider is unknown, so only the two exact texts above can offer
    // a button.
    if (!m_env.settings)
        return Recovery::none;
    const AIProviderKind active = m_env.settings->activeProvider();
    // Here the error's wording no longer matters: with ollama active and not ready, any error
    // offers the provider settings. For a provider that is not local, the same error offers
    // nothing.
    if (isLocalKind(active) && m_env.readiness && !m_env.readiness(active).isReady())
        return Recovery::providerSettings;
    return Recovery::none;
}

PanelContext::State PanelContext::compute() const
{
    // Each run starts from default values, so fields of a form that no longer applies fall back to
    // empty or false. Leaving the message form thereby clears pinned, drift and replyScope without
    // extra code.
    State s;
    const PanelAction action = m_vm.currentAction();
    const std::optional<MailMessageRef> message = contextMessage();
    // The action is checked before the message: while a draft is being improved the form is
    // "draft" even if a message is selected. Only the "message" form guarantees that message has a
    // value, which the branch below relies on.
    if (action == PanelAction::improveDraft)
        s.form = QStringLiteral("draft");
    else if (action == PanelAction::freeform)
        s.form = QString();
    else
        s.form = message ? QStringLiteral("message") : QStringLiteral("noSelection");

    if (s.form == u"message") {
        const std::optional<MailMessageRef>& pinnedMessage = m_vm.pinnedMessage();
        const std::optional<MailMessageRef>& live = m_vm.liveMessage();
        s.pinned = pinnedMessage.has_value();
        s.senderName = displayName(message->sender);
        s.subject = message->subject;
        if (m_insight) {
            // A total of zero leaves the badge empty instead of showing a count of 0.
            if (m_insight->profile.totalSent > 0)
                s.historyBadge = trFormat("panel.sender_chip_past", QString::number(m_insight->profile.totalSent));
            s.styleSummary = m_insight->styleSummary;
        }
        // When a pin exists, message is the pinned one, so this compares pinned with live. Pinned
        // id 7 and live id 9 give drift; with no live message there is none.
        s.drift = pinnedMessage && live && live->id != message->id;
        QStringList help{s.senderName + QStringLiteral(" \u2014 ") + message->subject};
        if (s.styleSummary)
            help.append(*s.styleSummary);
        if (s.drift)
            help.append(trFormat("panel.context_mail_shows", displayName(live->sender)));
        s.helpText = help.join(u'\n');
        // With a single recipient there is no choice between replying to one and to all, so the
        // control appears from two recipients up.
        s.replyScope = message->recipients.size() >= 2;
        s.replyAll = m_vm.replyAllSelected();
        s.pinHelp = quorvane::tr(s.pinned ? "panel.context_unpin_help" : "panel.context_pin_help");
    } else if (s.form == u"noSelection") {
        const std::optional<QString>& error = m_vm.contextError();
        // An error that is present but empty counts as no error. The hint and the cleanup entry
        // are filled only in the other branch, so a context error hides both.
        s.errorForm = error && !error->isEmpty();
        if (s.errorForm) {
            s.errorText = *error;
        } else {
            const bool automation = !m_env.permissions || m_env.permissions->mailAutomation();
            s.noEmailHint = quorvane::tr(automation ? "panel.context_no_email_hint" : "panel.context_no_email_grant");
            switch (m_view.cleanupRecoveryIndicator()) {
            // The label stays empty, and showRecoveryEntry() reads an empty label as no entry. Any
            // new indicator case therefore needs a label to become visible.
            case InboxResetRecoveryIndicator::none:
                break;
            case InboxResetRecoveryIndicator::review:
                s.cleanupEntryLabel = quorvane::tr("panel.inbox_reset_review_pending");
                s.cleanupEntryHelp = quorvane::tr("panel.inbox_reset_review_pending_help");
                s.cleanupEntrySymbol = QStringLiteral("checkmark.circle.fill");
                break;
            case InboxResetRecoveryIndicator::verification:
                s.cleanupEntryLabel = quorvane::tr("panel.inbox_reset_verification_pending");
                s.cleanupEntryHelp = quorvane::tr("panel.inbox_reset_verification_pending_help");
                s.cleanupEntrySymbol = QStringLiteral("exclamationmark.triangle.fill");
                break;
            }
        }
    }
    // Decided apart from the chip's form. Output already produced or still streaming keeps the
    // empty state away, so losing the selection does not cover a result.
    s.emptyState = panelsupport::readsMessage(action) && !message && m_vm.streamingOutput().isEmpty() && !m_vm.isStreaming();

    s.lastError = m_vm.lastError();
    if (s.lastError) {
        // A recovery named by the model wins; the error text is examined only when the model gave
        // none.
        if (const std::optional<PanelErrorRecovery>& recovery = m_vm.lastErrorRecovery()) {
            switch (*recovery) {
            case PanelErrorRecovery::copyResult: s.recovery = Recovery::copyResult; break;
            case PanelErrorRecovery::openProviderSettings: s.recovery = Recovery::providerSettings; break;
            case PanelErrorRecovery::teachVoice: s.recovery = Recovery::teachVoice; break;
            }
        } else {
            s.recovery = fallbackRecovery(*s.lastError);
        }
    }
    return s;
}

void PanelContext::refresh()
{
    State next = compute();
    // The comparison covers every State field by its defaulted operator. A new field is thus
    // noticed here automatically, but QML hears of it only if a tell line is added below.
    if (next == m_state)
        return;
    // Must be worked out before the exchange, which overwrites the old drift value.
    const bool driftBegins = next.drift && !m_state.drift;
    // The new state is in place before the first signal goes out, so a handler that reads several
    // properties finds them all from the same snapshot.
    const State previous = std::exchange(m_state, std::move(next));
    const State& now = m_state;
    auto tell = [](bool differs, void (PanelContext::*signal)(), PanelContext* self) {
        if (differs)
            Q_EMIT(self->*signal)();
    };
    tell(previous.form != now.form, &PanelContext::chipFormChanged, this);
    tell(previous.pinned != now.pinned, &PanelContext::pinnedChanged, this);
    tell(previous.senderName != now.senderName, &PanelContext::senderNameChanged, this);
    tell(previous.subject != now.subject, &PanelContext::subjectChanged, this);
    tell(previous.historyBadge != now.historyBadge, &PanelContext::historyBadgeChanged, this);
    tell(previous.styleSummary != now.styleSummary, &PanelContext::styleSummaryChanged, this);
    tell(previous.drift != now.drift, &PanelContext::pinDriftChanged, this);
    tell(previous.helpText != now.helpText, &PanelContext::helpTextChanged, this);
    tell(previous.replyScope != now.replyScope, &PanelContext::showReplyScopeChanged, this);
    tell(previous.replyAll != now.replyAll, &PanelContext::replyAllChanged, this);
    tell(previous.pinHelp != now.pinHelp, &PanelContext::pinHelpChanged, this);
    tell(previous.errorForm != now.errorForm, &PanelContext::errorFormChanged, this);
    tell(previous.errorText != now.errorText, &PanelContext::errorTextChanged, this);
    tell(previous.noEmailHint != now.noEmailHint, &PanelContext::noEmailHintChanged, this);
    // Label, help, symbol and showRecoveryEntry share one notify signal, so a difference in any of
    // the three strings has to raise it.
    tell(previous.cleanupEntryLabel != now.cleanupEntryLabel || previous.cleanupEntryHelp != now.cleanupEntryHelp
             || previous.cleanupEntrySymbol != now.cleanupEntrySymbol,
         &PanelContext::recoveryEntryChanged, this);
    tell(previous.emptyState != now.emptyState, &PanelContext::showEmptyStateChanged, this);
    // Also the notify signal of showErrorRow. Because the optional itself is compared, going from
    // no error to an empty error text counts as a change.
    tell(previous.lastError != now.lastError, &PanelContext::lastErrorChanged, this);
    tell(previous.recovery != now.recovery, &PanelContext::recoveryChanged, this);
    // Heard once per drift: only the change to true speaks.
    if (driftBegins && m_env.announcer)
        m_env.announcer->announce(quorvane::tr("panel.context_pinned_drift"), Announcer::Priority::high);
}

QString PanelContext::recoveryTitle() const
{
    switch (m_state.recovery) {
    case Recovery::none: return QString();
    case Recovery::copyResult: return buttonTitle(PanelErrorRecovery::copyResult);
    case Recovery::providerSettings: return quorvane::tr("onb.ai_setup_cta");
    case Recovery::teachVoice: return buttonTitle(PanelErrorRecovery::teachVoice);
    }
    return QString();
}

// The chip's controls.

void PanelContext::togglePin() { m_vm.togglePin(); }

// Only the model is changed here; replyAll() returns the new choice once a refresh has read it
// back from replyAllSelected().
void PanelContext::setReplyAll(bool value) { m_vm.setReplyAll(value); }

QString PanelContext::senderInfoTitle(const MailMessageRef& message)
{
    return trFormat("panel.sender_info_title", displayName(message.sender));
}

QStringList PanelContext::senderInfoLines(const SenderProfile& profile)
{
    // The total is the one line that is always present; the others appear only when the profile
    // has a value for them.
    QStringList lines{trFormat("panel.sender_info_total", profile.totalSent)};
    if (profile.firstSeen)
        lines.append(trFormat("panel.sender_info_first", abbreviatedDate(*profile.firstSeen)));
    if (profile.lastSeen)
        lines.append(trFormat("panel.sender_info_last", abbreviatedDate(*profile.lastSeen)));
    if (!profile.topics.isEmpty())
        lines.append(trFormat("panel.sender_info_topics", profile.topics.join(QStringLiteral(", "))));
    // The average is cut, not rounded: 42.9 is shown as 42. An average of 0.5 passes the check and
    // is shown as 0.
    if (profile.avgUserReplyLength > 0)
        lines.append(trFormat("panel.sender_info_avg_words", qint64(std::trunc(profile.avgUserReplyLength))));
    return lines;
}

void PanelContext::showSenderInfo()
{
    const std::optional<MailMessageRef> message = contextMessage();
    if (!message)
        return;
    // Captures this, so it may be called only while the panel exists; the coroutine below checks
    // its QPointer first.
    auto present = [this](const MailMessageRef& shown, const SenderProfile& profile) {
        AlertSpec alert;
        alert.style = AlertSpec::Style::informational;
        alert.id = QStringLiteral("panel.sender_info_title");
        alert.messageText = senderInfoTitle(shown);
        alert.informativeText = senderInfoLines(profile).join(u'\n');
        alert.buttons = {quorvane::tr("alert.ok")};
        alert.activates = true;
        AlertPresenter::run(m_env.alerts ? m_env.alerts : AlertPresenter::shared(), alert);
    };
    if (m_insight) {
        present(*message, m_insight->profile);
        return;
    }
    // Not looked up yet (or an empty address): asked now, without blocking.
    if (!m_env.senderInsight) {
        // Only the address is filled in, so the alert's text consists of the total line alone.
        present(*message, SenderProfile{message->senderAddress, std::nullopt, std::nullopt, std::nullopt, 0, {}, 0});
        return;
    }
    // The lambda captures nothing and gets everything as parameters, because the lambda object is
    // gone after this statement while the coroutine may still be waiting. Its parameters live in
    // the coroutine itself. The alert describes the message shown at the click, even if the
    // selection changes meanwhile, and the answer is not stored in m_insight.
    detach([](QPointer<PanelContext> self, MailMessageRef shown, auto present) -> QCoro::Task<> {
        QCoro::Task<SenderInsight> looking = self->m_env.senderInsight(shown.senderAddress);
        const SenderInsight insight = co_await std::move(looking);
        if (self)
            present(shown, insight.profile);
    }(QPointer<PanelContext>(this), *message, present));
}

void PanelContext::openInboxReset()
{
    if (PanelDelegate* delegate = PanelDelegate::shared())
        delegate->openInboxReset();
}

void PanelContext::grantMailAccess()
{
    if (PanelDelegate* delegate = PanelDelegate::shared())
        delegate->requestMailAccess();
}

QCoro::Task<> PanelContext::openMailProgram(std::shared_ptr<Workspace> workspace)
{
    QCoro::Task<QStringList> listing = workspace->runningApplicationsAsync();
    const QStringList running = co_await std::move(listing);
    // A running program is only activated, and the early return keeps a second copy from being
    // launched below.
    if (running.contains(MailBridge::mailBundleIdentifier)) {
        QCoro::Task<> activating = workspace->activate(MailBridge::mailBundleIdentifier);
        co_await std::move(activating);
        co_return;
    }
    if (const std::optional<ApplicationLocation> location = workspace->applicationLocation(MailBridge::mailBundleIdentifier))
        workspace->openApplication(*location, OpenConfiguration{/*activates=*/true}, [](std::optional<QString>) {});
}

void PanelContext::openMail()
{
    if (m_env.openMailProgram)
        m_env.openMailProgram();
}

// The teaser.

void PanelContext::dismissTeaser() { m_view.dismissInboxCleanupTeaser(); }

void PanelContext::openFromTeaser()
{
    m_view.dismissInboxCleanupTeaser();
    openInboxReset();
}

// The error row.

void PanelContext::runRecovery()
{
    // Uses the stored decision, the same one recoveryTitle() reads, so the action matches the
    // button's title.
    switch (m_state.recovery) {
    case Recovery::none:
        return;
    case Recovery::copyResult:
        // A refused copy replaces the error with its own text instead of a toast.
        if (m_vm.copyToClipboard())
            m_view.showToast(quorvane::tr("panel.toast_copied"), 2);
        return;
    case Recovery::providerSettings:
        openActiveProviderSettings();
        return;
    case Recovery::teachVoice:
        if (PanelDelegate* delegate = PanelDelegate::shared())
            delegate->reindexSentMail();
        return;
    }
}

void PanelContext::openActiveProviderSettings()
{
    if (PanelDelegate* delegate = PanelDelegate::shared())
        delegate->openSettings(SettingsTab::providers);
    // The settings window has already been requested by now; without settings there is just no
    // provider to focus in it.
    if (!m_env.settings)
        return;
    // The provider of this moment, even if the user switches within the delay.
    const AIProviderKind provider = m_env.settings->activeProvider();
    // The centre outlives the panel; the step is skipped once this object is gone.
    NotificationCenter* center = m_env.notifications;
    // Holds copies of the pointer and the provider rather than this, so the step reads nothing
    // from the panel when it runs.
    auto post = [center, provider] {
        if (center)
            center->post(notifications::aiPaneFocusProvider, notificationObject(provider));
    };
    // Without a scheduler there is no delay: the notification is posted before this method
    // returns.
    if (m_env.scheduler)
        m_env.scheduler->schedule(std::chrono::milliseconds(150), this, post);
    else
        post();
}

// The graduation offer.

void PanelContext::offerGraduationIfDue(int insertCount)
{
    if (m_view.revealedFullPanelThisSession() || !m_env.settings)
        return;
    // A stored choice wins; the value taken at launch counts only while the user has none.
    const bool simple = m_env.settings->panelSimpleMode().value_or(m_env.settings->panelSimpleModeAtLaunch());
    // Tests for at least five rather than exactly five. If the fifth insert was skipped because
    // the full panel had been revealed that session, the sixth can still bring the offer in a
    // later one.
    if (!simple || insertCount < 5 || m_env.settings->panelGraduationOffered())
        return;
    // Stored before the row shows: however the offer ends, it never returns.
    m_env.settings->setPanelGraduationOffered(true);
    m_view.setShowGraduationOffer(true);
}

void PanelContext::openFullLayout()
{
    if (m_env.settings)
        m_env.settings->setPanelSimpleMode(false);
    m_view.setShowGraduationOffer(false);
}

void PanelContext::closeGraduationOffer() { m_view.setShowGraduationOffer(false); }

QVariantMap PanelContext::texts()
{
    QVariantMap map;
    // Dots become underscores so that QML can read an entry as a plain property: panel.reply_all
    // becomes panel_reply_all. Two keys that differ only in a dot and an underscore would
    // overwrite each other. The property is CONSTANT, so bindings do not expect these texts to
    // change while the panel lives.
    for (const char* key :
         {"panel.context_improving_draft", "panel.context_mail_error", "panel.context_grant_now",
          "panel.context_no_email", "panel.context_open_mail_help", "panel.contextual_sender",
          "panel.context_pinned_drift", "panel.pill_reply", "panel.reply_all", "panel.reply_all_help",
          "menu.inbox_reset", "panel.inbox_cleanup_teaser_title", "panel.inbox_cleanup_teaser_dismiss",
          "panel.inbox_cleanup_teaser_body", "panel.inbox_cleanup_teaser_action", "panel.empty_no_selection_title",
          "panel.empty_no_selection_body", "panel.graduation_offer", "panel.graduation_open_full", "common.close"})
        map.insert(QString::fromLatin1(key).replace(u'.', u'_'), quorvane::tr(key));
    return map;
}

} // namespace quorvane
