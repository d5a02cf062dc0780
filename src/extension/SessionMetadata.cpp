/*
 * Copies a live compose session into the record that is published to the application, normalising
 * it on the way: identifiers are upper-cased, empty addresses removed and unfamiliar kinds
 * replaced. The result is a snapshot, so later edits in the compose window need another call.
 */
#include "extension/SessionMetadata.h"

#include "mailhost/plugin/ComposePlugin.h"

namespace quorvane {

namespace {

QStringList withAddress(const QStringList& entries)
{
    // Order is kept: "a", "", "b" becomes "a", "b".
    QStringList out;
    for (const QString& entry : entries)
        if (!entry.isEmpty())
            out << entry;
    return out;
}

std::optional<QString> present(const QString& address)
{
    return address.isEmpty() ? std::nullopt : std::optional<QString>(address);
}

QString knownKind(const QString& kind)
{
    // The match is exact and case-sensitive, so "Reply" also becomes "unknown".
    static const QStringList known{QStringLiteral("new"), QStringLiteral("reply"), QStringLiteral("replyAll"),
                                   QStringLiteral("forward")};
    return known.contains(kind) ? kind : QStringLiteral("unknown");
}

} // namespace

ComposeSessionMetadata composeSessionMetadata(const mailhost::ComposeSession& session, const QDateTime& capturedAt)
{
    ComposeSessionMetadata m;
    m.version = ComposeSessionMetadata::currentVersion;
    // The upper-cased form also ends up in the store key under which the metadata is published.
    m.sessionID = session.sessionID().toUpper();
    m.contextID = session.contextID().toUpper();
    m.action = knownKind(session.kind());
    m.subject = session.subject();
    m.fromAddress = present(session.fromAddress());
    m.toAddresses = withAddress(session.toAddresses());
    m.ccAddresses = withAddress(session.ccAddresses());
    m.bccAddresses = withAddress(session.bccAddresses());
    // For a message with no original, both original fields stay unset.
    if (const auto original = session.originalMessage()) {
        m.originalSubject = original->subject;
        m.originalFromAddress = present(original->fromAddress);
    }
    m.capturedAt = capturedAt;
    return m;
}

} // namespace quorvane
