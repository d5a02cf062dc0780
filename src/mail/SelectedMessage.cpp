/*
 * Reads the message selected in Mail: its identity, its metadata and, on demand, its body. Each
 * reading pairs a function that builds an AppleScript program with one that parses its answer, and
 * a third that runs the two together through runScript. Identity and metadata travel as fields
 * joined by a separator; the script escapes text fields and unescapeField restores them after the
 * split. A body is looked for in the message itself, then in BodyCache, and only then asked of
 * Mail, where the answer must carry the expected Message-ID. The async variants run the blocking
 * ones off the calling thread.
 */
#include "mail/SelectedMessage.h"

#include "mail/BodyCache.h"

#include <QRegularExpression>

namespace quorvane::MailBridge {

namespace {

// Joins the parts of the identity that parseSelectedMessageIdentity builds.
const QChar kUnit(0x1F);

QString lostContext()
{
    return qtTrId("panel.error.lost_context");
}

// The scripts answer an empty text for a value they could not read; this turns it into "unknown".
std::optional<QString> nonEmpty(const QString& text)
{
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

QString trimSpacesAndTabs(const QString& text)
{
    // Strips only spaces and tabs; unlike trimmed(), it leaves line breaks in place.
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && (text[start] == u' ' || text[start] == u'\t'))
        ++start;
    while (end > start && (text[end - 1] == u' ' || text[end - 1] == u'\t'))
        --end;
    return text.mid(start, end - start);
}

QString trimQuotes(QString text)
{
    // Takes off every quote at either end, paired or not, and leaves those inside the text.
    while (text.startsWith(u'"'))
        text.remove(0, 1);
    while (text.endsWith(u'"'))
        text.chop(1);
    return text;
}

} // namespace

namespace detail {

QString quotedLiteral(const QString& text)
{
    QString escaped = text;
    // Backslashes must be doubled before quotes are escaped. In the other order, a"b would first
    // become a\"b and then a\\"b, where the quote ends the literal early and the rest of the text
    // is read as program.
    escaped.replace(u'\\', QLatin1String("\\\\"));
    escaped.replace(u'"', QLatin1String("\\\""));
    return u'"' + escaped + u'"';
}

QString escapeFieldHandler()
{
    // The mark itself is escaped first, as mark + "E". Done later, it would also escape the marks
    // just added for the separator ("F") and the record separator ("R"). The replace handler is
    // appended because this one calls it, so a script needs to add only this text.
    return QStringLiteral(
               "on quorvaneEscapeField(sourceText)\n"
               "\tset escapeMark to %1\n"
               "\tset t to my quorvaneReplaceText(sourceText as string, escapeMark, escapeMark & \"E\")\n"
               "\tset t to my quorvaneReplaceText(t, %2, escapeMark & \"F\")\n"
               "\treturn my quorvaneReplaceText(t, %3, escapeMark & \"R\")\n"
               "end quorvaneEscapeField\n")
               .arg(quotedLiteral(escapeMarker), quotedLiteral(separator), quotedLiteral(recordSep))
        + replaceTextHandler();
}

QString replaceTextHandler()
{
    // Splits the text at the needle and joins the pieces with the replacement. The delimiters are
    // a global AppleScript setting, so they are put back on both the normal and the error path;
    // the error is then raised again for the caller.
    return QStringLiteral(
               "on quorvaneReplaceText(sourceText, needle, replacementText)\n"
               "\tset previousDelimiters to AppleScript's text item delimiters\n"
               "\ttry\n"
               "\t\tset AppleScript's text item delimiters to needle\n"
               "\t\tset pieces to text items of sourceText\n"
               "\t\tset AppleScript's text item delimiters to replacementText\n"
               "\t\tset joined to pieces as string\n"
               "\t\tset AppleScript's text item delimiters to previousDelimiters\n"
               "\t\treturn joined\n"
               "\ton error errorMessage number errorNumber\n"
               "\t\tset AppleScript's text item delimiters to previousDelimiters\n"
               "\t\terror errorMessage number errorNumber\n"
               "\tend try\n"
               "end quorvaneReplaceText");
}

} // namespace detail

QString unescapeField(const QString& field)
{
    // Most fields hold no mark and are returned as they are.
    if (!field.contains(escapeMarker))
        return field;
    QString out;
    out.reserve(field.size());
    qsizetype i = 0;
    while (i < field.size()) {
        // One pass from left to right, never looking again at text already written. With M as the
        // mark, a value "MF" travels as "MEF": "ME" gives M and the F is copied as plain text.
        // Successive replacements over the whole field could turn that "MF" into a separator.
        const qsizetype at = field.indexOf(escapeMarker, i);
        if (at < 0) {
            out += QStringView(field).mid(i);
            break;
        }
        out += QStringView(field).mid(i, at - i);
        const qsizetype next = at + escapeMarker.size();
        // A mark at the very end has no letter after it; the null character matches none of the
        // cases, so the mark is kept.
        const QChar letter = next < field.size() ? field[next] : QChar();
        if (letter == u'E')
            out += escapeMarker;
        else if (letter == u'F')
            out += separator;
        else if (letter == u'R')
            out += recordSep;
        else {
            // An unknown letter leaves the mark as text, and reading resumes at that letter, which
            // may itself begin another mark: "MMF" gives M and then a separator.
            out += escapeMarker;
            i = next;
            continue;
        }
        i = next + 1;
    }
    return out;
}

SenderParts splitSender(const QString& sender)
{
    const qsizetype open = sender.indexOf(u'<');
    const qsizetype close = sender.lastIndexOf(u'>');
    // The first "<" and the last ">" enclose the address: "Shop" <x> gives x and the name Shop.
    // Spaces are trimmed before the quotes, since a space after the closing quote would hide it.
    // Without such a pair the whole text is the address and the name is empty.
    if (open >= 0 && close >= 0 && open < close)
        return {sender.mid(open + 1, close - open - 1), trimQuotes(sender.left(open).trimmed())};
    return {trimSpacesAndTabs(sender), QString()};
}

std::optional<qint64> parseLibraryID(const QString& text)
{
    // Anchored at the very end: "$" alone would also accept a trailing line break.
    static const QRegularExpression decimal(QStringLiteral("\\A[+-]?[0-9]+\\z"));
    // Keeps out forms that toLongLong would accept, such as " 12" with a space around the digits.
    if (!decimal.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const qint64 value = text.toLongLong(&ok, 10);
    // All digits, but too large or too small for 64 bits.
    if (!ok)
        return std::nullopt;
    return value;
}

// ---- the selection's identity --------------------------------------------------------

MailScript selectedMessageIdentityScript()
{
    // With nothing selected the answer is empty. The Message-ID and the location are read in
    // separate try blocks, so losing one keeps the other; within the second, values read before a
    // failure stay. The word "my" sends the handler calls to this script instead of to Mail, which
    // the tell block addresses.
    const QString source = QStringLiteral(
        "tell application \"Mail\"\n"
        "\tset selectedMessages to selection\n"
        "\tif (count of selectedMessages) is 0 then return \"\"\n"
        "\tset m to item 1 of selectedMessages\n"
        "\tset msgId to \"\"\n"
        "\tset accId to \"\"\n"
        "\tset accName to \"\"\n"
        "\tset mbName to \"\"\n"
        "\tset libId to \"\"\n"
        "\ttry\n"
        "\t\tset msgId to (message id of m) as string\n"
        "\tend try\n"
        "\ttry\n"
        "\t\tset libId to (id of m) as string\n"
        "\t\tset msgMailbox to mailbox of m\n"
        "\t\tset mbName to name of msgMailbox\n"
        "\t\tset msgAccount to account of msgMailbox\n"
        "\t\tset accName to name of msgAccount\n"
        "\t\tset accId to (id of msgAccount) as string\n"
        "\tend try\n"
        "\tset sep to %1\n"
        "\treturn my quorvaneEscapeField(msgId) & sep & my quorvaneEscapeField(accId) & sep & "
        "my quorvaneEscapeField(accName) & sep & my quorvaneEscapeField(mbName) & sep & libId\n"
        "end tell\n\n")
        .arg(detail::quotedLiteral(separator)) + detail::escapeFieldHandler();
    return MailScript{source, QStringLiteral("selectedMessageIdentity"), nlohmann::json::object()};
}

std::optional<QString> parseSelectedMessageIdentity(const QString& answer)
{
    const QString trimmed = answer.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    const QStringList parts = trimmed.split(separator);
    // Fields are escaped, so a marker inside a value never adds a part; any other count
    // is not a locator.
    if (parts.size() != 5)
        return QStringLiteral("rfc:") + trimmed;
    const QString msgId = unescapeField(parts[0]);
    const QString accId = unescapeField(parts[1]);
    const QString accName = unescapeField(parts[2]);
    const QString mbName = unescapeField(parts[3]);
    // The account's id is preferred; its name stands in only when there is no id.
    const QString accountPart = accId.isEmpty() ? accName : accId;
    const std::optional<qint64> libId = parseLibraryID(parts[4]);
    // Account, mailbox and library id are all needed to locate the message. The id is printed from
    // its number, so "+42" and "42" give the same identity. If one is missing, the identity falls
    // back to "rfc:" and the Message-ID.
    if (!accountPart.isEmpty() && !mbName.isEmpty() && libId)
        return accountPart + kUnit + mbName + kUnit + QString::number(*libId) + kUnit + msgId;
    return QStringLiteral("rfc:") + msgId;
}

std::optional<QString> selectedMessageIdentity()
{
    return parseSelectedMessageIdentity(runScript(selectedMessageIdentityScript(), kIdentityBudget));
}

// ---- the selection's metadata --------------------------------------------------------

MailScript selectedMessageMetadataScript()
{
    // Subject, sender, Message-ID and date are read outside any try block, so a failure there
    // fails the whole script. Mailbox, account and recipients may fail and stay empty or partial.
    // Each recipient is followed by a comma, which leaves one at the end.
    const QString source = QStringLiteral(
        "tell application \"Mail\"\n"
        "\tset selectedMessages to selection\n"
        "\tif (count of selectedMessages) is 0 then return \"\"\n"
        "\tset m to item 1 of selectedMessages\n"
        "\tset sub to subject of m\n"
        "\tset sndr to sender of m\n"
        "\tset msgId to message id of m\n"
        "\tset dt to (date sent of m) as string\n"
        "\tset acc to \"\"\n"
        "\tset accId to \"\"\n"
        "\tset mbName to \"\"\n"
        "\tset libId to \"\"\n"
        "\ttry\n"
        "\t\tset libId to (id of m) as string\n"
        "\t\tset msgMailbox to mailbox of m\n"
        "\t\tset mbName to name of msgMailbox\n"
        "\t\tset msgAccount to account of msgMailbox\n"
        "\t\tset acc to name of msgAccount\n"
        "\t\tset accId to (id of msgAccount) as string\n"
        "\tend try\n"
        "\tset rcps to \"\"\n"
        "\ttry\n"
        "\t\trepeat with r in to recipients of m\n"
        "\t\t\tset rcps to rcps & (address of r) & \",\"\n"
        "\t\tend repeat\n"
        "\tend try\n"
        "\tset sep to %1\n"
        "\treturn my quorvaneEscapeField(msgId) & sep & my quorvaneEscapeField(sub) & sep & "
        "my quorvaneEscapeField(sndr) & sep & my quorvaneEscapeField(rcps) & sep & my quorvaneEscapeField(dt) & sep & "
        "my quorvaneEscapeField(acc) & sep & my quorvaneEscapeField(accId) & sep & my quorvaneEscapeField(mbName) & sep & libId\n"
        "end tell\n\n")
        .arg(detail::quotedLiteral(separator)) + detail::escapeFieldHandler();
    return MailScript{source, QStringLiteral("selectedMessageMetadata"), nlohmann::json::object()};
}

MailMessageRef parseSelectedMessageMetadata(const QString& answer)
{
    // Only a wholly empty answer means that nothing is selected; a record with empty fields still
    // holds its separators.
    if (answer.isEmpty())
        throw MailBridgeError::noSelection();
    QStringList parts = answer.split(separator);
    // Every field is escaped, so exactly nine parts is the only sound record.
    if (parts.size() != 9)
        throw MailBridgeError::scriptError(qtTrId("error.mail_record_invalid"));
    // Unescaping has to follow the split: done before it, a separator inside a subject would
    // become a field boundary.
    for (QString& part : parts)
        part = unescapeField(part);
    MailMessageRef m;
    m.id = parts[0];
    m.subject = parts[1];
    m.sender = parts[2];
    m.senderAddress = splitSender(parts[2]).address;
    // Skipping empty parts drops the one after the closing comma: "a,b," gives two recipients.
    m.recipients = parts[3].split(u',', Qt::SkipEmptyParts);
    m.dateSent = parts[4];
    m.account = nonEmpty(parts[5]);
    m.accountID = nonEmpty(parts[6]);
    m.mailboxName = nonEmpty(parts[7]);
    // An id that is no valid number stays unset, and hydrationScript then searches without it.
    m.libraryID = parseLibraryID(parts[8]);
    return m;
}

MailMessageRef selectedMessageMetadata()
{
    return parseSelectedMessageMetadata(runScript(selectedMessageMetadataScript(), kMetadataBudget));
}

QCoro::Task<MailMessageRef> selectedMessageMetadataAsync()
{
    // The reading blocks until Mail answers or the budget ends, so it is run off the calling
    // thread.
    QCoro::Task<MailMessageRef> reading = detail::offThread<MailMessageRef>([] { return selectedMessageMetadata(); });
    MailMessageRef m = co_await std::move(reading);
    co_return m;
}

// ---- the body ------------------------------------------------------------------------

void cacheBody(const QString& body, const MailMessageRef& message)
{
    // A message without a stable identity is not cached, as there is no key to find its body by
    // again.
    if (const auto key = message.stableCacheIdentity())
        BodyCache::shared().insert(*key, body);
}

MailScript hydrationScript(const MailMessageRef& message)
{
    using detail::quotedLiteral;
    // Stands for "no library id": the script tests L ≥ 0, so with -1 it compares the selection by
    // Message-ID, subject and sender and skips the search through mailboxes.
    const qint64 library = message.libraryID.value_or(-1);
    // The current selection is tried first. Failing that, the script walks the accounts matching
    // by id or name and looks for the library id in mailboxes of the given name. Either way the
    // Message-ID must agree before the content is returned. All values are filled in by a single
    // arg call, so a "%3" in a subject stays text; chained calls could replace it.
    const QString source = QStringLiteral(
        "tell application \"Mail\"\n"
        "\tset targetMsg to missing value\n"
        "\tset L to %1\n"
        "\tset ID to %2\n"
        "\tset AID to %3\n"
        "\tset AN to %4\n"
        "\tset MB to %5\n"
        "\tset SUBJ to %6\n"
        "\tset SNDR to %7\n"
        "\ttry\n"
        "\t\tset selectedMessages to selection\n"
        "\t\tif (count of selectedMessages) ≥ 1 then\n"
        "\t\t\tset selectedMsg to item 1 of selectedMessages\n"
        "\t\t\tset selectionMatches to false\n"
        "\t\t\tif L ≥ 0 then\n"
        "\t\t\t\ttry\n"
        "\t\t\t\t\tset selMailbox to mailbox of selectedMsg\n"
        "\t\t\t\t\tset selAccount to account of selMailbox\n"
        "\t\t\t\t\tset selectionMatches to ((id of selectedMsg) as integer) is L\n"
        "\t\t\t\t\tif MB is not \"\" then set selectionMatches to selectionMatches and ((name of selMailbox) is MB)\n"
        "\t\t\t\t\tif AID is not \"\" then\n"
        "\t\t\t\t\t\tset selectionMatches to selectionMatches and (((id of selAccount) as string) is AID)\n"
        "\t\t\t\t\telse if AN is not \"\" then\n"
        "\t\t\t\t\t\tset selectionMatches to selectionMatches and ((name of selAccount) is AN)\n"
        "\t\t\t\t\tend if\n"
        "\t\t\t\tend try\n"
        "\t\t\telse\n"
        "\t\t\t\tset selectionMatches to ((message id of selectedMsg) as string) is ID\n"
        "\t\t\t\ttry\n"
        "\t\t\t\t\tset selectionMatches to selectionMatches and ((subject of selectedMsg) is SUBJ) and ((sender of selectedMsg) is SNDR)\n"
        "\t\t\t\tend try\n"
        "\t\t\tend if\n"
        "\t\t\tif selectionMatches and ((message id of selectedMsg) as string) is ID then set targetMsg to selectedMsg\n"
        "\t\tend if\n"
        "\tend try\n"
        "\tif targetMsg is missing value and L ≥ 0 and MB is not \"\" then\n"
        "\t\trepeat with acct in accounts\n"
        "\t\t\tset accountMatches to false\n"
        "\t\t\ttry\n"
        "\t\t\t\tif AID is not \"\" and ((id of acct) as string) is AID then set accountMatches to true\n"
        "\t\t\tend try\n"
        "\t\t\ttry\n"
        "\t\t\t\tif AN is not \"\" and (name of acct) is AN then set accountMatches to true\n"
        "\t\t\tend try\n"
        "\t\t\tif accountMatches then\n"
        "\t\t\t\trepeat with mb in mailboxes of acct\n"
        "\t\t\t\t\ttry\n"
        "\t\t\t\t\t\tif (name of mb) is MB then\n"
        "\t\t\t\t\t\t\tset candidates to (messages of mb whose id is L)\n"
        "\t\t\t\t\t\t\tif (count of candidates) > 0 then\n"
        "\t\t\t\t\t\t\t\tset targetMsg to item 1 of candidates\n"
        "\t\t\t\t\t\t\t\texit repeat\n"
        "\t\t\t\t\t\t\tend if\n"
        "\t\t\t\t\t\tend if\n"
        "\t\t\t\t\tend try\n"
        "\t\t\t\tend repeat\n"
        "\t\t\tend if\n"
        "\t\t\tif targetMsg is not missing value then exit repeat\n"
        "\t\tend repeat\n"
        "\tend if\n"
        "\tif targetMsg is missing value then return \"not_found\"\n"
        "\tset actualId to (message id of targetMsg) as string\n"
        "\tif actualId is not ID then return \"identity_mismatch\"\n"
        "\treturn actualId & %8 & (content of targetMsg)\n"
        "end tell")
        .arg(QString::number(library), quotedLiteral(message.id), quotedLiteral(message.accountID.value_or(QString())),
             quotedLiteral(message.account.value_or(QString())), quotedLiteral(message.mailboxName.value_or(QString())),
             quotedLiteral(message.subject), quotedLiteral(message.sender), quotedLiteral(separator));
    nlohmann::json params = {
        {"libraryId", library},
        {"id", message.id.toStdString()},
        {"accountId", message.accountID.value_or(QString()).toStdString()},
        {"account", message.account.value_or(QString()).toStdString()},
        {"mailbox", message.mailboxName.value_or(QString()).toStdString()},
        {"subject", message.subject.toStdString()},
        {"sender", message.sender.toStdString()},
    };
    return MailScript{source, QStringLiteral("hydrateMessage"), std::move(params)};
}

MailMessageRef parseHydrationAnswer(const MailMessageRef& message, const QString& answer)
{
    // No answer, a message not found and a different message all end in the same error for the
    // user.
    if (answer.isEmpty() || answer == StatusWord::notFound || answer == StatusWord::identityMismatch)
        throw MailBridgeError::scriptError(lostContext());
    // The body is sent unescaped, so only the first separator counts. For id "m1", the text before
    // it must be "m1", and everything after it is the body, further separators included.
    const qsizetype at = answer.indexOf(separator);
    if (at < 0 || answer.left(at) != message.id)
        throw MailBridgeError::scriptError(lostContext());
    MailMessageRef hydrated = message;
    hydrated.content = answer.mid(at + separator.size());
    // Set for an empty body too, so hydratedMessage does not ask Mail for it again.
    hydrated.hasLoadedContent = true;
    cacheBody(hydrated.content, hydrated);
    return hydrated;
}

MailMessageRef hydratedMessage(const MailMessageRef& message)
{
    // Without a Message-ID the answer could not be checked against the message.
    if (message.id.isEmpty())
        throw MailBridgeError::noSelection();
    if (message.hasLoadedContent) {
        // A body that came with the message is cached as well, so a later copy without content can
        // be served from there.
        cacheBody(message.content, message);
        return message;
    }
    // A cached body spares the script run; the other fields stay those of the caller's message.
    if (const auto key = message.stableCacheIdentity()) {
        if (auto body = BodyCache::shared().value(*key)) {
            MailMessageRef cached = message;
            cached.content = *body;
            cached.hasLoadedContent = true;
            return cached;
        }
    }
    return parseHydrationAnswer(message, runScript(hydrationScript(message), kHydrationBudget));
}

QCoro::Task<MailMessageRef> hydratedMessageAsync(MailMessageRef message)
{
    // The lambda holds its own copy of the message, so the other thread does not depend on this
    // coroutine's parameter.
    QCoro::Task<MailMessageRef> reading = detail::offThread<MailMessageRef>([message] { return hydratedMessage(message); });
    MailMessageRef m = co_await std::move(reading);
    co_return m;
}

} // namespace quorvane::MailBridge
