/*
 * Turns the JSON positions and ranges of accessibility requests into offsets that fit a text of a
 * given size, or into an empty optional when a field is absent, of the wrong type or out of
 * bounds. The range and marker readers look up their fields by name and pass each number through
 * one bounds check. The two stepping functions move such an offset by one code point, looking at
 * the text itself.
 */
#include "mailhost/ui/AxText.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>

namespace quorvane::mailhost::ax {

using nlohmann::json;

namespace {

// A whole number 0 ... limit, compared as sent: no narrowing before the check.
std::optional<qsizetype> upTo(const json& v, qsizetype limit)
{
    if (limit < 0)
        return std::nullopt;
    if (v.is_number_unsigned()) {
        const std::uint64_t n = v.get<std::uint64_t>();
        if (n > std::uint64_t(limit))
            return std::nullopt;
        return qsizetype(n);
    }
    // A negative number such as -1 comes here and is refused. A value written as 3.0 is a float to
    // the library, passes neither branch and is refused too.
    if (v.is_number_integer()) {
        const std::int64_t n = v.get<std::int64_t>();
        if (n < 0 || n > std::int64_t(limit))
            return std::nullopt;
        return qsizetype(n);
    }
    return std::nullopt;
}

const json* member(const json& v, const char* name)
{
    if (!v.is_object())
        return nullptr;
    const auto it = v.find(name);
    return it == v.end() ? nullptr : &*it;
}

} // namespace

std::optional<TextSpan> rangeWithin(const json& value, qsizetype size)
{
    const json* location = member(value, "location");
    const json* length = member(value, "length");
    if (!location || !length)
        return std::nullopt;
    const auto start = upTo(*location, size);
    if (!start)
        return std::nullopt;
    // The length may use what is left after the start, and no more.
    const auto count = upTo(*length, size - *start);
    // With size 10 and location 7, a length of 3 passes and 4 does not; location 10 with length 0
    // is the empty range at the end.
    if (!count)
        return std::nullopt;
    return TextSpan{*start, *count};
}

std::optional<qsizetype> markerWithin(const json& value, qsizetype size)
{
    const json* marker = member(value, "textMarker");
    return marker ? upTo(*marker, size) : std::nullopt;
}

std::optional<TextSpan> markerRangeWithin(const json& value, qsizetype size)
{
    const json* ends = member(value, "textMarkerRange");
    if (!ends || !ends->is_array() || ends->size() != 2)
        return std::nullopt;
    const auto a = upTo((*ends)[0], size);
    const auto b = upTo((*ends)[1], size);
    if (!a || !b)
        return std::nullopt;
    // [8, 3] gives start 3 and length 5.
    return TextSpan{std::min(*a, *b), std::max(*a, *b) - std::min(*a, *b)};
}

std::optional<qsizetype> nextMarker(QStringView text, qsizetype at)
{
    const qsizetype size = text.size();
    if (at < 0 || at >= size)
        return std::nullopt;
    // Half a pair without its partner counts as one step.
    const bool pair = text[at].isHighSurrogate() && at + 1 < size && text[at + 1].isLowSurrogate();
    return at + (pair ? 2 : 1);
}

std::optional<qsizetype> previousMarker(QStringView text, qsizetype at)
{
    if (at <= 0 || at > text.size())
        return std::nullopt;
    const bool pair = text[at - 1].isLowSurrogate() && at >= 2 && text[at - 2].isHighSurrogate();
    return at - (pair ? 2 : 1);
}

} // namespace quorvane::mailhost::ax
