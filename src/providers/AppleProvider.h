#pragma once

// Completions from the operating system's on-device model (OnDeviceModel): no key, no
// network, nothing leaves the machine. Each call checks that the system offers the model
// and that it is ready, opens a fresh session whose instructions are the system text,
// folds the conversation into one prompt and races the model against a time limit (90 s
// by default). On Linux the system offers no model, so every call fails at once with
// AIError::providerUnavailable saying so.

#include "providers/AIProvider.h"
#include "providers/OnDeviceModel.h"

#include <chrono>

namespace quorvane {

class AppleProvider final : public AIProvider {
public:
    static constexpr std::chrono::milliseconds defaultTimeout{90'000};

    // `timeout` exists for tests.
    explicit AppleProvider(AIProviderKind kind = AIProviderKind::apple,
                           std::chrono::milliseconds timeout = defaultTimeout);

    AIProviderKind kind() const override { return m_kind; }

    // With default constraints.
    QCoro::Task<QString> complete(QString system, AIConversation messages, CancellationToken token = {}) override;
    // The whole answer as the model produced it. Cancelling `token` ends the wait at once
    // with CancelledError; the time limit ends it with AIError::providerUnavailable.
    QCoro::Task<QString> complete(QString system, AIConversation messages, AICompletionConstraints constraints,
                                  CancellationToken token = {}) override;
    // The text the model adds to its answer, piece by piece, within one time limit for the
    // whole stream.
    AITextStream completeStream(QString system, AIConversation messages, CancellationToken token = {}) override;

    // The user and assistant texts in order, separated by blank lines, without labels.
    static QString prompt(const AIConversation& messages);
    // Greedy: greedy sampling at temperature 0; the token limit when given.
    static OnDeviceGenerationOptions options(const AICompletionConstraints& constraints);

private:
    AIProviderKind m_kind;
    std::chrono::milliseconds m_timeout;
};

} // namespace quorvane
