/*
 * Reads the selected Inbox of the Mail application through generated AppleScript and turns the
 * text answers into typed values. Builders and parsers come in pairs: the script answers with one
 * whole-text marker or with fields joined by `separator`, and the parser takes them apart by
 * position, so both halves must change together. The asynchronous functions join each pair with a
 * running check and the script runner. Dates travel as six Gregorian local numbers, and the
 * identity check later compares a message against those same parts.
 */
#include "mail/InboxResetScan.h"

#include "foundation/Localization.h"
#include "mail/InboxResetScriptText.h"
#include "mail/SelectedMessage.h"

#include <QCalendar>
#include <QSet>
#include <QTimeZone>

namespace quorvane::MailBridge {

namespace {

using Kind = InboxResetBackendError::Kind;

// Digits with an optional leading minus; no blanks, no plus.
std::optional<qint64> strictInteger(QStringView text)
{
    const QStringView digits = text.startsWith(u'-') ? text.mid(1) : text;
    // Eighteen digits stay below 10^18, inside the qint64 limit of about 9.22 × 10^18, so the
    // conversion cannot overflow. A lone "-" fails as empty, and "007" passes as 7.
    if (digits.isEmpty() || digits.size() > 18)
        return std::nullopt;
    for (QChar c : digits)
        if (c < u'0' || c > u'9')
            return std::nullopt;
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

// Letter case is ignored, but a text such as "missing value" gives nothing, which makes the
// snapshot parser drop the row instead of taking it for false.
std::optional<bool> strictBool(const QString& text)
{
    const QString lower = text.toLower();
    if (lower == QLatin1String("true"))
        return true;
    if (lower == QLatin1String("false"))
        return false;
    return std::nullopt;
}

// A marker counts only when it is the entire answer. `scan` admits scopeChanged, since only the
// scan script compares against an expected scope.
std::optional<Kind> markerKind(const QString& answer, bool scan)
{
    if (answer == Sentinel::noViewer)
        return Kind::noMessageViewer;
    if (answer == Sentinel::noSelectedMailbox)
        return Kind::noSelectedMailbox;
    if (answer == Sentinel::unsupportedSelectedMailbox)
        return Kind::unsupportedSelectedMailbox;
    if (scan && answer == Sentinel::scopeChanged)
        return Kind::scopeChanged;
    return std::nullopt;
}

// Leaves `mb` set for the lines that follow in the same tell block. Both count tests must come
// before `item 1`, or an arbitrary mailbox of a multiple selection would be taken.
QString noViewerAndSelectionChecks()
{
    return QStringLiteral(R"(	if (count of message viewers) is 0 then return "%1"
	set theViewer to message viewer 1
	set selectedBoxes to selected mailboxes of theViewer
	if (count of selectedBoxes) is 0 then return "%2"
	if (count of selectedBoxes) is greater than 1 then return "%3"
	set mb to item 1 of selectedBoxes
)")
        .arg(Sentinel::noViewer, Sentinel::noSelectedMailbox, Sentinel::unsupportedSelectedMailbox);
}

// Counts the unified Inbox's members that are this account's Inbox; exactly one proves it.
QString realInboxTest()
{
    // Expects `accId` and `mbName` to be set and must stand inside the caller's try, because its
    // final error is how a mailbox is refused. The inner try skips a member whose account cannot
    // be read. An ordinary folder gives 0 matches and two equally named members of one account
    // give 2; both are refused.
    return QStringLiteral(R"(		set inboxMatches to 0
		repeat with candidate in (mailboxes of inbox)
			try
				set candidateAccount to account of candidate
				if ((id of candidateAccount) as string) is accId and ((name of candidate) as string) is mbName then set inboxMatches to inboxMatches + 1
			end try
		end repeat
		if inboxMatches is not 1 then error "not an account inbox"
)");
}

constexpr QCalendar::System kGregorian = QCalendar::System::Gregorian;

} // namespace

// "A <b>" gives "b", and "<>" gives an empty address rather than the trimmed whole.
QString senderAddressOf(const QString& sender)
{
    const qsizetype open = sender.indexOf(u'<');
    const qsizetype close = sender.lastIndexOf(u'>');
    if (open >= 0 && close > open)
        return sender.mid(open + 1, close - open - 1);
    return sender.trimmed();
}

std::optional<QDateTime> gregorianLocalDate(qint64 year, qint64 month, qint64 day, qint64 hours, qint64 minutes,
                                            qint64 seconds)
{
    // These bounds come before the narrowing to int, so a huge number cannot wrap into a plausible
    // part. 31 April still passes here and is refused by the calendar below.
    if (year < -9999 || year > 9999 || month < 1 || month > 12 || day < 1 || day > 31 || hours < 0 || hours > 23
        || minutes < 0 || minutes > 59 || seconds < 0 || seconds > 59 || year == 0)
        return std::nullopt;
    const QCalendar calendar(kGregorian);
    const QDate date(int(year), int(month), int(day), calendar);
    if (!date.isValid())
        return std::nullopt;
    const QDateTime instant(date, QTime(int(hours), int(minutes), int(seconds)), Qt::LocalTime);
    if (!instant.isValid())
        return std::nullopt;
    // Read back: a part that rolled over (a skipped local hour) names another moment.
    const QDateTime back = instant.toLocalTime();
    // Where clocks jump from 02:00 to 03:00, a 02:30 that Qt moves to 03:30 reads back as hour 3,
    // not 2, and is refused.
    const auto parts = calendar.partsFromDate(back.date());
    if (parts.year != year || parts.month != month || parts.day != day || back.time().hour() != hours
        || back.time().minute() != minutes || back.time().second() != seconds)
        return std::nullopt;
    return instant;
}

MailScript inboxResetMailboxScopeScript()
{
    MailScript script;
    script.family = QStringLiteral("inboxResetScope");
    // Each `.arg` binds to the literal directly before it, not to the joined text. One try covers
    // the reading of the names and the inbox test, so a failure in either gives the unsupported
    // marker. Names that hold a separator are refused, as they would shift the fields of the
    // answer.
    script.source = QStringLiteral("tell application \"Mail\"\n") + noViewerAndSelectionChecks()
        + QStringLiteral(R"(	try
		set acc to account of mb
		set accName to (name of acc) as string
		set accId to (id of acc) as string
		set mbName to (name of mb) as string
		if accName is "" or accId is "" or mbName is "" then error "missing scope"
		repeat with valueText in {accName, accId, mbName}
			if (valueText as string) contains "%1" or (valueText as string) contains "%2" then error "unsafe scope"
		end repeat
)")
              .arg(separator, recordSep)
        + realInboxTest()
        + QStringLiteral(R"(	on error
		return "%1"
	end try
	return accName & " — " & mbName & "%2" & "1" & "%2" & accId & "%2" & mbName
end tell
)")
              .arg(Sentinel::unsupportedSelectedMailbox, separator);
    return script;
}

InboxResetMailboxScope parseInboxResetMailboxScope(const QString& answer)
{
    if (const auto kind = markerKind(answer, false))
        throw InboxResetBackendError(*kind);
    const QStringList f = answer.split(separator);
    // An unreadable number is an empty optional, which also differs from 1, so it fails the same
    // test as a wrong count.
    if (f.size() != 4 || f[0].isEmpty() || strictInteger(f[1]) != 1 || isMissingValue(f[2]) || isMissingValue(f[3]))
        throw InboxResetBackendError(Kind::malformedResponse);
    return {f[0], 1, f[2], f[3]};
}

MailScript inboxResetScanScript(qint64 limit, const std::optional<InboxResetMailboxScope>& expectedScope)
{
    limit = std::clamp<qint64>(limit, 1, inboxResetScanMaximum);
    MailScript script;
    script.family = QStringLiteral("inboxResetScan");
    script.params = {{"limit", limit}};
    // Stays empty without an expected scope. When filled, it runs before the first message
    // property is read, so a moved selection costs no scan.
    QString expectedCheck;
    if (expectedScope) {
        script.params["expectedAccountID"] = expectedScope->accountID.toStdString();
        script.params["expectedMailboxName"] = expectedScope->mailboxName.toStdString();
        // `.arg` with several arguments replaces its markers in one pass, so a mailbox named "%3"
        // is not expanded again.
        expectedCheck = QStringLiteral(R"(	if accId is not %1 or mbName is not %2 then return "%3"
)")
                            .arg(detail::quotedLiteral(expectedScope->accountID), detail::quotedLiteral(expectedScope->mailboxName),
                                 Sentinel::scopeChanged);
    }
    // Fetches each property for all rows at once, so it must prove that the ten lists describe the
    // same rows: every list needs scanCount items, and the ids are read again at the end and
    // compared one by one. A message arriving midway thus ends the scan with a marker instead of
    // pairing one message's subject with another's sender. A row without a Message-ID, or with a
    // separator in a text, is left out on its own, while totalCount still includes it.
    script.source = QStringLiteral("set scanLimit to %1\ntell application \"Mail\"\n").arg(limit)
        + noViewerAndSelectionChecks()
        + QStringLiteral(R"(	try
		set acc to account of mb
		set accName to (name of acc) as string
		set accId to (id of acc) as string
		set mbName to (name of mb) as string
)")
        + realInboxTest()
        + QStringLiteral(R"(	on error
		return "%1"
	end try
)")
              .arg(Sentinel::unsupportedSelectedMailbox)
        + expectedCheck
        + QStringLiteral(R"(	try
		if accName is "" then
			set scopeTitle to mbName
		else
			set scopeTitle to accName & " — " & mbName
		end if
		if scopeTitle contains "%1" or scopeTitle contains "%2" then set scopeTitle to ""
		set totalCount to count of messages of mb
		set scanCount to totalCount
		if scanCount > scanLimit then set scanCount to scanLimit
		set outputText to scopeTitle & "%1" & (totalCount as string) & "%2"
		if scanCount > 0 then
			set idList to id of messages 1 thru scanCount of mb
			set rfcList to message id of messages 1 thru scanCount of mb
			set subjectList to subject of messages 1 thru scanCount of mb
			set senderList to sender of messages 1 thru scanCount of mb
			set dateList to date sent of messages 1 thru scanCount of mb
			set readList to read status of messages 1 thru scanCount of mb
			set flaggedList to flagged status of messages 1 thru scanCount of mb
			set flagIndexList to flag index of messages 1 thru scanCount of mb
			set junkList to junk mail status of messages 1 thru scanCount of mb
			set deletedList to deleted status of messages 1 thru scanCount of mb
			repeat with propertyList in {idList, rfcList, subjectList, senderList, dateList, readList, flaggedList, flagIndexList, junkList, deletedList}
				if (count of propertyList) is not scanCount then error "mailbox metadata changed during scan"
			end repeat
			set idCheck to id of messages 1 thru scanCount of mb
			if (count of idCheck) is not scanCount then error "mailbox changed during scan"
			repeat with i from 1 to scanCount
				if ((item i of idCheck) as string) is not ((item i of idList) as string) then error "mailbox changed during scan"
			end repeat
			repeat with i from 1 to scanCount
				set rfcText to (item i of rfcList) as string
				set subjectText to (item i of subjectList) as string
				set senderText to (item i of senderList) as string
				set d to item i of dateList
				set rowUnsafe to (rfcText is "" or rfcText is "missing value")
				repeat with valueText in {rfcText, subjectText, senderText, mbName, accId, accName}
					if (valueText as string) contains "%1" or (valueText as string) contains "%2" then set rowUnsafe to true
				end repeat
				if not rowUnsafe then
					set outputText to outputText & rfcText & "%1" & subjectText & "%1" & senderText & "%1" & "" & "%1" & accId & "%1" & accName & "%1" & mbName & "%1" & ((item i of idList) as string) & "%1" & ((year of d) as integer as string) & "%1" & ((month of d) as integer as string) & "%1" & ((day of d) as string) & "%1" & ((hours of d) as string) & "%1" & ((minutes of d) as string) & "%1" & ((seconds of d) as string) & "%1" & ((item i of readList) as string) & "%1" & ((item i of flaggedList) as string) & "%1" & ((item i of flagIndexList) as string) & "%1" & ((item i of junkList) as string) & "%1" & ((item i of deletedList) as string) & "%2"
				end if
			end repeat
		end if
	on error
		return "%3"
	end try
	return outputText
end tell
)")
              .arg(separator, recordSep, Sentinel::unsupportedSelectedMailbox);
    return script;
}

// A bad header fails the whole answer, while a bad row is only skipped and shows up in
// omittedCount. Field order: 0 to 6 texts, 7 library id, 8 to 13 date, 14 and 15 read and flagged,
// 16 flag index, 17 and 18 junk and deleted.
InboxResetSnapshot parseInboxResetSnapshot(const QString& answer, qint64 limit, const QDateTime& now)
{
    if (const auto kind = markerKind(answer, true))
        throw InboxResetBackendError(*kind);
    limit = std::clamp<qint64>(limit, 1, inboxResetScanMaximum);
    const QStringList chunks = answer.split(recordSep);
    const QStringList header = chunks.front().split(separator);
    if (header.size() != 2)
        throw InboxResetBackendError(Kind::malformedResponse);
    const auto total = strictInteger(header[1]);
    // The sign test catches "-0", which parses to 0 and passes the range test.
    if (!total || *total < 0 || header[1].startsWith(u'-'))
        throw InboxResetBackendError(Kind::malformedResponse);

    QList<InboxResetMessage> kept;
    QSet<InboxResetMessageLocator> seen;
    for (qsizetype i = 1; i < chunks.size(); ++i) {
        // Every record ends with recordSep, so the split leaves an empty last chunk.
        if (chunks[i].isEmpty())
            continue;
        const QStringList f = chunks[i].split(separator);
        if (f.size() != 19)
            continue;
        const auto library = strictInteger(f[7]);
        std::array<std::optional<qint64>, 6> parts;
        bool partsOk = true;
        for (int p = 0; p < 6; ++p) {
            parts[p] = strictInteger(f[8 + p]);
            partsOk = partsOk && parts[p].has_value();
        }
        const auto flagIndex = strictInteger(f[16]);
        const auto read = strictBool(f[14]);
        const auto flagged = strictBool(f[15]);
        const auto junk = strictBool(f[17]);
        const auto deleted = strictBool(f[18]);
        if (!library || !partsOk || !flagIndex || !read || !flagged || !junk || !deleted)
            continue;
        if (isMissingValue(f[0]) || isMissingValue(f[4]) || isMissingValue(f[6]))
            continue;
        const auto date = gregorianLocalDate(*parts[0], *parts[1], *parts[2], *parts[3], *parts[4], *parts[5]);
        if (!date)
            continue;
        InboxResetMessage m;
        m.rfcMessageID = f[0];
        m.subject = f[1].compare(QLatin1String("missing value"), Qt::CaseInsensitive) == 0 ? QString() : f[1];
        m.sender = f[2].compare(QLatin1String("missing value"), Qt::CaseInsensitive) == 0 ? QString() : f[2];
        // The scan script sends field 3 empty, so the address comes from the sender, which must be
        // set by now.
        m.senderAddress = f[3].isEmpty() ? senderAddressOf(m.sender) : f[3];
        m.accountID = f[4];
        m.accountName = f[5];
        m.mailboxName = f[6];
        m.libraryID = *library;
        m.dateSent = *date;
        m.isRead = *read;
        m.isFlagged = *flagged;
        m.flagIndex = *flagIndex;
        m.isJunk = *junk;
        m.isDeleted = *deleted;
        // Taken once the fields are filled and before the message is moved away. The first row of
        // a locator wins, and a repeat counts as omitted.
        const auto locator = m.id();
        if (seen.contains(locator))
            continue;
        seen.insert(locator);
        kept << std::move(m);
    }
    // With limit 150 and a total of 400, 150 rows are expected; 147 kept rows then give
    // omittedCount 3 and truncated true. More rows than expected contradict the header, so the
    // answer is refused.
    const qint64 expected = std::min(limit, *total);
    if (kept.size() > expected)
        throw InboxResetBackendError(Kind::malformedResponse);

    InboxResetSnapshot snapshot;
    snapshot.id = QUuid::createUuid();
    snapshot.capturedAt = now;
    snapshot.scopeTitle = header[0].isEmpty() ? tr("inbox_reset.scope.selected_mailbox") : header[0];
    snapshot.messages = std::move(kept);
    snapshot.truncated = limit < *total;
    snapshot.omittedCount = std::max<qint64>(0, expected - snapshot.messages.size());
    return snapshot;
}

QCoro::Task<InboxResetMailboxScope> inboxResetMailboxScopeAsync()
{
    // A program that is not running is reported here without sending a script; the runner wrapper
    // throws the same kind if the program goes away afterwards.
    if (!co_await isMailRunningAsync())
        throw InboxResetBackendError(Kind::mailNotRunning);
    QString answer = co_await inboxresetscript::runInboxResetScript(inboxResetMailboxScopeScript(), 4, untagged, false);
    co_return parseInboxResetMailboxScope(answer);
}

QCoro::Task<InboxResetSnapshot> inboxResetSnapshotAsync(qint64 limit, std::optional<InboxResetMailboxScope> expectedScope)
{
    if (!co_await isMailRunningAsync())
        throw InboxResetBackendError(Kind::mailNotRunning);
    // Script and parser must get the same number, because the parser works out truncated and
    // omittedCount from it.
    limit = std::clamp<qint64>(limit, 1, inboxResetScanMaximum);
    QString answer = co_await inboxresetscript::runInboxResetScript(inboxResetScanScript(limit, expectedScope), 8, untagged, false);
    co_return parseInboxResetSnapshot(answer, limit);
}

std::array<int, 6> inboxResetDateParts(const QDateTime& dateSent)
{
    // Gregorian parts, like the scan that produced them: a user's other calendar would
    // make every later identity check fail.
    const QCalendar calendar(kGregorian);
    const QDateTime local = dateSent.toLocalTime();
    const auto parts = calendar.partsFromDate(local.date());
    // An invalid QTime answers -1 for its parts; midnight replaces it, so an invalid date gives
    // six zeros.
    const QTime time = local.isValid() ? local.time() : QTime(0, 0);
    if (!parts.isValid())
        return {0, 0, 0, time.hour(), time.minute(), time.second()};
    return {parts.year, parts.month, parts.day, time.hour(), time.minute(), time.second()};
}

// The lines have no try of their own, so an unreadable property of `target` raises an error in the
// enclosing script. They also set a second variable, `result` followed by "DateSent". With result
// "same" and a date in March, one line is: set same to same and ((month of sameDateSent) as
// integer is 3). Numbers are compared because date texts depend on regional settings. An invalid
// date asks for month 0 and matches nothing.
QString inboxResetIdentityCheckScript(const InboxResetMessage& message, const QString& target, const QString& result)
{
    const auto [year, month, day, hour, minute, second] = inboxResetDateParts(message.dateSent);
    const QString dateVar = result + QStringLiteral("DateSent");
    QStringList lines;
    lines << QStringLiteral("set %1 to date sent of %2").arg(dateVar, target);
    // This line assigns `result` and the later ones only narrow it, so one mismatch keeps it
    // false.
    lines << QStringLiteral("set %1 to ((subject of %2) as string) is %3")
                 .arg(result, target, applescriptStringExpression(message.subject));
    lines << QStringLiteral("set %1 to %1 and (((sender of %2) as string) is %3)")
                 .arg(result, target, applescriptStringExpression(message.sender));
    const std::array<std::pair<const char*, int>, 6> dateParts{{{"year", year},
                                                                 {"month", month},
                                                                 {"day", day},
                                                                 {"hours", hour},
                                                                 {"minutes", minute},
                                                                 {"seconds", second}}};
    for (const auto& [name, value] : dateParts)
        lines << QStringLiteral("set %1 to %1 and ((%2 of %3) as integer is %4)")
                     .arg(result, QLatin1String(name), dateVar, QString::number(value));
    return lines.join(u'\n') + u'\n';
}

} // namespace quorvane::MailBridge
