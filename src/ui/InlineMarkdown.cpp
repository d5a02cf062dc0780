/*
 * Turns inline Markdown into rich text for display and opens the links in it. Text is split into
 * lines; each line's indent and block marker are copied, and a recursive renderer handles escapes,
 * code, bold, italic and links in the rest. Finished results sit in a cache shared under a mutex.
 * One address check governs both ends: it decides whether a link is rendered and, again, whether a
 * clicked one is opened. The QML object forwards to the same functions.
 */
#include "ui/InlineMarkdown.h"

#include <QCache>
#include <QDesktopServices>
#include <QLocale>
#include <QRegularExpression>

#include <mutex>

namespace quorvane {

namespace {

QString escaped(QStringView text)
{
    return text.toString().toHtmlEscaped();
}

bool isBlank(QChar c)
{
    return c.isSpace();
}

// Holds a view, so the line must outlive it. Indices always refer to the whole line, which lets a
// nested render() still look at the character before its range.
class Renderer {
public:
    explicit Renderer(QStringView text) : m_text(text) {}

    // Renders [from, to) into rich text.
    QString render(qsizetype from, qsizetype to) const
    {
        QString out;
        qsizetype i = from;
        // The order of the branches matters: an escaped marker never opens anything, backticks
        // shield markers inside them, and double markers are tried before single ones. A branch
        // that fails falls through, at worst to the literal character, so each pass advances.
        while (i < to) {
            const QChar c = m_text[i];
            if (c == u'\\' && i + 1 < to && isEscapable(m_text[i + 1])) {
                out += escaped(m_text.mid(i + 1, 1));
                i += 2;
                continue;
            }
            if (c == u'`') {
                const qsizetype close = m_text.indexOf(u'`', i + 1);
                // indexOf searches past the range, hence the check against to. An empty pair of
                // backticks stays literal.
                if (close > i + 1 && close < to) {
                    out += QStringLiteral("<code>") + escaped(m_text.mid(i + 1, close - i - 1)) + QStringLiteral("</code>");
                    i = close + 1;
                    continue;
                }
            }
            if ((c == u'*' || c == u'_') && i + 1 < to && m_text[i + 1] == c) {
                const QString marker(2, c);
                const qsizetype close = findClosing(marker, i + 2, to);
                // When no double marker closes, the single form below gets its turn: "**a*"
                // becomes an italic "*a".
                if (close > i + 2 && opens(i, 2, to)) {
                    out += QStringLiteral("<b>") + render(i + 2, close) + QStringLiteral("</b>");
                    i = close + 2;
                    continue;
                }
            }
            if ((c == u'*' || c == u'_') && opens(i, 1, to)) {
                const qsizetype close = findClosing(QString(c), i + 1, to);
                if (close > i + 1) {
                    out += QStringLiteral("<i>") + render(i + 1, close) + QStringLiteral("</i>");
                    i = close + 1;
                    continue;
                }
            }
            if (c == u'[') {
                if (const qsizetype end = renderLink(i, to, out); end > i) {
                    i = end;
                    continue;
                }
            }
            // Goes by UTF-16 unit; the halves of a surrogate pair are appended one after the other
            // and join up again.
            out += escaped(m_text.mid(i, 1));
            ++i;
        }
        return out;
    }

private:
    static bool isEscapable(QChar c)
    {
        return QStringLiteral("\\`*_[]()#+-.!>").contains(c);
    }

    // A marker of `length` at `at` can open emphasis: followed by a non-blank, and an
    // underscore not inside a word (snake_case stays as written).
    bool opens(qsizetype at, qsizetype length, qsizetype to) const
    {
        const qsizetype after = at + length;
        if (after >= to || isBlank(m_text[after]))
            return false;
        // Only underscores are held back inside words; "a*b*c" still puts b in italics.
        if (m_text[at] == u'_' && at > 0 && m_text[at - 1].isLetterOrNumber())
            return false;
        return true;
    }

    // The closing marker: preceded by a non-blank; an underscore not followed by a word character.
    qsizetype findClosing(const QString& marker, qsizetype from, qsizetype to) const
    {
        qsizetype at = from;
        while (true) {
            at = m_text.indexOf(marker, at);
            if (at < 0 || at + marker.size() > to)
                return -1;
            // at - 1 is a valid index because both callers pass a from of at least 1.
            const bool afterBlank = isBlank(m_text[at - 1]);
            const qsizetype next = at + marker.size();
            const bool intoWord = marker[0] == u'_' && next < to && m_text[next].isLetterOrNumber();
            // A single marker must not be half of a double one.
            const bool partOfDouble = marker.size() == 1 && next < to && m_text[next] == marker[0];
            if (at > from && !afterBlank && !intoWord && !partOfDouble) {
                // In a longer run ("***") a double marker closes with the run's last two.
                qsizetype runEnd = next;
                // For "***a***" the search from 2 finds a marker at 4, the run ends at 7, and 5 is
                // returned. The bold content is then "*a*", which renders as italic.
                while (marker.size() == 2 && runEnd < to && m_text[runEnd] == marker[0])
                    ++runEnd;
                return runEnd - marker.size();
            }
            // Skips both halves of a double marker. In "*a **b** c*" the star at 7 would otherwise
            // close the italics; with the skip, the one at 10 does.
            at = next + (partOfDouble ? 1 : 0);
        }
    }

    // [label](address): appends the link (or its label alone) and returns the index after it;
    // `at` when it is no link.
    qsizetype renderLink(qsizetype at, qsizetype to, QString& out) const
    {
        const qsizetype labelEnd = m_text.indexOf(u']', at + 1);
        if (labelEnd < 0 || labelEnd + 1 >= to || m_text[labelEnd + 1] != u'(')
            return at;
        // The address ends at the parenthesis that closes the one it opened with.
        qsizetype addressEnd = -1;
        int depth = 1;
        for (qsizetype k = labelEnd + 2; k < to && addressEnd < 0; ++k) {
            if (m_text[k] == u'(')
                ++depth;
            else if (m_text[k] == u')' && --depth == 0)
                addressEnd = k;
        }
        if (addressEnd < 0)
            return at;
        const QString address = m_text.mid(labelEnd + 2, addressEnd - labelEnd - 2).trimmed().toString();
        // The label may hold emphasis but no link of its own: the range stops at the first closing
        // bracket, so a nested "[" finds no "(" within it.
        const QString label = render(at + 1, labelEnd);
        const QUrl url(address, QUrl::StrictMode);
        // Both values go into one arg() call, which substitutes them in a single pass; a "%20" in
        // the address is not taken for a placeholder. An address that fails the check is dropped
        // and its label kept.
        if (InlineMarkdown::isOpenable(url))
            out += QStringLiteral("<a href=\"%1\">%2</a>").arg(url.toString(QUrl::FullyEncoded).toHtmlEscaped(), label);
        else
            out += label;
        return addressEnd + 1;
    }

    QStringView m_text;
};

// The characters that begin a block element in Markdown; they stay as written.
const QRegularExpression& blockMarker()
{
    // A bullet or number counts only before a blank or the line's end, so "- a" matches and "-a"
    // does not; "#" and ">" need nothing after them.
    static const QRegularExpression re(QStringLiteral("^(?:#+|>|[-+*](?=\\s|$)|\\d+[.)](?=\\s|$))"));
    return re;
}

QString renderLine(QStringView line)
{
    QString out;
    qsizetype start = 0;
    // Leading spaces are kept (rich text would fold them), four of them included.
    while (start < line.size() && line[start] == u' ') {
        out += QStringLiteral("&nbsp;");
        ++start;
    }
    const QRegularExpressionMatch marker = blockMarker().match(line.mid(start).toString());
    if (marker.hasMatch()) {
        out += escaped(line.mid(start, marker.capturedLength()));
        start += marker.capturedLength();
    }
    // For "  - *x*" start is 3 here: two spaces and the dash are already written.
    out += Renderer(line).render(start, line.size());
    return out;
}

QString render(const QString& text)
{
    QStringList lines;
    // Chopping the "\r" handles CRLF text. Empty lines stay as empty entries, so blank lines
    // survive the join.
    for (const QStringView line : QStringView(text).split(u'\n'))
        lines.append(renderLine(line.endsWith(u'\r') ? line.chopped(1) : line));
    return lines.join(QStringLiteral("<br/>"));
}

struct Cache {
    std::mutex mutex;
    // Each entry costs 1 by default, so the limit is 512 texts of whatever length; the least
    // recently used go first.
    QCache<QString, QString> entries{512};
};

Cache& cache()
{
    static Cache instance;
    return instance;
}

std::mutex openerMutex;
std::function<bool(const QUrl&)>& openerSlot()
{
    static std::function<bool(const QUrl&)> opener;
    return opener;
}

} // namespace

QString InlineMarkdown::toRichText(const QString& text, const QString& language)
{
    // The null character keeps language and text apart, so "e" with "nx" and "en" with "x" get
    // different keys. The language affects the key only, not the rendering.
    const QString key = language + QChar(0) + text;
    Cache& c = cache();
    {
        // Even a lookup needs the lock, since object() updates the usage order. The hit is copied
        // before release because a later insert may delete it.
        std::lock_guard lock(c.mutex);
        if (const QString* hit = c.entries.object(key))
            return *hit;
    }
    // Rendered without the lock. Two threads may do the same text at once; the second insert just
    // replaces an equal result.
    const QString result = render(text);
    std::lock_guard lock(c.mutex);
    // The cache takes ownership of this copy and may delete it at any time, so the local value is
    // returned.
    c.entries.insert(key, new QString(result));
    return result;
}

qsizetype InlineMarkdown::cachedCount()
{
    std::lock_guard lock(cache().mutex);
    return cache().entries.count();
}

void InlineMarkdown::clearCache()
{
    std::lock_guard lock(cache().mutex);
    cache().entries.clear();
}

// Only absolute http and https addresses with a host pass; "mailto:", "file:" and relative ones
// fail.
bool InlineMarkdown::isOpenable(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == u"http" || scheme == u"https") && !url.host().isEmpty();
}

bool InlineMarkdown::openLink(const QUrl& url)
{
    if (!isOpenable(url))
        return false;
    std::function<bool(const QUrl&)> opener;
    {
        std::lock_guard lock(openerMutex);
        // Copied so that the opener runs outside the lock and may itself call setLinkOpener
        // without deadlock.
        opener = openerSlot();
    }
    return opener ? opener(url) : QDesktopServices::openUrl(url);
}

// An empty function brings back QDesktopServices.
void InlineMarkdown::setLinkOpener(std::function<bool(const QUrl&)> opener)
{
    std::lock_guard lock(openerMutex);
    openerSlot() = std::move(opener);
}

InlineMarkdownQml& InlineMarkdownQml::shared()
{
    static InlineMarkdownQml* instance = new InlineMarkdownQml;
    return *instance;
}

QString InlineMarkdownQml::richText(const QString& text) const
{
    // The default locale is read on each call, so a changed language leads to new cache keys.
    return InlineMarkdown::toRichText(text, QLocale().name());
}

bool InlineMarkdownQml::openLink(const QString& url) const
{
    return InlineMarkdown::openLink(QUrl(url, QUrl::StrictMode));
}

} // namespace quorvane
