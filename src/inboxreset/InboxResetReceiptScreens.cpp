/*
 * Turns the published state of the view model into one map that QML draws as a receipt. A change
 * signal leads to refresh(), which copies the state into an InboxResetReceiptInput, lets
 * inboxResetReceiptView() choose the recovery, apply or empty screen, and flattens the resulting
 * sections into a single list of entries. The functions in between work on their arguments and the
 * translated texts alone, so a receipt follows from its input. The presenter keeps the last map it
 * handed out and signals only when a new one differs.
 */
#include "inboxreset/InboxResetReceiptScreens.h"

#include "foundation/Localization.h"
#include "inboxreset/InboxResetMessageRow.h"
#include "inboxreset/InboxResetScreens.h"
#include "inboxreset/InboxResetTexts.h"
#include "inboxreset/InboxResetViewModel.h"
#include "ui/Symbols.h"

#include <QGuiApplication>
#include <QHash>
#include <QLocale>
#include <QPalette>
#include <QTimer>

#include <algorithm>

namespace quorvane {

namespace {

// Names, not colors: a section's tint is resolved by inboxResetTintColor() in refresh(), while a
// receipt's symbolTint goes to QML as the name itself.
const QString brand = QStringLiteral("brand");
const QString orange = QStringLiteral("orange");

QList<InboxResetReceiptStat> undoStats(const InboxResetUndoResult& undo)
{
    return {{quorvane::tr("inbox_reset.undo.restored"), undo.restoredCount()},
            {quorvane::tr("inbox_reset.undo.skipped"), undo.skippedCount()}};
}

// An outcome's own detail when it has one (even an empty one), else the section's generic text.
QString detailOr(const std::optional<QString>& detail, const char* generic)
{
    return detail ? *detail : quorvane::tr(generic);
}

// Collects the messages the undo left alone. With none skipped it gives nullopt, so the callers
// never append a title with no rows beneath it.
std::optional<InboxResetOutcomeSection> undoSkippedDetails(const InboxResetUndoResult& undo)
{
    InboxResetOutcomeSection section{quorvane::tr("inbox_reset.undo.skipped_title"),
                                     QStringLiteral("exclamationmark.circle.fill"), orange, {}};
    for (const InboxResetUndoOutcome& outcome : undo.outcomes)
        if (outcome.status == InboxResetUndoStatus::skipped)
            section.rows.append({outcome.item.originalMessage, detailOr(outcome.detail, "inbox_reset.undo.skipped_generic")});
    if (section.rows.isEmpty())
        return std::nullopt;
    return section;
}

// Sorts the outcomes of an apply into four sections and joins each outcome with its scanned
// message by locator. Outcomes keep their order within a section.
QList<InboxResetOutcomeSection> applyDetails(const InboxResetApplyResult& result,
                                            const QList<InboxResetMessage>& messages)
{
    // The first scanned message of each locator; an outcome of a replaced snapshot finds none.
    QHash<InboxResetMessageLocator, qsizetype> index;
    index.reserve(messages.size());
    // Walks backwards so that the lowest position is written last and wins: for messages A, B, A
    // the entry of A is first 2, then 0.
    for (qsizetype i = messages.size() - 1; i >= 0; --i)
        index[messages[i].id()] = i;
    // The stored positions point into this same list, so the access needs no range check. An
    // outcome whose locator is not found still gets its row, with the detail but no message to
    // identify it.
    const auto messageOf = [&](const InboxResetMessageLocator& id) -> std::optional<InboxResetMessage> {
        const auto found = index.constFind(id);
        if (found == index.constEnd())
            return std::nullopt;
        return messages[*found];
    };

    InboxResetOutcomeSection confirmed{quorvane::tr("inbox_reset.receipt.confirmed_title"),
                                       QStringLiteral("checkmark.circle.fill"), QStringLiteral("green"), {}};
    InboxResetOutcomeSection accepted{quorvane::tr("inbox_reset.receipt.accepted_title"),
                                      QStringLiteral("arrow.right.circle.fill"), QStringLiteral("blue"), {}};
    InboxResetOutcomeSection unverified{quorvane::tr("inbox_reset.receipt.unverified_title"),
                                        QStringLiteral("questionmark.circle.fill"), orange, {}};
    InboxResetOutcomeSection skipped{quorvane::tr("inbox_reset.receipt.skipped_title"),
                                     QStringLiteral("exclamationmark.circle.fill"), orange, {}};
    for (const InboxResetApplyOutcome& outcome : result.outcomes) {
        const QString title = inboxResetActionTitle(outcome.action);
        switch (outcome.status) {
        case InboxResetApplyStatus::applied:
            confirmed.rows.append({messageOf(outcome.messageID), title});
            break;
        case InboxResetApplyStatus::accepted:
            accepted.rows.append({messageOf(outcome.messageID), trFormat("inbox_reset.receipt.accepted_action", title)});
            break;
        case InboxResetApplyStatus::unverified:
            unverified.rows.append(
                {messageOf(outcome.messageID), detailOr(outcome.detail, "inbox_reset.receipt.unverified_generic")});
            break;
        case InboxResetApplyStatus::skipped:
            skipped.rows.append(
                {messageOf(outcome.messageID), detailOr(outcome.detail, "inbox_reset.receipt.skipped_generic")});
            break;
        case InboxResetApplyStatus::kept:
            break; // counted only
        }
    }
    QList<InboxResetOutcomeSection> sections;
    // The loop takes pointers because the elements of a braced list are const copies, from which
    // nothing could be moved. The order here is the order on screen.
    for (InboxResetOutcomeSection* section : {&confirmed, &accepted, &unverified, &skipped})
        if (!section->rows.isEmpty())
            sections.append(std::move(*section));
    return sections;
}

// Builds the screen for both halves of a recovery: what the receipt holds while it is present, and
// the result of the undo once it is gone. An undo result adds its figures and skipped messages in
// either case, after the receipt's own sections.
InboxResetReceiptView recoveryView(const InboxResetReceiptInput& in)
{
    InboxResetReceiptView view;
    view.kind = InboxResetReceiptView::Kind::recovery;
    const bool present = in.recoveryReceipt.has_value();
    // Without a receipt the badge stays calm even if the uncertain flag is set, in keeping with
    // the completed title chosen below.
    const bool uncertain = present && in.hasUncertainReceipt;
    view.attention = uncertain;
    view.symbol = uncertain ? QStringLiteral("questionmark.circle.fill") : QStringLiteral("checkmark.circle.fill");
    view.symbolTint = uncertain ? orange : brand;
    // The order of the tests matters: with both flags set, the uncertain title wins over the
    // accepted one. The body below follows the same order.
    if (!present)
        view.title = quorvane::tr("inbox_reset.undo.complete_title");
    else if (in.hasUncertainReceipt)
        view.title = quorvane::tr("inbox_reset.receipt.attention_title");
    else if (in.hasVerificationPendingReceipt)
        view.title = quorvane::tr("inbox_reset.receipt.accepted_title");
    else
        view.title = quorvane::tr("inbox_reset.receipt.title");

    if (present) {
        if (in.hasUncertainReceipt)
            view.body = {quorvane::tr("inbox_reset.error.pending_recovery"),
                         quorvane::tr("inbox_reset.error.mutation_uncertain")};
        else if (in.hasVerificationPendingReceipt)
            view.body = {quorvane::tr("inbox_reset.receipt.accepted_recovery_body")};
        else
            view.body = {quorvane::tr("inbox_reset.receipt.pending_undo_body")};
        view.body.append(trCount("inbox_reset.message_count", in.recoveryReceipt->items.size()));
        view.sections = inboxResetRecoveryDetails(*in.recoveryReceipt);
    } else if (in.undoResult) {
        // The receipt is gone and the undo has reported, so its summary becomes the body. With
        // neither of them the body stays empty.
        view.body = {trFormat("inbox_reset.undo.summary", in.undoResult->restoredCount(), in.undoResult->skippedCount())};
    }
    if (in.undoResult) {
        view.stats = undoStats(*in.undoResult);
        if (auto section = undoSkippedDetails(*in.undoResult))
            view.sections.append(std::move(*section));
    }
    view.canRescan = !in.hasUnresolvedReceipt && !present;
    // Undo becomes the primary button only when a receipt is uncertain and cannot be verified.
    view.primaryUndo = in.hasUncertainReceipt && !in.canVerify;
    return view;
}

// Builds the receipt of an apply, or of the undo that followed it. The apply result must be set,
// as it is dereferenced unchecked; inboxResetReceiptView() tests it first.
InboxResetReceiptView applyView(const InboxResetReceiptInput& in)
{
    const InboxResetApplyResult& result = *in.applyResult;
    InboxResetReceiptView view;
    view.kind = InboxResetReceiptView::Kind::apply;
    const bool undone = in.undoResult.has_value();
    view.attention = inboxResetReceiptNeedsAttention(result, undone, in.hasUncertainReceipt);
    if (undone) {
        view.symbol = QStringLiteral("arrow.uturn.backward.circle.fill");
        view.symbolTint = brand;
        view.title = quorvane::tr("inbox_reset.undo.complete_title");
        view.body = {trFormat("inbox_reset.undo.summary", in.undoResult->restoredCount(), in.undoResult->skippedCount())};
        view.stats = undoStats(*in.undoResult);
        if (auto section = undoSkippedDetails(*in.undoResult))
            view.sections.append(std::move(*section));
    } else {
        view.symbol = view.attention ? QStringLiteral("exclamationmark.triangle.fill") : QStringLiteral("checkmark.circle.fill");
        view.symbolTint = view.attention ? orange : brand;
        view.title = inboxResetReceiptTitle(result, in.hasUncertainReceipt);
        view.body = {trFormat("inbox_reset.receipt.result_summary", result.appliedCount(), result.acceptedCount(),
                              result.unverifiedCount(), result.skippedCount())};
        // Scanned messages without an outcome. Outcomes can outnumber the messages once the
        // snapshot was replaced, hence the floor: 10 messages with 7 outcomes give 3, while 2
        // messages with 5 outcomes give 0 instead of -3.
        const qint64 unchanged = std::max<qint64>(0, qint64(in.messages.size()) - qint64(result.outcomes.size()));
        view.stats = {{quorvane::tr("inbox_reset.receipt.applied"), result.appliedCount()},
                      {quorvane::tr("inbox_reset.receipt.accepted"), result.acceptedCount()},
                      {quorvane::tr("inbox_reset.receipt.unchanged"), unchanged},
                      {quorvane::tr("inbox_reset.receipt.unverified"), result.unverifiedCount()},
                      {quorvane::tr("inbox_reset.receipt.skipped"), result.skippedCount()}};
        view.sections = applyDetails(result, in.messages);
    }
    view.showsInspection = true;
    view.inspected = trCount("inbox_reset.receipt.inspected", in.messages.size());
    view.canRescan = !in.hasUnresolvedReceipt;
    view.primaryUndo = in.hasUncertainReceipt && !in.canVerify;
    return view;
}

// The counts go out as text in the default locale, with its digits and group separators, so QML
// can show them but not calculate with them.
QVariantList statsForView(const QList<InboxResetReceiptStat>& stats)
{
    QVariantList list;
    for (const InboxResetReceiptStat& stat : stats)
        list.append(QVariantMap{{QStringLiteral("label"), stat.label}, {QStringLiteral("count"), QLocale().toString(stat.count)}});
    return list;
}

// The grid read as one element: "3 Done, 0 Accepted, ...".
QString statsText(const QList<InboxResetReceiptStat>& stats)
{
    QStringList parts;
    for (const InboxResetReceiptStat& stat : stats)
        parts.append(QLocale().toString(stat.count) + QLatin1Char(' ') + stat.label);
    return parts.join(QStringLiteral(", "));
}

} // namespace

// Copies everything in one go, so the view functions work on a fixed state and can also be called
// with a hand-filled input, without a view model.
InboxResetReceiptInput InboxResetReceiptInput::of(const InboxResetViewModel& model)
{
    InboxResetReceiptInput in;
    in.isRecoveryFlow = model.isRecoveryFlow();
    in.recoveryReceipt = model.recoveryReceipt();
    in.applyResult = model.applyResult();
    in.undoResult = model.undoResult();
    in.messages = model.messages();
    in.hasUncertainReceipt = model.hasUncertainReceipt();
    in.hasVerificationPendingReceipt = model.hasVerificationPendingReceipt();
    in.canVerify = model.canVerify();
    in.hasUnresolvedReceipt = model.hasUnresolvedReceipt();
    return in;
}

bool inboxResetReceiptNeedsAttention(const InboxResetApplyResult& result, bool undone, bool hasUncertainReceipt)
{
    if (undone)
        return false;
    // One accepted action is enough: 5 applied and 1 accepted ask for attention, while 5 applied
    // alone do so only if a receipt is uncertain.
    return result.acceptedCount() > 0 || result.unverifiedCount() > 0 || result.skippedCount() > 0 ||
           hasUncertainReceipt;
}

// The first match wins. With no uncertain receipt, 4 skipped and nothing else give the
// nothing-applied title, 3 applied and 1 skipped the partial one, and 3 applied alone the plain
// one.
QString inboxResetReceiptTitle(const InboxResetApplyResult& result, bool hasUncertainReceipt)
{
    if (hasUncertainReceipt)
        return quorvane::tr("inbox_reset.receipt.attention_title");
    // Needs at least one skipped outcome, so a result with all four counts at 0 falls through to
    // the plain title.
    if (result.appliedCount() + result.acceptedCount() == 0 && result.unverifiedCount() == 0 &&
        result.skippedCount() > 0)
        return quorvane::tr("inbox_reset.receipt.nothing_applied");
    if (result.acceptedCount() > 0 || result.skippedCount() > 0)
        return quorvane::tr("inbox_reset.receipt.partial_title");
    return quorvane::tr("inbox_reset.receipt.title");
}

// Does for the items of a receipt what applyDetails() does for outcomes. Each item carries its own
// message, so the rows do not depend on the scanned snapshot.
QList<InboxResetOutcomeSection> inboxResetRecoveryDetails(const InboxResetUndoReceipt& receipt)
{
    InboxResetOutcomeSection confirmed{quorvane::tr("inbox_reset.receipt.confirmed_title"),
                                       QStringLiteral("checkmark.circle.fill"), QStringLiteral("green"), {}};
    InboxResetOutcomeSection accepted{quorvane::tr("inbox_reset.receipt.accepted_title"),
                                      QStringLiteral("arrow.right.circle.fill"), QStringLiteral("blue"), {}};
    InboxResetOutcomeSection verify{quorvane::tr("inbox_reset.receipt.verify_title"),
                                    QStringLiteral("questionmark.circle.fill"), orange, {}};
    for (const InboxResetUndoItem& item : receipt.items) {
        const QString title = inboxResetActionTitle(item.action);
        // Uncertainty is tested first: an item whose command was accepted but whose outcome is
        // uncertain belongs under verification. Anything but true in commandAccepted ends up as
        // confirmed.
        if (item.outcomeUncertain)
            verify.rows.append({item.originalMessage, trFormat("inbox_reset.receipt.verify_action", title)});
        else if (item.commandAccepted == true)
            accepted.rows.append({item.originalMessage, trFormat("inbox_reset.receipt.accepted_action", title)});
        else
            confirmed.rows.append({item.originalMessage, title});
    }
    QList<InboxResetOutcomeSection> sections;
    for (InboxResetOutcomeSection* section : {&confirmed, &accepted, &verify})
        if (!section->rows.isEmpty())
            sections.append(std::move(*section));
    return sections;
}

InboxResetReceiptView inboxResetReceiptView(const InboxResetReceiptInput& input)
{
    // The recovery flow goes first, even when an apply result is set as well.
    if (input.isRecoveryFlow)
        return recoveryView(input);
    if (input.applyResult)
        return applyView(input);
    return {};
}

InboxResetReceiptPresenter::InboxResetReceiptPresenter(InboxResetViewModel& model, QObject* parent)
    : QObject(parent)
    , m_model(&model)
{
    // Several of these change together at the end of one operation: rebuild once for them all.
    auto* pending = new QTimer(this);
    // An interval of 0 fires once control is back in the event loop, and start() on a running
    // timer only restarts it, so five signals in a row lead to one refresh().
    pending->setSingleShot(true);
    pending->setInterval(0);
    connect(pending, &QTimer::timeout, this, &InboxResetReceiptPresenter::refresh);
    const auto schedule = [pending] { pending->start(); };
    // A new phase is shown at once, so the receipt page never shows a stale or empty receipt.
    connect(&model, &InboxResetViewModel::phaseChanged, this, [this, pending] {
        // The refresh below reads everything the waiting one would have read, so that one is
        // dropped.
        pending->stop();
        refresh();
    });
    // One loop can connect them all because these signals share a signature; one with other
    // parameters would need its own connect().
    for (auto signal : {&InboxResetViewModel::applyResultChanged,
                        &InboxResetViewModel::undoResultChanged, &InboxResetViewModel::recoveryReceiptChanged,
                        &InboxResetViewModel::isRecoveryFlowChanged, &InboxResetViewModel::snapshotChanged,
                        &InboxResetViewModel::hasUncertainReceiptChanged,
                        &InboxResetViewModel::hasVerificationPendingReceiptChanged,
                        &InboxResetViewModel::canVerifyChanged, &InboxResetViewModel::hasUnresolvedReceiptChanged})
        connect(&model, signal, this, schedule);
    refresh();
}

void InboxResetReceiptPresenter::refresh()
{
    // The view model may be destroyed first, which clears the QPointer; the last map then stays.
    if (!m_model)
        return;

    // Only the receipt phase shows a receipt; the rest of the time nothing is built.
    const bool shown = m_model->phase() == InboxResetViewModel::Phase::receipt;
    const InboxResetReceiptView view = shown ? inboxResetReceiptView(InboxResetReceiptInput::of(*m_model))
                                             : InboxResetReceiptView{};
    // Indexed by InboxResetReceiptView::Kind, so the order must follow that enum: recovery is 0,
    // apply 1, empty 2.
    static const char* const kinds[] = {"recovery", "apply", "empty"};
    // The sections are one lazily built list of titles and rows, so a receipt of 150 messages
    // builds only what is on screen.
    const auto entry = [](const char* type) { return QVariantMap{{QStringLiteral("type"), QString::fromLatin1(type)}}; };
    QVariantList entries;
    // Each section becomes one title entry followed by its rows, so a section of 2 rows adds 3
    // entries. The type key tells the two apart.
    for (const InboxResetOutcomeSection& section : view.sections) {
        QVariantMap title = entry("title");
        title.insert(QStringLiteral("title"), section.title);
        entries.append(title);
        const QColor tint = inboxResetTintColor(section.tint);
        const QVariantList rows = inboxResetReceiptRowsForView(section.rows);
        for (qsizetype i = 0; i < rows.size(); ++i) {
            QVariantMap row = rows[i].toMap();
            row.insert(QStringLiteral("type"), QStringLiteral("row"));
            row.insert(QStringLiteral("symbol"), section.symbol);
            row.insert(QStringLiteral("tint"), tint);
            row.insert(QStringLiteral("last"), i == rows.size() - 1);
            entries.append(row);
        }
    }
    QVariantMap receipt = {{QStringLiteral("kind"), QString::fromLatin1(kinds[int(view.kind)])},
                 {QStringLiteral("attention"), view.attention},
                 {QStringLiteral("symbol"), view.symbol},
                 {QStringLiteral("symbolTint"), view.symbolTint},
                 {QStringLiteral("title"), view.title},
                 {QStringLiteral("body"), view.body},
                 {QStringLiteral("stats"), statsForView(view.stats)},
                 {QStringLiteral("statsText"), statsText(view.stats)},
                 {QStringLiteral("showsInspection"), view.showsInspection},
                 {QStringLiteral("inspected"), view.inspected},
                 {QStringLiteral("entries"), entries},
                 {QStringLiteral("canRescan"), view.canRescan},
                 {QStringLiteral("primaryUndo"), view.primaryUndo}};
    // Several signals of one operation end here; the screen is rebuilt only when it changed.
    if (receipt == m_receipt)
        return;
    // Stored before the signal, so that a receiver reading the property from its slot gets the new
    // map.
    m_receipt = std::move(receipt);
    Q_EMIT changed();
}

} // namespace quorvane
