/*
 * Supplies tool-bar icons by name. Most names go through a map of theme icon names, parsed once
 * into a PictureLibrary, where each key lists the names to try in order. LINE, SHAPE, BARCODE,
 * PAGEWIDTH and GRID are painted here instead, at four sizes in one dark grey. The two-argument
 * reportIcon returns the same picture, flipped left to right at those four sizes, when rightToLeft
 * is set.
 */
#include "ReportIcons.h"

#include "platform/i18n/PictureLibrary.h"

#include <QPainter>
#include <QPixmap>

namespace tdv::report::detail {

namespace {

// clang-format off
const char *const IconMap = R"(
FIRST = go-first, go-first-symbolic
PRIOR = go-previous, go-previous-symbolic
NEXT = go-next, go-next-symbolic
LAST = go-last, go-last-symbolic
WHOLEPAGE = zoom-fit-best, zoom-fit-best-symbolic
ZOOM100 = zoom-original, zoom-original-symbolic
ZOOMIN = zoom-in, zoom-in-symbolic
ZOOMOUT = zoom-out, zoom-out-symbolic
FIND = edit-find, edit-find-symbolic
FINDNEXT = go-down, go-down-symbolic
FINDPRIOR = go-up, go-up-symbolic
PRINT = document-print, document-print-symbolic
PRINTSETUP = document-page-setup, document-properties, printer
SAVE = document-save-as, document-save-as-symbolic
OPEN = document-open, document-open-symbolic
EXPORT = document-send, document-send-symbolic
CLOSE = window-close, window-close-symbolic
BARDOWN = go-bottom, go-down, go-down-symbolic
BARUP = go-top, go-up, go-up-symbolic
PREVIEW = document-print-preview, document-print-preview-symbolic
TEXT = insert-text, insert-text-symbolic
PICTURE = insert-image, image-x-generic
DELETE = edit-delete, edit-delete-symbolic
ADD = list-add, list-add-symbolic
REMOVE = list-remove, list-remove-symbolic
PAGESETUP = document-page-setup, document-properties
VARIABLES = accessories-dictionary, x-office-address-book
DATA = x-office-spreadsheet, text-x-generic
UP = go-up, go-up-symbolic
DOWN = go-down, go-down-symbolic
UNDO = edit-undo, edit-undo-symbolic
REDO = edit-redo, edit-redo-symbolic
COPY = edit-copy, edit-copy-symbolic
PASTE = edit-paste, edit-paste-symbolic
ALIGNLEFT = format-justify-left, format-justify-left-symbolic
ALIGNRIGHT = format-justify-right, format-justify-right-symbolic
ALIGNTOP = go-top, go-up-symbolic
ALIGNBOTTOM = go-bottom, go-down-symbolic
SAMEWIDTH = zoom-fit-best, zoom-fit-best-symbolic
SAMEHEIGHT = view-fullscreen, view-fullscreen-symbolic
CHECK = dialog-warning, dialog-warning-symbolic
)";
// clang-format on

const i18n::PictureLibrary &library()
{
    // The static is built on first use by an immediately invoked lambda, so the map text is parsed
    // once per process; the second argument labels the map.
    static const i18n::PictureLibrary lib = [] {
        i18n::PictureLibrary l;
        l.parseMap(QString::fromUtf8(IconMap), QStringLiteral("report icons"));
        return l;
    }();
    return lib;
}

// The theme has no pictures for these; they are drawn, in the theme's grey.
QIcon drawnIcon(const QString &name)
{
    QIcon icon;
    // Each of the four sizes is painted separately into its own pixmap, and the icon collects them
    // all.
    for (const int size : {16, 24, 32, 48}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing, true);
        // Shapes are drawn on a 24-unit grid scaled to the pixmap. At 16 px the scale is 0.667, so
        // the LINE stroke from (4,20) to (20,4) lands at about (2.7,13.3) to (13.3,2.7).
        p.scale(size / 24.0, size / 24.0);
        const QColor ink(0x3d, 0x3d, 0x3d);
        QPen pen(ink, 2);
        pen.setCapStyle(Qt::RoundCap);
        p.setPen(pen);
        if (name == QLatin1String("LINE")) {
            p.drawLine(QPointF(4, 20), QPointF(20, 4));
        } else if (name == QLatin1String("SHAPE")) {
            p.drawRect(QRectF(4, 6, 16, 12));
        } else if (name == QLatin1String("BARCODE")) {
            // Bars are filled without a pen, so their edges carry no outline stroke.
            p.setPen(Qt::NoPen);
            double x = 3;
            // Bars of the listed widths start at x 3, each followed by a 0.9-unit gap.
            for (const double w : {1.5, 1.0, 2.5, 1.0, 1.0, 2.0, 1.5, 1.0, 2.5, 1.0}) {
                p.fillRect(QRectF(x, 5, w, 14), ink);
                x += w + 0.9;
            }
        } else if (name == QLatin1String("GRID")) {
            p.setPen(Qt::NoPen);
            // A 5 by 5 pattern of 2-unit dots centred every 4 units from 4 to 20.
            for (int y = 4; y <= 20; y += 4) {
                for (int x = 4; x <= 20; x += 4)
                    p.fillRect(QRectF(x - 1, y - 1, 2, 2), ink);
            }
        } else if (name == QLatin1String("PAGEWIDTH")) {
            // A page outline with a thinner double-headed arrow across its full width, each head
            // made of two short strokes.
            p.drawRect(QRectF(6, 3, 12, 18));
            pen.setWidthF(1.5);
            p.setPen(pen);
            p.drawLine(QPointF(1, 12), QPointF(23, 12));
            p.drawLine(QPointF(1, 12), QPointF(4, 9));
            p.drawLine(QPointF(1, 12), QPointF(4, 15));
            p.drawLine(QPointF(23, 12), QPointF(20, 9));
            p.drawLine(QPointF(23, 12), QPointF(20, 15));
        }
        // Painting is ended before the pixmap is handed to the icon.
        p.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

} // namespace

QIcon reportIcon(const QString &name)
{
    // These five names never reach the library.
    if (name == QLatin1String("LINE") || name == QLatin1String("SHAPE") || name == QLatin1String("BARCODE") ||
        name == QLatin1String("PAGEWIDTH") || name == QLatin1String("GRID"))
        return drawnIcon(name);
    return library().icon(name);
}

QIcon reportIcon(const QString &name, bool rightToLeft)
{
    const QIcon icon = reportIcon(name);
    if (!rightToLeft)
        return icon;
    QIcon mirrored;
    // Each size is flipped horizontally only (mirrored(true, false)); vertical orientation is
    // kept.
    for (const int size : {16, 24, 32, 48}) {
        const QPixmap pixmap = icon.pixmap(size);
        mirrored.addPixmap(QPixmap::fromImage(pixmap.toImage().mirrored(true, false)));
    }
    return mirrored;
}

} // namespace tdv::report::detail
