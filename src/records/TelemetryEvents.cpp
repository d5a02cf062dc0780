/*
 * Builds each usage event from typed arguments through one helper, so that event names and
 * property keys are spelled in a single place and callers pass only values that the JSON
 * conversion in Telemetry.cpp accepts.
 */
#include "records/TelemetryEvents.h"

namespace quorvane {

namespace {
TelemetryEvent event(const char* name, QVariantMap properties = {})
{
    // The name is read as Latin-1, so the literals passed in must stay within that set; the plain
    // dotted names used below do.
    return TelemetryEvent{QString::fromLatin1(name), std::move(properties)};
}
} // namespace

TelemetryEvent TelemetryEvents::updateInstalled(const QString& fromBuild, const QString& toBuild)
{
    return event("update.installed", {{QStringLiteral("fromBuild"), fromBuild}, {QStringLiteral("toBuild"), toBuild}});
}

TelemetryEvent TelemetryEvents::actionInvoked(const QString& kind, const QString& provider, const QString& model)
{
    return event("action.invoked",
                 {{QStringLiteral("kind"), kind}, {QStringLiteral("provider"), provider}, {QStringLiteral("model"), model}});
}

TelemetryEvent TelemetryEvents::actionCompleted(const QString& kind, const QString& provider, qint64 durationMs,
                                                std::optional<qint64> ttftMs)
{
    // A qint64 is held in the variant as a 64-bit integer, one of the types propertiesJson()
    // takes; a floating-point duration would make it throw and cost the event all its properties.
    QVariantMap properties{{QStringLiteral("kind"), kind},
                           {QStringLiteral("provider"), provider},
                           {QStringLiteral("durationMs"), durationMs}};
    // Tests whether a value is present, not whether it is non-zero: a time of 0 is still reported,
    // while a missing one leaves the key out altogether.
    if (ttftMs)
        properties.insert(QStringLiteral("ttftMs"), *ttftMs);
    return event("action.completed", std::move(properties));
}

TelemetryEvent TelemetryEvents::actionFailed(const QString& kind, const QString& provider, const QString& errorClass)
{
    return event("action.failed", {{QStringLiteral("kind"), kind},
                                   {QStringLiteral("provider"), provider},
                                   {QStringLiteral("errorClass"), errorClass}});
}

TelemetryEvent TelemetryEvents::actionRegenerated(const QString& kind, const QString& provider)
{
    return event("action.regenerated", {{QStringLiteral("kind"), kind}, {QStringLiteral("provider"), provider}});
}

TelemetryEvent TelemetryEvents::outputInserted(const QString& kind)
{
    return event("output.inserted", {{QStringLiteral("kind"), kind}});
}

TelemetryEvent TelemetryEvents::toneSelected(const QString& tone)
{
    return event("tone.selected", {{QStringLiteral("tone"), tone}});
}

TelemetryEvent TelemetryEvents::lengthSelected(const QString& length)
{
    return event("length.selected", {{QStringLiteral("length"), length}});
}

TelemetryEvent TelemetryEvents::providerChanged(const QString& from, const QString& to)
{
    return event("provider.changed", {{QStringLiteral("from"), from}, {QStringLiteral("to"), to}});
}

TelemetryEvent TelemetryEvents::settingToggled(const QString& key, bool value)
{
    // The value stays a Boolean in the variant, so it is sent as JSON true or false and not as
    // text or a number.
    return event("setting.toggled", {{QStringLiteral("key"), key}, {QStringLiteral("value"), value}});
}

TelemetryEvent TelemetryEvents::appLaunched()
{
    // The default empty map is serialised as "{}", so the record still carries a valid JSON
    // object.
    return event("app.launched");
}

} // namespace quorvane
