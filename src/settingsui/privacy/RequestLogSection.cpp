/*
 * Presents a request log as a short or expanded list of rows plus one selected entry. Everything
 * is read from the log on demand, and its change signal is passed on as changed(). A row carries
 * its index, which select() takes back to pick the entry for the detail view.
 */
#include "settingsui/privacy/RequestLogSection.h"

#include "foundation/Localization.h"
#include "settings/AIProviderKind.h"

#include <QLocale>

#include <algorithm>

namespace quorvane {

RequestLogSection::RequestLogSection(RequestLog* log, QObject* parent)
    : QObject(parent)
    , m_log(log)
{
    if (m_log)
        connect(m_log, &RequestLog::entriesChanged, this, &RequestLogSection::changed);
}

// Returns a reference, so a missing log needs an empty list that outlives the call.
const QList<RequestLogEntry>& RequestLogSection::entries() const
{
    static const QList<RequestLogEntry> none;
    return m_log ? m_log->entries() : none;
}

QString RequestLogSection::countText() const
{
    return trFormat("privacy.requests_count", qint64(entries().size()));
}

bool RequestLogSection::empty() const
{
    return entries().isEmpty();
}

// A provider name that is not known falls back to one fixed logo, so a row still has a valid kind.
QString RequestLogSection::logoKind(const QString& provider)
{
    return aiProviderKindFromRawValue(provider) ? provider : QStringLiteral("claude");
}

QVariantList RequestLogSection::rows() const
{
    const QList<RequestLogEntry>& all = entries();
    // Takes entries from the front of the log, in its own order, up to the limit of the current
    // state.
    const qsizetype shown = std::min(all.size(), m_expanded ? expandedRows : collapsedRows);
    const QLocale locale;
    QVariantList rows;
    rows.reserve(shown);
    for (qsizetype i = 0; i < shown; ++i) {
        const RequestLogEntry& entry = all.at(i);
        rows.append(QVariantMap{
            {QStringLiteral("row"), int(i)},
            {QStringLiteral("kind"), logoKind(entry.provider)},
            {QStringLiteral("action"), entry.action},
            {QStringLiteral("time"), locale.toString(entry.date.toLocalTime(), QStringLiteral("HH:mm, d MMM"))},
            {QStringLiteral("tokens"), QStringLiteral("%1→%2 tok").arg(entry.inputTokens).arg(entry.outputTokens)},
            {QStringLiteral("preview"), entry.promptPreview},
        });
    }
    return rows;
}

// With exactly collapsedRows entries there is nothing more to show, so no toggle appears.
bool RequestLogSection::showToggle() const
{
    return entries().size() > collapsedRows;
}

QString RequestLogSection::toggleText() const
{
    if (m_expanded)
        return quorvane::tr("privacy.show_fewer");
    // Capped both ways, so the label promises no more rows than expanding will show.
    return trFormat("privacy.show_last_n", qint64(std::min(entries().size(), expandedRows)));
}

QVariantMap RequestLogSection::selected() const
{
    if (!m_selected)
        return {};
    const RequestLogEntry& entry = *m_selected;
    return {
        {QStringLiteral("kind"), logoKind(entry.provider)},
        {QStringLiteral("action"), entry.action},
        {QStringLiteral("date"), QLocale().toString(entry.date.toLocalTime())},
        {QStringLiteral("tokens"), QStringLiteral("%1 → %2 tokens").arg(entry.inputTokens).arg(entry.outputTokens)},
        {QStringLiteral("prompt"), entry.promptPreview},
        {QStringLiteral("answer"), entry.responsePreview},
    };
}

void RequestLogSection::toggleExpanded()
{
    m_expanded = !m_expanded;
    Q_EMIT changed();
}

void RequestLogSection::select(int row)
{
    // The index is checked against the log as it is now, which may have shrunk since the row was
    // drawn.
    const QList<RequestLogEntry>& all = entries();
    if (row < 0 || row >= all.size())
        return;
    // Keeps a copy of the entry, so the open detail does not change when the log does.
    m_selected = all.at(row);
    Q_EMIT selectionChanged();
}

void RequestLogSection::clearSelection()
{
    if (!m_selected)
        return;
    m_selected.reset();
    Q_EMIT selectionChanged();
}

} // namespace quorvane
