#pragma once

#include "mail/ComposeSelectionFailureCause.h"

#include <QString>

#include <exception>
#include <optional>

namespace quorvane {

// The error of all mail scripting. Thrown by value; errorDescription() is the text shown
// to the user, localized when asked for.
class MailBridgeError : public std::exception {
public:
    enum class Kind {
        scriptError,
        mailTimeout,
        draftRangeUnavailable,
        noSelection,
        noOpenDraft,
        mailNotRunning,
        draftChanged,
        draftWriteUnverified,
    };

    static MailBridgeError scriptError(const QString& message);
    static MailBridgeError mailTimeout(qint64 seconds);
    static MailBridgeError draftRangeUnavailable(std::optional<ComposeSelectionFailureCause> cause = std::nullopt);
    static MailBridgeError noSelection();
    static MailBridgeError noOpenDraft();
    static MailBridgeError mailNotRunning();
    static MailBridgeError draftChanged();
    static MailBridgeError draftWriteUnverified();

    Kind kind() const { return m_kind; }
    // scriptError: the message (often an already localized text of its own).
    const QString& message() const { return m_message; }
    // mailTimeout: the budget in whole seconds.
    qint64 seconds() const { return m_seconds; }
    // draftRangeUnavailable: why the write was refused, when known.
    std::optional<ComposeSelectionFailureCause> cause() const { return m_cause; }

    QString errorDescription() const;
    // The case's name ("MailBridgeError.mailTimeout"), never user data.
    const char* what() const noexcept override;

    bool operator==(const MailBridgeError& other) const;

private:
    explicit MailBridgeError(Kind kind) : m_kind(kind) {}

    Kind m_kind;
    QString m_message;
    qint64 m_seconds = 0;
    std::optional<ComposeSelectionFailureCause> m_cause;
};

} // namespace quorvane
