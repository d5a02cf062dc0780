// GMime pulls in GLib, whose headers use names Qt defines as macros; this file is
// compiled with QT_NO_KEYWORDS (set for the whole tree).
#include "mailhost/mime/MessageParser.h"
#include "mailhost/mime/GMimeSupport.h"

#include <QCryptographicHash>
#include <QTimeZone>

#include <gmime/gmime.h>

#include <optional>

namespace quorvane::mailhost {

QString MailAddress::display() const
{
    if (name.isEmpty())
        return address;
    return name + QStringLiteral(" <") + address + u'>';
}

QString joinAddresses(const QList<MailAddress>& list)
{
    QStringList parts;
    for (const auto& a : list)
        parts << a.display();
    return parts.join(QStringLiteral(", "));
}

QString bareMessageId(const QString& value)
{
    // The brackets are removed independently, so a value with only one of them is cleaned as well.
    // The second trim handles space inside them: "< a@x >" becomes "a@x".
    QString v = value.trimmed();
    if (v.startsWith(u'<'))
        v.remove(0, 1);
    if (v.endsWith(u'>'))
        v.chop(1);
    return v.trimmed();
}

QByteArray headerBlock(const QByteArray& raw, qsizetype maxBytes)
{
    // Both line ending styles are searched for and the earlier empty line wins, since a message
    // with CRLF headers may well have a bare double LF in its body. In "A: b\r\n\r\nx" the CRLF
    // match is at 4, so the block is the first 8 bytes. Without an empty line the whole input
    // counts as headers.
    qsizetype end = raw.indexOf("\n\n");
    qsizetype crlf = raw.indexOf("\r\n\r\n");
    if (crlf >= 0 && (end < 0 || crlf < end))
        end = crlf + 4;
    else if (end >= 0)
        end += 2;
    else
        end = raw.size();
    return raw.left(std::min(end, maxBytes));
}

namespace {

// Null gives an empty string, so results of GMime getters can be passed in unchecked. The limit
// counts UTF-16 units after decoding, not bytes.
QString capped(const char* utf8)
{
    if (!utf8)
        return {};
    QString s = QString::fromUtf8(utf8);
    if (s.size() > kMaxHeaderValueChars)
        s.truncate(kMaxHeaderValueChars);
    return s;
}

// Flattens groups into their members; the group's own name is not kept. The depth limit bounds the
// recursion through nested groups, and the limit of 1000 applies to the shared output list, not to
// each group. An entry is kept if it has a name or an address, so callers may meet an empty
// address.
void collectAddresses(InternetAddressList* list, QList<MailAddress>& out, int depth = 0)
{
    if (!list || depth > 4)
        return;
    const int n = internet_address_list_length(list);
    for (int i = 0; i < n && out.size() < 1000; ++i) {
        InternetAddress* ia = internet_address_list_get_address(list, i);
        if (INTERNET_ADDRESS_IS_MAILBOX(ia)) {
            MailAddress a;
            a.name = capped(internet_address_get_name(ia)).trimmed();
            a.address = capped(internet_address_mailbox_get_addr(INTERNET_ADDRESS_MAILBOX(ia))).trimmed();
            if (!a.address.isEmpty() || !a.name.isEmpty())
                out << a;
        } else if (INTERNET_ADDRESS_IS_GROUP(ia)) {
            collectAddresses(internet_address_group_get_members(INTERNET_ADDRESS_GROUP(ia)), out, depth + 1);
        }
    }
}

// Filled by walk across the whole part tree. The visited count is shared by all branches, so it
// bounds the total work, while walk's depth argument bounds the recursion.
struct BodyWalk {
    QString plain;
    QString html;
    QStringList attachments;
    int visited = 0;
};

// The part's text, decoded as g_mime_text_part_get_text does but kept with its length:
// that function hands back a C string, which ends at the first NUL of the text.
std::optional<QString> textOf(GMimeTextPart* part, const char* charset)
{
    // No content gives nullopt, which walk tells apart from a part whose text is empty.
    GMimeDataWrapper* content = g_mime_part_get_content(GMIME_PART(part));
    if (!content)
        return std::nullopt;
    GMimeStream* stream = g_mime_stream_mem_new();
    // UTF-8 and undeclared text skip the converter; fromUtf8 below puts replacement characters
    // where the bytes are not valid UTF-8.
    if (charset && g_ascii_strcasecmp(charset, "utf-8") != 0) {
        GMimeStream* filtered = g_mime_stream_filter_new(stream);
        // The filter is null for a charset the converter does not know. The bytes then pass
        // through unconverted and are read as UTF-8.
        if (GMimeFilter* filter = g_mime_filter_charset_new(charset, "utf-8")) {
            g_mime_stream_filter_add(GMIME_STREAM_FILTER(filtered), filter);
            g_object_unref(filter);
        }
        g_mime_data_wrapper_write_to_stream(content, filtered);
        // A charset filter can hold back the end of its output, so it must be flushed before the
        // memory stream is read.
        g_mime_stream_flush(filtered);
        g_object_unref(filtered);
    } else {
        g_mime_data_wrapper_write_to_stream(content, stream);
    }
    // The array belongs to the stream, so the text has to be copied out before the stream is
    // released.
    const GByteArray* bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(stream));
    QString text = QString::fromUtf8(reinterpret_cast<const char*>(bytes->data), qsizetype(bytes->len));
    g_object_unref(stream);
    return text;
}

// Whether a Content-Type value is "text" alone, parameters aside.
bool isBareTextValue(const char* value)
{
    if (!value)
        return false;
    QByteArray type(value);
    const qsizetype semicolon = type.indexOf(';');
    if (semicolon >= 0)
        type.truncate(semicolon);
    return type.trimmed().compare("text", Qt::CaseInsensitive) == 0;
}

// Such a value read as text/plain with its parameters; null for any other value.
GMimeContentType* bareTextType(const char* value)
{
    if (!isBareTextValue(value))
        return nullptr;
    // Trimming first puts "text" at positions 0 to 3, so inserting at 4 lands right behind it: "
    // text; charset=x" becomes "text/plain; charset=x". The caller releases the result.
    QByteArray fixed = QByteArray(value).trimmed();
    fixed.insert(4, "/plain");
    return g_mime_content_type_parse(nullptr, fixed.constData());
}

// Goes through the tree depth first and keeps the first non-empty plain text and the first
// non-empty HTML it meets, plus the names of attachments. The bodies of an embedded message go
// into the same BodyWalk, so they can fill a slot the outer message left empty.
void walk(GMimeObject* obj, BodyWalk& w, int depth)
{
    if (!obj || depth > 32 || ++w.visited > 512)
        return;
    if (GMIME_IS_MULTIPART(obj)) {
        GMimeMultipart* mp = GMIME_MULTIPART(obj);
        const int n = g_mime_multipart_get_count(mp);
        for (int i = 0; i < n; ++i)
            walk(g_mime_multipart_get_part(mp, i), w, depth + 1);
        return;
    }
    if (GMIME_IS_MESSAGE_PART(obj)) {
        GMimeMessage* inner = g_mime_message_part_get_message(GMIME_MESSAGE_PART(obj));
        if (inner)
            walk(g_mime_message_get_mime_part(inner), w, depth + 1);
        return;
    }
    if (!GMIME_IS_PART(obj))
        return;
    GMimePart* part = GMIME_PART(obj);
    // Tested before the text check, so an attached text file is listed by name and does not become
    // the body.
    if (g_mime_part_is_attachment(part)) {
        const char* name = g_mime_part_get_filename(part);
        w.attachments << (name ? capped(name) : QStringLiteral("attachment"));
        return;
    }
    if (!GMIME_IS_TEXT_PART(obj))
        return;
    GMimeContentType* ct = g_mime_object_get_content_type(obj);
    // Broken senders write "text" without a subtype, which GMime takes for an unknown type
    // and drops the charset of; read as the text it is.
    GMimeContentType* bare = bareTextType(g_mime_object_get_header(obj, "Content-Type"));
    const bool isHtml = !bare && ct && g_mime_content_type_is_type(ct, "text", "html");
    // Any other text subtype reads as plain text (RFC 2045, 5.2 and RFC 2046, 4.1.4).
    const bool isPlain = !isHtml && (bare || !ct || g_mime_content_type_is_type(ct, "text", "*"));
    // An empty earlier part leaves its slot open, so a later part of the same kind can still fill
    // it.
    if ((isHtml && !w.html.isEmpty()) || (isPlain && !w.plain.isEmpty()) || (!isHtml && !isPlain)) {
        if (bare)
            g_object_unref(bare);
        return;
    }
    // The charset string belongs to the content type it came from, so bare may be released only
    // after textOf has returned.
    const std::optional<QString> text =
        textOf(GMIME_TEXT_PART(obj), bare ? g_mime_content_type_get_parameter(bare, "charset")
                                          : g_mime_text_part_get_charset(GMIME_TEXT_PART(obj)));
    if (bare)
        g_object_unref(bare);
    if (!text)
        return;
    const QString& decoded = *text;
    if (isHtml)
        w.html = decoded;
    else
        w.plain = decoded;
}

// Depends on the header bytes alone, up to 64 KiB, so parsing the same message again gives the
// same ID, whether by headers or in full. The first 24 of the 40 hex digits are kept.
QString syntheticMessageId(const QByteArray& raw)
{
    QByteArray digest = QCryptographicHash::hash(headerBlock(raw, 64 * 1024), QCryptographicHash::Sha1).toHex();
    return QStringLiteral("%1@quorvane-mailhost.invalid").arg(QString::fromLatin1(digest.left(24)));
}

} // namespace

ParsedMessage parseMessage(const QByteArray& raw, ParseDepth depth)
{
    ensureGMime();
    ParsedMessage result;
    result.headerOnly = depth == ParseDepth::HeadersOnly;
    // The header-only input is limited to headerBlock's default of 256 KiB.
    QByteArray input = result.headerOnly ? headerBlock(raw) : raw;

    GMimeParserOptions* options = g_mime_parser_options_new();
    // Candidates for header bytes that declare no charset. UTF-8 has to come first, because
    // windows-1252 would read its multi-byte characters as several single ones.
    static const char* fallback[] = {"UTF-8", "windows-1252", nullptr};
    g_mime_parser_options_set_fallback_charsets(options, fallback);
    g_mime_parser_options_set_rfc2047_compliance_mode(options, GMIME_RFC_COMPLIANCE_LOOSE);
    g_mime_parser_options_set_address_compliance_mode(options, GMIME_RFC_COMPLIANCE_LOOSE);
    g_mime_parser_options_set_parameter_compliance_mode(options, GMIME_RFC_COMPLIANCE_LOOSE);
    struct Warnings {
        bool headerOnly;
        bool warned = false;
    } warnings{result.headerOnly};
    // The callback is a plain C function pointer, so the lambda captures nothing and reaches its
    // state through the data pointer. That state lives on this stack frame and must outlast the
    // use of options, which the parsing of References below also receives.
    g_mime_parser_options_set_warning_callback(
        options,
        [](gint64, GMimeParserWarning code, const gchar* item, gpointer data) {
            auto& seen = *static_cast<Warnings*>(data);
            // Duplicate headers and the like are common in real mail; only structural
            // problems mark a message as malformed.
            const bool inHeaders = code == GMIME_CRIT_INVALID_HEADER_NAME || code == GMIME_CRIT_CONFLICTING_HEADER
                || code == GMIME_CRIT_CONFLICTING_PARAMETER || code == GMIME_CRIT_MULTIPART_WITHOUT_BOUNDARY
                || (code == GMIME_WARN_INVALID_CONTENT_TYPE && !isBareTextValue(item));
            const bool inBody = code == GMIME_WARN_MALFORMED_MULTIPART || code == GMIME_WARN_MALFORMED_MESSAGE
                || code == GMIME_WARN_PART_WITHOUT_CONTENT || code == GMIME_CRIT_NESTING_OVERFLOW
                || code == GMIME_WARN_TRUNCATED_MESSAGE || code == GMIME_CRIT_PART_WITHOUT_HEADERS_OR_CONTENT;
            // Reading the headers alone cuts every body off, so what is wrong with the body
            // can only be seen by a full read.
            if (inHeaders || (inBody && !seen.headerOnly))
                seen.warned = true;
        },
        &warnings);

    GMimeStream* stream = g_mime_stream_mem_new_with_buffer(input.constData(), size_t(input.size()));
    GMimeParser* parser = g_mime_parser_new_with_stream(stream);
    GMimeMessage* message = g_mime_parser_construct_message(parser, options);

    if (message) {
        GMimeObject* obj = GMIME_OBJECT(message);
        // Simplifying turns line breaks and runs of white space left from a folded header into
        // single spaces.
        result.subject = capped(g_mime_message_get_subject(message)).simplified();
        result.messageId = bareMessageId(capped(g_mime_message_get_message_id(message)));
        collectAddresses(g_mime_message_get_from(message), result.from);
        collectAddresses(g_mime_message_get_to(message), result.to);
        collectAddresses(g_mime_message_get_cc(message), result.cc);
        collectAddresses(g_mime_message_get_bcc(message), result.bcc);
        collectAddresses(g_mime_message_get_reply_to(message), result.replyTo);
        if (GDateTime* date = g_mime_message_get_date(message)) {
            const qint64 secs = g_date_time_to_unix(date);
            // GLib gives the offset in microseconds: +02:00 is 7,200,000,000, which divided by
            // 1,000,000 gives the 7200 seconds Qt expects. The date thus keeps the sender's own
            // offset.
            const int offset = int(g_date_time_get_utc_offset(date) / G_TIME_SPAN_SECOND);
            result.date = QDateTime::fromSecsSinceEpoch(secs, Qt::OffsetFromUTC, offset);
        }
        if (const char* irt = g_mime_object_get_header(obj, "In-Reply-To")) {
            // The decoded ID is a fresh allocation that has to be freed here, unlike the header
            // value, which belongs to the message.
            if (char* id = g_mime_utils_decode_message_id(irt)) {
                result.inReplyTo = capped(id);
                g_free(id);
            }
        }
        if (const char* refs = g_mime_object_get_header(obj, "References")) {
            if (GMimeReferences* list = g_mime_references_parse(options, refs)) {
                const int n = std::min(g_mime_references_length(list), 200);
                for (int i = 0; i < n; ++i)
                    result.references << capped(g_mime_references_get_message_id(list, i));
                g_mime_references_free(list);
            }
        }
        result.listUnsubscribe = capped(g_mime_object_get_header(obj, "List-Unsubscribe")).simplified();
        if (!result.headerOnly) {
            BodyWalk w;
            walk(g_mime_message_get_mime_part(message), w, 0);
            result.htmlBody = w.html;
            // HTML is converted only when there is no plain text; htmlBody is filled either way.
            result.textBody = !w.plain.isEmpty() ? w.plain : htmlToPlainText(w.html);
            result.attachmentNames = w.attachments;
        }
        // Object pointers and header strings borrowed from the message end here; the result holds
        // its own Qt copies.
        g_object_unref(message);
    } else {
        result.malformed = true;
    }
    g_object_unref(parser);
    g_object_unref(stream);
    g_mime_parser_options_free(options);

    // Read only now, after the last use of the options that carry the callback.
    result.malformed = result.malformed || warnings.warned;
    if (result.messageId.isEmpty()) {
        // Takes raw instead of input, though both yield the same header block, so the ID does not
        // depend on the depth.
        result.messageId = syntheticMessageId(raw);
        result.messageIdSynthesized = true;
    }
    // The message has been released by now; the pointer is only tested for null, not followed.
    if (!result.headerOnly && result.textBody.isEmpty() && !message) {
        // Nothing MIME could read: show the bytes as text so the user sees something.
        result.textBody = QString::fromUtf8(raw.left(256 * 1024));
    }
    return result;
}

} // namespace quorvane::mailhost
