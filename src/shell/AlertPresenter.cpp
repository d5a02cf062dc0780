/*
 * Keeps one presenter for the whole process under a lock; shared() returns an owning pointer, so a
 * presenter being replaced stays alive while a caller still holds it.
 */
#include "shell/AlertPresenter.h"

#include <mutex>
#include <utility>

namespace quorvane {

namespace {

std::mutex presenterLock;
std::shared_ptr<AlertPresenter>& installed()
{
    static std::shared_ptr<AlertPresenter> presenter;
    return presenter;
}

} // namespace

std::shared_ptr<AlertPresenter> AlertPresenter::shared()
{
    std::lock_guard lock(presenterLock);
    return installed();
}

std::shared_ptr<AlertPresenter> AlertPresenter::setShared(std::shared_ptr<AlertPresenter> presenter)
{
    std::lock_guard lock(presenterLock);
    return std::exchange(installed(), std::move(presenter));
}

// Without a presenter, a two-button alert answers 1, its last button, unless answerWhenClosed says
// otherwise.
int AlertPresenter::run(const std::shared_ptr<AlertPresenter>& presenter, const AlertSpec& alert)
{
    return presenter ? presenter->runModal(alert) : alert.closedAnswer();
}

} // namespace quorvane
