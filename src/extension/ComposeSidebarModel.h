#pragma once

// Everything the compose sidebar decides: the status shown, which buttons work, what the
// status area says, and what is announced. The view only lays it out.
//
// It shows one status at a time and replaces it with the result of a press, a retry, the
// open button, the read on appearance and a read every half second while shown. A read
// equal to the shown status changes nothing (no redraw, no announcement); every change of
// phase is announced.

#include "composebridge/ComposeActions.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <QVariantMap>

#include <functional>

namespace quorvane {

class Announcer;
class Clock;

class ComposeSidebarModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString identifier READ identifier CONSTANT)
    Q_PROPERTY(QVariantMap texts READ texts CONSTANT)
    Q_PROPERTY(QString phase READ phaseName NOTIFY statusChanged)
    Q_PROPERTY(bool actionsEnabled READ actionsEnabled NOTIFY statusChanged)
    // "none", "progress", "success" or "recovery".
    Q_PROPERTY(QString statusKind READ statusKind NOTIFY statusChanged)
    Q_PROPERTY(QString progressText READ progressText NOTIFY statusChanged)
    Q_PROPERTY(QString successText READ successText NOTIFY statusChanged)
    Q_PROPERTY(QString recoveryTitle READ recoveryTitle NOTIFY statusChanged)
    Q_PROPERTY(QString failureDetail READ failureDetail NOTIFY statusChanged)
    Q_PROPERTY(bool showsRetry READ showsRetry NOTIFY statusChanged)
    Q_PROPERTY(bool showsOpenButton READ showsOpenButton NOTIFY statusChanged)

public:
    using Status = ComposeActionStatusEnvelope;

    struct Actions {
        // Files a request for an action name (the compose handler republishes first).
        std::function<Status(const QString& action)> onAction;
        // Re-sends the request behind a shown status.
        std::function<Status(const Status&)> onRetry;
        // The session's status in the shared store.
        std::function<Status()> read;
        // The launcher's two operations.
        std::function<Status(const Status&)> launchIfNeeded;
        std::function<Status(const Status&)> openActivated;
    };

    static constexpr int pollIntervalMs = 500;
    static inline const QString identifierPrefix = QStringLiteral("Quorvane.compose.session.");

    ComposeSidebarModel(QString sessionID, Actions actions, Announcer* announcer, Clock* clock = nullptr,
                        QObject* parent = nullptr);

    const Status& status() const { return m_status; }
    QString identifier() const { return identifierPrefix + m_sessionID; }
    QVariantMap texts() const;
    QString phaseName() const;
    bool actionsEnabled() const;
    QString statusKind() const;
    QString progressText() const;
    QString successText() const;
    QString recoveryTitle() const;
    QString failureDetail() const;
    bool showsRetry() const;
    bool showsOpenButton() const;

    // The view's events: shown (reads at once and polls), hidden (stops polling).
    Q_INVOKABLE void appear();
    Q_INVOKABLE void disappear();
    bool polling() const { return m_timer.isActive(); }
    // One poll.
    Q_INVOKABLE void tick();

    Q_INVOKABLE void press(const QString& action);
    Q_INVOKABLE void retry();
    Q_INVOKABLE void openQuorvane();

Q_SIGNALS:
    void statusChanged();

private:
    void show(const Status& status);
    void announce();

    QString m_sessionID;
    Actions m_actions;
    Announcer* m_announcer;
    Status m_status;
    QTimer m_timer;
};

} // namespace quorvane
