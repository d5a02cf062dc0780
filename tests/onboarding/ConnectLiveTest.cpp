// The capture end to end in one process: a key copied onto the application's clipboard is
// caught, tested against the loopback chat-completions fake, kept in the keyring (GNOME
// Keyring on the test's own bus where it can start, else the keyring in memory) and made
// active; a rejected copy leaves the working key stored. Nothing of either key or of the
// copied text reaches the log.
#include "onboarding/ClipboardKeyWatcher.h"
#include "onboarding/OnboardingViewModel.h"

#include "ConnectFakes.h"
#include "OnboardingFixture.h"
#include "ProviderFixture.h"
#include "platform/SecretServiceStore.h"
#include "providers/OpenAIStyleProviders.h"
#include "support/GnomeKeyring.h"
#include "support/TempDir.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryFile>
#include <QTest>

#include <unistd.h>

using namespace quorvane;
using Kind = aiprovider::AIProviderKind;
using State = GroqCatch::State;

namespace {

// Everything written to the standard error while it lives (the log goes there).
class CapturedStandardError {
public:
    // Works on the descriptor and not on the stream, so output that bypasses stdio is caught too.
    // The flush comes first, so that text buffered earlier still goes to the real standard error;
    // then that target is saved and descriptor 2 is pointed at the file.
    CapturedStandardError()
    {
        m_file.open();
        std::fflush(stderr);
        m_saved = ::dup(2);
        ::dup2(m_file.handle(), 2);
    }
    // Puts the standard error back when a failed assertion leaves the scope before release() was
    // called.
    ~CapturedStandardError() { release(); }
    // Ends the capture and returns what was written. A second call, such as the one from the
    // destructor, finds m_saved at -1 and leaves the descriptors alone.
    QString release()
    {
        if (m_saved >= 0) {
            // Flushed while descriptor 2 still points at the file, or the last buffered lines
            // would land on the real standard error and be missed.
            std::fflush(stderr);
            ::dup2(m_saved, 2);
            ::close(m_saved);
            m_saved = -1;
        }
        // A second handle opened by name reads from the start, wherever the writing handle stands.
        QFile read(m_file.fileName());
        read.open(QIODevice::ReadOnly);
        return QString::fromUtf8(read.readAll());
    }

private:
    QTemporaryFile m_file;
    int m_saved = -1;
};

// Joins the onboarding model to the real clipboard source, the real save-and-test path and the
// shared keyring, with the provider fixture's server standing for the service. Time stays under
// the test's control through the onboarding fixture's scheduler.
class ConnectLiveTest : public quorvane::testing::ProviderTest {
protected:
    std::unique_ptr<OnboardingViewModel> makeModel()
    {
        // Starts from the fixture's services and replaces those that this test wants real. The
        // lambdas capture the fixture, so the model must not outlive it.
        OnboardingViewModel::Services s = onboarding.services();
        s.connectDecision = nullptr;
        s.stopClipboardWatcher = nullptr;
        s.settings = &settings;
        s.clipboard = makeSystemClipboardTextSource();
        s.networkUnsatisfied = [] { return NetworkMonitor::shared().currentStatus() == NetworkPathStatus::unsatisfied; };
        s.saveAndTestGroq = [this](QString key) {
            return ProviderKeyValidation::saveAndTest(Kind::groq, std::move(key), [this](Kind) {
                // Only the address differs from normal use: the provider sends its request to the
                // loopback server.
                return std::make_shared<GroqProvider>(server.url("/openai/v1/chat/completions"), &settings);
            });
        };
        s.readStoredGroqKey = &OnboardingViewModel::Services::keyringGroqKey;
        s.restoreGroqKey = &OnboardingViewModel::Services::restoreKeyringGroqKey;
        return std::make_unique<OnboardingViewModel>(s);
    }

    // One capture from copy to verdict. The watcher polls on the test's scheduler, so one interval
    // is advanced by hand, while the request is real and is awaited for up to ten seconds. Both
    // conditions are needed, so that the next copy does not start while a validation still runs.
    void copyAndWait(OnboardingViewModel& model, const QString& text, State until)
    {
        QGuiApplication::clipboard()->setText(text);
        test::settleEvents();
        onboarding.scheduler->advance(ClipboardKeyWatcher::interval);
        EXPECT_TRUE(QTest::qWaitFor([&] { return model.catchState() == until && !model.groqValidating(); }, 10000));
    }

    test::OnboardingFixture onboarding;
};

TEST_F(ConnectLiveTest, ACopiedKeyIsCaughtTestedStoredAndMadeActive)
{
    // Declared before the daemon, so the directory is removed only after the daemon that uses it
    // is gone.
    test::TempDir home;
    // The real keyring wherever it is installed; the in-memory one only where it is not.
    test::GnomeKeyring daemon(home.path());
    const bool realKeyring = test::GnomeKeyring::installed();
    if (realKeyring) {
        // Where the keyring is installed but does not start, the test fails and does not quietly
        // fall back to memory.
        const QString why = daemon.start();
        ASSERT_TRUE(why.isEmpty()) << why.toStdString();
        SecretStore::setShared(std::make_shared<SecretServiceStore>(std::chrono::seconds(30)));
    }
    RecordProperty("keyring", realKeyring ? "gnome-keyring" : "memory");

    // Fixed seeds make three different keys that are the same in each run.
    const QString working = test::generatedKey(52, 501);
    const QString stale = test::generatedKey(52, 502);
    const QString fresh = test::generatedKey(52, 503);
    server.post("/openai/v1/chat/completions", [working, fresh](const httplib::Request& request, auto& response, int) {
        const std::string auth = request.get_header_value("Authorization");
        const bool known = auth == "Bearer " + fresh.toStdString() || auth == "Bearer " + working.toStdString();
        response.status = known ? 200 : 401;
        response.set_content(known ? quorvane::testing::wholeAnswer("OK") : std::string(R"({"error":{"message":"Invalid API Key"}})"),
                             "application/json");
    });
    server.start();
    // A working key and another active provider are in place first, so the rejected copy has
    // something it could wrongly overwrite or switch.
    KeychainStore::write(keychainKey(Kind::groq), working);
    settings.setActiveProvider(Kind::ollama);

    QString log;
    {
        // Captures before the model exists, so that what it logs while being built is searched as
        // well.
        CapturedStandardError captured;
        auto model = makeModel();
        model->viewAppeared();
        model->goToStep(OnboardingStep::connect);
        model->setGroqPanel(OnboardingViewModel::GroqPanel::catchIt);

        // The key sits inside other words: the watcher has to find it there, and the words serve
        // as markers when the log is searched.
        copyAndWait(*model, QStringLiteral("old one: ") + stale, State::failed);
        EXPECT_EQ(model->catchValue(), GroqCatch::failed(GroqCatchFailure::rejectedByGroq));
        EXPECT_EQ(KeychainStore::read(keychainKey(Kind::groq)), working) << "the working key stays";
        EXPECT_EQ(settings.activeProvider(), Kind::ollama);

        copyAndWait(*model, QStringLiteral("new one: ") + fresh, State::validated);
        EXPECT_EQ(KeychainStore::read(keychainKey(Kind::groq)), fresh);
        EXPECT_EQ(settings.activeProvider(), Kind::groq);
        EXPECT_TRUE(model->groqKeyDraft().isEmpty());
        model->viewDisappeared();
        // Deleted before the capture ends, so the log of the deletion is searched too.
        KeychainStore::deleteItem(keychainKey(Kind::groq));
        log = captured.release();
    }
    QGuiApplication::clipboard()->clear();
    for (const QString& secret : {working, stale, fresh, QStringLiteral("old one"), QStringLiteral("new one")})
        EXPECT_FALSE(log.contains(secret)) << "the log holds a key or the copied text";
    // One request for each copied key. Keeping the old key after the rejection must not send it
    // for another test.
    EXPECT_EQ(server.requests().size(), 2u) << (realKeyring ? "gnome-keyring" : "keyring in memory");
}

} // namespace
