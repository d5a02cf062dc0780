#pragma once

// The floating panel: a frameless utility window above ordinary windows, without a taskbar
// entry, that shows PanelRoot.qml over the panel's model and view state. It is made once and
// only ever hidden and shown again.
//
// On X11 a window that takes typing must be the active window, so the panel takes
// activation while shown; it remembers the window that was active before (the mail
// program's, usually) and hands activation back to it when it hides. It sends no keys,
// reads no other window and leaves the clipboard alone. Main thread.

#include "drafting/PanelViewModel.h"
#include "panel/PanelView.h"

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QTimer>
#include <QUrl>

#include <memory>
#include <optional>

class QKeyEvent;
class QQuickView;
class QQuickWindow;

namespace quorvane {

class AccessibleItemAnnouncer;
class ActiveWindow;
class DefaultsStore;

class FloatingPanel : public QObject {
    Q_OBJECT

public:
    static inline const QUrl rootUrl{QStringLiteral("qrc:/qt/qml/Quorvane/Panel/PanelRoot.qml")};
    // How close to an edge a press starts a resize rather than a move.
    static constexpr int resizeMargin = 6;

    struct Environment {
        PanelEnvironment model;
        PanelViewEnvironment view;
        // Where the frame is saved.
        DefaultsStore* frames = nullptr;
        // Nothing: the desktop's.
        std::shared_ptr<ActiveWindow> activeWindow;

        static Environment system();
    };

    explicit FloatingPanel(Environment environment = Environment::system(), QObject* parent = nullptr);
    ~FloatingPanel() override;

    PanelViewModel& viewModel() const { return *m_model; }
    PanelView& view() const { return *m_view; }
    QQuickWindow& window() const;

    bool isVisible() const;
    // Shows, raises and gives the keyboard to the panel, then checks the provider's readiness,
    // prefetches what an explicit open needs and asks the view to focus its request field.
    void showWithCues();
    // Hides the panel, then lets the model release what it prepared.
    void orderOut();
    // Escape: the same two steps, once.
    void cancelOperation();
    // Above ordinary windows (true) or among them.
    void setStaysOnTop(bool onTop);

    // For the insertion into the mail program: the panel steps aside while the mail program
    // takes the keyboard, and comes back afterwards. Neither releases the model's prepared
    // window nor hands activation anywhere.
    void hideDuringInsertion();
    void showAfterInsertion();

    // The editing shortcuts on the panel's focused text item; true when one ran.
    bool performKeyEquivalent(QKeyEvent& event);

    // A press on the background: a system resize within resizeMargin of an edge, else a move.
    Q_INVOKABLE void beginSystemDrag(qreal x, qreal y);
    // The cursor the background shows at a point (a Qt::CursorShape).
    Q_INVOKABLE int edgeCursor(qreal x, qreal y) const;
    Qt::Edges edgesAt(QPointF point) const;

    // The frame as the window system last placed it.
    QRect contentFrame() const;

Q_SIGNALS:
    // The panel was hidden and its model told so (once per hide).
    void closed();

private:
    friend class PanelWindow;
    void hideWindow();
    void handBackActivation();
    void activateOwnWindow();
    void restoreFrame();
    void frameMoved();
    void saveFrame();

    std::unique_ptr<PanelViewModel> m_model;
    std::unique_ptr<PanelView> m_view;
    std::unique_ptr<AccessibleItemAnnouncer> m_announcer;
    std::unique_ptr<QQuickView> m_window;
    Environment m_env;
    std::optional<quint32> m_previousActiveWindow;
    bool m_appeared = false;
    bool m_restoring = false;
    QTimer m_frameSave;
};

} // namespace quorvane
