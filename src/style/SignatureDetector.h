#pragma once

// The full signature split: configured signature, delimiter lines, mobile footers, the
// signature learned from sent mail and a closing-line-and-name heuristic, tried in that
// order. Cut positions are UTF-16 units. It extends the mail area's SignatureDetector, whose
// delimiter-only split answers until installFullDetector() runs at start-up.

#include "mail/ComposeServices.h"
#include "mail/MailMessageRef.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace quorvane::SignatureDetector {

// Splits `text` with the given configured signature (as typed in the settings) and learned
// signature. With a cut, the body is trimmed and the signature runs unchanged to the end;
// without one, the body is the text unchanged and the signature empty.
Split splitWith(const QString& text, const QString& configuredSignature, const std::optional<QString>& learnedSignature);
// The same with the configured signature read from the settings on every call and the
// learned one asked from the installed source only when nothing before it matched.
Split fullSplit(const QString& text);
// Makes fullSplit the mail seam's split, for every caller from then on.
void installFullDetector();
// Where the learned signature comes from (the style indexer's copy); nullptr for none.
void installLearnedSignatureSource(std::function<std::optional<QString>()> source);

// A line that is one of the sign-off closers, ignoring case, surrounding spaces and tabs,
// and commas, full stops and dashes at either end.
bool isClosingLine(const QString& line);
bool looksLikeSignatureBlock(const QStringList& lines);
// The tail of the user's mail that recurs often enough to be the signature; none with fewer
// than five messages.
std::optional<QString> learnSignature(const QList<MailMessageRef>& messages);
std::optional<QString> learnSignature(const QStringList& contents);

// Helpers of the heuristic.
std::optional<qsizetype> heuristicSignatureStart(const QString& text);
std::optional<qsizetype> firstQuoteOrForwardLine(const QStringList& lines, qsizetype lastIndex);
bool isQuoteOrForwardAnchor(const QString& trimmedLine);
bool hasContactDetail(const QString& line);
bool looksLikePersonalName(const QString& line);

} // namespace quorvane::SignatureDetector
