#pragma once

// The three compose-window actions as the router reaches them. Each works on the compose
// window the metadata names (improve and restyle pick one themselves without it) and
// reports how it ended; none throws.

#include "composebridge/ComposeActions.h"
#include "composebridge/ComposeSessionMetadata.h"

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

namespace quorvane {

class DraftActions {
public:
    virtual ~DraftActions() = default;
    // `showFailureAlert`: the request has no sidebar to show a failure, so the action does.
    virtual QCoro::Task<DraftActionExecutionResult> improve(std::optional<ComposeSessionMetadata> context,
                                                            bool showFailureAlert) = 0;
    virtual QCoro::Task<DraftActionExecutionResult> restyle(std::optional<ComposeSessionMetadata> context,
                                                            bool showFailureAlert) = 0;
    virtual QCoro::Task<DraftActionExecutionResult> expand(ComposeSessionMetadata context, bool showFailureAlert) = 0;
};

// The process's actions, installed at start-up by whoever implements them; nothing before.
// Any thread.
void installDraftActions(std::shared_ptr<DraftActions> actions);
std::shared_ptr<DraftActions> installedDraftActions();

} // namespace quorvane
