// The follow-up metadata families over a small Maildir fixture: which accounts and
// mailboxes they read, in which order, and the exact fields they answer.
#include "mailhost/core/FollowUpFamilies.h"
#include "mailhost/core/MailStore.h"
#include "mailhost/core/SelectionModel.h"
#include "mailhost/mime/Maildir.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace quorvane::mailhost;

namespace {

// Checks two script families that answer follow-up metadata as marked text: R ends a record, F
// separates its fields and A closes each address in a list. SetUp writes ten messages into two
// Maildir accounts, indexes them and registers the families on an endpoint; run() sends a request
// and splits the answer back into records and fields. One test compares which messages come back
// and in what order, the other the single fields of a record. The files have to be on disk before
// indexing starts, since the store learns of them from there.
const QString F = QStringLiteral("<<<|WAITING_ON_FIELD|>>>");
const QString R = QStringLiteral("<<<|WAITING_ON_RECORD|>>>");
const QString A = QStringLiteral("<<<|WAITING_ON_ADDRESS|>>>");
// Begins an escape: a marker found in message text is answered as M and one letter, F, R or A,
// with E for M itself. An R in a subject thus becomes M followed by "R", and splitting at R does
// not cut there.
const QString M = QStringLiteral("<<<|QUORVANE_ESCAPE|>>>");

// One message file to write; account is "a" or "b", which SetUp maps to the first or second
// configured account.
struct Msg {
    const char* account;
    const char* mailbox;
    qint64 arrival; // the delivery time in the file's unique name
    QByteArray raw;
};

// Builds a message with a fixed sender and three recipients. A null subject leaves the header out,
// while an empty one would still write it; a null or empty date leaves Date out. The extra text
// comes last among the headers and must bring its own line end, or the blank line before the body
// would be lost.
QByteArray message(const QString& id, const QString& subject, const QString& date, const QString& extra = {})
{
    QString text = QStringLiteral("From: Ana <ana@a.example>\nTo: Bob <bob@b.example>, carl@c.example\n"
                                  "Cc: dora@d.example\nMessage-ID: <%1>\n")
                       .arg(id);
    if (!subject.isNull())
        text += QStringLiteral("Subject: %1\n").arg(subject);
    if (!date.isEmpty())
        text += QStringLiteral("Date: %1\n").arg(date);
    return (text + extra + QStringLiteral("\nBody\n")).toUtf8();
}

class FollowUpFamilies : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Alpha is configured before Beta, and the expected answers depend on that order.
        config.accounts << Account{QStringLiteral("ACC-A"), QStringLiteral("Alpha"), QStringLiteral("Ana"),
                                   {QStringLiteral("ana@a.example")}, dir.path() + QStringLiteral("/a")};
        config.accounts << Account{QStringLiteral("ACC-B"), QStringLiteral("Beta"), QStringLiteral("Ana"),
                                   {QStringLiteral("ana@b.example")}, dir.path() + QStringLiteral("/b")};
        // Arrival and Date disagree on purpose of the ordering checks: s3 arrived after s2 but is
        // dated two hours earlier, and i1 arrived after i2 but is dated a day earlier. Sorting by
        // the wrong one changes the answer. "Sent Old" only resembles a sent folder and must not
        // be read.
        const Msg messages[] = {
            {"a", "Sent Items", 1000, message("s1@a", "First", "Mon, 12 May 2025 09:00:00 +0000")},
            {"a", "Sent Items", 1001, message("s2@a", "Second", "Mon, 12 May 2025 10:00:00 +0000")},
            {"a", "Sent Items", 1002, message("s3@a", QString(), "Mon, 12 May 2025 08:00:00 +0000")},
            {"a", "Sent Items", 1003, message("s4@a", "No date", QString())},
            {"a", "INBOX", 3000, message("i1@a", "Older date, newer arrival", "Mon, 12 May 2025 07:00:00 +0000")},
            {"a", "INBOX", 2000, message("i2@a", "Newer date, older arrival", "Tue, 13 May 2025 07:00:00 +0000")},
            {"b", "INBOX", 1000, message("i1@b", QStringLiteral("Tricky ") + F + R + M + A, "Mon, 12 May 2025 09:00:00 +0000",
                                         QStringLiteral("References: <x@y> ") + R + QStringLiteral("\n"))},
            {"b", "[Gmail]/Sent Mail", 1000, message("s1@b", "Gmail sent", "Mon, 12 May 2025 09:00:00 +0000")},
            {"b", "[Gmail]/All Mail", 1000, message("all1@b", "Archived", "Mon, 12 May 2025 09:00:00 +0000")},
            {"b", "Sent Old", 1000, message("old@b", "Not a sent box", "Mon, 12 May 2025 09:00:00 +0000")},
        };
        int n = 0;
        for (const Msg& m : messages) {
            const Account& account = config.accounts[m.account[0] == 'a' ? 0 : 1];
            const QString mailbox = QString::fromUtf8(m.mailbox);
            // Repeated for every message, so ensureFolder has to accept a folder that already
            // exists.
            ASSERT_TRUE(maildir::ensureFolder(account.maildir, QStringLiteral("INBOX")));
            ASSERT_TRUE(maildir::ensureFolder(account.maildir, mailbox));
            // The unique name begins with the arrival time, and the counter keeps names apart
            // where arrivals are equal, as for Beta's four messages at 1000. The first message
            // gets 1000.M1P1Q1.fixture plus the flag S, which marks it as seen.
            QFile file(maildir::folderPath(account.maildir, mailbox) + QStringLiteral("/cur/")
                       + maildir::makeFileName(QStringLiteral("%1.M%2P1Q1.fixture").arg(m.arrival).arg(++n),
                                               QStringLiteral("S")));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            // The file is closed, and so flushed, when it goes out of scope at the end of the
            // round, well before indexing begins.
            file.write(m.raw);
        }
        store = std::make_unique<MailStore>(config, dir.path() + QStringLiteral("/data"));
        store->startIndexing();
        store->waitForIndexing();
        endpoint = std::make_unique<ScriptEndpoint>(store.get(), &selection);
        addFollowUpFamilies(*endpoint);
    }

    // An empty answer is accepted and gives no records; any other must end with R, so a last
    // record that was cut short is noticed. SkipEmptyParts drops the empty piece behind that final
    // R, while empty fields within a record keep their place.
    QList<QStringList> run(const QString& family, const QStringList& accounts, int limit)
    {
        // Made an array explicitly: a default json is null, and an empty account list would then
        // be sent as null instead of [].
        nlohmann::json ids = nlohmann::json::array();
        for (const QString& a : accounts)
            ids.push_back(a.toStdString());
        const nlohmann::json request{{"family", family.toStdString()},
                                     {"params", {{"accountIDs", ids}, {"limit", limit}}}};
        std::optional<ScriptResult> result;
        endpoint->run(QString::fromStdString(request.dump()), 10, [&](const ScriptResult& r) { result = r; });
        EXPECT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 10000));
        // A missing result counts as Timeout, so the check fails without reading an empty
        // optional.
        EXPECT_EQ(result ? result->kind : ScriptResult::Kind::Timeout, ScriptResult::Kind::Answer);
        QList<QStringList> records;
        const QString answer = result ? result->text : QString();
        EXPECT_TRUE(answer.isEmpty() || answer.endsWith(R));
        for (const QString& r : answer.split(R, Qt::SkipEmptyParts))
            records << r.split(F);
        return records;
    }

    QTemporaryDir dir;
    HostConfig config;
    std::unique_ptr<MailStore> store;
    SelectionModel selection;
    // Declared last and so destroyed first, since it was given plain pointers to the store and the
    // selection.
    std::unique_ptr<ScriptEndpoint> endpoint;
};

// value() gives an empty string where a record is too short, so that shows up as a mismatch and
// not as an access out of range.
QStringList column(const QList<QStringList>& records, int field)
{
    QStringList out;
    for (const QStringList& r : records)
        out << r.value(field);
    return out;
}

} // namespace

TEST_F(FollowUpFamilies, ReadTheRightMailboxesInOrder)
{
    const QString sent = QStringLiteral("followUpSentMetadata");
    const QString received = QStringLiteral("followUpReceivedMetadata");
    struct Row {
        const char* name;
        QString family;
        QStringList accounts;
        // Applies to each mailbox, not to the whole answer: with 1, the third row still gets one
        // record from each account, and Beta's received mail gives one from INBOX and one from All
        // Mail.
        int limit;
        QStringList messageIDs;
        QStringList mailboxes;
    };
    // Alpha's sent dates of 10:00, 09:00 and 08:00 give s2, s1, s3, although s3 arrived after both
    // others. Received mail goes by arrival instead: i1 at 3000 precedes i2 at 2000 despite its
    // older date.
    const Row rows[] = {
        {"sent items, newest by date, undated skipped", sent, {"ACC-A"}, 20, {"s2@a", "s1@a", "s3@a"},
         {"Sent Items", "Sent Items", "Sent Items"}},
        {"a sent folder below a parent", sent, {"ACC-B"}, 20, {"s1@b"}, {"[Gmail]/Sent Mail"}},
        {"accounts in the host's order, unknown ids ignored", sent, {"ACC-B", "nobody", "ACC-A"}, 1,
         {"s2@a", "s1@b"}, {"Sent Items", "[Gmail]/Sent Mail"}},
        {"limit below one reads one", sent, {"ACC-A"}, 0, {"s2@a"}, {"Sent Items"}},
        {"received by arrival, inbox then all mail", received, {"ACC-A", "ACC-B"}, 500,
         {"i1@a", "i2@a", "i1@b", "all1@b"}, {"INBOX", "INBOX", "INBOX", "[Gmail]/All Mail"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QList<QStringList> records = run(row.family, row.accounts, row.limit);
        for (const QStringList& r : records)
            EXPECT_EQ(r.size(), 15);
        EXPECT_EQ(column(records, 0), row.messageIDs);
        EXPECT_EQ(column(records, 4), row.mailboxes);
    }
}

TEST_F(FollowUpFamilies, AnswerTheProgramsFields)
{
    const QList<QStringList> sent = run(QStringLiteral("followUpSentMetadata"), {QStringLiteral("ACC-A")}, 20);
    ASSERT_EQ(sent.size(), 3);
    const QStringList& first = sent[0];
    // The answer gives the date in local time, so the expected parts are converted from 10:00 UTC
    // and the test holds in any time zone.
    const QDateTime local = QDateTime(QDate(2025, 5, 12), QTime(10, 0), Qt::UTC).toLocalTime();
    // The two mid() calls leave fields 2 to 6; field 1, the library id, is not fixed and is
    // compared by itself next.
    EXPECT_EQ(first.mid(1, 6).mid(1), (QStringList{"ACC-A", "Alpha", "Sent Items", "Second", "Ana <ana@a.example>"}));
    // Holds only while the store lists s2 first in this mailbox, ahead of s3 and s4, which arrived
    // later.
    EXPECT_EQ(first[1], QString::number(store->messages(QStringLiteral("ACC-A"), QStringLiteral("Sent Items"))
                                            .value(0)
                                            .id))
        << "the host's library id";
    // To and Cc share one field, as bare addresses in header order, and A follows the last address
    // too.
    EXPECT_EQ(first[7], QStringLiteral("bob@b.example") + A + QStringLiteral("carl@c.example") + A
                            + QStringLiteral("dora@d.example") + A);
    // Year to second are separate fields without leading zeros: May is 5, not 05.
    EXPECT_EQ(first.mid(8, 6), (QStringList{QString::number(local.date().year()), QString::number(local.date().month()),
                                            QString::number(local.date().day()), QString::number(local.time().hour()),
                                            QString::number(local.time().minute()), QString::number(local.time().second())}));
    EXPECT_TRUE(first[14].contains(QStringLiteral("Message-ID: <s2@a>"))) << first[14].toStdString();
    // The third record is s3, written with a null subject; the undated s4 is not in the list.
    EXPECT_EQ(sent[2][5], QStringLiteral("missing value")); // no Subject

    // Text a sender wrote never passes for a marker.
    const QList<QStringList> received = run(QStringLiteral("followUpReceivedMetadata"), {QStringLiteral("ACC-B")}, 1);
    ASSERT_EQ(received.size(), 2);
    // The subject held F, R, M and A in a row. That run() found two records and the whole subject
    // in field 5 shows that none of them cut the answer.
    EXPECT_EQ(received[0][5], QStringLiteral("Tricky ") + M + u'F' + M + u'R' + M + u'E' + M + u'A');
    EXPECT_TRUE(received[0][14].contains(QStringLiteral("<x@y> ") + M + u'R'));
}
