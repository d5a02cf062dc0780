#pragma once

// The application's main menu (Quorvane, Edit, Window, Help). Linux has no menu bar of the
// whole application, so every application window carries the menu itself: a widget window
// gets a menu bar of its own over the one shared set of actions, a Qt Quick window shows the
// menus in a bar over its content and answers the actions' keys. Either way a key works in
// whichever of those windows is active, and in no other window. Main thread.

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <memory>

class QAction;
class QMenuBar;
class QQuickItem;
class QQuickView;
class QWidget;
class QWindow;

namespace quorvane {

class MainMenu final : public QObject {
    Q_OBJECT
    // The menus as a Qt Quick menu bar reads them: a list of {title, items}, each item
    // {text, shortcut (its keys as Linux names them), enabled, separator}.
    Q_PROPERTY(QVariantList menus READ menus NOTIFY menusChanged)

public:
    explicit MainMenu(QObject* parent = nullptr);
    ~MainMenu() override;

    // Starts a new menu; the items added next go into it.
    void addMenu(const QString& title);
    // Adds an item (owned by the main menu) to the menu started last.
    QAction* addItem(const QString& text);
    void addSeparator();

    QStringList titles() const;
    // The items of a menu in order; nullptr stands for a separator.
    QList<QAction*> items(qsizetype menu) const;

    // A menu bar showing these menus; the caller owns it.
    std::unique_ptr<QMenuBar> makeMenuBar(QWidget* parent = nullptr) const;

    // Gives a widget's top-level window a menu bar of these menus, above its content. Done
    // once per window; a second call changes nothing.
    void attach(QWidget& window);
    // Makes a Qt Quick (or any other) window answer the items' keys. Once per window too.
    void attach(QWindow& window);

    // The menu bar a widget window shows; nullptr when it has none.
    static QMenuBar* menuBarOf(const QWidget& window);
    // The menu bar a Qt Quick window shows over its content; nullptr when it has none.
    static QQuickItem* quickMenuBarOf(const QWindow& window);

    QVariantList menus() const;
    // Runs an item the way its menu would.
    Q_INVOKABLE void trigger(int menu, int item);

Q_SIGNALS:
    void menusChanged();

private:
    void addQuickMenuBar(QQuickView& view);

    struct Menu {
        QString title;
        QList<QAction*> items;
    };
    QList<Menu> m_menus;
};

} // namespace quorvane
