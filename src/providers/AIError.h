#pragma once

#include <QString>

#include <exception>
#include <string>

namespace quorvane {

// The failure of a model request. Its user-facing text is errorDescription(), looked up
// in the current language when asked for; what() is a short stable tag without any body
// text, safe for diagnostics.
class AIError : public std::exception {
public:
    enum class Kind {
        // The service answered with an unsuccessful HTTP status.
        http,
        // The provider cannot be used now; text() is already localized.
        providerUnavailable,
        // No API key is stored for the provider.
        missingKey,
        // The answer is not in the expected form.
        decode,
        // The network is unavailable.
        offline,
    };

    static AIError http(int statusCode, QString body);
    static AIError providerUnavailable(QString text);
    static AIError missingKey();
    static AIError decode();
    static AIError offline();

    Kind kind() const noexcept { return m_kind; }
    // The HTTP status of an http error; 0 otherwise.
    int statusCode() const noexcept { return m_statusCode; }
    // The whole response body of an http error (shortened only for display).
    const QString& body() const noexcept { return m_text; }
    // The ready-made text of providerUnavailable.
    const QString& text() const noexcept { return m_text; }

    // The text shown to the user. For http: the status and the first 240 user-perceived
    // characters of the body.
    QString errorDescription() const;

    const char* what() const noexcept override { return m_tag.c_str(); }

    bool operator==(const AIError& other) const;

private:
    AIError(Kind kind, int statusCode, QString text);

    Kind m_kind;
    int m_statusCode;
    QString m_text;
    std::string m_tag;
};

} // namespace quorvane
