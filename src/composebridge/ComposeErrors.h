#pragma once

#include <QString>

#include <exception>

namespace quorvane {

// A model's rewrite of a draft failed the safety checks and must not be written.
// Thrown by value; errorDescription() is the localized text shown to the user.
class DraftRewriteSafetyError : public std::exception {
public:
    enum class Kind { unsafeOutput };

    static DraftRewriteSafetyError unsafeOutput() { return DraftRewriteSafetyError(); }

    Kind kind() const { return Kind::unsafeOutput; }
    QString errorDescription() const;
    const char* what() const noexcept override;

    bool operator==(const DraftRewriteSafetyError&) const { return true; }
};

inline size_t qHash(const DraftRewriteSafetyError&, size_t seed = 0) noexcept
{
    return seed;
}

// No learned voice can be used for the draft's sending account. Thrown by value.
class VoiceContextError : public std::exception {
public:
    enum class Kind { voiceNotLearned, accountUnidentified };

    // `account` is the account as the user knows it; it is shown in the text.
    static VoiceContextError voiceNotLearned(const QString& account);
    static VoiceContextError accountUnidentified();

    Kind kind() const { return m_kind; }
    // voiceNotLearned: the account; empty otherwise.
    const QString& account() const { return m_account; }

    QString errorDescription() const;
    // The case's name, never user data.
    const char* what() const noexcept override;

    bool operator==(const VoiceContextError& other) const
    {
        return m_kind == other.m_kind && m_account == other.m_account;
    }

private:
    VoiceContextError(Kind kind, QString account) : m_kind(kind), m_account(std::move(account)) {}

    Kind m_kind;
    QString m_account;
};

} // namespace quorvane
