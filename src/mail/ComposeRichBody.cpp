/*
 * Builds a new document from two pieces, the given text in the look of the source's first
 * character and a fragment cut from the source by position. Offsets are measured on documentText,
 * so its length must agree with the cursor positions.
 */
#include "mail/ComposeRichBody.h"

#include <QTextCursor>
#include <QTextDocumentFragment>

#include <algorithm>

namespace quorvane::ComposeRichBody {

QString documentText(const QTextDocument& document)
{
    // Each separator is swapped for one line feed, so no later position shifts.
    QString text = document.toRawText();
    for (QChar& c : text)
        if (c == QChar::ParagraphSeparator || c == QChar::LineSeparator)
            c = u'\n';
    return text;
}

std::optional<Rebuilt> aroundSignature(QTextDocument& source, const QString& text, qsizetype signatureStart,
                                       qsizetype signatureLength)
{
    const qsizetype sourceLength = documentText(source).size();
    if (signatureStart < 0 || signatureStart > sourceLength)
        return std::nullopt;
    // With 10 characters, a start of 7 and a length of 9, the length is cut to 3 and the end is
    // 10. A negative length selects nothing.
    const qsizetype end = signatureStart + std::clamp<qsizetype>(signatureLength, 0, sourceLength - signatureStart);

    // The body's own look for the new text, never a link or an attachment of its first character.
    QTextCharFormat format;
    if (sourceLength > 0) {
        QTextCursor first(&source);
        first.setPosition(0);
        // charFormat describes the character before the cursor, hence position 1 for the first
        // character.
        first.setPosition(1, QTextCursor::KeepAnchor);
        format = first.charFormat();
        format.setAnchor(false);
        format.clearProperty(QTextFormat::AnchorHref);
        format.clearProperty(QTextFormat::AnchorName);
        format.clearProperty(QTextFormat::ObjectType);
        format.clearProperty(QTextFormat::ImageName);
        format.clearProperty(QTextFormat::ImageWidth);
        format.clearProperty(QTextFormat::ImageHeight);
    }

    QTextCursor signature(&source);
    signature.setPosition(int(signatureStart));
    signature.setPosition(int(end), QTextCursor::KeepAnchor);

    QTextDocument result;
    QTextCursor out(&result);
    out.insertText(text + u'\n', format);
    out.insertFragment(QTextDocumentFragment(signature));
    return Rebuilt{documentText(result), result.toHtml()};
}

} // namespace quorvane::ComposeRichBody
