#pragma once

// An error of the updater: a domain, an integer code and a readable description, like the
// platform error objects the update controller logs. Errors of the updater's own domain use
// the codes below; other domains may pass through (a delegate cannot tell them apart
// otherwise). Thrown through co_await.

#include <QString>

#include <exception>
#include <string>

namespace quorvane {

class UpdaterError : public std::exception {
public:
    static inline const QString domain = QStringLiteral("ai.quorvane.updater");

    enum Code : int {
        // A check that found no build newer than the running one.
        noUpdateFound = 1001,
        // The server could not be reached, answered with an error, timed out or redirected
        // somewhere refused.
        network = 1002,
        // The feed is not a readable feed, or is larger than allowed.
        feedUnreadable = 1003,
        // The feed's detached signature is missing or does not hold.
        feedSignature = 1004,
        // The offered archive carries no signature.
        archiveSignatureMissing = 1005,
        // The archive's signature does not hold for the downloaded bytes.
        archiveSignatureInvalid = 1006,
        // The archive's length differs from the one the feed states.
        lengthMismatch = 1007,
        // The download folder or the file could not be written.
        disk = 1008,
        // This build has no (valid) signing key or feed address: updates are unavailable.
        unavailable = 1009,
    };

    UpdaterError(QString errorDomain, int code, QString description);
    // An error of the updater's own domain.
    UpdaterError(Code code, QString description);

    QString errorDomain() const { return m_domain; }
    int code() const { return m_code; }
    // The readable description alone.
    QString description() const { return m_description; }
    // Domain, code and description, as the log shows an error:
    // Error Domain=ai.quorvane.updater Code=1002 "The feed could not be loaded: ..."
    QString fullDescription() const;
    bool isNoUpdateFound() const { return m_domain == domain && m_code == noUpdateFound; }

    const char* what() const noexcept override { return m_what.c_str(); }

private:
    QString m_domain;
    int m_code;
    QString m_description;
    std::string m_what;
};

} // namespace quorvane
