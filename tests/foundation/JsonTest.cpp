/*
 * Exercises JSON encoding and decoding of dates, UUIDs, byte arrays, text and whole records. Entry
 * and Ledger play the part of application records: the JSON library finds their conversion
 * functions through argument-dependent lookup, and from_json goes through requireField and
 * optionalField, whose failures surface as JsonDecodeError. The tests go from value to text and
 * back, then break one valid document in many ways to check the reported path.
 */
#include <gtest/gtest.h>

#include "foundation/Json.h"

#include <QRegularExpression>

using namespace quorvane;
using nlohmann::json;

namespace {

struct Entry {
    QUuid id;
    QDateTime date;
    QString title;
    int count = 0;
    double cost = 0;
    bool done = false;
    std::optional<QString> note;
    std::vector<QUuid> links;

    // Compares member by member, so one comparison after a round trip covers the whole record, and
    // an absent note differs from an empty one.
    bool operator==(const Entry&) const = default;
};

void to_json(json& j, const Entry& e)
{
    j["id"] = e.id;
    j["date"] = e.date;
    j["title"] = e.title;
    j["count"] = e.count;
    j["cost"] = e.cost;
    j["done"] = e.done;
    // Leaves the key out when note holds no value, unlike the plain assignments around it, which
    // write theirs in any case.
    putOptional(j, "note", e.note);
    j["links"] = e.links;
}

void from_json(const json& j, Entry& e)
{
    e.id = requireField<QUuid>(j, "id");
    e.date = requireField<QDateTime>(j, "date");
    e.title = requireField<QString>(j, "title");
    e.count = requireField<int>(j, "count");
    e.cost = requireField<double>(j, "cost");
    e.done = requireField<bool>(j, "done");
    // An absent key or a null gives no value here, but a present value of the wrong type still
    // throws.
    e.note = optionalField<QString>(j, "note");
    e.links = requireField<std::vector<QUuid>>(j, "links");
}

struct Ledger {
    std::vector<Entry> entries;
};

void from_json(const json& j, Ledger& l)
{
    l.entries = requireField<std::vector<Entry>>(j, "entries");
}

// Baseline with all required keys and no note. The failing cases each edit a fresh parse of it, so
// one change is the sole cause of the error.
const char* const validEntry = R"({"id":"6f1c2b8e-3d4a-4e5f-9a0b-1c2d3e4f5a6b","date":12.5,"title":"t",)"
                               R"("count":3,"cost":0.25,"done":false,"links":[]})";

QDateTime utc(int y, int mo, int d, int h, int mi, int s, int ms)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::UTC);
}

} // namespace

TEST(JsonDates, CountSecondsFrom2001AndRoundTripFractions)
{
    struct Case {
        QDateTime date;
        double seconds;
    };
    // The start of 1970 lies 11,323 days before 2001, and 11,323 times 86,400 gives 978,307,200
    // seconds. The date 125 ms before the reference must come out as -0.125, so fractions also
    // work below zero.
    const Case cases[] = {
        {utc(2001, 1, 1, 0, 0, 0, 0), 0.0},
        {utc(1970, 1, 1, 0, 0, 0, 0), -978307200.0},
        {utc(2001, 1, 1, 0, 0, 1, 500), 1.5},
        {utc(2000, 12, 31, 23, 59, 59, 875), -0.125},
        {utc(2024, 2, 29, 13, 14, 15, 678), 730905255.678},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.date.toString(Qt::ISODateWithMs).toStdString());
        EXPECT_DOUBLE_EQ(dateToJson(c.date), c.seconds);
        EXPECT_EQ(dateFromJson(c.seconds), c.date);

        // Through text and back: the fraction survives exactly.
        const QByteArray text = encodeJson(json(c.date));
        EXPECT_EQ(decodeJson<QDateTime>(text), c.date) << text.constData();
        EXPECT_EQ(decodeJson<double>(text), c.seconds);
    }
    // A date written in another zone is the same instant.
    const QDateTime local = utc(2010, 5, 6, 7, 8, 9, 10).toOffsetFromUtc(3600 * 5);
    EXPECT_EQ(dateFromJson(dateToJson(local)), local);
    // Integers are dates too; finer fractions round to the millisecond.
    EXPECT_EQ(decodeJson<QDateTime>("60"), utc(2001, 1, 1, 0, 1, 0, 0));
    // 0.0006 s is 0.6 ms, which rounds to 1 ms; truncation would give 0.
    EXPECT_EQ(dateFromJson(0.0006), utc(2001, 1, 1, 0, 0, 0, 1));
}

TEST(JsonDates, RejectNonNumbersAndImpossibleValues)
{
    EXPECT_THROW(decodeJson<QDateTime>(R"("2024-01-01T00:00:00Z")"), JsonDecodeError);
    EXPECT_THROW(decodeJson<QDateTime>("true"), JsonDecodeError);
    // 1e300 is a valid JSON number, but as milliseconds it is far beyond a 64-bit count.
    EXPECT_THROW(decodeJson<QDateTime>("1e300"), JsonDecodeError);
    // JSON text has no form for NaN or infinity, so these two values go straight to dateFromJson.
    EXPECT_THROW(dateFromJson(std::numeric_limits<double>::quiet_NaN()), JsonDecodeError);
    EXPECT_THROW(dateFromJson(-std::numeric_limits<double>::infinity()), JsonDecodeError);
}

TEST(JsonUuids, WriteUpperCaseAndReadEitherCase)
{
    const QUuid id = QUuid::fromString(QStringLiteral("6f1c2b8e-3d4a-4e5f-9a0b-1c2d3e4f5a6b"));
    EXPECT_EQ(encodeJson(json(id)), QByteArray(R"("6F1C2B8E-3D4A-4E5F-9A0B-1C2D3E4F5A6B")"));
    EXPECT_EQ(decodeJson<QUuid>(R"("6f1c2b8e-3d4a-4e5f-9a0b-1c2d3e4f5a6b")"), id);
    EXPECT_EQ(decodeJson<QUuid>(R"("6F1C2B8E-3D4A-4E5F-9A0B-1C2D3E4F5A6B")"), id);
    EXPECT_EQ(decodeJson<QUuid>(R"("6f1C2b8E-3D4a-4e5F-9A0b-1c2D3e4F5a6B")"), id);

    // The last two entries have the wrong JSON type; the others are strings that break the exact
    // 8-4-4-4-12 form.
    const char* const malformed[] = {
        R"("{6F1C2B8E-3D4A-4E5F-9A0B-1C2D3E4F5A6B}")", // braces
        R"("6F1C2B8E3D4A4E5F9A0B1C2D3E4F5A6B")",       // no dashes
        R"("6F1C2B8E-3D4A-4E5F-9A0B-1C2D3E4F5A6")",    // short
        R"("6F1C2B8E-3D4A-4E5F-9A0B-1C2D3E4F5A6BC")",  // long
        R"("6F1C2B8E-3D4A-4E5F-9A0B-1C2D3E4F5A6G")",   // not hex
        R"("6F1C2B8E-3D4A4-E5F-9A0B-1C2D3E4F5A6B")",   // dash misplaced
        R"("")",
        "42",
        "null",
    };
    for (const char* text : malformed)
        EXPECT_THROW(decodeJson<QUuid>(text), JsonDecodeError) << text;
}

TEST(JsonRecords, RoundTripAndOmitAbsentOptionals)
{
    Entry e;
    e.id = QUuid::createUuid();
    e.date = utc(2023, 7, 1, 9, 30, 0, 250);
    e.title = QStringLiteral("Grüße/ответ");
    e.count = -7;
    e.cost = 0.0125;
    e.done = true;
    e.links = {QUuid::createUuid(), QUuid::createUuid()};

    const QByteArray withoutNote = encodeJson(e);
    EXPECT_FALSE(withoutNote.contains("note")) << withoutNote.constData();
    EXPECT_FALSE(withoutNote.contains(' ')) << "compact output expected: " << withoutNote.constData();
    EXPECT_EQ(decodeJson<Entry>(withoutNote), e);

    e.note = QStringLiteral("");
    // An empty string is a present value: it must be written as "" and read back as such, not
    // folded into absence.
    const QByteArray withNote = encodeJson(e);
    EXPECT_TRUE(withNote.contains(R"("note":"")")) << withNote.constData();
    EXPECT_EQ(decodeJson<Entry>(withNote), e);

    // Explicit null reads as absent; unknown keys are ignored.
    json j = json::parse(withoutNote);
    j["note"] = nullptr;
    j["addedLater"] = {{"x", 1}};
    EXPECT_EQ(decodeJson<Entry>(QByteArray::fromStdString(j.dump())), decodeJson<Entry>(withoutNote));
}

TEST(JsonRecords, StrictDecodeNamesTheFailingKey)
{
    struct Case {
        const char* name;
        std::function<void(json&)> edit;
        std::string path;
    };
    // 4294967296 is 2 to the power 32; cut down to 32 bits it would turn into 0 unnoticed, so the
    // range has to be checked.
    const Case cases[] = {
        {"missing required key", [](json& j) { j.erase("title"); }, "title"},
        {"null for a required key", [](json& j) { j["count"] = nullptr; }, "count"},
        {"string for a number", [](json& j) { j["cost"] = "0.25"; }, "cost"},
        {"number for a string", [](json& j) { j["title"] = 5; }, "title"},
        {"bool for an integer", [](json& j) { j["count"] = true; }, "count"},
        {"fraction for an integer", [](json& j) { j["count"] = 1.5; }, "count"},
        {"integer out of range", [](json& j) { j["count"] = 4294967296LL; }, "count"},
        {"number for a bool", [](json& j) { j["done"] = 1; }, "done"},
        {"wrong type for a present optional", [](json& j) { j["note"] = 3; }, "note"},
        {"bad element of an array", [](json& j) { j["links"] = {"6F1C2B8E-3D4A-4E5F-9A0B-1C2D3E4F5A6B", "x"}; },
         "links[1]"},
        {"object expected, array found", [](json& j) { j = json::array({j}); }, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        json j = json::parse(validEntry);
        c.edit(j);
        try {
            decodeJson<Entry>(QByteArray::fromStdString(j.dump()));
            ADD_FAILURE() << "decoded although invalid: " << j.dump();
        } catch (const JsonDecodeError& e) {
            EXPECT_EQ(e.path(), c.path);
            // An empty path means the failure is at the document root. Searching for an empty
            // string always succeeds, so the message check would prove nothing there.
            if (!c.path.empty()) {
                EXPECT_NE(std::string(e.what()).find(c.path), std::string::npos) << e.what();
            }
        }
    }
    // Paths nest through arrays of records; whole numbers written as 3.0 are integers.
    json ledger = {{"entries", {json::parse(validEntry), json::parse(validEntry)}}};
    // The first entry stays valid with 3.0, so decoding must get past index 0 and fail at index 1,
    // giving entries[1].date.
    ledger["entries"][0]["count"] = 3.0;
    ledger["entries"][1]["date"] = "yesterday";
    try {
        decodeJson<Ledger>(QByteArray::fromStdString(ledger.dump()));
        ADD_FAILURE() << "decoded although invalid";
    } catch (const JsonDecodeError& e) {
        EXPECT_EQ(e.path(), "entries[1].date");
    }
    EXPECT_THROW(decodeJson<Entry>(R"({"id": )"), JsonDecodeError);
}

TEST(JsonWriting, EscapesSlashesOnlyWhenAskedAndKeepsOrderWhereAsked)
{
    // nlohmann::json sorts its keys, so n comes out before url. In the value the backslash becomes
    // two and the slash after it gets one of its own, which makes three backslashes in a row in
    // the escaped text.
    const json j = {{"url", "https://example.com/a\\/b"}, {"n", 1}};
    const QByteArray plain = encodeJson(j);
    const QByteArray escaped = encodeJson(j, {.escapeSlashes = true});
    EXPECT_EQ(plain, QByteArray(R"({"n":1,"url":"https://example.com/a\\/b"})"));
    EXPECT_EQ(escaped, QByteArray(R"({"n":1,"url":"https:\/\/example.com\/a\\\/b"})"));
    EXPECT_EQ(parseJson(escaped), j);

    // ordered_json keeps insertion order, so zeta stays ahead of alpha. The field helpers must
    // work on this type as well as on json.
    nlohmann::ordered_json ordered;
    ordered["zeta"] = 1;
    ordered["alpha"] = QStringLiteral("a/b");
    ordered["mid"] = referenceDate();
    EXPECT_EQ(encodeJson(ordered, {.escapeSlashes = true}), QByteArray(R"({"zeta":1,"alpha":"a\/b","mid":0.0})"));
    const auto reread = parseJson<nlohmann::ordered_json>(encodeJson(ordered));
    EXPECT_EQ(reread.begin().key(), "zeta");
    EXPECT_EQ(requireField<QString>(reread, "alpha"), QStringLiteral("a/b"));
    EXPECT_EQ(optionalField<QDateTime>(reread, "mid"), referenceDate());
}

TEST(JsonWriting, DataIsBase64)
{
    // The length is passed because the data starts with a zero byte; without it the constructor
    // would stop there and yield an empty array.
    const QByteArray raw("\x00\xff\x10 binary", 10);
    const QByteArray text = encodeJson(json(raw));
    EXPECT_EQ(text, QByteArray("\"") + raw.toBase64() + "\"");
    EXPECT_EQ(decodeJson<QByteArray>(text), raw);
    EXPECT_THROW(decodeJson<QByteArray>(R"("not*base64")"), JsonDecodeError);
}
