#pragma once

#include "MailTestSupport.h"
#include "foundation/Localization.h"
#include "mail/DeadlineTimer.h"
#include "mail/MailBridge.h"
#include "mail/ScriptRunner.h"
#include "platform/scripthost/LinuxScriptHost.h"
#include "support/MailHostProcess.h"
#include "support/TempDir.h"

#include <memory>

namespace quorvane::test {

// A test against the real mail host, which keeps its data in the test's folder "host", and
// the product's script runner for it, which keeps its flight log in "logs" and is the
// bridge's runner during the test. When the host is not running, the runner starts one with
// the host's default arguments. The test starts the host.
class MailHostTest : public TempDirTest {
protected:
    explicit MailHostTest(QString platform = QStringLiteral("offscreen")) : m_platform(std::move(platform)) {}

    void SetUp() override
    {
        TempDirTest::SetUp();
        installTranslations();
        host = std::make_unique<MailHostProcess>(temp.file(QStringLiteral("host")), m_platform);
        recorder = std::make_shared<ScriptFlightRecorder>(temp.file(QStringLiteral("logs")));
        auto workspace = std::make_shared<LinuxWorkspace>(host->workspaceOptions(host->arguments()));
        runner = std::make_shared<ScriptRunner>(ScriptRunner::Dependencies{
            std::make_shared<LinuxScriptHost>(LinuxScriptHost::Options{host->bus(), workspace}), workspace, recorder,
            std::make_shared<SystemDeadlineTimer>()});
        previous = MailBridge::setRunner(runner);
    }
    void TearDown() override
    {
        MailBridge::setRunner(previous);
        runner.reset(); // lets a request still with the host finish
        recorder->waitForPendingWrites();
        host.reset(); // also ends a host the runner started
        TempDirTest::TearDown();
    }

    std::unique_ptr<MailHostProcess> host;
    std::shared_ptr<ScriptFlightRecorder> recorder;
    std::shared_ptr<ScriptRunner> runner;

private:
    QString m_platform;
    std::shared_ptr<ScriptRunner> previous;
};

} // namespace quorvane::test
