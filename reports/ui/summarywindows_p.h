#pragma once

// Pieces the computing report windows share; not for other code.
#include <QDate>
#include <QString>
#include <Qt>
#include <memory>

#include "data/resultset.h"

class QDateEdit;
class QGridLayout;
class QLabel;
class QProgressBar;
class QPushButton;
class QWidget;

namespace reports::ui {

// A labelled date picker set to today, label over it in `column`.
QDateEdit *datePicker(QWidget *parent, QGridLayout *grid, int column, const QString &label,
                      const QString &name);
QPushButton *button(QWidget *parent, const QString &text, const QString &name);
// Hidden; shown while a computation runs.
QProgressBar *busyIndicator(QWidget *parent, const QString &name);
void setBusy(QProgressBar *indicator, bool on);
QLabel *heading(QWidget *parent, const QString &text);
Qt::WindowFlags noTitleButtons();
std::shared_ptr<const cr::ResultSet> shared(cr::ResultSet rs);
// The preview of one report on the data module's connection, under the
// fiscal setting in force; `rows` null lets the form compute.
void print(QWidget *parent, const QString &name, const QDate &from, const QDate &to,
           std::shared_ptr<const cr::ResultSet> rows, const QString &cliente);

}  // namespace reports::ui
