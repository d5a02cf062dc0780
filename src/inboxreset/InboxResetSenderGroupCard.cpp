/*
 * Turns one sender group and the view model's current state into the texts, flags and tint of a
 * card, and turns a control's name back into a view model call. One pass over the group's shown
 * messages collects the staged actions, the reviewed keeps and the unread state, and nearly all
 * the rest follows from these. The group's messages are the shown part and allMessages the
 * sender's whole set, so which list a label or call uses decides its reach. Nothing is cached
 * here, so a card must be derived again after a control has run.
 */
#include "inboxreset/InboxResetSenderGroupCard.h"

#include "foundation/Localization.h"
#include "inboxreset/InboxResetMessageRow.h"
#include "inboxreset/InboxResetScreens.h"
#include "inboxreset/InboxResetTexts.h"

#include <QSet>

namespace quorvane {

namespace {

const QString dot = QStringLiteral(" \u00B7 ");

// "archive ×1 · junk ×1": each staged action with its count, in declaration order.
QString stagedBreakdown(const QList<InboxResetAction>& staged)
{
    QStringList parts;
    // Walks the known actions and not the staged list, so each action appears once and the order
    // of the messages has no effect: junk, archive, junk gives junk a count of 2 and archive 1.
    for (const InboxResetAction action : allInboxResetActions()) {
        const qsizetype count = staged.count(action);
        if (count >= 1)
            parts.append(trFormat("inbox_reset.action.count", inboxResetActionTitle(action), count));
    }
    return parts.join(dot);
}

} // namespace

InboxResetSenderCardState inboxResetSenderCard(const InboxResetSenderGroup& group, const InboxResetViewModel& model)
{
    InboxResetSenderCardState card;
    QList<InboxResetAction> staged; // per staged message, in shown order
    qsizetype kept = 0;
    bool allAutomatic = true;
    bool anyUnread = false;
    for (const InboxResetMessage& message : group.messages) {
        const InboxResetMessageLocator id = message.id();
        const auto found = model.actions().constFind(id);
        // An explicit keep is not staged. It counts towards the card only through the reviewed set
        // tested below.
        if (found != model.actions().constEnd() && *found != InboxResetAction::keep) {
            staged.append(*found);
            // One staged message that was not selected automatically is enough to clear this;
            // messages with nothing staged have no say.
            allAutomatic = allAutomatic && model.automaticSelectionIDs().contains(id);
        }
        if (model.reviewedKeepIDs().contains(id))
            ++kept;
        anyUnread = anyUnread || !message.isRead;
    }
    const QSet<InboxResetAction> actions(staged.cbegin(), staged.cend());
    const bool hasStaged = !staged.isEmpty();
    // The flag starts out true, so a group with nothing staged would otherwise pass as automatic.
    allAutomatic = hasStaged && allAutomatic;
    // Three archives are one action, but archive and archiveAndMarkRead are two. The keep given to
    // single otherwise is only a filler, so read it only when oneAction holds.
    const bool oneAction = actions.size() == 1;
    const InboxResetAction single = oneAction ? *actions.cbegin() : InboxResetAction::keep;

    card.handled = hasStaged || kept > 0;
    // A staged action outranks reviewed keeps: one junk and four keeps take the tint of junk.
    // Mixed actions share the brand tint, as no single action's tint would fit.
    if (hasStaged)
        card.tint = oneAction ? inboxResetActionTint(single) : QStringLiteral("brandPurple");
    else
        card.tint = kept > 0 ? QStringLiteral("green") : QStringLiteral("secondary");

    card.fromText = trFormat("inbox_reset.sender.from", group.displayName);
    card.address = group.address;
    card.accountName = group.accountName;
    card.showsAddressLine = !group.address.isEmpty() || !group.accountName.isEmpty();
    const qsizetype shown = group.messages.size(), total = group.allMessages.size();
    card.countLine = shown == total ? trCount("inbox_reset.sender.shown", shown)
                                    : trCount("inbox_reset.sender.section_shown", total, shown, total);

    // The badge is built from its main text outwards. Two archives staged by hand and one keep
    // give the staged title, the count 2 and the keep count 1. If both were automatic, the general
    // automatic text comes first and the action title last.
    if (card.handled) {
        card.badgeSymbol = allAutomatic ? inboxResetAutomaticSymbol : QStringLiteral("checkmark.circle.fill");
        QStringList parts;
        if (allAutomatic)
            parts.append(quorvane::tr("inbox_reset.automatic.badge"));
        else if (oneAction)
            parts.append(trFormat("inbox_reset.action.staged", inboxResetActionTitle(single)));
        else if (hasStaged)
            parts.append(stagedBreakdown(staged));
        else
            parts << quorvane::tr("inbox_reset.reviewed.badge") << trFormat("inbox_reset.reviewed.keep_count", kept);
        // Left out for mixed actions, whose breakdown already carries a count for each action when
        // staged by hand.
        if (hasStaged && oneAction)
            parts.append(trCount("inbox_reset.message_count", staged.size()));
        if (hasStaged && kept > 0)
            parts.append(trFormat("inbox_reset.reviewed.keep_count", kept));
        // The automatic text does not name the action, so it is added here; the text for a choice
        // made by hand already has it.
        if (allAutomatic && oneAction)
            parts.append(inboxResetActionTitle(single));
        card.badgeText = parts.join(dot);

        // The spoken label names the actions and the total even for mixed automatic ones, where
        // the visible badge shows only the general text. Full stops replace the dots between the
        // parts.
        if (hasStaged) {
            const QString what = oneAction ? inboxResetActionTitle(single) : stagedBreakdown(staged);
            QStringList label{trFormat(allAutomatic ? "inbox_reset.action.suggested" : "inbox_reset.action.staged", what),
                              trCount("inbox_reset.message_count", staged.size())};
            if (kept > 0)
                label.append(trFormat("inbox_reset.reviewed.keep_count", kept));
            card.badgeAccessibilityLabel = label.join(QStringLiteral(". "));
        } else {
            card.badgeAccessibilityLabel = trFormat("inbox_reset.reviewed.keep_count", kept);
        }
    }

    card.archiveShownLabel = trFormat("inbox_reset.sender.archive_shown", shown);
    // Asks about the whole sender, the same list that the forget control passes on.
    card.showsForget = model.hasLearnedChoice(group.allMessages);
    // One unread message among the shown ones is enough.
    card.markReadEnabled = anyUnread;
    card.trashShownLabel =
        trFormat(shown == total ? "inbox_reset.sender.trash_shown" : "inbox_reset.sender.trash_section", shown);
    // When every message of the sender is shown, trashing all would do the same as trashing the
    // shown ones, so the second control is hidden.
    card.showsTrashAll = shown != total;
    card.trashAllLabel = trFormat("inbox_reset.sender.trash_all_sender", total);
    return card;
}

QVariantMap inboxResetSenderCardForView(const InboxResetSenderCardState& card)
{
    // QML looks these keys up as strings, so renaming one here breaks its binding without a
    // compile error. Two entries differ from the struct: the tint name is resolved to a colour,
    // and badgeAccessibilityLabel is passed as badgeLabel.
    return {
        {QStringLiteral("handled"), card.handled},
        {QStringLiteral("tint"), inboxResetTintColor(card.tint)},
        {QStringLiteral("fromText"), card.fromText},
        {QStringLiteral("showsAddressLine"), card.showsAddressLine},
        {QStringLiteral("address"), card.address},
        {QStringLiteral("accountName"), card.accountName},
        {QStringLiteral("countLine"), card.countLine},
        {QStringLiteral("badgeSymbol"), card.badgeSymbol},
        {QStringLiteral("badgeText"), card.badgeText},
        {QStringLiteral("badgeLabel"), card.badgeAccessibilityLabel},
        {QStringLiteral("archiveShownLabel"), card.archiveShownLabel},
        {QStringLiteral("showsForget"), card.showsForget},
        {QStringLiteral("markReadEnabled"), card.markReadEnabled},
        {QStringLiteral("trashShownLabel"), card.trashShownLabel},
        {QStringLiteral("showsTrashAll"), card.showsTrashAll},
        {QStringLiteral("trashAllLabel"), card.trashAllLabel},
    };
}

std::optional<InboxResetSenderControl> inboxResetSenderControlFromName(const QString& name)
{
    static const std::pair<const char*, InboxResetSenderControl> names[] = {
        {"undo", InboxResetSenderControl::undo},
        {"keepAll", InboxResetSenderControl::keepAll},
        {"archiveShown", InboxResetSenderControl::archiveShown},
        {"forget", InboxResetSenderControl::forget},
        {"markRead", InboxResetSenderControl::markRead},
        {"archiveRead", InboxResetSenderControl::archiveRead},
        {"junk", InboxResetSenderControl::junk},
        {"trashShown", InboxResetSenderControl::trashShown},
        {"trashAll", InboxResetSenderControl::trashAll},
    };
    // The match is exact and case-sensitive, so "trashall" finds nothing. A new control needs a
    // row in this table, or QML cannot reach it.
    for (const auto& [text, control] : names)
        if (name == QLatin1String(text))
            return control;
    return std::nullopt;
}

void runInboxResetSenderControl(InboxResetSenderControl control, const InboxResetSenderGroup& group,
                                InboxResetViewModel& model)
{
    // There is no default branch, so a compiler can warn when a new control is not handled.
    switch (control) {
    // Clears only the shown messages; the sender's others keep their state.
    case InboxResetSenderControl::undo:
        model.clearReviewState(group.messages);
        return;
    case InboxResetSenderControl::keepAll:
        model.setAction(InboxResetAction::keep, group.messages);
        return;
    case InboxResetSenderControl::archiveShown:
        model.archive(group.messages);
        return;
    case InboxResetSenderControl::forget:
        model.forgetLearnedChoice(group.allMessages);
        return;
    case InboxResetSenderControl::markRead:
        model.setAction(InboxResetAction::markRead, group.messages);
        return;
    case InboxResetSenderControl::archiveRead:
        model.setAction(InboxResetAction::archiveAndMarkRead, group.messages);
        return;
    case InboxResetSenderControl::junk:
        model.setAction(InboxResetAction::junk, group.messages);
        return;
    case InboxResetSenderControl::trashShown:
        model.setAction(InboxResetAction::trash, group.messages);
        return;
    // The one staging control that reaches beyond the shown messages.
    case InboxResetSenderControl::trashAll:
        model.setAction(InboxResetAction::trash, group.allMessages);
        return;
    }
}

} // namespace quorvane
