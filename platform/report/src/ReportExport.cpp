/*
 * Turns a prepared report into files. PDF paints each page with PageRenderer onto a QPdfWriter.
 * HTML gives each page a sized div holding an SVG layer for lines, boxes and barcodes, with text
 * and picture divs placed on top. Excel and RTF are built from the text grid that buildTextGrid
 * derives from the pages, and plain string tables can go to Excel or RTF without a report. Each
 * file is built whole before it replaces the target: QSaveFile for PDF, HTML and RTF, and a
 * ".part" name renamed at the end for Excel.
 */
#include "platform/report/ReportExport.h"

#include "ExportGrid.h"
#include "TextLayout.h"
#include "platform/report/EngineTexts.h"
#include "platform/report/PageRenderer.h"
#include "platform/report/ReportError.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>

#include <xlsxwriter.h>

#include <cmath>
#include <map>

namespace tdv::report {

namespace {

// Every write failure in this file ends here, as a ReportError with the Output code whose text
// names the file and the reason.
[[noreturn]] void cannotWrite(const QString &fileName, const QString &why)
{
    throw ReportError(ReportError::Code::Output, engineText(EngineText::CannotWrite).arg(fileName, why));
}

void writeFile(const QString &fileName, const QByteArray &data)
{
    // QSaveFile writes to a temporary file and only replaces fileName on commit, so a failed write
    // leaves any earlier file in place.
    QSaveFile f(fileName);
    if (!f.open(QIODevice::WriteOnly))
        cannotWrite(fileName, f.errorString());
    f.write(data);
    if (!f.commit())
        cannotWrite(fileName, f.errorString());
}

QPageLayout pdfLayout(const QSizeF &mm)
{
    // Qt page sizes are portrait, so a wider page is passed transposed with landscape orientation:
    // 297 × 210 mm becomes a 210 × 297 size turned landscape. Margins are zero because the items
    // carry their own positions.
    const bool landscape = mm.width() > mm.height();
    return QPageLayout(QPageSize(landscape ? mm.transposed() : mm, QPageSize::Millimeter),
                       landscape ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF(0, 0, 0, 0),
                       QPageLayout::Millimeter);
}

void writePdf(const PreparedReport &pages, QPdfWriter &writer, const PdfOptions &options,
              const QString &target)
{
    // A zero or negative resolution falls back to 600 dpi, and an empty title to the report name.
    writer.setResolution(options.resolution > 0 ? options.resolution : 600);
    writer.setTitle(options.title.isEmpty() ? pages.name() : options.title);
    writer.setCreator(options.creator);
    // The first page's layout must be set before painter.begin, which opens that page. A report
    // with no pages keeps the writer's default layout.
    if (pages.pageCount() > 0)
        writer.setPageLayout(pdfLayout(pages.page(0).size));
    QPainter painter;
    if (!painter.begin(&writer))
        cannotWrite(target, QStringLiteral("PDF"));
    PageRenderer renderer(pages);
    for (int i = 0; i < pages.pageCount(); ++i) {
        // Later pages may differ in size, so each page's layout is set just before newPage starts
        // it.
        if (i > 0) {
            writer.setPageLayout(pdfLayout(pages.page(i).size));
            writer.newPage();
        }
        renderer.render(painter, i);
    }
    if (!painter.end())
        cannotWrite(target, QStringLiteral("PDF"));
}

// ---- HTML ----------------------------------------------------------------------

QString mm(double v)
{
    // Millimetre length for CSS with two decimals, e.g. 12.3 gives "12.30mm".
    return QString::number(v, 'f', 2) + QStringLiteral("mm");
}
QString num(double v)
{
    // Bare number with three decimals for SVG attributes; the page viewBox makes one unit a
    // millimetre.
    return QString::number(v, 'f', 3);
}

QString cssColor(const QColor &c)
{
    // An invalid color means no paint. Opaque colors give "#rrggbb", others rgba with alpha from 0
    // to 1, e.g. alpha 128 gives 0.502.
    if (!c.isValid())
        return QStringLiteral("none");
    if (c.alpha() == 255)
        return c.name(QColor::HexRgb);
    return QStringLiteral("rgba(%1,%2,%3,%4)")
        .arg(c.red())
        .arg(c.green())
        .arg(c.blue())
        .arg(c.alphaF(), 0, 'f', 3);
}

QString dashArray(PenStyle s, double width)
{
    // Dash lengths scale with the stroke width: at width 0.5, Dash gives "2.000 1.000", Dot gives
    // "0.500 0.500", and DashDot gives dash, gap, dot, gap. Solid needs no attribute.
    switch (s) {
    case PenStyle::Solid:
        return {};
    case PenStyle::Dash:
        return QStringLiteral(" stroke-dasharray=\"%1 %2\"").arg(num(width * 4), num(width * 2));
    case PenStyle::Dot:
        return QStringLiteral(" stroke-dasharray=\"%1 %1\"").arg(num(width));
    case PenStyle::DashDot:
        return QStringLiteral(" stroke-dasharray=\"%1 %2 %3 %2\"")
            .arg(num(width * 4), num(width * 2), num(width));
    }
    return {};
}

QString fontCss(const FontSpec &f)
{
    // The size stays in points. Underline and strike-out share one text-decoration, e.g.
    // "underline line-through".
    QString css = QStringLiteral("font-family:'%1';font-size:%2pt;color:%3;")
                      .arg(f.family.toHtmlEscaped(), QString::number(f.size), cssColor(f.color));
    if (f.bold)
        css += QStringLiteral("font-weight:bold;");
    if (f.italic)
        css += QStringLiteral("font-style:italic;");
    if (f.underline || f.strikeOut) {
        css += QStringLiteral("text-decoration:%1%2;")
                   .arg(f.underline ? QStringLiteral("underline ") : QString(),
                        f.strikeOut ? QStringLiteral("line-through") : QString());
    }
    return css;
}

QString svgLine(const QPointF &a, const QPointF &b, double widthPt, const QColor &c, PenStyle style)
{
    // Widths arrive in points and 25.4/72 turns them into millimetres, so 1 pt is about 0.353. An
    // invalid color draws black.
    const double w = widthPt * 25.4 / 72;
    return QStringLiteral(
               "<line x1=\"%1\" y1=\"%2\" x2=\"%3\" y2=\"%4\" stroke=\"%5\" stroke-width=\"%6\"%7/>")
        .arg(num(a.x()), num(a.y()), num(b.x()), num(b.y()), cssColor(c.isValid() ? c : QColor(0, 0, 0)),
             num(w), dashArray(style, w));
}

QString svgBox(const BoxItem &b, int id, QString *defs)
{
    QString out;
    const QRectF &r = b.rect;
    // A gradient needs both colors valid, otherwise the fill stays flat. Its definition goes into
    // the page's defs as g<id>; horizontal runs x from 0 to 1, vertical runs y.
    QString fill = QStringLiteral("none");
    if (b.fill.isValid()) {
        fill = cssColor(b.fill);
        if (b.gradient != ShapeObject::Gradient::None && b.gradientEnd.isValid()) {
            const bool horizontal = b.gradient == ShapeObject::Gradient::Horizontal;
            *defs +=
                QStringLiteral("<linearGradient id=\"g%1\" x1=\"0\" y1=\"0\" x2=\"%2\" y2=\"%3\">"
                               "<stop offset=\"0\" stop-color=\"%4\"/><stop offset=\"1\" stop-color=\"%5\"/>"
                               "</linearGradient>")
                    .arg(id)
                    .arg(horizontal ? 1 : 0)
                    .arg(horizontal ? 0 : 1)
                    .arg(cssColor(b.fill), cssColor(b.gradientEnd));
            fill = QStringLiteral("url(#g%1)").arg(id);
        }
    }
    // A frame with only some sides becomes separate lines, but only on plain rectangles. Ellipses
    // and rounded rectangles with any side set get the whole outline.
    const bool outline = b.sides && b.penColor.isValid() && b.penWidth > 0;
    const bool fullOutline =
        outline && (b.sides == FrameSpec::All || b.shape != ShapeObject::Shape::Rectangle);
    QString stroke = QStringLiteral("none");
    QString strokeWidth;
    if (fullOutline) {
        const double w = b.penWidth * 25.4 / 72;
        stroke = cssColor(b.penColor);
        strokeWidth = QStringLiteral(" stroke-width=\"%1\"%2").arg(num(w), dashArray(b.penStyle, w));
    }
    // The shape element is skipped when it has neither fill nor whole outline, leaving only the
    // side lines, if any.
    if (fill != QLatin1String("none") || fullOutline) {
        if (b.shape == ShapeObject::Shape::Ellipse) {
            out += QStringLiteral(
                       "<ellipse cx=\"%1\" cy=\"%2\" rx=\"%3\" ry=\"%4\" fill=\"%5\" stroke=\"%6\"%7/>")
                       .arg(num(r.center().x()), num(r.center().y()), num(r.width() / 2), num(r.height() / 2),
                            fill, stroke, strokeWidth);
        } else {
            // The corner radius goes into rx in the same millimetre units, and only for RoundRect.
            const double radius = b.shape == ShapeObject::Shape::RoundRect ? b.radius : 0;
            out += QStringLiteral("<rect x=\"%1\" y=\"%2\" width=\"%3\" height=\"%4\" rx=\"%5\" fill=\"%6\" "
                                  "stroke=\"%7\"%8/>")
                       .arg(num(r.x()), num(r.y()), num(r.width()), num(r.height()), num(radius), fill,
                            stroke, strokeWidth);
        }
    }
    if (outline && !fullOutline) {
        if (b.sides & FrameSpec::Left)
            out += svgLine(r.topLeft(), r.bottomLeft(), b.penWidth, b.penColor, b.penStyle);
        if (b.sides & FrameSpec::Top)
            out += svgLine(r.topLeft(), r.topRight(), b.penWidth, b.penColor, b.penStyle);
        if (b.sides & FrameSpec::Right)
            out += svgLine(r.topRight(), r.bottomRight(), b.penWidth, b.penColor, b.penStyle);
        if (b.sides & FrameSpec::Bottom)
            out += svgLine(r.bottomLeft(), r.bottomRight(), b.penWidth, b.penColor, b.penStyle);
    }
    return out;
}

QString imageMime(const QByteArray &b)
{
    // The type is picked from a leading PNG or GIF signature; anything else is labelled JPEG.
    if (b.startsWith("\x89PNG"))
        return QStringLiteral("image/png");
    if (b.startsWith("GIF8"))
        return QStringLiteral("image/gif");
    return QStringLiteral("image/jpeg");
}

// ---- RTF -----------------------------------------------------------------------

QByteArray rtfText(const QString &s)
{
    QByteArray out;
    for (QChar c : s) {
        const ushort u = c.unicode();
        if (u == '\\' || u == '{' || u == '}') {
            out += '\\';
            out += char(u);
        } else if (u == '\n') {
            out += "\\line ";
        } else if (u == '\t') {
            out += "\\tab ";
        } else if (u < 0x20) {
            continue;
        } else if (u < 0x80) {
            out += char(u);
        } else {
            out += "\\u" + QByteArray::number(qint16(u)) + '?';
        }
    }
    return out;
}

int twips(double mmValue)
{
    // There are 1440 twips to an inch, so 10 mm gives 567.
    return int(std::lround(mmValue * 1440.0 / 25.4));
}

} // namespace

// ---- PDF -------------------------------------------------------------------------

void exportPdf(const PreparedReport &pages, const QString &fileName, const PdfOptions &options)
{
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        cannotWrite(fileName, file.errorString());
    {
        // The writer sits in its own scope so it is destroyed before the save file commits.
        QPdfWriter writer(&file);
        writePdf(pages, writer, options, fileName);
    }
    if (!file.commit())
        cannotWrite(fileName, file.errorString());
}

void exportPdf(const PreparedReport &pages, QIODevice *device, const PdfOptions &options)
{
    // Errors from this overload name "PDF" in place of a file name.
    QPdfWriter writer(device);
    writePdf(pages, writer, options, QStringLiteral("PDF"));
}

// ---- HTML ------------------------------------------------------------------------

QByteArray htmlDocument(const PreparedReport &pages)
{
    // Shared CSS comes first, covering page divs, the SVG layer, text boxes (t), lines (l) and
    // pictures (i). One class per picture and per font follows, so items refer to them by index.
    QString h;
    h += QStringLiteral(
             "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>%1</title>\n<style>\n")
             .arg(pages.name().toHtmlEscaped());
    h += QStringLiteral(
        "body{background:#808080;margin:0;padding:8px 0}\n"
        ".page{position:relative;background:#fff;margin:0 auto 8px auto;overflow:hidden}\n"
        ".page svg{position:absolute;left:0;top:0}\n"
        ".t{position:absolute;margin:0;padding:0}\n"
        ".l{position:absolute;white-space:pre;margin:0;padding:0}\n"
        ".i{position:absolute;background-size:100% 100%;background-repeat:no-repeat}\n"
        "@media print{body{background:#fff;padding:0}.page{margin:0;page-break-after:always}}\n");
    // Pictures are defined once and shown by class wherever they appear.
    for (size_t i = 0; i < pages.images().size(); ++i) {
        // Each picture is embedded once as a base64 data URI in class p<index>; image items only
        // name that class.
        const QByteArray &bytes = pages.images()[i];
        h += QStringLiteral(".p%1{background-image:url(data:%2;base64,%3)}\n")
                 .arg(i)
                 .arg(imageMime(bytes), QString::fromLatin1(bytes.toBase64()));
    }
    for (size_t i = 0; i < pages.fonts().size(); ++i)
        h += QStringLiteral(".f%1{%2}\n").arg(i).arg(fontCss(pages.fonts()[i]));
    h += QStringLiteral("</style>\n</head>\n<body>\n");
    // This counter runs over all pages, so each gradient id is unique in the document.
    int gradientId = 0;
    for (int pi = 0; pi < pages.pageCount(); ++pi) {
        const PreparedPage &p = pages.page(pi);
        const double w = p.size.width(), ht = p.size.height();
        h += QStringLiteral("<div class=\"page\" id=\"page%1\" style=\"width:%2;height:%3\">\n")
                 .arg(pi + 1)
                 .arg(mm(w), mm(ht));
        QString svg, defs, html;
        for (const PageItem &item : p.items) {
            // Text and pictures collect in html and vector items in svg. The SVG is written first,
            // so the text and picture divs stack above it.
            if (const auto *t = std::get_if<TextRun>(&item)) {
                html +=
                    QStringLiteral("<div class=\"t f%1\" style=\"left:%2;top:%3;width:%4;height:%5%6\">")
                        .arg(t->font)
                        .arg(mm(t->rect.left()), mm(t->rect.top()), mm(t->rect.width()), mm(t->rect.height()),
                             t->clipped ? QStringLiteral(";overflow:hidden") : QString());
                const char *align = t->hAlign == HAlign::Right    ? "right"
                                    : t->hAlign == HAlign::Center ? "center"
                                                                  : "left";
                // A text on several lines is given whole, for the browser to
                // wrap in the same width.
                const bool whole = t->lines.size() > 1 && !t->value.isEmpty();
                // Each line sits TextPadX in from the box sides, at t->top measured from the box
                // top plus one line height per line. With top 20, box top 18 and line height 5,
                // lines land at 2 mm and 7 mm.
                const QStringList shown = whole ? QStringList{t->value} : t->lines;
                for (qsizetype i = 0; i < shown.size(); ++i) {
                    html += QStringLiteral("<div class=\"l\" style=\"left:%1;width:%2;top:%3;line-height:%4;"
                                           "text-align:%5%6\">%7</div>")
                                .arg(mm(TextPadX), mm(std::max(0.0, t->rect.width() - 2 * TextPadX)),
                                     mm(t->top - t->rect.top() + i * t->lineHeight), mm(t->lineHeight),
                                     QLatin1String(align),
                                     whole ? QStringLiteral(";white-space:pre-wrap") : QString(),
                                     shown[i].toHtmlEscaped());
                }
                html += QStringLiteral("</div>\n");
            } else if (const auto *l = std::get_if<LineItem>(&item)) {
                svg += svgLine(l->from, l->to, l->width, l->color, l->style);
            } else if (const auto *b = std::get_if<BoxItem>(&item)) {
                svg += svgBox(*b, gradientId++, &defs);
            } else if (const auto *img = std::get_if<ImageItem>(&item)) {
                html += QStringLiteral(
                            "<div class=\"i p%1\" style=\"left:%2;top:%3;width:%4;height:%5\"></div>\n")
                            .arg(img->image)
                            .arg(mm(img->rect.left()), mm(img->rect.top()), mm(img->rect.width()),
                                 mm(img->rect.height()));
            } else if (const auto *bc = std::get_if<BarcodeItem>(&item)) {
                // Bars are filled rects inside one group with crisp edges; an invalid color draws
                // black.
                const QString color = cssColor(bc->color.isValid() ? bc->color : QColor(0, 0, 0));
                svg += QStringLiteral("<g fill=\"%1\" shape-rendering=\"crispEdges\">").arg(color);
                for (const QRectF &r : bc->bars) {
                    svg += QStringLiteral("<rect x=\"%1\" y=\"%2\" width=\"%3\" height=\"%4\"/>")
                               .arg(num(r.x()), num(r.y()), num(r.width()), num(r.height()));
                }
                svg += QStringLiteral("</g>");
            }
        }
        // The SVG is sized in millimetres with a matching viewBox, so item coordinates are taken
        // as millimetres.
        h += QStringLiteral("<svg width=\"%1\" height=\"%2\" viewBox=\"0 0 %3 %4\">")
                 .arg(mm(w), mm(ht), num(w), num(ht));
        if (!defs.isEmpty())
            h += QStringLiteral("<defs>") + defs + QStringLiteral("</defs>");
        h += svg + QStringLiteral("</svg>\n");
        h += html;
        h += QStringLiteral("</div>\n");
    }
    h += QStringLiteral("</body>\n</html>\n");
    return h.toUtf8();
}

void exportHtml(const PreparedReport &pages, const QString &fileName)
{
    // The HTML is written through QSaveFile, so a failure keeps any earlier file.
    writeFile(fileName, htmlDocument(pages));
}

// ---- Excel -----------------------------------------------------------------------

namespace {

// libxlsxwriter writes the file itself: into a temporary name first, so that
// a failure leaves no half-written workbook under the real name.
QString workbookTempName(const QString &fileName)
{
    // A missing folder is reported here, before any workbook is built.
    if (!QFileInfo(fileName).absoluteDir().exists())
        cannotWrite(fileName, QStringLiteral("folder"));
    return fileName + QStringLiteral(".part");
}

void closeWorkbook(lxw_workbook *wb, const QString &temp, const QString &fileName)
{
    // workbook_close writes and frees the workbook. On error the partial temporary file is removed
    // before throwing.
    const lxw_error rc = workbook_close(wb);
    if (rc != LXW_NO_ERROR) {
        QFile::remove(temp);
        cannotWrite(fileName, QString::fromUtf8(lxw_strerror(rc)));
    }
    // QFile::rename does not overwrite an existing file, so the old one is removed first.
    QFile::remove(fileName);
    if (!QFile::rename(temp, fileName)) {
        QFile::remove(temp);
        cannotWrite(fileName, QStringLiteral("rename"));
    }
}

} // namespace

void exportTextTableXlsx(const QList<QStringList> &rows, const QString &sheetName, const QString &fileName)
{
    const QString temp = workbookTempName(fileName);
    const QByteArray tempName = QFile::encodeName(temp);
    lxw_workbook *wb = workbook_new(tempName.constData());
    if (!wb)
        cannotWrite(fileName, QStringLiteral("xlsx"));
    // Excel takes at most 31 characters in a sheet name. An empty name leaves the library's
    // default, and a refused name falls back to a default-named sheet.
    const QByteArray sheet = sheetName.left(31).toUtf8();
    lxw_worksheet *ws = workbook_add_worksheet(wb, sheet.isEmpty() ? nullptr : sheet.constData());
    if (!ws)
        ws = workbook_add_worksheet(wb, nullptr);
    // Rows and columns past Excel's limits of 1,048,576 and 16,384 are dropped.
    for (qsizetype r = 0; r < rows.size() && r < 1048576; ++r)
        for (qsizetype c = 0; c < rows[r].size() && c < 16384; ++c) {
            const QByteArray utf8 = rows[r][c].toUtf8();
            worksheet_write_string(ws, lxw_row_t(r), lxw_col_t(c), utf8.constData(), nullptr);
        }
    closeWorkbook(wb, temp, fileName);
}

void exportXlsx(const PreparedReport &pages, const QString &fileName)
{
    const QString temp = workbookTempName(fileName);
    const TextGrid grid = buildTextGrid(pages);
    const QByteArray tempName = QFile::encodeName(temp);
    lxw_workbook *wb = workbook_new(tempName.constData());
    if (!wb)
        cannotWrite(fileName, QStringLiteral("xlsx"));
    QString sheetName = pages.name();
    for (QChar c : QStringLiteral("[]:*?/\\"))
        sheetName.remove(c);
    sheetName = sheetName.left(31).trimmed();
    if (sheetName.isEmpty())
        sheetName = QStringLiteral("Feuil1");
    const QByteArray sheetUtf8 = sheetName.toUtf8();
    lxw_worksheet *ws = workbook_add_worksheet(wb, sheetUtf8.constData());
    if (!ws)
        ws = workbook_add_worksheet(wb, nullptr);

    // Formats by (font, alignment, decimals).
    std::map<QString, lxw_format *> formats;
    // Formats are cached by font index, alignment, decimals and wrap, so each combination is added
    // to the workbook once. A null run gets no format, and decimals -1 means text with no number
    // format.
    auto formatFor = [&](const TextRun *run, int decimals) -> lxw_format * {
        if (!run)
            return nullptr;
        const bool wrap = run->value.contains(QLatin1Char('\n'));
        const QString key =
            QStringLiteral("%1|%2|%3|%4").arg(run->font).arg(int(run->hAlign)).arg(decimals).arg(int(wrap));
        auto it = formats.find(key);
        if (it != formats.end())
            return it->second;
        lxw_format *f = workbook_add_format(wb);
        // run->font must be a valid index into pages.fonts().
        const FontSpec &font = pages.fonts()[size_t(run->font)];
        const QByteArray family = font.family.toUtf8();
        format_set_font_name(f, family.constData());
        format_set_font_size(f, font.size);
        if (font.bold)
            format_set_bold(f);
        if (font.italic)
            format_set_italic(f);
        if (font.underline)
            format_set_underline(f, LXW_UNDERLINE_SINGLE);
        // Black is left as the default, and the alpha byte is masked off the color.
        if (font.color.isValid() && font.color != QColor(0, 0, 0))
            format_set_font_color(f, lxw_color_t(font.color.rgb() & 0xFFFFFF));
        if (run->hAlign == HAlign::Right)
            format_set_align(f, LXW_ALIGN_RIGHT);
        else if (run->hAlign == HAlign::Center)
            format_set_align(f, LXW_ALIGN_CENTER);
        // The pattern uses grouping and as many decimals as were shown: 2 gives "#,##0.00", 0
        // gives "#,##0".
        if (decimals >= 0) {
            const QByteArray pattern =
                decimals > 0 ? QByteArray("#,##0.") + QByteArray(decimals, '0') : QByteArray("#,##0");
            format_set_num_format(f, pattern.constData());
        }
        // Wrapping is set only when the value holds a line break.
        if (wrap)
            format_set_text_wrap(f);
        formats[key] = f;
        return f;
    };

    for (size_t c = 0; c < grid.columns.size(); ++c) {
        // Width in mm runs from this column's position to the next one, or to grid.right for the
        // last, with a 5 mm minimum. It is divided by 1.9 for worksheet_set_column, so 19 mm gives
        // 10.
        const double next = c + 1 < grid.columns.size() ? grid.columns[c + 1] : grid.right;
        const double widthMm = std::max(5.0, next - grid.columns[c]);
        worksheet_set_column(ws, lxw_col_t(c), lxw_col_t(c), widthMm / 1.9, nullptr);
    }
    std::vector<lxw_row_t> breaks;
    int lastPage = 0;
    for (size_t r = 0; r < grid.rows.size() && r < 1048576; ++r) {
        const GridRow &row = grid.rows[r];
        // A change of page sets a break at this row; at most 1023 breaks are kept.
        if (row.page != lastPage && breaks.size() < 1023) {
            breaks.push_back(lxw_row_t(r));
            lastPage = row.page;
        }
        for (const GridCell &cell : row.cells) {
            if (cell.column > 16383)
                continue;
            const TextRun *run = cell.run;
            // A run with a numeric value is written as a number, showing as many decimals as its
            // printed text.
            if (run && run->number.isValid()) {
                const QString shown = cell.text.trimmed();
                // The decimal mark is the document's, '.' or ',': the last
                // of them, unless it repeats (then it groups thousands).
                qsizetype dot =
                    std::max(shown.lastIndexOf(QLatin1Char('.')), shown.lastIndexOf(QLatin1Char(',')));
                // For "1.234,56" the ',' at index 5 is the last mark and occurs once, giving 2
                // decimals. In "1,234,567" the ',' repeats, so it counts as grouping and the
                // number gets none.
                if (dot >= 0 && shown.indexOf(shown[dot]) != dot)
                    dot = -1;
                int decimals = 0;
                if (dot >= 0) {
                    while (dot + 1 + decimals < shown.size() && shown[dot + 1 + decimals].isDigit())
                        ++decimals;
                }
                worksheet_write_number(ws, lxw_row_t(r), lxw_col_t(cell.column), run->number.toDouble(),
                                       formatFor(run, decimals));
            } else {
                const QByteArray utf8 = cell.text.toUtf8();
                worksheet_write_string(ws, lxw_row_t(r), lxw_col_t(cell.column), utf8.constData(),
                                       formatFor(run ? run : nullptr, -1));
            }
        }
    }
    // A 0 closes the break list, marking its end for worksheet_set_h_pagebreaks.
    if (!breaks.empty()) {
        breaks.push_back(0);
        worksheet_set_h_pagebreaks(ws, breaks.data());
    }
    closeWorkbook(wb, temp, fileName);
}

// ---- RTF -------------------------------------------------------------------------

QByteArray rtfDocument(const PreparedReport &pages)
{
    const TextGrid grid = buildTextGrid(pages);
    // The font table has one \fN per font spec, in the same order, so N matches run->font.
    QByteArray out = "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1\n{\\fonttbl";
    for (size_t i = 0; i < pages.fonts().size(); ++i)
        out +=
            "{\\f" + QByteArray::number(qulonglong(i)) + "\\fnil " + rtfText(pages.fonts()[i].family) + ";}";
    // The color table opens with an empty entry, so font i's color sits at index i+1.
    out += "}\n{\\colortbl;";
    for (const FontSpec &f : pages.fonts()) {
        const QColor c = f.color.isValid() ? f.color : QColor(0, 0, 0);
        out += "\\red" + QByteArray::number(c.red()) + "\\green" + QByteArray::number(c.green()) + "\\blue" +
               QByteArray::number(c.blue()) + ";";
    }
    out += "}\n";
    // The left margin is the first column's position (10 mm when there are no columns), repeated
    // on the right. Cell edges are measured from it, and the top and bottom margins are 567 twips,
    // which is 10 mm.
    double left = grid.columns.empty() ? 10 : std::max(0.0, grid.columns.front());
    if (pages.pageCount() > 0) {
        const QSizeF size = pages.page(0).size;
        out += "\\paperw" + QByteArray::number(twips(size.width())) + "\\paperh" +
               QByteArray::number(twips(size.height()));
        if (size.width() > size.height())
            out += "\\landscape";
        out += "\\margl" + QByteArray::number(twips(left)) + "\\margr" + QByteArray::number(twips(left)) +
               "\\margt567\\margb567\n";
    }
    int page = 0;
    for (const GridRow &row : grid.rows) {
        // \page starts a new page whenever the grid row moves to another page.
        if (row.page != page) {
            out += "\\page\n";
            page = row.page;
        }
        out += "\\trowd\\trgaph57\\trleft0";
        // Each \cellx is a column's right edge, relative to the left margin.
        for (size_t c = 0; c < grid.columns.size(); ++c) {
            const double right = c + 1 < grid.columns.size() ? grid.columns[c + 1] : grid.right;
            out += "\\cellx" + QByteArray::number(twips(right - left));
        }
        out += "\n";
        size_t next = 0;
        // Every grid column gets a cell, empty where the row has none. row.cells must be in
        // ascending column order, since next only advances when its column matches.
        for (size_t c = 0; c < grid.columns.size(); ++c) {
            out += "\\pard\\intbl";
            if (next < row.cells.size() && row.cells[next].column == int(c)) {
                const GridCell &cell = row.cells[next++];
                const TextRun *run = cell.run;
                QByteArray chars;
                if (run) {
                    const FontSpec &f = pages.fonts()[size_t(run->font)];
                    if (run->hAlign == HAlign::Right)
                        out += "\\qr";
                    else if (run->hAlign == HAlign::Center)
                        out += "\\qc";
                    // \fs takes half-points, so 10 pt gives 20. \cf uses run->font+1 to skip the
                    // empty color entry.
                    chars = "\\f" + QByteArray::number(run->font) + "\\fs" +
                            QByteArray::number(int(std::lround(f.size * 2))) + "\\cf" +
                            QByteArray::number(run->font + 1);
                    if (f.bold)
                        chars += "\\b";
                    if (f.italic)
                        chars += "\\i";
                    if (f.underline)
                        chars += "\\ul";
                }
                out += "{" + chars + " " + rtfText(cell.text) + "}";
            }
            out += "\\cell\n";
        }
        out += "\\row\n";
    }
    out += "}\n";
    return out;
}

void exportRtf(const PreparedReport &pages, const QString &fileName)
{
    // The RTF is written through QSaveFile like the HTML.
    writeFile(fileName, rtfDocument(pages));
}

QByteArray rtfTextTable(const QString &title, const QList<QStringList> &rows)
{
    // The widest row sets the column count, and shorter rows are padded with empty cells below.
    qsizetype columns = 0;
    for (const QStringList &r : rows)
        columns = std::max(columns, r.size());
    // Each column as wide as its longest text (about 2 mm a character, at
    // least 15 mm): the word processor shows the table fitted to its contents.
    std::vector<int> widths(size_t(columns), twips(15));
    // A 10-character text needs 2·10+4 = 24 mm, which is 1361 twips; the floor is 15 mm, or 850
    // twips.
    for (const QStringList &r : rows)
        for (qsizetype c = 0; c < r.size(); ++c)
            widths[size_t(c)] = std::max(widths[size_t(c)], twips(2.0 * double(r[c].size()) + 4));
    QByteArray out = "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1\n{\\fonttbl{\\f0\\fswiss Arial;}}\n";
    // 16838 × 11906 twips is 297 × 210 mm in landscape, with 850-twip (15 mm) margins.
    out += "\\paperw16838\\paperh11906\\landscape\\margl850\\margr850\\margt850\\margb850\n";
    // The title is bold at 14 pt (fs28 in half-points), followed by an empty paragraph.
    out += "\\pard\\f0\\fs28\\b " + rtfText(title) + "\\b0\\par\\par\n";
    const QByteArray border = "\\brdrs\\brdrw10";
    for (const QStringList &r : rows) {
        out += "\\trowd\\trgaph57\\trleft0\\trautofit1";
        int right = 0;
        for (qsizetype c = 0; c < columns; ++c) {
            // \cellx positions add up, so each right edge is the sum of the widths so far. Every
            // cell gets a single 10-twip border on all four sides.
            right += widths[size_t(c)];
            out += "\\clbrdrt" + border + "\\clbrdrl" + border + "\\clbrdrb" + border + "\\clbrdrr" + border +
                   "\\cellx" + QByteArray::number(right);
        }
        out += "\n";
        for (qsizetype c = 0; c < columns; ++c) {
            out += "\\pard\\intbl\\fs20";
            // Cell text is 10 pt, and every column after the first is right aligned.
            if (c > 0)
                out += "\\qr";
            out += " " + rtfText(c < r.size() ? r[c] : QString()) + "\\cell\n";
        }
        out += "\\row\n";
    }
    // A final plain paragraph closes the table before the document ends.
    out += "\\pard\\par}\n";
    return out;
}

void exportTextTableRtf(const QString &title, const QList<QStringList> &rows, const QString &fileName)
{
    writeFile(fileName, rtfTextTable(title, rows));
}

} // namespace tdv::report
