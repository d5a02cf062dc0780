#pragma once

// Text rules every drafting road shares: the language line of a reply prompt, and the
// clean-up of a model's answer (a closing sign-off it added, Markdown emphasis and
// heading markers). Pure; any thread. The compose actions add to the same namespace.

#include <QString>
#include <QStringList>
#include <QStringView>

namespace quorvane::Actions {

// "LANGUAGE: Reply in German. ..." when the text's language is recognised with enough
// confidence (by its English name, else its code); otherwise the line that asks for the
// e-mail's own language.
QString languageInstruction(QStringView text);

// The text trimmed, without a trailing sign-off: among the last six lines, the lowest one
// that is a closing phrase (or a closing phrase, a comma and a name) is cut with every line
// below it. A one-line text, or one whose only sign-off is its first line, comes back
// whole (trimmed).
QString stripSignOff(const QString& text);

// Paired "**" and "__" emphasis markers and "#" heading markers removed; nothing else.
// The text is not trimmed.
QString stripInlineMarkdown(const QString& text);

// The closing phrases, lower case, in fifteen languages.
const QStringList& signOffPhrases();

} // namespace quorvane::Actions
