#pragma once

// The onboarding window: OnboardingView.qml over one OnboardingViewModel, 600 × 560 and not
// resizable, titled "onboarding.welcome_title", centred when made and only hidden when
// closed, so the same step shows again later in the run. Every way it closes (its close
// button, skip, the try-it finish) ends onboarding: completion is stored, the updater starts
// and the tray hint follows half a second later. Main thread.

#include "onboarding/OnboardingViewModel.h"

#include <QQuickView>

#include <memory>

namespace quorvane {

class OnboardingWindow final : public QQuickView {
    Q_OBJECT

public:
    static constexpr QSize contentSize{600, 560};
    static constexpr std::chrono::milliseconds menubarHintDelay{500};
    static inline const QUrl viewUrl{QStringLiteral("qrc:/qt/qml/Quorvane/Onboarding/OnboardingView.qml")};

    explicit OnboardingWindow(OnboardingViewModel::Services services, QWindow* parent = nullptr);
    ~OnboardingWindow() override;

    OnboardingViewModel& viewModel() const { return *m_model; }

    // The close handling. The application's window adapter, which takes the close event
    // itself, calls it when the window is about to close; unwrapped, the window calls it.
    void windowWillClose();

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    AppSettings* m_settings;
    std::shared_ptr<OnboardingScheduler> m_scheduler;
    bool m_shownOnce = false;
    // A child of the window, made after its engine: it goes after the engine.
    OnboardingViewModel* m_model;
};

class OnboardingWindowController {
public:
    OnboardingWindowController() = delete;
    // The application's onboarding window over the shared services. Its owner shows it and
    // keeps it for the whole run.
    static std::unique_ptr<OnboardingWindow> makeWindow();
};

} // namespace quorvane
