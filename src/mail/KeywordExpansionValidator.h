#pragma once

#include <QString>
#include <QStringList>

namespace quorvane {

// The last gate before a keyword expansion is written into the user's draft: a model answer
// that signs off, invents a placeholder or a fact, or runs away in length is refused.
// Pure and thread-safe.
namespace KeywordExpansionValidator {

enum class Reason { empty, signOff, inventedAnchor, excessiveLength };

class Verdict {
public:
    static Verdict accepted() { return Verdict(false, Reason::empty); }
    static Verdict rejected(Reason reason) { return Verdict(true, reason); }

    bool isAccepted() const { return !m_rejected; }
    // The reason of a rejection; meaningless for an accepted verdict.
    Reason reason() const { return m_reason; }

    bool operator==(const Verdict& other) const
    {
        return m_rejected == other.m_rejected && (!m_rejected || m_reason == other.m_reason);
    }

private:
    Verdict(bool rejected, Reason reason) : m_rejected(rejected), m_reason(reason) {}

    bool m_rejected;
    Reason m_reason;
};

// The checks in order: empty, sign-off block, invented placeholder or fact, length.
Verdict validate(const QString& keywords, const QString& expansion, const QStringList& originalMessageAnchors);

// The checkable facts of a text: web addresses, then e-mail addresses, then numbers, each in
// order of occurrence, trimmed of surrounding punctuation and lower-cased; duplicates kept.
QStringList anchors(const QString& text);

// A bracketed or double-braced template slot in the expansion that the keywords lack.
bool hasInventedPlaceholder(const QString& expansion, const QString& keywords);

// Runs of characters between Unicode white space (line breaks included).
int wordCount(const QString& text);

} // namespace KeywordExpansionValidator

} // namespace quorvane
