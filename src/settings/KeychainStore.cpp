#include "settings/KeychainStore.h"

#include <QCoreApplication>
#include <QStringDecoder>

namespace quorvane {

namespace {

std::optional<QString> strictUtf8(const QByteArray& data)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(data);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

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
        //% "The key could not be found in the keyring."
        return qtTrId("settings.keychain.error_not_found");
    case secretDuplicateItem:
        //% "The key already exists in the keyring."
        return qtTrId("settings.keychain.error_duplicate");
    case secretNotAvailable:
        //% "No keyring is available. Start a Secret Service such as GNOME Keyring or KWallet and try again."
        return qtTrId("settings.keychain.error_not_available");
    case secretAuthFailed:
        //% "The keyring refused access. Unlock it and try again."
        return qtTrId("settings.keychain.error_denied");
    case secretUserCanceled:
        //% "The keyring request was cancelled."
        return qtTrId("settings.keychain.error_cancelled");
    case secretUnimplemented:
        //% "The keyring does not support this operation."
        return qtTrId("settings.keychain.error_unsupported");
    default:
        //% "The keyring could not complete the operation (error %1)."
        return qtTrId("settings.keychain.error_other").arg(m_status);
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
            return SecretStore::shared()->update(service(), account, data);
        },
        [](const QString& account, const QByteArray& data) {
            return SecretStore::shared()->add(service(), account, data);
        },
        [](const QString& account) { return SecretStore::shared()->remove(service(), account); },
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
    return text->trimmed();
}

void KeychainStore::write(const QString& account, const QString& value, const MutationBackend& backend)
{
    const QByteArray data = value.trimmed().toUtf8();
    if (data.isEmpty()) {
        throwUnlessDone(backend.deleteItem(account));
        return;
    }
    const SecretStatus updated = backend.update(account, data);
    if (updated == secretSuccess)
        return;
    if (updated != secretItemNotFound)
        throw KeychainError(updated);
    const SecretStatus added = backend.add(account, data);
    if (added != secretSuccess)
        throw KeychainError(added);
}

void KeychainStore::deleteItem(const QString& account)
{
    throwUnlessDone(SecretStore::shared()->remove(service(), account));
}

} // namespace quorvane
