#include "drafting/ThreadBudget.h"

#include "drafting/MessageBodyParser.h"

#include <algorithm>

namespace quorvane::ThreadBudget {

namespace {

// How far back from a cut a line end is looked for, so that whole lines are kept.
constexpr qsizetype lineSearch = 400;

// A cut that keeps text[0, cut): moved back to just after a line end when one is near, and
// off the middle of a surrogate pair.
qsizetype headCut(const QString& text, qsizetype cut)
{
    cut = std::clamp<qsizetype>(cut, 0, text.size());
    if (cut == text.size())
        return cut;
    const qsizetype newline = text.lastIndexOf(u'\n', cut - 1);
    if (newline >= 0 && cut - (newline + 1) <= lineSearch)
        return newline + 1;
    if (cut > 0 && text.at(cut - 1).isHighSurrogate())
        --cut;
    return cut;
}

// A cut that keeps text[cut, end): moved forward to just after a line end when one is near.
qsizetype tailCut(const QString& text, qsizetype cut)
{
    cut = std::clamp<qsizetype>(cut, 0, text.size());
    if (cut == 0)
        return cut;
    const qsizetype newline = text.indexOf(u'\n', cut);
    if (newline >= 0 && newline + 1 - cut <= lineSearch && newline + 1 < text.size())
        return newline + 1;
    if (cut < text.size() && text.at(cut).isLowSurrogate())
        ++cut;
    return cut;
}

} // namespace

qsizetype forProvider(AIProviderKind kind)
{
    // Characters, about four to a token, with room left for the instructions, the style
    // block and the answer.
    switch (kind) {
    case AIProviderKind::apple: return 8'000;        // on-device model, a few thousand tokens
    case AIProviderKind::ollama:
    case AIProviderKind::localopenai: return 24'000; // local servers' common 8K-token default
    case AIProviderKind::groq: return 32'000;        // small per-minute token allowances
    case AIProviderKind::claude:
    case AIProviderKind::openai:
    case AIProviderKind::gemini:
    case AIProviderKind::grok:
    case AIProviderKind::deepseek: return 120'000;
    }
    return 24'000;
}

Fitted fit(const QString& content, qsizetype budget)
{
    if (content.size() <= budget)
        return {content, false};
    const qsizetype markerLine = marker.size() + 1; // the marker and its line end
    const qsizetype room = std::max<qsizetype>(budget - markerLine, 1);

    const qsizetype historyAt = MessageBodyParser::quotedHistoryStart(content);
    const qsizetype newestEnd = historyAt < 0 ? content.size() : historyAt;
    if (newestEnd <= room) {
        // The newest part stays whole; the quoted history keeps its newest layers, which come
        // first, as far as they fit.
        const qsizetype cut = headCut(content, room);
        const qsizetype keep = std::max(newestEnd, cut);
        QString text = content.left(keep);
        if (!text.isEmpty() && !text.endsWith(u'\n'))
            text += u'\n';
        return {text + marker, true};
    }
    // Even the newest part is over: its latest text, the rest left out.
    const QString newest = content.left(newestEnd);
    const qsizetype from = tailCut(newest, newest.size() - room);
    return {marker + u'\n' + newest.mid(from), true};
}

} // namespace quorvane::ThreadBudget
