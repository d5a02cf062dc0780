// Feeds arbitrary text to the unsubscribe link finder. Whatever it returns may be opened:
// an http(s) URL with a host, found in the body.
#include "drafting/UnsubscribeHelper.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace quorvane;
    const QString body = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    if (const std::optional<UnsubscribeAction> found = UnsubscribeHelper::detectFromBody(body)) {
        if (!UnsubscribeHelper::isSafeToOpen(found->url) || found->kind != UnsubscribeAction::Kind::http)
            std::abort();
    }
    return 0;
}
