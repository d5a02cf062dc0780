#pragma once

// The My Actions page's world: the real store on a temporary folder, a notification centre of
// its own, an alert presenter that answers as told, a host that records the templates run,
// and a stand-in for the workspace's root model that makes the page models.

#include "TemplateTestSupport.h"
#include "WorkspaceTestSupport.h"

#include "foundation/NotificationCenter.h"
#include "shell/AlertPresenter.h"
#include "ui/TovrelDesign.h"
#include "workspace/MyActionsViewModel.h"
#include "workspace/WorkspaceHost.h"

#include <QList>
#include <QObject>
#include <QPointer>

#include <memory>
#include <set>

namespace quorvane::test {

class AnsweringAlerts final : public AlertPresenter {
public:
    int runModal(const AlertSpec& alert) override
    {
        shown.append(alert);
        return answer;
    }
    QList<AlertSpec> shown;
    int answer = 0;
};

class MyActionsRoot : public QObject {
    Q_OBJECT

public:
    explicit MyActionsRoot(std::function<MyActionsViewModel::Environment()> environment)
        : m_environment(std::move(environment))
    {
    }
    Q_INVOKABLE QObject* createMyActionsModel(QObject* owner)
    {
        page = new MyActionsViewModel(m_environment(), owner);
        return page;
    }
    QPointer<MyActionsViewModel> page;

private:
    std::function<MyActionsViewModel::Environment()> m_environment;
};

struct MyActionsWorld : TemplateWorld {
    // The workspace registers the design module before it loads any page.
    MyActionsWorld() { registerDesignModule(); }


    MyActionsViewModel::Environment pageEnvironment()
    {
        MyActionsViewModel::Environment env;
        env.store = store.get();
        env.unavailableSlots = [this] { return unavailable; };
        env.notifications = &centre;
        env.alerts = [this]() -> std::shared_ptr<AlertPresenter> { return alerts; };
        return env;
    }
    // The store over `file` (when given) and a page over it.
    MyActionsViewModel& openPage(const std::optional<QByteArray>& file)
    {
        if (file)
            dir.write(QStringLiteral("Quorvane/templates.json"), *file);
        open();
        page = std::make_unique<MyActionsViewModel>(pageEnvironment());
        return *page;
    }
    std::unique_ptr<MyActionEditor> editor(const QUuid& id)
    {
        return std::make_unique<MyActionEditor>(*page, id);
    }

    NotificationCenter centre;
    std::shared_ptr<AnsweringAlerts> alerts = std::make_shared<AnsweringAlerts>();
    ScopedWorkspaceHost scopedHost;
    std::shared_ptr<RecordingWorkspaceHost> host = scopedHost.host;
    std::set<int> unavailable;
    std::unique_ptr<MyActionsViewModel> page;
};

} // namespace quorvane::test
