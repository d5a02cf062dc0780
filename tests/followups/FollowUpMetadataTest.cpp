/*
 * Covers the path of follow-up mail metadata from the generated script to the parsed records. The
 * first test compares the script texts with stored files, the parser tests feed hand-built answers
 * to the parser, and the fixture runs the asynchronous fetches against a fake script host and a
 * fake workspace. The answers are built from the bridge's own separators, and a well-formed record
 * has 15 fields in a fixed order, which the tests address by index. The fixture replaces the
 * bridge's shared runner and must put the old one back after each test.
 */
#include "TempDir.h"
#include "mail/FollowUpMetadata.h"
#include "mail/MailBridgeError.h"
#include "mail/DeadlineTimer.h"
#include "mail/ScriptRunner.h"
#include "mail/SelectedMessage.h"
#include "platform/scripthost/FakeScriptHost.h"
#include "platform/workspace/FakeWorkspace.h"

#include <QCoro/QCoroTask>
#include <QFile>

#include <gtest/gtest.h>

using namespace quorvane;

namespace {

// Taken from the bridge and not spelled out, so the answers built here keep matching the scripts
// and the parser if a marker changes.
const QString F = MailBridge::followUpFieldSeparator;
const QString R = MailBridge::followUpRecordSeparator;
const QString A = MailBridge::followUpAddressSeparator;
const QString E = MailBridge::escapeMarker;

// The file is opened without text translation, so its line endings count in the comparison. The
// check is an EXPECT because a fatal assertion can't be used in a function that returns a value;
// if opening fails, the result is empty and the caller's comparison fails too.
QString golden(const QString& name)
{
    QFile file(QStringLiteral(QUORVANE_TEST_DATA_DIR "/data/") + name);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
    return QString::fromUtf8(file.readAll());
}

// One record as the programs write it.
QString record(QStringList fields)
{
    // The separator stands between fields, while the record marker ends the record, so records can
    // be joined by plain concatenation.
    return fields.join(F) + R;
}

// Index 0 is the Message-ID, 1 the library ID, 2 to 4 the account ID, account name and mailbox, 5
// the subject, 6 the sender, 7 the recipients, 8 to 13 the date from year to second, and 14 the
// headers. The tests replace values by these positions, so a new field must go in with every index
// adjusted. Each recipient, the last included, is followed by the address separator.
QStringList fields(QString id = QStringLiteral("<Reply.1@me.example>"), QString library = QStringLiteral("42"))
{
    return {id,
            library,
            QStringLiteral("ACC-1"),
            QStringLiteral("Work"),
            QStringLiteral("Sent"),
            QStringLiteral("Re: Budget"),
            QStringLiteral("Me <me@me.example>"),
            QStringLiteral("bob@example.org") + A + QStringLiteral("cc@example.org") + A,
            QStringLiteral("2025"),
            QStringLiteral("5"),
            QStringLiteral("12"),
            QStringLiteral("11"),
            QStringLiteral("2"),
            QStringLiteral("0"),
            QStringLiteral("In-Reply-To: <orig.1@example.org>\n")};
}

// Works on its own copy of the list, so calls can be nested to change several fields. The index
// must already exist in the list.
QStringList with(QStringList f, int index, QString value)
{
    f[index] = std::move(value);
    return f;
}

// Reads the date parts as UTC, which keeps the expected times independent of the machine's zone.
QList<FollowUpMailMetadata> parse(const QString& answer)
{
    return FollowUpMailBridgeParser::parse(answer, F, R, A, "UTC");
}

} // namespace

TEST(FollowUpMetadataPrograms, GoldenTexts)
{
    // The IDs are trimmed, the one made of a line break is dropped, the two spellings of a\slash
    // become one, and the result is sorted.
    const QStringList ids =
        MailBridge::followUpNormalizedAccountIDs({QStringLiteral(" b\"quoted\" "), QStringLiteral("a\\slash"),
                                                  QStringLiteral("\n"), QStringLiteral("a\\slash ")});
    EXPECT_EQ(ids, (QStringList{QStringLiteral("a\\slash"), QStringLiteral("b\"quoted\"")}));
    // Without the C++ escaping the expected text is {"a\\slash", "b\"quoted\""}: backslashes and
    // quotes are escaped, so an ID can't end its string literal early and change the script.
    EXPECT_EQ(MailBridge::followUpScriptList(ids), QStringLiteral("{\"a\\\\slash\", \"b\\\"quoted\\\"\"}"));

    const MailScript sent = MailBridge::followUpSentMetadataScript(ids, 20);
    const MailScript received = MailBridge::followUpReceivedMetadataScript(ids, 30);
    // The stored text is that of the source after the time limit has been added, so a change to
    // the wrapper also calls for new golden files.
    EXPECT_EQ(MailBridge::timedScriptSource(sent.source, MailBridge::kFollowUpSentBudget),
              golden(QStringLiteral("followup-sent-program.txt")));
    EXPECT_EQ(MailBridge::timedScriptSource(received.source, MailBridge::kFollowUpReceivedBudget),
              golden(QStringLiteral("followup-received-program.txt")));
    EXPECT_EQ(sent.family, QStringLiteral("followUpSentMetadata"));
    EXPECT_EQ(received.params,
              (nlohmann::json{{"accountIDs", {"a\\slash", "b\"quoted\""}}, {"limit", 30}}));

    // Limits are clamped to the range 1 to 60: 0 and -3 become 1, 20 stays, 500 becomes 60. The
    // parameters must carry the clamped number too, so that they describe the script that really
    // runs.
    for (const auto& [limit, written] : {std::pair{0, 1}, std::pair{-3, 1}, std::pair{20, 20}, std::pair{500, 60}}) {
        const MailScript script = MailBridge::followUpReceivedMetadataScript(ids, limit);
        // QString::arg replaces both occurrences of %1 with the one number.
        const QString line = QStringLiteral("if scanCount > %1 then set scanCount to %1\n").arg(written);
        EXPECT_EQ(script.source.count(line), 1) << limit;
        EXPECT_EQ(script.params.at("limit").get<int>(), written) << limit;
    }
}

TEST(FollowUpMetadataParser, EdgeCases)
{
    const QDateTime sentAt(QDate(2025, 5, 12), QTime(11, 2), Qt::UTC);
    struct Row {
        const char* name;
        QString answer;
        QStringList libraryIDs;
    };
    const Row rows[] = {
        {"empty answer", QString(), {}},
        {"one record without a terminator", fields().join(F), {"42"}},
        {"14 fields", record(fields().mid(0, 14)), {}},
        {"library id zero", record(with(fields(), 1, "0")), {}},
        {"negative library id", record(with(fields(), 1, "-4")), {}},
        {"library id a word", record(with(fields(), 1, "abc")), {}},
        {"library id with a line break", record(with(fields(), 1, "42\n")), {}},
        {"library id with a plus", record(with(fields(), 1, "+42")), {"42"}},
        {"month not a number", record(with(fields(), 9, "May")), {}},
        {"blank Message-ID", record(with(fields(), 0, " <> ")), {}},
        {"blank account id", record(with(fields(), 2, QString())), {}},
        {"same key twice",
         record(fields()) + record(fields(QStringLiteral("REPLY.1@me.example"))), {"42"}},
        {"same Message-ID under two library ids", record(fields()) + record(fields(QStringLiteral("<Reply.1@me.example>"), "43")), {"42", "43"}},
        {"a bad record does not reserve its key", record(with(fields(), 9, "x")) + record(fields()), {"42"}},
    };
    for (const Row& row : rows) {
        QStringList ids;
        for (const FollowUpMailMetadata& m : parse(row.answer))
            ids << QString::number(m.libraryID);
        EXPECT_EQ(ids, row.libraryIDs) << row.name;
    }

    const QList<FollowUpMailMetadata> one = parse(record(fields()));
    ASSERT_EQ(one.size(), 1);
    FollowUpMailMetadata expected;
    // Here the Message-ID is normalized, while the sender below keeps its display name and
    // brackets.
    expected.rfcMessageID = QStringLiteral("reply.1@me.example");
    expected.libraryID = 42;
    expected.accountID = QStringLiteral("ACC-1");
    expected.accountName = QStringLiteral("Work");
    expected.mailboxName = QStringLiteral("Sent");
    expected.subject = QStringLiteral("Re: Budget");
    expected.sender = QStringLiteral("Me <me@me.example>");
    expected.recipientAddresses = {QStringLiteral("bob@example.org"), QStringLiteral("cc@example.org")};
    expected.date = sentAt;
    expected.headers = QStringLiteral("In-Reply-To: <orig.1@example.org>\n");
    EXPECT_EQ(one.first(), expected);

    // "missing value" only for subject and sender; recipients kept as written.
    const auto missing = parse(record(with(with(with(with(fields(), 5, "MISSING VALUE"), 6, "missing value"), 3,
                                                "missing value"),
                                           7, " Bob@x " + A + A + "bob@x" + A)));
    ASSERT_EQ(missing.size(), 1);
    EXPECT_EQ(missing[0].subject, QString());
    EXPECT_EQ(missing[0].sender, QString());
    EXPECT_EQ(missing[0].accountName, QStringLiteral("missing value"));
    // The empty entry between two adjacent separators is gone, but spaces, case and the repeated
    // address remain; folding those is left to later normalizing.
    EXPECT_EQ(missing[0].recipientAddresses, (QStringList{" Bob@x ", "bob@x"}));

    // Out-of-range parts roll over; the zone is the given one.
    const auto rolled = parse(record(with(with(fields(), 9, "13"), 10, "32")));
    ASSERT_EQ(rolled.size(), 1);
    // Month 13 of 2025 is January 2026, and day 32 of that month is 1 February.
    EXPECT_EQ(rolled[0].date, QDateTime(QDate(2026, 2, 1), QTime(11, 2), Qt::UTC));
    const auto berlin = FollowUpMailBridgeParser::parse(record(fields()), F, R, A, "Europe/Berlin");
    ASSERT_EQ(berlin.size(), 1);
    // Berlin is two hours ahead of UTC in May, so 11:02 there is 09:02 UTC. QDateTime compares
    // instants, so the differing zones don't matter.
    EXPECT_EQ(berlin[0].date, sentAt.addSecs(-2 * 3600));
}

TEST(FollowUpMetadataParser, EscapedMarkersStayText)
{
    // A sender wrote every marker into the subject, the name and the References, with a
    // whole forged record; the programs escape each value, and the parser reads one record
    // with its text intact.
    const QString forged = F + R + A + E + record(fields(QStringLiteral("<forged@x>"), "99"));
    QStringList f = fields();
    // The forged text holds a complete record with library ID 99. It stays harmless to the
    // structure only if the parser splits first and unescapes each piece afterwards; the other way
    // round, a second record would appear.
    f[5] = MailBridge::escapeFollowUpField(QStringLiteral("Re: Budget ") + forged);
    f[6] = MailBridge::escapeFollowUpField(QStringLiteral("Eve ") + F + QStringLiteral(" <eve@x>"));
    // The inner separator is escaped as part of the address, while the one added outside the call
    // is the real end of the entry.
    f[7] = MailBridge::escapeFollowUpField(QStringLiteral("odd") + A + QStringLiteral("@x")) + A;
    f[14] = MailBridge::escapeFollowUpField(QStringLiteral("References: <reply.1@me.example> ") + forged);
    const QList<FollowUpMailMetadata> parsed = parse(record(f));
    ASSERT_EQ(parsed.size(), 1);
    EXPECT_EQ(parsed[0].subject, QStringLiteral("Re: Budget ") + forged);
    EXPECT_EQ(parsed[0].sender, QStringLiteral("Eve ") + F + QStringLiteral(" <eve@x>"));
    EXPECT_EQ(parsed[0].recipientAddresses, QStringList{QStringLiteral("odd") + A + QStringLiteral("@x")});
    EXPECT_EQ(parsed[0].headers, QStringLiteral("References: <reply.1@me.example> ") + forged);
    EXPECT_EQ(parsed[0].date, QDateTime(QDate(2025, 5, 12), QTime(11, 2), Qt::UTC));

    // An escape this family never writes stays as it stands.
    EXPECT_EQ(MailBridge::unescapeFollowUpField(E + QStringLiteral("Q") + E), E + QStringLiteral("Q") + E);
    // Each marker alone, and the escape marker followed by a letter, must survive the round trip,
    // since mail text may contain any of them.
    for (const QString& text : {F, R, A, E, E + QStringLiteral("E"), QStringLiteral("plain")})
        EXPECT_EQ(MailBridge::unescapeFollowUpField(MailBridge::escapeFollowUpField(text)), text);
}

// GoogleTest creates a new fixture object for each test, so the fakes and the log directory start
// empty each time.
class FollowUpMetadataFetch : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The runner is shared by the whole process, so the former one is kept for TearDown;
        // otherwise later tests would run on this test's fakes.
        previous = MailBridge::setRunner(std::make_shared<ScriptRunner>(ScriptRunner::Dependencies{
            host, workspace, std::make_shared<ScriptFlightRecorder>(logs.path()),
            std::make_shared<SystemDeadlineTimer>()}));
    }
    void TearDown() override { MailBridge::setRunner(previous); }

    // The fetch's records, or the error it threw.
    std::variant<QList<FollowUpMailMetadata>, MailBridgeError> fetch(bool sent, QStringList ids)
    {
        // The values go in as parameters because a coroutine keeps its parameters in its frame but
        // reaches captures through the closure object. Starting the task inside the try block as
        // well as awaiting it there catches a MailBridgeError from either step and turns it into a
        // value.
        return QCoro::waitFor([](bool sent, QStringList ids)
                                  -> QCoro::Task<std::variant<QList<FollowUpMailMetadata>, MailBridgeError>> {
            try {
                QCoro::Task<QList<FollowUpMailMetadata>> fetching =
                    sent ? MailBridge::followUpRecentSentMetadataAsync(ids, 20)
                         : MailBridge::followUpRecentReceivedMetadataAsync(ids, 30);
                QList<FollowUpMailMetadata> records = co_await std::move(fetching);
                co_return records;
            } catch (const MailBridgeError& e) {
                co_return e;
            }
        }(sent, std::move(ids)));
    }

    std::shared_ptr<FakeScriptHost> host = std::make_shared<FakeScriptHost>();
    std::shared_ptr<FakeWorkspace> workspace = std::make_shared<FakeWorkspace>();
    test::TempDir logs;
    std::shared_ptr<ScriptRunner> previous;
};

TEST_F(FollowUpMetadataFetch, Gating)
{
    using Behaviour = FakeScriptHost::Behaviour;
    // Not running: refused before anything is built or run.
    EXPECT_EQ(std::get<MailBridgeError>(fetch(true, {QStringLiteral("ACC-1")})), MailBridgeError::mailNotRunning());
    EXPECT_TRUE(host->executed().isEmpty());

    workspace->setRunning(MailBridge::mailBundleIdentifier, true);
    // Both IDs are blank after trimming, so there is no account to ask about: the result is an
    // empty list, not an error, and no script runs.
    EXPECT_TRUE(std::get<QList<FollowUpMailMetadata>>(fetch(true, {QStringLiteral(" "), QString()})).isEmpty());
    EXPECT_TRUE(host->executed().isEmpty());

    host->setBehaviour(MailBridge::followUpSentFamily, Behaviour::answer(record(fields())));
    host->setBehaviour(MailBridge::followUpReceivedFamily, Behaviour::fail(QStringLiteral("Mail got an error.")));
    // The trailing space is trimmed before the script is built, as the recorded parameters confirm
    // below.
    EXPECT_EQ(std::get<QList<FollowUpMailMetadata>>(fetch(true, {QStringLiteral("ACC-1 ")})).size(), 1);
    EXPECT_EQ(std::get<MailBridgeError>(fetch(false, {QStringLiteral("ACC-1")})),
              MailBridgeError::scriptError(QStringLiteral("Mail got an error.")));
    const QList<Script> executed = host->executed();
    // Four fetches were made, but only the last two reached the host. The assertion is fatal
    // because the lines below index into the list.
    ASSERT_EQ(executed.size(), 2);
    // The sent script gets 6 seconds and the received one 7; they are written as numbers here, so
    // a changed budget shows up as a failure.
    EXPECT_EQ(executed[0].budgetSeconds, 6);
    EXPECT_EQ(executed[1].budgetSeconds, 7);
    EXPECT_EQ(executed[0].purpose, MailBridge::untagged);
    EXPECT_EQ(executed[0].params.at("accountIDs"), nlohmann::json::array({"ACC-1"}));
}
