#include "foundation/Json.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace quorvane {

namespace {

// 2001-01-01 00:00:00 UTC in milliseconds since the Unix epoch.
constexpr qint64 referenceMSecs = 978307200000LL;

// About 3 million years either way: far beyond any real date, well inside what
// QDateTime and a 64-bit millisecond count can hold.
constexpr double maxDateSeconds = 1e14;

std::string joinPath(std::string_view head, const std::string& tail)
{
    std::string out(head);
    if (!tail.empty()) {
        if (tail.front() != '[')
            out += '.';
        out += tail;
    }
    return out;
}

std::string describe(const std::string& reason, const std::string& path)
{
    if (path.empty())
        return "JSON decode error: " + reason;
    return "JSON decode error at " + path + ": " + reason;
}

bool isHex(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

QByteArray finish(std::string text, JsonWriteOptions options)
{
    QByteArray out = QByteArray::fromStdString(text);
    // Outside strings JSON text has no "/", so every one of them sits inside a string,
    // and the dump never escapes it itself: replacing them all is exact.
    if (options.escapeSlashes)
        out.replace("/", "\\/");
    return out;
}

} // namespace

JsonDecodeError::JsonDecodeError(std::string reason, std::string path)
    : std::runtime_error(describe(reason, path))
    , m_reason(std::move(reason))
    , m_path(std::move(path))
{
}

JsonDecodeError JsonDecodeError::under(std::string_view key) const
{
    return JsonDecodeError(m_reason, joinPath(key, m_path));
}

JsonDecodeError JsonDecodeError::underIndex(std::size_t index) const
{
    // "[index]", written front to back into one buffer.
    char segment[2 + std::numeric_limits<std::size_t>::digits10 + 2] = {'['};
    char* end = std::to_chars(segment + 1, segment + sizeof segment - 1, index).ptr;
    *end++ = ']';
    return JsonDecodeError(m_reason, joinPath(std::string_view(segment, std::size_t(end - segment)), m_path));
}

namespace json_detail {

std::string typeMismatch(const char* expected, const char* found)
{
    return std::string("expected ") + expected + ", found " + found;
}

} // namespace json_detail

QDateTime referenceDate()
{
    return QDateTime::fromMSecsSinceEpoch(referenceMSecs, Qt::UTC);
}

double dateToJson(const QDateTime& date)
{
    if (!date.isValid())
        throw std::invalid_argument("cannot encode an invalid date");
    // Integer milliseconds divided once: the double nearest the decimal value, so
    // 12.345 s is written as 12.345.
    return static_cast<double>(date.toMSecsSinceEpoch() - referenceMSecs) / 1000.0;
}

QDateTime dateFromJson(double seconds)
{
    if (!std::isfinite(seconds) || std::fabs(seconds) > maxDateSeconds)
        throw JsonDecodeError("date out of range");
    const auto msecs = static_cast<qint64>(std::llround(seconds * 1000.0));
    return QDateTime::fromMSecsSinceEpoch(referenceMSecs + msecs, Qt::UTC);
}

std::string uuidToJson(const QUuid& uuid)
{
    return uuid.toString(QUuid::WithoutBraces).toUpper().toStdString();
}

QUuid uuidFromJson(std::string_view text)
{
    // 8-4-4-4-12 hex digits, nothing else: QUuid alone would also take braces and
    // turn garbage into the null UUID.
    bool wellFormed = text.size() == 36;
    for (std::size_t i = 0; wellFormed && i < text.size(); ++i) {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        wellFormed = dash ? text[i] == '-' : isHex(text[i]);
    }
    if (!wellFormed)
        throw JsonDecodeError("malformed UUID");
    return QUuid::fromString(QLatin1String(text.data(), static_cast<qsizetype>(text.size())));
}

QByteArray encodeJson(const nlohmann::json& j, JsonWriteOptions options)
{
    // Invalid UTF-8 can only come from raw std::string fields; it is replaced rather than
    // failing a store write.
    return finish(j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace), options);
}

QByteArray encodeJson(const nlohmann::ordered_json& j, JsonWriteOptions options)
{
    return finish(j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace), options);
}

} // namespace quorvane
