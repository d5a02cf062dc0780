// Hot keys on a real X server: the application's grabs through Qt's X connection, and key
// presses sent by another X client through XTest, as a keyboard would send them.
#include "shell/GlobalHotkey.h"

#include "platform/hotkeys/X11HotkeyBackend.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QTest>
#include <QThread>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

#include <cstdlib>

using namespace quorvane;

namespace {

constexpr xcb_keysym_t controlL = 0xffe3, shiftL = 0xffe1, altL = 0xffe9, numLock = 0xff7f;

// Another program on the same display: it types, and it can hold a combination itself.
class OtherClient {
public:
    OtherClient()
    {
        m_connection = xcb_connect(nullptr, nullptr);
        EXPECT_FALSE(xcb_connection_has_error(m_connection));
        m_symbols = xcb_key_symbols_alloc(m_connection);
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
    }
    ~OtherClient()
    {
        xcb_key_symbols_free(m_symbols);
        xcb_disconnect(m_connection);
    }

    xcb_keycode_t keycode(xcb_keysym_t keysym)
    {
        xcb_keycode_t* codes = xcb_key_symbols_get_keycode(m_symbols, keysym);
        const xcb_keycode_t code = codes ? codes[0] : 0;
        std::free(codes);
        EXPECT_NE(code, 0) << "no key for keysym " << keysym;
        return code;
    }
    // Presses the keys in order and releases them in reverse, as fingers would.
    void type(std::initializer_list<xcb_keysym_t> keysyms)
    {
        std::vector<xcb_keycode_t> codes;
        for (xcb_keysym_t k : keysyms)
            codes.push_back(keycode(k));
        for (xcb_keycode_t c : codes)
            xcb_test_fake_input(m_connection, XCB_KEY_PRESS, c, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        for (auto it = codes.rbegin(); it != codes.rend(); ++it)
            xcb_test_fake_input(m_connection, XCB_KEY_RELEASE, *it, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_flush(m_connection);
    }
    bool grab(xcb_keysym_t keysym, quint16 modifiers)
    {
        const xcb_void_cookie_t cookie = xcb_grab_key_checked(m_connection, 0, m_root, modifiers, keycode(keysym),
                                                              XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        xcb_generic_error_t* error = xcb_request_check(m_connection, cookie);
        std::free(error);
        return error == nullptr;
    }

private:
    xcb_connection_t* m_connection = nullptr;
    xcb_key_symbols_t* m_symbols = nullptr;
    xcb_window_t m_root = 0;
};

class GlobalHotkeyX11 : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb")) << "runs under Xvfb";
        ASSERT_TRUE(hotkeys.isAvailable());
    }

    NotificationCenter center;
    GlobalHotkey hotkeys{std::make_shared<X11HotkeyBackend>(), center};
    OtherClient keyboard;
};

TEST_F(GlobalHotkeyX11, CtrlShiftMReachesThePanelActionOnTheMainThread)
{
    int panel = 0;
    QThread* ranOn = nullptr;
    ASSERT_TRUE(hotkeys.registerKey(GlobalHotkey::panelHotkeyId, GlobalHotkey::panelKey, GlobalHotkey::panelModifiers,
                                    [&] {
                                        ++panel;
                                        ranOn = QThread::currentThread();
                                    }));

    keyboard.type({controlL, shiftL, 'm'});
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel == 1; }, 5000));
    EXPECT_EQ(ranOn, QCoreApplication::instance()->thread());

    // Other modifiers are another combination; Num Lock does not change the combination.
    // Presses arrive in order, so once the last one has run every earlier one has been seen.
    keyboard.type({controlL, 'm'});
    keyboard.type({numLock});
    keyboard.type({controlL, shiftL, 'm'});
    keyboard.type({numLock});
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel >= 2; }, 5000));
    QCoreApplication::processEvents();
    EXPECT_EQ(panel, 2);

    // Once unregistered the combination is the desktop's again.
    int other = 0;
    ASSERT_TRUE(hotkeys.unregisterKey(GlobalHotkey::panelHotkeyId));
    ASSERT_TRUE(hotkeys.registerKey(2, Qt::Key_K, GlobalHotkey::panelModifiers, [&] { ++other; }));
    keyboard.type({controlL, shiftL, 'm'});
    keyboard.type({controlL, shiftL, 'k'});
    ASSERT_TRUE(QTest::qWaitFor([&] { return other == 1; }, 5000));
    QCoreApplication::processEvents();
    EXPECT_EQ(panel, 2);
}

TEST_F(GlobalHotkeyX11, ACombinationHeldByAnotherProgramLeavesItsSlotUnavailable)
{
    ASSERT_TRUE(keyboard.grab('3', XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1));
    int ran = 0;
    hotkeys.registerMyActionSlots({{1, [&] { ran = 1; }}, {3, [&] { ran = 3; }}});
    EXPECT_EQ(hotkeys.unavailableMyActionSlots(), std::set<int>{3});

    keyboard.type({controlL, altL, '1'});
    ASSERT_TRUE(QTest::qWaitFor([&] { return ran == 1; }, 5000));
}

} // namespace
