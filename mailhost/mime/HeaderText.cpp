/*
 * Cuts the header block off a raw message, lets GMime parse that alone and returns the header text
 * it gives back.
 */
#include "mailhost/mime/HeaderText.h"

#include "mailhost/mime/GMimeSupport.h"
#include "mailhost/mime/MessageParser.h"

#include <gmime/gmime.h>

namespace quorvane::mailhost {

QString rawHeaderText(const QByteArray& raw)
{
    ensureGMime();
    const QByteArray head = headerBlock(raw);
    GMimeStream* stream = g_mime_stream_mem_new_with_buffer(head.constData(), size_t(head.size()));
    GMimeParser* parser = g_mime_parser_new_with_stream(stream);
    GMimeMessage* message = g_mime_parser_construct_message(parser, nullptr);
    QString text;
    if (message) {
        if (char* headers = g_mime_object_get_headers(GMIME_OBJECT(message), nullptr)) {
            text = QString::fromUtf8(headers);
            // The string belongs to the caller and is freed once QString has copied it; message,
            // parser and stream each hold their own reference to drop.
            g_free(headers);
        }
        g_object_unref(message);
    }
    g_object_unref(parser);
    g_object_unref(stream);
    return text;
}

} // namespace quorvane::mailhost
