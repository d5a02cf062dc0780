// The memory search controller: what it publishes and when, with the test handing out the
// search's answers; a stale answer waits for the memory's next publication and asks again.
#include "MemoryTestSupport.h"

#include "foundation/Localization.h"
#include "workspace/RelationshipMemorySearchController.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace quorvane::test {
namespace {

// Tests the controller with searches that ScriptedSearch holds open, so a test decides when and in
// what order the answers arrive. Each search passes through the scripted operation, a call to
// answer(), a turn of the event loop and then the published matches, which ids() reduces to their
// ids for comparison. Stale answers are tied to ConversationMemory's publications, which the tests
// trigger with reload(). The last test swaps in the default operation and searches real samples.
QStringList ids(const RelationshipMemorySearchController& controller)
{
    QStringList out;
    for (const ConversationMemoryMatch& m : controller.matches())
        out << m.id;
    return out;
}

class MemorySearchController : public ::testing::Test {
protected:
    MemorySearchController() { installTranslations(); }

    // Lets the awaiting coroutines take their answers.
    static void settle() { QTest::qWait(5); }

    ScriptedSearch script;
    ConversationMemory memory;
    // The operation captures a pointer to script, so script is declared first and is destroyed
    // after the controller. The same order lets memory outlive it.
    RelationshipMemorySearchController controller{script.operation(), &memory};
};

TEST_F(MemorySearchController, PublishesOnlyTheNewestSearch)
{
    QSignalSpy completed(&controller, &RelationshipMemorySearchController::completedGenerationChanged);
    controller.search(QStringLiteral("  offsite \n"));
    EXPECT_TRUE(controller.isSearching());
    controller.search(QStringLiteral("budget"));
    // The query reaches the operation trimmed of its spaces and newline.
    ASSERT_EQ(script.queries, (QStringList{QStringLiteral("offsite"), QStringLiteral("budget")}));

    // The second answers first; the first's later answer is dropped.
    script.answer(1, found({matchNamed(QStringLiteral("b"))}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !controller.isSearching(); }));
    script.answer(0, found({matchNamed(QStringLiteral("a"))}));
    settle();
    EXPECT_EQ(ids(controller), QStringList{QStringLiteral("b")});
    // The value is 2 after a single signal, so it is no count of completions; here it matches the
    // second search started.
    EXPECT_EQ(controller.completedGeneration(), 2u);
    EXPECT_EQ(completed.size(), 1);
    EXPECT_EQ(controller.matchesModel()->rowCount(), 1);
}

TEST_F(MemorySearchController, BlankQueriesAndCancellation)
{
    const QStringList shown{QStringLiteral("a")};
    const struct {
        const char* name;
        std::function<void()> act;
        bool answerArrives; // a search was running and its answer comes afterwards
        QStringList matchesAfter;
    } cases[] = {
        {"a blank query clears without searching", [&] { controller.search(QStringLiteral(" \n\t")); }, false, {}},
        {"cancel keeping the results", [&] { controller.cancel(false); }, false, shown},
        {"cancel clearing the results", [&] { controller.cancel(true); }, false, {}},
        {"a running search cancelled: its answer is dropped", [&] {
             // Unlike the plain cancel(false) case, this one ends with an empty list: the earlier
             // match is not shown once a new search has begun.
             controller.search(QStringLiteral("offsite budget"));
             controller.cancel(false);
         },
         true, {}},
    };
    for (const auto& c : cases) {
        // Start from a completed search that shows one match.
        controller.search(QStringLiteral("offsite"));
        // Index 0 is right in each round, because the cases leave no call open behind them.
        script.answer(0, found({matchNamed(QStringLiteral("a"))}));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !controller.isSearching(); })) << c.name;
        ASSERT_EQ(ids(controller), shown);
        const quint64 completed = controller.completedGeneration();
        const qsizetype asked = script.queries.size();

        c.act();
        EXPECT_FALSE(controller.isSearching()) << c.name;
        if (c.answerArrives) {
            // Cancelling does not withdraw the call from the script, so it can still be answered
            // late.
            ASSERT_EQ(script.pending(), 1) << c.name;
            script.answer(0, found({matchNamed(QStringLiteral("late"))}));
            settle();
        } else {
            EXPECT_EQ(script.queries.size(), asked) << c.name;
        }
        EXPECT_FALSE(controller.isSearching()) << c.name;
        EXPECT_EQ(ids(controller), c.matchesAfter) << c.name;
        // A cancellation never counts as a completed search.
        EXPECT_EQ(controller.completedGeneration(), completed) << c.name;
    }
}

TEST_F(MemorySearchController, AStaleAnswerRunsTheSearchAgainOnceTheIndexIsOut)
{
    FakeSampleReader reader;
    controller.search(QStringLiteral("offsite"));
    // A reload began while the search ran (it will publish generation 1).
    script.answer(0, {{}, true, 1});
    settle();
    EXPECT_TRUE(controller.isSearching());
    EXPECT_EQ(script.queries.size(), 1);
    EXPECT_EQ(controller.completedGeneration(), 0u);

    // This publishes the awaited generation, and the controller sends the same query again by
    // itself.
    memory.reload(reader);
    ASSERT_TRUE(QTest::qWaitFor([&] { return script.pending() == 1; }));
    EXPECT_EQ(script.queries, (QStringList{QStringLiteral("offsite"), QStringLiteral("offsite")}));
    script.answer(0, found({matchNamed(QStringLiteral("a"))}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !controller.isSearching(); }));
    EXPECT_EQ(ids(controller), QStringList{QStringLiteral("a")});
    // Two calls to the operation count as one search, so the value is 1.
    EXPECT_EQ(controller.completedGeneration(), 1u);

    // Published before the stale answer came back: asked again at once.
    controller.search(QStringLiteral("budget"));
    script.answer(0, {{}, true, 1});
    ASSERT_TRUE(QTest::qWaitFor([&] { return script.pending() == 1; }));
    script.answer(0, found({}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !controller.isSearching(); }));
    EXPECT_EQ(controller.completedGeneration(), 2u);

    // A cancellation while waiting: the publication asks nothing.
    controller.search(QStringLiteral("climbing"));
    // The memory has published generation 1 so far, so an answer that needs 2 has to wait.
    script.answer(0, {{}, true, 2});
    settle();
    controller.cancel(true);
    memory.reload(reader);
    settle();
    EXPECT_EQ(script.pending(), 0);
    // Offsite and budget were each asked twice and climbing once, which makes five.
    EXPECT_EQ(script.queries.size(), 5);
}

TEST_F(MemorySearchController, TheDefaultOperationSearchesTheMemoryOnThePool)
{
    FakeSampleReader reader;
    // Fourteen bodies contain the query word, and exactly defaultMatchCount of them must come
    // back. Raising that constant above fourteen needs more samples here.
    for (int i = 0; i < 14; ++i)
        reader.add(QStringLiteral("s%1").arg(i, 2, 10, QLatin1Char('0')), QStringLiteral("Offsite plan number %1").arg(i));
    memory.reload(reader);
    RelationshipMemorySearchController real(RelationshipMemorySearchController::defaultOperation(memory), &memory);
    real.search(QStringLiteral("offsite"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !real.isSearching(); }));
    EXPECT_EQ(real.matches().size(), RelationshipMemorySearchController::defaultMatchCount);
}

} // namespace
} // namespace quorvane::test
