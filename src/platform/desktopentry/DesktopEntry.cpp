/*
 * Reads the main group of a desktop entry into a key-value map, and converts command lines and
 * values between their plain and written forms. Two layers of escaping are kept apart: parse()
 * undoes the one for string values, and execArguments() then undoes the quoting inside the Exec
 * value. Writing goes the other way, quoteExecArgument() first and escapeValue() on the finished
 * line.
 */
#include "platform/desktopentry/DesktopEntry.h"

#include "foundation/StoreSafety.h"

#include <QFile>

namespace quorvane {

namespace {

QString unescapeValue(const QString& raw)
{
    QString out;
    out.reserve(raw.size());
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const QChar c = raw[i];
        // A backslash at the very end has nothing to escape and is kept as it stands.
        if (c != u'\\' || i + 1 == raw.size()) {
            out += c;
            continue;
        }
        const QChar next = raw[++i];
        switch (next.unicode()) {
        case 's': out += u' '; break;
        case 'n': out += u'\n'; break;
        case 't': out += u'\t'; break;
        case 'r': out += u'\r'; break;
        case '\\': out += u'\\'; break;
        default: // not an escape of the string type: kept for the Exec quoting rules
            out += c;
            out += next;
        }
    }
    return out;
}

} // namespace

std::optional<DesktopEntry> DesktopEntry::parse(const QByteArray& bytes)
{
    DesktopEntry entry;
    bool inGroup = false;
    bool sawGroup = false;
    for (const QByteArray& rawLine : bytes.split('\n')) {
        const QString line = QString::fromUtf8(rawLine).trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[')) {
            // Any other group header switches reading off, so keys of an action group cannot mix
            // with those of the main one.
            inGroup = line == QLatin1String("[Desktop Entry]");
            sawGroup = sawGroup || inGroup;
            continue;
        }
        if (!inGroup)
            continue;
        const qsizetype eq = line.indexOf(u'=');
        // Skips lines without an equals sign (-1) and lines with an empty key (0).
        if (eq <= 0)
            continue;
        const QString key = line.left(eq).trimmed();
        // The first occurrence of a key counts.
        if (!entry.m_values.contains(key))
            entry.m_values.insert(key, unescapeValue(line.mid(eq + 1).trimmed()));
    }
    // A main group without keys still gives an entry, an empty one; only a missing group counts as
    // unreadable.
    if (!sawGroup)
        return std::nullopt;
    return entry;
}

std::optional<DesktopEntry> DesktopEntry::read(const QString& path)
{
    // The user's own file, perhaps a link into their dotfiles: followed, but never waited on
    // (a FIFO) nor read whole when huge.
    const FileRead read = FileSystem::real().readBounded(path, userStoreLimits(StoreCaps::smallStore));
    if (!read.ok())
        return std::nullopt;
    return parse(read.bytes);
}

QString DesktopEntry::value(const QString& key) const
{
    return m_values.value(key);
}

bool DesktopEntry::boolean(const QString& key) const
{
    // Only the exact text "true" counts: a missing key, "True" and "1" all give false.
    return m_values.value(key) == QLatin1String("true");
}

// Expects a value already unescaped by parse(). For example, foo "a b" %u gives the three
// arguments foo, a b and %u: field codes are left for the caller, and only a doubled percent sign
// is reduced to one.
QStringList DesktopEntry::execArguments(const QString& exec)
{
    QStringList arguments;
    QString current;
    bool inArgument = false;
    bool quoted = false;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec[i];
        if (quoted) {
            // A backslash escapes the next character only inside quotes; outside them it is an
            // ordinary character.
            if (c == u'\\' && i + 1 < exec.size()) {
                current += exec[++i];
            } else if (c == u'%' && i + 1 < exec.size() && exec[i + 1] == u'%') {
                current += exec[++i];
            } else if (c == u'"') {
                quoted = false;
            } else {
                current += c;
            }
            continue;
        }
        if (c == u' ' || c == u'\t') {
            if (inArgument)
                arguments.append(current);
            current.clear();
            inArgument = false;
            continue;
        }
        // Set apart from the text itself, so that an empty pair of quotes still yields an empty
        // argument.
        inArgument = true;
        if (c == u'"')
            quoted = true;
        else if (c == u'%' && i + 1 < exec.size() && exec[i + 1] == u'%')
            current += exec[++i];
        else
            current += c;
    }
    if (inArgument)
        arguments.append(current);
    return arguments;
}

QString DesktopEntry::quoteExecArgument(const QString& argument)
{
    QString quoted = QStringLiteral("\"");
    for (const QChar c : argument) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            quoted += u'\\';
        // Doubled so that a literal percent sign is not read as the start of a field code: 50% is
        // written as "50%%".
        if (c == u'%')
            quoted += u'%';
        quoted += c;
    }
    quoted += u'"';
    return quoted;
}

// The inverse of unescapeValue() for these four characters. A dollar sign quoted for Exec as \$
// becomes \\$ in the file; parse() gives back \$ and execArguments() the plain $.
QString DesktopEntry::escapeValue(const QString& value)
{
    QString out;
    out.reserve(value.size());
    for (const QChar c : value) {
        switch (c.unicode()) {
        case '\\': out += QLatin1String("\\\\"); break;
        case '\n': out += QLatin1String("\\n"); break;
        case '\t': out += QLatin1String("\\t"); break;
        case '\r': out += QLatin1String("\\r"); break;
        default: out += c;
        }
    }
    return out;
}

} // namespace quorvane
