#pragma once

#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

namespace quorvane {

// One program for the mail program. The program text is what the script family wrote (the
// contract it keeps and what the flight log shows); the mail host never interprets it. What
// the host carries out is the structured request: a family name and its parameters, values
// always as parameters.
struct Script {
    QString purpose;
    double budgetSeconds = 0;
    QString source;
    QString family;
    nlohmann::json params = nlohmann::json::object();
};

// How carrying out a script ended, as the mail program answered it.
struct ScriptExecution {
    enum class Status {
        Answered,  // the program finished; `answer` is its text, absent when it answered nothing
        Malformed, // the mail program refused the request as not well formed: it never ran
        Failed,    // an error stopped the program; `errorMessage` is absent when it gave no text
    };
    Status status = Status::Answered;
    std::optional<QString> answer;
    std::optional<QString> errorMessage;

    static ScriptExecution answered(std::optional<QString> text) { return {Status::Answered, std::move(text), {}}; }
    static ScriptExecution malformed() { return {Status::Malformed, {}, {}}; }
    static ScriptExecution failed(std::optional<QString> message) { return {Status::Failed, {}, std::move(message)}; }
};

// Runs scripts against the mail program. Both calls may block and are made off the main
// thread (the mail-script queue); at most one script runs at a time.
class ScriptHost {
public:
    virtual ~ScriptHost() = default;

    // Whether the script can be built at all (a request with a family and an object of
    // parameters). No input or output; false means the script "did not compile".
    virtual bool compiles(const Script& script) const = 0;

    // Carries the script out and waits for the mail program's answer.
    virtual ScriptExecution execute(const Script& script) = 0;
};

} // namespace quorvane
