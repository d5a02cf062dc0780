/*
 * Compares threads with the application's own thread and moves objects or blocking jobs over to
 * it.
 */
#include "foundation/MainThread.h"

#include <QThread>

#include <stdexcept>

namespace quorvane {

bool onMainThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

void moveToMainThread(QObject& object)
{
    const QCoreApplication* app = QCoreApplication::instance();
    if (app && object.thread() != app->thread())
        object.moveToThread(app->thread());
}

namespace detail {

// Must be called off the main thread, since a blocking queued call to one's own thread deadlocks;
// invokeOnMainBlocking checks that first. Waiting here keeps the captured references valid.
void blockOnMain(const std::function<void()>& job)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        throw std::logic_error("no application: the main thread cannot be reached");
    HandBack back;
    // Kept here too, so that the job goes only after the hand-back.
    auto parcel = handedOver([&back, &job] {
        job();
        back.done();
    });
    QMetaObject::invokeMethod(app, parcel, Qt::BlockingQueuedConnection);
    back.received();
}

} // namespace detail

} // namespace quorvane
