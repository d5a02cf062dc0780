#pragma once

// The values that cross the provider interface: one chat message with its role, and the
// optional decoding constraints of a completion.

#include <QList>
#include <QString>

#include <optional>

namespace quorvane {

struct AIMessage {
    enum class Role { system, user, assistant };

    Role role = Role::user;
    QString text;

    // "system", "user", "assistant".
    static QString rawValue(Role role);
    // Exactly one of the three raw values (case-sensitive), else nothing.
    static std::optional<Role> roleFromRawValue(const QString& raw);
};

// A conversation in order; the system instruction travels separately.
using AIConversation = QList<AIMessage>;

struct AICompletionConstraints {
    // Deterministic decoding.
    bool greedy = false;
    // Upper bound on the number of generated tokens.
    std::optional<int> maximumResponseTokens;
};

} // namespace quorvane
