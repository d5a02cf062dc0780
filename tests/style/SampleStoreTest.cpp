/*
 * Checks a store of mail samples against real files: hashing, date order, filtered queries,
 * account lookup, body compression and the JSON index. Most behaviour is covered by rows of
 * queryCases, each a name and a function that the parameterized test runs against its own new
 * Store, so rows share no files and may run in any order. The Store helper saves through the
 * public interface, while the tests reach under it to damage, remove or plant files and then
 * reopen or query. Separate tests at the end fix the exact index bytes, the file modes and what
 * the index decoder accepts.
 */
#include "style/SampleStore.h"

#include "SampleStoreFixtures.h"
#include "TempDir.h"
#include "foundation/AtomicFile.h"
#include "foundation/Json.h"
#include "platform/compression/Compression.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <functional>
#include <memory>

#include <sys/stat.h>

using namespace Qt::StringLiterals;
using namespace quorvane;
using quorvane::test::TempDir;
using Code = SampleStoreError::Code;

namespace {

// Turns a thrown SampleStoreError into its code, with nullopt meaning the call returned normally.
// Other exception types pass straight through, so a case that expects FileError has to use
// EXPECT_THROW instead.
template <typename Call>
std::optional<Code> storeErrorOf(Call&& call)
{
    try {
        call();
    } catch (const SampleStoreError& e) {
        return e.code();
    }
    return std::nullopt;
}

// Member order matters here: temp must exist before root is derived from it, and both before the
// constructor body calls reopen(). Destruction runs the other way, so the store goes before its
// folder.
class Store {
public:
    Store() { reopen(); }
    // The new store is built on the same folder before the old one is destroyed. Call persist()
    // first when a case needs the index on disk to match what was saved.
    void reopen() { store = std::make_unique<SampleStore>(root); }
    // Works out the path from the hash and the extension instead of asking the store, so the cases
    // also pin the on-disk layout. Spellings that differ only in case give the same path.
    QString bodyFile(const QString& messageId) const
    {
        return root + u"/bodies/"_s + SampleStore::hash(messageId) + u".lzfse"_s;
    }
    void save(const QString& messageId, const QString& date, const QString& body = u"Thanks, see you then."_s)
    {
        store->save(messageId, u"ann@example.org"_s, u"plans"_s, body, date);
    }
    // The helper takes the account id before the name, but the store's save() takes the name first
    // and the id two places later. Swapping them would still compile, as both are optional
    // strings.
    void saveFrom(const QString& messageId, const QString& sender, const std::optional<QString>& accountID,
                  const std::optional<QString>& accountName)
    {
        store->save(messageId, u"ann@example.org"_s, u"plans"_s, u"Body"_s, u"Mon"_s, accountName, {}, accountID,
                    sender);
    }
    // A sample without a source id becomes an empty entry instead of being skipped, so the list
    // length still equals the number of samples.
    QStringList messageIdsOf(const SampleStore::Samples& samples) const
    {
        QStringList ids;
        for (const auto& pair : samples)
            ids << pair.sample.sourceMessageID.value_or(QString());
        return ids;
    }

    TempDir temp;
    QString root = temp.file(u"Quorvane/samples"_s);
    std::unique_ptr<SampleStore> store;
};

struct QueryCase {
    // Becomes the last part of the GoogleTest name, so it must be unique in the table and hold
    // only letters, digits and underscores.
    const char* name;
    std::function<void(Store&)> check;
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter; without it a
// failure would show the struct's raw bytes.
void PrintTo(const QueryCase& c, std::ostream* os)
{
    *os << c.name;
}

// A valid stream whose stored size is just over the largest size ever decoded: random
// bytes do not compress, so they are stored as they are.
QByteArray oversizedStream()
{
    // The size is counted in 32-bit words, hence the division by 4. With a limit of 8,388,608
    // bytes this gives 2,098,176 words, or 8,392,704 bytes. The fixed seed below makes the same
    // stream on every run.
    QList<quint32> noise((SampleStore::maxStoredBodySize + 4096) / 4);
    QRandomGenerator(7).fillRange(noise.data(), noise.size());
    return Compression::encode(QByteArrayView(reinterpret_cast<const char*>(noise.constData()), noise.size() * 4));
}

const QueryCase queryCases[] = {
    {"HashIgnoresCaseAndKeepsSixteenLowerHexCharacters",
     [](Store&) {
         EXPECT_EQ(SampleStore::hash(u"ABC"_s), u"ba7816bf8f01cfea"_s); // SHA-256("abc")
         EXPECT_EQ(SampleStore::hash(u"Ann@Example.ORG"_s), SampleStore::hash(u"ann@example.org"_s));
         // Root-locale lower-casing: the dotted capital I keeps its dot, never Turkish rules.
         EXPECT_EQ(SampleStore::hash(u"\u0130"_s), SampleStore::hash(u"i\u0307"_s));
         static const QRegularExpression form(u"^[0-9a-f]{16}$"_s);
         // Empty and non-ASCII input must give the same 16-character form, because the hash is
         // used as a file name.
         for (const QString& text : {u""_s, u"Grüße"_s, u"x"_s})
             EXPECT_TRUE(form.match(SampleStore::hash(text)).hasMatch()) << text.toStdString();
     }},
    {"EmptyBodyIsAZeroByteFileAndReadsBackEmpty",
     [](Store& s) {
         s.save(u"<empty@x>"_s, u"Mon"_s, u""_s);
         // An empty body is stored as no bytes at all, not as a compressed empty stream.
         EXPECT_EQ(QFileInfo(s.bodyFile(u"<empty@x>"_s)).size(), 0);
         const auto body = s.store->body(s.store->allSamples().front());
         // A present but empty value means the body was read; nullopt would mean it was
         // unreadable. The assertion also guards the dereference below.
         ASSERT_TRUE(body.has_value());
         EXPECT_TRUE(body->isEmpty());
         EXPECT_EQ(s.store->allSamples().front().wordCount, 0);
     }},
    {"WordCountSplitsAtEveryUnicodeWhiteSpace",
     [](Store& s) {
         // The separators are spaces, a tab, a newline, a no-break space and a line separator. The
         // runs of spaces at both ends must not add empty words, so the count is 5.
         s.save(u"<w@x>"_s, u"Mon"_s, u"  one\ttwo\nthree\u00a0four\u2028five  "_s);
         EXPECT_EQ(s.store->allSamples().front().wordCount, 5);
     }},
    {"LimitZeroAndNegativeGiveNothing",
     [](Store& s) {
         s.save(u"<a@x>"_s, u"Mon"_s);
         EXPECT_TRUE(s.store->recentSamples(0).isEmpty());
         EXPECT_TRUE(s.store->recentSamples(-1).isEmpty());
         // A limit above the number of records returns what there is, which also shows that the
         // empty results above came from the limit and not from a failed save.
         EXPECT_EQ(s.store->recentSamples(5).size(), 1);
     }},
    {"BlockedReadsAnswerNothingWhateverIsOnDisk",
     [](Store& s) {
         s.saveFrom(u"<a@x>"_s, u"me@x.org"_s, u"acc"_s, u"Work"_s);
         // Index and body must be on disk before the marker is written, since persist() is refused
         // afterwards. The empty answers below then come from the block and not from an empty
         // folder.
         s.store->persist();
         quorvane::test::writeBytes(SampleStore::privacyWipeMarkerPath(s.root), "pending");
         s.reopen();
         EXPECT_TRUE(s.store->readsBlocked());
         EXPECT_TRUE(s.store->allSamples().isEmpty());
         EXPECT_TRUE(s.store->recentSamples(9).isEmpty());
         EXPECT_TRUE(s.store->samplesForRecipient(u"ann@example.org"_s, {}, 9).isEmpty());
         EXPECT_TRUE(s.store->samplesForAccount(u"acc"_s, 9).isEmpty());
         EXPECT_TRUE(s.store->samples({SampleStore::hash(u"<a@x>"_s)}, {}).isEmpty());
         EXPECT_FALSE(s.store->accountIdentity(u"me@x.org"_s).has_value());
         // The record is built by hand because a blocked store hands out none that could be passed
         // to body().
         EXPECT_FALSE(s.store->body(quorvane::test::seededRecord({u"<a@x>"_s, u"Mon"_s, {}})).has_value());
         // Each of the four writing calls must throw the same code. One that returned normally
         // would give nullopt and fail the comparison.
         for (auto write : std::initializer_list<std::function<void()>>{
                  [&] { s.save(u"<b@x>"_s, u"Tue"_s); }, [&] { s.store->persist(); },
                  [&] { s.store->importPreservingMetadata(quorvane::test::seededRecord({u"<c@x>"_s, {}, {}}), u"c"_s); },
                  [&] { (void)s.store->makeReplacementStore(); }})
             EXPECT_EQ(storeErrorOf(write), Code::corruptIndexPreservationFailed);
     }},
    {"UnreadableBodyIsLeftOutAfterTheLimit",
     [](Store& s) {
         s.save(u"<1@x>"_s, u"4"_s);
         s.save(u"<2@x>"_s, u"3"_s);
         s.save(u"<3@x>"_s, u"2"_s);
         s.save(u"<4@x>"_s, u"1"_s);
         quorvane::test::writeBytes(s.bodyFile(u"<2@x>"_s), "not a stream");
         // The limit picks records 1, 2 and 3 first, and then 2 drops out because its body cannot
         // be decoded. Record 4 is not pulled in to fill the gap, so a query may return fewer than
         // its limit.
         EXPECT_EQ(s.messageIdsOf(s.store->recentSamples(3)), (QStringList{u"<1@x>"_s, u"<3@x>"_s}));
         // A missing file is treated like a damaged one. The limit of 9 covers all four records,
         // which leaves 1 and 4.
         QFile::remove(s.bodyFile(u"<3@x>"_s));
         EXPECT_EQ(s.messageIdsOf(s.store->samplesForRecipient(u"ANN@example.org"_s, {}, 9)),
                   (QStringList{u"<1@x>"_s, u"<4@x>"_s}));
     }},
    {"NewestFirstByTheInstantNotTheWeekday",
     [](Store& s) {
         // The mail host's own date text starts with the weekday; as text, Wednesday would sort
         // above every other day whatever its year. Saved in a scrambled order.
         s.save(u"<wed2024@x>"_s, u"Wednesday, 3 January 2024 at 09:00:00"_s);
         s.save(u"<sat@x>"_s, u"Saturday, 13 December 2025 at 10:00:00"_s);
         s.save(u"<undated-mon@x>"_s, u"Mon"_s);
         s.save(u"<tue@x>"_s, u"Tuesday, 16 December 2025 at 18:30:00"_s);
         s.save(u"<fri@x>"_s, u"Friday, 12 December 2025 at 23:59:59"_s);
         s.save(u"<rfc@x>"_s, u"Wed, 17 Dec 2025 10:00:00 +0000"_s);
         s.save(u"<sun@x>"_s, u"Sunday, 14 December 2025 at 12:00:00"_s);
         // Saved after the "Mon" record but expected before it: undated texts sort in descending
         // order, not in the order of saving.
         s.save(u"<undated-tue@x>"_s, u"Tue"_s);
         s.save(u"<thu@x>"_s, u"Thursday, 11 December 2025 at 07:00:00"_s);
         s.save(u"<mon@x>"_s, u"Monday, 15 December 2025 at 08:00:00"_s);
         s.save(u"<rfc-bare@x>"_s, u"17 Dec 2025 09:00:00 +0000 (UTC)"_s);
         s.save(u"<iso@x>"_s, u"2025-12-17T11:00:00Z"_s);
         // 19:00 on the 16th, half an hour after the "tue" record. Even if read as local time
         // twelve hours behind UTC it is 07:00 UTC on the 17th, still before the 09:00 of
         // "rfc-bare".
         s.save(u"<program@x>"_s, u"Tuesday, December 16, 2025 at 7:00:00 PM"_s);
         s.save(u"<same1@x>"_s, u"Monday, 15 December 2025 at 07:00:00"_s);
         s.save(u"<same2@x>"_s, u"Monday, 15 December 2025 at 07:00:00"_s);
         // Undated records come last, by their text; equal times keep the store's order.
         EXPECT_EQ(s.messageIdsOf(s.store->recentSamples(20)),
                   (QStringList{u"<iso@x>"_s, u"<rfc@x>"_s, u"<rfc-bare@x>"_s, u"<program@x>"_s, u"<tue@x>"_s,
                                u"<mon@x>"_s, u"<same1@x>"_s, u"<same2@x>"_s, u"<sun@x>"_s, u"<sat@x>"_s,
                                u"<fri@x>"_s, u"<thu@x>"_s, u"<wed2024@x>"_s, u"<undated-tue@x>"_s,
                                u"<undated-mon@x>"_s}));
         // The two newest were saved twelfth and sixth, so the limit has to be applied after
         // sorting.
         EXPECT_EQ(s.messageIdsOf(s.store->samplesForRecipient(u"ann@example.org"_s, {}, 2)),
                   (QStringList{u"<iso@x>"_s, u"<rfc@x>"_s}));
     }},
    {"AnIndexWithoutTimesIsOrderedByInstantOnOpeningAndGainsThemWhenWritten",
     [](Store& s) {
         // A store written before the time was kept: records carry only the date text.
         s.store.reset();
         // Written straight to disk with the store released, in an order that is neither newest
         // first nor oldest first by instant for the two dated records and the undated one
         // together.
         quorvane::test::writeStoreFolder(s.root, {{u"<wed@x>"_s, u"Wednesday, 3 January 2024 at 09:00:00"_s, u"a"_s},
                                                   {u"<tue@x>"_s, u"Tuesday, 16 December 2025 at 18:30:00"_s, u"b"_s},
                                                   {u"<old@x>"_s, u"Mon"_s, u"c"_s}});
         s.reopen();
         EXPECT_EQ(s.messageIdsOf(s.store->recentSamples(9)),
                   (QStringList{u"<tue@x>"_s, u"<wed@x>"_s, u"<old@x>"_s}));
         s.store->persist();
         QFile index(s.root + u"/index.json"_s);
         ASSERT_TRUE(index.open(QIODevice::ReadOnly));
         const auto records = decodeSampleIndex(index.readAll());
         ASSERT_EQ(records.size(), 3);
         // The undated record is last both in the folder as written and in sorted order, so these
         // checks hold whichever of the two orders persist() keeps.
         EXPECT_TRUE(records[0].sentAt.has_value());
         EXPECT_TRUE(records[1].sentAt.has_value());
         EXPECT_FALSE(records[2].sentAt.has_value());
     }},
    {"FilteredQueriesApplyTheAccountRule",
     [](Store& s) {
         s.store->save(u"<a@x>"_s, u"ann@example.org"_s, u"plans"_s, u"a"_s, u"1"_s, {}, {}, u"Work-1"_s);
         s.store->save(u"<b@x>"_s, u"ann@example.org"_s, u"plans"_s, u"b"_s, u"2"_s);
         s.store->save(u"<c@x>"_s, u"bob@example.org"_s, u"lunch"_s, u"c"_s, u"3"_s, {}, {}, u"Work-1"_s);
         // Naming an account leaves out the record saved without one, and the id matches whatever
         // its case.
         EXPECT_EQ(s.messageIdsOf(s.store->samplesForRecipient(u"ann@example.org"_s, u"work-1"_s, 9)),
                   QStringList{u"<a@x>"_s});
         // Without an account the filter is off, so both records come back; "2" sorts above "1" as
         // undated text.
         EXPECT_EQ(s.messageIdsOf(s.store->samplesForRecipient(u"ann@example.org"_s, {}, 9)),
                   (QStringList{u"<b@x>"_s, u"<a@x>"_s}));
         EXPECT_EQ(s.messageIdsOf(s.store->samplesForSubjectTopic(u"Lunch"_s, u"Work-1"_s, 9)),
                   QStringList{u"<c@x>"_s});
         // Two records belong to this account, and the limit of 1 keeps the one dated "3".
         EXPECT_EQ(s.messageIdsOf(s.store->samplesForAccount(u"WORK-1"_s, 1)), QStringList{u"<c@x>"_s});
     }},
    {"SamplesWithIdsKeepRequestOrderAndRepeats",
     [](Store& s) {
         s.store->save(u"<a@x>"_s, u"r"_s, u"t"_s, u"a"_s, u"1"_s, {}, {}, u"acc"_s);
         s.store->save(u"<b@x>"_s, u"r"_s, u"t"_s, u"b"_s, u"2"_s);
         const QString a = SampleStore::hash(u"<a@x>"_s);
         const QString b = SampleStore::hash(u"<b@x>"_s);
         // The result follows the requested ids, not the dates: the unknown id is skipped without
         // leaving a gap, and b appears twice because it was asked for twice.
         const auto found = s.store->samples({b, u"0000000000000000"_s, a, b}, {});
         EXPECT_EQ(s.messageIdsOf(found), (QStringList{u"<b@x>"_s, u"<a@x>"_s, u"<b@x>"_s}));
         EXPECT_EQ(found[1].body, u"a"_s);
         // The account filter applies to lookups by id too, so b, which has no account, is
         // dropped.
         EXPECT_EQ(s.messageIdsOf(s.store->samples({b, a}, u"ACC"_s)), QStringList{u"<a@x>"_s});
     }},
    {"ResavedMessageMovesToTheEndWithTheNewBody",
     [](Store& s) {
         s.save(u"<a@x>"_s, u"1"_s, u"first"_s);
         s.save(u"<b@x>"_s, u"2"_s);
         s.save(u"<A@X>"_s, u"3"_s, u"second"_s); // the Message-ID's case does not matter to the key
         const auto all = s.store->allSamples();
         ASSERT_EQ(all.size(), 2);
         EXPECT_EQ(all[0].sourceMessageID, u"<b@x>"_s);
         EXPECT_EQ(all[1].sourceMessageID, u"<A@X>"_s);
         EXPECT_EQ(s.store->body(all[1]), u"second"_s);
         // Both spellings hash to one file name, so the second save replaced the first body and
         // left no stray file behind.
         EXPECT_EQ(QDir(s.root + u"/bodies"_s).entryList(QDir::Files).size(), 2);
     }},
    {"ImportKeepsMetadataAndForcesTheBodyPath",
     [](Store& s) {
         StoredSample record = quorvane::test::seededRecord({u"<pin@x>"_s, u"Fri"_s, {}});
         // Deliberately differs from the two words of the imported body, so a store that recounted
         // on import would fail the comparison below.
         record.wordCount = 42;
         record.accountHash = u"feedfacefeedface"_s;
         record.bodyPath = u"../elsewhere.lzfse"_s;
         s.store->importPreservingMetadata(record, u"pinned body"_s);
         StoredSample expected = record;
         expected.bodyPath = record.id + u".lzfse"_s;
         // Compares whole records: everything except bodyPath must survive the import unchanged.
         EXPECT_EQ(s.store->allSamples(), QList<StoredSample>{expected});
         EXPECT_EQ(s.store->body(expected), u"pinned body"_s);
         EXPECT_FALSE(QFile::exists(s.root + u"/elsewhere.lzfse"_s));
         // An id that is not a bare name would write outside the bodies folder: refused.
         StoredSample escaping = record;
         escaping.id = u"../../escape"_s;
         EXPECT_EQ(storeErrorOf([&] { s.store->importPreservingMetadata(escaping, u"x"_s); }),
                   Code::invalidReplacement);
         EXPECT_FALSE(QFile::exists(s.temp.file(u"escape.lzfse"_s)));
     }},
    {"OnlyBareIdNamedBodyPathsAreOpened",
     [](Store& s) {
         s.save(u"<a@x>"_s, u"1"_s, u"secret"_s);
         const StoredSample good = s.store->allSamples().front();
         EXPECT_TRUE(SampleStore::hasSafeBodyPath(good));
         // Puts a readable stream at the "sub/" path, so that refusal must come from the form of
         // the path and not from a missing file. The "./" form likewise names the real body.
         quorvane::test::writeBytes(s.root + u"/bodies/sub/"_s + good.bodyPath, SampleStore::compress(u"x"_s));
         for (const QString& path : {u"sub/"_s + good.bodyPath, u"./"_s + good.bodyPath, good.id + u".txt"_s,
                                     u"/"_s + good.bodyPath, good.bodyPath + u"/"_s}) {
             StoredSample bad = good;
             bad.bodyPath = path;
             EXPECT_FALSE(SampleStore::hasSafeBodyPath(bad)) << path.toStdString();
             EXPECT_FALSE(s.store->body(bad).has_value()) << path.toStdString();
         }
         // With an empty id, ".lzfse" still equals id plus extension, so comparing the names is
         // not enough and the empty id needs its own refusal.
         StoredSample noId = good;
         noId.id.clear();
         noId.bodyPath = u".lzfse"_s;
         EXPECT_FALSE(SampleStore::hasSafeBodyPath(noId));
     }},
    {"AccountIdentityNeedsOneAccountForTheAddress",
     [](Store& s) {
         s.saveFrom(u"<1@x>"_s, u"Me <ME@x.org>"_s, u"  Acc-1\n"_s, u"  Work  "_s);
         // The same account once trimmed and lower-cased, so the address still has one owner. The
         // expected name is "Work" from the first record, not this one.
         s.saveFrom(u"<2@x>"_s, u"me@x.org"_s, u"acc-1"_s, u"Other name"_s);
         s.saveFrom(u"<3@x>"_s, u"me@x.org"_s, u"   "_s, u"Blank id"_s); // blank ids do not count
         s.saveFrom(u"<4@x>"_s, u"you@x.org"_s, u"acc-2"_s, u" \t"_s);
         // Two different account ids for one address make it ambiguous, and the lookup then
         // returns nothing instead of picking one.
         s.saveFrom(u"<5@x>"_s, u"both@x.org"_s, u"acc-1"_s, {});
         s.saveFrom(u"<6@x>"_s, u"both@x.org"_s, u"acc-2"_s, {});
         using Identity = SampleStore::AccountIdentity;
         EXPECT_EQ(s.store->accountIdentity(u"me@X.org"_s), (Identity{u"acc-1"_s, u"Work"_s}));
         EXPECT_EQ(s.store->accountIdentity(u"<you@x.org>"_s), (Identity{u"acc-2"_s, std::nullopt}));
         EXPECT_FALSE(s.store->accountIdentity(u"both@x.org"_s).has_value());
         EXPECT_FALSE(s.store->accountIdentity(u"nobody@x.org"_s).has_value());
         EXPECT_FALSE(s.store->accountIdentity(std::nullopt).has_value());
     }},
    {"NormalizedEmailAddresses",
     [](Store&) {
         const std::pair<std::optional<QString>, std::optional<QString>> cases[] = {
             {u"Ann Lee <Ann.Lee@Example.ORG>"_s, u"ann.lee@example.org"_s},
             {u"  <  a@b.c  >  "_s, u"a@b.c"_s},
             {u"real@x.org <no address here>"_s, std::nullopt},  // brackets decide, no further search
             {u"\"quoted@x.org\""_s, u"quoted@x.org"_s},
             {u"(paren@x.org), [b@x.org]"_s, u"paren@x.org"_s},
             {u"Name {curly@X.org};"_s, u"curly@x.org"_s},
             {u"open <only@x.org"_s, u"only@x.org"_s},  // no ">" after the last "<"
             {u"x> y@z.org"_s, u"y@z.org"_s},
             {u"Cafe\u0301 <CAF\u00c9@x.org>"_s, u"caf\u00e9@x.org"_s},  // NFC then lower-cased
             {u"no address"_s, std::nullopt},
             {u" \n "_s, std::nullopt},
             {std::nullopt, std::nullopt},
         };
         for (const auto& [input, expected] : cases)
             EXPECT_EQ(SampleStore::normalizedEmailAddress(input), expected) << input.value_or(u"(none)"_s).toStdString();
     }},
    {"StoredBodyOverEightMebibytesIsNeverDecoded",
     [](Store&) {
         const QByteArray stream = oversizedStream();
         ASSERT_GT(stream.size(), SampleStore::maxStoredBodySize);
         EXPECT_EQ(storeErrorOf([&] { SampleStore::decompressData(stream); }), Code::decompressionFailed);
         // Control check: the codec itself decodes this stream completely when given enough room,
         // so the failure above comes from the size limit and not from a bad stream.
         EXPECT_EQ(Compression::decode(stream, 64 * stream.size()).status, Compression::DecodeStatus::complete);
     }},
    {"BodyFillingTheFirstBufferDecodesWhole",
     [](Store&) {
         // 65,536 bytes fill the first 64 KiB buffer exactly; one byte more would be cut off
         // by a decoder that took a full buffer for the whole text.
         for (const qsizetype size : {qsizetype(65535), qsizetype(65536), qsizetype(65537), qsizetype(600000)}) {
             // The letter takes one byte in UTF-8, so character counts equal byte counts. 600,000
             // bytes is more than nine times the first buffer and makes the decoder grow well past
             // it.
             const QString text(size, u'q');
             const QByteArray stream = SampleStore::compress(text);
             EXPECT_EQ(SampleStore::decompressData(stream), text) << size;
         }
     }},
    {"CodecFailures",
     [](Store& s) {
         // The injected encoder returns no bytes for a non-empty text. Storing that would leave a
         // zero-byte file, which reads back as an empty body, so the text would be lost without an
         // error.
         EXPECT_EQ(storeErrorOf([] { SampleStore::compress(u"x"_s, [](QByteArrayView) { return QByteArray(); }); }),
                   Code::compressionFailed);
         // Stray bytes, an encoded surrogate and an over-long form are not UTF-8.
         for (const QByteArray& bad : {QByteArray("\xff\xfe not utf-8"), QByteArray("a\xed\xa0\x80"),
                                       QByteArray("\xc0\xaf")})
             EXPECT_EQ(storeErrorOf([&] { SampleStore::decompressData(Compression::encode(bad)); }),
                       Code::decompressionFailed);
         // A leading byte order mark is part of the text and must survive as U+FEFF, though many
         // UTF-8 decoders strip it.
         EXPECT_EQ(SampleStore::decompressData(Compression::encode("\xef\xbb\xbfkept")), u"\ufeffkept"_s);
         EXPECT_EQ(storeErrorOf([] { SampleStore::decompressData("bvx$"); }), Code::decompressionFailed);
         EXPECT_EQ(storeErrorOf([] { SampleStore::decompressData("garbage"); }), Code::decompressionFailed);
         // A failed body write adds nothing and keeps the earlier record.
         s.save(u"<a@x>"_s, u"1"_s, u"kept"_s);
         QFile::remove(s.bodyFile(u"<a@x>"_s));
         QDir().mkpath(s.bodyFile(u"<a@x>"_s)); // a folder where the file must go
         EXPECT_THROW(s.save(u"<a@x>"_s, u"2"_s, u"new"_s), FileError);
         // allSamples() still lists the record although its body file is gone, and the date "1"
         // shows that the failed save did not replace it.
         ASSERT_EQ(s.store->allSamples().size(), 1);
         EXPECT_EQ(s.store->allSamples().front().dateSent, u"1"_s);
     }},
};

class SampleStoreQueries : public ::testing::TestWithParam<QueryCase> {};

TEST_P(SampleStoreQueries, Case)
{
    Store s;
    // A new folder must accept writes, otherwise the saves in a case would throw for an unrelated
    // reason. The assertion stops before the case runs.
    ASSERT_FALSE(s.store->writesBlocked());
    GetParam().check(s);
}

// Uses the row's name in place of an index, giving for example
// Edges/SampleStoreQueries.Case/CodecFailures, which can be used to filter for a single row.
INSTANTIATE_TEST_SUITE_P(Edges, SampleStoreQueries, ::testing::ValuesIn(queryCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Keeps only the permission bits, as st_mode also holds the file type. If stat fails, the
// expectation is recorded and the zeroed struct yields 0, which matches none of the modes expected
// below.
mode_t modeOf(const QString& path)
{
    struct stat st {};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0) << path.toStdString();
    return st.st_mode & 0777;
}

TEST(SampleStoreIndex, IsCompactJsonOwnerOnlyWithAbsentOptionalsLeftOut)
{
    Store s;
    s.store->save(u"<a@x>"_s, u"ann@example.org"_s, u"plans"_s, u"Hello there"_s, u"Mon"_s, {}, u"Plans"_s, {}, {},
                  {}, 7);
    s.store->persist();
    QFile file(s.store->indexPath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    const QString id = SampleStore::hash(u"<a@x>"_s);
    // Comparing the exact bytes fixes the key order, the lack of white space and that absent
    // optionals are left out instead of written as null. "Mon" gives no instant, so no time key
    // appears either.
    const QByteArray expected = "[{\"id\":\"" + id.toUtf8() + "\",\"recipientHash\":\""
        + SampleStore::hash(u"ann@example.org"_s).toUtf8() + "\",\"subjectTopicHash\":\""
        + SampleStore::hash(u"plans"_s).toUtf8() + "\",\"dateSent\":\"Mon\",\"wordCount\":2,\"bodyPath\":\""
        + id.toUtf8()
        + ".lzfse\",\"sourceMessageID\":\"<a@x>\",\"sourceSubject\":\"Plans\",\"sourceRecipient\":\"ann@example.org\","
          "\"sourceLibraryID\":7}]";
    EXPECT_EQ(bytes, expected);

    EXPECT_EQ(modeOf(s.store->indexPath()), 0600u);
    EXPECT_EQ(modeOf(s.bodyFile(u"<a@x>"_s)), 0600u);
    // Folders carry the owner's execute bit as well, since without it nothing inside them could be
    // opened.
    EXPECT_EQ(modeOf(s.root), 0700u);
    EXPECT_EQ(modeOf(s.store->bodiesDirectory()), 0700u);

    s.reopen();
    EXPECT_EQ(s.store->allSamples().size(), 1);
    EXPECT_EQ(s.store->allSamples().front().sourceLibraryID, 7);
}

TEST(SampleStoreIndex, DecodingIsStrictAboutRequiredKeysOnly)
{
    // The object is left without its closing brace so that each case can append more keys before
    // closing it.
    const QByteArray base =
        R"({"id":"a","recipientHash":"r","subjectTopicHash":"s","dateSent":"d","wordCount":3,"bodyPath":"a.lzfse")";
    // The flag says whether decoding must succeed. Optional keys may be null and unknown keys are
    // ignored, but a missing, null or mistyped required key is refused, and so is an optional key
    // of the wrong type.
    const std::pair<QByteArray, bool> cases[] = {
        {"[" + base + "}]", true},
        {"[" + base + R"(,"accountHash":null,"sourceLibraryID":null,"unknown":[1]})" + "]", true},
        {"[]", true},
        {R"([{"id":"a","recipientHash":"r","subjectTopicHash":"s","dateSent":"d","wordCount":3}])", false},
        {"[" + base + R"(,"sourceAccount":5})" + "]", false},
        {R"([{"id":"a","recipientHash":"r","subjectTopicHash":"s","dateSent":"d","wordCount":"3","bodyPath":"a.lzfse"}])", false},
        {R"([{"id":null,"recipientHash":"r","subjectTopicHash":"s","dateSent":"d","wordCount":3,"bodyPath":"a.lzfse"}])", false},
        {"{}", false},
        {"[1]", false},
        {"[", false},
    };
    for (const auto& [bytes, readable] : cases) {
        if (readable) {
            EXPECT_NO_THROW(decodeSampleIndex(bytes)) << bytes.toStdString();
        } else {
            // Broken syntax such as "[" and well-formed JSON of the wrong shape such as "{}" must
            // raise the same exception type, so callers need to catch only one.
            EXPECT_THROW(decodeSampleIndex(bytes), JsonDecodeError) << bytes.toStdString();
        }
    }
    const auto decoded = decodeSampleIndex("[" + base + R"(,"accountHash":null})" + "]");
    EXPECT_FALSE(decoded.front().accountHash.has_value());
    // A null optional decodes to an absent one and is then left out on writing, so the output is
    // the base object without the accountHash key.
    EXPECT_EQ(encodeSampleIndex(decoded), "[" + base + "}]");
}

} // namespace
