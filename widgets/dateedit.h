#pragma once

#include <QDateEdit>

class QGridLayout;

namespace cr {

// A date picker that takes a date typed the way operators type it,
// "01/03/2025" or "1/3/2025": the separator right after a section filled
// itself (and moved on) is swallowed instead of skipping the next section,
// and typing after a click or Ctrl+A starts at the day.
class DateEdit : public QDateEdit {
    Q_OBJECT
public:
    explicit DateEdit(QWidget *parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent *e) override;
    void focusInEvent(QFocusEvent *e) override;
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    bool m_justAdvanced = false;
    // The next digit starts a whole new date at the day: after a click into
    // the field, or with everything selected (Ctrl+A).
    bool m_startOver = false;
};

// A date picker under its label in a grid (label at row, picker at row + 1),
// the label its buddy and its accessible name.
DateEdit *labelledDate(QWidget *parent, QGridLayout *grid, int row, int column,
                       const QString &label, const QString &name);

}  // namespace cr
