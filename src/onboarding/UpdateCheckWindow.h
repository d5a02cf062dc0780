#pragma once

// The window of a user-initiated update check: UpdateCheckView.qml over one UpdateCheckModel,
// made once per run and only hidden when closed. Main thread.

#include <QQuickView>

#include <memory>

namespace quorvane {

class UpdateCheckModel;

class UpdateCheckWindow final : public QQuickView {
    Q_OBJECT

public:
    static constexpr QSize initialSize{460, 220};
    static inline const QUrl viewUrl{QStringLiteral("qrc:/qt/qml/Quorvane/Onboarding/UpdateCheckView.qml")};

    explicit UpdateCheckWindow(std::unique_ptr<UpdateCheckModel> model, QWindow* parent = nullptr);
    ~UpdateCheckWindow() override;

    UpdateCheckModel& viewModel() const { return *m_model; }

private:
    // A child of the window, made after its engine: it goes after the engine, whose
    // wrappers of it must not outlive it.
    UpdateCheckModel* m_model;
};

} // namespace quorvane
