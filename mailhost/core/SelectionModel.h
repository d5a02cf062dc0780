#pragma once

#include <QList>
#include <QMutex>
#include <QObject>

namespace quorvane::mailhost {

// The messages selected in the front viewer, in the viewer's order; what scripts
// see as "the selection". Readable from any thread; changed on the main thread.
class SelectionModel : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    QList<qint64> ids() const
    {
        QMutexLocker lock(&m_mutex);
        return m_ids;
    }

    // From the viewer (the user clicked) or from outside (requested); the viewer
    // follows requested changes.
    void setFromViewer(const QList<qint64>& ids) { set(ids, false); }
    void request(const QList<qint64>& ids) { set(ids, true); }

Q_SIGNALS:
    void changed();
    void requested(const QList<qint64>& ids);

private:
    void set(const QList<qint64>& ids, bool requested)
    {
        {
            QMutexLocker lock(&m_mutex);
            if (m_ids == ids && !requested)
                return;
            m_ids = ids;
        }
        if (requested)
            Q_EMIT this->requested(ids);
        Q_EMIT changed();
    }
    mutable QMutex m_mutex;
    QList<qint64> m_ids;
};

} // namespace quorvane::mailhost
