// The memory page inside the application, against the real mail host on a bus of the test's
// own with its sample mailbox: a re-index through the application's launcher fills the
// memory, the page finds a sent message by a word of its body, opens it in the host, and
// hands it to the real floating panel's request field.
#include "AppFakes.h"
#include "QmlHarness.h"
#include "mail/MailHostTest.h"

#include "app/AppFloatingPanel.h"
#include "app/DelegateWorkspaceHost.h"
#include "app/SystemServices.h"
#include "drafting/PanelViewModel.h"
#include "panel/FloatingPanel.h"
#include "foundation/PoolTask.h"
#include "style/StyleIndexer.h"
#include "style/StyleIndexerStatus.h"
#include "style/VoicePreferences.h"
#include "ui/TovrelDesign.h"
#include "workspace/ConversationMemory.h"
#include "workspace/RelationshipMemoryViewModel.h"
#include "workspace/WorkspaceHost.h"

#include <QDBusMetaType>
#include <QTest>

#include <gtest/gtest.h>

namespace quorvane::test {
namespace {

using namespace std::chrono_literals;

class MemoryEndToEnd : public MailHostTest {
protected:
    void TearDown() override
    {
        WorkspaceHost::install(nullptr);
        delegate.reset();
        indexer.reset();
        MailHostTest::TearDown();
    }

    void launch()
    {
        registerDesignModule();
        indexer = std::make_unique<StyleIndexer>(preferences,
                                                 StyleIndexer::Options{.dataDirectory = temp.file(QStringLiteral("Quorvane"))});
        app = std::make_unique<FakeApp>(temp.file(QStringLiteral("history.json")));
        app->settings.setHasCompletedOnboarding(true);
        AppEnvironment env = app->environment();
        env.styleIndexing = std::make_shared<SentMailStyleIndexing>(indexer.get());
        env.makePanel = [this] {
            auto made = std::make_unique<AppFloatingPanel>(std::make_unique<FloatingPanel>());
            panel = &made->panel();
            return std::unique_ptr<FloatingPanelHost>(std::move(made));
        };
        delegate = std::make_unique<AppDelegate>(env);
        delegate->applicationDidFinishLaunching();
        app->scheduler->advance(10s);
        WorkspaceHost::install(std::make_shared<DelegateWorkspaceHost>());
    }

    VoicePreferencesStore preferences{temp.file(QStringLiteral("voice_preferences.json"))};
    std::unique_ptr<StyleIndexer> indexer;
    std::unique_ptr<FakeApp> app;
    std::unique_ptr<AppDelegate> delegate;
    FloatingPanel* panel = nullptr;
};

TEST_F(MemoryEndToEnd, ReindexFindOpenAndHandToTheAssistant)
{
    host->start();
    host->waitUntilIndexed();
    launch();

    // 1. The application's re-index reloads the shared memory from the stored samples.
    delegate->reindex();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !delegate->reindexInProgress(); }, 60000));
    ASSERT_EQ(StyleIndexerStatus::shared().lastError(), std::nullopt);
    // Every sent reply of the sample, in both accounts.
    EXPECT_EQ(ConversationMemory::shared().documentCount(), 14);

    RelationshipMemoryViewModel::Environment env;
    env.activity = &app->history;
    env.reloadIndex = [store = &indexer->store()] {
        return runInPool([store] { ConversationMemory::shared().reload(*store); });
    };
    auto page = std::make_unique<RelationshipMemoryViewModel>(env);
    page->pageShown();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page->isLoadingIndex(); }, 10000));
    page->setQuery(QStringLiteral("agenda"));
    page->search();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page->isSearching(); }, 10000));
    ASSERT_EQ(page->controller().matches().size(), 1);
    const ConversationMemoryMatch match = page->controller().matches().first();
    EXPECT_TRUE(match.excerpt.contains(QStringLiteral("first agenda by Wednesday")));
    ASSERT_TRUE(match.canOpenInMail());
    EXPECT_TRUE(page->errorMessage().isEmpty());

    // 2. View in mail: the host selects the sent message and comes to the front.
    page->openInMail(match.id);
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->openingID().isEmpty(); }, 20000));
    EXPECT_EQ(page->errorMessage(), QString());
    QDBusMessage selection = host->bus().call(QDBusMessage::createMethodCall(
        mailhostbus::service, mailhostbus::controlPath, mailhostbus::controlInterface, QStringLiteral("Selection")));
    ASSERT_EQ(selection.arguments().size(), 1);
    EXPECT_EQ(qdbus_cast<QList<qlonglong>>(selection.arguments().first()), QList<qlonglong>{*match.libraryID});
    EXPECT_EQ(host->control(QStringLiteral("IsFrontmost")), QStringLiteral("true"));

    // 3. Use selected: the cue is the panel's free-form request, and the panel is shown.
    page->setSelected(match.id, true);
    page->addSelectedToAssistant();
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->viewModel().input(), RelationshipMemoryViewModel::cue({match}));
    EXPECT_EQ(panel->viewModel().currentAction(), PanelAction::freeform);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(app->history.records().first().kind, QuorvaneActivityKind::relationshipMemory);
}

} // namespace
} // namespace quorvane::test
