// The onboarding window offscreen over the fakes: the progress capsules and the footer, the
// demo's cards in any language, the permission, plug-in and teach-voice panes in their states,
// the guided pictures' geometry, and closing (pictures in artifacts/onboarding-*.png).
#include "onboarding/OnboardingDemo.h"
#include "onboarding/OnboardingWindow.h"

#include "Artifacts.h"
#include "OnboardingFixture.h"
#include "QuickItems.h"
#include "WarningRecorder.h"
#include "foundation/Localization.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPalette>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QTest>
#include <QTranslator>

#include <gtest/gtest.h>

using namespace quorvane;
using namespace std::chrono_literals;
using Step = OnboardingStep;

namespace {

// A second language for the window's own texts: every id gets a marked text.
class MarkedTranslator final : public QTranslator {
public:
    // Ids starting with "onb." come back between guillemets, so "onb.perm_access_title" becomes
    // "«onb.perm_access_title»". For others, "onboarding.welcome_title" among them, the null
    // string makes Qt ask the next installed translator.
    QString translate(const char*, const char* source, const char*, int) const override
    {
        const QString id = QString::fromLatin1(source);
        return id.startsWith(QStringLiteral("onb.")) ? QStringLiteral("«%1»").arg(id) : QString();
    }
    // A QTranslator that has loaded no file counts as empty, and installTranslator() would then
    // report failure and send no LanguageChange event.
    bool isEmpty() const override { return false; }
};

// Drives a real OnboardingWindow over the fakes. A test changes the model, the status or the
// timeline, calls settle() so that the bindings and the layout catch up, and then looks items up
// by their object name. The panes exist side by side and share names such as "instructions" and
// "fallbackBox", so an item should be looked up again after a change of step instead of being
// kept.
class OnboardingWindowTest : public ::testing::Test, protected test::OnboardingFixture {
protected:
    // First, so that it outlives everything the test makes.
    test::WarningRecorder recorder;

    // Titles are compared with quorvane::tr(), so the catalogue has to be there before a window
    // builds its texts.
    OnboardingWindowTest() { installTranslations(); }

    // The window comes back shown and settled, and the caller owns it. Its model is reached
    // through viewModel(), so tests here make no model of their own.
    std::unique_ptr<OnboardingWindow> show()
    {
        auto window = std::make_unique<OnboardingWindow>(services());
        window->show();
        settle(*window);
        return window;
    }

    // The first round of events brings changes of the model into the bindings. The root is then
    // marked for polishing, the short wait lets the event loop get to it, and the last round
    // handles whatever that set off.
    static void settle(OnboardingWindow& window)
    {
        test::settleEvents();
        if (QQuickItem* root = window.rootObject())
            root->polish();
        QTest::qWait(1);
        test::settleEvents();
    }

    // Every pane exists at once: the one the user sees, else the first.
    static QQuickItem* item(OnboardingWindow& window, const char* name)
    {
        // Hidden panes are searched too, so one name can give several items.
        const QList<QQuickItem*> found = test::findItems(window.rootObject(), QLatin1String(name));
        for (QQuickItem* candidate : found)
            if (candidate->isVisible())
                return candidate;
        // A hidden match is returned as well, so a test can ask for an item it expects not to see.
        // The result is null only when nothing bears the name.
        return found.isEmpty() ? nullptr : found.first();
    }

    // The ones the user sees.
    static QList<QQuickItem*> items(OnboardingWindow& window, const char* name)
    {
        QList<QQuickItem*> found = test::findItems(window.rootObject(), QLatin1String(name));
        // isVisible() also takes the parents into account, so an item inside a hidden pane is
        // dropped even if it is not hidden itself.
        found.removeIf([](QQuickItem* i) { return !i->isVisible(); });
        return found;
    }

    // False stands both for a hidden item and for one that does not exist.
    static bool shown(QQuickItem* item) { return item && item->isVisible(); }

    // The picture is for looking at; it is compared with nothing, and a failed save does not fail
    // the test.
    static void save(OnboardingWindow& window, const QString& name)
    {
        window.grabWindow().save(quorvane::testing::artifactPath(QStringLiteral("onboarding-%1.png").arg(name)));
    }
};

TEST_F(OnboardingWindowTest, FreshStartShowsWelcomeWithOneAccentCapsuleAndNoBack)
{
    auto window = show();
    EXPECT_EQ(window->size(), OnboardingWindow::contentSize);
    EXPECT_EQ(window->minimumSize(), window->maximumSize()) << "fixed size";
    EXPECT_EQ(window->title(), quorvane::tr("onboarding.welcome_title"));
    const QList<QQuickItem*> capsules = items(*window, "capsule");
    // There is one capsule for each step, and the count includes those not yet reached.
    ASSERT_EQ(capsules.size(), 8);
    // A capsule carries "reached" once its step has been shown or passed, so on welcome just the
    // first has it.
    const auto reached = std::count_if(capsules.begin(), capsules.end(),
                                       [](QQuickItem* c) { return c->property("reached").toBool(); });
    EXPECT_EQ(reached, 1);
    EXPECT_FALSE(shown(item(*window, "backButton")));
    EXPECT_TRUE(shown(item(*window, "skipButton")));
    EXPECT_TRUE(shown(item(*window, "continueButton")));
    EXPECT_EQ(items(*window, "bullet").size(), 3);
    save(*window, QStringLiteral("welcome"));

    // On the last step Continue gives way to the step's own primary button, while Back and Skip
    // stay.
    window->viewModel().goToStep(Step::tryIt);
    settle(*window);
    EXPECT_TRUE(shown(item(*window, "backButton")));
    EXPECT_TRUE(shown(item(*window, "skipButton")));
    EXPECT_FALSE(shown(item(*window, "continueButton")));
    EXPECT_TRUE(shown(item(*window, "tryItPrimarySlot")));
}

TEST_F(OnboardingWindowTest, DemoShowsThreeSelectableCardsInOrderInEveryLanguage)
{
    // Declared outside the loop because it stays installed until the end of the test and the
    // second window reads its texts from it.
    MarkedTranslator marked;
    // The plain round has to come first, as the translator is not taken out between rounds.
    for (bool translated : {false, true}) {
        if (translated)
            QCoreApplication::installTranslator(&marked);
        // The window is made after the translator is installed, so its texts are in the marked
        // language from the start.
        auto window = show();
        window->viewModel().goToStep(Step::demo);
        settle(*window);
        const QList<QQuickItem*> keywords = items(*window, "demoKeywords");
        const QList<QQuickItem*> replies = items(*window, "demoReply");
        ASSERT_EQ(keywords.size(), 3);
        ASSERT_EQ(replies.size(), 3);
        for (int i = 0; i < 3; ++i) {
            // Both rounds compare with the same fixed texts, so a demo text sent through
            // translation would fail in the second.
            EXPECT_EQ(keywords[i]->property("text").toString(), onboardingdemo::pairs()[i].keywords);
            EXPECT_EQ(replies[i]->property("text").toString(), onboardingdemo::pairs()[i].reply);
            for (QQuickItem* text : {keywords[i], replies[i]}) {
                // The user can select and copy the texts but not change them.
                EXPECT_TRUE(text->property("selectByMouse").toBool());
                EXPECT_TRUE(text->property("readOnly").toBool());
            }
        }
        // One picture is enough, and clicks do not depend on the language.
        if (!translated) {
            save(*window, QStringLiteral("demo"));
            // Nothing in the pane reacts to a click.
            QTest::mouseClick(window.get(), Qt::LeftButton, {}, QPoint(300, 300));
            settle(*window);
            EXPECT_EQ(window->viewModel().step(), Step::demo);
            EXPECT_TRUE(actions.isEmpty());
        }
    }
    // An installed translator serves the whole application, so it is taken out before other tests
    // run.
    QCoreApplication::removeTranslator(&marked);
}

TEST_F(OnboardingWindowTest, PermissionPaneShowsInstructionsFallbackAndConfirmation)
{
    auto window = show();
    OnboardingViewModel& model = window->viewModel();
    model.goToStep(Step::permissionMail);
    settle(*window);
    EXPECT_TRUE(shown(item(*window, "instructions")));
    EXPECT_FALSE(shown(item(*window, "grantedConfirmation")));
    // The fallback needs the full sixty ticks: after 59 it is still hidden, and the next second
    // shows it.
    scheduler->advance(59s);
    settle(*window);
    EXPECT_FALSE(shown(item(*window, "fallbackBox")));
    scheduler->advance(1s);
    settle(*window);
    EXPECT_TRUE(shown(item(*window, "fallbackBox")));
    QTest::qWait(300); // the fade-in, for the picture
    save(*window, QStringLiteral("automation-missing"));

    // The watcher is told the result directly, so the pane is tested without the request behind
    // its button.
    watcher.setMailAutomation(true);
    settle(*window);
    EXPECT_TRUE(shown(item(*window, "grantedConfirmation")));
    EXPECT_FALSE(shown(item(*window, "instructions")));
    save(*window, QStringLiteral("automation-granted"));

    // Accessibility with the relaunch escape.
    scheduler->advance(1100ms);
    settle(*window);
    ASSERT_EQ(model.step(), Step::permissionAccessibility);
    EXPECT_FALSE(shown(item(*window, "fallbackBox"))) << "the count starts again on the new step";
    model.requestAccessibility();
    // The check comes six seconds after the press and finds no trust, which brings up the escape.
    scheduler->advance(6s);
    settle(*window);
    EXPECT_TRUE(shown(item(*window, "relaunchEscape")));
    save(*window, QStringLiteral("accessibility-escape"));
}

TEST_F(OnboardingWindowTest, ComesBackToTheFrontWhenAPermissionQuestionIsAnswered)
{
    // With this the fake answers the request of the first row with yes.
    consentAnswer = true;
    // Each row brings one answer in: the first through the model's own request, the second through
    // the watcher noticing a change made elsewhere.
    const struct {
        const char* what;
        OnboardingStep step;
        std::function<void(OnboardingWindow&)> answer;
    } cases[] = {
        {"mail automation answered", OnboardingStep::permissionMail,
         [](OnboardingWindow& window) { window.viewModel().requestMailAutomation(); }},
        {"accessibility granted", OnboardingStep::permissionAccessibility,
         [this](OnboardingWindow&) { watcher.refresh(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto window = show();
        window->requestActivate();
        // The window has to be active once before the question takes over, otherwise coming back
        // to the front would prove nothing.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        window->viewModel().goToStep(c.step);
        // The mail host's question (or its settings window) takes the front.
        QWindow question;
        question.resize(200, 100);
        question.show();
        question.requestActivate();
        // Until the question is really active, the onboarding window could pass the last check
        // without having done anything.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&question));
        // Set before the answer, because the second row's answer is only a refresh and has to find
        // the new value.
        accessibilityTrusted = true;
        c.answer(*window);
        // The answer arrives through the event loop, so the window gets up to two seconds to
        // become active.
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.get(), 2000));
        // Put back so that the next window starts without trust and sees a real change.
        accessibilityTrusted = false;
        question.hide();
    }
    // Qt logs this line when a window is raised on a platform plug-in that cannot do it. It is
    // expected here, so it is taken out of the recorded warnings.
    recorder.warnings().removeAll(QStringLiteral("This plugin does not support raise()"));
}

TEST_F(OnboardingWindowTest, PluginPaneFollowsPresence)
{
    auto window = show();
    OnboardingViewModel& model = window->viewModel();
    model.goToStep(Step::mailExtension);
    settle(*window);
    EXPECT_TRUE(shown(item(*window, "mailNotRunning")));
    save(*window, QStringLiteral("plugin-not-running"));

    // A launch date without a report turns the presence to unknown, which shows the instructions.
    // The sixty ticks also reach the limit for the fallback, so one advance covers both.
    mailLaunchedAt = clock.now();
    scheduler->advance(60s);
    settle(*window);
    EXPECT_TRUE(shown(item(*window, "instructions")));
    QQuickItem* fallback = item(*window, "fallbackBox");
    EXPECT_TRUE(shown(fallback));
    // The search is limited to this box, since boxes of other panes may hold a button of that
    // name.
    EXPECT_EQ(test::findItem(fallback, QStringLiteral("showMeAgainButton")), nullptr) << "no button here";
    save(*window, QStringLiteral("plugin-unknown"));

    // One tick is enough for the step to look up the report and switch to the confirmation.
    extensionLastSeen = clock.now();
    scheduler->advance(1s);
    settle(*window);
    EXPECT_TRUE(shown(item(*window, "grantedConfirmation")));
    save(*window, QStringLiteral("plugin-enabled"));
}

TEST_F(OnboardingWindowTest, TeachVoiceShowsOneBlockAndCutsTheSampleAfterTwoLines)
{
    auto window = show();
    window->viewModel().goToStep(Step::teachVoice);
    settle(*window);
    const char* blocks[] = {"runningBlock", "errorBlock", "doneBlock", "startBlock"};
    // All four blocks are checked each time, so two shown together fail just like the wrong one.
    const auto onlyShown = [&](const char* expected) {
        for (const char* block : blocks)
            EXPECT_EQ(shown(item(*window, block)), qstrcmp(block, expected) == 0) << block;
    };
    onlyShown("startBlock");
    save(*window, QStringLiteral("voice-start"));

    // The press sets the fake status running; with a total of 0 the bar has no fraction to show
    // yet.
    window->viewModel().startTeachVoice();
    status.setProgressTotal(0);
    settle(*window);
    onlyShown("runningBlock");
    EXPECT_TRUE(item(*window, "voiceProgress")->property("indeterminate").toBool());
    // No sentence has been read yet, so the sample takes no part in the pane.
    EXPECT_FALSE(shown(item(*window, "voiceSample")));
    status.setProgressTotal(40);
    status.setProgressCurrent(10);
    // The sentence with its space has 48 characters, so twelve of them make 576, far more than two
    // lines hold.
    status.setLatestSampleSentence(QString(QStringLiteral("Thanks for sending the figures over so quickly. ")).repeated(12));
    settle(*window);
    QQuickItem* sample = item(*window, "voiceSample");
    EXPECT_TRUE(shown(sample));
    // The cut comes with the next layout pass.
    for (int i = 0; i < 50 && !sample->property("truncated").toBool(); ++i)
        QTest::qWait(10);
    EXPECT_TRUE(sample->property("truncated").toBool());
    // Truncated alone would also hold for a longer text cut later, so the number of lines is
    // checked too.
    EXPECT_LE(sample->property("lineCount").toInt(), 2);
    // 10 of 40 messages, the same fraction as the model gives.
    EXPECT_DOUBLE_EQ(item(*window, "voiceProgress")->property("value").toDouble(), 0.25);
    save(*window, QStringLiteral("voice-running"));

    // The error is set before the run ends, so the pane goes from running straight to the error.
    // It shows because the run was started with this model's button.
    status.setLastError(QStringLiteral("The mail program did not answer."));
    status.setRunning(false);
    settle(*window);
    onlyShown("errorBlock");
    save(*window, QStringLiteral("voice-error"));

    // Clearing the error and storing a date is enough for the done block; no second run is needed.
    status.setLastError(std::nullopt);
    status.setLastIndexedAt(clock.now());
    settle(*window);
    onlyShown("doneBlock");
    save(*window, QStringLiteral("voice-done"));
}

TEST_F(OnboardingWindowTest, ReopeningShowsTheSameStep)
{
    auto window = show();
    window->viewModel().goToStep(Step::permissionAccessibility);
    // The window is hidden, not closed, because closing it completes the onboarding.
    window->hide();
    window->show();
    settle(*window);
    EXPECT_EQ(window->viewModel().step(), Step::permissionAccessibility);
    // Each pane has a title of this name; item() picks the visible one, so this proves that the
    // right pane is back and not just the model's step.
    EXPECT_EQ(item(*window, "paneTitle")->property("text").toString(), quorvane::tr("onb.perm_access_title"));
}

TEST_F(OnboardingWindowTest, EveryCloseStoresCompletionStartsTheUpdaterAndHintsLater)
{
    // The two ways out have to leave the same traces: the stored completion, the updater and the
    // later hint.
    const struct {
        const char* road;
        std::function<void(OnboardingWindow&)> close;
    } roads[] = {
        {"close button", [](OnboardingWindow& w) { w.close(); }},
        {"skip", [](OnboardingWindow& w) { w.viewModel().finishOnboarding(); }},
    };
    for (const auto& road : roads) {
        // Settings and host outlive the window, so the first way's results would otherwise make
        // the second pass by themselves.
        settings.setHasCompletedOnboarding(false);
        host->calls.clear();
        auto window = show();
        // Completion does not depend on having reached the last step.
        window->viewModel().goToStep(Step::connect);
        road.close(*window);
        EXPECT_FALSE(window->isVisible()) << road.road;
        EXPECT_TRUE(settings.hasCompletedOnboarding()) << road.road;
        // The updater starts at once, while the hint is not in the list until 500 ms have passed.
        EXPECT_EQ(host->calls, QStringList{QStringLiteral("updater")}) << road.road;
        scheduler->advance(500ms);
        EXPECT_EQ(host->calls, (QStringList{QStringLiteral("updater"), QStringLiteral("hint")})) << road.road;
    }
}

// Shows single guided pictures instead of the panes. Each is created from its own QML file with
// the window's engine, takes the place of the hidden root item and is measured by the names and
// sizes of its parts.
class IllustrationTest : public OnboardingWindowTest {
protected:
    // Creates the named component and hands over its picture, laid out and settled. The caller
    // deletes it before making the next one; otherwise the window does so at its end.
    QQuickItem* make(OnboardingWindow& window, const char* file, const QVariantMap& properties)
    {
        QQmlComponent component(window.engine(), QUrl(QStringLiteral("qrc:/qt/qml/Quorvane/Onboarding/%1.qml")
                                                          .arg(QLatin1String(file))));
        // The properties are set during creation, so required ones are satisfied and no binding
        // first runs on defaults.
        QObject* made = component.createWithInitialProperties(properties);
        EXPECT_TRUE(made) << component.errorString().toStdString();
        auto* picture = qobject_cast<QQuickItem*>(made);
        // Alone in the window, for the picture.
        window.rootObject()->setVisible(false);
        // The visual parent makes the picture appear in the window; the QObject parent set next
        // decides who deletes it.
        picture->setParentItem(window.contentItem());
        picture->setParent(window.contentItem());
        // Nothing lays the picture out here, so it gets a fixed width and takes the height it asks
        // for itself.
        picture->setWidth(480);
        picture->setHeight(picture->implicitHeight());
        settle(window);
        return picture;
    }

    // Accessible.ignored lives on the item's attached object.
    static bool ignoredByAccessibility(QQuickItem* item)
    {
        // The attached type belongs to Qt's private headers, so it is recognised by its class name
        // among the children. An item without one counts as not ignored.
        for (QObject* child : item->children())
            if (qstrcmp(child->metaObject()->className(), "QQuickAccessibleAttached") == 0)
                return child->property("ignored").toBool();
        return false;
    }

    // Counts visible items only, as a part that is switched off may still exist in the picture.
    static int countShown(QQuickItem* root, const char* name)
    {
        const QList<QQuickItem*> found = test::findItems(root, QLatin1String(name));
        return int(std::count_if(found.begin(), found.end(), [](QQuickItem* i) { return i->isVisible(); }));
    }
};

TEST_F(IllustrationTest, SettingsRowsFollowTheirArguments)
{
    auto window = show();
    // The rows cover no decoys at all, one on each side without a sidebar, and an uneven split
    // without a caption.
    const struct {
        int above;
        int below;
        bool sidebar;
        QString caption;
    } cases[] = {
        {0, 0, true, QStringLiteral("Mail Host Privacy Settings")},
        {1, 1, false, QStringLiteral("Compose window — plug-ins")},
        {2, 1, true, QString()},
    };
    for (const auto& c : cases) {
        QQuickItem* picture = make(*window, "SettingsRowIllustration",
                                   {{QStringLiteral("caption"), c.caption},
                                    {QStringLiteral("rowLabel"), QStringLiteral("Quorvane")},
                                    {QStringLiteral("decoyRowsAbove"), c.above},
                                    {QStringLiteral("decoyRowsBelow"), c.below},
                                    {QStringLiteral("showsSidebar"), c.sidebar}});
        // The height stays the same however many rows are asked for.
        EXPECT_EQ(picture->implicitHeight(), 118);
        EXPECT_EQ(countShown(picture, "decoyRow"), c.above + c.below);
        EXPECT_EQ(shown(test::findItem(picture, QStringLiteral("sidebar"))), c.sidebar);
        EXPECT_EQ(shown(test::findItem(picture, QStringLiteral("sidebarDivider"))), c.sidebar);
        // Each decoy row has one bar and the sidebar five more, so the three cases give 5, 2 and
        // 8.
        EXPECT_EQ(countShown(picture, "placeholderBar"), (c.sidebar ? 5 : 0) + c.above + c.below);
        QQuickItem* list = test::findItem(picture, QStringLiteral("list"));
        QQuickItem* highlighted = test::findItem(picture, QStringLiteral("highlightedRow"));
        const QList<QQuickItem*> decoys = test::findItems(picture, QStringLiteral("decoyRow"));
        // The total alone would not show on which side the decoys lie, so those higher than the
        // highlighted row are counted. Here y is relative to the parent item, so the comparison
        // relies on the rows sharing one.
        const auto above = std::count_if(decoys.begin(), decoys.end(),
                                         [&](QQuickItem* d) { return d->y() < highlighted->y(); });
        EXPECT_EQ(above, c.above);
        // Without the sidebar the list begins at the left edge; with it, the list is moved to the
        // right.
        EXPECT_EQ(list->x() == 0, !c.sidebar);
        EXPECT_EQ(test::findItem(picture, QStringLiteral("rowLabel"))->property("text").toString(),
                  QStringLiteral("Quorvane"));
        QQuickItem* caption = test::findItem(picture, QStringLiteral("caption"));
        // An empty caption hides its item, so no empty line is left to see.
        EXPECT_EQ(caption->isVisible(), !c.caption.isEmpty());
        EXPECT_EQ(caption->property("text").toString(), c.caption);
        EXPECT_EQ(countShown(picture, "titleDot"), 3);
        EXPECT_EQ(test::findItem(picture, QStringLiteral("titleBar"))->height(), 20);
        // The picture only illustrates the instructions, so a screen reader has to pass over it.
        EXPECT_TRUE(ignoredByAccessibility(picture));
        window->grabWindow().save(quorvane::testing::artifactPath(
            QStringLiteral("onboarding-settings-rows-%1-%2-%3.png").arg(c.above).arg(c.below).arg(c.sidebar)));
        // The next picture goes into the same content item, and this one would otherwise show in
        // its saved image.
        delete picture;
    }
}

TEST_F(IllustrationTest, KeysPageShowsTheConsoleAddressAndTheCreateButton)
{
    auto window = show();
    // The caption comes from the model, so this covers the text on its way from the model into the
    // picture.
    QQuickItem* picture =
        make(*window, "GroqKeysPageIllustration",
             {{QStringLiteral("pageCaption"), window->viewModel().groqKeysPageCaption()}});
    // The same height as the settings picture.
    EXPECT_EQ(picture->implicitHeight(), 118);
    EXPECT_EQ(test::findItem(picture, QStringLiteral("caption"))->property("text").toString(),
              QStringLiteral("console.groq.com/keys"));
    // The label is compared with a fixed text, not with a catalogue entry.
    EXPECT_EQ(test::findItem(picture, QStringLiteral("createKeyLabel"))->property("text").toString(),
              QStringLiteral("Create API Key"));
    EXPECT_EQ(countShown(picture, "keyRow"), 3);
    EXPECT_TRUE(ignoredByAccessibility(picture));
    window->grabWindow().save(quorvane::testing::artifactPath(QStringLiteral("onboarding-keys-page.png")));
    delete picture;
}

TEST_F(IllustrationTest, PicturesTakeTheirGreysFromThePaletteText)
{
    // The palette belongs to the whole application, so the original is kept for the end of the
    // test.
    const QPalette light = QGuiApplication::palette();
    QPalette dark = light;
    // Only the background and the text colour change; the other roles stay as in the light
    // palette.
    dark.setColor(QPalette::Window, QColor(0x1e, 0x1e, 0x1e));
    dark.setColor(QPalette::WindowText, QColor(0xf0, 0xf0, 0xf0));
    for (const auto& [name, palette] : {std::pair{"light", light}, std::pair{"dark", dark}}) {
        // Set before the window is made, so the pictures are built with this palette.
        QGuiApplication::setPalette(palette);
        auto window = show();
        // The background is set by hand so that the saved picture shows the greys on the colour
        // they are meant for.
        window->setColor(palette.color(QPalette::Window));
        QQuickItem* rows = make(*window, "SettingsRowIllustration",
                                {{QStringLiteral("caption"), QStringLiteral("Mail Host Privacy Settings")},
                                 {QStringLiteral("rowLabel"), QStringLiteral("Quorvane")},
                                 {QStringLiteral("decoyRowsAbove"), 2},
                                 {QStringLiteral("decoyRowsBelow"), 1},
                                 {QStringLiteral("showsSidebar"), true}});
        QQuickItem* keys = make(*window, "GroqKeysPageIllustration",
                                {{QStringLiteral("pageCaption"), QStringLiteral("console.groq.com/keys")}});
        // The first picture is 118 high, so this puts the second 12 below it and both fit into one
        // saved image.
        keys->setY(130);
        settle(*window);
        // The bar is the text colour at one fifth of its opacity. In the dark case its red is
        // therefore 0xf0, and a grey fixed in the QML would fail in one of the two.
        const QColor bar = test::findItem(rows, QStringLiteral("placeholderBar"))->property("color").value<QColor>();
        EXPECT_EQ(bar.red(), palette.color(QPalette::WindowText).red()) << name;
        EXPECT_NEAR(bar.alphaF(), 0.2, 0.01) << name;
        window->grabWindow().save(
            quorvane::testing::artifactPath(QStringLiteral("onboarding-pictures-%1.png").arg(QLatin1String(name))));
        // Both go before their window does and before the next palette is set.
        delete keys;
        delete rows;
    }
    // Without this, later tests in the same process would run with the dark palette.
    QGuiApplication::setPalette(light);
}

} // namespace
