/*
 * Shows a character-mode page in a scrollable preview and sends it to a named printer on request.
 * A private widget paints the page cell by cell in the system fixed-pitch font, stretching
 * characters whose pitch spans several cells. The Imprimir button sends the page's ESC/P bytes
 * raw; a failed send shows the reason and keeps the dialog open for another try, and a successful
 * one counts the job and accepts the dialog, while Fechar rejects it.
 */
#include "settlement/ui/matrixpreview.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "printing/matrixprinter.h"

namespace cr {

namespace {

class PageView : public QWidget {
public:
    PageView(const matrix::Page &page, QWidget *parent) : QWidget(parent), m_page(page) {
        m_font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        m_font.setPointSize(11);
        const QFontMetrics fm(m_font);
        // A cell is as wide as an 'M' and a line as tall as the font; the widget leaves two spare
        // cells on each side and one spare line above and below, e.g. an 80-column page is 84
        // cells wide.
        m_cell = fm.horizontalAdvance(QLatin1Char('M'));
        m_line = fm.height();
        setFixedSize(m_cell * (page.columns() + 4), m_line * (page.lines() + 2));
        setObjectName(QStringLiteral("PaginaMatricial"));
        // The page text, one row per line, is the accessible name, so assistive tools can read
        // what is only painted.
        setAccessibleName(page.text().join(QLatin1Char('\n')));
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.fillRect(rect(), Qt::white);
        p.setPen(Qt::black);
        const QFontMetrics fm(m_font);
        // Lines and columns are counted from 1, as Page::cell takes them; column c is drawn at
        // cell c+1, after the left margin.
        for (int l = 1; l <= m_page.lines(); ++l)
            for (int c = 1; c <= m_page.columns(); ++c) {
                const matrix::Page::Cell &cell = m_page.cell(l, c);
                // Continuation cells are the right part of a wide character already drawn from the
                // cell before; blanks need nothing over the white fill.
                if (cell.continuation || cell.ch == QLatin1Char(' ')) continue;
                // A character spanning w cells is stretched to w times its width and drawn into a
                // box w cells wide, e.g. a double-width character gets stretch 200 and two cells.
                const int w = m_page.cellsPerChar(cell.pitch);
                QFont f = m_font;
                f.setStretch(w * 100);
                p.setFont(f);
                p.drawText(QRect((c + 1) * m_cell, l * m_line, w * m_cell, m_line),
                           Qt::AlignLeft | Qt::AlignVCenter, QString(cell.ch));
            }
    }

private:
    matrix::Page m_page;
    QFont m_font;
    int m_cell = 8, m_line = 14;
};

}  // namespace

TfrmMatrixPreview::TfrmMatrixPreview(const matrix::Page &page, const QString &printer,
                                     QWidget *parent)
    : QDialog(parent), m_page(page), m_printer(printer) {
    setObjectName(QStringLiteral("frmMatrixPreview"));
    setWindowTitle(QStringLiteral("Visualização da Impressão"));
    auto *v = new QVBoxLayout(this);
    auto *scroll = new QScrollArea(this);
    scroll->setWidget(new PageView(page, scroll));
    v->addWidget(scroll, 1);
    auto *h = new QHBoxLayout;
    h->addStretch(1);
    btnImprimir = new QPushButton(QStringLiteral("&Imprimir"), this);
    btnImprimir->setObjectName(QStringLiteral("btnImprimir"));
    btnImprimir->setDefault(true);
    btnFechar = new QPushButton(QStringLiteral("&Fechar"), this);
    btnFechar->setObjectName(QStringLiteral("btnFechar"));
    h->addWidget(btnImprimir);
    h->addWidget(btnFechar);
    v->addLayout(h);
    connect(btnImprimir, &QPushButton::clicked, this, &TfrmMatrixPreview::imprimir);
    connect(btnFechar, &QPushButton::clicked, this, &QDialog::reject);
    resize(640, 520);
}

void TfrmMatrixPreview::imprimir() {
    // An empty result means the job went out; any text is the reason shown to the operator.
    const QString problem = matrix::sendRaw(m_printer, m_page.escp());
    if (!problem.isEmpty()) {
        // The settlement is already saved: only the paper is missing.
        QMessageBox::warning(this, QStringLiteral("Atenção"),
                             problem + QStringLiteral("\nA baixa já está gravada; confira a "
                                                      "impressora e tente de novo."));
        return;
    }
    // Only successful sends are counted for jobsSent; the dialog then closes as accepted.
    ++m_sent;
    accept();
}

}  // namespace cr
