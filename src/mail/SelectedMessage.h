#pragma once

#include "mail/MailBridge.h"
#include "mail/MailMessageRef.h"

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>
#include <QtConcurrent/QtConcurrentRun>

#include <optional>
#include <utility>

namespace quorvane::MailBridge {

// Budgets in seconds.
inline constexpr double kIdentityBudget = 2;
inline constexpr double kMetadataBudget = 5;
inline constexpr double kHydrationBudget = 8;

// Written by programs in front of a marker inside a field, followed by "E" (the escape
// marker itself), "F" (the field marker) or "R" (the record marker).
inline const QString escapeMarker = QStringLiteral("<<<|QUORVANE_ESCAPE|>>>");
// Undoes that escape; a marker followed by another letter, or at the end, stays as it is.
QString unescapeField(const QString& field);

struct SenderParts {
    QString address;
    QString name;
    bool operator==(const SenderParts&) const = default;
};
// "Name <address>" into its parts; anything else is a bare address.
SenderParts splitSender(const QString& sender);

// What is selected now, as a key comparable with a captured message's cache identity
// ("rfc:" + Message-ID when the program gives no complete library locator); none when
// nothing is selected.
MailScript selectedMessageIdentityScript();
std::optional<QString> parseSelectedMessageIdentity(const QString& answer);
std::optional<QString> selectedMessageIdentity();

// The first selected message, without its body. Throws noSelection, or scriptError with
// the "record invalid" text for an answer that is not exactly one escaped record.
MailScript selectedMessageMetadataScript();
MailMessageRef parseSelectedMessageMetadata(const QString& answer);
MailMessageRef selectedMessageMetadata();
QCoro::Task<MailMessageRef> selectedMessageMetadataAsync();

// The message with its body: from the message itself when loaded, from the body cache,
// or from the program, which finds the message only where it was captured and fails
// closed (scriptError with the "lost context" text) otherwise. Throws noSelection for a
// message without a Message-ID.
MailScript hydrationScript(const MailMessageRef& message);
MailMessageRef parseHydrationAnswer(const MailMessageRef& message, const QString& answer);
MailMessageRef hydratedMessage(const MailMessageRef& message);
QCoro::Task<MailMessageRef> hydratedMessageAsync(MailMessageRef message);

// Stores a body under the message's cache identity; nothing without one.
void cacheBody(const QString& body, const MailMessageRef& message);

namespace detail {
// Runs a blocking operation on a pool thread and awaits it; its MailBridgeError reaches
// the awaiting caller unchanged.
template <typename T, typename Fn>
QCoro::Task<T> offThread(Fn fn)
{
    auto future = QtConcurrent::run([fn = std::move(fn)]() -> std::pair<std::optional<T>, std::optional<MailBridgeError>> {
        try {
            return {fn(), std::nullopt};
        } catch (const MailBridgeError& e) {
            return {std::nullopt, e};
        }
    });
    auto outcome = co_await future;
    if (outcome.second)
        throw *outcome.second;
    co_return std::move(*outcome.first);
}
// AppleScript string literal: backslashes doubled, then double quotes escaped.
QString quotedLiteral(const QString& text);
// The escape handler that metadata programs call on every field (with the text replacer).
QString escapeFieldHandler();
// The "quorvaneReplaceText" handler the escape handlers call.
QString replaceTextHandler();
} // namespace detail

// A decimal integer with optional sign, within 64 bits.
std::optional<qint64> parseLibraryID(const QString& text);

} // namespace quorvane::MailBridge
