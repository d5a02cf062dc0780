// The stored form of style profiles, written and read directly. A learned style of a few
// thousand messages holds over a million phrase counts; building an nlohmann document for
// them cost seconds at every commit and at every start.
//
// The direct reader takes the documents this writer produces (and the same JSON with other
// spacing, key order or escapes). Whatever it does not take in one pass (a byte-order mark,
// unknown keys, a count written as 3.0, a huge integer, a malformed or invalid document) goes
// through the strict document decode, which then decides: the outcome is always that decode's.

#include "style/StyleProfile.h"

#include "foundation/Json.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>
#include <atomic>
#include <thread>
#include <vector>

namespace quorvane {

namespace {

// --- Writing ---

// Bytes escaped in JSON strings, as nlohmann writes them.
const char* escapeOf(unsigned char byte)
{
    switch (byte) {
    case '"':
        return "\\\"";
    case '\\':
        return "\\\\";
    case '\b':
        return "\\b";
    case '\f':
        return "\\f";
    case '\n':
        return "\\n";
    case '\r':
        return "\\r";
    case '\t':
        return "\\t";
    default:
        return nullptr;
    }
}

// Builds the JSON text in one growing buffer. m_bytes is kept larger than the text and m_size
// marks where the text ends; a method asks room() for space, writes there and then moves m_size on
// itself.
class Writer {
public:
    // The expected size is only a first guess, at least 256 bytes, since room() grows the buffer
    // when the text turns out longer.
    explicit Writer(qsizetype expected) { m_bytes.resize(std::max<qsizetype>(expected, 256)); }

    void raw(std::string_view text)
    {
        char* out = room(qsizetype(text.size()));
        std::memcpy(out, text.data(), text.size());
        m_size += qsizetype(text.size());
    }

    void string(const QString& text)
    {
        const char16_t* units = reinterpret_cast<const char16_t*>(text.constData());
        const qsizetype count = text.size();
        // At most six bytes per unit ("\u001f" for ASCII, three for the rest), and the quotes.
        char* const start = room(count * 6 + 2);
        char* out = start;
        *out++ = '"';
        for (qsizetype i = 0; i < count; ++i) {
            const char16_t unit = units[i];
            if (unit < 0x80) {
                out = escaped(out, static_cast<unsigned char>(unit));
            } else if (unit < 0x800) {
                *out++ = char(0xC0 | (unit >> 6));
                *out++ = char(0x80 | (unit & 0x3F));
            } else if (QChar::isHighSurrogate(unit) && i + 1 < count && QChar::isLowSurrogate(units[i + 1])) {
                // The ++i takes the low half as well, so that the loop does not meet it again as a
                // lone surrogate. D83D DE00 becomes U+1F600, written as F0 9F 98 80.
                const char32_t scalar = QChar::surrogateToUcs4(unit, units[++i]);
                *out++ = char(0xF0 | (scalar >> 18));
                *out++ = char(0x80 | ((scalar >> 12) & 0x3F));
                *out++ = char(0x80 | ((scalar >> 6) & 0x3F));
                *out++ = char(0x80 | (scalar & 0x3F));
            } else if (QChar::isSurrogate(unit)) {
                // A lone surrogate: whatever QString's own conversion makes of it.
                utf8String(text.toUtf8());
                // m_size has not moved for the part converted so far, so utf8String() began again
                // at the same place and wrote over it.
                return;
            } else {
                *out++ = char(0xE0 | (unit >> 12));
                *out++ = char(0x80 | ((unit >> 6) & 0x3F));
                *out++ = char(0x80 | (unit & 0x3F));
            }
        }
        *out++ = '"';
        m_size += out - start;
    }

    void integer(qint64 value)
    {
        // The longest 64-bit value, -9223372036854775808, takes 20 characters, so to_chars cannot
        // run out of room here.
        char* out = room(24);
        const auto result = std::to_chars(out, out + 24, value);
        m_size += result.ptr - out;
    }

    void real(double value)
    {
        // nlohmann writes what JSON cannot hold as null, which no reader takes as a number.
        if (!std::isfinite(value)) {
            raw("null");
            return;
        }
        char* out = room(40);
        // The shortest form of a double is at most 24 characters, such as
        // -1.7976931348623157e+308, and the room for 40 leaves space for the ".0" added below. 12
        // comes out as "12" and becomes "12.0"; 100000 comes out as "1e+05" and stays so.
        const auto result = std::to_chars(out, out + 32, value);
        char* end = result.ptr;
        // Shortest form that reads back exactly; a whole number keeps its ".0" as nlohmann's
        // does, so that -0.0 stays negative.
        if (std::find_if(out, end, [](char c) { return c == '.' || c == 'e' || c == 'E'; }) == end) {
            *end++ = '.';
            *end++ = '0';
        }
        m_size += end - out;
    }

    // Writes the phrases in the container's own iteration order; the reader accepts them in
    // whatever order they come.
    void counts(const StyleProfile::Counts& counts)
    {
        raw("{");
        bool first = true;
        for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
            if (!first)
                raw(",");
            first = false;
            string(it.key());
            raw(":");
            integer(it.value());
        }
        raw("}");
    }

    void profile(const StyleProfile& p)
    {
        // The names here must match fieldNames letter for letter, and each field is written even
        // when it is zero or empty. A missing or renamed one would make the direct reader give up
        // on this writer's own output and send every load through the slow document decode.
        raw("{\"sampleCount\":");
        integer(p.sampleCount);
        raw(",\"avgSentenceLength\":");
        real(p.avgSentenceLength);
        raw(",\"avgParagraphCount\":");
        real(p.avgParagraphCount);
        raw(",\"commaPerSentence\":");
        real(p.commaPerSentence);
        raw(",\"exclamationRate\":");
        real(p.exclamationRate);
        raw(",\"questionRate\":");
        real(p.questionRate);
        raw(",\"greetings\":");
        counts(p.greetings);
        raw(",\"signoffs\":");
        counts(p.signoffs);
        raw(",\"openings\":");
        counts(p.openings);
        raw(",\"phraseTokens\":");
        counts(p.phraseTokens);
        raw(",\"formalityScore\":");
        real(p.formalityScore);
        raw(",\"avgWordsPerEmail\":");
        real(p.avgWordsPerEmail);
        raw(",\"emojiRate\":");
        real(p.emojiRate);
        raw(p.firstNameOnSignoff ? ",\"firstNameOnSignoff\":true}" : ",\"firstNameOnSignoff\":false}");
    }

    QByteArray take()
    {
        // Cuts the unused tail off, then moves the buffer out instead of copying megabytes. The
        // writer is spent after this, because m_size keeps its old value while the buffer is gone.
        m_bytes.resize(m_size);
        return std::move(m_bytes);
    }

private:
    char* room(qsizetype needed)
    {
        // Growth at least doubles the buffer, so many small appends stay cheap: with 250 of 256
        // bytes used, a request for 24 grows it to 512. A resize may move the data, so a pointer
        // from an earlier call must not be used after the next one.
        if (m_size + needed > m_bytes.size())
            m_bytes.resize(std::max(m_bytes.size() * 2, m_size + needed));
        return m_bytes.data() + m_size;
    }

    static char* escaped(char* out, unsigned char byte)
    {
        // Bytes from 0x80 up pass through unchanged, which utf8String() relies on for its
        // multi-byte sequences. No space is checked here: the caller has reserved six bytes for
        // each input byte.
        if (byte >= 0x20 && byte != '"' && byte != '\\') {
            *out++ = char(byte);
            return out;
        }
        if (const char* escape = escapeOf(byte)) {
            *out++ = escape[0];
            *out++ = escape[1];
            return out;
        }
        static const char hex[] = "0123456789abcdef";
        std::memcpy(out, "\\u00", 4);
        out[4] = hex[byte >> 4];
        out[5] = hex[byte & 0xF];
        return out + 6;
    }

    // QString's UTF-8 is always well formed (a lone surrogate becomes a replacement), so
    // nothing is left for nlohmann's replacing writer to replace.
    void utf8String(const QByteArray& bytes)
    {
        char* const start = room(bytes.size() * 6 + 2);
        char* out = start;
        *out++ = '"';
        for (const char c : bytes)
            out = escaped(out, static_cast<unsigned char>(c));
        *out++ = '"';
        m_size += out - start;
    }

    // Its size() is the space available, not the length of the text.
    QByteArray m_bytes;
    qsizetype m_size = 0;
};

// --- Reading ---

// The direct reader gives the document up; the strict document decode decides.
struct GiveUp {};

// The position in this list is the field's number in the switch of Reader::profile and its bit in
// `seen`. A new field needs an entry here, a case there and a line in Writer::profile; inserting
// one in the middle shifts the numbers after it.
constexpr const char* fieldNames[] = {
    "sampleCount",    "avgSentenceLength", "avgParagraphCount", "commaPerSentence", "exclamationRate",
    "questionRate",   "greetings",         "signoffs",          "openings",         "phraseTokens",
    "formalityScore", "avgWordsPerEmail",  "emojiRate",         "firstNameOnSignoff",
};
constexpr int fieldCount = int(std::size(fieldNames));
// With 14 names this is 0x3FFF, one set bit per field.
constexpr unsigned allFields = (1u << fieldCount) - 1;

int fieldIndex(std::string_view name)
{
    for (int i = 0; i < fieldCount; ++i)
        if (name == fieldNames[i])
            return i;
    return -1;
}

bool isDigit(char c)
{
    // Compared by hand because std::isdigit is undefined for the negative values a plain char can
    // take on bytes above 0x7F.
    return c >= '0' && c <= '9';
}

// Reads with `keep` false only check, building nothing.
template <bool keep>
class Reader {
public:
    // The reader keeps only pointers into the bytes, so they must stay alive and unchanged while
    // the reader, its string views or its member spans are in use.
    explicit Reader(const QByteArray& bytes)
        : Reader(bytes.constData(), bytes.constData() + bytes.size())
    {
    }
    Reader(const char* begin, const char* end)
        : m_at(begin)
        , m_end(end)
    {
    }

    // One member of a profile map: its key, and where its value lies.
    struct MemberSpan {
        // An owned copy, since the view that string() returns may point into m_scratch, which the
        // next escaped string overwrites.
        QString key;
        // Points at the value's opening brace; `end` lies one past its closing brace, so the pair
        // can be handed straight to a Reader of its own.
        const char* begin;
        const char* end;
    };

    // The members of a profile map with their values only skipped over (strings and
    // braces matched), to be read in pieces; a value is checked when it is read.
    std::vector<MemberSpan> memberSpans()
    {
        std::vector<MemberSpan> members;
        expect('{');
        if (consume('}'))
            return members;
        do {
            QString key = text(string());
            expect(':');
            // skipObject() looks at the very next byte and skips no space itself, and `begin` has
            // to fall on the brace.
            skipSpace();
            const char* const begin = m_at;
            skipObject();
            members.push_back({std::move(key), begin, m_at});
        } while (consume(','));
        expect('}');
        return members;
    }

    void profile(StyleProfile* into)
    {
        // `into` may be null only when `keep` is false. An empty object gives up at once, because
        // the loop expects a first key; that is right, as a profile without its fields is never
        // complete.
        expect('{');
        unsigned seen = 0;
        do {
            const int field = fieldIndex(string());
            if (field < 0)
                throw GiveUp{};
            expect(':');
            switch (field) {
            case 0:
                store(into, &StyleProfile::sampleCount, integer());
                break;
            case 1:
                store(into, &StyleProfile::avgSentenceLength, real());
                break;
            case 2:
                store(into, &StyleProfile::avgParagraphCount, real());
                break;
            case 3:
                store(into, &StyleProfile::commaPerSentence, real());
                break;
            case 4:
                store(into, &StyleProfile::exclamationRate, real());
                break;
            case 5:
                store(into, &StyleProfile::questionRate, real());
                break;
            case 6:
                // The null test keeps the checking pass from forming the address of a member
                // through a null profile.
                counts(into ? &into->greetings : nullptr);
                break;
            case 7:
                counts(into ? &into->signoffs : nullptr);
                break;
            case 8:
                counts(into ? &into->openings : nullptr);
                break;
            case 9:
                counts(into ? &into->phraseTokens : nullptr);
                break;
            case 10:
                store(into, &StyleProfile::formalityScore, real());
                break;
            case 11:
                store(into, &StyleProfile::avgWordsPerEmail, real());
                break;
            case 12:
                store(into, &StyleProfile::emojiRate, real());
                break;
            // Field 13, the only number left: negative ones were turned away above and
            // fieldIndex() returns none higher.
            default:
                store(into, &StyleProfile::firstNameOnSignoff, boolean());
                break;
            }
            // A repeated key counts as its last value, as in the document decode.
            seen |= 1u << field;
        } while (consume(','));
        expect('}');
        // Every field must have appeared. Without emojiRate, for example, bit 12 stays clear and
        // `seen` ends as 0x2FFF instead of 0x3FFF.
        if (seen != allFields)
            throw GiveUp{};
    }

    void profileMap(StyleProfileMap* into)
    {
        expect('{');
        if (consume('}'))
            return;
        do {
            QString key;
            // The checking pass still walks through the key, so that bad escapes and bad UTF-8 are
            // noticed, but converts nothing to QString.
            if constexpr (keep)
                key = text(string());
            else
                string();
            expect(':');
            if constexpr (keep) {
                // A fresh profile for each member, so a repeated key replaces the earlier profile
                // as a whole instead of mixing with it. `this->` is needed below because the local
                // variable hides the method's name.
                StyleProfile profile;
                this->profile(&profile);
                into->insert(std::move(key), std::move(profile));
            } else {
                this->profile(nullptr);
            }
        } while (consume(','));
        expect('}');
    }

    void finish()
    {
        // The reading methods stop right after their closing brace. Without this call, text
        // following the document would go unnoticed.
        skipSpace();
        if (m_at != m_end)
            throw GiveUp{};
    }

private:
    // T is deduced from the field and from the value and must agree in both, so reading a count
    // with real(), say, does not compile. With `keep` false nothing is stored and `into` is not
    // touched.
    template <typename T>
    static void store(StyleProfile* into, T StyleProfile::*field, T value)
    {
        if constexpr (keep)
            into->*field = value;
    }

    static QString text(std::string_view utf8) { return QString::fromUtf8(utf8.data(), qsizetype(utf8.size())); }

    void counts(StyleProfile::Counts* into)
    {
        expect('{');
        if (consume('}'))
            return;
        do {
            // The view is good only until the next string is read, so it is copied into `name`
            // before the loop comes round again.
            const std::string_view key = string();
            QString name;
            if constexpr (keep)
                name = text(key);
            expect(':');
            const qint64 count = integer();
            if constexpr (keep)
                into->insert(std::move(name), count);
        } while (consume(','));
        expect('}');
    }

    // Past one {...}, minding strings and their escapes only.
    void skipObject()
    {
        if (m_at == m_end || *m_at != '{')
            throw GiveUp{};
        // Counts open braces: {"a":{"b":1}} goes 1, 2, 1, 0 and returns at the 0. Brackets and
        // stray characters pass unnoticed here and are caught when the member itself is read.
        int depth = 0;
        while (m_at != m_end) {
            const char c = *m_at++;
            if (c == '"') {
                while (true) {
                    if (m_at == m_end)
                        throw GiveUp{};
                    const char d = *m_at++;
                    if (d == '"')
                        break;
                    if (d == '\\') {
                        if (m_at == m_end)
                            throw GiveUp{};
                        ++m_at;
                    }
                }
            } else if (c == '{') {
                ++depth;
            } else if (c == '}' && --depth == 0) {
                return;
            }
        }
        // The input ended before the first brace was closed.
        throw GiveUp{};
    }

    void skipSpace()
    {
        while (m_at != m_end && (*m_at == ' ' || *m_at == '\n' || *m_at == '\r' || *m_at == '\t'))
            ++m_at;
    }

    void expect(char c)
    {
        skipSpace();
        if (m_at == m_end || *m_at != c)
            throw GiveUp{};
        ++m_at;
    }

    bool consume(char c)
    {
        // Spaces are skipped even when the character does not match, which is harmless as expect()
        // would skip them too. After a trailing comma the loops go on to expect another key, so
        // {"a":1,} gives up.
        skipSpace();
        if (m_at != m_end && *m_at == c) {
            ++m_at;
            return true;
        }
        return false;
    }

    // Takes an unsigned char so that bytes from 0x80 up compare as large values and not as
    // negative ones.
    static bool plain(unsigned char c) { return c >= 0x20 && c < 0x80 && c != '"' && c != '\\'; }

    unsigned char next()
    {
        if (m_at == m_end)
            throw GiveUp{};
        return static_cast<unsigned char>(*m_at++);
    }

    void continuation(unsigned char low = 0x80, unsigned char high = 0xBF)
    {
        // Most lead bytes allow the full default range; restOfSequence() narrows it for the second
        // byte where the full range would let in an invalid code point.
        const unsigned char c = next();
        if (c < low || c > high)
            throw GiveUp{};
    }

    // One well-formed UTF-8 sequence after its lead byte (the table of RFC 3629).
    void restOfSequence(unsigned char lead)
    {
        // 0xC0 and 0xC1 are left out because they could only spell ASCII in two bytes.
        if (lead >= 0xC2 && lead <= 0xDF) {
            continuation();
        } else if (lead == 0xE0) {
            // A second byte under 0xA0 would be an overlong form of something that fits in two
            // bytes.
            continuation(0xA0, 0xBF);
            continuation();
        } else if ((lead >= 0xE1 && lead <= 0xEC) || lead == 0xEE || lead == 0xEF) {
            continuation();
            continuation();
        } else if (lead == 0xED) {
            // Stopping at 0x9F keeps out U+D800 to U+DFFF, the surrogates, which are not
            // characters of their own.
            continuation(0x80, 0x9F);
            continuation();
        } else if (lead == 0xF0) {
            // Under 0x90 the sequence would be an overlong form of a three-byte one.
            continuation(0x90, 0xBF);
            continuation();
            continuation();
        } else if (lead >= 0xF1 && lead <= 0xF3) {
            continuation();
            continuation();
            continuation();
        } else if (lead == 0xF4) {
            // Stopping at 0x8F keeps the result at or below U+10FFFF, the last code point.
            continuation(0x80, 0x8F);
            continuation();
            continuation();
        } else {
            // A continuation byte with no lead before it, or a lead that UTF-8 never uses.
            throw GiveUp{};
        }
    }

    // The UTF-8 bytes of a string, pointing into the input unless it holds escapes.
    std::string_view string()
    {
        // The result is a view, of the input or of m_scratch, and the next string with escapes may
        // overwrite the latter. Callers compare or copy it before reading on.
        expect('"');
        const char* const start = m_at;
        // Plain ASCII first, without the checks each byte of the general path takes.
        while (m_at != m_end && plain(static_cast<unsigned char>(*m_at)))
            ++m_at;
        while (true) {
            const unsigned char c = next();
            if (c == '"')
                return {start, std::size_t(m_at - 1 - start)};
            if (c == '\\') {
                // Only from the first escape on is the text copied. For a\nb the scratch starts as
                // "a", escape() adds the line feed, and escapedRest() adds "b" and returns the
                // whole.
                m_scratch.assign(start, std::size_t(m_at - 1 - start));
                escape();
                return escapedRest();
            }
            if (c < 0x20)
                throw GiveUp{};
            if (c >= 0x80)
                restOfSequence(c);
        }
    }

    std::string_view escapedRest()
    {
        while (true) {
            // Marks the start of the character, so that a multi-byte sequence is appended in one
            // piece once restOfSequence() has checked it.
            const char* const from = m_at;
            const unsigned char c = next();
            if (c == '"')
                return m_scratch;
            if (c == '\\') {
                escape();
                continue;
            }
            if (c < 0x20)
                throw GiveUp{};
            if (c >= 0x80)
                restOfSequence(c);
            m_scratch.append(from, std::size_t(m_at - from));
        }
    }

    unsigned hex4()
    {
        unsigned value = 0;
        for (int i = 0; i < 4; ++i) {
            const unsigned char c = next();
            // Each digit moves the earlier ones up by four bits: 00e9 goes 0, 0, 0xE, 0xE9.
            value <<= 4;
            if (c >= '0' && c <= '9')
                value |= unsigned(c - '0');
            else if (c >= 'a' && c <= 'f')
                value |= unsigned(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                value |= unsigned(c - 'A' + 10);
            else
                throw GiveUp{};
        }
        return value;
    }

    // After a backslash: appends what the escape stands for.
    void escape()
    {
        const unsigned char c = next();
        switch (c) {
        case '"':
        case '\\':
        case '/':
            m_scratch += char(c);
            return;
        case 'b':
            m_scratch += '\b';
            return;
        case 'f':
            m_scratch += '\f';
            return;
        case 'n':
            m_scratch += '\n';
            return;
        case 'r':
            m_scratch += '\r';
            return;
        case 't':
            m_scratch += '\t';
            return;
        case 'u':
            break;
        default:
            throw GiveUp{};
        }
        char32_t scalar = hex4();
        // A low surrogate with no high one before it stands for no character.
        if (scalar >= 0xDC00 && scalar <= 0xDFFF)
            throw GiveUp{};
        if (scalar >= 0xD800 && scalar <= 0xDBFF) {
            if (next() != '\\' || next() != 'u')
                throw GiveUp{};
            const unsigned low = hex4();
            if (low < 0xDC00 || low > 0xDFFF)
                throw GiveUp{};
            scalar = 0x10000 + ((scalar - 0xD800) << 10) + (low - 0xDC00);
        }
        if (scalar < 0x80) {
            m_scratch += char(scalar);
        } else if (scalar < 0x800) {
            m_scratch += char(0xC0 | (scalar >> 6));
            m_scratch += char(0x80 | (scalar & 0x3F));
        } else if (scalar < 0x10000) {
            m_scratch += char(0xE0 | (scalar >> 12));
            m_scratch += char(0x80 | ((scalar >> 6) & 0x3F));
            m_scratch += char(0x80 | (scalar & 0x3F));
        } else {
            m_scratch += char(0xF0 | (scalar >> 18));
            m_scratch += char(0x80 | ((scalar >> 12) & 0x3F));
            m_scratch += char(0x80 | ((scalar >> 6) & 0x3F));
            m_scratch += char(0x80 | (scalar & 0x3F));
        }
    }

    // Where a number lies in the input, already checked for JSON's grammar but not yet converted.
    // from_chars alone would accept spellings that JSON forbids, such as 007.
    struct Number {
        const char* begin;
        const char* end;
        bool whole; // no fraction, no exponent
    };

    // A number as JSON spells it.
    Number number()
    {
        skipSpace();
        const char* const begin = m_at;
        if (m_at != m_end && *m_at == '-')
            ++m_at;
        if (m_at == m_end)
            throw GiveUp{};
        // A leading zero stands alone. In 012 the number ends after the 0, and the caller then
        // gives up on the 1 where it expects a comma or a brace.
        if (*m_at == '0') {
            ++m_at;
        } else if (*m_at >= '1' && *m_at <= '9') {
            while (m_at != m_end && isDigit(*m_at))
                ++m_at;
        } else {
            throw GiveUp{};
        }
        bool whole = true;
        if (m_at != m_end && *m_at == '.') {
            whole = false;
            ++m_at;
            // JSON wants a digit after the point, so "1." gives up, as "1e+" does further down.
            if (m_at == m_end || !isDigit(*m_at))
                throw GiveUp{};
            while (m_at != m_end && isDigit(*m_at))
                ++m_at;
        }
        if (m_at != m_end && (*m_at == 'e' || *m_at == 'E')) {
            whole = false;
            ++m_at;
            if (m_at != m_end && (*m_at == '+' || *m_at == '-'))
                ++m_at;
            if (m_at == m_end || !isDigit(*m_at))
                throw GiveUp{};
            while (m_at != m_end && isDigit(*m_at))
                ++m_at;
        }
        return {begin, m_at, whole};
    }

    static qint64 wholeNumber(const Number& n)
    {
        qint64 value = 0;
        // A value outside the signed 64-bit range reports an error instead of wrapping round, and
        // gives up.
        const auto result = std::from_chars(n.begin, n.end, value);
        if (result.ec != std::errc() || result.ptr != n.end)
            throw GiveUp{};
        return value;
    }

    // Counts: whole numbers within 64 bits; 3.0 or 1e2 are left to the document decode.
    qint64 integer()
    {
        const Number n = number();
        if (!n.whole)
            throw GiveUp{};
        return wholeNumber(n);
    }

    // A whole number converts as nlohmann converts its integers; a fraction reads as strtod
    // reads it (both round correctly). Overflow and underflow are left to the document decode.
    double real()
    {
        const Number n = number();
        if (n.whole)
            return double(wholeNumber(n));
        double value = 0;
        const auto result = std::from_chars(n.begin, n.end, value);
        if (result.ec != std::errc() || result.ptr != n.end || !std::isfinite(value))
            throw GiveUp{};
        return value;
    }

    bool boolean()
    {
        skipSpace();
        const auto rest = std::string_view(m_at, std::size_t(m_end - m_at));
        // What follows the word is not looked at here: "truex" gives up at the next step, where a
        // comma or a closing brace is expected.
        if (rest.starts_with("true")) {
            m_at += 4;
            return true;
        }
        if (rest.starts_with("false")) {
            m_at += 5;
            return false;
        }
        throw GiveUp{};
    }

    // The read position moves only forward and never past m_end; each read of a byte tests for the
    // end first.
    const char* m_at;
    const char* const m_end;
    // Text of the latest string that held escapes. It is kept between strings so that its memory
    // is used again.
    std::string m_scratch;
};

// The strict document decode, the reference for every outcome.
StyleProfileMap profileMapFromDocument(const nlohmann::json& j)
{
    if (!j.is_object())
        throw JsonDecodeError(json_detail::typeMismatch("an object", j.type_name()));
    StyleProfileMap map;
    map.reserve(qsizetype(j.size()));
    for (auto it = j.begin(); it != j.end(); ++it) {
        try {
            // Decodes one profile at a time, so that a failure can be tied to its member; the
            // handler below hands that member's key to the error before it goes on to the caller.
            map.insert(QString::fromStdString(it.key()), decodeValue<StyleProfile>(it.value()));
        } catch (const JsonDecodeError& e) {
            throw e.under(it.key());
        }
    }
    return map;
}

} // namespace

QByteArray encodeStyleProfile(const StyleProfile& profile)
{
    Writer writer(1024);
    writer.profile(profile);
    return writer.take();
}

QByteArray encodeStyleProfileMap(const StyleProfileMap& profiles)
{
    // About a kilobyte for each profile as a start. Profiles with many phrases outgrow it and
    // room() doubles the buffer.
    Writer writer(qsizetype(profiles.size()) * 1024);
    writer.raw("{");
    bool first = true;
    for (auto it = profiles.cbegin(); it != profiles.cend(); ++it) {
        if (!first)
            writer.raw(",");
        first = false;
        writer.string(it.key());
        writer.raw(":");
        writer.profile(it.value());
    }
    writer.raw("}");
    return writer.take();
}

// Tries the direct reader, and on GiveUp starts again from the untouched bytes with the strict
// decode, whose errors go to the caller. What the first attempt had filled in is thrown away with
// its local profile.
StyleProfile decodeStyleProfile(const QByteArray& bytes)
{
    try {
        Reader<true> reader(bytes);
        StyleProfile profile;
        reader.profile(&profile);
        reader.finish();
        return profile;
    } catch (const GiveUp&) {
        return decodeValue<StyleProfile>(parseJson(bytes));
    }
}

// Small inputs are read in one pass. Large ones are first scanned for where each member begins and
// ends, then read in runs on several threads. Whichever way gives up, the strict decode of the
// whole document takes over.
StyleProfileMap decodeStyleProfileMap(const QByteArray& bytes)
{
    // A learned map of a few thousand messages is megabytes of phrase counts: its members
    // are read on a few threads, each member on its own, and go into the map in file order
    // (a repeated key keeps its last value, as a single pass does).
    constexpr qsizetype worthThreads = 2 << 20;
    // Under 2 MiB a single pass is used. hardware_concurrency() may return 0 when it does not
    // know, which the clamp turns into 1 and so into the single pass as well; four threads is the
    // most.
    const int pieces = bytes.size() < worthThreads ? 1 : std::clamp(int(std::thread::hardware_concurrency()), 1, 4);
    if (pieces > 1) {
        try {
            Reader<false> scanner(bytes);
            const auto members = scanner.memberSpans();
            // The members are later read from their own spans, so only the scanner can notice text
            // after the map's closing brace.
            scanner.finish();
            // Sized before the threads start and not resized while they run. Each thread writes
            // only to the elements of its own run, so no lock is needed.
            std::vector<StyleProfile> profiles(members.size());
            std::atomic<bool> gaveUp{false};
            // One slot for each run, so that threads never write to the same one.
            std::vector<std::exception_ptr> errors(static_cast<std::size_t>(pieces));
            // Contiguous runs of members of about equal bytes.
            const std::size_t total = std::size_t(bytes.size());
            // Holds the first member of each run. With 8 MB and four pieces, new runs start at the
            // first members whose values begin at or past 2, 4 and 6 MB. A few very large members
            // may give fewer runs than pieces.
            std::vector<std::size_t> starts{0};
            for (std::size_t i = 0; i < members.size() && starts.size() < std::size_t(pieces); ++i) {
                const auto offset = std::size_t(members[i].begin - bytes.constData());
                if (offset >= total * starts.size() / std::size_t(pieces))
                    starts.push_back(i);
            }
            // Closes the last run: run r covers the members from starts[r] up to, but not
            // including, starts[r + 1]. An empty map gives {0, 0}, one run with nothing to do.
            starts.push_back(members.size());
            const auto readRun = [&](std::size_t run) {
                try {
                    // The flag is looked at before each member, so that once one run gives up the
                    // others stop early instead of finishing work that will be thrown away.
                    for (std::size_t i = starts[run]; i < starts[run + 1] && !gaveUp; ++i) {
                        Reader<true> reader(members[i].begin, members[i].end);
                        reader.profile(&profiles[i]);
                        reader.finish();
                    }
                } catch (const GiveUp&) {
                    gaveUp = true;
                } catch (...) {
                    // An exception leaving a thread's function would end the program, so it is
                    // kept here and thrown again on the calling thread.
                    errors[run] = std::current_exception();
                }
            };
            {
                // The inner scope matters: a jthread joins when it is destroyed, so at the closing
                // brace all runs have ended and their results can be read.
                std::vector<std::jthread> threads;
                // Run 0 is left for the calling thread, so four runs start three threads.
                for (std::size_t run = 1; run + 1 < starts.size(); ++run)
                    threads.emplace_back(readRun, run);
                readRun(0);
            }
            // Other failures, such as running out of memory, come before the question of giving
            // up: they go to the caller and are not answered with another, heavier decode.
            for (const std::exception_ptr& error : errors)
                if (error)
                    std::rethrow_exception(error);
            if (!gaveUp) {
                StyleProfileMap map;
                map.reserve(qsizetype(members.size()));
                // Filled by one thread in file order, so a later member with the same key replaces
                // the earlier one whichever thread finished first.
                for (std::size_t i = 0; i < members.size(); ++i)
                    map.insert(members[i].key, std::move(profiles[i]));
                return map;
            }
        } catch (const GiveUp&) {
        }
        // Reached when the scan or one of the runs gave up.
        return profileMapFromDocument(parseJson(bytes));
    }
    try {
        Reader<true> reader(bytes);
        StyleProfileMap map;
        reader.profileMap(&map);
        reader.finish();
        return map;
    } catch (const GiveUp&) {
        return profileMapFromDocument(parseJson(bytes));
    }
}

// Returns quietly when the bytes hold a valid profile and throws the strict decode's error
// otherwise. The direct pass builds no maps, so checking a large profile costs little memory
// unless it gives up.
void checkStyleProfile(const QByteArray& bytes)
{
    try {
        Reader<false> reader(bytes);
        reader.profile(nullptr);
        reader.finish();
    } catch (const GiveUp&) {
        (void)decodeValue<StyleProfile>(parseJson(bytes));
    }
}

// Does the same for a whole map, in a single pass on the calling thread whatever the size.
void checkStyleProfileMap(const QByteArray& bytes)
{
    try {
        Reader<false> reader(bytes);
        reader.profileMap(nullptr);
        reader.finish();
    } catch (const GiveUp&) {
        (void)profileMapFromDocument(parseJson(bytes));
    }
}

} // namespace quorvane
