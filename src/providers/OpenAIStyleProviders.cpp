/*
 * Turns a conversation into a chat-completions request and reads the reply, either as one document
 * or event by event. Both complete() and completeStream() hand a prepareChat() callable to the
 * shared call code together with the parser that fits: parseChatCompletionAnswer() or
 * parseChatStreamEvent(). The vendors differ in the Wire value their constructors pass, which
 * decides the endpoint, key, model and optional body fields. Stream events go through
 * StreamEventScanner first, and a full document is built just when a top-level "error" key turns
 * up, so the two ways of reading must keep giving the same result.
 */
#include "providers/OpenAIStyleProviders.h"

#include "foundation/Json.h"
#include "providers/HTTP.h"
#include "settings/AppSettings.h"

namespace quorvane {

namespace {

using nlohmann::json;

// "choices" as an array of objects, not empty; its first element.
const json* firstChoice(const json& document)
{
    if (!document.is_object())
        return nullptr;
    const auto choices = document.find("choices");
    if (choices == document.end() || !choices->is_array() || choices->empty())
        return nullptr;
    // The later choices are not used, but one that is not an object spoils the whole array; the
    // scanner's choicesAreObjects keeps the same rule.
    for (const json& choice : *choices) {
        if (!choice.is_object())
            return nullptr;
    }
    // Points into the caller's document, which must outlive it; the same holds for contentOf().
    return &choices->front();
}

// member.content as a string, when member is an object holding one.
const json* contentOf(const json& choice, const char* member)
{
    const auto holder = choice.find(member);
    if (holder == choice.end() || !holder->is_object())
        return nullptr;
    const auto content = holder->find("content");
    if (content == holder->end() || !content->is_string())
        return nullptr;
    return &*content;
}

// Finds choices[0].delta.content in one pass over the payload without building a
// document: events arrive once per token, and the document of each would cost dozens of
// allocations. The reading is the document's: the last of duplicate members counts, and
// "choices" must be a non-empty array of objects. A top-level "error" member stops the
// scan (sawError); the caller then reads the document.
struct StreamEventScanner {
    using string_t = json::string_t;
    using binary_t = json::binary_t;

    // What the open container at each level is. In {"choices":[{"delta":{"content":"Hi"}}]} the
    // levels 1 to 4 are top, choices, firstChoice and delta, and "Hi" arrives while delta is
    // innermost.
    enum class Frame : quint8 { other, top, choices, firstChoice, delta };
    // The last key read in a container, as far as it matters: key() stores it and the value() call
    // that follows acts on it.
    enum class Member : quint8 { none, choices, delta, content };

    // Containers deeper than this are all "other", which is all they can be.
    static constexpr int tracked = 5;
    Frame frames[tracked] = {};
    Member members[tracked] = {};
    int depth = 0;

    bool sawError = false;
    bool topIsObject = false;
    bool choicesIsArray = false;
    int choiceCount = 0;
    bool choicesAreObjects = true;
    bool deltaIsObject = false;
    bool hasContent = false;
    QString content;

    bool hasDeltaText() const
    {
        // Meant for the end of the payload, since a later duplicate can still undo what an earlier
        // member set.
        return topIsObject && choicesIsArray && choiceCount > 0 && choicesAreObjects && deltaIsObject && hasContent;
    }

    Frame frame() const { return depth == 0 ? Frame::other : depth <= tracked ? frames[depth - 1] : Frame::other; }
    Member member() const { return depth == 0 || depth > tracked ? Member::none : members[depth - 1]; }

    void push(Frame f)
    {
        // Beyond the tracked levels only the depth is counted, so that the end calls lead back to
        // the right frame.
        if (depth < tracked) {
            frames[depth] = f;
            members[depth] = Member::none;
        }
        ++depth;
    }

    enum class Value { string, scalar, object, array };

    // A value begins inside the current container: what does it mean there?
    bool value(Value kind, const string_t* text = nullptr)
    {
        const bool container = kind == Value::object || kind == Value::array;
        if (depth == 0) {
            // Returning false ends the parse, so a top-level array or scalar leaves
            // parseChatStreamEvent() the same way as text that is not JSON: with an empty event.
            if (kind != Value::object)
                return false; // not an object: nothing to read
            topIsObject = true;
            push(Frame::top);
            return true;
        }
        Frame next = Frame::other;
        switch (frame()) {
        case Frame::top:
            if (member() == Member::choices) {
                // A later "choices" replaces an earlier one.
                choicesIsArray = kind == Value::array;
                // All that was learned from the earlier array is dropped: with
                // {"choices":[{"delta":{"content":"a"}}],"choices":[]} the count ends at 0 and no
                // text is reported.
                choiceCount = 0;
                choicesAreObjects = true;
                deltaIsObject = false;
                hasContent = false;
                if (choicesIsArray)
                    next = Frame::choices;
            }
            break;
        case Frame::choices:
            // Counts elements of any type, so choiceCount == 1 means the first element; the
            // objects after it stay Frame::other and their deltas are not read.
            ++choiceCount;
            if (kind != Value::object)
                choicesAreObjects = false;
            else if (choiceCount == 1)
                next = Frame::firstChoice;
            break;
        case Frame::firstChoice:
            if (member() == Member::delta) {
                deltaIsObject = kind == Value::object;
                // A second "delta" replaces the first, so content found in the first no longer
                // counts.
                hasContent = false;
                if (deltaIsObject)
                    next = Frame::delta;
            }
            break;
        case Frame::delta:
            if (member() == Member::content) {
                // A null or other non-string "content" clears the flag, also when an earlier
                // duplicate held a string.
                hasContent = kind == Value::string;
                if (hasContent)
                    content = QString::fromUtf8(text->data(), qsizetype(text->size()));
            }
            break;
        case Frame::other:
            break;
        }
        // Pushed after the switch, which still needs the parent's frame. Strings and scalars have
        // no end call, so pushing them would leave the depth too high.
        if (container)
            push(next);
        return true;
    }

    bool null() { return value(Value::scalar); }
    bool boolean(bool) { return value(Value::scalar); }
    bool number_integer(json::number_integer_t) { return value(Value::scalar); }
    bool number_unsigned(json::number_unsigned_t) { return value(Value::scalar); }
    bool number_float(json::number_float_t, const string_t&) { return value(Value::scalar); }
    bool string(string_t& text) { return value(Value::string, &text); }
    bool binary(binary_t&) { return value(Value::scalar); }
    bool start_object(std::size_t) { return value(Value::object); }
    bool start_array(std::size_t) { return value(Value::array); }
    bool end_object()
    {
        --depth;
        return true;
    }
    bool end_array()
    {
        --depth;
        return true;
    }
    bool key(string_t& name)
    {
        // A key with no meaning here stores none, or its value would be taken for that of the key
        // before it.
        Member m = Member::none;
        switch (frame()) {
        case Frame::top:
            if (name == "error") {
                sawError = true;
                return false;
            }
            if (name == "choices")
                m = Member::choices;
            break;
        case Frame::firstChoice:
            if (name == "delta")
                m = Member::delta;
            break;
        case Frame::delta:
            if (name == "content")
                m = Member::content;
            break;
        case Frame::choices:
        case Frame::other:
            break;
        }
        if (depth >= 1 && depth <= tracked)
            members[depth - 1] = m;
        return true;
    }
    // Nothing is thrown for malformed text: false makes sax_parse() return false.
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }
};

constexpr double temperature = 0.4;

HTTPHeaders authorization(const QString& key)
{
    return {{QStringLiteral("Authorization"), QStringLiteral("Bearer ") + key}};
}

AppSettings& settingsOf(const OpenAIStyleProvider::Wire& wire)
{
    return wire.settings ? *wire.settings : AppSettings::shared();
}

// Copies everything the call needs: the provider may be gone before it ends.
PrepareRequest prepareChat(OpenAIStyleProvider::Wire wire, QString system, AIConversation messages, bool stream)
{
    // The captures live in this callable, not in the coroutine's frame, and are read after the
    // co_await: the callable must stay alive until its task has finished.
    return [wire = std::move(wire), system = std::move(system), messages = std::move(messages),
            stream](CancellationToken token) -> QCoro::Task<ProviderRequest> {
        const QString key = co_await readAPIKey(wire.kind, token);
        // Read after the key has arrived, so a model changed during that wait is the one used.
        const QString model = settingsOf(wire).model(wire.kind);
        co_return ProviderRequest{wire.endpoint, authorization(key),
                                  OpenAIStyleProvider::requestBody(wire, model, system, messages, stream)};
    };
}

} // namespace

ChatStreamEvent parseChatStreamEvent(QByteArrayView payload)
{
    StreamEventScanner scanner;
    const bool parsed = json::sax_parse(payload.begin(), payload.end(), &scanner);
    if (!parsed && !scanner.sawError) {
        // Not JSON as it came. Bytes that are not UTF-8 may still read as JSON once each bad
        // sequence is U+FFFD (read once more: the repaired bytes are well formed).
        const QByteArray repaired = wellFormedUtf8(payload);
        return repaired == payload ? ChatStreamEvent{} : parseChatStreamEvent(repaired);
    }
    if (scanner.sawError) {
        // Rare, and its text may be any JSON value: read it from the document.
        const json document = parseEventPayload(payload);
        // The scan stopped at the "error" key, so a syntax error after it shows up just here.
        if (document.is_discarded())
            return {};
        if (const auto error = document.find("error"); error != document.end() && !error->is_null())
            return {ChatStreamEvent::Kind::error, streamErrorMessage(*error)};
        // An "error" of null is no error: the text beside it is read as usual.
        const json* choice = firstChoice(document);
        const json* content = choice ? contentOf(*choice, "delta") : nullptr;
        if (!content)
            return {};
        return {ChatStreamEvent::Kind::content, jsonText(*content)};
    }
    // An event without text, such as one with just a role, gives an empty event; a "content" of ""
    // still counts as content.
    if (!scanner.hasDeltaText())
        return {};
    return {ChatStreamEvent::Kind::content, std::move(scanner.content)};
}

QString parseChatCompletionAnswer(const QByteArray& answer)
{
    const json document = parseJson(answer);
    const json* choice = firstChoice(document);
    if (!choice)
        throw AIError::decode();
    const json* content = contentOf(*choice, "message");
    if (!content)
        throw AIError::decode();
    return jsonText(*content);
}

json chatMessages(const QString& system, const AIConversation& messages)
{
    json array = json::array();
    // nlohmann turns a list of key and value pairs into an object, so each entry is {"role": ...,
    // "content": ...}.
    array.push_back({{"role", "system"}, {"content", system.toStdString()}});
    for (const AIMessage& message : messages) {
        if (message.role == AIMessage::Role::system)
            continue;
        array.push_back({{"role", AIMessage::rawValue(message.role).toStdString()}, {"content", message.text.toStdString()}});
    }
    return array;
}

OpenAIStyleProvider::OpenAIStyleProvider(Wire wire)
    : m_wire(std::move(wire))
{
}

json OpenAIStyleProvider::requestBody(const Wire& wire, const QString& model, const QString& system,
                                      const AIConversation& messages, bool stream)
{
    json body = json::object();
    body["model"] = model.toStdString();
    body["messages"] = chatMessages(system, messages);
    if (wire.sendsTemperature)
        body["temperature"] = temperature;
    // Three outcomes: true when streaming, false for a wire with saysNotStreaming, and otherwise
    // no "stream" member at all.
    if (stream)
        body["stream"] = true;
    else if (wire.saysNotStreaming)
        body["stream"] = false;
    return body;
}

QCoro::Task<QString> OpenAIStyleProvider::complete(QString system, AIConversation messages, CancellationToken token)
{
    return completeWith(prepareChat(m_wire, std::move(system), std::move(messages), false), parseChatCompletionAnswer,
                        std::move(token));
}

AITextStream OpenAIStyleProvider::completeStream(QString system, AIConversation messages, CancellationToken token)
{
    auto [stream, writer] = AITextStream::create(token);
    feedEventStream(std::move(writer), prepareChat(m_wire, std::move(system), std::move(messages), true),
                    parseChatStreamEvent);
    // A structured binding is not moved on return by itself, hence the std::move.
    return std::move(stream);
}

// ---------------------------------------------------------------------------------------

OpenAIProvider::OpenAIProvider(QUrl endpoint, AppSettings* settings)
    : OpenAIStyleProvider({AIProviderKind::openai, std::move(endpoint), false, false, settings})
{
}

QUrl OpenAIProvider::defaultEndpoint()
{
    return QUrl(QStringLiteral("https://api.openai.com/v1/chat/completions"));
}

json OpenAIProvider::requestBody(const QString& model, const QString& system, const AIConversation& messages,
                                 bool stream)
{
    // The body depends on the two flags alone, so the endpoint and settings can stay empty.
    return OpenAIStyleProvider::requestBody({AIProviderKind::openai, {}, false, false, nullptr}, model, system,
                                            messages, stream);
}

// The two flags are positional: sendsTemperature, then saysNotStreaming. With both set, a whole
// completion carries "temperature": 0.4 and "stream": false.
GrokProvider::GrokProvider(QUrl endpoint, AppSettings* settings)
    : OpenAIStyleProvider({AIProviderKind::grok, std::move(endpoint), true, true, settings})
{
}

QUrl GrokProvider::defaultEndpoint()
{
    return QUrl(QStringLiteral("https://api.x.ai/v1/chat/completions"));
}

// Sends the temperature but leaves "stream" out of a whole completion, as DeepSeekProvider does.
GroqProvider::GroqProvider(QUrl endpoint, AppSettings* settings)
    : OpenAIStyleProvider({AIProviderKind::groq, std::move(endpoint), true, false, settings})
{
}

const QUrl& GroqProvider::vendorEndpoint()
{
    static const QUrl endpoint(QStringLiteral("https://api.groq.com/openai/v1/chat/completions"));
    return endpoint;
}

DeepSeekProvider::DeepSeekProvider(QUrl endpoint, AppSettings* settings)
    : OpenAIStyleProvider({AIProviderKind::deepseek, std::move(endpoint), true, false, settings})
{
}

QUrl DeepSeekProvider::vendorEndpoint()
{
    return QUrl(QStringLiteral("https://api.deepseek.com/v1/chat/completions"));
}

} // namespace quorvane
