/*
 * Keeps each event or reminder as its own iCalendar file in a folder, written with libical and
 * POSIX calls. save() writes a flushed file under a temporary name, commit() renames the staged
 * files to their final names or undoes them all, and readBack() parses the final file again.
 * m_staged and m_committed remember the folder of each identifier; the coroutine bodies touch
 * them, while the work given to m_queue gets copies of what it needs. Access depends first on the
 * folder's write permission, then on the stored answer, then on asking the user.
 */
#include "platform/calendar/VdirCalendarStore.h"

#include "foundation/FileSystem.h"
#include "foundation/Paths.h"
#include "platform/DefaultsStore.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QTimeZone>
#include <QUuid>

#include <libical/ical.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvane {

namespace {

// libical reports errors through a global flag; a build that makes them fatal would abort
// the process on a malformed file.
void prepareLibical()
{
    static std::once_flag once;
    std::call_once(once, [] { icalerror_set_errors_are_fatal(0); });
}

QString systemMessage(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// The error number is passed in because cleanup before the throw may overwrite errno.
[[noreturn]] void fail(int error) { throw CalendarStoreError(systemMessage(error)); }

QByteArray native(const QString& path) { return QFile::encodeName(path); }

// Only identifiers of the form this store makes name files.
bool isOwnIdentifier(const QString& identifier)
{
    // Upper case only, which is why newItem() upper-cases its UUIDs; a lower-case one is refused
    // by save() and readBack().
    static const QRegularExpression uuid(
        QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"));
    return uuid.match(identifier).hasMatch();
}

QString stagedPath(const QString& folder, const QString& identifier)
{
    // Lies beside the final file, so a commit only has to change the name. The ending keeps a
    // half-finished item from matching "*.ics".
    return folder + u'/' + identifier + QStringLiteral(".ics.tmp");
}

QString finalPath(const QString& folder, const QString& identifier)
{
    return folder + u'/' + identifier + QStringLiteral(".ics");
}

// Owns a file descriptor and closes it once. Copying is deleted because two owners would both
// close the same number, which might by then belong to another file.
class Fd {
public:
    explicit Fd(int fd)
        : m_fd(fd)
    {
    }
    ~Fd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }
    // The close's own result: a delayed write error shows here.
    int release()
    {
        const int rc = ::close(m_fd);
        // Cleared even when the close failed: on Linux the descriptor is gone either way, and the
        // destructor must not close it again.
        m_fd = -1;
        return rc;
    }

private:
    int m_fd;
};

// Flushes a folder's entries (the renames and removals in it) to disk; errno on failure.
bool syncFolder(const QString& folder)
{
    Fd fd(::open(native(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return fd.valid() && ::fsync(fd.get()) == 0;
}

// Whether this user may add files to the folder. Permission bits count even for a user
// whom the system lets write anywhere: a folder made read-only is meant to stay so.
bool mayWriteInto(const struct stat& st, const QString& folder)
{
    // Adding a file needs search permission on the folder as well as write permission.
    if (::access(native(folder).constData(), W_OK | X_OK) != 0)
        return false;
    const uid_t uid = ::geteuid();
    // The owner's bit decides for the owner, even for root. With mode 0555 on a folder root owns,
    // access() succeeds for root but this gives false.
    if (uid == st.st_uid)
        return (st.st_mode & S_IWUSR) != 0;
    // Root on someone else's folder: one write bit for anybody is enough, and none at all means
    // read-only. For other users access() has already decided.
    if (uid == 0)
        return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
    return true;
}

QString displayNameOf(CalendarEntityKind kind)
{
    return kind == CalendarEntityKind::events ? QStringLiteral("Quorvane events") : QStringLiteral("Quorvane reminders");
}

// Writes a new file exclusively, never through a symbolic link, owner-only and flushed.
void writeNewFile(const QString& path, const QByteArray& bytes)
{
    const QByteArray name = native(path);
    // O_EXCL makes an existing name fail with EEXIST. That failure leaves before the unlink below,
    // so a file that was already there is not removed.
    Fd fd(::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd.valid())
        fail(errno);
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    int error = 0;
    // write() may take only part of the data, so the loop goes on from where it stopped: of 10000
    // bytes with 4096 taken, 5904 are left.
    while (left > 0) {
        const ssize_t written = ::write(fd.get(), data, static_cast<size_t>(left));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            error = errno;
            break;
        }
        data += written;
        left -= written;
    }
    // The umask can take bits away from the mode given to open(); this sets exactly 0600. From
    // here on each step runs only if the earlier ones succeeded, so the first error is the one
    // reported.
    if (error == 0 && ::fchmod(fd.get(), 0600) != 0)
        error = errno;
    if (error == 0 && ::fsync(fd.get()) != 0)
        error = errno;
    // The close comes first in the condition so that it happens even after an earlier error.
    if (fd.release() != 0 && error == 0)
        error = errno;
    // A partly written file must not stay: its name would make the next exclusive create fail. The
    // error was saved before, since unlink() may change errno.
    if (error != 0) {
        ::unlink(name.constData());
        fail(error);
    }
}

std::optional<QByteArray> readOwnFile(const QString& path)
{
    // O_NONBLOCK: a FIFO under an item's name is never waited on.
    Fd fd(::open(native(path).constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
    struct stat st;
    // Checked on the open descriptor rather than on the path, so the file tested is the file read.
    // Folders, devices and FIFOs are turned away here.
    if (!fd.valid() || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    // An item file is small; anything far larger is not one of ours.
    constexpr qint64 limit = 16 * 1024 * 1024;
    if (st.st_size > limit)
        return std::nullopt;
    QByteArray bytes;
    char buffer[16384];
    for (;;) {
        const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return std::nullopt;
        }
        if (got == 0)
            break;
        bytes.append(buffer, got);
        // The size is checked again because the file may grow after fstat().
        if (bytes.size() > limit)
            return std::nullopt;
    }
    return bytes;
}

// Makes the default collection: its missing parents and itself owner-only, then its name.
bool createDefaultCollection(const QString& folder, CalendarEntityKind kind)
{
    if (!makeDirectories(QFileInfo(folder).absolutePath(), 0700))
        return false;
    const QByteArray name = native(folder);
    // If something else made the folder in the meantime it is taken as it is, without a new mode
    // or name.
    if (::mkdir(name.constData(), 0700) != 0)
        return errno == EEXIST && QFileInfo(folder).isDir();
    // As with files, the umask may have narrowed the mode given to mkdir().
    if (::chmod(name.constData(), 0700) != 0)
        return false;
    try {
        writeNewFile(folder + QStringLiteral("/displayname"), displayNameOf(kind).toUtf8());
    } catch (const CalendarStoreError&) {
        return false;
    }
    // The folder's own sync keeps the "displayname" entry; the parent's keeps the entry of the
    // folder itself.
    return syncFolder(folder) && syncFolder(QFileInfo(folder).absolutePath());
}

// Built from the UTC date and time, not through time_t: libical's conversions of time_t
// lose every instant before 1970.
icaltimetype utcTime(const QDateTime& instant)
{
    // Expects a valid instant; callers that hold a doubtful one test it with instantFits() first.
    // Milliseconds are dropped.
    const QDateTime utc = instant.toUTC();
    icaltimetype time = icaltime_null_time();
    time.year = utc.date().year();
    time.month = utc.date().month();
    time.day = utc.date().day();
    time.hour = utc.time().hour();
    time.minute = utc.time().minute();
    time.second = utc.time().second();
    time.is_date = 0;
    // The UTC zone makes libical write the time with a trailing Z. Without it the same digits
    // would be read as local time.
    time.zone = icaltimezone_get_utc_timezone();
    return time;
}

bool instantFits(const QDateTime& instant)
{
    return instant.isValid() && instant.toUTC().date().year() >= calendarFirstYear
           && instant.toUTC().date().year() <= calendarLastYear;
}

// Gives an invalid QDateTime for a null or impossible time, otherwise an instant in UTC. A
// floating 09:00 read on a machine at UTC+2 becomes 07:00 UTC, and a date without a time counts as
// midnight.
QDateTime instantOf(icaltimetype time)
{
    if (icaltime_is_null_time(time) || !icaltime_is_valid_time(time))
        return {};
    if (icaltime_is_utc(time)) {
        const QDateTime utc(QDate(time.year, time.month, time.day),
                            time.is_date ? QTime(0, 0) : QTime(time.hour, time.minute, time.second), Qt::UTC);
        return utc.isValid() ? utc : QDateTime();
    }
    // A floating or dated time is the local time of that day.
    const QDateTime local(QDate(time.year, time.month, time.day),
                          time.is_date ? QTime(0, 0) : QTime(time.hour, time.minute, time.second));
    return local.isValid() ? local.toUTC() : QDateTime();
}

// `make` is libical's constructor for one property kind. libical copies the string, so the
// temporary UTF-8 bytes may go afterwards, and the component takes ownership of the property.
void addText(icalcomponent* component, icalproperty* (*make)(const char*), const QString& text)
{
    const QByteArray utf8 = calendarPlainText(text).toUtf8();
    icalcomponent_add_property(component, make(utf8.constData()));
}

// libical has a separate getter per property, hence the switch; a kind not listed gives nothing,
// just like a missing property.
std::optional<QString> textOf(icalcomponent* component, icalproperty_kind kind)
{
    icalproperty* property = icalcomponent_get_first_property(component, kind);
    if (!property)
        return std::nullopt;
    const char* value = nullptr;
    switch (kind) {
    case ICAL_SUMMARY_PROPERTY:
        value = icalproperty_get_summary(property);
        break;
    case ICAL_DESCRIPTION_PROPERTY:
        value = icalproperty_get_description(property);
        break;
    case ICAL_LOCATION_PROPERTY:
        value = icalproperty_get_location(property);
        break;
    case ICAL_UID_PROPERTY:
        value = icalproperty_get_uid(property);
        break;
    default:
        break;
    }
    return value ? std::optional<QString>(QString::fromUtf8(value)) : std::nullopt;
}

// Freeing a component frees the properties and components added to it, so only the root of a tree
// may be held in a ComponentPtr.
struct ComponentDeleter {
    void operator()(icalcomponent* component) const { icalcomponent_free(component); }
};
using ComponentPtr = std::unique_ptr<icalcomponent, ComponentDeleter>;

} // namespace

VdirCalendarStore::VdirCalendarStore(Options options)
    : m_options(std::move(options))
    , m_queue(QStringLiteral("calendar-store"))
{
    prepareLibical();
}

VdirCalendarStore::~VdirCalendarStore() = default;

QString VdirCalendarStore::defaultFolder(CalendarEntityKind kind)
{
    return Paths::dataHome() + QStringLiteral("/calendars/")
        + (kind == CalendarEntityKind::events ? QStringLiteral("quorvane-events") : QStringLiteral("quorvane-reminders"));
}

// These keys find the user's stored answer again; with a changed key an earlier answer is no
// longer seen and the question returns.
QString VdirCalendarStore::accessKey(CalendarEntityKind kind)
{
    return kind == CalendarEntityKind::events ? QStringLiteral("calendar.access.events")
                                              : QStringLiteral("calendar.access.reminders");
}

QString VdirCalendarStore::folder(CalendarEntityKind kind) const
{
    const QString chosen = m_options.chosenFolder ? m_options.chosenFolder(kind) : QString();
    return chosen.isEmpty() ? defaultFolder(kind) : chosen;
}

QCoro::Task<CalendarAuthorizationStatus> VdirCalendarStore::authorizationStatus(CalendarEntityKind kind)
{
    const QString path = folder(kind);
    // A folder that does not exist yet is not restricted, because stat() fails and the stored
    // answer decides. An existing folder without write permission is restricted even if the user
    // once said yes.
    QFuture<bool> checking = m_queue.async([path] {
        struct stat st;
        return ::stat(native(path).constData(), &st) == 0 && S_ISDIR(st.st_mode) && !mayWriteInto(st, path);
    });
    co_await checking;
    if (checking.result())
        co_return CalendarAuthorizationStatus::restricted;
    const std::optional<bool> answer =
        m_options.defaults ? m_options.defaults->storedBoolean(accessKey(kind)) : std::nullopt;
    if (!answer)
        co_return CalendarAuthorizationStatus::notDetermined;
    co_return *answer ? CalendarAuthorizationStatus::authorized : CalendarAuthorizationStatus::denied;
}

QCoro::Task<bool> VdirCalendarStore::requestAccess(CalendarEntityKind kind)
{
    QCoro::Task<CalendarAuthorizationStatus> checking = authorizationStatus(kind);
    const CalendarAuthorizationStatus status = co_await std::move(checking);
    // Only an undecided kind leads to a question. A stored no or a restricted folder gives false
    // without asking.
    if (status != CalendarAuthorizationStatus::notDetermined)
        co_return status == CalendarAuthorizationStatus::authorized;
    if (!m_options.prompt)
        co_return false;
    QCoro::Task<PromptAnswer> asking = m_options.prompt(kind, folder(kind));
    const PromptAnswer answer = co_await std::move(asking);
    bool granted = false;
    switch (answer.choice) {
    case PromptAnswer::Choice::allow:
        granted = true;
        break;
    case PromptAnswer::Choice::chooseFolder:
        // A cancelled folder dialog decides nothing: the question comes again next time.
        if (answer.folder.isEmpty())
            co_return false;
        // The folder is stored before the yes, so the permission is not on record while the old
        // folder is still the chosen one.
        if (m_options.setChosenFolder)
            m_options.setChosenFolder(kind, answer.folder);
        granted = true;
        break;
    // Unlike a closed window, a refusal is stored below as false, so later calls see denied and do
    // not ask again.
    case PromptAnswer::Choice::deny:
        break;
    case PromptAnswer::Choice::closed:
        // Escape or the window's close: the question comes again next time.
        co_return false;
    }
    if (m_options.defaults)
        m_options.defaults->setBool(accessKey(kind), granted);
    co_return granted;
}

QCoro::Task<std::optional<CalendarCollection>> VdirCalendarStore::defaultCollection(CalendarEntityKind kind)
{
    // Does what folder() does but keeps whether the folder was chosen, since only the default one
    // may be created. The callback runs here, before the work goes to the queue.
    const QString chosen = m_options.chosenFolder ? m_options.chosenFolder(kind) : QString();
    const QString path = chosen.isEmpty() ? defaultFolder(kind) : chosen;
    const bool isDefault = chosen.isEmpty();
    QFuture<std::optional<CalendarCollection>> finding = m_queue.async([path, isDefault, kind]() -> std::optional<CalendarCollection> {
        // A chosen folder must already be there: it belongs to the user's other programs.
        if (!QDir::isAbsolutePath(path))
            return std::nullopt;
        const QFileInfo info(path);
        if (!info.exists() && (!isDefault || !createDefaultCollection(path, kind)))
            return std::nullopt;
        // Looked up afresh, because the folder may just have been created; the path may also be a
        // plain file.
        if (!QFileInfo(path).isDir())
            return std::nullopt;
        // The folder's name serves as title unless "displayname" holds more than white space.
        QString title = QDir(path).dirName();
        if (const std::optional<QByteArray> name = readOwnFile(path + QStringLiteral("/displayname")))
            if (const QString text = QString::fromUtf8(*name).trimmed(); !text.isEmpty())
                title = text;
        // The cleaned path becomes the identifier, so "/cal/work/" and "/cal/work" name the same
        // collection, and file names can be joined to it with one slash.
        return CalendarCollection{kind, QDir::cleanPath(path), title};
    });
    co_await finding;
    co_return finding.result();
}

CalendarItem VdirCalendarStore::newItem(const CalendarCollection& collection)
{
    CalendarItem item;
    item.kind = collection.kind;
    item.collection = collection.identifier;
    item.identifier = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    return item;
}

QCoro::Task<QString> VdirCalendarStore::save(CalendarItem item)
{
    // The identifier becomes part of a file name and must have the form newItem() gives it. An
    // item without a collection has no folder to go to.
    if (!isOwnIdentifier(item.identifier) || item.collection.isEmpty())
        throw CalendarStoreError(systemMessage(EINVAL));
    // A file that would not read back is never written.
    if (!calendarDatesFit(item))
        throw CalendarStoreError(systemMessage(EOVERFLOW));
    const QDateTime stamp = m_options.now ? m_options.now() : QDateTime::currentDateTimeUtc();
    // Folder and identifier are copied first because the item itself is moved into the queued
    // work, while both are needed again after the wait.
    const QString folder = item.collection;
    const QString identifier = item.identifier;
    QFuture<void> writing = m_queue.async([item = std::move(item), stamp, folder, identifier] {
        writeNewFile(stagedPath(folder, identifier), serialize(item, stamp));
    });
    co_await writing;
    // Appended after the wait, so a commit does not pick up a file that is still being written.
    m_staged.append({identifier, folder});
    co_return identifier;
}

QCoro::Task<> VdirCalendarStore::commit()
{
    // The list is emptied before the wait: items saved meanwhile belong to the next commit, and a
    // failed commit leaves nothing to try again.
    const QList<Staged> staged = std::exchange(m_staged, {});
    QFuture<QList<QString>> renaming = m_queue.async([staged] {
        QList<QString> renamed;
        QSet<QString> folders;
        int error = 0;
        // Stops at the first failure. If A moves and B fails, C is not tried and `renamed` holds A
        // alone; the cleanup then removes A's final file and the temporary files of B and C.
        for (const Staged& item : staged) {
            folders.insert(item.folder);
            if (!FileSystem::real().move(stagedPath(item.folder, item.identifier),
                                         finalPath(item.folder, item.identifier))) {
                // An error of 0 means success further down, so a failed move without an errno is
                // turned into EIO.
                error = errno != 0 ? errno : EIO;
                break;
            }
            renamed.append(item.identifier);
        }
        // A rename lasts through a power cut only once its folder is flushed. A set is used so
        // that ten items in one folder cost one flush, and a failed flush undoes the whole commit.
        for (const QString& folder : std::as_const(folders))
            if (error == 0 && !syncFolder(folder))
                error = errno != 0 ? errno : EIO;
        if (error == 0)
            return renamed;
        // Nothing of a failed commit stays: neither what was renamed nor what was staged.
        for (const Staged& item : staged) {
            ::unlink(native(stagedPath(item.folder, item.identifier)).constData());
            // Only files this commit renamed are removed; a final file that was there under the
            // name of an unmoved item is left alone.
            if (renamed.contains(item.identifier))
                ::unlink(native(finalPath(item.folder, item.identifier)).constData());
        }
        for (const QString& folder : std::as_const(folders))
            syncFolder(folder);
        // fail() does not return, so this path needs no result.
        fail(error);
    });
    co_await renaming;
    const QList<QString> committed = renaming.result();
    // readBack() and remove() look up the folder in m_committed, so an item that is not entered
    // here is unknown to both.
    for (const Staged& item : staged)
        if (committed.contains(item.identifier))
            m_committed.insert(item.identifier, item.folder);
}

QCoro::Task<> VdirCalendarStore::discardStaged()
{
    const QList<Staged> staged = std::exchange(m_staged, {});
    if (staged.isEmpty())
        co_return;
    // Results of unlink() are ignored: a temporary file that is already gone is what was wanted.
    QFuture<void> removing = m_queue.async([staged] {
        for (const Staged& item : staged)
            ::unlink(native(stagedPath(item.folder, item.identifier)).constData());
    });
    co_await removing;
}

QCoro::Task<std::optional<CalendarItem>> VdirCalendarStore::readBack(QString identifier)
{
    // An unknown identifier gives an empty folder, and so no item.
    const QString folder = m_committed.value(identifier);
    if (folder.isEmpty() || !isOwnIdentifier(identifier))
        co_return std::nullopt;
    QFuture<std::optional<CalendarItem>> reading = m_queue.async([folder, identifier]() -> std::optional<CalendarItem> {
        const std::optional<QByteArray> bytes = readOwnFile(finalPath(folder, identifier));
        if (!bytes)
            return std::nullopt;
        std::optional<CalendarItem> item = parse(*bytes);
        // The file may have been replaced since the commit; one that carries another UID is not
        // this item.
        if (!item || item->identifier != identifier)
            return std::nullopt;
        // The file does not say which folder it lies in, so parse() leaves the collection empty.
        item->collection = folder;
        return item;
    });
    co_await reading;
    co_return reading.result();
}

QCoro::Task<> VdirCalendarStore::remove(QString identifier)
{
    // take() forgets the item before the file is deleted, so a second call returns at once and
    // readBack() no longer finds it.
    const QString folder = m_committed.take(identifier);
    if (folder.isEmpty())
        co_return;
    QFuture<void> removing = m_queue.async([folder, identifier] {
        ::unlink(native(finalPath(folder, identifier)).constData());
        syncFolder(folder);
    });
    co_await removing;
}

QByteArray VdirCalendarStore::serialize(const CalendarItem& item, const QDateTime& stamp)
{
    prepareLibical();
    ComponentPtr calendar(icalcomponent_new(ICAL_VCALENDAR_COMPONENT));
    icalcomponent_add_property(calendar.get(), icalproperty_new_version("2.0"));
    icalcomponent_add_property(calendar.get(), icalproperty_new_prodid("-//Quorvane//Quorvane//EN"));

    const bool event = item.kind == CalendarEntityKind::events;
    // Not under a ComponentPtr: it is handed to the calendar below, which then frees it.
    icalcomponent* component = icalcomponent_new(event ? ICAL_VEVENT_COMPONENT : ICAL_VTODO_COMPONENT);
    addText(component, icalproperty_new_uid, item.identifier);
    icalcomponent_add_property(component, icalproperty_new_dtstamp(utcTime(stamp)));
    // An empty SUMMARY line is refused by the reader; an item without a title has none.
    if (!calendarPlainText(item.title).isEmpty())
        addText(component, icalproperty_new_summary, item.title);
    if (event) {
        // A date the file cannot hold is left out rather than written as a null date.
        if (instantFits(item.start))
            icalcomponent_add_property(component, icalproperty_new_dtstart(utcTime(item.start)));
        if (instantFits(item.end))
            icalcomponent_add_property(component, icalproperty_new_dtend(utcTime(item.end)));
        // Empty notes or an empty location are left out, so they read back as absent rather than
        // as empty texts.
        if (item.notes && !item.notes->isEmpty())
            addText(component, icalproperty_new_description, *item.notes);
        if (item.location && !item.location->isEmpty())
            addText(component, icalproperty_new_location, *item.location);
    } else {
        icalcomponent_add_property(component, icalproperty_new_status(ICAL_STATUS_NEEDSACTION));
        // calendarDatesFit() also judges the alarm. This copy carries the due date alone, so an
        // alarm that does not fit cannot take a good due date with it.
        CalendarItem dueOnly;
        dueOnly.kind = item.kind;
        dueOnly.due = item.due;
        if (item.due && calendarDatesFit(dueOnly)) {
            // No zone is set, which keeps the time floating: 14 March 2025, 9:30 is written as
            // 20250314T093000 with no Z, and means 9:30 wherever it is read.
            icaltimetype due = icaltime_null_time();
            due.year = item.due->year;
            due.month = item.due->month;
            due.day = item.due->day;
            due.hour = item.due->hour;
            due.minute = item.due->minute;
            due.second = 0;
            due.is_date = 0;
            icalcomponent_add_property(component, icalproperty_new_due(due));
        }
        if (item.alarm && instantFits(*item.alarm)) {
            icalcomponent* alarm = icalcomponent_new(ICAL_VALARM_COMPONENT);
            icalcomponent_add_property(alarm, icalproperty_new_action(ICAL_ACTION_DISPLAY));
            // DESCRIPTION is required in a display alarm: never an empty one.
            const QString said = calendarPlainText(item.title);
            addText(alarm, icalproperty_new_description, said.isEmpty() ? QStringLiteral("Reminder") : said);
            icaltriggertype trigger;
            // A trigger is either a point in time or an offset. The null duration leaves the time
            // as the one that counts.
            trigger.time = utcTime(*item.alarm);
            trigger.duration = icaldurationtype_null_duration();
            icalproperty* property = icalproperty_new_trigger(trigger);
            // iCalendar takes a trigger for a duration unless VALUE=DATE-TIME says otherwise.
            icalproperty_add_parameter(property, icalparameter_new_value(ICAL_VALUE_DATETIME));
            icalcomponent_add_property(alarm, property);
            icalcomponent_add_component(component, alarm);
        }
    }
    icalcomponent_add_component(calendar.get(), component);

    // The _r form returns a buffer that the caller owns. The byte array copies it before it is
    // freed; a null result gives empty bytes, which parse() refuses.
    char* text = icalcomponent_as_ical_string_r(calendar.get());
    QByteArray bytes(text ? text : "");
    icalmemory_free_buffer(text);
    return bytes;
}

std::optional<CalendarItem> VdirCalendarStore::parse(const QByteArray& bytes)
{
    prepareLibical();
    // The parser reads up to the first NUL.
    if (bytes.isEmpty() || bytes.contains('\0'))
        return std::nullopt;
    ComponentPtr root(icalparser_parse_string(bytes.constData()));
    // libical does not give up on a malformed line but records an error inside the tree, so the
    // errors are counted and a single one rejects the file.
    if (!root || icalcomponent_isa(root.get()) != ICAL_VCALENDAR_COMPONENT
        || icalcomponent_count_errors(root.get()) != 0)
        return std::nullopt;
    const int events = icalcomponent_count_components(root.get(), ICAL_VEVENT_COMPONENT);
    const int todos = icalcomponent_count_components(root.get(), ICAL_VTODO_COMPONENT);
    // Exactly one item per file: two events, or an event with a to-do, add up to 2 and are
    // refused. Other components, such as time zones, do not count.
    if (events + todos != 1)
        return std::nullopt;
    icalcomponent* component =
        icalcomponent_get_first_component(root.get(), events == 1 ? ICAL_VEVENT_COMPONENT : ICAL_VTODO_COMPONENT);
    if (!component)
        return std::nullopt;

    CalendarItem item;
    item.kind = events == 1 ? CalendarEntityKind::events : CalendarEntityKind::reminders;
    const std::optional<QString> uid = textOf(component, ICAL_UID_PROPERTY);
    // Without a UID there is nothing for readBack() to compare with the identifier it asked for.
    if (!uid || uid->isEmpty())
        return std::nullopt;
    item.identifier = *uid;
    // A missing title becomes an empty one, matching serialize(), which writes no SUMMARY for it.
    // Notes and location keep the difference between absent and present.
    item.title = textOf(component, ICAL_SUMMARY_PROPERTY).value_or(QString());
    item.notes = textOf(component, ICAL_DESCRIPTION_PROPERTY);
    item.location = textOf(component, ICAL_LOCATION_PROPERTY);
    if (icalcomponent_get_first_property(component, ICAL_DTSTART_PROPERTY))
        item.start = instantOf(icalcomponent_get_dtstart(component));
    // libical can work out an end from a DURATION; with this test the end is taken only from a
    // DTEND in the file.
    if (icalcomponent_get_first_property(component, ICAL_DTEND_PROPERTY))
        item.end = instantOf(icalcomponent_get_dtend(component));
    // The numbers are taken as written, without going through instantOf(), so a floating 9:30
    // stays 9:30 whatever the local zone.
    if (icalproperty* due = icalcomponent_get_first_property(component, ICAL_DUE_PROPERTY)) {
        const icaltimetype time = icalproperty_get_due(due);
        if (!icaltime_is_null_time(time))
            item.due = CalendarDueComponents{time.year, time.month, time.day, time.hour, time.minute};
    }
    // Reads the first alarm and its first trigger. A trigger given as an offset, such as 15
    // minutes before, has a null time and leaves the item without an alarm.
    if (icalcomponent* alarm = icalcomponent_get_first_component(component, ICAL_VALARM_COMPONENT))
        if (icalproperty* trigger = icalcomponent_get_first_property(alarm, ICAL_TRIGGER_PROPERTY)) {
            const icaltriggertype value = icalproperty_get_trigger(trigger);
            if (!icaltime_is_null_time(value.time))
                item.alarm = instantOf(value.time);
        }
    return item;
}

} // namespace quorvane
