/*
 * Turns the content of a compose window into one file and back again. The file starts with a
 * header line holding base64 of a JSON object, and the draft message follows it unchanged. The
 * JSON carries what the message cannot (account, action, replied-to id, original subject and
 * sender, earlier draft), while addresses, subject and body are read back from the message. The
 * folder scan passes each file through a guarded read and then the parser, and returns just those
 * that get through both.
 */
#include "mailhost/core/ComposeRecovery.h"

#include "mailhost/mime/MessageParser.h"

#include "foundation/Log.h"

#include <QDir>
#include <QFileInfo>
#include <QUuid>

#include <nlohmann/json.hpp>

#include <algorithm>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvane::mailhost {

using nlohmann::json;

namespace {

const QByteArray kHeader = QByteArrayLiteral("X-Quorvane-Mailhost-Compose: ");
constexpr qint64 kMaxFileBytes = 32 * 1024 * 1024;

// A missing key or a value of another type gives an empty string, so odd JSON cannot raise a type
// exception here.
QString text(const json& j, const char* key)
{
    const auto it = j.find(key);
    return it != j.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

std::optional<QByteArray> readRegularFile(const QString& path)
{
    // O_NOFOLLOW makes a symbolic link fail to open, and O_NONBLOCK keeps a FIFO with no writer
    // from hanging the host before its type is checked.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    struct stat st {};
    QByteArray bytes;
    // Type and size are taken from the open descriptor, not the path, so the file checked is the
    // file read even if the name is replaced meanwhile.
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= kMaxFileBytes;
    if (ok) {
        bytes.resize(qsizetype(st.st_size));
        qsizetype done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::read(fd, bytes.data() + done, size_t(bytes.size() - done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            done += n;
        }
        // A file that shrank after fstat ends the loop early; this drops the part of the buffer
        // that was not filled.
        bytes.truncate(done);
    }
    ::close(fd);
    if (!ok)
        return std::nullopt;
    return bytes;
}

} // namespace

QString newRecoveryPath(const QString& dataDir)
{
    // The prefix and suffix must keep matching the name filter in readRecoveryFiles, or the file
    // is not found again.
    return dataDir + QStringLiteral("/recovered-")
           + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".eml");
}

QByteArray recoveryFileBytes(const ComposeContent& c, std::optional<qint64> draftId, const QByteArray& message)
{
    json window = {{"accountId", c.accountId.toStdString()},
                   {"action", c.action.toStdString()},
                   {"repliedToId", c.repliedToId},
                   {"originalSubject", c.originalSubject.toStdString()},
                   {"originalFromAddress", c.originalFromAddress.toStdString()}};
    if (draftId)
        window["draftId"] = *draftId;
    // Base64 keeps the header one line of ASCII whatever the values hold.
    return kHeader + QByteArray::fromStdString(window.dump()).toBase64() + "\r\n" + message;
}

std::optional<RecoveredCompose> parseRecoveryFile(const QByteArray& bytes)
{
    if (!bytes.startsWith(kHeader))
        return std::nullopt;
    const qsizetype end = bytes.indexOf('\n');
    if (end < 0)
        return std::nullopt;
    // The line was cut at '\n', so a '\r' is still at its end; strict base64 decoding would reject
    // it without the trim.
    const QByteArray encoded = bytes.mid(kHeader.size(), end - kHeader.size()).trimmed();
    const auto decoded = QByteArray::fromBase64Encoding(encoded, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    const QByteArray& header = *decoded;
    // The final false turns exceptions off: bad JSON comes back as a discarded value, which the
    // object check below refuses.
    const json window = json::parse(header.constData(), header.constData() + header.size(), nullptr, false);
    if (!window.is_object())
        return std::nullopt;

    const ParsedMessage m = parseMessage(bytes.mid(end + 1));
    RecoveredCompose r;
    ComposeContent& c = r.content;
    c.accountId = text(window, "accountId");
    const QString action = text(window, "action");
    // An action other than the two reply kinds, or none, is treated as a new message.
    c.action = action == QLatin1String("reply") || action == QLatin1String("replyAll") ? action : QStringLiteral("new");
    if (const auto it = window.find("repliedToId"); it != window.end() && it->is_number_integer())
        c.repliedToId = it->get<qint64>();
    if (const auto it = window.find("draftId"); it != window.end() && it->is_number_integer())
        r.draftId = it->get<qint64>();
    c.originalSubject = text(window, "originalSubject");
    c.originalFromAddress = text(window, "originalFromAddress");
    if (!m.from.isEmpty())
        c.from = m.from.first();
    c.to = m.to;
    c.cc = m.cc;
    c.bcc = m.bcc;
    c.subject = m.subject;
    c.body = m.textBody;
    c.inReplyTo = m.inReplyTo;
    c.references = m.references;
    return r;
}

QList<RecoveredCompose> readRecoveryFiles(const QString& dataDir)
{
    // QDir::Time puts the newest first, so Reversed gives oldest first. QDir::System also lists
    // entries such as FIFOs, which the read refuses and the log then names.
    QFileInfoList files = QDir(dataDir).entryInfoList({QStringLiteral("recovered-*.eml")},
                                                      QDir::Files | QDir::System | QDir::Hidden, QDir::Time | QDir::Reversed);
    QList<RecoveredCompose> out;
    for (const QFileInfo& file : std::as_const(files)) {
        const QString path = file.absoluteFilePath();
        const std::optional<QByteArray> bytes = readRegularFile(path);
        std::optional<RecoveredCompose> recovered = bytes ? parseRecoveryFile(*bytes) : std::nullopt;
        if (!recovered) {
            logLine(QStringLiteral("mail host: the kept message %1 cannot be read; it is left as it is").arg(file.fileName()));
            continue;
        }
        recovered->path = path;
        out << std::move(*recovered);
    }
    return out;
}

} // namespace quorvane::mailhost
