#pragma once

// An inbox of N generated messages in a Maildir for the mail host: several senders, read
// and unread, flagged, junk, dates across months, replies and newsletters; with empty
// Archive, Junk, Trash and Sent folders and a host configuration naming the one account.

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

namespace quorvane::test {

struct GeneratedInbox {
    static inline const QString accountID = QStringLiteral("5A1D0C3E-7B2F-4C1A-9E8D-2F3A4B5C6D7E");
    static inline const QString accountName = QStringLiteral("Generated");

    QString root;       // the account's Maildir root (its INBOX)
    QString configPath; // for the host's --config
    int count = 0;

    // The Message-ID of message n (without angle brackets), 0-based.
    static QString messageId(int n) { return QStringLiteral("inbox-%1@generated.example").arg(n); }
    static bool isRead(int n) { return n % 3 != 0; }
    static bool isFlagged(int n) { return n % 7 == 3; }
    static bool isJunk(int n) { return n % 11 == 5; }
    static bool isReply(int n) { return n % 5 == 1 && n > 0; }
    static bool isNewsletter(int n) { return n % 4 == 2; }
    static QDateTime dateOf(int n)
    {
        // Newest first by number, spread over about four months.
        return QDateTime(QDate(2026, 3, 1), QTime(8, 15, 0), Qt::UTC).addSecs(-qint64(n) * 19 * 3600 - n * 37);
    }

    // Writes the inbox below `folder`; existing files are replaced.
    static GeneratedInbox write(const QString& folder, int count)
    {
        GeneratedInbox inbox;
        inbox.root = QDir(folder).filePath(QStringLiteral("Generated"));
        inbox.count = count;
        for (const QString& box : {QString(), QStringLiteral("/.Archive"), QStringLiteral("/.Junk"),
                                   QStringLiteral("/.Trash"), QStringLiteral("/.Sent")})
            for (const char* sub : {"cur", "new", "tmp"})
                EXPECT_TRUE(QDir().mkpath(inbox.root + box + u'/' + QLatin1String(sub)));
        // The junk keyword is letter 'a' of the inbox.
        writeFile(inbox.root + QStringLiteral("/dovecot-keywords"), "0 $Junk\n");

        static const char* const senders[][2] = {
            {"Ana Silva", "ana@northwind.example"},   {"Bo Chen", "bo.chen@example.org"},
            {"Weekly Digest", "news@digest.example"}, {"Cara Okafor", "cara@partners.example"},
            {"Dev Ops", "alerts@ops.example"},        {"Émile Durand", "emile@example.fr"},
        };
        for (int n = 0; n < count; ++n) {
            const auto& sender = senders[isNewsletter(n) ? 2 : n % 6];
            QByteArray raw;
            raw += "From: " + QByteArray(sender[0]) + " <" + sender[1] + ">\r\n";
            raw += "To: Test User <user@generated.example>\r\n";
            const QByteArray subject = isNewsletter(n) ? "Digest edition " + QByteArray::number(n)
                                                       : "Project note " + QByteArray::number(n);
            raw += "Subject: " + QByteArray(isReply(n) ? "Re: " : "") + subject + "\r\n";
            raw += "Date: " + dateOf(n).toString(Qt::RFC2822Date).toUtf8() + "\r\n";
            raw += "Message-ID: <" + messageId(n).toUtf8() + ">\r\n";
            if (isReply(n))
                raw += "In-Reply-To: <" + messageId(n - 1).toUtf8() + ">\r\nReferences: <" + messageId(n - 1).toUtf8()
                    + ">\r\n";
            if (isNewsletter(n))
                raw += "List-Unsubscribe: <https://digest.example/unsubscribe?id=" + QByteArray::number(n) + ">\r\n";
            raw += "MIME-Version: 1.0\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n";
            raw += "Message number " + QByteArray::number(n) + ".\r\n";
            if (isReply(n))
                raw += "\r\n> The earlier message.\r\n";
            QString flags;
            if (isFlagged(n))
                flags += u'F';
            if (isRead(n))
                flags += u'S';
            if (isJunk(n))
                flags += u'a';
            const QString name = QStringLiteral("%1.M%2P1Q1.generated:2,%3").arg(1760000000 + n).arg(n).arg(flags);
            writeFile(inbox.root + QStringLiteral("/cur/") + name, raw);
        }
        inbox.configPath = QDir(folder).filePath(QStringLiteral("mailhost.json"));
        writeFile(inbox.configPath,
                  QStringLiteral(R"({"accounts":[{"id":"%1","name":"%2","fullName":"Test User",)"
                                 R"("addresses":["user@generated.example"],"maildir":"Generated"}]})")
                      .arg(accountID, accountName)
                      .toUtf8());
        return inbox;
    }

    // The Maildir folder ("" for the inbox, else its name) whose cur/ holds message n, and the
    // file's flags; empty when it is nowhere.
    std::pair<QString, QString> whereIs(int n) const
    {
        const QByteArray needle = "<" + messageId(n).toUtf8() + ">";
        for (const QString& box : {QString(), QStringLiteral("Archive"), QStringLiteral("Junk"),
                                   QStringLiteral("Trash"), QStringLiteral("Sent")}) {
            const QString dir = box.isEmpty() ? root : root + QStringLiteral("/.") + box;
            for (const char* sub : {"cur", "new"}) {
                QDir d(dir + u'/' + QLatin1String(sub));
                for (const QString& file : d.entryList(QDir::Files)) {
                    QFile f(d.filePath(file));
                    if (f.open(QIODevice::ReadOnly) && f.read(4096).contains(needle)) {
                        const qsizetype info = file.indexOf(QStringLiteral(":2,"));
                        return {box.isEmpty() ? QStringLiteral("INBOX") : box,
                                info < 0 ? QString() : file.mid(info + 3)};
                    }
                }
            }
        }
        return {};
    }

private:
    static void writeFile(const QString& path, const QByteArray& bytes)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
        f.write(bytes);
    }
};

} // namespace quorvane::test
