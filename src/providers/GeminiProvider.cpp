/*
 * Sends a conversation to generateContent and takes the text out of the JSON answer. complete()
 * wraps the preparation in a coroutine that reads the key, then the model, has endpoint() check
 * the name and build the URL, and adds the body; completeWith receives it together with
 * parseAnswer. The builders and the parser work on their arguments alone, without the provider's
 * state.
 */
#include "providers/GeminiProvider.h"

#include "foundation/Json.h"
#include "settings/AppSettings.h"

#include <algorithm>

namespace quorvane {

using nlohmann::json;

namespace {

constexpr double temperature = 0.4;

// Compares code units because QChar's own letter and digit tests also accept characters outside
// ASCII.
bool isModelNameCharacter(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9') || u == u'.' || u == u'_'
           || u == u'-';
}

json textParts(const QString& text)
{
    // The nested braces make a one-element array holding an object: "Hi" becomes [{"text": "Hi"}].
    return json::array({{{"text", text}}});
}

} // namespace

GeminiProvider::GeminiProvider(QUrl apiBase, AppSettings* settings)
    : m_apiBase(std::move(apiBase))
    , m_settings(settings)
{
}

QUrl GeminiProvider::vendorBase()
{
    return QUrl(QStringLiteral("https://generativelanguage.googleapis.com"));
}

std::optional<QUrl> GeminiProvider::endpoint(const QString& model, const QUrl& apiBase)
{
    const QString name = model.trimmed();
    // The empty test is needed because all_of is true for an empty range. "my-model.1" passes,
    // "a/b" does not.
    if (name.isEmpty() || !std::all_of(name.begin(), name.end(), isModelNameCharacter))
        return std::nullopt;
    QUrl url = apiBase;
    // Replaces any path `apiBase` has instead of appending to it.
    url.setPath(QStringLiteral("/v1beta/models/") + name + QStringLiteral(":generateContent"));
    return url;
}

json GeminiProvider::requestBody(const QString& system, const AIConversation& messages)
{
    json contents = json::array();
    for (const AIMessage& message : messages) {
        if (message.role == AIMessage::Role::system)
            continue;
        // Only assistant turns need translating; whatever else is left is sent as "user".
        const char* role = message.role == AIMessage::Role::assistant ? "model" : "user";
        contents.push_back({{"role", role}, {"parts", textParts(message.text)}});
    }
    return {{"system_instruction", {{"parts", textParts(system)}}},
            {"contents", std::move(contents)},
            {"generationConfig", {{"temperature", temperature}}}};
}

QString GeminiProvider::parseAnswer(const QByteArray& answer)
{
    const json document = parseJson(answer);
    if (!document.is_object())
        throw AIError::decode();
    const auto candidates = document.find("candidates");
    // The empty test must come before front(), which is undefined on an empty array.
    if (candidates == document.end() || !isArrayOfObjects(*candidates) || candidates->empty())
        throw AIError::decode();
    const json& first = candidates->front();
    const auto content = first.find("content");
    // A candidate that carries no content, such as {"finishReason": "SAFETY"}, is reported as a
    // decode error and not as an empty answer.
    if (content == first.end() || !content->is_object())
        throw AIError::decode();
    const auto parts = content->find("parts");
    if (parts == content->end() || !isArrayOfObjects(*parts))
        throw AIError::decode();
    return joinedTexts(*parts);
}

QCoro::Task<QString> GeminiProvider::complete(QString system, AIConversation messages, CancellationToken token)
{
    // Copies everything the call needs: the provider may be gone before it ends.
    PrepareRequest prepare = [apiBase = m_apiBase, settings = m_settings, system = std::move(system),
                              messages = std::move(messages)](CancellationToken token) -> QCoro::Task<ProviderRequest> {
        const QString key = co_await readAPIKey(AIProviderKind::gemini, token);
        const QString model = (settings ? *settings : AppSettings::shared()).model(AIProviderKind::gemini);
        // A name that could change the path (a slash, a query, an escape) is refused
        // before anything is sent.
        const std::optional<QUrl> url = endpoint(model, apiBase);
        // A refused name gives the same error as an answer of the wrong shape, and only after the
        // key has been read.
        if (!url)
            throw AIError::decode();
        co_return ProviderRequest{*url, {{QStringLiteral("x-goog-api-key"), key}}, requestBody(system, messages)};
    };
    // The outer token is moved here; the lambda's `token` is a separate parameter, supplied when
    // the preparation is run.
    return completeWith(std::move(prepare), parseAnswer, std::move(token));
}

} // namespace quorvane
