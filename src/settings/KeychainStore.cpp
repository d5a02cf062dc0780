/*
 * Reads, writes and deletes text secrets in the process's keyring, turning its status codes into
 * optional values or KeychainError. A write is trimmed first, then becomes a delete, an update, or
 * an update followed by an add, run through the backend it is given. The security() backend and
 * deleteItem() pass each keyring status through announcing(), which posts a notification after a
 * successful change to a provider's account. No state is kept here between calls.
 */
#include "settings/KeychainStore.h"

#include "foundation/Localization.h"
#include "foundation/NotificationCenter.h"
#include "settings/AIProviderKind.h"
#include "settings/SettingsTab.h"

#include <QStringDecoder>

namespace quorvane {

namespace {

// Stateless decoding also reports an incomplete sequence at the end of the data as an error, so a
// cut-off key yields no value instead of a damaged one.
std::optional<QString> strictUtf8(const QByteArray& data)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(data);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

// One announcement per successful change of a provider's account; other accounts are not ours.
SecretStatus announcing(const QString& account, SecretStatus status)
{
    // A failed step stays silent. When write() gets secretItemNotFound from the update and then
    // adds the item, only the add posts, so one write gives one notification.
    if (status != secretSuccess)
        return status;
    for (const AIProviderKind kind : allAIProviderKinds) {
        if (keychainKey(kind) == account) {
            NotificationCenter::defaultCenter().post(notifications::apiKeyChanged, notificationObject(kind));
            break;
        }
    }
    return status;
}

// A missing item counts as done because the goal of a delete, no item under the account, is
// already met.
void throwUnlessDone(SecretStatus status)
{
    if (status != secretSuccess && status != secretItemNotFound)
        throw KeychainError(status);
}

} // namespace

KeychainError::KeychainError(SecretStatus status)
    : std::runtime_error("keychain status " + std::to_string(status))
    , m_status(status)
{
}

QString KeychainError::localizedDescription() const
{
    switch (m_status) {
    case secretItemNotFound:
        return tr("settings.keychain.error_not_found");
    case secretDuplicateItem:
        return tr("settings.keychain.error_duplicate");
    case secretNotAvailable:
        return tr("settings.keychain.error_not_available");
    case secretAuthFailed:
        return tr("settings.keychain.error_denied");
    case secretUserCanceled:
        return tr("settings.keychain.error_cancelled");
    case secretUnimplemented:
        return tr("settings.keychain.error_unsupported");
    default:
        return trFormat("settings.keychain.error_other", QString::number(m_status));
    }
}

QString KeychainStore::service()
{
    return QStringLiteral("ai.quorvane.keys");
}

KeychainStore::MutationBackend KeychainStore::MutationBackend::security()
{
    return MutationBackend{
        [](const QString& account, const QByteArray& data) {
            return announcing(account, SecretStore::shared()->update(service(), account, data));
        },
        [](const QString& account, const QByteArray& data) {
            return announcing(account, SecretStore::shared()->add(service(), account, data));
        },
        [](const QString& account) { return announcing(account, SecretStore::shared()->remove(service(), account)); },
    };
}

std::optional<QString> KeychainStore::read(const QString& account)
{
    const SecretReadResult result = SecretStore::shared()->read(service(), account);
    if (result.status == secretItemNotFound)
        return std::nullopt;
    if (result.status != secretSuccess)
        throw KeychainError(result.status);
    const std::optional<QString> text = strictUtf8(result.data);
    if (!text)
        return std::nullopt;
    // An item holding only white space comes back as an empty string, not as nullopt, so callers
    // must tell the two apart.
    return text->trimmed();
}

void KeychainStore::write(const QString& account, const QString& value, const MutationBackend& backend)
{
    // Trimming comes before the empty check: " abc\n" is stored as "abc", while " \n" becomes
    // empty and deletes the item.
    const QByteArray data = value.trimmed().toUtf8();
    if (data.isEmpty()) {
        throwUnlessDone(backend.deleteItem(account));
        return;
    }
    const SecretStatus updated = backend.update(account, data);
    if (updated == secretSuccess)
        return;
    // Only a missing item leads on to the add; any other status, such as a denied access, ends the
    // write here.
    if (updated != secretItemNotFound)
        throw KeychainError(updated);
    const SecretStatus added = backend.add(account, data);
    if (added != secretSuccess)
        throw KeychainError(added);
}

void KeychainStore::deleteItem(const QString& account)
{
    throwUnlessDone(announcing(account, SecretStore::shared()->remove(service(), account)));
}

} // namespace quorvane
