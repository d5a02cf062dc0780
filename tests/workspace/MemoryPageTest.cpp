// The memory page: its model's rules (selection cap, the cue, typing, the no-results notice,
// reloads after a re-index, opening a match through a scripted mail program, the activity
// record) and its QML, loaded offscreen without a warning and pictured with the kind of
// sent mail a user has.
#include "MemoryTestSupport.h"
#include "QmlHarness.h"
#include "ScriptedMailTest.h"
#include "support/Artifacts.h"

#include "foundation/Localization.h"
#include "mail/MailBridgeError.h"
#include "records/ActivityHistoryStore.h"
#include "style/StyleIndexerStatus.h"
#include "ui/TovrelDesign.h"
#include "workspace/RelationshipMemoryViewModel.h"

#include <QPointer>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace quorvane::test {

// The workspace's root model as the memory page sees it.
class MemoryRootModel : public QObject {
    Q_OBJECT

public:
    // Takes a function instead of a finished Environment, so the environment is built when the
    // page asks for its model and not when the fixture's members are constructed.
    explicit MemoryRootModel(std::function<RelationshipMemoryViewModel::Environment()> environment)
        : m_environment(std::move(environment))
    {
    }
    // Called from QML. The page is handed on to the new model and the raw pointer goes back to
    // QML, while the test reaches the same object through model.
    Q_INVOKABLE QObject* createMemoryModel(QObject* page)
    {
        model = new RelationshipMemoryViewModel(m_environment(), page);
        return model;
    }
    // Turns null by itself when the model is destroyed, so a test can check it after loading the
    // page. A second createMemoryModel() call would replace it, and the first model would no
    // longer be reachable from here.
    QPointer<RelationshipMemoryViewModel> model;

private:
    std::function<RelationshipMemoryViewModel::Environment()> m_environment;
};

namespace {

using Behaviour = FakeScriptHost::Behaviour;

// Reloads of the index that end when the test says, each filling the memory from the reader.
class GatedReloads {
public:
    GatedReloads(ConversationMemory& memory, FakeSampleReader& reader)
        : m_memory(memory)
        , m_reader(reader)
    {
    }
    // The returned function captures this, so the GatedReloads object must outlive every
    // environment it is given to.
    std::function<QCoro::Task<>()> function()
    {
        // The lambda has no co_await and so is an ordinary function: its body runs in full during
        // the call, and pending() has already grown when the caller gets its task. Only wait() is
        // a coroutine, so nothing depends on the closure staying alive while the task is
        // suspended.
        return [this]() -> QCoro::Task<> {
            auto promise = std::make_shared<QPromise<void>>();
            // Marks the computation as begun, which QFuture relies on to tell a running future
            // from one that has not started.
            promise->start();
            m_pending << promise;
            return wait(promise->future());
        };
    }
    // Reloads that were asked for and not yet ended. Since a request is counted during the call
    // itself, a test can compare this number without waiting.
    qsizetype pending() const { return m_pending.size(); }
    // Ends the reload at the given position. takeAt() removes it, so the later ones move down:
    // with two pending, finish(0) twice ends the older and then the newer. The index must exist,
    // so a reload has to be requested first.
    void finish(qsizetype index = 0)
    {
        // The memory is filled before the promise finishes, so a page that resumes on the future
        // finds the samples already there.
        m_memory.reload(m_reader);
        m_pending.takeAt(index)->finish();
    }

private:
    // The future is taken by value, so the coroutine's frame owns its copy through the suspension.
    static QCoro::Task<> wait(QFuture<void> future) { co_await future; }
    // Held by reference: the memory and the reader must both outlive this object.
    ConversationMemory& m_memory;
    FakeSampleReader& m_reader;
    QList<std::shared_ptr<QPromise<void>>> m_pending;
};

// Joins the parts of the page's model without a real index: samples are put in the reader, a
// finished reload copies them into the memory, and the pages made from environment() search that
// memory. Status, history and cues belong to the fixture, so a test can drive or inspect them from
// outside the page.
class MemoryPage : public ScriptedMailTest {
protected:
    void SetUp() override
    {
        ScriptedMailTest::SetUp();
        registerDesignModule();
        activity = std::make_unique<ActivityHistoryStore>(temp.file(QStringLiteral("activity-history.json")));
        // Only the reader is filled here. The memory stays empty until a reload is finished, so a
        // test goes through shownPage() or calls reloads.finish() before it searches.
        mailbox();
    }

    // Sent mail of a user of the sample mailbox: most with their mail identity, one from an
    // index made before the identity was kept.
    void mailbox()
    {
        const QString northwind = QStringLiteral("Northwind");
        // The words are chosen for the tests' result counts: "offsite" is in all four samples,
        // "design" and "agenda" in s1 and s4, "budget" only in s2, and "hike" only in s3. Changing
        // a text can break tests far from here.
        withIdentity(reader.add(QStringLiteral("s1"),
                                QStringLiteral("Hi Ben,\n\nSure, I'll send a first agenda for the offsite by Wednesday. "
                                               "Should we invite the design team for the second day? The venue in "
                                               "Sintra holds forty people."),
                                QStringLiteral("Wednesday, 4 March 2026 at 09:12:40")),
                     QStringLiteral("Q3 planning offsite"), QStringLiteral("ben.okafor@northwind.example"), northwind, 1201);
        withIdentity(reader.add(QStringLiteral("s2"),
                                QStringLiteral("Dana, the offsite budget is approved. Flights are on the company card; "
                                               "hotel invoices go to accounts."),
                                QStringLiteral("Monday, 2 March 2026 at 16:40:03")),
                     QStringLiteral("Budget sign-off for the offsite"), QStringLiteral("dana.whitfield@contoso.example"),
                     northwind, 1187);
        // The reference is used up before the next add(), because a reference into a growing list
        // may not survive it. This sample gets a recipient but does not go through withIdentity(),
        // which makes it the one that cannot be opened in mail.
        StoredSample& legacy = reader.add(QStringLiteral("s3"),
                                          QStringLiteral("Count me in for the offsite hike! 10 works for me."),
                                          QStringLiteral("Friday, 27 February 2026 at 18:05:51"));
        legacy.sourceRecipient = QStringLiteral("marco.rossi@example.net");
        withIdentity(reader.add(QStringLiteral("s4"),
                                QStringLiteral("Li, notes from the design review: the offsite agenda moves the "
                                               "onboarding flow to day two."),
                                QStringLiteral("Thursday, 26 February 2026 at 11:30:00")),
                     QString(), QStringLiteral("li.wei@fabrikam.example"), QStringLiteral("Personal"), 977);
        reader.samples.last().sourceSubject.reset();
    }

    // Each call gives a new Environment over the same memory, status, history and reload gate, so
    // two pages in one test share them. The search operation is left at its default, and a test
    // that needs to control the answers sets it afterwards.
    RelationshipMemoryViewModel::Environment environment()
    {
        RelationshipMemoryViewModel::Environment env;
        env.reloadIndex = reloads.function();
        env.memory = &memory;
        env.activity = activity.get();
        env.status = &status;
        // Stands in for the assistant's panel: the cue is only recorded, so a test can compare its
        // full text.
        env.handCue = [this](const QString& cue) { cues << cue; };
        return env;
    }
    // Gives a page that has finished loading and is ready to search. It checks with EXPECT because
    // GoogleTest's ASSERT macros return without a value and cannot be used in a function that
    // returns one.
    std::unique_ptr<RelationshipMemoryViewModel> shownPage()
    {
        auto page = std::make_unique<RelationshipMemoryViewModel>(environment());
        page->pageShown();
        // Has to follow pageShown(), which requests the reload; before that there is no pending
        // promise to take.
        reloads.finish();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !page->isLoadingIndex(); }));
        return page;
    }
    // Returns true once no search is running, within the default wait of qWaitFor. That also holds
    // when no search was started, so callers check the matches as well.
    static bool searched(RelationshipMemoryViewModel& page, const QString& query)
    {
        page.setQuery(query);
        page.search();
        return QTest::qWaitFor([&] { return !page.isSearching(); });
    }
    // The IDs in the order the list shows them, which the ranking tests compare directly.
    static QStringList shownIDs(RelationshipMemoryViewModel& page)
    {
        QStringList out;
        for (const ConversationMemoryMatch& m : page.controller().matches())
            out << m.id;
        return out;
    }

    FakeSampleReader reader;
    ConversationMemory memory;
    // Declared after the reader and the memory because members are initialized in the order of
    // declaration, and destroyed in reverse.
    GatedReloads reloads{memory, reader};
    StyleIndexerStatus status;
    std::unique_ptr<ActivityHistoryStore> activity;
    QStringList cues;
};

// The count's "of N" is the cap or the number of results, whichever is smaller, and follows
// each new search.
TEST_F(MemoryPage, SelectionCountOffersNoMoreThanTheResults)
{
    auto page = shownPage();
    // choosable is the smaller of results and the cap of 3: four matches for "offsite" give 3, two
    // for "design" give 2. "design" comes again at the end to show that the number also goes down
    // after a larger result.
    const struct {
        const char* query;
        int results;
        int choosable;
    } searches[] = {{"budget", 1, 1}, {"design", 2, 2}, {"offsite", 4, 3}, {"design", 2, 2}};
    for (const auto& s : searches) {
        SCOPED_TRACE(s.query);
        // Made anew in each round, before the search, so that it counts only the signals this
        // search causes.
        QSignalSpy changed(page.get(), &RelationshipMemoryViewModel::selectionChanged);
        ASSERT_TRUE(searched(*page, QString::fromLatin1(s.query)));
        ASSERT_EQ(shownIDs(*page).size(), s.results);
        EXPECT_EQ(page->selectionText(), trFormat("memory.selected_count", 0, s.choosable));
        EXPECT_FALSE(changed.isEmpty());
        // This selection is left in place on purpose: the next round expects a count of 0 again,
        // which shows that a new query drops it.
        page->setSelected(shownIDs(*page).first(), true);
        EXPECT_EQ(page->selectionText(), trFormat("memory.selected_count", 1, s.choosable));
    }
}

TEST_F(MemoryPage, SelectionCapAndTheCue)
{
    auto page = shownPage();
    ASSERT_TRUE(searched(*page, QStringLiteral("offsite")));
    // Equal scores: the newest first, by the instant and not by the weekday that starts the text.
    ASSERT_EQ(shownIDs(*page), (QStringList{QStringLiteral("s1"), QStringLiteral("s2"), QStringLiteral("s3"),
                                            QStringLiteral("s4")}));

    // The steps run in order on one page, and each starts from the selection the last one left.
    // The list keeps the order of selection: s4, s2, s1; the refused s3 changes nothing; without
    // s2 it is s4, s1; then s3 joins at the end.
    const struct {
        const char* name;
        QString id;
        bool on;
        QStringList selected;
        bool notice;
    } steps[] = {
        {"first", QStringLiteral("s4"), true, {QStringLiteral("s4")}, false},
        {"second", QStringLiteral("s2"), true, {QStringLiteral("s4"), QStringLiteral("s2")}, false},
        {"third", QStringLiteral("s1"), true, {QStringLiteral("s4"), QStringLiteral("s2"), QStringLiteral("s1")}, false},
        {"a fourth is refused", QStringLiteral("s3"), true,
         {QStringLiteral("s4"), QStringLiteral("s2"), QStringLiteral("s1")}, true},
        {"switching one off brings the count back", QStringLiteral("s2"), false,
         {QStringLiteral("s4"), QStringLiteral("s1")}, false},
        {"now the fourth fits", QStringLiteral("s3"), true,
         {QStringLiteral("s4"), QStringLiteral("s1"), QStringLiteral("s3")}, false},
    };
    for (const auto& s : steps) {
        page->setSelected(s.id, s.on);
        EXPECT_EQ(page->selectedIDs(), s.selected) << s.name;
        EXPECT_EQ(page->capNoticeVisible(), s.notice) << s.name;
        // While the cap notice is up, its text takes the place of the count. After s2 is switched
        // off, the count is back as 2 of 3.
        EXPECT_EQ(page->selectionText(), s.notice ? qtTrId("memory.selection_cap")
                                                  : trFormat("memory.selected_count", int(s.selected.size()), 3))
            << s.name;
    }

    // The cue takes the list's order, not the order of selection.
    page->addSelectedToAssistant();
    ASSERT_EQ(cues.size(), 1);
    // The list is s1, s2, s3, s4 and the selection s4, s1, s3, so the cue uses m[0], m[2] and m[3]
    // and skips s2.
    const QList<ConversationMemoryMatch>& m = page->controller().matches();
    // Sources are numbered 1 to 3 by their place in the cue, not in the list. Each heading joins
    // the subject, recipient and account that exist with " · ": s1 has all three, s3 only the
    // recipient, and s4 no subject.
    const QString expected = trFormat(
        "memory.cue_template",
        QStringList{trFormat("memory.cue_source", 1, QStringLiteral("Q3 planning offsite · ben.okafor@northwind.example · Northwind"),
                             m[0].excerpt),
                    trFormat("memory.cue_source", 2, QStringLiteral("marco.rossi@example.net"), m[2].excerpt),
                    trFormat("memory.cue_source", 3, QStringLiteral("li.wei@fabrikam.example · Personal"), m[3].excerpt)}
            .join(QStringLiteral("\n\n")));
    EXPECT_EQ(cues.first(), expected);
    // The page's state stays as it was.
    EXPECT_EQ(page->selectedIDs().size(), 3);
    EXPECT_EQ(shownIDs(*page).size(), 4);

    // The activity: added, then finished as succeeded.
    ASSERT_EQ(activity->records().size(), 1);
    const QuorvaneActivityRecord record = activity->records().first();
    EXPECT_EQ(record.kind, QuorvaneActivityKind::relationshipMemory);
    EXPECT_EQ(record.origin, QuorvaneActivityOrigin::user);
    EXPECT_EQ(record.status, QuorvaneActivityStatus::succeeded);
    EXPECT_EQ(record.title, qtTrId("activity.memory_added"));
    EXPECT_EQ(record.detail, trFormat("activity.memory_sources", 3));
    // The number of sources handed over, the same 3 that the detail text names, and not the four
    // results on the page.
    EXPECT_EQ(record.affectedCount, 3);
    EXPECT_EQ(record.destination, QuorvaneActivityDestination::today);
    EXPECT_FALSE(record.target);
    EXPECT_FALSE(record.account);
}

TEST_F(MemoryPage, CuesTakeAtMostThreeInListOrder)
{
    // Four matches are passed straight to cue(), past the page's selection cap, to show that the
    // function keeps to three on its own: a, b and c are used and d is left out.
    const QList<ConversationMemoryMatch> four = {matchNamed(QStringLiteral("a"), QStringLiteral("A")),
                                                 matchNamed(QStringLiteral("b"), QStringLiteral("B")),
                                                 matchNamed(QStringLiteral("c"), QStringLiteral("C")),
                                                 matchNamed(QStringLiteral("d"), QStringLiteral("D"))};
    const QString cue = RelationshipMemoryViewModel::cue(four);
    EXPECT_TRUE(cue.contains(QStringLiteral("Excerpt of c")));
    EXPECT_FALSE(cue.contains(QStringLiteral("Excerpt of d")));
    EXPECT_LT(cue.indexOf(QStringLiteral("Excerpt of a")), cue.indexOf(QStringLiteral("Excerpt of b")));
}

TEST_F(MemoryPage, HeadingsTitlesAndTheLegacyHint)
{
    ConversationMemoryMatch bare = matchNamed(QStringLiteral("x"));
    // Here the subject is set to an empty string where bare has none. Both must count as missing:
    // the title falls back to the untitled text, and the heading holds the account alone, with no
    // separator in front.
    ConversationMemoryMatch emptySubject = bare;
    emptySubject.subject = QString();
    emptySubject.account = QStringLiteral("Northwind");
    ConversationMemoryMatch full = bare;
    // The ampersand and the angle brackets must come through heading() and title() unchanged,
    // neither escaped nor taken as markup.
    full.subject = QStringLiteral("Lunch & learn <Friday>");
    full.recipient = QStringLiteral("sam.nguyen@northwind.example");
    full.account = QString();
    const struct {
        const char* name;
        ConversationMemoryMatch match;
        QString heading;
        QString title;
        QStringList metadata;
    } cases[] = {
        {"nothing present", bare, QString(), qtTrId("memory.untitled"), {bare.dateSent}},
        {"empty subject", emptySubject, QStringLiteral("Northwind"), qtTrId("memory.untitled"),
         {QStringLiteral("Northwind"), bare.dateSent}},
        {"empty account", full, QStringLiteral("Lunch & learn <Friday> · sam.nguyen@northwind.example"),
         QStringLiteral("Lunch & learn <Friday>"), {QStringLiteral("sam.nguyen@northwind.example"), bare.dateSent}},
    };
    // The metadata leaves out the subject, which the title already shows, and ends with the date;
    // with nothing else present, the date is all there is.
    for (const auto& c : cases) {
        EXPECT_EQ(RelationshipMemoryViewModel::heading(c.match), c.heading) << c.name;
        EXPECT_EQ(ConversationMemoryMatchList::title(c.match), c.title) << c.name;
        EXPECT_EQ(ConversationMemoryMatchList::metadata(c.match), c.metadata) << c.name;
    }
    // A source without a heading still has its place in the cue.
    EXPECT_EQ(RelationshipMemoryViewModel::cue({bare}),
              trFormat("memory.cue_template", trFormat("memory.cue_source", 1, QString(), bare.excerpt)));

    // Both matches for "agenda" carry a mail identity, so no hint shows. The next query brings in
    // s3, which has none, and one such match is enough for the hint.
    auto page = shownPage();
    ASSERT_TRUE(searched(*page, QStringLiteral("agenda")));
    EXPECT_EQ(shownIDs(*page), (QStringList{QStringLiteral("s1"), QStringLiteral("s4")}));
    EXPECT_FALSE(page->showsLegacyHint());
    ASSERT_TRUE(searched(*page, QStringLiteral("hike offsite")));
    EXPECT_TRUE(page->showsLegacyHint());
}

TEST_F(MemoryPage, TypingClearsAndTheNoResultsNotice)
{
    auto page = shownPage();
    EXPECT_FALSE(page->canSearch()); // blank query
    ASSERT_TRUE(searched(*page, QStringLiteral("zeppelin")));
    EXPECT_EQ(page->errorMessage(), qtTrId("memory.no_results"));
    EXPECT_EQ(page->content(), QStringLiteral("empty"));

    ASSERT_TRUE(searched(*page, QStringLiteral("offsite")));
    EXPECT_EQ(page->errorMessage(), QString());
    EXPECT_EQ(page->content(), QStringLiteral("results"));
    page->setSelected(QStringLiteral("s1"), true);

    // Typing empties the list, the selection and the message at once.
    page->setQuery(QStringLiteral("offsite "));
    EXPECT_TRUE(shownIDs(*page).isEmpty());
    EXPECT_TRUE(page->selectedIDs().isEmpty());
    // The content is "empty" both before a search and after one without results; only the error
    // message tells the two apart.
    EXPECT_EQ(page->content(), QStringLiteral("empty"));
    page->setQuery(QStringLiteral("   "));
    EXPECT_FALSE(page->canSearch());
    page->search(); // Return with a blank query only clears
    EXPECT_FALSE(page->isSearching());
    EXPECT_EQ(page->errorMessage(), QString());

    // A search that a query change cancels shows no notice when its (empty) answer comes.
    ScriptedSearch script;
    // A second page over the same memory and reload gate, with a search whose answers the test
    // gives. The first page's reload has already ended, so the finish() below takes this page's.
    RelationshipMemoryViewModel::Environment env = environment();
    env.search = script.operation();
    RelationshipMemoryViewModel scripted(env);
    scripted.pageShown();
    reloads.finish();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !scripted.isLoadingIndex(); }));
    scripted.setQuery(QStringLiteral("zeppelin"));
    scripted.search();
    // Changes the query while the first search is still unanswered, which cancels it. The answer
    // given next belongs to that cancelled search.
    scripted.setQuery(QStringLiteral("zeppelins"));
    script.answer(0, found({}));
    // Lets the event loop deliver the late answer; without this wait the checks below would pass
    // before it could do any harm.
    QTest::qWait(10);
    EXPECT_EQ(scripted.errorMessage(), QString());
    // Still zero, as a cancelled search does not count as completed even when its answer arrives.
    EXPECT_EQ(scripted.controller().completedGeneration(), 0u);
}

TEST_F(MemoryPage, AVersionChangeReloadsWithEverythingDropped)
{
    auto page = shownPage();
    ASSERT_TRUE(searched(*page, QStringLiteral("offsite")));
    page->setSelected(QStringLiteral("s2"), true);

    // A re-index commits: loading again, results, selection and message gone.
    status.setVersion(status.version() + 1);
    // Checked without running the event loop: the page must react during setVersion() itself, so
    // stale results cannot be used in between.
    EXPECT_TRUE(page->isLoadingIndex());
    EXPECT_EQ(page->content(), QStringLiteral("loading"));
    EXPECT_FALSE(page->canSearch());
    EXPECT_TRUE(shownIDs(*page).isEmpty());
    EXPECT_TRUE(page->selectedIDs().isEmpty());

    // A second change while the first reload runs: the first one's end does not finish loading.
    status.setVersion(status.version() + 1);
    // The second change requests its own reload without waiting for the first, so both are
    // pending.
    ASSERT_EQ(reloads.pending(), 2);
    reloads.finish(0);
    // Gives the end of the outdated reload time to reach the page, so that a wrong end of loading
    // would be seen here.
    QTest::qWait(20);
    EXPECT_TRUE(page->isLoadingIndex());
    // Made only after the first reload has ended, so the signal it waits for comes from the
    // second.
    QSignalSpy reloaded(page.get(), &RelationshipMemoryViewModel::indexReloaded);
    reloads.finish(0);
    // QSignalSpy::wait() needs a signal that arrives while it waits, so this also relies on the
    // page resuming from the event loop and not inside finish().
    ASSERT_TRUE(reloaded.wait(2000));
    EXPECT_FALSE(page->isLoadingIndex());
    EXPECT_TRUE(page->canSearch());

    // Leaving the page stops the search and keeps what it shows; no reload follows the version.
    ASSERT_TRUE(searched(*page, QStringLiteral("budget")));
    // A hidden page ignores the version change below: no reload is requested, and the match for
    // "budget", s2, stays in the list.
    page->pageHidden();
    status.setVersion(status.version() + 1);
    EXPECT_EQ(reloads.pending(), 0);
    EXPECT_EQ(shownIDs(*page), QStringList{QStringLiteral("s2")});
}

TEST_F(MemoryPage, OpeningThroughTheMailProgram)
{
    auto page = shownPage();
    ASSERT_TRUE(searched(*page, QStringLiteral("offsite")));
    const QString notRunning = MailBridgeError::mailNotRunning().errorDescription();

    // The cases depend on their order. "not running" leaves the mail program stopped, and
    // "time-out" has to start it again before its script can hang. Each answer of the script other
    // than "ok" maps to its own message.
    const struct {
        const char* name;
        std::function<void()> arrange;
        bool timesOut;
        QString error;
    } cases[] = {
        {"ok", [&] { host->setBehaviour(QStringLiteral("openMemoryMatch"), Behaviour::answer(QStringLiteral("ok"))); },
         false, QString()},
        {"changed", [&] { host->setBehaviour(QStringLiteral("openMemoryMatch"), Behaviour::answer(QStringLiteral("changed"))); },
         false, MailBridgeError::scriptError(qtTrId("memory.source_changed")).errorDescription()},
        {"unavailable", [&] { host->setBehaviour(QStringLiteral("openMemoryMatch"), Behaviour::answer(QStringLiteral("missing"))); },
         false, MailBridgeError::scriptError(qtTrId("memory.source_unavailable")).errorDescription()},
        {"not running", [&] { workspace->setRunning(MailBridge::mailBundleIdentifier, false); }, false, notRunning},
        {"time-out", [&] {
             workspace->setRunning(MailBridge::mailBundleIdentifier, true);
             host->setBehaviour(QStringLiteral("openMemoryMatch"), Behaviour::answer(QStringLiteral("ok")).hanging());
         },
         true, QString()},
    };
    // How many deadlines had been scheduled before the current case. The list of delays keeps
    // those of earlier cases, so without this number the time-out case would accept an old
    // deadline as its own.
    qsizetype deadlinesBefore = 0;
    for (const auto& c : cases) {
        c.arrange();
        page->search(); // clears the message of the case before
        ASSERT_TRUE(QTest::qWaitFor([&] { return !page->isSearching(); }));
        // Made after the search and just before the opening, so it sees two changes: the ID set
        // and the ID cleared. A second opening that was let through would add to them.
        QSignalSpy opening(page.get(), &RelationshipMemoryViewModel::openingIDChanged);
        page->openInMail(QStringLiteral("s2"));
        // Only one opens at a time.
        if (!page->openingID().isEmpty()) {
            // Only tried while s2 is still opening. An opening that has already ended would leave
            // the way free, and this call would then really open s1.
            page->openInMail(QStringLiteral("s1"));
            EXPECT_EQ(page->openingID(), QStringLiteral("s2")) << c.name;
        }
        if (c.timesOut) {
            ASSERT_TRUE(deadlines->waitUntilScheduled(deadlinesBefore + 1)) << c.name;
            // Fires the newest deadline, the one this opening has just scheduled, so the time-out
            // comes without waiting five real seconds.
            deadlines->fire(deadlines->delays().size() - 1);
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return page->openingID().isEmpty(); }, 10000)) << c.name;
        EXPECT_EQ(opening.size(), 2) << c.name << ": set while opening, then cleared";
        deadlinesBefore = deadlines->delays().size();
        if (c.timesOut)
            // The opening's budget is five seconds.
            EXPECT_EQ(page->errorMessage(), MailBridgeError::mailTimeout(5).errorDescription())
                << c.name;
        else
            EXPECT_EQ(page->errorMessage(), c.error) << c.name;
    }
    // Lets go of the script that the time-out case left hanging, before the executed scripts are
    // counted.
    host->release();
    // A legacy match is never sent to the mail program.
    const qsizetype scripts = host->executed().size();
    page->openInMail(QStringLiteral("s3"));
    // Checked at once, with no wait: a match without a mail identity is refused before an opening
    // begins.
    EXPECT_TRUE(page->openingID().isEmpty());
    EXPECT_EQ(host->executed().size(), scripts);
}

// --- the view

class MemoryPageView : public MemoryPage {
protected:
    // The root model is given as an initial property before loading, because the page needs it
    // while it is being created. The harness is returned to the test and destroyed there, before
    // the fixture's root that the page refers to.
    std::unique_ptr<QmlHarness> load(MemoryRootModel& root, QSize size)
    {
        auto harness = std::make_unique<QmlHarness>();
        harness->view().setInitialProperties({{QStringLiteral("rootModel"), QVariant::fromValue<QObject*>(&root)}});
        EXPECT_TRUE(harness->load(QUrl(QStringLiteral("qrc:/qt/qml/Quorvane/Workspace/MemoryPage.qml")), size));
        return harness;
    }
    void picture(QmlHarness& harness, const QString& name)
    {
        // Wrapped texts settle their height over a frame or two.
        QTest::qWait(60);
        // Checks only that the picture could be saved; it is kept for people to look at and is not
        // compared with anything.
        EXPECT_TRUE(harness.grab().save(testing::artifactPath(name)));
    }
    // Walks the visual tree through childItems(), which also reaches the rows a view creates from
    // its delegate. Parents come before their children, hidden items are included, and a null root
    // gives an empty list.
    static QList<QQuickItem*> all(QQuickItem* root, const QString& objectName)
    {
        QList<QQuickItem*> found;
        if (!root)
            return found;
        // A match does not end the descent, so items of the same name nested inside it are found
        // too.
        if (root->objectName() == objectName)
            found << root;
        for (QQuickItem* child : root->childItems())
            found << all(child, objectName);
        return found;
    }
    // The lambda runs when the page asks for its model, after SetUp() has created the activity
    // store that environment() points to.
    MemoryRootModel root{[this] { return environment(); }};
};

TEST_F(MemoryPageView, LoadingResultsOpeningEmptyAndNoResults)
{
    auto harness = load(root, {820, 700});
    ASSERT_TRUE(root.model);
    RelationshipMemoryViewModel& page = *root.model;
    EXPECT_TRUE(harness->findItem(QStringLiteral("loadingState"))->isVisible());
    picture(*harness, QStringLiteral("memory-loading.png"));

    // No pageShown() is called here: loading the QML has already requested the reload, and until
    // now the gate has held the page in its loading state for the picture.
    reloads.finish();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page.isLoadingIndex(); }));
    EXPECT_TRUE(harness->findItem(QStringLiteral("emptyState"))->isVisible());
    picture(*harness, QStringLiteral("memory-empty.png"));

    ASSERT_TRUE(searched(page, QStringLiteral("offsite")));
    EXPECT_TRUE(harness->findItem(QStringLiteral("results"))->isVisible());
    EXPECT_TRUE(harness->findItem(QStringLiteral("legacyHint"))->isVisible());
    // s3 comes last, so it is the fourth selection, the one that is refused and brings up the cap
    // notice.
    for (const QString& id : {QStringLiteral("s1"), QStringLiteral("s2"), QStringLiteral("s4"), QStringLiteral("s3")})
        page.setSelected(id, true);
    EXPECT_TRUE(page.capNoticeVisible());
    picture(*harness, QStringLiteral("memory-results-cap.png"));

    // One row opens: every open button is disabled and only that row is busy.
    host->setBehaviour(QStringLiteral("openMemoryMatch"), Behaviour::answer(QStringLiteral("ok")).hanging());
    page.openInMail(QStringLiteral("s2"));
    // Time for the bindings in the rows to follow the new opening ID.
    QTest::qWait(30);
    const QList<QQuickItem*> buttons = all(harness->rootItem(), QStringLiteral("viewInMail"));
    const QList<QQuickItem*> busy = all(harness->rootItem(), QStringLiteral("openingBusy"));
    ASSERT_EQ(buttons.size(), 4);
    int busyShown = 0;
    for (QQuickItem* b : buttons)
        EXPECT_FALSE(b->isEnabled());
    for (QQuickItem* b : busy)
        busyShown += b->isVisible() ? 1 : 0;
    // Each row may have its own indicator in the tree, so the visible ones are counted, not the
    // items found.
    EXPECT_EQ(busyShown, 1);
    picture(*harness, QStringLiteral("memory-opening.png"));
    host->release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return page.openingID().isEmpty(); }, 10000));

    ASSERT_TRUE(searched(page, QStringLiteral("zeppelin")));
    EXPECT_TRUE(harness->findItem(QStringLiteral("errorLine"))->isVisible());
    picture(*harness, QStringLiteral("memory-no-results.png"));
    // Asked for last, so that warnings from every state shown above are included.
    EXPECT_TRUE(harness->takeWarnings().isEmpty());
}

TEST_F(MemoryPageView, TheCheckboxesFollowTheModel)
{
    auto harness = load(root, {820, 700});
    reloads.finish();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !root.model->isLoadingIndex(); }));
    ASSERT_TRUE(searched(*root.model, QStringLiteral("offsite")));
    // Lets the view create its rows, and place them, before their boxes are looked up and clicked.
    QTest::qWait(30);
    const QList<QQuickItem*> boxes = all(harness->rootItem(), QStringLiteral("includeSource"));
    ASSERT_EQ(boxes.size(), 4);
    for (QQuickItem* box : boxes)
        QTest::mouseClick(&harness->view(), Qt::LeftButton, {},
                          box->mapToScene(QPointF(box->width() / 2, box->height() / 2)).toPoint());
    // The fourth click was refused: its box stays off.
    EXPECT_EQ(root.model->selectedIDs().size(), 3);
    EXPECT_TRUE(root.model->capNoticeVisible());
    // Reads the boxes themselves and not the model: a box that kept its own click after the
    // refusal would make this 4 while the model still holds 3.
    int checked = 0;
    for (QQuickItem* box : boxes)
        checked += box->property("checked").toBool() ? 1 : 0;
    EXPECT_EQ(checked, 3);
}

} // namespace
} // namespace quorvane::test

#include "MemoryPageTest.moc"
