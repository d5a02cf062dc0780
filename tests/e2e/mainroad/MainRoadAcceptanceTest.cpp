// The main road as a new user walks it: the real mail host on its sample mailbox, the
// assistant started through the same start-up as `quorvane` (inside this process, so that
// the panel's items can be found by name and clicked where they show), keys and clicks
// from the X server (xdotool, XTest), a window manager (openbox) for activation, and the
// scripted model server on loopback answering in server-sent events. Each step ends with
// a screenshot of the whole screen; the latencies are printed, never asserted.

#include "ScriptedModelServer.h"
#include "app/AppDelegate.h"
#include "app/AppStartup.h"
#include "drafting/PanelViewModel.h"
#include "foundation/Localization.h"
#include "foundation/Shutdown.h"
#include "panel/FloatingPanel.h"
#include "panel/PanelView.h"
#include "platform/DefaultsStore.h"
#include "platform/MailHostBus.h"
#include "settings/AppSettings.h"
#include "style/StyleIndexerStatus.h"
#include "support/Artifacts.h"
#include "support/MailHostProcess.h"
#include "support/TempDir.h"
#include "support/WholeScreen.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QQuickItem>
#include <QQuickView>
#include <QStandardPaths>
#include <QTest>

#include <nlohmann/json.hpp>

#include <chrono>
#include <iostream>
#include <mutex>

namespace quorvane::test {
namespace {

using nlohmann::json;
using quorvane::testing::ScriptedModelServer;
using Clock = std::chrono::steady_clock;

const QString kFirst = QStringLiteral("offsite-3@northwind.example");
const QString kSecond = QStringLiteral("inv-4471@supplier.example");
const QString kSignature = QStringLiteral("-- \nAna Silva\nNorthwind");
const std::string kFirstAnswer = "Hi Ben,\n\nThanks, I'll invite the design team for the second day and ask Chloe to "
                                 "book the dinner.\n\nBest,\nAna";
const std::string kSecondAnswer = "Hi,\n\nThanks for the reminder. I'll make sure the invoice is paid by Friday.";

double millisecondsBetween(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

bool waitFor(const std::function<bool()>& condition, int milliseconds = 20000)
{
    return QTest::qWaitFor(condition, milliseconds);
}

// A program run to its end while this thread keeps handling events (the assistant lives
// on it); its standard output.
QString run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    waitFor([&] { return process.state() == QProcess::NotRunning; }, 10000);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

class MainRoad : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* tool : {"xdotool", "openbox"})
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
                GTEST_SKIP() << tool << " is not installed";
        installTranslations();
        QApplication::setQuitOnLastWindowClosed(false);
        for (const char* var : {"XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
            qputenv(var, temp.file(QLatin1String(var)).toUtf8());
        qputenv("QUORVANE_SECRET_STORE", "memory");
        qputenv("QUORVANE_MAILHOST", MailHostProcess::executable().toUtf8());

        // The assistant's session bus is the host's private one: nothing in this process may
        // have reached the session bus before.
        host = std::make_unique<MailHostProcess>(temp.file(QStringLiteral("host")), QStringLiteral("xcb"));
        ASSERT_FALSE(QDBusConnection(QStringLiteral("qt_default_session_bus")).isConnected())
            << "the session bus was reached before the test could choose it";
        qputenv("DBUS_SESSION_BUS_ADDRESS", host->busAddress().toUtf8());

        wm.start(QStringLiteral("openbox"), {});
        ASSERT_TRUE(wm.waitForStarted(5000));
        // The host makes its sample mailbox on this first start, and lets this program (the
        // assistant) control it and read its windows.
        host->start(host->arguments({QStringLiteral("--trust-accessibility"), MailHostProcess::testProgram()}));
        host->waitUntilIndexed();
        // Onboarding has its own test; here its window would compete for the keyboard.
        DefaultsStore(temp.file(QStringLiteral("XDG_DATA_HOME/Quorvane/defaults.json")))
            .setBool(QStringLiteral("hasCompletedOnboarding"), true);

        server.setObserver([this](const httplib::Request& request) {
            if (request.path == "/v1/chat/completions") {
                std::lock_guard lock(requestLock);
                requestedAt = Clock::now();
            }
        });
        ASSERT_TRUE(server.start());
        startup = std::make_unique<AppStartup>();
        const std::optional<int> refused =
            startup->start({QStringLiteral("quorvane"), QStringLiteral("--provider"), QStringLiteral("localopenai"),
                            QStringLiteral("--base-url"), server.baseURL()});
        ASSERT_EQ(refused, std::nullopt);
        ASSERT_EQ(AppSettings::shared().activeProvider(), AIProviderKind::localopenai);
    }

    void TearDown() override
    {
        if (HasFailure() && startup)
            screenshot(QStringLiteral("failed-%1").arg(QString::fromLatin1(
                ::testing::UnitTest::GetInstance()->current_test_info()->name())));
        if (startup) {
            if (AppDelegate* delegate = startup->delegate())
                delegate->applicationWillTerminate();
            stopBackgroundWork(QDeadlineTimer(3000));
            startup.reset();
        }
        server.stop();
        host.reset();
        if (wm.state() != QProcess::NotRunning) {
            wm.terminate();
            if (!wm.waitForFinished(3000))
                wm.kill();
        }
    }

    // The panel's window, once made.
    QQuickView* panelWindow() const
    {
        for (QWindow* window : QGuiApplication::topLevelWindows())
            if (auto* view = qobject_cast<QQuickView*>(window); view && view->source() == FloatingPanel::rootUrl)
                return view;
        return nullptr;
    }
    FloatingPanel* panel() const
    {
        QQuickView* view = panelWindow();
        return view && view->rootObject()
                   ? qobject_cast<FloatingPanel*>(view->rootObject()->property("panel").value<QObject*>())
                   : nullptr;
    }
    PanelViewModel& model() const { return panel()->view().model(); }
    bool panelShown() const { return panelWindow() && panelWindow()->isVisible() && panelWindow()->isExposed(); }

    // Every item of the panel's scene with this name, through the item tree (delegates and
    // popups included) as well as the object tree.
    QList<QQuickItem*> items(const QString& name) const
    {
        QList<QQuickItem*> found;
        QQuickView* view = panelWindow();
        if (!view || !view->contentItem())
            return found;
        QList<QQuickItem*> queue{view->contentItem()};
        while (!queue.isEmpty()) {
            QQuickItem* next = queue.takeFirst();
            if (next->objectName() == name && !found.contains(next))
                found << next;
            queue << next->childItems();
        }
        for (QQuickItem* other : view->contentItem()->findChildren<QQuickItem*>(name))
            if (!found.contains(other))
                found << other;
        return found;
    }
    QQuickItem* item(const QString& name) const
    {
        for (QQuickItem* candidate : items(name))
            if (candidate->isVisible())
                return candidate;
        return nullptr;
    }
    std::string describeItems(const QString& name) const
    {
        std::string out;
        for (QQuickItem* candidate : items(name))
                out += "[visible " + std::to_string(candidate->isVisible()) + " enabled "
                       + std::to_string(candidate->isEnabled()) + " width " + std::to_string(candidate->width()) + "] ";
        return out.empty() ? std::string("none made") : out;
    }
    // The item's text, or the first text shown inside it.
    QString itemText(const QString& name) const
    {
        QList<QQuickItem*> queue;
        if (QQuickItem* found = item(name))
            queue << found;
        while (!queue.isEmpty()) {
            QQuickItem* next = queue.takeFirst();
            const QString text = next->property("text").toString();
            if (!text.isEmpty() && next->isVisible())
                return text;
            queue << next->childItems();
        }
        return {};
    }

    // A click where the user sees the item, through the X server.
    void click(const QString& name)
    {
        QQuickItem* target = nullptr;
        ASSERT_TRUE(waitFor([&] {
            target = item(name);
            return target && target->isEnabled() && target->width() > 0;
        })) << "no " << name.toStdString() << " to click; " << describeItems(name);
        const QPointF centre = target->mapToGlobal(QPointF(target->width() / 2, target->height() / 2));
        clickAt(centre.toPoint());
    }
    void clickAt(QPoint point)
    {
        run(QStringLiteral("xdotool"),
            {"mousemove", QString::number(point.x()), QString::number(point.y()), "click", "1"});
    }
    void key(const QString& keys) { run(QStringLiteral("xdotool"), {"key", "--clearmodifiers", keys}); }
    void type(const QString& text) { run(QStringLiteral("xdotool"), {"type", "--delay", "15", text}); }

    void screenshot(const QString& name)
    {
        // Let what just changed be painted first.
        QTest::qWait(200);
        const QString path = quorvane::testing::artifactPath(QStringLiteral("mainroad-%1.png").arg(name));
        EXPECT_TRUE(quorvane::testing::saveWholeScreen(path)) << path.toStdString();
    }

    // The host's library id of an inbox message.
    qlonglong libraryId(const QString& messageId)
    {
        for (const QJsonValue& account : QJsonDocument::fromJson(host->control(QStringLiteral("Accounts")).toUtf8()).array())
            for (const QJsonValue& m : QJsonDocument::fromJson(
                                           host->control(QStringLiteral("Messages"),
                                                         {account[QStringLiteral("id")].toString(), QStringLiteral("INBOX")})
                                               .toUtf8())
                                           .array())
                if (m[QStringLiteral("messageId")].toString() == messageId)
                    return m[QStringLiteral("id")].toInteger();
        return -1;
    }
    // Clicks the message's row in the host's viewer and waits until the host selected it.
    // Under load a window of the starting assistant can still take the first click, so the
    // user looks again and clicks once more, as a person would.
    void clickRow(const QString& messageId)
    {
        const qlonglong id = libraryId(messageId);
        ASSERT_GE(id, 0) << messageId.toStdString();
        const auto selected = [&] {
            const QDBusMessage reply = mailhostbus::call(host->bus(), mailhostbus::controlPath,
                                                         mailhostbus::controlInterface, QStringLiteral("Selection"), {},
                                                         std::chrono::seconds(5));
            return !reply.arguments().isEmpty()
                   && qdbus_cast<QList<qlonglong>>(reply.arguments().constFirst()) == QList<qlonglong>{id};
        };
        for (int attempt = 0; attempt < 4; ++attempt) {
            const QJsonObject r =
                QJsonDocument::fromJson(host->control(QStringLiteral("MessageRowGeometry"), {id}).toUtf8()).object();
            ASSERT_FALSE(r.isEmpty()) << "the row does not show";
            // Near the row's right end (its date), clear of the panel in front of the viewer's middle.
            clickAt({r[QStringLiteral("x")].toInt() + r[QStringLiteral("width")].toInt() - 40,
                     r[QStringLiteral("y")].toInt() + r[QStringLiteral("height")].toInt() / 2});
            if (waitFor(selected, 5000))
                return;
        }
        FAIL() << "the click did not select the row";
    }

    json ax(const char* method, const QVariantList& arguments)
    {
        const QDBusMessage reply = mailhostbus::call(host->bus(), mailhostbus::accessibilityPath,
                                                     mailhostbus::accessibilityInterface, QString::fromLatin1(method),
                                                     arguments, std::chrono::seconds(10));
        return reply.arguments().isEmpty() ? json() : json::parse(reply.arguments().first().toString().toStdString());
    }
    // The editor of the compose window whose title holds `subject`, read through the host's
    // accessibility tree: its text and its selection (the caret when empty).
    std::pair<QString, std::string> composeEditor(const QString& subject)
    {
        QList<quint64> queue;
        for (const json& w : ax("AttributeValue", {qulonglong(1), QStringLiteral("AXWindows")})) {
            const quint64 window = w["element"].get<quint64>();
            const json title = ax("AttributeValue", {qulonglong(window), QStringLiteral("AXTitle")});
            if (title.is_string() && QString::fromStdString(title.get<std::string>()).contains(subject))
                queue << window;
        }
        while (!queue.isEmpty()) {
            const quint64 e = queue.takeFirst();
            if (ax("AttributeValue", {qulonglong(e), QStringLiteral("AXRole")}) == "AXTextArea")
                return {QString::fromStdString(ax("AttributeValue", {qulonglong(e), QStringLiteral("AXValue")}).get<std::string>()),
                        ax("AttributeValue", {qulonglong(e), QStringLiteral("AXSelectedTextRange")}).dump()};
            for (const json& c : ax("AttributeValue", {qulonglong(e), QStringLiteral("AXChildren")}))
                queue << c["element"].get<quint64>();
        }
        return {};
    }
    QString replyWindowText(const QString& subject) { return composeEditor(subject).first; }

    // Ctrl+Shift+M through the X server; the time from the key to the panel's first frame.
    double openPanelWithHotkey()
    {
        Clock::time_point painted{};
        QMetaObject::Connection connection;
        const Clock::time_point pressed = Clock::now();
        run(QStringLiteral("xdotool"), {"key", "ctrl+shift+m"});
        EXPECT_TRUE(waitFor([&] {
            if (!connection && panelWindow())
                connection = QObject::connect(panelWindow(), &QQuickWindow::frameSwapped, panelWindow(), [&] {
                    if (painted == Clock::time_point{} && panelWindow()->isVisible())
                        painted = Clock::now();
                }, Qt::DirectConnection);
            return panelShown() && painted != Clock::time_point{};
        })) << "Ctrl+Shift+M did not show the panel";
        QObject::disconnect(connection);
        return painted == Clock::time_point{} ? -1 : millisecondsBetween(pressed, painted);
    }

    // Waits for the streamed answer to end; the times from the first and last pieces sent to
    // their text painted in the answer.
    struct StreamTimes {
        double firstTokenToScreen = -1;
        double requestToLastToken = -1;
    };
    StreamTimes awaitAnswer()
    {
        Clock::time_point firstPainted{};
        Clock::time_point lastPainted{};
        QQuickView* view = panelWindow();
        const QMetaObject::Connection connection = QObject::connect(view, &QQuickWindow::afterAnimating, view, [&] {
            // Before this frame is drawn: what the answer shows in it.
            const QString shown = itemText(QStringLiteral("output.text"));
            if (firstPainted == Clock::time_point{} && !shown.isEmpty())
                firstPainted = Clock::now();
            if (lastPainted == Clock::time_point{} && !model().isStreaming() && !shown.isEmpty()
                && shown == model().generatedOutput())
                lastPainted = Clock::now();
        });
        EXPECT_TRUE(waitFor([&] { return !model().isStreaming() && model().isDone(); }, 60000))
            << describe(model().lastError());
        waitFor([&] { return lastPainted != Clock::time_point{}; }, 2000);
        QObject::disconnect(connection);
        const Clock::time_point firstSent = server.lastStreamTimes().first;
        const Clock::time_point requested = lastRequestAt();
        StreamTimes times;
        if (firstPainted != Clock::time_point{})
            times.firstTokenToScreen = millisecondsBetween(firstSent, firstPainted);
        if (lastPainted != Clock::time_point{})
            times.requestToLastToken = millisecondsBetween(requested, lastPainted);
        return times;
    }
    static std::string describe(const std::optional<QString>& text) { return text ? text->toStdString() : "<none>"; }

    QString chatRequestText(const json& request) const
    {
        QString all;
        for (const json& message : request.value("messages", json::array()))
            if (message.contains("content") && message["content"].is_string())
                all += QString::fromStdString(message["content"].get<std::string>()) + u'\n';
        return all;
    }

    // When the server received the last chat request (on its own thread).
    Clock::time_point lastRequestAt()
    {
        std::lock_guard lock(requestLock);
        return requestedAt;
    }

    std::mutex requestLock;
    Clock::time_point requestedAt;
    TempDir temp;
    std::unique_ptr<MailHostProcess> host;
    QProcess wm;
    ScriptedModelServer server;
    std::unique_ptr<AppStartup> startup;
};

TEST_F(MainRoad, FromTheHotkeyToAReplyInTheReplyWindow)
{
    std::vector<std::pair<std::string, double>> latencies;

    // 1. A fresh install: the user clicks a message in the host's viewer.
    clickRow(kFirst);
    screenshot(QStringLiteral("1-message-selected"));

    // 2. Ctrl+Shift+M opens the panel in its simple layout; the chip names the message.
    latencies.emplace_back("hotkey to panel painted (first open)", openPanelWithHotkey());
    ASSERT_TRUE(panel());
    EXPECT_TRUE(panel()->view().usesSimpleLayout());
    EXPECT_TRUE(waitFor([&] { return itemText(QStringLiteral("contextSender")).contains(QLatin1String("Ben Okafor")); }))
        << itemText(QStringLiteral("contextSender")).toStdString();
    EXPECT_TRUE(itemText(QStringLiteral("contextSubject")).contains(QLatin1String("Q3 planning offsite")))
        << itemText(QStringLiteral("contextSubject")).toStdString();
    screenshot(QStringLiteral("2-panel-simple"));

    // 3. More, then the styled reply: the voice is not learned yet, and Teach learns it from
    //    the sample's sent mail.
    click(QStringLiteral("simpleMore"));
    ASSERT_TRUE(waitFor([&] { return !panel()->view().usesSimpleLayout(); }));
    // The full layout greets a new user with its tour first.
    if (waitFor([&] { return panel()->view().tourVisible(); }, 2000)) {
        screenshot(QStringLiteral("3a-full-layout-tour"));
        click(QStringLiteral("tourGotIt"));
        ASSERT_TRUE(waitFor([&] { return !panel()->view().tourVisible(); }));
    }
    click(QStringLiteral("pill.%1").arg(int(PanelAction::replyStyled)));
    // One notice: the voice row, saying the voice was never learned, with Teach; no error row
    // repeats it.
    ASSERT_TRUE(waitFor([&] { return item(QStringLiteral("teachVoice")) != nullptr; }))
        << "no offer to teach the voice; error: " << describe(model().lastError());
    EXPECT_EQ(item(QStringLiteral("errorRecovery")), nullptr) << describe(model().lastError());
    EXPECT_EQ(itemText(QStringLiteral("voiceDependencyMessage")),
              trFormat("panel.my_style_needs_voice_named", QStringLiteral("Northwind")))
        << itemText(QStringLiteral("voiceDependencyMessage")).toStdString();
    screenshot(QStringLiteral("3b-teach-offered"));
    click(QStringLiteral("teachVoice"));
    const QString learned = trFormat("style.status.indexed", 14);
    ASSERT_TRUE(waitFor([&] { return StyleIndexerStatus::shared().statusText() == learned; }, 120000))
        << StyleIndexerStatus::shared().statusText().toStdString();
    // Learning committed: the notice goes at once and the why line gives the learned-from count.
    const QString why = trFormat("panel.why_reply_styled_learned_named", QStringLiteral("Northwind"), 13);
    EXPECT_TRUE(waitFor([&] {
        return item(QStringLiteral("teachVoice")) == nullptr && item(QStringLiteral("errorRecovery")) == nullptr
               && itemText(QStringLiteral("actionWhyLine")) == why;
    })) << itemText(QStringLiteral("voiceDependencyMessage")).toStdString() << " / "
        << itemText(QStringLiteral("actionWhyLine")).toStdString();
    screenshot(QStringLiteral("3c-voice-learned"));

    // 4. Escape, Ctrl+Shift+M again: the styled reply is the action, with the account and its
    //    sample count; a short request streams the reply in.
    key(QStringLiteral("Escape"));
    ASSERT_TRUE(waitFor([&] { return !panelShown(); })) << "Escape did not hide the panel";
    latencies.emplace_back("hotkey to panel painted", openPanelWithHotkey());
    EXPECT_TRUE(waitFor([&] {
        return model().currentAction() == PanelAction::replyStyled && itemText(QStringLiteral("actionWhyLine")) == why;
    })) << int(model().currentAction()) << " / " << itemText(QStringLiteral("actionWhyLine")).toStdString();
    server.setScript({.pieces = ScriptedModelServer::wordPieces(kFirstAnswer), .pace = std::chrono::milliseconds(30)});
    type(QStringLiteral("yes, invite design"));
    key(QStringLiteral("Return"));
    const StreamTimes firstStream = awaitAnswer();
    latencies.emplace_back("first token to text on screen", firstStream.firstTokenToScreen);
    latencies.emplace_back("request to last token on screen", firstStream.requestToLastToken);
    // The answer as the text rules leave it (the model's sign-off goes: the signature follows).
    EXPECT_TRUE(model().generatedOutput().startsWith(QLatin1String("Hi Ben,\n\nThanks, I'll invite the design team")))
        << model().generatedOutput().toStdString();
    const std::vector<json> chats = server.chatRequests();
    ASSERT_FALSE(chats.empty());
    const QString prompt = chatRequestText(chats.back());
    EXPECT_TRUE(prompt.contains(QLatin1String("Chloe can book the dinner"))) << "the selected message is missing";
    EXPECT_TRUE(prompt.contains(QLatin1String("STYLE EXAMPLES"))) << prompt.toStdString();
    EXPECT_TRUE(prompt.contains(QLatin1String("--- style example 1")));
    EXPECT_TRUE(prompt.contains(QLatin1String("Northwind")));
    EXPECT_TRUE(prompt.contains(QLatin1String("yes, invite design")));
    screenshot(QStringLiteral("4-reply-streamed"));

    // 5. Return again writes the reply above the quote, the signature kept below it.
    const Clock::time_point insertPressed = Clock::now();
    // Return inserts quietly: no toast, and the insert count stays for the button's road.
    key(QStringLiteral("Return"));
    // The reply window is read only once the insert has ended: reading it meanwhile would race
    // the insert's own proofs of the editor.
    bool delivering = false;
    ASSERT_TRUE(waitFor([&] {
        delivering = delivering || model().isDelivering();
        return delivering && !model().isDelivering();
    }, 60000)) << describe(model().lastError());
    const QString firstReply = model().generatedOutput();
    ASSERT_TRUE(replyWindowText(QStringLiteral("Q3 planning offsite")).startsWith(firstReply))
        << describe(model().lastError());
    latencies.emplace_back("insertion", millisecondsBetween(insertPressed, Clock::now()));
    EXPECT_FALSE(panel()->view().toastMessage().startsWith(tr("panel.toast_inserted")));
    const QString firstBody = replyWindowText(QStringLiteral("Q3 planning offsite"));
    EXPECT_TRUE(firstBody.startsWith(firstReply)) << firstBody.toStdString();
    const qsizetype signatureAt = firstBody.indexOf(kSignature);
    EXPECT_GE(signatureAt, firstReply.size()) << firstBody.toStdString();
    EXPECT_GT(firstBody.indexOf(QLatin1String("wrote:")), signatureAt) << firstBody.toStdString();
    EXPECT_TRUE(waitFor([&] { return panelShown(); })) << "the panel did not come back";
    screenshot(QStringLiteral("5-inserted"));

    // 6. A second message, the styled-reply pill, and "Insert and archive" from the menu.
    clickRow(kSecond);
    if (!panelShown())
        openPanelWithHotkey();
    server.setScript({.pieces = ScriptedModelServer::wordPieces(kSecondAnswer), .pace = std::chrono::milliseconds(30)});
    click(QStringLiteral("pill.%1").arg(int(PanelAction::replyStyled)));
    EXPECT_TRUE(waitFor([&] { return itemText(QStringLiteral("contextSubject")).contains(QLatin1String("Invoice #4471")); }))
        << itemText(QStringLiteral("contextSubject")).toStdString();
    awaitAnswer();
    EXPECT_TRUE(model().generatedOutput().contains(QLatin1String("invoice is paid by Friday")))
        << model().generatedOutput().toStdString();
    EXPECT_TRUE(chatRequestText(server.chatRequests().back()).contains(QLatin1String("Invoice #4471 (EUR 1,280.00)")));
    click(QStringLiteral("insertArchiveMenu"));
    click(QStringLiteral("insertArchiveItem"));
    ASSERT_TRUE(waitFor([&] { return panel()->view().toastHasUndo(); }, 60000)) << describe(model().lastError());
    EXPECT_EQ(panel()->view().toastMessage(), tr("panel.toast_inserted_archived"));
    EXPECT_TRUE(replyWindowText(QStringLiteral("Invoice #4471")).startsWith(model().generatedOutput()));
    EXPECT_EQ(host->mailboxOf(kSecond), QStringLiteral("Archive"));
    if (!panelShown())
        waitFor([&] { return panelShown(); });
    screenshot(QStringLiteral("6-inserted-archived"));

    // 7. Undo: the message is back in INBOX.
    click(QStringLiteral("toastUndo"));
    EXPECT_TRUE(waitFor([&] { return host->mailboxOf(kSecond) == QLatin1String("INBOX"); }, 30000));
    screenshot(QStringLiteral("7-undone"));

    for (const auto& [what, ms] : latencies)
        std::cout << "[latency] " << what << ": " << ms << " ms\n";
    std::cout.flush();
}

TEST_F(MainRoad, EscapeLeavesTheComposeWindowAsItWas)
{
    host->control(QStringLiteral("OpenNewMessage"),
                  {QStringList{QStringLiteral("ada@example.org")}, QStringLiteral("Plans"), QString()});
    ASSERT_TRUE(waitFor([&] {
        return run(QStringLiteral("xdotool"), {"getactivewindow", "getwindowname"}).contains(QLatin1String("Plans"));
    }));
    type(QStringLiteral("Dear Ada, Thursday works"));
    key(QStringLiteral("shift+Left shift+Left shift+Left shift+Left shift+Left"));
    const auto editor = [&] { return composeEditor(QStringLiteral("Plans")); };
    ASSERT_TRUE(waitFor([&] { return editor().first.contains(QLatin1String("Thursday works")); }));
    const auto before = editor();
    QGuiApplication::clipboard()->setText(QStringLiteral("the user's clip"));

    openPanelWithHotkey();
    type(QStringLiteral("zz"));
    key(QStringLiteral("Escape"));
    EXPECT_TRUE(waitFor([&] { return !panelShown(); })) << "Escape did not hide the panel";
    EXPECT_TRUE(waitFor([&] {
        return run(QStringLiteral("xdotool"), {"getactivewindow", "getwindowname"}).contains(QLatin1String("Plans"));
    })) << "the compose window did not get the keyboard back";
    EXPECT_EQ(editor(), before);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("the user's clip"));
}

} // namespace
} // namespace quorvane::test
