#pragma once

// Writing an accepted rewrite back into the mail program's open draft without harming what
// the user did not ask to change: the signature keeps its fonts, colours and links, and the
// quoted message below stays as it was. The mail bridge writes only into the draft that was
// read, and only while it still holds the text that was read.

#include "mail/ComposeReplies.h"
#include "mail/ComposeTextModel.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <optional>

namespace quorvane::Actions {

// Where the writes go: the mail bridge, unless a test records them instead. Each write
// fails with the bridge's error (window gone, draft changed, write not confirmed).
struct DraftWriteTarget {
    std::function<QCoro::Task<void>(QString body, std::optional<QString> rich, MailDraftRef draft)> replaceBody;
    std::function<QCoro::Task<void>(qsizetype replaceableLength, QString replacement, std::optional<QString> rich,
                                    MailDraftRef draft)>
        replaceLeadingSpan;

    static DraftWriteTarget mailBridge();
};

struct DraftBody {
    QString plain;
    // HTML; none writes plain text.
    std::optional<QString> rich;
    bool operator==(const DraftBody&) const = default;
};

// The body that replaces the draft's: the text alone when the draft has no signature;
// otherwise the text, a line feed and the signature, rebuilt in rich form around the draft's
// own formatted signature when the draft has a rich body that holds it. Pure; any thread.
DraftBody rewrittenDraftBody(const MailDraftRef& draft, const QString& trimmedText);

// Replaces the whole body with `text` (trimmed) and the draft's signature. A text that is
// empty after trimming fails with AIError::decode before anything is written.
QCoro::Task<void> writeDraft(MailDraftRef draft, QString text, DraftWriteTarget target = DraftWriteTarget::mailBridge());

// Replaces only the leading part of the body (the span's replaceable text without its
// trailing line breaks) with the expansion, spaced from what stays below. An empty
// expansion fails with KeywordExpansionRejected (empty); a span with nothing but line breaks
// to replace fails with MailBridgeError::draftRangeUnavailable (spanOutOfBounds). Nothing is
// written then.
QCoro::Task<void> writeExpandedDraft(MailDraftRef draft, QString expansion, VeskCompose::ReplaceableSpan span,
                                     DraftWriteTarget target = DraftWriteTarget::mailBridge());

} // namespace quorvane::Actions
