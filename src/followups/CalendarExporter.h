#pragma once

// Saves action items as reminders and calendar events. Callers use the shared exporter: the
// application installs the one that writes into the user's calendar folders
// (VdirCalendarExporter); until then the shared one fails every export with
// CalendarError::noDefaultCalendar, so nothing is ever reported as saved when it was not.

#include <QCoro/QCoroTask>

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <stdexcept>

namespace quorvane {

struct CalendarEvent {
    QString title;
    QDateTime start;
    QDateTime end;
    std::optional<QString> notes;
    QStringList attendees;
    std::optional<QString> location;

    bool operator==(const CalendarEvent&) const = default;
};

// A saved item: verified when the store gave back the new item's identifier.
struct CalendarExportResult {
    enum class Case { verified, committedIdentifierUnavailable };
    Case kind = Case::committedIdentifierUnavailable;
    QString identifier;

    static CalendarExportResult verified(QString identifier) { return {Case::verified, std::move(identifier)}; }
    static CalendarExportResult committedIdentifierUnavailable() { return {}; }
    bool isVerified() const { return kind == Case::verified; }
    bool operator==(const CalendarExportResult&) const = default;
};

class CalendarError : public std::runtime_error {
public:
    enum class Case { saveFailed, permissionDenied, noDefaultCalendar };
    // What the failed export was making: only the texts differ, never the case.
    enum class Subject { event, reminder };

    static CalendarError saveFailed(const QString& reason, Subject subject = Subject::event)
    {
        return CalendarError(Case::saveFailed, reason, subject);
    }
    static CalendarError permissionDenied() { return CalendarError(Case::permissionDenied, {}, Subject::event); }
    static CalendarError noDefaultCalendar(Subject subject = Subject::event)
    {
        return CalendarError(Case::noDefaultCalendar, {}, subject);
    }

    Case kind() const { return m_kind; }
    Subject subject() const { return m_subject; }
    const QString& reason() const { return m_reason; }
    // Events: "calendar.error.saveFailed" (with the reason), "calendar.error.noDefaultCalendar";
    // reminders: "calendar.error.saveFailedReminder", "calendar.error.noDefaultList"; both:
    // "calendar.error.permissionDenied".
    QString localizedDescription() const;

private:
    CalendarError(Case kind, QString reason, Subject subject);
    Case m_kind;
    QString m_reason;
    Subject m_subject;
};

class CalendarExporter {
public:
    virtual ~CalendarExporter() = default;

    // One reminder per title in the default list, due at `dueDate` when given; one result
    // per title. Throws CalendarError.
    virtual QCoro::Task<QList<CalendarExportResult>> exportTasks(QStringList titles,
                                                                 std::optional<QDateTime> dueDate) = 0;
    // One event in the default calendar. Throws CalendarError.
    virtual QCoro::Task<CalendarExportResult> exportEvent(CalendarEvent event) = 0;

    // The process's exporter (the unavailable one until another is installed). Main thread.
    static std::shared_ptr<CalendarExporter> shared();
    static void setShared(std::shared_ptr<CalendarExporter> exporter);
};

// There is no default calendar or reminders list to save into: every export fails.
class UnavailableCalendarExporter final : public CalendarExporter {
public:
    QCoro::Task<QList<CalendarExportResult>> exportTasks(QStringList titles, std::optional<QDateTime> dueDate) override;
    QCoro::Task<CalendarExportResult> exportEvent(CalendarEvent event) override;
};

} // namespace quorvane
