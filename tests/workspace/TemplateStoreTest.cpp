// The template store: its file, the start-up from a missing, unreadable or earlier product's
// file, the slot rules, the debounce of edits, the flush at quit and the factory reset.
#include "TemplateTestSupport.h"

#include "foundation/Localization.h"
#include "foundation/StoreSafety.h"
#include "support/HostileFiles.h"
#include "workspace/EmailTemplate.h"
#include "workspace/TemplateStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace quorvane::test {
namespace {

using namespace std::chrono_literals;

// Runs the template store over real files in a temporary folder, with a scheduler the test moves
// by hand. The helpers build the JSON and reduce template lists to names and slots that are easy
// to compare. In the main table a row plants its files, opens the store, acts on it, and then has
// the number of writes, the list, the warning, the saved error and the file checked. The later
// tests cover damaged paths, the exact record format, the row model, the warning flag and the
// defaults.
QByteArray object(const QUuid& id, const char* name, const char* body, std::optional<int> slot = std::nullopt,
                  bool withNotes = true)
{
    // Name and body go in unescaped, so callers must pass text already escaped for JSON. The id is
    // in lower case although the store writes upper case, which makes the files also test that
    // reading accepts both.
    QByteArray json = "{\"id\":\"" + id.toString(QUuid::WithoutBraces).toLower().toUtf8() + "\",\"name\":\"" + name +
        "\",\"body\":\"" + body + "\"";
    if (withNotes)
        json += ",\"notes\":\"\"";
    if (slot)
        json += ",\"shortcutSlot\":" + QByteArray::number(*slot);
    // The extra key is one the store doesn't write. Rows that expect no write show that it neither
    // makes the file unreadable nor causes a rewrite.
    return json + ",\"colour\":\"blue\"}";
}

QByteArray array(const QList<QByteArray>& objects)
{
    return "[" + objects.join(',') + "]";
}

QStringList names(const QList<EmailTemplate>& list)
{
    QStringList out;
    for (const EmailTemplate& entry : list)
        out << entry.name;
    return out;
}

// Gives 0 for a template without a slot, so a list reads like {2, 5, 0}.
QList<int> slotsOf(const QList<EmailTemplate>& list)
{
    QList<int> out;
    for (const EmailTemplate& entry : list)
        out << entry.shortcutSlot.value_or(0);
    return out;
}

// Looks the names up through tr(), as the expected list must match whatever language the
// translations are in.
QStringList defaultNames()
{
    return {tr("templates.default_decline_name"), tr("templates.default_call_name"), tr("templates.default_ack_name")};
}

// Lists the files set aside next to the store's own. The wildcard covers the part of the name that
// differs between copies.
QStringList unreadableCopies(const TemplateWorld& w)
{
    return QDir(w.dataFolder()).entryList({QStringLiteral("templates.unreadable-*.json")}, QDir::Files);
}

// The usual starting point: A holds slot 2, B holds slot 5, and C has a body of white space and no
// slot. The doubled backslash reaches the file as a JSON line break.
const QByteArray threeSlotted = array({object(idA, "A", "a body", 2), object(idB, "B", "b body", 5),
                                       object(idC, "C", "   \\n ")});

// Every row gets its own folder and store. Writes made at start-up count together with those made
// by the action.
TEST(TemplateStoreTest, EdgeCases)
{
    installTranslations();
    struct Case {
        const char* name;
        // Null means no file at all, which is a first start and brings the defaults. An empty
        // array is a valid file and stays empty.
        std::optional<QByteArray> file;
        std::optional<QByteArray> legacy;
        bool refuseMove = false;
        std::function<void(TemplateWorld&, TemplateStore&)> act;
        QStringList names;
        QList<int> slots;
        bool warning = false;
        // The exact number of successful writes, start-up included. Zero therefore also proves
        // that loading alone left the file untouched.
        int writes = 0;
        // The saved error, or empty for none.
        QString saveError;
        // The file's templates afterwards match the list (else it holds what it held).
        bool fileMatches = true;
        int unreadableCopies = 0;
    };
    // Rows hold the word "refused" in place of this translated message, and the comparison further
    // down swaps it in.
    const QString refused = tr("error.file_write_unknown");
    const auto none = [](TemplateWorld&, TemplateStore&) {};
    // One bad record makes the whole file unreadable: the defaults start, the warning shows and
    // the old file is set aside. Bad slots are milder and are repaired in place. Of slots 3, 3 and
    // 12, the first 3 stays, the second is cleared as taken and 12 is cleared as out of range.
    const Case cases[] = {
        {"first start", std::nullopt, std::nullopt, false, none, defaultNames(), {0, 0, 0}, false, 1},
        {"an empty array", QByteArray("[]"), std::nullopt, false, none, {}, {}, false, 0},
        {"a missing notes key", array({object(idA, "A", "a"), object(idB, "B", "b", std::nullopt, false)}),
         std::nullopt, false, none, defaultNames(), {0, 0, 0}, true, 1, {}, true, 1},
        {"a repeated id", array({object(idA, "A", "a"), object(idA, "B", "b")}), std::nullopt, false, none,
         defaultNames(), {0, 0, 0}, true, 1, {}, true, 1},
        {"not JSON", QByteArray("{oops"), std::nullopt, false, none, defaultNames(), {0, 0, 0}, true, 1, {}, true, 1},
        {"slots 3, 3 and 12 repaired", array({object(idA, "A", "a", 3), object(idB, "B", "b", 3), object(idC, "C", "c", 12)}),
         std::nullopt, false, none, {"A", "B", "C"}, {3, 0, 0}, false, 1},
        {"a clean file is not rewritten", threeSlotted, std::nullopt, false, none, {"A", "B", "C"}, {2, 5, 0}, false, 0},
        {"a slot moves to another template", threeSlotted, std::nullopt, false,
         [](TemplateWorld&, TemplateStore& s) { s.assignShortcut(2, idB); }, {"A", "B", "C"}, {0, 2, 0}, false, 1},
        {"slot 0 clears", threeSlotted, std::nullopt, false,
         [](TemplateWorld&, TemplateStore& s) { s.assignShortcut(0, idA); }, {"A", "B", "C"}, {0, 5, 0}, false, 1},
        {"slot 10 clears", threeSlotted, std::nullopt, false,
         [](TemplateWorld&, TemplateStore& s) { s.assignShortcut(10, idA); }, {"A", "B", "C"}, {0, 5, 0}, false, 1},
        {"a blank body refuses a slot", threeSlotted, std::nullopt, false,
         [](TemplateWorld&, TemplateStore& s) { s.assignShortcut(4, idC); }, {"A", "B", "C"}, {2, 5, 0}, false, 0},
        {"a blank body loses its slot, kept untrimmed", threeSlotted, std::nullopt, false,
         [](TemplateWorld& w, TemplateStore& s) {
             // The edit still names slot 2, but a template with a blank body can't hold one, so
             // the slot is dropped while the body keeps its exact white space.
             s.update(makeEmailTemplate(idA, QStringLiteral("A"), QStringLiteral(" \n\t "), 2));
             EXPECT_EQ(s.find(idA)->body, QStringLiteral(" \n\t "));
             w.scheduler.advance(350ms);
         },
         {"A", "B", "C"}, {0, 5, 0}, false, 1},
        {"an edit cannot give itself a slot", threeSlotted, std::nullopt, false,
         [](TemplateWorld& w, TemplateStore& s) {
             // Slot 2 belongs to A. The edit's slot is ignored, so B keeps its 5 and just the name
             // changes; slots move through assignShortcut().
             s.update(makeEmailTemplate(idB, QStringLiteral("B2"), QStringLiteral("b body"), 2));
             w.scheduler.advance(350ms);
         },
         {"A", "B2", "C"}, {2, 5, 0}, false, 1},
        {"ten edits 0.1 s apart write once, 0.35 s after the last", threeSlotted, std::nullopt, false,
         [](TemplateWorld& w, TemplateStore& s) {
             // Each edit restarts the wait of 350 ms, and the steps of 100 ms are too short for it
             // to run out.
             for (int i = 1; i <= 10; ++i) {
                 s.update(makeEmailTemplate(idA, QStringLiteral("A%1").arg(i), QStringLiteral("a body")));
                 w.scheduler.advance(100ms);
             }
             EXPECT_EQ(w.settledWrites(), 0);
             // The loop ended 100 ms after the last edit, so this makes 349 ms, and the final step
             // of 1 ms reaches 350.
             w.scheduler.advance(249ms);
             EXPECT_EQ(w.settledWrites(), 0) << "not before 0.35 s after the last edit";
             w.scheduler.advance(1ms);
         },
         {"A10", "B", "C"}, {2, 5, 0}, false, 1},
        {"a quit 0.2 s after an edit writes it", threeSlotted, std::nullopt, false,
         [](TemplateWorld& w, TemplateStore& s) {
             s.update(makeEmailTemplate(idA, QStringLiteral("Typed"), QStringLiteral("a body")));
             w.scheduler.advance(200ms);
             EXPECT_TRUE(s.hasPendingSave());
             s.flushPendingSave();
             // Reads the plain counter, without settling first, because the flush itself must have
             // finished the write.
             EXPECT_EQ(w.writes, 1) << "written before the flush returns";
             EXPECT_FALSE(s.hasPendingSave());
             // Runs past the moment the debounce would have fired. The row still expects one write
             // in total, so the flush must have cancelled the pending one.
             w.scheduler.advance(1s);
         },
         {"Typed", "B", "C"}, {2, 5, 0}, false, 1},
        {"an existing id is not added", threeSlotted, std::nullopt, false,
         [](TemplateWorld&, TemplateStore& s) { s.add(makeEmailTemplate(idA, QStringLiteral("Again"), QStringLiteral("x"))); },
         {"A", "B", "C"}, {2, 5, 0}, false, 0},
        {"removing an unknown id still writes", threeSlotted, std::nullopt, false,
         [](TemplateWorld&, TemplateStore& s) { s.remove(QUuid::createUuid()); }, {"A", "B", "C"}, {2, 5, 0}, false, 1},
        {"a contested slot stays with its holder", threeSlotted, std::nullopt, false,
         [](TemplateWorld&, TemplateStore& s) {
             // A new id whose wish for slot 2 collides with A. The template is added without a
             // slot, and A isn't disturbed.
             const QUuid restored = QUuid::createUuid();
             s.add(makeEmailTemplate(restored, QStringLiteral("D"), QStringLiteral("d body"), 2));
         },
         {"A", "B", "C", "D"}, {2, 5, 0, 0}, false, 1},
        {"after the factory-reset step", threeSlotted, std::nullopt, false,
         [](TemplateWorld& w, TemplateStore& s) {
             // Leaves an edit waiting, so the reset step has something to drop. Advancing the
             // clock afterwards must not write it.
             s.update(makeEmailTemplate(idA, QStringLiteral("Pending"), QStringLiteral("a body")));
             s.prepareForFactoryReset();
             w.scheduler.advance(1s);
             // From here on every kind of change is tried. The list stays empty and the file stays
             // as it was, since a late write would bring data back after the reset.
             s.add(makeEmailTemplate(QUuid::createUuid(), QStringLiteral("New"), QStringLiteral("x")));
             s.update(makeEmailTemplate(idA, QStringLiteral("Later"), QStringLiteral("a body")));
             s.remove(idA);
             s.assignShortcut(1, idA);
             s.flushPendingSave();
         },
         {}, {}, false, 0, {}, false},
        {"an unmovable unreadable file", QByteArray("[{\"id\":1}]"), std::nullopt, true,
         [](TemplateWorld&, TemplateStore& s) {
             // The unreadable file couldn't be moved aside, so writing would destroy it. Changes
             // then work in memory only; adding and removing the same template leaves the
             // defaults.
             s.add(makeEmailTemplate(idA, QStringLiteral("A"), QStringLiteral("a body")));
             s.remove(idA);
         },
         defaultNames(), {0, 0, 0}, true, 0, QStringLiteral("refused"), false, 0},
        {"a newer valid legacy copy is adopted", array({object(idA, "Current", "c")}),
         array({object(idB, "Legacy", "l", 4)}), false, none, {"Legacy"}, {4}, false, 0},
        {"a legacy copy with no current file", std::nullopt, array({object(idB, "Legacy", "l")}), false, none,
         {"Legacy"}, {0}, false, 0},
        {"a failed write is reported and the next one clears it", threeSlotted, std::nullopt, false,
         [](TemplateWorld& w, TemplateStore& s) {
             w.failWrites = true;
             s.assignShortcut(7, idA);
             // The write has to end before its error can be read.
             s.waitForWrites();
             EXPECT_EQ(s.saveError(), QStringLiteral("cannot write: No space left on device"));
             w.failWrites = false;
             // This write succeeds and clears the error. The failed one isn't counted, so the row
             // expects one write and slot 8.
             s.assignShortcut(8, idA);
         },
         {"A", "B", "C"}, {8, 5, 0}, false, 1},
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TemplateWorld w;
        // Has to be set before the store opens, because the move is tried during start-up.
        w.refuseMove = c.refuseMove;
        if (c.file)
            w.dir.write(QStringLiteral("Quorvane/templates.json"), *c.file);
        if (c.legacy) {
            w.dir.write(QStringLiteral("Brindlecove/templates.json"), *c.legacy);
            // Newer than the current file.
            QFile legacy(w.dir.file(QStringLiteral("Brindlecove/templates.json")));
            // ReadWrite keeps the content, where WriteOnly would empty the file. The file must be
            // open for its time to be set.
            legacy.open(QIODevice::ReadWrite);
            // A full minute ahead, so the order doesn't depend on how finely the file system
            // records times.
            legacy.setFileTime(QDateTime::currentDateTimeUtc().addSecs(60), QFileDevice::FileModificationTime);
        }
        TemplateStore& s = w.open();
        c.act(w, s);
        // Comes before the other checks, so that the error and the file are looked at after the
        // last write.
        EXPECT_EQ(w.settledWrites(), c.writes);
        EXPECT_EQ(names(s.templates()), c.names);
        EXPECT_EQ(slotsOf(s.templates()), c.slots);
        EXPECT_EQ(s.hasLoadRecoveryWarning(), c.warning);
        // Three cases: the marker stands for the translated refusal, an empty string for no error,
        // and anything else for itself.
        EXPECT_EQ(s.saveError(), c.saveError == QLatin1String("refused") ? std::optional<QString>(refused)
                                 : c.saveError.isEmpty()                  ? std::nullopt
                                                                          : std::optional<QString>(c.saveError));
        EXPECT_EQ(unreadableCopies(w).size(), c.unreadableCopies);
        if (c.unreadableCopies > 0) {
            EXPECT_EQ(w.dir.read(QStringLiteral("Quorvane/") + unreadableCopies(w).constFirst()), *c.file)
                << "the unreadable file is kept as it was";
        }
        // Decodes the file independently of the store, so a list that is right in memory but wrong
        // on disk is noticed.
        const std::optional<QList<EmailTemplate>> onDisk = decodeTemplates(w.fileBytes());
        if (c.fileMatches) {
            ASSERT_TRUE(onDisk.has_value());
            EXPECT_EQ(*onDisk, s.templates());
        } else if (c.file) {
            EXPECT_EQ(w.fileBytes(), *c.file) << "the file is left as it was";
        }
        // After adoption the legacy file is gone from its old place, while the rows count no
        // write. The current file must therefore have got its content by another way than a normal
        // save.
        if (c.legacy) {
            EXPECT_FALSE(QFile::exists(w.dir.file(QStringLiteral("Brindlecove/templates.json"))));
        }
    }
}

// Whatever sits at the templates' path instead of a file: the store opens at once with the
// defaults, saved again, the thing is kept aside unchanged and the user is told.
TEST(TemplateStoreTest, HostileThingAtThePathIsSetAsideAndTheDefaultsStart)
{
    installTranslations();
    for (const HostileCase& c : hostileCases()) {
        SCOPED_TRACE(c.name);
        TemplateWorld w;
        // The store hasn't run yet, so the folder for the planted thing has to be made here.
        QDir().mkpath(w.dataFolder());
        StoreNotices::take();
        const Planted planted = plantHostile(c.kind, w.filePath(), StoreCaps::smallStore);
        RefusingFileSystem fs;
        // Only this kind needs the file system to refuse the path; the others are hostile by what
        // lies on the disk.
        if (c.kind == HostileKind::refused)
            fs.refused = w.filePath();
        // Builds the store by hand instead of through open(), so that the refusing file system can
        // be put into its environment.
        TemplateStore::Environment env = w.environment();
        env.fileSystem = &fs;
        w.store = std::make_unique<TemplateStore>(env);
        w.store->waitForWrites();

        EXPECT_EQ(names(w.store->templates()), defaultNames());
        EXPECT_TRUE(w.store->hasLoadRecoveryWarning());
        EXPECT_EQ(w.settledWrites(), 1);
        expectSetAside(planted);
        // The path must hold a readable template file again, not just be free of the hostile
        // thing.
        ASSERT_TRUE(decodeTemplates(w.fileBytes()).has_value());
    }
}

// Compares the file byte for byte, so any change to key order, spacing or letter case of ids fails
// here.
TEST(TemplateStoreTest, WritesCompactUpperCaseRecordsAndReadsThemBack)
{
    TemplateWorld w;
    // An empty array keeps the defaults out, so the file holds just the two templates added below.
    w.dir.write(QStringLiteral("Quorvane/templates.json"), "[]");
    TemplateStore& s = w.open();
    s.add(makeEmailTemplate(idA, QStringLiteral("Thanks \"quoted\""), QStringLiteral("  Body\n kept  "), 3,
                            QStringLiteral("private")));
    s.add(makeEmailTemplate(idB, QStringLiteral("Plain"), QStringLiteral("b")));
    s.waitForWrites();
    // Quotes are escaped and the body's outer spaces kept. Empty notes are still written, because
    // a record without that key is unreadable, while a missing slot leaves its key out.
    EXPECT_EQ(w.fileBytes(),
              QByteArray(R"([{"id":"0A0A0A0A-0000-4000-8000-00000000000A","name":"Thanks \"quoted\"","body":"  Body\n kept  ",)"
                         R"("notes":"private","shortcutSlot":3},{"id":"0B0B0B0B-0000-4000-8000-00000000000B","name":"Plain",)"
                         R"("body":"b","notes":""}])"));
    EXPECT_EQ(decodeTemplates(w.fileBytes()), s.templates());
}

// A view bound to the rows must see an edit as a change to one row, because a model reset would
// make it rebuild its items and lose its state.
TEST(TemplateStoreTest, RowsFollowTheListAndEditsChangeRowsInPlace)
{
    TemplateWorld w;
    w.dir.write(QStringLiteral("Quorvane/templates.json"), threeSlotted);
    TemplateStore& s = w.open();
    QAbstractListModel& rows = *s.rows();
    ASSERT_EQ(rows.rowCount(), 3);
    EXPECT_EQ(rows.data(rows.index(0), TemplateListModel::ShortcutLabelRole).toString(), QStringLiteral("Ctrl+Alt+2"));
    EXPECT_EQ(rows.data(rows.index(2), TemplateListModel::ShortcutSlotRole).toInt(), 0);

    // The spies are attached after the load, so they record just what the update sends out.
    QSignalSpy resets(&rows, &QAbstractItemModel::modelReset);
    QSignalSpy changes(&rows, &QAbstractItemModel::dataChanged);
    s.update(makeEmailTemplate(idB, QStringLiteral("Renamed"), QStringLiteral("b body")));
    EXPECT_EQ(resets.size(), 0);
    ASSERT_EQ(changes.size(), 1);
    // The first argument of dataChanged is the top left index, and B sits in row 1.
    EXPECT_EQ(changes.first().at(0).value<QModelIndex>().row(), 1);
    EXPECT_EQ(rows.data(rows.index(1), TemplateListModel::NameRole).toString(), QStringLiteral("Renamed"));

    s.remove(idA);
    EXPECT_EQ(rows.rowCount(), 2);
    // B has moved up to row 0. Its id comes out in upper case without braces, as in the file.
    EXPECT_EQ(rows.data(rows.index(0), TemplateListModel::TemplateIdRole).toString(),
              idB.toString(QUuid::WithoutBraces).toUpper());
}

// The setter works in one direction: false clears the warning, while true changes nothing, whether
// it is still up or already cleared.
TEST(TemplateStoreTest, TheLoadRecoveryWarningCanOnlyBePutAway)
{
    TemplateWorld w;
    w.dir.write(QStringLiteral("Quorvane/templates.json"), "not json");
    TemplateStore& s = w.open();
    ASSERT_TRUE(s.hasLoadRecoveryWarning());
    s.setHasLoadRecoveryWarning(true);
    EXPECT_TRUE(s.hasLoadRecoveryWarning());
    s.setHasLoadRecoveryWarning(false);
    EXPECT_FALSE(s.hasLoadRecoveryWarning());
    s.setHasLoadRecoveryWarning(true);
    EXPECT_FALSE(s.hasLoadRecoveryWarning()) << "only the start-up raises it";
}

TEST(TemplateStoreTest, DefaultsAreStoredAsTextAndOnlyOnce)
{
    TemplateWorld w;
    // Takes a copy of the list, since the store it comes from is destroyed before the comparison.
    const QList<EmailTemplate> first = w.open().templates();
    ASSERT_EQ(first.size(), 3);
    // The stored body is the translated text itself rather than its key, so it can be edited like
    // any other template.
    EXPECT_EQ(first.at(0).body, tr("templates.default_decline_body"));
    EXPECT_EQ(first.at(2).notes, tr("templates.default_ack_notes"));
    // Ends the first store while its file stays, so the next open() is a second start in the same
    // folder.
    w.store.reset();
    EXPECT_EQ(w.open().templates(), first) << "the next start reads the same templates";
}

} // namespace
} // namespace quorvane::test
