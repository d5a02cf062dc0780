#include "mailhost/core/SummaryJson.h"

#include <QDateTime>

#include <algorithm>
#include <cstring>
#include <string>

namespace quorvane::mailhost {

namespace {

// Written straight into the answer's storage, grown only when a record does not fit:
// appending many short pieces to a QString, or copying the whole text once more, costs
// more than the listing's decoding (fresh memory is slow to touch on some machines).
class Out {
public:
    explicit Out(QString& text) : m_text(text), m_pos(text.size()) { grow(0); }
    ~Out() { m_text.resize(m_pos); }
    Out(const Out&) = delete;
    Out& operator=(const Out&) = delete;
    void ensure(qsizetype n)
    {
        if (m_pos + n > m_text.size())
            grow(std::max(m_text.size() * 2, m_pos + n + 4096));
    }
    Out& operator+=(char16_t c)
    {
        ensure(1);
        m_p[m_pos++] = c;
        return *this;
    }
    Out& operator+=(const char16_t* text) { return append(text, qsizetype(std::char_traits<char16_t>::length(text))); }
    Out& append(const char16_t* text, qsizetype n)
    {
        ensure(n);
        std::memcpy(m_p + m_pos, text, size_t(n) * sizeof(char16_t));
        m_pos += n;
        return *this;
    }

private:
    // The text's whole capacity (at least `size`) becomes writable; resizing within the
    // capacity neither moves nor fills it.
    void grow(qsizetype size)
    {
        if (size > m_text.capacity())
            m_text.reserve(size);
        m_text.resize(m_text.capacity());
        m_p = reinterpret_cast<char16_t*>(m_text.data());
    }

    QString& m_text;
    qsizetype m_pos;
    char16_t* m_p = nullptr;
};

void appendLatin1(Out& out, const char* text)
{
    while (*text)
        out += char16_t(uchar(*text++));
}

void appendString(Out& out, QStringView text)
{
    // Runs that need no escaping are copied whole; only quotes, backslashes and control
    // characters are escaped (the text goes out as UTF-8 at the end, in one conversion).
    static const char16_t hex[] = u"0123456789abcdef";
    out += u'"';
    const char16_t* p = text.utf16();
    const qsizetype n = text.size();
    qsizetype run = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = p[i];
        if (c >= 0x20 && c != u'"' && c != u'\\')
            continue;
        out.append(p + run, i - run);
        run = i + 1;
        switch (c) {
        case u'"': out += u"\\\""; break;
        case u'\\': out += u"\\\\"; break;
        case u'\b': out += u"\\b"; break;
        case u'\f': out += u"\\f"; break;
        case u'\n': out += u"\\n"; break;
        case u'\r': out += u"\\r"; break;
        case u'\t': out += u"\\t"; break;
        default:
            out += u"\\u00";
            out += hex[c >> 4];
            out += hex[c & 0xf];
        }
    }
    out.append(p + run, n - run);
    out += u'"';
}

void appendBool(Out& out, bool value) { out += value ? u"true" : u"false"; }

void appendSummary(Out& out, const MessageRecord& r)
{
    auto key = [&out](const char* name) {
        out += u'"';
        appendLatin1(out, name);
        out += u"\":";
    };
    out += u'{';
    key("accountId");
    appendString(out, r.accountId);
    out += u',';
    key("cc");
    appendString(out, r.cc);
    out += u',';
    key("date");
    if (r.hasDate)
        appendString(out, r.date().toString(Qt::ISODate));
    else
        out += u"null";
    out += u',';
    key("deleted");
    appendBool(out, r.isDeleted());
    out += u',';
    key("draft");
    appendBool(out, r.isDraft());
    out += u',';
    key("flagged");
    appendBool(out, r.isFlagged());
    out += u',';
    key("from");
    appendString(out, r.from);
    out += u',';
    key("fromAddress");
    appendString(out, r.fromAddress);
    out += u',';
    key("id");
    appendLatin1(out, std::to_string(r.id).c_str());
    out += u',';
    key("inReplyTo");
    appendString(out, r.inReplyTo);
    out += u',';
    key("junk");
    appendBool(out, r.isJunk());
    out += u',';
    key("listUnsubscribe");
    appendString(out, r.listUnsubscribe);
    out += u',';
    key("mailbox");
    appendString(out, r.mailbox);
    out += u',';
    key("malformed");
    appendBool(out, r.malformed);
    out += u',';
    key("messageId");
    appendString(out, r.messageId);
    out += u',';
    key("read");
    appendBool(out, r.isRead());
    out += u',';
    key("references");
    out += u'[';
    for (qsizetype i = 0; i < r.references.size(); ++i) {
        if (i)
            out += u',';
        appendString(out, r.references[i]);
    }
    out += u"],";
    key("replied");
    appendBool(out, r.isReplied());
    out += u',';
    key("subject");
    appendString(out, r.subject);
    out += u',';
    key("to");
    appendString(out, r.to);
    out += u'}';
}

} // namespace

void appendSummaryJson(QString& out, const MessageRecord& record)
{
    Out text(out);
    appendSummary(text, record);
}

SummaryListWriter::SummaryListWriter(qsizetype expectedRecords)
{
    // Room for the usual record; pages never written are never touched.
    m_text.reserve(expectedRecords * 1024 + 2);
    m_text += u'[';
}

void SummaryListWriter::add(const MessageRecord& record)
{
    if (m_records++)
        m_text += u',';
    appendSummaryJson(m_text, record);
}

QString SummaryListWriter::finish()
{
    m_text += u']';
    return std::move(m_text);
}

QString summariesJson(const QList<MessageRecord>& records)
{
    SummaryListWriter writer(records.size());
    for (const MessageRecord& r : records)
        writer.add(r);
    return writer.finish();
}

} // namespace quorvane::mailhost
