// The calendar exporter: its edge cases over the in-memory store, then over vdir folders in a
// temporary data folder (access, the access question, missing folders).
#include "followups/VdirCalendarExporter.h"

#include "FakeCalendarStore.h"
#include "foundation/Localization.h"
#include "platform/DefaultsStore.h"
#include "settings/AppSettings.h"
#include "shell/AlertPresenter.h"
#include "shell/FolderChooser.h"
#include "support/TempDir.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>

namespace quorvane {
namespace {

using Kind = CalendarEntityKind;

// What an export ended in: its results, or its error.
struct Outcome {
    // An empty list in here is a success that saved nothing, which is different from having no
    // results at all.
    std::optional<QList<CalendarExportResult>> results;
    std::optional<CalendarError> error;
};

// Blocks until the coroutine has ended, so the tests can stay ordinary functions. Only
// CalendarError becomes part of the outcome; an exception of another type is not turned into one.
Outcome run(QCoro::Task<QList<CalendarExportResult>> task)
{
    Outcome outcome;
    // The captures live in this closure, not in the coroutine's frame. It is a named local so that
    // it is still there whenever the coroutine resumes.
    auto awaiting = [&]() -> QCoro::Task<> {
        try {
            outcome.results = co_await std::move(task);
        } catch (const CalendarError& error) {
            outcome.error = error;
        }
    };
    QCoro::waitFor(awaiting());
    return outcome;
}

// An event export yields one result and a task export a list. This overload wraps the single
// result in a list of one, so both kinds share one Outcome and the same checks.
Outcome run(QCoro::Task<CalendarExportResult> task)
{
    // Captures nothing and takes the task by value, so the coroutine's own frame owns what it
    // awaits.
    auto asList = [](QCoro::Task<CalendarExportResult> one) -> QCoro::Task<QList<CalendarExportResult>> {
        const CalendarExportResult result = co_await std::move(one);
        QList<CalendarExportResult> results;
        results.append(result);
        co_return results;
    };
    return run(asList(std::move(task)));
}

// Absent notes and empty notes are different inputs, hence the optional. The times are fixed, one
// hour apart, and cases that need other values change the returned event.
CalendarEvent meeting(std::optional<QString> notes, QStringList attendees)
{
    CalendarEvent event;
    event.title = QStringLiteral("Review");
    event.start = QDateTime(QDate(2027, 3, 4), QTime(15, 30, 45));
    event.end = event.start.addSecs(3600);
    event.notes = std::move(notes);
    event.attendees = std::move(attendees);
    return event;
}

// The odd 45 seconds are deliberate: they show which exported field keeps the seconds and which
// drops them.
const QDateTime fourthOfMarch(QDate(2027, 3, 4), QTime(15, 30, 45));

// Each row prepares a store, makes one export and checks the outcome together with what the store
// then holds. The outcome alone would not show an item left behind by a failed call.
TEST(CalendarExport, EdgeCasesOverTheInMemoryStore)
{
    // The checks compare errors with their full English text, so the translations must be in place
    // first.
    installTranslations();
    using Export = std::function<Outcome(VdirCalendarExporter&)>;
    using Check = std::function<void(const Outcome&, const FakeCalendarStore&)>;
    // The call is built now but run later, in the loop, so the event is captured by copy. The
    // exporter comes in as a parameter because it is made only after the row has set up its store.
    const auto events = [](CalendarEvent event) -> Export {
        return [event](VdirCalendarExporter& exporter) { return run(exporter.exportEvent(event)); };
    };
    const auto tasks = [](QStringList titles, std::optional<QDateTime> due = std::nullopt) -> Export {
        return [titles, due](VdirCalendarExporter& exporter) { return run(exporter.exportTasks(titles, due)); };
    };
    // An expected nullopt means that the committed item must have no notes at all; an empty string
    // would not match.
    const auto committedNotes = [](std::optional<QString> expected) -> Check {
        return [expected](const Outcome& outcome, const FakeCalendarStore& store) {
            ASSERT_TRUE(outcome.results.has_value());
            ASSERT_EQ(store.committed.size(), 1);
            EXPECT_EQ(store.committed.first().notes, expected);
            EXPECT_TRUE(outcome.results->first().isVerified());
            // The identifier reported to the caller must be that of the item in the store.
            EXPECT_EQ(outcome.results->first().identifier, store.committed.first().identifier);
        };
    };
    // Checks the kind and the exact text, since several failures share the kind saveFailed and
    // differ only in their wording.
    const auto fails = [](CalendarError::Case kind, const char* text) -> Check {
        return [kind, text](const Outcome& outcome, const FakeCalendarStore& store) {
            ASSERT_TRUE(outcome.error.has_value());
            EXPECT_EQ(outcome.error->kind(), kind);
            EXPECT_EQ(outcome.error->localizedDescription(), QString::fromUtf8(text));
            // Nothing of a failed call stays, staged or committed.
            EXPECT_TRUE(store.staged.isEmpty());
            EXPECT_TRUE(store.committed.isEmpty());
        };
    };

    const struct Case {
        const char* name;
        // May be empty, written {}, for rows that use the store as it comes.
        std::function<void(FakeCalendarStore&)> setUp;
        Export call;
        Check check;
    } cases[] = {
        {"attendees without notes", {}, events(meeting(std::nullopt, {QStringLiteral("Alpha"), QStringLiteral("Beta")})),
         committedNotes(QStringLiteral("Attendees: Alpha, Beta"))},
        {"attendees after the notes", {},
         events(meeting(QStringLiteral("Bring slides"), {QStringLiteral("Alpha"), QStringLiteral("Beta")})),
         committedNotes(QStringLiteral("Bring slides\n\nAttendees: Alpha, Beta"))},
        {"no attendees keeps the notes", {}, events(meeting(QStringLiteral("Bring slides"), {})),
         committedNotes(QStringLiteral("Bring slides"))},
        {"no attendees and no notes", {}, events(meeting(std::nullopt, {})), committedNotes(std::nullopt)},
        {"a blank title is skipped", {}, tasks({QStringLiteral("  "), QStringLiteral("Buy milk")}),
         [](const Outcome& outcome, const FakeCalendarStore& store) {
             ASSERT_TRUE(outcome.results.has_value());
             // Two titles in, one result out: results are not aligned with the titles passed, so a
             // caller can't pair them by index once a blank title was skipped.
             ASSERT_EQ(outcome.results->size(), 1);
             ASSERT_EQ(store.committed.size(), 1);
             EXPECT_EQ(store.committed.first().title, QStringLiteral("Buy milk"));
             EXPECT_FALSE(store.committed.first().due.has_value());
             // Without a due date there is no alarm either.
             EXPECT_FALSE(store.committed.first().alarm.has_value());
             EXPECT_EQ(outcome.results->first(), CalendarExportResult::verified(store.committed.first().identifier));
         }},
        {"an empty list still commits", {}, tasks({}),
         [](const Outcome& outcome, const FakeCalendarStore& store) {
             ASSERT_TRUE(outcome.results.has_value());
             EXPECT_TRUE(outcome.results->isEmpty());
             // The commit still happens once with nothing staged, and the call succeeds with an
             // empty list.
             EXPECT_EQ(store.commits, 1);
         }},
        {"due to the minute, alarm to the second", {}, tasks({QStringLiteral("Call Ann")}, fourthOfMarch),
         [](const Outcome& outcome, const FakeCalendarStore& store) {
             ASSERT_TRUE(outcome.results.has_value());
             ASSERT_EQ(store.committed.size(), 1);
             // 15:30:45 becomes 15:30 here, since the due components end at the minute; the alarm
             // below keeps the full time.
             EXPECT_EQ(store.committed.first().due, (CalendarDueComponents{2027, 3, 4, 15, 30}));
             EXPECT_EQ(store.committed.first().alarm, fourthOfMarch);
         }},
        {"restricted reminders are refused unasked",
         [](FakeCalendarStore& store) { store.status[Kind::reminders] = CalendarAuthorizationStatus::restricted; },
         tasks({QStringLiteral("Call Ann")}),
         [](const Outcome& outcome, const FakeCalendarStore& store) {
             ASSERT_TRUE(outcome.error.has_value());
             EXPECT_EQ(outcome.error->kind(), CalendarError::Case::permissionDenied);
             // Both counters stay at zero: the refusal comes from the status alone, without a
             // request to the store or a question to the user.
             EXPECT_EQ(store.requests, 0);
             EXPECT_EQ(store.prompts, 0);
         }},
        {"denied events", [](FakeCalendarStore& store) { store.status[Kind::events] = CalendarAuthorizationStatus::denied; },
         events(meeting(std::nullopt, {})),
         fails(CalendarError::Case::permissionDenied, "Calendar or Reminders access was not granted.")},
        {"asked once, then granted",
         [](FakeCalendarStore& store) { store.status[Kind::reminders] = CalendarAuthorizationStatus::notDetermined; },
         tasks({QStringLiteral("Call Ann")}),
         [](const Outcome& outcome, const FakeCalendarStore& store) {
             ASSERT_TRUE(outcome.results.has_value());
             // The granted answer lets the same call go on and save, so the user doesn't have to
             // start the export again.
             EXPECT_EQ(store.prompts, 1);
             EXPECT_EQ(store.committed.size(), 1);
         }},
        {"an event save failure throws", [](FakeCalendarStore& store) { store.failSave = QStringLiteral("Disk full"); },
         events(meeting(std::nullopt, {})), fails(CalendarError::Case::saveFailed, "Could not save the event: Disk full")},
        {"a reminder save failure throws", [](FakeCalendarStore& store) { store.failSave = QStringLiteral("Disk full"); },
         tasks({QStringLiteral("Call Ann")}),
         fails(CalendarError::Case::saveFailed, "Could not save the reminder: Disk full")},
        {"an event commit failure throws", [](FakeCalendarStore& store) { store.failCommit = QStringLiteral("I/O error"); },
         events(meeting(std::nullopt, {})), fails(CalendarError::Case::saveFailed, "Could not save the event: I/O error")},
        {"a reminders commit failure throws",
         [](FakeCalendarStore& store) { store.failCommit = QStringLiteral("I/O error"); },
         tasks({QStringLiteral("Call Ann"), QStringLiteral("Buy milk")}),
         fails(CalendarError::Case::saveFailed, "Could not save the reminder: I/O error")},
        {"an item that does not read back is taken back", [](FakeCalendarStore& store) { store.failReadBack = true; },
         tasks({QStringLiteral("Call Ann"), QStringLiteral("Buy milk")}),
         fails(CalendarError::Case::saveFailed, "Could not save the reminder: the saved file did not read back as written.")},
        {"a saved item without an identifier", [](FakeCalendarStore& store) { store.withholdIdentifiers = true; },
         events(meeting(std::nullopt, {})),
         [](const Outcome& outcome, const FakeCalendarStore& store) {
             ASSERT_TRUE(outcome.results.has_value());
             // The item is in the store, so this is no failure, but without an identifier it must
             // not be reported as verified either.
             EXPECT_EQ(outcome.results->first(), CalendarExportResult::committedIdentifierUnavailable());
             EXPECT_EQ(store.committed.size(), 1);
         }},
        {"an untitled event gets a title", {},
         [](VdirCalendarExporter& exporter) {
             CalendarEvent event = meeting(std::nullopt, {});
             // Whitespace only. A task with such a title is skipped, but an event is still saved,
             // under a substitute title.
             event.title = QStringLiteral(" \n");
             return run(exporter.exportEvent(event));
         },
         [](const Outcome& outcome, const FakeCalendarStore& store) {
             ASSERT_TRUE(outcome.results.has_value());
             ASSERT_EQ(store.committed.size(), 1);
             EXPECT_EQ(store.committed.first().title, QStringLiteral("Untitled event"));
         }},
        {"an event past the year 3000 is refused unwritten", {},
         [](VdirCalendarExporter& exporter) {
             CalendarEvent event = meeting(std::nullopt, {});
             // The first day beyond the last year allowed. The check behind it also requires that
             // nothing was staged, so the range must be tested before the store is touched.
             event.start = QDateTime(QDate(3001, 1, 1), QTime(9, 0), Qt::UTC);
             event.end = event.start.addSecs(3600);
             return run(exporter.exportEvent(event));
         },
         fails(CalendarError::Case::saveFailed,
               "Could not save the event: its date is outside the years a calendar file can hold (1 to 3000).")},
        {"reminders due past the year 3000 are refused unwritten", {},
         tasks({QStringLiteral("Call Ann")}, QDateTime(QDate(9999, 6, 1), QTime(9, 0), Qt::UTC)),
         fails(CalendarError::Case::saveFailed,
               "Could not save the reminder: its date is outside the years a calendar file can hold (1 to 3000).")},
        {"no reminders list", [](FakeCalendarStore& store) { store.collections[Kind::reminders].reset(); },
         tasks({QStringLiteral("Call Ann")}),
         fails(CalendarError::Case::noDefaultCalendar, "No default list is configured for new reminders.")},
        {"no calendar", [](FakeCalendarStore& store) { store.collections[Kind::events].reset(); },
         events(meeting(std::nullopt, {})),
         fails(CalendarError::Case::noDefaultCalendar, "No default calendar is configured for new events.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new store for each row, so counters, scripted failures and committed items don't carry
        // over.
        auto store = std::make_shared<FakeCalendarStore>();
        // Calling an empty std::function would throw.
        if (c.setUp)
            c.setUp(*store);
        // The exporter shares the store; the test keeps its own pointer to look inside after the
        // call.
        VdirCalendarExporter exporter(store);
        const Outcome outcome = c.call(exporter);
        c.check(outcome, *store);
    }
}

// Text taken from a message may hold line breaks and control characters. They must end up as plain
// content of the title or the notes, not as structure of the calendar entry.
TEST(CalendarExport, TextFromMailStaysInItsField)
{
    auto store = std::make_shared<FakeCalendarStore>();
    VdirCalendarExporter exporter(store);
    // QStringLiteral keeps the written \0 as a character, so the notes really end in a NUL, and
    // the expected text below shows it removed.
    CalendarEvent event = meeting(QStringLiteral("line one\r\nline two\0"), {});
    // Calendar files are made of lines, so this title copied out raw would put an END:VEVENT line
    // in the middle of the event.
    event.title = QStringLiteral("Pay\r\nEND:VEVENT");
    ASSERT_TRUE(run(exporter.exportEvent(event)).results.has_value());
    // The CRLF becomes a single \n. The break and the words after it stay in the title, so nothing
    // the user could read is lost.
    EXPECT_EQ(store->committed.first().title, QStringLiteral("Pay\nEND:VEVENT"));
    EXPECT_EQ(store->committed.first().notes, QStringLiteral("line one\nline two"));
}

// A scripted alert presenter: answers with the button given (or as a closed alert answers)
// and keeps every alert.
class ScriptedAlerts final : public AlertPresenter {
public:
    // Not a button's index; the buttons asked about here are 0 to 2.
    static constexpr int close = -100;
    int answer = 0;
    // Kept in order, so a test can tell how often the user was asked and with what text.
    QList<AlertSpec> shown;
    int runModal(const AlertSpec& alert) override
    {
        shown << alert;
        // A closed alert answers with what its own specification names for that, so the test
        // doesn't decide what closing means.
        return answer == close ? alert.closedAnswer() : answer;
    }
};

class ScriptedFolderChooser final : public FolderChooser {
public:
    // No value plays a chooser that was cancelled.
    std::optional<QString> folder;
    int asked = 0;
    std::optional<QString> chooseFolder(const QString&, const QString&) override
    {
        ++asked;
        return folder;
    }
};

// Runs the exporter over the real folder store, with only the alert and the folder chooser
// scripted. Tests set the stored access, the folders and the scripted answers, then call remind or
// meet.
class VdirCalendarExportTest : public test::TempDirTest {
protected:
    void SetUp() override
    {
        test::TempDirTest::SetUp();
        installTranslations();
        settings = std::make_unique<AppSettings>(defaults);
        // The prompt shares alerts and chooser with the fixture, so a test can change the scripted
        // answers after the exporter has been built.
        exporter = std::make_unique<VdirCalendarExporter>(std::make_shared<VdirCalendarStore>(
            VdirCalendarExporter::storeOptions(*settings, VdirCalendarExporter::accessPrompt(alerts, chooser))));
    }

    Outcome remind() { return run(exporter->exportTasks({QStringLiteral("Call Ann")}, fourthOfMarch)); }
    Outcome meet() { return run(exporter->exportEvent(meeting(std::nullopt, {}))); }
    // Looks in the default folder only. The pattern also matches names with something after
    // ".ics", and System adds entries that are not regular files, so a leftover beside the saved
    // item shows up in the list.
    QStringList files(Kind kind) const
    {
        return QDir(VdirCalendarStore::defaultFolder(kind)).entryList({QStringLiteral("*.ics*")}, QDir::Files | QDir::System);
    }

    // Declared before settings and exporter, which are built on it. Members are destroyed in
    // reverse order, so the exporter goes first and the defaults outlive both.
    DefaultsStore defaults;
    std::unique_ptr<AppSettings> settings;
    std::shared_ptr<ScriptedAlerts> alerts = std::make_shared<ScriptedAlerts>();
    std::shared_ptr<ScriptedFolderChooser> chooser = std::make_shared<ScriptedFolderChooser>();
    std::unique_ptr<VdirCalendarExporter> exporter;
};

// Walks through the answers to the question and checks three effects of each: whether the export
// went ahead, which access was stored and which folder was set.
TEST_F(VdirCalendarExportTest, TheAccessQuestion)
{
    const QString chosenFolder = temp.file(QStringLiteral("khal/personal"));
    // The folder is created beforehand because a chosen folder that doesn't exist counts as no
    // calendar.
    ASSERT_TRUE(QDir().mkpath(chosenFolder));
    const struct Case {
        const char* name;
        // Index into the alert's buttons: 0 is Allow, 1 is Choose folder…, 2 is Don't allow.
        int button;
        std::optional<QString> folder;
        bool exported;
        // Three states: granted, refused and not answered. Closing the alert or cancelling the
        // chooser fails this export but stores nothing, so it isn't remembered as a refusal.
        std::optional<bool> stored;
        QString setting;
    } cases[] = {
        {"Allow", 0, std::nullopt, true, true, {}},
        {"Don't allow", 2, std::nullopt, false, false, {}},
        {"Choose folder", 1, chosenFolder, true, true, chosenFolder},
        {"Closed with Escape or the window's close", ScriptedAlerts::close, std::nullopt, false, std::nullopt, {}},
        {"Choose folder, cancelled", 1, std::nullopt, false, std::nullopt, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removed rather than set to false, since false is a stored refusal and the question would
        // not be asked.
        defaults.remove(QStringLiteral("calendar.access.reminders"));
        settings->setCalendarRemindersFolder(QString());
        // Emptied for each row, so the count of one below belongs to this export alone.
        alerts->shown.clear();
        alerts->answer = c.button;
        chooser->folder = c.folder;

        const Outcome outcome = remind();
        ASSERT_EQ(alerts->shown.size(), 1);
        const AlertSpec& alert = alerts->shown.first();
        EXPECT_EQ(alert.buttons, (QStringList{QStringLiteral("Allow"), QStringLiteral("Choose folder…"),
                                              QStringLiteral("Don't allow")}));
        // The question must name the folder that Allow would write to.
        EXPECT_TRUE(alert.messageText->contains(VdirCalendarStore::defaultFolder(Kind::reminders)));
        EXPECT_EQ(outcome.results.has_value(), c.exported);
        if (!c.exported) {
            ASSERT_TRUE(outcome.error.has_value());
            EXPECT_EQ(outcome.error->kind(), CalendarError::Case::permissionDenied);
        }
        EXPECT_EQ(defaults.storedBoolean(QStringLiteral("calendar.access.reminders")), c.stored);
        EXPECT_EQ(settings->calendarRemindersFolder(), c.setting);
        if (!c.setting.isEmpty()) {
            // Shows that the reminder went into the chosen folder by the very export that asked.
            // One row uses this folder, so one file is expected.
            EXPECT_EQ(QDir(c.setting).entryList({QStringLiteral("*.ics")}, QDir::Files).size(), 1);
        }
    }

    // Answered: no question any more.
    alerts->shown.clear();
    // Set here because the last row cancelled the chooser and left no answer stored.
    defaults.setBool(QStringLiteral("calendar.access.reminders"), true);
    EXPECT_TRUE(remind().results.has_value());
    EXPECT_TRUE(alerts->shown.isEmpty());
}

// No access has been stored at this point, so the question would normally come up. A folder that
// can't be written must be refused before that, as no answer could make the export work.
TEST_F(VdirCalendarExportTest, AReadOnlyCollectionIsRefusedWithoutAQuestion)
{
    for (const Kind kind : {Kind::events, Kind::reminders}) {
        const QString folder = VdirCalendarStore::defaultFolder(kind);
        ASSERT_TRUE(QDir().mkpath(folder));
        // Mode 0500 lets the owner list and enter the folder but not create files in it.
        ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0500), 0);
    }
    for (const Outcome& outcome : {meet(), remind()}) {
        ASSERT_TRUE(outcome.error.has_value());
        EXPECT_EQ(outcome.error->kind(), CalendarError::Case::permissionDenied);
    }
    EXPECT_TRUE(alerts->shown.isEmpty());
    // Gives the write permission back before the fixture's clean-up.
    for (const Kind kind : {Kind::events, Kind::reminders})
        ::chmod(QFile::encodeName(VdirCalendarStore::defaultFolder(kind)).constData(), 0700);
}

TEST_F(VdirCalendarExportTest, AMissingChosenFolderIsNoCalendar)
{
    // Access is granted for both kinds, so the failure below can come only from the folders.
    defaults.setBool(QStringLiteral("calendar.access.events"), true);
    defaults.setBool(QStringLiteral("calendar.access.reminders"), true);
    settings->setCalendarEventsFolder(temp.file(QStringLiteral("gone/events")));
    settings->setCalendarRemindersFolder(temp.file(QStringLiteral("gone/reminders")));
    const Outcome event = meet();
    const Outcome reminder = remind();
    // Both errors must be present before they are dereferenced.
    ASSERT_TRUE(event.error && reminder.error);
    EXPECT_EQ(event.error->kind(), CalendarError::Case::noDefaultCalendar);
    EXPECT_EQ(reminder.error->localizedDescription(), QStringLiteral("No default list is configured for new reminders."));
    // Not even the parent was created: the exporter reports a missing chosen folder instead of
    // making a new one in its place.
    EXPECT_FALSE(QFileInfo::exists(temp.file(QStringLiteral("gone"))));
}

// Checks the files on disk against the results, with access granted beforehand so that no question
// comes up.
TEST_F(VdirCalendarExportTest, SavedItemsAreVerifiedFilesAndNothingIsStaged)
{
    defaults.setBool(QStringLiteral("calendar.access.events"), true);
    defaults.setBool(QStringLiteral("calendar.access.reminders"), true);
    const Outcome event = meet();
    const Outcome reminder = remind();
    ASSERT_TRUE(event.results && reminder.results);
    ASSERT_TRUE(event.results->first().isVerified());
    ASSERT_TRUE(reminder.results->first().isVerified());
    // Comparing the whole list demands exactly one file, named after the reported identifier. A
    // leftover such as the same name with a suffix after ".ics" would make the lists differ.
    EXPECT_EQ(files(Kind::events), QStringList{event.results->first().identifier + QStringLiteral(".ics")});
    EXPECT_EQ(files(Kind::reminders), QStringList{reminder.results->first().identifier + QStringLiteral(".ics")});
}

} // namespace
} // namespace quorvane
