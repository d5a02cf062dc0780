#pragma once

// The text rules of keyword expansion in a compose window: where the quoted original begins,
// which leading span of the draft may be replaced, whether and how far a write may go, how
// the new text is spaced from what stays, how long the model's answer may be, which facts of
// the original it may mention, and the two prompts. Every length or offset handed towards
// the editor counts UTF-16 units (QString's units).

#include "composebridge/ComposeActions.h"
#include "composebridge/ComposeSessionMetadata.h"
#include "mail/KeywordExpansionValidator.h"

#include <QString>
#include <QStringList>

#include <exception>
#include <optional>

namespace quorvane {

namespace VeskCompose {

struct QuoteSplit {
    QString above;
    // The first quote boundary line and everything after it; empty without one.
    QString quoted;
    bool operator==(const QuoteSplit&) const = default;
};

// `replaceable` followed by `preserved` is exactly the body it was cut from.
struct ReplaceableSpan {
    QString replaceable;
    // The quoted original and/or a trailing signature, which must survive byte for byte.
    QString preserved;
    bool operator==(const ReplaceableSpan&) const = default;
};

class WriteDecision {
public:
    // Overwrite the first `utf16Length` (> 0) UTF-16 units of the draft body.
    static WriteDecision replaceLeading(int utf16Length) { return WriteDecision(utf16Length, {}); }
    // Write nothing: expansionEmpty or draftEmpty.
    static WriteDecision refuse(ComposeActionFailureCode code) { return WriteDecision(0, code); }

    bool isRefusal() const { return m_refusal.has_value(); }
    int utf16Length() const { return m_length; }
    std::optional<ComposeActionFailureCode> refusal() const { return m_refusal; }

    bool operator==(const WriteDecision&) const = default;

private:
    WriteDecision(int length, std::optional<ComposeActionFailureCode> refusal) : m_length(length), m_refusal(refusal) {}

    int m_length;
    std::optional<ComposeActionFailureCode> m_refusal;
};

// Cut at the first line (between line feeds; a CR stays on its line) that starts the quoted
// original: a ">" line, an attribution ("On … wrote:", a localized one ending with a colon
// and carrying a date or address), a forward or "Original Message" header, a From:/Sent:
// header, or a rule of at least 20 underscores.
QuoteSplit splitAtQuote(const QString& text);
ReplaceableSpan replaceableSpan(const QString& body, const QString& signature);
// CR and LF at the end of the text.
int trailingNewlineUTF16Count(const QString& text);
WriteDecision writeDecision(const ReplaceableSpan& span, const QString& expansion);
// The trimmed expansion, followed by enough line feeds that one empty line separates it
// from a non-blank preserved part, counting the k breaks kept at the end of the span.
QString rangedReplacementText(const QString& expansion, const QString& preserved, int keptTrailingNewlines);
// Whether any line of the region is, apart from dashes, commas and dots, a sign-off closer.
bool regionLooksLikeItContainsASignOff(const QString& region);
int responseTokenBudget(const QString& keywords);
QString systemPrompt(const QString& styleContext);
QString userPrompt(const QString& keywords, const std::optional<ComposeSessionMetadata>& metadata,
                   const QString& quotedOriginal);
// The facts an expansion may mention, each once, sorted by code point.
QStringList originalMessageAnchors(const std::optional<ComposeSessionMetadata>& metadata,
                                   const QString& quotedOriginal);
QString localizedRejectionNote(KeywordExpansionValidator::Reason reason);

} // namespace VeskCompose

// An expansion the validator refused. Thrown by value; errorDescription() is the
// localized rejection note.
class KeywordExpansionRejected : public std::exception {
public:
    explicit KeywordExpansionRejected(KeywordExpansionValidator::Reason reason) : m_reason(reason) {}

    KeywordExpansionValidator::Reason reason() const { return m_reason; }
    QString errorDescription() const { return VeskCompose::localizedRejectionNote(m_reason); }
    const char* what() const noexcept override;

    bool operator==(const KeywordExpansionRejected& other) const { return m_reason == other.m_reason; }

private:
    KeywordExpansionValidator::Reason m_reason;
};

} // namespace quorvane
