#include "settingsui/privacy/TelemetrySection.h"

#include "foundation/Localization.h"
#include "records/Telemetry.h"
#include "settings/AppSettings.h"

#include <QLocale>

namespace quorvane {

TelemetrySection::TelemetrySection(AppSettings* settings, Telemetry* telemetry, QObject* parent)
    : QObject(parent)
    , m_settings(settings)
    , m_telemetry(telemetry)
{
    if (m_settings) {
        connect(m_settings, &AppSettings::telemetryOptedInChanged, this, &TelemetrySection::optedInChanged);
        connect(m_settings, &AppSettings::telemetryOptedInChanged, this, &TelemetrySection::auditChanged);
    }
    if (m_telemetry) {
        connect(m_telemetry, &Telemetry::auditHistoryChanged, this, &TelemetrySection::auditChanged);
        connect(m_telemetry, &Telemetry::lastFlushedAtChanged, this, &TelemetrySection::auditChanged);
    }
}

bool TelemetrySection::optedIn() const
{
    return m_settings && m_settings->telemetryOptedIn();
}

void TelemetrySection::setOptedIn(bool on)
{
    if (!m_settings || on == optedIn())
        return;
    m_settings->setTelemetryOptedIn(on);
    if (!m_telemetry)
        return;
    if (on)
        m_telemetry->start();
    else
        m_telemetry->stopAndClear();
}

QString TelemetrySection::statusText() const
{
    if (!optedIn())
        return quorvane::tr("telemetry.audit_status_off");
    const std::optional<QDateTime> flushed = m_telemetry ? m_telemetry->lastFlushedAt() : std::nullopt;
    if (!flushed)
        return quorvane::tr("telemetry.audit_never_flushed");
    return trFormat("telemetry.audit_status_on", QLocale().toString(flushed->toLocalTime(), QLocale::ShortFormat));
}

QVariantList TelemetrySection::auditRows() const
{
    QVariantList rows;
    if (!m_telemetry)
        return rows;
    const QList<TelemetryRecord>& history = m_telemetry->auditHistory();
    const QLocale locale;
    for (qsizetype i = history.size() - 1; i >= 0 && rows.size() < maxRows; --i) {
        const TelemetryRecord& record = history.at(i);
        rows.append(QVariantMap{
            {QStringLiteral("time"), locale.toString(record.timestamp.toLocalTime().time(), QStringLiteral("HH:mm:ss"))},
            {QStringLiteral("name"), record.name},
            {QStringLiteral("sent"), record.sentAt.has_value()},
            {QStringLiteral("hover"), record.sentAt ? locale.toString(record.sentAt->toLocalTime(), QLocale::ShortFormat)
                                                    : quorvane::tr("telemetry.audit_never_flushed")},
            {QStringLiteral("preview"), m_telemetry->wirePreview(record)},
        });
    }
    return rows;
}

void TelemetrySection::setShowAudit(bool show)
{
    if (m_showAudit == show)
        return;
    m_showAudit = show;
    Q_EMIT showAuditChanged();
}

void TelemetrySection::clearAudit()
{
    if (!m_telemetry)
        return;
    m_telemetry->stopAndClear();
    if (optedIn())
        m_telemetry->start();
    Q_EMIT auditChanged();
}

} // namespace quorvane
