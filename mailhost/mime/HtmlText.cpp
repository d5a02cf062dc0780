/*
 * Reduces HTML to readable plain text in one pass, without building a tree. Tags are dropped,
 * block tags become line breaks, runs of white space shrink to one space, and entities are
 * decoded. Two pieces of state carry over between steps: the element whose content is being
 * skipped, and a space that is owed but not yet written.
 */
#include "mailhost/mime/MessageParser.h"

#include <QHash>

namespace quorvane::mailhost {

namespace {

bool isBlockTag(QStringView name)
{
    static const char* const blocks[] = {"p", "div", "br", "tr", "li", "h1", "h2", "h3", "h4",
                                         "h5", "h6", "blockquote", "pre", "table", "ul", "ol",
                                         "hr", "section", "article", "header", "footer"};
    for (const char* b : blocks)
        if (name.compare(QLatin1String(b), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// Takes the text between '&' and ';'. An empty result means the name is unknown, and the caller
// then keeps the ampersand as ordinary text. A bad number gives the replacement character instead,
// so it is consumed.
QString decodeEntity(QStringView entity)
{
    static const QHash<QString, QString> named = {
        {QStringLiteral("amp"), QStringLiteral("&")},   {QStringLiteral("lt"), QStringLiteral("<")},
        {QStringLiteral("gt"), QStringLiteral(">")},    {QStringLiteral("quot"), QStringLiteral("\"")},
        {QStringLiteral("apos"), QStringLiteral("'")},  {QStringLiteral("nbsp"), QString(QChar(0x00A0))},
        {QStringLiteral("copy"), QString(QChar(0x00A9))}, {QStringLiteral("mdash"), QString(QChar(0x2014))},
        {QStringLiteral("ndash"), QString(QChar(0x2013))}, {QStringLiteral("hellip"), QString(QChar(0x2026))},
    };
    if (entity.startsWith(u'#')) {
        bool ok = false;
        uint code = entity.size() > 1 && (entity[1] == u'x' || entity[1] == u'X')
                        ? entity.mid(2).toUInt(&ok, 16)
                        : entity.mid(1).toUInt(&ok, 10);
        // Zero, surrogates and values past the Unicode range are no characters; a number that does
        // not parse, as in "&#;", ends here too.
        if (!ok || code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return QString(QChar(QChar::ReplacementCharacter));
        char32_t c = code;
        return QString::fromUcs4(&c, 1);
    }
    auto it = named.constFind(entity.toString().toLower());
    return it == named.constEnd() ? QString() : *it;
}

} // namespace

QString htmlToPlainText(const QString& html)
{
    QString out;
    out.reserve(html.size());
    const qsizetype n = html.size();
    qsizetype i = 0;
    QString skipUntil; // closing tag name while inside <script> or <style>
    bool pendingSpace = false;
    // Breaks never pile up beyond one blank line, and none is written before the first text:
    // "a<br><br><br>b" gives a, one empty line, b. An owed space is dropped, as it would only
    // start the new line.
    auto newline = [&] {
        while (out.endsWith(u' '))
            out.chop(1);
        if (!out.endsWith(QStringLiteral("\n\n")) && !out.isEmpty())
            out += u'\n';
        pendingSpace = false;
    };
    while (i < n) {
        QChar c = html[i];
        if (c == u'<') {
            qsizetype end = html.indexOf(u'>', i + 1);
            if (end < 0)
                break; // an unterminated tag ends the text
            QStringView tag = QStringView(html).mid(i + 1, end - i - 1).trimmed();
            i = end + 1;
            if (tag.startsWith(u'!'))
                continue; // comments and doctype (a comment holding '>' is cut short; harmless)
            bool closing = tag.startsWith(u'/');
            QStringView body = closing ? tag.mid(1) : tag;
            // The name stops at the first character that is no letter or digit, so "br/" gives
            // "br" and "h1 class=x" gives "h1".
            qsizetype nameEnd = 0;
            while (nameEnd < body.size() && (body[nameEnd].isLetterOrNumber()))
                ++nameEnd;
            QStringView name = body.left(nameEnd);
            // While skipping, only the closing tag of the same name has an effect; other tags
            // cause no line breaks.
            if (!skipUntil.isEmpty()) {
                if (closing && name.compare(skipUntil, Qt::CaseInsensitive) == 0)
                    skipUntil.clear();
                continue;
            }
            if (!closing && (name.compare(u"script", Qt::CaseInsensitive) == 0
                             || name.compare(u"style", Qt::CaseInsensitive) == 0
                             || name.compare(u"head", Qt::CaseInsensitive) == 0)) {
                // A self-closed tag has no content, and waiting for its closing tag would swallow
                // the text after it.
                if (!tag.endsWith(u'/'))
                    skipUntil = name.toString();
                continue;
            }
            // Opening and closing tags both break the line, so "<p>a</p><p>b</p>" leaves an empty
            // line between a and b. Inline tags leave an owed space standing.
            if (isBlockTag(name))
                newline();
            continue;
        }
        if (!skipUntil.isEmpty()) {
            ++i;
            continue;
        }
        if (c == u'&') {
            qsizetype semi = html.indexOf(u';', i + 1);
            // At most nine characters may stand between '&' and ';'. In "fish & chips; peas" the
            // semicolon is near enough, but " chips" is no known name, so the ampersand falls
            // through and is copied as it is.
            if (semi > i + 1 && semi - i <= 10) {
                QString decoded = decodeEntity(QStringView(html).mid(i + 1, semi - i - 1));
                if (!decoded.isEmpty()) {
                    if (pendingSpace && !out.isEmpty() && !out.endsWith(u'\n'))
                        out += u' ';
                    pendingSpace = false;
                    out += decoded;
                    i = semi + 1;
                    continue;
                }
            }
        }
        if (c.isSpace()) {
            pendingSpace = true;
            ++i;
            continue;
        }
        // The space is written only when more text follows on the same line, so "a  \n b" becomes
        // "a b".
        if (pendingSpace && !out.isEmpty() && !out.endsWith(u'\n'))
            out += u' ';
        pendingSpace = false;
        out += c;
        ++i;
    }
    return out.trimmed();
}

} // namespace quorvane::mailhost
