#include "mailhost/core/SummaryJson.h"

#include <QDateTime>

namespace quorvane::mailhost {

namespace {

void appendString(std::string& out, const QString& text)
{
    // toUtf8 gives valid UTF-8 (a lone surrogate becomes a replacement), so only quotes,
    // backslashes and control characters need escaping.
    const QByteArray utf8 = text.toUtf8();
    static const char hex[] = "0123456789abcdef";
    out += '"';
    for (const char c : utf8) {
        const auto u = static_cast<unsigned char>(c);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (u < 0x20) {
                out += "\\u00";
                out += hex[u >> 4];
                out += hex[u & 0xf];
            } else {
                out += c;
            }
        }
    }
    out += '"';
}

void appendBool(std::string& out, bool value) { out += value ? "true" : "false"; }

} // namespace

void appendSummaryJson(std::string& out, const MessageRecord& r)
{
    auto key = [&out](const char* name) {
        out += '"';
        out += name;
        out += "\":";
    };
    out += "{";
    key("accountId");
    appendString(out, r.accountId);
    out += ',';
    key("cc");
    appendString(out, r.cc);
    out += ',';
    key("date");
    if (r.hasDate)
        appendString(out, r.date().toString(Qt::ISODate));
    else
        out += "null";
    out += ',';
    key("deleted");
    appendBool(out, r.isDeleted());
    out += ',';
    key("draft");
    appendBool(out, r.isDraft());
    out += ',';
    key("flagged");
    appendBool(out, r.isFlagged());
    out += ',';
    key("from");
    appendString(out, r.from);
    out += ',';
    key("fromAddress");
    appendString(out, r.fromAddress);
    out += ',';
    key("id");
    out += std::to_string(r.id);
    out += ',';
    key("inReplyTo");
    appendString(out, r.inReplyTo);
    out += ',';
    key("junk");
    appendBool(out, r.isJunk());
    out += ',';
    key("listUnsubscribe");
    appendString(out, r.listUnsubscribe);
    out += ',';
    key("mailbox");
    appendString(out, r.mailbox);
    out += ',';
    key("malformed");
    appendBool(out, r.malformed);
    out += ',';
    key("messageId");
    appendString(out, r.messageId);
    out += ',';
    key("read");
    appendBool(out, r.isRead());
    out += ',';
    key("references");
    out += '[';
    for (qsizetype i = 0; i < r.references.size(); ++i) {
        if (i)
            out += ',';
        appendString(out, r.references[i]);
    }
    out += "],";
    key("replied");
    appendBool(out, r.isReplied());
    out += ',';
    key("subject");
    appendString(out, r.subject);
    out += ',';
    key("to");
    appendString(out, r.to);
    out += '}';
}

std::string summariesJson(const QList<MessageRecord>& records)
{
    std::string out;
    out.reserve(size_t(records.size()) * 512);
    out += '[';
    for (qsizetype i = 0; i < records.size(); ++i) {
        if (i)
            out += ',';
        appendSummaryJson(out, records[i]);
    }
    out += ']';
    return out;
}

} // namespace quorvane::mailhost
