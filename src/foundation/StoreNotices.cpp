/*
 * Collects notices under a mutex until take() empties the list, and turns a batch into localized
 * text. record() appends before it calls the listener, so a listener that calls take() finds the
 * new notice. Without a listener, notices simply stay pending.
 */
#include "foundation/StoreNotices.h"

#include "foundation/Localization.h"

#include <QDir>
#include <QStringList>

#include <mutex>
#include <utility>

namespace quorvane {

namespace {

struct Board {
    std::mutex lock;
    QList<StoreNotice> pending;
    std::function<void()> listener;
};

Board& board()
{
    // Never destroyed: a store may record while the process ends.
    static Board* b = new Board;
    return *b;
}

QString shown(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

} // namespace

namespace StoreNotices {

void record(StoreNotice notice)
{
    std::function<void()> listener;
    {
        std::lock_guard guard(board().lock);
        board().pending.append(std::move(notice));
        // Copied here and called after unlocking: a listener may call take(), which locks the same
        // non-recursive mutex.
        listener = board().listener;
    }
    if (listener)
        listener();
}

QList<StoreNotice> take()
{
    std::lock_guard guard(board().lock);
    return std::exchange(board().pending, {});
}

// A record() that has already copied the previous listener can still call it after this returns.
void setListener(std::function<void()> listener)
{
    std::lock_guard guard(board().lock);
    board().listener = std::move(listener);
}

QString title(const QList<StoreNotice>&)
{
    return tr("store_notice.title");
}

QString body(const QList<StoreNotice>& notices)
{
    QStringList lines;
    for (const StoreNotice& notice : notices) {
        if (notice.keptAt)
            lines << trFormat("store_notice.set_aside", shown(notice.path), shown(*notice.keptAt));
        else
            lines << trFormat("store_notice.in_memory", shown(notice.path));
    }
    return lines.join(QLatin1Char('\n'));
}

} // namespace StoreNotices

} // namespace quorvane
