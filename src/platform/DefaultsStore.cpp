/*
 * Keeps typed settings in a map in memory and saves them as one JSON file. A change is first
 * brought into a storable form, then put in the map under the lock, and a snapshot of the whole
 * map is queued for the writer, which encodes and writes it away from the caller. Loading happens
 * once, in the constructor, and takes the file as a whole or not at all. Getters copy the value
 * out under the lock and then check its type, so a value of another type mostly reads as absent;
 * only numbers convert between integer and double.
 */
#include "platform/DefaultsStore.h"

#include "foundation/AtomicFile.h"
#include "foundation/Json.h"
#include "foundation/Log.h"
#include "foundation/Paths.h"
#include "foundation/StoreSafety.h"
#include "foundation/WriterQueue.h"

#include <QMetaType>
#include <QVariantHash>

#include <cmath>
#include <limits>

namespace quorvane {

// File format: one JSON object mapping each key to {"type": <tag>, "value": <value>}.
// Lists and maps hold the same tagged form for every element, so a nested value keeps its
// type too. Bytes are base64 text; doubles that JSON cannot hold are spelled out.
namespace {

// These tags are the file format and must match the strings decodeValue compares. A renamed tag
// would make existing files fail to decode, and one failing entry rejects the whole file.
const char* typeTag(DefaultsStore::Type type)
{
    switch (type) {
    case DefaultsStore::Type::text:
        return "text";
    case DefaultsStore::Type::boolean:
        return "boolean";
    case DefaultsStore::Type::integer:
        return "integer";
    case DefaultsStore::Type::real:
        return "double";
    case DefaultsStore::Type::bytes:
        return "bytes";
    case DefaultsStore::Type::list:
        return "list";
    case DefaultsStore::Type::map:
        return "map";
    }
    return "";
}

// Knows only the forms that normalized() and decodeValue produce. A plain int, for instance, has
// no type here until it has been widened to a 64-bit integer.
std::optional<DefaultsStore::Type> typeOfValue(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::QString:
        return DefaultsStore::Type::text;
    case QMetaType::Bool:
        return DefaultsStore::Type::boolean;
    case QMetaType::LongLong:
        return DefaultsStore::Type::integer;
    case QMetaType::Double:
        return DefaultsStore::Type::real;
    case QMetaType::QByteArray:
        return DefaultsStore::Type::bytes;
    case QMetaType::QVariantList:
        return DefaultsStore::Type::list;
    case QMetaType::QVariantMap:
        return DefaultsStore::Type::map;
    default:
        return std::nullopt;
    }
}

// Brings an accepted value into the one form the store holds for its type; nothing for a
// value the store cannot keep.
std::optional<QVariant> normalized(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::QString:
    case QMetaType::Bool:
    case QMetaType::QByteArray:
        return value;
    case QMetaType::Double:
        return QVariant(value.toDouble());
    case QMetaType::Float:
        // Widening is exact but shows the float's own rounding: 0.1f is kept as about
        // 0.10000000149.
        return QVariant(static_cast<double>(value.toFloat()));
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::SChar:
    case QMetaType::Char:
        return QVariant(static_cast<qlonglong>(value.toLongLong()));
    case QMetaType::UInt:
    case QMetaType::UShort:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::UChar: {
        // Integers are held signed, so an unsigned value above 9223372036854775807 is refused
        // rather than wrapped to a negative one.
        const qulonglong v = value.toULongLong();
        if (v > static_cast<qulonglong>(std::numeric_limits<qlonglong>::max()))
            return std::nullopt;
        return QVariant(static_cast<qlonglong>(v));
    }
    // Becomes a general list of texts, so the store has a single list form and the list getter
    // finds it.
    case QMetaType::QStringList: {
        QVariantList out;
        for (const QString& s : value.toStringList())
            out.append(s);
        return QVariant(out);
    }
    case QMetaType::QVariantList: {
        QVariantList out;
        for (const QVariant& element : value.toList()) {
            // Elements are normalised in depth, and one that cannot be kept refuses the whole
            // list; a partly stored list would shift positions unnoticed.
            auto n = normalized(element);
            if (!n)
                return std::nullopt;
            out.append(*n);
        }
        return QVariant(out);
    }
    case QMetaType::QVariantMap:
    case QMetaType::QVariantHash: {
        // A hash is copied into a map first, so both end in the same sorted form and share the
        // loop below.
        const QVariantMap in = value.typeId() == QMetaType::QVariantMap
            ? value.toMap()
            : [&] {
                  QVariantMap m;
                  const QVariantHash h = value.toHash();
                  for (auto it = h.begin(); it != h.end(); ++it)
                      m.insert(it.key(), it.value());
                  return m;
              }();
        QVariantMap out;
        for (auto it = in.begin(); it != in.end(); ++it) {
            auto n = normalized(it.value());
            if (!n)
                return std::nullopt;
            out.insert(it.key(), *n);
        }
        return QVariant(out);
    }
    default:
        return std::nullopt;
    }
}

// The value must already be normalised: its type is dereferenced without a check, here and for
// each nested element.
nlohmann::json encodeValue(const QVariant& value)
{
    const auto type = typeOfValue(value);
    nlohmann::json out = nlohmann::json::object();
    out["type"] = typeTag(*type);
    switch (*type) {
    case DefaultsStore::Type::text:
        out["value"] = value.toString();
        break;
    case DefaultsStore::Type::boolean:
        out["value"] = value.toBool();
        break;
    case DefaultsStore::Type::integer:
        out["value"] = static_cast<std::int64_t>(value.toLongLong());
        break;
    case DefaultsStore::Type::real: {
        const double d = value.toDouble();
        // JSON has no such numbers and the library would write null for them, which could not be
        // read back as a double. The three spellings must match those in decodeValue.
        if (std::isnan(d))
            out["value"] = "NaN";
        else if (std::isinf(d))
            out["value"] = d > 0 ? "Infinity" : "-Infinity";
        else
            out["value"] = d;
        break;
    }
    case DefaultsStore::Type::bytes:
        out["value"] = value.toByteArray();
        break;
    case DefaultsStore::Type::list: {
        nlohmann::json items = nlohmann::json::array();
        for (const QVariant& element : value.toList())
            items.push_back(encodeValue(element));
        out["value"] = std::move(items);
        break;
    }
    case DefaultsStore::Type::map: {
        nlohmann::json entries = nlohmann::json::object();
        const QVariantMap m = value.toMap();
        for (auto it = m.begin(); it != m.end(); ++it)
            entries[it.key().toStdString()] = encodeValue(it.value());
        out["value"] = std::move(entries);
        break;
    }
    }
    return out;
}

// Reverses encodeValue. Errors gain their path from the inside out: a bad element at index 2 of a
// list is marked with its index, then with "value", and decode adds the settings key, so the log
// can name the exact place.
QVariant decodeValue(const nlohmann::json& j)
{
    const std::string tag = requireField<std::string>(j, "type");
    // Checked first because reading a missing key from a const JSON object is undefined.
    if (!j.contains("value"))
        throw JsonDecodeError("missing required key", "value");
    const nlohmann::json& v = j["value"];
    try {
        if (tag == "text")
            return QVariant(quorvane::decodeValue<QString>(v));
        if (tag == "boolean")
            return QVariant(quorvane::decodeValue<bool>(v));
        if (tag == "integer")
            return QVariant(static_cast<qlonglong>(quorvane::decodeValue<std::int64_t>(v)));
        if (tag == "double") {
            // Text is accepted for a double only in the three spellings encodeValue writes; a
            // quoted number such as "1.5" is refused.
            if (v.is_string()) {
                const auto& s = v.get_ref<const std::string&>();
                if (s == "NaN")
                    return QVariant(std::numeric_limits<double>::quiet_NaN());
                if (s == "Infinity")
                    return QVariant(std::numeric_limits<double>::infinity());
                if (s == "-Infinity")
                    return QVariant(-std::numeric_limits<double>::infinity());
                throw JsonDecodeError("expected a number");
            }
            return QVariant(quorvane::decodeValue<double>(v));
        }
        if (tag == "bytes")
            return QVariant(quorvane::decodeValue<QByteArray>(v));
        if (tag == "list") {
            if (!v.is_array())
                throw JsonDecodeError(json_detail::typeMismatch("an array", v.type_name()));
            QVariantList out;
            std::size_t index = 0;
            for (const auto& element : v) {
                // One bad element fails the list, and with it the document, instead of being
                // skipped.
                try {
                    out.append(decodeValue(element));
                } catch (const JsonDecodeError& e) {
                    throw e.underIndex(index);
                }
                ++index;
            }
            return QVariant(out);
        }
        if (tag == "map") {
            if (!v.is_object())
                throw JsonDecodeError(json_detail::typeMismatch("an object", v.type_name()));
            QVariantMap out;
            for (auto it = v.begin(); it != v.end(); ++it) {
                try {
                    out.insert(QString::fromStdString(it.key()), decodeValue(it.value()));
                } catch (const JsonDecodeError& e) {
                    throw e.under(it.key());
                }
            }
            return QVariant(out);
        }
    } catch (const JsonDecodeError& e) {
        throw e.under("value");
    }
    // Outside the try block, so the error points at "type" and not at "value".
    throw JsonDecodeError("unknown value type \"" + tag + "\"", "type");
}

} // namespace

// A store in memory only: without a path nothing is queued, and flush has no writer to wait for.
DefaultsStore::DefaultsStore() = default;

DefaultsStore::DefaultsStore(const QString& path, FileSystem& fs, AtomicWriter atomicWrite)
    : m_path(path)
    , m_atomicWrite(std::move(atomicWrite))
    , m_writer(std::make_unique<WriterQueue>(QStringLiteral("defaults")))
{
    // Needs no lock, as no other thread can know the store before the constructor ends.
    load(fs);
}

// The writer's end writes what still waits.
DefaultsStore::~DefaultsStore() = default;

QString DefaultsStore::sharedFilePath()
{
    return Paths::dataDirectory() + QStringLiteral("/defaults.json");
}

DefaultsStore& DefaultsStore::shared()
{
    // Never deleted, so its destructor does not run at exit; code that needs the settings on disk
    // calls flush.
    static DefaultsStore* store = new DefaultsStore(sharedFilePath());
    return *store;
}

void DefaultsStore::load(FileSystem& fs)
{
    // The user may keep the settings as a link into their dotfiles: followed, checked at the
    // target. Anything else at the path is set aside without being read.
    StoreFileLoad loaded = loadStoreFile(m_path, userStoreLimits(StoreCaps::smallStore), fs);
    // Without bytes the store starts empty. Whether it may write is a separate answer: if writing
    // is blocked, settings still work in memory for this session but the file is left alone.
    if (!loaded.bytes) {
        if (loaded.writesBlocked)
            logLine(QStringLiteral("defaults: settings will not be saved this session"));
        m_writesBlocked = loaded.writesBlocked;
        return;
    }
    try {
        // Decoding builds a separate map and assigns it only on success, so an error halfway
        // leaves the store empty rather than half filled.
        m_values = decode(*loaded.bytes);
    } catch (const JsonDecodeError& e) {
        logLine(QStringLiteral("defaults: %1 is unreadable (%2); starting with empty settings")
                    .arg(m_path, QString::fromStdString(e.what())));
        // The unreadable file is moved away before anything can be saved, since the next change
        // would overwrite it. If it cannot be moved, saving is blocked to keep it.
        if (!quarantineUnreadableStore(m_path, fs)) {
            logLine(QStringLiteral("defaults: could not move %1 aside; settings will not be saved this session")
                        .arg(m_path));
            m_writesBlocked = true;
        }
    }
}

bool DefaultsStore::persists() const
{
    std::lock_guard lock(m_lock);
    return !m_path.isEmpty() && !m_writesBlocked;
}

QByteArray DefaultsStore::encode(const std::map<QString, QVariant>& values)
{
    nlohmann::json doc = nlohmann::json::object();
    for (const auto& [key, value] : values)
        doc[key.toStdString()] = encodeValue(value);
    return encodeJson(doc);
}

std::map<QString, QVariant> DefaultsStore::decode(const QByteArray& bytes)
{
    const nlohmann::json doc = parseJson(bytes);
    if (!doc.is_object())
        throw JsonDecodeError(json_detail::typeMismatch("an object", doc.type_name()));
    std::map<QString, QVariant> values;
    for (auto it = doc.begin(); it != doc.end(); ++it) {
        try {
            values.emplace(QString::fromStdString(it.key()), decodeValue(it.value()));
        } catch (const JsonDecodeError& e) {
            // Names the settings key in the error, which load() then writes to the log.
            throw e.under(it.key());
        }
    }
    return values;
}

// The caller must hold m_lock. Posting under it queues the snapshots in the order of the changes,
// so an older state cannot be queued after a newer one.
void DefaultsStore::persistLocked()
{
    if (m_path.isEmpty() || m_writesBlocked)
        return;
    // A copy of the values goes to the writer (the variants share their data), and the
    // encoding and the disk wait happen there.
    m_writer->postState([path = m_path, values = m_values, write = m_atomicWrite] {
        const QByteArray bytes = encode(values);
        // A writer function given to the constructor replaces the default file write, including
        // its owner-only option and its error log.
        if (write) {
            write(bytes, path);
            return;
        }
        QString error;
        // A failure is only logged, as the setter has long returned. The values stay in memory,
        // and the next change queues all of them again.
        if (!tryWriteFileAtomically(path, bytes, AtomicWriteOptions{.ownerOnly = true}, &error))
            logLine(QStringLiteral("defaults: could not save settings: %1").arg(error));
    });
}

// Does not take m_lock, so getters and setters on other threads go on while this waits.
bool DefaultsStore::flush(QDeadlineTimer deadline)
{
    return !m_writer || m_writer->flush(deadline);
}

bool DefaultsStore::contains(const QString& key) const
{
    std::lock_guard lock(m_lock);
    return m_values.count(key) != 0;
}

// Sorted, since the map is ordered by key.
QStringList DefaultsStore::keys() const
{
    std::lock_guard lock(m_lock);
    QStringList out;
    for (const auto& entry : m_values)
        out.append(entry.first);
    return out;
}

// Returns a copy, so callers use it without the lock; an absent key gives an invalid variant. The
// typed getters build on this, and an invalid variant fails their type checks just as a wrong type
// does.
QVariant DefaultsStore::object(const QString& key) const
{
    std::lock_guard lock(m_lock);
    const auto it = m_values.find(key);
    return it == m_values.end() ? QVariant() : it->second;
}

std::optional<DefaultsStore::Type> DefaultsStore::typeOf(const QString& key) const
{
    const QVariant value = object(key);
    if (!value.isValid())
        return std::nullopt;
    return typeOfValue(value);
}

// Nothing is converted: a stored integer 5 is not returned as the text "5".
std::optional<QString> DefaultsStore::string(const QString& key) const
{
    const QVariant value = object(key);
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    return value.toString();
}

// Tells a stored false from an absent or differently typed value, which boolean() merges into
// false.
std::optional<bool> DefaultsStore::storedBoolean(const QString& key) const
{
    const QVariant value = object(key);
    if (value.typeId() != QMetaType::Bool)
        return std::nullopt;
    return value.toBool();
}

bool DefaultsStore::boolean(const QString& key) const
{
    return storedBoolean(key).value_or(false);
}

// Accepts a stored double too and cuts it towards zero: 2.9 gives 2 and -2.9 gives -2. NaN gives
// nothing, while the infinities saturate like other numbers out of range.
std::optional<qint64> DefaultsStore::integerNumber(const QString& key) const
{
    const QVariant value = object(key);
    if (value.typeId() == QMetaType::LongLong)
        return value.toLongLong();
    if (value.typeId() != QMetaType::Double)
        return std::nullopt;
    const double d = value.toDouble();
    if (std::isnan(d))
        return std::nullopt;
    // 2^63 is exact in a double; anything at or beyond it saturates.
    constexpr double limit = 9223372036854775808.0;
    // Tested before the cast, because converting a double out of range is undefined. 1e19 gives
    // the largest integer.
    if (d >= limit)
        return std::numeric_limits<qint64>::max();
    // Strictly below, as -2^63 itself is a valid qint64 and passes through the cast.
    if (d < -limit)
        return std::numeric_limits<qint64>::min();
    return static_cast<qint64>(std::trunc(d));
}

qint64 DefaultsStore::integer(const QString& key) const
{
    return integerNumber(key).value_or(0);
}

// Integers beyond 2^53 may round: 9007199254740993 comes back as 9007199254740992.
std::optional<double> DefaultsStore::number(const QString& key) const
{
    const QVariant value = object(key);
    if (value.typeId() == QMetaType::LongLong)
        return static_cast<double>(value.toLongLong());
    if (value.typeId() == QMetaType::Double)
        return value.toDouble();
    return std::nullopt;
}

std::optional<QByteArray> DefaultsStore::data(const QString& key) const
{
    const QVariant value = object(key);
    if (value.typeId() != QMetaType::QByteArray)
        return std::nullopt;
    return value.toByteArray();
}

// Also returns what was set as a string list, now with one variant per text.
std::optional<QVariantList> DefaultsStore::list(const QString& key) const
{
    const QVariant value = object(key);
    if (value.typeId() != QMetaType::QVariantList)
        return std::nullopt;
    return value.toList();
}

std::optional<QVariantMap> DefaultsStore::map(const QString& key) const
{
    const QVariant value = object(key);
    if (value.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    return value.toMap();
}

// True means the value is held in memory, not that it has reached the disk. A refused value leaves
// the earlier one under the key untouched.
bool DefaultsStore::set(const QString& key, const QVariant& value)
{
    std::optional<QVariant> stored = normalized(value);
    if (!stored)
        return false;
    std::lock_guard lock(m_lock);
    // Checked under the same lock that clearAndStop takes, so no write can be queued once the
    // store has stopped.
    if (m_stopped)
        return false;
    m_values[key] = std::move(*stored);
    // Queued even when the new value equals the old one.
    persistLocked();
    return true;
}

// An empty or null string is stored as text and does not remove the key. As the result is not
// passed on, a call after clearAndStop is dropped without notice.
void DefaultsStore::setString(const QString& key, const QString& value)
{
    set(key, QVariant(value));
}

void DefaultsStore::setBool(const QString& key, bool value)
{
    set(key, QVariant(value));
}

void DefaultsStore::setInteger(const QString& key, qint64 value)
{
    set(key, QVariant(static_cast<qlonglong>(value)));
}

void DefaultsStore::setDouble(const QString& key, double value)
{
    set(key, QVariant(value));
}

void DefaultsStore::setData(const QString& key, const QByteArray& value)
{
    set(key, QVariant(value));
}

// Passes the result on, unlike the plain setters, because a single element of an unsupported type
// refuses the list.
bool DefaultsStore::setList(const QString& key, const QVariantList& value)
{
    return set(key, QVariant(value));
}

bool DefaultsStore::setMap(const QString& key, const QVariantMap& value)
{
    return set(key, QVariant(value));
}

void DefaultsStore::remove(const QString& key)
{
    std::lock_guard lock(m_lock);
    // Removing an absent key queues no write.
    if (!m_stopped && m_values.erase(key) != 0)
        persistLocked();
}

// Empties the map without queuing a save, so the file stays as the last write left it. The lock is
// released before the wait for the writer, so other threads can still read the emptied store
// meanwhile.
void DefaultsStore::clearAndStop()
{
    {
        std::lock_guard lock(m_lock);
        m_stopped = true;
        m_values.clear();
    }
    // The write under way and those waiting end before this returns; none starts later.
    if (m_writer)
        m_writer->stop(QDeadlineTimer(QDeadlineTimer::Forever));
}

} // namespace quorvane
