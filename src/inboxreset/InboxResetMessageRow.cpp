/*
 * Turns one message and the view model's staging state into what its row shows, then flattens that
 * into a map for QML. The first step keeps tints as names; the second resolves them to colours and
 * adds the fixed labels. Nothing is kept between calls, so a row must be built again when the
 * model, the message or the time changes. Badge, fill and menu label all depend on whether the
 * message counts as handled.
 */
#include "inboxreset/InboxResetMessageRow.h"

#include "foundation/Localization.h"
#include "inboxreset/InboxResetScreens.h"
#include "inboxreset/InboxResetSenderGroups.h"
#include "records/ActivityHistoryViewModel.h"
#include "ui/Symbols.h"
#include "ui/TovrelDesign.h"

#include <QGuiApplication>
#include <QPalette>

namespace quorvane {

QColor inboxResetTintColor(const QString& tint)
{
    if (tint == QLatin1String("accent"))
        return accentColor();
    if (tint == QLatin1String("orange"))
        return QColor(0xff, 0x95, 0x00);
    if (tint == QLatin1String("red"))
        return QColor(0xff, 0x3b, 0x30);
    if (tint == QLatin1String("green"))
        return QColor(0x34, 0xc7, 0x59);
    if (tint == QLatin1String("blue"))
        return QColor(0x00, 0x7a, 0xff);
    if (tint == QLatin1String("brandPurple"))
        return TovrelDesign::Color::brandPurple();
    // "secondary" ends here, and so does a name not listed above, so an unknown tint gives a muted
    // text colour and not an invalid one.
    return QGuiApplication::palette().color(QPalette::Active, QPalette::PlaceholderText);
}

InboxResetMessageRowState inboxResetMessageRow(const InboxResetMessage& message, const InboxResetViewModel& model,
                                               const QDateTime& now)
{
    InboxResetMessageRowState row;
    const InboxResetMessageLocator id = message.id();
    row.action = model.action(message);
    row.reviewedKeep = model.reviewedKeepIDs().contains(id);
    row.automatic = model.automaticSelectionIDs().contains(id);
    // keep is also the action of a message nobody has looked at, so by itself it does not mean
    // handled; the reviewed mark tells the two apart.
    row.handled = row.action != InboxResetAction::keep || row.reviewedKeep;
    row.tint = row.reviewedKeep ? QStringLiteral("green") : inboxResetActionTint(row.action);
    // A proposal gets a stronger fill than a choice made by hand, 0.105 against 0.075.
    row.backgroundOpacity = !row.handled ? 0.0 : (row.automatic ? 0.105 : 0.075);

    const QString actionTitle = inboxResetActionTitle(row.action);
    if (row.handled) {
        // Tested before the automatic mark, as in the tint, the badge symbol and the spoken value,
        // so these agree even if an id is in both sets.
        if (row.reviewedKeep) {
            row.badgeLabel = quorvane::tr("inbox_reset.reviewed.badge");
            row.badgeHelp = quorvane::tr("inbox_reset.reviewed.keep");
        } else if (row.automatic) {
            row.badgeLabel = quorvane::tr("inbox_reset.automatic.badge");
            row.badgeHelp = quorvane::tr("inbox_reset.automatic.body");
        } else {
            row.badgeLabel = quorvane::tr("inbox_reset.staged.badge");
            row.badgeHelp = trFormat("inbox_reset.action.staged", actionTitle);
        }
        // The stars belong to a proposal nobody touched; a reviewed keep is the user's own.
        row.badgeSymbol = row.automatic && !row.reviewedKeep ? inboxResetAutomaticSymbol
                                                             : QStringLiteral("checkmark.circle.fill");
        row.menuTitle = row.reviewedKeep ? quorvane::tr("inbox_reset.reviewed.keep_action") : actionTitle;
        row.menuSymbol = inboxResetActionSymbol(row.action);
    } else {
        row.menuTitle = quorvane::tr("inbox_reset.action.choose");
        row.menuSymbol = QStringLiteral("ellipsis.circle");
    }
    // The badge's cases again, as the accessibility value; a case added to the badge needs its
    // counterpart here.
    if (!row.handled)
        row.actionAccessibilityValue = quorvane::tr("inbox_reset.filter.unreviewed");
    else if (row.reviewedKeep)
        row.actionAccessibilityValue = quorvane::tr("inbox_reset.reviewed.keep");
    else
        row.actionAccessibilityValue =
            trFormat(row.automatic ? "inbox_reset.action.suggested" : "inbox_reset.action.staged", actionTitle);

    for (const InboxResetAction action : allInboxResetActions()) {
        // Marking a read message as read would change nothing, and InboxResetPlan::setAction would
        // record it as a reviewed keep, so the entry is left out.
        if (action == InboxResetAction::markRead && message.isRead)
            continue;
        // An untouched row has the action keep but no checkmark, because handled is false. Once
        // keep has been reviewed, its entry gets the mark.
        const bool current = row.handled && action == row.action;
        row.menu.append({action, inboxResetActionTitle(action),
                         current ? QStringLiteral("checkmark") : inboxResetActionSymbol(action)});
    }

    row.subject = inboxResetDisplaySubject(message);
    row.menuAccessibilityLabel = trFormat("inbox_reset.action.choose_accessibility", row.subject);
    row.unread = !message.isRead;
    row.flagged = message.isFlagged;
    row.dateText = message.dateSent.isValid() ? ActivityHistoryViewModel::relativeTimeText(message.dateSent, now)
                                              : QString();
    // The temporary byte array lives until the end of the statement, so the pointer stays valid
    // during the call to tr.
    row.reason = quorvane::tr(model.classification(message).reasonKey.toUtf8().constData());
    row.accountName = message.accountName;

    const auto& opening = model.openingMessageID();
    row.opening = opening.has_value() && *opening == id;
    // While any message is being opened, the button is off in every row; the progress shows just
    // in the row whose id matches.
    row.openEnabled = !opening.has_value();
    row.openAccessibilityLabel = trFormat("inbox_reset.open_message_accessibility", row.subject);
    return row;
}

// The key strings are a contract with the QML side, where a renamed or missing key reads as
// undefined instead of failing to build. Change both together.
QVariantMap inboxResetMessageRowForView(const InboxResetMessageRowState& row, qsizetype index)
{
    QVariantList menu;
    for (const InboxResetRowMenuItem& item : row.menu)
        menu.append(QVariantMap{{QStringLiteral("action"), inboxResetActionText(item.action)},
                                {QStringLiteral("title"), item.title},
                                {QStringLiteral("symbol"), item.symbol}});
    // Colour and opacity travel separately, so the view has to combine them. Colours taken from
    // the palette are those of this moment, and a theme change needs a new map. The flagged label
    // is sent for unflagged rows too; the "flagged" entry tells whether it applies.
    return {
        {QStringLiteral("index"), qint64(index)},
        {QStringLiteral("handled"), row.handled},
        {QStringLiteral("automatic"), row.automatic},
        {QStringLiteral("tint"), inboxResetTintColor(row.tint)},
        {QStringLiteral("backgroundOpacity"), row.backgroundOpacity},
        {QStringLiteral("badgeLabel"), row.badgeLabel},
        {QStringLiteral("badgeSymbol"), row.badgeSymbol},
        {QStringLiteral("badgeHelp"), row.badgeHelp},
        {QStringLiteral("menu"), menu},
        {QStringLiteral("menuTitle"), row.menuTitle},
        {QStringLiteral("menuSymbol"), row.menuSymbol},
        {QStringLiteral("actionValue"), row.actionAccessibilityValue},
        {QStringLiteral("menuLabel"), row.menuAccessibilityLabel},
        {QStringLiteral("subject"), row.subject},
        {QStringLiteral("unread"), row.unread},
        {QStringLiteral("flagged"), row.flagged},
        {QStringLiteral("flaggedLabel"), quorvane::tr("inbox_reset.message.flagged")},
        {QStringLiteral("readLabel"), quorvane::tr(row.unread ? "inbox_reset.message.unread" : "inbox_reset.message.read")},
        {QStringLiteral("dateText"), row.dateText},
        {QStringLiteral("reason"), row.reason},
        {QStringLiteral("accountName"), row.accountName},
        {QStringLiteral("opening"), row.opening},
        {QStringLiteral("openEnabled"), row.openEnabled},
        {QStringLiteral("openLabel"), row.openAccessibilityLabel},
    };
}

} // namespace quorvane
