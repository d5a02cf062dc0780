// Feeds arbitrary bytes to the JSON record codecs: strict decoding may reject input only
// with JsonDecodeError, and whatever it accepts must survive encoding and decoding again
// unchanged. Every number is also tried as a date and every string as a UUID.
#include "foundation/Json.h"

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <vector>

namespace {

using quorvane::JsonDecodeError;
using nlohmann::json;

// Two values count as equal only when every member matches, so the round-trip check notices a loss
// in any field, required or optional.
struct Record {
    QUuid id;
    QDateTime date;
    std::optional<QDateTime> until;
    std::optional<QString> note;
    std::vector<QUuid> links;
    int count = 0;
    bool operator==(const Record&) const = default;
};

// The JSON library finds this pair by argument type, for the vector of records too. Keys here must
// match those in from_json, or the round trip breaks.
void to_json(json& j, const Record& r)
{
    j["id"] = r.id;
    j["date"] = r.date;
    quorvane::putOptional(j, "until", r.until);
    quorvane::putOptional(j, "note", r.note);
    j["links"] = r.links;
    j["count"] = r.count;
}

void from_json(const json& j, Record& r)
{
    r.id = quorvane::requireField<QUuid>(j, "id");
    r.date = quorvane::requireField<QDateTime>(j, "date");
    r.until = quorvane::optionalField<QDateTime>(j, "until");
    r.note = quorvane::optionalField<QString>(j, "note");
    r.links = quorvane::requireField<std::vector<QUuid>>(j, "links");
    r.count = quorvane::requireField<int>(j, "count");
}

void check(bool condition)
{
    if (!condition)
        std::abort();
}

// Walks the tree depth first. The root is depth 0, so values down to depth 64 are tried and deeper
// ones skipped, which bounds the stack on heavily nested input.
void checkScalars(const json& j, int depth)
{
    if (depth > 64)
        return;
    if (j.is_number()) {
        try {
            const QDateTime date = quorvane::dateFromJson(j.get<double>());
            check(date.isValid());
            // The comparison starts from the decoded date, not the input number, since decoding
            // may already have rounded it.
            check(quorvane::dateFromJson(quorvane::dateToJson(date)) == date);
        } catch (const JsonDecodeError&) {
        }
    } else if (j.is_string()) {
        const auto& text = j.get_ref<const std::string&>();
        try {
            const QUuid id = quorvane::uuidFromJson(text);
            const std::string written = quorvane::uuidToJson(id);
            // 32 hex digits and four hyphens, without braces.
            check(written.size() == 36);
            // Input may be in lower case but is written in upper case: "ab…" comes back as "AB…".
            check(QString::fromStdString(written) == QString::fromStdString(text).toUpper());
            check(quorvane::uuidFromJson(written) == id);
        } catch (const JsonDecodeError&) {
        }
    } else if (j.is_structured()) {
        for (const auto& element : j)
            checkScalars(element, depth + 1);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));

    std::vector<Record> records;
    bool decoded = false;
    try {
        // Any other exception type escapes the catch and ends the run as a crash.
        records = quorvane::decodeJson<std::vector<Record>>(bytes);
        decoded = true;
    } catch (const JsonDecodeError&) {
    }
    // A flag, because an empty array decodes to no records and must still round-trip.
    if (decoded) {
        const QByteArray plain = quorvane::encodeJson(records);
        check(quorvane::decodeJson<std::vector<Record>>(plain) == records);
        const QByteArray escaped = quorvane::encodeJson(records, {.escapeSlashes = true});
        // "\/" and "/" differ as bytes but parse alike, so parsed values are compared.
        check(quorvane::parseJson(escaped) == quorvane::parseJson(plain));
    }

    // With exceptions off, malformed text gives a discarded value. This runs even when the bytes
    // were refused as records.
    const json j = json::parse(bytes.constData(), bytes.constData() + bytes.size(), nullptr, false);
    if (!j.is_discarded())
        checkScalars(j, 0);
    return 0;
}
