#pragma once

// The user's calendars and reminders lists, as far as the assistant writes into them: access
// per kind, the default collection of each kind, and items that are staged, committed and
// read back. Linux keeps them as iCalendar files in vdir folders (VdirCalendarStore); tests
// use an in-memory store.
//
// Every asynchronous member is awaited on the main thread; work on disk runs elsewhere.

#include <QCoro/QCoroTask>

#include <QDateTime>
#include <QString>

#include <optional>
#include <stdexcept>

namespace quorvane {

enum class CalendarEntityKind { events, reminders };

enum class CalendarAuthorizationStatus { notDetermined, restricted, denied, authorized };

// A failure of the store, with the system's message (shown to the user inside a sentence).
class CalendarStoreError : public std::runtime_error {
public:
    explicit CalendarStoreError(const QString& message);
    const QString& message() const { return m_message; }

private:
    QString m_message;
};

// Where new items of a kind go: for a vdir store, the collection's folder.
struct CalendarCollection {
    CalendarEntityKind kind = CalendarEntityKind::events;
    QString identifier;
    QString title;

    bool operator==(const CalendarCollection&) const = default;
};

// A floating local time to the minute: no seconds and no time zone.
struct CalendarDueComponents {
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;

    // The components of `instant` in the local time zone.
    static CalendarDueComponents fromLocal(const QDateTime& instant);
    bool operator==(const CalendarDueComponents&) const = default;
};

// One event or reminder. Events use start, end, notes and location; reminders use due and
// alarm (the absolute instant of their one display alarm).
struct CalendarItem {
    CalendarEntityKind kind = CalendarEntityKind::events;
    // The collection's identifier.
    QString collection;
    // Given by the store when the item is made; never derived from the item's text.
    QString identifier;
    QString title;
    QDateTime start;
    QDateTime end;
    std::optional<QString> notes;
    std::optional<QString> location;
    std::optional<CalendarDueComponents> due;
    std::optional<QDateTime> alarm;

    bool operator==(const CalendarItem&) const = default;
};

// A text as an item keeps it: line breaks as line feeds, no other control characters but
// tabs (a NUL would cut the text short in the file). Applying it twice changes nothing.
QString calendarPlainText(const QString& text);

// The years a calendar file of this system holds: libical writes no date-time past 3000
// (it writes a null "00000000T000000" instead) and the Gregorian calendar has no year 0.
inline constexpr int calendarFirstYear = 1;
inline constexpr int calendarLastYear = 3000;

// Whether every date the item uses fits a calendar file: an event's start and end valid and
// within the years above, a reminder's due components a real date and time within them,
// and its alarm too. An item that does not fit is refused before anything is written.
bool calendarDatesFit(const CalendarItem& item);

class CalendarStore {
public:
    CalendarStore() = default;
    CalendarStore(const CalendarStore&) = delete;
    CalendarStore& operator=(const CalendarStore&) = delete;
    virtual ~CalendarStore();

    virtual QCoro::Task<CalendarAuthorizationStatus> authorizationStatus(CalendarEntityKind kind) = 0;
    // Whether the assistant may write items of the kind; asks the user when nobody has
    // answered yet, never when access is restricted. May throw CalendarStoreError.
    virtual QCoro::Task<bool> requestAccess(CalendarEntityKind kind) = 0;
    // Nothing when there is none to write into.
    virtual QCoro::Task<std::optional<CalendarCollection>> defaultCollection(CalendarEntityKind kind) = 0;
    // A new item of the collection's kind with a fresh identifier; nothing is written.
    virtual CalendarItem newItem(const CalendarCollection& collection) = 0;
    // Stages the item; its identifier (empty when the store has none to give). Throws
    // CalendarStoreError; a failed save stages nothing.
    virtual QCoro::Task<QString> save(CalendarItem item) = 0;
    // Makes every staged item permanent. Throws CalendarStoreError; a commit that fails
    // leaves none of its items behind, staged or committed.
    virtual QCoro::Task<> commit() = 0;
    // Drops every staged item.
    virtual QCoro::Task<> discardStaged() = 0;
    // The committed item as the store reads it now; nothing when it cannot be read.
    virtual QCoro::Task<std::optional<CalendarItem>> readBack(QString identifier) = 0;
    // Removes a committed item (nothing when it is gone already).
    virtual QCoro::Task<> remove(QString identifier) = 0;
};

} // namespace quorvane
