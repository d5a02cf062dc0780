#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QWidget>

namespace quorvane::mailhost {

// The host's own windows in front-to-back order, as the user last activated them.
// "Frontmost" is a real window state: the host is frontmost while one of its
// windows is the active window.
class WindowRegistry : public QObject {
    Q_OBJECT
public:
    explicit WindowRegistry(QObject* parent = nullptr);

    void add(QWidget* window);
    // Adds a window behind the others (it opened without being activated).
    void addBehind(QWidget* window);
    // Visible windows, front first.
    QList<QWidget*> frontToBack() const;
    // The window the user works in: the front visible one.
    QWidget* mainWindow() const;
    bool isFrontmost() const;
    // Raises and activates a window (the front one when none is given).
    void activate(QWidget* window = nullptr);

Q_SIGNALS:
    void windowsChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void watch(QWidget* window);
    void toFront(QWidget* window);
    QList<QPointer<QWidget>> m_order;
};

} // namespace quorvane::mailhost
