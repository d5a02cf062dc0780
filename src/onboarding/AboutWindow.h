#pragma once

// The About window: AboutView.qml over one AboutViewModel, 360 wide and at least 400 high,
// closable without minimise or zoom buttons, with no title, centred when made and only
// hidden when closed. The application icon is drawn from QGuiApplication::windowIcon().
// Main thread.

#include "onboarding/AboutViewModel.h"

#include <QQuickView>

#include <memory>

namespace quorvane {

class AppSettings;

class AboutWindow final : public QQuickView {
    Q_OBJECT

public:
    static constexpr int fixedWidth = 360;
    static constexpr int minimumHeight = 400;
    static inline const QUrl viewUrl{QStringLiteral("qrc:/qt/qml/Quorvane/Onboarding/AboutView.qml")};

    explicit AboutWindow(std::unique_ptr<AboutViewModel> model, QWindow* parent = nullptr);
    ~AboutWindow() override;

    AboutViewModel& viewModel() const { return *m_model; }

    // The window over the shared settings, the running bundle and the application icon.
    static std::unique_ptr<AboutWindow> make(AppSettings& settings);

private:
    AboutViewModel* m_model;
};

} // namespace quorvane
