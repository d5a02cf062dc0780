#pragma once

// Damaged and hostile message files the store and viewer must cope with. They are
// test fixtures: the sample mailbox a new user sees holds ordinary mail only.

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

namespace quorvane::mailhost::test {

inline QList<QByteArray> hostileMessages()
{
    QByteArray huge = "From: Header Bomb <bomb@mailer.example>\nTo: ana.silva@northwind.example\n"
                      "Subject: Huge headers\nMessage-ID: <huge-headers@mailer.example>\n"
                      "Date: Sat, 17 May 2025 00:00:00 +0000\nX-Filler: ";
    huge += QByteArray(300 * 1024, 'x');
    huge += "\nTo2: " + QByteArray(2000, ',') + "\n\nSmall body after huge headers.\n";
    return {
        "From: Broken Mailer <broken@mailer.example>\nTo: ana.silva@northwind.example\n"
        "Subject: Broken MIME structure\nDate: Fri, 16 May 2025 13:00:00 +0000\n"
        "Message-ID: <broken-mime@mailer.example>\nMIME-Version: 1.0\n"
        "Content-Type: multipart/mixed; boundary=\"never-closed\"\n\n"
        "--never-closed\nContent-Type: text/plain\n\nThe closing boundary of this message is missing.\n"
        "--never-closed\nContent-Type: multipart/alternative\n\nno boundary parameter here\n",
        "From: Unknown Charset <charset@mailer.example>\nTo: ana.silva@northwind.example\n"
        "Subject: =?x-no-such-charset?Q?Strange_=E4_subject?=\nDate: not a date at all\n"
        "Message-ID: <bad-charset@mailer.example>\nContent-Type: text/plain; charset=x-no-such-charset\n\n"
        "Body bytes in an unknown charset: \xe4\xf6\xfc \xff\xfe.\n",
        "This file has no headers at all, only text.\nSecond line.\n",
        huge,
        QByteArray("\x00\x01\x02\xff\xfe binary garbage \x00\n\n\x89PNG", 28),
    };
}

// Writes the hostile files into the cur/ folder of a Maildir folder.
inline bool writeHostileMessages(const QString& folder)
{
    int n = 0;
    for (const QByteArray& raw : hostileMessages()) {
        QFile f(folder + QStringLiteral("/cur/1747100000.M%1P1Q1.hostile:2,").arg(++n));
        if (!f.open(QIODevice::WriteOnly) || f.write(raw) != raw.size())
            return false;
    }
    return true;
}

} // namespace quorvane::mailhost::test
