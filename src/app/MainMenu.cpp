/*
 * Keeps one list of menus and shows it in both widget windows and Qt Quick windows. The QAction
 * objects are shared by all of them, so text, shortcut and enabled state have a single source. A
 * widget window gets a QMenuBar; a Qt Quick window gets an event filter for the shortcuts and, if
 * it is a view that sizes its content, a QML bar that reads menus() and calls back trigger().
 * Menus and items are added in display order, and attaching twice changes nothing.
 */
#include "app/MainMenu.h"

#include <QAction>
#include <QDebug>
#include <QLayout>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QKeyEvent>
#include <QtMath>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <memory>

namespace quorvane {

namespace {

// The object name is also the mark by which a window that already has a bar is recognised.
const QString menuBarName = QStringLiteral("quorvaneMainMenu");
const QString windowKeysName = QStringLiteral("quorvaneMainMenuKeys");
const QUrl quickBarSource(QStringLiteral("qrc:/qt/qml/Quorvane/App/MainMenuBar.qml"));

// Keeps a Qt Quick window's content below its menu bar. The view sizes its content to the
// whole window on every resize; this gives the bar's height back each time.
class QuickBarLayout final : public QObject {
public:
    QuickBarLayout(QQuickView& view, QQuickItem& bar)
        : QObject(&bar)
        , m_view(&view)
        , m_bar(&bar)
    {
        connect(&view, &QWindow::widthChanged, this, &QuickBarLayout::update);
        connect(&view, &QWindow::heightChanged, this, &QuickBarLayout::update);
        connect(&bar, &QQuickItem::heightChanged, this, &QuickBarLayout::update);
        // The view's own resizing of the content raises this signal too, which is how its height
        // gets corrected again.
        if (QQuickItem* content = view.rootObject())
            connect(content, &QQuickItem::heightChanged, this, &QuickBarLayout::update);
    }

    void update()
    {
        if (!m_view || !m_bar)
            return;
        m_bar->setWidth(m_view->width());
        QQuickItem* content = m_view->rootObject();
        if (!content)
            return;
        const qreal top = m_bar->height();
        // Setting only on a real difference ends the recursion, since setHeight() below raises
        // heightChanged and re-enters here. With a window 504 high and a bar of 24, the content
        // settles at y 24 and height 480.
        if (!qFuzzyCompare(content->y(), top))
            content->setY(top);
        // A window lower than its bar would give a negative height.
        const qreal height = std::max<qreal>(0, m_view->height() - top);
        // qFuzzyCompare does not work against zero, so both sides are shifted by one.
        if (!qFuzzyCompare(content->height() + 1, height + 1))
            content->setHeight(height);
    }

private:
    QPointer<QQuickView> m_view;
    QPointer<QQuickItem> m_bar;
};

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
        // Keypad keys carry an extra modifier that would keep them from matching a shortcut.
        const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
        QList<QKeySequence> pressed{QKeySequence(QKeyCombination(modifiers, Qt::Key(key->key())))};
        // A symbol typed with Shift ("?") names its key without it.
        const bool letter = key->key() >= Qt::Key_A && key->key() <= Qt::Key_Z;
        // Ctrl+Shift+? is also tried as Ctrl+?. Letters are left out, or Ctrl+Shift+S would
        // trigger an item on Ctrl+S.
        if (modifiers.testFlag(Qt::ShiftModifier) && !letter)
            pressed.append(QKeySequence(QKeyCombination(modifiers & ~Qt::ShiftModifier, Qt::Key(key->key()))));
        for (QAction* item : std::as_const(m_items)) {
            // Items are held weakly and may be gone. A disabled one is passed over, so its key can
            // still reach a later item or the window.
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
    Q_EMIT menusChanged();
}

QAction* MainMenu::addItem(const QString& text)
{
    // Items and separators go into the menu added last, so addMenu() must come first.
    Q_ASSERT(!m_menus.isEmpty());
    auto* item = new QAction(text, this);
    // menus() hands out copies of an item's state, so each change has to be announced for them to
    // be read again.
    connect(item, &QAction::changed, this, &MainMenu::menusChanged);
    m_menus.last().items.append(item);
    return item;
}

void MainMenu::addSeparator()
{
    Q_ASSERT(!m_menus.isEmpty());
    // A null entry stands for a separator; every reader of the list must test for it.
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
    // An index out of range gives an empty list.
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
    // The window, as parent, owns the bar from here on.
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
            // The list is taken now, so an item given its shortcut after this call is not heard in
            // this window. Whether an item is enabled is checked at each key press.
            if (item && !item->shortcut().isEmpty())
                items.append(item);
        }
    }
    window.installEventFilter(new WindowKeys(std::move(items), &window));

    auto* view = qobject_cast<QQuickView*>(&window);
    // Other windows get the keys only: the bar's layout relies on content that fills the view.
    if (!view || view->resizeMode() != QQuickView::SizeRootObjectToView)
        return;
    if (view->rootObject()) {
        addQuickMenuBar(*view);
        return;
    }
    // A window that makes its content when first shown gets its bar with the content.
    QPointer<QQuickView> later(view);
    // Shared with the lambda so that it can disconnect itself, as the connection is known only
    // after connect() returns.
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = connect(view, &QQuickView::statusChanged, this, [this, later, connection] {
        // The status may change before there is content; the connection then stays for the next
        // change.
        if (!later || !later->rootObject())
            return;
        disconnect(*connection);
        addQuickMenuBar(*later);
    });
}

void MainMenu::addQuickMenuBar(QQuickView& view)
{
    if (quickMenuBarOf(view))
        return;
    QQmlComponent component(view.engine(), quickBarSource);
    QObject* made = component.createWithInitialProperties({{QStringLiteral("menuModel"), QVariant::fromValue<QObject*>(this)}},
                                                          view.rootContext());
    auto* bar = qobject_cast<QQuickItem*>(made);
    // Creation may fail or yield something that is not an item. The window then goes without a bar
    // but keeps its shortcuts.
    if (!bar) {
        qWarning().noquote() << "MainMenu: no menu bar for a window:" << component.errorString();
        delete made;
        return;
    }
    bar->setObjectName(menuBarName);
    // Owned by the window's content, so it goes with the window.
    bar->setParent(view.contentItem());
    // The QObject parent set above governs lifetime; the parent item is what makes the bar appear.
    bar->setParentItem(view.contentItem());
    bar->setZ(1);
    // Window heights are whole numbers, so a bar of 23.4 counts as 24 and is not cut off.
    const int barHeight = qCeil(bar->implicitHeight());
    // The content keeps the room it asked for; the window grows by the bar.
    if (view.maximumHeight() < QWIDGETSIZE_MAX) // the same bound as a window's
        view.setMaximumHeight(view.maximumHeight() + barHeight);
    // Zero means no minimum was set. Both limits are raised before the resize, which a lower
    // maximum could otherwise hold back.
    if (view.minimumHeight() > 0)
        view.setMinimumHeight(view.minimumHeight() + barHeight);
    view.resize(view.width(), view.height() + barHeight);
    auto* layout = new QuickBarLayout(view, *bar);
    // The signals report later changes only, so the first placement is made by hand.
    layout->update();
}

QVariantList MainMenu::menus() const
{
    QVariantList menus;
    for (const Menu& menu : m_menus) {
        QVariantList items;
        for (QAction* item : menu.items) {
            if (!item) {
                // Separators carry the same keys as items, so the QML side can read any entry
                // alike.
                items.append(QVariantMap{{QStringLiteral("separator"), true},
                                         {QStringLiteral("text"), QString()},
                                         {QStringLiteral("shortcut"), QString()},
                                         {QStringLiteral("enabled"), false}});
                continue;
            }
            items.append(QVariantMap{{QStringLiteral("separator"), false},
                                     {QStringLiteral("text"), item->text()},
                                     {QStringLiteral("shortcut"), item->shortcut().toString(QKeySequence::NativeText)},
                                     {QStringLiteral("enabled"), item->isEnabled()}});
        }
        menus.append(QVariantMap{{QStringLiteral("title"), menu.title}, {QStringLiteral("items"), items}});
    }
    return menus;
}

void MainMenu::trigger(int menu, int item)
{
    // The indexes are those of menus(), separators included. An index out of range or on a
    // separator gives null, and nothing happens.
    if (QAction* action = m_menus.value(menu).items.value(item); action && action->isEnabled())
        action->trigger();
}

QQuickItem* MainMenu::quickMenuBarOf(const QWindow& window)
{
    const auto* view = qobject_cast<const QQuickView*>(&window);
    if (!view || !view->contentItem())
        return nullptr;
    return view->contentItem()->findChild<QQuickItem*>(menuBarName, Qt::FindDirectChildrenOnly);
}

} // namespace quorvane
