// The junk and junk-rule commands against the real mail host (on a private bus) over its
// sample mailbox, with a recording alert presenter in the user's place.
#include "compose/MailboxActions.h"

#include "mail/MailHostTest.h"
#include "mail/MailBridgeError.h"
#include "mail/SelectedMessage.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

using namespace quorvane;
using namespace quorvane::test;
using namespace Qt::StringLiterals;
using nlohmann::json;

namespace {

// Answers each alert with `confirm` for confirmations (button 0 or cancel) and runs `during`
// while a confirmation is open.
class ScriptedUser final : public AlertPresenter {
public:
    // Keeps a record of the alert before answering it, so tests can check both which alerts came
    // and in what order.
    int runModal(const AlertSpec& alert) override
    {
        // Id and text are joined with a bar, for example "action.confirm_spam_title|...", so that
        // one string shows which alert it was and what it said.
        shown << alert.id + u'|' + alert.informativeText;
        // The warning style is what tells a confirmation from an outcome notice here. A notice
        // falls through to its last button and does not run the hook.
        if (alert.style == AlertSpec::Style::warning) {
            // The hook runs before the answer is returned, so a change it makes happens while the
            // command is still waiting for the user.
            if (during)
                during();
            // Button 0 agrees and the last button cancels: with two buttons the results are 0 and
            // 1.
            return confirm ? 0 : int(alert.buttons.size()) - 1;
        }
        return int(alert.buttons.size()) - 1;
    }
    bool confirm = true;
    // Empty unless a test sets it. It is tested before use because calling an empty std::function
    // throws.
    std::function<void()> during;
    QStringList shown;
};

const QString invoiceId = u"inv-4471@supplier.example"_s;
const QString invoiceSender = u"accounts@supplier.example"_s;

class MailboxActionsHost : public MailHostTest {
protected:
    // The order matters: the host has to be running before it can index, and the invoice can only
    // be looked up and selected once its mailbox is indexed.
    void SetUp() override
    {
        MailHostTest::SetUp();
        host->start();
        host->waitUntilIndexed();
        select({locate(invoiceId).first});
    }

    // Starts from the system's own services and replaces only the automation check and the alerts,
    // so the commands still reach the host for the rest.
    Actions::MailboxActionServices services()
    {
        Actions::MailboxActionServices s = Actions::MailboxActionServices::system();
        s.support.ensureMailAutomation = [](bool) { return true; };
        // The lambda holds the user that is current when services() is called. A test that swaps
        // the user has to do so before that call.
        s.support.alerts = [u = user] { return u; };
        // Without a message set by the test, the system's own way of reading the selection stays
        // in place. With one, a copy is taken now, so later changes to the member have no effect
        // on these services.
        if (message)
            s.selectedMessage = [m = *message]() -> QCoro::Task<MailMessageRef> { co_return m; };
        return s;
    }

    // Blocks until the command's coroutine has ended, then turns the event loop so that a notice
    // queued by it reaches the scripted user before the test checks the alerts.
    void run(QCoro::Task<> task)
    {
        QCoro::waitFor(std::move(task));
        // The outcome notice is shown later, on this (the main) thread.
        QCoreApplication::processEvents();
        // A second round gives work queued during the first one its turn.
        QCoreApplication::processEvents();
    }

    QString call(const QString& method, const QVariantList& arguments = {}) { return host->control(method, arguments); }
    void select(const QList<qlonglong>& ids) { call(u"SetSelection"_s, {QVariant::fromValue(ids)}); }
    // Finds a message by its message id and returns the host's numeric id with the mailbox name,
    // or -1 and an empty name when neither mailbox has it. Each call asks the host again, so tests
    // use it to see whether a message has moved.
    std::pair<qint64, QString> locate(const QString& messageId)
    {
        for (const json& account : json::parse(call(u"Accounts"_s).toStdString()))
            for (const char* box : {"INBOX", "Junk"})
                for (const json& m : json::parse(
                         call(u"Messages"_s, {QString::fromStdString(account["id"].get<std::string>()),
                                              QString::fromLatin1(box)})
                             .toStdString()))
                    if (m["messageId"] == messageId.toStdString())
                        return {m["id"].get<qint64>(), QString::fromLatin1(box)};
        return {-1, QString()};
    }
    // Reads the rules straight from the host's file and returns the first condition of each. A
    // file that is absent or cannot be opened gives an empty list, which is also the result when a
    // directory stands in its place.
    QStringList ruleExpressions()
    {
        QFile rules(host->dataDir() + u"/rules.json"_s);
        QStringList expressions;
        if (!rules.open(QIODevice::ReadOnly))
            return expressions;
        const json stored = json::parse(rules.readAll().toStdString());
        for (const json& rule : stored["rules"])
            expressions << QString::fromStdString(rule["conditions"][0]["expression"].get<std::string>());
        return expressions;
    }
    // Builds the same "id|text" form that the scripted user records, for comparison with outcome
    // notices.
    static QString notice(const QString& text) { return u"action.alert_brand|"_s + text; }

    std::shared_ptr<ScriptedUser> user = std::make_shared<ScriptedUser>();
    std::optional<MailMessageRef> message; // the selection as read, when a test sets it
};

// Two commands leave exactly two alerts, both confirmations, so a cancelled command adds no
// outcome notice.
TEST_F(MailboxActionsHost, CancellingEitherConfirmationChangesAndShowsNothingMore)
{
    user->confirm = false;
    run(Actions::markSelectionAsSpam(services()));
    run(Actions::createSpamRuleFromSelection(services()));
    ASSERT_EQ(user->shown.size(), 2);
    EXPECT_TRUE(user->shown[0].startsWith(u"action.confirm_spam_title|"_s));
    EXPECT_TRUE(user->shown[1].startsWith(u"action.confirm_rule_title|"_s));
    EXPECT_EQ(locate(invoiceId).second, u"INBOX"_s);
    EXPECT_TRUE(ruleExpressions().isEmpty());
}

TEST_F(MailboxActionsHost, ConfirmedJunkLandsInTheJunkMailbox)
{
    // The subject is read before the command runs, while the selection still points to the message
    // in the inbox.
    const QString subject = MailBridge::selectedMessageMetadata().subject;
    run(Actions::markSelectionAsSpam(services()));
    EXPECT_EQ(locate(invoiceId).second, u"Junk"_s);
    ASSERT_EQ(user->shown.size(), 2);
    EXPECT_EQ(user->shown[1], notice(trFormat("action.marked_spam", subject)));
}

TEST_F(MailboxActionsHost, ASelectionChangedWhileConfirmingIsRefused)
{
    // Looked up beforehand, so that the hook has only the selection to change while the
    // confirmation is open.
    const qint64 other = locate(u"cw-212@cloudweekly.example"_s).first;
    user->during = [&] { select({other}); };
    run(Actions::markSelectionAsSpam(services()));
    EXPECT_EQ(locate(invoiceId).second, u"INBOX"_s);
    ASSERT_EQ(user->shown.size(), 2);
    // The expected notice nests two texts: the reason for the refusal is wrapped as a script
    // error, and its description fills the placeholder of the failure text.
    EXPECT_EQ(user->shown[1], notice(trFormat("action.mark_spam_failed",
                                            MailBridgeError::scriptError(qtTrId("action.selection_changed")).errorDescription())))
        << user->shown[1].toStdString();
}

TEST_F(MailboxActionsHost, RuleOutcomes)
{
    struct Case {
        const char* name;
        QString senderAddress;
        QString sender;
        // Puts a directory where the rules file belongs, so that saving fails after the user has
        // agreed.
        bool breakRulesFile;
        bool confirmationShown;
        // The text the confirmation must name as the rule's key; empty where no confirmation is
        // expected.
        QString confirmedKey;
        QStringList rules;
        bool created;
    };
    const QList<Case> cases = {
        {"keyed on the address", invoiceSender, u"Supplier Accounts"_s, false, true, invoiceSender, {invoiceSender},
         true},
        {"no address, a name: refused without asking", u""_s, u"Supplier Accounts"_s, false, false, {}, {}, false},
        {"an address without a local part: refused without asking", u"@supplier.example"_s, u""_s, false, false, {},
         {}, false},
        {"no address, the name holds one: keyed on it", u""_s, u"accounts@supplier.example"_s, false, true,
         u"accounts@supplier.example"_s, {u"accounts@supplier.example"_s}, true},
        {"neither: refused without asking", u" "_s, u"  "_s, false, false, {}, {}, false},
        {"control characters: refused without asking", u"a@b.example\n"_s + u"x"_s, u""_s, false, false, {}, {},
         false},
        {"rules file cannot be written", invoiceSender, u""_s, true, true, invoiceSender, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        user = std::make_shared<ScriptedUser>();
        // The cases share one host, so each starts without stored rules. One call clears a file
        // and the other an empty directory, whichever the previous case left.
        QFile::remove(host->dataDir() + u"/rules.json"_s);
        QDir(host->dataDir()).rmdir(u"rules.json"_s);
        if (c.breakRulesFile)
            QDir(host->dataDir()).mkdir(u"rules.json"_s);
        // Only the two sender fields are replaced. The real subject stays and is needed for the
        // confirmation text below.
        MailMessageRef m = MailBridge::selectedMessageMetadata();
        m.senderAddress = c.senderAddress;
        m.sender = c.sender;
        // Has to be set before services() is called, which copies it.
        message = m;
        run(Actions::createSpamRuleFromSelection(services()));
        EXPECT_EQ(ruleExpressions(), c.rules) << user->shown.join(u'\n').toStdString();
        // A refusal without asking shows just the notice; otherwise the confirmation comes first
        // and the notice second. The assertion also guards the indexing below.
        ASSERT_EQ(user->shown.size(), c.confirmationShown ? 2 : 1);
        if (c.confirmationShown) {
            EXPECT_EQ(user->shown[0], u"action.confirm_rule_title|"_s +
                                          trFormat("action.confirm_rule_body", c.confirmedKey, m.subject));
        }
        const QString outcome = user->shown.last();
        if (c.created) {
            EXPECT_EQ(outcome, notice(trFormat("action.created_spam_rule", c.confirmedKey)));
        } else {
            // Formatting with an empty reason leaves the fixed beginning of the text, so the check
            // covers refusals and the failed write alike without tying itself to each reason.
            EXPECT_TRUE(outcome.startsWith(notice(trFormat("action.create_rule_failed", QString()))))
                << outcome.toStdString();
        }
        if (c.breakRulesFile)
            QDir(host->dataDir()).rmdir(u"rules.json"_s);
    }
}

} // namespace
