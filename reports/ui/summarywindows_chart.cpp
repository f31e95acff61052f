// The paid-receivables chart window.
#include <QBarCategoryAxis>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QGraphicsSimpleTextItem>
#include <QHBoxLayout>
#include <QLinearGradient>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedBarSeries>
#include <QVBoxLayout>
#include <QValueAxis>
#include <algorithm>

#include "core/brformat.h"
#include "core/routines.h"
#include "reports/computations.h"
#include "reports/ui/summarywindows.h"
#include "reports/ui/summarywindows_p.h"
#include "widgets/errorbox.h"
#include "widgets/headerband.h"
#include "widgets/tfrmgeral.h"

namespace reports {

namespace {

// Names match without case; -1 when absent, and showChart then draws no bars.
int columnOf(const cr::ResultSet &rs, const QString &name) {
    for (int i = 0; i < rs.columns.size(); ++i)
        if (rs.columns[i].name.compare(name, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

// A distinct colour per bar; the side gradient gives the bars depth.
QBrush barBrush(int index) {
    // The hue steps 137 degrees from 200 and wraps at 360: index 0 gives 200, 1 gives 337, 2 gives
    // 114 (474 - 360), so neighbouring bars differ widely.
    const QColor base = QColor::fromHsv((index * 137 + 200) % 360, 190, 225);
    // In ObjectBoundingMode the 0..1 x span covers each bar's own width: light at the left edge,
    // dark at the right.
    QLinearGradient g(0, 0, 1, 0);
    g.setCoordinateMode(QGradient::ObjectBoundingMode);
    g.setColorAt(0, base.lighter(140));
    g.setColorAt(0.45, base);
    g.setColorAt(1, base.darker(160));
    return QBrush(g);
}

}  // namespace

TFrmResumoquitado::TFrmResumoquitado(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("FrmResumoquitado"));
    setWindowTitle(QStringLiteral("Grafico de Contas a Receber Quitada no Periodo"));
    setModal(true);
    auto *v = new QVBoxLayout(this);
    v->addWidget(cr::makeHeaderBand(
                     this, QStringLiteral("Gráfico de Contas a Receber Quitado Geral no Periodo"),
                     QStringLiteral("PanelTitulo"), QStringLiteral("BtnFecharX"))
                     .panel);
    auto *bar = new QHBoxLayout;
    btnGerar =
        ui::button(this, QStringLiteral("Gerar Dados para o Grafico"), QStringLiteral("btnGerar"));
    btnFechar = ui::button(this, QStringLiteral("&Fechar"), QStringLiteral("btnFechar"));
    btnImprimir =
        ui::button(this, QStringLiteral("&Imprimir Relatorio"), QStringLiteral("btnImprimir"));
    // Stays disabled until gerar has stored rows to print.
    btnImprimir->setEnabled(false);
    bar->addWidget(btnGerar);
    bar->addWidget(btnFechar);
    bar->addWidget(btnImprimir);
    bar->addStretch(1);
    v->addLayout(bar);
    chart = new QChartView(this);
    chart->setObjectName(QStringLiteral("chart"));
    chart->setAccessibleName(QStringLiteral("Gráfico de recebimentos por mês"));
    chart->setRenderHint(QPainter::Antialiasing);
    // Hidden until the first showChart; chartVazio takes its place until then.
    chart->hide();
    v->addWidget(chart, 1);
    chartVazio = new QChartView(this);
    chartVazio->setObjectName(QStringLiteral("chartVazio"));
    chartVazio->setRenderHint(QPainter::Antialiasing);
    auto *empty = new QChart;
    empty->setTitle(QStringLiteral("Informe o período e clique em Gerar Dados para o Grafico."));
    chartVazio->setChart(empty);
    chartVazio->setAccessibleName(empty->title());
    v->addWidget(chartVazio, 1);
    ProgressBar1 = ui::busyIndicator(this, QStringLiteral("ProgressBar1"));
    v->addWidget(ProgressBar1);
    resize(960, 640);

    connect(btnGerar, &QPushButton::clicked, this, &TFrmResumoquitado::gerar);
    connect(btnFechar, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnImprimir, &QPushButton::clicked, this, &TFrmResumoquitado::imprimir);
}

// Gerar and the busy bar are set before the period is asked; only `retry` re-enables Gerar. A
// cancelled dialog still stores empty rows and enables printing.
void TFrmResumoquitado::gerar() {
    cr::Connection *conn = windowConnection();
    if (!conn) return;
    // One collection per opening of the window.
    btnGerar->setEnabled(false);
    ProgressBar1->show();
    const std::optional<cr::Period> period = cr::askPeriod(this);
    const bool accepted = period.has_value();
    // Cancelled, the empty chart still names the dates the dialog kept.
    const cr::Period shown = accepted ? *period : cr::keptPeriod();
    const QDate from = shown.from, to = shown.to;
    auto retry = [this] {
        ProgressBar1->hide();
        btnGerar->setEnabled(true);
    };
    // The order is checked only for an accepted period; a kept period from a cancelled dialog is
    // never computed.
    if (accepted && !checkPeriodOrder(this, from, to)) return retry();
    // Cancelled: an empty chart, and an empty report to print.
    std::shared_ptr<const cr::ResultSet> rows = ui::shared({});
    if (accepted) {
        ui::setBusy(ProgressBar1, true);
        // On failure the previous rows, chart and print state stay as they were.
        if (!cr::guarded(this, [&] { rows = ui::shared(computePaidByMonth(*conn, from, to)); }))
            return retry();
    }
    // Stored before showChart, which reads m_rows.
    m_from = from;
    m_to = to;
    m_rows = rows;
    btnImprimir->setEnabled(true);
    showChart();
    ProgressBar1->hide();
}

void TFrmResumoquitado::showChart() {
    // A new chart each time. The labels are children of `c`, so they go with it when it is later
    // replaced, and m_labels is cleared to match.
    auto *c = new QChart;
    c->legend()->hide();
    c->setLocale(QLocale(QLocale::Portuguese, QLocale::Brazil));
    c->setLocalizeNumbers(true);
    auto *axisX = new QBarCategoryAxis(c);
    // Upright labels: a month with its year is wider than its bar.
    axisX->setLabelsAngle(-90);
    auto *axisY = new QValueAxis(c);
    axisY->setLabelFormat(QStringLiteral("%.2f"));
    m_series = new QStackedBarSeries(c);
    m_labels.clear();

    const cr::ResultSet &rs = *m_rows;
    const int cDesc = columnOf(rs, QStringLiteral("descricao"));
    const int cValue = columnOf(rs, QStringLiteral("mes01"));
    // A missing column gives zero bars: an empty chart whose axis runs 0..1.
    const int n = (cDesc < 0 || cValue < 0) ? 0 : int(rs.rows.size());
    double top = 0;
    // One set per bar, zero under the other months: each bar its colour,
    // full width, and only its own value labelled.
    for (int i = 0; i < n; ++i) {
        const cr::Row &row = rs.rows[i];
        const QString label = row.value(cDesc, rs.columns[cDesc]).toString();
        const double value = row.value(cValue, rs.columns[cValue]).toDouble();
        auto *set = new QBarSet(label);
        // With three rows, row 1's set is {0, v, 0}; in a stacked series the zeros add no height.
        for (int j = 0; j < n; ++j) set->append(j == i ? value : 0.0);
        set->setBrush(barBrush(i));
        // The outline takes the gradient's last, darkest colour.
        set->setPen(QPen(barBrush(i).gradient()->stops().last().second, 1));
        m_series->append(set);
        axisX->append(label);
        top = std::max(top, value);
        auto *text =
            new QGraphicsSimpleTextItem(br::formatFloat(QStringLiteral("#,##0.00"), value), c);
        QFont f = text->font();
        f.setBold(true);
        text->setFont(f);
        text->setZValue(10);
        m_labels << text;
    }
    c->addSeries(m_series);
    c->addAxis(axisX, Qt::AlignBottom);
    c->addAxis(axisY, Qt::AlignLeft);
    m_series->attachAxis(axisX);
    m_series->attachAxis(axisY);
    // Room above the highest bar for its value, in two rows when crowded.
    axisY->setRange(0, top > 0 ? top * 1.25 : 1);
    axisY->applyNiceNumbers();

    // setChart releases the previous chart without deleting it, so it is deleted here after the
    // swap.
    QChart *old = chart->chart();
    chart->setChart(c);
    delete old;
    // Resizes and layout changes move the plot area, so the labels follow; the direct call places
    // them now.
    connect(c, &QChart::plotAreaChanged, this, [this] { placeLabels(); });
    chartVazio->hide();
    chart->show();
    placeLabels();
}

void TFrmResumoquitado::placeLabels() {
    // Null before the first chart exists.
    if (!m_series) return;
    QChart *c = chart->chart();
    const QList<QBarSet *> sets = m_series->barSets();
    // Values wider than a bar's room take two rows, every other one raised
    // a line, so no value covers its neighbour.
    bool stagger = false;
    if (sets.size() > 1) {
        // The pixel width of one category, from the distance between x = 0 and x = 1.
        const qreal slot = c->mapToPosition(QPointF(1, 0), m_series).x() -
                           c->mapToPosition(QPointF(0, 0), m_series).x();
        for (const QGraphicsSimpleTextItem *t : m_labels)
            if (t->boundingRect().width() + 4 > slot) stagger = true;
    }
    for (int i = 0; i < m_labels.size() && i < sets.size(); ++i) {
        // Bar i stands in category i with its own value, so its top is at (i, value).
        const QPointF top = c->mapToPosition(QPointF(i, sets[i]->at(i)), m_series);
        const QRectF r = m_labels[i]->boundingRect();
        // Odd indices (1, 3, …) rise by one text height when staggered.
        const qreal lift = stagger && i % 2 ? r.height() : 0;
        // Centred on the bar, 2 pixels above its top.
        m_labels[i]->setPos(top.x() - r.width() / 2, top.y() - r.height() - 2 - lift);
    }
}

QStringList TFrmResumoquitado::valueLabels() const {
    QStringList out;
    for (const QGraphicsSimpleTextItem *t : m_labels) out << t->text();
    return out;
}

void TFrmResumoquitado::imprimir() {
    // Null until gerar has run once.
    if (!m_rows) return;
    ui::print(this, QStringLiteral("TRptResumoQuitadoAnual"), m_from, m_to, m_rows, {});
    TrimMemory();
}

}  // namespace reports
