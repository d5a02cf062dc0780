#pragma once

// The settings window: SettingsView.qml over one SettingsViewModel, made once per run at
// 820 × 520 with a content minimum of 720 × 520, titled "window.settings_title" and centred on
// the screen as it is made. The application shows it through its window protocol, which only
// hides it when closed, so its tab and group state last the whole run. Main thread.

#include <QQuickView>

#include <memory>

namespace quorvane {

class SettingsViewModel;

class SettingsWindow final : public QQuickView {
    Q_OBJECT

public:
    static constexpr QSize initialSize{820, 520};
    static constexpr QSize minimumContentSize{720, 520};
    static inline const QUrl viewUrl{QStringLiteral("qrc:/qt/qml/Quorvane/SettingsUI/SettingsView.qml")};

    explicit SettingsWindow(std::unique_ptr<SettingsViewModel> model, QWindow* parent = nullptr);
    ~SettingsWindow() override;

    SettingsViewModel& viewModel() const { return *m_model; }

    // Makes the QML modules every settings view imports known to every engine. Main thread;
    // later calls do nothing.
    static void registerQmlModules();

private:
    std::unique_ptr<SettingsViewModel> m_model;
};

} // namespace quorvane
