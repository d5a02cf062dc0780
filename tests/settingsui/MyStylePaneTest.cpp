// The My Style group over fakes, through its view: the signature's caption, style learning's
// display and controls, detection of the signature from sent mail, and the learned-style views.
#include "settingsui/MyStylePaneModel.h"
#include "settingsui/SettingsViewModel.h"
#include "settingsui/SettingsWindow.h"

#include "AppTabFakes.h"
#include "QmlHarness.h"
#include "foundation/Localization.h"
#include "foundation/NotificationCenter.h"
#include "platform/DefaultsStore.h"
#include "providers/AIError.h"
#include "settings/AppSettings.h"
#include "style/StyleIndexerStatus.h"
#include "support/Artifacts.h"
#include "support/MainThreadProbe.h"

#include <QCoro/QCoroSignal>
#include <QQuickItem>
#include <QSemaphore>
#include <QTest>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <atomic>
#include <map>

namespace quorvane {
namespace {

using namespace std::chrono_literals;
using test::QmlHarness;

const QUrl paneUrl(QStringLiteral("qrc:/qt/qml/Quorvane/SettingsUI/MyStylePane.qml"));

// The mail program's sent mail, per account in its own order; it can fail, and can hold its
// answer until the test lets it go.
struct FakeBridge {
    QList<std::pair<QString, QList<QString>>> accounts; // account name -> bodies, newest first
    bool fails = false;
    bool held = false;
    // Starts without permits, so a held question blocks until the test, or a cancellation,
    // releases one. Each held question uses up one permit.
    QSemaphore release;
    // Atomic, like the counter below, because detection asks its questions away from the main
    // thread while the test polls the count from its event loop.
    std::atomic<int> calls{0};
    std::atomic<int> examined{0};

    // The functions keep a pointer to this object, so the bridge has to outlive any detection that
    // was started with the environment.
    MyStylePaneModel::Environment environment(StylePreviewSources previews = {})
    {
        MyStylePaneModel::Environment env;
        env.sentMessages = [this](const std::optional<QString>& account, const CancellationToken& token) {
            // Counted before the wait below, so a test that sees the count rise knows that the
            // question has been asked and is being held or about to be.
            ++calls;
            if (held) {
                // A cancelled question to the mail program ends like the real one: at once.
                const CancellationRegistration wake = token.onCancel([this] { release.release(); });
                // Two things can end this wait: the test releasing a permit, or the cancellation
                // callback doing so. The check on the next line tells them apart, and the
                // registration has to stay alive until then.
                release.acquire();
                token.throwIfCancelled();
            }
            if (fails)
                throw std::runtime_error("mail is not running");
            QList<MailMessageRef> messages;
            // Without a filter there is nothing to match, so an empty list of accounts gives an
            // empty answer; with a filter that fits no account the function throws instead.
            bool matched = !account;
            for (const auto& [name, bodies] : accounts) {
                // Only the filter is trimmed, and case is ignored: " home " finds the account
                // "Home".
                if (account && name.compare(account->trimmed(), Qt::CaseInsensitive) != 0)
                    continue;
                matched = true;
                // At most the five newest bodies per account, so two full accounts give ten
                // messages, with all of the first account's before any of the second's.
                for (const QString& body : bodies.mid(0, 5)) {
                    MailMessageRef message;
                    message.content = body;
                    message.account = name;
                    messages << message;
                }
            }
            if (!matched)
                throw std::runtime_error("no such account");
            return messages;
        };
        // What follows a "-- " line, which may be blank.
        env.signatureOf = [this](const QString& body) {
            ++examined;
            // The marker is five characters long, counting both line feeds. In "Hello\n-- \nAna
            // Ruiz" it is found at 5, so the signature starts at 10. A body without the marker
            // gives an empty string, and one with only spaces after it gives a blank one.
            const qsizetype at = body.indexOf(QStringLiteral("\n-- \n"));
            return at < 0 ? QString() : body.mid(at + 5);
        };
        env.previews = std::move(previews);
        return env;
    }
};

// Holds a model's answer back until the test lets it go.
class AnswerGate : public QObject {
    Q_OBJECT
public:
    // Suspends until the next emission of opened(). An emission that comes before the wait has
    // begun is not remembered, so a test must first see that the question was asked.
    QCoro::Task<QString> wait()
    {
        const QString answer = co_await qCoro(this, &AnswerGate::opened);
        co_return answer;
    }
Q_SIGNALS:
    void opened(const QString& answer);
};

// The learned style: a general profile, the accounts, and a model that answers from a script.
struct FakeIndexer {
    // Zero stands for a style that has not been learned; the panes then show their empty state and
    // offer no preview.
    qint64 globalSamples = 0;
    QList<StyleIndexer::AccountBreakdown> accounts;
    // One per call, in order: an answer, or nothing for a failure.
    QList<std::optional<QString>> answers;
    // When set, the answer comes from the gate and the scripted answers are not consulted.
    AnswerGate* gate = nullptr;
    // The account's id and name for each question, in order; both are empty when the general voice
    // is asked for.
    QList<std::pair<std::optional<QString>, std::optional<QString>>> calls;

    // The profile and the accounts are copied now, so fields changed after this call have no
    // effect on them. The preview function works on this object itself, which therefore has to
    // outlive the model that uses it.
    StylePreviewSources sources()
    {
        StylePreviewSources s;
        const qint64 samples = globalSamples;
        s.globalProfile = [samples] {
            StyleProfile profile;
            profile.sampleCount = samples;
            return profile;
        };
        const QList<StyleIndexer::AccountBreakdown> rows = accounts;
        s.accountBreakdown = [rows] { return rows; };
        s.generateVoicePreview = [this](std::optional<QString> id,
                                        std::optional<QString> name) -> QCoro::Task<QString> {
            // Recorded before anything can suspend or fail, so failed and waiting questions count
            // too, and a test can wait for this entry before it opens the gate.
            calls.append({id, name});
            if (gate) {
                QCoro::Task<QString> waiting = gate->wait();
                const QString held = co_await std::move(waiting);
                co_return held;
            }
            // The current question is already in the list, hence the minus one. value() gives an
            // empty optional past the end of the script, so a question nobody scripted fails like
            // one scripted to fail.
            const std::optional<QString> answer = answers.value(calls.size() - 1);
            if (!answer)
                throw AIError::providerUnavailable(QStringLiteral("The model could not be reached."));
            const QString copy = *answer;
            co_return copy;
        };
        return s;
    }
};

// Makes the application's stop visible as it does: the status says so at once.
class StoppingHost final : public SettingsHost {
public:
    explicit StoppingHost(StyleIndexerStatus& status)
        : m_status(status)
    {
    }
    void reindex() override { calls << QStringLiteral("reindex"); }
    // Changes only the text and the colour. The running flag stays as it is, so the progress
    // display remains until the test ends the run itself.
    void cancelReindex() override
    {
        calls << QStringLiteral("cancelReindex");
        m_status.setStatusText(quorvane::tr("style.status.stopping"));
        m_status.setStatusColor(StyleIndexerStatus::StatusColor::yellow);
    }
    // Independent of the status object's running flag, which lets a test show a run on screen
    // while the host has no task to cancel.
    bool isReindexing() const override { return reindexing; }
    void showOnboarding() override {}
    void relaunch() override {}
    void checkForUpdates() override {}

    bool reindexing = false;
    QStringList calls;

private:
    StyleIndexerStatus& m_status;
};

// Runs the real model over in-memory settings and fakes, with or without a view. make() replaces
// the model alone, load() also shows the pane, and the helpers below find, read and click items by
// their object name.
class MyStylePaneTest : public ::testing::Test {
protected:
    MyStylePaneTest()
    {
        installTranslations();
        SettingsWindow::registerQmlModules();
    }
    // The installed host is global and may hold a reference to this fixture's status, so it is
    // removed while the status still exists.
    ~MyStylePaneTest() override { SettingsHost::install(nullptr); }

    void make(MyStylePaneModel::Environment env)
    {
        // A view of the previous model lets go of it first.
        if (harness.rootItem())
            harness.view().setSource(QUrl());
        // The model takes settings, status and center from the fixture, so what a test sets on
        // them reaches the pane without going through the model.
        model = std::make_unique<MyStylePaneModel>(settings, status, center, std::move(env));
        settleProfile();
    }
    bool load(MyStylePaneModel::Environment env)
    {
        make(std::move(env));
        // Has to come before the load, because initial properties are applied while the root item
        // is being created.
        harness.view().setInitialProperties({{QStringLiteral("model"), QVariant::fromValue<QObject*>(model.get())}});
        if (!harness.load(paneUrl, QSize(640, 1200)))
            return false;
        fit();
        return true;
    }
    // The learned profile is loaded asynchronously. Waiting for it here keeps checks on the
    // learned-style views from seeing the state before loading. A timeout is reported but ends
    // only this helper, not the test that called it.
    void settleProfile()
    {
        ASSERT_TRUE(test::runEventLoopUntil([&] { return model->profile().loaded(); }, 5s));
    }
    // Makes the window as tall as its content, so that every item can be clicked and appears in a
    // screenshot. The extra pixel makes up for the fraction that the conversion to int cuts off.
    void fit()
    {
        harness.view().resize(640, int(harness.rootItem()->implicitHeight()) + 1);
        QCoreApplication::processEvents();
    }
    void screenshot(const char* name)
    {
        fit();
        fit(); // the layout settles after the first resize
        EXPECT_TRUE(harness.grabToPng(testing::artifactPath(QString::fromLatin1(name))));
    }
    // Searches the visual tree level by level and returns the first match, hidden items included.
    // A missing name is recorded as a failure and gives null, which shown() and text() do not
    // check, so they need a name that exists in the loaded view.
    QQuickItem* item(const char* name) const
    {
        QList<QQuickItem*> pending{harness.rootItem()};
        while (!pending.isEmpty()) {
            QQuickItem* next = pending.takeFirst();
            if (next->objectName() == QLatin1String(name))
                return next;
            pending.append(next->childItems());
        }
        ADD_FAILURE() << "no item " << name;
        return nullptr;
    }
    // Unlike item(), walks the whole tree and accepts zero matches, which makes it the one to use
    // for items that may not exist, such as the preview cards.
    int count(const char* name) const
    {
        int found = 0;
        QList<QQuickItem*> pending{harness.rootItem()};
        while (!pending.isEmpty()) {
            QQuickItem* next = pending.takeFirst();
            found += next->objectName() == QLatin1String(name) ? 1 : 0;
            pending.append(next->childItems());
        }
        return found;
    }
    // An item counts as visible only if its ancestors are too, so this is false for everything
    // inside a view or a tab that is hidden.
    bool shown(const char* name) const { return item(name)->isVisible(); }
    QString text(const char* name) const { return item(name)->property("text").toString(); }
    // Sends a real mouse click to the middle of the item, so the view's own handlers run. A hidden
    // or disabled item is reported here, where otherwise the click would silently do nothing.
    void click(const char* name)
    {
        QQuickItem* target = item(name);
        ASSERT_NE(target, nullptr);
        ASSERT_TRUE(target->isVisible()) << name;
        ASSERT_TRUE(target->isEnabled()) << name;
        const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QTest::mouseClick(&harness.view(), Qt::LeftButton, {}, centre.toPoint());
    }
    // Types Latin-1 text into the focused item, key by key.
    void type(const QString& text)
    {
        for (const QChar c : text)
            QTest::keyClick(&harness.view(), c.toLatin1());
    }
    // Depends on detecting() being true as soon as autoDetect() returns; if it were set later, the
    // wait would end before the detection had begun.
    void detectAndWait()
    {
        model->autoDetect();
        ASSERT_TRUE(test::runEventLoopUntil([&] { return !model->detecting(); }, 5s));
    }

    // Members are destroyed in reverse order, and each one here relies on those above it: the
    // settings on this store, the model on the settings, the status and the center.
    DefaultsStore defaults;
    AppSettings settings{defaults};
    StyleIndexerStatus status;
    NotificationCenter center;
    std::unique_ptr<MyStylePaneModel> model;
    // Declared last so that it is destroyed first: the view holds a plain pointer to the model and
    // must be gone before it.
    QmlHarness harness;
};

TEST_F(MyStylePaneTest, SignatureCaptionCountsLinesAndUserPerceivedCharacters)
{
    struct Case {
        const char* name;
        QString signature;
        qsizetype lines;
        qsizetype characters;
    };
    // Lines without content are not counted, while every break counts as a character. The second
    // text has 3 + 2 + 8 + 2 + 16 = 31 characters, each CR LF being one. In the third, the joined
    // emoji, the letter with its two accents and the flag are one character each: five before the
    // break, the break, and three after it make 9.
    const Case cases[] = {
        {"breaks only: CR LF is one break and one character", QStringLiteral("\n\r\n\r\u2028\u0085\v\f\u2029"), 0, 8},
        {"three lines between blank lines", QStringLiteral("Ana\n\nAcme Ltd\r\n\r\n+44 20 7946 0000"), 3, 31},
        {"emoji sequences and combining marks", QStringLiteral("Zo\u00EB \U0001F469\u200D\U0001F4BB\ne\u0301\u0301 \U0001F1EC\U0001F1E7"), 2, 9},
        {"a last line without a break", QStringLiteral("-- \nAna"), 2, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const MyStylePaneModel::SignatureStats stats = MyStylePaneModel::signatureStats(c.signature);
        EXPECT_EQ(stats.lines, c.lines);
        EXPECT_EQ(stats.characters, c.characters);
    }

    // The caption as shown, and typing is stored at once.
    FakeBridge bridge;
    ASSERT_TRUE(load(bridge.environment()));
    EXPECT_EQ(text("signatureStats"), quorvane::tr("mystyle.no_signature"));
    // Key events go to the item that has the focus, so without this the typed text would not reach
    // the editor.
    item("signatureEditor")->forceActiveFocus();
    type(QStringLiteral("Ana"));
    QTest::keyClick(&harness.view(), Qt::Key_Return);
    type(QStringLiteral("Acme"));
    EXPECT_EQ(settings.userSignature(), QStringLiteral("Ana\nAcme"));
    // Two lines, and 3 + 1 + 4 = 8 characters with the line break included.
    EXPECT_EQ(text("signatureStats"), trFormat("mystyle.signature_stats", QStringLiteral("2"), QStringLiteral("8")));
    click("clearButton");
    EXPECT_EQ(settings.userSignature(), QString());
    EXPECT_EQ(text("signatureEditor"), QString());
}

TEST_F(MyStylePaneTest, IndexingDisplayFollowsTheStatus)
{
    FakeBridge bridge;
    ASSERT_TRUE(load(bridge.environment()));
    struct Case {
        const char* name;
        bool running;
        int current;
        int total;
        const char* statusText;
        // Being set is what counts, not the text: an empty message still shows the error row,
        // whereas no message hides it.
        std::optional<QString> error;
        // An invalid date, the default in most cases, means that there is no last run to show.
        QDateTime indexedAt;
        // What shows.
        int barMaximum;
        QString counter;
        bool statusShown;
        bool errorShown;
        bool lastIndexedShown;
    };
    const QDateTime indexed(QDate(2026, 12, 1), QTime(9, 5), Qt::UTC);
    const Case cases[] = {
        {"total 0: bar against 1, raw total", true, 0, 0, "", std::nullopt, {}, 1, "0 / 0", false, false, false},
        {"running hides the error", true, 3, 40, "Reading sent mail", QStringLiteral("Mail refused"), {}, 40, "3 / 40",
         true, false, false},
        {"an empty error still shows its row", false, 0, 0, "", QString(""), indexed, 1, "0 / 0", false, true, true},
        {"idle without error", false, 0, 0, "", std::nullopt, {}, 1, "0 / 0", false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case sets all six values, so nothing carries over from the case before, although
        // status and view are the same throughout.
        status.setProgressCurrent(c.current);
        status.setProgressTotal(c.total);
        status.setStatusText(QString::fromUtf8(c.statusText));
        status.setLastError(c.error);
        status.setLastIndexedAt(c.indexedAt);
        status.setRunning(c.running);
        EXPECT_EQ(shown("runningView"), c.running);
        EXPECT_EQ(shown("idleView"), !c.running);
        // Items inside the other view count as hidden whatever their own state, so only the view
        // that is showing is examined.
        if (c.running) {
            EXPECT_EQ(item("progressBar")->property("to").toInt(), c.barMaximum);
            EXPECT_EQ(text("progressCounter"), c.counter);
            EXPECT_EQ(shown("statusText"), c.statusShown);
        } else {
            EXPECT_EQ(shown("errorRow"), c.errorShown);
            EXPECT_EQ(text("errorText"), c.error.value_or(QString()));
            EXPECT_EQ(shown("lastIndexed"), c.lastIndexedShown);
        }
    }
}

TEST_F(MyStylePaneTest, StopReindexAndOptionsGoWhereTheSetupGroupsDo)
{
    // Shared ownership, because the global registration may hold the host as well while the test
    // goes on reading its calls.
    auto host = std::make_shared<StoppingHost>(status);
    SettingsHost::install(host);
    FakeBridge bridge;
    ASSERT_TRUE(load(bridge.environment()));
    // The status claims a run although the host reports no task yet; the first click below has to
    // leave both the host and the status text alone.
    status.setRunning(true);
    status.setProgressCurrent(4);
    status.setProgressTotal(10);
    status.setStatusText(QStringLiteral("Reading sent mail"));

    // No task: nothing at all.
    click("stopButton");
    EXPECT_EQ(host->calls, QStringList());
    EXPECT_EQ(text("statusText"), QStringLiteral("Reading sent mail"));

    // A task: the status says so at once; the progress stays until the run ends.
    host->reindexing = true;
    click("stopButton");
    // A list with a single entry, which also confirms that the earlier click without a task added
    // nothing.
    EXPECT_EQ(host->calls, QStringList{QStringLiteral("cancelReindex")});
    EXPECT_EQ(text("statusText"), quorvane::tr("style.status.stopping"));
    // The host set the colour to yellow, and the model passes that on as a warning.
    EXPECT_TRUE(model->statusWarns());
    EXPECT_TRUE(shown("progressBar"));
    screenshot("mystyle-reindexing.png");

    // The fake host never ends a run, so the test does it here before it presses the button that
    // starts a new one.
    status.setRunning(false);
    host->calls.clear();
    click("reindexButton");
    EXPECT_EQ(host->calls, QStringList{QStringLiteral("reindex")});
}

TEST_F(MyStylePaneTest, TheAITabHostsTheGroupAndItsOptionsLinkSelectsTheAppTab)
{
    test::LoginFake login;
    test::SetupFakes setup;
    // A local of this test, while the view belongs to the fixture and lives longer; that is why
    // the source is cleared on the last line.
    SettingsViewModel window(settings, center, std::make_unique<AppPaneModel>(settings, login.environment()),
                             std::make_unique<SetupPaneModel>(settings, status, setup.environment()));
    FakeBridge bridge;
    make(bridge.environment());
    window.setMyStylePane(model.get());
    harness.view().setInitialProperties({{QStringLiteral("viewModel"), QVariant::fromValue<QObject*>(&window)}});
    ASSERT_TRUE(harness.load(SettingsWindow::viewUrl, QSize(820, 1400)));
    // The checks below depend on this starting tab, since the group has to be visible before its
    // link can be clicked.
    ASSERT_EQ(window.selectedTab(), SettingsTab::providers);
    EXPECT_TRUE(shown("myStylePane"));
    click("optionsLink");
    EXPECT_EQ(window.selectedTab(), SettingsTab::setup);
    EXPECT_FALSE(shown("myStylePane"));
    harness.view().setSource(QUrl()); // before the window's model goes
}

TEST_F(MyStylePaneTest, DetectionTakesTheFirstSignatureInTheMailProgramsOrder)
{
    const QString work = QStringLiteral("Ana Ruiz\nAcme Ltd");
    const QString home = QStringLiteral("Ana");
    const QString plain = QStringLiteral("See you on Monday at ten.");
    const QString blank = QStringLiteral("Body\n-- \n   \n");
    struct Case {
        const char* name;
        QString filter;
        QList<std::pair<QString, QList<QString>>> accounts;
        bool fails;
        QString expected; // "" leaves the signature as it was
        // How many bodies were searched for a signature. It shows where the search stopped, which
        // the signature found cannot show by itself.
        int examined;
    };
    const QString signedWork = QStringLiteral("Hello\n-- \n") + work;
    const QString signedHome = QStringLiteral("Hi\n-- \n") + home;
    // The counts follow from the order of the messages. In the second case the plain body and the
    // signed one are examined and the other account is never reached. In the third, all five
    // bodies of the first account and four of the second give nothing usable, so the tenth
    // decides. A question that fails leaves nothing to examine.
    const Case cases[] = {
        {"a filter naming no account", QStringLiteral("Nowhere"), {{"Work", {signedWork}}}, false, "", 0},
        {"the first account decides", QString(), {{"Work", {plain, signedWork}}, {"Home", {signedHome}}}, false, work, 2},
        {"blank halves are passed over across accounts",
         QString(),
         {{"Work", {plain, blank, plain, blank, plain}}, {"Home", {plain, blank, plain, blank, signedHome}}},
         false,
         home,
         10},
        {"the filter picks its account", QStringLiteral(" home "), {{"Work", {signedWork}}, {"Home", {signedHome}}}, false,
         home, 1},
        {"the mail program fails", QString(), {{"Work", {signedWork}}}, true, "", 0},
        {"no signature anywhere", QString(), {{"Work", {plain, plain}}}, false, "", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The settings are shared by all cases, so a signature found by the previous one has to be
        // removed first.
        settings.setUserSignature(QString());
        settings.setIndexFromAccount(c.filter);
        FakeBridge bridge;
        bridge.accounts = c.accounts;
        bridge.fails = c.fails;
        make(bridge.environment());
        // Also keeps the bridge valid: it lives for one round of the loop, and the detection must
        // have finished with it before the round ends.
        detectAndWait();
        EXPECT_EQ(settings.userSignature(), c.expected);
        EXPECT_EQ(bridge.examined, c.examined);
    }
}

TEST_F(MyStylePaneTest, DetectionNeverOverwritesTypingAndRunsOnce)
{
    FakeBridge bridge;
    bridge.accounts = {{QStringLiteral("Work"), {QStringLiteral("Hello\n-- \nAna Ruiz")}}};
    bridge.held = true;
    ASSERT_TRUE(load(bridge.environment()));

    // A second press while one runs does nothing; the main thread never waits for the mail.
    test::MainThreadProbe stalls;
    click("autodetectButton");
    // click() asserts that the button is enabled, so it is not a disabled button that keeps this
    // second press from starting another run.
    click("autodetectButton");
    // The typing below must fall between the question and its answer, so the test first waits
    // until the question has reached the bridge.
    ASSERT_TRUE(test::runEventLoopUntil([&] { return bridge.calls == 1; }, 5s));
    item("signatureEditor")->forceActiveFocus();
    type(QStringLiteral("Typed"));
    // A single permit is enough because only one question is waiting; a second run would stay
    // blocked and the wait below would time out.
    bridge.release.release();
    ASSERT_TRUE(test::runEventLoopUntil([&] { return !model->detecting(); }, 5s));
    EXPECT_EQ(bridge.calls, 1);
    EXPECT_EQ(settings.userSignature(), QStringLiteral("Typed"));

    // Untouched meanwhile: the found signature is written, also after the pane has gone.
    settings.setUserSignature(QString());
    click("autodetectButton");
    ASSERT_TRUE(test::runEventLoopUntil([&] { return bridge.calls == 2; }, 5s));
    harness.view().setSource(QUrl());
    // The detection is still blocked in the bridge at this point. It has to finish without the
    // model and write to the settings, which live on in the fixture.
    model.reset();
    bridge.release.release();
    // No model is left to ask whether the detection is over, so the stored signature itself is
    // watched.
    ASSERT_TRUE(test::runEventLoopUntil([&] { return !settings.userSignature().isEmpty(); }, 5s));
    EXPECT_EQ(settings.userSignature(), QStringLiteral("Ana Ruiz"));
    // Covers both detections, each of which was held for a while; a question asked on the main
    // thread would have blocked it.
    EXPECT_LT(stalls.longestOwnStall(), 100ms);
}

TEST_F(MyStylePaneTest, QuittingCancelsADetectionUnderWay)
{
    FakeBridge bridge;
    bridge.accounts = {{QStringLiteral("Work"), {QStringLiteral("Hello\n-- \nAna Ruiz")}}};
    bridge.held = true;
    make(bridge.environment());
    model->autoDetect();
    ASSERT_TRUE(test::runEventLoopUntil([&] { return bridge.calls == 1; }, 5s));

    // Not tied to one model: the call reaches every detection under way. Here it wakes the held
    // question through its cancellation callback, so the test releases no permit.
    MyStylePaneModel::cancelDetections();
    ASSERT_TRUE(test::runEventLoopUntil([&] { return !model->detecting(); }, 5s));
    // The cancelled question throws before it returns any messages, so no body is ever searched.
    EXPECT_EQ(bridge.examined, 0);
    EXPECT_EQ(settings.userSignature(), QString());

    // Only the detections under way end: a later one finds the signature.
    bridge.held = false;
    // Uses the same model again, which shows that a cancellation leaves it able to start a new
    // detection.
    detectAndWait();
    EXPECT_EQ(settings.userSignature(), QStringLiteral("Ana Ruiz"));
}

TEST_F(MyStylePaneTest, PreviewTargetsAndAllOrNothingResults)
{
    using Row = StyleIndexer::AccountBreakdown;
    // Ordered by sample count, largest first; the counts add up to the 55 samples given for the
    // general profile in the cases below.
    const QList<Row> three{{"work", "Work", 40}, {"home", "Home", 12}, {"club", "Club", 3}};
    const QString global = quorvane::tr("mystyle.preview_global");
    struct Case {
        const char* name;
        qint64 globalSamples;
        QList<Row> accounts;
        QList<std::optional<QString>> answers;
        // What shows.
        bool learned;
        // Zero when the list of accounts is hidden, which is also so for a single account, since
        // it would only repeat the general profile.
        int accountRows;
        QList<VoicePreviewSectionModel::Sample> samples;
        bool error;
        QList<std::pair<std::optional<QString>, std::optional<QString>>> calls;
        const char* screenshot;
    };
    // With fewer than two accounts one question is asked, without id or name; with three, one
    // question each for the first two. Answers are trimmed, and one that is blank still gives a
    // card. When the second question fails, the first answer is dropped as well, so samples is
    // empty although calls lists both.
    const Case cases[] = {
        {"nothing learned", 0, three, {}, false, 0, {}, false, {}, "mystyle-nothing-learned.png"},
        {"one account: the general voice, no arguments", 5, {{"work", "Work", 5}}, {QStringLiteral(" Moved to Tuesday. ")},
         true, 0, {{global, "Moved to Tuesday."}}, false, {{std::nullopt, std::nullopt}}, nullptr},
        {"three accounts: all listed, the top two previewed",
         55,
         three,
         {QStringLiteral("We moved it to Tuesday."), QStringLiteral("Tuesday it is!")},
         true,
         3,
         {{"Work", "We moved it to Tuesday."}, {"Home", "Tuesday it is!"}},
         false,
         {{"work", "Work"}, {"home", "Home"}},
         "mystyle-previews.png"},
        {"the second call fails: only the error", 55, three, {QStringLiteral("We moved it."), std::nullopt}, true, 3, {},
         true, {{"work", "Work"}, {"home", "Home"}}, "mystyle-preview-error.png"},
        {"a blank answer gives an empty card", 5, {}, {QStringLiteral(" \n\t ")}, true, 0, {{global, ""}}, false,
         {{std::nullopt, std::nullopt}}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeIndexer indexer;
        indexer.globalSamples = c.globalSamples;
        indexer.accounts = c.accounts;
        indexer.answers = c.answers;
        FakeBridge bridge;
        settings.setUserSignature(QStringLiteral("Ana Ruiz\nAcme Ltd \U0001F680"));
        ASSERT_TRUE(load(bridge.environment(indexer.sources())));
        EXPECT_EQ(shown("descriptionBox"), c.learned);
        EXPECT_EQ(shown("learnedEmpty"), !c.learned);
        EXPECT_EQ(text("description").startsWith(QStringLiteral("Style profile (global")), c.learned);
        EXPECT_EQ(shown("perAccount"), c.accountRows > 0);
        if (c.accountRows > 0) {
            EXPECT_EQ(item("accountRows")->property("count").toInt(), c.accountRows);
        }
        EXPECT_EQ(item("previewButton")->isEnabled(), c.learned);
        // Without a learned style the button is disabled, and click() would report that as a
        // failure.
        if (c.learned) {
            click("previewButton");
            ASSERT_TRUE(test::runEventLoopUntil([&] { return !model->voice().loading(); }, 5s));
        }
        EXPECT_EQ(model->voice().samples(), c.samples);
        // Compares what is drawn with what the model holds, so a card left over from an earlier
        // state would be noticed.
        EXPECT_EQ(count("previewCard"), c.samples.size());
        EXPECT_EQ(shown("previewError"), c.error);
        if (c.error) {
            // The pane has to show the error's own description, so the expected text is built from
            // an equal error and not written out here.
            EXPECT_EQ(text("previewError"),
                      AIError::providerUnavailable(QStringLiteral("The model could not be reached.")).errorDescription());
        }
        EXPECT_EQ(indexer.calls, c.calls);
        if (c.screenshot)
            screenshot(c.screenshot);
    }
}

TEST_F(MyStylePaneTest, ANewVersionStartsBothViewsAfresh)
{
    AnswerGate gate;
    FakeIndexer indexer;
    indexer.globalSamples = 5;
    indexer.gate = &gate;
    FakeBridge bridge;
    ASSERT_TRUE(load(bridge.environment(indexer.sources())));
    click("previewButton");
    // Makes sure that the old question is already waiting at the gate when the version changes;
    // otherwise it might be asked for the new profile.
    ASSERT_TRUE(test::runEventLoopUntil([&] { return indexer.calls.size() == 1; }, 5s));
    EXPECT_TRUE(shown("previewLoading"));

    // A re-index commits while the model is still answering.
    status.setVersion(status.version() + 1);
    // Waits until the profile for the new version has been loaded, so that the late answer meets a
    // model that has already moved on.
    settleProfile();
    // Wakes the old question with a valid answer. It belongs to a profile that has been replaced,
    // so it must be dropped and not appear as a sample.
    Q_EMIT gate.opened(QStringLiteral("An answer for the old profile."));
    QCoreApplication::processEvents();
    EXPECT_FALSE(model->voice().loading());
    EXPECT_TRUE(model->voice().samples().isEmpty());
    EXPECT_FALSE(shown("previewLoading"));
    EXPECT_EQ(count("previewCard"), 0);
    // Starting afresh also means that the user can ask again at once, without waiting for the
    // question that was given up.
    EXPECT_TRUE(item("previewButton")->isEnabled());
}

} // namespace
} // namespace quorvane

#include "MyStylePaneTest.moc"
