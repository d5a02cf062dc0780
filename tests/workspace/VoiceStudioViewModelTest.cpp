// The voice studio's model over the real voice preferences store: selection, loads and
// previews overtaken by other work, changes and sample decisions, and the messages it shows.
#include "VoiceStudioFixture.h"

#include "foundation/Cancellation.h"
#include "foundation/NotificationCenter.h"

#include <QSignalSpy>

#include <functional>
#include <stdexcept>

namespace quorvane::test {
namespace {

// Exercises the voice studio model without a page, against a real preferences store and a fixture
// that holds sample loads and previews open. A case sets accounts and then calls make(), which
// selects an account and starts its load. It then answers requests by index, in whatever order it
// wants to test. This makes races repeatable: an answer can arrive after the account, a control or
// the learned samples have changed. Previews and change notices are delivered through settle(), so
// checks on their results come after it.
const QString A = QStringLiteral("work-id");
const QString B = QStringLiteral("home-id");

using Edges = VoiceStudioRow;
using Run = std::function<void(Edges&)>;

// The runner passes a fixture that is set up but has no model yet, so each function calls make()
// itself once its accounts and files are ready.
struct Case {
    const char* name;
    Run run;
};

const Case cases[] = {
    {"two accounts and no selection: the first is selected and loaded",
     [](Edges& t) {
         t.accounts = {{A, QStringLiteral("Work"), 40}, {B, QStringLiteral("Home"), 12}};
         auto& m = t.make();
         EXPECT_EQ(m.selectedAccount(), A);
         // Nothing is registered in autoAnswer, so the load stays open and the loading flag can be
         // seen. The learned count comes from the account list and does not wait for the samples.
         ASSERT_EQ(t.loads.size(), 1);
         EXPECT_EQ(t.loads[0].account, A);
         EXPECT_TRUE(m.isLoadingSamples());
         EXPECT_EQ(m.messagesLearnedText(), QStringLiteral("40 messages learned"));
     }},
    {"the selection gone from the list: the first is selected",
     [](Edges& t) {
         t.accounts = {{A, QStringLiteral("Work"), 40}, {B, QStringLiteral("Home"), 12}};
         auto& m = t.make();
         m.setSelectedAccount(B);
         // B is gone and the new list starts with Club. The choice is the first entry, not A, even
         // though A was selected earlier and is still there.
         t.accounts = {{QStringLiteral("club-id"), QStringLiteral("Club"), 3}, {A, QStringLiteral("Work"), 40}};
         m.refresh();
         EXPECT_EQ(m.selectedAccount(), QStringLiteral("club-id"));
     }},
    {"an empty list clears the selection and shows the defaults",
     [](Edges& t) {
         // Stored before the model exists, so the 2 shown below was read from the store. That
         // makes the later 0 meaningful as a return to the default.
         t.store->update(A, std::nullopt, [](VoiceAccountPreferences& p) { p.brevity = 2; });
         t.accounts = {{A, QStringLiteral("Work"), 40}};
         t.autoAnswer.insert(A, Edges::samples({"a1"}));
         auto& m = t.make();
         EXPECT_EQ(m.brevity(), 2);
         EXPECT_EQ(t.shownSamples().size(), 1);
         t.accounts = {};
         m.refresh();
         EXPECT_EQ(m.selectedAccount(), QString());
         EXPECT_EQ(m.brevity(), 0);
         EXPECT_TRUE(t.shownSamples().isEmpty());
         EXPECT_FALSE(m.isLoadingSamples());
         m.setWarmth(2); // no account: ignored
         // Without an account no request is made, so there is no entry in previews to answer.
         m.generatePreview();
         EXPECT_TRUE(t.previews.isEmpty());
     }},
    {"A to B while A loads: A's cards are dropped and loading ends",
     [](Edges& t) {
         t.accounts = {{A, QStringLiteral("Work"), 40}, {B, QStringLiteral("Home"), 12}};
         auto& m = t.make();
         m.setSelectedAccount(B);
         ASSERT_EQ(t.loads.size(), 2);
         // A's answer arrives after the switch. It must neither put A's cards under B nor clear
         // the loading flag, which now belongs to B's open request.
         t.answerLoad(0, Edges::samples({"a1"}));
         EXPECT_TRUE(t.shownSamples().isEmpty());
         EXPECT_TRUE(m.isLoadingSamples());
         t.answerLoad(1, Edges::samples({"b1", "b2"}));
         EXPECT_EQ(t.shownSamples(), Edges::samples({"b1", "b2"}));
         EXPECT_FALSE(m.isLoadingSamples());
     }},
    {"re-learning during a load: its cards are discarded and a cleared load runs",
     [](Edges& t) {
         t.accounts = {{A, QStringLiteral("Work"), 40}};
         auto& m = t.make();
         // An empty pass over the locked preferences stands for re-learning here. It is enough to
         // outdate the open load: its answer is thrown away and a second load starts by itself.
         t.store->withLockedPreferences([](const auto&) {});
         t.answerLoad(0, Edges::samples({"old"}));
         ASSERT_EQ(t.loads.size(), 2);
         EXPECT_TRUE(t.shownSamples().isEmpty());
         EXPECT_TRUE(m.isLoadingSamples());
         t.answerLoad(1, Edges::samples({"new"}));
         EXPECT_EQ(t.shownSamples(), Edges::samples({"new"}));
         // Decisions are tied to the generation their cards were loaded under. After the reload
         // the two numbers agree again, so toggles on the new cards are accepted.
         EXPECT_EQ(m.sampleDecisionGeneration(), t.store->sampleGeneration());
     }},
    {"a toggle after re-learning writes nothing, says nothing and reloads from empty",
     [](Edges& t) {
         t.accounts = {{A, QStringLiteral("Work"), 40}};
         auto& m = t.make();
         t.answerLoad(0, Edges::samples({"a1", "a2"}));
         // The cards on screen now belong to an earlier generation, so "a1" may no longer mean the
         // same sample. The toggle is dropped without an error and the cards are cleared and
         // loaded again.
         t.store->withLockedPreferences([](const auto&) {});
         t.countNotices();
         m.toggleExemplar(QStringLiteral("a1"));
         EXPECT_EQ(t.notices(), 0);
         EXPECT_TRUE(t.stored(A).exemplarSampleIDs.isEmpty());
         EXPECT_FALSE(m.hasError());
         EXPECT_TRUE(t.shownSamples().isEmpty());
         ASSERT_EQ(t.loads.size(), 2);
         t.answerLoad(1, Edges::samples({"a3"}));
         m.toggleExemplar(QStringLiteral("a3")); // on the new cards it is taken
         EXPECT_EQ(t.stored(A).exemplarSampleIDs, QStringList{QStringLiteral("a3")});
     }},
    {"phrases: trimmed on adding, blank ignored, removed ignoring case",
     [](Edges& t) {
         t.accounts = {{A, QStringLiteral("Work"), 40}};
         auto& m = t.make();
         t.countNotices();
         // Line breaks count as blank too. Nothing is written, so no notice is sent.
         m.addNeverUsePhrase(QStringLiteral("   \n "));
         EXPECT_EQ(t.notices(), 0);
         m.addNeverUsePhrase(QStringLiteral("  Per my last email "));
         EXPECT_EQ(t.stored(A).neverUsePhrases, QStringList{QStringLiteral("Per my last email")});
         EXPECT_EQ(m.neverUsePhrases(), QStringList{QStringLiteral("Per my last email")});
         // The stored phrase is in mixed case and the request in capitals; the match ignores case
         // and the phrase goes.
         m.removeNeverUsePhrase(QStringLiteral("PER MY LAST EMAIL"));
         EXPECT_TRUE(t.stored(A).neverUsePhrases.isEmpty());
         EXPECT_TRUE(m.neverUsePhrases().isEmpty());
     }},
    {"toggleExemplar on an excluded sample moves it, a second leaves it in neither list",
     [](Edges& t) {
         t.accounts = {{A, QStringLiteral("Work"), 40}};
         t.autoAnswer.insert(A, Edges::samples({"x"}));
         auto& m = t.make();
         m.toggleExcluded(QStringLiteral("x"));
         EXPECT_EQ(t.stored(A).excludedSampleIDs, QStringList{QStringLiteral("x")});
         // A sample is in at most one of the two lists. Making it an example takes it out of the
         // excluded list in the same change, and undoing that does not put it back there.
         m.toggleExemplar(QStringLiteral("x"));
         EXPECT_EQ(t.stored(A).exemplarSampleIDs, QStringList{QStringLiteral("x")});
         EXPECT_TRUE(t.stored(A).excludedSampleIDs.isEmpty());
         m.toggleExemplar(QStringLiteral("x"));
         EXPECT_TRUE(t.stored(A).exemplarSampleIDs.isEmpty());
         EXPECT_TRUE(t.stored(A).excludedSampleIDs.isEmpty());
     }},
    {"a second preview while one runs is ignored",
     [](Edges& t) {
         t.accounts = {{A, QStringLiteral("Work"), 40}};
         auto& m = t.make();
         m.generatePreview();
         m.generatePreview();
         ASSERT_EQ(t.previews.size(), 1);
         // The request is given the account's display name, "Work", and not its ID. One entry
         // confirms that the second call made no request.
         EXPECT_EQ(t.previewNames, QStringList{QStringLiteral("Work")});
         t.previews[0].answer(QStringLiteral("  Moved to Tuesday, see you then!\n"));
         t.settle();
         EXPECT_EQ(m.previewText(), QStringLiteral("Moved to Tuesday, see you then!"));
         EXPECT_FALSE(m.isGeneratingPreview());
     }},
    {"brevity changed during a preview: it stops and its late answer never shows",
     [](Edges& t) {
         t.accounts = {{A, QStringLiteral("Work"), 40}};
         auto& m = t.make();
         m.generatePreview();
         // The running state ends at once, within the call, because the sentence would have been
         // written for the old settings. The answer below arrives for a preview that no longer
         // counts and is dropped.
         m.setBrevity(1);
         EXPECT_FALSE(m.isGeneratingPreview());
         t.previews[0].answer(QStringLiteral("Late sentence."));
         t.settle();
         EXPECT_EQ(m.previewText(), QString());
         EXPECT_EQ(t.stored(A).brevity, 1);
     }},
    {"an abandoned preview's request is cancelled, so no second one runs beside it",
     [](Edges& t) {
         t.accounts = {{A, QStringLiteral("Work"), 40}, {B, QStringLiteral("Home"), 12}};
         auto& m = t.make();
         // Counts requests whose token is not cancelled. An answered request would count as well,
         // so it is used before any preview here has been answered.
         const auto running = [&t] {
             qsizetype n = 0;
             for (const CancellationToken& token : t.previewTokens)
                 n += token.isCancelled() ? 0 : 1;
             return n;
         };
         m.generatePreview();
         ASSERT_EQ(t.previewTokens.size(), 1);
         EXPECT_FALSE(t.previewTokens[0].isCancelled());
         m.setBrevity(1); // a control change abandons the preview
         EXPECT_TRUE(t.previewTokens[0].isCancelled());
         m.generatePreview();
         ASSERT_EQ(t.previewTokens.size(), 2);
         // The first token is cancelled and the second is not, so the count is 1. Abandoning a
         // preview stops its request as well as hiding its result.
         EXPECT_EQ(running(), 1);
         m.setSelectedAccount(B); // so does switching accounts
         EXPECT_TRUE(t.previewTokens[1].isCancelled());
         m.generatePreview();
         // Index 2 is the third request, after the two abandoned ones at 0 and 1. It shows that a
         // preview started after a cancellation still delivers its text.
         t.previews[2].answer(QStringLiteral("Moved to Tuesday."));
         t.settle();
         EXPECT_EQ(m.previewText(), QStringLiteral("Moved to Tuesday."));
         m.generatePreview();
         ASSERT_EQ(t.previewTokens.size(), 4);
         EXPECT_FALSE(t.previewTokens[3].isCancelled());
         // Destroys the model while the fourth preview is open. The reference m is no longer valid
         // after this, so the last check uses the fixture's token.
         t.model.reset(); // and so does leaving the page
         EXPECT_TRUE(t.previewTokens[3].isCancelled());
     }},
    {"a white-space preview: empty text and the empty-preview message",
     [](Edges& t) {
         t.accounts = {{A, QStringLiteral("Work"), 40}};
         auto& m = t.make();
         m.generatePreview();
         // The answer is trimmed first and is then empty, which is reported as a message instead
         // of leaving the user with a blank preview.
         t.previews[0].answer(QStringLiteral(" \n\t "));
         t.settle();
         EXPECT_EQ(m.previewText(), QString());
         EXPECT_EQ(m.errorMessage(), quorvane::tr("voice_studio.preview_empty"));
         EXPECT_FALSE(m.isGeneratingPreview());
     }},
    {"a failed preview says why; a cancelled one ends without a word",
     [](Edges& t) {
         t.accounts = {{A, QStringLiteral("Work"), 40}};
         auto& m = t.make();
         m.generatePreview();
         // The text of the exception becomes the reason inside the message.
         t.previews[0].fail(std::make_exception_ptr(std::runtime_error("the server is offline")));
         t.settle();
         EXPECT_EQ(m.errorMessage(), trFormat("voice_studio.preview_failed", QStringLiteral("the server is offline")));
         m.generatePreview();
         // Starting another preview clears the earlier message right away. The check after the
         // cancelled preview therefore proves that none was added.
         EXPECT_FALSE(m.hasError());
         // A cancelled request ends the running state like a failure does but is not reported,
         // since it is not something the user has to act on.
         t.previews[1].fail(std::make_exception_ptr(CancelledError()));
         t.settle();
         EXPECT_FALSE(m.hasError());
         EXPECT_FALSE(m.isGeneratingPreview());
     }},
    {"notices: another account's key does not reload, no key reloads, the own write once",
     [](Edges& t) {
         t.accounts = {{A, QStringLiteral("Work"), 40}};
         auto& m = t.make();
         t.answerLoad(0, Edges::samples({"a1"}));
         // The notice carries B's key while A is shown, so the count stays at the 1 load made by
         // make().
         t.store->update(B, std::nullopt, [](VoiceAccountPreferences& p) { p.warmth = 2; });
         t.settle();
         EXPECT_EQ(t.loads.size(), 1);
         // The change loads once on its own account. The notice of that same write arrives during
         // settle() and must not load again, so the count goes from 1 to 2 and not to 3.
         m.setDirectness(-1); // its own reload only
         t.settle();
         EXPECT_EQ(t.loads.size(), 2);
         EXPECT_EQ(t.shownSamples().size(), 1); // kept while the reload runs
         // The same account changed directly in the store, not through the model. Its notice is
         // not the model's own, so the new value is read and the count reaches 3.
         t.store->update(A, std::nullopt, [](VoiceAccountPreferences& p) { p.warmth = 1; }); // elsewhere
         t.settle();
         EXPECT_EQ(m.warmth(), 1);
         EXPECT_EQ(t.loads.size(), 3);
         // A notice without a key does not say which account changed, so it is taken to concern
         // the one shown. It also empties the cards, unlike the notices with a key above. The
         // count reaches 4.
         NotificationCenter::defaultCenter().post(QString::fromLatin1(VoicePreferencesStore::changedNotification));
         t.settle();
         EXPECT_EQ(t.loads.size(), 4);
         EXPECT_TRUE(t.shownSamples().isEmpty());
     }},
    {"an account name with accents: a change made elsewhere reloads it",
     [](Edges& t) {
         // The indexer's key is lower-cased; the store's also folds the accents away.
         const QString id = QStringLiteral("zo\u00eb caf\u00e9");
         t.accounts = {{id, QStringLiteral("Zo\u00eb Caf\u00e9"), 7}};
         auto& m = t.make();
         // The store is given the name in mixed case while the model has the lower-case ID. Both
         // have to lead to the same key, or the notice would look like another account's. Two
         // loads are expected: the first one and this reload.
         t.store->update(QStringLiteral("Zo\u00eb Caf\u00e9"), std::nullopt,
                         [](VoiceAccountPreferences& p) { p.warmth = 2; });
         t.settle();
         EXPECT_EQ(m.warmth(), 2);
         EXPECT_EQ(t.loads.size(), 2);
     }},
    {"an unreadable file: the recovery message until a write succeeds",
     [](Edges& t) {
         t.temp.write(QStringLiteral("voice_preferences.json"), "{ not json");
         // Opens the store again so that it reads the broken file just written. The model is made
         // later, as it takes its opening message from the store's warning.
         t.openStore();
         ASSERT_TRUE(t.store->loadRecoveryWarning());
         t.accounts = {{A, QStringLiteral("Work"), 40}};
         auto& m = t.make();
         EXPECT_EQ(m.errorMessage(), quorvane::tr("voice_studio.load_recovered"));
         // The first write that succeeds replaces the broken state, so the recovery message goes.
         m.setBrevity(2);
         EXPECT_FALSE(m.hasError());
         EXPECT_EQ(t.stored(A).brevity, 2);
     }},
    {"a failed write: the save message with its reason, the controls unchanged",
     [](Edges& t) {
         // A file stands where the store needs a folder, so writes beneath it fail.
         t.temp.write(QStringLiteral("blocker"), "a file where a folder should be");
         t.openStore(t.temp.file(QStringLiteral("blocker/voice_preferences.json")));
         t.accounts = {{A, QStringLiteral("Work"), 40}};
         auto& m = t.make();
         m.setBrevity(2);
         // The control keeps the stored value, so the page does not show a setting that was not
         // saved.
         EXPECT_EQ(m.brevity(), 0);
         // Formatting with an empty reason gives the fixed part of the message. The shown message
         // has to start with it and be longer, which proves a reason follows without tying the
         // test to the system's wording. This relies on the reason coming last in the text.
         EXPECT_TRUE(m.errorMessage().startsWith(trFormat("voice_studio.save_failed", QString())))
             << m.errorMessage().toStdString();
         EXPECT_GT(m.errorMessage().size(), trFormat("voice_studio.save_failed", QString()).size());
         m.toggleExcluded(QStringLiteral("a1")); // a decision failing for the same reason says so too
         EXPECT_TRUE(m.hasError());
     }},
};

TEST(VoiceStudioViewModelEdges, EveryEdgeBehavesAsTheUserExpects)
{
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new fixture per case keeps stores and requests apart. An ASSERT that fails inside a
        // case returns from its function only, so TearDown below still runs.
        Edges t;
        t.SetUp();
        c.run(t);
        t.TearDown();
    }
}

TEST(VoiceStudioViewModelRules, SliderPositionsRoundHalfAwayFromZero)
{
    // Halves move outwards on both sides: 0.5 gives 1 and -0.5 gives -1, so equal drags left and
    // right have equal effect. Just short of a half, -0.49 gives 0. The rows stay within the range
    // from -2 to 2.
    const std::pair<double, int> rows[] = {{-2.0, -2}, {-1.5, -2}, {-0.5, -1}, {-0.49, 0}, {0.0, 0},
                                           {0.5, 1},   {1.49, 1},  {1.5, 2},   {2.0, 2}};
    for (const auto& [position, expected] : rows)
        EXPECT_EQ(VoiceStudioViewModel::roundedPosition(position), expected) << position;
    EXPECT_TRUE(VoiceStudioViewModel::isBlankPhrase(QStringLiteral(" \n\t")));
    EXPECT_FALSE(VoiceStudioViewModel::isBlankPhrase(QStringLiteral(" x ")));
}

} // namespace
} // namespace quorvane::test
