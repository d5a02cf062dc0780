#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

namespace quorvane::mailhost::maildir {

// A Maildir file name: "<unique>:2,<flags>". Files in new/ usually have no info part.
struct FileName {
    QString unique;
    QString flags; // standard flags (upper case) and keyword letters (lower case), sorted
};

FileName splitFileName(const QString& name);
QString makeFileName(const QString& unique, const QString& flags);
// Sorted, without duplicates, only letters.
QString normalizeFlags(const QString& flags);
QString withFlag(const QString& flags, QChar flag, bool on);

// A fresh unique name in the usual "<secs>.M<usecs>P<pid>Q<n>.<host>" form.
QString newUniqueName();

// The folder of a mailbox below an account root (Maildir++): "INBOX" is the root
// itself, "A/B" is "<root>/.A.B". Empty for names that could leave the root.
QString folderPath(const QString& root, const QString& mailbox);
bool isValidMailboxName(const QString& mailbox);

// Mailboxes found below a root, "INBOX" first when the root is a Maildir.
QStringList listMailboxes(const QString& root);

// Creates cur/new/tmp of a mailbox (0700); false when it cannot.
bool ensureFolder(const QString& root, const QString& mailbox);

// Keyword letters of one folder, kept in its "dovecot-keywords" file ("<n> <name>"
// per line, letter 'a' + n), so that other Maildir tools read them too.
class Keywords {
public:
    explicit Keywords(QString folder);
    QString nameForLetter(QChar letter) const;
    // The letter of a keyword, adding it to the file when asked; a null QChar when
    // the keyword is unknown (or all 26 letters are taken).
    QChar letterFor(const QString& name, bool create);

private:
    void load();
    bool save() const;
    QString m_folder;
    QHash<int, QString> m_names;
};

inline const QString kJunkKeyword = QStringLiteral("$Junk");

} // namespace quorvane::mailhost::maildir
