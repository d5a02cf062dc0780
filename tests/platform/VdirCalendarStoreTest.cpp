// The vdir calendar store over a temporary data folder: the files it writes (read back with
// libical and with python3's icalendar module), their names and modes, access, and what stays
// on disk after a failure.
#include "platform/calendar/VdirCalendarStore.h"

#include "platform/DefaultsStore.h"
#include "support/TempDir.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvane {
namespace {

using Kind = CalendarEntityKind;

// Drives a calendar store over a temporary folder and compares what it reports with what lies on
// disk. The fixture stands in for the store's surroundings: settings, folder choice, permission
// prompt and clock all come from its fields, so a test steers the store by changing a field. A
// typical test makes the store, asks for a default collection, fills an item, then saves and
// commits it, since a saved item is only staged until the commit. Results are checked by reading
// the files directly, through the parser alone, or through the store's own read-back.
class VdirCalendarStoreTest : public test::TempDirTest {
protected:
    // The options capture this fixture and point at its defaults, so the store must not outlive
    // the test. Folder choices and prompt answers are looked up when the store calls, so changing
    // those fields after this returns still takes effect.
    std::unique_ptr<VdirCalendarStore> makeStore()
    {
        VdirCalendarStore::Options options;
        options.defaults = &defaults;
        // A kind without an entry gives a null string, which leaves the store to use its own
        // default folder.
        options.chosenFolder = [this](Kind kind) { return chosen.value(kind); };
        options.setChosenFolder = [this](Kind kind, const QString& folder) { chosen.insert(kind, folder); };
        // A coroutine, so the folder is taken by value and lives in its frame. The call is noted
        // before the answer is given, so the list counts how often the user would have been asked.
        options.prompt = [this](Kind, QString folder) -> QCoro::Task<VdirCalendarStore::PromptAnswer> {
            prompted << folder;
            co_return answer;
        };
        // A fixed clock, 1 March 2027 at 08:00 UTC, keeps results independent of the day the tests
        // run.
        options.now = [] { return QDateTime(QDate(2027, 3, 1), QTime(8, 0), Qt::UTC); };
        return std::make_unique<VdirCalendarStore>(std::move(options));
    }

    // Uses EXPECT because ASSERT can only return from a void function. After a failure the caller
    // goes on with an empty collection, so the first reported failure is the one to look at.
    CalendarCollection collection(VdirCalendarStore& store, Kind kind)
    {
        const std::optional<CalendarCollection> found = QCoro::waitFor(store.defaultCollection(kind));
        EXPECT_TRUE(found.has_value());
        return found.value_or(CalendarCollection{});
    }

    // Saves and commits one item; its identifier.
    QString write(VdirCalendarStore& store, CalendarItem item)
    {
        // Save hands back the identifier, but the item gets its final file name only in the commit
        // below. That commit takes everything staged on this store, so an item left over from an
        // earlier save would go along with it.
        const QString identifier = QCoro::waitFor(store.save(std::move(item)));
        QCoro::waitFor(store.commit());
        return identifier;
    }

    // Hidden and System are included so that dot files, dangling links and special files show up
    // as leftovers too. Subfolders are not listed. Sorting makes the result comparable with a
    // fixed list.
    static QStringList entries(const QString& folder)
    {
        QStringList names = QDir(folder).entryList(QDir::Files | QDir::System | QDir::Hidden);
        names.sort();
        return names;
    }
    // Matches .tmp anywhere in the name, which covers the staged form, identifier plus .ics.tmp.
    static QStringList stagedFiles(const QString& folder)
    {
        return entries(folder).filter(QStringLiteral(".tmp"));
    }
    // Uses lstat so that a link reports itself and not its target. The mask keeps setuid, setgid
    // and sticky bits as well, so a stray one breaks the comparison. A missing path gives 0, which
    // matches neither 0700 nor 0600.
    static unsigned modeOf(const QString& path)
    {
        struct stat st;
        return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & 07777) : 0;
    }

    DefaultsStore defaults;
    // Folder choice per kind, read and written by the store through the two callbacks. Having no
    // entry is different from having a bad one: the first leads to the default folder, the second
    // to no collection.
    QHash<Kind, QString> chosen;
    // What the next prompt returns; set it before the call that may ask.
    VdirCalendarStore::PromptAnswer answer;
    // The folders shown in prompts, in order. Its size proves that a later request did not ask
    // again.
    QStringList prompted;
};

// What a store call failed with; nothing when it succeeded.
template <typename T>
std::optional<QString> failureOf(QCoro::Task<T> task)
{
    std::optional<QString> failure;
    // The closure needs a name: a coroutine lambda reaches its captures through the closure
    // object, which must live until waitFor returns. A temporary would be gone after its own
    // statement.
    auto awaiting = [&]() -> QCoro::Task<> {
        try {
            co_await std::move(task);
        } catch (const CalendarStoreError& error) {
            // Only the store's own error type becomes a returned message. Any other exception is
            // not taken as the expected failure.
            failure = error.message();
        }
    };
    QCoro::waitFor(awaiting());
    return failure;
}

// Puts expected names in the same order as entries(), because identifiers differ from run to run.
QStringList sorted(QStringList names)
{
    names.sort();
    return names;
}

// The item has its identifier before it is saved, which lets tests work out file names in advance.
// The start has 45 seconds on purpose, so rounding to the minute would show; the end is one hour
// later, 15:30:45 UTC.
CalendarItem event(VdirCalendarStore& store, const CalendarCollection& where, const QString& title)
{
    CalendarItem item = store.newItem(where);
    item.title = title;
    item.start = QDateTime(QDate(2027, 3, 4), QTime(14, 30, 45), Qt::UTC);
    item.end = item.start.addSecs(3600);
    return item;
}

// Texts that must survive the file format unchanged.
const QStringList awkwardTexts{
    QStringLiteral("Plain"),
    QStringLiteral("Commas, semicolons; and a backslash \\ too"),
    QStringLiteral("Two\nlines\n\nand a blank one"),
    QStringLiteral("Größe, café, 日本語, emoji 🎉"),
    QStringLiteral("END:VEVENT\nBEGIN:VALARM"),
    QStringLiteral("A long line that goes on and on so that the file format has to fold it over several physical "
                   "lines, with ünïcödé right at the fold: ééééééééééééééééééééééééééééééééééééééééééé"),
};

TEST_F(VdirCalendarStoreTest, DefaultCollectionsAreMadeOwnerOnlyWithADisplayName)
{
    const auto store = makeStore();
    for (const Kind kind : {Kind::events, Kind::reminders}) {
        const CalendarCollection found = collection(*store, kind);
        const QString expected = temp.file(QStringLiteral("XDG_DATA_HOME/calendars/"))
            + (kind == Kind::events ? QStringLiteral("quorvane-events") : QStringLiteral("quorvane-reminders"));
        // The identifier is the folder path itself; the other tests rely on this when they build
        // file paths from it.
        EXPECT_EQ(found.identifier, expected);
        // Exactly 0700: access for group or others fails the test, and so does a missing owner
        // bit.
        EXPECT_EQ(modeOf(expected), 0700u);
        EXPECT_TRUE(QFileInfo(expected + QStringLiteral("/displayname")).isFile());
        EXPECT_FALSE(found.title.isEmpty());
    }
}

TEST_F(VdirCalendarStoreTest, EveryFileParsesBackAsOneItemNamedByItsUid)
{
    const auto store = makeStore();
    const CalendarCollection events = collection(*store, Kind::events);
    const CalendarCollection reminders = collection(*store, Kind::reminders);

    // Each text goes into title, notes and location alike. The one with END:VEVENT would close the
    // component early if its line break were written raw, and the long one puts two-byte letters
    // where a fold counted in bytes could split a character.
    for (const QString& text : awkwardTexts) {
        SCOPED_TRACE(text.toStdString());
        CalendarItem item = event(*store, events, text);
        item.notes = text;
        item.location = text;
        const QString identifier = write(*store, item);
        EXPECT_EQ(identifier, item.identifier);
        // Upper-case hexadecimal digits and dashes, 36 characters in all, so the identifier can
        // serve as a file name without escaping.
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9A-F-]{36}$")).match(identifier).hasMatch());

        const QString path = events.identifier + u'/' + identifier + QStringLiteral(".ics");
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const std::optional<CalendarItem> parsed = VdirCalendarStore::parse(file.readAll());
        ASSERT_TRUE(parsed.has_value());
        EXPECT_EQ(parsed->kind, Kind::events);
        // The file name without .ics must equal the UID inside the file, so an item can be found
        // by name without opening every file.
        EXPECT_EQ(parsed->identifier, QFileInfo(path).completeBaseName());
        EXPECT_EQ(parsed->title, text);
        EXPECT_EQ(parsed->notes, text);
        EXPECT_EQ(parsed->location, text);
        // Together with the start compared below, this fixes the end too: 14:30:45 plus 3600
        // seconds is 15:30:45.
        EXPECT_EQ(parsed->start.secsTo(parsed->end), 3600);
        EXPECT_EQ(parsed->start, item.start);
        EXPECT_EQ(modeOf(path), 0600u);

        const std::optional<CalendarItem> readBack = QCoro::waitFor(store->readBack(identifier));
        ASSERT_TRUE(readBack.has_value());
        EXPECT_EQ(readBack->title, text);
    }

    CalendarItem todo = store->newItem(reminders);
    todo.title = QStringLiteral("Buy milk, eggs; bread");
    // The due time is plain calendar fields with no zone or seconds, while the alarm is a UTC
    // instant. They differ, 15:30 against 14:30:45, so swapping one for the other in the file
    // would be noticed.
    todo.due = CalendarDueComponents{2027, 3, 4, 15, 30};
    todo.alarm = QDateTime(QDate(2027, 3, 4), QTime(14, 30, 45), Qt::UTC);
    const QString identifier = write(*store, todo);
    QFile file(reminders.identifier + u'/' + identifier + QStringLiteral(".ics"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // Floating to the minute, and an absolute trigger with its seconds.
    EXPECT_TRUE(bytes.contains("DUE:20270304T153000\r\n")) << bytes.constData();
    // Looks for the value alone, since the trigger property may carry parameters before it.
    EXPECT_TRUE(bytes.contains("20270304T143045Z")) << bytes.constData();
    EXPECT_TRUE(bytes.contains("STATUS:NEEDS-ACTION")) << bytes.constData();
    EXPECT_TRUE(bytes.contains("PRODID:-//Quorvane//Quorvane//EN")) << bytes.constData();
    const std::optional<CalendarItem> parsed = VdirCalendarStore::parse(bytes);
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed->kind, Kind::reminders);
    EXPECT_EQ(parsed->title, todo.title);
    EXPECT_EQ(parsed->due, todo.due);
    EXPECT_EQ(parsed->alarm, todo.alarm);
    EXPECT_TRUE(stagedFiles(events.identifier).isEmpty());
    EXPECT_TRUE(stagedFiles(reminders.identifier).isEmpty());
}

// A second, independent reader of the same files: python3's icalendar module.
TEST_F(VdirCalendarStoreTest, ASecondReaderAgreesValueForValue)
{
    // The system's interpreter first: Debian's python3-icalendar is installed for it.
    QString python = QStandardPaths::findExecutable(QStringLiteral("python3"), {QStringLiteral("/usr/bin")});
    if (python.isEmpty())
        python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    // Running the import is the real test, as an interpreter may exist without the module. A
    // process that cannot start returns a negative code and so also counts as missing.
    const bool moduleThere = !python.isEmpty()
        && QProcess::execute(python, {QStringLiteral("-c"), QStringLiteral("import icalendar")}) == 0;
    // Both outcomes leave the test here. On a build server, where CI is set, a missing module is a
    // failure, so the check cannot silently drop out; elsewhere it is a skip.
    if (!moduleThere) {
        if (!qEnvironmentVariableIsEmpty("CI"))
            FAIL() << "python3-icalendar is missing (scripts/setup installs it)";
        GTEST_SKIP() << "python3's icalendar module is not installed: the second reader is not checked";
    }

    const auto store = makeStore();
    const CalendarCollection events = collection(*store, Kind::events);
    // Keyed by the identifier that save returned, which is the uid the Python reader reports.
    // Helper write() takes its item by copy, so the stored value is what was asked for and not
    // something read back.
    QHash<QString, CalendarItem> written;
    for (const QString& text : awkwardTexts) {
        CalendarItem item = event(*store, events, text);
        item.notes = text;
        item.location = text;
        written.insert(write(*store, item), item);
    }
    const CalendarCollection reminders = collection(*store, Kind::reminders);
    CalendarItem todo = store->newItem(reminders);
    todo.title = QStringLiteral("Call the bank; ask for Ms. Ünal, \\ twice");
    todo.due = CalendarDueComponents{2027, 3, 4, 15, 30};
    todo.alarm = QDateTime(QDate(2027, 3, 4), QTime(14, 30, 45), Qt::UTC);
    written.insert(write(*store, todo), todo);

    QProcess reader;
    // The folder macro must be a string literal, because it is joined to the script's path at
    // compile time. Both collection folders go to one run of the script.
    reader.start(python, {QStringLiteral(QUORVANE_TEST_DATA_DIR "/data/read_ics.py"), events.identifier,
                          reminders.identifier});
    // Stops here if the script cannot start or takes over a minute, so a hung reader does not
    // block the test run.
    ASSERT_TRUE(reader.waitForFinished(60000));
    ASSERT_EQ(reader.exitCode(), 0) << reader.readAllStandardError().constData();
    const QJsonArray files = QJsonDocument::fromJson(reader.readAllStandardOutput()).array();
    // Six texts and one reminder make seven files. The displayname file in each folder must not be
    // counted among them.
    ASSERT_EQ(files.size(), written.size());
    for (const QJsonValue& value : files) {
        const QJsonObject file = value.toObject();
        const QString uid = file[QStringLiteral("uid")].toString();
        SCOPED_TRACE(uid.toStdString());
        ASSERT_TRUE(written.contains(uid));
        const CalendarItem& item = written[uid];
        EXPECT_EQ(file[QStringLiteral("name")].toString(), uid + QStringLiteral(".ics"));
        EXPECT_EQ(file[QStringLiteral("components")].toInt(), 1);
        EXPECT_EQ(file[QStringLiteral("summary")].toString(), item.title);
        if (item.kind == Kind::events) {
            EXPECT_EQ(file[QStringLiteral("kind")].toString(), QStringLiteral("VEVENT"));
            // Dereferencing is valid in this branch because notes and location were set on every
            // event above; the reminder was given neither.
            EXPECT_EQ(file[QStringLiteral("description")].toString(), *item.notes);
            EXPECT_EQ(file[QStringLiteral("location")].toString(), *item.location);
            EXPECT_EQ(file[QStringLiteral("dtstart")].toString(), QStringLiteral("2027-03-04T14:30:45+00:00"));
            EXPECT_EQ(file[QStringLiteral("dtend")].toString(), QStringLiteral("2027-03-04T15:30:45+00:00"));
        } else {
            EXPECT_EQ(file[QStringLiteral("kind")].toString(), QStringLiteral("VTODO"));
            EXPECT_EQ(file[QStringLiteral("status")].toString(), QStringLiteral("NEEDS-ACTION"));
            // No offset here, unlike the trigger below: the due time stays 15:30 wherever it is
            // read, while the alarm is tied to one instant.
            EXPECT_EQ(file[QStringLiteral("due")].toString(), QStringLiteral("2027-03-04T15:30:00"));
            EXPECT_EQ(file[QStringLiteral("trigger")].toString(), QStringLiteral("2027-03-04T14:30:45+00:00"));
            EXPECT_EQ(file[QStringLiteral("alarm_action")].toString(), QStringLiteral("DISPLAY"));
            EXPECT_EQ(file[QStringLiteral("alarm_description")].toString(), item.title);
        }
    }
}

TEST_F(VdirCalendarStoreTest, AccessFollowsTheFolderAndTheStoredAnswer)
{
    const auto store = makeStore();
    const CalendarCollection events = collection(*store, Kind::events);
    // A usable folder alone is not permission: the status stays undetermined until an answer is
    // stored.
    EXPECT_EQ(QCoro::waitFor(store->authorizationStatus(Kind::events)), CalendarAuthorizationStatus::notDetermined);

    answer = {VdirCalendarStore::PromptAnswer::Choice::allow, {}};
    EXPECT_TRUE(QCoro::waitFor(store->requestAccess(Kind::events)));
    EXPECT_EQ(prompted, QStringList{events.identifier});
    // The answer must reach the settings, since that is what spares the user a second prompt.
    EXPECT_EQ(defaults.storedBoolean(QStringLiteral("calendar.access.events")), true);
    EXPECT_EQ(QCoro::waitFor(store->authorizationStatus(Kind::events)), CalendarAuthorizationStatus::authorized);
    // Answered once: later requests answer from the stored answer.
    EXPECT_TRUE(QCoro::waitFor(store->requestAccess(Kind::events)));
    EXPECT_EQ(prompted.size(), 1);

    // A collection this user may not write into: restricted, and never asked.
    ASSERT_EQ(::chmod(QFile::encodeName(events.identifier).constData(), 0500), 0);
    // Mode 0500 takes away the owner's write bit. The folder's state outranks the stored answer,
    // which still says allow.
    EXPECT_EQ(QCoro::waitFor(store->authorizationStatus(Kind::events)), CalendarAuthorizationStatus::restricted);
    EXPECT_FALSE(QCoro::waitFor(store->requestAccess(Kind::events)));
    EXPECT_EQ(prompted.size(), 1);
    ::chmod(QFile::encodeName(events.identifier).constData(), 0700);
}

TEST_F(VdirCalendarStoreTest, AChosenFolderIsNeverCreated)
{
    const auto store = makeStore();
    const QString file = temp.write(QStringLiteral("not-a-folder"), "x");
    // Three ways to be unusable: a path whose parent is missing, a regular file, and a relative
    // path. Each insert replaces the previous choice, and the same store sees it on its next call.
    for (const QString& folder : {temp.file(QStringLiteral("missing/calendar")), file, QStringLiteral("relative/path")}) {
        chosen.insert(Kind::reminders, folder);
        EXPECT_FALSE(QCoro::waitFor(store->defaultCollection(Kind::reminders)).has_value()) << folder.toStdString();
    }
    // Looks at the parent, so a half-made path would be caught as well as a complete one.
    EXPECT_FALSE(QFileInfo::exists(temp.file(QStringLiteral("missing"))));

    const QString existing = temp.file(QStringLiteral("khal/work"));
    ASSERT_TRUE(QDir().mkpath(existing));
    chosen.insert(Kind::reminders, existing);
    const std::optional<CalendarCollection> found = QCoro::waitFor(store->defaultCollection(Kind::reminders));
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->identifier, existing);
    // A folder the user picked gets no displayname file, in contrast to the default folders, which
    // the store makes itself.
    EXPECT_FALSE(QFileInfo::exists(existing + QStringLiteral("/displayname")));
}

TEST_F(VdirCalendarStoreTest, ALinkAtTheStagedNameIsLeftAloneAndNothingStaysBehind)
{
    const auto store = makeStore();
    const CalendarCollection events = collection(*store, Kind::events);
    const QString target = temp.write(QStringLiteral("precious.txt"), "keep me");
    CalendarItem item = event(*store, events, QStringLiteral("Planted"));
    // The staged name is the final name plus .tmp, in the same folder. The test can place
    // something there beforehand because the identifier already exists.
    const QString staged = events.identifier + u'/' + item.identifier + QStringLiteral(".ics.tmp");
    ASSERT_TRUE(QFile::link(target, staged));

    EXPECT_TRUE(failureOf(store->save(item)).has_value());
    EXPECT_TRUE(QFileInfo(staged).isSymLink());
    // Had the save opened the link for writing, the event would have replaced this text.
    EXPECT_EQ(temp.read(QStringLiteral("precious.txt")), QByteArray("keep me"));
    // Removes the link and not its target; left in place it would upset the folder listings
    // compared below.
    QFile::remove(staged);

    // A commit that fails part-way takes back what it had renamed and its staged files.
    CalendarItem first = event(*store, events, QStringLiteral("First"));
    CalendarItem second = event(*store, events, QStringLiteral("Second"));
    // Occupies the second item's final name, so both saves succeed and the failure comes in the
    // commit.
    const QString blocker = events.identifier + u'/' + second.identifier + QStringLiteral(".ics");
    temp.write(QDir(temp.path()).relativeFilePath(blocker), "someone else's");
    QCoro::waitFor(store->save(first));
    QCoro::waitFor(store->save(second));
    EXPECT_TRUE(failureOf(store->commit()).has_value());
    // Neither first's .ics nor any .tmp may remain, while the blocking file stays. A batch is
    // therefore kept whole or not at all.
    EXPECT_EQ(entries(events.identifier), sorted({second.identifier + QStringLiteral(".ics"), QStringLiteral("displayname")}));
    EXPECT_FALSE(QCoro::waitFor(store->readBack(first.identifier)).has_value());

    // Discarded staging and removed items leave nothing either.
    QCoro::waitFor(store->save(event(*store, events, QStringLiteral("Dropped"))));
    // Must come before the next write: its commit would otherwise turn the dropped event into a
    // file, and the listing below would show it.
    QCoro::waitFor(store->discardStaged());
    const QString kept = write(*store, event(*store, events, QStringLiteral("Kept")));
    QCoro::waitFor(store->remove(kept));
    EXPECT_EQ(entries(events.identifier), sorted({second.identifier + QStringLiteral(".ics"), QStringLiteral("displayname")}));
}

// Whatever the store agrees to write reads back as the same item; what it cannot hold is
// refused before any file is made.
TEST_F(VdirCalendarStoreTest, WhatIsWrittenReadsBackAndWhatCannotBeHeldIsRefused)
{
    const auto store = makeStore();
    const CalendarCollection events = collection(*store, Kind::events);
    const CalendarCollection reminders = collection(*store, Kind::reminders);
    const auto utc = [](int year, int month, int day, int hour = 12, int minute = 0, int second = 0) {
        return QDateTime(QDate(year, month, day), QTime(hour, minute, second), Qt::UTC);
    };
    // Rows marked true must survive a round trip; the others must be refused. The limits are taken
    // from both sides: years 1 and 3000 are accepted, 3001 is not, and 30 February is refused as
    // no real day.
    const struct {
        const char* name;
        Kind kind;
        QString title;
        QDateTime start;
        std::optional<CalendarDueComponents> due;
        std::optional<QDateTime> alarm;
        bool written;
    } cases[] = {
        {"an event without a title", Kind::events, QString(), utc(2027, 3, 4), {}, {}, true},
        {"a reminder without a title, with an alarm", Kind::reminders, QString(), {}, CalendarDueComponents{2027, 3, 4, 9, 5},
         utc(2027, 3, 4, 8, 0, 7), true},
        {"an event before 1970", Kind::events, QStringLiteral("Moon landing"), utc(1969, 7, 20, 20, 17, 40), {}, {}, true},
        {"the first year", Kind::events, QStringLiteral("Year one"), utc(1, 1, 1, 0, 0, 0), {}, {}, true},
        {"the last year", Kind::events, QStringLiteral("Year 3000"), utc(3000, 12, 31, 22, 0, 0), {}, {}, true},
        {"an event past the last year", Kind::events, QStringLiteral("Far"), utc(3001, 1, 1), {}, {}, false},
        {"an event ending past it", Kind::events, QStringLiteral("Long"), utc(3000, 12, 31, 23, 30), {}, {}, false},
        {"an event without a start", Kind::events, QStringLiteral("Nowhen"), QDateTime(), {}, {}, false},
        {"a reminder due past the last year", Kind::reminders, QStringLiteral("Far"), {},
         CalendarDueComponents{9999, 12, 31, 23, 59}, {}, false},
        {"a reminder due on no real day", Kind::reminders, QStringLiteral("Never"), {},
         CalendarDueComponents{2027, 2, 30, 9, 0}, {}, false},
        {"an alarm past the last year", Kind::reminders, QStringLiteral("Far"), {}, {}, utc(4000, 1, 1), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const CalendarCollection& where = c.kind == Kind::events ? events : reminders;
        CalendarItem item = store->newItem(where);
        item.title = c.title;
        if (c.kind == Kind::events) {
            item.start = c.start;
            // The derived end decides one row: a start on 31 December 3000 at 23:30 is within
            // range, but an hour later is 00:30 on 1 January 3001, so the item is refused. An
            // invalid start keeps an invalid end.
            item.end = c.start.isValid() ? c.start.addSecs(3600) : QDateTime();
        }
        item.due = c.due;
        item.alarm = c.alarm;
        // Earlier rows leave their files in the same folder, so a refusal is judged against this
        // snapshot and not against an empty folder.
        const QStringList before = entries(where.identifier);
        if (!c.written) {
            // Every refusal carries the system's text for EOVERFLOW, whichever field was out of
            // range.
            EXPECT_EQ(failureOf(store->save(item)), QString::fromLocal8Bit(std::strerror(EOVERFLOW)));
            // A refused item that had still been staged would become a file in this commit.
            QCoro::waitFor(store->commit());
            EXPECT_EQ(entries(where.identifier), before);
            continue;
        }
        const QString identifier = write(*store, item);
        const std::optional<CalendarItem> read = QCoro::waitFor(store->readBack(identifier));
        ASSERT_TRUE(read.has_value());
        EXPECT_EQ(*read, item);
        // The file stands on its own too, read by the parser alone.
        QFile file(where.identifier + u'/' + identifier + QStringLiteral(".ics"));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        // An unset time must be left out, not written as zeros, which name no real month or day.
        EXPECT_FALSE(bytes.contains("00000000T000000")) << bytes.constData();
        EXPECT_TRUE(VdirCalendarStore::parse(bytes).has_value()) << bytes.constData();
    }
}

TEST(VdirCalendarParse, RefusesWhatIsNotExactlyOneItem)
{
    const struct {
        const char* name;
        // A QByteArray made from a literal ends at the first NUL, so the row with a NUL inside is
        // joined from three pieces to keep what follows it.
        QByteArray bytes;
    } cases[] = {
        {"empty", ""},
        {"not a calendar", "hello"},
        {"no item", "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nEND:VCALENDAR\r\n"},
        {"two items",
         "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nUID:A\r\nSUMMARY:a\r\nEND:VEVENT\r\nBEGIN:VTODO\r\nUID:B\r\nEND:VTODO\r\n"
         "END:VCALENDAR\r\n"},
        {"no uid", "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nSUMMARY:a\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n"},
        {"a bare event", "BEGIN:VEVENT\r\nUID:A\r\nEND:VEVENT\r\n"},
        {"a NUL inside", QByteArray("BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nUID:A") + QByteArray(1, '\0')
                             + QByteArray("\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n")},
    };
    // Nothing is picked out of a doubtful file: two items are refused instead of taking the first,
    // and an event without its surrounding calendar is refused too.
    for (const auto& c : cases)
        EXPECT_FALSE(VdirCalendarStore::parse(c.bytes).has_value()) << c.name;
}

TEST(VdirCalendarParse, PlainTextKeepsLineBreaksAndDropsControls)
{
    // A CR LF pair becomes one line break, not two, a lone CR becomes one as well, and the tab
    // stays.
    EXPECT_EQ(calendarPlainText(QStringLiteral("a\r\nb\rc\nd\te")), QStringLiteral("a\nb\nc\nd\te"));
    // The length 9 is given because the text holds a NUL that would otherwise end it. Only the NUL
    // and the escape character go; the printable [31m after it stays, leaving seven characters.
    EXPECT_EQ(calendarPlainText(QString::fromUtf8("x\0y\x1b[31mz", 9)), QStringLiteral("xy[31mz"));
    const QString once = calendarPlainText(QStringLiteral("α\r\n\x7f β"));
    // Cleaning text a second time must change nothing, so a value that has already been through it
    // compares equal to itself.
    EXPECT_EQ(calendarPlainText(once), once);
}

} // namespace
} // namespace quorvane
