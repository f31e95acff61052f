#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include "data/connection.h"
#include "reports/engine/pagestore.h"
#include "reports/engine/render.h"
#include "reports/forms.h"
#include "reports/source.h"

namespace reports {

// One run of one report form: which form, for which period (or note), under
// which fiscal setting.
struct ReportRequest {
    QString name;
    QDate dataI;
    QDate dataF;
    QString fiscalSetting = QStringLiteral("N");
    QString nota;     // MNota of the receipts
    QString cliente;  // MNome of the per-client report: the client's code
    // The carnê of these installments (Controle) instead of a whole note.
    QList<qint64> controles;
    // Rows a window already computed (printed as they are, not computed
    // again): the annual movement's and the chart's reports.
    std::shared_ptr<const cr::ResultSet> rows;
    QDateTime now = QDateTime::currentDateTime();
};

// The report form of the calling protocol: created for one command, it reads
// the company row and what else it prints, gives its main query the period
// and writes the title line; it is gone when the run is.
class ReportForm {
public:
    // Throws std::invalid_argument for an unknown form, DbError from the
    // server.
    ReportForm(cr::Connection &conn, const ReportRequest &req);

    // False when the fiscal setting is not F, N or A and the form honours it:
    // then nothing is produced and nothing is said.
    bool produces() const { return m_produces; }
    const ReportDef &def() const { return *m_def; }
    const rpt::Layout &layout() const { return m_layout; }
    QString titleText() const;

    // Streams the main query through the engine into `sink`.
    void stream(rpt::PageSink &sink);
    // The same on another connection to the same database (the preview's
    // own, on a thread of its own): only the main query runs there. The
    // layout may look up what the form read, so the form outlives the run.
    // `rowSeen`, when given, hears of every row as it arrives.
    void stream(rpt::PageSink &sink, cr::Connection &on, const std::function<void()> &rowSeen = {});
    // Whether the pages come straight from the main query, so they can be
    // shown as they are laid out: listings, letters, card and cheque
    // reports. Computing reports and receipts are laid out whole first.
    bool streamsRows() const;
    int rowsPrinted() const { return m_rows; }
    // Opens the main query as a dataset and lays out every page (the preview).
    // `progress` hears the count of pages laid out so far; when it answers
    // false the run stops with Cancelled.
    std::vector<rpt::Page> pages(const std::function<bool(int)> &progress = {});
    // The same, the pages kept packed (the preview of a long report).
    rpt::PageStore store(const std::function<bool(int)> &progress = {});

private:
    cr::Params params() const;
    void run(RowSource &src, rpt::PageSink &sink);
    void layOut(rpt::PageSink &sink, const std::function<bool(int)> &progress);

    cr::Connection &m_conn;
    ReportRequest m_req;
    const ReportDef *m_def = nullptr;
    std::optional<FiscalMode> m_mode;
    bool m_produces = true;
    RunData m_data;
    rpt::Layout m_layout;
    int m_rows = 0;
};

// The user stopped a preview while it was being prepared.
class Cancelled : public std::runtime_error {
public:
    Cancelled() : std::runtime_error("cancelled") {}
};

// A receipt whose note or control selects no row: nothing is written.
class NotFound : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Writes a report to a file. Returns false (and writes nothing) when the
// fiscal setting rules it out; throws DbError, rpt::ExportError or
// std::invalid_argument, or NotFound for a receipt of no row.
bool exportReport(cr::Connection &conn, const ReportRequest &req, rpt::Format format,
                  const QString &path);

}  // namespace reports
