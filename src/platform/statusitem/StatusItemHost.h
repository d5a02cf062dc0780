#pragma once

// The application's one item in the desktop's status area (the system tray): its icon, its
// clicks and a menu popped up at it. The menu is never attached to the item; the owner
// builds one for each request and hands it over with popUpMenu().

#include <QIcon>
#include <QObject>
#include <QRect>
#include <QString>

#include <memory>
#include <optional>

class QMenu;

namespace quorvane {

// The mouse event behind a click on the item.
struct StatusItemEvent {
    enum class Button { left, right, other };
    Button button = Button::left;
    Qt::KeyboardModifiers modifiers;

    bool operator==(const StatusItemEvent&) const = default;
};

class StatusItemHost : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;
    ~StatusItemHost() override;

    // Whether the desktop has a status area to show the item in. Without one the item
    // exists but shows nothing and reports no clicks (the item "has no button").
    virtual bool hasButton() const = 0;
    // Shows the item with its icon; the accessible name doubles as its tooltip.
    virtual void show(const QIcon& icon, const QString& accessibleName) = 0;
    virtual bool isShown() const = 0;
    // Pops `menu` up at the item (at its top-left corner when the desktop tells where the
    // item is, else at the pointer). The host keeps the menu until the next one replaces it.
    virtual void popUpMenu(std::unique_ptr<QMenu> menu) = 0;
    // The item's place on screen; empty when the desktop does not tell.
    virtual QRect geometry() const = 0;

Q_SIGNALS:
    // A click on the item, with the event behind it when the desktop reported one.
    void clicked(std::optional<quorvane::StatusItemEvent> event);
};

} // namespace quorvane
