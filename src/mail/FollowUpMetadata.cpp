/*
 * Builds AppleScript programs that read recent message metadata from Mail, runs them, and turns
 * their text answer into records. A fetch checks that Mail is running, normalizes the account ids,
 * has the sent or received builder compose the program, awaits the script and parses the answer on
 * a pool thread. Program and parser share one wire format: fixed field positions, three separators
 * and an escape marker, so a change to the record handler must be matched in the parser. Messages
 * that cannot be read or parsed are left out one by one and do not fail the whole fetch.
 */
#include "mail/FollowUpMetadata.h"

#include "foundation/HandOver.h"
#include "mail/FollowUpIdentity.h"
#include "mail/SelectedMessage.h"
#include "platform/text/TextAnalysis.h"

#include <QCoro/QCoroFuture>
#include <QSet>
#include <QtConcurrent/QtConcurrentRun>

#include <unicode/gregocal.h>
#include <unicode/timezone.h>

#include <algorithm>
#include <limits>
#include <memory>

namespace quorvane::MailBridge {

namespace {

// A condition on the AppleScript variable mbName, which the surrounding program must set before
// testing it. The "ends with" forms catch mailboxes nested under a parent, such as "[Gmail]/Sent
// Mail".
const QString kSentNames = QStringLiteral(
    "mbName is \"Sent\" or mbName is \"Sent Messages\" or mbName is \"Sent Items\" or mbName ends with \"/Sent Mail\" "
    "or mbName ends with \"/Sent\"");
const QString kArchiveNames = QStringLiteral(
    "mbName is \"Archive\" or mbName is \"All Mail\" or mbName ends with \"/Archive\" or mbName ends with \"/All Mail\"");

// The record handler shared by both programs; only the date property differs.
QString recordHandler(const QString& name, const QString& dateProperty)
{
    // The order of the appended fields is the contract with parse: 0 Message-ID, 1 library id, 2
    // to 4 account id, account name and mailbox, 5 subject, 6 sender, 7 recipients, 8 to 13 the
    // date from year to second, 14 headers. Recipients and headers sit in try blocks, so a failure
    // there leaves them short or empty; a failure elsewhere, such as on the date, abandons the
    // message. Addresses are escaped singly and followed by a raw separator, which is why
    // recipientText is not escaped again.
    return QStringLiteral(
               "on %1(theMessage, accountIDText, accountNameText, mailboxNameText)\n"
               "\ttell application \"Mail\"\n"
               "\t\tset addressEnd to %3\n"
               "\t\tset recipientText to \"\"\n"
               "\t\ttry\n"
               "\t\t\trepeat with theRecipient in to recipients of theMessage\n"
               "\t\t\t\tset recipientText to recipientText & my waitingOnEscapeField((address of theRecipient) as text) & addressEnd\n"
               "\t\t\tend repeat\n"
               "\t\t\trepeat with theRecipient in cc recipients of theMessage\n"
               "\t\t\t\tset recipientText to recipientText & my waitingOnEscapeField((address of theRecipient) as text) & addressEnd\n"
               "\t\t\tend repeat\n"
               "\t\tend try\n"
               "\t\tset messageDate to %2 of theMessage\n"
               "\t\tset headerText to \"\"\n"
               "\t\ttry\n"
               "\t\t\tset headerText to (all headers of theMessage) as text\n"
               "\t\tend try\n"
               "\t\tset fieldMark to %4\n"
               "\t\tset recordText to my waitingOnEscapeField((message id of theMessage) as text)\n"
               "\t\tset recordText to recordText & fieldMark & my waitingOnEscapeField((id of theMessage) as text)\n"
               "\t\tset recordText to recordText & fieldMark & my waitingOnEscapeField(accountIDText)\n"
               "\t\tset recordText to recordText & fieldMark & my waitingOnEscapeField(accountNameText)\n"
               "\t\tset recordText to recordText & fieldMark & my waitingOnEscapeField(mailboxNameText)\n"
               "\t\tset recordText to recordText & fieldMark & my waitingOnEscapeField((subject of theMessage) as text)\n"
               "\t\tset recordText to recordText & fieldMark & my waitingOnEscapeField((sender of theMessage) as text)\n"
               "\t\tset recordText to recordText & fieldMark & recipientText\n"
               "\t\tset recordText to recordText & fieldMark & ((year of messageDate) as integer)\n"
               "\t\tset recordText to recordText & fieldMark & ((month of messageDate) as integer)\n"
               "\t\tset recordText to recordText & fieldMark & ((day of messageDate) as integer)\n"
               "\t\tset recordText to recordText & fieldMark & ((hours of messageDate) as integer)\n"
               "\t\tset recordText to recordText & fieldMark & ((minutes of messageDate) as integer)\n"
               "\t\tset recordText to recordText & fieldMark & ((seconds of messageDate) as integer)\n"
               "\t\tset recordText to recordText & fieldMark & my waitingOnEscapeField(headerText)\n"
               "\t\treturn recordText & %5\n"
               "\tend tell\n"
               "end %1\n")
        .arg(name, dateProperty, detail::quotedLiteral(followUpAddressSeparator),
             detail::quotedLiteral(followUpFieldSeparator), detail::quotedLiteral(followUpRecordSeparator));
}

// Escapes this family's markers with the landed escape marker (E, F, R, A).
QString escapeHandler()
{
    // The escape marker must be replaced first, because the later steps insert markers of their
    // own that would otherwise be escaped a second time. escapeFollowUpField mirrors this order in
    // C++, and unescapeFollowUpField undoes both.
    return QStringLiteral(
               "on waitingOnEscapeField(sourceText)\n"
               "\tset escapeMark to %1\n"
               "\tset t to my quorvaneReplaceText(sourceText as string, escapeMark, escapeMark & \"E\")\n"
               "\tset t to my quorvaneReplaceText(t, %2, escapeMark & \"F\")\n"
               "\tset t to my quorvaneReplaceText(t, %3, escapeMark & \"R\")\n"
               "\treturn my quorvaneReplaceText(t, %4, escapeMark & \"A\")\n"
               "end waitingOnEscapeField\n")
               .arg(detail::quotedLiteral(escapeMarker), detail::quotedLiteral(followUpFieldSeparator),
                    detail::quotedLiteral(followUpRecordSeparator), detail::quotedLiteral(followUpAddressSeparator))
        + detail::replaceTextHandler();
}

QString scanBlock(const QString& box, const QString& handler, int limit, const QString& indent)
{
    // The try around each message lets one unreadable message be skipped while the scan goes on;
    // it still counts towards the limit. The mailbox name is read from a variable called like the
    // box plus "Name", for example sentBoxName, so the caller's program has to set that variable
    // beforehand. An empty mailbox gives a count of 0 and the loop does not run.
    return QStringLiteral(
               "%5set scanCount to count of messages of %1\n"
               "%5if scanCount > %3 then set scanCount to %3\n"
               "%5repeat with messageIndex from 1 to scanCount\n"
               "%5\ttry\n"
               "%5\t\tset resultText to resultText & my %2(message messageIndex of %1, accountIDText, accountNameText, %4)\n"
               "%5\tend try\n"
               "%5end repeat\n")
        .arg(box, handler, QString::number(limit), box + QStringLiteral("Name"), indent);
}

QString programHead(const QStringList& accountIDs)
{
    // Opens the tell, repeat, try and if blocks that kProgramTail closes, so whatever goes between
    // the two must be balanced in itself. The try is per account: an error ends the work on that
    // account, and the text gathered so far stays in resultText.
    return QStringLiteral("tell application \"Mail\"\n"
                          "\tset targetAccountIDs to %1\n"
                          "\tset resultText to \"\"\n"
                          "\trepeat with acc in every account\n"
                          "\t\ttry\n"
                          "\t\t\tset accountIDText to (id of acc) as text\n"
                          "\t\t\tif targetAccountIDs contains accountIDText then\n"
                          "\t\t\t\tset accountNameText to (name of acc) as text\n")
        .arg(followUpScriptList(accountIDs));
}

const QString kProgramTail = QStringLiteral("\t\t\tend if\n"
                                            "\t\tend try\n"
                                            "\tend repeat\n"
                                            "\treturn resultText\n"
                                            "end tell\n");

nlohmann::json requestParams(const QStringList& accountIDs, int limit)
{
    nlohmann::json ids = nlohmann::json::array();
    for (const QString& id : accountIDs)
        ids.push_back(id.toStdString());
    return {{"accountIDs", ids}, {"limit", limit}};
}

QCoro::Task<QList<FollowUpMailMetadata>> fetch(QStringList accountIDs, MailScript (*build)(const QStringList&, int),
                                               int limit, double budget)
{
    // Asked before anything is sent, because a tell block would launch Mail if it were not
    // running. The check also comes before the look at the ids, so an empty account list still
    // throws when Mail is not running.
    QCoro::Task<bool> probing = isMailRunningAsync();
    const bool running = co_await std::move(probing);
    if (!running)
        throw MailBridgeError::mailNotRunning();
    const QStringList ids = followUpNormalizedAccountIDs(accountIDs);
    // Without accounts the program could match nothing, so the script run is spared.
    if (ids.isEmpty())
        co_return QList<FollowUpMailMetadata>();
    QCoro::Task<QString> running2 = runScriptAsync(build(ids, limit), budget, true);
    const QString answer = co_await std::move(running2);
    // A full answer runs to megabytes: parsed on a pool thread, never on the caller's.
    QFuture<QList<FollowUpMailMetadata>> parsing = QtConcurrent::run(handedOver([answer] {
        return FollowUpMailBridgeParser::parse(answer, followUpFieldSeparator, followUpRecordSeparator,
                                               followUpAddressSeparator);
    }));
    QList<FollowUpMailMetadata> records = co_await parsing;
    co_return records;
}

} // namespace

QStringList followUpNormalizedAccountIDs(const QStringList& accountIDs)
{
    QStringList ids;
    for (const QString& id : accountIDs) {
        QString trimmed = TextAnalysis::trimmed(id);
        if (!trimmed.isEmpty() && !ids.contains(trimmed))
            ids.append(std::move(trimmed));
    }
    // With duplicates gone and a fixed order, the same set of accounts gives the same program text
    // and parameters, however the caller listed them.
    std::sort(ids.begin(), ids.end(), FollowUpIdentity::lessByScalarValue);
    return ids;
}

QString followUpScriptList(const QStringList& accountIDs)
{
    return applescriptStringList(accountIDs);
}

int followUpClampedLimit(int limit)
{
    // Zero and negative limits become 1, so a scan looks at one message at least.
    return std::clamp(limit, 1, kFollowUpMaximumScan);
}

MailScript followUpSentMetadataScript(const QStringList& accountIDs, int limitPerAccount)
{
    const int limit = followUpClampedLimit(limitPerAccount);
    // The name condition is filled into its own literal before the parts are joined. Calling arg
    // on the joined text instead would also replace a "%1" that happened to stand in an account
    // id. The mailbox search stops at the first match, and an account without one adds nothing to
    // the answer.
    const QString source = programHead(accountIDs)
        + QStringLiteral("\t\t\t\tset sentBox to missing value\n"
                         "\t\t\t\trepeat with mb in every mailbox of acc\n"
                         "\t\t\t\t\ttry\n"
                         "\t\t\t\t\t\tset mbName to (name of mb) as text\n"
                         "\t\t\t\t\t\tif %1 then\n"
                         "\t\t\t\t\t\t\tset sentBox to mb\n"
                         "\t\t\t\t\t\t\texit repeat\n"
                         "\t\t\t\t\t\tend if\n"
                         "\t\t\t\t\tend try\n"
                         "\t\t\t\tend repeat\n"
                         "\t\t\t\tif sentBox is not missing value then\n"
                         "\t\t\t\t\tset sentBoxName to (name of sentBox) as text\n")
              .arg(kSentNames)
        + scanBlock(QStringLiteral("sentBox"), QStringLiteral("waitingOnMetadata"), limit, QStringLiteral("\t\t\t\t\t"))
        + QStringLiteral("\t\t\t\tend if\n") + kProgramTail
        + recordHandler(QStringLiteral("waitingOnMetadata"), QStringLiteral("date sent")) + escapeHandler();
    return {source, followUpSentFamily, requestParams(accountIDs, limit)};
}

MailScript followUpReceivedMetadataScript(const QStringList& accountIDs, int limitPerMailbox)
{
    const int limit = followUpClampedLimit(limitPerMailbox);
    // Collects up to two mailboxes per account, its inbox and then its first archive, and scans
    // them in that order. The limit counts for each mailbox, so a limit of 50 can yield up to 100
    // messages per account. A mailbox that fails is skipped by its own try.
    const QString source = programHead(accountIDs)
        + QStringLiteral("\t\t\t\tset scanBoxes to {}\n"
                         "\t\t\t\trepeat with mb in every mailbox of inbox\n"
                         "\t\t\t\t\ttry\n"
                         "\t\t\t\t\t\tif ((id of account of mb) as text) is accountIDText then\n"
                         "\t\t\t\t\t\t\tset end of scanBoxes to mb\n"
                         "\t\t\t\t\t\t\texit repeat\n"
                         "\t\t\t\t\t\tend if\n"
                         "\t\t\t\t\tend try\n"
                         "\t\t\t\tend repeat\n"
                         "\t\t\t\trepeat with mb in every mailbox of acc\n"
                         "\t\t\t\t\ttry\n"
                         "\t\t\t\t\t\tset mbName to (name of mb) as text\n"
                         "\t\t\t\t\t\tif %1 then\n"
                         "\t\t\t\t\t\t\tset end of scanBoxes to mb\n"
                         "\t\t\t\t\t\t\texit repeat\n"
                         "\t\t\t\t\t\tend if\n"
                         "\t\t\t\t\tend try\n"
                         "\t\t\t\tend repeat\n"
                         "\t\t\t\trepeat with scanBox in scanBoxes\n"
                         "\t\t\t\t\ttry\n"
                         "\t\t\t\t\t\tset scanBoxName to (name of scanBox) as text\n")
              .arg(kArchiveNames)
        + scanBlock(QStringLiteral("scanBox"), QStringLiteral("waitingOnReceivedMetadata"), limit,
                    QStringLiteral("\t\t\t\t\t\t"))
        + QStringLiteral("\t\t\t\t\tend try\n"
                         "\t\t\t\tend repeat\n")
        + kProgramTail + recordHandler(QStringLiteral("waitingOnReceivedMetadata"), QStringLiteral("date received"))
        + escapeHandler();
    // The parameters carry the clamped limit, the same number that is written into the program.
    return {source, followUpReceivedFamily, requestParams(accountIDs, limit)};
}

QString escapeFollowUpField(const QString& text)
{
    // Call the marker M. A literal M followed by F becomes "MEF", whereas a real field separator
    // becomes "MF", so the two stay distinct. Replacing M last would turn that separator into
    // "MEF" as well.
    QString out = text;
    out.replace(escapeMarker, escapeMarker + u'E');
    out.replace(followUpFieldSeparator, escapeMarker + u'F');
    out.replace(followUpRecordSeparator, escapeMarker + u'R');
    out.replace(followUpAddressSeparator, escapeMarker + u'A');
    return out;
}

QString unescapeFollowUpField(const QString& text)
{
    if (!text.contains(escapeMarker))
        return text;
    QString out;
    out.reserve(text.size());
    qsizetype i = 0;
    for (;;) {
        // One pass from left to right, since successive replacements could read their own output:
        // "MEF", with M the marker, would first become "MF" and then a field separator, although
        // it stands for the literal text M followed by F.
        const qsizetype at = text.indexOf(escapeMarker, i);
        if (at < 0) {
            out += QStringView(text).sliced(i);
            break;
        }
        out += QStringView(text).sliced(i, at - i);
        const qsizetype next = at + escapeMarker.size();
        // A marker at the very end of the text has no letter after it; the null character matches
        // none of the four, so the marker is kept.
        const QChar letter = next < text.size() ? text[next] : QChar();
        const QString* marker = letter == u'E' ? &escapeMarker
            : letter == u'F'                   ? &followUpFieldSeparator
            : letter == u'R'                   ? &followUpRecordSeparator
            : letter == u'A'                   ? &followUpAddressSeparator
                                               : nullptr;
        if (marker) {
            out += *marker;
            i = next + 1;
        } else {
            // Not an escape this family writes: kept as it stands.
            out += escapeMarker;
            // Steps over the marker only, so the text after it is read normally and may begin
            // another escape.
            i = next;
        }
    }
    return out;
}

// The ids are taken by value and moved into the coroutine, which may still need them after the
// caller's list is gone. Failures, including Mail not running, reach the caller when the task is
// awaited.
QCoro::Task<QList<FollowUpMailMetadata>> followUpRecentSentMetadataAsync(QStringList accountIDs, int limitPerAccount)
{
    return fetch(std::move(accountIDs), followUpSentMetadataScript, limitPerAccount, kFollowUpSentBudget);
}

QCoro::Task<QList<FollowUpMailMetadata>> followUpRecentReceivedMetadataAsync(QStringList accountIDs,
                                                                             int limitPerMailbox)
{
    return fetch(std::move(accountIDs), followUpReceivedMetadataScript, limitPerMailbox, kFollowUpReceivedBudget);
}

} // namespace quorvane::MailBridge

namespace quorvane::FollowUpMailBridgeParser {

namespace {

std::unique_ptr<icu::Calendar> calendarIn(const QByteArray& timeZoneID)
{
    // An empty id selects the system's default zone, which suits dates that the script gives as
    // local clock readings. The calendar constructor adopts the zone, hence the release.
    std::unique_ptr<icu::TimeZone> zone(
        timeZoneID.isEmpty() ? icu::TimeZone::createDefault()
                             : icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(timeZoneID.constData())));
    UErrorCode status = U_ZERO_ERROR;
    auto calendar = std::make_unique<icu::GregorianCalendar>(zone.release(), status);
    if (U_FAILURE(status))
        return nullptr;
    // Lenient reading rolls out-of-range parts over instead of failing, so 30 February 2024
    // becomes 1 March.
    calendar->setLenient(true);
    return calendar;
}

std::optional<QDateTime> dateOf(icu::Calendar& calendar, const qint64 (&parts)[6])
{
    // Half the 32-bit range keeps the casts below lossless and leaves room for the month's
    // subtraction.
    for (qint64 part : parts)
        if (part < std::numeric_limits<int32_t>::min() / 2 || part > std::numeric_limits<int32_t>::max() / 2)
            return std::nullopt;
    // One calendar serves all records of an answer, so what the previous record set has to be
    // cleared first.
    calendar.clear();
    calendar.set(UCAL_YEAR, int32_t(parts[0]));
    // ICU counts months from 0 and the script from 1, so February arrives as 2 and is set as 1.
    calendar.set(UCAL_MONTH, int32_t(parts[1] - 1));
    calendar.set(UCAL_DATE, int32_t(parts[2]));
    calendar.set(UCAL_HOUR_OF_DAY, int32_t(parts[3]));
    calendar.set(UCAL_MINUTE, int32_t(parts[4]));
    calendar.set(UCAL_SECOND, int32_t(parts[5]));
    calendar.set(UCAL_MILLISECOND, 0);
    UErrorCode status = U_ZERO_ERROR;
    const UDate millis = calendar.getTime(status);
    if (U_FAILURE(status))
        return std::nullopt;
    const QDateTime date = QDateTime::fromMSecsSinceEpoch(qint64(millis), Qt::UTC);
    if (!date.isValid())
        return std::nullopt;
    return date;
}

bool isMissingValue(const QString& text)
{
    return text.compare(QLatin1String("missing value"), Qt::CaseInsensitive) == 0;
}

} // namespace

QList<FollowUpMailMetadata> parse(const QString& answer, const QString& fieldSeparator,
                                  const QString& recordSeparator, const QString& addressSeparator,
                                  const QByteArray& timeZoneID)
{
    using MailBridge::unescapeFollowUpField;
    QList<FollowUpMailMetadata> result;
    const std::unique_ptr<icu::Calendar> calendar = calendarIn(timeZoneID);
    // Without a calendar no date can be worked out, and every record needs one, so the result is
    // empty.
    if (!calendar)
        return result;
    QSet<QString> seen;
    for (QStringView piece : QStringView(answer).split(recordSeparator)) {
        // Each record ends with a separator, so the split leaves an empty piece after the last
        // one.
        if (piece.isEmpty())
            continue;
        const QList<QStringView> fields = piece.split(fieldSeparator);
        // Splitting comes before unescaping: separators inside the escaped fields are still in
        // escaped form here and cannot shift the positions. Fifteen is the number of fields the
        // record handler writes.
        if (fields.size() < 15)
            continue;
        const std::optional<qint64> libraryID = MailBridge::parseLibraryID(fields[1].toString());
        if (!libraryID || *libraryID <= 0)
            continue;
        qint64 parts[6];
        bool numbers = true;
        // Fields 8 to 13 are year, month, day, hour, minute and second. The loop stops at the
        // first one that is not a number, and the record is dropped before the entries left unset
        // are read.
        for (int i = 0; i < 6 && numbers; ++i) {
            const std::optional<qint64> value = MailBridge::parseLibraryID(fields[8 + i].toString());
            numbers = value.has_value();
            parts[i] = value.value_or(0);
        }
        if (!numbers)
            continue;
        const std::optional<QDateTime> date = dateOf(*calendar, parts);
        if (!date)
            continue;
        QString messageID = FollowUpIdentity::normalizedMessageID(unescapeFollowUpField(fields[0].toString()));
        if (messageID.isEmpty())
            continue;
        QString accountID = unescapeFollowUpField(fields[2].toString());
        if (accountID.isEmpty())
            continue;
        // The unit separator keeps neighbouring parts apart: account "a1" with library id 2 and
        // account "a" with library id 12 would otherwise both start with "a12". A message reported
        // twice, for instance by two scanned mailboxes, keeps its first record.
        const QString key = accountID + QChar(0x1F) + QString::number(*libraryID) + QChar(0x1F) + messageID;
        if (seen.contains(key))
            continue;
        seen.insert(key);

        FollowUpMailMetadata record;
        record.rfcMessageID = std::move(messageID);
        record.libraryID = *libraryID;
        record.accountID = std::move(accountID);
        record.accountName = unescapeFollowUpField(fields[3].toString());
        record.mailboxName = unescapeFollowUpField(fields[4].toString());
        const QString subject = unescapeFollowUpField(fields[5].toString());
        // AppleScript's "missing value", once turned into text, stands for an absent property, so
        // it is stored as an empty string. The sender gets the same treatment.
        record.subject = isMissingValue(subject) ? QString() : subject;
        const QString sender = unescapeFollowUpField(fields[6].toString());
        record.sender = isMissingValue(sender) ? QString() : sender;
        // The handler puts a separator after every address, the last one included, so an empty
        // piece is expected and skipped.
        for (QStringView address : fields[7].split(addressSeparator))
            if (!address.isEmpty())
                record.recipientAddresses.append(unescapeFollowUpField(address.toString()));
        record.date = *date;
        QString headers = fields[14].toString();
        // Headers are the last field, so any surplus pieces belong to them and are joined again
        // with the separator that split them. Unescaping follows the joining, so the header text
        // is decoded as a whole.
        for (qsizetype i = 15; i < fields.size(); ++i)
        {
            headers += fieldSeparator;
            headers += fields[i];
        }
        record.headers = unescapeFollowUpField(headers);
        result.append(std::move(record));
    }
    return result;
}

} // namespace quorvane::FollowUpMailBridgeParser
