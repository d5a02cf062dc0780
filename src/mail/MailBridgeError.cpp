/*
 * Builds each kind of mail error, with its detail where it has one, and describes it in two ways:
 * localized text for people and a fixed name for logs or debugging. The kind selects both, and the
 * detail goes only into the localized text.
 */
#include "mail/MailBridgeError.h"

#include "foundation/Localization.h"

namespace quorvane {

MailBridgeError MailBridgeError::scriptError(const QString& message)
{
    MailBridgeError e(Kind::scriptError);
    e.m_message = message;
    return e;
}

MailBridgeError MailBridgeError::mailTimeout(qint64 seconds)
{
    MailBridgeError e(Kind::mailTimeout);
    e.m_seconds = seconds;
    return e;
}

// The cause may be empty; it is stored as it is and handed on to localizedRangeRefusalDetail,
// which picks the text.
MailBridgeError MailBridgeError::draftRangeUnavailable(std::optional<ComposeSelectionFailureCause> cause)
{
    MailBridgeError e(Kind::draftRangeUnavailable);
    e.m_cause = cause;
    return e;
}

// These five carry no detail, so two errors of the same kind compare equal.
MailBridgeError MailBridgeError::noSelection() { return MailBridgeError(Kind::noSelection); }
MailBridgeError MailBridgeError::noOpenDraft() { return MailBridgeError(Kind::noOpenDraft); }
MailBridgeError MailBridgeError::mailNotRunning() { return MailBridgeError(Kind::mailNotRunning); }
MailBridgeError MailBridgeError::draftChanged() { return MailBridgeError(Kind::draftChanged); }
MailBridgeError MailBridgeError::draftWriteUnverified() { return MailBridgeError(Kind::draftWriteUnverified); }

QString MailBridgeError::errorDescription() const
{
    // There is no default label, so a compiler can warn when a new kind has no text. The empty
    // string after the switch covers a value outside the enum.
    switch (m_kind) {
    case Kind::scriptError:
        return trFormat("error.applescript", m_message);
    case Kind::mailTimeout:
        return trFormat("error.mail_timeout", m_seconds);
    case Kind::draftRangeUnavailable:
        return VeskCompose::localizedRangeRefusalDetail(m_cause);
    case Kind::noSelection:
        return tr("error.no_mail_selection");
    case Kind::noOpenDraft:
        return tr("error.no_open_draft");
    case Kind::mailNotRunning:
        return tr("error.mail_not_running");
    case Kind::draftChanged:
        return tr("error.draft_changed");
    case Kind::draftWriteUnverified:
        return tr("ext.compose.error_action_failed");
    }
    return {};
}

// Returns string literals, so it allocates nothing, keeps its noexcept promise, and leaves a
// pointer that stays valid after the error is gone.
const char* MailBridgeError::what() const noexcept
{
    switch (m_kind) {
    case Kind::scriptError:
        return "MailBridgeError.scriptError";
    case Kind::mailTimeout:
        return "MailBridgeError.mailTimeout";
    case Kind::draftRangeUnavailable:
        return "MailBridgeError.draftRangeUnavailable";
    case Kind::noSelection:
        return "MailBridgeError.noSelection";
    case Kind::noOpenDraft:
        return "MailBridgeError.noOpenDraft";
    case Kind::mailNotRunning:
        return "MailBridgeError.mailNotRunning";
    case Kind::draftChanged:
        return "MailBridgeError.draftChanged";
    case Kind::draftWriteUnverified:
        return "MailBridgeError.draftWriteUnverified";
    }
    return "MailBridgeError";
}

bool MailBridgeError::operator==(const MailBridgeError& other) const
{
    // Details count as well as the kind: timeouts of 10 and 20 seconds are different errors.
    return m_kind == other.m_kind && m_message == other.m_message && m_seconds == other.m_seconds
           && m_cause == other.m_cause;
}

} // namespace quorvane
