/*
 * Makes the date picker take a date typed one digit after another. Focus and clicks on the inner
 * line edit set a flag that sends the next digit to the day section. Each key press reads and
 * clears the flags before the base class handles the key, then records whether a digit moved the
 * picker to the next section.
 */
#include "widgets/dateedit.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>

namespace cr {

DateEdit::DateEdit(QWidget *parent) : QDateEdit(parent) {
    setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    setCalendarPopup(true);
    // Clicks land on the inner line edit, not on this widget.
    lineEdit()->installEventFilter(this);
}

bool DateEdit::eventFilter(QObject *o, QEvent *e) {
    if (o == lineEdit() && e->type() == QEvent::MouseButtonPress) {
        m_justAdvanced = false;
        m_startOver = true;
    }
    return QDateEdit::eventFilter(o, e);
}

void DateEdit::keyPressEvent(QKeyEvent *e) {
    const QString t = e->text();
    const bool separator =
        t == QLatin1String("/") || t == QLatin1String(".") || t == QLatin1String("-");
    if (separator && m_justAdvanced) {
        m_justAdvanced = false;
        e->accept();
        return;
    }
    const bool digit = !t.isEmpty() && t[0].isDigit();
    const QString all = lineEdit()->text();
    // A digit typed with the whole text selected, or first after a click or focus, moves to the
    // day section first. Typing "01/03/2025" over an old date then fills day, month and year in
    // that order, not whatever section the cursor was in.
    if (digit && (m_startOver || (!all.isEmpty() && lineEdit()->selectedText() == all))) {
        setCurrentSectionIndex(0);
        setSelectedSection(QDateTimeEdit::DaySection);
    }
    m_startOver = false;
    const int before = currentSectionIndex();
    QDateEdit::keyPressEvent(e);
    // This is set only when a digit made the base class move on, such as the second digit of "01"
    // moving to the month. The separator typed next is then swallowed by the check above, so it
    // doesn't skip the month.
    m_justAdvanced =
        !separator && !t.isEmpty() && t[0].isDigit() && currentSectionIndex() != before;
}

void DateEdit::focusInEvent(QFocusEvent *e) {
    m_justAdvanced = false;
    m_startOver = true;
    QDateEdit::focusInEvent(e);
}


DateEdit *labelledDate(QWidget *parent, QGridLayout *grid, int row, int column,
                       const QString &label, const QString &name) {
    auto *lbl = new QLabel(label, parent);
    auto *d = new DateEdit(parent);
    d->setObjectName(name);
    d->setAccessibleName(label);
    lbl->setBuddy(d);
    grid->addWidget(lbl, row, column);
    grid->addWidget(d, row + 1, column);
    return d;
}

}  // namespace cr
