#pragma once

// The mail bridge over a scripted mail program, installed for one test: the program is
// running, every script goes to `host`, deadlines pass only when the test fires them, and
// the flight log writes into the test's temporary folder.

#include "MailTestSupport.h"
#include "TempDir.h"

#include "foundation/Localization.h"
#include "mail/MailBridge.h"
#include "mail/ScriptFlightRecorder.h"
#include "mail/ScriptRunner.h"
#include "platform/scripthost/FakeScriptHost.h"
#include "platform/workspace/FakeWorkspace.h"

#include <memory>

namespace quorvane::test {

class ScriptedMailTest : public TempDirTest {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        installTranslations();
        workspace->setRunning(MailBridge::mailBundleIdentifier, true);
        recorder = std::make_shared<ScriptFlightRecorder>(temp.file(QStringLiteral("logs")));
        runner = std::make_shared<ScriptRunner>(ScriptRunner::Dependencies{host, workspace, recorder, deadlines});
        previousRunner = MailBridge::setRunner(runner);
    }
    void TearDown() override
    {
        MailBridge::setRunner(previousRunner);
        host->release();
        runner.reset();
        recorder->waitForPendingWrites();
        TempDirTest::TearDown();
    }

    std::shared_ptr<FakeScriptHost> host = std::make_shared<FakeScriptHost>();
    std::shared_ptr<FakeWorkspace> workspace = std::make_shared<FakeWorkspace>();
    std::shared_ptr<FakeDeadlineTimer> deadlines = std::make_shared<FakeDeadlineTimer>();
    std::shared_ptr<ScriptFlightRecorder> recorder;
    std::shared_ptr<ScriptRunner> runner;
    std::shared_ptr<ScriptRunner> previousRunner;
};

} // namespace quorvane::test
