/*
 * Prepares the pieces a receipt screen shows: a readable sender name, rows describing messages,
 * and the ordered list of actions on offer. A row copies its texts from the message when
 * constructed and joins them into one identity line on request. Actions are derived purely from
 * the flags passed in, and their kinds convert to names and back through one shared table.
 */
#include "inboxreset/InboxResetReceiptPieces.h"

#include "foundation/Localization.h"
#include "inboxreset/InboxResetSenderGroups.h"

#include <QLocale>
#include <QStringList>
#include <QVariantMap>

#include <iterator>
#include <memory>

namespace quorvane {

// Tries the name before the bracket, then a sender without an at sign, then the separate address
// field, then a placeholder. A sender of "News" in quotes followed by a bracketed address gives
// News without the quotes.
QString inboxResetDisplaySenderName(const InboxResetMessage& message)
{
    const QString sender = message.sender.trimmed();
    const qsizetype bracket = sender.indexOf(QLatin1Char('<'));
    if (bracket >= 0) {
        QString name = sender.left(bracket).trimmed();
        while (name.startsWith(QLatin1Char('"')))
            name.remove(0, 1);
        while (name.endsWith(QLatin1Char('"')))
            name.chop(1);
        // A sender that is only a bracketed address leaves no name here and falls through to the
        // address field.
        if (!name.isEmpty())
            return name;
    } else if (!sender.isEmpty() && !sender.contains(QLatin1Char('@'))) {
        return sender;
    }
    const QString address = message.senderAddress.trimmed();
    if (!address.isEmpty())
        return address;
    return quorvane::tr("inbox_reset.message.unknown_sender");
}

// Inside the body, detail means the parameter, already moved from; the member needs this-> there.
InboxResetReceiptRow::InboxResetReceiptRow(const std::optional<InboxResetMessage>& message, QString detail)
    : detail(std::move(detail))
{
    if (!message) {
        subject = quorvane::tr("inbox_reset.message.no_subject");
        return;
    }
    subject = inboxResetDisplaySubject(*message);
    sender = inboxResetDisplaySenderName(*message);
    account = message->accountName.trimmed();
    dateSent = message->dateSent;
}

QString InboxResetReceiptRow::identityMetadata() const
{
    QStringList parts;
    if (!sender.isEmpty())
        parts.append(sender);
    if (!account.isEmpty())
        parts.append(account);
    // A missing or invalid date is left out, so no stray separator appears.
    if (dateSent && dateSent->isValid())
        parts.append(abbreviatedDateTime(*dateSent));
    return parts.join(QStringLiteral(" \u00B7 "));
}

QList<InboxResetReceiptAction> inboxResetReceiptActions(const InboxResetReceiptFlags& f)
{
    using Kind = InboxResetReceiptAction::Kind;
    const QString verifySymbol = QStringLiteral("checkmark.shield");
    QList<InboxResetReceiptAction> actions;
    // An uncertain receipt puts verifying first, with both flags true; otherwise it follows undo
    // with both false. The two conditions exclude each other, so it is listed at most once.
    if (f.canVerify && f.hasUncertainReceipt)
        actions.append({Kind::verify, true, true, "inbox_reset.receipt.verify_again",
                        "inbox_reset.receipt.verify_again_help", verifySymbol});
    if (f.canUndo)
        actions.append({Kind::undo, f.primaryUndo, f.primaryUndo, "inbox_reset.receipt.undo",
                        "inbox_reset.receipt.undo_help", QStringLiteral("arrow.uturn.backward")});
    if (f.canVerify && !f.hasUncertainReceipt)
        actions.append({Kind::verify, false, false, "inbox_reset.receipt.verify_again",
                        "inbox_reset.receipt.verify_again_help", verifySymbol});
    // While a receipt is uncertain the choice is keep, with both flags false; once none is, finish
    // takes its place with both true.
    if (f.canKeepChanges) {
        if (f.hasUncertainReceipt)
            actions.append({Kind::keep, false, false, "inbox_reset.receipt.keep_changes",
                            "inbox_reset.receipt.keep_changes_help", QString()});
        else
            actions.append({Kind::finish, true, true, "inbox_reset.receipt.finish", "inbox_reset.receipt.finish_help",
                            QString()});
    }
    if (f.canRescan)
        actions.append({Kind::rescan, true, true, "inbox_reset.receipt.rescan", "", QStringLiteral("arrow.clockwise")});
    return actions;
}

namespace {
// Indexed by the numeric value of Kind, so the order must match the enum and a new kind needs its
// name here, or the lookup reads past the end.
const char* const actionNames[] = {"verify", "undo", "keep", "finish", "rescan"};
} // namespace

QString inboxResetReceiptActionName(InboxResetReceiptAction::Kind kind)
{
    return QString::fromLatin1(actionNames[int(kind)]);
}

std::optional<InboxResetReceiptAction::Kind> inboxResetReceiptActionFromName(const QString& name)
{
    // The inverse of the lookup above: "undo" matches at index 1 and gives Kind(1). An unknown
    // name gives no kind instead of a default.
    for (int i = 0; i < int(std::size(actionNames)); ++i)
        if (name == QLatin1String(actionNames[i]))
            return InboxResetReceiptAction::Kind(i);
    return std::nullopt;
}

QVariantList inboxResetReceiptRowsForView(const QList<InboxResetReceiptRow>& rows)
{
    QVariantList list;
    list.reserve(rows.size());
    for (const InboxResetReceiptRow& row : rows)
        list.append(QVariantMap{{QStringLiteral("subject"), row.subject},
                                {QStringLiteral("identity"), row.identityMetadata()},
                                {QStringLiteral("detail"), row.detail}});
    return list;
}

} // namespace quorvane
