#pragma once

// The what's-new window: WhatsNewView.qml over the release it was last prepared for. Made
// once at 840 × 820, titled "whatsnew.window_title", then fitted to the preferred size and
// centred; closing only hides it. prepare() fills it anew and grows it back to the preferred
// size where the screen allows. The two action buttons close the window first, then call the
// application's handlers when it installed them. Main thread.

#include "onboarding/WhatsNewRelease.h"

#include <QObject>
#include <QQuickView>
#include <QUrl>
#include <QVariantList>

#include <functional>
#include <memory>

namespace quorvane {

// What the view shows of one release, and its four actions.
class WhatsNewViewModel final : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString eyebrow READ eyebrow NOTIFY releaseChanged)
    Q_PROPERTY(bool showsBuildTransition READ showsBuildTransition NOTIFY releaseChanged)
    Q_PROPERTY(QString buildTransition READ buildTransition NOTIFY releaseChanged)
    Q_PROPERTY(QVariantList features READ featureList NOTIFY releaseChanged)

public:
    struct Actions {
        std::function<void()> togglePanel;
        std::function<void()> openWorkspace;
    };

    explicit WhatsNewViewModel(std::function<void(const QUrl&)> openUrl, QObject* parent = nullptr);

    const WhatsNewRelease& release() const { return m_release; }
    void setRelease(WhatsNewRelease release);
    void setActions(Actions actions) { m_actions = std::move(actions); }

    // "whatsnew.release100.eyebrow" with the version and the build, in upper case.
    QString eyebrow() const;
    bool showsBuildTransition() const { return m_release.showsBuildTransition(); }
    // The transition text; the previous build is shown as plain text, never interpreted.
    QString buildTransition() const;
    QVariantList featureList() const;

    // The release-notes page, set when the application is configured; https only.
    static QUrl releaseNotesUrl();

    Q_INVOKABLE void dismiss();
    Q_INVOKABLE void tryPanel();
    Q_INVOKABLE void openWorkspace();
    Q_INVOKABLE bool openReleaseNotes();

Q_SIGNALS:
    void releaseChanged();
    void closeRequested();

private:
    std::function<void(const QUrl&)> m_openUrl;
    WhatsNewRelease m_release;
    Actions m_actions;
};

class WhatsNewWindow final : public QQuickView {
    Q_OBJECT

public:
    static constexpr QSize initialSize{840, 820};
    static inline const QUrl viewUrl{QStringLiteral("qrc:/qt/qml/Quorvane/Onboarding/WhatsNewView.qml")};

    struct Environment {
        // The available area of the floating panel's screen, when there is a panel on one.
        std::function<std::optional<QRect>()> panelScreen;
        std::function<QList<QRect>()> screens;
        std::function<void(const QUrl&)> openUrl;
        // The bundle's values, read on each preparation.
        std::function<BundleInfo()> bundle;

        static Environment system();
    };

    explicit WhatsNewWindow(Environment environment, QWindow* parent = nullptr);
    ~WhatsNewWindow() override;

    WhatsNewViewModel& viewModel() const { return *m_model; }
    // The application's handlers for the two action buttons; without them those buttons
    // only close the window.
    void setActions(WhatsNewViewModel::Actions actions) { m_model->setActions(std::move(actions)); }
    void setPanelScreen(std::function<std::optional<QRect>()> panelScreen);

    // Fills the window for an upgrade from `previousBuild` (nothing for none) and grows it
    // back to the preferred size where the screen allows.
    void prepare(const std::optional<QString>& previousBuild);
    void fitToVisibleScreen(bool resetToPreferredSize, bool ensurePreferredSize);

private:
    Environment m_env;
    WhatsNewViewModel* m_model;
};

// Makes the application's what's-new window; its owner keeps it for the whole run.
class WhatsNewWindowController {
public:
    WhatsNewWindowController() = delete;
    static std::unique_ptr<WhatsNewWindow> makeWindow(WhatsNewViewModel::Actions actions,
                                                      std::function<std::optional<QRect>()> panelScreen);
};

} // namespace quorvane
