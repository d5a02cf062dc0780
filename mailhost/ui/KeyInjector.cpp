/*
 * Turns a Qt key code and modifiers into the events of one key press and sends them straight to
 * the focused widget.
 */
#include "mailhost/ui/KeyInjector.h"

#include "mailhost/ui/WindowRegistry.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

namespace quorvane::mailhost {

KeyInjector::KeyInjector(WindowRegistry* windows, QObject* parent) : QObject(parent), m_windows(windows) {}

bool KeyInjector::post(int key, int modifiers)
{
    if (!m_windows->isFrontmost())
        return false;
    // Without a focused widget the active window takes the keys; with neither, nothing is sent.
    QWidget* target = QApplication::focusWidget();
    if (!target)
        target = QApplication::activeWindow();
    if (!target)
        return false;
    const auto mods = Qt::KeyboardModifiers(modifiers) & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    QString text;
    // Only printable ASCII without Ctrl, Alt or Meta carries its character: Key_A is 0x41 and
    // gives "a", or "A" with Shift.
    if (!(mods & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) && key >= 0x20 && key < 0x7f) {
        text = QString(QChar(key));
        if (!(mods & Qt::ShiftModifier))
            text = text.toLower();
    } else if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        text = QStringLiteral("\r");
    } else if (key == Qt::Key_Tab) {
        text = QStringLiteral("\t");
    }
    // sendEvent delivers before it returns, so the events can live on the stack.
    QKeyEvent override(QEvent::ShortcutOverride, key, mods, text);
    QApplication::sendEvent(target, &override);
    QKeyEvent press(QEvent::KeyPress, key, mods, text);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, mods, text);
    QApplication::sendEvent(target, &release);
    return true;
}

} // namespace quorvane::mailhost
