#pragma once

#include <QString>

class QLineEdit;

namespace cr {

// The longest figures a field shows: money up to 1.234.567,89 and a date.
QString longestMoneyText();
QString longestDateText();

// The width a line edit needs to show `text` whole, frame and margins
// included, in its own font and style.
int lineEditWidthFor(const QLineEdit *e, const QString &text);

// Keeps a line edit at least wide enough for `longest`, whatever room its
// layout gives it.
void fitLineEdit(QLineEdit *e, const QString &longest);

}  // namespace cr
