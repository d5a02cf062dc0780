/*
 * Loads the saved-time totals when constructed, adds finished sessions to them and tries to
 * rewrite the whole file after each change. finalize() has TimeSavedEstimator price the attempts,
 * looks for the session's hash among the remembered ones, then updates memory and file under one
 * lock. reset() uses the same write path, and the readers take the same lock just long enough to
 * copy.
 */
#include "records/TimeSavedLedger.h"

#include "foundation/AtomicFile.h"
#include "foundation/Json.h"
#include "foundation/Localization.h"
#include "foundation/Paths.h"
#include "foundation/StoreSafety.h"

#include <QDir>
#include <QFile>
#include <QLocale>

namespace quorvane {

namespace {

QString defaultLocation()
{
    const QString folder = Paths::dataDirectory();
    Paths::ensurePrivateDirectory(folder); // a failure shows later as a failed write, which is ignored
    return QDir(folder).filePath(QStringLiteral("timesaved.json"));
}

} // namespace

void to_json(nlohmann::json& j, const TimeSavedLedger::Stored& stored)
{
    j = nlohmann::json::object();
    j["version"] = stored.version;
    j["totalSavedSeconds"] = stored.totalSavedSeconds;
    j["countedSessions"] = stored.countedSessions;
    j["recentSessionHashes"] = stored.recentSessionHashes;
}

void from_json(const nlohmann::json& j, TimeSavedLedger::Stored& stored)
{
    stored.version = requireField<qint64>(j, "version");
    stored.totalSavedSeconds = requireField<double>(j, "totalSavedSeconds");
    stored.countedSessions = requireField<qint64>(j, "countedSessions");
    stored.recentSessionHashes = requireField<QStringList>(j, "recentSessionHashes");
}

TimeSavedLedger::TimeSavedLedger(std::optional<QString> url)
    : m_url(url ? *url : defaultLocation())
{
    // Only a regular file of a sane size is read (never a FIFO's wait); anything else is set
    // aside, and when it cannot be, the totals stay in memory rather than replace it.
    const StoreFileLoad loaded = loadStoreFile(m_url, privateStoreLimits(StoreCaps::smallStore));
    // Taken over before the early return, because writing can be blocked even when no bytes came
    // back.
    m_writesBlocked = loaded.writesBlocked;
    if (!loaded.bytes)
        return;
    try {
        m_state = decodeJson<Stored>(*loaded.bytes);
    } catch (const JsonDecodeError&) {
        m_state = Stored{};
    }
}

TimeSavedLedger& TimeSavedLedger::shared()
{
    static TimeSavedLedger ledger;
    return ledger;
}

QString TimeSavedLedger::stableHash(const QString& sessionID)
{
    quint64 hash = 0xcbf29ce484222325ULL;
    for (const char byte : sessionID.toUtf8()) {
        // The cast keeps bytes from 0x80 up from being sign-extended where char is signed, which
        // would change the hash. The multiplication wraps modulo 2^64 by design.
        hash ^= static_cast<unsigned char>(byte);
        hash *= 0x100000001b3ULL;
    }
    return QString::number(hash, 16).toUpper();
}

void TimeSavedLedger::finalize(const QList<TimeSavedEstimator::Record>& session)
{
    if (session.isEmpty())
        return;
    const double saved = TimeSavedEstimator::totalSavedSeconds(session);
    if (!(saved > 0))
        return;
    // Only the first attempt's identifier is hashed, so the list must hold a single session.
    const QString hash = stableHash(session.first().sessionID);

    std::lock_guard lock(m_lock);
    // Checked under the same lock as the update, so two threads handing in one session cannot both
    // count it.
    if (m_state.recentSessionHashes.contains(hash))
        return;
    m_state.totalSavedSeconds += saved;
    m_state.countedSessions += 1;
    m_state.recentSessionHashes.append(hash);
    // New hashes go to the end, so the cut removes the oldest: 501 entries lose 1.
    if (m_state.recentSessionHashes.size() > hashWindow)
        m_state.recentSessionHashes.remove(0, m_state.recentSessionHashes.size() - hashWindow);
    writeLocked();
}

void TimeSavedLedger::reset()
{
    std::lock_guard lock(m_lock);
    // This forgets the hashes too, so a session counted before the reset can count again.
    m_state = Stored{};
    writeLocked();
}

std::optional<QString> TimeSavedLedger::localizedQuantity() const
{
    double total = 0;
    {
        // The lock covers just the copy; formatting and translation run without it.
        std::lock_guard lock(m_lock);
        total = m_state.totalSavedSeconds;
    }
    const auto unit = TimeSavedEstimator::displayUnit(total);
    switch (unit.unit) {
    case TimeSavedEstimator::DisplayUnit::Unit::tooSmall:
        return std::nullopt;
    case TimeSavedEstimator::DisplayUnit::Unit::minutes:
        return trFormat("timesaved.minutes", QString::number(unit.minutes));
    case TimeSavedEstimator::DisplayUnit::Unit::hours: {
        QString hours = QLocale().toString(unit.hours, 'f', 1);
        if (hours.isEmpty())
            hours = QString::number(unit.hours, 'f', 1);
        return trFormat("timesaved.hours", hours);
    }
    }
    return std::nullopt;
}

TimeSavedLedger::Stored TimeSavedLedger::state() const
{
    std::lock_guard lock(m_lock);
    return m_state;
}

// The caller must already hold m_lock. std::mutex is not recursive, so this method must not lock
// it again.
void TimeSavedLedger::writeLocked() const
{
    // A failed write keeps the new totals in memory; the next counted session or reset
    // writes them.
    if (m_writesBlocked)
        return;
    QByteArray bytes;
    try {
        // Encoding finishes before the file is touched, so a failure here leaves the old file as
        // it was.
        bytes = encodeJson(m_state);
    } catch (...) {
        return;
    }
    tryWriteFileAtomically(m_url, bytes, {.ownerOnly = true});
}

} // namespace quorvane
