#pragma once

#include <QString>

class QLabel;
class QPushButton;
class QWidget;

namespace cr {

// The band at the top of the work windows: a big bold caption and a red
// "X" that closes `window`. Object names as each window's own.
struct HeaderBand {
    QWidget *panel;
    QLabel *caption;
    QPushButton *close;
};
HeaderBand makeHeaderBand(QWidget *window, const QString &caption, const QString &panelName,
                          const QString &closeName);

}  // namespace cr
