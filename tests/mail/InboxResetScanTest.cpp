// The Inbox Reset scope and scan: markers to errors, the header and row checks, and what
// every script splices in.
#include "mail/InboxResetScan.h"

#include "MailTestSupport.h"
#include "TempDir.h"
#include "foundation/Localization.h"
#include "mail/ScriptRunner.h"
#include "platform/scripthost/FakeScriptHost.h"
#include "platform/workspace/FakeWorkspace.h"

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

using namespace quorvane;
using namespace quorvane::MailBridge;
using namespace quorvane::test;
using Kind = InboxResetBackendError::Kind;

namespace {

// F stands between the fields of one record and R closes each record; the helpers below build
// every fake answer from these two.
const QString F = MailBridge::separator;
const QString R = MailBridge::recordSep;

// Returns the kind of the backend error the call throws, or nullopt when it returns normally. An
// exception of another type is not caught here, so it leaves the helper and fails the test instead
// of passing for a kind.
template <typename Call>
std::optional<Kind> errorKindOf(Call call)
{
    try {
        call();
    } catch (const InboxResetBackendError& e) {
        return e.kind();
    }
    return std::nullopt;
}

// Builds a valid row of 19 fields that differs by n only in message id, subject and library id (n
// = 1 gives 101). Tests address fields by index: 0 message id, 1 subject, 2 sender, 3 sender
// address, 4 account id, 5 account name, 6 mailbox, 7 library id, 8 to 13 the date from year to
// second, 14 read, 16 flag index, 18 deleted. The mixed case of the true and false words is
// deliberate input: the parser must accept it.
QStringList row(int n)
{
    return {QStringLiteral("<m%1@x>").arg(n), QStringLiteral("Subject %1").arg(n), u"Ann <ann@x.org>"_qs, u""_qs,
            u"ACC-1"_qs, u"Work"_qs, u"INBOX"_qs, QString::number(100 + n), u"2026"_qs, u"2"_qs, u"28"_qs, u"23"_qs,
            u"59"_qs, u"58"_qs, u"true"_qs, u"False"_qs, u"-1"_qs, u"false"_qs, u"FALSE"_qs};
}

// The header's total is passed separately from the rows, so a test can claim more or fewer
// messages than it sends. The last row is closed by R too, and the parser must not take the empty
// text after it for another row.
QString scan(const QString& title, qint64 total, const QList<QStringList>& rows)
{
    QString out = title + F + QString::number(total) + R;
    for (const auto& r : rows)
        out += r.join(F) + R;
    return out;
}

// Changes its own copy of the row, so calls can be nested to replace several fields. The index
// must already exist in the row.
QStringList with(QStringList r, int index, const QString& value)
{
    r[index] = value;
    return r;
}

class InboxResetScan : public ::testing::Test {
protected:
    // The fallback scope title is a translated text, so translations must be in place before
    // parsing.
    void SetUp() override { installTranslations(); }
};

TEST_F(InboxResetScan, ScopeAnswers)
{
    // A valid answer has exactly four fields: a non-empty title, a count that must be exactly "1",
    // an account id and a mailbox name. The scopeChanged marker counts as malformed here, while
    // the snapshot parser gives it a kind of its own.
    const QList<std::pair<QString, std::optional<Kind>>> cases = {
        {Sentinel::noViewer, Kind::noMessageViewer},
        {Sentinel::noSelectedMailbox, Kind::noSelectedMailbox},
        {Sentinel::unsupportedSelectedMailbox, Kind::unsupportedSelectedMailbox},
        {Sentinel::scopeChanged, Kind::malformedResponse},
        {u""_qs, Kind::malformedResponse},
        {QStringList({u"T"_qs, u"1"_qs, u"A"_qs}).join(F), Kind::malformedResponse},
        {QStringList({u""_qs, u"1"_qs, u"A"_qs, u"INBOX"_qs}).join(F), Kind::malformedResponse},
        {QStringList({u"T"_qs, u"2"_qs, u"A"_qs, u"INBOX"_qs}).join(F), Kind::malformedResponse},
        {QStringList({u"T"_qs, u" 1"_qs, u"A"_qs, u"INBOX"_qs}).join(F), Kind::malformedResponse},
        {QStringList({u"T"_qs, u"1"_qs, u"Missing Value"_qs, u"INBOX"_qs}).join(F), Kind::malformedResponse},
        {QStringList({u"T"_qs, u"1"_qs, u"A"_qs, u""_qs}).join(F), Kind::malformedResponse},
        {QStringList({u"T"_qs, u"1"_qs, u"A"_qs, u"INBOX"_qs, u"x"_qs}).join(F), Kind::malformedResponse},
        {QStringList({u" Work — INBOX"_qs, u"1"_qs, u" A"_qs, u"INBOX "_qs}).join(F), std::nullopt},
    };
    for (const auto& [answer, kind] : cases)
        EXPECT_EQ(errorKindOf([&] { parseInboxResetMailboxScope(answer); }), kind) << answer.toStdString();
    // Spaces around the title, account id and mailbox name must survive, because nothing here may
    // be trimmed.
    EXPECT_EQ(parseInboxResetMailboxScope(cases.back().first),
              (InboxResetMailboxScope{u" Work — INBOX"_qs, 1, u" A"_qs, u"INBOX "_qs}));
}

TEST_F(InboxResetScan, MarkersAndHeaderChecks)
{
    // The header needs a title and one non-negative total, and nothing more. The last case sends
    // three rows under a total of 2, which spoils the whole answer and does not merely drop a row.
    const QList<std::pair<QString, Kind>> cases = {
        {Sentinel::noViewer, Kind::noMessageViewer},
        {Sentinel::noSelectedMailbox, Kind::noSelectedMailbox},
        {Sentinel::unsupportedSelectedMailbox, Kind::unsupportedSelectedMailbox},
        {Sentinel::scopeChanged, Kind::scopeChanged},
        {u""_qs, Kind::malformedResponse},
        {u"Title"_qs + R, Kind::malformedResponse},
        {u"T"_qs + F + u"-1"_qs + R, Kind::malformedResponse},
        {u"T"_qs + F + u"x"_qs + R, Kind::malformedResponse},
        {u"T"_qs + F + u"1"_qs + F + u"2"_qs + R, Kind::malformedResponse},
        {scan(u"T"_qs, 2, {row(1), row(2), row(3)}), Kind::malformedResponse},
    };
    for (const auto& [answer, kind] : cases)
        EXPECT_EQ(errorKindOf([&] { parseInboxResetSnapshot(answer, 150); }), kind) << answer.toStdString();
    // A limit of 0 reads as 1, so a second row is one too many.
    EXPECT_EQ(errorKindOf([&] { parseInboxResetSnapshot(scan(u"T"_qs, 5, {row(1), row(2)}), 0); }),
              Kind::malformedResponse);
}

TEST_F(InboxResetScan, RowsFillMessages)
{
    const QDateTime now = QDateTime(QDate(2026, 3, 1), QTime(8, 0), Qt::UTC);
    // "missing value" in any letter case reads as an absent text. For subject and sender that
    // leaves an empty string and keeps the row.
    auto missing = with(with(row(2), 1, u"Missing Value"_qs), 2, u"missing value"_qs);
    auto ownAddress = with(row(3), 3, u"given@x.org"_qs);
    const auto snapshot = parseInboxResetSnapshot(scan(u"Work — INBOX"_qs, 3, {row(1), missing, ownAddress}), 150, now);
    ASSERT_EQ(snapshot.messages.size(), 3);
    const InboxResetMessage& m = snapshot.messages[0];
    EXPECT_EQ(m.rfcMessageID, u"<m1@x>"_qs);
    EXPECT_EQ(m.subject, u"Subject 1"_qs);
    EXPECT_EQ(m.sender, u"Ann <ann@x.org>"_qs);
    EXPECT_EQ(m.senderAddress, u"ann@x.org"_qs);
    EXPECT_EQ(m.libraryID, 101);
    EXPECT_EQ(m.dateSent, QDateTime(QDate(2026, 2, 28), QTime(23, 59, 58), Qt::LocalTime));
    EXPECT_TRUE(m.isRead);
    EXPECT_FALSE(m.isFlagged);
    EXPECT_EQ(m.flagIndex, -1);
    EXPECT_FALSE(m.isJunk);
    EXPECT_FALSE(m.isDeleted);
    EXPECT_EQ(snapshot.messages[1].subject, QString());
    EXPECT_EQ(snapshot.messages[1].sender, QString());
    EXPECT_EQ(snapshot.messages[1].senderAddress, QString());
    EXPECT_EQ(snapshot.messages[2].senderAddress, u"given@x.org"_qs);
    EXPECT_EQ(snapshot.scopeTitle, u"Work — INBOX"_qs);
    EXPECT_EQ(snapshot.capturedAt, now);
    EXPECT_FALSE(snapshot.truncated);
    EXPECT_EQ(snapshot.omittedCount, 0);
    EXPECT_FALSE(snapshot.id.isNull());

    // An empty title falls back to the translated one. The next check proves that a real
    // translation was found, since otherwise both sides here could be the bare key.
    EXPECT_EQ(parseInboxResetSnapshot(scan(QString(), 0, {}), 150).scopeTitle, tr("inbox_reset.scope.selected_mailbox"));
    EXPECT_NE(tr("inbox_reset.scope.selected_mailbox"), u"inbox_reset.scope.selected_mailbox"_qs);
    // A text without brackets is trimmed and taken whole.
    EXPECT_EQ(senderAddressOf(u"  bare@x  "_qs), u"bare@x"_qs);
    // The closing bracket comes before the opening one, so there is no address to cut out and the
    // text stays as it is.
    EXPECT_EQ(senderAddressOf(u"> odd <"_qs), u"> odd <"_qs);
    // The cut runs from the first "<" to the last ">", which keeps the inner pair.
    EXPECT_EQ(senderAddressOf(u"A <a<b>c> d"_qs), u"a<b>c"_qs);
}

TEST_F(InboxResetScan, BadRowsAreSkippedAndCounted)
{
    // Each row has one defect, so each check is proven alone. A missing message id, account id or
    // mailbox refuses the row, unlike a missing subject.
    const QList<std::pair<const char*, QStringList>> bad = {
        {"18 fields", row(10).mid(0, 18)},
        {"library id", with(row(11), 7, u"1a"_qs)},
        {"year", with(row(12), 8, u"20x6"_qs)},
        {"flag index", with(row(13), 16, u""_qs)},
        {"read yes", with(row(14), 14, u"yes"_qs)},
        {"deleted", with(row(15), 18, u""_qs)},
        {"message id", with(row(16), 0, u"MISSING VALUE"_qs)},
        {"account id", with(row(17), 4, u""_qs)},
        {"mailbox", with(row(18), 6, u"missing value"_qs)},
        {"30 February", with(with(row(19), 9, u"2"_qs), 10, u"30"_qs)},
        {"month 13", with(row(20), 9, u"13"_qs)},
        {"hour 24", with(row(21), 11, u"24"_qs)},
        {"duplicate", row(1)},
    };
    QList<QStringList> rows = {row(1)};
    for (const auto& [name, r] : bad) {
        // Two messages are announced and one is kept, so one is omitted.
        const auto single = parseInboxResetSnapshot(scan(u"T"_qs, 2, {row(1), r}), 150);
        EXPECT_EQ(single.messages.size(), 1) << name;
        EXPECT_EQ(single.omittedCount, 1) << name;
        rows << r;
    }
    // The same locator under another account name is another message.
    rows << with(row(1), 5, u"Work 2"_qs);
    // Omitted messages are counted against what the scan should have read, the smaller of total
    // and limit: 150 - 2 kept = 148. That is the 13 bad rows plus 135 that never arrived, as only
    // 15 rows were sent.
    const auto all = parseInboxResetSnapshot(scan(u"T"_qs, 400, rows), 150);
    EXPECT_EQ(all.messages.size(), 2);
    EXPECT_TRUE(all.truncated);
    EXPECT_EQ(all.omittedCount, 148);
    EXPECT_EQ(all.messages[0].accountName, u"Work"_qs);

    // 150 of 400 read with 3 refused.
    QList<QStringList> many;
    // Spoils rows 7, 57 and 107.
    for (int i = 0; i < 150; ++i)
        many << (i % 50 == 7 ? with(row(i), 14, u"maybe"_qs) : row(i));
    // The limit of 500 is cut to 150, so 150 - 147 = 3 are omitted; counting against 400 would
    // give 253. The messages beyond the limit show only in truncated.
    const auto big = parseInboxResetSnapshot(scan(u"T"_qs, 400, many), 500);
    EXPECT_EQ(big.messages.size(), 147);
    EXPECT_EQ(big.omittedCount, 3);
    EXPECT_TRUE(big.truncated);
}

TEST_F(InboxResetScan, GregorianDates)
{
    EXPECT_TRUE(gregorianLocalDate(2024, 2, 29, 12, 0, 0));
    EXPECT_FALSE(gregorianLocalDate(2025, 2, 29, 12, 0, 0));
    EXPECT_FALSE(gregorianLocalDate(2026, 4, 31, 0, 0, 0));
    EXPECT_FALSE(gregorianLocalDate(2026, 1, 1, 0, 60, 0));
    EXPECT_FALSE(gregorianLocalDate(2026, 0, 1, 0, 0, 0));
    // The year must be range-checked before it is narrowed: cut to 32 bits this value becomes -1,
    // which QDate accepts as a year.
    EXPECT_FALSE(gregorianLocalDate(std::numeric_limits<qint64>::max(), 1, 1, 0, 0, 0));
    EXPECT_EQ(gregorianLocalDate(2026, 12, 31, 23, 59, 59),
              QDateTime(QDate(2026, 12, 31), QTime(23, 59, 59), Qt::LocalTime));
}

TEST_F(InboxResetScan, ScriptsSpliceEscapedValues)
{
    // The limit is held between 1 and 150, and the params must report the value the script really
    // uses.
    EXPECT_TRUE(inboxResetScanScript(0, std::nullopt).source.startsWith(u"set scanLimit to 1\n"_qs));
    EXPECT_TRUE(inboxResetScanScript(500, std::nullopt).source.startsWith(u"set scanLimit to 150\n"_qs));
    EXPECT_EQ(inboxResetScanScript(500, std::nullopt).params["limit"], 150);
    // Without an expected scope the script carries no scope guard, so it cannot answer with this
    // marker.
    EXPECT_FALSE(inboxResetScanScript(10, std::nullopt).source.contains(Sentinel::scopeChanged));

    const InboxResetMailboxScope expected{u"T"_qs, 1, u"a\"b\\c"_qs, u"In\"box"_qs};
    const MailScript script = inboxResetScanScript(10, expected);
    // Quotes and backslashes must be escaped, or the quote in a"b\c would end the AppleScript
    // literal early.
    EXPECT_TRUE(script.source.contains(u"if accId is not \"a\\\"b\\\\c\" or mbName is not \"In\\\"box\" then return \""_qs
                                       + Sentinel::scopeChanged))
        << script.source.toStdString();
    // The params carry the raw value; escaping belongs to the script text alone.
    EXPECT_EQ(script.params["expectedAccountID"], "a\"b\\c");
    EXPECT_EQ(inboxResetMailboxScopeScript().family, u"inboxResetScope"_qs);
}

TEST_F(InboxResetScan, IdentityCheckUsesGregorianPartsAndStringExpressions)
{
    InboxResetMessage m;
    m.subject = u"Line \"one\"\nline two"_qs;
    m.sender = u"Ann \\ <ann@x>"_qs;
    m.dateSent = QDateTime(QDate(2026, 3, 1), QTime(7, 8, 9), Qt::LocalTime);
    const QString lines = inboxResetIdentityCheckScript(m, u"candidate"_qs, u"same"_qs);
    // The first comparison sets the result variable and each later one can only turn it false. The
    // date is compared number by number, so the check does not depend on how a date is written as
    // text.
    const QStringList expected = {
        u"set sameDateSent to date sent of candidate"_qs,
        u"set same to ((subject of candidate) as string) is "_qs + applescriptStringExpression(m.subject),
        u"set same to same and (((sender of candidate) as string) is "_qs + applescriptStringExpression(m.sender) + u")"_qs,
        u"set same to same and ((year of sameDateSent) as integer is 2026)"_qs,
        u"set same to same and ((month of sameDateSent) as integer is 3)"_qs,
        u"set same to same and ((day of sameDateSent) as integer is 1)"_qs,
        u"set same to same and ((hours of sameDateSent) as integer is 7)"_qs,
        u"set same to same and ((minutes of sameDateSent) as integer is 8)"_qs,
        u"set same to same and ((seconds of sameDateSent) as integer is 9)"_qs,
    };
    // The closing line break lets the caller append further script lines directly.
    EXPECT_EQ(lines, expected.join(u'\n') + u'\n');
}

// Catches inside the coroutine and returns the kind, so the error reaches the test as a value. On
// failure *out keeps what it held before.
QCoro::Task<std::optional<Kind>> snapshotError(std::optional<InboxResetSnapshot>* out)
{
    std::optional<Kind> kind;
    try {
        InboxResetSnapshot s = co_await inboxResetSnapshotAsync(500, std::nullopt);
        *out = std::move(s);
    } catch (const InboxResetBackendError& e) {
        kind = e.kind();
    } catch (...) {
        kind = Kind::messageChanged; // not expected from here
    }
    co_return kind;
}

TEST_F(InboxResetScan, AsyncScanThroughTheRunner)
{
    auto host = std::make_shared<FakeScriptHost>();
    auto workspace = std::make_shared<FakeWorkspace>();
    TempDir logs;
    // The runner is shared by the whole bridge, so the previous one is kept and put back at the
    // end.
    auto previous = MailBridge::setRunner(std::make_shared<ScriptRunner>(ScriptRunner::Dependencies{
        host, workspace, std::make_shared<ScriptFlightRecorder>(logs.path()), std::make_shared<FakeDeadlineTimer>()}));

    std::optional<InboxResetSnapshot> snapshot;
    // The fake workspace has not been told that the mail program runs, so the scan must fail
    // before any script reaches the host.
    EXPECT_EQ(QCoro::waitFor(snapshotError(&snapshot)), Kind::mailNotRunning);
    EXPECT_TRUE(host->executedFamilies().isEmpty());

    workspace->setRunning(MailBridge::mailBundleIdentifier, true);
    host->setBehaviour(u"inboxResetScan"_qs, FakeScriptHost::Behaviour::answer(scan(u"T"_qs, 1, {row(1)})));
    EXPECT_EQ(QCoro::waitFor(snapshotError(&snapshot)), std::nullopt);
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(snapshot->messages.size(), 1);
    ASSERT_EQ(host->executed().size(), 1);
    EXPECT_EQ(host->executed().front().family, u"inboxResetScan"_qs);

    // Replaces the earlier answer for this family; the marker must come through the runner as its
    // own error kind.
    host->setBehaviour(u"inboxResetScan"_qs, FakeScriptHost::Behaviour::answer(Sentinel::scopeChanged));
    EXPECT_EQ(QCoro::waitFor(snapshotError(&snapshot)), Kind::scopeChanged);
    MailBridge::setRunner(previous);
}

} // namespace
