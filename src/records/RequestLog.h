#pragma once

// What the application sent to language-model providers: the last 200 calls, newest
// first, with redacted previews and token estimates, kept in requestlog.json.
// Main thread only: every operation changes memory at once; the file follows on the log's
// writer (see foundation/WriterQueue), which writes only the newest entries when several
// changes wait. A failed write shows as `persistenceFailed` once its outcome is known.

#include "foundation/FileSystem.h"
#include "foundation/StoreSafety.h"
#include "settings/AIProviderKind.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>

#include <nlohmann/json_fwd.hpp>

#include <memory>
#include <optional>

namespace quorvane {

class CostCaps;
class WriterQueue;

struct RequestLogEntry {
    QUuid id;
    QDateTime date;
    // Raw value of the provider kind.
    QString provider;
    // What the call was for, as the caller names it ("complete" for a plain completion).
    QString action;
    QString promptPreview;
    QString responsePreview;
    qint64 inputTokens = 1;
    qint64 outputTokens = 1;

    bool operator==(const RequestLogEntry&) const = default;
};

void to_json(nlohmann::json& j, const RequestLogEntry& entry);
void from_json(const nlohmann::json& j, RequestLogEntry& entry);

class RequestLog : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool persistenceFailed READ persistenceFailed NOTIFY persistenceFailedChanged)
    Q_PROPERTY(bool hasLoadRecoveryWarning READ hasLoadRecoveryWarning NOTIFY hasLoadRecoveryWarningChanged)

public:
    static constexpr qsizetype maxEntries = 200;
    static constexpr qsizetype previewLength = 240;

    // Defaults: <data folder>/requestlog.json, the earlier product's requestlog.json, the
    // real file system, an owner-only atomic write and the process's spending caps (checked
    // after every append). Creates the folder, adopts the earlier copy when it is valid and
    // newer, then loads.
    explicit RequestLog(std::optional<QString> storageURL = std::nullopt,
                        std::optional<QString> legacyURL = std::nullopt,
                        FileSystem& fileManager = FileSystem::real(), AtomicWriter atomicWrite = {},
                        CostCaps* caps = nullptr, QObject* parent = nullptr);

    // Writes what is still waiting.
    ~RequestLog() override;

    static RequestLog& shared();

    // Logs one completed call: token estimates of the full texts, redacted previews, the
    // entry first, the oldest beyond 200 dropped, saved, then the spending caps checked.
    void append(AIProviderKind provider, const QString& action, const QString& prompt, const QString& response);
    // The same with the provider's raw value.
    void append(const QString& provider, const QString& action, const QString& prompt, const QString& response);

    // Hands `entries` to the writer. With setEntries({}) this is how the log is wiped.
    void save();
    // Waits until the writes handed over before the call have ended (or the deadline
    // passes), then applies their outcome; answers whether they ended. Not on the main thread
    // but at the end (or in tests).
    bool flush(QDeadlineTimer deadline = QDeadlineTimer(QDeadlineTimer::Forever));

    const QList<RequestLogEntry>& entries() const { return m_entries; }
    void setEntries(const QList<RequestLogEntry>& entries);
    bool persistenceFailed() const { return m_persistenceFailed; }
    bool hasLoadRecoveryWarning() const { return m_hasLoadRecoveryWarning; }
    bool writesBlockedByUnreadableStore() const { return m_writesBlockedByUnreadableStore; }
    QString url() const { return m_url; }

    // A one-line preview: e-mail addresses become "«email»", every run of white space one
    // space, more than `maxLen` user-perceived characters cut to `maxLen` followed by "…",
    // then trimmed.
    static QString redact(const QString& text, qsizetype maxLen);

    static bool quarantineUnreadableStore(const QString& path, FileSystem& fileManager = FileSystem::real()) noexcept;
    // Whether the bytes are a complete request-log file.
    static bool isValidStore(const QByteArray& bytes);

Q_SIGNALS:
    void entriesChanged();
    void persistenceFailedChanged();
    void hasLoadRecoveryWarningChanged();

private:
    struct Outcome;

    void load();
    void setPersistenceFailed(bool failed);
    void applyOutcome();

    QList<RequestLogEntry> m_entries;
    bool m_persistenceFailed = false;
    bool m_hasLoadRecoveryWarning = false;
    const QString m_url;
    FileSystem& m_fileManager;
    const AtomicWriter m_atomicWrite;
    bool m_writesBlockedByUnreadableStore = false;
    CostCaps* m_caps;
    std::shared_ptr<Outcome> m_outcome;
    // Last: it ends first, writing what waits while the rest is still here.
    std::unique_ptr<WriterQueue> m_writer;
};

} // namespace quorvane
