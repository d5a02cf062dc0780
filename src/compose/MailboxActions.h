#pragma once

// Two commands on the message selected in the mail program, each after the user confirmed
// it: mark it as junk, or make a rule that sends all later mail from its sender to junk.
// Neither keeps state or writes an activity record; each reports its outcome in a notice.

#include "drafting/ComposeActionSupport.h"
#include "mail/MailBridge.h"
#include "mail/MailMessageRef.h"

#include <QCoro/QCoroTask>

#include <functional>

namespace quorvane::Actions {

struct MailboxActionServices {
    ComposeActionServices support;
    std::function<QCoro::Task<MailMessageRef>()> selectedMessage;
    // Refuses a selection that is no longer exactly `expected`.
    std::function<QCoro::Task<void>(MailMessageRef expected)> markJunk;
    // Runs the rule program; a normal return means the rule was stored.
    std::function<QCoro::Task<QString>(MailScript script)> runRuleScript;

    static MailboxActionServices system();
};

QCoro::Task<> markSelectionAsSpam(MailboxActionServices services = MailboxActionServices::system());
QCoro::Task<> createSpamRuleFromSelection(MailboxActionServices services = MailboxActionServices::system());

// What keys a spam rule: the bare address, else the sender as shown; nothing when that is
// not an address the rule program accepts (MailBridge::isRuleableAddress) or holds control
// characters, since such a rule would match far more mail than meant (or smuggle line
// breaks into the rule).
std::optional<QString> spamRuleSenderKey(const MailMessageRef& message);

} // namespace quorvane::Actions
