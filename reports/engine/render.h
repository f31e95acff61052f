#pragma once

#include <QIODevice>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include "reports/engine/engine.h"

class QPainter;
class QPdfWriter;

namespace rpt {

// Paints one page; the painter's device gives the resolution. A text wider
// than its box is shortened with "…" when it may be (PrintedItem::elide);
// any other is set in a smaller size until it fits, so no figure is cut.
void paintPage(QPainter &painter, const Page &page);

// Width in millimetres the item's text takes at its own size, and the room
// its box gives it.
double textWidthMm(const PrintedItem &item);
double roomMm(const PrintedItem &item);

// Keeps every page: the preview pages through them.
class PageCollector : public PageSink {
public:
    void page(Page &&p) override { pages.push_back(std::move(p)); }
    std::vector<Page> pages;
};

enum class Format { Pdf, Xlsx, Rtf, XmlSheet, Text, Csv, Svg };
std::optional<Format> formatFromName(const QString &nameOrSuffix);  // "pdf", "csv", "txt" ...
QString formatSuffix(Format f);
QString formatFilter(Format f);  // for file dialogs

// A sink that writes each page as it arrives. Xlsx writes to `path`, every
// other format to `device`. Svg needs the pages whole: see writeSvg.
std::unique_ptr<PageSink> makeWriter(Format f, QIODevice *device, const QString &path = {});
void writeSvg(const std::vector<Page> &pages, QIODevice *device);

class ExportError : public std::runtime_error {
public:
    explicit ExportError(const QString &msg) : std::runtime_error(msg.toStdString()) {}
};

// Writes a report to `path` through a temporary file in the same folder,
// renamed over `path` only when everything went well: a failure leaves no
// half-written file. A `path` that exists and is no ordinary file (a
// device, a FIFO, /dev/stdout) is never replaced: the whole report is
// written into it, or nothing when making it fails; a refused write throws.
// `produce` runs the engine into the sink it is given and may throw; the
// error passes on after the temporary file is removed.
void exportToFile(Format f, const QString &path, const std::function<void(PageSink &)> &produce);
void exportPages(Format f, const QString &path, const Layout &layout,
                 const std::vector<Page> &pages);

}  // namespace rpt
