#pragma once

// Replaces people's names, e-mail addresses and phone numbers in a prompt by numbered
// placeholders ("[PERSON_1]") before it leaves the machine, and puts the real values back
// into the answer, whole or streamed. One masker serves exactly one completion call; the
// pairing of placeholders and values lives only in its memory and is never stored or logged.
// Not thread-safe: one task at a time uses a masker and its stream restorer.

#include "platform/text/TextAnalysis.h"
#include "providers/AIMessage.h"

#include <QHash>
#include <QSet>
#include <QString>

#include <map>
#include <memory>
#include <optional>
#include <utility>

namespace quorvane {

class PersonalDetailMasker {
public:
    enum class Kind { person, email, phone };

    // "PERSON", "EMAIL", "PHONE".
    static QString rawValue(Kind kind);
    static std::optional<Kind> kindFromRawValue(const QString& raw);
    static QList<Kind> allKinds();

    struct Token {
        Kind kind = Kind::person;
        qint64 index = 0;

        // "[PERSON_1]".
        QString text() const;
        friend bool operator==(const Token&, const Token&) = default;
    };

    class StreamRestorer;

    // The fixed note for the model, appended to the system text once anything was masked.
    static const QString& privacyNote();

    // `regexTimeLimit`: the budget of each search while masking (IcuRegex units).
    explicit PersonalDetailMasker(int regexTimeLimit = IcuRegex::defaultTimeLimit);

    // The new system text and conversation (same messages, roles and order; texts masked).
    // Fails closed: when a search runs out of time, a detail may have been missed, so this
    // throws AIError (providerUnavailable) and the request must not be sent.
    std::pair<QString, AIConversation> mask(const QString& system, const AIConversation& messages);
    // `text` with every placeholder this masker handed out replaced by its real value.
    QString restore(const QString& text) const;

    // The placeholders handed out so far and their values.
    const QHash<Token, QString>& valueForToken() const { return m_valueForToken; }

private:
    Token token(const QString& value, Kind kind);
    QString replaceWholeWord(const QString& word, Kind kind, const QString& text);

    int m_timeLimit;
    QHash<Token, QString> m_valueForToken;
    QHash<QString, Token> m_tokenForValue;
    std::map<Kind, qint64> m_nextIndex;
    QSet<Token> m_reserved;
};

size_t qHash(const PersonalDetailMasker::Token& token, size_t seed = 0) noexcept;

// Restores an answer that arrives in pieces. The last 16 UTF-16 code units (and the start of
// any placeholder reaching into them) are held back so that a placeholder is never split;
// when the stream ends, the owner takes `pending`, empties it and passes it to `restore`.
class PersonalDetailMasker::StreamRestorer {
public:
    explicit StreamRestorer(std::shared_ptr<PersonalDetailMasker> masker);

    // The restored text that can be handed on now; possibly empty.
    QString feed(const QString& piece);

    // Received but not yet handed on.
    QString pending;

private:
    qsizetype safeCut(qsizetype cut) const;

    std::shared_ptr<PersonalDetailMasker> m_masker;
};

} // namespace quorvane
