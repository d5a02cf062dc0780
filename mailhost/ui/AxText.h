#pragma once

// Text ranges and markers as accessibility clients send them, read and checked
// against the text they address. Positions count UTF-16 units. Clients send any
// JSON number, so every check runs in 64-bit arithmetic on the value as sent: a
// location of 2^32 + 1 is far outside the text, not position 1.

#include <QStringView>

#include <nlohmann/json_fwd.hpp>

#include <optional>

namespace quorvane::mailhost::ax {

// A run of UTF-16 units that lies inside the text it was checked against.
struct TextSpan {
    qsizetype start = 0;
    qsizetype length = 0;
    qsizetype end() const { return start + length; }
    bool operator==(const TextSpan&) const = default;
};

// {"location": n, "length": n}, inside a text of `size` units; nothing otherwise.
std::optional<TextSpan> rangeWithin(const nlohmann::json& value, qsizetype size);
// {"textMarker": n}, a position 0 ... size; nothing otherwise.
std::optional<qsizetype> markerWithin(const nlohmann::json& value, qsizetype size);
// {"textMarkerRange": [a, b]}, ends in either order, both inside; nothing otherwise.
std::optional<TextSpan> markerRangeWithin(const nlohmann::json& value, qsizetype size);

// The marker one code point after / before `at` (a surrogate pair is one step);
// nothing at the end / start of the text or for a position outside it.
std::optional<qsizetype> nextMarker(QStringView text, qsizetype at);
std::optional<qsizetype> previousMarker(QStringView text, qsizetype at);

} // namespace quorvane::mailhost::ax
