#pragma once

// The privacy group's request-log section: the header with the count, the newest entries
// (five, or fifty while expanded) and the selected entry's detail sheet. The sheet keeps its
// own copy of the entry, so a wipe while it is open does not change it. Every text from the
// log is shown as plain text. Main thread.

#include "records/RequestLog.h"

#include <QObject>
#include <QVariantList>
#include <QVariantMap>

#include <optional>

namespace quorvane {

class RequestLogSection : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString countText READ countText NOTIFY changed)
    Q_PROPERTY(bool empty READ empty NOTIFY changed)
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
    Q_PROPERTY(bool expanded READ expanded NOTIFY changed)
    Q_PROPERTY(bool showToggle READ showToggle NOTIFY changed)
    Q_PROPERTY(QString toggleText READ toggleText NOTIFY changed)
    Q_PROPERTY(bool hasSelection READ hasSelection NOTIFY selectionChanged)
    Q_PROPERTY(QVariantMap selected READ selected NOTIFY selectionChanged)

public:
    static constexpr qsizetype collapsedRows = 5;
    static constexpr qsizetype expandedRows = 50;

    explicit RequestLogSection(RequestLog* log, QObject* parent = nullptr);

    QString countText() const;
    bool empty() const;
    QVariantList rows() const;
    bool expanded() const { return m_expanded; }
    bool showToggle() const;
    QString toggleText() const;
    bool hasSelection() const { return m_selected.has_value(); }
    QVariantMap selected() const;

    // The logo a provider text gets: its kind, or claude's for a text naming none.
    static QString logoKind(const QString& provider);

    Q_INVOKABLE void toggleExpanded();
    // Opens the detail sheet on the row's entry; an index out of range changes nothing.
    Q_INVOKABLE void select(int row);
    Q_INVOKABLE void clearSelection();

Q_SIGNALS:
    void changed();
    void selectionChanged();

private:
    const QList<RequestLogEntry>& entries() const;

    RequestLog* m_log;
    bool m_expanded = false;
    std::optional<RequestLogEntry> m_selected;
};

} // namespace quorvane
