#pragma once

#include <QObject>

class QWidget;

namespace cr {

// Enter moves to the next control like Tab, for every control of one
// window. Installed on the application, so it sees the key before the
// control does; Ctrl+Enter and Alt+Enter pass through.
class EnterAsTab : public QObject {
public:
    explicit EnterAsTab(QWidget *window);

protected:
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    QWidget *m_window;
};

}  // namespace cr
