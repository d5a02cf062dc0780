// quorvane-test-model-server: an OpenAI-compatible server on 127.0.0.1 that streams a
// scripted answer, for trying the assistant's main road without a model:
//   build/bin/quorvane-test-model-server --port 8080 &
//   scripts/run --provider localopenai --base-url http://127.0.0.1:8080/v1
// It prints its base URL first, then one line per request (method, path, size); with
// --record FILE it also appends each request (its JSON body included) to FILE as one JSON
// line. It ends on Ctrl+C or SIGTERM.

#include "ScriptedModelServer.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>

namespace {

constexpr const char* usage =
    "Usage: quorvane-test-model-server [--port N] [--pace MS] [--model NAME] [--answer TEXT]\n"
    "                                  [--record FILE]\n"
    "An OpenAI-compatible model server on 127.0.0.1 that answers every chat request with\n"
    "the same text, streamed word by word as server-sent events.\n"
    "  --port N       the port to listen on (default: a free one, printed at start)\n"
    "  --pace MS      milliseconds between streamed pieces (default 40)\n"
    "  --model NAME   the model /v1/models lists (default quorvane-test)\n"
    "  --answer TEXT  the answer (default: a short reply)\n"
    "  --record FILE  append every request to FILE, one JSON line each\n";

} // namespace

int main(int argc, char** argv)
{
    using quorvane::testing::ScriptedModelServer;
    ScriptedModelServer::Script script;
    script.pieces = ScriptedModelServer::wordPieces("Hi Ben,\n\nThanks for the update. Inviting the design team works "
                                                    "for me, and I'll add them to the agenda for the second day.");
    int port = 0;
    std::string recordPath;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--help" || arg == "-h") {
            std::fputs(usage, stdout);
            return 0;
        } else if (arg == "--port" && hasValue) {
            port = std::atoi(argv[++i]);
        } else if (arg == "--pace" && hasValue) {
            script.pace = std::chrono::milliseconds(std::atoi(argv[++i]));
        } else if (arg == "--model" && hasValue) {
            script.model = argv[++i];
        } else if (arg == "--answer" && hasValue) {
            script.pieces = ScriptedModelServer::wordPieces(argv[++i]);
        } else if (arg == "--record" && hasValue) {
            recordPath = argv[++i];
        } else {
            std::fprintf(stderr, "unknown option %s\n%s", arg.c_str(), usage);
            return 2;
        }
    }

    // Ctrl+C and SIGTERM are taken by sigwait below, on this thread only.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    ScriptedModelServer server(script);
    std::mutex outputLock;
    std::ofstream record;
    if (!recordPath.empty()) {
        record.open(recordPath, std::ios::app);
        if (!record) {
            std::fprintf(stderr, "cannot open %s\n", recordPath.c_str());
            return 1;
        }
    }
    server.setObserver([&](const httplib::Request& request) {
        std::lock_guard lock(outputLock);
        std::printf("%s %s (%zu bytes)\n", request.method.c_str(), request.path.c_str(), request.body.size());
        std::fflush(stdout);
        if (record.is_open()) {
            const nlohmann::json body = nlohmann::json::parse(request.body, nullptr, false);
            const nlohmann::json line = {{"method", request.method},
                                         {"path", request.path},
                                         {"body", body.is_discarded() ? nlohmann::json(request.body) : body}};
            record << line.dump() << '\n';
            record.flush();
        }
    });
    if (!server.start(port)) {
        std::fprintf(stderr, "cannot listen on 127.0.0.1:%d\n", port);
        return 1;
    }
    std::printf("%s\n", server.baseURL().toStdString().c_str());
    std::fflush(stdout);

    int received = 0;
    sigwait(&stopSignals, &received);
    server.stop();
    return 0;
}
