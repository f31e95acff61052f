#pragma once

#include <QByteArray>
#include <vector>

#include "reports/engine/render.h"

namespace rpt {

// Laid-out pages kept packed (serialized and compressed, a few kilobytes a
// page instead of its items): a preview of thousands of pages stays small.
// A page is unpacked when it is shown, printed or exported.
class PageStore : public PageSink {
public:
    void page(Page &&p) override;
    // A page packed elsewhere (by packPage, on another thread).
    void addPacked(QByteArray packed) { m_packed.push_back(std::move(packed)); }
    int size() const { return int(m_packed.size()); }
    bool empty() const { return m_packed.empty(); }
    Page at(int index) const;
    void clear() { m_packed.clear(); }

private:
    std::vector<QByteArray> m_packed;
};

QByteArray packPage(const Page &page);
Page unpackPage(const QByteArray &packed);

// Writes stored pages to a file as exportPages does.
void exportStore(Format f, const QString &path, const Layout &layout, const PageStore &pages);

}  // namespace rpt
