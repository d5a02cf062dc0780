/*
 * Keeps what the status item was told to show and the menus handed to it, without touching the
 * desktop.
 */
#include "platform/statusitem/RecordingStatusItemHost.h"

namespace quorvane {

RecordingStatusItemHost::RecordingStatusItemHost(bool hasButton, QObject* parent)
    : StatusItemHost(parent)
    , m_hasButton(hasButton)
{
}

void RecordingStatusItemHost::show(const QIcon& icon, const QString& accessibleName)
{
    m_icon = icon;
    m_accessibleName = accessibleName;
    m_shown = true;
    ++m_showCount;
    // Runs last, so the callback sees the new state.
    if (onShow)
        onShow();
}

void RecordingStatusItemHost::popUpMenu(std::unique_ptr<QMenu> menu)
{
    m_menus.push_back(std::move(menu));
}

} // namespace quorvane
