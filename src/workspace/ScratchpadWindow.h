#pragma once

// The scratchpad's own window: ScratchpadView.qml over one ScratchpadViewModel, content
// 760 × 540, titled "scratchpad.title", centred once when made and afterwards where the user
// leaves it. Closing only hides it, so the text and the undo history are there next time;
// window, view and model live as long as their owner (the application's window adapter, for
// the life of the process). Its QML tree is built the first time it is shown. Main thread.

#include <QQuickView>
#include <QSize>

#include <memory>

namespace quorvane {

class ScratchpadViewModel;

class ScratchpadWindow final : public QQuickView {
    Q_OBJECT

public:
    static constexpr QSize contentSize{760, 540};
    static inline const QUrl viewUrl{QStringLiteral("qrc:/qt/qml/Quorvane/Workspace/ScratchpadView.qml")};

    // Over the given view model, or one over the shared stores.
    explicit ScratchpadWindow(std::unique_ptr<ScratchpadViewModel> viewModel = nullptr, QWindow* parent = nullptr);
    ~ScratchpadWindow() override;

    ScratchpadViewModel& viewModel() const { return *m_viewModel; }
    bool isRootBuilt() const { return m_rootBuilt; }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void buildRoot();

    std::unique_ptr<ScratchpadViewModel> m_viewModel;
    bool m_rootBuilt = false;
};

} // namespace quorvane
