// The compose actions' shared steps: permission checks with their recovery alerts, notices,
// draft-rewrite records, failure codes and the insertion count.
#include "drafting/ComposeActionSupport.h"

#include "DraftingTestSupport.h"
#include "TempDir.h"
#include "composebridge/ComposeErrors.h"
#include "foundation/Cancellation.h"
#include "foundation/Localization.h"
#include "mail/ComposeTextModel.h"
#include "platform/DefaultsStore.h"
#include "platform/axtrust/AxTrust.h"
#include "providers/AIError.h"
#include "records/ActivityHistoryStore.h"
#include "records/ErrorClass.h"

#include <QCoro/QCoroTask>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

using namespace quorvane;
using namespace Qt::StringLiterals;

namespace {

// Remembers every alert and answers with the button a test chose.
class RecordingAlerts final : public AlertPresenter {
public:
    // The alert is noted before the answer goes back, and no event loop runs here, so the code
    // under test carries on at once as if the user had already clicked.
    int runModal(const AlertSpec& alert) override
    {
        shown.append(alert);
        return answer;
    }
    QList<AlertSpec> shown;
    // Index into the alert's buttons: in the recovery alerts 0 opens the settings and 1 cancels.
    int answer = 0;
};

// The fakes behind one set of services, built afresh for each table row so that no count or answer
// carries over into the next. Two kinds of lambda come out of services(): those that share
// ownership of a fake, and those that point back to this object, which therefore has to stay in
// place and outlive the calls made through them.
struct Harness {
    std::shared_ptr<RecordingAlerts> alerts = std::make_shared<RecordingAlerts>();
    std::shared_ptr<ScriptedAxTrust> trust = std::make_shared<ScriptedAxTrust>(false);
    // The prompt flag of each ask, in order. Its length also tells which answer is due next.
    QList<bool> automationAsked;
    QList<bool> automationAnswers; // per ask, in order; false when exhausted
    QStringList panesOpened;
    int settingsWindowsOpened = 0;

    Actions::ComposeActionServices services()
    {
        Actions::ComposeActionServices s;
        s.accessibilityTrusted = [trust = trust](bool prompt) { return trust->trustedAsync(prompt); };
        // Runs on the pool; the test reads the record only after the check has ended.
        s.ensureMailAutomation = [this](bool prompt) {
            // The answer is picked before the ask is appended, because the count of earlier asks
            // is its index. With answers {false, true} the first ask reads index 0 and gets false,
            // the second reads index 1 and gets true, and a third would find the list used up and
            // get false. Appending first would skip index 0.
            const bool answer = automationAsked.size() < automationAnswers.size() && automationAnswers[automationAsked.size()];
            automationAsked.append(prompt);
            return answer;
        };
        s.openSettingsPane = [this](const QString& modern, const QString& legacy) {
            // Both pane names go into one string, so a single list comparison checks the modern
            // name, the legacy name and how often a pane was opened.
            panesOpened << modern + u'|' + legacy;
        };
        // Hands out the same presenter the harness holds, so a test can still read what was shown
        // after the action has ended.
        s.alerts = [alerts = alerts] { return alerts; };
        s.openSettingsWindow = [this] { ++settingsWindowsOpened; };
        return s;
    }
};

TEST(ComposeActionSupport, AccessibilityCheckAndItsRecovery)
{
    struct Case {
        const char* name;
        bool trusted;
        bool showRecoveryUI;
        int answer;
        bool alerted;
        QStringList opened;
    };
    const QString pane = u"Privacy_Accessibility|Privacy_Accessibility"_s;
    // An alert needs both a missing permission and a wish for recovery, and then only answer 0
    // opens the pane. The first row has recovery switched on as well, to show that trust alone
    // keeps the alert away.
    const QList<Case> cases = {
        {"trusted", true, true, 0, false, {}},
        {"untrusted, silent", false, false, 0, false, {}},
        {"untrusted, open settings", false, true, 0, true, {pane}},
        {"untrusted, cancel", false, true, 1, true, {}},
    };
    for (const Case& c : cases) {
        Harness h;
        h.trust->setTrusted(c.trusted);
        h.alerts->answer = c.answer;
        // The result follows the trust state and not the button: in the third row the pane is
        // opened and the check still reports false.
        EXPECT_EQ(test::awaited(Actions::ensureAccessibilityOrPrompt(c.showRecoveryUI, h.services())), c.trusted)
            << c.name;
        // The system's own question is asked only when recovery is wanted.
        EXPECT_EQ(h.trust->checks(), QList<bool>{c.showRecoveryUI}) << c.name;
        EXPECT_EQ(h.panesOpened, c.opened) << c.name;
        // Asserted rather than expected, because shown[0] is read below and an empty list has no
        // such element.
        ASSERT_EQ(h.alerts->shown.size(), c.alerted ? 1 : 0) << c.name;
        if (c.alerted) {
            const AlertSpec& a = h.alerts->shown[0];
            EXPECT_EQ(a.id, u"action.alert_access_perm_title"_s);
            EXPECT_EQ(a.informativeText, tr("action.alert_access_perm_body"));
            EXPECT_EQ(a.buttons, (QStringList{tr("setup.open_accessibility_settings"), tr("action.cancel")}));
            EXPECT_TRUE(a.activates);
        }
    }
}

TEST(ComposeActionSupport, MailAutomationCheckAsksWithThenWithoutAPrompt)
{
    struct Case {
        const char* name;
        // Answers to successive asks. An empty list refuses them all, because the harness says
        // false once the list is exhausted.
        QList<bool> answers;
        bool showRecoveryUI;
        int answer;
        bool allowed;
        QList<bool> asked;
        bool alerted;
        QStringList opened;
    };
    const QString pane = u"Privacy_Automation|Privacy_Automation"_s;
    // A refusal of the first ask, which carries the prompt, leads to a second ask without one. In
    // the second row the first ask gets false, the second gets true, and the check passes with no
    // alert. Unlike the accessibility check, the silent row still asks with the prompt first:
    // showRecoveryUI decides here about the alert, not about the prompt.
    const QList<Case> cases = {
        {"granted when asked", {true}, true, 0, true, {true}, false, {}},
        {"granted on the second look", {false, true}, true, 0, true, {true, false}, false, {}},
        {"refused, silent", {}, false, 0, false, {true, false}, false, {}},
        {"refused, open settings", {}, true, 0, false, {true, false}, true, {pane}},
        {"refused, cancel", {}, true, 1, false, {true, false}, true, {}},
    };
    for (const Case& c : cases) {
        Harness h;
        h.automationAnswers = c.answers;
        h.alerts->answer = c.answer;
        EXPECT_EQ(test::awaited(Actions::ensureMailAutomationOrPrompt(c.showRecoveryUI, h.services())), c.allowed)
            << c.name;
        // Compares number and order of the asks, so a needless second ask after a yes fails here,
        // as does asking without the prompt first.
        EXPECT_EQ(h.automationAsked, c.asked) << c.name;
        EXPECT_EQ(h.panesOpened, c.opened) << c.name;
        ASSERT_EQ(h.alerts->shown.size(), c.alerted ? 1 : 0) << c.name;
        if (c.alerted) {
            EXPECT_EQ(h.alerts->shown[0].id, u"action.alert_mail_perm_title"_s);
            EXPECT_EQ(h.alerts->shown[0].informativeText, tr("action.alert_mail_perm_body"));
            EXPECT_EQ(h.alerts->shown[0].buttons,
                      (QStringList{tr("alert.open_automation_settings"), tr("action.cancel")}));
        }
    }
}

TEST(ComposeActionSupport, NoticesOfferTheSettingsOnlyForAMissingKey)
{
    struct Case {
        const char* name;
        QString message;
        int answer;
        QStringList buttons;
        int settingsOpened;
    };
    // The settings button comes first, so answer 0 opens the settings window and answer 1 just
    // closes the notice.
    const QStringList withSettings{tr("action.alert_open_settings"), tr("alert.ok")};
    // The third row puts the missing-key text behind other words, so the settings button has to
    // follow from the message containing that text, not from equality. The last row answers 0
    // where OK is the only button: the index alone must not open the settings.
    const QList<Case> cases = {
        {"missing key, open settings", tr("error.ai_missing_key"), 0, withSettings, 1},
        {"add a key, OK", tr("panel.disabled.add_key"), 1, withSettings, 0},
        {"a failed improve for want of a key", u"Couldn't improve the draft: "_s + tr("error.ai_missing_key"), 0,
         withSettings, 1},
        {"anything else", u"The draft could not be read."_s, 0, {tr("alert.ok")}, 0},
    };
    for (const Case& c : cases) {
        Harness h;
        h.alerts->answer = c.answer;
        Actions::notify(c.message, h.services());
        EXPECT_TRUE(h.alerts->shown.isEmpty()) << "shown later, not inside the call: " << c.name;
        // Runs the event loop until the alert arrives or five seconds pass. The alert is left to a
        // later turn of the loop, so it could not appear while the test blocks.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !h.alerts->shown.isEmpty(); }, 5000)) << c.name;
        const AlertSpec& a = h.alerts->shown[0];
        EXPECT_EQ(a.id, u"action.alert_brand"_s) << c.name;
        EXPECT_EQ(a.informativeText, c.message) << c.name;
        EXPECT_EQ(a.buttons, c.buttons) << c.name;
        // There is no second wait, so the answer has to be acted on in the same round of events
        // that showed the alert.
        EXPECT_EQ(h.settingsWindowsOpened, c.settingsOpened) << c.name;
    }
}

// A type of its own, so the classifier registered for it below takes no other error of the test.
// The long class it gets is what drives the detail over its limit.
struct HugeClassError : std::runtime_error {
    HugeClassError() : std::runtime_error("huge") {}
};

TEST(ComposeActionSupport, DraftRewriteRecordsAreCutAndNeverCarryTheErrorText)
{
    installTranslations(); // the detail is a text with the class in it
    // Declared before the store, so it is destroyed only after the store whose file lies in it.
    test::TempDir temp;
    ActivityHistoryStore store(temp.file(u"activity-history.json"_s));
    // The class is built from the status code alone: http(500, ...) gives provider-http-500, and
    // the server's words have no way into it.
    ErrorClassifierRegistration providers = registerErrorClassifier(errorClassifierFor<AIError>(
        [](const AIError& e) { return u"provider-http-%1"_s.arg(e.statusCode()); }));
    ErrorClassifierRegistration huge =
        registerErrorClassifier(errorClassifierFor<HugeClassError>([](const HugeClassError&) { return QString(1200, u'k'); }));

    // The spaces around the subject are there to be trimmed, and the null error has to leave the
    // detail empty.
    Actions::recordDraftRewriteActivity(QuorvaneActivityStatus::succeeded, u" Re: Venue "_s, std::nullopt, nullptr, &store);
    // Target and account are 100 and 50 characters over their limit of 300, so a missing cut in
    // either shows in the comparison below.
    Actions::recordDraftRewriteActivity(QuorvaneActivityStatus::failed, QString(400, u't'), QString(350, u'a'),
                                        std::make_exception_ptr(AIError::http(500, u"secret server answer"_s)), &store);
    Actions::recordDraftRewriteActivity(QuorvaneActivityStatus::failed, std::nullopt, std::nullopt,
                                        std::make_exception_ptr(HugeClassError()), &store);

    ASSERT_EQ(store.records().size(), 3);
    // The newest record comes first: index 0 is the third call and index 2 the first.
    const QuorvaneActivityRecord& cut = store.records()[0];
    // The class alone has 1,200 characters, so the detail has to be cut to its limit of 1,000.
    EXPECT_EQ(cut.detail->size(), 1000);
    const QuorvaneActivityRecord& failed = store.records()[1];
    EXPECT_EQ(failed.kind, QuorvaneActivityKind::draftRewrite);
    EXPECT_EQ(failed.origin, QuorvaneActivityOrigin::user);
    EXPECT_EQ(failed.status, QuorvaneActivityStatus::failed);
    EXPECT_EQ(failed.title, tr("activity.draft_replace_failed"));
    EXPECT_EQ(failed.target, QString(300, u't'));
    EXPECT_EQ(failed.account, QString(300, u'a'));
    EXPECT_TRUE(failed.detail->contains(u"provider-http-500"_s));
    EXPECT_FALSE(failed.detail->contains(u"secret"_s));
    const QuorvaneActivityRecord& done = store.records()[2];
    EXPECT_EQ(done.status, QuorvaneActivityStatus::succeeded);
    EXPECT_EQ(done.title, tr("activity.draft_replaced"));
    EXPECT_EQ(done.target, u"Re: Venue"_s);
    EXPECT_EQ(done.account, std::nullopt);
    EXPECT_EQ(done.detail, std::nullopt);

    // After a factory reset nothing is recorded, and nothing fails.
    store.prepareForFactoryReset();
    Actions::recordDraftRewriteActivity(QuorvaneActivityStatus::succeeded, u"Re: Venue"_s, std::nullopt, nullptr, &store);
    // Three records were held before the reset, so an empty list shows that they are gone as well
    // as that the new one was refused.
    EXPECT_TRUE(store.records().isEmpty());
}

TEST(ComposeActionSupport, EveryErrorHasItsFailureCode)
{
    using Code = ComposeActionFailureCode;
    struct Case {
        const char* name;
        // Null stands for a failure reported without an error. Rethrowing a null exception_ptr is
        // undefined, so composeFailureCode has to answer that row without rethrowing.
        std::exception_ptr error;
        Code code;
    };
    // The auto parameter keeps the concrete type of each error, so the pointer holds that type and
    // a typed catch can find it.
    const auto e = [](auto error) { return std::make_exception_ptr(error); };
    // The codes are coarser than the errors. A missing selection and a missing draft share one
    // code, while one error type can spread over several: a missing key, being offline and an HTTP
    // failure are all AIError. What has no code of its own, cancellation and a rejected expansion
    // included, ends as actionFailed.
    const QList<Case> cases = {
        {"mail timeout", e(MailBridgeError::mailTimeout(8)), Code::mailUnavailable},
        {"mail not running", e(MailBridgeError::mailNotRunning()), Code::mailUnavailable},
        {"range unavailable", e(MailBridgeError::draftRangeUnavailable(ComposeSelectionFailureCause::focusLost)),
         Code::expansionRangeUnavailable},
        {"range unavailable, no cause", e(MailBridgeError::draftRangeUnavailable()), Code::expansionRangeUnavailable},
        {"no selection", e(MailBridgeError::noSelection()), Code::draftUnavailable},
        {"no open draft", e(MailBridgeError::noOpenDraft()), Code::draftUnavailable},
        {"draft changed", e(MailBridgeError::draftChanged()), Code::draftChanged},
        {"script error", e(MailBridgeError::scriptError(u"boom"_s)), Code::actionFailed},
        {"write unverified", e(MailBridgeError::draftWriteUnverified()), Code::actionFailed},
        {"missing key", e(AIError::missingKey()), Code::providerConfiguration},
        {"offline", e(AIError::offline()), Code::offline},
        {"http", e(AIError::http(429, u"slow down"_s)), Code::providerUnavailable},
        {"provider unavailable", e(AIError::providerUnavailable(u"off"_s)), Code::providerUnavailable},
        {"decode", e(AIError::decode()), Code::providerUnavailable},
        {"voice not learned", e(VoiceContextError::voiceNotLearned(u"Work"_s)), Code::voiceUnavailable},
        {"account unidentified", e(VoiceContextError::accountUnidentified()), Code::voiceUnavailable},
        {"rewrite rejected", e(DraftRewriteSafetyError::unsafeOutput()), Code::rewriteRejected},
        {"expansion rejected", e(KeywordExpansionRejected(KeywordExpansionValidator::Reason::signOff)),
         Code::actionFailed},
        {"cancelled", e(CancelledError()), Code::actionFailed},
        {"anything else", e(std::runtime_error("x")), Code::actionFailed},
        {"no error", nullptr, Code::actionFailed},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Actions::composeFailureCode(c.error), c.code) << c.name;
}

TEST(ComposeActionSupport, InsertionsAreCounted)
{
    test::TempDir temp;
    DefaultsStore defaults(temp.file(u"defaults.json"_s));
    Actions::countInsertion(defaults);
    // The file holds no count yet, so a missing value has to be taken as 0 and become 1.
    EXPECT_EQ(defaults.integer(Actions::insertCountKey), 1);
    // A value set from outside shows that the count is read from the store each time: 41 becomes
    // 42, where a counter kept in memory would have written 2.
    defaults.setInteger(Actions::insertCountKey, 41);
    Actions::countInsertion(defaults);
    EXPECT_EQ(defaults.integer(Actions::insertCountKey), 42);
}

} // namespace
