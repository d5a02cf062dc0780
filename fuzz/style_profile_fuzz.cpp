// Feeds arbitrary bytes to the direct readers of stored style profiles and compares them with
// the strict document decode: the same profiles, or a refusal from both; the checkers agree;
// whatever was read is written and read back equal.
#include "foundation/Json.h"
#include "style/StyleProfile.h"

#include <cstdint>
#include <cstdlib>
#include <optional>

using namespace quorvane;

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

template <typename T, typename F>
std::optional<T> attempt(F decode)
{
    try {
        return decode();
    } catch (const JsonDecodeError&) {
        return std::nullopt;
    }
}

template <typename F>
bool passes(F checker)
{
    try {
        checker();
        return true;
    } catch (const JsonDecodeError&) {
        return false;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));

    const auto map = attempt<StyleProfileMap>([&] { return decodeStyleProfileMap(bytes); });
    const auto mapReference = attempt<StyleProfileMap>([&] {
        const auto j = parseJson(bytes);
        if (!j.is_object())
            throw JsonDecodeError("not an object");
        StyleProfileMap out;
        for (auto it = j.begin(); it != j.end(); ++it)
            out.insert(QString::fromStdString(it.key()), decodeValue<StyleProfile>(it.value()));
        return out;
    });
    check(map == mapReference);
    check(passes([&] { checkStyleProfileMap(bytes); }) == map.has_value());
    if (map)
        check(decodeStyleProfileMap(encodeStyleProfileMap(*map)) == *map);

    const auto one = attempt<StyleProfile>([&] { return decodeStyleProfile(bytes); });
    check(one == attempt<StyleProfile>([&] { return decodeJson<StyleProfile>(bytes); }));
    check(passes([&] { checkStyleProfile(bytes); }) == one.has_value());
    if (one)
        check(decodeStyleProfile(encodeStyleProfile(*one)) == *one);
    return 0;
}
