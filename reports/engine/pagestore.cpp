/*
 * Stores laid-out pages as compressed byte arrays. packPage writes a page field by field through
 * QDataStream and compresses it, unpackPage reverses both steps, and PageStore keeps one packed
 * array per page it receives as a sink. Each call to at unpacks a fresh Page, so only the pages
 * being shown or exported exist unpacked. exportStore replays the stored pages in order through an
 * export sink.
 */
#include "reports/engine/pagestore.h"

#include <QDataStream>
#include <QIODevice>

#include "reports/engine/render.h"

namespace rpt {

namespace {

// Both directions pin the same stream version, so packed bytes are read back with the encoding
// they were written with.
constexpr auto kVersion = QDataStream::Qt_6_4;

void write(QDataStream &s, const PrintedItem &it) {
    s << qint8(it.kind) << it.mm << it.text << it.raw << qint32(it.column) << it.elide
      << qint8(it.align) << it.pt << it.bold << it.boxed << it.fill << it.drawing;
}

// Fields are read in exactly the order write writes them. Adding or moving a field in only one of
// the two functions shifts every field after it.
void read(QDataStream &s, PrintedItem &it) {
    qint8 kind = 0, align = 0;
    qint32 column = -1;
    s >> kind >> it.mm >> it.text >> it.raw >> column >> it.elide >> align >> it.pt >> it.bold >>
        it.boxed >> it.fill >> it.drawing;
    it.kind = PrintedItem::Kind(kind);
    it.align = Align(align);
    it.column = column;
}

}  // namespace

QByteArray packPage(const Page &page) {
    QByteArray raw;
    {
        QDataStream s(&raw, QIODevice::WriteOnly);
        s.setVersion(kVersion);
        // The layout is: page number, size, origin and band count, then for each band its kind,
        // rectangle and item count followed by its items.
        s << qint32(page.number) << page.sizeMm << page.originMm << quint32(page.bands.size());
        for (const PrintedBand &b : page.bands) {
            s << qint8(b.kind) << b.mm << quint32(b.items.size());
            for (const PrintedItem &it : b.items) write(s, it);
        }
    }
    // The fastest level: repeated labels and fonts shrink well enough. The
    // buffer was sized for the uncompressed page: give the rest back.
    QByteArray packed = qCompress(raw, 1);
    packed.squeeze();
    return packed;
}

Page unpackPage(const QByteArray &packed) {
    const QByteArray raw = qUncompress(packed);
    QDataStream s(raw);
    s.setVersion(kVersion);
    Page page;
    qint32 number = 0;
    // Counts default to 0, so a stream that yields nothing leaves a page without bands.
    quint32 bands = 0;
    s >> number >> page.sizeMm >> page.originMm >> bands;
    page.number = number;
    page.bands.resize(bands);
    for (PrintedBand &b : page.bands) {
        qint8 kind = 0;
        quint32 items = 0;
        s >> kind >> b.mm >> items;
        b.kind = BandKind(kind);
        b.items.resize(items);
        for (PrintedItem &it : b.items) read(s, it);
    }
    return page;
}

void PageStore::page(Page &&p) { m_packed.push_back(packPage(p)); }

Page PageStore::at(int index) const { return unpackPage(m_packed.at(size_t(index))); }

void exportStore(Format f, const QString &path, const Layout &layout, const PageStore &pages) {
    // Calls begin, then page for each stored page in order, then end, mirroring PageSink's
    // sequence.
    exportToFile(f, path, [&](PageSink &sink) {
        sink.begin(layout);
        for (int i = 0; i < pages.size(); ++i) sink.page(pages.at(i));
        sink.end();
    });
}

}  // namespace rpt
