#pragma once

// Items of a loaded view by objectName, through the visual tree: delegates of repeaters and
// list views are visual children but not always QObject children.

#include <QQuickItem>
#include <QString>

#include <functional>

namespace quorvane::test {

inline QList<QQuickItem*> findItems(QQuickItem* root, const QString& name)
{
    QList<QQuickItem*> found;
    std::function<void(QQuickItem*)> visit = [&](QQuickItem* item) {
        if (!item)
            return;
        if (item->objectName() == name)
            found.append(item);
        for (QQuickItem* child : item->childItems())
            visit(child);
    };
    visit(root);
    return found;
}

inline QQuickItem* findItem(QQuickItem* root, const QString& name)
{
    const QList<QQuickItem*> found = findItems(root, name);
    return found.isEmpty() ? nullptr : found.first();
}

} // namespace quorvane::test
