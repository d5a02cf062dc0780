#include "settings/KeychainStore.h"

#include "foundation/Localization.h"
#include "platform/InMemorySecretStore.h"
#include "settings/AIProviderKind.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <vector>

using namespace quorvane;

namespace {

const QString account = keychainKey(AIProviderKind::groq);

// A backend that answers scripted statuses and notes every step it was asked for.
struct ScriptedBackend {
    SecretStatus updateStatus = secretSuccess;
    SecretStatus addStatus = secretSuccess;
    SecretStatus deleteStatus = secretSuccess;
    QStringList steps;

    KeychainStore::MutationBackend backend()
    {
        return {
            [this](const QString& acct, const QByteArray& data) {
                steps << QStringLiteral("update %1 [%2]").arg(acct, QString::fromUtf8(data));
                return updateStatus;
            },
            [this](const QString& acct, const QByteArray& data) {
                steps << QStringLiteral("add %1 [%2]").arg(acct, QString::fromUtf8(data));
                return addStatus;
            },
            [this](const QString& acct) {
                steps << QStringLiteral("delete %1").arg(acct);
                return deleteStatus;
            },
        };
    }
};

struct WriteDecision {
    const char* name;
    const char* value;
    SecretStatus update;
    SecretStatus add;
    SecretStatus remove;
    QStringList steps;
    std::optional<SecretStatus> thrown;
};

TEST(KeychainStore, WriteDecisions)
{
    const QString u = QStringLiteral("update ai.groq.apiKey [gsk-1]");
    const QString a = QStringLiteral("add ai.groq.apiKey [gsk-1]");
    const QString d = QStringLiteral("delete ai.groq.apiKey");
    const std::vector<WriteDecision> rows = {
        {"existing item is updated with the trimmed key", "  gsk-1 \n", secretSuccess, 0, 0, {u}, {}},
        {"missing item is added", "gsk-1", secretItemNotFound, secretSuccess, 0, {u, a}, {}},
        {"update refused: thrown, add not tried", "gsk-1", secretAuthFailed, 0, 0, {u}, secretAuthFailed},
        {"add fails after not found: add's status", "gsk-1", secretItemNotFound, -34, 0, {u, a}, -34},
        {"duplicate on add is thrown", "gsk-1", secretItemNotFound, secretDuplicateItem, 0, {u, a}, secretDuplicateItem},
        {"empty value deletes", "", 0, 0, secretSuccess, {d}, {}},
        {"blank value deletes", " \t\r\n ", 0, 0, secretSuccess, {d}, {}},
        {"deleting a missing item is done", "\n", 0, 0, secretItemNotFound, {d}, {}},
        {"delete failure is thrown", "", 0, 0, secretNotAvailable, {d}, secretNotAvailable},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ScriptedBackend scripted{row.update, row.add, row.remove, {}};
        std::optional<SecretStatus> thrown;
        try {
            KeychainStore::write(account, QString::fromUtf8(row.value), scripted.backend());
        } catch (const KeychainError& e) {
            thrown = e.status();
        }
        EXPECT_EQ(scripted.steps, row.steps);
        EXPECT_EQ(thrown, row.thrown);
    }
}

class KeychainStoreOverFake : public ::testing::Test {
protected:
    void SetUp() override { SecretStore::setShared(fake); }
    void TearDown() override { SecretStore::setShared(nullptr); }

    void put(const QByteArray& data) { fake->put(KeychainStore::service(), account, data); }
    std::optional<QByteArray> item() const { return fake->item(KeychainStore::service(), account); }

    std::shared_ptr<InMemorySecretStore> fake = std::make_shared<InMemorySecretStore>();
};

TEST_F(KeychainStoreOverFake, ReadTrimsAndTreatsUnusableDataAsNoKey)
{
    const std::vector<std::tuple<const char*, std::optional<QByteArray>, std::optional<QString>>> rows = {
        {"no item", std::nullopt, std::nullopt},
        {"key with blanks and a line break", QByteArray("  sk-ant-1\n"), QStringLiteral("sk-ant-1")},
        {"only blanks reads as empty text", QByteArray(" \n "), QString()},
        {"not UTF-8", QByteArray("sk-\xff\xfe"), std::nullopt},
        {"unicode key", QByteArray("\xc3\xa9t\xc3\xa9"), QStringLiteral("été")},
    };
    for (const auto& [name, stored, expected] : rows) {
        fake->remove(KeychainStore::service(), account);
        if (stored)
            put(*stored);
        EXPECT_EQ(KeychainStore::read(account), expected) << name;
    }
}

TEST_F(KeychainStoreOverFake, FailuresOtherThanNotFoundAreThrown)
{
    fake->failWith(InMemorySecretStore::Operation::read, secretAuthFailed);
    try {
        KeychainStore::read(account);
        ADD_FAILURE() << "read did not throw";
    } catch (const KeychainError& e) {
        EXPECT_EQ(e.status(), secretAuthFailed);
    }

    put("sk-1");
    fake->failWith(InMemorySecretStore::Operation::remove, secretIOError);
    try {
        KeychainStore::deleteItem(account);
        ADD_FAILURE() << "delete did not throw";
    } catch (const KeychainError& e) {
        EXPECT_EQ(e.status(), secretIOError);
    }
    EXPECT_TRUE(item());
}

// The production backend, over whatever keyring the process uses: the items live in the
// service "ai.quorvane.keys" under the provider's account.
TEST_F(KeychainStoreOverFake, WriteReadAndDeleteThroughTheProcessKeyring)
{
    KeychainStore::write(account, QStringLiteral(" gsk-first\n"));
    EXPECT_EQ(item(), QByteArray("gsk-first"));
    KeychainStore::write(account, QStringLiteral("gsk-second"));
    EXPECT_EQ(KeychainStore::read(account), QStringLiteral("gsk-second"));
    EXPECT_FALSE(fake->item(QStringLiteral("other.service"), account));

    KeychainStore::deleteItem(account);
    EXPECT_FALSE(item());
    EXPECT_NO_THROW(KeychainStore::deleteItem(account));
    EXPECT_EQ(KeychainStore::read(account), std::nullopt);
}

// Failures reach the user as the keyring's text for the status, never as a bare id.
TEST(KeychainStore, ErrorsHaveUserFacingTexts)
{
    installTranslations();
    EXPECT_TRUE(KeychainError(secretNotAvailable).localizedDescription().startsWith(QStringLiteral("No keyring is available")));
    EXPECT_TRUE(KeychainError(secretAuthFailed).localizedDescription().contains(QStringLiteral("refused")));
    EXPECT_EQ(KeychainError(-2070).localizedDescription(),
              QStringLiteral("The keyring could not complete the operation (error -2070)."));
}

} // namespace
