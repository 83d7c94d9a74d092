#pragma once
// Drawing prepared pages on any QPainter: the preview widget, a printer, a
// PDF writer, an image.
//
//   PageRenderer renderer(pages);
//   renderer.render(painter, 0);                         // at the device's resolution
//   renderer.render(painter, 0, QRectF(0, 0, 420, 594)); // scaled into a rectangle
//   QImage image = renderer.toImage(0, 150);             // 150 dpi
//   printPages(pages, printer, {2, 3});                   // pages 2 to 3

#include "platform/report/PreparedReport.h"

#include <QImage>
#include <QRectF>

#include <map>
#include <vector>

class QPainter;
class QPrinter;

namespace tdv::report {

class PageRenderer {
public:
    // The pages must outlive the renderer. Pictures are decoded page by
    // page at the size they are drawn.
    explicit PageRenderer(const PreparedReport &pages);

    // Draws the sheet with its top-left corner at target's, scaled to
    // target's width; a null target draws it at the origin in real size
    // (the device's logical resolution).
    void render(QPainter &painter, int page, const QRectF &target = QRectF());
    // The sheet on white at dpi dots per inch.
    QImage toImage(int page, double dpi = 96);

private:
    QImage image(int index, const QSizeF &drawn);

    const PreparedReport &doc_;
    std::map<std::pair<int, std::pair<int, int>>, QImage> pageImages_;
};

struct PrintOptions {
    int fromPage = 1; // 1-based, inclusive
    int toPage = 0;   // 0: the last page
    int copies = 1;
    bool collate = true;
};

// Prints through a set-up printer: each page takes the prepared sheet's
// size and orientation; margins are those of the report. Throws ReportError
// (Code::Output) when the printer cannot start.
void printPages(const PreparedReport &pages, QPrinter &printer, const PrintOptions &options = {});

} // namespace tdv::report
