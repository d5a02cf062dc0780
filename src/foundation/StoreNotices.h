#pragma once

// What the stores set aside while starting, kept for the one notice that tells the user.
// Stores record from whatever thread loads them; the application shows what was recorded.

#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace quorvane {

struct StoreNotice {
    // The store file that could not be used.
    QString path;
    // Where the old file now is; nullopt when it could not be moved, so the store keeps its
    // changes in memory for this run and leaves the file as it is.
    std::optional<QString> keptAt;

    bool operator==(const StoreNotice&) const = default;
};

namespace StoreNotices {

// Keeps the notice and calls the listener (on this thread).
void record(StoreNotice notice);
// Everything recorded since the last call, oldest first.
QList<StoreNotice> take();
// Called after each record, on the recording thread; an empty function removes it.
void setListener(std::function<void()> listener);

// The notification for a batch: a title and a body naming each file and where it was kept.
QString title(const QList<StoreNotice>& notices);
QString body(const QList<StoreNotice>& notices);

} // namespace StoreNotices

} // namespace quorvane
