#pragma once

#include <QByteArray>
#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

namespace quorvane::mailhost {

// A structured script request as it arrives over the bus: {"family": name, "params": ...}.
struct ScriptRequest {
    QString family;
    nlohmann::json params; // an empty object when the request has none
};

// Requests come from other programs. Copying, comparing or printing a JSON value recurses
// once per level, so nesting and size are bounded before anything is parsed.
inline constexpr int kMaxRequestDepth = 64;
inline constexpr qsizetype kMaxRequestBytes = 1024 * 1024;

// The deepest nesting of arrays and objects in JSON text, read without parsing or
// recursing; counting stops once it passes `limit`. Exact for well-formed text.
int jsonNestingDepth(const QByteArray& text, int limit);

// Reads a request; nullopt, with the reason to tell the caller, when it is refused.
std::optional<ScriptRequest> parseScriptRequest(const QByteArray& utf8, QString* error = nullptr);

} // namespace quorvane::mailhost
