#include "onboarding/GroqKeyShape.h"

#include "foundation/Graphemes.h"

#include <unicode/uchar.h>

namespace quorvane {

namespace {

bool isBodyScalar(char32_t scalar)
{
    return (U_GET_GC_MASK(UChar32(scalar)) & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK)) != 0;
}

// Whether the prefix occurs at all. Its underscore is rare in ordinary text, and a search
// for one character runs vectorised, so copied prose is rejected at memory speed.
bool containsPrefix(QStringView text)
{
    const QStringView prefix = GroqKeyShape::prefix;
    const qsizetype tail = prefix.size() - 1;
    qsizetype at = text.indexOf(prefix.back(), tail);
    while (at >= 0) {
        if (text.mid(at - tail, prefix.size()) == prefix)
            return true;
        at = text.indexOf(prefix.back(), at + 1);
    }
    return false;
}

bool isBreak(QChar c)
{
    // White space and line breaks of every kind, as the trim uses them.
    return c.isSpace();
}

} // namespace

bool GroqKeyShape::looksLikeGroqKey(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (!trimmed.startsWith(prefix, Qt::CaseSensitive))
        return false;
    const QStringView body = QStringView(trimmed).mid(prefix.size());
    // A cheap bound first: every cluster has at least one code unit, at most two per scalar.
    if (body.size() < minBodyLength)
        return false;
    for (qsizetype i = 0; i < body.size(); ++i) {
        char32_t scalar = body[i].unicode();
        if (QChar::isHighSurrogate(scalar) && i + 1 < body.size() && body[i + 1].isLowSurrogate()) {
            // Read both halves before moving on: the order of a call's arguments is unspecified.
            scalar = QChar::surrogateToUcs4(body[i].unicode(), body[i + 1].unicode());
            ++i;
        }
        // A lone surrogate is no letter, mark or number either.
        if (!isBodyScalar(scalar))
            return false;
    }
    const qsizetype length = graphemeCount(body.toString());
    return length >= minBodyLength && length <= maxBodyLength;
}

std::optional<QString> GroqKeyShape::firstGroqKey(const QString& text)
{
    if (!containsPrefix(text))
        return std::nullopt;
    s_splits.fetch_add(1, std::memory_order_relaxed);
    const qsizetype size = text.size();
    qsizetype i = 0;
    while (i < size) {
        while (i < size && isBreak(text.at(i)))
            ++i;
        const qsizetype start = i;
        while (i < size && !isBreak(text.at(i)))
            ++i;
        if (i == start)
            break;
        // Only pieces that can start a key are tested at all.
        const QStringView piece = QStringView(text).mid(start, i - start);
        if (piece.startsWith(prefix) && looksLikeGroqKey(piece.toString()))
            return piece.toString();
    }
    return std::nullopt;
}

GroqCatch GroqCatchMachine::manualSubmit(const GroqCatch& state, const QString& typed)
{
    const QString trimmed = typed.trimmed();
    if (trimmed.isEmpty())
        return state;
    if (GroqKeyShape::looksLikeGroqKey(trimmed))
        return GroqCatch::caught(trimmed);
    return GroqCatch::failed(GroqCatchFailure::wrongShape);
}

} // namespace quorvane
