#pragma once

// Reads and writes the mail program's open compose windows directly: through its
// accessibility tree, the clipboard and synthetic keys, never through scripts. A
// snapshot remembers one window under a one-use token; every write re-proves that
// window, compares its body with what the caller saw, pastes, restores the user's
// clipboard and accepts the write only when the text read back proves it.
//
// Everything here is synchronous and sleeps between steps: call it off the main thread.

#include "mail/ComposeRules.h"
#include "mail/ComposeSelectionFailureCause.h"
#include "composebridge/ComposeSessionMetadata.h"

#include <QString>
#include <QUuid>

#include <chrono>
#include <exception>
#include <optional>

namespace quorvane::ComposeEditorBridge {

class BridgeError : public std::exception {
public:
    enum class Kind {
        rangeUnavailable,
        accessibilityUnavailable,
        mailNotFrontmost,
        contextUnavailable,
        copyFailed,
        draftChanged,
        pasteFailed,
    };
    explicit BridgeError(Kind kind) : m_kind(kind) {}
    static BridgeError rangeUnavailable(ComposeSelectionFailureCause cause)
    {
        BridgeError e(Kind::rangeUnavailable);
        e.m_cause = cause;
        return e;
    }
    Kind kind() const { return m_kind; }
    std::optional<ComposeSelectionFailureCause> cause() const { return m_cause; }
    // "draftChanged", "rangeUnavailable(focusLost)", ...
    QString caseName() const;
    const char* what() const noexcept override;
    bool operator==(const BridgeError& other) const { return m_kind == other.m_kind && m_cause == other.m_cause; }

private:
    Kind m_kind;
    std::optional<ComposeSelectionFailureCause> m_cause;
};

struct Snapshot {
    QUuid token;
    QString subject;
    std::optional<QString> fromAddress;
    QString body;
    // The body with its formatting (HTML), when it was read through the clipboard and the
    // clipboard held rich text.
    std::optional<QString> richBody;
};

inline const QString sessionIdentifierPrefix = QStringLiteral("Quorvane.compose.session.");
inline constexpr std::chrono::seconds recordLifetime{600};
inline const QString copySentinelPrefix = QStringLiteral("__QUORVANE_COMPOSE_COPY_");

// The window of the compose session the plug-in described.
Snapshot snapshot(const ComposeSessionMetadata& metadata);
// The focused compose window; draftChanged when its headers change while it is read.
Snapshot snapshotFrontmost();

// Replaces the whole body of the remembered window. A plain-text body keeps the draft's
// own formatted signature.
void replace(const QUuid& token, const QString& expectedBody, const QString& body,
             const std::optional<QString>& richBody);
// Replaces the first `replaceableLength` UTF-16 units of the body after proving that
// exactly they are selected; the rest stays untouched.
void replaceLeadingRange(const QUuid& token, const QString& expectedBody, qsizetype replaceableLength,
                         const QString& replacement, const std::optional<QString>& richReplacement);
// Pastes the prefix at the very top of the frontmost reply window with that subject.
void prependToFrontmostReply(const QString& expectedSubject, const QString& prefix);

// The body of the focused compose window whose subject matches, read without the
// clipboard; none when it cannot be read. For checking a paste made outside the bridge.
std::optional<QString> frontmostReplyBody(const QString& expectedSubject);

// Whether a token still names a window (after pruning).
bool hasRecord(const QUuid& token);
// Forgets every remembered window (tests).
void forgetAllRecords();

} // namespace quorvane::ComposeEditorBridge
