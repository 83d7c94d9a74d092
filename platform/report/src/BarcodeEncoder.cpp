/*
 * Turns a bar code's data into bar rectangles through libzint and paints them with a QPainter. The
 * data is checked first (empty, over 200 characters, malformed retail codes), then Codabar ends
 * are added and a given retail check digit is dropped. zint then encodes into its vector output,
 * and the dark rectangles are kept, shifted to start at (0, 0). Results are cached under the
 * symbology and the untrimmed data, failures included, so barcodeProblem and drawBarcode on the
 * same code encode it once. drawBarcode scales the module units into the target rectangle, leaving
 * one line of the painter's font below linear codes for the text.
 */
#include "BarcodeEncoder.h"

#include "platform/report/Barcode.h"
#include "platform/report/EngineTexts.h"

#include <QFontMetricsF>
#include <QHash>
#include <QPainter>

#include <zint.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <utility>

namespace tdv::report {

namespace {

// EAN-13 and EAN-8 share zint's EAN type, so the digit count that reaches zint picks between them;
// that is why encode passes exactly 12 or 7 digits. A value outside the enum falls back to Code
// 128.
int zintSymbology(Symbology s)
{
    switch (s) {
    case Symbology::Code128:
        return BARCODE_CODE128;
    case Symbology::Ean13:
    case Symbology::Ean8:
        return BARCODE_EANX;
    case Symbology::UpcE:
        return BARCODE_UPCE;
    case Symbology::UpcA:
        return BARCODE_UPCA;
    case Symbology::Code39:
        return BARCODE_CODE39;
    case Symbology::Code93:
        return BARCODE_CODE93;
    case Symbology::Codabar:
        return BARCODE_CODABAR;
    case Symbology::Code11:
        return BARCODE_CODE11;
    case Symbology::QrCode:
        return BARCODE_QRCODE;
    }
    return BARCODE_CODE128;
}

// Lets the unique_ptr in encode free the zint symbol on every early return as well as at the end.
struct SymbolDeleter {
    void operator()(zint_symbol *s) const { ZBarcode_Delete(s); }
};

enum class BarcodeText { Empty, TooLong, NotEncodable };

// NotEncodable, and any unlisted value, falls through to the not-encodable text, whose %1 takes
// zint's own message.
QString barcodeText(BarcodeText t)
{
    switch (t) {
    case BarcodeText::Empty:
        return engineText(EngineText::BarcodeEmpty);
    case BarcodeText::TooLong:
        return engineText(EngineText::BarcodeTooLong);
    case BarcodeText::NotEncodable:
        break;
    }
    return engineText(EngineText::BarcodeNotEncodable);
}

// The check digit of an EAN or UPC body: weights 3 and 1 from the right.
int eanCheckDigit(const QString &body)
{
    // Example: body "12" gives 2*3 + 1*1 = 7, and (10 - 7) % 10 = 3; the outer % 10 makes a sum
    // that is already a multiple of ten give 0 rather than 10. The body must be digits only, which
    // barcodeInputProblem checks before calling this.
    int sum = 0;
    for (int i = int(body.size()) - 1, weight = 3; i >= 0; --i, weight = 4 - weight)
        sum += (body.at(i).unicode() - '0') * weight;
    return (10 - sum % 10) % 10;
}

// The retail codes are digits of a fixed length, the last one optional (the
// check digit, computed when left out). The encoder would pad a short EAN
// with zeros or switch to EAN-8: a short or lettered code is refused here,
// with the reason, before it reaches it.
QString barcodeInputProblem(Symbology symbology, const QString &input)
{
    // One entry per checked retail code: the name and allowed lengths as the message prints them,
    // and the body length the checks use. UPC-E has no entry and passes unchecked.
    struct Retail {
        Symbology symbology;
        const char *name;
        int bodyLength; // without the check digit
        const char *lengths;
    };
    static constexpr Retail retail[] = {
        {Symbology::Ean13, "EAN-13", 12, "12 ou 13"},
        {Symbology::Ean8, "EAN-8", 7, "7 ou 8"},
        {Symbology::UpcA, "UPC-A", 11, "11 ou 12"},
    };
    for (const Retail &r : retail) {
        if (r.symbology != symbology)
            continue;
        const bool digits =
            std::all_of(input.cbegin(), input.cend(), [](QChar c) { return c >= u'0' && c <= u'9'; });
        // With a 12-digit body, EAN-13 accepts 12 or 13 digits; any other length, or any
        // non-digit, gives the digits-only message with the lengths in the active language.
        if (!digits || (input.size() != r.bodyLength && input.size() != r.bodyLength + 1)) {
            QString lengths = QString::fromLatin1(r.lengths);
            if (engineLanguage() == EngineLanguage::English)
                lengths.replace(QStringLiteral(" ou "), QStringLiteral(" or "));
            return engineText(EngineText::BarcodeDigitsOnly).arg(QString::fromLatin1(r.name), lengths);
        }
        // A full-length code carries its own check digit, which must equal the one computed from
        // the body; the message names the expected digit.
        if (input.size() == r.bodyLength + 1) {
            const int expected = eanCheckDigit(input.left(r.bodyLength));
            if (input.back().unicode() - '0' != expected)
                return engineText(EngineText::BarcodeCheckDigit)
                    .arg(QString::fromLatin1(r.name))
                    .arg(expected);
        }
    }
    // An empty string means no problem; every symbology other than these three gets here.
    return {};
}

} // namespace

namespace {

EncodedBarcode encode(Symbology symbology, const QString &data)
{
    EncodedBarcode out;
    QString input = data.trimmed();
    // The 200 limit counts UTF-16 units of the trimmed text.
    if (input.isEmpty() || input.size() > 200) {
        out.error = input.isEmpty() ? barcodeText(BarcodeText::Empty) : barcodeText(BarcodeText::TooLong);
        return out;
    }
    out.error = barcodeInputProblem(symbology, input);
    if (!out.error.isEmpty())
        return out;
    out.matrix = symbology == Symbology::QrCode;
    // Codabar needs its start and stop characters; templates usually give
    // the digits only.
    if (symbology == Symbology::Codabar) {
        const QString ends = QStringLiteral("ABCD");
        // A code that begins and ends with A to D in either case is left alone; otherwise an A is
        // added at both ends, so "123" becomes "A123A".
        if (!ends.contains(input.front().toUpper()) || !ends.contains(input.back().toUpper()))
            input = QLatin1Char('A') + input + QLatin1Char('A');
    }
    std::unique_ptr<zint_symbol, SymbolDeleter> symbol(ZBarcode_Create());
    if (!symbol) {
        out.error = QStringLiteral("zint");
        return out;
    }
    symbol->symbology = zintSymbology(symbology);
    symbol->input_mode = UNICODE_MODE;
    symbol->show_hrt = 0;
    symbol->scale = 1;
    // The retail codes reach the encoder without their check digit (checked
    // above): given a full EAN-8 it would take the digits for the body of
    // an EAN-13 and pad them with zeros.
    for (const auto &[retail, body] :
         {std::pair{Symbology::Ean13, 12}, std::pair{Symbology::Ean8, 7}, std::pair{Symbology::UpcA, 11}}) {
        // Example: "12345670" for EAN-8 is 7 + 1 digits, so the already verified last digit is
        // chopped and zint computes it again.
        if (symbology == retail && input.size() == body + 1)
            input.chop(1);
    }
    const QByteArray utf8 = input.toUtf8();
    const int rc = ZBarcode_Encode_and_Buffer_Vector(
        symbol.get(), reinterpret_cast<const unsigned char *>(utf8.constData()), int(utf8.size()), 0);
    // Return codes from ZINT_ERROR up are failures; lower ones are warnings and still give bars.
    if (rc >= ZINT_ERROR || !symbol->vector) {
        out.error = barcodeText(BarcodeText::NotEncodable).arg(QString::fromLatin1(symbol->errtxt));
        return out;
    }
    double minX = std::numeric_limits<double>::max(), minY = minX, maxX = -minX, maxY = -minX;
    for (zint_vector_rect *r = symbol->vector->rectangles; r; r = r->next) {
        if (r->colour > 0 && r->colour != 7) // white or coloured fills are not bars
            continue;
        // Each kept rectangle also widens the bounding box used below.
        out.bars.emplace_back(r->x, r->y, r->width, r->height);
        minX = std::min<double>(minX, r->x);
        minY = std::min<double>(minY, r->y);
        maxX = std::max<double>(maxX, r->x + r->width);
        maxY = std::max<double>(maxY, r->y + r->height);
    }
    // A symbol with no kept rectangle is refused, with no reason appended.
    if (out.bars.empty()) {
        out.error = barcodeText(BarcodeText::NotEncodable).arg(QString());
        return out;
    }
    // Shifting by the minimum corner puts the bars in the box from (0, 0) that width and height
    // describe, whatever margin zint left around them.
    for (QRectF &b : out.bars)
        b.translate(-minX, -minY);
    out.width = maxX - minX;
    out.height = maxY - minY;
    // QR codes show the data as given; linear codes take zint's text, which holds the computed
    // check digit, or the input when zint leaves it empty.
    out.text = out.matrix ? input : QString::fromUtf8(reinterpret_cast<const char *>(symbol->text));
    if (out.text.isEmpty())
        out.text = input;
    out.ok = true;
    return out;
}

} // namespace

EncodedBarcode encodeBarcode(Symbology symbology, const QString &data)
{
    // Statements print the same codes again and again (an article on many
    // lines): the last ones encoded are kept.
    static QHash<QString, EncodedBarcode> cache;
    // The key uses the data before trimming, so "123" and " 123" are encoded and stored
    // separately.
    const QString key = QString::number(int(symbology)) + QLatin1Char('|') + data;
    auto it = cache.constFind(key);
    if (it != cache.constEnd())
        return it.value();
    // At 2000 entries the whole cache is emptied, not just one entry.
    if (cache.size() >= 2000)
        cache.clear();
    EncodedBarcode out = encode(symbology, data);
    cache.insert(key, out);
    return out;
}

QString barcodeProblem(Symbology symbology, const QString &data)
{
    // Goes through the cache, so a later draw of the same code reuses this result.
    const EncodedBarcode e = encodeBarcode(symbology, data);
    return e.ok ? QString() : e.error;
}

bool isMatrixSymbology(Symbology symbology)
{
    return symbology == Symbology::QrCode;
}

bool drawBarcode(QPainter &painter, const QRectF &rect, Symbology symbology, const QString &data,
                 bool showText, QString *problem)
{
    const EncodedBarcode e = encodeBarcode(symbology, data);
    if (problem)
        *problem = e.error;
    // An empty target rectangle draws nothing but still reports whether the code encodes.
    if (!e.ok || rect.width() <= 0 || rect.height() <= 0)
        return e.ok;
    const bool text = showText && !e.matrix;
    const QFontMetricsF metrics(painter.font());
    // A linear code with text reserves one font line at the bottom; the bars keep a height of at
    // least 1 even when the rectangle is shorter than that line.
    const double textHeight = text ? metrics.height() : 0;
    QRectF bars(rect.left(), rect.top(), rect.width(), std::max(1.0, rect.height() - textHeight));
    // Linear codes stretch independently in each direction; a matrix code takes the smaller factor
    // and is centred in the whole rectangle, without a text line.
    double sx = bars.width() / e.width, sy = bars.height() / e.height;
    if (e.matrix) {
        sx = sy = std::min(sx, sy);
        bars = QRectF(rect.center().x() - e.width * sx / 2, rect.center().y() - e.height * sy / 2,
                      e.width * sx, e.height * sy);
    }
    painter.save();
    // Bars are filled in the pen's colour with antialiasing off; save and restore keep that change
    // local.
    painter.setRenderHint(QPainter::Antialiasing, false);
    for (const QRectF &b : e.bars)
        painter.fillRect(
            QRectF(bars.left() + b.x() * sx, bars.top() + b.y() * sy, b.width() * sx, b.height() * sy),
            painter.pen().color());
    if (text) {
        // The text is centred under the bars, top-aligned in the reserved line.
        painter.drawText(QRectF(rect.left(), rect.bottom() - textHeight, rect.width(), textHeight),
                         Qt::AlignHCenter | Qt::AlignTop, e.text);
    }
    painter.restore();
    return true;
}

} // namespace tdv::report
