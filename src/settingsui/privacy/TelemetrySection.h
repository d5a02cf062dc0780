#pragma once

// The privacy group's telemetry section: the opt-in switch, and the audit sheet listing every
// recorded event as it is sent. Turning the switch while the pane is shown starts or stops
// telemetry; showing the pane calls neither. Names and previews are plain text. Main thread.

#include <QObject>
#include <QPointer>
#include <QVariantList>

namespace quorvane {

class AppSettings;
class Telemetry;

class TelemetrySection : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool optedIn READ optedIn WRITE setOptedIn NOTIFY optedInChanged)
    Q_PROPERTY(QString statusText READ statusText NOTIFY auditChanged)
    Q_PROPERTY(QVariantList auditRows READ auditRows NOTIFY auditChanged)
    Q_PROPERTY(bool showAudit READ showAudit WRITE setShowAudit NOTIFY showAuditChanged)

public:
    static constexpr qsizetype maxRows = 100;

    TelemetrySection(AppSettings* settings, Telemetry* telemetry, QObject* parent = nullptr);

    bool optedIn() const;
    // The user's switch: stores the choice, then start() (on) or stopAndClear() (off).
    void setOptedIn(bool on);
    QString statusText() const;
    // Newest first: {time, name, sent, hover, preview}.
    QVariantList auditRows() const;
    bool showAudit() const { return m_showAudit; }
    void setShowAudit(bool show);

    // Empties the history (and takes a new install id); telemetry runs again when opted in.
    Q_INVOKABLE void clearAudit();

Q_SIGNALS:
    void optedInChanged();
    void auditChanged();
    void showAuditChanged();

private:
    AppSettings* m_settings;
    QPointer<Telemetry> m_telemetry;
    bool m_showAudit = false;
};

} // namespace quorvane
