#pragma once

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace quorvane {

// Who the user is: every address of every mail account (lower case, first place kept) and
// the first full name an account gives.
struct UserIdentity {
    QString primaryEmail;
    QStringList allEmails;
    std::optional<QString> displayName;

    // The part after the last "@" of each address, lower-cased (an address without "@"
    // counts whole).
    QSet<QString> allDomains() const;
    QString primaryDomain() const;

    // The stored record: {"primaryEmail": .., "allEmails": [..], "displayName": ..}, the
    // name's key only when there is a name. Decoding needs the first two keys with their
    // types; a null or absent name is no name.
    QByteArray toJson() const;
    static std::optional<UserIdentity> fromJson(const QByteArray& bytes);

    bool operator==(const UserIdentity&) const = default;
};

} // namespace quorvane
