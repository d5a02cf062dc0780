/*
 * Polls a clipboard source through a scheduler and publishes a key when new text contains one.
 * start() polls at once and then chains one tick after another; poll() compares change counts,
 * reads the text only on a difference, and scans it in place or in the thread pool. Both the ticks
 * and the pool scans carry the generation they began in, which is how work left over from a
 * stopped run is told apart.
 */
#include "onboarding/ClipboardKeyWatcher.h"

#include "onboarding/GroqKeyShape.h"
#include "foundation/PoolTask.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QPointer>

namespace quorvane {

namespace {

class SystemClipboardTextSource final : public ClipboardTextSource {
public:
    SystemClipboardTextSource()
    {
        // The lambda shares ownership of the counter instead of capturing this, so it never
        // reaches into the source object.
        if (QClipboard* clipboard = QGuiApplication::clipboard())
            m_connection = QObject::connect(clipboard, &QClipboard::dataChanged, clipboard, [count = m_count] { ++*count; });
    }
    ~SystemClipboardTextSource() override { QObject::disconnect(m_connection); }

    quint64 changeCount() const override { return *m_count; }

    std::optional<QString> plainText() const override
    {
        QClipboard* clipboard = QGuiApplication::clipboard();
        const QMimeData* data = clipboard ? clipboard->mimeData() : nullptr;
        if (!data || !data->hasText())
            return std::nullopt;
        return data->text();
    }

private:
    std::shared_ptr<quint64> m_count = std::make_shared<quint64>(0);
    QMetaObject::Connection m_connection;
};

// Dropping a QCoro task does not cancel it: the coroutine has already started and runs on to its
// end by itself.
void detachTask(QCoro::Task<> task)
{
    (void)task;
}

} // namespace

std::shared_ptr<ClipboardTextSource> makeSystemClipboardTextSource()
{
    return std::make_shared<SystemClipboardTextSource>();
}

ClipboardKeyWatcher::ClipboardKeyWatcher(std::shared_ptr<ClipboardTextSource> clipboard,
                                         std::shared_ptr<OnboardingScheduler> scheduler, QObject* parent)
    : QObject(parent)
    , m_clipboard(std::move(clipboard))
    , m_scheduler(std::move(scheduler))
{
}

void ClipboardKeyWatcher::start()
{
    if (m_running)
        return;
    m_running = true;
    // With no count remembered, the first poll reads the text even if the counter has not moved.
    m_lastChangeCount.reset();
    // At once: a key copied before the panel opened is found without a new copy.
    poll();
    scheduleNext();
}

void ClipboardKeyWatcher::stop()
{
    if (m_running) {
        m_running = false;
        // After a stop and a start within 500 ms, the old tick still holds generation 0 while the
        // run has 1, so it ends without rescheduling and only the new chain goes on.
        ++m_generation;
    }
    m_lastChangeCount.reset();
    m_caught.reset();
}

void ClipboardKeyWatcher::scheduleNext()
{
    if (!m_scheduler)
        return;
    const quint64 generation = m_generation;
    // The scheduler holds the watcher weakly: a destroyed watcher's tick is skipped.
    m_scheduler->after(interval, this, [this, generation] {
        if (!m_running || generation != m_generation)
            return;
        poll();
        scheduleNext();
    });
}

void ClipboardKeyWatcher::poll()
{
    if (!m_clipboard)
        return;
    const quint64 count = m_clipboard->changeCount();
    if (m_lastChangeCount && *m_lastChangeCount == count)
        return;
    // Stored before the text is read, so contents without text or without a key are not read again
    // on the next tick.
    m_lastChangeCount = count;
    std::optional<QString> text = m_clipboard->plainText();
    if (!text)
        return;
    if (text->size() <= inlineScanLimit) {
        const std::optional<QString> key = GroqKeyShape::firstGroqKey(*text);
        text.reset();
        if (key)
            publish(*key);
        return;
    }
    // A large text moves to the worker; its scan reports back only to the run that read it.
    const quint64 generation = m_generation;
    QPointer<ClipboardKeyWatcher> self(this);
    // The values are passed as parameters because those are copied into the coroutine's frame;
    // captures would die with the temporary lambda at the first suspension.
    detachTask([](QPointer<ClipboardKeyWatcher> self, quint64 generation, QString text) -> QCoro::Task<> {
        QCoro::Task<std::optional<QString>> scanning =
            runInPool([text = std::move(text)]() mutable {
                std::optional<QString> key = GroqKeyShape::firstGroqKey(text);
                text.clear();
                return key;
            });
        const std::optional<QString> key = co_await std::move(scanning);
        // The watcher may have been destroyed, stopped or restarted during the wait, so self is
        // tested before its members are read.
        if (self && key && self->m_running && self->m_generation == generation)
            self->publish(*key);
    }(self, generation, std::move(*text)));
}

void ClipboardKeyWatcher::publish(const QString& key)
{
    m_caught = key;
    Q_EMIT caughtChanged();
}

} // namespace quorvane
