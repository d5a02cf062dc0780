#pragma once

// The user-defaults store: small typed values under text keys, kept with their types.
//
// Values are text, Boolean, integer, double, bytes, list or map (lists and maps hold the
// same kinds of values, nested). A read sees the type that was stored: text that spells a
// number is text, not a number, and a Boolean is not a number.
//
// The application's store is one JSON file, rewritten atomically (owner-only) after every
// assignment, so a crash never leaves half a file. An assignment changes the value in memory
// at once; the file follows on the store's writer (see foundation/WriterQueue), which writes
// only the newest values when several changes wait. Readers never wait for a write. Tests use
// an in-memory store or a file in a temporary folder. Every member may be called from any
// thread.

#include "foundation/FileSystem.h"
#include "foundation/StoreSafety.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <map>
#include <memory>
#include <mutex>
#include <optional>

namespace quorvane {

class WriterQueue;

class DefaultsStore {
public:
    enum class Type { text, boolean, integer, real, bytes, list, map };

    // A store that lives in memory only.
    DefaultsStore();
    // A store kept in the file at `path`. A missing file is an empty store. A file that
    // cannot be decoded is moved aside (see quarantineUnreadableStore) and the store starts
    // empty; when it can be neither read nor moved, the store still starts empty but never
    // writes over it. `atomicWrite` replaces the owner-only atomic write (tests).
    explicit DefaultsStore(const QString& path, FileSystem& fs = FileSystem::real(), AtomicWriter atomicWrite = {});
    DefaultsStore(const DefaultsStore&) = delete;
    DefaultsStore& operator=(const DefaultsStore&) = delete;
    ~DefaultsStore();

    // The application's store: "defaults.json" in the data folder, opened on first use and
    // kept for the life of the process.
    static DefaultsStore& shared();
    static QString sharedFilePath();

    // The backing file; empty for an in-memory store.
    QString path() const { return m_path; }
    // False when an existing file could be neither read nor moved aside: assignments then
    // change only the values in memory.
    bool persists() const;

    bool contains(const QString& key) const;
    QStringList keys() const;
    std::optional<Type> typeOf(const QString& key) const;
    // The stored value with its type (QString, bool, qlonglong, double, QByteArray,
    // QVariantList, QVariantMap); an invalid QVariant when the key is absent.
    QVariant object(const QString& key) const;

    // Type-sensitive reads: each answers only for a value stored with that type.
    std::optional<QString> string(const QString& key) const;
    // A stored Boolean, or nothing (absent, or any other type).
    std::optional<bool> storedBoolean(const QString& key) const;
    // A stored Boolean's value; false for anything else.
    bool boolean(const QString& key) const;
    // A stored number (integer or double) taken as an integer: a double is truncated
    // toward zero and saturated to the 64-bit range; NaN and anything else give nothing.
    std::optional<qint64> integerNumber(const QString& key) const;
    // integerNumber(), or 0.
    qint64 integer(const QString& key) const;
    // A stored number as a double, or nothing.
    std::optional<double> number(const QString& key) const;
    std::optional<QByteArray> data(const QString& key) const;
    std::optional<QVariantList> list(const QString& key) const;
    std::optional<QVariantMap> map(const QString& key) const;

    // Stores a value and writes the file. Accepted: QString, bool, any integer type that
    // fits in 64 bits signed, float/double, QByteArray, QVariantList/QStringList and
    // QVariantMap/QVariantHash of accepted values. Anything else (an invalid QVariant
    // included) changes nothing and answers false.
    bool set(const QString& key, const QVariant& value);
    void setString(const QString& key, const QString& value);
    void setBool(const QString& key, bool value);
    void setInteger(const QString& key, qint64 value);
    void setDouble(const QString& key, double value);
    void setData(const QString& key, const QByteArray& value);
    // Lists and maps are refused (false, nothing changed) when they hold a value the store
    // cannot keep.
    bool setList(const QString& key, const QVariantList& value);
    bool setMap(const QString& key, const QVariantMap& value);
    // Removes the key (nothing happens when it is absent).
    void remove(const QString& key);
    // For the factory reset: forgets every value at once and stops for good, so that no
    // assignment can land a file in the folder being wiped. A write under way is finished
    // first; the file itself is left to the wipe, and later assignments and removals change
    // nothing (false) until the process is relaunched. Blocks on that write: not on the
    // main thread.
    void clearAndStop();
    // Waits until the file holds the values assigned before the call (or the deadline
    // passes); answers whether it does. Not on the main thread but at the end (or in tests).
    bool flush(QDeadlineTimer deadline = QDeadlineTimer(QDeadlineTimer::Forever));

    // The file form of a set of values, and back. decode throws JsonDecodeError for
    // anything that is not a complete document of this format.
    static QByteArray encode(const std::map<QString, QVariant>& values);
    static std::map<QString, QVariant> decode(const QByteArray& bytes);

private:
    void load(FileSystem& fs);
    void persistLocked();

    const QString m_path;
    mutable std::mutex m_lock;
    std::map<QString, QVariant> m_values;
    bool m_writesBlocked = false;
    bool m_stopped = false;
    AtomicWriter m_atomicWrite;
    std::unique_ptr<WriterQueue> m_writer;
};

} // namespace quorvane
