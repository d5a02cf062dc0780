#include "app/MainMenu.h"

#include <QAction>
#include <QLayout>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QKeyEvent>
#include <QPointer>
#include <QVBoxLayout>
#include <QWindow>

namespace quorvane {

namespace {

const QString menuBarName = QStringLiteral("quorvaneMainMenu");
const QString windowKeysName = QStringLiteral("quorvaneMainMenuKeys");

// The menu's keys in a window without widgets. Qt's shortcuts of a widget application answer
// only while a widget window is active, so a Qt Quick window reads its key presses itself:
// they reach it only while it is active.
class WindowKeys final : public QObject {
public:
    WindowKeys(QList<QAction*> items, QWindow* window)
        : QObject(window)
    {
        setObjectName(windowKeysName);
        for (QAction* item : items)
            m_items.append(item);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress || watched != parent())
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
        QList<QKeySequence> pressed{QKeySequence(QKeyCombination(modifiers, Qt::Key(key->key())))};
        // A symbol typed with Shift ("?") names its key without it.
        const bool letter = key->key() >= Qt::Key_A && key->key() <= Qt::Key_Z;
        if (modifiers.testFlag(Qt::ShiftModifier) && !letter)
            pressed.append(QKeySequence(QKeyCombination(modifiers & ~Qt::ShiftModifier, Qt::Key(key->key()))));
        for (QAction* item : std::as_const(m_items)) {
            if (!item || !item->isEnabled())
                continue;
            for (const QKeySequence& sequence : pressed) {
                if (item->shortcut().matches(sequence) == QKeySequence::ExactMatch) {
                    item->trigger();
                    return true;
                }
            }
        }
        return false;
    }

private:
    QList<QPointer<QAction>> m_items;
};

} // namespace

MainMenu::MainMenu(QObject* parent)
    : QObject(parent)
{
}

MainMenu::~MainMenu() = default;

void MainMenu::addMenu(const QString& title)
{
    m_menus.append(Menu{title, {}});
}

QAction* MainMenu::addItem(const QString& text)
{
    Q_ASSERT(!m_menus.isEmpty());
    auto* item = new QAction(text, this);
    m_menus.last().items.append(item);
    return item;
}

void MainMenu::addSeparator()
{
    Q_ASSERT(!m_menus.isEmpty());
    m_menus.last().items.append(nullptr);
}

QStringList MainMenu::titles() const
{
    QStringList titles;
    for (const Menu& menu : m_menus)
        titles.append(menu.title);
    return titles;
}

QList<QAction*> MainMenu::items(qsizetype menu) const
{
    return m_menus.value(menu).items;
}

std::unique_ptr<QMenuBar> MainMenu::makeMenuBar(QWidget* parent) const
{
    auto bar = std::make_unique<QMenuBar>(parent);
    bar->setObjectName(menuBarName);
    for (const Menu& entry : m_menus) {
        // Each bar has menus of its own; the actions are shared, so one shortcut serves
        // every window that shows them.
        QMenu* menu = bar->addMenu(entry.title);
        for (QAction* item : entry.items) {
            if (item)
                menu->addAction(item);
            else
                menu->addSeparator();
        }
    }
    return bar;
}

QMenuBar* MainMenu::menuBarOf(const QWidget& window)
{
    return window.findChild<QMenuBar*>(menuBarName, Qt::FindDirectChildrenOnly);
}

void MainMenu::attach(QWidget& window)
{
    if (menuBarOf(window))
        return;
    QMenuBar* bar = makeMenuBar(&window).release();
    if (auto* main = qobject_cast<QMainWindow*>(&window)) {
        main->setMenuBar(bar);
        return;
    }
    QLayout* layout = window.layout();
    if (!layout) {
        layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    layout->setMenuBar(bar);
}

void MainMenu::attach(QWindow& window)
{
    if (window.findChild<QObject*>(windowKeysName, Qt::FindDirectChildrenOnly))
        return;
    QList<QAction*> items;
    for (const Menu& menu : m_menus) {
        for (QAction* item : menu.items) {
            if (item && !item->shortcut().isEmpty())
                items.append(item);
        }
    }
    window.installEventFilter(new WindowKeys(std::move(items), &window));
}

} // namespace quorvane
