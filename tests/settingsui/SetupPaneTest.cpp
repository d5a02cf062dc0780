// The setup group over fakes, through its view: what each part shows for each state and what
// its buttons do.
#include "settingsui/SettingsWindow.h"
#include "settingsui/SetupPaneModel.h"

#include "AppTabFakes.h"
#include "QmlHarness.h"
#include "foundation/Localization.h"
#include "platform/DefaultsStore.h"
#include "settings/AppSettings.h"
#include "style/StyleIndexerStatus.h"
#include "support/Artifacts.h"
#include "support/MainThreadProbe.h"

#include <QCoro/QCoroSignal>
#include <QQuickItem>
#include <QTest>

#include <gtest/gtest.h>

namespace quorvane {
namespace {

using namespace std::chrono_literals;
using test::QmlHarness;

// The group's own QML file, loaded directly so that no tab or window around it takes part.
const QUrl setupPaneUrl(QStringLiteral("qrc:/qt/qml/Quorvane/SettingsUI/SetupPane.qml"));

class SetupPaneTest : public ::testing::Test {
protected:
    SetupPaneTest()
    {
        installTranslations();
        SettingsWindow::registerQmlModules();
    }

    // Builds the model and runs the event loop until both permission answers are in, so a test
    // starts from a settled state. Set the fakes before calling it when the first answers matter.
    void make()
    {
        model = std::make_unique<SetupPaneModel>(settings, status, fakes.environment());
        settle();
    }
    bool load()
    {
        // The model has to exist before the load, because its pointer is handed over as an initial
        // property.
        make();
        harness.view().setInitialProperties({{QStringLiteral("model"), QVariant::fromValue<QObject*>(model.get())},
                                             {QStringLiteral("settings"), QVariant::fromValue<QObject*>(&settings)}});
        if (!harness.load(setupPaneUrl, QSize(720, 1500)))
            return false;
        // The load uses a generous height of 1500; only then is the content's real height known
        // and the view fitted to it.
        fitHeight();
        return true;
    }
    // The group as tall as its content, as the tab's scrolling column shows it.
    void fitHeight()
    {
        // The cast cuts off the fraction and the added pixel makes up for it: 812.4 becomes 813.
        // Without it the last row could lose its edge.
        harness.view().resize(720, int(harness.rootItem()->implicitHeight()) + 1);
        QCoreApplication::processEvents();
    }
    void screenshot(const char* name)
    {
        // Fits again, because the content may have grown or shrunk since the load.
        fitHeight();
        EXPECT_TRUE(harness.grabToPng(testing::artifactPath(QString::fromLatin1(name))));
    }
    // Lets the fakes' answers arrive.
    void settle() { test::runEventLoopUntil([&] { return model->permissionsAnswered(); }, 5s); }

    // By object name, through the visual tree too (a repeater's rows live there).
    static QList<QQuickItem*> all(QQuickItem* root, const QString& name)
    {
        QList<QQuickItem*> found;
        // The root itself is tested too, and parents come before their children. The order follows
        // the tree and not the position on screen.
        QList<QQuickItem*> pending{root};
        while (!pending.isEmpty()) {
            QQuickItem* next = pending.takeFirst();
            if (next->objectName() == name)
                found << next;
            pending.append(next->childItems());
        }
        return found;
    }
    QQuickItem* item(const char* name) const
    {
        // The harness's search comes first and the visual tree is the fallback; value(0) turns an
        // empty list into null, which is then reported under the name asked for.
        QQuickItem* found = harness.findItem(QString::fromLatin1(name));
        if (!found)
            found = all(harness.rootItem(), QString::fromLatin1(name)).value(0);
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    QQuickItem* inside(const char* parent, const char* name) const
    {
        // Rows reuse names such as primaryButton, so the search is limited to one parent. It
        // follows object ownership, unlike all(), which follows the visual tree.
        QQuickItem* found = item(parent)->findChild<QQuickItem*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << parent << "/" << name;
        return found;
    }
    // Counts the ancestors too: an item inside a hidden section is not shown, whatever its own
    // setting.
    bool shown(const char* name) const { return item(name)->isVisible(); }
    QString text(const char* name) const { return item(name)->property("text").toString(); }
    void click(QQuickItem* target)
    {
        ASSERT_NE(target, nullptr);
        // A click on a hidden or disabled item would simply do nothing, and a test expecting no
        // effect would then pass for the wrong reason. A failure here leaves only the helper, not
        // the test.
        ASSERT_TRUE(target->isVisible());
        ASSERT_TRUE(target->isEnabled());
        const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QTest::mouseClick(&harness.view(), Qt::LeftButton, {}, centre.toPoint());
    }
    void click(const char* name) { click(item(name)); }

    DefaultsStore defaults;
    AppSettings settings{defaults};
    StyleIndexerStatus status;
    test::SetupFakes fakes;
    std::unique_ptr<SetupPaneModel> model;
    // Declared after the model, so the view is destroyed first and never outlives what it shows.
    QmlHarness harness;
};

TEST_F(SetupPaneTest, LearningSectionFollowsTheIndexer)
{
    ASSERT_TRUE(load());
    struct Case {
        const char* name;
        bool running;
        int current;
        int total;
        const char* statusText;
        const char* sentence;
        const char* error;
        // What shows.
        bool spinner;
        QString progress;
        QString counter;
        bool sentenceShown;
        bool errorShown;
    };
    const QString starting = quorvane::tr("settings.reindex_starting");
    // While running, a total of 0 means the amount of work is unknown and gives the spinner; a
    // total above 0 gives the bar and its counter. An error shows only when idle, and a sentence
    // only while running.
    const Case cases[] = {
        {"starting, no status yet", true, 0, 0, "", "", "", true, starting, {}, false, false},
        {"starting with a status", true, 0, 0, "Reading Sent…", "", "", true, QStringLiteral("Reading Sent…"), {}, false,
         false},
        {"counting", true, 40, 200, "Indexing…", "Thanks, see you Monday.", "", false, {}, QStringLiteral("40 / 200"),
         true, false},
        {"one message", true, 0, 1, "", "", "", false, {}, QStringLiteral("0 / 1"), false, false},
        {"an error stays hidden while running", true, 3, 10, "", "", "Mail refused", false, {}, QStringLiteral("3 / 10"),
         false, false},
        {"idle with an error", false, 0, 0, "", "", "Mail refused", false, {}, {}, false, true},
        {"idle without an error", false, 10, 10, "", "Hi there.", "", false, {}, {}, false, false},
    };
    // All rows go through the same loaded view, so each one also checks the change from the state
    // before it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        status.setRunning(c.running);
        status.setProgressCurrent(c.current);
        status.setProgressTotal(c.total);
        status.setStatusText(QString::fromUtf8(c.statusText));
        status.setLatestSampleSentence(QString::fromUtf8(c.sentence));
        // An empty string in the table stands for no error at all, so an error with empty text
        // cannot be a row and is checked after the loop.
        status.setLastError(*c.error ? std::optional<QString>(QString::fromUtf8(c.error)) : std::nullopt);

        EXPECT_EQ(shown("runningView"), c.running);
        EXPECT_EQ(shown("idleView"), !c.running);
        EXPECT_EQ(shown("stopButton"), c.running);
        EXPECT_EQ(shown("reindexButton"), !c.running);
        EXPECT_EQ(shown("learningSpinner"), c.spinner);
        EXPECT_EQ(shown("progressBar"), c.running && !c.spinner);
        // The text beside the spinner is compared only while the spinner shows; it is the
        // indexer's own status, or the starting text when that is empty.
        if (c.spinner) {
            EXPECT_EQ(text("progressText"), c.progress);
        }
        if (c.running && !c.spinner) {
            EXPECT_EQ(text("progressCounter"), c.counter);
            // The upper end is the total but at least 1, which keeps the bar's range from being
            // empty.
            EXPECT_EQ(item("progressBar")->property("to").toDouble(), std::max(c.total, 1));
            EXPECT_LE(item("progressBar")->width(), 240);
        }
        EXPECT_EQ(shown("latestSentence"), c.sentenceShown);
        if (c.sentenceShown) {
            // The sentence is shown between typographic quotation marks, which belong to the view
            // and not to the stored sentence.
            EXPECT_EQ(text("latestSentence"), QStringLiteral("\u201C%1\u201D").arg(QString::fromUtf8(c.sentence)));
        }
        EXPECT_EQ(shown("errorRow"), c.errorShown);
        if (QLatin1String(c.name) == QLatin1String("counting"))
            screenshot("apptab-setup-reindexing.png");
    }

    // An error without words still shows its mark.
    status.setRunning(false);
    status.setLastError(QString(QLatin1String("")));
    EXPECT_TRUE(shown("errorRow"));

    // The last run's date, in the locale's words.
    status.setLastIndexedAt(QDateTime::currentDateTimeUtc());
    EXPECT_TRUE(shown("lastIndexed"));
    // The expected text comes from the model's own formatter, so the check holds in whatever
    // locale the test runs. It shows that the view uses that formatter, not what the formatter
    // writes.
    EXPECT_EQ(text("lastIndexed"), SetupPaneModel::lastIndexedAtText(status.lastIndexedAt()));
}

TEST_F(SetupPaneTest, StopAndReindexGoThroughTheApplication)
{
    // Stands in for the application and records by name the calls that reach it.
    test::InstalledHost host;
    ASSERT_TRUE(load());
    status.setRunning(true);
    status.setStatusText(QStringLiteral("Indexing…"));
    // No running task: nothing happens.
    click("stopButton");
    // The indexer's status says running but the host has no task, so the click must neither cancel
    // anything nor touch the status text.
    EXPECT_EQ(host.host->calls, QStringList());
    EXPECT_EQ(status.statusText(), QStringLiteral("Indexing…"));
    host.host->reindexing = true;
    click("stopButton");
    EXPECT_EQ(host.host->calls, QStringList{QStringLiteral("cancelReindex")});

    // The stop and reindex buttons take turns with the running flag, and click() insists on a
    // visible target.
    status.setRunning(false);
    host.host->calls.clear();
    click("reindexButton");
    click("dataFolderButton");
    // One entry after two clicks: the data folder is opened through the pane's environment, where
    // the next line finds it, and not through the host.
    EXPECT_EQ(host.host->calls, QStringList{QStringLiteral("reindex")});
    EXPECT_EQ(fakes.foldersOpened, QStringList{QStringLiteral("/data/Quorvane")});
}

TEST_F(SetupPaneTest, AdvancedSettingsStoreAsTyped)
{
    ASSERT_TRUE(load());
    // The section starts folded, so the toggle has to be clicked before its fields can be used.
    EXPECT_FALSE(shown("advancedContent"));
    click("advancedToggle");
    ASSERT_TRUE(shown("advancedContent"));

    QQuickItem* field = item("accountField");
    field->forceActiveFocus();
    for (const char key : std::string(" Work "))
        QTest::keyClick(&harness.view(), key);
    EXPECT_EQ(settings.indexFromAccount(), QStringLiteral(" Work "));

    QQuickItem* stepper = item("maxMessagesStepper");
    EXPECT_EQ(stepper->property("from").toInt(), 100);
    EXPECT_EQ(stepper->property("to").toInt(), 2000);
    EXPECT_EQ(stepper->property("stepSize").toInt(), 100);
    struct Case {
        qint64 start;
        const char* step;
        qint64 stored;
    };
    // One step is 100, so 200 goes up to 300 and 1000 down to 900. At 2000 and at 100 the step
    // would leave the range, and the value stays where it is.
    const Case cases[] = {{200, "increase", 300}, {2000, "increase", 2000}, {100, "decrease", 100}, {1000, "decrease", 900}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        // The start value is written to the settings and not to the stepper, so a correct result
        // also shows that the stepper picked it up.
        settings.setMaxIndexedMessages(c.start);
        QMetaObject::invokeMethod(stepper, c.step);
        // A spin box emits valueModified for changes made by the user and not for a call to
        // increase or decrease, so the test raises it to have the new value stored.
        QMetaObject::invokeMethod(stepper, "valueModified");
        EXPECT_EQ(settings.maxIndexedMessages(), c.stored);
        // The label has to follow the stored number, including in the two rows where the step
        // changes nothing.
        EXPECT_EQ(text("maxMessagesLabel"), trFormat("setup.max_messages_label", c.stored));
    }
}

TEST_F(SetupPaneTest, PermissionButtonsFollowTheGrants)
{
    test::InstalledHost host;
    struct Case {
        bool mail;
        bool trusted;
        const char* screenshot;
    };
    const Case cases[] = {{false, false, "apptab-setup-not-granted.png"},
                          {true, false, nullptr},
                          {true, true, "apptab-setup-granted.png"}};
    // Set before the load, so that the first answers already say not granted.
    fakes.mailGranted = false;
    ASSERT_TRUE(load());
    for (const Case& c : cases) {
        // Packs both flags into one number for the failure message: the rows read 0, 2 and 3.
        SCOPED_TRACE(c.mail * 2 + c.trusted);
        fakes.mailGranted = c.mail;
        fakes.trusted = c.trusted;
        model->refresh();
        settle();
        // A grant disables the button that asks for it, each row following its own permission,
        // while the second button of both rows stays usable throughout.
        EXPECT_EQ(inside("mailPermissionRow", "primaryButton")->isEnabled(), !c.mail);
        EXPECT_EQ(inside("accessibilityPermissionRow", "primaryButton")->isEnabled(), !c.trusted);
        EXPECT_TRUE(inside("mailPermissionRow", "secondaryButton")->isEnabled());
        EXPECT_TRUE(inside("accessibilityPermissionRow", "secondaryButton")->isEnabled());
        EXPECT_EQ(inside("mailPermissionRow", "grantState")->property("text").toString(),
                  quorvane::tr(c.mail ? "setup.granted" : "setup.not_granted"));
        if (c.screenshot)
            screenshot(c.screenshot);
    }
    click(inside("accessibilityPermissionRow", "secondaryButton"));
    // The second button of the accessibility row asks the application to relaunch and does nothing
    // through the pane's environment that this test looks at.
    EXPECT_EQ(host.host->calls, QStringList{QStringLiteral("relaunch")});
}

TEST_F(SetupPaneTest, PermissionActionsAskThenLookAgainHalfASecondLater)
{
    ASSERT_TRUE(load());
    // Automation: the answer is stored and the pane opens whatever it was.
    for (const bool answer : {false, true}) {
        // Refusal comes first and the grant second, so the flag has to end up following the latest
        // answer.
        fakes.grantOnRequest = answer;
        fakes.panes.clear();
        model->requestMailAutomation();
        // The request is answered asynchronously; the opened pane serves as the sign that it has
        // finished, and the flag is read after that.
        EXPECT_TRUE(test::runEventLoopUntil([&] { return !fakes.panes.isEmpty(); }, 5s));
        EXPECT_EQ(model->mailAccessGranted(), answer);
        EXPECT_EQ(fakes.panes, QStringList{QStringLiteral("Privacy_Automation")});
    }

    // Accessibility: asked, pane opened, the trust read again after 0.5 s of the fake clock.
    fakes.panes.clear();
    click(inside("accessibilityPermissionRow", "primaryButton"));
    // Checked straight after the click, so the prompt and the opened pane may not wait for the
    // delay.
    EXPECT_EQ(fakes.accessibilityPrompts, 1);
    EXPECT_EQ(fakes.panes, QStringList{QStringLiteral("Privacy_Accessibility")});
    // The grant exists from here on, so the flag reading false after 499 ms shows that nobody has
    // looked yet.
    fakes.trusted = true;
    fakes.advance(499ms);
    settle();
    EXPECT_FALSE(model->accessibilityGranted());
    // Brings the fake clock to 500 ms in all, the point at which the trust is read again. Together
    // the two steps pin the delay from both sides.
    fakes.advance(1ms);
    settle();
    EXPECT_TRUE(model->accessibilityGranted());

    // Reset and grant again: both records reset, the pane opened, both flags read 0.5 s later.
    fakes.panes.clear();
    // Both grants are withdrawn before the click, so that the later reading has something new to
    // find.
    fakes.mailGranted = false;
    fakes.trusted = false;
    click("resetPermissionsButton");
    EXPECT_TRUE(test::runEventLoopUntil([&] { return !fakes.panes.isEmpty(); }, 5s));
    EXPECT_EQ(fakes.resets, 1);
    EXPECT_EQ(fakes.panes, QStringList{QStringLiteral("Privacy_Accessibility")});
    // The old value stays on show until the delayed reading, although the fake already says no.
    EXPECT_TRUE(model->accessibilityGranted());
    fakes.advance(500ms);
    settle();
    EXPECT_FALSE(model->mailAccessGranted());
    EXPECT_FALSE(model->accessibilityGranted());
}

TEST_F(SetupPaneTest, DuplicateBannerRevealsEachCopy)
{
    ASSERT_TRUE(load());
    // No copies: the banner takes no space, the card follows the header directly.
    EXPECT_FALSE(shown("duplicateBanner"));
    // The position without a banner is the reference: the card moving below it is the sign that
    // the banner has taken up space.
    const qreal cardY = item("mailExtensionCard")->y();

    fakes.duplicates = {QStringLiteral("/opt/Quorvane/bin/quorvane"), QStringLiteral("/usr/local/bin/quorvane"),
                        QStringLiteral("/home/dana/Applications/quorvane-1.2/bin/quorvane")};
    model->refresh();
    EXPECT_TRUE(test::runEventLoopUntil([&] { return item("mailExtensionCard")->y() > cardY; }, 5s));
    EXPECT_TRUE(shown("duplicateBanner"));
    // The buttons share one name, one for each copy, so the whole banner is collected and not just
    // the first match.
    QList<QQuickItem*> buttons = all(item("duplicateBanner"), QStringLiteral("revealButton"));
    ASSERT_EQ(buttons.size(), 3);
    // The tree's order need not be the order on screen. Sorting from top to bottom makes the
    // clicks follow the visible rows, and the final comparison then checks that these keep the
    // order of the paths.
    std::sort(buttons.begin(), buttons.end(), [](QQuickItem* a, QQuickItem* b) {
        return a->mapToScene({}).y() < b->mapToScene({}).y();
    });
    for (QQuickItem* button : buttons)
        click(button);
    EXPECT_EQ(fakes.revealed, fakes.duplicates);
    screenshot("apptab-setup-duplicates.png");

    click("openMailButton");
    EXPECT_EQ(fakes.mailOpened, 1);
}

TEST_F(SetupPaneTest, DiagnosticActionsFillTheResultBox)
{
    ASSERT_TRUE(load());
    EXPECT_FALSE(shown("resultBox"));
    struct Case {
        const char* name;
        // Prepares the fake's next answer just before the click that asks for it.
        std::function<void(test::SetupFakes&)> arrange;
        const char* button;
        QString shown;
    };
    using Count = MailBridge::SentMailboxCount;
    // Rows that call reset() stand for a failed query, which is different from an empty answer.
    // The probe has a failure text of its own, while failed counts give the same text as having no
    // accounts.
    const Case cases[] = {
        {"probe answer, as plain text",
         [](test::SetupFakes& f) { f.probeAnswer = QStringLiteral("Mail running: yes\n<b>SE windows: 1</b>\n"); },
         "runDiagnosticButton", QStringLiteral("Mail running: yes\n<b>SE windows: 1</b>\n")},
        {"probe failed", [](test::SetupFakes& f) { f.probeAnswer.reset(); }, "runDiagnosticButton",
         quorvane::tr("alert.diagnose_failed")},
        {"sent counts",
         [](test::SetupFakes& f) {
             // The two rows cover a known and an unknown number: 120 is printed as it is, and -1
             // comes out as a dash.
             f.counts = QList<Count>{{QStringLiteral("Work"), QStringLiteral("Sent"), 120},
                                     {QStringLiteral("Home"), QStringLiteral("Sent Items"), -1}};
         },
         "sentCountsButton",
         quorvane::tr("setup.diagnose_sent_header") + QLatin1Char('\n')
             + trFormat("setup.diagnose_sent_row", QStringLiteral("Work"), QStringLiteral("120"), QStringLiteral("Sent"))
             + QLatin1Char('\n')
             + trFormat("setup.diagnose_sent_row", QStringLiteral("Home"), QStringLiteral("\u2014"),
                        QStringLiteral("Sent Items"))},
        {"no accounts", [](test::SetupFakes& f) { f.counts = QList<Count>{}; }, "sentCountsButton",
         quorvane::tr("setup.diagnose_sent_empty")},
        {"the count query failed", [](test::SetupFakes& f) { f.counts.reset(); }, "sentCountsButton",
         quorvane::tr("setup.diagnose_sent_empty")},
        {"the report", [](test::SetupFakes& f) { f.report = QStringLiteral("=== Quorvane diagnostics ===\n…"); },
         "reportButton", QStringLiteral("=== Quorvane diagnostics ===\n…")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange(fakes);
        // Cleared in each round, so that the clipboard check sees only what this action copied.
        fakes.copied.clear();
        click(inside(c.button, "button"));
        EXPECT_TRUE(test::runEventLoopUntil([&] { return model->diagnosis() == c.shown; }, 5s));
        EXPECT_TRUE(shown("resultBox"));
        EXPECT_EQ(text("resultText"), c.shown);
        // The first row holds markup in its answer; with a plain text format the tags are shown as
        // characters and not interpreted.
        EXPECT_EQ(item("resultText")->property("textFormat").toInt(), int(Qt::PlainText));
        // Only the report goes to the clipboard by itself.
        EXPECT_EQ(fakes.copied, QLatin1String(c.button) == QLatin1String("reportButton") ? QStringList{c.shown}
                                                                                          : QStringList());
    }
    // The box stays within 160 however long the result is.
    EXPECT_LE(item("resultBox")->height(), 160);
    screenshot("apptab-setup-result.png");
    click("copyButton");
    // The button copies what the box holds now, compared with the model and not with the text of a
    // table row.
    EXPECT_EQ(fakes.copied.last(), model->diagnosis());
}

// Holds an answer back until the test lets it go.
class Gate : public QObject {
    Q_OBJECT
public:
    QCoro::Task<QString> wait()
    {
        // The emitted text becomes the action's result, so the test decides both when an action
        // ends and what it returns.
        const QString answer = co_await qCoro(this, &Gate::opened);
        co_return answer;
    }
Q_SIGNALS:
    void opened(const QString& answer);
};

TEST_F(SetupPaneTest, EachActionIsBusyUntilItEndsAndTheLastToEndWins)
{
    Gate probe;
    Gate report;
    ASSERT_TRUE(load());
    SetupPaneModel::Environment env = fakes.environment();
    env.runDiagnostic = [&] { return probe.wait(); };
    env.report = [&] { return report.wait(); };
    // Assigning destroys the model the view was loaded with, so the root item is given the new one
    // before anything is clicked.
    model = std::make_unique<SetupPaneModel>(settings, status, std::move(env));
    harness.rootItem()->setProperty("model", QVariant::fromValue<QObject*>(model.get()));

    test::MainThreadProbe stalls;
    click(inside("runDiagnosticButton", "button"));
    click(inside("reportButton", "button"));
    // Both actions are now held at their gates. Each is busy on its own account, so the sent
    // counts button, whose action was not started, has to stay usable.
    EXPECT_FALSE(inside("runDiagnosticButton", "button")->isEnabled());
    EXPECT_TRUE(inside("runDiagnosticButton", "spinner")->isVisible());
    EXPECT_FALSE(inside("reportButton", "button")->isEnabled());
    EXPECT_TRUE(inside("sentCountsButton", "button")->isEnabled());
    // Starting the two actions may not hold up the main thread, even though neither has an answer
    // yet.
    EXPECT_LT(stalls.longestOwnStall(), 100ms);

    // The report was started second but ends first, and its text shows while the probe is still
    // waiting.
    Q_EMIT report.opened(QStringLiteral("report"));
    EXPECT_TRUE(test::runEventLoopUntil([&] { return model->diagnosis() == QLatin1String("report"); }, 5s));
    EXPECT_TRUE(inside("reportButton", "button")->isEnabled());
    Q_EMIT probe.opened(QStringLiteral("probe"));
    // The probe started first and still replaces the report's text: the order of ending decides,
    // not the order of the clicks.
    EXPECT_TRUE(test::runEventLoopUntil([&] { return model->diagnosis() == QLatin1String("probe"); }, 5s));
    EXPECT_TRUE(inside("runDiagnosticButton", "button")->isEnabled());
    EXPECT_FALSE(inside("runDiagnosticButton", "spinner")->isVisible());
}

TEST_F(SetupPaneTest, ResetOnboardingActsAtOnce)
{
    test::InstalledHost host;
    // Set to true beforehand, so that false afterwards can only come from the click.
    settings.setHasCompletedOnboarding(true);
    ASSERT_TRUE(load());
    click("resetOnboardingButton");
    EXPECT_FALSE(settings.hasCompletedOnboarding());
    // The raw key is read as well, so the change has to reach the store and not just the settings
    // object. Nothing waits between the click and these checks.
    EXPECT_FALSE(defaults.boolean(QStringLiteral("hasCompletedOnboarding")));
    EXPECT_EQ(host.host->calls, QStringList{QStringLiteral("showOnboarding")});
}

} // namespace
} // namespace quorvane

#include "SetupPaneTest.moc"
