// Feeds arbitrary text and JSON values to the accessibility tree's range and marker
// readers: a value is accepted exactly when it lies inside the text (checked here in
// 128-bit arithmetic), and marker walks stay inside the text, step over surrogate
// pairs whole and retrace their steps.
//
// Input: <text, UTF-8> NUL <JSON value>. The value is read as a range, a marker and a
// marker range; wrapped as {"location": v, "length": v} and the like as well.
#include "mailhost/ui/AxText.h"

#include <QString>

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <cstring>

using namespace quorvane::mailhost;
using nlohmann::json;

namespace {

using Wide = __int128;

bool whole(const json& v, Wide* out)
{
    if (v.is_number_unsigned()) {
        *out = Wide(v.get<std::uint64_t>());
        return true;
    }
    if (v.is_number_integer()) {
        *out = Wide(v.get<std::int64_t>());
        return true;
    }
    return false;
}

void check(bool ok)
{
    if (!ok)
        __builtin_trap();
}

void checkRange(const json& v, qsizetype size)
{
    const auto got = ax::rangeWithin(v, size);
    Wide location = 0, length = 0;
    const bool inside = v.is_object() && v.contains("location") && v.contains("length")
                        && whole(v["location"], &location) && whole(v["length"], &length) && location >= 0
                        && length >= 0 && location + length <= size;
    check(got.has_value() == inside);
    if (got)
        check(got->start == location && got->length == length);
}

void checkMarkers(const json& v, qsizetype size)
{
    const auto got = ax::markerWithin(v, size);
    Wide at = 0;
    const bool inside = v.is_object() && v.contains("textMarker") && whole(v["textMarker"], &at) && at >= 0 && at <= size;
    check(got.has_value() == inside);
    if (got)
        check(*got == at);

    const auto span = ax::markerRangeWithin(v, size);
    Wide a = 0, b = 0;
    const bool both = v.is_object() && v.contains("textMarkerRange") && v["textMarkerRange"].is_array()
                      && v["textMarkerRange"].size() == 2 && whole(v["textMarkerRange"][0], &a)
                      && whole(v["textMarkerRange"][1], &b) && a >= 0 && b >= 0 && a <= size && b <= size;
    check(span.has_value() == both);
    if (span)
        check(span->start == std::min(a, b) && span->end() == std::max(a, b));
}

void walk(QStringView text, qsizetype from)
{
    // A few steps each way; every step moves by one code point and the other
    // direction comes back to where it started.
    qsizetype p = from;
    for (int i = 0; i < 8; ++i) {
        const auto next = ax::nextMarker(text, p);
        if (!next) {
            check(p == text.size());
            break;
        }
        check(*next == p + 1 || *next == p + 2);
        check(*next <= text.size());
        if (*next == p + 2)
            check(text[p].isHighSurrogate() && text[p + 1].isLowSurrogate());
        const auto back = ax::previousMarker(text, *next);
        check(back.has_value());
        if (!(p > 0 && text[p - 1].isHighSurrogate() && text[p].isLowSurrogate()))
            check(*back == p); // from inside a pair the way back lands on its start
        p = *next;
    }
    p = from;
    for (int i = 0; i < 8; ++i) {
        const auto previous = ax::previousMarker(text, p);
        if (!previous) {
            check(p == 0);
            break;
        }
        check(*previous == p - 1 || *previous == p - 2);
        check(*previous >= 0);
        p = *previous;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const char* bytes = reinterpret_cast<const char*>(data);
    const void* nul = std::memchr(bytes, 0, size);
    const size_t textSize = nul ? size_t(static_cast<const char*>(nul) - bytes) : size;
    const QString text = QString::fromUtf8(bytes, qsizetype(textSize));
    const json value = nul ? json::parse(bytes + textSize + 1, bytes + size, nullptr, false) : json();
    if (value.is_discarded())
        return 0;
    const qsizetype n = text.size();

    for (const json& v : {value, json{{"location", value}, {"length", value}}, json{{"location", 0}, {"length", value}},
                          json{{"location", value}, {"length", 1}}}) {
        checkRange(v, n);
        checkRange(v, 0);
    }
    for (const json& v : {value, json{{"textMarker", value}}, json{{"textMarkerRange", {value, 0}}},
                          json{{"textMarkerRange", {n, value}}}}) {
        checkMarkers(v, n);
        if (const auto m = ax::markerWithin(v, n))
            walk(text, *m);
    }
    // Outside the text there is no step at all.
    check(!ax::nextMarker(text, n) && !ax::nextMarker(text, -1) && !ax::previousMarker(text, 0)
          && !ax::previousMarker(text, n + 1));
    return 0;
}
