#pragma once

// An OpenAI-compatible model server on 127.0.0.1 that answers from a script instead of a
// model: GET /v1/models lists one model; POST /v1/chat/completions answers the scripted text
// as server-sent events at a set pace when the request asks for a stream, or as one JSON
// completion otherwise. It binds loopback only, on a free port unless told one, and records
// every request. The end-to-end tests use it in-process; `quorvane-test-model-server` runs
// it as a program for trying the assistant without a model.

#include "LoopbackServer.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace quorvane::testing {

// What the server answers, and how fast.
struct ScriptedAnswer {
    std::string model = "quorvane-test";
    // The answer, sent in these pieces (one event each).
    std::vector<std::string> pieces{"Hi,\n\n", "Thanks for your message.", " I'll get back to you", " soon."};
    std::chrono::milliseconds pace{40};
};

class ScriptedModelServer {
public:
    using Script = ScriptedAnswer;
    // Called on the server's thread for every request, after it is recorded.
    using Observer = std::function<void(const httplib::Request&)>;

    explicit ScriptedModelServer(Script initial = {})
        : m_script(std::move(initial))
    {
        m_server.get("/v1/models", [this](const httplib::Request& request, httplib::Response& response, int) {
            observe(request);
            const nlohmann::json list = {{"object", "list"},
                                         {"data", {{{"id", script().model}, {"object", "model"}, {"owned_by", "local"}}}}};
            response.set_content(list.dump(), "application/json");
        });
        m_server.post("/v1/chat/completions", [this](const httplib::Request& request, httplib::Response& response, int) {
            observe(request);
            answer(request, response);
        });
    }

    // Binds 127.0.0.1 (`port` 0: a free one) and serves from a thread of its own.
    bool start(int port = 0) { return m_server.start(port); }
    void stop() { m_server.stop(); }
    int port() const { return m_server.port(); }
    // "http://127.0.0.1:<port>/v1", what --base-url takes.
    QString baseURL() const { return m_server.url(QStringLiteral("/v1")).toString(); }

    using Clock = std::chrono::steady_clock;
    // When the last stream's first and last pieces of text were written.
    std::pair<Clock::time_point, Clock::time_point> lastStreamTimes() const
    {
        std::lock_guard lock(m_lock);
        return {m_firstPieceSent, m_lastPieceSent};
    }

    // Set before start().
    void setObserver(Observer observer) { m_observer = std::move(observer); }

    void setScript(Script script)
    {
        std::lock_guard lock(m_lock);
        m_script = std::move(script);
    }
    Script script() const
    {
        std::lock_guard lock(m_lock);
        return m_script;
    }
    std::vector<RecordedRequest> requests() const { return m_server.requests(); }
    // The bodies of the chat requests, in order.
    std::vector<nlohmann::json> chatRequests() const
    {
        std::vector<nlohmann::json> chats;
        for (const RecordedRequest& request : m_server.requests())
            if (request.path == "/v1/chat/completions")
                chats.push_back(nlohmann::json::parse(request.body, nullptr, false));
        return chats;
    }

    // An answer in pieces of a word each (with the space or line break before it), as a
    // model streams.
    static std::vector<std::string> wordPieces(const std::string& text)
    {
        std::vector<std::string> pieces;
        std::string current;
        for (char c : text) {
            if ((c == ' ' || c == '\n') && !current.empty() && current.back() != ' ' && current.back() != '\n') {
                pieces.push_back(current);
                current.clear();
            }
            current.push_back(c);
        }
        if (!current.empty())
            pieces.push_back(current);
        return pieces;
    }

    static std::string deltaEvent(const std::string& model, const nlohmann::json& delta, const nlohmann::json& finish)
    {
        const nlohmann::json payload = {{"object", "chat.completion.chunk"},
                                        {"model", model},
                                        {"choices", {{{"index", 0}, {"delta", delta}, {"finish_reason", finish}}}}};
        return "data: " + payload.dump() + "\n\n";
    }

private:
    void observe(const httplib::Request& request)
    {
        if (m_observer)
            m_observer(request);
    }
    void answer(const httplib::Request& request, httplib::Response& response)
    {
        const nlohmann::json body = nlohmann::json::parse(request.body, nullptr, false);
        if (body.is_discarded() || !body.is_object() || !body.contains("messages")) {
            response.status = 400;
            response.set_content(R"({"error":{"message":"the request is not a chat completion"}})", "application/json");
            return;
        }
        const Script current = script();
        if (!body.value("stream", false)) {
            std::string text;
            for (const std::string& piece : current.pieces)
                text += piece;
            const nlohmann::json completion = {
                {"object", "chat.completion"},
                {"model", current.model},
                {"choices", {{{"index", 0}, {"message", {{"role", "assistant"}, {"content", text}}}, {"finish_reason", "stop"}}}}};
            response.set_content(completion.dump(), "application/json");
            return;
        }
        auto events = std::make_shared<std::vector<std::string>>();
        events->push_back(deltaEvent(current.model, {{"role", "assistant"}}, nullptr));
        for (const std::string& piece : current.pieces)
            events->push_back(deltaEvent(current.model, {{"content", piece}}, nullptr));
        events->push_back(deltaEvent(current.model, nlohmann::json::object(), "stop"));
        events->push_back("data: [DONE]\n\n");
        const std::size_t firstPiece = 1;
        const std::size_t lastPiece = current.pieces.size();
        auto next = std::make_shared<std::size_t>(0);
        response.set_chunked_content_provider(
            "text/event-stream", [this, events, next, firstPiece, lastPiece, pace = current.pace](size_t, httplib::DataSink& sink) {
                if (*next >= events->size()) {
                    sink.done();
                    return true;
                }
                // The first event (the role) goes at once, each piece after one pause.
                if (*next > 0)
                    std::this_thread::sleep_for(pace);
                const std::size_t index = (*next)++;
                const std::string& event = (*events)[index];
                const bool written = sink.write(event.data(), event.size());
                if (index == firstPiece || index == lastPiece) {
                    std::lock_guard lock(m_lock);
                    (index == firstPiece ? m_firstPieceSent : m_lastPieceSent) = Clock::now();
                }
                return written;
            });
    }

    LoopbackServer m_server;
    Observer m_observer;
    mutable std::mutex m_lock;
    Script m_script;
    Clock::time_point m_firstPieceSent;
    Clock::time_point m_lastPieceSent;
};

} // namespace quorvane::testing
