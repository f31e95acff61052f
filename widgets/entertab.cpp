/*
 * Turns Return and Enter into Tab for every widget of one window, so Enter moves focus to the next
 * control. The filter watches the whole application, picks out key presses aimed at widgets of
 * `m_window`, and sends a synthetic Tab to that window instead.
 */
#include "widgets/entertab.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

namespace cr {

EnterAsTab::EnterAsTab(QWidget *window) : QObject(window), m_window(window) {
    // Filtering on the application means the key is seen before the focused control gets it,
    // wherever the focus sits in the window.
    qApp->installEventFilter(this);
}

bool EnterAsTab::eventFilter(QObject *o, QEvent *e) {
    if (e->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(e);
        // The receiver may be a non-widget object; then `w` is null and the key is left alone.
        auto *w = qobject_cast<QWidget *>(o);
        // Shift is not excluded, so Shift+Enter also becomes a plain forward Tab, because the
        // synthetic event carries no modifier.
        if ((k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) && w &&
            w->window() == m_window &&
            !(k->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
            // Through the window, so its focus chain decides what comes next.
            QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
            QApplication::sendEvent(m_window, &tab);
            // True swallows the original Enter, so the control never acts on it as well, for
            // example a default button firing.
            return true;
        }
    }
    return false;
}

}  // namespace cr
