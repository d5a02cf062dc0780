/*
 * Reads sent messages out of Mail by building AppleScript programs, running them and parsing the
 * delimited text they return. A harvest first lists the accounts with the name of their sent
 * mailbox, narrows that list when an account is asked for, then reads each mailbox in windows of
 * message positions until the limit, an empty window, repeated timeouts or a cancellation ends it.
 * A separate program only counts the messages per account. Each program and its parser agree on
 * field order and separators, so the two must change together. Progress within a mailbox is
 * carried by the offset alone.
 */
#include "mail/SentMailHarvest.h"

#include "foundation/Clock.h"
#include "foundation/Localization.h"
#include "mail/SelectedMessage.h"

namespace quorvane::MailBridge {

namespace {

// An AppleScript list with its braces, so it can stand directly after "repeat with ... in". Order
// matters: the first name that resolves to a mailbox wins, and the wider name list is searched
// only when none does.
const QString kCanonicalProbes = QStringLiteral(R"({"Sent Items", "Sent", "Sent Messages"})");

// AppleScript handler that tells whether a mailbox name is a sent one, either whole or by its last
// part after "/" or ".". So "INBOX.Sent" matches through "Sent", and "Archive/Sent Mail" through
// "Sent Mail". AppleScript ignores case in text comparison by default, which is why a lower-case
// list is enough.
QString isSentHandler()
{
    // Text item delimiters are global to the running script, so every exit after they are changed
    // puts the saved value back. Otherwise later list-to-text coercions would be joined with "/"
    // or ".". The braces around the list are written here because appleScriptList() returns bare
    // items.
    return QStringLiteral(R"(
on quorvaneIsSent(candidateName)
	set sentNames to {%1}
	if sentNames contains candidateName then return true
	set savedDelimiters to AppleScript's text item delimiters
	try
		repeat with sep in {"/", "."}
			set AppleScript's text item delimiters to (sep as string)
			set parts to text items of candidateName
			if (count of parts) > 1 then
				if sentNames contains (last item of parts) then
					set AppleScript's text item delimiters to savedDelimiters
					return true
				end if
			end if
		end repeat
	on error
		set AppleScript's text item delimiters to savedDelimiters
		return false
	end try
	set AppleScript's text item delimiters to savedDelimiters
	return false
end quorvaneIsSent
)")
        .arg(SentMailboxNames::appleScriptList());
}

nlohmann::json sentNamesJson()
{
    auto names = nlohmann::json::array();
    for (const QString& name : SentMailboxNames::exact())
        names.push_back(name.toStdString());
    return names;
}

MailBridgeError recordInvalid() { return MailBridgeError::scriptError(tr("error.mail_record_invalid")); }

// Accepts ASCII digits only: no sign, no spaces, no digits of other scripts, and not the empty
// string. It doesn't limit the length, so the caller must still check for overflow when
// converting.
bool isDecimal(const QString& text)
{
    if (text.isEmpty())
        return false;
    for (QChar c : text)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}

std::optional<QString> nonEmpty(const QString& text)
{
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

// Through the process's sleeper, so tests pass the pauses without waiting.
void pause()
{
    defaultSleeper().sleep(sentPause);
}

// An empty callback means the work can't be cancelled. Cancellation leaves by exception, so
// whatever was collected so far is dropped, unlike a repeated timeout, which keeps it.
void check(const ShouldContinue& shouldContinue)
{
    if (shouldContinue && !shouldContinue())
        throw CancelledError();
}

} // namespace

namespace SentMailboxNames {
// Names are kept in lower case and compared whole, never as substrings, so "sent" doesn't match
// "Sent to review". The list is built on first use and shared from then on.
const QStringList& exact()
{
    static const QStringList names = {
        u"sent"_qs, u"sent messages"_qs, u"sent items"_qs, u"sent mail"_qs, u"sendt"_qs, u"sendte"_qs,
        u"sendte elementer"_qs, u"skickat"_qs, u"skickade"_qs, u"skickade objekt"_qs, u"lähetetyt"_qs,
        u"gesendet"_qs, u"gesendete objekte"_qs, u"gesendete elemente"_qs, u"verzonden"_qs, u"verzonden items"_qs,
        u"verzonden berichten"_qs, u"envoyés"_qs, u"envoyes"_qs, u"messages envoyés"_qs, u"éléments envoyés"_qs,
        u"enviados"_qs, u"correo enviado"_qs, u"elementos enviados"_qs, u"bandeja de salida"_qs, u"enviadas"_qs,
        u"enviados"_qs, u"itens enviados"_qs, u"mensagens enviadas"_qs, u"inviata"_qs, u"posta inviata"_qs,
        u"inviati"_qs, u"elementi inviati"_qs, u"wysłane"_qs, u"wyslane"_qs, u"elementy wysłane"_qs,
        u"отправленные"_qs, u"отправленное"_qs, u"исходящие"_qs, u"送信済み"_qs, u"送信済みメール"_qs,
        u"送信済みアイテム"_qs, u"보낸 메일함"_qs, u"보낸 메일"_qs, u"보낸 편지함"_qs, u"已发送"_qs,
        u"已发送邮件"_qs, u"已寄件"_qs, u"寄件備份"_qs, u"المرسلة"_qs, u"البريد المرسل"_qs,
        u"العناصر المرسلة"_qs, u"भेजे गए"_qs, u"भेजे गए मेल"_qs};
    return names;
}

// The names as quoted AppleScript strings joined by commas, such as "sent", "sent messages",
// without the surrounding braces.
QString appleScriptList()
{
    QStringList items;
    // Takes each name by value because remove() edits it in place. A double quote inside a name
    // would end the literal early, so it is stripped.
    for (QString name : exact())
        items << u'"' + name.remove(u'"') + u'"';
    return items.join(QLatin1String(", "));
}
} // namespace SentMailboxNames

// Program that returns one record per account: id, display name, sent mailbox name. The output
// line sits inside the per-account try, so an account that raises an error is left out while the
// others are still listed. An account without a recognised sent mailbox stays in, with an empty
// third field.
MailScript sentAccountDescriptorsScript()
{
    MailScript script;
    script.family = QStringLiteral("sentAccounts");
    script.params = {{"sentNames", sentNamesJson()}};
    // The name is read back from the probed mailbox instead of reusing the probe text, so later
    // lookups use the spelling Mail reports. The handler goes after the final return, and the tell
    // block must call it with "my", or the call would be sent to Mail.
    script.source = QStringLiteral(R"(set outputText to ""
tell application "Mail"
	repeat with acc in every account
		try
			set accName to (name of acc) as string
			set accId to (id of acc) as string
			set sentName to ""
			repeat with canonicalName in %1
				try
					set probe to mailbox (canonicalName as string) of acc
					set sentName to (name of probe) as string
					exit repeat
				end try
			end repeat
			if sentName is "" then
				set allNames to name of every mailbox of acc
				repeat with candidate in allNames
					if my quorvaneIsSent(candidate as string) then
						set sentName to candidate as string
						exit repeat
					end if
				end repeat
			end if
			set outputText to outputText & accId & "%2" & accName & "%2" & sentName & "%3"
		end try
	end repeat
end tell
return outputText
)")
                        .arg(kCanonicalProbes, separator, recordSep)
        + isSentHandler();
    return script;
}

// Turns the account listing into descriptors. An empty mailbox name becomes nullopt and is kept,
// since account selection must still see that account; a record without an id or a display name is
// dropped.
QList<SentAccountDescriptor> parseSentAccountDescriptors(const QString& answer)
{
    QList<SentAccountDescriptor> out;
    for (const QStringList& fields : splitRecords(answer, 3)) {
        SentAccountDescriptor d{fields[0].trimmed(), fields[1].trimmed(), nonEmpty(fields[2].trimmed())};
        if (!d.accountID.isEmpty() && !d.displayName.isEmpty())
            out << d;
    }
    return out;
}

// With no name, or a blank one, returns every account that has a sent mailbox. With a name,
// exactly one account must match, ignoring case; none or several throw the same error.
QList<SentAccountDescriptor> selectSentAccounts(const QList<SentAccountDescriptor>& descriptors,
                                                const std::optional<QString>& matchingName)
{
    auto hasSent = [](const SentAccountDescriptor& d) { return d.sentMailboxName && !d.sentMailboxName->isEmpty(); };
    QList<SentAccountDescriptor> out;
    if (!matchingName || matchingName->trimmed().isEmpty()) {
        for (const auto& d : descriptors)
            if (hasSent(d))
                out << d;
        return out;
    }
    // Matching runs over all accounts, including those without a sent mailbox. Two accounts called
    // "Work" are therefore ambiguous even if only one could be read, and no guess is made between
    // them.
    QList<SentAccountDescriptor> matches;
    for (const auto& d : descriptors)
        if (d.displayName.compare(*matchingName, Qt::CaseInsensitive) == 0)
            matches << d;
    if (matches.size() != 1)
        throw MailBridgeError::scriptError(tr("style.account_ambiguous"));
    // A single match without a sent mailbox gives an empty list, not an error.
    if (hasSent(matches.front()))
        out << matches.front();
    return out;
}

// Reads one mailbox window by window through fetch(offset, count) and joins the results. A limit
// of 120 with a batch size of 50, both within the caps, asks for (0, 50), (50, 50) and (100, 20).
// A limit or batch size below 1 returns nothing without calling fetch.
QList<MailMessageRef> collectSentMessageBatches(qint64 limit, qint64 batchSize, const ShouldContinue& shouldContinue,
                                                const SentBatchFetch& fetch)
{
    QList<MailMessageRef> collected;
    if (limit < 0)
        return collected;
    limit = std::min(limit, sentPerAccountMaximum);
    if (limit == 0 || batchSize < 1)
        return collected;
    batchSize = std::min(batchSize, sentBatchMaximum);
    check(shouldContinue);
    qint64 offset = 0;
    for (;;) {
        // Stays at least 1, because the loop ends as soon as the offset reaches the limit.
        const qint64 count = std::min(limit - offset, batchSize);
        QList<MailMessageRef> batch;
        try {
            batch = fetch(offset, count);
        } catch (const MailBridgeError& e) {
            // Only a timeout earns a second try, and only one, with the same window. Any other
            // error leaves at once and takes the messages collected so far with it.
            if (e.kind() != MailBridgeError::Kind::mailTimeout)
                throw;
            // The first attempt may have used up its whole time budget, so a cancellation made
            // meanwhile is honoured before a second one starts.
            check(shouldContinue);
            try {
                batch = fetch(offset, count);
            } catch (const MailBridgeError& retry) {
                if (retry.kind() == MailBridgeError::Kind::mailTimeout)
                    return collected; // a mailbox that keeps timing out ends quietly
                throw;
            }
        }
        check(shouldContinue);
        // An empty window is taken as the end of the mailbox; the batch program returns no records
        // once the first position lies past the last message.
        if (batch.isEmpty())
            return collected;
        collected += batch;
        // A short batch still moves on by the requested count: the script skipped unreadable
        // messages, and reading them again would loop.
        offset += count;
        if (offset >= limit)
            return collected;
        // Reached only when another window follows, so the last one adds no delay. The check after
        // it catches a cancellation made during the pause.
        pause();
        check(shouldContinue);
    }
}

// Reads the accounts one after another, in the given order. The limit applies to each account, so
// a limit of 100 over three accounts can give 300 messages. An exception from any account ends the
// whole run without a partial result.
QList<MailMessageRef> collectSentMessagesAcrossAccounts(
    const QList<SentAccountDescriptor>& descriptors, qint64 limitPerAccount, qint64 batchSize,
    const ShouldContinue& shouldContinue,
    const std::function<QList<MailMessageRef>(const SentAccountDescriptor&, qint64, qint64)>& fetch)
{
    // Filtered before the loop so that the pause test below counts only accounts that are really
    // read, and so that sentMailboxName holds a value there.
    QList<SentAccountDescriptor> kept;
    for (const auto& d : descriptors)
        if (d.sentMailboxName && !d.sentMailboxName->isEmpty())
            kept << d;
    QList<MailMessageRef> all;
    for (qsizetype i = 0; i < kept.size(); ++i) {
        const auto& d = kept[i];
        check(shouldContinue);
        // Wraps fetch to make sure each message names the account and mailbox that were asked for.
        // A record in one of the short layouts carries no account id, so it fails this test as
        // well. One mismatch rejects the whole batch.
        auto checked = [&](qint64 offset, qint64 count) {
            auto batch = fetch(d, offset, count);
            for (const auto& m : batch)
                if (m.accountID != d.accountID || m.mailboxName != d.sentMailboxName)
                    throw recordInvalid();
            return batch;
        };
        all += collectSentMessageBatches(limitPerAccount, batchSize, shouldContinue, checked);
        check(shouldContinue);
        // Pauses between accounts, not after the last.
        if (i + 1 < kept.size())
            pause();
    }
    return all;
}

// Builds the program that reads one window of a mailbox, or nullopt when there is no mailbox name
// or nothing to read. The account is found by id and the mailbox by exact name, each of which must
// match once. If the name isn't in the list, a direct lookup is tried; any other outcome returns
// the scope-changed sentinel instead of reading from a wrong place.
std::optional<MailScript> sentMessageBatchScript(const SentAccountDescriptor& d, qint64 offset, qint64 count)
{
    if (!d.sentMailboxName || d.sentMailboxName->isEmpty() || count < 1)
        return std::nullopt;
    // Turns the zero-based offset into AppleScript's one-based, inclusive range: offset 50 with
    // count 20 gives 51 to 70. A negative offset counts as 0.
    const qint64 first = std::max<qint64>(offset, 0) + 1;
    const qint64 last = first + std::min(count, sentBatchMaximum) - 1;
    MailScript script;
    script.family = QStringLiteral("sentBatch");
    script.params = {{"accountID", d.accountID.toStdString()},
                     {"mailboxName", d.sentMailboxName->toStdString()},
                     {"firstIndex", first},
                     {"lastIndex", last}};
    // Both values come from the user's mail setup, so they are quoted as literals; a quote or
    // backslash in a mailbox name would otherwise break the program.
    const QString accountLiteral = detail::quotedLiteral(d.accountID);
    const QString mailboxLiteral = detail::quotedLiteral(*d.sentMailboxName);
    // Position 1 means the newest message. If the first message is older than the last, positions
    // are mirrored: in a mailbox of 200, position 1 reads message 200. When the dates can't be
    // compared, newest first is assumed. A failing recipient list or sender becomes empty text,
    // while a failure in another field skips that message. The multi-argument arg() fills all
    // placeholders in one pass, so a "%3" inside a mailbox name stays as it is.
    script.source = QStringLiteral(R"(set targetAccountId to %1
set targetMailboxName to %2
set firstIndex to %3
set lastIndex to %4
set fieldSep to "%5"
set recordEnd to "%6"
set outputText to ""
tell application "Mail"
	set matchedAccounts to {}
	repeat with candidate in every account
		if ((id of candidate) as string) is targetAccountId then set end of matchedAccounts to candidate
	end repeat
	if (count of matchedAccounts) is not 1 then return "%7"
	set acc to item 1 of matchedAccounts
	set allNames to name of every mailbox of acc
	set matchCount to 0
	set matchedIndex to 0
	repeat with i from 1 to count of allNames
		if ((item i of allNames) as string) is targetMailboxName then
			set matchCount to matchCount + 1
			set matchedIndex to i
		end if
	end repeat
	if matchCount is 1 then
		set mb to mailbox matchedIndex of acc
	else if matchCount is 0 then
		try
			set mb to mailbox targetMailboxName of acc
			get name of mb
		on error
			return "%7"
		end try
	else
		return "%7"
	end if
	set accName to (name of acc) as string
	set accId to (id of acc) as string
	set mbName to (name of mb) as string
	set messageCount to count of messages of mb
	set oldestFirst to false
	try
		if messageCount > 1 then
			if (date sent of message 1 of mb) < (date sent of message messageCount of mb) then set oldestFirst to true
		end if
	end try
	if lastIndex > messageCount then set lastIndex to messageCount
	if firstIndex <= lastIndex then
		repeat with i from firstIndex to lastIndex
			try
				set readIndex to i
				if oldestFirst then set readIndex to messageCount - i + 1
				set m to message readIndex of mb
				set recipientText to ""
				try
					repeat with r in to recipients of m
						set recipientText to recipientText & (address of r) & ","
					end repeat
				on error
					set recipientText to ""
				end try
				set senderText to ""
				try
					set senderText to (sender of m) as string
				end try
				set outputText to outputText & my quorvaneEscapeSentField(message id of m) & fieldSep & my quorvaneEscapeSentField(subject of m as string) & fieldSep & my quorvaneEscapeSentField(recipientText) & fieldSep & my quorvaneEscapeSentField((date sent of m) as string) & fieldSep & my quorvaneEscapeSentField(accId) & fieldSep & my quorvaneEscapeSentField(accName) & fieldSep & my quorvaneEscapeSentField(mbName) & fieldSep & my quorvaneEscapeSentField((id of m) as string) & fieldSep & "%8" & fieldSep & my quorvaneEscapeSentField(senderText) & fieldSep & my quorvaneEscapeSentField(content of m as string) & recordEnd
			end try
		end repeat
	end if
end tell
return outputText

on quorvaneEscapeSentField(sourceText)
	set escapedText to my quorvaneReplaceText(sourceText as string, "%9", "%9E")
	set escapedText to my quorvaneReplaceText(escapedText, "%5", "%9F")
	return my quorvaneReplaceText(escapedText, "%6", "%9R")
end quorvaneEscapeSentField

on quorvaneReplaceText(sourceText, needle, replacementText)
	set savedDelimiters to AppleScript's text item delimiters
	try
		set AppleScript's text item delimiters to needle
		set parts to text items of sourceText
		set AppleScript's text item delimiters to replacementText
		set resultText to parts as string
		set AppleScript's text item delimiters to savedDelimiters
		return resultText
	on error errorMessage number errorNumber
		set AppleScript's text item delimiters to savedDelimiters
		error errorMessage number errorNumber
	end try
end quorvaneReplaceText
)")
                        .arg(accountLiteral, mailboxLiteral, QString::number(first), QString::number(last), separator,
                             recordSep, Sentinel::sentScopeChanged, sentLayoutEscaped, sentEscapeMarker);
    return script;
}

// Runs one window and parses it; this is the fetch that sentMessages hands to the collector. A
// descriptor or count that yields no program gives an empty batch.
QList<MailMessageRef> sentMessageBatch(const SentAccountDescriptor& d, qint64 offset, qint64 count)
{
    const auto script = sentMessageBatchScript(d, offset, count);
    if (!script)
        return {};
    const QString answer = runScript(*script, 45);
    // Tested before parsing: text without enough fields is skipped by the parser, and the
    // resulting empty batch would pass for the end of the mailbox.
    if (answer == Sentinel::sentScopeChanged)
        throw recordInvalid();
    return parseSentRecords(answer);
}

// C++ counterpart of the quorvaneEscapeSentField handler in the batch program; both must use the
// same letters and order. The marker itself is escaped first, because the later replacements
// insert markers that must not be escaped again.
QString escapeSentRecordField(const QString& text)
{
    QString out = text;
    out.replace(sentEscapeMarker, sentEscapeMarker + u'E');
    out.replace(separator, sentEscapeMarker + u'F');
    out.replace(recordSep, sentEscapeMarker + u'R');
    return out;
}

// Undoes escapeSentRecordField in a single pass from left to right. Three chained replacements
// would go wrong: for a field holding the marker followed by "F", the escaped form is marker, "E",
// "F", and undoing "E" first would leave marker plus "F", which then reads as a separator.
QString unescapeSentRecordField(const QString& text)
{
    const qsizetype markerSize = sentEscapeMarker.size();
    qsizetype at = text.indexOf(sentEscapeMarker);
    if (at < 0)
        return text;
    QString out;
    out.reserve(text.size());
    qsizetype from = 0;
    while (at >= 0) {
        out.append(QStringView(text).mid(from, at - from));
        const qsizetype next = at + markerSize;
        // A marker at the very end has no letter after it; the null character matches none of the
        // codes, so the marker is kept.
        const QChar code = next < text.size() ? text.at(next) : QChar();
        if (code == u'E') {
            out.append(sentEscapeMarker);
            from = next + 1;
        } else if (code == u'F') {
            out.append(separator);
            from = next + 1;
        } else if (code == u'R') {
            out.append(recordSep);
            from = next + 1;
        } else {
            // Not an escape: the marker stays, and what follows is ordinary text.
            out.append(sentEscapeMarker);
            from = next;
        }
        at = text.indexOf(sentEscapeMarker, from);
    }
    out.append(QStringView(text).mid(from));
    return out;
}

// Parses message records in several layouts, told apart by field count and, from eleven fields on,
// by the layout tag in field 8. Records with fewer than five fields, or long ones without a usable
// id, account id or library number, are skipped without an error.
QList<MailMessageRef> parseSentRecords(const QString& answer)
{
    QList<MailMessageRef> out;
    if (answer.isEmpty())
        return out;
    // Views first, so each field is copied once, not once per record and again per field.
    for (QStringView record : QStringView(answer).split(recordSep, Qt::SkipEmptyParts)) {
        // The record is split before anything is unescaped; restored separators inside a subject
        // or body would otherwise be taken for field borders. The views point into answer, which
        // outlives them.
        const QList<QStringView> views = record.split(separator);
        QStringList f;
        f.reserve(views.size());
        for (QStringView v : views)
            f << v.toString();
        const qsizetype n = f.size();
        MailMessageRef m;
        // Every layout carries the body, so the message counts as loaded.
        m.hasLoadedContent = true;
        auto joinedFrom = [&](qsizetype first) { return f.mid(first).join(separator); };
        auto recipients = [](const QString& text) { return text.split(u',', Qt::SkipEmptyParts); };
        bool full = false;
        // Here separators in the text are escaped, so the count must be exactly eleven.
        if (n == 11 && f[8] == sentLayoutEscaped) {
            for (QString& field : f)
                field = unescapeSentRecordField(field);
            m.sender = m.senderAddress = f[9].trimmed();
            m.content = f[10];
            full = true;
        } else if (n >= 11 && f[8] == sentLayoutPlain) {
            // The body is last and unescaped in this layout, so it may contain separators itself.
            // Whatever was split off from field 10 on is joined again with the same separator.
            m.sender = m.senderAddress = f[9].trimmed();
            m.content = joinedFrom(10);
            full = true;
        } else if (n >= 9) {
            // Layout without tag and sender: the body starts at field 8 and is rejoined in the
            // same way.
            m.content = joinedFrom(8);
            full = true;
        } else if (n >= 6) {
            m.id = f[0];
            m.subject = f[1];
            m.recipients = recipients(f[2]);
            m.dateSent = f[3];
            m.account = nonEmpty(f[4]);
            m.content = f[5];
        } else if (n == 5) {
            m.id = f[0];
            m.subject = f[1];
            m.recipients = recipients(f[2]);
            m.dateSent = f[3];
            m.content = f[4];
        } else {
            continue;
        }
        // The three long layouts share their first eight fields, read here once. For the escaped
        // layout they have already been unescaped in place.
        if (full) {
            m.id = f[0].trimmed();
            m.subject = f[1];
            m.recipients = recipients(f[2]);
            m.dateSent = f[3];
            m.accountID = f[4].trimmed();
            m.account = nonEmpty(f[5]);
            m.mailboxName = nonEmpty(f[6]);
            const QString library = f[7].trimmed();
            // The digit test comes first because toLongLong would also accept a sign or
            // surrounding spaces. The conversion then clears ok on overflow, so
            // 9223372036854775808, one above the 64-bit maximum, drops the record.
            bool ok = isDecimal(library);
            const qint64 libraryID = ok ? library.toLongLong(&ok) : 0;
            if (m.id.isEmpty() || m.accountID->isEmpty() || !ok)
                continue;
            m.libraryID = libraryID;
        }
        out << std::move(m);
    }
    return out;
}

// Program that returns account name, sent mailbox name and message count. The output line stands
// outside the try, so an account whose mailbox can't be found or counted still gets a record, with
// -1 as its count and "(none found)" if no mailbox was recognised.
MailScript sentMessageCountsScript()
{
    MailScript script;
    script.family = QStringLiteral("sentCounts");
    script.params = {{"sentNames", sentNamesJson()}};
    script.source = QStringLiteral(R"(set outputText to ""
tell application "Mail"
	repeat with acc in every account
		set accName to (name of acc) as string
		set sentName to "%4"
		set sentCount to -1
		try
			set found to false
			repeat with canonicalName in %1
				try
					set probe to mailbox (canonicalName as string) of acc
					set sentName to (name of probe) as string
					set found to true
					try
						set sentCount to count of (messages of probe)
					end try
					exit repeat
				end try
			end repeat
			if not found then
				set allNames to name of every mailbox of acc
				repeat with i from 1 to count of allNames
					if my quorvaneIsSent((item i of allNames) as string) then
						set sentName to (item i of allNames) as string
						try
							set sentCount to count of (messages of mailbox i of acc)
						end try
						exit repeat
					end if
				end repeat
			end if
		end try
		set outputText to outputText & accName & "%2" & sentName & "%2" & (sentCount as string) & "%3"
	end repeat
end tell
return outputText
)")
                        .arg(kCanonicalProbes, separator, recordSep, QStringLiteral("(none found)"))
        + isSentHandler();
    return script;
}

// Reads the counts strictly: "12" and "+12" give 12, while "12a", a lone "-" or a number beyond 64
// bits give -1, the same value the program uses for an unknown count. Records with fewer than
// three fields are skipped.
QList<SentMailboxCount> parseSentMessageCounts(const QString& answer)
{
    QList<SentMailboxCount> out;
    for (const QString& record : answer.split(recordSep, Qt::SkipEmptyParts)) {
        const QStringList f = record.split(separator);
        if (f.size() < 3)
            continue;
        const QString& text = f[2];
        // Strips at most one sign, so that the digit test covers the rest; the conversion below
        // still reads the full text and keeps the sign.
        const QStringView digits = (text.startsWith(u'+') || text.startsWith(u'-')) ? QStringView(text).mid(1)
                                                                                     : QStringView(text);
        bool ok = !digits.isEmpty();
        for (QChar c : digits)
            ok = ok && c >= u'0' && c <= u'9';
        qint64 count = ok ? text.toLongLong(&ok) : -1;
        out << SentMailboxCount{f[0], f[1], ok ? count : -1};
    }
    return out;
}

QList<SentMailboxCount> sentMessageCountsByAccount()
{
    return parseSentMessageCounts(runScript(sentMessageCountsScript(), 20));
}

// Lists the accounts, selects among them and collects their messages, with the limit applied per
// account. The token isn't passed to the running programs; a cancellation takes effect at the
// collector's next check and surfaces as CancelledError.
QList<MailMessageRef> sentMessages(qint64 limit, const std::optional<QString>& fromAccount,
                                   const CancellationToken& token)
{
    // Returns before any program is run, so a zero or negative limit never contacts Mail.
    if (limit < 1)
        return {};
    const auto descriptors = parseSentAccountDescriptors(runScript(sentAccountDescriptorsScript(), 10));
    const auto chosen = selectSentAccounts(descriptors, fromAccount);
    // Captures the token by value, so the callback doesn't depend on the caller's reference.
    const ShouldContinue shouldContinue = [token] { return !token.isCancelled(); };
    return collectSentMessagesAcrossAccounts(chosen, std::min(limit, sentPerAccountMaximum), sentBatchMaximum,
                                             shouldContinue, sentMessageBatch);
}

} // namespace quorvane::MailBridge
