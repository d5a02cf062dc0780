/*
 * Presents the export folder and the stored access answer for events and for reminders, using one
 * class for both and choosing the setting, text or key by kind. Nothing is cached: every getter
 * reads the settings again, and one shared signal tells the view to do so. An empty folder setting
 * stands for the default folder throughout.
 */
#include "settingsui/CalendarExportModel.h"

#include "foundation/Localization.h"
#include "platform/DefaultsStore.h"
#include "platform/calendar/VdirCalendarStore.h"
#include "settings/AppSettings.h"
#include "shell/FolderChooser.h"

#include <QDir>

namespace quorvane {

namespace {

QString withTilde(const QString& path)
{
    const QString home = QDir::homePath();
    // With a home of "/home/u", "/home/u/cal" becomes "~/cal", while "/home/u2/cal" stays as it is
    // because the slash is part of the comparison. A home of "/" is never shortened.
    if (!home.isEmpty() && home != u'/' && (path == home || path.startsWith(home + u'/')))
        return u'~' + path.mid(home.size());
    return path;
}

} // namespace

CalendarExportKind::CalendarExportKind(CalendarEntityKind kind, AppSettings& settings, ChooseFolder choose,
                                       QObject* parent)
    : QObject(parent)
    , m_kind(kind)
    , m_settings(settings)
    , m_choose(std::move(choose))
{
    // Only this kind's folder signal is forwarded. The access answer is not covered by it, which
    // is why askAgain() and refresh() emit by hand.
    connect(&m_settings,
            kind == CalendarEntityKind::events ? &AppSettings::calendarEventsFolderChanged
                                               : &AppSettings::calendarRemindersFolderChanged,
            this, &CalendarExportKind::changed);
}

QString CalendarExportKind::title() const
{
    return quorvane::tr(m_kind == CalendarEntityKind::events ? "settings.calendar.events" : "settings.calendar.reminders");
}

QString CalendarExportKind::chosenFolder() const
{
    return m_kind == CalendarEntityKind::events ? m_settings.calendarEventsFolder() : m_settings.calendarRemindersFolder();
}

void CalendarExportKind::setChosenFolder(const QString& folder)
{
    if (m_kind == CalendarEntityKind::events)
        m_settings.setCalendarEventsFolder(folder);
    else
        m_settings.setCalendarRemindersFolder(folder);
}

QString CalendarExportKind::folderText() const
{
    const QString chosen = chosenFolder();
    if (chosen.isEmpty())
        return trFormat("settings.calendar.default_folder", withTilde(VdirCalendarStore::defaultFolder(m_kind)));
    return withTilde(chosen);
}

bool CalendarExportKind::usesDefault() const { return chosenFolder().isEmpty(); }

bool CalendarExportKind::answered() const
{
    return m_settings.defaults().storedBoolean(VdirCalendarStore::accessKey(m_kind)).has_value();
}

QString CalendarExportKind::answerText() const
{
    // Three states: no stored value means the question is still open, which differs from a stored
    // false, a refusal.
    const std::optional<bool> answer = m_settings.defaults().storedBoolean(VdirCalendarStore::accessKey(m_kind));
    if (!answer)
        return quorvane::tr("settings.calendar.answer_none");
    return quorvane::tr(*answer ? "settings.calendar.answer_allowed" : "settings.calendar.answer_denied");
}

void CalendarExportKind::chooseFolder()
{
    // The dialog opens at the folder in use, so the default has to be spelled out when none is
    // chosen.
    const QString start = usesDefault() ? VdirCalendarStore::defaultFolder(m_kind) : chosenFolder();
    const char* title = m_kind == CalendarEntityKind::events ? "settings.calendar.choose_events"
                                                             : "settings.calendar.choose_reminders";
    std::optional<QString> picked;
    // An injected chooser takes precedence over the shared dialog. With neither, nothing is picked
    // and the setting stays.
    if (m_choose) {
        picked = m_choose(quorvane::tr(title), start);
    } else if (const std::shared_ptr<FolderChooser> chooser = FolderChooser::shared()) {
        picked = chooser->chooseFolder(quorvane::tr(title), start);
    }
    // Cancelling or an empty result must not reach the setting, where empty would mean a switch to
    // the default. A pick of "/home/u/cal/" is stored as "/home/u/cal".
    if (picked && !picked->isEmpty())
        setChosenFolder(QDir::cleanPath(*picked));
}

void CalendarExportKind::useDefaultFolder() { setChosenFolder(QString()); }

void CalendarExportKind::askAgain()
{
    // Removes the key instead of storing false, because false would count as a refusal.
    m_settings.defaults().remove(VdirCalendarStore::accessKey(m_kind));
    Q_EMIT changed();
}

void CalendarExportKind::refresh() { Q_EMIT changed(); }

// Both halves get their own copy of the chooser and are children of this model, which deletes
// them.
CalendarExportModel::CalendarExportModel(AppSettings& settings, CalendarExportKind::ChooseFolder choose, QObject* parent)
    : QObject(parent)
    , m_events(new CalendarExportKind(CalendarEntityKind::events, settings, choose, this))
    , m_reminders(new CalendarExportKind(CalendarEntityKind::reminders, settings, choose, this))
{
}

void CalendarExportModel::refresh()
{
    m_events->refresh();
    m_reminders->refresh();
}

} // namespace quorvane
