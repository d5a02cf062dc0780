#pragma once

// The one-time hint that points at the status item after onboarding: a small frameless
// window under the item that closes when the user dismisses it, clicks elsewhere, or after
// its lifetime (the delegate's timer).

#include <QObject>
#include <QQuickView>
#include <QRect>
#include <QString>

#include <functional>

namespace quorvane {

// What the hint's QML shows, and its one action.
class MenubarHintPopoverView : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString body READ body CONSTANT)
    Q_PROPERTY(QString gotIt READ gotIt CONSTANT)

public:
    explicit MenubarHintPopoverView(std::function<void()> onDismiss, QObject* parent = nullptr);

    QString title() const;
    QString body() const;
    QString gotIt() const;

    // The "Got it" button and the Return key.
    Q_INVOKABLE void dismiss();

    std::function<void()> onDismiss;
};

class MenubarHintPopover : public QQuickView {
    Q_OBJECT

public:
    static inline const QUrl source = QUrl(QStringLiteral("qrc:/qt/qml/Quorvane/App/MenubarHintPopoverView.qml"));

    MenubarHintPopover();
    ~MenubarHintPopover() override;

    // Shows the hint just below `anchor` (the status item on screen); without an anchor, at
    // the top right of the primary screen, where trays usually sit.
    void showBelow(const QRect& anchor);

    MenubarHintPopoverView& view() { return m_view; }

private:
    MenubarHintPopoverView m_view;
    bool m_wasActive = false;
};

} // namespace quorvane
