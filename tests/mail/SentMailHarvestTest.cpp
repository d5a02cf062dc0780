// The sent-mail harvest: account choice, the record layouts and their escape, and the
// batch loop with its retry, pauses and cancellation.
#include "mail/SentMailHarvest.h"

#include "FakeClock.h"
#include "MailTestSupport.h"
#include "TempDir.h"
#include "foundation/Localization.h"
#include "mail/ScriptRunner.h"
#include "platform/scripthost/FakeScriptHost.h"
#include "platform/workspace/FakeWorkspace.h"

#include <gtest/gtest.h>

#include <future>

using namespace quorvane;
using namespace quorvane::MailBridge;
using namespace quorvane::test;
using namespace std::chrono_literals;

namespace {

// Checks the harvest from its parts up to the whole: choosing accounts, parsing records, reading
// one account in batches, walking several accounts, and finally the complete call over a scripted
// host. The batch and account loops take their fetch and continue functions as arguments, so those
// tests pass lambdas that note each request and return made-up messages. The fixture replaces the
// default time source, which lets a test read the pauses between batches from the sleeper. Only
// the last test needs a runner, and it installs and removes its own.
const QString F = MailBridge::separator;
const QString R = MailBridge::recordSep;

// nullopt stands for an account without a sent mailbox. An empty name is a separate case that the
// tests expect to be treated the same way.
SentAccountDescriptor account(const QString& id, const QString& name, std::optional<QString> sent = u"Sent"_qs)
{
    return {id, name, std::move(sent)};
}

// The account ID and mailbox are what the walk over accounts compares with the account it asked
// for. The number gives both the id and the library number, so 7 makes m7@x.
MailMessageRef sentRef(const QString& accountID, const QString& mailbox, qint64 n)
{
    MailMessageRef m;
    m.id = QStringLiteral("m%1@x").arg(n);
    m.accountID = accountID;
    m.mailboxName = mailbox;
    m.libraryID = n;
    return m;
}

// Writes a record in the current layout: eight base fields, the layout mark, the sender and the
// body, eleven fields in all. Each value is escaped before joining, so separators inside a body do
// not add fields. The mark goes in as it is, since the parser uses it to tell the layouts apart.
QString currentRecord(const QStringList& eightFields, const QString& sender, const QString& body)
{
    QStringList all;
    for (const QString& f : eightFields)
        all << escapeSentRecordField(f);
    all << sentLayoutEscaped << escapeSentRecordField(sender) << escapeSentRecordField(body);
    return all.join(F) + R;
}

class SentMailHarvest : public ::testing::Test {
protected:
    // Several tests compare error messages with translated texts, so the translations must be
    // there before the test body starts.
    void SetUp() override { installTranslations(); }
    // The order of these members matters. The sleeper is built from the clock and the time
    // override from both, and destruction runs in reverse, so the override ends before the objects
    // it uses are gone.
    FakeClock clock;
    FakeSleeper sleeper{clock};
    ScopedDefaultTime time{clock, sleeper};
};

TEST_F(SentMailHarvest, AccountChoice)
{
    // Two names differ only in case, and the last two accounts have no usable sent mailbox.
    const QList<SentAccountDescriptor> all = {account(u"1"_qs, u"Work"_qs), account(u"2"_qs, u"Home"_qs),
                                              account(u"3"_qs, u"Shared"_qs), account(u"4"_qs, u"shared"_qs),
                                              account(u"5"_qs, u"NoSent"_qs, std::nullopt),
                                              account(u"6"_qs, u"EmptySent"_qs, u""_qs)};
    const auto ids = [](const QList<SentAccountDescriptor>& list) {
        QStringList out;
        for (const auto& d : list)
            out << d.accountID;
        return out;
    };
    EXPECT_EQ(ids(selectSentAccounts(all, std::nullopt)), QStringList({"1", "2", "3", "4"}));
    // A name made only of whitespace counts as no name, so the result is the same as without a
    // filter.
    EXPECT_EQ(ids(selectSentAccounts(all, u" \n\t"_qs)), QStringList({"1", "2", "3", "4"}));
    EXPECT_EQ(ids(selectSentAccounts(all, u"wORK"_qs)), QStringList({"1"}));
    // A unique account without a sent mailbox is no error; there is just nothing to read from it.
    EXPECT_TRUE(selectSentAccounts(all, u"NoSent"_qs).isEmpty());
    EXPECT_TRUE(selectSentAccounts(all, u"EmptySent"_qs).isEmpty());
    // "Shared" matches two accounts when case is ignored, and "Nobody" matches none. " Work"
    // matches none either, because a name that is not blank is compared with its spaces. All three
    // give the same error.
    for (const QString& name : {u"Shared"_qs, u"Nobody"_qs, u" Work"_qs}) {
        try {
            selectSentAccounts(all, name);
            ADD_FAILURE() << name.toStdString();
        } catch (const MailBridgeError& e) {
            EXPECT_EQ(e.message(), tr("style.account_ambiguous"));
            // Guards the line above: if the lookup handed back the id itself, both sides would
            // agree without a translation.
            EXPECT_NE(e.message(), u"style.account_ambiguous"_qs);
        }
    }
}

TEST_F(SentMailHarvest, AccountDescriptorsAreTrimmedAndIncompleteOnesDropped)
{
    // Five records and an empty rest. The first has spaces and a line feed to trim, the second an
    // empty mailbox, the third no ID, and the fourth only two fields. The first two are kept.
    const QString answer = u" 1 "_qs + F + u" Work\n"_qs + F + u" Sent "_qs + R + u"2"_qs + F + u"Home"_qs + F + R
        + F + u"NoId"_qs + F + u"Sent"_qs + R + u"3"_qs + F + u"Two fields"_qs + R + R;
    const auto parsed = parseSentAccountDescriptors(answer);
    ASSERT_EQ(parsed.size(), 2);
    EXPECT_EQ(parsed[0], account(u"1"_qs, u"Work"_qs, u"Sent"_qs));
    // The account stays in the list with no mailbox, so choosing it by name gives an empty result
    // and not the error for an unknown account.
    EXPECT_EQ(parsed[1], account(u"2"_qs, u"Home"_qs, std::nullopt));
}

TEST_F(SentMailHarvest, EveryLayoutRow)
{
    // Contains both separators and the escape marker, so it comes back whole only if the record
    // was escaped and is unescaped after splitting.
    const QString body = u"Hello "_qs + F + u" there "_qs + R + u" and "_qs + sentEscapeMarker + u"!"_qs;
    const QStringList base = {u" <id-1@x> "_qs, u"Subj"_qs, u"a@x,b@x,,"_qs, u"Monday"_qs,
                              u" ACC "_qs,      u"Work"_qs, u"Sent"_qs,      u" 17 "_qs};
    // One record and what the parser should make of it. When kept is false the remaining members
    // are not looked at.
    struct Row {
        const char* name;
        QString record;
        bool kept;
        QString id, accountID, sender, body;
        std::optional<qint64> libraryID;
        std::optional<QString> account, mailbox;
    };
    // In the plain layout this separator is not escaped and splits the body into two fields. The
    // parser has to join everything from the eleventh field on with the separator again.
    const QString plainBody = u"part one"_qs + F + u"part two"_qs;
    // The mark in the ninth field and the number of fields decide the layout. Without a mark, nine
    // or more fields have the body from the ninth on and no sender. With six to eight the body is
    // the sixth field and later ones are ignored; with five it is the fifth. Four fields are too
    // few. In the short layouts the id keeps its spaces and there is no library number.
    const QList<Row> rows = {
        {"current escaped", currentRecord(base, u" Ann <a@x> "_qs, body), true, u"<id-1@x>"_qs, u"ACC"_qs,
         u"Ann <a@x>"_qs, body, 17, u"Work"_qs, u"Sent"_qs},
        {"plain v2, body split", (base + QStringList{sentLayoutPlain, u"Ann"_qs, plainBody}).join(F) + R, true,
         u"<id-1@x>"_qs, u"ACC"_qs, u"Ann"_qs, plainBody, 17, u"Work"_qs, u"Sent"_qs},
        {"earlier nine", (base + QStringList{u"old body"_qs, u"more"_qs}).join(F) + R, true, u"<id-1@x>"_qs,
         u"ACC"_qs, u""_qs, u"old body"_qs + F + u"more"_qs, 17, u"Work"_qs, u"Sent"_qs},
        {"six to eight", QStringList({u" id6 "_qs, u"S"_qs, u"a@x,"_qs, u"D"_qs, u""_qs, u"body6"_qs, u"x"_qs}).join(F),
         true, u" id6 "_qs, u""_qs, u""_qs, u"body6"_qs, std::nullopt, std::nullopt, std::nullopt},
        {"five", QStringList({u""_qs, u"S"_qs, u""_qs, u"D"_qs, u"body5"_qs}).join(F), true, u""_qs, u""_qs, u""_qs,
         u"body5"_qs, std::nullopt, std::nullopt, std::nullopt},
        {"four", QStringList({u"id"_qs, u"S"_qs, u""_qs, u"D"_qs}).join(F), false},
    };
    for (const Row& row : rows) {
        // Two of the kept rows have no record separator at their end, so the last record of an
        // answer need not be terminated.
        const auto parsed = parseSentRecords(row.record);
        // Stops the test on a wrong count, because front() on an empty list is undefined.
        ASSERT_EQ(parsed.size(), row.kept ? 1 : 0) << row.name;
        if (!row.kept)
            continue;
        const MailMessageRef& m = parsed.front();
        EXPECT_EQ(m.id, row.id) << row.name;
        // Absent and empty account IDs are treated alike here, while account and mailbox below are
        // compared as optionals and must really be absent.
        EXPECT_EQ(m.accountID.value_or(QString()), row.accountID) << row.name;
        EXPECT_EQ(m.sender, row.sender) << row.name;
        // The address is the complete sender text, so "Ann <a@x>" is not split as it is for a
        // selected message.
        EXPECT_EQ(m.senderAddress, row.sender) << row.name;
        EXPECT_EQ(m.content, row.body) << row.name;
        EXPECT_EQ(m.libraryID, row.libraryID) << row.name;
        EXPECT_EQ(m.account, row.account) << row.name;
        EXPECT_EQ(m.mailboxName, row.mailbox) << row.name;
        // The body arrives with the record, so no later fetch is needed.
        EXPECT_TRUE(m.hasLoadedContent);
    }
    const auto first = parseSentRecords(rows[0].record).front();
    // The field was "a@x,b@x,,"; the empty pieces after the last address are dropped.
    EXPECT_EQ(first.recipients, QStringList({u"a@x"_qs, u"b@x"_qs}));
    EXPECT_EQ(first.subject, u"Subj"_qs);
    EXPECT_EQ(first.dateSent, u"Monday"_qs);
}

TEST_F(SentMailHarvest, MalformedRecordsAreDroppedAndTheRestSurvive)
{
    // Despite its name this list is a valid record. The loop below copies it and spoils one field
    // per round.
    QStringList bad = {u"<ok@x>"_qs, u"S"_qs, u""_qs, u"D"_qs, u"ACC"_qs, u"Work"_qs, u"Sent"_qs, u"1"_qs};
    const QString good = currentRecord(bad, u""_qs, u"kept"_qs);
    QString answer = good;
    // Index 7 is the library number, which must be a whole number and not negative or blank. Index
    // 0 is the id and index 4 the account ID, and neither may be empty. One such fault drops the
    // whole record.
    for (auto [index, value] : {std::pair{7, u"12a"_qs}, {7, u"-3"_qs}, {7, u" "_qs}, {0, u"  "_qs}, {4, u""_qs}}) {
        QStringList fields = bad;
        fields[index] = value;
        answer += currentRecord(fields, u""_qs, u"dropped"_qs);
    }
    // A good record after the five bad ones shows that parsing goes on, and the extra separators
    // add no empty messages.
    answer += good + R + R;
    const auto parsed = parseSentRecords(answer);
    ASSERT_EQ(parsed.size(), 2);
    EXPECT_EQ(parsed[0].content, u"kept"_qs);
    EXPECT_EQ(parsed[1].content, u"kept"_qs);
    EXPECT_TRUE(parseSentRecords(QString()).isEmpty());
}

TEST_F(SentMailHarvest, EscapeRoundTripsAndUnknownEscapesStay)
{
    const QString M = sentEscapeMarker;
    // Decoding has to be a single pass. Two markers and the letter F are written as marker E,
    // marker E, F. Replacing the E pairs first would leave a marker in front of the F, and a
    // second pass would wrongly turn that into a separator.
    for (const QString& text : {F + R + M, M + u"E"_qs, M + M + u"F"_qs + R, u"plain"_qs, QString(), M + F})
        EXPECT_EQ(unescapeSentRecordField(escapeSentRecordField(text)), text);
    // The marker in the middle becomes one escape, and the markers added for the separators are
    // not escaped again.
    EXPECT_EQ(escapeSentRecordField(F + M + R), M + u"F"_qs + M + u"E"_qs + M + u"R"_qs);
    EXPECT_EQ(unescapeSentRecordField(M + u"X tail"_qs), M + u"X tail"_qs);
    EXPECT_EQ(unescapeSentRecordField(u"end "_qs + M), u"end "_qs + M);
    // The first marker is followed by another marker, which is no known letter, so it stays.
    // Decoding goes on with the second marker, which does form an escape.
    EXPECT_EQ(unescapeSentRecordField(M + M + u"F"_qs), M + F);
}

TEST_F(SentMailHarvest, BatchLoop)
{
    // The function answers whether to go on, so returning true means that the run is never
    // cancelled.
    const auto never = [] { return true; };
    // A short batch still advances by the requested count; an empty batch ends the account.
    QList<std::pair<qint64, qint64>> asked;
    auto result = collectSentMessageBatches(12, 5, never, [&](qint64 offset, qint64 count) {
        asked << std::pair{offset, count};
        QList<MailMessageRef> batch;
        for (qint64 i = 0; i < (offset == 0 ? 3 : count); ++i)
            batch << sentRef(u"A"_qs, u"Sent"_qs, offset + i);
        return batch;
    });
    // The last request shrinks to the 2 positions left of 12. The limit counts positions asked
    // for, not messages received, so two messages missing from the first batch are not made up for
    // and the result has 10.
    EXPECT_EQ(asked, (QList<std::pair<qint64, qint64>>{{0, 5}, {5, 5}, {10, 2}}));
    EXPECT_EQ(result.size(), 3 + 5 + 2);
    // Three batches have two pauses: there is none before the first or after the last.
    EXPECT_EQ(sleeper.requested(), (QList<std::chrono::milliseconds>{80ms, 80ms}));

    asked.clear();
    collectSentMessageBatches(50, 9, never, [&](qint64 offset, qint64 count) {
        asked << std::pair{offset, count};
        return offset < 10 ? QList<MailMessageRef>{sentRef(u"A"_qs, u"Sent"_qs, offset)} : QList<MailMessageRef>{};
    });
    // A batch size of 9 is cut to 5. The empty answer at offset 10 ends the reading long before
    // the limit of 50.
    EXPECT_EQ(asked, (QList<std::pair<qint64, qint64>>{{0, 5}, {5, 5}, {10, 5}}));

    // Limits: negative, zero, a bad batch size; above 1999 reads 2000.
    int calls = 0;
    auto counting = [&](qint64, qint64 count) {
        ++calls;
        return QList<MailMessageRef>(count, sentRef(u"A"_qs, u"Sent"_qs, 1));
    };
    EXPECT_TRUE(collectSentMessageBatches(-1, 5, never, counting).isEmpty());
    EXPECT_TRUE(collectSentMessageBatches(0, 5, never, counting).isEmpty());
    EXPECT_TRUE(collectSentMessageBatches(10, 0, never, counting).isEmpty());
    // Checks that the empty results came without a single fetch.
    EXPECT_EQ(calls, 0);
    // The limit is capped at 2000, which takes 400 batches. With real sleeping, the 399 pauses of
    // 80 ms would last about 32 seconds.
    EXPECT_EQ(collectSentMessageBatches(5000, 5, never, counting).size(), 2000);
}

TEST_F(SentMailHarvest, OneTimeoutRetryThenTheAccountEndsQuietly)
{
    const auto never = [] { return true; };
    QList<qint64> offsets;
    int failuresLeft = 1;
    auto once = collectSentMessageBatches(10, 5, never, [&](qint64 offset, qint64 count) {
        offsets << offset;
        // The counter changes only at offset 5: the first visit finds 1 and throws, the second
        // finds 0 and succeeds.
        if (offset == 5 && failuresLeft-- > 0)
            throw MailBridgeError::mailTimeout(45);
        return QList<MailMessageRef>(count, sentRef(u"A"_qs, u"Sent"_qs, offset));
    });
    // The retry asks for the same offset again, so the timed-out batch is neither skipped nor
    // counted twice.
    EXPECT_EQ(offsets, (QList<qint64>{0, 5, 5}));
    EXPECT_EQ(once.size(), 10);

    auto twice = collectSentMessageBatches(10, 5, never, [&](qint64 offset, qint64 count) {
        if (offset == 5)
            throw MailBridgeError::mailTimeout(45);
        return QList<MailMessageRef>(count, sentRef(u"A"_qs, u"Sent"_qs, offset));
    });
    // After a second timeout on the same batch the five messages already read are returned, and no
    // error reaches the caller.
    EXPECT_EQ(twice.size(), 5);

    int attempt = 0;
    EXPECT_THROW(collectSentMessageBatches(10, 5, never,
                                           [&](qint64, qint64) -> QList<MailMessageRef> {
                                               // Only a timeout earns a retry, and it covers
                                               // nothing but another timeout. The different error
                                               // from the second attempt is passed on.
                                               if (attempt++ == 0)
                                                   throw MailBridgeError::mailTimeout(45);
                                               throw MailBridgeError::scriptError(u"boom"_qs);
                                           }),
                 MailBridgeError);
    attempt = 0;
    EXPECT_THROW(collectSentMessageBatches(10, 5, never,
                                           [&](qint64, qint64) -> QList<MailMessageRef> {
                                               ++attempt;
                                               throw MailBridgeError::scriptError(u"boom"_qs);
                                           }),
                 MailBridgeError);
    // An error other than a timeout is not retried, so one attempt is all there is.
    EXPECT_EQ(attempt, 1);
}

TEST_F(SentMailHarvest, CancellationBetweenBatchesAndAccounts)
{
    int asks = 0;
    bool go = true;
    auto shouldContinue = [&] {
        ++asks;
        return go;
    };
    QList<qint64> offsets;
    EXPECT_THROW(collectSentMessageBatches(20, 5, shouldContinue,
                                           [&](qint64 offset, qint64 count) {
                                               offsets << offset;
                                               // The flag drops while the second batch is being
                                               // fetched. That batch still finishes, the check
                                               // before the third one throws, and the messages read
                                               // so far are not returned.
                                               if (offset == 5)
                                                   go = false;
                                               return QList<MailMessageRef>(count, sentRef(u"A"_qs, u"Sent"_qs, 1));
                                           }),
                 CancelledError);
    EXPECT_EQ(offsets, (QList<qint64>{0, 5}));

    // The fetch returns an empty batch, which would end the account quietly, so the exception can
    // come only from the continue check.
    go = false;
    EXPECT_THROW(collectSentMessageBatches(20, 5, shouldContinue, [&](qint64, qint64) { return QList<MailMessageRef>{}; }),
                 CancelledError);

    // Between accounts: the first account is read, the second never asked for.
    go = true;
    QStringList fetchedAccounts;
    const QList<SentAccountDescriptor> two = {account(u"1"_qs, u"A"_qs), account(u"2"_qs, u"B"_qs)};
    // A limit of 3 fits into one batch, so the first account asks once and the cancellation is
    // noticed on the way to the second.
    EXPECT_THROW(collectSentMessagesAcrossAccounts(two, 3, 5, shouldContinue,
                                                   [&](const SentAccountDescriptor& d, qint64, qint64) {
                                                       fetchedAccounts << d.accountID;
                                                       go = false;
                                                       return QList<MailMessageRef>{sentRef(d.accountID, u"Sent"_qs, 1)};
                                                   }),
                 CancelledError);
    EXPECT_EQ(fetchedAccounts, QStringList({u"1"_qs}));
}

TEST_F(SentMailHarvest, EveryRecordMustComeFromTheAskedAccountAndMailbox)
{
    const QList<SentAccountDescriptor> list = {account(u"1"_qs, u"A"_qs), account(u"2"_qs, u"B"_qs, std::nullopt),
                                               account(u"3"_qs, u"C"_qs)};
    const auto always = [] { return true; };
    QStringList asked;
    auto all = collectSentMessagesAcrossAccounts(list, 2, 5, always,
                                                 [&](const SentAccountDescriptor& d, qint64 offset, qint64) {
                                                     asked << d.accountID;
                                                     return QList<MailMessageRef>{sentRef(d.accountID, u"Sent"_qs, offset)};
                                                 });
    // Account 2 has no sent mailbox and is passed over without a fetch.
    EXPECT_EQ(asked, QStringList({u"1"_qs, u"3"_qs}));
    EXPECT_EQ(all.size(), 2);

    // One record has the wrong account, the other the right account but the wrong mailbox. Each
    // follows a valid record, and the whole harvest still fails, so a stray message is not just
    // left out.
    for (auto wrong : {sentRef(u"9"_qs, u"Sent"_qs, 1), sentRef(u"1"_qs, u"Drafts"_qs, 1)}) {
        try {
            collectSentMessagesAcrossAccounts(list, 2, 5, always, [&](const SentAccountDescriptor&, qint64, qint64) {
                return QList<MailMessageRef>{sentRef(u"1"_qs, u"Sent"_qs, 1), wrong};
            });
            ADD_FAILURE();
        } catch (const MailBridgeError& e) {
            EXPECT_EQ(e.message(), tr("error.mail_record_invalid"));
        }
    }
}

TEST_F(SentMailHarvest, BatchScriptSplicesEscapedLiterals)
{
    // Without a mailbox or with a count of zero there is nothing to ask for, so no script is made.
    EXPECT_FALSE(sentMessageBatchScript(account(u"1"_qs, u"A"_qs, std::nullopt), 0, 5));
    EXPECT_FALSE(sentMessageBatchScript(account(u"1"_qs, u"A"_qs, u""_qs), 0, 5));
    EXPECT_FALSE(sentMessageBatchScript(account(u"1"_qs, u"A"_qs), 0, 0));
    // An offset below zero is read as 0 and a count above 5 as 5. AppleScript counts items from 1,
    // so the range is 1 to 5.
    const auto script = sentMessageBatchScript(account(u"id\"\\x"_qs, u"A"_qs, u"Sent \"old\""_qs), -3, 9);
    ASSERT_TRUE(script);
    EXPECT_TRUE(script->source.contains(u"set targetAccountId to \"id\\\"\\\\x\""_qs)) << script->source.toStdString();
    EXPECT_TRUE(script->source.contains(u"set targetMailboxName to \"Sent \\\"old\\\"\""_qs));
    // The line feed belongs to the check: without it, a value such as 10 would match too.
    EXPECT_TRUE(script->source.contains(u"set firstIndex to 1\n"_qs));
    EXPECT_TRUE(script->source.contains(u"set lastIndex to 5\n"_qs));
    EXPECT_EQ(script->params["firstIndex"], 1);
    EXPECT_EQ(script->params["lastIndex"], 5);
    const auto later = sentMessageBatchScript(account(u"1"_qs, u"A"_qs), 10, 3);
    // Offset 10 skips ten messages, so the first index is 11, and three messages end at 13.
    EXPECT_EQ(later->params["firstIndex"], 11);
    EXPECT_EQ(later->params["lastIndex"], 13);
}

TEST_F(SentMailHarvest, SentNamesAndCounts)
{
    EXPECT_EQ(SentMailboxNames::exact().size(), 54);
    // The same name stands at two positions. Removing the repeat would change the size and move
    // the names after it.
    EXPECT_EQ(SentMailboxNames::exact()[21], u"enviados"_qs);
    EXPECT_EQ(SentMailboxNames::exact()[26], u"enviados"_qs);
    EXPECT_TRUE(SentMailboxNames::appleScriptList().startsWith(u"\"sent\", \"sent messages\", "_qs));
    EXPECT_TRUE(sentAccountDescriptorsScript().source.contains(SentMailboxNames::appleScriptList()));

    // Seven records, of which the last has two fields and is dropped. A count may carry a plus
    // sign, but a leading space, letters or an empty field give -1. A fourth field is ignored, and
    // names keep their spaces.
    const QString answer = u"Work"_qs + F + u"Sent"_qs + F + u"+12"_qs + R + u" Home"_qs + F + u"(none found)"_qs + F
        + u"-1"_qs + R + u"A"_qs + F + u"S"_qs + F + u" 3"_qs + R + u"B"_qs + F + u"S"_qs + F + u"abc"_qs + R
        + u"C"_qs + F + u"S"_qs + F + R + u"D"_qs + F + u"S"_qs + F + u"7"_qs + F + u"extra"_qs + R + u"E"_qs + F
        + u"S"_qs + R;
    const auto counts = parseSentMessageCounts(answer);
    ASSERT_EQ(counts.size(), 6);
    EXPECT_EQ(counts[0], (SentMailboxCount{u"Work"_qs, u"Sent"_qs, 12}));
    EXPECT_EQ(counts[1], (SentMailboxCount{u" Home"_qs, u"(none found)"_qs, -1}));
    EXPECT_EQ(counts[2].count, -1);
    EXPECT_EQ(counts[3].count, -1);
    EXPECT_EQ(counts[4].count, -1);
    EXPECT_EQ(counts[5].count, 7);
}

TEST_F(SentMailHarvest, HarvestRunsNoScriptBelowOneAndFailsOnScopeChange)
{
    auto host = std::make_shared<FakeScriptHost>();
    auto workspace = std::make_shared<FakeWorkspace>();
    TempDir logs;
    // setRunner returns the runner it replaces, which is kept so that the end of the test can put
    // it back.
    auto previous = MailBridge::setRunner(std::make_shared<ScriptRunner>(ScriptRunner::Dependencies{
        host, workspace, std::make_shared<ScriptFlightRecorder>(logs.path()), std::make_shared<FakeDeadlineTimer>()}));
    workspace->setRunning(MailBridge::mailBundleIdentifier, true);

    // The call blocks until its scripts are done, so it runs on another thread, as with the other
    // synchronous operations.
    EXPECT_TRUE(std::async(std::launch::async, [] { return sentMessages(0, std::nullopt); }).get().isEmpty());
    EXPECT_TRUE(host->executedFamilies().isEmpty());

    host->setBehaviour(u"sentAccounts"_qs,
                       FakeScriptHost::Behaviour::answer(u"1"_qs + F + u"Work"_qs + F + u"Sent"_qs + R));
    // The accounts script succeeds and the batch script then reports that its scope has changed,
    // so the error has to come from the batch step.
    host->setBehaviour(u"sentBatch"_qs, FakeScriptHost::Behaviour::answer(Sentinel::sentScopeChanged));
    try {
        // get() rethrows the worker's exception on this thread, where the catch below can see it.
        std::async(std::launch::async, [] { return sentMessages(10, std::nullopt); }).get();
        ADD_FAILURE();
    } catch (const MailBridgeError& e) {
        EXPECT_EQ(e.message(), tr("error.mail_record_invalid"));
    }
    // One batch request shows that a scope change is not retried the way a timeout is.
    EXPECT_EQ(host->executedFamilies(), QStringList({u"sentAccounts"_qs, u"sentBatch"_qs}));
    // Later tests in the same process would otherwise still send their scripts to this host.
    MailBridge::setRunner(previous);
}

} // namespace
