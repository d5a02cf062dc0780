// The relationship memory's index: tokens, ranking, excerpts, which bodies it reads, and how
// reloads, searches and a privacy wipe interleave (driven through the reload's and the
// search's hooks, so no timing is involved).
#include "MemoryTestSupport.h"
#include "TempDir.h"

#include "style/SampleStore.h"
#include "workspace/ConversationMemory.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cmath>

namespace quorvane::test {
namespace {

// Keeps the order of the matches, so comparing the result with a list checks the ranking as well
// as the selection.
QStringList ids(const ConversationMemory::Answer& answer)
{
    QStringList out;
    for (const ConversationMemoryMatch& m : answer.matches)
        out << m.id;
    return out;
}

TEST(ConversationMemoryTest, Tokens)
{
    // The length limit depends on the script: "42" and "Go" fall out with fewer than three
    // characters, while two Chinese, Korean or kana characters make a token. Stop words are
    // compared as whole words, so "there" goes and "theory" stays.
    const struct {
        const char* name;
        QString text;
        QStringList tokens;
    } cases[] = {
        {"stop words and short words only", QStringLiteral("the, and OF"), {}},
        {"two-letter latin words dropped", QStringLiteral("Go to the offsite in May"),
         {QStringLiteral("offsite"), QStringLiteral("may")}},
        {"chinese under three characters kept", QStringLiteral("東京"), {QStringLiteral("東京")}},
        {"korean under three characters kept", QStringLiteral("서울"), {QStringLiteral("서울")}},
        {"japanese kana kept", QStringLiteral("すし"), {QStringLiteral("すし")}},
        {"apostrophe dropped inside a word", QStringLiteral("Don't"), {QStringLiteral("dont")}},
        {"lower-cased by the root rules, letters of any script",
         QStringLiteral("STRASSE Écoles Ωmega"),
         {QStringLiteral("strasse"), QStringLiteral("écoles"), QStringLiteral("ωmega")}},
        {"digits count as letters", QStringLiteral("Invoice 4471 r2d2 42"),
         {QStringLiteral("invoice"), QStringLiteral("4471"), QStringLiteral("r2d2")}},
        {"repeats kept in order", QStringLiteral("Budget, budget; BUDGET!"),
         {QStringLiteral("budget"), QStringLiteral("budget"), QStringLiteral("budget")}},
        {"a stop word inside a longer word stays", QStringLiteral("theory there"), {QStringLiteral("theory")}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ConversationMemory::tokenize(c.text), c.tokens) << c.name;
    EXPECT_TRUE(ConversationMemory::isStopWord(QStringLiteral("between")));
    EXPECT_FALSE(ConversationMemory::isStopWord(QStringLiteral("of"))); // short, not a stop word
}

TEST(ConversationMemoryTest, Excerpts)
{
    const QString ell(QChar(0x2026));
    // 50 + 6 + 944 makes 1000 characters. Going back 130 from the hit at 50 would pass the start,
    // so the excerpt begins at 0 without a leading ellipsis and is cut at 420.
    const QString hitAt50 = QString(50, u'x') + QStringLiteral("needle") + QString(944, u'y');
    // Here the excerpt starts at 900 - 130 = 770. Only 230 characters remain, fewer than 420, so
    // it runs to the end and has no trailing ellipsis.
    const QString hitAt900 = QString(900, u'x') + QStringLiteral("needle") + QString(94, u'y');
    // The white space in the middle collapses to one space, so the length is 200 + 1 + 219 = 420,
    // the longest body that is shown whole.
    const QString exactly420 = QString(200, u'a') + QStringLiteral(" \r\n\t ") + QString(219, u'b');
    // "Café" starts at 601, after the space at 600. The excerpt covers 471 up to 891 of 1012
    // characters, so text is missing on both sides and both get an ellipsis.
    const QString accented = QString(600, u'z') + QStringLiteral(" Café crème ") + QString(400, u'z');
    // Emoji family sequences count one character each.
    const QString family = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467");
    QString families;
    // One family takes 8 UTF-16 units, three surrogate pairs and two joiners, so the expected cut
    // lies at 420 * 8 = 3360 units. Counting units instead would cut after 52 families.
    for (int i = 0; i < 430; ++i)
        families += family;
    const struct {
        const char* name;
        QString body;
        QStringList tokens;
        QString excerpt;
    } cases[] = {
        {"hit at 50: from the start, cut at 420", hitAt50, {QStringLiteral("needle")}, hitAt50.left(420) + ell},
        {"hit at 900: from 130 before it to the end", hitAt900, {QStringLiteral("needle")}, ell + hitAt900.mid(770)},
        {"exactly 420 after collapsing: whole", exactly420, {QStringLiteral("zzz")},
         QString(200, u'a') + u' ' + QString(219, u'b')},
        {"no hit: the first 420", hitAt50, {QStringLiteral("absent")}, hitAt50.left(420) + ell},
        {"case and accents ignored", accented, {QStringLiteral("cafe")},
         ell + accented.mid(601 - 130, 420) + ell},
        {"earliest of several tokens", hitAt900, {QStringLiteral("yyy"), QStringLiteral("needle")},
         ell + hitAt900.mid(770)},
        {"user-perceived characters", families, {QStringLiteral("absent")}, families.left(420 * family.size()) + ell},
        {"short body, white space collapsed", QStringLiteral("  Hi Ben,\r\n\r\n  see you\tthere.  "),
         {QStringLiteral("ben")}, QStringLiteral("Hi Ben, see you there.")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ConversationMemory::excerpt(c.body, c.tokens), c.excerpt) << c.name;
}

// Each test gets a fresh reader and a fresh index, so generations, opened bodies and readiness
// start anew.
class MemoryIndex : public ::testing::Test {
protected:
    FakeSampleReader reader;
    ConversationMemory memory;
};

TEST_F(MemoryIndex, RankingAndItsEdges)
{
    // Exactly one of three documents holds "offsite", twice: idf = ln(4/2 + 1) = ln 3.
    reader.add(QStringLiteral("a"), QStringLiteral("Agenda for the offsite, then the offsite dinner."),
               QStringLiteral("2026-01-05"));
    reader.add(QStringLiteral("b"), QStringLiteral("Invoice attached for March."), QStringLiteral("2026-01-09"));
    reader.add(QStringLiteral("c"), QStringLiteral("Invoice attached for April."), QStringLiteral("2026-01-07"));
    reader.add(QStringLiteral("d"), QStringLiteral("Invoice attached for April."), QStringLiteral("2026-01-07"));
    memory.reload(reader);
    ASSERT_EQ(memory.documentCount(), 4);

    // The three invoice texts score the same, so the date text decides: "2026-01-09" puts b first.
    // The dates of c and d are equal too, which leaves them in the order they were added. With k 2
    // the list is cut after this sorting, so d is the one to go.
    const struct {
        const char* name;
        QString query;
        int k;
        QStringList ids;
    } cases[] = {
        {"stop words and short words", QStringLiteral("the and of"), 12, {}},
        {"k 0", QStringLiteral("invoice"), 0, {}},
        {"equal scores: greater date text first, then store order", QStringLiteral("invoice"), 12,
         {QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")}},
        {"top k", QStringLiteral("invoice"), 2, {QStringLiteral("b"), QStringLiteral("c")}},
        {"unknown words add nothing", QStringLiteral("zeppelin offsite"), 12, {QStringLiteral("a")}},
        {"no document scores", QStringLiteral("zeppelin"), 12, {}},
    };
    for (const auto& c : cases) {
        const ConversationMemory::Answer answer = memory.searchMatches(c.query, c.k);
        EXPECT_FALSE(answer.stale) << c.name;
        EXPECT_EQ(ids(answer), c.ids) << c.name;
    }

    // Five documents now, one with the word: ln(6/2 + 1) = ln 4; and with three, ln 3.
    FakeSampleReader three;
    three.add(QStringLiteral("a"), QStringLiteral("Agenda for the offsite, then the offsite dinner."));
    three.add(QStringLiteral("b"), QStringLiteral("Invoice attached."));
    three.add(QStringLiteral("c"), QStringLiteral("Lunch on Friday?"));
    memory.reload(three);
    // The reload has replaced the whole index, so the four earlier documents no longer weigh in.
    // The capital letter in the query checks that queries are lower-cased like the bodies.
    const ConversationMemory::Answer answer = memory.searchMatches(QStringLiteral("Offsite"), 12);
    ASSERT_EQ(answer.matches.size(), 1);
    const double ln3 = std::log(3.0);
    // The word occurs twice in the body and its idf of ln 3 enters squared, which gives about
    // 2.414. The doubles are compared exactly, so even a reordering of the score's arithmetic that
    // changes the rounding shows up here.
    EXPECT_EQ(answer.matches[0].score, 2 * ln3 * ln3);
}

TEST_F(MemoryIndex, MatchesCarryTheSampleAndItsIdentity)
{
    StoredSample& s = reader.add(QStringLiteral("m1"), QStringLiteral("The climbing wall opens at 10."),
                                 QStringLiteral("Saturday, 7 March 2026 at 10:02:11"));
    withIdentity(s, QStringLiteral("Climbing on Saturday"), QStringLiteral("marco.rossi@example.net"),
                 QStringLiteral("Personal"), 311);
    // This sample gets a subject but none of the identity that the first one received, which is
    // why its match cannot be opened in the mail program at the end.
    StoredSample& legacy = reader.add(QStringLiteral("m2"), QStringLiteral("Climbing shoes for rent?"));
    legacy.sourceSubject = QStringLiteral("Shoes");
    memory.reload(reader);

    const ConversationMemory::Answer answer = memory.searchMatches(QStringLiteral("climbing wall"), 12);
    // The first body holds both query words and the second only "climbing", so the order follows
    // from the score.
    ASSERT_EQ(ids(answer), (QStringList{QStringLiteral("m1"), QStringLiteral("m2")}));
    const ConversationMemoryMatch& m = answer.matches[0];
    // The date is handed on as the text that was stored, not parsed or reformatted.
    EXPECT_EQ(m.dateSent, QStringLiteral("Saturday, 7 March 2026 at 10:02:11"));
    EXPECT_EQ(m.subject, QStringLiteral("Climbing on Saturday"));
    EXPECT_EQ(m.recipient, QStringLiteral("marco.rossi@example.net"));
    EXPECT_EQ(m.account, QStringLiteral("Personal"));
    EXPECT_EQ(m.excerpt, QStringLiteral("The climbing wall opens at 10."));
    EXPECT_EQ(m.messageID, QStringLiteral("<m1@mail.example>"));
    EXPECT_EQ(m.libraryID, 311);
    EXPECT_TRUE(m.canOpenInMail());
    EXPECT_FALSE(answer.matches[1].canOpenInMail());
}

TEST_F(MemoryIndex, OnlySafeBodyPathsAreOpened)
{
    // A body is read only if its path is the sample's own id plus ".lzfse". The next four samples
    // break that rule in turn: a parent folder, a subfolder, the file of another sample, and an
    // empty id.
    reader.add(QStringLiteral("good"), QStringLiteral("Quarterly numbers attached."));
    reader.add(QStringLiteral("up"), QStringLiteral("Quarterly secrets."), {}, QStringLiteral("../up.lzfse"));
    reader.add(QStringLiteral("sub"), QStringLiteral("Quarterly secrets."), {}, QStringLiteral("sub/sub.lzfse"));
    reader.add(QStringLiteral("other"), QStringLiteral("Quarterly secrets."), {}, QStringLiteral("good.lzfse"));
    reader.add(QString(), QStringLiteral("Quarterly secrets."), {}, QStringLiteral(".lzfse"));
    reader.add(QStringLiteral("gone"), QString());
    reader.bodies.remove(QStringLiteral("gone.lzfse")); // unreadable: skipped silently
    memory.reload(reader);

    // The list holds every body asked for, so it shows that the refused paths never reached the
    // reader. The file that is gone was asked for but adds no document, hence the count of 1.
    EXPECT_EQ(reader.opened(), (QStringList{QStringLiteral("good.lzfse"), QStringLiteral("gone.lzfse")}));
    EXPECT_EQ(memory.documentCount(), 1);
    EXPECT_EQ(ids(memory.searchMatches(QStringLiteral("quarterly"), 12)), QStringList{QStringLiteral("good")});
}

TEST_F(MemoryIndex, BlockedReadsGiveAnEmptyReadyIndex)
{
    // A store under a pending privacy wipe answers no samples.
    TempDir dir;
    SampleStore store(dir.file(QStringLiteral("samples")));
    store.save(QStringLiteral("<q1@mail.example>"), QStringLiteral("ann@example.org"), QStringLiteral("numbers"),
               QStringLiteral("Quarterly numbers attached."), QStringLiteral("2026-03-01"));
    memory.reload(store);
    // Without this count, the zero after the wipe begins could also come from a sample that was
    // never indexed.
    EXPECT_EQ(memory.documentCount(), 1);
    store.beginPrivacyWipe();
    ASSERT_TRUE(store.readsBlocked());

    memory.reload(store);
    // Ready means that a reload has finished, not that there is something to find. Here the wipe
    // blocks only the store, and the index empties because the reload replaces it with nothing.
    EXPECT_TRUE(memory.isReady());
    EXPECT_EQ(memory.documentCount(), 0);
    EXPECT_TRUE(memory.searchMatches(QStringLiteral("quarterly"), 12).matches.isEmpty());
}

// An index that was never loaded gives an empty answer without the stale mark, as no reload
// overlapped the search.
TEST_F(MemoryIndex, NothingAnswersBeforeTheFirstReload)
{
    EXPECT_FALSE(memory.isReady());
    const ConversationMemory::Answer answer = memory.searchMatches(QStringLiteral("anything"), 12);
    EXPECT_TRUE(answer.matches.isEmpty());
    EXPECT_FALSE(answer.stale);
}

TEST_F(MemoryIndex, ASearchOverlappingAReloadIsStaleAndAsksAgainAfterThePublication)
{
    reader.add(QStringLiteral("a"), QStringLiteral("Budget for the offsite."));
    memory.reload(reader);
    // Created after the first reload, so the spy counts only the publication made during the
    // search.
    QSignalSpy published(&memory, &ConversationMemory::published);

    // The reload starts after the search copied the index and publishes before it ends; the
    // published index did not even change.
    quint64 seenBeforePublish = 0;
    // The search runs its hook after copying the index, and the reload runs its own before
    // publishing. Nesting one in the other fixes the order on a single thread.
    const ConversationMemory::Answer overlapped = memory.searchMatches(QStringLiteral("offsite"), 12, [&] {
        memory.reload(reader, [&] { seenBeforePublish = memory.publishedGeneration(); });
    });
    EXPECT_TRUE(overlapped.stale);
    EXPECT_TRUE(overlapped.matches.isEmpty());
    EXPECT_EQ(seenBeforePublish, 1u);
    ASSERT_EQ(published.size(), 1);
    // The signal carries the same generation as the stale answer. A caller can therefore wait
    // until the published generation reaches the answer's and then ask again, as the second search
    // does.
    EXPECT_EQ(published.first().first().value<quint64>(), overlapped.generation);
    EXPECT_GE(memory.publishedGeneration(), overlapped.generation);

    const ConversationMemory::Answer again = memory.searchMatches(QStringLiteral("offsite"), 12);
    EXPECT_FALSE(again.stale);
    EXPECT_EQ(ids(again), QStringList{QStringLiteral("a")});
}

TEST_F(MemoryIndex, WipeBarriers)
{
    reader.add(QStringLiteral("a"), QStringLiteral("Budget for the offsite."));
    memory.reload(reader);
    QSignalSpy published(&memory, &ConversationMemory::published);

    // The wipe empties the index at once; a search during it is empty, not stale.
    memory.beginWipeBarrier();
    EXPECT_EQ(memory.documentCount(), 0);
    EXPECT_TRUE(memory.isReady());
    // A stale answer would tell the caller to ask again, but during the wipe the empty result is
    // the right one.
    const ConversationMemory::Answer during = memory.searchMatches(QStringLiteral("offsite"), 12);
    EXPECT_TRUE(during.matches.isEmpty());
    EXPECT_FALSE(during.stale);

    // A reload during the wipe reads nothing and publishes nothing.
    memory.reload(reader);
    // The one opened body belongs to the reload at the top of the test, so the reload under the
    // barrier asked the reader for nothing.
    EXPECT_EQ(reader.opened().size(), 1);
    EXPECT_EQ(memory.documentCount(), 0);
    EXPECT_TRUE(published.isEmpty());

    // The end leaves an empty, ready index, announced; the next reload fills it again.
    memory.endWipeBarrier();
    ASSERT_EQ(published.size(), 1);
    EXPECT_EQ(memory.documentCount(), 0);
    EXPECT_TRUE(memory.isReady());
    memory.reload(reader);
    EXPECT_EQ(memory.documentCount(), 1);

    // A wipe that begins while a reload builds discards that reload's index.
    memory.reload(reader, [&] { memory.beginWipeBarrier(); });
    // The hook raised the barrier when the index was built but not yet published, so the document
    // found in it must not appear.
    EXPECT_EQ(memory.documentCount(), 0);
    // A search that a whole wipe overlapped is stale: the end of the wipe answers it.
    memory.endWipeBarrier();
    // Fills the index again, so that the next search starts from one with a document and its empty
    // answer comes from the overlap alone.
    memory.reload(reader);
    const ConversationMemory::Answer overlapped = memory.searchMatches(QStringLiteral("offsite"), 12, [&] {
        memory.beginWipeBarrier();
        memory.endWipeBarrier();
    });
    EXPECT_TRUE(overlapped.stale);
    // Ending the wipe publishes exactly the generation named in the stale answer, so a caller
    // waiting for it is released even if no reload follows.
    EXPECT_EQ(memory.publishedGeneration(), overlapped.generation);
}

TEST_F(MemoryIndex, ANewerReloadWinsAndTheOlderStopsEarly)
{
    for (int i = 0; i < 5; ++i)
        reader.add(QStringLiteral("old%1").arg(i), QStringLiteral("Old budget notes."));
    FakeSampleReader newer;
    newer.add(QStringLiteral("new"), QStringLiteral("New budget notes."));

    // A second reload starts while the first reads its first body: the first reads no more.
    bool started = false;
    reader.onBody = [&](const StoredSample&) {
        // The exchange lets only the first body start the other reload; a further body of this
        // reader would find the flag set.
        if (!std::exchange(started, true))
            memory.reload(newer);
    };
    memory.reload(reader);
    // One of five bodies was opened: the outer reload noticed after its first read that a newer
    // one had started, and gave up.
    EXPECT_EQ(reader.opened().size(), 1);
    EXPECT_EQ(ids(memory.searchMatches(QStringLiteral("budget"), 12)), QStringList{QStringLiteral("new")});

    // One that starts between building and publishing keeps the newer index too.
    reader.onBody = nullptr;
    FakeSampleReader newest;
    newest.add(QStringLiteral("newest"), QStringLiteral("Newest budget notes."));
    // The inner reload runs to its end and publishes before the outer one gets to publish. The
    // outer index is complete by then but older, so it must be dropped and not overwrite the newer
    // one.
    memory.reload(reader, [&] { memory.reload(newest); });
    EXPECT_EQ(ids(memory.searchMatches(QStringLiteral("budget"), 12)), QStringList{QStringLiteral("newest")});
}

} // namespace
} // namespace quorvane::test
