// The providers group's key actions against a real Secret Service: what the controls save,
// the providers read back; what they remove is gone.

#include "PaneFixture.h"

#include "support/GnomeKeyring.h"
#include "support/TempDir.h"

#include "platform/SecretServiceStore.h"

using namespace quorvane;
using namespace quorvane::testing;

namespace {

class RealKeyringTest : public PaneTest {};

TEST_F(RealKeyringTest, SavedKeyIsReadBackTrimmedAndRemoveDeletesIt)
{
    test::TempDir home;
    if (!test::GnomeKeyring::installed())
        GTEST_SKIP() << "gnome-keyring-daemon is not installed";
    test::GnomeKeyring daemon(home.path());
    const QString why = daemon.start();
    ASSERT_TRUE(why.isEmpty()) << why.toStdString();
    SecretStore::setShared(std::make_shared<SecretServiceStore>(std::chrono::seconds(30)));

    appear();
    model().setKey(AIProviderKind::groq, QStringLiteral("  gsk_real_keyring_0123456789 \n"));
    model().saveKey(AIProviderKind::groq);
    ASSERT_TRUE(idle(AIProviderKind::groq));
    ASSERT_TRUE(model().status(AIProviderKind::groq)->ok) << model().status(AIProviderKind::groq)->text.toStdString();
    const auto read = await(readAPIKey(AIProviderKind::groq));
    EXPECT_EQ(read.value, QStringLiteral("gsk_real_keyring_0123456789"));

    model().removeKey(AIProviderKind::groq);
    ASSERT_TRUE(idle(AIProviderKind::groq));
    EXPECT_EQ(model().status(AIProviderKind::groq),
              (ProvidersPaneModel::Status{tr("providers.removed_keychain"), true}));
    EXPECT_EQ(KeychainStore::read(keychainKey(AIProviderKind::groq)), std::nullopt);
    pane.reset();
}

} // namespace
