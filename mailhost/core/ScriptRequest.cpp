/*
 * Turns the bytes of a request into a family name and its parameters, or a reason for refusing
 * them. The checks run from cheapest to dearest: size, then a flat scan for nesting, then the real
 * parse, then the shape of the object.
 */
#include "mailhost/core/ScriptRequest.h"

#include <algorithm>

namespace quorvane::mailhost {

using nlohmann::json;

int jsonNestingDepth(const QByteArray& text, int limit)
{
    int depth = 0;
    int deepest = 0;
    bool inString = false;
    bool escaped = false;
    // Brackets inside strings do not count, so quotes and backslashes have to be followed: in
    // "a\"[" the escaped quote does not end the string. Working on bytes is enough, since no byte
    // of a multi-byte UTF-8 character equals an ASCII one.
    for (const char c : text) {
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        switch (c) {
        case '"':
            inString = true;
            break;
        case '[':
        case '{':
            // For [[1],{}] the depth goes 1, 2, 1, 2, 1, 0 and the result is 2. With a limit of 64
            // the 65th open bracket returns 65 at once.
            deepest = std::max(deepest, ++depth);
            if (deepest > limit)
                return deepest;
            break;
        case ']':
        case '}':
            --depth;
            break;
        default:
            break;
        }
    }
    return deepest;
}

std::optional<ScriptRequest> parseScriptRequest(const QByteArray& utf8, QString* error)
{
    auto refuse = [&](const QString& why) -> std::optional<ScriptRequest> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    if (utf8.size() > kMaxRequestBytes)
        return refuse(QStringLiteral("The request is too large (more than %1 bytes).").arg(kMaxRequestBytes));
    if (jsonNestingDepth(utf8, kMaxRequestDepth) > kMaxRequestDepth)
        return refuse(QStringLiteral("The request is nested too deeply (more than %1 levels).").arg(kMaxRequestDepth));
    // The last argument turns exceptions off, so malformed text comes back as a discarded value.
    json parsed = json::parse(utf8.constData(), utf8.constData() + utf8.size(), nullptr, false);
    if (parsed.is_discarded())
        return refuse(QStringLiteral("The request is not valid JSON."));
    if (!parsed.is_object())
        return refuse(QStringLiteral("The request names no script family."));
    const auto family = parsed.find("family");
    if (family == parsed.end() || !family->is_string())
        return refuse(QStringLiteral("The request names no script family."));
    ScriptRequest request;
    request.family = QString::fromStdString(family->get<std::string>());
    // Params of another type than object are accepted here; the strict parameter readers refuse
    // them later.
    if (auto params = parsed.find("params"); params != parsed.end())
        request.params = std::move(*params);
    else
        request.params = json::object();
    return request;
}

} // namespace quorvane::mailhost
