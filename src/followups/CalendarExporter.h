#pragma once

// Saves action items as reminders and calendar events. Callers use the shared exporter; until
// the desktop calendar is wired in, the shared one fails every export with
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

    static CalendarError saveFailed(const QString& reason) { return CalendarError(Case::saveFailed, reason); }
    static CalendarError permissionDenied() { return CalendarError(Case::permissionDenied, {}); }
    static CalendarError noDefaultCalendar() { return CalendarError(Case::noDefaultCalendar, {}); }

    Case kind() const { return m_kind; }
    const QString& reason() const { return m_reason; }
    // "calendar.error.saveFailed" (with the reason), "calendar.error.permissionDenied",
    // "calendar.error.noDefaultCalendar".
    QString localizedDescription() const;

private:
    CalendarError(Case kind, QString reason);
    Case m_kind;
    QString m_reason;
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
