// What a provider card says about its key is what the keyring and the last test showed:
// Stored only for a key read back, Connected only for a key that passed its test and has not
// changed since, a failed test with its reason. Save waits for the stored key to be read,
// an empty optional key is no loss, and a local server's address is checked once the
// typing pauses.

#include "PaneFixture.h"

#include "providers/HTTP.h"
#include "providers/ProviderFailure.h"

using namespace quorvane;
using namespace quorvane::testing;

namespace {

using K = AIProviderKind;

class KeyTruthTest : public PaneTest {
protected:
    ProviderCardModel& card(K kind) { return *model().card(kind); }
    void act(K kind, void (ProvidersPaneModel::*action)(AIProviderKind))
    {
        (model().*action)(kind);
        ASSERT_TRUE(idle(kind));
    }
};

TEST_F(KeyTruthTest, TheHeaderFollowsTheKeyringAndTheLastTest)
{
    reportPath(NetworkPathStatus::satisfied);
    appear();
    EXPECT_EQ(card(K::deepseek).keyState(), QStringLiteral("none"));

    model().setKey(K::deepseek, QStringLiteral("sk-first-0123456789abcdef9876"));
    EXPECT_EQ(card(K::deepseek).keyState(), QStringLiteral("none")) << "typing stores nothing";
    EXPECT_EQ(card(K::deepseek).preview(), QString());

    act(K::deepseek, &ProvidersPaneModel::saveKey);
    EXPECT_EQ(card(K::deepseek).keyState(), QStringLiteral("stored")) << "read back, not tested";
    EXPECT_FALSE(card(K::deepseek).isConnected());
    EXPECT_EQ(card(K::deepseek).keyStateLabel(), QStringLiteral("Key stored, not tested"));
    EXPECT_EQ(card(K::deepseek).preview(), QStringLiteral("sk-\u20269876  (29 chars)"));

    act(K::deepseek, &ProvidersPaneModel::testKey);
    EXPECT_EQ(card(K::deepseek).keyState(), QStringLiteral("connected"));
    EXPECT_EQ(card(K::deepseek).keyStateLabel(), QStringLiteral("Connected"));

    // The group hides and shows again: the same key, tested before and unchanged, stays so.
    model().disappeared();
    appear();
    EXPECT_TRUE(card(K::deepseek).isConnected());

    // A new key is only stored until it passes.
    model().setKey(K::deepseek, QStringLiteral("sk-second-0123456789abcdef1234"));
    act(K::deepseek, &ProvidersPaneModel::saveKey);
    EXPECT_EQ(card(K::deepseek).keyState(), QStringLiteral("stored"));

    // A failed test shows its reason and is never Connected.
    providerFailure = std::make_exception_ptr(TransportError(TransportError::Code::dnsLookupFailed,
                                                             QStringLiteral("Host api.deepseek.com not found")));
    act(K::deepseek, &ProvidersPaneModel::testKey);
    EXPECT_EQ(card(K::deepseek).keyState(), QStringLiteral("testFailed"));
    EXPECT_FALSE(card(K::deepseek).isConnected());
    EXPECT_EQ(model().status(K::deepseek),
              (ProvidersPaneModel::Status{QStringLiteral("Test failed: Could not reach DeepSeek: the server's name could "
                                                         "not be found."),
                                          false}));
}

TEST_F(KeyTruthTest, StoredOnlyWhenTheKeyringGivesTheKeyBack)
{
    appear();
    keyring->dropWrites = true;
    model().setKey(K::groq, QStringLiteral("gsk_typed_0123456789abcdefWXYZ"));
    act(K::groq, &ProvidersPaneModel::saveKey);
    EXPECT_EQ(model().status(K::groq),
              (ProvidersPaneModel::Status{QStringLiteral("The keyring did not keep the key. Unlock the keyring and save "
                                                         "again."),
                                          false}));
    EXPECT_EQ(card(K::groq).keyState(), QStringLiteral("none"));
    EXPECT_EQ(card(K::groq).preview(), QString()) << "no Stored line for a key the keyring does not hold";
    EXPECT_EQ(stored(K::groq), std::nullopt);

    keyring->dropWrites = false;
    act(K::groq, &ProvidersPaneModel::saveKey);
    EXPECT_EQ(model().status(K::groq), (ProvidersPaneModel::Status{trFormat("providers.saved_keychain", 30), true}));
    EXPECT_EQ(card(K::groq).keyState(), QStringLiteral("stored"));
}

TEST_F(KeyTruthTest, SaveWaitsForTheStoredKeyToBeRead)
{
    for (const K kind : {K::groq, K::localopenai}) {
        SCOPED_TRACE(rawValue(kind).toStdString());
        pane.reset();
        storeKey(kind, "stored-key-0123456789");
        keyring->hold();
        model().appeared();
        EXPECT_FALSE(card(kind).canSave()) << "the field is empty only because the keyring has not answered";
        EXPECT_FALSE(card(kind).canTest());
        card(kind).save();
        card(kind).test();
        keyring->release();
        ASSERT_TRUE(settle([&] { return allLoaded(); }));
        ASSERT_TRUE(idle(kind));
        EXPECT_EQ(stored(kind), QByteArray("stored-key-0123456789")) << "Save before the load deleted nothing";
        EXPECT_FALSE(model().status(kind)) << "nothing was done, so nothing is said";
        EXPECT_TRUE(card(kind).canSave());
        EXPECT_EQ(model().key(kind), QStringLiteral("stored-key-0123456789"));
    }

    // A keyring that cannot be read still lets the user save.
    pane.reset();
    keys->failWith(InMemorySecretStore::Operation::read, secretAuthFailed);
    appear();
    EXPECT_TRUE(card(K::groq).canSave());
}

TEST_F(KeyTruthTest, AnEmptyOptionalKeyIsNoKeyAndClearedOnlyWhenOneWasRemoved)
{
    const struct {
        const char* name;
        std::optional<QByteArray> before;
        QString status;
    } cases[] = {
        {"nothing stored", std::nullopt, QStringLiteral("Saved. This server is used without a key.")},
        {"a key stored", QByteArray("local-secret"), QStringLiteral("Key cleared.")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        pane.reset();
        (void)keys->remove(KeychainStore::service(), keychainKey(K::localopenai));
        if (c.before)
            storeKey(K::localopenai, *c.before);
        appear();
        model().setKey(K::localopenai, QString());
        act(K::localopenai, &ProvidersPaneModel::saveKey);
        EXPECT_EQ(model().status(K::localopenai), (ProvidersPaneModel::Status{c.status, true}));
        EXPECT_EQ(stored(K::localopenai), std::nullopt);
    }
}

TEST_F(KeyTruthTest, AnAddressIsCheckedOnceTheTypingPausesAndTheNewestEditWins)
{
    appear();
    ASSERT_TRUE(settle([&] { return probes.value(K::ollama) > 0 && probes.value(K::localopenai) > 0; }));
    probes.clear();
    scheduled.clear();
    for (const K kind : {K::ollama, K::localopenai}) {
        SCOPED_TRACE(rawValue(kind).toStdString());
        card(kind).setBaseURL(QStringLiteral("http://127.0.0.1:1"));
        advance(std::chrono::milliseconds(300));
        card(kind).setBaseURL(QStringLiteral("http://127.0.0.1:11"));
        advance(std::chrono::milliseconds(300));
        card(kind).setBaseURL(QStringLiteral("http://127.0.0.1:114"));
        advance(std::chrono::milliseconds(499));
        test::runEventLoopFor(std::chrono::milliseconds(5));
        EXPECT_EQ(probes.value(kind), 0) << "still typing";
        advance(std::chrono::milliseconds(1));
        ASSERT_TRUE(settle([&] { return probes.value(kind) == 1; }));
        advance(std::chrono::seconds(5));
        test::runEventLoopFor(std::chrono::milliseconds(5));
        EXPECT_EQ(probes.value(kind), 1) << "one check, for the newest address";
        EXPECT_EQ(card(kind).baseURL(), QStringLiteral("http://127.0.0.1:114"));
    }
}

TEST_F(KeyTruthTest, AFailedTestSaysWhatHappened)
{
    const auto transport = [](TransportError::Code code) {
        return std::make_exception_ptr(TransportError(code, QStringLiteral("network layer text")));
    };
    const auto status = [](int code) { return std::make_exception_ptr(AIError::http(code, QStringLiteral("{}"))); };
    const struct {
        const char* name;
        std::exception_ptr failure;
        QString text;
    } cases[] = {
        {"name lookup", transport(TransportError::Code::dnsLookupFailed),
         QStringLiteral("Could not reach Groq: the server's name could not be found.")},
        {"refused", transport(TransportError::Code::cannotConnectToHost),
         QStringLiteral("Could not reach Groq: the connection was refused.")},
        {"time-out", transport(TransportError::Code::timedOut),
         QStringLiteral("Could not reach Groq: the server took too long to answer.")},
        {"401", status(401), QStringLiteral("Groq did not accept this key (HTTP 401). Check the key, or make a new one.")},
        {"403", status(403), QStringLiteral("Groq did not accept this key (HTTP 403). Check the key, or make a new one.")},
        {"429", status(429), QStringLiteral("Groq is limiting requests right now (HTTP 429). Wait a moment and try again.")},
        {"500", status(500), QStringLiteral("Groq has a problem on its side (HTTP 500). Try again later.")},
    };
    appear();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        providerFailure = c.failure;
        model().setKey(K::groq, QStringLiteral("gsk_0123456789abcdef0123456789"));
        act(K::groq, &ProvidersPaneModel::testKey);
        EXPECT_EQ(model().status(K::groq), (ProvidersPaneModel::Status{QStringLiteral("Test failed: ") + c.text, false}));
        EXPECT_FALSE(card(K::groq).isConnected());
    }
}

} // namespace
