/*
 * Turns usage events into timestamped records, keeps them in two in-memory lists and posts the
 * queued ones in batches. An event comes in through the recorder given to the settings, becomes a
 * record with its properties already serialised, and joins both lists; each list is mirrored to
 * its file by its own writer. The timer, start() and a full batch reach flush() through
 * scheduleFlush(), and m_flushInFlight keeps it to one request at a time. A delivered batch leaves
 * the queue but stays in the audit list, marked with its delivery time.
 */
#include "records/Telemetry.h"

#include "foundation/AtomicFile.h"
#include "foundation/Clock.h"
#include "foundation/Json.h"
#include "foundation/Log.h"
#include "foundation/MainThread.h"
#include "foundation/Paths.h"
#include "foundation/StoreSafety.h"
#include "foundation/WriterQueue.h"
#include "settings/AppSettings.h"

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QMetaType>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSet>
#include <QSysInfo>
#include <QThread>
#include <QTimer>

#include <qcoro/qcoronetworkreply.h>

#include <nlohmann/json.hpp>

namespace quorvane {

namespace {

// The properties of an event as JSON: text, whole numbers and Booleans only.
nlohmann::json propertiesJson(const QVariantMap& properties)
{
    nlohmann::json object = nlohmann::json::object();
    for (auto it = properties.cbegin(); it != properties.cend(); ++it) {
        const QVariant& value = it.value();
        const std::string key = it.key().toStdString();
        switch (value.typeId()) {
        case QMetaType::Bool: object[key] = value.toBool(); break;
        case QMetaType::Int:
        case QMetaType::Long:
        case QMetaType::LongLong:
        case QMetaType::Short:
        case QMetaType::UInt:
        case QMetaType::UShort: object[key] = value.toLongLong(); break;
        // These types can be 64 bits wide, so they keep an unsigned conversion: values above
        // 9223372036854775807 do not fit the signed one used above.
        case QMetaType::ULong:
        case QMetaType::ULongLong: object[key] = value.toULongLong(); break;
        case QMetaType::QString: object[key] = value.toString().toStdString(); break;
        // One unsupported value, a double for instance, gives up the whole object: record()
        // catches this and stores "{}" for the event.
        default: throw std::invalid_argument("unsupported property value");
        }
    }
    return object;
}

QList<TelemetryRecord> readRecords(const QString& path)
{
    // Never waits on a FIFO, never reads more than a record store can hold.
    const FileRead read = FileSystem::real().readBounded(path, privateStoreLimits(StoreCaps::recordStore));
    if (!read.ok())
        throw std::runtime_error("unreadable");
    return decodeJson<QList<TelemetryRecord>>(read.bytes);
}

QList<TelemetryRecord> lastRecords(const QList<TelemetryRecord>& records, qsizetype count)
{
    // Keeps the tail, because records are appended in order: with 130 records and a count of 100,
    // mid(30) drops the 30 oldest.
    return records.size() > count ? records.mid(records.size() - count) : records;
}

QString isoDateTime(const QDateTime& date)
{
    // Qt::ISODate has whole seconds only, and UTC adds a "Z": 14:30:05.250 at two hours ahead of
    // UTC ends in "12:30:05Z".
    return date.toUTC().toString(Qt::ISODate);
}

} // namespace

Telemetry::Telemetry(AppSettings& settings, const QString& dataDirectory, const QUrl& endpoint, QObject* parent)
    : QObject(parent)
    , m_settings(settings)
    , m_endpoint(endpoint)
    , m_queueURL(QDir(dataDirectory).filePath(QStringLiteral("telemetry_queue.json")))
    , m_auditURL(QDir(dataDirectory).filePath(QStringLiteral("telemetry_audit.json")))
    , m_queueWriter(std::make_unique<WriterQueue>(QStringLiteral("telemetry queue")))
    , m_auditWriter(std::make_unique<WriterQueue>(QStringLiteral("telemetry audit")))
{
    Paths::ensurePrivateDirectory(dataDirectory); // a failure shows only as failed writes
    if (!isAcceptableEndpoint(m_endpoint))
        logLine(QStringLiteral("Telemetry: the endpoint is neither https nor loopback; nothing will be sent"));

    const std::optional<QString> stored = settings.defaults().string(QString::fromLatin1(installIdKey));
    // An empty stored id counts as missing. The id has to be settled before the recorder is
    // installed below, since record() stamps it on each record.
    m_installId = stored && !stored->isEmpty() ? *stored : newInstallId();
    loadStoredState();

    // The settings keep this function and may outlive the object, so it holds a QPointer and does
    // nothing once the object is gone.
    TelemetryRecorder recorder = [self = QPointer<Telemetry>(this)](const TelemetryEvent& event) {
        if (self)
            self->record(event);
    };
    // The settings call their recorder on their own thread: it is handed over there.
    if (settings.thread() == QThread::currentThread()) {
        settings.setTelemetryRecorder(std::move(recorder));
    } else {
        QMetaObject::invokeMethod(
            &settings, [&settings, recorder = std::move(recorder)] { settings.setTelemetryRecorder(recorder); },
            Qt::QueuedConnection);
    }
}

// Defined here, where WriterQueue is a complete type; the unique_ptr members could not be
// destroyed from the header's forward declaration.
Telemetry::~Telemetry() = default;

Telemetry& Telemetry::shared()
{
    // Initialised once even when several threads ask together. The object is never deleted, so its
    // destructor does not write what still waits at exit; waitForWrites() does that.
    static Telemetry* telemetry = [] {
        auto* created = new Telemetry(AppSettings::shared(), Paths::dataDirectory());
        // Its timer, sends and signals belong to the main thread, whoever asked first.
        moveToMainThread(*created);
        return created;
    }();
    return *telemetry;
}

QUrl Telemetry::defaultEndpoint()
{
    return QUrl(QStringLiteral(QUORVANE_TELEMETRY_ENDPOINT));
}

bool Telemetry::isAcceptableEndpoint(const QUrl& endpoint)
{
    if (!endpoint.isValid() || endpoint.host().isEmpty())
        return false;
    if (endpoint.scheme() == QLatin1String("https"))
        return true;
    if (endpoint.scheme() != QLatin1String("http"))
        return false;
    if (endpoint.host() == QLatin1String("localhost"))
        return true;
    // QHostAddress parses address literals and looks no names up, so any host name other than
    // "localhost" gives a null address and is refused over http.
    const QHostAddress address(endpoint.host());
    return !address.isNull() && address.isLoopback();
}

QString Telemetry::operatingSystemVersion()
{
    return QSysInfo::prettyProductName();
}

QString Telemetry::newInstallId()
{
    const QString id = QString::fromStdString(uuidToJson(QUuid::createUuid()));
    // Stored at once, so the next launch reads the same id back. The caller assigns the result to
    // m_installId.
    m_settings.defaults().setString(QString::fromLatin1(installIdKey), id);
    return id;
}

void Telemetry::loadStoredState()
{
    try {
        m_queue = readRecords(m_queueURL);
    } catch (...) {
        m_queue.clear();
    }
    try {
        m_auditHistory = lastRecords(readRecords(m_auditURL), auditLimit);
    } catch (...) {
        // Without a usable audit file the history is rebuilt from the queue, so that records still
        // waiting to be sent remain visible. The queue must therefore be loaded first.
        m_auditHistory = lastRecords(m_queue, auditLimit);
    }
    // The last delivery time has no store of its own: it is the newest sentAt in the history, and
    // stays empty when no record there was delivered.
    for (const TelemetryRecord& record : std::as_const(m_auditHistory)) {
        if (record.sentAt && (!m_lastFlushedAt || *record.sentAt > *m_lastFlushedAt))
            m_lastFlushedAt = record.sentAt;
    }
}

// The list is shared with the writer, not copied; encoding and the disk wait happen there.
void Telemetry::writeQueue() const
{
    // The job captures values, not this, so the writer thread never touches the object. A later
    // change to m_queue detaches from the shared list and leaves this snapshot as it was.
    m_queueWriter->postState([url = m_queueURL, records = m_queue] {
        tryWriteFileAtomically(url, encodeJson(records), {.ownerOnly = true});
    });
}

void Telemetry::writeAudit() const
{
    m_auditWriter->postState([url = m_auditURL, records = m_auditHistory] {
        tryWriteFileAtomically(url, encodeJson(records), {.ownerOnly = true});
    });
}

void Telemetry::waitForWrites()
{
    m_queueWriter->flush(QDeadlineTimer(QDeadlineTimer::Forever));
    m_auditWriter->flush(QDeadlineTimer(QDeadlineTimer::Forever));
}

void Telemetry::appendToAudit(const TelemetryRecord& record)
{
    m_auditHistory.append(record);
    if (m_auditHistory.size() > auditLimit)
        m_auditHistory.remove(0, m_auditHistory.size() - auditLimit);
    writeAudit();
    Q_EMIT auditHistoryChanged();
}

void Telemetry::record(const TelemetryEvent& event)
{
    if (!m_settings.telemetryOptedIn())
        return;
    QString props = QStringLiteral("{}");
    try {
        props = QString::fromStdString(propertiesJson(event.properties).dump());
    } catch (...) {
    }
    // Install id, build and system version are fixed now, so a record sent after an update still
    // names the build that produced it. The last field, sentAt, stays empty until delivery.
    TelemetryRecord record{event.name, defaultClock().now(), props, m_installId, AppSettings::currentBuild(),
                           operatingSystemVersion(), std::nullopt};
    m_queue.append(record);
    appendToAudit(record);
    writeQueue();
    Q_EMIT queueChanged();
    if (m_queue.size() >= batchSize)
        scheduleFlush();
}

void Telemetry::start()
{
    // The timer's existence doubles as the running flag, so a second call neither adds a timer nor
    // starts another flush.
    if (!m_settings.telemetryOptedIn() || m_flushTimer)
        return;
    m_flushTimer = new QTimer(this);
    m_flushTimer->setInterval(flushInterval);
    connect(m_flushTimer, &QTimer::timeout, this, &Telemetry::scheduleFlush);
    m_flushTimer->start();
    scheduleFlush();
}

void Telemetry::scheduleFlush()
{
    // The returned task is dropped on purpose: a QCoro task starts when called and runs on without
    // its handle.
    QMetaObject::invokeMethod(
        this, [this] { flush(); }, Qt::QueuedConnection);
}

nlohmann::json Telemetry::wireObject(const TelemetryRecord& record) const
{
    // With exceptions switched off, malformed text gives a discarded value. That or any non-object
    // becomes an empty object, so one bad record does not stop its batch.
    nlohmann::json props = nlohmann::json::parse(record.propsJSON.toStdString(), nullptr, false);
    if (props.is_discarded() || !props.is_object())
        props = nlohmann::json::object();
    nlohmann::json wire = nlohmann::json::object();
    wire["name"] = record.name.toStdString();
    wire["ts"] = isoDateTime(record.timestamp).toStdString();
    wire["props"] = std::move(props);
    // The record's own values come first; the present ones only fill in for a record that lacks
    // them.
    wire["installId"] = record.installId.value_or(m_installId).toStdString();
    wire["build"] = record.build.value_or(AppSettings::currentBuild()).toStdString();
    wire["os"] = record.os.value_or(operatingSystemVersion()).toStdString();
    return wire;
}

QString Telemetry::wirePreview(const TelemetryRecord& record) const
{
    try {
        // nlohmann::json keeps object keys sorted, nested objects included.
        return QString::fromStdString(wireObject(record).dump());
    } catch (...) {
        return QStringLiteral("{}");
    }
}

QCoro::Task<> Telemetry::flush()
{
    if (!m_settings.telemetryOptedIn() || m_queue.isEmpty() || m_flushInFlight)
        co_return;
    if (!isAcceptableEndpoint(m_endpoint))
        co_return;
    // Set before the first suspension, so a flush started meanwhile returns at the guard above.
    // Every later exit with the object still alive must clear it, or sending stops for good.
    m_flushInFlight = true;

    // A separate list, because record() and stopAndClear() can change m_queue while the coroutine
    // waits for the reply.
    const QList<TelemetryRecord> batch = m_queue.mid(0, batchSize);
    QByteArray body;
    try {
        nlohmann::json array = nlohmann::json::array();
        for (const TelemetryRecord& record : batch)
            array.push_back(wireObject(record));
        body = QByteArray::fromStdString(array.dump());
    } catch (...) {
        m_flushInFlight = false;
        co_return;
    }

    QNetworkRequest request(m_endpoint);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    request.setTransferTimeout(int(std::chrono::milliseconds(requestTimeout).count()));
    // A redirect is not an acceptance, and the batch goes nowhere else.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);

    const QPointer<Telemetry> self(this);
    // Made on first use, on the thread the object lives on by then.
    if (!m_network)
        m_network = new QNetworkAccessManager(this);
    QNetworkReply* reply = m_network->post(request, body);
    co_await reply;
    if (!self)
        co_return; // torn down while the request was on its way
    reply->deleteLater();

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // A request that got no HTTP answer has no status; 0 puts it with the failures, and the queue
    // is kept.
    const int code = status.isValid() ? status.toInt() : 0;
    if (code < 200 || code >= 300) {
        m_flushInFlight = false;
        co_return;
    }

    // Matches by event instead of dropping the first 50: after a stopAndClear() during the wait,
    // those places may hold newer records that were never sent.
    const auto inBatch = [&batch](const TelemetryRecord& record) {
        return std::any_of(batch.cbegin(), batch.cend(),
                           [&record](const TelemetryRecord& sent) { return sent.sameEvent(record); });
    };
    m_queue.removeIf(inBatch);
    const QDateTime now = defaultClock().now();
    for (TelemetryRecord& record : m_auditHistory) {
        if (inBatch(record))
            record.sentAt = now;
    }
    m_lastFlushedAt = now;
    writeQueue();
    writeAudit();
    Q_EMIT queueChanged();
    Q_EMIT auditHistoryChanged();
    Q_EMIT lastFlushedAtChanged();
    // A backlog drains without waiting for the timer: 120 queued records leave 70, which schedules
    // another batch, then 20, which wait. The scheduled call is queued, so it runs after the flag
    // below is cleared.
    if (m_queue.size() >= batchSize)
        scheduleFlush();
    m_flushInFlight = false;
}

void Telemetry::stopAndClear()
{
    m_queue.clear();
    m_auditHistory.clear();
    // Posting the emptied lists replaces the file contents and supersedes older states still
    // waiting to be written.
    writeQueue();
    writeAudit();
    delete m_flushTimer;
    // Reset so that isRunning() answers false and a later start() can make a new timer.
    m_flushTimer = nullptr;
    m_installId = newInstallId();
    Q_EMIT queueChanged();
    Q_EMIT auditHistoryChanged();
}

} // namespace quorvane
