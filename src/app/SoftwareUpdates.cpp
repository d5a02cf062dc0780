/*
 * Hands start-up to the controller and runs each requested check in a single lazily made window,
 * whose view holds the model, so model() finds it through m_window rather than a second pointer.
 */
#include "app/SoftwareUpdates.h"

#include "app/QuickAppWindow.h"
#include "onboarding/SoftwareUpdateController.h"
#include "onboarding/UpdateCheckModel.h"
#include "onboarding/UpdateCheckWindow.h"
#include "platform/filerevealer/FileRevealer.h"

namespace quorvane {

SoftwareUpdates::SoftwareUpdates(SoftwareUpdateController& controller, std::unique_ptr<FileRevealer> revealer)
    : m_controller(controller)
    , m_revealer(std::move(revealer))
{
}

SoftwareUpdates::~SoftwareUpdates() = default;

void SoftwareUpdates::start()
{
    m_controller.start();
}

UpdateCheckModel* SoftwareUpdates::model() const
{
    return m_window ? &static_cast<UpdateCheckWindow*>(m_window->view())->viewModel() : nullptr;
}

void SoftwareUpdates::checkForUpdates()
{
    if (!m_window) {
        // The model gets the revealer by reference; m_revealer is declared before m_window, so at
        // destruction the window goes first.
        auto model = std::make_unique<UpdateCheckModel>([this]() -> Updater& { return m_controller.updater(); },
                                                        *m_revealer);
        m_window = std::make_unique<QuickAppWindow>(std::make_unique<UpdateCheckWindow>(std::move(model)));
    }
    model()->checkNow();
    m_window->makeKeyAndOrderFront();
}

} // namespace quorvane
