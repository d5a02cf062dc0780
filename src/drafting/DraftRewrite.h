#pragma once

// When a model rewrites text the user wrote, two decisions keep the user safe: which part of
// a draft the model may see and change (the user's own new text, without the quoted message
// and the signature), and whether the model's answer may replace that text at all. An answer
// is accepted whole (trimmed) or refused; it is never repaired. Pure; any thread.

#include "mail/ComposeTextModel.h"
#include "platform/text/TextAnalysis.h"

#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

namespace quorvane::Actions {

struct DraftRewriteScope {
    // The text a rewrite works on, trimmed.
    QString rewritableText;
    // Only when the draft quotes an earlier message: the part above quote and signature, and
    // everything from there to the end.
    std::optional<VeskCompose::ReplaceableSpan> replaceableSpan;

    bool operator==(const DraftRewriteScope&) const = default;
};

DraftRewriteScope rewriteScope(const QString& draftContent);

// Proofreading: the answer must stay very close to the original. Throws AIError::decode
// when either text is empty after trimming, DraftRewriteSafetyError for every refusal.
QString validatedDraftRewrite(const QString& original, const QString& revised);
// Restyling in the user's voice: more change is allowed, but still no invented facts,
// placeholders, subject line or signature block. Throws as above.
QString validatedStyledRewrite(const QString& original, const QString& revised);

// The checks the validators are made of.
namespace RewriteChecks {

// "<pattern number>:<fact>" for every link, e-mail address, number (amount, date, time,
// percentage) and currency code, sorted; the same fact may occur more than once. Nothing
// when a search ran out of its time limit: the text's facts are then unknown.
std::optional<QStringList> anchors(QStringView text, int timeLimit = IcuRegex::defaultTimeLimit);
// The lower-cased runs of letters, marks and digits.
QStringList words(QStringView text);
// The Levenshtein distance between the letters, marks and digits of the two texts
// (lower-cased, counted as user-perceived characters), divided by the longer length; 0 for
// two texts without any.
double normalizedEditRatio(const QString& a, const QString& b);
// The candidate's first non-empty line begins with a subject prefix ("subject:", "betreff:",
// ...) and the source's does not.
bool hasInventedSubjectLine(const QString& source, const QString& candidate);

} // namespace RewriteChecks

} // namespace quorvane::Actions
