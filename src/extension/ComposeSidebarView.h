#pragma once

#include "extension/ComposeSidebarModel.h"

#include <QWidget>

#include <memory>

class QQuickWidget;

namespace quorvane {

class Announcer;

// The sidebar as the mail host places it: the Qt Quick view of the model, and the out-of-
// sight label that carries its announcements. It polls while it is shown.
class ComposeSidebarView : public QWidget {
    Q_OBJECT
public:
    // `makeAnnouncer` is given this widget; none: the desktop's accessibility alerts.
    ComposeSidebarView(const QString& sessionID, ComposeSidebarModel::Actions actions, QWidget* parent = nullptr,
                       std::function<std::unique_ptr<Announcer>(QWidget*)> makeAnnouncer = {});
    ~ComposeSidebarView() override;

    ComposeSidebarModel* model() const { return m_model; }
    QQuickWidget* quickWidget() const { return m_quick; }

    QSize sizeHint() const override { return {300, 350}; }
    QSize minimumSizeHint() const override { return {260, 330}; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    std::unique_ptr<Announcer> m_announcer;
    ComposeSidebarModel* m_model = nullptr;
    QQuickWidget* m_quick = nullptr;
};

// The QML of the sidebar, for views and tests that load it with a model of their own.
QUrl composeSidebarSource();
// Registers what the QML imports (the design tokens and symbols); once per process.
void registerComposeSidebarTypes();

} // namespace quorvane
