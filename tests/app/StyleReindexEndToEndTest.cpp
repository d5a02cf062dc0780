// The launcher's re-index over the real style-indexing seam, against the real mail host on a
// bus of the test's own: first its sample mailbox, then a generated account of 100 sent
// messages.
#include "AppFakes.h"
#include "app/SystemServices.h"
#include "foundation/Localization.h"
#include "mail/MailBridge.h"
#include "mail/MailHostTest.h"
#include "style/SampleStore.h"
#include "style/StyleIndexer.h"
#include "style/StyleIndexerStatus.h"
#include "style/VoicePreferences.h"
#include "support/GeneratedInbox.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

namespace quorvane::test {
namespace {

using namespace std::chrono_literals;

class StyleReindexEndToEndTest : public MailHostTest {
protected:
    void TearDown() override
    {
        delegate.reset();
        indexer.reset();
        MailHostTest::TearDown();
    }

    // The launcher over the real seam and an indexer of the test's own data folder.
    void launch()
    {
        indexer = std::make_unique<StyleIndexer>(preferences, StyleIndexer::Options{.dataDirectory = data()});
        app = std::make_unique<FakeApp>(temp.file(QStringLiteral("history.json")));
        app->settings.setHasCompletedOnboarding(true);
        AppEnvironment env = app->environment();
        env.styleIndexing = std::make_shared<SentMailStyleIndexing>(indexer.get());
        delegate = std::make_unique<AppDelegate>(env);
        delegate->applicationDidFinishLaunching();
        app->scheduler->advance(10s);
    }
    void reindex()
    {
        delegate->reindex();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !delegate->reindexInProgress(); }, 60000));
        QCoreApplication::processEvents();
        ASSERT_EQ(StyleIndexerStatus::shared().lastError(), std::nullopt);
    }
    QString data() const { return temp.file(QStringLiteral("Quorvane")); }
    QJsonObject json(const QString& relative) const
    {
        QFile file(data() + u'/' + relative);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << relative.toStdString();
        return QJsonDocument::fromJson(file.readAll()).object();
    }
    static QStringList sortedKeys(const QJsonObject& object)
    {
        QStringList keys = object.keys();
        keys.sort();
        return keys;
    }

    VoicePreferencesStore preferences{temp.file(QStringLiteral("voice_preferences.json"))};
    std::unique_ptr<StyleIndexer> indexer;
    std::unique_ptr<FakeApp> app;
    std::unique_ptr<AppDelegate> delegate;
};

TEST_F(StyleReindexEndToEndTest, TheSampleMailboxIsLearnedFromBothAccounts)
{
    host->start();
    host->waitUntilIndexed();
    launch();
    reindex();

    // Thirteen replies from the work account (twelve in one voice) and one from the personal one.
    const StyleIndexerStatus& status = StyleIndexerStatus::shared();
    EXPECT_EQ(status.statusText(), trFormat("style.status.indexed", 14));
    EXPECT_EQ(status.statusColor(), StyleIndexerStatus::StatusColor::green);

    QFile indexFile(data() + QStringLiteral("/samples/index.json"));
    ASSERT_TRUE(indexFile.open(QIODevice::ReadOnly));
    const QList<StoredSample> records = decodeSampleIndex(indexFile.readAll());
    ASSERT_EQ(records.size(), 14);
    QStringList bodies;
    for (const StoredSample& record : records) {
        EXPECT_TRUE(SampleStore::hasSafeBodyPath(record));
        QFile bodyFile(data() + QStringLiteral("/samples/bodies/") + record.bodyPath);
        ASSERT_TRUE(bodyFile.open(QIODevice::ReadOnly));
        bodies << SampleStore::decompressData(bodyFile.readAll());
    }
    // Each stored body is the sent text as the signature detector leaves it: the first work
    // reply loses its sign-off and the quote below it, the later ones their signature (their
    // sign-off stays, a habit to learn); the short one keeps its quote, name and all.
    EXPECT_TRUE(bodies.contains(QStringLiteral("Count me in! 10 works.\n\nAna\n\n> Are you in for climbing next "
                                               "Saturday at 10?\n")));
    EXPECT_TRUE(bodies.contains(QStringLiteral("Hi Ben,\n\nSure, I'll send a first agenda by Wednesday. Should we "
                                               "invite\nthe design team for the second day?")));
    for (const QString& body : std::as_const(bodies)) {
        EXPECT_FALSE(body.contains(QStringLiteral("Northwind"))) << body.toStdString();
        EXPECT_FALSE(body.contains(QStringLiteral("-- \n"))) << body.toStdString();
    }

    const QJsonObject meta = json(QStringLiteral("samples/style-generation/meta.json"));
    EXPECT_EQ(meta.value(QStringLiteral("generationVersion")).toInt(), 1);
    EXPECT_EQ(meta.value(QStringLiteral("accountScopeVersion")).toInt(), 2);
    EXPECT_EQ(json(QStringLiteral("samples/style-generation/profiles/global.json")).value(QStringLiteral("sampleCount")).toInt(),
              14);
    EXPECT_EQ(sortedKeys(json(QStringLiteral("samples/style-generation/profiles/accounts.json"))),
              (QStringList{QStringLiteral("0d9e8f7a-6b5c-4d3e-8f2a-1b0c9d8e7f6a"),
                           QStringLiteral("6f1c2a8e-3b4d-4e5f-9a0b-1c2d3e4f5a6b")}));
    EXPECT_EQ(sortedKeys(json(QStringLiteral("samples/style-generation/profiles/recipients.json"))),
              (QStringList{QStringLiteral("ben.okafor@northwind.example"), QStringLiteral("chloe.martin@northwind.example"),
                           QStringLiteral("david.kim@northwind.example"), QStringLiteral("elodie.durand@northwind.example"),
                           QStringLiteral("marco.rossi@example.net"), QStringLiteral("priya.nair@supplier.example"),
                           QStringLiteral("sara.lindqvist@northwind.example"), QStringLiteral("tom.becker@partner.example")}));

    const QString context =
        indexer->contextFor(std::nullopt, std::nullopt, QStringLiteral("Northwind"),
                            QStringLiteral("6F1C2A8E-3B4D-4E5F-9A0B-1C2D3E4F5A6B"), true, std::nullopt, 3);
    EXPECT_TRUE(context.contains(QStringLiteral("account Northwind"))) << context.toStdString();
    // Three examples, as asked, from the account's replies in one voice.
    EXPECT_TRUE(context.contains(QStringLiteral("--- style example 3 ")));
    EXPECT_FALSE(context.contains(QStringLiteral("--- style example 4 ")));
    EXPECT_TRUE(context.contains(QStringLiteral("Best,\nAna"))) << context.toStdString();
    EXPECT_FALSE(context.contains(QStringLiteral("> Could you draft")));
    EXPECT_FALSE(context.contains(QStringLiteral("Count me in")));
}

TEST_F(StyleReindexEndToEndTest, AHundredSentMessagesShowTheCadenceAndTeachTheSignature)
{
    const GeneratedInbox inbox = GeneratedInbox::write(temp.file(QStringLiteral("mail")), 3);
    const QStringList people = {QStringLiteral("ann@partners.example"), QStringLiteral("bo@partners.example"),
                                QStringLiteral("cy@partners.example"), QStringLiteral("dee@partners.example")};
    for (int n = 0; n < 100; ++n) {
        QFile file(inbox.root + QStringLiteral("/.Sent/cur/%1.M%2P2Q2.sent:2,S").arg(1760100000 + n).arg(n));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral("From: Test User <user@generated.example>\r\nTo: %1\r\nSubject: Delivery plan %2\r\n"
                                  "Date: %3\r\nMessage-ID: <sent-%2@generated.example>\r\n"
                                  "Content-Type: text/plain; charset=utf-8\r\n\r\n"
                                  "Hello,\r\n\r\nThe shipment for order %2 leaves the warehouse on Thursday morning. "
                                  "Let me know if the dock is free.\r\n\r\nKind regards,\r\nTest User\r\n"
                                  "Generated Logistics Ltd.\r\n+1 555 0100\r\n")
                       .arg(people[n % people.size()])
                       .arg(n)
                       .arg(GeneratedInbox::dateOf(n).toString(Qt::RFC2822Date))
                       .toUtf8());
    }
    host->start(host->arguments({QStringLiteral("--config"), inbox.configPath}));
    host->waitUntilIndexed();
    launch();

    QList<int> reported;
    QObject context;
    StyleIndexerStatus& status = StyleIndexerStatus::shared();
    QObject::connect(&status, &StyleIndexerStatus::progressCurrentChanged, &context, [&] {
        if (status.statusColor() == StyleIndexerStatus::StatusColor::yellow && status.progressCurrent() > 0)
            reported << status.progressCurrent();
    });
    reindex();

    QList<int> evens;
    for (int k = 2; k <= 100; k += 2)
        evens << k;
    EXPECT_EQ(reported, evens);
    EXPECT_EQ(status.statusText(), trFormat("style.status.indexed", 100));
    EXPECT_FALSE(status.latestSampleSentence().isEmpty());

    const QString styled = indexer->contextFor(QStringLiteral("ann@partners.example"), std::nullopt,
                                               GeneratedInbox::accountName, GeneratedInbox::accountID, true,
                                               std::nullopt, 2);
    EXPECT_TRUE(styled.contains(QStringLiteral("recipient ann@partners.example"))) << styled.toStdString();
    EXPECT_EQ(indexer->perRecipient().value(QStringLiteral("ann@partners.example")).sampleCount, 25);
    const std::optional<QString> signature = indexer->learnedSignature();
    ASSERT_TRUE(signature);
    EXPECT_TRUE(signature->contains(QStringLiteral("Generated Logistics Ltd."))) << signature->toStdString();
}

} // namespace
} // namespace quorvane::test
