#pragma once

// The help window: HelpView.qml over one HelpViewModel, content 760 × 540 (at least
// 620 × 420), titled "menu.help", centred when made and only hidden when closed, so the
// selected topic lasts while the application runs. HelpWindowController makes it once.
// Main thread.

#include "onboarding/HelpViewModel.h"

#include <QQuickView>

#include <memory>

namespace quorvane {

class HelpWindow final : public QQuickView {
    Q_OBJECT

public:
    static constexpr QSize initialSize{760, 540};
    static constexpr QSize minimumContentSize{620, 420};
    static inline const QUrl viewUrl{QStringLiteral("qrc:/qt/qml/Quorvane/Onboarding/HelpView.qml")};

    explicit HelpWindow(std::unique_ptr<HelpViewModel> model, QWindow* parent = nullptr);
    ~HelpWindow() override;

    HelpViewModel& viewModel() const { return *m_model; }

private:
    // A child of the window, made after its engine: it goes after the engine.
    HelpViewModel* m_model;
};

// Makes the application's help window, over the shared permission watcher and the system's
// renderer, settings opener and browser. Its owner shows it and keeps it for the whole run.
class HelpWindowController {
public:
    HelpWindowController() = delete;
    static std::unique_ptr<HelpWindow> makeWindow();
};

} // namespace quorvane
