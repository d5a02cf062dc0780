#pragma once

// Calendars and reminders lists as vdir folders of iCalendar files, the layout khal and
// vdirsyncer read and sync: one "<UID>.ics" file per item, written and read through libical.
//
// The two default collections are $XDG_DATA_HOME/calendars/quorvane-events and
// .../quorvane-reminders, made owner-only on first use with a vdir "displayname" file. The
// user may choose other folders instead; those are never created here. The user's answer to
// the access question is kept in the defaults store, per kind.
//
// A save writes "<UID>.ics.tmp" (created exclusively, never through a symbolic link, 0600,
// flushed to disk); the commit renames every staged file to "<UID>.ics" without replacing
// anything and flushes the folder. All of that runs on the store's own worker thread.

#include "foundation/SerialQueue.h"
#include "platform/calendar/CalendarStore.h"

#include <QByteArray>
#include <QHash>
#include <QList>

#include <functional>

namespace quorvane {

class DefaultsStore;

class VdirCalendarStore final : public CalendarStore {
public:
    // What the user answered to the access question. `folder` is the folder chosen with
    // chooseFolder; empty when the folder dialog was cancelled (nothing is decided then).
    // A question closed without an answer decides nothing either.
    struct PromptAnswer {
        enum class Choice { allow, chooseFolder, deny, closed };
        Choice choice = Choice::deny;
        QString folder;
    };
    // Asks the user for access to a kind, naming the folder the items would go to.
    using AccessPrompt = std::function<QCoro::Task<PromptAnswer>(CalendarEntityKind kind, QString folder)>;

    struct Options {
        // Keeps the answers; must outlive the store.
        DefaultsStore* defaults = nullptr;
        // The folder the user chose for a kind; empty means the default one.
        std::function<QString(CalendarEntityKind)> chosenFolder;
        // Keeps a folder chosen while answering the access question.
        std::function<void(CalendarEntityKind, const QString&)> setChosenFolder;
        AccessPrompt prompt;
        // DTSTAMP of new items; the system clock when unset.
        std::function<QDateTime()> now;
    };

    explicit VdirCalendarStore(Options options);
    ~VdirCalendarStore() override;

    // $XDG_DATA_HOME/calendars/quorvane-events and .../quorvane-reminders, as of now.
    static QString defaultFolder(CalendarEntityKind kind);
    // The defaults keys of the remembered answers: "calendar.access.events" and
    // "calendar.access.reminders".
    static QString accessKey(CalendarEntityKind kind);
    // The folder the kind's items go to: the chosen one, else the default one.
    QString folder(CalendarEntityKind kind) const;

    QCoro::Task<CalendarAuthorizationStatus> authorizationStatus(CalendarEntityKind kind) override;
    QCoro::Task<bool> requestAccess(CalendarEntityKind kind) override;
    QCoro::Task<std::optional<CalendarCollection>> defaultCollection(CalendarEntityKind kind) override;
    CalendarItem newItem(const CalendarCollection& collection) override;
    QCoro::Task<QString> save(CalendarItem item) override;
    QCoro::Task<> commit() override;
    QCoro::Task<> discardStaged() override;
    QCoro::Task<std::optional<CalendarItem>> readBack(QString identifier) override;
    QCoro::Task<> remove(QString identifier) override;

    // The file form of one item: a VCALENDAR holding one VEVENT or VTODO.
    static QByteArray serialize(const CalendarItem& item, const QDateTime& stamp);
    // The one VEVENT or VTODO of a file; nothing for anything else (no calendar, several or
    // no items, an item without UID, parse errors). `collection` is left empty.
    static std::optional<CalendarItem> parse(const QByteArray& bytes);

private:
    struct Staged {
        QString identifier;
        QString folder;
    };

    Options m_options;
    SerialQueue m_queue;
    QList<Staged> m_staged;
    // The folder of every item this store committed, by identifier.
    QHash<QString, QString> m_committed;
};

} // namespace quorvane
