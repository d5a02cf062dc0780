// The updater against a loopback feed server: what it offers, what it keeps, and everything
// it refuses (unsigned, mismatched, oversized, redirected to plain http, untrusted TLS).
#include "UpdaterFixture.h"

#include <QFile>
#include <QFileInfo>
#include <QSslCertificate>

using namespace quorvane;
using namespace quorvane::testing;
using namespace std::chrono_literals;

namespace {

// Runs one FeedUpdater at a time against a local feed server, with a temporary download folder, a
// fake clock and recording doubles. The framework builds a fresh fixture for each test, so each
// starts with new members, but the recorded cycles do add up over the cases of a loop inside one
// test. A test publishes a feed, takes an updater, checks, and then downloads what the check
// returned.
class FeedUpdaterTest : public ::testing::Test {
protected:
    FeedUpdaterTest()
    {
        feed.server.start();
    }

    // The default build 100 is older than the 120 that the feeds offer. The reference holds only
    // until the next call of updater or updaterWith, which replaces the object behind it.
    FeedUpdater& updater(qint64 running = 100)
    {
        return updaterWith(configurationFor(feed, downloads.path(), running));
    }
    FeedUpdater& updaterWith(FeedUpdater::Configuration configuration)
    {
        m_updater = std::make_unique<FeedUpdater>(std::move(configuration), defaults, clock, notifier);
        m_updater->setDelegate(&delegate);
        return *m_updater;
    }

    FeedServer feed;
    QTemporaryDir downloads;
    DefaultsStore defaults;
    FakeClock clock;
    RecordingNotifier notifier;
    RecordingUpdaterDelegate delegate;
    const QByteArray archive = archiveBytes(200000);

private:
    // Declared last and so destroyed first, while the delegate, clock and store it was given still
    // exist.
    std::unique_ptr<FeedUpdater> m_updater;
};

TEST_F(FeedUpdaterTest, OffersANewerBuildAndKeepsItsVerifiedArchiveOwnerOnly)
{
    FeedEntry entry = feed.entryFor(QStringLiteral("120"), QStringLiteral("1.2"), "Quorvane-1.2.tar.gz", archive);
    // The newest build comes second in the feed, so taking the first entry newer than 100 would
    // give 1.1 and fail.
    feed.publish({feed.entryFor(QStringLiteral("110"), QStringLiteral("1.1"), "Quorvane-1.1.tar.gz", archive), entry});
    FeedUpdater& subject = updater();

    const auto checked = finish(subject.checkForUpdates(UpdateCheckKind::userInitiated));
    ASSERT_TRUE(checked.value) << (checked.error ? checked.error->fullDescription().toStdString() : "");
    EXPECT_EQ(checked.value->shortVersion, QStringLiteral("1.2"));
    ASSERT_EQ(delegate.cycles.size(), 1);
    EXPECT_FALSE(delegate.cycles.front().error);

    QList<qint64> progress;
    const auto downloaded = finish(subject.downloadUpdate(*checked.value, [&](qint64 done, qint64) { progress.append(done); }));
    ASSERT_TRUE(downloaded.value) << downloaded.error->fullDescription().toStdString();
    EXPECT_EQ(*downloaded.value, QDir(downloads.path()).filePath(QStringLiteral("Quorvane-1.2.tar.gz")));
    QFile kept(*downloaded.value);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), archive);
    // Qt adds the User bits for whoever runs the test. With those masked out only owner read and
    // write may remain, mode 600; a group or other bit fails the comparison.
    EXPECT_EQ(kept.permissions() & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
              QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    EXPECT_FALSE(QFileInfo(*downloaded.value).isExecutable());
    EXPECT_EQ(filesIn(downloads.path()), QStringList{QStringLiteral("Quorvane-1.2.tar.gz")}) << "no partial file left";
    ASSERT_FALSE(progress.isEmpty());
    EXPECT_EQ(progress.back(), archive.size());
}

TEST_F(FeedUpdaterTest, AnswersWhatTheFeedOffersForTheRunningBuildAndChannels)
{
    FeedEntry beta = feed.entryFor(QStringLiteral("130"), QStringLiteral("1.3b"), "b.tar.gz", archive);
    beta.channel = QStringLiteral("beta");
    // Reading only the leading digits would turn 140x into 140, above each running build in the
    // table. The entry has to be skipped, not cut down to a number.
    FeedEntry nonInteger = feed.entryFor(QStringLiteral("140x"), QStringLiteral("1.4"), "x.tar.gz", archive);
    feed.publish({feed.entryFor(QStringLiteral("120"), QStringLiteral("1.2"), "s.tar.gz", archive), beta, nonInteger});
    // offered is empty where no update is expected. For build 125 with beta off, 120 is too old
    // and 130 is in a channel that is not enabled; for 135 with beta on, both are too old and 140x
    // does not count.
    const struct {
        const char* name;
        qint64 running;
        bool betaOn;
        std::optional<QString> offered;
    } cases[] = {
        {"newer stable", 100, false, QStringLiteral("1.2")},
        {"beta with beta on", 100, true, QStringLiteral("1.3b")},
        {"equal build: up to date", 120, false, std::nullopt},
        {"older builds only: up to date", 125, false, std::nullopt},
        {"the non-integer build is never offered", 135, true, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        delegate.channels = c.betaOn ? QSet<QString>{QStringLiteral("beta")} : QSet<QString>{};
        const auto checked = finish(updater(c.running).checkForUpdates(UpdateCheckKind::userInitiated));
        if (c.offered) {
            ASSERT_TRUE(checked.value);
            EXPECT_EQ(checked.value->shortVersion, *c.offered);
        } else {
            // Being up to date arrives as an error, not as an empty result, and isNoUpdateFound
            // tells it from a real failure.
            ASSERT_TRUE(checked.error);
            EXPECT_TRUE(checked.error->isNoUpdateFound());
            EXPECT_EQ(checked.error->errorDomain(), QStringLiteral("ai.quorvane.updater"));
        }
    }
}

TEST_F(FeedUpdaterTest, RefusesAnUnsignedOrWronglySignedFeedWhole)
{
    const FeedEntry entry = feed.entryFor(QStringLiteral("120"), QStringLiteral("1.2"), "a.tar.gz", archive);
    const QByteArray document = feedDocument({entry});
    const TestSigningKey stranger;
    QByteArray changedDocument = document;
    // The signature served with this covers the bytes before the change, so one altered build
    // number is enough to fail it.
    changedDocument.replace("<q:build>120</q:build>", "<q:build>999</q:build>");
    // An empty signature optional serves the feed without one. The last row is signed correctly
    // and so gets past the signature check; its content is then refused under a different code.
    const struct {
        const char* name;
        QByteArray served;
        std::optional<QByteArray> signature;
        bool wrongPublicKey;
        int code;
    } cases[] = {
        {"missing signature", document, std::nullopt, false, UpdaterError::feedSignature},
        {"signature by another key", document, stranger.signBase64(document), false, UpdaterError::feedSignature},
        {"wrong public key configured", document, feed.key.signBase64(document), true, UpdaterError::feedSignature},
        {"build number changed after signing", changedDocument, feed.key.signBase64(document), false,
         UpdaterError::feedSignature},
        {"signature not base64", document, QByteArray("@@@@"), false, UpdaterError::feedSignature},
        {"signed, but not a feed", QByteArray("<html/>"), feed.key.signBase64("<html/>"), false,
         UpdaterError::feedUnreadable},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        feed.setFeed(c.served, c.signature);
        FeedUpdater::Configuration configuration = configurationFor(feed, downloads.path());
        if (c.wrongPublicKey)
            configuration.publicKey = stranger.publicKeyBase64();
        const auto checked = finish(updaterWith(configuration).checkForUpdates(UpdateCheckKind::userInitiated));
        EXPECT_EQ(checked.code(), c.code);
        ASSERT_FALSE(delegate.cycles.isEmpty());
        EXPECT_EQ(delegate.cycles.back().error->code(), c.code) << "reported to the delegate";
    }
}

TEST_F(FeedUpdaterTest, RefusesABadArchiveAndLeavesNoFileBehind)
{
    QByteArray changed = archive;
    // Flipping one bit keeps the length at 200000, so the length check passes and only the
    // signature can catch it.
    changed[1000] = char(changed[1000] ^ 1);
    // edit changes the feed entry and may be empty; empty served bytes mean the archive is
    // missing. The short and long archives, 199990 and 300000 bytes, would fail their signature as
    // well, but the length mismatch is what gets reported.
    const struct {
        const char* name;
        QByteArray served;
        std::function<void(FeedEntry&)> edit;
        int code;
    } cases[] = {
        {"one byte changed", changed, {}, UpdaterError::archiveSignatureInvalid},
        {"no archive signature", archive, [](FeedEntry& e) { e.signature.clear(); }, UpdaterError::archiveSignatureMissing},
        {"shorter than stated", archive.left(archive.size() - 10), {}, UpdaterError::lengthMismatch},
        {"longer than stated (aborted)", archive + QByteArray(100000, 'x'), {}, UpdaterError::lengthMismatch},
        {"not on the server", QByteArray(), {}, UpdaterError::network},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FeedEntry entry = feed.entryFor(QStringLiteral("120"), QStringLiteral("1.2"), "a.tar.gz", archive);
        // Calling an empty std::function throws, so rows without an edit skip it.
        if (c.edit)
            c.edit(entry);
        if (c.served.isEmpty())
            entry.archiveUrl.replace(QStringLiteral("a.tar.gz"), QStringLiteral("gone.tar.gz"));
        else
            feed.setArchive("a.tar.gz", c.served);
        // publish comes after the edits, so the feed is signed with them in it; the entry still
        // describes the original archive while the server hands out the changed bytes.
        feed.publish({entry});
        FeedUpdater& subject = updater();
        const auto checked = finish(subject.checkForUpdates(UpdateCheckKind::userInitiated));
        // The check has to succeed in each case, even without an archive signature: archive faults
        // show up only in the download.
        ASSERT_TRUE(checked.value);
        const auto downloaded = finish(subject.downloadUpdate(*checked.value));
        EXPECT_EQ(downloaded.code(), c.code) << (downloaded.error ? downloaded.error->fullDescription().toStdString() : "");
        // The folder is shared by all rows, so a file left by one would fail the next rows too.
        EXPECT_TRUE(filesIn(downloads.path()).isEmpty()) << filesIn(downloads.path()).join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(delegate.cycles.back().error->code(), c.code) << "a failed download ends the cycle with its reason";
    }
}

TEST_F(FeedUpdaterTest, ReportsServerErrorsMissingServersAndRefusedRedirects)
{
    feed.server.server().Get("/broken.xml", [](const httplib::Request&, httplib::Response& response) { response.status = 500; });
    feed.server.server().Get("/to-http.xml", [this](const httplib::Request&, httplib::Response& response) {
        response.set_redirect(feed.feedUrl().toString().toStdString());
    });
    // The redirect's target serves a valid feed, so following the redirect would bring success
    // instead of an error and raise the request count checked at the end.
    feed.publish({feed.entryFor(QStringLiteral("120"), QStringLiteral("1.2"), "a.tar.gz", archive)});
    const struct {
        const char* name;
        QUrl url;
    } cases[] = {
        {"server error", feed.server.url(QStringLiteral("/broken.xml"))},
        {"no server", QUrl(QStringLiteral("http://127.0.0.1:1/appcast.xml"))},
        {"redirect to http", feed.server.url(QStringLiteral("/to-http.xml"))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        delegate.feed = c.url.toString();
        const auto checked = finish(updater().checkForUpdates(UpdateCheckKind::userInitiated));
        EXPECT_EQ(checked.code(), UpdaterError::network);
        EXPECT_FALSE(checked.error->description().isEmpty());
        EXPECT_EQ(delegate.cycles.back().error->code(), UpdaterError::network);
    }
    EXPECT_EQ(feed.feedRequests(), 0) << "the plain-http redirect target was never fetched";
}

TEST_F(FeedUpdaterTest, NeverReplacesAnExistingFileOfTheSameName)
{
    const FeedEntry entry = feed.entryFor(QStringLiteral("120"), QStringLiteral("1.2"), "Quorvane-1.2.tar.gz", archive);
    feed.publish({entry});
    QFile existing(QDir(downloads.path()).filePath(QStringLiteral("Quorvane-1.2.tar.gz")));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("mine");
    existing.close();
    FeedUpdater& subject = updater();
    const auto checked = finish(subject.checkForUpdates(UpdateCheckKind::userInitiated));
    ASSERT_TRUE(checked.value);
    // The number goes before the whole .tar.gz, not just .gz. The second download finds the
    // original and (2) taken, so it moves on to (3).
    const QStringList expected[] = {{QStringLiteral("Quorvane-1.2 (2).tar.gz")}, {QStringLiteral("Quorvane-1.2 (3).tar.gz")}};
    for (const QStringList& name : expected) {
        const auto downloaded = finish(subject.downloadUpdate(*checked.value));
        ASSERT_TRUE(downloaded.value);
        EXPECT_EQ(QFileInfo(*downloaded.value).fileName(), name.front());
    }
    ASSERT_TRUE(existing.open(QIODevice::ReadOnly));
    EXPECT_EQ(existing.readAll(), QByteArray("mine"));
}

TEST_F(FeedUpdaterTest, ArchiveNamesCannotLeaveTheFolderOrHide)
{
    // Percent codes are decoded first and then only the last path part counts, so
    // ..%2F..%2Fetc%2Fpasswd gives passwd. Leading dots go, a newline or a text-direction mark
    // becomes an underscore, and a name with nothing left falls back to a fixed one.
    const std::pair<const char*, const char*> cases[] = {
        {"https://h/a/Quorvane-1.2.tar.gz", "Quorvane-1.2.tar.gz"},
        {"https://h/a/..%2F..%2Fetc%2Fpasswd", "passwd"},
        {"https://h/a/.bashrc", "bashrc"},
        {"https://h/a/x%0Ay.tar.gz", "x_y.tar.gz"},
        {"https://h/a/%E2%80%AEgz.exe", "_gz.exe"},
        {"https://h/a/...", "Quorvane update"},
    };
    for (const auto& [url, name] : cases)
        EXPECT_EQ(FeedUpdater::archiveFileName(QUrl(QString::fromLatin1(url))), QString::fromUtf8(name)) << url;
}

TEST_F(FeedUpdaterTest, WithoutAValidKeyItNeverChecksAndSaysSo)
{
    // The feed itself is valid and signed, so only the key can be the reason for the refusals
    // below.
    feed.publish({feed.entryFor(QStringLiteral("120"), QStringLiteral("1.2"), "a.tar.gz", archive)});
    for (const QString& key : {QString(), QStringLiteral("bm90IGEga2V5")}) {
        FeedUpdater::Configuration configuration = configurationFor(feed, downloads.path());
        configuration.publicKey = key;
        FeedUpdater& subject = updaterWith(configuration);
        EXPECT_FALSE(subject.isConfigured());
        // start throws where checkForUpdates below hands the same code back in its result. An
        // exception of another type is not caught here and fails the test.
        try {
            subject.start();
            ADD_FAILURE() << "started without a key";
        } catch (const UpdaterError& error) {
            EXPECT_EQ(error.code(), UpdaterError::unavailable);
            EXPECT_TRUE(error.description().contains(QStringLiteral("unavailable in this build")));
        }
        const auto checked = finish(subject.checkForUpdates(UpdateCheckKind::userInitiated));
        EXPECT_EQ(checked.code(), UpdaterError::unavailable);
    }
    EXPECT_EQ(feed.feedRequests(), 0);
}

QString tlsFile(const char* name)
{
    return QStringLiteral(QUORVANE_SOURCE_DIR "/tests/providers/tls/") + QString::fromLatin1(name);
}

TEST(FeedUpdaterTLS, TrustsAServerOnlyThroughItsInjectedCertificateAuthority)
{
    FeedServer feed(LoopbackServer::TLS{tlsFile("loopback-test-cert.pem").toStdString(),
                                        tlsFile("loopback-test-key.pem").toStdString()});
    feed.server.start();
    const QByteArray archive = archiveBytes(5000);
    feed.publish({feed.entryFor(QStringLiteral("120"), QStringLiteral("1.2"), "a.tar.gz", archive)});
    QTemporaryDir downloads;
    DefaultsStore defaults;
    FakeClock clock;
    RecordingNotifier notifier;
    // The trusted round comes first and proves that server and feed work, so a failure in the
    // second round comes from the missing authority.
    for (const bool trusted : {true, false}) {
        SCOPED_TRACE(trusted ? "with the test authority" : "without it");
        FeedUpdater::Configuration configuration = configurationFor(feed, downloads.path());
        if (trusted)
            configuration.extraCertificateAuthorities = QSslCertificate::fromPath(tlsFile("loopback-test-cert.pem"));
        FeedUpdater subject(configuration, defaults, clock, notifier);
        const auto checked = finish(subject.checkForUpdates(UpdateCheckKind::userInitiated));
        if (trusted) {
            ASSERT_TRUE(checked.value) << checked.error->fullDescription().toStdString();
            const auto downloaded = finish(subject.downloadUpdate(*checked.value));
            EXPECT_TRUE(downloaded.value);
        } else {
            // A failed TLS handshake has no code of its own here; it is reported as a network
            // error.
            EXPECT_EQ(checked.code(), UpdaterError::network);
        }
    }
}

} // namespace
