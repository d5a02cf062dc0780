// The cloud key actions of the providers group: status lines, keyring order, what a late
// answer may write back, and that keys stay out of the log and out of memory once hidden.

#include "PaneFixture.h"

#include "providers/ProviderCatalogue.h"
#include "settings/SettingsTab.h"

#include <QLoggingCategory>

using namespace quorvane;
using namespace quorvane::testing;
using Op = InMemorySecretStore::Operation;

namespace {

const AIProviderKind groq = AIProviderKind::groq;

class KeyActionsTest : public PaneTest {};

struct StatusCase {
    const char* name;
    enum Action { save, test, remove } action;
    std::optional<QByteArray> storedBefore;
    QString field;
    std::optional<std::pair<Op, SecretStatus>> failure;
    bool providerFails;
    // Expected:
    QString status;
    bool ok;
    QString fieldAfter;
    std::optional<QByteArray> storedAfter;
};

TEST_F(KeyActionsTest, StatusTableForEveryActionAndResult)
{
    const QString denied = KeychainError(secretAuthFailed).localizedDescription();
    const QString cancelled = KeychainError(secretUserCanceled).localizedDescription();
    const QString ioError = KeychainError(secretIOError).localizedDescription();
    const QString keyRefused
        = ProviderFailure::classify(std::make_exception_ptr(AIError::http(401, QStringLiteral("bad key")))).message(groq);
    const QByteArray old("gsk_old");
    const StatusCase cases[] = {
        {"save stores the trimmed key", StatusCase::save, old, QStringLiteral("  gsk_new1 \n"), {}, false,
         trFormat("providers.saved_keychain", 8), true, QStringLiteral("gsk_new1"), QByteArray("gsk_new1")},
        {"save of blanks clears", StatusCase::save, old, QStringLiteral(" \n"), {}, false, tr("providers.cleared"), true,
         QString(), std::nullopt},
        {"save: update refused", StatusCase::save, old, QStringLiteral(" gsk_new1 "), {{Op::update, secretAuthFailed}},
         false, trFormat("providers.save_failed", denied), false, QStringLiteral(" gsk_new1 "), old},
        {"save: add cancelled", StatusCase::save, std::nullopt, QStringLiteral("gsk_new1"),
         {{Op::add, secretUserCanceled}}, false, trFormat("providers.save_failed", cancelled), false,
         QStringLiteral("gsk_new1"), std::nullopt},
        {"save of blanks: delete fails", StatusCase::save, old, QStringLiteral("  "), {{Op::remove, secretIOError}}, false,
         trFormat("providers.save_failed", ioError), false, QStringLiteral("  "), old},
        {"test succeeds", StatusCase::test, old, QStringLiteral(" gsk_new1 "), {}, false,
         trFormat("providers.test_ok", QStringLiteral("Groq"), QStringLiteral("OK")), true, QStringLiteral("gsk_new1"),
         QByteArray("gsk_new1")},
        {"test: provider refuses, the key stays saved", StatusCase::test, old, QStringLiteral(" gsk_new1 "), {}, true,
         trFormat("providers.test_failed", keyRefused), false, QStringLiteral(" gsk_new1 "), QByteArray("gsk_new1")},
        {"test: the write is refused", StatusCase::test, old, QStringLiteral("gsk_new1"), {{Op::update, secretAuthFailed}},
         false, trFormat("providers.test_failed", denied), false, QStringLiteral("gsk_new1"), old},
        {"test of blanks deletes the key and reports the provider", StatusCase::test, old, QStringLiteral("   "), {}, true,
         trFormat("providers.test_failed", keyRefused), false, QStringLiteral("   "), std::nullopt},
        {"remove", StatusCase::remove, old, QStringLiteral("gsk_old"), {}, false, tr("providers.removed_keychain"), true,
         QString(), std::nullopt},
        {"remove with nothing stored", StatusCase::remove, std::nullopt, QStringLiteral("typed"), {}, false,
         tr("providers.removed_keychain"), true, QString(), std::nullopt},
        {"remove refused", StatusCase::remove, old, QStringLiteral("gsk_old"), {{Op::remove, secretAuthFailed}}, false,
         trFormat("providers.remove_failed", denied), false, QStringLiteral("gsk_old"), old},
    };
    for (const StatusCase& c : cases) {
        SCOPED_TRACE(c.name);
        pane.reset();
        for (const Op op : {Op::update, Op::add, Op::remove})
            keys->failWith(op, secretSuccess);
        (void)keys->remove(KeychainStore::service(), keychainKey(groq));
        if (c.storedBefore)
            storeKey(groq, *c.storedBefore);
        providerError = c.providerFails ? std::optional(AIError::http(401, QStringLiteral("bad key"))) : std::nullopt;
        appear();
        model().setKey(groq, c.field);
        if (c.failure)
            keys->failWith(c.failure->first, c.failure->second);
        switch (c.action) {
        case StatusCase::save:
            model().saveKey(groq);
            break;
        case StatusCase::test:
            // Held, so that the test is still under way when it is looked at.
            keyring->hold();
            model().testKey(groq);
            EXPECT_EQ(model().status(groq), (ProvidersPaneModel::Status{tr("providers.testing"), true}));
            EXPECT_TRUE(model().isBusy(groq));
            EXPECT_FALSE(model().card(groq)->canTest());
            keyring->release();
            break;
        case StatusCase::remove:
            model().removeKey(groq);
            break;
        }
        ASSERT_TRUE(idle(groq));
        EXPECT_EQ(model().status(groq), (ProvidersPaneModel::Status{c.status, c.ok}));
        EXPECT_EQ(model().key(groq), c.fieldAfter);
        EXPECT_EQ(stored(groq), c.storedAfter);
    }
}

TEST_F(KeyActionsTest, NoMarkUntilTheLoadAnswersAndEditsMadeMeanwhileAreKept)
{
    storeKey(AIProviderKind::claude, "sk-ant-stored");
    keyring->hold();
    model().appeared();
    test::runEventLoopFor(std::chrono::milliseconds(20));
    for (const AIProviderKind kind : allAIProviderKinds)
        EXPECT_FALSE(model().card(kind)->isKeyLoaded()) << "no connected/not-connected mark before the keyring answers";
    model().card(groq)->setKeyText(QStringLiteral("gsk_typed"));
    keyring->release();
    ASSERT_TRUE(settle([&] { return allLoaded(); }));
    EXPECT_EQ(model().key(groq), QStringLiteral("gsk_typed")) << "the user's text wins over the late load";
    EXPECT_EQ(model().key(AIProviderKind::claude), QStringLiteral("sk-ant-stored"));
    for (const AIProviderKind kind : allAIProviderKinds) {
        if (kind == groq || kind == AIProviderKind::claude)
            continue;
        EXPECT_EQ(model().key(kind), QString());
        EXPECT_FALSE(model().card(kind)->isConnected());
    }
}

TEST_F(KeyActionsTest, ActionsOfOneKindReachTheKeyringInTheOrderAsked)
{
    appear();
    keyring->hold();
    model().setKey(groq, QStringLiteral("gsk_first"));
    model().saveKey(groq);
    EXPECT_TRUE(model().card(groq)->isSaving()) << "spinner until the keyring answers";
    model().setKey(groq, QStringLiteral("gsk_second"));
    model().testKey(groq);
    model().removeKey(groq);
    EXPECT_TRUE(model().card(groq)->isRemoving());
    keyring->release();
    ASSERT_TRUE(idle(groq));
    const QString account = keychainKey(groq);
    QStringList writes = keyring->operations().filter(QStringLiteral(" ") + account);
    writes.removeAll(QStringLiteral("read ") + account);
    EXPECT_EQ(writes, (QStringList{QStringLiteral("update ") + account, QStringLiteral("add ") + account,
                                   QStringLiteral("update ") + account, QStringLiteral("remove ") + account}));
    EXPECT_EQ(stored(groq), std::nullopt);
}

TEST_F(KeyActionsTest, ATestEndingAfterARemoveDoesNotBringTheKeyBack)
{
    appear();
    holdProvider = true;
    model().setKey(groq, QStringLiteral("gsk_live_key"));
    model().testKey(groq);
    ASSERT_TRUE(settle([&] { return provider && provider->calls == 1; }));
    model().removeKey(groq);
    ASSERT_TRUE(settle([&] { return !model().isRemoving(groq); }));
    EXPECT_EQ(model().key(groq), QString());
    provider->open();
    ASSERT_TRUE(idle(groq));
    EXPECT_EQ(model().status(groq), (ProvidersPaneModel::Status{trFormat("providers.test_ok", QStringLiteral("Groq"), QStringLiteral("OK")), true}));
    EXPECT_EQ(model().key(groq), QString()) << "the later remove stands";
    EXPECT_EQ(stored(groq), std::nullopt);
}

TEST_F(KeyActionsTest, TestButtonPasteAndModelField)
{
    appear();
    ProviderCardModel& card = *model().card(groq);
    EXPECT_FALSE(card.canTest()) << "empty field";
    card.setKeyText(QStringLiteral("  "));
    EXPECT_TRUE(card.canTest()) << "blanks count";
    EXPECT_FALSE(card.isConnected()) << "typing proves nothing";
    EXPECT_EQ(card.keyState(), QStringLiteral("none")) << "nothing is stored yet";

    struct Paste {
        const char* name;
        std::optional<QString> clipboard;
        QString before;
        QString after;
    } pastes[] = {
        {"no text on the clipboard", std::nullopt, QStringLiteral("kept"), QStringLiteral("kept")},
        {"trimmed", QStringLiteral("  gsk_pasted \n"), QStringLiteral("kept"), QStringLiteral("gsk_pasted")},
        {"blanks empty the field", QStringLiteral(" \n "), QStringLiteral("kept"), QString()},
    };
    for (const Paste& p : pastes) {
        SCOPED_TRACE(p.name);
        card.setKeyText(p.before);
        clipboard = p.clipboard;
        card.paste();
        EXPECT_EQ(card.keyText(), p.after);
    }
    EXPECT_EQ(stored(groq), std::nullopt) << "pasting saves nothing";

    EXPECT_EQ(card.modelText(), defaultModel(groq));
    card.setModelText(QString());
    EXPECT_EQ(settings.modelOverrides().value(groq, QStringLiteral("absent")), QString());
    EXPECT_EQ(card.modelText(), QString()) << "an empty override stands as the model";
    card.setModelText(QStringLiteral(" llama x "));
    EXPECT_EQ(settings.model(groq), QStringLiteral(" llama x ")) << "stored as typed";

    card.openKeyPage();
    EXPECT_EQ(opened, QList<QUrl>{keyURL(groq)});
}

TEST_F(KeyActionsTest, EachSuccessfulChangeIsAnnouncedOnce)
{
    QList<std::optional<AIProviderKind>> announced;
    NotificationObserver observer = NotificationCenter::defaultCenter().addObserver(
        notifications::apiKeyChanged, nullptr, NotificationDelivery::PostingThread,
        [&](const Notification& n) { announced.append(aiProviderKindFromNotificationObject(n.object)); });
    appear();
    model().setKey(groq, QStringLiteral("gsk_a"));
    model().saveKey(groq);
    ASSERT_TRUE(idle(groq));
    model().testKey(groq);
    ASSERT_TRUE(idle(groq));
    model().removeKey(groq);
    ASSERT_TRUE(idle(groq));
    model().removeKey(groq); // nothing left: no change
    ASSERT_TRUE(idle(groq));
    keys->failWith(Op::add, secretAuthFailed);
    model().setKey(groq, QStringLiteral("gsk_b"));
    model().saveKey(groq);
    ASSERT_TRUE(idle(groq));
    observer.remove();
    EXPECT_EQ(announced, (QList<std::optional<AIProviderKind>>{groq, groq, groq}));
}

TEST_F(KeyActionsTest, KeysAreDroppedOnHideAndLoadedAgainOnTheNextAppearance)
{
    storeKey(groq, "gsk_stored");
    appear();
    EXPECT_EQ(model().key(groq), QStringLiteral("gsk_stored"));
    model().setKey(AIProviderKind::claude, QStringLiteral("sk-ant-unsaved"));
    keyring->hold();
    model().setKey(AIProviderKind::openai, QStringLiteral("sk-saving"));
    model().saveKey(AIProviderKind::openai);
    model().disappeared();
    for (const AIProviderKind kind : allAIProviderKinds)
        EXPECT_EQ(model().key(kind), QString());
    keyring->release();
    ASSERT_TRUE(idle(AIProviderKind::openai));
    EXPECT_EQ(model().key(AIProviderKind::openai), QString()) << "a late answer brings no key back while hidden";
    appear();
    EXPECT_EQ(model().key(groq), QStringLiteral("gsk_stored"));
    EXPECT_EQ(model().key(AIProviderKind::claude), QString()) << "unsaved edits are replaced";
    EXPECT_EQ(model().key(AIProviderKind::openai), QStringLiteral("sk-saving"));
}

TEST_F(KeyActionsTest, TheLogNeverHoldsKeyText)
{
    static QStringList captured;
    captured.clear();
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) {
        captured.append(text);
    });
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=true"));
    const QString secret = QStringLiteral("gsk_SECRETKEYTEXT0123456789");
    storeKey(AIProviderKind::claude, "sk-ant-STOREDSECRET0123456789");
    appear();
    model().setKey(groq, secret);
    model().saveKey(groq);
    ASSERT_TRUE(idle(groq));
    providerError = AIError::http(401, QStringLiteral("nope"));
    model().testKey(groq);
    ASSERT_TRUE(idle(groq));
    model().removeKey(groq);
    ASSERT_TRUE(idle(groq));
    model().disappeared();
    appear();
    QLoggingCategory::setFilterRules(QString());
    qInstallMessageHandler(previous);
    for (const QString& line : captured) {
        EXPECT_FALSE(line.contains(QStringLiteral("SECRETKEYTEXT"))) << line.toStdString();
        EXPECT_FALSE(line.contains(QStringLiteral("STOREDSECRET"))) << line.toStdString();
    }
}

} // namespace
