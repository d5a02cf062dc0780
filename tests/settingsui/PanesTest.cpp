// The App tab's and the setup group's first state: launch at login as the autostart entry
// says, and the two permissions asked of the mail host without a prompt and without the
// main thread waiting for the answers.
#include "settingsui/AppPaneModel.h"
#include "settingsui/SetupPaneModel.h"

#include "AppTabFakes.h"
#include "platform/DefaultsStore.h"
#include "settings/AppSettings.h"
#include "style/StyleIndexerStatus.h"

#include "platform/axtrust/AxTrust.h"
#include "platform/consent/AutomationConsent.h"
#include "platform/loginitem/LoginItemBackend.h"
#include "support/MainThreadProbe.h"
#include "support/SlowMailHost.h"
#include "support/TempDir.h"

#include <QCoro/QCoroSignal>
#include <QElapsedTimer>
#include <QFile>

#include <gtest/gtest.h>

namespace quorvane {
namespace {

using namespace std::chrono_literals;

class AppPaneTest : public test::TempDirTest {
protected:
    // Declared ahead of settings, which is constructed from it: members are built in this order
    // and destroyed in reverse.
    DefaultsStore defaults;
    AppSettings settings{defaults};
};

TEST_F(AppPaneTest, LaunchAtLoginFollowsTheAutostartEntry)
{
    LoginItemBackend::setShared(nullptr);
    // The reading before anything is registered is the baseline; without it, a pane that always
    // answered true would pass the check further down.
    EXPECT_FALSE(AppPaneModel(settings, AppPaneModel::Environment::system()).launchAtLogin());

    XdgAutostartLoginItem item;
    QString error;
    ASSERT_TRUE(item.registerItem(&error)) << error.toStdString();
    ASSERT_TRUE(QFile::exists(item.entryPath()));
    // A second pane is built because the first was a temporary that ended with its statement. What
    // is checked is therefore the state read at construction, not a live update.
    AppPaneModel pane(settings, AppPaneModel::Environment::system());
    EXPECT_TRUE(pane.launchAtLogin());
    EXPECT_TRUE(pane.behaviorExpanded());
    EXPECT_TRUE(pane.updatesExpanded());
    EXPECT_TRUE(pane.setupExpanded());
    EXPECT_FALSE(pane.bundleVersion().isEmpty());
}

// Holds a permission answer back until the test gives it.
class Gate : public QObject {
    Q_OBJECT
public:
    // Suspends the asking coroutine at the signal and resumes it with the value emitted. An
    // emission made before wait() has been entered is not remembered, so the pane has to ask first
    // and the test answer afterwards.
    QCoro::Task<bool> wait()
    {
        const auto answer = co_await qCoro(this, &Gate::answered);
        co_return answer;
    }
Q_SIGNALS:
    void answered(bool granted);
};

// A setup group over fakes, asking its two questions as `env` says.
struct SetupPaneFixture {
    DefaultsStore defaults;
    AppSettings settings{defaults};
    StyleIndexerStatus status;
    test::SetupFakes fakes;
    // Swaps only the two permission questions into the fake environment; the rest of it stays as
    // the fakes define it.
    std::unique_ptr<SetupPaneModel> make(SetupPaneModel::Check mail, SetupPaneModel::Check trust)
    {
        SetupPaneModel::Environment env = fakes.environment();
        env.mailAutomation = std::move(mail);
        env.accessibility = std::move(trust);
        return std::make_unique<SetupPaneModel>(settings, status, std::move(env));
    }
    // The mail host's own questions (through the process's consent and trust layers).
    std::unique_ptr<SetupPaneModel> makeSystem()
    {
        // Only the two questions are taken from the system environment, so the pane reaches the
        // shared consent and trust layers while its other actions still go to the fakes.
        SetupPaneModel::Environment system = SetupPaneModel::Environment::system(settings);
        return make(system.mailAutomation, system.accessibility);
    }
};

TEST(SetupPane, FlagsReadFalseUntilTheAnswersArrive)
{
    Gate mail;
    Gate trust;
    SetupPaneFixture f;
    auto made = f.make([&] { return mail.wait(); }, [&] { return trust.wait(); });
    SetupPaneModel& pane = *made;
    // Gives the event loop a turn, so that the flags read false because no answer came and not
    // because nothing had run yet.
    QCoreApplication::processEvents();
    EXPECT_FALSE(pane.mailAccessGranted());
    EXPECT_FALSE(pane.accessibilityGranted());
    EXPECT_FALSE(pane.permissionsAnswered());
    EXPECT_EQ(pane.diagnosis(), QString());
    EXPECT_FALSE(pane.showDiag());

    // The answers are let go one at a time: trust arriving first must set its own flag while the
    // mail flag still reads false.
    Q_EMIT trust.answered(true);
    EXPECT_TRUE(test::runEventLoopUntil([&] { return pane.accessibilityGranted(); }, 5s));
    EXPECT_FALSE(pane.mailAccessGranted());
    Q_EMIT mail.answered(true);
    EXPECT_TRUE(test::runEventLoopUntil([&] { return pane.permissionsAnswered(); }, 5s));
    EXPECT_TRUE(pane.mailAccessGranted());
}

TEST(SetupPane, AnswersAfterThePaneWentAreDropped)
{
    Gate mail;
    SetupPaneFixture f;
    // The trust question finishes without suspending, so its answer is expected right after
    // construction, with no turn of the event loop. The mail question stays suspended in the gate
    // when the pane is destroyed.
    auto pane = f.make([&] { return mail.wait(); }, []() -> QCoro::Task<bool> { co_return true; });
    EXPECT_TRUE(pane->accessibilityGranted());
    pane.reset();
    Q_EMIT mail.answered(true); // must not touch the destroyed pane
    QCoreApplication::processEvents();
}

TEST(SetupPane, AsksTheProcessLayersWithoutAPrompt)
{
    auto consent = std::make_shared<ScriptedAutomationConsent>();
    consent->setAnswer(AutomationConsent::granted);
    auto trust = std::make_shared<ScriptedAxTrust>(true);
    // Both layers have to be in place before makeSystem(), because the pane asks its questions as
    // it is made.
    AutomationConsent::setShared(consent);
    AxTrust::setShared(trust);
    SetupPaneFixture f;
    auto made = f.makeSystem();
    SetupPaneModel& pane = *made;
    test::runEventLoopUntil([&] { return pane.permissionsAnswered(); }, 5s);
    EXPECT_TRUE(pane.mailAccessGranted());
    EXPECT_TRUE(pane.accessibilityGranted());
    // Comparing the whole list checks two things: the question was asked once, and it was asked
    // with false, that is, without a prompt.
    EXPECT_EQ(consent->questions(), QList<bool>{false});
    EXPECT_EQ(trust->checks(), QList<bool>{false});
    AutomationConsent::setShared(nullptr);
    AxTrust::setShared(nullptr);
}

TEST(SetupPane, ASlowMailHostNeverHoldsTheMainThread)
{
    test::SlowMailHost host(1500ms);
    host.answer(QStringLiteral("IsTrusted"), {true});
    host.answer(QStringLiteral("AutomationConsent"), {QStringLiteral("granted")});
    AutomationConsent::setShared(std::make_shared<MailHostAutomationConsent>(host.client()));
    AxTrust::setShared(std::make_shared<MailHostAxTrust>(host.client()));
    QElapsedTimer clock;
    clock.start();
    SetupPaneFixture f;
    auto made = f.makeSystem();
    SetupPaneModel& pane = *made;
    // The limit lies well below the host's 1500 ms, so a constructor that waited for even one
    // answer would exceed it. The clock starts before the fixture is built, so all of the
    // construction counts.
    EXPECT_LT(clock.elapsed(), 500);
    EXPECT_FALSE(pane.mailAccessGranted());
    EXPECT_FALSE(pane.accessibilityGranted());
    // Ten seconds leave room for both answers even if they came one after the other, about 3 s.
    ASSERT_TRUE(test::runEventLoopUntil([&] { return pane.permissionsAnswered(); }, 10s));
    EXPECT_TRUE(pane.mailAccessGranted());
    EXPECT_TRUE(pane.accessibilityGranted());
    AutomationConsent::setShared(nullptr);
    AxTrust::setShared(nullptr);
}

} // namespace
} // namespace quorvane

#include "PanesTest.moc"
