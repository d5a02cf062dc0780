#pragma once

// The application's main menu (Quorvane, Edit, Window, Help). Linux has no menu bar of the
// whole application, so every application window carries the menu itself: a widget window
// gets a menu bar of its own over the one shared set of actions, a Qt Quick window answers
// the actions' keys. Either way a key works in whichever of those windows is active, and in
// no other window. Main thread.

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

class QAction;
class QMenuBar;
class QWidget;
class QWindow;

namespace quorvane {

class MainMenu final : public QObject {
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

private:
    struct Menu {
        QString title;
        QList<QAction*> items;
    };
    QList<Menu> m_menus;
};

} // namespace quorvane
