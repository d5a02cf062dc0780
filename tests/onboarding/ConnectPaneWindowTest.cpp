// The connect and ready panes in the offscreen window over the fakes: the panel dots, the
// catch panel's status row in every state, the connect button, the green border, the on-device
// card, and the ready step's cards (pictures in artifacts/onboarding-connect-*.png and
// onboarding-ready-*.png).
#include "onboarding/OnboardingWindow.h"

#include "Artifacts.h"
#include "ConnectFakes.h"
#include "OnboardingFixture.h"
#include "QuickItems.h"
#include "WarningRecorder.h"
#include "foundation/Localization.h"

#include <QAccessible>
#include <QClipboard>
#include <QGuiApplication>
#include <QTest>

#include <functional>

#include <gtest/gtest.h>

using namespace quorvane;
using Kind = aiprovider::AIProviderKind;
using Panel = OnboardingViewModel::GroqPanel;
using Step = OnboardingStep;
using test::generatedKey;

namespace {

// Shows the real onboarding window over fakes and reads the result from its items by name. The
// fixture supplies the services, install() replaces the ones for the connect step, and show() adds
// readiness answers read from the flags below. A test changes a flag, a fake or the model, calls
// settle(), and then looks at what is visible.
class ConnectPaneWindowTest : public ::testing::Test, protected test::OnboardingFixture, protected test::ConnectFakes {
protected:
    test::WarningRecorder recorder;

    ConnectPaneWindowTest() { installTranslations(); }

    std::unique_ptr<OnboardingWindow> show(Step step = Step::connect)
    {
        OnboardingViewModel::Services s = services();
        // Must follow services(), because it overwrites entries there. The readiness answers come
        // after both.
        install(s);
        // The flags are read at each call, so a test can change them while the window is open;
        // stateChanged tells the model to ask again.
        s.isReady = [this](Kind kind) { return kind != Kind::apple || onDeviceReady; };
        s.readinessDetail = [](Kind) { return QStringLiteral("Not available on this system."); };
        s.readinessState = [this](Kind kind) {
            return kind == Kind::ollama && ollamaChecking ? ProviderReadinessState::checking()
                                                          : ProviderReadinessState::ready();
        };
        // Independent of the fake keyring's stored key: a key accepted in a test does not turn
        // this on.
        s.hasStoredKey = [this](Kind) { return keyStored; };
        // Keeps the callback of the window shown last, so a test can announce a change itself.
        // Showing another window replaces it.
        s.observeProviderState = [this](QObject*, std::function<void()> changed) { stateChanged = std::move(changed); };
        auto window = std::make_unique<OnboardingWindow>(s);
        window->show();
        window->viewModel().goToStep(step);
        settle(*window);
        return window;
    }

    // Brings the window to rest after a change. Events are delivered first, then the root is
    // marked for polishing, the step in which Qt Quick arranges its layouts; the short wait lets
    // that happen, and the last pass delivers what it caused.
    static void settle(OnboardingWindow& window)
    {
        test::settleEvents();
        if (QQuickItem* root = window.rootObject())
            root->polish();
        QTest::qWait(1);
        test::settleEvents();
    }

    static QQuickItem* item(OnboardingWindow& window, const char* name)
    {
        // A name may occur more than once, so a visible item wins over a hidden one. If all are
        // hidden the first is returned, so its properties can still be read, and null means that
        // there is none.
        const QList<QQuickItem*> found = test::findItems(window.rootObject(), QLatin1String(name));
        for (QQuickItem* candidate : found)
            if (candidate->isVisible())
                return candidate;
        return found.isEmpty() ? nullptr : found.first();
    }
    static bool shown(OnboardingWindow& window, const char* name)
    {
        QQuickItem* found = item(window, name);
        return found && found->isVisible();
    }
    // Counts the dots marked as reached, which gives the position of the panel: 1, 2 or 3.
    static int accentDots(OnboardingWindow& window)
    {
        int reached = 0;
        for (QQuickItem* dot : test::findItems(window.rootObject(), QStringLiteral("panelDot")))
            reached += dot->property("reached").toBool() ? 1 : 0;
        return reached;
    }
    // The named item must exist and have a border; nothing is checked here.
    static QColor border(OnboardingWindow& window, const char* name)
    {
        return item(window, name)->property("border").value<QObject*>()->property("color").value<QColor>();
    }
    static void save(OnboardingWindow& window, const QString& name)
    {
        window.grabWindow().save(quorvane::testing::artifactPath(QStringLiteral("onboarding-%1.png").arg(name)));
    }

    // Set these before show(), or call stateChanged() afterwards, for the window to take them up.
    bool onDeviceReady = false;
    bool ollamaChecking = false;
    bool keyStored = false;
    std::function<void()> stateChanged;
};

TEST_F(ConnectPaneWindowTest, PanelsMoveForwardWithTheirDots)
{
    auto window = show();
    EXPECT_TRUE(shown(*window, "panelWhy"));
    EXPECT_EQ(accentDots(*window), 1);
    save(*window, QStringLiteral("connect-why"));
    // Emits the button's signal directly, so the test does not depend on where the button lies or
    // on a mouse event reaching it.
    QMetaObject::invokeMethod(item(*window, "openKeysPage"), "clicked");
    settle(*window);
    EXPECT_EQ(opened.size(), 1) << "the key page opened once";
    EXPECT_TRUE(shown(*window, "panelMakeIt"));
    EXPECT_EQ(accentDots(*window), 2);
    save(*window, QStringLiteral("connect-makeit"));
    QMetaObject::invokeMethod(item(*window, "copiedKey"), "clicked");
    settle(*window);
    EXPECT_TRUE(shown(*window, "panelCatch"));
    EXPECT_EQ(accentDots(*window), 3);
    EXPECT_TRUE(window->viewModel().clipboardWatcher().isRunning()) << "the panel armed the capture";
    EXPECT_TRUE(shown(*window, "statusWaiting"));
    EXPECT_FALSE(item(*window, "connectButton")->isEnabled()) << "blank draft";
    // Three spaces are not empty, so this tells a check for blanks from a plain check for
    // emptiness.
    window->viewModel().setGroqKeyDraft(QStringLiteral("   "));
    settle(*window);
    EXPECT_FALSE(item(*window, "connectButton")->isEnabled()) << "blanks only";
    save(*window, QStringLiteral("connect-catch-waiting"));

    // Leaving the step and coming back shows the same panel, armed again.
    window->viewModel().goBack();
    settle(*window);
    // The clipboard is watched only while the catch panel is on show; going back must stop it, and
    // coming forward must start it again.
    EXPECT_FALSE(window->viewModel().clipboardWatcher().isRunning());
    window->viewModel().goForward();
    settle(*window);
    EXPECT_TRUE(shown(*window, "panelCatch"));
    EXPECT_TRUE(window->viewModel().clipboardWatcher().isRunning());
}

TEST_F(ConnectPaneWindowTest, CatchPanelStatusRowInEveryState)
{
    auto window = show();
    OnboardingViewModel& model = window->viewModel();
    model.setGroqPanel(Panel::catchIt);
    settle(*window);

    // Holds the key test at the gate, since the checking state would otherwise pass before it
    // could be looked at.
    holdTests = true;
    clipboard->copy(generatedKey(40, 1));
    // The fake clipboard only raises its counter. The watcher notices at its next poll, one
    // interval later.
    scheduler->advance(ClipboardKeyWatcher::interval);
    settle(*window);
    EXPECT_TRUE(shown(*window, "statusGotIt"));
    EXPECT_TRUE(shown(*window, "statusChecking"));
    EXPECT_FALSE(item(*window, "connectButton")->isEnabled()) << "disabled while testing";
    EXPECT_TRUE(shown(*window, "connectSpinner"));
    save(*window, QStringLiteral("connect-catch-caught"));

    // acceptKeys is still false, so the released test fails with the default cause, a key that the
    // service refused.
    openGate();
    settle(*window);
    EXPECT_TRUE(shown(*window, "statusFailed"));
    EXPECT_TRUE(shown(*window, "failedReopen")) << "rejected: the re-open button";
    save(*window, QStringLiteral("connect-catch-failed-rejected"));

    holdTests = false;
    // The same failed row with another cause. A new key would not help without a network, so the
    // button that reopens the key page must be absent.
    networkDown = true;
    // Each copy uses another seed, so each is a new key and not a repeat of the one before.
    clipboard->copy(generatedKey(40, 2));
    scheduler->advance(ClipboardKeyWatcher::interval);
    settle(*window);
    EXPECT_TRUE(shown(*window, "statusFailed"));
    EXPECT_FALSE(shown(*window, "failedReopen")) << "offline: no re-open button";
    save(*window, QStringLiteral("connect-catch-failed-offline"));

    networkDown = false;
    acceptKeys = true;
    clipboard->copy(generatedKey(40, 3));
    scheduler->advance(ClipboardKeyWatcher::interval);
    settle(*window);
    EXPECT_TRUE(shown(*window, "statusConnected"));
    EXPECT_TRUE(model.groqKeyDraft().isEmpty());
    save(*window, QStringLiteral("connect-catch-connected"));
    const QColor green = border(*window, "guidedCard");
    // Checks only that green outweighs red, leaving the exact shade to the theme; the other panels
    // must then match this colour exactly.
    EXPECT_GT(green.greenF(), green.redF());
    for (Panel panel : {Panel::why, Panel::makeIt}) {
        model.setGroqPanel(panel);
        settle(*window);
        EXPECT_EQ(border(*window, "guidedCard"), green) << "green on every panel";
    }
}

TEST_F(ConnectPaneWindowTest, TheKeyFieldGivesNothingToTheClipboardOrAssistiveTechnologies)
{
    auto window = show();
    OnboardingViewModel& model = window->viewModel();
    model.setGroqPanel(Panel::catchIt);
    // A key caught from the clipboard is written into the field.
    holdTests = true;
    // A readable marker follows the prefix, so that a leak of only part of the key can be found.
    // mid(4) drops the generated key's first four characters, as many as "gsk_" has.
    const QString key = QStringLiteral("gsk_SECRETVALUE") + generatedKey(40, 5).mid(4);
    clipboard->copy(key);
    scheduler->advance(ClipboardKeyWatcher::interval);
    settle(*window);
    QQuickItem* field = item(*window, "manualKey");
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->property("text").toString(), key);
    EXPECT_NE(field->property("displayText").toString(), key) << "masked";

    // value(0) gives null for an empty list, where first() would not be allowed.
    QQuickItem* input = test::findItems(field, QStringLiteral("keyInput")).value(0);
    ASSERT_NE(input, nullptr);
    // This is the application's own clipboard and not the fake that the key came from, so any
    // change to it comes from the key presses below.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    // Without focus and a selection, copy and cut would have nothing to act on and the check would
    // pass for no reason.
    input->forceActiveFocus();
    EXPECT_TRUE(QMetaObject::invokeMethod(input, "selectAll"));
    QTest::keySequence(window.get(), QKeySequence::Copy);
    QTest::keySequence(window.get(), QKeySequence::Cut);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
    EXPECT_EQ(model.groqKeyDraft(), key) << "cut removed nothing";

    QStringList offered;
    // Collects what a screen reader could ask of each node: its name, value and description, and
    // the full content where the node offers a text interface. The depth limit ends the walk if
    // the tree should loop.
    std::function<void(QAccessibleInterface*, int)> walk = [&](QAccessibleInterface* node, int depth) {
        if (!node || depth > 80)
            return;
        for (const QAccessible::Text t : {QAccessible::Name, QAccessible::Value, QAccessible::Description})
            offered << node->text(t);
        if (QAccessibleTextInterface* text = node->textInterface())
            offered << text->text(0, text->characterCount());
        for (int i = 0; i < node->childCount(); ++i)
            walk(node->child(i), depth + 1);
    };
    walk(QAccessible::queryAccessibleInterface(window.get()), 0);
    // Keeps the search below from passing on an almost empty tree. A node gives at least three
    // texts, so seven plain nodes, 21 texts, are enough.
    EXPECT_GT(offered.size(), 20) << "the tree was walked";
    for (const QString& text : offered)
        EXPECT_FALSE(text.contains(QStringLiteral("SECRETVALUE"))) << text.toStdString();
    // Releases the held test so that it is not left suspended at the gate.
    openGate();
}

TEST_F(ConnectPaneWindowTest, OnDeviceCardUnavailableAndChosen)
{
    // Where the on-device model cannot run, the servers of this computer take its place.
    auto window = show();
    EXPECT_FALSE(shown(*window, "onDeviceCard"));
    EXPECT_TRUE(shown(*window, "localCard"));
    for (const char* name : {"localServer_ollama", "localServer_localopenai"}) {
        SCOPED_TRACE(name);
        QQuickItem* row = item(*window, name);
        ASSERT_NE(row, nullptr);
        EXPECT_TRUE(row->isVisible());
        ASSERT_FALSE(test::findItems(row, QStringLiteral("address")).isEmpty());
        EXPECT_FALSE(test::findItems(row, QStringLiteral("address")).first()->property("text").toString().isEmpty());
    }
    save(*window, QStringLiteral("connect-ondevice-unavailable"));
    // The first window is closed before the flag changes, so the second is built with the
    // on-device model ready from the start.
    window.reset();

    onDeviceReady = true;
    window = show();
    // Arms the watcher first, so the check below shows that choosing the on-device model stopped
    // it.
    window->viewModel().setGroqPanel(Panel::catchIt);
    settle(*window);
    QMetaObject::invokeMethod(item(*window, "useOnDevice"), "clicked");
    settle(*window);
    EXPECT_TRUE(shown(*window, "onDeviceCheck"));
    EXPECT_FALSE(window->viewModel().clipboardWatcher().isRunning());
    clipboard->copy(generatedKey());
    scheduler->advance(ClipboardKeyWatcher::interval);
    // The fake records each key handed over for testing, so an empty list means the copy was not
    // picked up.
    EXPECT_TRUE(tested.isEmpty()) << "copying does nothing once the on-device model is chosen";
    save(*window, QStringLiteral("connect-ondevice-chosen"));
}

TEST_F(ConnectPaneWindowTest, ReadinessChangesUpdateTheServerRowsInPlace)
{
    // Rows rebuilt at every readiness change, inside a layout being arranged, crashed the
    // window on a real desktop: the rows stay and their lines follow.
    ollamaChecking = true;
    auto window = show();
    ASSERT_TRUE(stateChanged);
    // QPointer turns null when its item is destroyed, which is how a rebuilt row would be noticed.
    const QPointer<QQuickItem> row = item(*window, "localServer_ollama");
    ASSERT_NE(row, nullptr);
    const auto readiness = [&] {
        return test::findItems(row, QStringLiteral("readiness")).first()->property("text").toString();
    };
    // Taken while the flag is on, to compare with the text once checking has ended.
    const QString checking = readiness();
    // Six flips starting from true end at true again, so setting the flag to false after the loop
    // is a real change.
    for (int change = 0; change < 6; ++change) {
        ollamaChecking = !ollamaChecking;
        stateChanged();
        settle(*window);
        ASSERT_FALSE(row.isNull()) << "change " << change;
    }
    ollamaChecking = false;
    stateChanged();
    settle(*window);
    EXPECT_NE(readiness(), checking);
    // A layout or binding complaint from the window counts as a failure, even when the row
    // survived.
    EXPECT_TRUE(recorder.warnings().isEmpty()) << recorder.warnings().join(u'\n').toStdString();
}

TEST_F(ConnectPaneWindowTest, ReadyStepInItsStates)
{
    // A stored key shows the card for trying out. Without one the setup card appears, with a
    // button to check again and the main button usable. While readiness is still being checked the
    // setup card stays, but there is nothing to press.
    const struct {
        const char* name;
        Kind active;
        bool key;
        bool checking;
        bool tryItCard;
        bool setupCard;
        bool checkAgain;
        bool primaryEnabled;
    } cases[] = {
        {"ready", Kind::groq, true, false, true, false, false, true},
        {"setup", Kind::groq, false, false, false, true, true, true},
        {"checking", Kind::ollama, false, true, false, true, false, false},
    };
    for (const auto& c : cases) {
        settings.setActiveProvider(c.active);
        keyStored = c.key;
        ollamaChecking = c.checking;
        // A new window for each case, made after the flags are set, so that the step is built in
        // that state and not switched into it.
        auto window = show(Step::tryIt);
        EXPECT_EQ(shown(*window, "tryItCard"), c.tryItCard) << c.name;
        EXPECT_EQ(shown(*window, "keyboardTip"), c.tryItCard) << c.name;
        EXPECT_EQ(shown(*window, "setupCard"), c.setupCard) << c.name;
        EXPECT_EQ(shown(*window, "checkAgain"), c.checkAgain) << c.name;
        EXPECT_EQ(item(*window, "tryItPrimarySlot")->isEnabled(), c.primaryEnabled) << c.name;
        // The sample text is compared only in the case where its card is on show.
        if (c.tryItCard) {
            EXPECT_EQ(item(*window, "trySample")->property("text").toString(), OnboardingViewModel::trySampleText);
        }
        save(*window, QStringLiteral("ready-%1").arg(QLatin1String(c.name)));
    }
}

} // namespace
