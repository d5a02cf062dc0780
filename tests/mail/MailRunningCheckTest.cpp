// Whether the mail program runs, as the asynchronous families ask it before their scripts:
// always by awaiting the workspace, never with the form that waits for the bus on the
// calling thread.
#include "mail/InboxResetApply.h"
#include "mail/InboxResetScan.h"
#include "mail/InboxResetUndo.h"
#include "mail/MessageActions.h"

#include "MailTestSupport.h"
#include "ScriptedMailTest.h"

#include <gtest/gtest.h>

#include <QThread>

#include <atomic>

using namespace quorvane;
using namespace quorvane::MailBridge;
using namespace quorvane::test;

namespace {

// The workspace of the fixture, counting the waiting questions put on the main thread.
class MainThreadAudit final : public Workspace {
public:
    explicit MainThreadAudit(std::shared_ptr<Workspace> inner) : m_inner(std::move(inner)) {}

    // The blocking form is counted and still answered, so a family that uses it behaves as usual
    // and is caught by the counter alone. Calls from other threads are not counted, since waiting
    // there does not hold up the main thread.
    QStringList runningApplications() override
    {
        if (QThread::currentThread() == QCoreApplication::instance()->thread())
            ++blockingOnMainThread;
        return m_inner->runningApplications();
    }
    // Passed straight to the inner workspace and not through the method above, so awaiting the
    // answer leaves the counter alone.
    QCoro::Task<QStringList> runningApplicationsAsync() override { return m_inner->runningApplicationsAsync(); }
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

    // Not reset between cases. Once it leaves zero, every later case reports it too, so the first
    // one to fail is the one that blocked.
    std::atomic<int> blockingOnMainThread{0};

private:
    std::shared_ptr<Workspace> m_inner;
};

// How an awaited family ended: refused because the mail program does not run, or not.
template <typename T>
bool refusedAsNotRunning(QCoro::Task<T> task)
{
    // The task is handed over as a parameter because parameters move into the coroutine's own
    // frame, while captures would stay in the lambda object. The value of a completed task is
    // dropped, so one helper serves families with different results.
    return QCoro::waitFor([](QCoro::Task<T> t) -> QCoro::Task<bool> {
        try {
            co_await std::move(t);
        } catch (const InboxResetBackendError& e) {
            // The families report the same condition with two error types, hence two handlers.
            // Another kind of error gives false, so a case cannot pass by failing for a different
            // reason.
            co_return e.kind() == InboxResetBackendError::Kind::mailNotRunning;
        } catch (const MailBridgeError& e) {
            co_return e == MailBridgeError::mailNotRunning();
        }
        // Reached when the task completed without an error.
        co_return false;
    }(std::move(task)));
}

class MailRunningCheck : public ScriptedMailTest {
protected:
    void SetUp() override
    {
        ScriptedMailTest::SetUp();
        // Replaces the bridge's runner with one that differs in its workspace: questions go
        // through the audit, while host, recorder and deadlines remain those of the fixture and
        // can still be inspected.
        MailBridge::setRunner(std::make_shared<ScriptRunner>(
            ScriptRunner::Dependencies{host, audit, recorder, deadlines}));
    }

    // Wraps the fixture's workspace when the test object is constructed, before SetUp, so
    // workspace has to be set by then. Both refer to the same object, and a setRunning on
    // workspace therefore shows through the audit.
    std::shared_ptr<MainThreadAudit> audit = std::make_shared<MainThreadAudit>(workspace);
};

TEST_F(MailRunningCheck, FamiliesAwaitTheAnswerInsteadOfWaitingForTheBus)
{
    InboxResetMessage message;
    message.accountID = QStringLiteral("ACC-1");
    message.mailboxName = QStringLiteral("INBOX");
    message.libraryID = 7;
    message.rfcMessageID = QStringLiteral("m7@x");
    const InboxResetDecision trash{message, InboxResetAction::trash};
    const InboxResetUndoItem undo{message, message.id(), InboxResetAction::trash};

    // Each call sits in a function so that its task is created inside the loop, after the program
    // has been marked as not running, and not while the table is built.
    const struct {
        const char* name;
        std::function<bool()> refused;
    } cases[] = {
        {"mailbox scope", [] { return refusedAsNotRunning(inboxResetMailboxScopeAsync()); }},
        {"snapshot", [] { return refusedAsNotRunning(inboxResetSnapshotAsync(10, std::nullopt)); }},
        {"apply", [&] { return refusedAsNotRunning(applyInboxResetBatchAsync({trash})); }},
        {"undo", [&] { return refusedAsNotRunning(undoInboxResetBatchAsync({undo})); }},
        {"reveal", [&] { return refusedAsNotRunning(openInboxResetMessageAsync(message)); }},
        {"memory match", [] { return refusedAsNotRunning(openConversationMemoryMatchAsync({})); }},
        // Without the mail program there is nothing to reconcile: no answer, no script.
        {"reconcile", [&] { return !QCoro::waitFor(reconcileInboxResetMoveAsync(trash)).has_value(); }},
    };
    // Has to precede the loop, as every row expects the answer "not running".
    workspace->setRunning(MailBridge::mailBundleIdentifier, false);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(c.refused());
        // Checked after each row, because a family could give the right refusal and still have
        // waited on the main thread to get it.
        EXPECT_EQ(audit->blockingOnMainThread.load(), 0);
    }
    // Covers all the rows at once: none of the families sent a script before finding out that the
    // program does not run.
    EXPECT_TRUE(host->executed().isEmpty());

    // Running: the scope question goes on to its script.
    workspace->setRunning(MailBridge::mailBundleIdentifier, true);
    // False here means only that the call was not refused for this reason; it may have ended in
    // another error. The next line shows that the script was really reached.
    EXPECT_FALSE(refusedAsNotRunning(inboxResetMailboxScopeAsync()));
    EXPECT_EQ(host->executedFamilies(), QStringList{QStringLiteral("inboxResetScope")});
    // The path with the program running must not block either, so the counter is checked once
    // more.
    EXPECT_EQ(audit->blockingOnMainThread.load(), 0);
}

} // namespace
