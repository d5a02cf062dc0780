/*
 * Keeps one owning pointer to the installed delegate; shared() lends it raw, so replacing the
 * delegate can end its life.
 */
#include "panel/PanelDelegate.h"

namespace quorvane {

namespace {
std::shared_ptr<PanelDelegate>& slot()
{
    static std::shared_ptr<PanelDelegate> installed;
    return installed;
}
} // namespace

PanelDelegate* PanelDelegate::shared() { return slot().get(); }

void PanelDelegate::install(std::shared_ptr<PanelDelegate> delegate) { slot() = std::move(delegate); }

} // namespace quorvane
