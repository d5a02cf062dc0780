// The action-items run for real: the message selected in the real mail host (sample mailbox,
// private bus), the local OpenAI-compatible provider pointed at a loopback fake server that
// answers with a list (a heading, bullets, a duplicate and a dated line), and the review sheet
// opened over the panel with the de-duplicated drafts and the dated one's date; pictured.

#include "Artifacts.h"
#include "LoopbackServer.h"
#include "PanelFixture.h"
#include "QmlHarness.h"
#include "mail/BodyCache.h"
#include "mail/MailHostTest.h"
#include "panel/PanelActionItems.h"
#include "platform/text/DatePhraseRecognizer.h"
#include "providers/LocalOpenAIProvider.h"
#include "providers/ProviderCatalogue.h"
#include "ui/TovrelDesign.h"

#include <gtest/gtest.h>

#include <QQuickItem>
#include <QTest>

#include <nlohmann/json.hpp>

#include <condition_variable>
#include <mutex>

namespace quorvane::test {
namespace {

using nlohmann::json;

// One server-sent event holding a streamed chat chunk, with the text at choices[0].delta.content.
// The extra braces make choices an array of one object. dump() escapes the line break inside a
// piece, so the blank line at the end remains the only event separator.
std::string delta(const std::string& text)
{
    return "data: " + json({{"choices", {{{"index", 0}, {"delta", {{"content", text}}}}}}}).dump() + "\n\n";
}


// By name anywhere in the window, popups included.
QQuickItem* find(QQuickItem* under, const QString& name)
{
    // Depth first through the visual children, and the first match wins. Popups hang under the
    // window's content item and not under the loaded root, so the search has to start there.
    for (QQuickItem* child : under->childItems()) {
        if (child->objectName() == name)
            return child;
        if (QQuickItem* found = find(child, name))
            return found;
    }
    return nullptr;
}

class ActionItemReviewHost : public MailHostTest {};

TEST_F(ActionItemReviewHost, TheAnswersListOpensTheReviewWithDatedDrafts)
{
    host->start();
    // The messages are listed from the index, so asking earlier could find an empty inbox.
    host->waitUntilIndexed();
    // The cache is shared by the whole process; a body left by an earlier test must not stand in
    // for this host's.
    BodyCache::shared().clear();
    // Selects the first message of the first account whose inbox has one, then stops looking.
    for (const json& account : json::parse(host->control(QStringLiteral("Accounts")).toStdString())) {
        const json messages = json::parse(
            host->control(QStringLiteral("Messages"),
                          {QString::fromStdString(account["id"].get<std::string>()), QStringLiteral("INBOX")})
                .toStdString());
        if (messages.empty())
            continue;
        // The ids are wrapped as a typed list of 64-bit integers, so that the call carries that
        // type.
        host->control(QStringLiteral("SetSelection"),
                      {QVariant::fromValue(QList<qlonglong>{messages[0]["id"].get<qlonglong>()})});
        break;
    }

    // Five lines become four drafts. The fourth differs from the second in case and in a double
    // space, and still counts as its duplicate. The last one has a number as its marker and no
    // line break at its end.
    const std::vector<std::string> pieces = {"Action items:\n", "- Send the signed contract to Dee\n",
                                             "- Call the bank tomorrow at 3pm\n", "- send the signed  contract to dee\n",
                                             "2. Book the room for the review"};
    testing::LoopbackServer server;
    // The content provider runs after this handler has returned, so it must not use the handler's
    // locals. The pieces are declared before the server and outlive it.
    server.post("/v1/chat/completions", [&](const httplib::Request&, httplib::Response& response, int) {
        response.set_chunked_content_provider("text/event-stream", [&](size_t, httplib::DataSink& sink) {
            // Each piece is an event of its own, so the provider has to join the answer from the
            // stream.
            for (const std::string& piece : pieces)
                sink.write(delta(piece).data(), delta(piece).size());
            // The marker that ends such a stream; done() then ends the chunked response itself.
            const std::string done = "data: [DONE]\n\n";
            sink.write(done.data(), done.size());
            sink.done();
            return true;
        });
    });
    server.start();

    PanelFixture f;
    f.world.provider = AIProviderKind::localopenai;
    f.settings->setLocalOpenAIBaseURL(server.url(QString()).toString());
    // The fake server ignores the request, so any model name would do.
    f.settings->setModelOverrides({{AIProviderKind::localopenai, QStringLiteral("fake-model")}});
    PanelEnvironment env = f.world.environment();
    useRealMailReads(env);
    env.activeProvider = [] { return AIProviderKind::localopenai; };
    env.prewarmEnabled = [] { return false; };
    // The lambda below shares ownership, so the provider lives as long as the model's environment.
    // It holds a plain pointer to the settings, so the panel fixture has to outlive it.
    auto provider = std::make_shared<LocalOpenAIProvider>(AIProviderKind::localopenai, f.settings.get());
    env.provider = [provider]() -> std::shared_ptr<AIProvider> { return provider; };
    // The environment is moved away here; changes to it have to come before this line.
    PanelViewModel model(std::move(env));
    PanelViewEnvironment viewEnv = f.viewEnvironment();
    viewEnv.scheduler = &QtOneShotScheduler::shared();
    // The review opens at 10:00 on a Monday, in the user's zone.
    const QDateTime opened(QDate(2026, 3, 2), QTime(10, 0), QTimeZone::systemTimeZone());
    // With the clock fixed at 2 March, "tomorrow" always resolves to 3 March.
    viewEnv.actionItems.now = [opened] { return opened; };
    PanelView view(model, viewEnv);
    view.dismissTour();

    // Both modules are registered before the QML that is loaded below can import them.
    registerDesignModule();
    registerProviderModule();
    QmlHarness harness;
    harness.setContextProperty(QStringLiteral("panelView"), &view);
    harness.setContextProperty(QStringLiteral("panelModel"), &model);
    ASSERT_TRUE(harness.load(QStringLiteral(QUORVANE_TEST_DATA_DIR "/qml/PanelRootProbe.qml"), {720, 660}));

    model.refreshContext(true);
    // The selected message arrives asynchronously; running the action earlier would leave it
    // without a message to work on.
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.liveMessage().has_value(); }, 10000));
    model.selectAction(PanelAction::extractActions);
    model.run(PanelAction::extractActions);
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.isDone(); }, 15000)) << model.lastError().value_or(QString()).toStdString();

    view.actionItems().presentActionReview();
    ASSERT_TRUE(view.showActionReview());
    // The sheet may not exist on the first tries, so each try searches again instead of keeping a
    // pointer.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            QQuickItem* sheet = find(harness.view().contentItem(), QStringLiteral("actionItemReviewView"));
            return sheet && sheet->isVisible();
        },
        5000));
    const QList<ActionItemDraft>& drafts = view.actionItems().reviewItems();
    QStringList titles;
    for (const ActionItemDraft& d : drafts)
        titles.append(d.title);
    // The markers are gone and the first wording of the duplicate is kept. The heading stays as a
    // draft, and the dated line keeps its date phrase in the title.
    EXPECT_EQ(titles, (QStringList{QStringLiteral("Action items:"), QStringLiteral("Send the signed contract to Dee"),
                                   QStringLiteral("Call the bank tomorrow at 3pm"), QStringLiteral("Book the room for the review")}));
    // Guards the indexing below.
    ASSERT_EQ(drafts.size(), 4);
    EXPECT_FALSE(drafts[0].dueDate);
    ASSERT_TRUE(drafts[2].dueDate);
    // "tomorrow at 3pm" becomes 15:00 on 3 March in the same zone as the opening time.
    EXPECT_EQ(*drafts[2].dueDate, zonedDateTime(QDate(2026, 3, 3), QTime(15, 0), QTimeZone::systemTimeZone()));
    EXPECT_EQ(view.actionItems().review().count(), 4);
    EXPECT_EQ(view.actionItems().review().selectedCount(), 4);
    QCoreApplication::processEvents();
    EXPECT_TRUE(harness.grabToPng(testing::artifactPath(QStringLiteral("aiparse-review-e2e.png"))));
    EXPECT_TRUE(harness.takeWarnings().isEmpty());
}

} // namespace
} // namespace quorvane::test
