// The Inbox Reset apply when the mail program goes away between the check before the script
// and the script's turn: "not running" must mean "nothing was sent", so it may come only
// from that check.
#include "mail/InboxResetApply.h"

#include "ScriptedMailTest.h"

#include <gtest/gtest.h>

#include <atomic>

using namespace quorvane;
using namespace quorvane::MailBridge;
using namespace quorvane::test;
using Failure = InboxResetBackendFailure;
using Kind = InboxResetBackendError::Kind;
using Action = InboxResetAction;

namespace {

// Running for the first awaited question only; gone for the runner's check at the
// script's turn and for every later question.
class GoneAfterFirstLook final : public Workspace {
public:
    explicit GoneAfterFirstLook(std::shared_ptr<Workspace> inner) : m_inner(std::move(inner)) {}

    QStringList runningApplications() override { return {}; }
    QCoro::Task<QStringList> runningApplicationsAsync() override
    {
        if (m_asked.fetch_add(1) == 0)
            co_return QStringList{MailBridge::mailBundleIdentifier};
        co_return QStringList{};
    }
    std::optional<ApplicationLocation> applicationLocation(const QString& id) override
    {
        return m_inner->applicationLocation(id);
    }
    void openApplication(const ApplicationLocation& location, const OpenConfiguration& configuration,
                         std::function<void(std::optional<QString>)> completion) override
    {
        m_inner->openApplication(location, configuration, std::move(completion));
    }
    QCoro::Task<std::optional<QString>> runningVersion(QString id) override { return m_inner->runningVersion(id); }
    QCoro::Task<std::optional<QString>> installedVersion(QString id) override { return m_inner->installedVersion(id); }
    QCoro::Task<std::optional<qint64>> processIdentifier(QString id) override { return m_inner->processIdentifier(id); }
    QCoro::Task<> activate(QString id) override { return m_inner->activate(id); }
    QCoro::Task<bool> requestQuit(QString id) override { return m_inner->requestQuit(id); }

private:
    std::shared_ptr<Workspace> m_inner;
    std::atomic<int> m_asked{0};
};

struct Ending {
    std::optional<QList<InboxResetBackendMutation>> rows;
    std::optional<Kind> backendError;
    std::optional<MailBridgeError::Kind> bridgeError;
};

Ending run(QList<InboxResetDecision> decisions)
{
    return QCoro::waitFor([](QList<InboxResetDecision> d) -> QCoro::Task<Ending> {
        Ending e;
        try {
            auto rows = co_await applyInboxResetBatchAsync(std::move(d));
            e.rows = std::move(rows);
        } catch (const InboxResetBackendError& error) {
            e.backendError = error.kind();
        } catch (const MailBridgeError& error) {
            e.bridgeError = error.kind();
        }
        co_return e;
    }(std::move(decisions)));
}

InboxResetMessage message(qint64 library)
{
    InboxResetMessage m;
    m.accountID = u"ACC-1"_qs;
    m.mailboxName = u"INBOX"_qs;
    m.libraryID = library;
    m.rfcMessageID = QStringLiteral("m%1@x").arg(library);
    return m;
}

class InboxResetApplyMailGone : public ScriptedMailTest {};

TEST_F(InboxResetApplyMailGone, OnlyTheCheckBeforeTheScriptSaysNotRunning)
{
    const InboxResetDecision trash{message(1), Action::trash};
    const InboxResetDecision archive{message(2), Action::archive};
    const InboxResetDecision markRead{message(3), Action::markRead};
    const struct {
        const char* name;
        QList<InboxResetDecision> batch;
        bool rowsExpected;
    } cases[] = {
        // Moves: each stays uncertain (nobody can look at its source any more).
        {"moves", {trash, archive}, true},
        // A mark-read cannot be looked at: another error, never "nothing sent".
        {"mark read", {markRead}, false},
        {"mark read among moves", {trash, markRead}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto gone = std::make_shared<GoneAfterFirstLook>(workspace);
        MailBridge::setRunner(std::make_shared<ScriptRunner>(ScriptRunner::Dependencies{host, gone, recorder, deadlines}));
        const Ending e = run(c.batch);
        EXPECT_EQ(e.backendError, std::nullopt);
        if (c.rowsExpected) {
            ASSERT_TRUE(e.rows);
            ASSERT_EQ(e.rows->size(), c.batch.size());
            for (qsizetype i = 0; i < c.batch.size(); ++i) {
                EXPECT_EQ((*e.rows)[i].originalLocator, c.batch[i].message.id());
                EXPECT_EQ((*e.rows)[i].failure, Failure::mutationUncertain);
                EXPECT_EQ((*e.rows)[i].currentLocator, std::nullopt);
            }
        } else {
            EXPECT_EQ(e.bridgeError, MailBridgeError::Kind::scriptError);
        }
    }
    // The check before the script still refuses with "not running", and then sends nothing.
    workspace->setRunning(MailBridge::mailBundleIdentifier, false);
    MailBridge::setRunner(runner);
    EXPECT_EQ(run({trash}).backendError, Kind::mailNotRunning);
    EXPECT_TRUE(host->executed().isEmpty());
}

} // namespace
