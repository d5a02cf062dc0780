/*
 * Builds the error value for failed model requests and derives two texts from it: a tag fixed at
 * construction and a description made on each request. The named factories all go through one
 * private constructor. m_text holds the response body or the ready-made message, depending on the
 * kind, and stays empty for the other kinds.
 */
#include "providers/AIError.h"

#include "foundation/Graphemes.h"
#include "foundation/Localization.h"

namespace quorvane {

namespace {

constexpr qsizetype bodyCharactersShown = 240;

// Status 429 gives "AIError.http(429)"; the other kinds ignore statusCode. The text argument is
// not passed in, so it cannot end up in what().
std::string tagFor(AIError::Kind kind, int statusCode)
{
    switch (kind) {
    case AIError::Kind::http:
        return "AIError.http(" + std::to_string(statusCode) + ")";
    case AIError::Kind::providerUnavailable:
        return "AIError.providerUnavailable";
    case AIError::Kind::missingKey:
        return "AIError.missingKey";
    case AIError::Kind::decode:
        return "AIError.decode";
    case AIError::Kind::offline:
        return "AIError.offline";
    }
    return "AIError";
}

} // namespace

AIError::AIError(Kind kind, int statusCode, QString text)
    : m_kind(kind)
    , m_statusCode(statusCode)
    , m_text(std::move(text))
    , m_tag(tagFor(kind, statusCode))
{
}

AIError AIError::http(int statusCode, QString body)
{
    return AIError(Kind::http, statusCode, std::move(body));
}

AIError AIError::providerUnavailable(QString text)
{
    return AIError(Kind::providerUnavailable, 0, std::move(text));
}

AIError AIError::missingKey()
{
    return AIError(Kind::missingKey, 0, {});
}

AIError AIError::decode()
{
    return AIError(Kind::decode, 0, {});
}

AIError AIError::offline()
{
    return AIError(Kind::offline, 0, {});
}

QString AIError::errorDescription() const
{
    switch (m_kind) {
    case Kind::http:
        // Cutting by grapheme keeps a combined character whole at the limit; m_text itself is not
        // shortened.
        return trFormat("error.provider_http", m_statusCode, graphemePrefix(m_text, bodyCharactersShown));
    case Kind::providerUnavailable:
        return m_text;
    case Kind::missingKey:
        return tr("error.ai_missing_key");
    case Kind::decode:
        return tr("error.provider_decode");
    case Kind::offline:
        return tr("error.offline");
    }
    return {};
}

bool AIError::operator==(const AIError& other) const
{
    // m_tag is left out because it follows from the kind and status.
    return m_kind == other.m_kind && m_statusCode == other.m_statusCode && m_text == other.m_text;
}

} // namespace quorvane
