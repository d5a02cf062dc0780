/*
 * Passes each request to the shared login item backend and keeps no state of its own.
 */
#include "shell/LoginItem.h"

#include "foundation/Log.h"
#include "platform/loginitem/LoginItemBackend.h"

namespace quorvane {

bool LoginItem::setEnabled(bool enabled)
{
    const std::shared_ptr<LoginItemBackend> backend = LoginItemBackend::shared();
    QString error;
    const bool done = enabled ? backend->registerItem(&error) : backend->unregisterItem(&error);
    if (!done)
        logLine(QStringLiteral("LoginItem: %1 failed: %2")
                    .arg(enabled ? QStringLiteral("register") : QStringLiteral("unregister"), error));
    // Asked afresh instead of derived from done: a failed unregister answers true while the
    // backend still reports the item on.
    return backend->isEnabled();
}

bool LoginItem::isEnabled()
{
    return LoginItemBackend::shared()->isEnabled();
}

} // namespace quorvane
