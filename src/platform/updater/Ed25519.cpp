#include "platform/updater/Ed25519.h"

#include <QFile>

#include <openssl/evp.h>

#include <algorithm>
#include <memory>

#include <sys/mman.h>

namespace quorvane::Ed25519 {

std::optional<QByteArray> decodePublicKey(const QString& base64)
{
    const auto decoded = QByteArray::fromBase64Encoding(base64.trimmed().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() != publicKeyBytes)
        return std::nullopt;
    return decoded.decoded;
}

bool verify(QByteArrayView publicKey, QByteArrayView signature, QByteArrayView message)
{
    if (publicKey.size() != publicKeyBytes || signature.size() != signatureBytes)
        return false;
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char*>(publicKey.data()),
                                    std::size_t(publicKey.size())),
        &EVP_PKEY_free);
    if (!key)
        return false;
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!context || EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return false;
    // An empty view may have no data pointer; libcrypto wants one anyway.
    static const unsigned char nothing = 0;
    const auto* bytes = message.empty() ? &nothing : reinterpret_cast<const unsigned char*>(message.data());
    return EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(signature.data()),
                            std::size_t(signature.size()), bytes, std::size_t(message.size()))
           == 1;
}

bool verifyFile(QByteArrayView publicKey, QByteArrayView signature, const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const qint64 size = file.size();
    if (size == 0)
        return verify(publicKey, signature, {});
    uchar* mapped = file.map(0, size);
    if (!mapped)
        return false;
    const bool valid = verify(publicKey, signature, QByteArrayView(reinterpret_cast<const char*>(mapped), size));
    // Dropping a large mapping at once holds the process's memory-map lock for long enough
    // to stall other threads (the main thread's own allocations wait for it): its pages
    // are let go in portions first, which needs only the shared lock.
    constexpr qint64 portion = 8 * 1024 * 1024;
    for (qint64 offset = 0; offset < size; offset += portion)
        ::madvise(mapped + offset, std::size_t(std::min(portion, size - offset)), MADV_DONTNEED);
    file.unmap(mapped);
    return valid;
}

} // namespace quorvane::Ed25519
