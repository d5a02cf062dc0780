// Hot-key registrations against a recording backend that scripts the desktop's answers.
#include "shell/GlobalHotkey.h"

#include "foundation/Localization.h"
#include "platform/hotkeys/X11HotkeyBackend.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>

using namespace quorvane;

namespace {

constexpr quint32 ctrlAlt = Qt::ControlModifier | Qt::AltModifier;

QString reg(quint32 key, quint32 modifiers, quint32 id)
{
    return QStringLiteral("register %1 %2 %3").arg(key).arg(modifiers).arg(id);
}

class GlobalHotkeyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        observer = center.addObserver(GlobalHotkey::myActionHotkeysChanged, nullptr, NotificationDelivery::PostingThread,
                                      [this](const Notification&) { ++changedPosts; });
    }
    // Lets queued actions run.
    static void drain() { QCoreApplication::processEvents(); }

    std::set<quint32> registeredIds() const
    {
        std::set<quint32> ids;
        for (const auto& r : backend->registrations())
            ids.insert(r.identifier.id);
        return ids;
    }

    std::shared_ptr<RecordingHotkeyBackend> backend = std::make_shared<RecordingHotkeyBackend>();
    NotificationCenter center;
    NotificationObserver observer;
    int changedPosts = 0;
    GlobalHotkey hotkeys{backend, center};
};

TEST_F(GlobalHotkeyTest, APressRunsTheBoundActionOnTheMainThreadAfterTheHandlerReturned)
{
    QThread* ranOn = nullptr;
    ASSERT_TRUE(hotkeys.registerKey(GlobalHotkey::panelHotkeyId, GlobalHotkey::panelKey, GlobalHotkey::panelModifiers,
                                    [&] { ranOn = QThread::currentThread(); }));
    EXPECT_EQ(backend->calls(), (QList<QString>{QStringLiteral("install"),
                                                reg(Qt::Key_M, Qt::ControlModifier | Qt::ShiftModifier, 1)}));
    EXPECT_EQ(backend->registrations().first().identifier.signature, 0x5156524Eu); // "QVRN"

    EXPECT_EQ(backend->press(Qt::Key_M, GlobalHotkey::panelModifiers), HotkeyBackend::ok);
    EXPECT_EQ(ranOn, nullptr); // not inside the handler
    drain();
    EXPECT_EQ(ranOn, QCoreApplication::instance()->thread());
}

TEST_F(GlobalHotkeyTest, PressesThatAreNotOursAreLeftToOthers)
{
    int runs = 0;
    hotkeys.registerKey(1, Qt::Key_M, GlobalHotkey::panelModifiers, [&] { ++runs; });
    EXPECT_EQ(backend->press(HotkeyIdentifier{0x41424344, 1}), HotkeyBackend::eventNotHandled);
    EXPECT_EQ(backend->press(std::nullopt), HotkeyBackend::eventNotHandled);
    // Ours but without an action (never bound): handled, nothing runs.
    EXPECT_EQ(backend->press(HotkeyIdentifier{GlobalHotkey::signature, 7}), HotkeyBackend::ok);
    drain();
    EXPECT_EQ(runs, 0);
}

TEST_F(GlobalHotkeyTest, RegisteringAnIdAgainOnlyReplacesItsAction)
{
    int first = 0, second = 0;
    hotkeys.registerKey(1, Qt::Key_M, GlobalHotkey::panelModifiers, [&] { ++first; });
    backend->clearCalls();
    EXPECT_TRUE(hotkeys.registerKey(1, Qt::Key_K, Qt::ControlModifier, [&] { ++second; }));
    EXPECT_TRUE(backend->calls().isEmpty());
    backend->press(Qt::Key_M, GlobalHotkey::panelModifiers);
    drain();
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
}

TEST_F(GlobalHotkeyTest, TheHandlerGoesWithTheLastHotkeyAndReturnsWithTheNext)
{
    hotkeys.registerKey(1, Qt::Key_M, GlobalHotkey::panelModifiers, [] {});
    hotkeys.registerMyActionSlots({{2, [] {}}});
    EXPECT_TRUE(hotkeys.unregisterKey(1));
    EXPECT_TRUE(backend->handlerInstalled());
    EXPECT_TRUE(hotkeys.unregisterKey(102));
    EXPECT_FALSE(backend->handlerInstalled());
    // Unregistering what is not registered is fine.
    EXPECT_TRUE(hotkeys.unregisterKey(55));

    backend->clearCalls();
    EXPECT_TRUE(hotkeys.registerKey(1, Qt::Key_M, GlobalHotkey::panelModifiers, [] {}));
    EXPECT_EQ(backend->calls().first(), QStringLiteral("install"));
    EXPECT_TRUE(backend->handlerInstalled());
}

struct FailureCase {
    const char* name;
    std::function<void(RecordingHotkeyBackend&)> script;
    QList<QString> expectedCalls;
};

class RegisterFailure : public GlobalHotkeyTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(RegisterFailure, AnswersFalseAndLeavesNothingBehind)
{
    GetParam().script(*backend);
    EXPECT_FALSE(hotkeys.registerKey(1, Qt::Key_M, GlobalHotkey::panelModifiers, [] {}));
    EXPECT_EQ(backend->calls(), GetParam().expectedCalls);
    EXPECT_FALSE(backend->handlerInstalled());
    EXPECT_TRUE(backend->registrations().isEmpty());
}

const QString panelRegistration = reg(Qt::Key_M, Qt::ControlModifier | Qt::ShiftModifier, 1);

INSTANTIATE_TEST_SUITE_P(
    Cases, RegisterFailure,
    ::testing::Values(
        FailureCase{"handlerWithoutReference", [](auto& b) { b.setInstallStatus(HotkeyBackend::ok, false); },
                    {QStringLiteral("install")}},
        FailureCase{"handlerRefused", [](auto& b) { b.setInstallStatus(HotkeyBackend::failed, true); },
                    {QStringLiteral("install"), QStringLiteral("remove 1")}},
        FailureCase{"keyWithoutReference",
                    [](auto& b) { b.refuseKey(Qt::Key_M, GlobalHotkey::panelModifiers, HotkeyBackend::ok, false); },
                    {QStringLiteral("install"), panelRegistration, QStringLiteral("remove 1")}},
        FailureCase{"keyTakenWithReference",
                    [](auto& b) { b.refuseKey(Qt::Key_M, GlobalHotkey::panelModifiers, HotkeyBackend::hotkeyExists, true); },
                    {QStringLiteral("install"), panelRegistration, QStringLiteral("unregister 2"), QStringLiteral("remove 1")}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(GlobalHotkeyTest, ARefusedUnregistrationKeepsTheKeyWithoutItsAction)
{
    int runs = 0;
    hotkeys.registerKey(1, Qt::Key_M, GlobalHotkey::panelModifiers, [&] { ++runs; });
    backend->setUnregisterStatus(HotkeyBackend::failed);
    EXPECT_FALSE(hotkeys.unregisterKey(1));
    EXPECT_TRUE(backend->handlerInstalled());
    backend->press(Qt::Key_M, GlobalHotkey::panelModifiers);
    drain();
    EXPECT_EQ(runs, 0);

    // Registering the id again only binds an action to the registration that stayed.
    backend->clearCalls();
    EXPECT_TRUE(hotkeys.registerKey(1, Qt::Key_M, GlobalHotkey::panelModifiers, [&] { ++runs; }));
    EXPECT_TRUE(backend->calls().isEmpty());
    backend->press(Qt::Key_M, GlobalHotkey::panelModifiers);
    drain();
    EXPECT_EQ(runs, 1);
}

TEST_F(GlobalHotkeyTest, MyActionSlotsOutsideOneToNineAreIgnoredNotUnavailable)
{
    int ran = 0;
    hotkeys.registerMyActionSlots({{0, [] {}}, {3, [&] { ran = 3; }}, {10, [] {}}});
    EXPECT_EQ(registeredIds(), std::set<quint32>{103});
    EXPECT_EQ(backend->registrations().first().key, quint32(Qt::Key_3));
    EXPECT_EQ(backend->registrations().first().modifiers, ctrlAlt);
    EXPECT_TRUE(hotkeys.unavailableMyActionSlots().empty());
    EXPECT_EQ(changedPosts, 1);
    backend->press(Qt::Key_3, ctrlAlt);
    drain();
    EXPECT_EQ(ran, 3);
}

TEST_F(GlobalHotkeyTest, ATakenSlotIsUnavailableAndTheOthersStillRegister)
{
    backend->refuseKey(Qt::Key_5, ctrlAlt, HotkeyBackend::hotkeyExists, true);
    backend->refuseKey(Qt::Key_6, ctrlAlt, HotkeyBackend::failed, false);
    std::map<int, GlobalHotkey::Action> bindings;
    for (int slot = 1; slot <= 9; ++slot)
        bindings[slot] = [] {};
    hotkeys.registerMyActionSlots(bindings);

    EXPECT_EQ(hotkeys.unavailableMyActionSlots(), (std::set<int>{5, 6}));
    EXPECT_EQ(registeredIds(), (std::set<quint32>{101, 102, 103, 104, 107, 108, 109}));
    // Each slot's digit key, in ascending order.
    QList<quint32> keys;
    for (const auto& r : backend->registrations())
        keys.append(r.key);
    EXPECT_EQ(keys, (QList<quint32>{Qt::Key_1, Qt::Key_2, Qt::Key_3, Qt::Key_4, Qt::Key_7, Qt::Key_8, Qt::Key_9}));
    EXPECT_EQ(changedPosts, 1);
}

TEST_F(GlobalHotkeyTest, EmptySlotsRemoveEveryMyActionButKeepThePanel)
{
    backend->refuseKey(Qt::Key_2, ctrlAlt);
    hotkeys.registerKey(1, Qt::Key_M, GlobalHotkey::panelModifiers, [] {});
    hotkeys.registerMyActionSlots({{1, [] {}}, {2, [] {}}, {4, [] {}}});
    ASSERT_EQ(hotkeys.unavailableMyActionSlots(), std::set<int>{2});

    hotkeys.registerMyActionSlots({});
    EXPECT_EQ(registeredIds(), std::set<quint32>{1});
    EXPECT_TRUE(hotkeys.unavailableMyActionSlots().empty());
    EXPECT_EQ(changedPosts, 2);
}

TEST_F(GlobalHotkeyTest, NewSlotsRebindASlotWhoseUnregistrationWasRefused)
{
    int ran = 0;
    hotkeys.registerMyActionSlots({{4, [&] { ran = 1; }}});
    backend->setUnregisterStatus(HotkeyBackend::failed);
    backend->clearCalls();
    hotkeys.registerMyActionSlots({{4, [&] { ran = 2; }}});
    EXPECT_EQ(backend->calls(), QList<QString>{QStringLiteral("unregister 2")});
    EXPECT_TRUE(hotkeys.unavailableMyActionSlots().empty());
    backend->press(Qt::Key_4, ctrlAlt);
    drain();
    EXPECT_EQ(ran, 2);
}

TEST_F(GlobalHotkeyTest, UnregisterAllRemovesEverythingAndTheHandler)
{
    backend->refuseKey(Qt::Key_9, ctrlAlt);
    hotkeys.registerKey(1, Qt::Key_M, GlobalHotkey::panelModifiers, [] {});
    hotkeys.registerMyActionSlots({{1, [] {}}, {9, [] {}}});
    hotkeys.unregisterAll();
    EXPECT_TRUE(backend->registrations().isEmpty());
    EXPECT_FALSE(backend->handlerInstalled());
    EXPECT_TRUE(hotkeys.unavailableMyActionSlots().empty());
}

TEST(GlobalHotkeyWithoutX11, RegistrationReportsUnavailable)
{
    // These tests run offscreen: no X11 display, so no system-wide hot keys.
    auto backend = std::make_shared<X11HotkeyBackend>();
    NotificationCenter center;
    GlobalHotkey hotkeys(backend, center);
    EXPECT_FALSE(hotkeys.isAvailable());
    EXPECT_FALSE(hotkeys.registerKey(1, GlobalHotkey::panelKey, GlobalHotkey::panelModifiers, [] {}));
    hotkeys.registerMyActionSlots({{1, [] {}}, {2, [] {}}});
    EXPECT_EQ(hotkeys.unavailableMyActionSlots(), (std::set<int>{1, 2}));
    installTranslations();
    EXPECT_TRUE(GlobalHotkey::unavailableExplanation().contains(QStringLiteral("X11")));
}

} // namespace
