/*
 * Turns Maildir file names, mailbox names and keyword letters into their form on disk and back
 * again. File names are split and rebuilt through normalizeFlags, so equal sets of flags give
 * equal text. A mailbox name must pass isValidMailboxName before folderPath makes a path of it,
 * and listMailboxes puts the names it derives from directories through the same check. Keywords
 * reads a folder's table once, on construction, and writes it back when letterFor hands out a new
 * letter.
 */
#include "mailhost/mime/Maildir.h"

#include <QAtomicInteger>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSysInfo>
#include <QSaveFile>

#include <algorithm>

#include <unistd.h>

namespace quorvane::mailhost::maildir {

FileName splitFileName(const QString& name)
{
    FileName f;
    const qsizetype colon = name.indexOf(QStringLiteral(":2,"));
    if (colon < 0) {
        // A name with some other info part is cut at its first colon and gets no flags: "u:1,x"
        // gives the unique part "u".
        const qsizetype any = name.indexOf(u':');
        f.unique = any < 0 ? name : name.left(any);
        return f;
    }
    f.unique = name.left(colon);
    f.flags = normalizeFlags(name.mid(colon + 3));
    return f;
}

QString normalizeFlags(const QString& flags)
{
    QString out;
    for (QChar c : flags)
        if (((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z')) && !out.contains(c))
            out += c;
    // Sorting goes by character code, which puts upper case before lower case: "bSSa," ends up as
    // "Sab".
    std::sort(out.begin(), out.end());
    return out;
}

QString withFlag(const QString& flags, QChar flag, bool on)
{
    QString f = flags;
    f.remove(flag);
    if (on)
        f += flag;
    return normalizeFlags(f);
}

QString makeFileName(const QString& unique, const QString& flags)
{
    return unique + QStringLiteral(":2,") + normalizeFlags(flags);
}

QString newUniqueName()
{
    // Shared by the whole process, so two names made in the same millisecond still differ in their
    // Q number.
    static QAtomicInteger<quint64> counter;
    const qint64 usecs = QDateTime::currentMSecsSinceEpoch() * 1000;
    QString host = QSysInfo::machineHostName();
    // A slash would split the file name and a colon would start the info part, so both become
    // octal escapes.
    host.replace(u'/', QStringLiteral("\\057")).replace(u':', QStringLiteral("\\072"));
    if (host.isEmpty())
        host = QStringLiteral("localhost");
    return QStringLiteral("%1.M%2P%3Q%4.%5")
        .arg(usecs / 1000000)
        .arg(usecs % 1000000)
        .arg(::getpid())
        .arg(counter.fetchAndAddRelaxed(1) + 1)
        .arg(host);
}

bool isValidMailboxName(const QString& mailbox)
{
    if (mailbox.isEmpty() || mailbox.size() > 200)
        return false;
    if (mailbox == QLatin1String("INBOX"))
        return true;
    const QStringList parts = mailbox.split(u'/');
    for (const QString& p : parts) {
        // The dot separates levels on disk, so "A.B" would land in the same folder as "A/B".
        // Refusing empty parts also rules out a leading, trailing or doubled slash.
        if (p.isEmpty() || p.contains(u'.') || p.contains(u'\\') || p.startsWith(u' ') || p == QLatin1String("INBOX"))
            return false;
        for (QChar c : p)
            if (c.unicode() < 0x20 || c == u':')
                return false;
    }
    return true;
}

QString folderPath(const QString& root, const QString& mailbox)
{
    if (!isValidMailboxName(mailbox))
        return {};
    if (mailbox == QLatin1String("INBOX"))
        return root;
    return root + QStringLiteral("/.") + QString(mailbox).replace(u'/', u'.');
}

QStringList listMailboxes(const QString& root)
{
    QStringList result;
    QDir dir(root);
    if (dir.exists(QStringLiteral("cur")))
        result << QStringLiteral("INBOX");
    // Subfolders start with a dot, so QDir lists them only with Hidden set.
    const QStringList subs = dir.entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& s : subs) {
        if (!s.startsWith(u'.') || s.size() < 2)
            continue;
        const QString name = s.mid(1).replace(u'.', u'/');
        // ".A.B" reads as "A/B", while "..A" gives an empty part and is skipped.
        if (isValidMailboxName(name) && QDir(dir.filePath(s)).exists(QStringLiteral("cur")))
            result << name;
    }
    return result;
}

bool ensureFolder(const QString& root, const QString& mailbox)
{
    const QString path = folderPath(root, mailbox);
    if (path.isEmpty())
        return false;
    for (const char* sub : {"cur", "new", "tmp"}) {
        const QString d = path + u'/' + QLatin1String(sub);
        // mkpath also succeeds when the directory exists, so a complete mailbox can be passed
        // again.
        if (!QDir().mkpath(d))
            return false;
        QFile::setPermissions(d, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    // For INBOX this path is the account root itself, which becomes owner-only too.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return true;
}

Keywords::Keywords(QString folder) : m_folder(std::move(folder)) { load(); }

void Keywords::load()
{
    QFile f(m_folder + QStringLiteral("/dovecot-keywords"));
    if (!f.open(QIODevice::ReadOnly))
        return;
    const QList<QByteArray> lines = f.read(64 * 1024).split('\n');
    for (const QByteArray& line : lines) {
        const qsizetype space = line.indexOf(' ');
        if (space <= 0)
            continue;
        bool ok = false;
        const int n = line.left(space).toInt(&ok);
        // The line "1 $Junk" gives $Junk the letter b. If a number occurs twice, the later line
        // wins.
        if (ok && n >= 0 && n < 26)
            m_names.insert(n, QString::fromUtf8(line.mid(space + 1)).trimmed());
    }
}

bool Keywords::save() const
{
    // The new text replaces the old file only on commit, so a failed write leaves the previous
    // table in place.
    QSaveFile f(m_folder + QStringLiteral("/dovecot-keywords"));
    if (!f.open(QIODevice::WriteOnly))
        return false;
    QList<int> keys = m_names.keys();
    std::sort(keys.begin(), keys.end());
    for (int k : keys)
        f.write(QByteArray::number(k) + ' ' + m_names.value(k).toUtf8() + '\n');
    return f.commit();
}

QString Keywords::nameForLetter(QChar letter) const
{
    if (letter < u'a' || letter > u'z')
        return {};
    return m_names.value(letter.unicode() - u'a');
}

QChar Keywords::letterFor(const QString& name, bool create)
{
    for (auto it = m_names.constBegin(); it != m_names.constEnd(); ++it)
        if (it.value() == name)
            return QChar(u'a' + it.key());
    if (!create)
        return {};
    // The lowest free number is taken: with 0 and 2 in use, a new name gets 1, the letter b.
    for (int n = 0; n < 26; ++n) {
        if (!m_names.contains(n)) {
            m_names.insert(n, name);
            if (!save()) {
                // Undone when it cannot be stored, so that memory holds no letter the file does
                // not explain.
                m_names.remove(n);
                return {};
            }
            return QChar(u'a' + n);
        }
    }
    return {};
}

} // namespace quorvane::mailhost::maildir
