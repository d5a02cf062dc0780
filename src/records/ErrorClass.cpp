/*
 * Keeps one process-wide, ordered list of classifiers behind a mutex and turns an error into a
 * class string by asking them in turn. Registering returns a move-only object that holds the
 * entry's id, and its end or reset() takes the entry out again. Id 0 means that nothing is held,
 * so numbering starts at 1.
 */
#include "records/ErrorClass.h"

#include "foundation/Cancellation.h"

#include <QList>

#include <mutex>
#include <utility>

namespace quorvane {

namespace {

struct Entry {
    quint64 id;
    ErrorClassifier classify;
};

struct Registry {
    std::mutex mutex;
    QList<Entry> entries;
    quint64 nextId = 1;
};

Registry& registry()
{
    static Registry instance;
    return instance;
}

void unregister(quint64 id)
{
    if (id == 0)
        return;
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    r.entries.removeIf([id](const Entry& e) { return e.id == id; });
}

} // namespace

ErrorClassifierRegistration::~ErrorClassifierRegistration()
{
    reset();
}

ErrorClassifierRegistration::ErrorClassifierRegistration(ErrorClassifierRegistration&& other) noexcept
    : m_id(std::exchange(other.m_id, 0))
{
}

ErrorClassifierRegistration& ErrorClassifierRegistration::operator=(ErrorClassifierRegistration&& other) noexcept
{
    if (this != &other) {
        // The registration held so far is removed first; otherwise its id would be lost and its
        // classifier would stay.
        reset();
        m_id = std::exchange(other.m_id, 0);
    }
    return *this;
}

void ErrorClassifierRegistration::reset()
{
    // The id is cleared as it is read, so a second reset() does nothing.
    unregister(std::exchange(m_id, 0));
}

ErrorClassifierRegistration registerErrorClassifier(ErrorClassifier classifier)
{
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    const quint64 id = r.nextId++;
    r.entries.append({id, std::move(classifier)});
    return ErrorClassifierRegistration(id);
}

QString classifyError(const std::exception_ptr& error)
{
    if (!error)
        return QStringLiteral("unexpected");
    QList<Entry> entries;
    {
        Registry& r = registry();
        std::lock_guard lock(r.mutex);
        // Classifiers run on a copy, without the lock, so one may itself register or remove a
        // classifier without a deadlock.
        entries = r.entries;
    }
    for (const Entry& entry : std::as_const(entries)) {
        if (std::optional<QString> found = entry.classify(error))
            return *found;
    }
    try {
        std::rethrow_exception(error);
    } catch (const CancelledError&) {
        return QStringLiteral("cancelled");
    } catch (...) {
        return QStringLiteral("unexpected");
    }
}

} // namespace quorvane
