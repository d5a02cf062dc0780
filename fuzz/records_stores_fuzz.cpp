// Feeds arbitrary bytes to the decoders of the telemetry queue and audit files and of the
// time-saved file: a file that does not decode may only be rejected with JsonDecodeError,
// and whatever is accepted must survive encoding and decoding again unchanged.
#include "foundation/Json.h"
#include "records/TelemetryRecord.h"
#include "records/TimeSavedLedger.h"

#include <cstdint>
#include <cstdlib>

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

template <typename T>
void roundTrip(const QByteArray& bytes)
{
    T decoded;
    try {
        decoded = quorvane::decodeJson<T>(bytes);
    } catch (const quorvane::JsonDecodeError&) {
        return;
    }
    check(quorvane::decodeJson<T>(quorvane::encodeJson(decoded)) == decoded);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    roundTrip<QList<quorvane::TelemetryRecord>>(bytes);
    roundTrip<quorvane::TimeSavedLedger::Stored>(bytes);
    return 0;
}
