#pragma once

// Reads an account's Maildir straight from disk (never through the mail host): every message
// file by its Message-ID, with the folder it is in, a digest of its content and its seen,
// flagged and junk state, and every file left in a tmp folder.

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

namespace quorvane::test {

struct AuditedMessage {
    QString folder; // "INBOX" or the folder's name
    QString file;   // full path
    QByteArray digest;
    bool seen = false;
    bool flagged = false;
    bool junk = false;
};

struct MaildirAudit {
    // Every file of a message, by Message-ID (without angle brackets): more than one is a
    // duplicate.
    QHash<QString, QList<AuditedMessage>> messages;
    QStringList leftInTmp;
    QStringList withoutMessageID;

    static MaildirAudit read(const QString& root)
    {
        MaildirAudit audit;
        QList<std::pair<QString, QString>> folders{{QStringLiteral("INBOX"), root}};
        for (const QString& sub : QDir(root).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot))
            if (sub.startsWith(u'.'))
                folders.append({sub.mid(1), QDir(root).filePath(sub)});
        for (const auto& [name, dir] : folders) {
            const QChar junkLetter = junkLetterOf(dir);
            for (const QString& file : QDir(dir + QStringLiteral("/tmp")).entryList(QDir::Files | QDir::Hidden))
                audit.leftInTmp << dir + QStringLiteral("/tmp/") + file;
            for (const char* sub : {"cur", "new"}) {
                const QDir d(dir + u'/' + QLatin1String(sub));
                for (const QString& file : d.entryList(QDir::Files | QDir::Hidden)) {
                    QFile f(d.filePath(file));
                    if (!f.open(QIODevice::ReadOnly))
                        continue;
                    const QByteArray content = f.readAll();
                    AuditedMessage m;
                    m.folder = name;
                    m.file = d.filePath(file);
                    m.digest = QCryptographicHash::hash(content, QCryptographicHash::Sha256);
                    const qsizetype info = file.indexOf(QStringLiteral(":2,"));
                    const QString flags = info < 0 ? QString() : file.mid(info + 3);
                    m.seen = flags.contains(u'S');
                    m.flagged = flags.contains(u'F');
                    m.junk = !junkLetter.isNull() && flags.contains(junkLetter);
                    const QString id = messageIdOf(content);
                    if (id.isEmpty())
                        audit.withoutMessageID << m.file;
                    else
                        audit.messages[id] << m;
                }
            }
        }
        return audit;
    }

    // The message's one file; none when it is missing or duplicated.
    std::optional<AuditedMessage> only(const QString& messageID) const
    {
        const QList<AuditedMessage> files = messages.value(messageID);
        if (files.size() != 1)
            return std::nullopt;
        return files.first();
    }

private:
    static QChar junkLetterOf(const QString& dir)
    {
        QFile f(dir + QStringLiteral("/dovecot-keywords"));
        if (!f.open(QIODevice::ReadOnly))
            return {};
        for (const QByteArray& line : f.readAll().split('\n')) {
            const QList<QByteArray> parts = line.trimmed().split(' ');
            bool ok = false;
            const int n = parts.size() == 2 ? parts[0].toInt(&ok) : -1;
            if (ok && n >= 0 && n < 26 && parts[1] == "$Junk")
                return QChar(u'a' + n);
        }
        return {};
    }

    static QString messageIdOf(const QByteArray& content)
    {
        const qsizetype end = content.indexOf("\r\n\r\n");
        const QString header = QString::fromUtf8(end < 0 ? content : content.left(end));
        static const QRegularExpression id(QStringLiteral("^Message-ID:\\s*<([^>]+)>"),
                                           QRegularExpression::MultilineOption
                                               | QRegularExpression::CaseInsensitiveOption);
        const QRegularExpressionMatch match = id.match(header);
        return match.hasMatch() ? match.captured(1) : QString();
    }
};

} // namespace quorvane::test
