// The re-index launcher drives the shared style status that every view observes.
#include "AppFakes.h"
#include "app/SystemServices.h"
#include "foundation/Localization.h"
#include "mail/MailBridgeError.h"
#include "style/StyleIndexer.h"
#include "style/StyleIndexerStatus.h"
#include "style/VoicePreferences.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QTest>

namespace quorvane::test {
namespace {

using namespace std::chrono_literals;
using Color = StyleIndexerStatus::StatusColor;

class StyleStatusLauncherTest : public TempDirTest {};

TEST_F(StyleStatusLauncherTest, AFailingRunPassesThroughIndexingToFailed)
{
    FakeApp app(temp.file(QStringLiteral("history.json")));
    app.settings.setHasCompletedOnboarding(true);
    AppEnvironment env = app.environment();
    VoicePreferencesStore preferences(temp.file(QStringLiteral("voice_preferences.json")));
    // This is the real indexer, not a fake; its mailIsRunning check answers false, so the run ends
    // in the mailNotRunning error compared at the end.
    StyleIndexer indexer(preferences, {.dataDirectory = temp.file(QStringLiteral("Quorvane")),
                                       .mailIsRunning = [] { return false; }});
    env.styleIndexing = std::make_shared<SentMailStyleIndexing>(&indexer);
    AppDelegate delegate(env);
    delegate.applicationDidFinishLaunching();
    // Runs the steps left pending by launching. They have to be over before the status is
    // observed, so that the lists below hold the changes of the re-index alone.
    app.scheduler->advance(10s);

    StyleIndexerStatus& status = StyleIndexerStatus::shared();
    QList<std::pair<QString, Color>> colors;
    QList<bool> running;
    QObject context;
    // The slot reads the text at the moment the colour signal arrives, so a pair is right only if
    // the text was set before the colour.
    QObject::connect(&status, &StyleIndexerStatus::statusColorChanged, &context,
                     [&] { colors.append({status.statusText(), status.statusColor()}); });
    QObject::connect(&status, &StyleIndexerStatus::isRunningChanged, &context,
                     [&] { running.append(status.isRunning()); });

    delegate.reindex();
    // The run ends outside the virtual clock, hence a real wait of at most 5 s.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !delegate.reindexInProgress(); }, 5000));

    EXPECT_EQ(colors, (QList<std::pair<QString, Color>>{{quorvane::tr("style.status.indexing"), Color::yellow},
                                                        {quorvane::tr("style.status.failed"), Color::gray}}));
    // One rise and one fall: a signal repeated without a change would lengthen the list.
    EXPECT_EQ(running, (QList<bool>{true, false}));
    EXPECT_EQ(status.lastError(), MailBridgeError::mailNotRunning().errorDescription());
}

} // namespace
} // namespace quorvane::test
