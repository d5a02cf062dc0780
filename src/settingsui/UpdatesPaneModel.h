#pragma once

// The updates group: the version line, the check button, the updater's two switches and the
// beta channel. The switches are the updater's own (it keeps them); the group shows mirrors of
// them, read again each time the automatic section comes on screen and written when flipped.
// Automatic downloads cannot be switched while automatic checks are off, but the switch still
// shows the updater's value. The beta channel is the setting of AppSettings the view binds to
// directly. Main thread.

#include <QObject>
#include <QPointer>
#include <QString>

namespace quorvane {

class Updater;

class UpdatesPaneModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString bundleVersion READ bundleVersion CONSTANT)
    Q_PROPERTY(bool autoCheck READ autoCheck WRITE setAutoCheck NOTIFY mirrorsChanged)
    Q_PROPERTY(bool autoInstall READ autoInstall WRITE setAutoInstall NOTIFY mirrorsChanged)

public:
    // `updater` may be null (a build or test without one): the mirrors then keep their
    // first values and nothing is written.
    UpdatesPaneModel(Updater* updater, QString bundleVersion, QObject* parent = nullptr);

    QString bundleVersion() const { return m_bundleVersion; }
    bool autoCheck() const { return m_autoCheck; }
    bool autoInstall() const { return m_autoInstall; }
    void setAutoCheck(bool on);
    void setAutoInstall(bool on);

    // The automatic section came on screen: the mirrors take the updater's values.
    Q_INVOKABLE void refresh();
    // Asks the application to check now, as the menu command does.
    Q_INVOKABLE void checkNow();

Q_SIGNALS:
    void mirrorsChanged();

private:
    QPointer<Updater> m_updater;
    QString m_bundleVersion;
    bool m_autoCheck = true;
    bool m_autoInstall = false;
};

} // namespace quorvane
