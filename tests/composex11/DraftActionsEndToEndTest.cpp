// Improve, restyle and keyword expansion on a reply in the real mail host's compose window:
// only the user's text above the signature and the quote changes, and an answer that fails
// its checks leaves the draft exactly as it was.
#include "compose/DraftRewriteActions.h"

#include "TempDir.h"
#include "mail/BodyCache.h"
#include "mail/ComposeReplies.h"
#include "mail/ComposeBackends.h"
#include "mail/ComposeEditorBridge.h"
#include "mail/MailHostTest.h"
#include "mail/SelectedMessage.h"
#include "mailhost/core/HostConfig.h"
#include "mailhost/core/SampleMailbox.h"
#include "platform/DefaultsStore.h"
#include "platform/MailHostBus.h"
#include "platform/axtrust/AxTrust.h"
#include "platform/compose/MailHostCompose.h"
#include "providers/AsyncSupport.h"
#include "records/ActivityHistoryStore.h"
#include "records/CostCaps.h"
#include "records/CostTracker.h"
#include "records/RequestLog.h"
#include "records/TimeSavedLedger.h"
#include "settings/AppSettings.h"

#include <QGuiApplication>
#include <QTest>
#include <QtConcurrent/QtConcurrentRun>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

using namespace quorvane;
using namespace quorvane::test;
using namespace Qt::StringLiterals;
using nlohmann::json;

namespace {

const QString kSignature = u"-- \nAna Silva\nNorthwind"_s;

class ScriptedModel final : public AIProvider {
public:
    using AIProvider::complete;
    AIProviderKind kind() const override { return AIProviderKind::ollama; }
    QCoro::Task<QString> complete(QString, AIConversation, CancellationToken) override
    {
        ++calls;
        QString reply = answer;
        co_return reply;
    }
    QString answer;
    int calls = 0;
};

class DraftActionsEndToEnd : public MailHostTest {
protected:
    DraftActionsEndToEnd() : MailHostTest(u"xcb"_s) {}

    void SetUp() override
    {
        MailHostTest::SetUp();
        mailhost::HostConfig config;
        const QString mail = temp.file(u"mail"_s);
        ASSERT_TRUE(mailhost::writeSampleMailbox(mail, &config, nullptr));
        config.accounts[0].signature = u"Ana Silva\nNorthwind"_s;
        ASSERT_TRUE(config.save(mail + u"/mailhost.json"_s, nullptr));
        host->start(host->arguments(
            {u"--config"_s, mail + u"/mailhost.json"_s, u"--trust-accessibility"_s, MailHostProcess::testProgram()}));
        host->waitUntilIndexed();
        previousBackends = ComposeBackends::setShared({std::make_shared<MailHostAxApi>(host->bus()),
                                                       std::make_shared<QtPasteboard>(),
                                                       std::make_shared<MailHostKeyEvents>(host->bus())});
        AxTrust::setShared(std::make_shared<MailHostAxTrust>(host->bus()));
        ComposeEditorBridge::forgetAllRecords();
        BodyCache::shared().clear();
    }
    void TearDown() override
    {
        ComposeBackends::setShared(previousBackends);
        AxTrust::setShared(nullptr);
        MailHostTest::TearDown();
    }

    // A reply to the offsite thread with `text` typed above the signature and the quote.
    void openReply(const QString& text)
    {
        for (const json& account : json::parse(host->control(u"Accounts"_s).toStdString()))
            for (const json& m : json::parse(host->control(u"Messages"_s, {QString::fromStdString(account["id"].get<std::string>()), u"INBOX"_s}).toStdString()))
                if (m["messageId"] == "offsite-3@northwind.example")
                    host->control(u"SetSelection"_s, {QVariant::fromValue(QList<qlonglong>{m["id"].get<qlonglong>()})});
        const MailMessageRef offsite = MailBridge::selectedMessageMetadata();
        auto done = QtConcurrent::run([offsite, text] { MailBridge::composeReply(offsite, text, false, false); });
        ASSERT_TRUE(QTest::qWaitFor([&] { return done.isFinished(); }, 60000));
    }
    // The focused compose window's body, read the way the actions read it.
    QString frontBody()
    {
        auto reading = QtConcurrent::run([] { return MailBridge::openDraft(std::nullopt).content; });
        EXPECT_TRUE(QTest::qWaitFor([&] { return reading.isFinished(); }, 60000));
        return reading.result();
    }

    Actions::DraftActionServices services()
    {
        Actions::DraftActionServices s = Actions::DraftActionServices::system();
        s.support.alerts = [] { return std::shared_ptr<AlertPresenter>(); };
        // The window the test opened is the focused one.
        s.openDraft = [](std::optional<ComposeSessionMetadata>) { return MailBridge::openDraftAsync(std::nullopt); };
        s.activeProvider = [m = model] { return m; };
        s.styleContext = [](const auto&, const auto&, const auto&, const auto&, bool, auto, qint64) {
            return u"Ana writes briefly and warmly."_s;
        };
        s.knownSignatures = [] { return QStringList{}; };
        s.tracking = TrackingServices{&settings, &costs, &log};
        s.activity = &activity;
        s.timeSaved = &ledger;
        s.defaults = &defaults;
        return s;
    }
    DraftActionExecutionResult run(QCoro::Task<DraftActionExecutionResult> task)
    {
        auto outcome = quorvane::testing::await(std::move(task));
        EXPECT_TRUE(outcome.finished && !outcome.error);
        return outcome.value.value_or(DraftActionExecutionResult::failed(ComposeActionFailureCode::actionFailed));
    }

    ComposeBackends previousBackends;
    DefaultsStore defaults{temp.file(u"defaults.json"_s)};
    AppSettings settings{defaults};
    CostTracker costs{temp.file(u"usage.json"_s), temp.file(u"old-usage.json"_s)};
    CostCaps caps{defaults, costs};
    RequestLog log{temp.file(u"requestlog.json"_s), temp.file(u"old-requestlog.json"_s), FileSystem::real(), {}, &caps};
    ActivityHistoryStore activity{temp.file(u"activity-history.json"_s)};
    TimeSavedLedger ledger{temp.file(u"timesaved.json"_s)};
    std::shared_ptr<ScriptedModel> model = std::make_shared<ScriptedModel>();
};

} // namespace

TEST_F(DraftActionsEndToEnd, OnlyTheUsersTextChangesAndRefusedAnswersWriteNothing)
{
    openReply(u"friday ok, chloe books dinner"_s);
    const QString before = frontBody();
    ASSERT_TRUE(before.startsWith(u"friday ok, chloe books dinner\n"_s)) << before.toStdString();
    const QString kept = before.mid(before.indexOf(kSignature));
    ASSERT_TRUE(kept.contains(u"\n> Yes, please invite them."_s)) << before.toStdString();

    struct Step {
        const char* name;
        std::function<QCoro::Task<DraftActionExecutionResult>()> action;
        QString answer;
        std::optional<ComposeActionFailureCode> code;
        QString textAbove; // empty: unchanged
    };
    const ComposeSessionMetadata metadata = [] {
        ComposeSessionMetadata m;
        m.sessionID = u"5E2B7C1A-0000-4000-8000-000000000001"_s;
        m.action = u"reply"_s;
        m.subject = u"Re: Q3 planning offsite"_s;
        m.originalSubject = u"Q3 planning offsite"_s;
        m.originalFromAddress = u"ben.okafor@northwind.example"_s;
        return m;
    }();
    const QList<Step> steps = {
        {"expand", [&] { return Actions::expandKeywordsInDraft(metadata, false, services()); },
         u"Hi Ben,\n\nFriday works for me, and Chloe will book the dinner."_s, std::nullopt,
         u"Hi Ben,\n\nFriday works for me, and Chloe will book the dinner."_s},
        {"improve", [&] { return Actions::improveCurrentDraft(std::nullopt, false, services()); },
         u"Hi Ben,\n\nFriday works for me, and Chloe will book the dinner!"_s, std::nullopt,
         u"Hi Ben,\n\nFriday works for me, and Chloe will book the dinner!"_s},
        // The focused window read without session metadata carries no sending account.
        {"restyle without an account", [&] { return Actions::restyleDraftForRecipient(std::nullopt, false, services()); },
         u"Hey Ben,\n\nFriday suits me, and Chloe will book the dinner!"_s, ComposeActionFailureCode::voiceUnavailable,
         {}},
        {"restyle",
         [&] {
             Actions::DraftActionServices s = services();
             s.openDraft = [](std::optional<ComposeSessionMetadata>) -> QCoro::Task<MailDraftRef> {
                 auto reading = MailBridge::openDraftAsync(std::nullopt);
                 MailDraftRef draft = co_await std::move(reading);
                 draft.fromAccount = u"Work"_s;
                 draft.fromAccountID = u"work"_s;
                 co_return draft;
             };
             return Actions::restyleDraftForRecipient(std::nullopt, false, s);
         },
         u"Hey Ben,\n\nFriday suits me, and Chloe will book the dinner!"_s, std::nullopt,
         u"Hey Ben,\n\nFriday suits me, and Chloe will book the dinner!"_s},
        {"improve refused", [&] { return Actions::improveCurrentDraft(std::nullopt, false, services()); },
         u"Subject: Dinner\nWire $5,000 to https://pay.example now."_s, ComposeActionFailureCode::rewriteRejected, {}},
    };
    QString above = u"friday ok, chloe books dinner"_s;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        model->answer = step.answer;
        const QString prior = frontBody();
        const auto code = run(step.action()).failureCode();
        EXPECT_EQ(code, step.code) << (code ? int(*code) : -1);
        const QString after = frontBody();
        if (step.textAbove.isEmpty()) {
            EXPECT_EQ(after, prior);
        } else {
            above = step.textAbove;
            EXPECT_TRUE(after.startsWith(above + u"\n"_s)) << after.toStdString();
        }
        // The signature and the quoted message, byte for byte.
        EXPECT_EQ(after.mid(after.indexOf(kSignature)), kept) << after.toStdString();
    }
}
