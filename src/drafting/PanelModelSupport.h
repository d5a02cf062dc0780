#pragma once

// Small helpers the panel model's source files share (not part of its interface).

#include "drafting/PanelAction.h"
#include "foundation/DetachedTask.h"
#include "mail/MailMessageRef.h"
#include "records/ActivityRecord.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace quorvane {

class ActivityHistoryStore;

namespace panelsupport {


inline bool isReplyAction(PanelAction action)
{
    return action == PanelAction::reply || action == PanelAction::replyStyled;
}

inline bool readsMessage(PanelAction action)
{
    switch (action) {
    case PanelAction::reply:
    case PanelAction::replyStyled:
    case PanelAction::summarize:
    case PanelAction::extractActions:
    case PanelAction::translate:
        return true;
    case PanelAction::improveDraft:
    case PanelAction::freeform:
        return false;
    }
    return false;
}

// "<sender> — <subject>"; none without a message.
inline std::optional<QString> composeTarget(const std::optional<MailMessageRef>& message)
{
    if (!message)
        return std::nullopt;
    return message->sender + QStringLiteral(" — ") + message->subject;
}

// One record of a finished step, opened and finished at once; none while a factory reset
// blocks writes.
void recordFinished(ActivityHistoryStore* store, QuorvaneActivityKind kind, const QString& title,
                    const std::optional<QString>& target, const std::optional<QString>& account,
                    const std::optional<QString>& detail, QuorvaneActivityStatus status);

} // namespace panelsupport

} // namespace quorvane
