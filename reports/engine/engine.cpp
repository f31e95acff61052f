/*
 * Lays out report records into pages and hands each finished page to a PageSink. The constructor
 * turns every Sum item, and every Qr item with sumText, into a numbered running total. Each add
 * call then closes and opens groups by key, breaks the page when needed, adds to the totals and
 * places the detail bands. finish prints the group footers and summary and closes the last page.
 * Bands go down the page from m_y; m_bottom is where the page footer starts. Body bands may break
 * the page, while header, title, column-header and footer bands never do.
 */
#include "reports/engine/engine.h"

#include <algorithm>
#include <cmath>

#include "core/brformat.h"

namespace rpt {

namespace {

// A null key equals only another null key. Other keys are compared by their string form, so int 1
// and string "1" count as the same group.
bool sameKey(const QVariant &a, const QVariant &b) {
    if (a.isNull() || b.isNull()) return a.isNull() == b.isNull();
    return a.toString() == b.toString();
}

// Sum items hold their slot number in `field` once compiled; the original
// field name moves to the slot.
void compileSums(std::vector<Band> &bands, std::vector<QString> &fields, std::vector<Expr> &exprs,
                 std::vector<int> *footerSlots) {
    // Slots are numbered in band order across all calls, so the third sum found anywhere gets
    // field "2". The engine later reads m_sums[field.toInt()], so compiled items no longer hold a
    // field name.
    for (Band &b : bands)
        for (Item &it : b.items)
            if (it.kind == ItemKind::Sum || (it.kind == ItemKind::Qr && it.sumText)) {
                fields.push_back(it.field);
                exprs.push_back(it.expr);
                it.field = QString::number(fields.size() - 1);
                if (footerSlots) footerSlots->push_back(int(fields.size() - 1));
            }
}

// A mask with no decimal point means a whole number, so "#,##0" is whole and "#,##0.00" is not.
bool wholeMask(const QString &mask) { return !mask.contains(u'.'); }

// The value behind a printed text, as spreadsheets take it: a date, a
// whole number (codes, counts) or money (a double); texts stay texts.
QVariant typedValue(const QVariant &v, const QString &mask) {
    // Null or invalid values give an invalid QVariant, which leaves the item without a raw value.
    if (v.isNull() || !v.isValid()) return {};
    switch (v.typeId()) {
        case QMetaType::QDate:
            return v;
        case QMetaType::QDateTime:
            return v.toDateTime().date();
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
            // An integer under a decimal mask becomes money: 5 with mask "0.00" gives 5.0.
            if (!mask.isEmpty() && !wholeMask(mask)) return v.toDouble();
            return v.toLongLong();
        case QMetaType::Double:
        case QMetaType::Float: {
            const double d = v.toDouble();
            if (!std::isfinite(d)) return {};
            // Without a mask, 12.0 becomes 12 but 12.5 stays a double, and magnitudes of 1e15 or
            // more stay doubles. With a whole mask the value is rounded, so 12.6 with "0" gives
            // 13.
            if (mask.isEmpty() ? (std::floor(d) == d && std::fabs(d) < 1e15) : wholeMask(mask))
                return qint64(std::llround(d));
            return d;
        }
        default:
            break;
    }
    // Other types, such as strings, get a number only when a mask is given and they parse: "12.5"
    // with mask "0.00" gives 12.5. Without a mask, or when parsing fails, they stay text.
    if (!mask.isEmpty()) {
        bool ok = false;
        const double d = v.toDouble(&ok);
        if (ok) return wholeMask(mask) ? QVariant(qint64(std::llround(d))) : QVariant(d);
    }
    return {};
}

}  // namespace

Engine::Engine(const Layout &layout, PageSink &sink, const QDateTime &now)
    : m_layout(layout), m_sink(sink), m_now(now), m_paper(paperSpec(layout.paper)) {
    std::vector<QString> fields;
    std::vector<Expr> exprs;
    for (auto *bands : {&m_layout.pageHeader, &m_layout.title, &m_layout.columnHeader,
                        &m_layout.detail, &m_layout.summary, &m_layout.pageFooter})
        compileSums(*bands, fields, exprs, nullptr);
    for (Group &g : m_layout.groups) {
        compileSums(g.headers, fields, exprs, nullptr);
        m_groupFooterSlots.emplace_back();
        compileSums(g.footers, fields, exprs, &m_groupFooterSlots.back());
    }
    // Every total starts at zero, in slot order.
    for (size_t i = 0; i < fields.size(); ++i) m_sums.push_back({fields[i], exprs[i], 0});
    assignColumns(m_layout);

    double footer = 0;
    for (const Band &b : m_layout.pageFooter) footer += b.height;
    // The page footers' total height is kept free at the bottom of every page; closePage prints
    // the footers in that reserved strip.
    m_baseBottom = m_bottom = m_paper.sizeMm.height() - m_paper.marginsMm.bottom() - footer;
    m_sink.begin(m_layout);
}

Engine::~Engine() = default;

QVariant Engine::keyOf(const Group &g, const Record &rec) const {
    return g.key ? g.key(rec) : rec.value(g.field);
}

void Engine::add(const Record &rec) {
    if (m_finished) return;
    // A negative maxRows means no limit. Records past the limit are dropped with no effect on
    // totals or groups.
    if (m_layout.maxRows >= 0 && m_rows >= m_layout.maxRows) return;

    std::vector<QVariant> keys;
    keys.reserve(m_layout.groups.size());
    for (const Group &g : m_layout.groups) keys.push_back(keyOf(g, rec));

    // changed is the outermost group level whose key differs from the previous record. With levels
    // A and B, a change only in B gives 1, so only B's footer and header print. The first record
    // leaves it at 0, so every header opens.
    size_t changed = 0;
    if (m_prev) {
        changed = keys.size();
        for (size_t i = 0; i < keys.size(); ++i)
            if (!sameKey(keys[i], m_prevKeys[i])) {
                changed = i;
                break;
            }
        closeGroups(changed);
    }
    openGroups(changed, rec);

    // The page break comes first, so the page it closes counts only its rows.
    if (!m_layout.detail.empty()) makeRoom(m_layout.detail.front(), &rec);
    // The row is counted before the detail bands print, so a RowCount item in them shows this
    // row's number.
    ++m_rows;
    for (SumSlot &s : m_sums) {
        const QVariant v = s.expr ? s.expr(rec) : rec.value(s.field);
        if (!v.isNull()) s.value += v.toDouble();
    }
    for (const Band &b : m_layout.detail) place(b, &rec);

    // The previous record and its keys are kept because group footers and the page footer print
    // after the next record has arrived.
    m_prev = rec.clone();
    m_prevKeys = std::move(keys);
}

void Engine::closeGroups(size_t from) {
    // Groups close from the innermost out to level `from`, and each footer prints with the last
    // record of its group.
    for (size_t i = m_layout.groups.size(); i-- > from;) {
        for (const Band &b : m_layout.groups[i].footers) place(b, m_prev.get());
        // A group's sums start again after its footer has printed them.
        for (int slot : m_groupFooterSlots[i]) m_sums[slot].value = 0;
    }
}

void Engine::openGroups(size_t from, const Record &rec) {
    for (size_t i = from; i < m_layout.groups.size(); ++i) {
        const Group &g = m_layout.groups[i];
        // A newPage group breaks only when the current page already holds body bands, so a new
        // group never leaves a blank page behind.
        if (g.newPage && m_page && m_pageHasBody) closePage();
        for (const Band &b : g.headers) place(b, &rec);
    }
}

// Calling finish more than once does nothing after the first call, and add is ignored afterwards.
void Engine::finish() {
    if (m_finished) return;
    if (m_prev) closeGroups(0);
    for (const Band &b : m_layout.summary) place(b, m_prev.get());
    // With no records at all, one page is still opened so the headers, summary and footers are
    // emitted.
    if (!m_page) openPage(m_prev.get());
    closePage();
    m_finished = true;
    m_sink.end();
}

void Engine::openPage(const Record *rec) {
    m_page = std::make_unique<Page>();
    m_page->number = ++m_pageNumber;
    m_page->sizeMm = m_paper.sizeMm;
    m_page->originMm = QPointF(m_paper.marginsMm.left(), m_paper.marginsMm.top());
    m_y = m_paper.marginsMm.top();
    m_bottom = m_baseBottom;
    m_pageHasBody = false;
    // These bands are placed with body false: they cannot trigger a break and do not mark the page
    // as having a body.
    for (const Band &b : m_layout.pageHeader) place(b, rec, false);
    if (m_pageNumber == 1)
        for (const Band &b : m_layout.title) place(b, rec, false);
    for (const Band &b : m_layout.columnHeader) place(b, rec, false);
}

void Engine::closePage() {
    if (!m_page) return;
    // The footer is drawn at the reserved bottom, whatever is left empty above it.
    m_y = m_bottom;
    const Record *rec = m_prev.get();
    for (const Band &b : m_layout.pageFooter) place(b, rec, false);
    Page done = std::move(*m_page);
    m_page.reset();
    m_sink.page(std::move(done));
}

void Engine::makeRoom(const Band &band, const Record *rec) {
    if (!m_page) openPage(rec);
    if (m_layout.roll) return;  // the page grows instead: see place
    // A fillPage band needs a page of its own, while any other band breaks only when it would pass
    // the bottom, with 1e-6 tolerance. A page with no body never breaks, so an oversized band is
    // placed rather than looping on empty pages.
    const bool tooTall = band.fillPage ? m_pageHasBody : m_y + band.height > m_bottom + 1e-6;
    if (tooTall && m_pageHasBody) {
        closePage();
        openPage(rec);
    }
}

void Engine::place(const Band &band, const Record *rec, bool body) {
    if (body)
        makeRoom(band, rec);
    else if (!m_page)
        openPage(rec);
    // A fillPage band stretches down to the footer; for example, with m_y at 100 and m_bottom at
    // 270 it gets a height of 170.
    const double h = band.fillPage ? std::max(band.height, m_bottom - m_y) : band.height;
    const double x0 = m_paper.marginsMm.left();
    PrintedBand pb;
    pb.kind = band.kind;
    pb.mm = QRectF(
        x0, m_y, m_paper.sizeMm.width() - m_paper.marginsMm.left() - m_paper.marginsMm.right(), h);
    if (band.framed) {
        PrintedItem r;
        r.kind = PrintedItem::Rect;
        r.mm = pb.mm;
        pb.items.push_back(r);
    }
    for (const Item &it : band.items) pb.items.push_back(render(it, rec, x0, m_y));
    m_page->bands.push_back(std::move(pb));
    m_y += h;
    // In roll mode the page grows by the overflow, and the bottom moves with it.
    if (m_layout.roll && m_y > m_bottom) {
        m_page->sizeMm.rheight() += m_y - m_bottom;
        m_bottom = m_y;
    }
    if (body) m_pageHasBody = true;
}

PrintedItem Engine::render(const Item &it, const Record *rec, double x, double y) {
    PrintedItem out;
    out.mm = it.mm.translated(x, y);
    out.align = it.align;
    out.pt = it.pt;
    out.bold = it.bold;
    out.boxed = it.boxed;
    out.column = it.column;
    out.fill = it.fill;
    out.drawing = it.drawing;
    switch (it.kind) {
        case ItemKind::Line:
            out.kind = PrintedItem::Line;
            return out;
        case ItemKind::Rect:
            out.kind = PrintedItem::Rect;
            return out;
        case ItemKind::Qr:
            out.kind = PrintedItem::Qr;
            if (it.sumText)
                out.text = it.sumText(m_sums[size_t(it.field.toInt())].value, rec);
            else if (rec && it.expr)
                out.text = it.expr(*rec).toString();
            return out;
        case ItemKind::Label:
            out.text = it.text;
            out.elide = it.elide;
            return out;
        case ItemKind::Field: {
            QVariant v;
            if (rec) v = it.expr ? it.expr(*rec) : rec->value(it.field);
            // The value is formatted and prefixed by the label text. The raw typed value is set
            // only when there is no prefix, so exported cells hold a bare date or number.
            out.text = it.text + formatValue(v, it.mask);
            if (it.text.isEmpty()) out.raw = typedValue(v, it.mask);
            // Names and conditions may be shortened; codes kept as text
            // ("100/1", "0012") may not.
            out.elide = !out.raw.isValid() && v.typeId() == QMetaType::QString &&
                        std::any_of(out.text.cbegin(), out.text.cend(),
                                    [](QChar c) { return c.isLetter(); });
            return out;
        }
        case ItemKind::Text:
            out.text = it.text + m_layout.texts.value(it.field);
            return out;
        case ItemKind::Date:
            out.text = it.text + br::formatDate(m_now.date());
            return out;
        case ItemKind::DateTime:
            out.text = it.text + br::formatDateTime(m_now);
            return out;
        case ItemKind::Time:
            out.text = it.text + br::formatTime(m_now.time());
            return out;
        case ItemKind::PageNumber:
            out.text = it.text + QString::number(m_pageNumber);
            return out;
        case ItemKind::RowCount:
            // Counts print with thousands separators; the raw count is kept only without a prefix.
            out.text = it.text + br::formatFloat(QStringLiteral("###,##0.###"), m_rows);
            if (it.text.isEmpty()) out.raw = qint64(m_rows);
            return out;
        case ItemKind::Sum: {
            const double v = m_sums[size_t(it.field.toInt())].value;
            if (it.sumText) {
                out.text = it.sumText(v, rec);
                return out;
            }
            out.text = it.text + br::formatFloat(it.mask, v);
            if (it.text.isEmpty()) out.raw = typedValue(v, it.mask);
            return out;
        }
    }
    return out;
}

}  // namespace rpt
