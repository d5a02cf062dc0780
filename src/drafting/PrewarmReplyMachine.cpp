/*
 * Works as a table of transitions that returns the next state together with commands, in the order
 * to be carried out. A generation moves the state to pending with an open, the open's completion
 * makes it ready, and an insert or a release ends it.
 */
#include "drafting/PrewarmReplyMachine.h"

namespace quorvane::PrewarmReplyMachine {

using Case = PrewarmReplyState::Case;

PrewarmReplyTransition generationStarted(const PrewarmReplyState& state, bool eligible, const QString& messageID,
                                         bool replyAll)
{
    if (!eligible)
        return released(state);
    const bool sameTarget = state.messageID == messageID && state.replyAll == replyAll;
    switch (state.kind) {
    case Case::idle:
    case Case::consumed:
        return {PrewarmReplyState::pending(messageID, replyAll), {PrewarmReplyCommand::open(messageID, replyAll)}};
    case Case::pending:
        // An open for another target is abandoned, not followed by a second one; its
        // completion closes the window it opened.
        if (sameTarget)
            return {state, {}};
        return {PrewarmReplyState::idle(), {}};
    case Case::ready:
        if (sameTarget)
            return {state, {}};
        // The old window's close comes first in the list. With A ready and B requested, the result
        // is pending B with close A, then open B.
        return {PrewarmReplyState::pending(messageID, replyAll),
                {PrewarmReplyCommand::close(state.messageID), PrewarmReplyCommand::open(messageID, replyAll)}};
    }
    return {state, {}};
}

PrewarmReplyTransition openFinished(const PrewarmReplyState& state, const QString& messageID, bool replyAll,
                                    bool succeeded)
{
    if (!succeeded) {
        if (state.kind == Case::pending && state.messageID == messageID)
            return {PrewarmReplyState::idle(), {}};
        return {state, {}};
    }
    // Kind, message and scope must all match: pending (A, false) does not become ready when (A,
    // true) finishes.
    if (state == PrewarmReplyState::pending(messageID, replyAll))
        return {PrewarmReplyState::ready(messageID, replyAll), {}};
    return {state, {PrewarmReplyCommand::close(messageID)}};
}

PrewarmReplyTransition released(const PrewarmReplyState& state)
{
    if (state.kind == Case::ready)
        return {PrewarmReplyState::idle(), {PrewarmReplyCommand::close(state.messageID)}};
    // A pending open gets no close here; when it later succeeds, openFinished finds idle and
    // closes its window.
    return {PrewarmReplyState::idle(), {}};
}

PrewarmReplyTransition insertRequested(const PrewarmReplyState& state, const QString& messageID, bool replyAll)
{
    // A pending open is not waited for. Its late success meets consumed and is answered with a
    // close.
    if (state.kind != Case::ready)
        return {PrewarmReplyState::consumed(), {}};
    if (state.messageID == messageID && state.replyAll == replyAll)
        return {PrewarmReplyState::consumed(), {PrewarmReplyCommand::reuseFastPath(state.messageID)}};
    return {PrewarmReplyState::consumed(), {PrewarmReplyCommand::close(state.messageID)}};
}

} // namespace quorvane::PrewarmReplyMachine
