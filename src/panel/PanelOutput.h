#pragma once

// The panel's answer area: what the output box shows in each state of the run (empty state,
// placeholder, action items, streamed text with its caret, the editor once done), its
// height, the stop control, the attribution warning, the edited label, the draft comparison
// and the simple layout's "More". The streamed text reaches the shown document as appended
// pieces, at most one per frame, never as a rewrite of the whole text; once the answer is
// done every edit of that document goes back to the model. Main thread.

#include "drafting/InlineDiff.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <chrono>
#include <functional>

class QQuickItem;
class QQuickTextDocument;
class QTextDocument;

namespace quorvane {

class OneShotScheduler;
class PanelView;
class PanelViewModel;

class PanelOutput : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool hasOutput READ hasOutput NOTIFY stateChanged)
    Q_PROPERTY(int minimumHeight READ minimumHeight NOTIFY stateChanged)
    // "emptyState", "placeholder", "actionItems", "text" (read-only) or "editor".
    Q_PROPERTY(QString content READ content NOTIFY stateChanged)
    Q_PROPERTY(bool editable READ editable NOTIFY stateChanged)
    Q_PROPERTY(bool streaming READ streaming NOTIFY stateChanged)
    Q_PROPERTY(bool showAttribution READ showAttribution NOTIFY stateChanged)
    Q_PROPERTY(QString attributionText READ attributionText NOTIFY stateChanged)
    // The answer was written from a long message that went shortened to the request budget.
    Q_PROPERTY(bool showShortened READ showShortened NOTIFY stateChanged)
    Q_PROPERTY(QString shortenedText READ shortenedText CONSTANT)
    Q_PROPERTY(bool showEditedLabel READ showEditedLabel NOTIFY stateChanged)
    Q_PROPERTY(bool showCompare READ showCompare NOTIFY stateChanged)
    Q_PROPERTY(bool showActionsRow READ showActionsRow NOTIFY stateChanged)
    Q_PROPERTY(QVariantMap texts READ texts CONSTANT)

public:
    // The caret's refresh period, and the pause after the last edit before an open comparison
    // is computed again.
    static constexpr std::chrono::milliseconds caretRefresh{450};
    static constexpr std::chrono::milliseconds diffDebounce{150};
    // Streamed pieces reach the document at most once per frame.
    static constexpr std::chrono::milliseconds frameInterval{16};
    // The most text written into the shown document in one frame. Laying out and drawing a
    // written piece costs in proportion to its length, so a flood (far faster than any model
    // streams) is shown over a few frames instead of stalling one; a finished answer opens as
    // the editor once all of it is shown.
    static constexpr qsizetype charactersPerFrame = 2000;

    // A missing scheduler writes every piece at once; a missing clock reads the system's.
    PanelOutput(PanelView& view, PanelViewModel& model, OneShotScheduler* scheduler,
                std::function<QDateTime()> now, QObject* parent = nullptr);
    ~PanelOutput() override;

    bool hasOutput() const { return m_state.hasOutput; }
    int minimumHeight() const { return m_state.hasOutput ? 140 : 56; }
    QString content() const { return m_state.content; }
    bool editable() const { return m_state.content == u"editor"; }
    bool streaming() const { return m_state.streaming; }
    bool showAttribution() const { return !m_state.attribution.isEmpty(); }
    QString attributionText() const { return m_state.attribution; }
    bool showShortened() const { return m_state.shortened; }
    QString shortenedText() const;
    bool showEditedLabel() const { return m_state.edited; }
    bool showCompare() const { return m_state.compare; }
    bool showActionsRow() const { return m_state.hasOutput; }
    static QVariantMap texts();

    // The caret is shown when the seconds since 2001-01-01 UTC, times 2.2 and truncated, are
    // even.
    static bool caretVisibleAt(const QDateTime& at);
    Q_INVOKABLE bool caretVisibleNow() const;

    // Stops the run and lets go of the reply window opened ahead: a ready one is closed, a
    // pending one is only forgotten.
    Q_INVOKABLE void stop();
    Q_INVOKABLE void toggleCompare();
    Q_INVOKABLE void closeCompare();
    Q_INVOKABLE void revealFullLayout();

    // The documents the view shows: the answer (fed and read back here) and the comparison.
    Q_INVOKABLE void attachTextDocument(QQuickTextDocument* document);
    Q_INVOKABLE void attachDiffDocument(QQuickTextDocument* document);
    void attachTextDocument(QTextDocument* document);
    void attachDiffDocument(QTextDocument* document);

    // The comparison last computed: the rewritable part of the captured draft against the
    // shown answer; empty while the comparison is closed.
    const QList<DiffSegment>& diffSegments() const { return m_diff; }
    // Times the shown document was written, whole or by appended pieces.
    int documentWrites() const { return m_documentWrites; }

Q_SIGNALS:
    void stateChanged();
    void diffChanged();

private Q_SLOTS:
    void refresh();

private:
    struct State {
        bool hasOutput = false;
        QString content;
        bool streaming = false;
        QString attribution;
        bool shortened = false;
        bool edited = false;
        bool compare = false;
        bool operator==(const State&) const = default;
    };
    State compute() const;
    static bool showsText(const State& state);
    // The shown document is still behind the model's text.
    bool catchingUp() const;
    void outputAppended(const QString& piece);
    void outputChanged();
    void requestFlush();
    void flush();
    void replaceDocument(const QString& text);
    void documentWritten();
    void drawOnlyWhatIsInViewIfLarge();
    void documentEdited();
    void diffWanted();
    void recomputeDiff();

    PanelView& m_view;
    PanelViewModel& m_vm;
    OneShotScheduler* m_scheduler = nullptr;
    std::function<QDateTime()> m_now;
    State m_state;

    QPointer<QTextDocument> m_text;
    // The item that draws m_text, when it is one.
    QPointer<QQuickItem> m_textItem;
    // What the document holds once the pending pieces are written.
    QString m_mirror;
    QString m_pending;
    bool m_appendSeen = false;
    // The model's text moved on while the text view was not shown.
    bool m_stale = false;
    bool m_flushScheduled = false;
    bool m_coolingDown = false;
    // Counts the texts written whole; a pause still running for an earlier one is let go.
    quint64 m_pace = 0;
    bool m_writing = false;
    int m_documentWrites = 0;

    QPointer<QTextDocument> m_diffDocument;
    QList<DiffSegment> m_diff;
    quint64 m_diffRequest = 0;
};

} // namespace quorvane
