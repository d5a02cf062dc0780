#pragma once

// Ed25519 signature checks (OpenSSL's libcrypto): the updater's proof that a feed or an
// archive comes from the maker. Pure functions; any thread.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

namespace quorvane::Ed25519 {

inline constexpr qsizetype publicKeyBytes = 32;
inline constexpr qsizetype signatureBytes = 64;

// The raw 32-byte key from its base64 form; nothing for anything else.
std::optional<QByteArray> decodePublicKey(const QString& base64);

// Whether `signature` (raw, 64 bytes) is the signature of `message` under `publicKey`
// (raw, 32 bytes). Anything malformed is simply not valid.
bool verify(QByteArrayView publicKey, QByteArrayView signature, QByteArrayView message);

// The same over the whole file at `path`, read through a memory mapping; false when the
// file cannot be read.
bool verifyFile(QByteArrayView publicKey, QByteArrayView signature, const QString& path);

} // namespace quorvane::Ed25519
