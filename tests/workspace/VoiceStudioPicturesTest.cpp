// Pictures of the voice studio with realistic data, for people to look at: two accounts with
// their controls, phrases, six cards and a preview; learning under way; the empty state; the
// error line.
#include "Artifacts.h"
#include "QmlHarness.h"
#include "VoiceStudioFixture.h"

#include <QDateTime>

namespace quorvane::test {
namespace {

// Renders the voice studio page in four situations and saves each as a PNG for people to judge.
// Each test prepares accounts, preferences, learning status and prepared sample answers in the
// fixture, then builds the model, and finally calls shoot(), which loads the page on that model
// and grabs it. The order matters because the model selects an account and starts loading as it is
// made. The automatic checks are few: the page loads, the picture is written and QML logs no
// warnings.
const QString work = QStringLiteral("6f1c2a8e-3b4d-4e5f-9a0b-1c2d3e4f5a6b");
const QString home = QStringLiteral("0d9e8f7a-6b5c-4d3e-8f2a-1b0c9d8e7f6a");

class VoiceStudioPictures : public VoiceStudioFixture {
public:
    // The test framework's base class leaves TestBody pure virtual. The empty override lets the
    // tests create the fixture as a local object and call SetUp and TearDown themselves.
    void TestBody() override {}

    // Needs a model, so call make() first. The harness is local, so the view is gone by the time
    // the caller tears the fixture down. A failed ASSERT returns from here and the caller carries
    // on.
    void shoot(const QString& name, QSize size)
    {
        QmlHarness harness;
        harness.view().setInitialProperties({{QStringLiteral("model"), QVariant::fromValue<QObject*>(model.get())}});
        ASSERT_TRUE(harness.load(QUrl(QStringLiteral("qrc:/qt/qml/Quorvane/Workspace/VoiceStudioView.qml")), size));
        settle();
        QTest::qWait(50); // the first frame of the busy indicators
        ASSERT_TRUE(harness.grabToPng(testing::artifactPath(name)));
        EXPECT_TRUE(harness.takeWarnings().isEmpty());
    }
};

TEST(VoiceStudioPicturesTest, TwoAccountsWithControlsCardsAndAPreview)
{
    VoiceStudioPictures f;
    f.SetUp();
    f.accounts = {{work, QStringLiteral("Northwind"), 148}, {home, QStringLiteral("Ana Personal"), 37}};
    // Written before make(), so the model finds these values when it first reads the account. The
    // three controls get different positions, 1, 0 and 2, so the picture shows a slider at its
    // default beside moved ones.
    f.store->update(work, std::nullopt, [](VoiceAccountPreferences& p) {
        p.preferredGreeting = QStringLiteral("Hi {name},");
        p.brevity = 1;
        p.directness = 0;
        p.warmth = 2;
        p.neverUsePhrases = {QStringLiteral("Per my last email"), QStringLiteral("Circling back"),
                             QStringLiteral("Hope this finds you well")};
        // These IDs match the cards built below as "s" plus i + 1. Cards 1 and 4 become examples,
        // 2 and 5 are excluded, and 3 and 6 stay plain, so all three looks appear.
        p.exemplarSampleIDs = {QStringLiteral("s1"), QStringLiteral("s4")};
        p.excludedSampleIDs = {QStringLiteral("s2"), QStringLiteral("s5")};
    });
    // Lengths run from three words to several sentences to show how cards wrap. The second one
    // carries tags, which shows how a card treats markup found in mail text.
    const QStringList snippets = {
        QStringLiteral("Hi Ben, sure, I'll send a first agenda by Wednesday. Should we invite the design team for "
                       "the second day? They asked to see the roadmap before the offsite."),
        QStringLiteral("Thanks for the reminder <b>really</b> — forwarding the invoice to accounts now."),
        QStringLiteral("Count me in! 10 works. I'll bring the spare ropes and the first-aid kit."),
        QStringLiteral("Hello Marco, the shipment for order 4471 leaves the warehouse on Thursday morning. Let me "
                       "know if the dock is free, otherwise we can move it to Friday afternoon without extra cost. "
                       "The driver will call thirty minutes before arrival."),
        QStringLiteral("OOO until Monday."),
        QStringLiteral("Great work on the launch, everyone. Drinks on me on Friday."),
    };
    QList<VoiceStudioViewModel::Sample> cards;
    for (int i = 0; i < snippets.size(); ++i)
        cards.append({QStringLiteral("s%1").arg(i + 1),
                      QStringLiteral("Mon, %1 Mar 2026 09:%2:00 +0000").arg(10 - i).arg(10 + i),
                      qint64(snippets[i].split(u' ').size()), snippets[i]});
    // Has to be in place before make(), which starts the load for the first account; the fixture
    // then answers it with these cards.
    f.autoAnswer.insert(work, cards);
    f.make();
    f.model->generatePreview();
    f.previews[0].answer(QStringLiteral("Hi Marco, quick heads-up: we've moved the meeting to next Tuesday, same "
                                        "time. See you then!"));
    f.settle();
    f.shoot(QStringLiteral("voice-studio.png"), {760, 2050});
    f.TearDown();
}

TEST(VoiceStudioPicturesTest, LearningUnderWay)
{
    VoiceStudioPictures f;
    f.SetUp();
    f.accounts = {{work, QStringLiteral("Northwind"), 148}};
    // An empty answer ends the load without cards, so the picture does not show samples still
    // loading.
    f.autoAnswer.insert(work, {});
    f.status.setRunning(true);
    // The figures repeat the total of 300 and the current value of 120 set below, so the text and
    // the bar agree in the picture.
    f.status.setStatusText(QStringLiteral("Learning from 120 of 300 sent messages\u2026"));
    f.status.setProgressTotal(300);
    f.status.setProgressCurrent(120);
    f.status.setLatestSampleSentence(QStringLiteral("Sure, I'll send a first agenda by Wednesday."));
    f.make();
    f.shoot(QStringLiteral("voice-learning.png"), {760, 640});
    f.TearDown();
}

TEST(VoiceStudioPicturesTest, NothingLearnedYet)
{
    VoiceStudioPictures f;
    f.SetUp();
    // No accounts are given, which brings up the empty state, while the learning card still has a
    // last run to report. A fixed UTC time keeps the input the same on each run.
    f.status.setLastIndexedAt(QDateTime(QDate(2026, 12, 15), QTime(16, 42), Qt::UTC));
    f.make();
    f.shoot(QStringLiteral("voice-empty.png"), {760, 620});
    f.TearDown();
}

TEST(VoiceStudioPicturesTest, TheErrorLine)
{
    VoiceStudioPictures f;
    f.SetUp();
    // A plain file takes the place of the folder in the store's path, so the preferences file
    // cannot be created beneath it and the write further down fails.
    f.temp.write(QStringLiteral("blocker"), "a file where a folder should be");
    f.openStore(f.temp.file(QStringLiteral("blocker/voice_preferences.json")));
    f.accounts = {{work, QStringLiteral("Northwind"), 148}};
    f.autoAnswer.insert(work, {});
    f.make();
    // The failed save of this change is what puts the error line on the page.
    f.model->setWarmth(1);
    f.settle();
    // Checked before the grab, so a picture without the error line is not saved as if it were the
    // right one.
    ASSERT_TRUE(f.model->hasError());
    // Adds a learning error as well, so both kinds of message can be judged in one picture.
    f.status.setLastError(QStringLiteral("The mail program did not answer within 30 seconds."));
    f.shoot(QStringLiteral("voice-error.png"), {760, 1450});
    f.TearDown();
}

} // namespace
} // namespace quorvane::test
