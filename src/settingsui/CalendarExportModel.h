#pragma once

// The setup group's "Calendar export" row: for calendar events and for reminders, the folder
// exported action items go to (choose another, or back to the default one) and the stored
// answer to the access question (back to asking). The answers are read again on refresh();
// the folders follow the settings. Main thread.

#include "platform/calendar/CalendarStore.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace quorvane {

class AppSettings;

// One kind's half of the row.
class CalendarExportKind : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString folderText READ folderText NOTIFY changed)
    Q_PROPERTY(bool usesDefault READ usesDefault NOTIFY changed)
    Q_PROPERTY(QString answerText READ answerText NOTIFY changed)
    Q_PROPERTY(bool answered READ answered NOTIFY changed)

public:
    // Lets the user pick a folder (title, start folder); nothing when cancelled.
    using ChooseFolder = std::function<std::optional<QString>(const QString& title, const QString& start)>;

    CalendarExportKind(CalendarEntityKind kind, AppSettings& settings, ChooseFolder choose, QObject* parent = nullptr);

    CalendarEntityKind kind() const { return m_kind; }
    QString title() const;
    // The folder in use, the home folder written as "~"; the default one says so.
    QString folderText() const;
    bool usesDefault() const;
    QString answerText() const;
    bool answered() const;

    Q_INVOKABLE void chooseFolder();
    Q_INVOKABLE void useDefaultFolder();
    Q_INVOKABLE void askAgain();
    Q_INVOKABLE void refresh();

Q_SIGNALS:
    void changed();

private:
    QString chosenFolder() const;
    void setChosenFolder(const QString& folder);

    CalendarEntityKind m_kind;
    AppSettings& m_settings;
    ChooseFolder m_choose;
};

class CalendarExportModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject* events READ eventsObject CONSTANT)
    Q_PROPERTY(QObject* reminders READ remindersObject CONSTANT)

public:
    // Without a chooser: the shared folder dialog.
    explicit CalendarExportModel(AppSettings& settings, CalendarExportKind::ChooseFolder choose = {},
                                 QObject* parent = nullptr);

    CalendarExportKind& events() const { return *m_events; }
    CalendarExportKind& reminders() const { return *m_reminders; }
    QObject* eventsObject() const { return m_events; }
    QObject* remindersObject() const { return m_reminders; }

    Q_INVOKABLE void refresh();

private:
    CalendarExportKind* m_events;
    CalendarExportKind* m_reminders;
};

} // namespace quorvane
