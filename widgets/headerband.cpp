/*
 * Builds the header band of a work window: a panel holding a large bold centred caption and a red
 * "X" button. The panel and button take the object names the caller gives, and the button is wired
 * to close `window`. The caller receives the three widgets and places the panel in its layout.
 */
#include "widgets/headerband.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace cr {

HeaderBand makeHeaderBand(QWidget *window, const QString &caption, const QString &panelName,
                          const QString &closeName) {
    HeaderBand b;
    b.panel = new QWidget(window);
    b.panel->setObjectName(panelName);
    auto *h = new QHBoxLayout(b.panel);
    // Zero margins let the band span the window's full width.
    h->setContentsMargins(0, 0, 0, 0);
    b.caption = new QLabel(caption, b.panel);
    QFont f = b.caption->font();
    f.setBold(true);
    // Four points above the inherited size.
    f.setPointSize(f.pointSize() + 4);
    b.caption->setFont(f);
    b.caption->setAlignment(Qt::AlignCenter);
    b.close = new QPushButton(QStringLiteral("X"), b.panel);
    b.close->setObjectName(closeName);
    b.close->setAutoDefault(false);  // Enter in a field never closes the window
    b.close->setToolTip(QStringLiteral("Fechar"));
    // Without focus, Tab and Enter-as-Tab skip the button, so moving between fields can never land
    // on it.
    b.close->setFocusPolicy(Qt::NoFocus);
    b.close->setStyleSheet(
        QStringLiteral("QPushButton { background: #c00000; color: white; "
                       "font-weight: bold; min-width: 32px; }"));
    // The button closes `window`, not the band.
    QObject::connect(b.close, &QPushButton::clicked, window, &QWidget::close);
    // Stretch 1 gives the caption all spare width; the button keeps its own size at the right.
    h->addWidget(b.caption, 1);
    h->addWidget(b.close);
    return b;
}

}  // namespace cr
