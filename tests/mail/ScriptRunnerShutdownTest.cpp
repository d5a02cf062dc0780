// The script runner when the application ends: its callers are answered at once (a
// timeout) instead of waiting out their budgets, with a program still running in the mail
// program and another queued behind it. Process-wide, so it runs in a process of its own.
#include "mail/DeadlineTimer.h"
#include "mail/ScriptRunner.h"

#include "MailTestSupport.h"
#include "TempDir.h"
#include "foundation/Localization.h"
#include "foundation/Shutdown.h"
#include "platform/scripthost/FakeScriptHost.h"
#include "platform/workspace/FakeWorkspace.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <cstdio>
#include <future>

using namespace quorvane;
using namespace quorvane::test;

// The block inside EXPECT_EXIT runs in a child process, whose test expectations would not reach
// the parent. It therefore counts faults, prints them to stderr and reports through its exit code,
// 0 meaning that nothing was wrong.
TEST(ScriptRunnerShutdown, CallersGetATimeoutAtOnceWhenBackgroundWorkStops)
{
    // In this style the child starts the test program afresh and runs up to this statement,
    // instead of going on from a bare fork, which does not mix well with threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TempDir temp;
    EXPECT_EXIT(
        {
            installTranslations();
            auto host = std::make_shared<FakeScriptHost>();
            auto workspace = std::make_shared<FakeWorkspace>();
            workspace->setRunning(QStringLiteral("com.apple.mail"), true);
            host->setBehaviour(QStringLiteral("slow"), FakeScriptHost::Behaviour::answer(QStringLiteral("late")).hanging());
            auto runner = std::make_shared<ScriptRunner>(ScriptRunner::Dependencies{
                host, workspace, std::make_shared<ScriptFlightRecorder>(temp.file(QStringLiteral("logs"))),
                std::make_shared<SystemDeadlineTimer>()});
            const auto call = [runner](const QString& family) {
                // Each caller blocks on its own thread with a budget of 30 seconds. The waits
                // further down last 2 seconds at most, so an answer within them has to come from
                // the shutdown and not from the budget.
                return std::async(std::launch::async, [runner, family] {
                    return runCatching(
                        [&] { return runner->runScript(MailScript{QStringLiteral("get name"), family, {}}, 30); });
                });
            };
            auto running = call(QStringLiteral("slow"));
            const bool started = host->waitUntilStarted(1);
            auto queued = call(QStringLiteral("next"));

            QElapsedTimer took;
            took.start();
            stopBackgroundWork(QDeadlineTimer(300));
            const bool answered = running.wait_for(std::chrono::seconds(2)) == std::future_status::ready
                                  && queued.wait_for(std::chrono::seconds(2)) == std::future_status::ready;
            int faults = 0;
            if (!started || !answered || took.elapsed() > 2500) {
                // Reached also when both callers were answered but too late, which is why the
                // elapsed time is printed next to the two flags.
                std::fprintf(stderr, "started %d, answered %d after %lld ms\n", started, answered,
                             static_cast<long long>(took.elapsed()));
                ++faults;
            } else {
                // Both futures are known to be ready in this branch, so get() returns at once. In
                // the other branch it could block on a caller that is still waiting.
                for (const RunResult& result : {running.get(), queued.get()}) {
                    // The error names the full budget of 30 seconds, not the short time the caller
                    // really waited.
                    if (result.error != MailBridgeError::mailTimeout(30)) {
                        std::fprintf(stderr, "got %s\n", describe(result).c_str());
                        ++faults;
                    }
                }
            }
            // Nothing ran after the one the mail program held.
            if (host->executedFamilies() != QStringList{QStringLiteral("slow")})
                ++faults;
            host->release();
            std::fflush(stderr);
            std::_Exit(faults == 0 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}
