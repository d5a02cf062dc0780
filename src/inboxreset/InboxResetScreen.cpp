/*
 * Gives QML the state of the inbox reset screen as plain values, maps and row lists, and turns the
 * user's choices into calls on the model or the sender choice store. The getters compute their
 * answers from the model when asked; the screen itself holds the cleanup mode, the list filter,
 * the open confirmation questions, two facts about the mail host, the remembered choices as last
 * read and the last error text. One signal, changed, tells QML to read everything again: routine
 * model signals reach it bundled through a timer, while phase and error changes send it at once
 * and may also be announced. Destructive steps come in pairs, an ask that sets a flag and an
 * answer that clears it and acts on a yes.
 */
#include "inboxreset/InboxResetScreen.h"

#include "foundation/Localization.h"
#include "inboxreset/InboxResetPlanBar.h"
#include "inboxreset/InboxResetPlanReview.h"
#include "inboxreset/InboxResetReceiptPieces.h"
#include "inboxreset/InboxResetReceiptScreens.h"
#include "inboxreset/InboxResetResultsPresenter.h"
#include "inboxreset/InboxResetTexts.h"
#include "platform/announcer/Announcer.h"
#include "records/ActivityHistoryStore.h"
#include "records/ActivityHistoryViewModel.h"

#include <QTimer>

namespace quorvane {

namespace {

// Indexed by the value of InboxResetListFilter, so the order here must match the enum. A filter
// added there needs a name here and a higher bound in setListFilter.
const char* const filterNames[] = {"all", "staged", "kept", "unreviewed"};

// The name QML compares to decide on an extra button; a card without one gives an empty string.
QString extraName(InboxResetSelectionCard::Extra extra)
{
    switch (extra) {
    case InboxResetSelectionCard::Extra::openMail:
        return QStringLiteral("openMail");
    case InboxResetSelectionCard::Extra::requestAccess:
        return QStringLiteral("requestAccess");
    case InboxResetSelectionCard::Extra::none:
        break;
    }
    return QString();
}

} // namespace

// The mail permission is read from m_actions, since the parameter has been moved from by then;
// m_actions must therefore be declared before m_mailAutomation in the class. The last error starts
// as the model's present text, so an error that was there before the screen is not announced when
// its signal comes again unchanged.
InboxResetScreen::InboxResetScreen(InboxResetViewModel& model, Announcer* announcer, Actions actions, QObject* parent)
    : QObject(parent)
    , m_model(&model)
    , m_announcer(announcer)
    , m_actions(std::move(actions))
    , m_mailAutomation(m_actions.mailAutomation)
    , m_lastError(model.errorMessageText())
    , m_planBar(new InboxResetPlanBarPresenter(model, this))
    , m_planReview(new InboxResetPlanReviewPresenter(model, this))
    , m_receipt(new InboxResetReceiptPresenter(model, this))
{
    // An operation ends with a dozen of these in one go; the screen's bindings (the history,
    // the remembered choices, the receipt buttons) are evaluated once for them all.
    auto* coalesce = new QTimer(this);
    // With a zero interval the timer fires once control is back in the event loop, and starting it
    // again while it waits only restarts it. Twelve model signals in one call thus give one
    // changed.
    coalesce->setSingleShot(true);
    coalesce->setInterval(0);
    connect(coalesce, &QTimer::timeout, this, &InboxResetScreen::changed);
    const auto relay = [coalesce] { coalesce->start(); };
    // Phase and error changes are left out of this list because they have slots of their own that
    // must run at once, for the filter reset and the announcements.
    for (auto signal : {&InboxResetViewModel::snapshotChanged, &InboxResetViewModel::actionsChanged,
                        &InboxResetViewModel::mailboxSelectionChanged, &InboxResetViewModel::operationCompletedChanged,
                        &InboxResetViewModel::operationTotalChanged, &InboxResetViewModel::isStopRequestedChanged,
                        &InboxResetViewModel::hasDamagedRecoveryJournalChanged,
                        &InboxResetViewModel::isCheckingRecoveryChanged, &InboxResetViewModel::isRecoveryFlowChanged,
                        &InboxResetViewModel::hasUnresolvedReceiptChanged, &InboxResetViewModel::canVerifyChanged,
                        &InboxResetViewModel::canUndoChanged, &InboxResetViewModel::canKeepChangesChanged,
                        &InboxResetViewModel::hasUncertainReceiptChanged,
                        &InboxResetViewModel::isAcknowledgingReceiptChanged})
        connect(&model, signal, this, relay);
    connect(&model, &InboxResetViewModel::phaseChanged, this, &InboxResetScreen::phaseChanged);
    // The history follows the log live: records added, finished or trimmed anywhere.
    ActivityHistoryStore& activity = m_actions.activity ? *m_actions.activity : model.activityLog();
    // The screen is the context object here as above, so the connection ends with it and the relay
    // cannot reach the timer, its child, afterwards.
    connect(&activity, &ActivityHistoryStore::recordsChanged, this, relay);
    connect(&model, &InboxResetViewModel::errorMessageChanged, this, &InboxResetScreen::errorChanged);
    // Made last, as it is handed the screen itself and may read it while being built; by now the
    // model, the actions and the other presenters are set.
    m_results = new InboxResetResultsPresenter(*this, this);
}

QObject* InboxResetScreen::resultsObject() const
{
    return m_results;
}

QObject* InboxResetScreen::planBarObject() const
{
    return m_planBar;
}

QObject* InboxResetScreen::planReviewObject() const
{
    return m_planReview;
}

QObject* InboxResetScreen::receiptObject() const
{
    return m_receipt;
}

QString InboxResetScreen::page() const
{
    return inboxResetContentPage(m_model->phase());
}

// An unknown name or the present mode changes nothing. A real switch also reads the remembered
// choices again, so that ones stored since the last read are there.
void InboxResetScreen::setCleanupMode(const QString& name)
{
    const std::optional<InboxCleanupMode> mode = cleanupModeFromName(name);
    if (!mode || *mode == m_mode)
        return;
    m_mode = *mode;
    reloadChoices();
    Q_EMIT changed();
}

QString InboxResetScreen::listFilter() const
{
    return QString::fromLatin1(filterNames[int(m_filter)]);
}

// A name that matches no entry leaves the filter alone. For example "kept" is found at index 2 and
// becomes the filter with value 2.
void InboxResetScreen::setListFilter(const QString& name)
{
    for (int i = 0; i < 4; ++i)
        if (name == QLatin1String(filterNames[i]))
            setFilter(InboxResetListFilter(i));
}

void InboxResetScreen::setFilter(InboxResetListFilter filter)
{
    if (filter == m_filter)
        return;
    m_filter = filter;
    Q_EMIT changed();
}

// A scan needs a mailbox selection that is ready and no recovery check under way; either one
// missing disables it.
bool InboxResetScreen::scanEnabled() const
{
    return !m_model->isCheckingRecovery() &&
           m_model->mailboxSelectionState() == InboxResetViewModel::MailboxSelection::ready;
}

// Joins the model's mailbox state with the two facts the screen is told from outside: whether the
// mail host runs and whether automation is allowed.
InboxResetSelectionCard InboxResetScreen::selectionCard() const
{
    return inboxResetSelectionCard(m_model->mailboxSelectionState(), m_model->mailboxTitle(),
                                   m_model->mailboxUnavailableReason(), m_mailHostRunning, m_mailAutomation);
}

QVariantMap InboxResetScreen::card() const
{
    const InboxResetSelectionCard card = selectionCard();
    return {{QStringLiteral("tint"), card.tint},       {QStringLiteral("outline"), card.outline},
            {QStringLiteral("title"), card.title},     {QStringLiteral("reason"), card.reason},
            {QStringLiteral("body"), card.body},       {QStringLiteral("extra"), extraName(card.extra)},
            {QStringLiteral("symbol"), card.symbol}};
}

// Outside the phases that have a progress screen the map is empty, so QML must cope with absent
// keys.
QVariantMap InboxResetScreen::progress() const
{
    const std::optional<InboxResetProgressScreen> screen = inboxResetProgressScreen(
        m_model->phase(), m_model->operationCompleted(), m_model->operationTotal(), m_model->isStopRequested());
    if (!screen)
        return {};
    return {{QStringLiteral("title"), screen->title}, {QStringLiteral("body"), screen->body},
            {QStringLiteral("cancellable"), screen->cancellable}, {QStringLiteral("stoppable"), screen->stoppable},
            {QStringLiteral("line"), screen->progressLine}, {QStringLiteral("stopTitle"), screen->stopTitle},
            {QStringLiteral("stopEnabled"), screen->stopEnabled}};
}

QVariantMap InboxResetScreen::empty() const
{
    // Without a snapshot the omitted count is passed as 0, and the first argument tells that case
    // from a snapshot that left nothing out.
    const auto& snapshot = m_model->snapshot();
    const InboxResetEmptyTexts texts = inboxResetEmptyTexts(snapshot.has_value(), snapshot ? snapshot->omittedCount : 0);
    return {{QStringLiteral("title"), texts.title}, {QStringLiteral("body"), texts.body}};
}

QString InboxResetScreen::limitNote() const
{
    return trCount("inbox_reset.start.limit", InboxResetViewModel::scanLimit);
}

// Permission newly given on the start page makes the model look at the mailbox selection again,
// since that may have failed for lack of it. The flag is stored first, so anything that reads the
// card during the refresh already sees the new value. Withdrawal just updates the card.
void InboxResetScreen::setMailAutomation(bool allowed)
{
    if (allowed == m_mailAutomation)
        return;
    m_mailAutomation = allowed;
    if (allowed && m_model->phase() == InboxResetViewModel::Phase::start)
        m_model->refreshMailboxSelection();
    Q_EMIT changed();
}

void InboxResetScreen::setMailHostRunning(bool running)
{
    if (running == m_mailHostRunning)
        return;
    m_mailHostRunning = running;
    Q_EMIT changed();
}

QString InboxResetScreen::planDiscardBody() const
{
    return trCount("inbox_reset.plan.discard_body", m_model->planCounts().total());
}

// Undo becomes the primary button when the outcome is uncertain and verifying is not possible:
// uncertain with canVerify false gives true, uncertain with canVerify true gives false. A rescan
// is held back while a receipt is unresolved.
QVariantMap InboxResetScreen::receiptFlags() const
{
    const bool uncertain = m_model->hasUncertainReceipt();
    const bool canVerify = m_model->canVerify();
    return {{QStringLiteral("canVerify"), canVerify},
            {QStringLiteral("hasUncertainReceipt"), uncertain},
            {QStringLiteral("canUndo"), m_model->canUndo()},
            {QStringLiteral("canKeepChanges"), m_model->canKeepChanges()},
            {QStringLiteral("isAcknowledging"), m_model->isAcknowledgingReceipt()},
            {QStringLiteral("primaryUndo"), uncertain && !canVerify},
            {QStringLiteral("canRescan"), !m_model->hasUnresolvedReceipt()}};
}

// Takes the flags as a map so that a QML binding depends on the value it passes in. The last two
// settings come from the arguments, even when the map holds entries of the same names; a key
// missing from the map reads as false.
QVariantList InboxResetScreen::receiptActions(const QVariantMap& flags, bool canRescan, bool primaryUndo) const
{
    InboxResetReceiptFlags f;
    f.canVerify = flags.value(QStringLiteral("canVerify")).toBool();
    f.hasUncertainReceipt = flags.value(QStringLiteral("hasUncertainReceipt")).toBool();
    f.canUndo = flags.value(QStringLiteral("canUndo")).toBool();
    f.canKeepChanges = flags.value(QStringLiteral("canKeepChanges")).toBool();
    f.canRescan = canRescan;
    f.primaryUndo = primaryUndo;
    QVariantList buttons;
    // The help key is dereferenced to test for an empty string, so an action without help must
    // carry "" and not null.
    for (const InboxResetReceiptAction& action : inboxResetReceiptActions(f))
        buttons.append(QVariantMap{{QStringLiteral("kind"), inboxResetReceiptActionName(action.kind)},
                                   {QStringLiteral("brand"), action.brand},
                                   {QStringLiteral("returnKey"), action.returnKey},
                                   {QStringLiteral("label"), quorvane::tr(action.labelKey)},
                                   {QStringLiteral("help"), *action.helpKey ? quorvane::tr(action.helpKey) : QString()},
                                   {QStringLiteral("symbol"), action.symbol}});
    return buttons;
}

// Takes the kind names that receiptActions hands out; an unknown one does nothing.
void InboxResetScreen::runReceiptAction(const QString& kind)
{
    using Kind = InboxResetReceiptAction::Kind;
    const std::optional<Kind> action = inboxResetReceiptActionFromName(kind);
    if (!action)
        return;
    switch (*action) {
    case Kind::verify:
        m_model->verifyRecovery();
        break;
    case Kind::undo:
        m_model->undo();
        break;
    // Two buttons with different labels, one effect: both accept the changes as they are.
    case Kind::keep:
    case Kind::finish:
        m_model->keepChanges();
        break;
    // Goes straight to the scan, without the question about a staged plan that rescan() may ask.
    case Kind::rescan:
        m_model->startScan();
        break;
    }
}

QString InboxResetScreen::text(const QString& key) const
{
    // Qualified, because plain tr inside a QObject means QObject::tr. The UTF-8 bytes live until
    // the end of this statement, so the pointer must not be kept.
    return quorvane::tr(key.toUtf8().constData());
}

QString InboxResetScreen::textWith(const QString& key, qint64 number) const
{
    return trFormat(key.toUtf8().constData(), number);
}

void InboxResetScreen::present()
{
    reloadChoices();
    m_model->prepareForPresentation();
}

// The store and the clock come from the actions when given there, otherwise from the model; the
// other methods that need them choose the same way, so reads and deletions hit one store.
// Replacing m_choices also changes what a row index means. Sends changed itself.
void InboxResetScreen::reloadChoices()
{
    InboxResetSenderChoiceStore& store = m_actions.choices ? *m_actions.choices : m_model->senderChoiceStore();
    m_choices = store.allChoices(m_actions.now ? m_actions.now() : m_model->currentTime());
    Q_EMIT changed();
}

// Rows keep the order of m_choices, as forgetChoice takes a row's index. The ages are computed
// against the present time on each read.
QVariantList InboxResetScreen::rememberedChoices() const
{
    const QDateTime now = m_actions.now ? m_actions.now() : m_model->currentTime();
    QVariantList rows;
    for (const InboxResetSenderChoiceSummary& choice : m_choices) {
        // The address is blanked when it equals the sender's identity, so the same text is not
        // shown twice in a row.
        rows.append(QVariantMap{
            {QStringLiteral("id"), choice.id()},
            {QStringLiteral("title"), choice.senderIdentity},
            {QStringLiteral("address"), choice.address == choice.senderIdentity ? QString() : choice.address},
            {QStringLiteral("account"), choice.accountID},
            {QStringLiteral("when"), ActivityHistoryViewModel::relativeTimeText(choice.updatedAt, now)},
            {QStringLiteral("actionTitle"), inboxResetActionTitle(choice.action)},
            {QStringLiteral("tint"), inboxResetActionTint(choice.action)},
            {QStringLiteral("actionSymbol"), inboxResetActionSymbol(choice.action)},
        });
    }
    return rows;
}

// Reads the same log whose recordsChanged the constructor relays, so the list and its updates stay
// in step.
QVariantList InboxResetScreen::history() const
{
    const ActivityHistoryStore& activity = m_actions.activity ? *m_actions.activity : m_model->activityLog();
    const QDateTime now = m_actions.now ? m_actions.now() : m_model->currentTime();
    QVariantList rows;
    for (const QuorvaneActivityRecord& record : activity.records()) {
        if (record.kind != QuorvaneActivityKind::inboxCleanup)
            continue;
        // Target and count are optional, the time is not: a record with both gives three parts
        // joined by dots, one with neither gives the time alone and no stray separator.
        QStringList meta;
        if (record.target && !record.target->isEmpty())
            meta.append(*record.target);
        if (record.affectedCount)
            meta.append(ActivityHistoryViewModel::itemsText(*record.affectedCount));
        meta.append(ActivityHistoryViewModel::relativeTimeText(record.updatedAt, now));
        rows.append(QVariantMap{
            {QStringLiteral("id"), record.id.toString()},
            {QStringLiteral("title"), record.title},
            {QStringLiteral("detail"), record.detail.value_or(QString())},
            {QStringLiteral("meta"), meta.join(QStringLiteral(" \u00B7 "))},
            {QStringLiteral("status"), cleanupHistoryStatus(record.status)},
            {QStringLiteral("tone"), ActivityHistoryViewModel::statusTone(record.status)},
            {QStringLiteral("statusSymbol"), cleanupHistorySymbol(record.status)},
        });
    }
    return rows;
}

QString InboxResetScreen::rememberedCount() const
{
    return trCount("inbox_cleanup.keep_clean.count", m_choices.size());
}

QString InboxResetScreen::forgetAllBody() const
{
    return trCount("inbox_cleanup.keep_clean.clear_all_confirm_body", m_choices.size());
}

// An index outside the list, such as one from a row that has since gone, is ignored.
void InboxResetScreen::forgetChoice(int index)
{
    if (index < 0 || index >= m_choices.size())
        return;
    // Refers into m_choices, which reloadChoices replaces, so it must not be used after that call.
    const InboxResetSenderChoiceSummary& choice = m_choices[index];
    InboxResetSenderChoiceStore& store = m_actions.choices ? *m_actions.choices : m_model->senderChoiceStore();
    store.forget({choice.accountID, choice.address, choice.senderIdentity});
    reloadChoices();
}

void InboxResetScreen::askForgetAll()
{
    m_confirmingForgetAll = true;
    Q_EMIT changed();
}

// The flag falls on either answer, which closes the question; the store is touched on a yes alone.
void InboxResetScreen::answerForgetAll(bool forget)
{
    m_confirmingForgetAll = false;
    if (forget) {
        InboxResetSenderChoiceStore& store =
            m_actions.choices ? *m_actions.choices : m_model->senderChoiceStore();
        store.forgetAll();
        reloadChoices();
    }
    Q_EMIT changed();
}

// When the present state calls for a question first, the scan waits for answerPlanDiscard;
// otherwise it starts at once.
void InboxResetScreen::rescan()
{
    if (inboxResetRescanAsks(state())) {
        m_confirmingPlanDiscard = true;
        Q_EMIT changed();
        return;
    }
    m_model->startScan();
}

// The question is closed and QML told before the scan starts, so it is not still open when the
// phase moves on.
void InboxResetScreen::answerPlanDiscard(bool discard)
{
    m_confirmingPlanDiscard = false;
    Q_EMIT changed();
    if (discard)
        m_model->startScan();
}

void InboxResetScreen::askQuarantine()
{
    m_confirmingQuarantine = true;
    Q_EMIT changed();
}

// Closes the question first, as answerPlanDiscard does, then moves the journal on a yes.
void InboxResetScreen::answerQuarantine(bool move)
{
    m_confirmingQuarantine = false;
    Q_EMIT changed();
    if (move)
        m_model->quarantineDamagedRecoveryJournal();
}

// The callback is optional; without one the button does nothing.
void InboxResetScreen::openMailHost()
{
    if (m_actions.openMailHost)
        m_actions.openMailHost();
}

void InboxResetScreen::requestAccess()
{
    if (m_actions.requestAccess)
        m_actions.requestAccess();
}

// Leaving the results drops the filter, so the next results start with all messages. It is set
// directly, not through setFilter, because changed follows here anyway.
void InboxResetScreen::phaseChanged()
{
    if (m_model->phase() != InboxResetViewModel::Phase::results)
        m_filter = InboxResetListFilter::all;
    Q_EMIT changed();
    // An empty text means this state is not announced, unless the receipt case below fills it in.
    // A recovery or an undo result keeps the general text.
    QString text = inboxResetAnnouncement(state());
    // An apply receipt is announced by the title it shows.
    if (m_model->phase() == InboxResetViewModel::Phase::receipt && !m_model->isRecoveryFlow() &&
        !m_model->hasUndoResult() && m_model->applyResult())
        text = inboxResetReceiptTitle(*m_model->applyResult(), m_model->hasUncertainReceipt());
    if (m_announcer && !text.isEmpty())
        m_announcer->announce(text, Announcer::Priority::high);
}

void InboxResetScreen::errorChanged()
{
    const QString text = m_model->errorMessageText();
    // Repeats are silent, but clearing counts as a change because the empty text is stored too: an
    // error, then the same error again, is announced once; the error, cleared, then the error
    // again is announced twice.
    const bool announce = !text.isEmpty() && text != m_lastError;
    m_lastError = text;
    Q_EMIT changed();
    if (announce && m_announcer)
        m_announcer->announce(text, Announcer::Priority::high);
}

} // namespace quorvane
