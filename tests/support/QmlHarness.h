#pragma once

#include <QImage>
#include <QObject>
#include <QQuickView>
#include <QStringList>
#include <QUrl>

#include <memory>

class QQuickItem;

namespace quorvane::test {

// Loads one QML view offscreen with fake models bound as context properties, records every
// QML warning (a test fails on any warning not taken with takeWarnings()), finds items by
// objectName and grabs the rendered window.
class QmlHarness {
public:
    QmlHarness();
    ~QmlHarness();

    void setContextProperty(const QString& name, QObject* object);
    void setContextProperty(const QString& name, const QVariant& value);
    void addImportPath(const QString& path);

    // Loads and shows the view at the given size; false when the component has errors.
    bool load(const QUrl& url, QSize size = {480, 360});
    bool load(const QString& path, QSize size = {480, 360});

    QQuickView& view() { return *view_; }
    QQuickItem* rootItem() const;
    QQuickItem* findItem(const QString& objectName) const;

    QImage grab();
    bool grabToPng(const QString& path);

    // Warnings seen so far; taking them means the test expected them.
    QStringList takeWarnings();

private:
    std::unique_ptr<QQuickView> view_;
    QStringList warnings_;
};

} // namespace quorvane::test
