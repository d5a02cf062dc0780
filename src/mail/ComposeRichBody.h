#pragma once

// A draft's rich (HTML) body rebuilt around its signature: new text in the body's own
// formatting, then the signature exactly as it was formatted (fonts, colours, links). The
// compose bridge and the writers of rewritten drafts share it. Reentrant: a document may be
// read on any thread that owns it.

#include <QString>
#include <QTextDocument>

#include <optional>

namespace quorvane::ComposeRichBody {

// A document's text with one line feed per paragraph or line break; its UTF-16 positions are
// the document's cursor positions.
QString documentText(const QTextDocument& document);

struct Rebuilt {
    // The rebuilt document's text.
    QString plain;
    QString html;
};

// `text` and a line feed in the format of the source's first character (without a link or
// an attachment), followed by the source's part from `signatureStart`, `signatureLength`
// long or up to the source's end. Nothing when the signature would start beyond the
// source's text.
std::optional<Rebuilt> aroundSignature(QTextDocument& source, const QString& text, qsizetype signatureStart,
                                       qsizetype signatureLength);

} // namespace quorvane::ComposeRichBody
