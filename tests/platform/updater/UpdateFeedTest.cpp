// Reading the update feed (outside input) and choosing the build to offer.
#include "UpdateSigning.h"

#include "platform/updater/Ed25519.h"
#include "platform/updater/UpdateFeed.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

using namespace quorvane;
using namespace quorvane::testing;

namespace {

// Filler of 64 bytes, the length of an Ed25519 signature, so it passes as well-formed although no
// key made it. The tables below look for its Base64 text inside the generated feed.
const QByteArray signature64 = QByteArray(64, 'S').toBase64();

// The version goes into the archive address and, through feedDocument, into the title and short
// version as well. Channel and release notes stay empty, so feedDocument writes no element for
// them.
FeedEntry entry(const QString& build, const QString& version = QStringLiteral("1.0"))
{
    return {build, version, QStringLiteral("https://updates.example/Quorvane-%1.tar.gz").arg(version), 1000, signature64, {}, {}};
}

// An item whose one field is replaced by `field` (the rest as entry() makes them).
QByteArray itemWith(const QByteArray& from, const QByteArray& to)
{
    QByteArray feed = feedDocument({entry(QStringLiteral("120"))});
    // Replaces each occurrence of `from`, and does nothing when there is none. So `from` must copy
    // the text of feedDocument exactly: a mistyped row would parse the untouched feed, and some
    // rows of the table of kept items would then still pass.
    feed.replace(from, to);
    return feed;
}

TEST(UpdateFeed, ReadsEveryFieldOfAnItem)
{
    FeedEntry beta = entry(QStringLiteral("120"), QStringLiteral("1.2"));
    beta.channel = QStringLiteral("beta");
    beta.releaseNotes = QStringLiteral("https://quorvane.app/notes/1.2");
    const auto items = UpdateFeed::parse(feedDocument({beta}));
    ASSERT_TRUE(items);
    ASSERT_EQ(items->size(), 1);
    const UpdateItem& item = items->front();
    EXPECT_EQ(item.title, QStringLiteral("Quorvane 1.2"));
    EXPECT_EQ(item.build, 120);
    EXPECT_EQ(item.shortVersion, QStringLiteral("1.2"));
    EXPECT_EQ(item.channel, QStringLiteral("beta"));
    EXPECT_EQ(item.releaseNotes, QUrl(QStringLiteral("https://quorvane.app/notes/1.2")));
    EXPECT_EQ(item.publicationDate, QDateTime(QDate(2026, 12, 1), QTime(10, 0), Qt::UTC));
    EXPECT_EQ(item.enclosure.url, QUrl(QStringLiteral("https://updates.example/Quorvane-1.2.tar.gz")));
    EXPECT_EQ(item.enclosure.length, 1000);
    EXPECT_EQ(item.enclosure.type, QStringLiteral("application/gzip"));
    // The feed carries Base64; the item holds the 64 decoded bytes.
    EXPECT_EQ(item.enclosure.signature, QByteArray(64, 'S'));
}

TEST(UpdateFeed, SkipsAnItemWithAMissingOrMalformedField)
{
    // Each row spoils one thing but leaves the XML well-formed, so what is tested is the loss of
    // the item and not of the document. Removing the item's title, for example, leaves the
    // channel's own title in place, and the renamed enclosure still closes itself.
    const struct {
        const char* name;
        QByteArray from;
        QByteArray to;
    } cases[] = {
        {"non-integer build", "<q:build>120</q:build>", "<q:build>12a</q:build>"},
        {"fractional build", "<q:build>120</q:build>", "<q:build>1.5</q:build>"},
        {"no build", "<q:build>120</q:build>", ""},
        {"build outside the namespace", "<q:build>120</q:build>", "<build>120</build>"},
        {"two builds", "<q:build>120</q:build>", "<q:build>120</q:build><q:build>130</q:build>"},
        {"no short version", "<q:shortVersion>1.0</q:shortVersion>", ""},
        {"no title", "<title>Quorvane 1.0</title>", ""},
        {"bad date", "Tue, 01 Dec 2026 10:00:00 +0000", "yesterday"},
        {"no enclosure", "<enclosure ", "<notenclosure "},
        {"enclosure over ftp", "https://updates.example/", "ftp://updates.example/"},
        {"enclosure over remote http", "https://updates.example/", "http://updates.example/"},
        {"zero length", "length=\"1000\"", "length=\"0\""},
        {"negative length", "length=\"1000\"", "length=\"-5\""},
        {"text length", "length=\"1000\"", "length=\"lots\""},
        {"no type", "type=\"application/gzip\"", ""},
        {"signature not base64", signature64, "!!!!"},
        {"signature of the wrong size", signature64, QByteArray(32, 'S').toBase64()},
        {"empty channel", "<q:shortVersion>", "<q:channel> </q:channel><q:shortVersion>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto items = UpdateFeed::parse(itemWith(c.from, c.to));
        ASSERT_TRUE(items) << "the feed itself stays readable";
        EXPECT_TRUE(items->isEmpty());
    }
}

TEST(UpdateFeed, KeepsAnItemWhoseOptionalPartsAreAbsentOrUnsafe)
{
    // The rows insert text before the short version or remove the signature attribute. A missing
    // signature keeps the item with empty bytes, while a malformed one in the table above loses
    // it; release notes that are not acceptable only leave the notes unset.
    const struct {
        const char* name;
        QByteArray from;
        QByteArray to;
        bool hasNotes;
        bool hasSignature;
    } cases[] = {
        {"release notes over http are left out", "<q:shortVersion>",
         "<q:releaseNotesLink>http://quorvane.app/notes</q:releaseNotesLink><q:shortVersion>", false, true},
        {"release notes as a script are left out", "<q:shortVersion>",
         "<q:releaseNotesLink>javascript:alert(1)</q:releaseNotesLink><q:shortVersion>", false, true},
        {"https release notes are kept", "<q:shortVersion>",
         "<q:releaseNotesLink>https://quorvane.app/notes</q:releaseNotesLink><q:shortVersion>", true, true},
        {"no archive signature: offered, refused at download", " q:edSignature=\"" + signature64 + "\"", "", false, false},
        {"unknown elements are ignored", "<q:shortVersion>", "<q:extra><b>x</b></q:extra><q:shortVersion>", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto items = UpdateFeed::parse(itemWith(c.from, c.to));
        ASSERT_TRUE(items);
        ASSERT_EQ(items->size(), 1);
        EXPECT_EQ(items->front().releaseNotes.has_value(), c.hasNotes);
        EXPECT_EQ(!items->front().enclosure.signature.isEmpty(), c.hasSignature);
    }
}

TEST(UpdateFeed, RefusesAWholeDocumentThatIsHostileOrNotAFeed)
{
    const QByteArray valid = feedDocument({entry(QStringLiteral("120"))});
    QByteArray oversize = valid;
    // Spaces before the channel element keep the XML well-formed, so size is the one reason left
    // to refuse it. With maximumFeedBytes of them added to a valid feed, the total is over the
    // limit by the length of that feed.
    oversize.insert(oversize.indexOf("<channel>"), QByteArray(UpdateFeed::maximumFeedBytes, ' '));
    // A refusal gives no value at all, unlike the empty list for a feed whose items were skipped.
    // The first row's entity expands to just 4 times 10, or 40, characters, so its refusal cannot
    // come from the size limit.
    const struct {
        const char* name;
        QByteArray document;
    } cases[] = {
        {"entity expansion", "<?xml version=\"1.0\"?><!DOCTYPE rss [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;\">]>"
                             "<rss version=\"2.0\"><channel><title>&b;</title></channel></rss>"},
        {"external entity", "<?xml version=\"1.0\"?><!DOCTYPE rss [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>"
                            "<rss version=\"2.0\"><channel><title>&x;</title></channel></rss>"},
        {"undeclared entity", "<rss version=\"2.0\"><channel><title>&x;</title></channel></rss>"},
        {"not well-formed", valid.left(valid.size() / 2)},
        {"not rss", "<feed><item/></feed>"},
        {"empty", ""},
        {"over 2 MiB", oversize},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(UpdateFeed::parse(c.document).has_value());
    }
    EXPECT_TRUE(UpdateFeed::parse(valid).has_value());
}

TEST(UpdateFeed, OffersTheHighestNewerBuildOfAnAllowedChannel)
{
    // Sets just the three fields this test relies on; the short version tells which item was
    // chosen, as two items share build 120.
    auto item = [](qint64 build, std::optional<QString> channel, const char* version) {
        UpdateItem i;
        i.build = build;
        i.channel = std::move(channel);
        i.shortVersion = QString::fromLatin1(version);
        return i;
    };
    // The builds are out of order, so position alone does not give the answer. Of the two with
    // build 120, the earlier one is expected to win. Items without a channel are open to everyone;
    // the others need their channel in the set.
    const QList<UpdateItem> feed = {item(110, {}, "1.1"), item(130, QStringLiteral("beta"), "1.3b"),
                                    item(120, {}, "1.2"), item(120, {}, "1.2-second"),
                                    item(140, QStringLiteral("nightly"), "1.4n")};
    const QSet<QString> beta{QStringLiteral("beta")};
    // With 100 running and no channels, 110 and 120 qualify and 120 wins; with beta on, 130 beats
    // it. With 135 running, only 140 is newer, but its nightly channel is not in the set, so
    // nothing is offered. A build equal to the running one does not count as newer.
    const struct {
        const char* name;
        qint64 running;
        QSet<QString> channels;
        std::optional<QString> offered;
    } cases[] = {
        {"newer stable", 100, {}, QStringLiteral("1.2")},
        {"beta only with beta on", 100, beta, QStringLiteral("1.3b")},
        {"equal build", 120, {}, std::nullopt},
        {"older builds only", 125, {}, std::nullopt},
        {"beta newer than running", 125, beta, QStringLiteral("1.3b")},
        {"an unknown channel is never offered", 135, beta, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto chosen = UpdateFeed::choose(feed, c.running, c.channels);
        EXPECT_EQ(chosen ? std::optional<QString>(chosen->shortVersion) : std::nullopt, c.offered);
    }
}

TEST(UpdateFeed, AcceptsHttpsOrLoopbackHttpAddressesOnly)
{
    const std::pair<const char*, bool> cases[] = {
        {"https://updates.quorvane.app/appcast.xml", true}, {"http://127.0.0.1:8080/feed.xml", true},
        {"http://localhost/feed.xml", true},                {"http://[::1]/feed.xml", true},
        {"http://updates.quorvane.app/feed.xml", false},    {"http://192.168.1.2/feed.xml", false},
        {"file:///tmp/feed.xml", false},                    {"https://user:pw@host/feed.xml", false},
        {"", false},
    };
    for (const auto& [url, accepted] : cases)
        EXPECT_EQ(UpdateFeed::isAcceptableAddress(QUrl(QString::fromLatin1(url))), accepted) << url;
}

TEST(Ed25519, VerifiesOnlyTheSignedBytesUnderTheRightKey)
{
    // Each object generates its own pair, so the second one gives a valid key that did not make
    // the signature.
    const TestSigningKey key;
    const TestSigningKey other;
    const QByteArray message = "archive bytes";
    const QByteArray publicKey = *Ed25519::decodePublicKey(key.publicKeyBase64());
    const QByteArray signature = key.sign(message);
    EXPECT_TRUE(Ed25519::verify(publicKey, signature, message));
    QByteArray changed = message;
    changed[0] = 'A';
    EXPECT_FALSE(Ed25519::verify(publicKey, signature, changed));
    EXPECT_FALSE(Ed25519::verify(*Ed25519::decodePublicKey(other.publicKeyBase64()), signature, message));
    EXPECT_FALSE(Ed25519::verify(publicKey, signature.left(63), message));
    EXPECT_FALSE(Ed25519::decodePublicKey(QStringLiteral("not a key")).has_value());
    // Readable Base64, but 31 bytes, one less than a public key needs.
    EXPECT_FALSE(Ed25519::decodePublicKey(QString::fromLatin1(QByteArray(31, 'k').toBase64())).has_value());
}

} // namespace
