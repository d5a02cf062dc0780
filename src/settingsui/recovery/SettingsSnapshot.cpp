/*
 * Turns a settings snapshot into the bytes of a backup file and back. decode checks the size, then
 * the nesting depth, then parses once through SnapshotReader, which leaves a tree of the members
 * listed in knownMembers; small helpers then take each member out by name and type. The first
 * problem met is thrown as a SnapshotRefusal, so a caller gets a whole snapshot or none. encode
 * goes the other way with the same names, which have to agree in encode, decode and knownMembers.
 * Nothing is kept between calls.
 */
#include "settingsui/recovery/SettingsSnapshot.h"

#include "foundation/Localization.h"

#include <QTimeZone>

#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace quorvane {

namespace {

using Json = nlohmann::json;
using Reason = SnapshotRefusal::Reason;

// The switch has no default, so a compiler can warn about a reason added without an id. The return
// after it is reached only by a value outside the enumeration.
const char* reasonId(Reason reason)
{
    switch (reason) {
    case Reason::unreadable: return "recovery.reason_unreadable";
    case Reason::tooLarge: return "recovery.reason_too_large";
    case Reason::notJson: return "recovery.reason_not_json";
    case Reason::tooDeep: return "recovery.reason_too_deep";
    case Reason::duplicateMember: return "recovery.reason_duplicate";
    case Reason::missingMember: return "recovery.reason_missing";
    case Reason::wrongType: return "recovery.reason_wrong_type";
    case Reason::tooLong: return "recovery.reason_too_long";
    case Reason::numberOutOfRange: return "recovery.reason_number_range";
    case Reason::unsupportedSchema: return "recovery.reason_schema";
    case Reason::notLocalAddress: return "recovery.reason_address";
    case Reason::dateForm: return "recovery.reason_date";
    case Reason::capOutOfRange: return "recovery.reason_cap";
    }
    return "recovery.reason_not_json";
}

// The nesting depth is bounded before the parser sees the text, so that a hostile file
// costs one linear scan and no deep structure is ever built.
bool nestedTooDeep(const QByteArray& bytes)
{
    // Counts the brackets open at this point. With maxDepth at 16, sixteen nested containers pass
    // and the seventeenth returns true; a snapshot itself needs two, the object and its
    // modelOverrides.
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (const char c : bytes) {
        // Brackets inside a string are text and do not count. A backslash hides the character
        // after it: in "a\"[" the inner quote does not end the string, while in "a\\" the last
        // quote does, because the second backslash was the hidden one.
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '{' || c == '[') {
            if (++depth > SettingsSnapshotCodec::maxDepth)
                return true;
        } else if (c == '}' || c == ']') {
            // A closing bracket without an opening one takes the count below zero; the parser
            // later refuses such text at that bracket.
            --depth;
        }
    }
    return false;
}

// A name that decode reads must be listed here too. Otherwise the reader drops its value, and
// decode reports a required member as missing although the file has it, or treats an optional one
// as absent.
const std::set<std::string>& knownMembers()
{
    static const std::set<std::string> members = {
        "schema",          "exportedAt",       "appBuild",           "activeProvider",         "modelOverrides",
        "userSignature",   "userDisplayName",  "userPrimaryEmail",   "ollamaBaseURL",          "indexFromAccount",
        "maxIndexedMessages", "subscribeToBetaUpdates", "dailySoftCapUSD", "monthlySoftCapUSD", "localOpenAIBaseURL",
    };
    return members;
}

// One pass over the parser's events that builds only the members this version reads (the
// values of unknown members are checked for well-formedness and dropped), and refuses a
// member given twice: nlohmann itself would keep the last of two equal keys.
class SnapshotReader final : public nlohmann::json_sax<Json> {
public:
    Json root;
    bool duplicate = false;

    bool null() override { return place(Json(nullptr)); }
    bool boolean(bool value) override { return place(Json(value)); }
    bool number_integer(number_integer_t value) override { return place(Json(value)); }
    bool number_unsigned(number_unsigned_t value) override { return place(Json(value)); }
    bool number_float(number_float_t value, const string_t&) override { return place(Json(value)); }
    bool string(string_t& value) override { return place(Json(std::move(value))); }
    bool binary(binary_t&) override { return place(Json()); }
    bool start_object(std::size_t) override { return open(Json::object()); }
    bool start_array(std::size_t) override { return open(Json::array()); }
    bool end_object() override { return close(); }
    bool end_array() override { return close(); }
    bool key(string_t& name) override
    {
        // Inside a dropped value m_open.back() is still the document's object, so the names met
        // there must be neither compared with its members nor stored as m_key.
        if (m_skipped > 0)
            return true;
        Json& object = *m_open.back();
        // Only stored members can be found here: a repeated inner key of modelOverrides is
        // refused, while a repeated unknown member is dropped both times. Returning false stops
        // the parse at once.
        if (object.contains(name)) {
            duplicate = true;
            return false;
        }
        m_key = std::move(name);
        // An unknown member of the document: its value is read, never kept.
        m_skipNext = m_open.size() == 1 && !knownMembers().count(m_key);
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& error) override
    {
        m_error = error.id;
        return false;
    }

    // nlohmann's id of the parse error met; 0 for none.
    int error() const { return m_error; }

private:
    // Puts a finished value at the root, under m_key in the open object, or at the end of the open
    // array. The exchange clears m_skipNext as it reads it, so an unknown name costs just the one
    // value after it.
    bool place(Json value)
    {
        if (m_skipped > 0 || std::exchange(m_skipNext, false))
            return true;
        if (m_open.empty())
            root = std::move(value);
        else if (m_open.back()->is_object())
            (*m_open.back())[m_key] = std::move(value);
        else
            m_open.back()->push_back(std::move(value));
        return true;
    }
    // Starts a container, or counts it when it belongs to a dropped value. For an unknown member
    // holding [[1], 2], m_skipped goes 1, 2, 1, 0 and both numbers are ignored; at 0 the next name
    // is read normally.
    bool open(Json container)
    {
        if (m_skipped > 0 || std::exchange(m_skipNext, false)) {
            ++m_skipped;
            return true;
        }
        Json* slot = nullptr;
        if (m_open.empty()) {
            root = std::move(container);
            slot = &root;
        } else if (m_open.back()->is_object()) {
            slot = &((*m_open.back())[m_key] = std::move(container));
        } else {
            m_open.back()->push_back(std::move(container));
            slot = &m_open.back()->back();
        }
        m_open.push_back(slot);
        return true;
    }
    // Must mirror open: a container that was only counted has no entry in m_open, so popping for
    // it would lose the enclosing object.
    bool close()
    {
        if (m_skipped > 0)
            --m_skipped;
        else
            m_open.pop_back();
        return true;
    }

    // The containers being filled, outermost first, as pointers into root. They stay valid because
    // a parent gains no further element until its open child has closed and been popped.
    std::vector<Json*> m_open;
    std::string m_key;
    bool m_skipNext = false;
    int m_skipped = 0;
    int m_error = 0;
};

// sax_parse returns false both for malformed text and when a handler stops it, so the duplicate
// flag is looked at before the parser's error. Text after the end of the document is refused as
// well.
Json parseStrictly(const QByteArray& bytes)
{
    SnapshotReader reader;
    const char* begin = bytes.constData();
    if (Json::sax_parse(begin, begin + bytes.size(), &reader))
        return std::move(reader.root);
    if (reader.duplicate)
        throw SnapshotRefusal(Reason::duplicateMember);
    // 406: a number beyond what a double holds (1e400). Anything else: malformed JSON, or
    // ill-formed UTF-8 inside a string.
    throw SnapshotRefusal(reader.error() == 406 ? Reason::numberOutOfRange : Reason::notJson);
}

// The result refers into the object, which must outlive it. A member given as null counts as
// present, so the caller refuses it for its type and not as missing.
const Json& required(const Json& object, const char* member)
{
    const auto it = object.find(member);
    if (it == object.end())
        throw SnapshotRefusal(Reason::missingMember, QString::fromLatin1(member));
    return *it;
}

// The length is counted in UTF-16 units, so a character outside the basic plane, such as an emoji,
// counts as two. Exactly maxStringLength units still pass.
QString boundedText(const std::string& utf8, const char* member)
{
    QString text = QString::fromStdString(utf8);
    if (text.size() > SettingsSnapshotCodec::maxStringLength)
        throw SnapshotRefusal(Reason::tooLong, QString::fromLatin1(member));
    return text;
}

// Separate from requiredText for values that are not looked up by required: the entries of
// modelOverrides and the optional local address.
QString textMember(const Json& value, const char* member)
{
    if (!value.is_string())
        throw SnapshotRefusal(Reason::wrongType, QString::fromLatin1(member));
    return boundedText(value.get_ref<const std::string&>(), member);
}

QString requiredText(const Json& object, const char* member)
{
    return textMember(required(object, member), member);
}

// The parser stores 5000 as unsigned and -1 as signed, so both kinds are accepted.
// 9223372036854775808 is one above the qint64 maximum and is refused before the cast could wrap
// it; 5.0 is a floating-point value and is refused too.
qint64 requiredInteger(const Json& object, const char* member)
{
    const Json& value = required(object, member);
    if (value.is_number_unsigned()) {
        if (value.get<std::uint64_t>() > std::uint64_t(std::numeric_limits<qint64>::max()))
            throw SnapshotRefusal(Reason::wrongType, QString::fromLatin1(member));
        return qint64(value.get<std::uint64_t>());
    }
    if (!value.is_number_integer())
        throw SnapshotRefusal(Reason::wrongType, QString::fromLatin1(member));
    return value.get<std::int64_t>();
}

// Accepts whole numbers as well, so a cap written as 25 reads as 25.0.
double requiredNumber(const Json& object, const char* member)
{
    const Json& value = required(object, member);
    if (!value.is_number())
        throw SnapshotRefusal(Reason::wrongType, QString::fromLatin1(member));
    const double number = value.get<double>();
    if (!std::isfinite(number))
        throw SnapshotRefusal(Reason::numberOutOfRange, QString::fromLatin1(member));
    return number;
}

bool requiredBoolean(const Json& object, const char* member)
{
    const Json& value = required(object, member);
    if (!value.is_boolean())
        throw SnapshotRefusal(Reason::wrongType, QString::fromLatin1(member));
    return value.get<bool>();
}

// isDigit also accepts the digits of other scripts, hence the limit to code points below 128. The
// text must reach at least to at + 1, since indexing does not check it.
bool twoDigits(QStringView text, qsizetype at)
{
    return text[at].isDigit() && text[at + 1].isDigit() && text[at].unicode() < 128 && text[at + 1].unicode() < 128;
}

} // namespace

// what() holds the translation id, not a sentence for the user; localizedReason() looks the text
// up when asked and fills in the member's name.
SnapshotRefusal::SnapshotRefusal(Reason reason, QString member)
    : std::runtime_error(reasonId(reason))
    , m_reason(reason)
    , m_member(std::move(member))
{
}

QString SnapshotRefusal::localizedReason() const
{
    return trFormat(reasonId(m_reason), m_member);
}

// The time is moved to UTC before the literal Z is written, and the fraction is cut, not rounded:
// 10:15:30.750 at +02:00 becomes 08:15:30Z.
QString SettingsSnapshotCodec::formatDate(const QDateTime& date)
{
    const QDateTime utc = date.toUTC();
    const QDateTime whole = utc.addMSecs(-utc.time().msec());
    return whole.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'"));
}

// The length is tested first because the positions after it are read unchecked. The form alone is
// not enough: "2025-02-30T08:15:30Z" has the right shape but is refused because that day does not
// exist.
std::optional<QDateTime> SettingsSnapshotCodec::parseDate(const QString& text)
{
    // Exactly "yyyy-MM-ddTHH:mm:ssZ": no fraction, no offset, ASCII digits only.
    if (text.size() != 20 || text[4] != u'-' || text[7] != u'-' || text[10] != u'T' || text[13] != u':'
        || text[16] != u':' || text[19] != u'Z')
        return std::nullopt;
    if (!twoDigits(text, 0) || !twoDigits(text, 2) || !twoDigits(text, 5) || !twoDigits(text, 8)
        || !twoDigits(text, 11) || !twoDigits(text, 14) || !twoDigits(text, 17))
        return std::nullopt;
    const auto number = [&](qsizetype at, qsizetype length) { return QStringView(text).mid(at, length).toInt(); };
    const QDate day(number(0, 4), number(5, 2), number(8, 2));
    const QTime time(number(11, 2), number(14, 2), number(17, 2));
    if (!day.isValid() || !time.isValid())
        return std::nullopt;
    return QDateTime(day, time, Qt::UTC);
}

QByteArray SettingsSnapshotCodec::encode(const SettingsSnapshot& s)
{
    if (!s.exportedAt.isValid())
        throw std::runtime_error("invalid export date");
    // JSON has no infinity or NaN and nlohmann would write null in their place, which decode
    // refuses as the wrong type. Stopping here keeps such a file from being produced.
    if (!std::isfinite(s.dailySoftCapUSD) || !std::isfinite(s.monthlySoftCapUSD))
        throw std::runtime_error("cap is not a finite number");
    // nlohmann's object keeps its keys sorted, which is the file's order.
    Json j = Json::object();
    j["schema"] = s.schema;
    j["exportedAt"] = formatDate(s.exportedAt).toStdString();
    j["appBuild"] = s.appBuild.toStdString();
    j["activeProvider"] = s.activeProvider.toStdString();
    Json overrides = Json::object();
    for (const auto& [kind, model] : s.modelOverrides)
        overrides[kind.toStdString()] = model.toStdString();
    j["modelOverrides"] = std::move(overrides);
    j["userSignature"] = s.userSignature.toStdString();
    j["userDisplayName"] = s.userDisplayName.toStdString();
    j["userPrimaryEmail"] = s.userPrimaryEmail.toStdString();
    j["ollamaBaseURL"] = s.ollamaBaseURL.toStdString();
    j["indexFromAccount"] = s.indexFromAccount.toStdString();
    j["maxIndexedMessages"] = s.maxIndexedMessages;
    j["subscribeToBetaUpdates"] = s.subscribeToBetaUpdates;
    j["dailySoftCapUSD"] = s.dailySoftCapUSD;
    j["monthlySoftCapUSD"] = s.monthlySoftCapUSD;
    // An unset address is written as an empty text, so it reads back as set and empty, not as
    // unset.
    j["localOpenAIBaseURL"] = s.localOpenAIBaseURL.value_or(QString()).toStdString();
    // Strict: text that is not valid Unicode fails the export rather than being altered.
    QByteArray text = QByteArray::fromStdString(j.dump(2, ' ', false, Json::error_handler_t::strict));
    // Outside strings JSON text has no "/", and the dump never escapes one itself, so every
    // "/" sits in a string and writing each as "\/" is exact.
    text.replace("/", "\\/");
    text.append('\n');
    return text;
}

// Size and depth come before the parse so that its work is bounded. The members are then read in a
// fixed order, which decides the one that is named when several are wrong.
SettingsSnapshot SettingsSnapshotCodec::decode(const QByteArray& bytes)
{
    if (bytes.size() > maxFileBytes)
        throw SnapshotRefusal(Reason::tooLarge);
    if (nestedTooDeep(bytes))
        throw SnapshotRefusal(Reason::tooDeep);
    const Json j = parseStrictly(bytes);
    if (!j.is_object())
        throw SnapshotRefusal(Reason::notJson);

    SettingsSnapshot s;
    // Kept as read: decode does not compare it with currentSchema, nor does it judge the caps'
    // ranges or the addresses.
    s.schema = requiredInteger(j, "schema");
    const QString exportedAt = requiredText(j, "exportedAt");
    s.appBuild = requiredText(j, "appBuild");
    s.activeProvider = requiredText(j, "activeProvider");
    const Json& overrides = required(j, "modelOverrides");
    if (!overrides.is_object())
        throw SnapshotRefusal(Reason::wrongType, QStringLiteral("modelOverrides"));
    // Keys and values share the length limit, and a refusal names modelOverrides instead of the
    // key from the file. Repeated keys were already refused during the parse.
    for (const auto& [kind, model] : overrides.items())
        s.modelOverrides[boundedText(kind, "modelOverrides")] = textMember(model, "modelOverrides");
    s.userSignature = requiredText(j, "userSignature");
    s.userDisplayName = requiredText(j, "userDisplayName");
    s.userPrimaryEmail = requiredText(j, "userPrimaryEmail");
    s.ollamaBaseURL = requiredText(j, "ollamaBaseURL");
    s.indexFromAccount = requiredText(j, "indexFromAccount");
    s.maxIndexedMessages = requiredInteger(j, "maxIndexedMessages");
    s.subscribeToBetaUpdates = requiredBoolean(j, "subscribeToBetaUpdates");
    s.dailySoftCapUSD = requiredNumber(j, "dailySoftCapUSD");
    s.monthlySoftCapUSD = requiredNumber(j, "monthlySoftCapUSD");
    // Absent leaves the field unset, but a present member must be text, so null is refused.
    if (const auto it = j.find("localOpenAIBaseURL"); it != j.end())
        s.localOpenAIBaseURL = textMember(*it, "localOpenAIBaseURL");
    // Last, so that a file with a wrongly typed member says so rather than naming its date.
    const std::optional<QDateTime> date = parseDate(exportedAt);
    if (!date)
        throw SnapshotRefusal(Reason::dateForm, QStringLiteral("exportedAt"));
    s.exportedAt = *date;
    return s;
}

} // namespace quorvane
