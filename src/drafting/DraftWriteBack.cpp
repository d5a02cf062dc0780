/*
 * Writes text back into an open draft along two paths. A rewrite replaces the whole body, so the
 * signature is split off the draft as it was read and joined to the new text, in rich form where
 * that can be rebuilt. An expansion replaces only a leading span and leaves the rest of the body
 * alone. Both paths finish their checks before they call the write target, which by default
 * forwards to the mail bridge.
 */
#include "drafting/DraftWriteBack.h"

#include "mail/ComposeRichBody.h"
#include "mail/ComposeServices.h"
#include "platform/text/TextAnalysis.h"
#include "providers/AIError.h"
#include "foundation/PoolTask.h"

#include <QTextDocument>

namespace quorvane::Actions {

DraftWriteTarget DraftWriteTarget::mailBridge()
{
    return {
        [](QString body, std::optional<QString> rich, MailDraftRef draft) {
            return MailBridge::replaceOpenDraftBodyAsync(std::move(body), std::move(rich), std::move(draft));
        },
        [](qsizetype length, QString replacement, std::optional<QString> rich, MailDraftRef draft) {
            return MailBridge::replaceOpenDraftLeadingSpanAsync(length, std::move(replacement), std::move(rich),
                                                                std::move(draft));
        },
    };
}

DraftBody rewrittenDraftBody(const MailDraftRef& draft, const QString& trimmedText)
{
    const QString signature = SignatureDetector::split(draft.content).signature;
    if (signature.isEmpty())
        return {trimmedText, std::nullopt};
    const QString plain = trimmedText + u'\n' + signature;
    if (!draft.richContent)
        return {plain, std::nullopt};
    const qsizetype at = draft.content.indexOf(signature);
    if (at < 0)
        return {plain, std::nullopt};
    QTextDocument source;
    source.setHtml(*draft.richContent);
    // The position and length come from the plain content, counted in UTF-16 units, and tell the
    // rebuild which part of the text is the signature. If it gives nothing, the plain body is
    // written instead, signature text included.
    const auto rebuilt = ComposeRichBody::aroundSignature(source, trimmedText, at, signature.size());
    if (!rebuilt)
        return {plain, std::nullopt};
    return {plain, rebuilt->html};
}

QCoro::Task<void> writeDraft(MailDraftRef draft, QString text, DraftWriteTarget target)
{
    const QString trimmed = TextAnalysis::trimmed(text);
    if (trimmed.isEmpty())
        throw AIError::decode();
    DraftBody body;
    if (draft.richContent) {
        // A rich body may carry a long quoted thread: it is read on the pool, not here.
        auto rebuilding = runInPool([draft, trimmed] { return rewrittenDraftBody(draft, trimmed); });
        body = co_await std::move(rebuilding);
    } else {
        body = rewrittenDraftBody(draft, trimmed);
    }
    auto write = target.replaceBody(std::move(body.plain), std::move(body.rich), std::move(draft));
    co_await std::move(write);
}

QCoro::Task<void> writeExpandedDraft(MailDraftRef draft, QString expansion, VeskCompose::ReplaceableSpan span,
                                     DraftWriteTarget target)
{
    const VeskCompose::WriteDecision decision = VeskCompose::writeDecision(span, expansion);
    // An empty expansion has its own error; every other refusal is reported as a span out of
    // bounds.
    if (decision.isRefusal()) {
        if (decision.refusal() == ComposeActionFailureCode::expansionEmpty)
            throw KeywordExpansionRejected(KeywordExpansionValidator::Reason::empty);
        throw MailBridgeError::draftRangeUnavailable(ComposeSelectionFailureCause::spanOutOfBounds);
    }
    // With a replaceable text of "Hello" and two line feeds, the write covers 5 units. The 2 feeds
    // stay in the draft, so the spacing of the replacement has to count them.
    const int kept = VeskCompose::trailingNewlineUTF16Count(span.replaceable);
    QString replacement = VeskCompose::rangedReplacementText(expansion, span.preserved, kept);
    auto write = target.replaceLeadingSpan(decision.utf16Length(), std::move(replacement), std::nullopt,
                                           std::move(draft));
    co_await std::move(write);
}

} // namespace quorvane::Actions
