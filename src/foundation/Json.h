#pragma once

// JSON codecs shared by every record and store.
//
// Conventions: dates are seconds since 2001-01-01 00:00:00 UTC (a double with a fraction),
// UUIDs are 36-character upper-case text without braces (read in either case), absent
// optionals are left out, output is compact. Decoding is strict: a missing required key or a
// value of the wrong type throws JsonDecodeError naming the key path; extra keys are ignored.
//
// A record opts in with the usual nlohmann hooks, written against the strict helpers:
//
//   void to_json(nlohmann::json& j, const Rec& r) { j["id"] = r.id; putOptional(j, "note", r.note); }
//   void from_json(const nlohmann::json& j, Rec& r) {
//       r.id = requireField<QUuid>(j, "id");
//       r.note = optionalField<QString>(j, "note");
//   }
//
// Where key order is part of a file format, write the record into nlohmann::ordered_json
// (template the hooks on the json type) and encode with encodeJson<nlohmann::ordered_json>.

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QUuid>

#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace quorvane {

// A strict decode failure. path() is where it happened ("items[2].date"; empty for the
// document itself), reason() what was wrong; what() combines both.
class JsonDecodeError : public std::runtime_error {
public:
    explicit JsonDecodeError(std::string reason, std::string path = {});

    const std::string& path() const noexcept { return m_path; }
    const std::string& reason() const noexcept { return m_reason; }

    // The same failure seen from the enclosing object ("date" under "items[2]").
    JsonDecodeError under(std::string_view key) const;
    JsonDecodeError underIndex(std::size_t index) const;

private:
    std::string m_reason;
    std::string m_path;
};

// Dates: seconds since 2001-01-01 00:00:00 UTC. QDateTime holds milliseconds, so a fraction
// finer than that is rounded to the nearest millisecond on read.
QDateTime referenceDate();
double dateToJson(const QDateTime& date);
// Throws JsonDecodeError for NaN, infinities and values beyond a few million years.
QDateTime dateFromJson(double seconds);

// UUIDs: upper-case, no braces. uuidFromJson accepts exactly the 8-4-4-4-12 hex form in
// either case and throws JsonDecodeError for anything else.
std::string uuidToJson(const QUuid& uuid);
QUuid uuidFromJson(std::string_view text);

struct JsonWriteOptions {
    // Write "/" as "\/" (for file formats whose readers expect the escaped form).
    bool escapeSlashes = false;
};

QByteArray encodeJson(const nlohmann::json& j, JsonWriteOptions options = {});
QByteArray encodeJson(const nlohmann::ordered_json& j, JsonWriteOptions options = {});

// Parses bytes; malformed JSON throws JsonDecodeError.
template <typename Json = nlohmann::json>
Json parseJson(const QByteArray& bytes);

namespace json_detail {

template <typename T>
struct IsOptional : std::false_type {};
template <typename T>
struct IsOptional<std::optional<T>> : std::true_type {};

template <typename T>
struct IsSequence : std::false_type {};
template <typename T, typename A>
struct IsSequence<std::vector<T, A>> : std::true_type {};
template <typename T>
struct IsSequence<QList<T>> : std::true_type {};

template <typename T>
struct IsStringMap : std::false_type {};
template <typename T, typename C, typename A>
struct IsStringMap<std::map<std::string, T, C, A>> : std::true_type {};

template <typename>
inline constexpr bool alwaysFalse = false;

std::string typeMismatch(const char* expected, const char* found);

template <typename Int, typename Json>
Int integerFrom(const Json& j)
{
    if (j.is_number_unsigned()) {
        const auto v = j.template get<std::uint64_t>();
        if (v > static_cast<std::uint64_t>(std::numeric_limits<Int>::max()))
            throw JsonDecodeError("integer out of range");
        return static_cast<Int>(v);
    }
    if (j.is_number_integer()) {
        const auto v = j.template get<std::int64_t>();
        if constexpr (std::is_unsigned_v<Int>) {
            if (v < 0 || static_cast<std::uint64_t>(v) > std::numeric_limits<Int>::max())
                throw JsonDecodeError("integer out of range");
        } else {
            if (v < std::numeric_limits<Int>::min() || v > std::numeric_limits<Int>::max())
                throw JsonDecodeError("integer out of range");
        }
        return static_cast<Int>(v);
    }
    if (j.is_number_float()) {
        // 3.0 is an integer; 3.5 is not. The bounds are powers of two, exact in a double.
        const double d = j.template get<double>();
        if (!std::isfinite(d) || std::trunc(d) != d)
            throw JsonDecodeError("expected an integer, found a fraction");
        const double limit = std::ldexp(1.0, std::numeric_limits<Int>::digits);
        const double lowest = std::is_signed_v<Int> ? -limit : 0.0;
        if (d < lowest || d >= limit)
            throw JsonDecodeError("integer out of range");
        return static_cast<Int>(d);
    }
    throw JsonDecodeError(typeMismatch("an integer", j.type_name()));
}

} // namespace json_detail

// Strictly converts one JSON value to T. Numbers, booleans and strings must have exactly
// their JSON type (no bool-as-number, no fraction-as-integer); optionals accept null;
// arrays and objects convert element by element so an error names its index or key; any
// other type goes through its from_json hook.
template <typename T, typename Json>
T decodeValue(const Json& j)
{
    using namespace json_detail;
    if constexpr (IsOptional<T>::value) {
        if (j.is_null())
            return std::nullopt;
        return decodeValue<typename T::value_type>(j);
    } else if constexpr (std::is_same_v<T, bool>) {
        if (!j.is_boolean())
            throw JsonDecodeError(typeMismatch("a boolean", j.type_name()));
        return j.template get<bool>();
    } else if constexpr (std::is_integral_v<T>) {
        return integerFrom<T>(j);
    } else if constexpr (std::is_floating_point_v<T>) {
        if (!j.is_number())
            throw JsonDecodeError(typeMismatch("a number", j.type_name()));
        return j.template get<T>();
    } else if constexpr (std::is_same_v<T, std::string>) {
        if (!j.is_string())
            throw JsonDecodeError(typeMismatch("a string", j.type_name()));
        return j.template get<std::string>();
    } else if constexpr (IsSequence<T>::value) {
        if (!j.is_array())
            throw JsonDecodeError(typeMismatch("an array", j.type_name()));
        T out;
        out.reserve(static_cast<decltype(out.size())>(j.size()));
        std::size_t index = 0;
        for (const auto& element : j) {
            try {
                out.push_back(decodeValue<typename T::value_type>(element));
            } catch (const JsonDecodeError& e) {
                throw e.underIndex(index);
            }
            ++index;
        }
        return out;
    } else if constexpr (IsStringMap<T>::value) {
        if (!j.is_object())
            throw JsonDecodeError(typeMismatch("an object", j.type_name()));
        T out;
        for (auto it = j.begin(); it != j.end(); ++it) {
            try {
                out.emplace(it.key(), decodeValue<typename T::mapped_type>(it.value()));
            } catch (const JsonDecodeError& e) {
                throw e.under(it.key());
            }
        }
        return out;
    } else {
        try {
            return j.template get<T>();
        } catch (const nlohmann::detail::exception& e) {
            throw JsonDecodeError(e.what());
        }
    }
}

// A key that must be present and non-null (unless T is an optional).
template <typename T, typename Json>
T requireField(const Json& j, std::string_view key)
{
    if (!j.is_object())
        throw JsonDecodeError(json_detail::typeMismatch("an object", j.type_name()));
    const auto it = j.find(key);
    if (it == j.end())
        throw JsonDecodeError("missing required key", std::string(key));
    try {
        return decodeValue<T>(*it);
    } catch (const JsonDecodeError& e) {
        throw e.under(key);
    }
}

// A key that may be absent or null (both give nullopt); a present value of the wrong type
// still throws.
template <typename T, typename Json>
std::optional<T> optionalField(const Json& j, std::string_view key)
{
    if (!j.is_object())
        throw JsonDecodeError(json_detail::typeMismatch("an object", j.type_name()));
    const auto it = j.find(key);
    if (it == j.end() || it->is_null())
        return std::nullopt;
    try {
        return decodeValue<T>(*it);
    } catch (const JsonDecodeError& e) {
        throw e.under(key);
    }
}

// Writes the key only when the optional holds a value.
template <typename Json, typename T>
void putOptional(Json& j, std::string_view key, const std::optional<T>& value)
{
    if (value)
        j[std::string(key)] = *value;
}

template <typename Json>
Json parseJson(const QByteArray& bytes)
{
    const char* begin = bytes.constData();
    Json j = Json::parse(begin, begin + bytes.size(), nullptr, /*allow_exceptions=*/false);
    if (j.is_discarded())
        throw JsonDecodeError("malformed JSON");
    return j;
}

// Parses and strictly decodes a whole document.
template <typename T, typename Json = nlohmann::json>
T decodeJson(const QByteArray& bytes)
{
    return decodeValue<T>(parseJson<Json>(bytes));
}

// Encodes any value with a to_json hook, compactly. Json picks the key order: sorted
// (nlohmann::json) or as written (nlohmann::ordered_json).
template <typename Json = nlohmann::json, typename T>
QByteArray encodeJson(const T& value, JsonWriteOptions options = {})
{
    Json j = value;
    return encodeJson(j, options);
}

} // namespace quorvane

// Conversions for the Qt value types records hold. QByteArray is written as base64 text.
namespace nlohmann {

template <>
struct adl_serializer<QString> {
    template <typename Json>
    static void to_json(Json& j, const QString& s)
    {
        j = s.toStdString();
    }
    template <typename Json>
    static void from_json(const Json& j, QString& s)
    {
        if (!j.is_string())
            throw quorvane::JsonDecodeError(quorvane::json_detail::typeMismatch("a string", j.type_name()));
        s = QString::fromStdString(j.template get_ref<const std::string&>());
    }
};

template <>
struct adl_serializer<QDateTime> {
    template <typename Json>
    static void to_json(Json& j, const QDateTime& d)
    {
        j = quorvane::dateToJson(d);
    }
    template <typename Json>
    static void from_json(const Json& j, QDateTime& d)
    {
        if (!j.is_number())
            throw quorvane::JsonDecodeError(quorvane::json_detail::typeMismatch("a date (number)", j.type_name()));
        d = quorvane::dateFromJson(j.template get<double>());
    }
};

template <>
struct adl_serializer<QUuid> {
    template <typename Json>
    static void to_json(Json& j, const QUuid& u)
    {
        j = quorvane::uuidToJson(u);
    }
    template <typename Json>
    static void from_json(const Json& j, QUuid& u)
    {
        if (!j.is_string())
            throw quorvane::JsonDecodeError(quorvane::json_detail::typeMismatch("a UUID (string)", j.type_name()));
        u = quorvane::uuidFromJson(j.template get_ref<const std::string&>());
    }
};

template <>
struct adl_serializer<QByteArray> {
    template <typename Json>
    static void to_json(Json& j, const QByteArray& bytes)
    {
        j = bytes.toBase64().toStdString();
    }
    template <typename Json>
    static void from_json(const Json& j, QByteArray& bytes)
    {
        if (!j.is_string())
            throw quorvane::JsonDecodeError(quorvane::json_detail::typeMismatch("base64 data (string)", j.type_name()));
        const auto& text = j.template get_ref<const std::string&>();
        auto decoded = QByteArray::fromBase64Encoding(QByteArray::fromStdString(text),
                                                      QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            throw quorvane::JsonDecodeError("invalid base64 data");
        bytes = std::move(*decoded);
    }
};

} // namespace nlohmann
