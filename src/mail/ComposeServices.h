#pragma once

// What the compose-window work needs from style learning, which sits above this area:
// the signature split of a body and the account recorded for a sender address. Style
// learning installs its own at start-up; until then the built-in forms below answer.

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace quorvane {

namespace SignatureDetector {

struct Split {
    QString body;
    QString signature; // empty when none was recognised
    bool operator==(const Split&) const = default;
};

// The installed detector, else the built-in one: the signature starts at the last line
// that is exactly the conventional delimiter "-- " (or "--") and runs to the end; the
// body is what comes before it without trailing blank lines.
Split split(const QString& body);
Split splitAtDelimiter(const QString& body);
// nullptr restores the built-in detector.
void install(std::function<Split(const QString&)> detector);
// The closing words a sign-off line starts with, in order.
const QStringList& signOffClosers();

} // namespace SignatureDetector

namespace SentSampleAccounts {

// One sending account: `id` trimmed and lower-cased, `name` trimmed and absent when blank.
// Style learning's sample store answers with this same type.
struct AccountIdentity {
    QString id;
    std::optional<QString> name;
    bool operator==(const AccountIdentity&) const = default;
};

// The account recorded with the user's sent samples for a sender address; none until
// style learning installs its lookup, and none when the lookup finds none.
std::optional<AccountIdentity> accountIdentity(const std::optional<QString>& senderAddress);
void installAccountLookup(std::function<std::optional<AccountIdentity>(const std::optional<QString>&)> lookup);

} // namespace SentSampleAccounts

} // namespace quorvane
