#include "foundation/SerialQueue.h"

#include <QThread>

namespace quorvane {

SerialQueue::SerialQueue(const QString& name)
    : m_name(name)
    , m_thread(std::make_unique<QThread>())
    , m_context(new QObject)
{
    // The thread name shows in debuggers and `top -H`.
    m_thread->setObjectName(name);
    m_context->setObjectName(name);
    m_context->moveToThread(m_thread.get());
    QObject::connect(m_thread.get(), &QThread::finished, m_context, &QObject::deleteLater);
    m_thread->start();
}

SerialQueue::~SerialQueue()
{
    Q_ASSERT(!isCurrent());
    // Queued behind every job already posted, so those still run.
    QThread* thread = m_thread.get();
    HandBack drained;
    post([thread, &drained] {
        drained.done();
        thread->quit();
    });
    m_thread->wait();
    drained.received();
}

QString SerialQueue::name() const
{
    return m_name;
}

bool SerialQueue::isCurrent() const
{
    return QThread::currentThread() == m_thread.get();
}

QThread* SerialQueue::thread() const
{
    return m_thread.get();
}

QObject* SerialQueue::context() const
{
    return m_context;
}

} // namespace quorvane
