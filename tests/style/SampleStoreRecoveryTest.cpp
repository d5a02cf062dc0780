/*
 * Drives a sample store through opening, content replacement and the privacy wipe, and compares
 * the outcome with what must remain on disk. A case first lays out folders by hand in a temporary
 * directory, then opens the store, because recovery runs while the store is constructed. After
 * that it compares the blocked flags, the names beside the store folder and the readable records,
 * with UUIDs masked and names sorted so that random names compare equal. The opening and fault
 * cases are tables run by parameterised tests; the fault table also gives patterns that make
 * chosen file system calls fail. The remaining tests cover refusals, validation order and the
 * sequence of wipe steps.
 */
#include "style/SampleStore.h"

#include "SampleStoreFixtures.h"
#include "TempDir.h"
#include "foundation/AtomicFile.h"
#include "foundation/StoreNotices.h"
#include "foundation/StoreSafety.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <functional>
#include <memory>
#include <variant>

#include <sys/stat.h>

using namespace Qt::StringLiterals;
using namespace quorvane;
using namespace quorvane::test;
using Code = SampleStoreError::Code;

namespace {

// The access left after an operation: open allows reading and writing, readOnly blocks writes,
// closed blocks both.
enum class Flags { open, readOnly, closed };

// Gives the failure messages a word, since a scoped enum has no stream output of its own.
const char* flagName(Flags f)
{
    return f == Flags::open ? "open" : f == Flags::readOnly ? "read-only" : "closed";
}

// Folds the store's two independent block switches into one value, so a table row can state its
// expectation in one column. Writes blocked with reads allowed gives readOnly; both blocked gives
// closed.
Flags flagsOf(const SampleStore& store)
{
    if (store.readsBlocked())
        return store.writesBlocked() ? Flags::closed : Flags::readOnly; // read-blocked alone is a fault
    return store.writesBlocked() ? Flags::readOnly : Flags::open;
}

// These four names are spelled the way maskedNames() returns them, with the literal text UUID
// where the disk has a real one. They are defined above the case tables because those tables copy
// them during static initialisation, which runs in order of definition within a file.
const QString staging = u".samples.replacement-staging-UUID"_s;
const QString backup = u".samples.replacement-backup-UUID"_s;
const QString corruptRoot = u".samples.corrupt-root-UUID"_s;
const QString marker = u".samples.privacy-wipe-pending"_s;

// The folder "Quorvane" holding the store "samples" and whatever lies beside it.
struct Folders {
    // Member order matters here: parent is built from temp and root from parent. The store comes
    // last, so it is destroyed before the file system it was given and before the temporary
    // directory.
    TempDir temp;
    QString parent = temp.file(u"Quorvane"_s);
    QString root = parent + u"/samples"_s;
    FaultyFileSystem fs;
    std::unique_ptr<SampleStore> store;

    QString beside(const QString& name) const { return parent + u'/' + name; }
    // Builds a leftover's name with a fixed UUID. The last group is eleven zeros plus n, so n must
    // be a single digit: 1 gives the twelve digits the mask looks for, while 10 would leave a
    // stray digit after "UUID".
    QString sibling(const QString& kind, int n = 1) const
    {
        return beside(u".samples."_s + kind + u"-00000000-0000-0000-0000-00000000000"_s + QString::number(n));
    }
    // Constructing the store performs the recovery, so the folders must be arranged before this
    // call and rules for failing calls added before it if they are to affect opening.
    void open() { store = std::make_unique<SampleStore>(root, fs); }
    QStringList records() const
    {
        // Lists the readable message ids, such as "a", instead of the hashes the store uses as
        // ids, which keeps the table rows legible. The order is the store's own and is compared as
        // it stands.
        QStringList ids;
        for (const StoredSample& s : store->allSamples())
            ids << s.sourceMessageID.value_or(QString());
        return ids;
    }
    QStringList besideRoot() const { return maskedNames(parent); }
    QStringList inRoot() const { return maskedNames(root); }
};

// Sorts the expected names as maskedNames() sorts the actual ones, so rows may list them in any
// order. Duplicates are kept on purpose: two backups both mask to the same text and must appear
// twice.
QStringList names(std::initializer_list<QString> list)
{
    QStringList sorted(list);
    sorted.sort();
    return sorted;
}

// A store folder that never had an index written, as opposed to one whose index is damaged.
void rootWithoutIndex(Folders& f)
{
    QDir().mkpath(f.root + u"/bodies"_s);
}

// The index is cut off in the middle of a JSON object. Its length of 7 bytes is what a later check
// uses to recognise it after the folder has been moved.
void unreadableRoot(Folders& f)
{
    QDir().mkpath(f.root + u"/bodies"_s);
    writeBytes(f.root + u"/index.json"_s, "[{\"id\":");
}

// --- Opening: one folder state each ---

struct OpeningCase {
    // One row: arrange prepares the disk, the middle fields are the expected result, and alsoCheck
    // is optional. An empty alsoCheck is skipped, since calling an empty std::function throws.
    const char* name;
    std::function<void(Folders&)> arrange;
    Flags flags;
    QStringList beside;
    QStringList records;
    std::function<void(Folders&)> alsoCheck = {};
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case name instead of
// the raw bytes of the struct.
void PrintTo(const OpeningCase& c, std::ostream* os)
{
    *os << c.name;
}

const OpeningCase openingCases[] = {
    {"PendingWipeMarkerOpensClosedWithoutTouchingAnything",
     [](Folders& f) {
         // This staging folder is a valid store, yet it must still be there afterwards: with a
         // wipe pending, opening may neither use nor remove anything.
         writeStoreFolder(f.sibling(u"replacement-staging"_s), {{u"c"_s, u"1"_s, u"c"_s}});
         writeBytes(f.beside(marker), SampleStore::privacyWipeMarkerContent.toByteArray());
     },
     Flags::closed, names({staging, marker}), {},
     [](Folders& f) { EXPECT_TRUE(f.store->hasPendingPrivacyWipe()); }},
    {"ValidRootBesideStagingRemovesTheStaging",
     [](Folders& f) {
         writeStoreFolder(f.root, {{u"a"_s, u"1"_s, u"a"_s}, {u"b"_s, u"2"_s, u"b"_s}});
         writeStoreFolder(f.sibling(u"replacement-staging"_s), {{u"c"_s, u"1"_s, u"c"_s}});
     },
     Flags::open, names({u"samples"_s}), {u"a"_s, u"b"_s}},
    // A first re-index interrupted before its first commit: the staging goes, the empty store
    // opens writable (it must not stay read-only until a privacy wipe).
    {"UnpersistedRootBesideStagingOnlyOpensWritable",
     [](Folders& f) {
         // The second staging store is valid but holds no samples, so both a filled and an empty
         // staging have to be removed.
         rootWithoutIndex(f);
         writeStoreFolder(f.sibling(u"replacement-staging"_s), {{u"c"_s, u"1"_s, u"c"_s}});
         writeStoreFolder(f.sibling(u"replacement-staging"_s, 2), {});
     },
     Flags::open, names({u"samples"_s}), {}},
    {"UnpersistedRootBesideStagingAndABackupStaysReadOnly",
     [](Folders& f) {
         // Differs from the previous case by the backup folder alone. Even an unusable backup
         // hints that samples once existed, so nothing is cleaned up and writing stays blocked.
         rootWithoutIndex(f);
         writeStoreFolder(f.sibling(u"replacement-staging"_s), {{u"c"_s, u"1"_s, u"c"_s}});
         QDir().mkpath(f.sibling(u"replacement-backup"_s)); // not a valid store
     },
     Flags::readOnly, names({staging, backup, u"samples"_s}), {}},
    {"MissingRootWithOneValidBackupRestoresIt",
     [](Folders& f) {
         // Just one of the two backups is a valid store, so the choice is unambiguous: it becomes
         // "samples", and the other backup and the staging are removed.
         writeStoreFolder(f.sibling(u"replacement-backup"_s), {{u"b"_s, u"1"_s, u"b"_s}});
         QDir().mkpath(f.sibling(u"replacement-backup"_s, 2)); // invalid, removed as a leftover
         writeStoreFolder(f.sibling(u"replacement-staging"_s), {{u"c"_s, u"1"_s, u"c"_s}});
     },
     Flags::open, names({u"samples"_s}), {u"b"_s}},
    {"InvalidRootWithOneValidBackupIsSetAside",
     [](Folders& f) {
         unreadableRoot(f);
         writeStoreFolder(f.sibling(u"replacement-backup"_s), {{u"b"_s, u"1"_s, u"b"_s}});
     },
     Flags::open, names({corruptRoot, u"samples"_s}), {u"b"_s},
     [](Folders& f) {
         // Dropping the last four characters of the masked name removes "UUID" and leaves a prefix
         // for the wildcard. The Hidden filter is needed because the name begins with a dot.
         const QString aside = QDir(f.parent).entryList({corruptRoot.chopped(4) + u'*'}, QDir::Hidden | QDir::Dirs).value(0);
         // Seven bytes is the size of the truncated index from unreadableRoot(), so the damaged
         // folder was moved aside with its content and not rebuilt.
         EXPECT_EQ(QFile(f.beside(aside) + u"/index.json"_s).size(), 7);
     }},
    {"TwoValidBackupsBesideARootMoveNothing",
     [](Folders& f) {
         // With two valid backups there is no telling which one is right, so neither is restored.
         // The root stays in place, and just its unreadable index is renamed inside it.
         unreadableRoot(f);
         writeStoreFolder(f.sibling(u"replacement-backup"_s), {{u"b"_s, u"1"_s, u"b"_s}});
         writeStoreFolder(f.sibling(u"replacement-backup"_s, 2), {{u"c"_s, u"1"_s, u"c"_s}});
     },
     Flags::readOnly, names({backup, backup, u"samples"_s}), {},
     [](Folders& f) { EXPECT_EQ(f.inRoot(), names({u"bodies"_s, u"index.corrupt-UUID.json"_s})); }},
    {"TwoValidBackupsWithoutARootAreClosed",
     [](Folders& f) {
         // The same ambiguity without a root. The "samples" entry in the expected names was not
         // arranged here; it appears during opening, and the store still refuses both reads and
         // writes.
         writeStoreFolder(f.sibling(u"replacement-backup"_s), {{u"b"_s, u"1"_s, u"b"_s}});
         writeStoreFolder(f.sibling(u"replacement-backup"_s, 2), {{u"c"_s, u"1"_s, u"c"_s}});
     },
     Flags::closed, names({backup, backup, u"samples"_s}), {}},
    {"DuplicateIdsSetTheIndexAside",
     [](Folders& f) {
         const auto records = writeStoreFolder(f.root, {{u"a"_s, u"1"_s, u"a"_s}});
         // The same record is written twice, so the JSON is well formed and its body exists; the
         // repeated id is the one thing wrong with it.
         writeBytes(f.root + u"/index.json"_s, encodeSampleIndex({records[0], records[0]}));
     },
     Flags::open, names({u"samples"_s}), {},
     [](Folders& f) {
         EXPECT_EQ(f.inRoot(), names({u"bodies"_s, u"index.corrupt-UUID.json"_s}));
         EXPECT_EQ(QDir(f.root + u"/bodies"_s).entryList(QDir::Files).size(), 1); // bodies stay
     }},
    {"BodyPathWithAFolderPartSetsTheIndexAside",
     [](Folders& f) {
         auto records = writeStoreFolder(f.root, {{u"a"_s, u"1"_s, u"a"_s}});
         // A decodable body is placed at the nested path as well, so the index is rejected for the
         // folder part in the path and not for a missing file.
         writeBytes(f.root + u"/bodies/sub/"_s + records[0].bodyPath, SampleStore::compress(u"a"_s));
         records[0].bodyPath = u"sub/"_s + records[0].bodyPath;
         writeBytes(f.root + u"/index.json"_s, encodeSampleIndex(records));
     },
     Flags::open, names({u"samples"_s}), {},
     [](Folders& f) { EXPECT_EQ(f.inRoot(), names({u"bodies"_s, u"index.corrupt-UUID.json"_s})); }},
    {"MissingBodyFileSetsTheIndexAside",
     [](Folders& f) {
         const auto records = writeStoreFolder(f.root, {{u"a"_s, u"1"_s, u"a"_s}, {u"b"_s, u"2"_s, u"b"_s}});
         // One missing body discards the whole index: record "a" is intact, yet the expected
         // record list is empty.
         QFile::remove(f.root + u"/bodies/"_s + records[1].bodyPath);
     },
     Flags::open, names({u"samples"_s}), {},
     [](Folders& f) { EXPECT_EQ(f.inRoot(), names({u"bodies"_s, u"index.corrupt-UUID.json"_s})); }},
    {"LinkedBodyFileSetsTheIndexAside",
     [](Folders& f) {
         const auto records = writeStoreFolder(f.root, {{u"a"_s, u"1"_s, u"a"_s}});
         const QString body = f.root + u"/bodies/"_s + records[0].bodyPath;
         // The real body is moved outside the store and linked back under its old name. Its
         // content is still valid, so being a link is what disqualifies it.
         QFile::rename(body, f.temp.file(u"outside.lzfse"_s));
         QFile::link(f.temp.file(u"outside.lzfse"_s), body);
     },
     Flags::open, names({u"samples"_s}), {}},
    // A pipe under a body's name is not a body, and reading it must not wait for a writer.
    {"PipeUnderABodyNameSetsTheIndexAside",
     [](Folders& f) {
         const auto records = writeStoreFolder(f.root, {{u"a"_s, u"1"_s, u"a"_s}});
         const QString body = f.root + u"/bodies/"_s + records[0].bodyPath;
         QFile::remove(body);
         ASSERT_EQ(::mkfifo(QFile::encodeName(body).constData(), 0600), 0);
     },
     Flags::open, names({u"samples"_s}), {},
     [](Folders& f) {
         // The index is gone by now, so the record is rebuilt from the same seed, which yields the
         // same body path and therefore points at the pipe. Opening a pipe for reading normally
         // blocks until a writer appears; this call has to return without a value instead.
         EXPECT_FALSE(f.store->body(seededRecord({u"a"_s, u"1"_s, {}})).has_value());
     }},
    // What cannot be the index is set aside unread, kept as it was, and the user is told.
    {"PipeAsTheIndexIsSetAsideUnread",
     [](Folders& f) {
         writeStoreFolder(f.root, {{u"a"_s, u"1"_s, u"a"_s}});
         QFile::remove(f.root + u"/index.json"_s);
         ASSERT_EQ(::mkfifo(QFile::encodeName(f.root + u"/index.json"_s).constData(), 0600), 0);
         // Empties the list of notices first, so that the comparison after opening sees just what
         // this opening reported.
         StoreNotices::take();
     },
     Flags::open, names({u"samples"_s}), {},
     [](Folders& f) {
         EXPECT_EQ(f.inRoot(), names({u"bodies"_s, u"index.corrupt-UUID.json"_s}));
         // Qt lists pipes only when the System filter is set; without it the name would come back
         // empty.
         const QString aside = QDir(f.root).entryList({u"index.corrupt-*"_s}, QDir::AllEntries | QDir::System).value(0);
         EXPECT_TRUE(QFileInfo(f.root + u'/' + aside).exists());
         EXPECT_EQ(StoreNotices::take(),
                   (QList<StoreNotice>{{f.root + u"/index.json"_s, f.root + u'/' + aside}}));
     }},
    {"IndexOverItsCapIsSetAsideUnread",
     [](Folders& f) {
         writeStoreFolder(f.root, {{u"a"_s, u"1"_s, u"a"_s}});
         // Sparse: the size is there without the bytes being written.
         ASSERT_TRUE(QFile::resize(f.root + u"/index.json"_s, StoreCaps::styleStore + 1));
         StoreNotices::take();
     },
     Flags::open, names({u"samples"_s}), {},
     [](Folders& f) {
         EXPECT_EQ(f.inRoot(), names({u"bodies"_s, u"index.corrupt-UUID.json"_s}));
         const QString aside = QDir(f.root).entryList({u"index.corrupt-*"_s}, QDir::Files).value(0);
         // The unchanged size shows that the oversized file was renamed whole and not truncated or
         // rewritten.
         EXPECT_EQ(QFileInfo(f.root + u'/' + aside).size(), StoreCaps::styleStore + 1);
         EXPECT_EQ(StoreNotices::take(),
                   (QList<StoreNotice>{{f.root + u"/index.json"_s, f.root + u'/' + aside}}));
     }},
    // Removal by name never follows a link: the link goes, its target stays.
    {"LinkNamedLikeAStagingIsRemovedAsALink",
     [](Folders& f) {
         writeStoreFolder(f.root, {{u"a"_s, u"1"_s, u"a"_s}});
         writeBytes(f.temp.file(u"elsewhere/keep.txt"_s), "keep");
         // The link points to a folder with a file in it. A recursive removal that went through
         // the link would delete keep.txt, which the check afterwards would notice.
         QFile::link(f.temp.file(u"elsewhere"_s), f.sibling(u"replacement-staging"_s));
         // An existence test that follows links reports a dangling link as absent, so this one
         // disappears only if removal works on the name itself.
         QFile::link(f.temp.file(u"gone"_s), f.sibling(u"replacement-staging"_s, 2)); // dangling
     },
     Flags::open, names({u"samples"_s}), {u"a"_s},
     [](Folders& f) { EXPECT_EQ(f.temp.read(u"elsewhere/keep.txt"_s), "keep"); }},
    {"LeftoversOfOtherStoresAreIgnored",
     [](Folders& f) {
         writeStoreFolder(f.root, {{u"a"_s, u"1"_s, u"a"_s}});
         // This name shares the beginning ".samples" but continues with "-old" where a leftover of
         // this store has a dot. Matching on the shorter prefix would delete another store's
         // folder.
         QDir().mkpath(f.beside(u".samples-old.replacement-staging-1"_s));
         QDir().mkpath(f.beside(u".other.replacement-backup-1"_s));
     },
     Flags::open, names({u".other.replacement-backup-1"_s, u".samples-old.replacement-staging-1"_s, u"samples"_s}),
     {u"a"_s}},
};

class SampleStoreOpening : public ::testing::TestWithParam<OpeningCase> {};

// Compares flags, then folder names, then records. The extra check runs last because it may call
// the store itself.
TEST_P(SampleStoreOpening, EndsInItsStateAndFolders)
{
    const OpeningCase& c = GetParam();
    Folders f;
    c.arrange(f);
    f.open();
    EXPECT_EQ(flagsOf(*f.store), c.flags) << flagName(flagsOf(*f.store));
    EXPECT_EQ(f.besideRoot(), c.beside);
    EXPECT_EQ(f.records(), c.records);
    if (c.alsoCheck)
        c.alsoCheck(f);
}

// GoogleTest builds the test names from the case names, so these must be unique and consist of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Folders, SampleStoreOpening, ::testing::ValuesIn(openingCases),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Replacement and wipe on a healthy disk ---

template <typename Call>
std::optional<Code> storeErrorOf(Call&& call)
{
    // Turns a thrown store error into its code and a normal return into nullopt, so a test can
    // compare either with an expected code. Exceptions of other types pass through and fail the
    // test.
    try {
        call();
    } catch (const SampleStoreError& e) {
        return e.code();
    }
    return std::nullopt;
}

TEST(SampleStoreReplacement, RefusesForeignOrBrokenStagingBeforeAnythingMoves)
{
    Folders f;
    writeStoreFolder(f.root, {{u"a"_s, u"1"_s, u"a"_s}});
    f.open();
    // The folder name has the right form for a staging store, but its parent is a different
    // folder, so it does not belong to this store.
    SampleStore elsewhere(f.temp.file(u"other/.samples.replacement-staging-X"_s));
    EXPECT_EQ(storeErrorOf([&] { f.store->replaceContents(elsewhere); }), Code::invalidReplacement);
    // The trailing slash spells the live store's own folder differently; the paths must be
    // recognised as the same place, or the store would be replaced by itself.
    SampleStore same(f.root + u"/"_s);
    EXPECT_EQ(storeErrorOf([&] { f.store->replaceContents(same); }), Code::invalidReplacement);

    auto stagingStore = f.store->makeReplacementStore();
    stagingStore->save(u"n"_s, u"r"_s, u"t"_s, u"new"_s, u"1"_s);
    // Deleting the body after saving leaves an index that refers to a missing file. Validation has
    // to find this before the first move, which is why the root and the staging are both still in
    // place below.
    QFile::remove(stagingStore->bodiesDirectory() + u'/' + stagingStore->allSamples().front().bodyPath);
    EXPECT_THROW(f.store->replaceContents(*stagingStore), FileError);
    EXPECT_EQ(f.besideRoot(), names({staging, u"samples"_s}));
    EXPECT_EQ(f.records(), QStringList{u"a"_s});
    EXPECT_EQ(flagsOf(*f.store), Flags::open);
}

// Bodies are checked on several threads; the verdict is still the first failing record's.
TEST(SampleStoreValidation, ReportsTheFirstFailingRecordInIndexOrder)
{
    Folders f;
    QList<SampleSeed> seeds;
    for (int i = 0; i < 200; ++i)
        seeds.push_back({u"m%1"_s.arg(i), u"1"_s, u"body %1"_s.arg(i)});
    auto records = writeStoreFolder(f.root, seeds);
    EXPECT_EQ(SampleStore::validatedSamples(f.root, false), records);

    // The damage is added from the back of the index to the front. Record 150 has a bad path and
    // record 40 an undecodable body, so the verdict must be record 40's decompression error. Once
    // record 7's file is missing too, the verdict must change to a FileError, whichever thread
    // finishes first.
    records[150].bodyPath = u"../"_s + records[150].bodyPath; // invalid, but later
    writeBytes(f.root + u"/index.json"_s, encodeSampleIndex(records));
    writeBytes(f.root + u"/bodies/"_s + records[40].bodyPath, "not a stream"); // undecodable, earlier
    EXPECT_EQ(storeErrorOf([&] { SampleStore::validatedSamples(f.root, false); }), Code::decompressionFailed);
    QFile::remove(f.root + u"/bodies/"_s + records[7].bodyPath); // missing, earliest
    EXPECT_THROW(SampleStore::validatedSamples(f.root, false), FileError);
}

// The marker is the precondition for both later steps. Without it they must throw before deleting
// anything, so calling them out of order costs no samples.
TEST(SampleStoreWipe, StepsWithoutAMarkerDeleteNothing)
{
    Folders f;
    writeStoreFolder(f.root, {{u"a"_s, u"1"_s, u"a"_s}});
    f.open();
    EXPECT_EQ(storeErrorOf([&] { f.store->clearContentsKeepingPrivacyBarrier(); }), Code::privacyWipeIncomplete);
    EXPECT_EQ(storeErrorOf([&] { f.store->completePrivacyWipe(); }), Code::privacyWipeIncomplete);
    EXPECT_EQ(f.records(), QStringList{u"a"_s});
    EXPECT_EQ(flagsOf(*f.store), Flags::open);
}

TEST(SampleStoreWipe, BeginTwiceKeepsTheFirstMarkerAndCompleteWaitsForAnEmptyStore)
{
    Folders f;
    writeStoreFolder(f.root, {{u"a"_s, u"1"_s, u"a"_s}});
    f.open();
    f.store->beginPrivacyWipe();
    EXPECT_EQ(f.temp.read(u"Quorvane/"_s + marker), "Quorvane privacy wipe pending v1\n");
    EXPECT_EQ(SampleStore::privacyWipeMarkerContent.size(), 33);
    // Replaces the marker's content with different text, so a second begin that rewrote the file
    // would show up in the next comparison.
    writeBytes(f.beside(marker), "first");
    f.store->beginPrivacyWipe();
    EXPECT_EQ(f.temp.read(u"Quorvane/"_s + marker), "first");
    EXPECT_EQ(flagsOf(*f.store), Flags::closed);
    // The folder still holds a sample: the wipe cannot be declared complete.
    EXPECT_EQ(storeErrorOf([&] { f.store->completePrivacyWipe(); }), Code::privacyWipeIncomplete);
    EXPECT_TRUE(f.store->hasPendingPrivacyWipe());
}

TEST(SampleStoreWipe, RemovesLeftoversByNameWithoutFollowingLinks)
{
    Folders f;
    writeStoreFolder(f.root, {{u"a"_s, u"1"_s, u"a"_s}});
    f.open();
    // The leftovers are created after opening, since recovery would otherwise have dealt with them
    // before the wipe could.
    writeStoreFolder(f.sibling(u"replacement-backup"_s), {{u"b"_s, u"1"_s, u"b"_s}});
    writeBytes(f.temp.file(u"elsewhere/keep.txt"_s), "keep");
    QFile::link(f.temp.file(u"elsewhere"_s), f.sibling(u"replacement-staging"_s));
    QFile::link(f.temp.file(u"gone"_s), f.sibling(u"corrupt-root"_s)); // dangling
    f.store->beginPrivacyWipe();
    f.store->clearContentsKeepingPrivacyBarrier();
    // Clearing removes the siblings but leaves the marker, so an interruption at this point still
    // opens closed. Completing the wipe then lifts the block.
    EXPECT_EQ(f.besideRoot(), names({marker, u"samples"_s}));
    EXPECT_EQ(f.temp.read(u"elsewhere/keep.txt"_s), "keep");
    f.store->completePrivacyWipe();
    EXPECT_EQ(flagsOf(*f.store), Flags::open);
}

// --- Fault injection: each step's failure ends in its state and folders ---

enum class Step { open, replace, beginWipe, clearWipe, completeWipe };

// One row of the fault table: the disk before opening, the step under test, the calls that fail
// during it, and the expected error, flags, folders and records.
struct FaultCase {
    const char* name;
    std::function<void(Folders&)> arrange;
    Step step;
    QStringList faults; // call patterns of FaultyFileSystem; "pattern#n" lets n matching calls pass first
    // The empty alternative means that nothing is thrown. Store errors are compared by code, other
    // file errors by type alone.
    std::variant<std::monostate, Code, FileError*> error; // FileError* stands for "a FileError"
    Flags flags;
    QStringList beside;
    QStringList records;
    std::function<void(Folders&)> alsoCheck = {};
};

void PrintTo(const FaultCase& c, std::ostream* os)
{
    *os << c.name;
}

// A null pointer used purely as a tag to select the variant's third alternative; it is never
// dereferenced.
FileError* const fileError = nullptr;

void validRootWithStaging(Folders& f)
{
    writeStoreFolder(f.root, {{u"a"_s, u"1"_s, u"a"_s}});
    writeStoreFolder(f.sibling(u"replacement-staging"_s), {{u"c"_s, u"1"_s, u"c"_s}});
}

void invalidRootWithBackupAndStaging(Folders& f)
{
    unreadableRoot(f);
    writeStoreFolder(f.sibling(u"replacement-backup"_s), {{u"b"_s, u"1"_s, u"b"_s}});
    writeStoreFolder(f.sibling(u"replacement-staging"_s), {{u"c"_s, u"1"_s, u"c"_s}});
}

// The old quarantined index gives a replacement something to carry over: it has to turn up in the
// new root, and copying it is a step that can fail.
void storeWithQuarantinedIndex(Folders& f)
{
    writeStoreFolder(f.root, {{u"a"_s, u"1"_s, u"a"_s}});
    writeBytes(f.root + u"/index.corrupt-00000000-0000-0000-0000-000000000000.json"_s, "old");
}

// Opening leaves a set-aside root alone, so it is still there for the wipe to remove.
void storeWithLeftovers(Folders& f)
{
    writeStoreFolder(f.root, {{u"a"_s, u"1"_s, u"a"_s}});
    QDir().mkpath(f.sibling(u"corrupt-root"_s));
}

// These are regular expressions matched against the whole call description, hence the escaped dots
// and the literal UUID.
QString stagingMove() { return u"move \\.samples\\.replacement-staging-UUID samples"_s; }
QString backupMove() { return u"move \\.samples\\.replacement-backup-UUID samples"_s; }

// Opening rows expect no exception, because a failed opening shows in the flags. A pattern can hit
// several calls: in RecoveryRollbackFailsToo, "move \S+ samples" matches both restoring the backup
// and moving the set-aside root back, but not "move samples .samples.corrupt-root-UUID", which has
// "samples" first. The root is therefore set aside and cannot return, and the store ends closed.
// Where a rollback succeeds, the earlier contents stay in place and a replacement leaves the store
// open.
const FaultCase faultCases[] = {
    // Opening and recovery.
    {"OpenListingFails", validRootWithStaging, Step::open, {u"list Quorvane"_s}, {}, Flags::closed,
     names({staging, u"samples"_s}), {}},
    {"OpenBodiesFolderNotCreatable", [](Folders&) {}, Step::open, {u"mkdir bodies"_s}, {}, Flags::closed, {}, {}},
    {"OpenQuarantineMoveFails", unreadableRoot, Step::open, {u"move index\\.json index\\.corrupt-UUID\\.json"_s}, {},
     Flags::readOnly, names({u"samples"_s}), {},
     [](Folders& f) { EXPECT_EQ(f.inRoot(), names({u"bodies"_s, u"index.json"_s})); }},
    {"OpenQuarantineMoveWorks", unreadableRoot, Step::open, {}, {}, Flags::open, names({u"samples"_s}), {},
     [](Folders& f) { EXPECT_EQ(f.inRoot(), names({u"bodies"_s, u"index.corrupt-UUID.json"_s})); }},
    {"RecoveryLeftoverRemovalFails", validRootWithStaging, Step::open,
     {u"remove \\.samples\\.replacement-staging-UUID"_s}, {}, Flags::readOnly, names({staging, u"samples"_s}),
     {u"a"_s}},
    {"RecoverySettingTheRootAsideFails", invalidRootWithBackupAndStaging, Step::open,
     {u"move samples \\.samples\\.corrupt-root-UUID"_s}, {}, Flags::readOnly,
     names({backup, staging, u"samples"_s}), {}},
    {"RecoveryRestoringTheBackupFailsAndIsRolledBack", invalidRootWithBackupAndStaging, Step::open, {backupMove()},
     {}, Flags::readOnly, names({backup, staging, u"samples"_s}), {}},
    {"RecoveryRollbackFailsToo", invalidRootWithBackupAndStaging, Step::open, {u"move \\S+ samples"_s}, {},
     Flags::closed, names({backup, corruptRoot, staging, u"samples"_s}), {}},
    {"RecoveryRestoresButCannotRemoveTheStaging", invalidRootWithBackupAndStaging, Step::open,
     {u"remove \\.samples\\.replacement-staging-UUID"_s}, {}, Flags::readOnly,
     names({corruptRoot, staging, u"samples"_s}), {u"b"_s}},
    {"RecoveryWithoutRootCannotRestore",
     [](Folders& f) { writeStoreFolder(f.sibling(u"replacement-backup"_s), {{u"b"_s, u"1"_s, u"b"_s}}); },
     Step::open, {backupMove()}, {}, Flags::closed, names({backup, u"samples"_s}), {}},

    // Replacing the contents (the live store holds "a", the staging store "n").
    {"ReplaceWithoutFault", storeWithQuarantinedIndex, Step::replace, {}, {}, Flags::open, names({u"samples"_s}),
     {u"n"_s},
     [](Folders& f) {
         EXPECT_EQ(f.inRoot(), names({u"bodies"_s, u"index.corrupt-UUID.json"_s, u"index.json"_s}));
         // A second store on the same folder reads what is really on disk, independent of what the
         // first one holds in memory.
         SampleStore reopened(f.root);
         EXPECT_EQ(idsOf(reopened.allSamples()), QStringList{SampleStore::hash(u"n"_s)});
     }},
    {"ReplaceListingFails", storeWithQuarantinedIndex, Step::replace, {u"list samples"_s}, fileError, Flags::open,
     names({staging, u"samples"_s}), {u"a"_s}},
    {"ReplaceCopyFails", storeWithQuarantinedIndex, Step::replace, {u"copy index\\.corrupt-\\S+ \\S+"_s}, fileError,
     Flags::open, names({staging, u"samples"_s}), {u"a"_s}},
    {"ReplaceBackupMoveFails", storeWithQuarantinedIndex, Step::replace,
     {u"move samples \\.samples\\.replacement-backup-UUID"_s}, fileError, Flags::open,
     names({staging, u"samples"_s}), {u"a"_s}},
    {"ReplaceSwapFailsAndIsRolledBack", storeWithQuarantinedIndex, Step::replace, {stagingMove()}, fileError,
     Flags::open, names({staging, u"samples"_s}), {u"a"_s},
     [](Folders& f) {
         SampleStore reopened(f.root);
         EXPECT_EQ(idsOf(reopened.allSamples()), QStringList{SampleStore::hash(u"a"_s)});
     }},
    {"ReplaceSwapAndRollbackFail", storeWithQuarantinedIndex, Step::replace, {stagingMove(), backupMove()},
     Code::replacementRollbackFailed, Flags::closed, names({backup, staging}), {}},
    {"ReplaceBackupRemovalFailsAndIsUndone", storeWithQuarantinedIndex, Step::replace,
     {u"remove \\.samples\\.replacement-backup-UUID"_s}, fileError, Flags::open, names({staging, u"samples"_s}),
     {u"a"_s},
     [](Folders& f) {
         // The staging store got a random UUID when it was made, so its folder has to be looked up
         // by pattern.
         const QString stagingFolder =
             QDir(f.parent).entryList({u".samples.replacement-staging-*"_s}, QDir::Hidden | QDir::Dirs).value(0);
         // Undoing the swap must put both stores back complete: validation throws on a damaged
         // one, and the ids show that "n" is in the staging folder again and "a" in the root.
         EXPECT_EQ(idsOf(SampleStore::validatedSamples(f.beside(stagingFolder), false)),
                   QStringList{SampleStore::hash(u"n"_s)});
         EXPECT_EQ(idsOf(SampleStore::validatedSamples(f.root, false)), QStringList{SampleStore::hash(u"a"_s)});
     }},
    {"ReplaceBackupRemovalAndUndoFail", storeWithQuarantinedIndex, Step::replace,
     {u"remove \\.samples\\.replacement-backup-UUID"_s, u"move samples \\.samples\\.replacement-staging-UUID"_s},
     Code::replacementRollbackFailed, Flags::closed, names({backup, u"samples"_s}), {}},
    {"ReplaceBackupRemovalFailsAndTheOldStoreCannotReturn", storeWithQuarantinedIndex, Step::replace,
     {u"remove \\.samples\\.replacement-backup-UUID"_s, backupMove()}, Code::replacementRollbackFailed, Flags::closed,
     names({backup, staging}), {}},

    // The privacy wipe (the store holds "a" and a set-aside root lies beside it).
    {"WipeMarkerFolderNotCreatable", storeWithLeftovers, Step::beginWipe, {u"mkdir Quorvane"_s}, fileError,
     Flags::closed, names({corruptRoot, u"samples"_s}), {}},
    {"WipeRootRemovalFails", storeWithLeftovers, Step::clearWipe, {u"remove samples"_s}, fileError, Flags::closed,
     names({marker, u"samples"_s}), {},
     [](Folders& f) { EXPECT_EQ(f.inRoot(), names({u"bodies"_s, u"index.json"_s})); }},
    {"WipeBodiesFolderNotRecreated", storeWithLeftovers, Step::clearWipe, {u"mkdir bodies"_s}, fileError,
     Flags::closed, names({marker}), {}},
    {"WipeListingFails", storeWithLeftovers, Step::clearWipe, {u"list Quorvane"_s}, fileError, Flags::closed,
     names({corruptRoot, marker, u"samples"_s}), {}},
    {"WipeSiblingRemovalFails", storeWithLeftovers, Step::clearWipe, {u"remove \\.samples\\.corrupt-root-UUID"_s},
     fileError, Flags::closed, names({corruptRoot, marker, u"samples"_s}), {}},
    {"WipeVerifyingListingFails", storeWithLeftovers, Step::clearWipe, {u"list Quorvane#1"_s}, fileError,
     Flags::closed, names({marker, u"samples"_s}), {}},
    {"WipeMarkerRemovalFails", storeWithLeftovers, Step::completeWipe,
     {u"remove \\.samples\\.privacy-wipe-pending"_s}, fileError, Flags::closed, names({marker, u"samples"_s}), {}},
    {"WipeCompletes", storeWithLeftovers, Step::completeWipe, {}, {}, Flags::open, names({u"samples"_s}), {},
     [](Folders& f) {
         EXPECT_EQ(f.inRoot(), names({u"bodies"_s, u"index.json"_s}));
         EXPECT_TRUE(maskedNames(f.root + u"/bodies"_s).isEmpty());
         // The index is present and holds an empty array, so the wiped folder is a persisted empty
         // store and not one without an index.
         EXPECT_EQ(f.temp.read(u"Quorvane/samples/index.json"_s), "[]");
         EXPECT_FALSE(f.store->hasPendingPrivacyWipe());
         // Saving and reading back proves that the block is really lifted, beyond what the flags
         // say.
         f.store->save(u"z"_s, u"r"_s, u"t"_s, u"after"_s, u"1"_s);
         EXPECT_EQ(f.store->recentSamples(1).value(0).body, u"after"_s);
     }},
};

class SampleStoreFaults : public ::testing::TestWithParam<FaultCase> {};

TEST_P(SampleStoreFaults, EndInTheirStateAndFolders)
{
    const FaultCase& c = GetParam();
    Folders f;
    c.arrange(f);
    // Adds the row's rules to the file system. They stay in force from then on, so the moment of
    // this call decides which operations they can hit.
    auto arm = [&] {
        for (const QString& fault : c.faults) {
            // Splits off the optional pass count: "list Quorvane#1" becomes the pattern "list
            // Quorvane" with one pass, so the first listing succeeds and the second fails. A
            // pattern therefore cannot contain a "#" of its own.
            const qsizetype hash = fault.indexOf(u'#');
            if (hash < 0)
                f.fs.failWhen(fault);
            else
                f.fs.failWhen(fault.left(hash), fault.mid(hash + 1).toInt());
        }
    };
    // For the opening step the rules must exist before the store is constructed. Otherwise they
    // wait until the preparation is done; "mkdir bodies", for example, is meant for the wipe and
    // would spoil the opening.
    if (c.step == Step::open)
        arm();
    f.open();

    std::unique_ptr<SampleStore> stagingStore;
    if (c.step == Step::replace) {
        stagingStore = f.store->makeReplacementStore();
        stagingStore->save(u"n"_s, u"r"_s, u"t"_s, u"new"_s, u"1"_s);
    }
    // Brings the store to the point where the tested step is allowed: clearing needs the marker,
    // and completing needs the marker and an emptied store.
    if (c.step == Step::clearWipe || c.step == Step::completeWipe)
        f.store->beginPrivacyWipe();
    if (c.step == Step::completeWipe)
        f.store->clearContentsKeepingPrivacyBarrier();
    if (c.step != Step::open)
        arm();

    // Starts out as the empty alternative, which stands for "nothing was thrown".
    std::variant<std::monostate, Code, FileError*> raised;
    try {
        switch (c.step) {
        // Opening has already happened above, outside the try block, so an exception from it would
        // fail the test.
        case Step::open: break;
        case Step::replace: f.store->replaceContents(*stagingStore); break;
        case Step::beginWipe: f.store->beginPrivacyWipe(); break;
        case Step::clearWipe: f.store->clearContentsKeepingPrivacyBarrier(); break;
        case Step::completeWipe: f.store->completePrivacyWipe(); break;
        }
    } catch (const SampleStoreError& e) {
        raised = e.code();
    } catch (const FileError&) {
        raised = fileError;
    }
    // Compares the kind of outcome first and prints the recorded calls on a mismatch, which shows
    // what a pattern should have matched. The codes are compared separately, once both sides are
    // known to hold one.
    EXPECT_EQ(raised.index(), c.error.index()) << "calls: " << f.fs.calls.join(u"; "_s).toStdString();
    if (std::holds_alternative<Code>(c.error) && std::holds_alternative<Code>(raised)) {
        EXPECT_EQ(std::get<Code>(raised), std::get<Code>(c.error));
    }
    // State and folders are checked after failures too, since a correct exception says nothing
    // about what was left on disk.
    EXPECT_EQ(flagsOf(*f.store), c.flags) << flagName(flagsOf(*f.store));
    EXPECT_EQ(f.besideRoot(), c.beside);
    EXPECT_EQ(f.records(), c.records);
    if (c.alsoCheck)
        c.alsoCheck(f);
}

INSTANTIATE_TEST_SUITE_P(Matrix, SampleStoreFaults, ::testing::ValuesIn(faultCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
