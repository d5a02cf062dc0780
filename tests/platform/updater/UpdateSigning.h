#pragma once

// A throw-away Ed25519 key pair made by each test (OpenSSL), and the feeds it signs: nothing
// signed here is ever trusted outside the test that made it.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <openssl/evp.h>

#include <memory>
#include <stdexcept>

namespace quorvane::testing {

class TestSigningKey {
public:
    TestSigningKey()
        : m_key(nullptr, &EVP_PKEY_free)
    {
        std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> context(EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr),
                                                                           &EVP_PKEY_CTX_free);
        EVP_PKEY* key = nullptr;
        if (!context || EVP_PKEY_keygen_init(context.get()) != 1 || EVP_PKEY_keygen(context.get(), &key) != 1)
            throw std::runtime_error("no Ed25519 key");
        m_key.reset(key);
    }

    // Base64 of the raw 32-byte public key, as the build is configured with it.
    QString publicKeyBase64() const
    {
        unsigned char raw[32];
        size_t length = sizeof raw;
        EVP_PKEY_get_raw_public_key(m_key.get(), raw, &length);
        return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(raw), int(length)).toBase64());
    }

    // The raw 64-byte signature of `message`.
    QByteArray sign(const QByteArray& message) const
    {
        std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
        unsigned char signature[64];
        size_t length = sizeof signature;
        if (EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, m_key.get()) != 1
            || EVP_DigestSign(context.get(), signature, &length, reinterpret_cast<const unsigned char*>(message.constData()),
                              size_t(message.size()))
                   != 1)
            throw std::runtime_error("signing failed");
        return QByteArray(reinterpret_cast<const char*>(signature), int(length));
    }
    QByteArray signBase64(const QByteArray& message) const { return sign(message).toBase64(); }

private:
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> m_key;
};

// One <item> of a feed; `extra` goes inside the item as it is.
struct FeedEntry {
    QString build;
    QString shortVersion;
    QString archiveUrl;
    qint64 length = 0;
    // Base64 signature; empty leaves the attribute out.
    QByteArray signature;
    QString channel;
    QString releaseNotes;
};

inline QByteArray feedDocument(const QList<FeedEntry>& entries)
{
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                     "<rss version=\"2.0\" xmlns:q=\"https://quorvane.app/xmlns/updates\">\n<channel>\n"
                     "<title>Quorvane</title>\n";
    for (const FeedEntry& entry : entries) {
        xml += "<item>\n<title>Quorvane " + entry.shortVersion.toUtf8() + "</title>\n";
        xml += "<q:build>" + entry.build.toUtf8() + "</q:build>\n";
        xml += "<q:shortVersion>" + entry.shortVersion.toUtf8() + "</q:shortVersion>\n";
        if (!entry.channel.isEmpty())
            xml += "<q:channel>" + entry.channel.toUtf8() + "</q:channel>\n";
        if (!entry.releaseNotes.isEmpty())
            xml += "<q:releaseNotesLink>" + entry.releaseNotes.toUtf8() + "</q:releaseNotesLink>\n";
        xml += "<pubDate>Tue, 01 Dec 2026 10:00:00 +0000</pubDate>\n";
        xml += "<enclosure url=\"" + entry.archiveUrl.toUtf8() + "\" length=\"" + QByteArray::number(entry.length)
               + "\" type=\"application/gzip\"";
        if (!entry.signature.isEmpty())
            xml += " q:edSignature=\"" + entry.signature + "\"";
        xml += "/>\n</item>\n";
    }
    xml += "</channel>\n</rss>\n";
    return xml;
}

} // namespace quorvane::testing
