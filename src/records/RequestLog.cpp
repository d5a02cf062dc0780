#include "records/RequestLog.h"

#include "foundation/AtomicFile.h"
#include "foundation/Clock.h"
#include "foundation/Graphemes.h"
#include "foundation/Json.h"
#include "foundation/MainThread.h"
#include "foundation/Paths.h"
#include "foundation/WriterQueue.h"
#include "records/CostCaps.h"
#include "records/TokenEstimate.h"

#include <QFileInfo>

#include <mutex>

#include <unicode/uchar.h>

namespace quorvane {

void to_json(nlohmann::json& j, const RequestLogEntry& entry)
{
    j = nlohmann::json::object();
    j["id"] = entry.id;
    j["date"] = entry.date;
    j["provider"] = entry.provider;
    j["action"] = entry.action;
    j["promptPreview"] = entry.promptPreview;
    j["responsePreview"] = entry.responsePreview;
    j["inputTokens"] = entry.inputTokens;
    j["outputTokens"] = entry.outputTokens;
}

void from_json(const nlohmann::json& j, RequestLogEntry& entry)
{
    entry.id = requireField<QUuid>(j, "id");
    entry.date = requireField<QDateTime>(j, "date");
    entry.provider = requireField<QString>(j, "provider");
    entry.action = requireField<QString>(j, "action");
    entry.promptPreview = requireField<QString>(j, "promptPreview");
    entry.responsePreview = requireField<QString>(j, "responsePreview");
    entry.inputTokens = requireField<qint64>(j, "inputTokens");
    entry.outputTokens = requireField<qint64>(j, "outputTokens");
}

namespace {

bool isAsciiLetter(QChar c)
{
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}

bool isAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// [A-Za-z0-9._%+-]
bool isLocalPart(QChar c)
{
    return isAsciiLetter(c) || isAsciiDigit(c) || c == u'.' || c == u'_' || c == u'%' || c == u'+' || c == u'-';
}

// [A-Za-z0-9.-]
bool isDomainPart(QChar c)
{
    return isAsciiLetter(c) || isAsciiDigit(c) || c == u'.' || c == u'-';
}

// Replaces every match of [A-Za-z0-9._%+-]+@[A-Za-z0-9.-]+\.[A-Za-z]{2,}, leftmost first,
// each as long as the backtracking pattern would make it, by "«email»". Written as a
// scan because the pattern backtracks over long runs (quadratic time on a long prompt
// without an address); each character is looked at a bounded number of times here.
QString replaceAddresses(const QString& text)
{
    static const QString marker = QStringLiteral("\u00ABemail\u00BB");
    const qsizetype n = text.size();
    QString out;
    out.reserve(n);
    qsizetype i = 0;
    while (i < n) {
        if (!isLocalPart(text[i])) {
            out += text[i++];
            continue;
        }
        // Every start inside this run reaches the same '@', so the run start decides.
        qsizetype at = i;
        while (at < n && isLocalPart(text[at]))
            ++at;
        if (at < n && text[at] == u'@') {
            const qsizetype domainStart = at + 1;
            qsizetype domainEnd = domainStart;
            while (domainEnd < n && isDomainPart(text[domainEnd]))
                ++domainEnd;
            // The greedy domain run gives back characters until it stands before a dot
            // followed by two letters: the last such dot with at least one character
            // before it wins, and the letters after it are taken greedily.
            qsizetype matchEnd = -1;
            for (qsizetype dot = domainEnd - 1; dot > domainStart; --dot) {
                if (text[dot] == u'.' && dot + 2 < n && isAsciiLetter(text[dot + 1])
                    && isAsciiLetter(text[dot + 2])) {
                    qsizetype end = dot + 1;
                    while (end < n && isAsciiLetter(text[end]))
                        ++end;
                    matchEnd = end;
                    break;
                }
            }
            if (matchEnd >= 0) {
                out += marker;
                i = matchEnd;
                continue;
            }
        }
        out += QStringView(text).mid(i, at - i);
        i = at;
    }
    return out;
}

// Runs of Unicode white space (line breaks and tabs included) become one space.
QString collapseWhitespace(const QString& text)
{
    QString out;
    out.reserve(text.size());
    bool inRun = false;
    for (const QChar c : text) {
        if (u_isUWhiteSpace(c.unicode())) {
            if (!inRun)
                out += u' ';
            inRun = true;
        } else {
            out += c;
            inRun = false;
        }
    }
    return out;
}

AtomicWriter defaultWriter()
{
    return [](const QByteArray& bytes, const QString& path) {
        writeFileAtomically(path, bytes, AtomicWriteOptions{.ownerOnly = true});
    };
}

} // namespace

// The newest write's result, handed from the writer to the log's thread.
struct RequestLog::Outcome {
    std::mutex lock;
    std::optional<bool> written;
};

RequestLog::RequestLog(std::optional<QString> storageURL, std::optional<QString> legacyURL, FileSystem& fileManager,
                       AtomicWriter atomicWrite, CostCaps* caps, QObject* parent)
    : QObject(parent)
    , m_url(storageURL.value_or(Paths::dataDirectory() + QStringLiteral("/requestlog.json")))
    , m_fileManager(fileManager)
    , m_atomicWrite(atomicWrite ? std::move(atomicWrite) : defaultWriter())
    , m_caps(caps)
    , m_outcome(std::make_shared<Outcome>())
    , m_writer(std::make_unique<WriterQueue>(QStringLiteral("request log")))
{
    m_fileManager.createDirectories(QFileInfo(m_url).path());
    const QString legacy = legacyURL.value_or(Paths::earlierDataDirectory(EarlierProduct::Brindlecove)
                                              + QStringLiteral("/requestlog.json"));
    adoptLegacyStoreIfNewer(legacy, m_url, &RequestLog::isValidStore, m_fileManager, m_atomicWrite);
    load();
}

RequestLog::~RequestLog() = default;

RequestLog& RequestLog::shared()
{
    static RequestLog* instance = [] {
        auto* created = new RequestLog();
        // Its signals belong to the main thread, whoever asked first.
        moveToMainThread(*created);
        return created;
    }();
    return *instance;
}

void RequestLog::append(AIProviderKind provider, const QString& action, const QString& prompt,
                        const QString& response)
{
    append(rawValue(provider), action, prompt, response);
}

void RequestLog::append(const QString& provider, const QString& action, const QString& prompt,
                        const QString& response)
{
    RequestLogEntry entry;
    entry.inputTokens = estimateTokens(prompt);
    entry.outputTokens = estimateTokens(response);
    entry.date = defaultClock().now();
    entry.provider = provider;
    entry.action = action;
    entry.promptPreview = redact(prompt, previewLength);
    entry.responsePreview = redact(response, previewLength);
    entry.id = QUuid::createUuid();

    m_entries.prepend(std::move(entry));
    if (m_entries.size() > maxEntries)
        m_entries.resize(maxEntries);
    Q_EMIT entriesChanged();
    save();
    (m_caps ? *m_caps : CostCaps::shared()).checkAfterRecord();
}

void RequestLog::save()
{
    if (m_writesBlockedByUnreadableStore) {
        setPersistenceFailed(true);
        return;
    }
    // The list is shared with the writer, not copied; the encoding and the disk wait happen
    // there, and the outcome comes back to this object's thread.
    m_writer->postState([entries = m_entries, url = m_url, fs = &m_fileManager, write = m_atomicWrite,
                         outcome = m_outcome, self = this] {
        bool written = false;
        if (fs->createDirectories(QFileInfo(url).path())) {
            try {
                const QByteArray bytes = encodeJson(entries);
                write(bytes, url);
                const std::optional<QByteArray> readBack = fs->readAll(url);
                written = readBack && *readBack == bytes;
            } catch (...) {
                written = false;
            }
        }
        {
            std::lock_guard guard(outcome->lock);
            outcome->written = written;
        }
        // The log lives while its writer runs (its end waits for the writer), and a posted
        // call dies with its receiver.
        QMetaObject::invokeMethod(self, [self] { self->applyOutcome(); }, Qt::QueuedConnection);
    });
}

bool RequestLog::flush(QDeadlineTimer deadline)
{
    const bool ended = m_writer->flush(deadline);
    applyOutcome();
    return ended;
}

void RequestLog::applyOutcome()
{
    std::optional<bool> written;
    {
        std::lock_guard guard(m_outcome->lock);
        written = std::exchange(m_outcome->written, std::nullopt);
    }
    if (written)
        setPersistenceFailed(!*written);
}

void RequestLog::setEntries(const QList<RequestLogEntry>& entries)
{
    m_entries = entries;
    Q_EMIT entriesChanged();
}

QString RequestLog::redact(const QString& text, qsizetype maxLen)
{
    QString preview = collapseWhitespace(replaceAddresses(text));
    maxLen = std::max<qsizetype>(maxLen, 0);
    if (graphemeCount(preview) > maxLen)
        preview = graphemePrefix(preview, maxLen) + QStringLiteral("\u2026");
    return preview.trimmed();
}

bool RequestLog::quarantineUnreadableStore(const QString& path, FileSystem& fileManager) noexcept
{
    return quorvane::quarantineUnreadableStore(path, fileManager);
}

bool RequestLog::isValidStore(const QByteArray& bytes)
{
    try {
        decodeJson<QList<RequestLogEntry>>(bytes);
        return true;
    } catch (...) {
        return false;
    }
}

void RequestLog::load()
{
    if (!m_fileManager.exists(m_url))
        return;
    if (const std::optional<QByteArray> bytes = m_fileManager.readAll(m_url)) {
        try {
            m_entries = decodeJson<QList<RequestLogEntry>>(*bytes);
            setPersistenceFailed(false);
            return;
        } catch (const JsonDecodeError&) {
        }
    }
    m_hasLoadRecoveryWarning = true;
    m_persistenceFailed = true;
    m_writesBlockedByUnreadableStore = !quarantineUnreadableStore(m_url, m_fileManager);
}

void RequestLog::setPersistenceFailed(bool failed)
{
    if (m_persistenceFailed == failed)
        return;
    m_persistenceFailed = failed;
    Q_EMIT persistenceFailedChanged();
}

} // namespace quorvane
