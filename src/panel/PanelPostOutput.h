#pragma once

// What the panel does with a finished answer: the delivery into the mail program (or the
// clipboard) with its toast, the insert count and the archive's undo; the insert button's
// label and state; and the row of controls under the answer (insert and archive, action-item
// review, follow-up, regenerate, copy, request log), each shown and enabled by its rule.
// Main thread; the delivery suspends while the mail program works and the panel stays live.

#include "drafting/PanelAction.h"

#include <QCoro/QCoroTask>

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

namespace quorvane {

class DefaultsStore;
class PanelActionItems;
class PanelView;
class PanelViewModel;

class PanelPostOutput : public QObject {
    Q_OBJECT
    // The insert button.
    Q_PROPERTY(QString insertLabel READ insertLabel NOTIFY changed)
    Q_PROPERTY(bool insertEnabled READ insertEnabled NOTIFY changed)
    // Streaming or delivering: the button is grey, without its outline and shadow.
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(bool delivering READ delivering NOTIFY changed)
    // The row's other controls.
    Q_PROPERTY(bool archiveShown READ archiveShown NOTIFY changed)
    Q_PROPERTY(bool archiveEnabled READ archiveEnabled NOTIFY changed)
    Q_PROPERTY(bool reviewShown READ reviewShown NOTIFY changed)
    Q_PROPERTY(bool reviewEnabled READ reviewEnabled NOTIFY changed)
    Q_PROPERTY(bool followUpShown READ followUpShown NOTIFY changed)
    Q_PROPERTY(bool followUpEnabled READ followUpEnabled NOTIFY changed)
    Q_PROPERTY(bool regenerateEnabled READ regenerateEnabled NOTIFY changed)
    Q_PROPERTY(bool copyEnabled READ copyEnabled NOTIFY changed)
    Q_PROPERTY(bool requestLogEnabled READ requestLogEnabled NOTIFY changed)
    Q_PROPERTY(QVariantList followUpChoices READ followUpChoices CONSTANT)
    Q_PROPERTY(QString regenerateShortcut READ regenerateShortcut CONSTANT)
    Q_PROPERTY(QVariantMap texts READ texts CONSTANT)

public:
    static inline const QString insertCountKey = QStringLiteral("panel.insertCount");
    // Counts before an insert up to this one add the send hint.
    static constexpr qint64 sendHintLastCount = 2;

    PanelPostOutput(PanelView& view, PanelViewModel& model, PanelActionItems& actionItems, DefaultsStore* defaults,
                    QObject* parent = nullptr);

    // The insert button's label and the one shown while it delivers, by action.
    struct Labels {
        const char* insert;
        const char* delivering;
    };
    static Labels labels(PanelAction action);

    QString insertLabel() const { return m_state.insertLabel; }
    bool insertEnabled() const { return m_state.insertEnabled; }
    bool busy() const { return m_state.busy; }
    bool delivering() const { return m_state.delivering; }
    bool archiveShown() const { return m_state.archiveShown; }
    bool archiveEnabled() const { return m_state.archiveEnabled; }
    bool reviewShown() const { return m_state.reviewShown; }
    bool reviewEnabled() const { return m_state.reviewEnabled; }
    bool followUpShown() const { return m_state.followUpShown; }
    bool followUpEnabled() const { return m_state.followUpEnabled; }
    bool regenerateEnabled() const { return m_state.regenerateEnabled; }
    bool copyEnabled() const { return m_state.copyEnabled; }
    bool requestLogEnabled() const { return m_state.requestLogEnabled; }

    // Delivers the answer, then toasts the outcome, counts an insert and offers the undo of
    // an archive. The message the undo acts on is read before anything waits.
    QCoro::Task<> performInsert(bool andArchive);

    // The row's actions; each does nothing while its control is disabled.
    Q_INVOKABLE void insert();
    Q_INVOKABLE void insertAndArchive();
    Q_INVOKABLE void presentReview();
    Q_INVOKABLE void scheduleFollowUp(double seconds);
    Q_INVOKABLE void regenerate();
    Q_INVOKABLE void copy();
    Q_INVOKABLE void openRequestLog();

    // {label, seconds} for 3 days, 1 week and 2 weeks.
    static QVariantList followUpChoices();
    static QString regenerateShortcut();
    static QVariantMap texts();

Q_SIGNALS:
    void changed();

private Q_SLOTS:
    void refresh();

private:
    struct State {
        QString insertLabel;
        bool insertEnabled = false;
        bool busy = false;
        bool delivering = false;
        bool archiveShown = false;
        bool archiveEnabled = false;
        bool reviewShown = false;
        bool reviewEnabled = false;
        bool followUpShown = false;
        bool followUpEnabled = false;
        bool regenerateEnabled = false;
        bool copyEnabled = false;
        bool requestLogEnabled = false;
        bool operator==(const State&) const = default;
    };
    State compute() const;
    // One more counted insert: the count before it.
    qint64 countInsert();

    PanelView& m_view;
    PanelViewModel& m_vm;
    PanelActionItems& m_actionItems;
    DefaultsStore* m_defaults;
    State m_state;
};

} // namespace quorvane
