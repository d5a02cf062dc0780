#include "settingsui/SetupPaneModel.h"

#include "platform/axtrust/AxTrust.h"
#include "shell/Permissions.h"

namespace quorvane {

namespace {

QCoro::Task<bool> accessibilityTrusted()
{
    // The layer is held for the whole wait, even if another is installed meanwhile.
    const std::shared_ptr<AxTrust> trust = AxTrust::shared();
    co_return co_await trust->trustedAsync(false);
}

} // namespace

SetupPaneModel::Checks SetupPaneModel::Checks::system()
{
    return Checks{&Permissions::mailAutomationAllowed, &accessibilityTrusted};
}

SetupPaneModel::SetupPaneModel(Checks checks, QObject* parent)
    : QObject(parent)
{
    m_pending = 2;
    // Each question runs on by itself; the main thread only receives the answers.
    ask(QPointer<SetupPaneModel>(this), std::move(checks.mailAutomation), &SetupPaneModel::m_mailAccessGranted);
    ask(QPointer<SetupPaneModel>(this), std::move(checks.accessibility), &SetupPaneModel::m_accessibilityGranted);
}

SetupPaneModel::~SetupPaneModel() = default;

QCoro::Task<> SetupPaneModel::ask(QPointer<SetupPaneModel> model, Check check, bool SetupPaneModel::*flag)
{
    bool granted = false;
    try {
        if (check)
            granted = co_await check();
    } catch (...) {
        granted = false; // a question that failed says nothing: the flag stays false
    }
    // The pane may have gone while the answer was on its way.
    if (!model)
        co_return;
    --model->m_pending;
    if (model->*flag != granted) {
        model->*flag = granted;
        Q_EMIT model->permissionsChanged();
    }
    if (model->m_pending == 0)
        Q_EMIT model->permissionsAnsweredChanged();
}

} // namespace quorvane
