// The text services: the four instructions, the bus interface other programs call, and the
// result and error alerts.
#include "compose/TextServices.h"
#include "compose/TextServicesBus.h"

#include "TempDir.h"
#include "mail/MailTestSupport.h"
#include "foundation/Localization.h"
#include "platform/DefaultsStore.h"
#include "providers/AIError.h"
#include "records/CostCaps.h"
#include "records/CostTracker.h"
#include "records/RequestLog.h"
#include "settings/AppSettings.h"
#include "providers/OpenAIStyleProviders.h"
#include "support/MainThreadProbe.h"
#include "support/PrivateBus.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QElapsedTimer>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>

using namespace quorvane;
using namespace quorvane::TextServices;
using namespace Qt::StringLiterals;

namespace {

// Gives the same preset button index to every alert and keeps the whole alert, so that its buttons
// can be checked as well as its text.
class AnsweringUser final : public AlertPresenter {
public:
    int runModal(const AlertSpec& alert) override
    {
        shown << alert;
        return answer;
    }
    QList<AlertSpec> shown;
    int answer = 0;
};

// Stands in for the model: it notes what it was asked, then throws the preset error or returns the
// preset answer.
class ScriptedModel final : public AIProvider {
public:
    using AIProvider::complete;
    // The kind follows the flag at the time of the call, so a test can switch it after the harness
    // is built.
    AIProviderKind kind() const override { return cloud ? AIProviderKind::openai : AIProviderKind::ollama; }
    // Records nothing and answers with an empty text; the tests' expectations rest on the overload
    // below.
    QCoro::Task<QString> complete(QString, AIConversation, CancellationToken) override { co_return QString(); }
    QCoro::Task<QString> complete(QString system, AIConversation messages, AICompletionConstraints constraints,
                                  CancellationToken) override
    {
        // What a real provider does before its request leaves: the body is serialised.
        if (cloud)
            bodyBytes = OpenAIProvider::requestBody(u"m"_s, system, messages, false).dump().size();
        // The request is recorded before the error is thrown, so a failing request leaves its
        // traces too.
        systems << system;
        texts << messages.value(0).text;
        asked << constraints;
        // Raised after the lists and the body size are written, so a thread that sees the new
        // count also finds those values in place.
        ++calls;
        if (error)
            std::rethrow_exception(error);
        QString reply = answer;
        co_return reply;
    }
    QString answer = u"• one\n• two\n• three"_s;
    bool cloud = false; // a cloud provider: the text is masked first
    std::size_t bodyBytes = 0;
    // Atomic because the stall test polls it from the main loop while the request may be prepared
    // on another thread.
    std::atomic<int> calls = 0;
    std::exception_ptr error;
    QStringList systems, texts;
    QList<AICompletionConstraints> asked;
};

// Holds everything a text service needs, with its files in a temporary folder. The services it
// hands out point back into it, so it must outlive every task started with them.
struct Harness {
    Services services()
    {
        Services s;
        // An error set here strikes while the provider is being chosen, before the model is asked;
        // the model's own error comes only once the request has reached it.
        s.activeProvider = [this] {
            if (providerError)
                std::rethrow_exception(providerError);
            return model;
        };
        s.tracking = TrackingServices{&settings, &costs, &log};
        s.alerts = [u = user] { return u; };
        s.copyPlainText = [this](const QString& text) { clipboard = text; };
        s.openSettingsWindow = [this] { ++settingsOpened; };
        return s;
    }
    // Lets the alerts queued for the main thread show.
    void settle()
    {
        // Returns as soon as one alert has been shown. It does not wait for a second, so tests
        // check the count themselves.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !user->shown.isEmpty(); }, 5000));
    }

    // The order of these members is the order in which they are built: the folder first, then the
    // defaults, the settings and costs, the caps that use both defaults and costs, and last the
    // log that takes the caps. Moving one above something it uses would hand it an unbuilt object.
    test::TempDir dir;
    DefaultsStore defaults{dir.file(u"defaults.json"_s)};
    AppSettings settings{defaults};
    CostTracker costs{dir.file(u"usage.json"_s), dir.file(u"old-usage.json"_s)};
    CostCaps caps{defaults, costs};
    RequestLog log{dir.file(u"requestlog.json"_s), dir.file(u"old-requestlog.json"_s), FileSystem::real(), {}, &caps};
    std::shared_ptr<AnsweringUser> user = std::make_shared<AnsweringUser>();
    std::shared_ptr<ScriptedModel> model = std::make_shared<ScriptedModel>();
    std::exception_ptr providerError;
    // Empty means that nothing was copied, which is not the same as a copied empty text.
    std::optional<QString> clipboard;
    int settingsOpened = 0;
};

TEST(TextServices, InstructionsAreSentAsWritten)
{
    // The line brings its own leading newline, so it is appended directly. The translate
    // instruction goes without it, since its answer has to be in English.
    const QString language = u"\nLANGUAGE: Respond in the same language as the text. Match it exactly \u2014 do not translate."_s;
    EXPECT_EQ(languageLine(), language);
    const struct {
        TextAction action;
        QString system;
    } cases[] = {
        {TextAction::summarize, u"Summarize the text below in 3 short bullets. Call out explicit asks or deadlines.\n"
                                u"Output: 3 bullets only. No preamble."_s + language},
        {TextAction::actionItems,
         u"Extract concrete action items addressed to the reader. One per line, imperative form, no preamble."_s +
             language},
        {TextAction::translate,
         u"Translate the text below to English. Preserve meaning and register. Return only the translation."_s},
        {TextAction::improve, u"Proofread and tighten the text below. Keep the author's voice. Fix grammar, awkward "
                              u"phrasing, and clarity issues. Return only the revised text \u2014 no commentary, no "
                              u"preamble."_s + language},
    };
    // Each action has to survive the way to its command name and back, and likewise for its bus
    // method name.
    for (const auto& c : cases) {
        SCOPED_TRACE(commandName(c.action).toStdString());
        EXPECT_EQ(systemText(c.action), c.system);
        EXPECT_EQ(actionFromCommandName(commandName(c.action)), c.action);
        EXPECT_EQ(actionFromBusMethodName(busMethodName(c.action)), c.action);
    }
    // "Summarize" is the method name used on the bus; as a command name it is not recognised.
    EXPECT_FALSE(actionFromCommandName(u"Summarize"_s));
}

TEST(TextServices, CopyReplacesTheClipboardAndCloseLeavesIt)
{
    // Index 0 is Copy and 1 is Close, in the order of the alert's button list checked below.
    for (const int button : {0, 1}) {
        Harness h;
        h.user->answer = button;
        // The task is started and kept but not awaited; settle turns the event loop until its
        // alert appears.
        QCoro::Task<> running = run(TextAction::summarize, u"Please send the report by Friday."_s, h.services());
        (void)running;
        h.settle();
        ASSERT_EQ(h.user->shown.size(), 1);
        EXPECT_EQ(h.user->shown[0].id, u"action.summary_title"_s);
        EXPECT_EQ(h.user->shown[0].informativeText, h.model->answer);
        EXPECT_EQ(h.user->shown[0].buttons, (QStringList{tr("alert.copy"), tr("alert.close")}));
        // After Copy the clipboard holds the model's answer; after Close it was never written.
        EXPECT_EQ(h.clipboard, button == 0 ? std::optional(h.model->answer) : std::nullopt);
        EXPECT_EQ(h.model->texts, QStringList{u"Please send the report by Friday."_s});
        EXPECT_FALSE(h.model->asked[0].greedy);
        EXPECT_FALSE(h.model->asked[0].maximumResponseTokens);
    }
}

TEST(TextServices, OnlyAMissingKeyOffersTheSettings)
{
    const struct {
        const char* name;
        std::exception_ptr error;
        // Chooses where the error is thrown: by the choice of provider or by the model itself.
        bool fromRouter;
        bool offersSettings;
    } cases[] = {
        {"missing key", std::make_exception_ptr(AIError::missingKey()), false, true},
        {"offline", std::make_exception_ptr(AIError::offline()), false, false},
        {"provider switched off", std::make_exception_ptr(AIError::providerUnavailable(u"API key rules"_s)), true,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        (c.fromRouter ? h.providerError : h.model->error) = c.error;
        QCoro::Task<> running = run(TextAction::translate, u"Bonjour"_s, h.services());
        (void)running;
        h.settle();
        ASSERT_EQ(h.user->shown.size(), 1);
        const AlertSpec& alert = h.user->shown[0];
        EXPECT_EQ(alert.id, u"action.alert_brand"_s);
        const QStringList buttons = c.offersSettings ? QStringList{tr("action.alert_open_settings"), tr("alert.ok")}
                                                     : QStringList{tr("alert.ok")};
        // The user answers 0 in each case. With a missing key that is the settings button, so the
        // window opens once; in the other cases it is OK and nothing opens.
        EXPECT_EQ(alert.buttons, buttons);
        EXPECT_EQ(h.settingsOpened, c.offersSettings ? 1 : 0);
        EXPECT_FALSE(h.clipboard);
    }
}

// The service on a private bus and a caller of its own; waits serve the main loop without
// sleeping, so that a stall probe sees every gap.
struct BusHarness {
    // Registration waits for the constructor body because the server connection is declared after
    // the service and does not exist when the service is built.
    BusHarness()
    {
        EXPECT_TRUE(service.registerOn(server));
    }
    // Sends the call without blocking and turns the event loop until the reply is in. Service and
    // caller share this thread, so a blocking wait would keep the service from answering.
    QDBusMessage call(const QString& method, const QString& text)
    {
        // Addressed to the server connection's unique name, so the test does not depend on a
        // well-known service name.
        QDBusMessage message =
            QDBusMessage::createMethodCall(server.baseService(), busObjectPath, busInterface, method);
        message << text;
        QDBusMessage reply;
        bool done = false;
        QDBusPendingCall pending = client.asyncCall(message, 20000);
        auto* watcher = new QDBusPendingCallWatcher(pending);
        // The reply is copied out before the watcher is released. deleteLater is used because the
        // watcher is still emitting its signal at this point.
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [&](QDBusPendingCallWatcher* w) {
            reply = w->reply();
            done = true;
            w->deleteLater();
        });
        EXPECT_TRUE(test::runEventLoopUntil([&] { return done; }, std::chrono::seconds(20)));
        return reply;
    }
    // The reply says only that the text was taken or refused; the alert comes separately and needs
    // this second wait.
    void settle()
    {
        EXPECT_TRUE(test::runEventLoopUntil([&] { return !h.user->shown.isEmpty(); }, std::chrono::seconds(20)));
    }

    test::PrivateBus bus;
    Harness h;
    // Built from the harness above it, whose address its services keep, so the harness has to be
    // declared first.
    TextServicesBus service{h.services()};
    QDBusConnection server = bus.connect();
    QDBusConnection client = bus.connect();
};

TEST(TextServices, TheBusAnswersAtOnceAndRefusesBlankText)
{
    BusHarness b;
    // Both an empty text and one made only of spaces, tabs and line breaks count as having no
    // text.
    for (const QString& blank : {u""_s, u" \n\t \r\n"_s}) {
        const QDBusMessage reply = b.call(u"Summarize"_s, blank);
        EXPECT_EQ(reply.type(), QDBusMessage::ErrorMessage);
        EXPECT_EQ(reply.errorName(), noTextErrorName);
        EXPECT_EQ(reply.errorMessage(), tr("services.error_no_text"));
    }
    EXPECT_TRUE(b.h.model->texts.isEmpty());

    const QDBusMessage reply = b.call(u"ActionItems"_s, u"  Send the slides to Ana.\n"_s);
    EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage);
    b.settle();
    // The blanks around the text are gone by the time the model sees it: two leading spaces and
    // the final newline are dropped.
    EXPECT_EQ(b.h.model->texts, QStringList{u"Send the slides to Ana."_s});
    EXPECT_EQ(b.h.model->systems, QStringList{systemText(TextAction::actionItems)});
}

TEST(TextServices, TextOverTheCapIsRefusedAtOnceWithAnAlert)
{
    // The cap is 262144 bytes of UTF-8, not characters.
    const qsizetype cap = 256 * 1024;
    const QString e = u"\u00e9"_s;    // two bytes in UTF-8
    const QString pair = u"\U0001F600"_s; // four bytes, two units
    // The wide letters show that bytes are counted: 131072 two-byte letters, or 65536 pairs of
    // four bytes each, make exactly 262144 bytes, though both are only 131072 units long. One more
    // "a" makes 262145 and is refused.
    const struct {
        const char* name;
        QString text;
        bool accepted;
    } cases[] = {
        {"ASCII at the cap", QString(cap, u'a'), true},
        {"ASCII one byte over", QString(cap + 1, u'a'), false},
        {"two-byte letters at the cap", e.repeated(cap / 2), true},
        {"two-byte letters one byte over", e.repeated(cap / 2) + u"a"_s, false},
        {"surrogate pairs at the cap", pair.repeated(cap / 4), true},
        {"surrogate pairs one byte over", pair.repeated(cap / 4) + u"a"_s, false},
        {"blanks around do not count", u"\n "_s + QString(cap, u'a') + u" \n"_s, true},
        {"far over", QString(16 * cap, u'a'), false},
    };
    // The callers see the text itself, not its id.
    installTranslations();
    const QString tooLong = u"The selected text is too long to send (at most 256 KB)."_s;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Checks the counting on its own first, on the trimmed text, before the same text goes
        // over the bus.
        EXPECT_EQ(withinTextCap(QStringView(c.text).trimmed()), c.accepted);
        BusHarness b;
        QElapsedTimer answered;
        answered.start();
        const QDBusMessage reply = b.call(u"Summarize"_s, c.text);
        // The call itself would wait up to 20 seconds, so this tighter bound is what shows that
        // the reply does not wait for the work.
        EXPECT_LT(answered.elapsed(), 2000) << "the caller is answered at once";
        // Works for both outcomes, since an accepted text ends in a result alert and a refused one
        // in an error alert.
        b.settle();
        ASSERT_EQ(b.h.user->shown.size(), 1);
        if (c.accepted) {
            EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage);
            ASSERT_EQ(b.h.model->texts.size(), 1);
            // Comparing lengths keeps a failure message down to two numbers instead of 256 KB of
            // text.
            EXPECT_EQ(b.h.model->texts[0].size(), c.text.trimmed().size());
            continue;
        }
        EXPECT_EQ(reply.type(), QDBusMessage::ErrorMessage);
        EXPECT_EQ(reply.errorName(), tooLongErrorName);
        // The caller and the user get the same explanation, one in the error reply and one in the
        // alert.
        EXPECT_EQ(reply.errorMessage(), tooLong);
        EXPECT_EQ(b.h.user->shown[0].id, u"action.alert_brand"_s);
        EXPECT_EQ(b.h.user->shown[0].informativeText, tooLong);
        EXPECT_TRUE(b.h.model->texts.isEmpty());
    }
}

// Masking and serialising 200 KB of text full of details to mask takes far longer than a
// frame; none of it may run on the main thread. The house bound for a stall is 16 ms; 50 ms
// leaves room for a loaded two-core machine and still catches the work done here.
TEST(TextServices, PreparingALargeTextNeverStallsTheMainThread)
{
    BusHarness b;
    // Masking needs both the cloud kind and the setting below; with a local model the text would
    // not be masked first.
    b.h.model->cloud = true;
    b.h.settings.setMaskPersonalDetails(true);
    QString text;
    // Each sentence has 71 characters, so about 2885 of them are needed. The number runs from 1000
    // upwards and fills both places, giving each sentence its own phone number and mail address.
    for (int n = 0; text.size() < 200 * 1024; ++n)
        text += u"Call Ana Ruiz on +1 415 555 %1 or write to ana.ruiz%1@example.org. "_s.arg(1000 + n % 9000);

    // Started before the call, so that taking in the text and everything done after the reply fall
    // within its watch.
    test::MainThreadProbe probe;
    const QDBusMessage reply = b.call(u"Improve"_s, text);
    EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage);
    // Until the request is ready to leave (recording it afterwards is the request log's own).
    ASSERT_TRUE(test::runEventLoopUntil([&] { return b.h.model->calls == 1; }, std::chrono::seconds(30)));
    // Read before settle, so that work done after the request has reached the model is not
    // measured.
    EXPECT_LT(probe.longestOwnStall(), std::chrono::milliseconds(50));
    b.settle();
    ASSERT_EQ(b.h.model->texts.size(), 1);
    EXPECT_FALSE(b.h.model->texts[0].contains(u"@example.org"_s)) << "the text was masked";
    // Together with the masking check this shows that the heavy work did take place, so a short
    // stall cannot come from work that was skipped.
    EXPECT_GT(b.h.model->bodyBytes, std::size_t(100 * 1024)) << "the body was serialised";
}

} // namespace
