// Feeds arbitrary bytes to the mail host's script request reader, as another program on
// the bus may send them: it must never crash, recurse without bound or accept what it
// promises to refuse.
#include "mailhost/core/ScriptRequest.h"

#include <cstddef>
#include <cstdint>

using namespace quorvane::mailhost;
using nlohmann::json;

namespace {

// Recursion is safe here: only accepted (bounded) values get this far.
int depthOf(const json& value)
{
    int deepest = 0;
    if (value.is_structured())
        for (const json& child : value)
            deepest = std::max(deepest, depthOf(child));
    return value.is_structured() ? deepest + 1 : 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    QString error;
    const auto request = parseScriptRequest(bytes, &error);
    if (!request) {
        if (error.isEmpty())
            __builtin_trap(); // every refusal says why
        return 0;
    }
    if (bytes.size() > kMaxRequestBytes)
        __builtin_trap();
    // The request object holds params one level down.
    if (depthOf(request->params) + 1 > kMaxRequestDepth)
        __builtin_trap();
    // What was accepted prints and reads back the same (the family answer path does both).
    const std::string printed = request->params.dump();
    if (json::parse(printed) != request->params)
        __builtin_trap();
    if (jsonNestingDepth(QByteArray::fromStdString(printed), kMaxRequestDepth) != depthOf(request->params))
        __builtin_trap();
    return 0;
}
