#pragma once

// Google's Gemini models over the Generative Language API's generateContent method: the
// whole answer in one request; its stream is the interface's single chunk. The API key
// (from the keyring, sent only in a header) and the model (from the settings) are read
// afresh on every call. The model name becomes part of the request's path, so only plain
// names pass.

#include "providers/AIProvider.h"
#include "providers/ProviderCalls.h"

#include <QUrl>

#include <nlohmann/json.hpp>

#include <optional>

namespace quorvane {

class AppSettings;

class GeminiProvider final : public AIProvider {
public:
    using AIProvider::complete;

    // `apiBase` (scheme, host and port) and `settings` exist for tests; the routing uses
    // the defaults (nullptr is the process's settings).
    explicit GeminiProvider(QUrl apiBase = vendorBase(), AppSettings* settings = nullptr);

    // https://generativelanguage.googleapis.com
    static QUrl vendorBase();

    // The generateContent URL of a model, "<base>/v1beta/models/<name>:generateContent",
    // with the name trimmed of white space; nothing when the trimmed name is empty or holds
    // anything but ASCII letters, digits, ".", "_" and "-".
    static std::optional<QUrl> endpoint(const QString& model, const QUrl& apiBase = vendorBase());

    AIProviderKind kind() const override { return AIProviderKind::gemini; }

    QCoro::Task<QString> complete(QString system, AIConversation messages, CancellationToken token = {}) override;

    // "system_instruction", "contents" (assistant turns in the role "model", system-role
    // messages left out) and "generationConfig" with "temperature" 0.4.
    static nlohmann::json requestBody(const QString& system, const AIConversation& messages);

    // The "text" strings of the first candidate's "content"."parts", joined by line feeds.
    // Throws the JSON parser's JsonDecodeError when the bytes are not JSON, AIError::decode
    // when that shape is missing.
    static QString parseAnswer(const QByteArray& answer);

private:
    QUrl m_apiBase;
    AppSettings* m_settings;
};

} // namespace quorvane
