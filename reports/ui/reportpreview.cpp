/*
 * Shows a modal preview of report pages with paging, zoom, printing and export. It takes either a
 * finished PageStore or a PageProducer that fills the pages from another thread and reports
 * through the queued signals pagesReady and finished. Print and export stay disabled until
 * m_complete is set. render paints the current page into an image at 96 dpi times the zoom factor.
 * openPreview chooses between the two paths, runs the direct path under a delayed progress dialog,
 * and previewReport shows the result modally.
 */
#include "reports/ui/reportpreview.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressDialog>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <memory>

#include "widgets/errorbox.h"

namespace reports {

ReportPreview::ReportPreview(const rpt::Layout &layout, rpt::PageStore pages, QWidget *parent)
    : QDialog(parent), m_layout(layout), m_pages(std::move(pages)) {
    // All pages are already present, so no producer is started.
    build();
}

ReportPreview::ReportPreview(const rpt::Layout &layout, std::unique_ptr<PageProducer> producer,
                             QWidget *parent)
    : QDialog(parent), m_layout(layout), m_producer(std::move(producer)), m_complete(false) {
    build();
    // Queued, so the producer's signals from its own thread run these slots in the dialog's
    // thread.
    connect(m_producer.get(), &PageProducer::pagesReady, this, &ReportPreview::takePages,
            Qt::QueuedConnection);
    connect(m_producer.get(), &PageProducer::finished, this, &ReportPreview::prepared,
            Qt::QueuedConnection);
    // Started only after both connections exist, so no early signal is missed.
    m_producer->start();
}

void ReportPreview::build() {
    setObjectName(QStringLiteral("ReportPreview"));
    setWindowTitle(m_layout.jobTitle.isEmpty()
                       ? QStringLiteral("Visualizar Impressão - %1").arg(m_layout.name)
                       : m_layout.jobTitle);
    setModal(true);

    auto *bar = new QHBoxLayout;
    auto button = [&](const char *name, const QString &text, auto slot) {
        auto *b = new QPushButton(text, this);
        b->setObjectName(QString::fromLatin1(name));
        // Not auto-default, so Enter does not press a toolbar button.
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, slot);
        bar->addWidget(b);
        return b;
    };
    button("btnFirst", QStringLiteral("|<"), [this] { setCurrentPage(0); });
    // setCurrentPage clamps its index, so "<" on the first page stays on that page.
    button("btnPrior", QStringLiteral("<"), [this] { setCurrentPage(m_current - 1); });
    m_pageLabel = new QLabel(this);
    m_pageLabel->setObjectName(QStringLiteral("lblPage"));
    // Wide enough for the count as it grows: the buttons beside it stay put.
    m_pageLabel->setMinimumWidth(m_pageLabel->fontMetrics().horizontalAdvance(
        QStringLiteral("Página 99999 de 99999 (preparando...)")));
    bar->addWidget(m_pageLabel);
    button("btnNext", QStringLiteral(">"), [this] { setCurrentPage(m_current + 1); });
    button("btnLast", QStringLiteral(">|"), [this] { setCurrentPage(pageCount() - 1); });

    m_zoomBox = new QComboBox(this);
    m_zoomBox->setObjectName(QStringLiteral("cbZoom"));
    m_zoomBox->setAccessibleName(QStringLiteral("Zoom"));
    // The data value 0.0 marks fit to width; the other entries store factors, e.g. "125%" stores
    // 1.25.
    m_zoomBox->addItem(QStringLiteral("Largura da página"), 0.0);
    for (int z : {50, 75, 100, 125, 150, 200, 300})
        m_zoomBox->addItem(QStringLiteral("%1%").arg(z), z / 100.0);
    m_zoomBox->setCurrentIndex(0);
    connect(m_zoomBox, &QComboBox::activated, this, [this](int i) {
        const double z = m_zoomBox->itemData(i).toDouble();
        if (z > 0)
            setZoom(z);
        else
            fitToWidth();
    });
    bar->addWidget(m_zoomBox);

    m_print = button("btnPrint", QStringLiteral("&Imprimir"), &ReportPreview::print);
    auto *exp = new QToolButton(this);
    m_export = exp;
    exp->setObjectName(QStringLiteral("btnExport"));
    exp->setText(QStringLiteral("&Salvar como"));
    exp->setPopupMode(QToolButton::InstantPopup);
    auto *menu = new QMenu(exp);
    const std::pair<rpt::Format, QString> formats[] = {
        {rpt::Format::Pdf, QStringLiteral("PDF")},
        {rpt::Format::Xlsx, QStringLiteral("Planilha (XLSX)")},
        {rpt::Format::Rtf, QStringLiteral("Rich Text (RTF)")},
        {rpt::Format::XmlSheet, QStringLiteral("Planilha XML")},
        {rpt::Format::Text, QStringLiteral("Texto")},
        {rpt::Format::Csv, QStringLiteral("CSV (separador \";\")")},
        {rpt::Format::Svg, QStringLiteral("SVG")}};
    for (const auto &[f, name] : formats) {
        QAction *a = menu->addAction(name);
        // The name comes from the format's suffix, and keepExportFormats matches on these names.
        a->setObjectName(QStringLiteral("actExport_") + rpt::formatSuffix(f));
        // A copy captured by value in the lambda.
        const rpt::Format fmt = f;
        connect(a, &QAction::triggered, this, [this, fmt] { exportAs(fmt); });
    }
    exp->setMenu(menu);
    m_exportMenu = menu;
    bar->addWidget(exp);
    bar->addStretch();
    button("btnClose", QStringLiteral("&Fechar"), &QDialog::accept);
    // Both stay disabled while a producer is still running.
    m_print->setEnabled(m_complete);
    m_export->setEnabled(m_complete);

    m_scroll = new QScrollArea(this);
    m_scroll->setBackgroundRole(QPalette::Dark);
    m_scroll->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_view = new QLabel;
    m_view->setObjectName(QStringLiteral("pageView"));
    m_scroll->setWidget(m_view);

    auto *v = new QVBoxLayout(this);
    v->addLayout(bar);
    v->addWidget(m_scroll, 1);
    placeOnScreen();
    // With no pages, render only sets the label, to "Página 0 de 0".
    render();
}

ReportPreview::~ReportPreview() {
    if (m_producer) {
        // Disconnected first, so the producer's signals stop reaching this dialog while it stops.
        m_producer->disconnect(this);
        m_producer->stop();
    }
}

void ReportPreview::done(int r) {
    // Once complete, prepared has already stopped the producer.
    if (m_producer && !m_complete) {
        // Nothing more is shown: stop the server and the thread now.
        m_producer->disconnect(this);
        m_producer->stop();
    }
    QDialog::done(r);
}

void ReportPreview::takePages() {
    if (!m_producer) return;
    // The first batch renders page 1; later batches only update the count, so the page on screen
    // does not jump.
    const bool first = m_pages.empty();
    for (QByteArray &p : m_producer->takePages()) m_pages.addPacked(std::move(p));
    if (first && !m_pages.empty())
        render();
    else
        showCount();
}

void ReportPreview::prepared() {
    // A second finished signal, or one after the producer has gone, is ignored.
    if (!m_producer || m_complete) return;
    takePages();
    m_producer->stop();  // the thread has ended: joins at once
    // On a producer error the exception is shown through guarded and the dialog is rejected.
    if (const std::exception_ptr e = m_producer->error()) {
        cr::guarded(this, [&] { std::rethrow_exception(e); });
        reject();
        return;
    }
    m_complete = true;
    m_print->setEnabled(true);
    m_export->setEnabled(true);
    // Repaints when there is one page or nothing has been painted yet; otherwise only the label
    // changes, dropping "(preparando...)".
    if (m_pages.size() == 1 || m_view->pixmap().isNull())
        render();
    else
        showCount();
}

void ReportPreview::showCount() {
    QString text =
        QStringLiteral("Página %1 de %2").arg(pageCount() ? m_current + 1 : 0).arg(pageCount());
    if (!m_complete) text += QStringLiteral(" (preparando...)");
    m_pageLabel->setText(text);
}

// Room for the window's frame before it is known (it is once shown).
constexpr QMargins kFrameGuess(8, 32, 8, 8);

void ReportPreview::placeOnScreen() {
    // Prefers the parent's screen, then the primary screen; with no screen at all the dialog only
    // gets a fixed size.
    QScreen *s = parentWidget() ? parentWidget()->screen() : screen();
    if (!s) s = QGuiApplication::primaryScreen();
    if (!s) {
        resize(1000, 760);
        return;
    }
    const QRect avail = s->availableGeometry();
    const QRect frame = frameGeometry(), inner = geometry();
    // The real frame margins are used only while the window is visible and its frame differs from
    // its inner geometry; otherwise kFrameGuess.
    const QMargins m =
        isVisible() && frame != inner
            ? QMargins(inner.left() - frame.left(), inner.top() - frame.top(),
                       frame.right() - inner.right(), frame.bottom() - inner.bottom())
            : kFrameGuess;
    // The inner area is at most 1000 by 760, centred in the available area. Example: available
    // 1366×728 at (0,0) with the guessed margins gives w 1000, h 688, x 8+(1350-1000)/2 = 183, y
    // 32.
    const int w = std::min(1000, avail.width() - m.left() - m.right());
    const int h = std::min(760, avail.height() - m.top() - m.bottom());
    const int x = avail.x() + m.left() + (avail.width() - m.left() - m.right() - w) / 2;
    const int y = avail.y() + m.top() + (avail.height() - m.top() - m.bottom() - h) / 2;
    setGeometry(x, y, w, h);
}

void ReportPreview::showEvent(QShowEvent *e) {
    QDialog::showEvent(e);
    // The real frame is known once the window is up: keep it inside.
    QTimer::singleShot(0, this, [this] {
        QScreen *s = screen();
        if (s && !s->availableGeometry().contains(frameGeometry())) placeOnScreen();
    });
}

void ReportPreview::resizeEvent(QResizeEvent *e) {
    QDialog::resizeEvent(e);
    // A resize changes the rendering only in fit-width mode.
    if (m_fitWidth && !m_pages.empty()) render();
}

int ReportPreview::viewWidth() const {
    // As if the vertical scroll bar were there: a page taller than the view
    // brings it.
    return m_scroll->width() - 2 * m_scroll->frameWidth() -
           m_scroll->verticalScrollBar()->sizeHint().width();
}

double ReportPreview::fitZoom(double pageWidthMm) const {
    // Millimetres to pixels at 96 dpi: an A4 width of 210 mm is about 793.7 px, so a view width of
    // 800 gives about 798/793.7 ≈ 1.005.
    const double px = pageWidthMm * 96 / 25.4;
    // Two pixels are kept free, and the range 0.1 to 4.0 is wider than setZoom's 0.25 floor.
    return std::clamp((viewWidth() - 2) / px, 0.1, 4.0);
}

void ReportPreview::fitToWidth() {
    m_fitWidth = true;
    m_zoomBox->setCurrentIndex(0);
    render();
}

void ReportPreview::setCurrentPage(int index) {
    // Example: with 5 pages, 7 becomes 4 and -1 becomes 0; with no pages any index becomes 0.
    const int clamped = std::clamp(index, 0, std::max(0, pageCount() - 1));
    // The same page is painted again only while nothing is shown yet.
    if (clamped == m_current && !m_view->pixmap().isNull()) return;
    m_current = clamped;
    render();
}

void ReportPreview::setZoom(double factor) {
    m_fitWidth = false;
    m_zoom = std::clamp(factor, 0.25, 4.0);
    // Looked up with the clamped factor; i > 0 never selects the fit-width entry, and a factor not
    // in the list leaves the box as it is.
    const int i = m_zoomBox->findData(m_zoom);
    if (i > 0) m_zoomBox->setCurrentIndex(i);
    render();
}

void ReportPreview::render() {
    showCount();
    if (m_pages.empty()) return;
    const rpt::Page page = m_pages.at(m_current);
    if (m_fitWidth) m_zoom = fitZoom(page.sizeMm.width());
    const double dpi = 96 * m_zoom;
    const double dpmm = dpi / 25.4;
    // Size is millimetres times dots per millimetre: A4 at 100% is about 793×1122 px.
    QImage img(QSize(int(page.sizeMm.width() * dpmm), int(page.sizeMm.height() * dpmm)),
               QImage::Format_RGB32);
    // Dots per inch divided by 0.0254 gives dots per metre.
    img.setDotsPerMeterX(int(dpi / 0.0254));
    img.setDotsPerMeterY(int(dpi / 0.0254));
    img.fill(Qt::white);
    {
        // Scoped so painting ends before the image becomes a pixmap.
        QPainter p(&img);
        rpt::paintPage(p, page);
    }
    m_view->setPixmap(QPixmap::fromImage(img));
    m_view->resize(img.size());
}

void ReportPreview::printTo(QPrinter *printer) const {
    printer->setFullPage(true);
    printer->setPageLayout(rpt::pageLayout(m_layout.paper));
    // Values of 0 or less become the first page, and a missing or too-large end becomes the last
    // page.
    int from = printer->fromPage(), to = printer->toPage();
    if (from <= 0) from = 1;
    if (to <= 0 || to > pageCount()) to = pageCount();
    QPainter p;
    bool first = true;
    for (int i = from; i <= to; ++i) {
        if (first) {
            // The painter begins on the first printed page; if it cannot, nothing is printed and
            // no message is shown. Later pages start with newPage.
            if (!p.begin(printer)) return;
        } else {
            printer->newPage();
        }
        first = false;
        // The dialog counts pages from 1 and the store from 0.
        rpt::paintPage(p, m_pages.at(i - 1));
    }
}

void ReportPreview::print() {
    if (!m_complete) return;
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageLayout(rpt::pageLayout(m_layout.paper));
    printer.setDocName(m_layout.jobTitle.isEmpty() ? m_layout.name : m_layout.jobTitle);
    QPrintDialog dlg(&printer, this);
    // The range never drops below 1, even with no pages.
    dlg.setMinMax(1, std::max(1, pageCount()));
    if (dlg.exec() != QDialog::Accepted) return;
    printTo(&printer);
}

bool ReportPreview::exportTo(rpt::Format format, const QString &path) {
    if (!m_complete) return false;
    // Errors go through guarded, and its result is returned as the export's success.
    return cr::guarded(this, [&] { rpt::exportStore(format, path, m_layout, m_pages); });
}

void ReportPreview::exportAs(rpt::Format format) {
    if (!m_complete) return;
    const QString path = QFileDialog::getSaveFileName(
        this, QStringLiteral("Salvar relatório"), m_layout.name + u'.' + rpt::formatSuffix(format),
        rpt::formatFilter(format));
    if (path.isEmpty()) return;
    exportTo(format, path);
}

namespace {
// Read by openPreview on each call, before the progress dialog appears.
int g_progressDelayMs = 1000;
// When false, every report takes the direct path with the progress dialog.
bool g_progressive = true;
}  // namespace

void setProgressDelay(int ms) { g_progressDelayMs = ms; }
void setProgressivePreview(bool on) { g_progressive = on; }

std::unique_ptr<ReportPreview> openPreview(QWidget *parent, cr::Connection &conn,
                                           const ReportRequest &req) {
    std::unique_ptr<ReportPreview> preview;
    bool pdfOnly = false;
    // An exception while building or preparing the form goes through guarded and leaves preview
    // null.
    cr::guarded(parent, [&] {
        auto form = std::make_unique<ReportForm>(conn, req);
        // A form that produces nothing gives no preview, so previewReport returns false.
        if (!form->produces()) return;
        pdfOnly = form->def().pdfOnly;
        if (g_progressive && form->streamsRows()) {
            // Its own session on the same database: the rows stream to a
            // thread while this one keeps the windows painted.
            const rpt::Layout layout = form->layout();
            preview = std::make_unique<ReportPreview>(
                layout, std::make_unique<PageProducer>(std::move(form), conn), parent);
            return;
        }
        // Shown only when preparing takes more than about a second; until
        // then no event is processed, so nothing else can start meanwhile.
        std::unique_ptr<QProgressDialog> progress;
        QElapsedTimer clock;
        clock.start();
        rpt::PageStore pages;
        try {
            // Called with the pages done so far. It returns false once Cancel is pressed; a
            // Cancelled exception from store is caught below, and then nothing is shown.
            pages = form->store([&](int done) {
                if (!progress) {
                    // Until the delay passes, the callback returns true without processing any
                    // events.
                    if (clock.elapsed() < g_progressDelayMs) return true;
                    // A range of 0 to 0 makes a busy indicator rather than a percentage.
                    progress = std::make_unique<QProgressDialog>(
                        QString(), QStringLiteral("Cancelar"), 0, 0, parent);
                    progress->setWindowModality(Qt::WindowModal);
                    progress->setMinimumDuration(0);
                }
                progress->setLabelText(
                    QStringLiteral("Preparando o relatório: %1 página(s)").arg(done));
                if (!progress->isVisible()) progress->show();
                // Lets the dialog paint and register a click on Cancel.
                QCoreApplication::processEvents();
                return !progress->wasCanceled();
            });
        } catch (const Cancelled &) {
            return;  // cancelled: nothing is shown
        }
        progress.reset();
        preview = std::make_unique<ReportPreview>(form->layout(), std::move(pages), parent);
    });
    // A form made for paper is saved as PDF only.
    if (preview && pdfOnly) preview->keepExportFormats({rpt::Format::Pdf});
    return preview;
}

void ReportPreview::keepExportFormats(const QList<rpt::Format> &formats) {
    // Actions of other formats are hidden, not removed.
    for (QAction *a : m_exportMenu->actions()) {
        bool kept = false;
        for (rpt::Format f : formats)
            kept = kept || a->objectName() == QStringLiteral("actExport_") + rpt::formatSuffix(f);
        a->setVisible(kept);
    }
}

bool previewReport(QWidget *parent, cr::Connection &conn, const ReportRequest &req) {
    const std::unique_ptr<ReportPreview> preview = openPreview(parent, conn, req);
    if (!preview) return false;
    // Blocks until the dialog closes; the preview is destroyed on return, and its destructor stops
    // any producer still running.
    preview->exec();
    // True once the preview was shown, whether or not anything was printed.
    return true;
}

}  // namespace reports
