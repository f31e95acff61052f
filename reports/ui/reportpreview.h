#pragma once

#include <QDialog>
#include <QList>

class QMenu;
#include <memory>
#include <vector>

#include "reports/engine/pagestore.h"
#include "reports/engine/render.h"
#include "reports/frame.h"
#include "reports/pageproducer.h"

class QLabel;
class QComboBox;
class QPrinter;
class QPushButton;
class QScrollArea;
class QToolButton;

namespace reports {

// The modal preview of a laid-out report: paging, zoom, printing through
// the system's print dialog, and the exports. It opens inside the screen's
// available area, zoomed to the page's width.
class ReportPreview : public QDialog {
    Q_OBJECT
public:
    ReportPreview(const rpt::Layout &layout, rpt::PageStore pages, QWidget *parent = nullptr);
    // Pages still being laid out: each shows as soon as it is ready, the
    // page count says how many are, printing and the exports wait for the
    // last one; closing stops the preparation. A failure shows the standard
    // error box and closes the preview.
    ReportPreview(const rpt::Layout &layout, std::unique_ptr<PageProducer> producer,
                  QWidget *parent = nullptr);
    ~ReportPreview() override;

    int pageCount() const { return m_pages.size(); }
    bool isComplete() const { return m_complete; }
    // What lays out the pages still to come (null for a finished report).
    const PageProducer *producer() const { return m_producer.get(); }
    // Stops preparing (when still at it) and closes with `r`.
    void done(int r) override;
    int currentPage() const { return m_current; }  // 0-based
    void setCurrentPage(int index);
    double zoom() const { return m_zoom; }
    void setZoom(double factor);
    // The page's whole width in the view, again whenever the window's size
    // changes (the opening zoom).
    void fitToWidth();
    // Only these formats stay in "Salvar como".
    void keepExportFormats(const QList<rpt::Format> &formats);
    bool fitsWidth() const { return m_fitWidth; }
    // The width the view gives a page.
    int viewWidth() const;
    rpt::Page page(int index) const { return m_pages.at(index); }  // 0-based
    const rpt::Layout &layout() const { return m_layout; }

    // Prints the printer's page range (all pages when none is set).
    void printTo(QPrinter *printer) const;
    // Writes the report; a failure shows the standard error box.
    bool exportTo(rpt::Format format, const QString &path);

public slots:
    void print();
    void exportAs(rpt::Format format);

protected:
    void resizeEvent(QResizeEvent *e) override;
    void showEvent(QShowEvent *e) override;

private:
    void build();
    void render();
    void showCount();
    void takePages();
    void prepared();
    void placeOnScreen();
    double fitZoom(double pageWidthMm) const;

    rpt::Layout m_layout;
    rpt::PageStore m_pages;
    std::unique_ptr<PageProducer> m_producer;
    bool m_complete = true;
    int m_current = 0;
    double m_zoom = 1.0;
    bool m_fitWidth = true;
    QScrollArea *m_scroll = nullptr;
    QLabel *m_view = nullptr;
    QLabel *m_pageLabel = nullptr;
    QComboBox *m_zoomBox = nullptr;
    QPushButton *m_print = nullptr;
    QToolButton *m_export = nullptr;
    QMenu *m_exportMenu = nullptr;
};

// The preview path: builds the form, shows the modal preview, releases it.
// A database error reaches the standard error box and no preview opens.
// Returns true when a preview was shown.
bool previewReport(QWidget *parent, cr::Connection &conn, const ReportRequest &req);
// The same preview, opened but not run: null when there is nothing to show
// (an error was shown, the setting rules the form out, or it was cancelled).
// `conn` must outlive the preview.
std::unique_ptr<ReportPreview> openPreview(QWidget *parent, cr::Connection &conn,
                                           const ReportRequest &req);
// Whether listings show their pages as they are laid out (on by default);
// off, they are laid out whole first, as the computing reports are.
void setProgressivePreview(bool on);
// How long preparing may take before the progress dialog shows (1000 ms).
void setProgressDelay(int ms);

}  // namespace reports
