#pragma once

// The comparison a scratchpad shows for a finished rewrite: the word runs from the text as
// it stands to the rewrite, computed once when the sheet opens, and written into the sheet's
// text as formatted fragments (never read as markup). It changes nothing itself: the
// scratchpad's view model applies or keeps. Main thread.

#include "drafting/InlineDiff.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>

class QQuickTextDocument;
class QTextDocument;

namespace quorvane {

class ScratchpadDiffSheet : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString original READ original CONSTANT)
    Q_PROPERTY(QString revised READ revised CONSTANT)
    Q_PROPERTY(QVariantMap texts READ texts CONSTANT)

public:
    static constexpr int minimumWidth = 640;
    static constexpr int minimumHeight = 480;

    ScratchpadDiffSheet(QString original, QString revised, QObject* parent = nullptr);

    const QString& original() const { return m_original; }
    const QString& revised() const { return m_revised; }
    const QList<DiffSegment>& segments() const { return m_segments; }
    static QVariantMap texts();

    // The sheet's text view hands its document over when it is made.
    Q_INVOKABLE void attachDiffDocument(QQuickTextDocument* document);
    void attachDiffDocument(QTextDocument* document);

private:
    QString m_original;
    QString m_revised;
    QList<DiffSegment> m_segments;
};

} // namespace quorvane
