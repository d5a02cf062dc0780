// Feeds arbitrary bytes to the records the assistant and its compose plug-in exchange
// through their shared store (either side may have written anything there): decoding may
// reject input only with JsonDecodeError, and whatever it accepts must encode and decode
// again.
#include "composebridge/ComposeActions.h"
#include "composebridge/ComposeSessionMetadata.h"
#include "foundation/Json.h"

#include <cstdint>
#include <cstdlib>

namespace {

template <typename Record>
void roundTrip(const nlohmann::json& input)
{
    Record record;
    try {
        record = quorvane::decodeValue<Record>(input);
    } catch (const quorvane::JsonDecodeError&) {
        return;
    }
    try {
        (void)quorvane::decodeValue<Record>(nlohmann::json(record));
    } catch (const quorvane::JsonDecodeError&) {
        std::abort(); // a record we wrote ourselves must read back
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const nlohmann::json input = nlohmann::json::parse(data, data + size, nullptr, false);
    if (input.is_discarded())
        return 0;
    roundTrip<quorvane::ComposeActionRequest>(input);
    roundTrip<quorvane::ComposeActionStatusEnvelope>(input);
    roundTrip<quorvane::ComposeSessionMetadata>(input);
    return 0;
}
