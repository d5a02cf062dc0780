#pragma once

// The exporter that writes action items into the user's calendars through a CalendarStore:
// on the desktop, iCalendar files in vdir folders (VdirCalendarStore).
//
// Every call asks the store for access, takes the kind's default collection, saves and
// commits once, then reads each committed item back. An item counts as saved only when it
// reads back with its identifier and title; one that does not is removed again and the call
// fails, so that a retry never makes a duplicate. A failed save or commit leaves nothing of
// the call behind. Main thread.

#include "followups/CalendarExporter.h"
#include "platform/calendar/VdirCalendarStore.h"

#include <memory>

namespace quorvane {

class AlertPresenter;
class AppSettings;
class FolderChooser;

class VdirCalendarExporter final : public CalendarExporter {
public:
    explicit VdirCalendarExporter(std::shared_ptr<CalendarStore> store);

    // The process's exporter over the user's vdir folders (the settings' chosen folders, the
    // answers in the defaults store, the shared alert presenter and folder dialog), made on
    // first use and kept. Main thread.
    static std::shared_ptr<VdirCalendarExporter> shared();

    // The access question of a kind: an alert naming the folder with "Allow", "Choose
    // folder…" (the folder dialog) and "Don't allow"; closing it counts as "Don't allow".
    // Null presenter or chooser: the shared ones at the time of asking.
    static VdirCalendarStore::AccessPrompt accessPrompt(std::shared_ptr<AlertPresenter> presenter = nullptr,
                                                         std::shared_ptr<FolderChooser> chooser = nullptr);
    // The options that tie a vdir store to the settings' folders and the defaults' answers.
    static VdirCalendarStore::Options storeOptions(AppSettings& settings, VdirCalendarStore::AccessPrompt prompt);

    QCoro::Task<QList<CalendarExportResult>> exportTasks(QStringList titles, std::optional<QDateTime> dueDate) override;
    QCoro::Task<CalendarExportResult> exportEvent(CalendarEvent event) override;

    // "calendar.notes.attendees" and the attendees after the notes (a blank line between);
    // the notes as given when there are no attendees.
    static std::optional<QString> notesWithAttendees(const std::optional<QString>& notes, const QStringList& attendees);

    CalendarStore& store() const { return *m_store; }

private:
    // Commits what was saved, then proves each item; throws saveFailed for `subject`.
    QCoro::Task<QList<CalendarExportResult>> commitAndVerify(QList<CalendarItem> saved, CalendarError::Subject subject);

    std::shared_ptr<CalendarStore> m_store;
};

} // namespace quorvane
