#include "reports/frame.h"

#include <stdexcept>

#include "core/brformat.h"
#include "core/settings.h"
#include "data/dataset.h"

namespace reports {

namespace {
const QString kCompanySql = QStringLiteral("select * from configuracao");

// The rows a filtered form prints: the listings' rule, or Nfce alone for the
// forms that make no test on Pago.
RowFilter rowFilter(const ReportDef &def, const std::optional<FiscalMode> &mode) {
    // An empty filter keeps every row: the wrapped filter in stream checks !inner before calling
    // it.
    if (!mode || *mode == FiscalMode::All) return {};
    if (!def.fiscalNfceOnly) return fiscalFilter(*mode);
    // Fiscal mode keeps only rows with an Nfce value; any other mode besides All keeps only rows
    // without one.
    const bool withNfce = *mode == FiscalMode::Fiscal;
    return [withNfce](const rpt::Record &r) {
        return r.value(QStringLiteral("Nfce")).isNull() != withNfce;
    };
}
}  // namespace

ReportForm::ReportForm(cr::Connection &conn, const ReportRequest &req)
    : m_conn(conn), m_req(req), m_def(findReport(req.name)) {
    if (!m_def)
        throw std::invalid_argument(
            QStringLiteral("Relatório desconhecido: %1").arg(req.name).toStdString());
    // Only fiscal forms consult the setting. Non-fiscal forms always produce, since m_produces
    // starts true.
    if (m_def->fiscal) {
        m_mode = fiscalMode(req.fiscalSetting);
        m_produces = m_mode.has_value();
    }
    // A form that will produce nothing returns before any query, leaving the layout and data
    // empty.
    if (!m_produces) return;
    m_data.company = firstRow(m_conn, kCompanySql);
    if (m_def->prepare) m_def->prepare(m_conn, m_req, m_data);
    // Rows in the request take precedence, and compute is then not called. A form with neither
    // keeps m_data.rows null and later streams its SQL.
    if (m_def->compute)
        m_data.rows = m_req.rows
                          ? m_req.rows
                          : std::make_shared<const cr::ResultSet>(m_def->compute(m_conn, m_req));
    m_layout = m_def->layout(m_data);
    m_layout.name = m_def->name;
    m_layout.jobTitle = m_def->jobTitle;
    // Fills the kCompany placeholder that layouts such as the annual grid print.
    m_layout.texts.insert(kCompany, m_data.company.value(QStringLiteral("nome")).toString());
    if (m_def->hasTitle) m_layout.texts.insert(kTitle, titleText());
}

QString ReportForm::titleText() const {
    // The fiscal caption wins in fiscal mode. Otherwise a positive fine setting selects the fee
    // caption. Each applies only when its caption is non-empty, and caption is the fallback. The
    // start and end dates follow it, joined by " à ".
    const QString caption = (m_mode == FiscalMode::Fiscal && !m_def->captionFiscal.isEmpty())
                                ? m_def->captionFiscal
                            : (cr::settings().multaReceber > 0 && !m_def->captionWithFee.isEmpty())
                                ? m_def->captionWithFee
                                : m_def->caption;
    return caption + br::formatDate(m_req.dataI) + QStringLiteral(" à ") +
           br::formatDate(m_req.dataF);
}

cr::Params ReportForm::params() const {
    cr::Params p;
    // Note-based forms bind only the note; the period and client are not bound for them.
    if (m_def->byNote) {
        p.set(QStringLiteral("MNota"), m_req.nota);
    } else {
        // The client code is converted to a number; text that is not numeric converts to 0.
        if (m_def->byClient) p.set(QStringLiteral("MNome"), m_req.cliente.toLongLong());
        // A null date would bind as NULL and select nothing; that is what an
        // unset period means.
        p.set(QStringLiteral("DataI"), m_req.dataI);
        p.set(QStringLiteral("DataF"), m_req.dataF);
    }
    return p;
}

void ReportForm::run(RowSource &src, rpt::PageSink &sink) {
    // A fresh engine per run. rowsPrinted reflects the last run only once finish has completed.
    rpt::Engine engine(m_layout, sink, m_req.now);
    src.run([&](const rpt::Record &r) { engine.add(r); });
    engine.finish();
    m_rows = engine.rowCount();
}

void ReportForm::stream(rpt::PageSink &sink) {
    if (!m_produces) return;
    // Rows held in memory go straight to the engine; rowFilter is not applied to them.
    if (m_data.rows) {
        ResultSetSource src(m_data.rows);
        run(src, sink);
        return;
    }
    StreamSource src(m_conn, m_def->sql, params(), rowFilter(*m_def, m_mode));
    run(src, sink);
}

void ReportForm::stream(rpt::PageSink &sink, cr::Connection &on,
                        const std::function<void()> &rowSeen) {
    if (!m_produces) return;
    // Always runs the SQL on the given connection, even when m_data.rows is set. rowSeen is called
    // for every row read, before the filter decides, so it counts rows fetched rather than
    // printed.
    RowFilter filter = rowFilter(*m_def, m_mode);
    if (rowSeen)
        filter = [rowSeen, inner = std::move(filter)](const rpt::Record &r) {
            rowSeen();
            return !inner || inner(r);
        };
    StreamSource src(on, m_def->sql, params(), std::move(filter));
    run(src, sink);
}

bool ReportForm::streamsRows() const {
    // True only for forms that produce, hold no precomputed rows, have no compute or note binding,
    // and have SQL to run.
    return m_produces && !m_data.rows && !m_def->compute && !m_def->byNote && !m_def->sql.isEmpty();
}

namespace {
// Passes pages on and tells the progress callback how many there are.
class ProgressSink : public rpt::PageSink {
public:
    ProgressSink(rpt::PageSink &next, const std::function<bool(int)> &progress)
        : m_next(next), m_progress(progress) {}
    void begin(const rpt::Layout &l) override { m_next.begin(l); }
    void page(rpt::Page &&p) override {
        // The page is forwarded before the callback is asked, so a cancelled run has already
        // passed its last page on.
        m_next.page(std::move(p));
        ++m_count;
        if (m_progress && !m_progress(m_count)) throw Cancelled();
    }
    void end() override { m_next.end(); }

private:
    rpt::PageSink &m_next;
    // A reference to the caller's callback: the callback must outlive the sink.
    const std::function<bool(int)> &m_progress;
    int m_count = 0;
};
}  // namespace

void ReportForm::layOut(rpt::PageSink &target, const std::function<bool(int)> &progress) {
    ProgressSink sink(target, progress);
    if (m_data.rows) {
        ResultSetSource src(m_data.rows);
        run(src, sink);
        return;
    }
    // Parameters are copied by name onto the dataset before it is opened, and the dataset rows go
    // through the same rowFilter as streaming.
    cr::Dataset ds(&m_conn);
    ds.setSql(m_def->sql);
    const cr::Params p = params();
    for (const QString &n : p.names()) ds.setParam(n, p.value(n));
    ds.open();
    DatasetSource src(ds, rowFilter(*m_def, m_mode));
    run(src, sink);
    ds.close();
}

std::vector<rpt::Page> ReportForm::pages(const std::function<bool(int)> &progress) {
    rpt::PageCollector pages;
    // A form that does not produce returns an empty page list and never touches the database.
    if (m_produces) layOut(pages, progress);
    return std::move(pages.pages);
}

rpt::PageStore ReportForm::store(const std::function<bool(int)> &progress) {
    rpt::PageStore pages;
    if (m_produces) layOut(pages, progress);
    return pages;
}

bool exportReport(cr::Connection &conn, const ReportRequest &req, rpt::Format format,
                  const QString &path) {
    ReportForm form(conn, req);
    if (!form.produces()) return false;
    rpt::exportToFile(format, path, [&](rpt::PageSink &sink) {
        form.stream(sink);
        // Thrown before the file is kept: an empty receipt is never written.
        if (form.def().byNote && form.rowsPrinted() == 0)
            throw NotFound(QStringLiteral("Nenhum registro encontrado para a nota %1.")
                               .arg(req.nota)
                               .toStdString());
    });
    return true;
}

}  // namespace reports
