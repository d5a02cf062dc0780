#pragma once

// Writing into the mail program: reply windows (opened ahead of time or now) with the
// drafted text at their top, new messages, and the open draft a rewrite reads and writes.

#include "composebridge/ComposeSessionMetadata.h"
#include "mail/MailBridge.h"
#include "mail/MailMessageRef.h"

#include <QCoro/QCoroTask>
#include <QUuid>

#include <optional>

namespace quorvane {

// An open compose window found for writing. It names the window only through its token,
// which serves one write.
struct MailDraftRef {
    QString subject;
    QStringList recipients;
    QString content;
    std::optional<QString> richContent; // HTML
    std::optional<QString> fromAccount;
    std::optional<QString> fromAccountID;
    std::optional<qint64> internalID;
    std::optional<QUuid> composeEditorToken;
    bool operator==(const MailDraftRef&) const = default;
};

enum class PrewarmCloseOutcome { closed, leftOpen };

namespace MailBridge {

inline constexpr double kPrewarmCheckBudget = 3;
inline constexpr double kSelectionReplyBudget = 3;
inline constexpr double kMessageIdReplyBudget = 8;
inline constexpr double kReplyCountBudget = 3;
inline constexpr double kClosePrewarmedBudget = 5;
inline constexpr double kNewDraftBudget = 8;

inline const QString prewarmSkippedText =
    QStringLiteral("prewarm skipped: a reply window with this subject is already open");

// The subject unchanged when it begins with "re:" in any case, else "Re: " + subject.
QString expectedReplySubject(const QString& subject);

// The programs and the requests the mail host carries out for them.
MailScript prewarmCheckScript(const QString& expectedSubject);
MailScript selectionReplyScript(const QString& messageId, bool replyAll, bool activate);
MailScript messageIdReplyScript(const QString& messageId, bool replyAll, bool activate);
MailScript replyWindowCountScript(const QString& expectedSubject);
MailScript closePrewarmedReplyScript(const QString& expectedSubject);
MailScript newDraftScript(const QStringList& to, const QString& subject, const QString& body);

// Opens (or reuses the prewarmed) reply window and writes `body` above the quote.
void composeReply(const MailMessageRef& message, const QString& body, bool replyAll, bool windowPrewarmed);
QCoro::Task<void> composeReplyAsync(MailMessageRef message, QString body, bool replyAll, bool windowPrewarmed);
// Opens the reply window behind the user's work, without activating the mail program.
void prewarmReply(const MailMessageRef& message, bool replyAll);
PrewarmCloseOutcome closePrewarmedReply(const MailMessageRef& message);
void newDraft(const QStringList& to, const QString& subject, const QString& body);

// The open draft: the compose session's window with metadata, else the focused one.
MailDraftRef openDraft(const std::optional<ComposeSessionMetadata>& metadata);
QCoro::Task<MailDraftRef> openDraftAsync(std::optional<ComposeSessionMetadata> metadata);
void replaceOpenDraftBody(const QString& body, const std::optional<QString>& rich, const std::optional<MailDraftRef>& draft);
QCoro::Task<void> replaceOpenDraftBodyAsync(QString body, std::optional<QString> rich, std::optional<MailDraftRef> draft);
QCoro::Task<void> replaceOpenDraftLeadingSpanAsync(qsizetype replaceableLength, QString replacement,
                                                   std::optional<QString> rich, MailDraftRef draft);

} // namespace MailBridge

} // namespace quorvane
