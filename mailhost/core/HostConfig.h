#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace quorvane::mailhost {

struct Account {
    QString id;          // stable identifier (upper-case UUID text in generated configs)
    QString name;        // display name
    QString fullName;    // the user's name on this account
    QStringList addresses;
    QString maildir;     // Maildir++ root
    QString signature;   // put into new compose windows under "-- "; empty: none
    bool operator==(const Account&) const = default;
};

// The host's accounts, read from a small JSON file:
// {"accounts":[{"id":..,"name":..,"fullName":..,"addresses":[..],"maildir":..,"signature":..}]}
// ("signature" is optional)
// A relative Maildir path is taken relative to the file's folder.
struct HostConfig {
    QList<Account> accounts;

    static std::optional<HostConfig> load(const QString& path, QString* error);
    bool save(const QString& path, QString* error) const;
    // One account over an existing Maildir root, named after its folder.
    static HostConfig forMaildir(const QString& root);
};

// Where the host keeps its own files: $XDG_DATA_HOME/quorvane-mailhost unless overridden.
QString defaultDataDir();

// Writes a file atomically (temp file, fsync, rename), mode 0600.
bool writeFileAtomically(const QString& path, const QByteArray& bytes, QString* error = nullptr);

} // namespace quorvane::mailhost
