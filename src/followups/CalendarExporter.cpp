/*
 * Holds the process-wide exporter and the texts of calendar errors, with a stand-by exporter that
 * fails every export until setShared installs a working one.
 */
#include "followups/CalendarExporter.h"

#include "foundation/Localization.h"

namespace quorvane {

// The text given to runtime_error is fixed English without the reason, so what() suits logs; the
// reason reaches the user through localizedDescription.
CalendarError::CalendarError(Case kind, QString reason, Subject subject)
    : std::runtime_error(kind == Case::saveFailed         ? "calendar save failed"
                         : kind == Case::permissionDenied ? "calendar access denied"
                                                          : "no default calendar")
    , m_kind(kind)
    , m_reason(std::move(reason))
    , m_subject(subject)
{
}

QString CalendarError::localizedDescription() const
{
    switch (m_kind) {
    case Case::saveFailed:
        return m_subject == Subject::reminder ? trFormat("calendar.error.saveFailedReminder", m_reason)
                                              : trFormat("calendar.error.saveFailed", m_reason);
    case Case::permissionDenied:
        return quorvane::tr("calendar.error.permissionDenied");
    case Case::noDefaultCalendar:
        // Leaves the switch for the shared return below, which picks the list or calendar wording
        // by subject.
        break;
    }
    return m_subject == Subject::reminder ? quorvane::tr("calendar.error.noDefaultList")
                                          : quorvane::tr("calendar.error.noDefaultCalendar");
}

namespace {

std::shared_ptr<CalendarExporter>& sharedExporter()
{
    // Built on first use, so code running during static initialization can already call shared().
    static std::shared_ptr<CalendarExporter> exporter = std::make_shared<UnavailableCalendarExporter>();
    return exporter;
}

} // namespace

std::shared_ptr<CalendarExporter> CalendarExporter::shared() { return sharedExporter(); }

void CalendarExporter::setShared(std::shared_ptr<CalendarExporter> exporter)
{
    // A null argument puts the unavailable exporter back, so shared() has an object to return.
    sharedExporter() = exporter ? std::move(exporter) : std::make_shared<UnavailableCalendarExporter>();
}

QCoro::Task<QList<CalendarExportResult>> UnavailableCalendarExporter::exportTasks(QStringList,
                                                                                  std::optional<QDateTime>)
{
    throw CalendarError::noDefaultCalendar();
    // Not reached, but co_return makes this a coroutine: the error is then kept in the task and
    // thrown at co_await, not at the call.
    co_return {};
}

QCoro::Task<CalendarExportResult> UnavailableCalendarExporter::exportEvent(CalendarEvent)
{
    throw CalendarError::noDefaultCalendar();
    co_return {};
}

} // namespace quorvane
