/*
 * Derives mail domains from the user's addresses and converts the identity to and from JSON.
 * toJson() and fromJson() share their key names, so a key must be changed in both.
 */
#include "drafting/UserIdentity.h"

#include "foundation/Json.h"
#include "platform/text/TextAnalysis.h"

namespace quorvane {

namespace {

QString domainOf(const QString& address)
{
    const qsizetype at = address.lastIndexOf(u'@');
    return TextAnalysis::lowerCased(at < 0 ? QStringView(address) : QStringView(address).mid(at + 1));
}

} // namespace

// Addresses at the same domain yield one entry, whatever their case.
QSet<QString> UserIdentity::allDomains() const
{
    QSet<QString> domains;
    for (const QString& address : allEmails)
        domains.insert(domainOf(address));
    return domains;
}

QString UserIdentity::primaryDomain() const
{
    return domainOf(primaryEmail);
}

QByteArray UserIdentity::toJson() const
{
    nlohmann::json j = nlohmann::json::object();
    j["primaryEmail"] = primaryEmail;
    nlohmann::json emails = nlohmann::json::array();
    for (const QString& address : allEmails)
        emails.push_back(address);
    j["allEmails"] = std::move(emails);
    putOptional(j, "displayName", displayName);
    return encodeJson(j);
}

std::optional<UserIdentity> UserIdentity::fromJson(const QByteArray& bytes)
{
    // A JsonDecodeError at any step gives no identity, never a partly filled one.
    try {
        const nlohmann::json j = parseJson<nlohmann::json>(bytes);
        UserIdentity identity;
        identity.primaryEmail = requireField<QString>(j, "primaryEmail");
        identity.allEmails = requireField<QList<QString>>(j, "allEmails");
        identity.displayName = optionalField<QString>(j, "displayName");
        return identity;
    } catch (const JsonDecodeError&) {
        return std::nullopt;
    }
}

} // namespace quorvane
