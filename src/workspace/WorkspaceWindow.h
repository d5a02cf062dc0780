#pragma once

// The workspace window: WorkspaceRoot.qml over one WorkspaceViewModel, content 980 × 720, an
// ordinary decorated window titled "workspace.window_title", kept inside its screen's usable
// area once when made. Its QML tree is built the first time it is shown: the application may
// ask a never-shown window whether it is visible without paying for the whole view. Closing
// only hides it; window, view and model live as long as their owner (the application's window
// adapter, for the life of the process). Main thread.

#include <QList>
#include <QQuickView>
#include <QRect>
#include <QSize>

#include <memory>
#include <optional>

class QQmlComponent;

namespace quorvane {

class WorkspaceViewModel;

// Where a new workspace window goes: inside the first of the given usable areas (its own
// screen's, the primary screen's, the first screen's) that exists, inset by 12 points; the
// minimum size is the smaller of 820 × 620 and that area, the size is cut to the area and the
// window is centred in it. Without any screen: the minimum 820 × 620 and no position (the
// window system places it).
struct WorkspaceWindowFrame {
    QSize minimumSize;
    std::optional<QRect> geometry;

    bool operator==(const WorkspaceWindowFrame&) const = default;
};

WorkspaceWindowFrame clampToVisibleScreen(QSize size, std::optional<QRect> windowScreen,
                                          std::optional<QRect> primaryScreen = std::nullopt,
                                          std::optional<QRect> firstScreen = std::nullopt);

class WorkspaceWindow final : public QQuickView {
    Q_OBJECT

public:
    static constexpr QSize contentSize{980, 720};
    static constexpr QSize preferredMinimumSize{820, 620};
    static constexpr int screenInset = 12;
    static inline const QUrl rootUrl{QStringLiteral("qrc:/qt/qml/Quorvane/Workspace/WorkspaceRoot.qml")};

    // Over the given model, or one over the shared stores.
    explicit WorkspaceWindow(std::unique_ptr<WorkspaceViewModel> model = nullptr, QWindow* parent = nullptr);
    ~WorkspaceWindow() override;

    WorkspaceViewModel& viewModel() const { return *m_model; }
    // Whether the QML tree exists (it does from the first showing on).
    bool isRootBuilt() const { return m_rootBuilt; }
    // Whether every page's QML has been compiled since the first showing.
    bool arePagesPrepared() const;

    // Makes the QML modules the workspace's views import known to every engine. Later calls do
    // nothing.
    static void registerQmlModules();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;

private:
    void buildRoot();
    // Compiles the other pages' QML off the main thread once the first frame is up, so the
    // first visit of each page only makes its items.
    void preparePages();

    std::unique_ptr<WorkspaceViewModel> m_model;
    bool m_rootBuilt = false;
    QList<QQmlComponent*> m_preparedPages;
};

} // namespace quorvane
