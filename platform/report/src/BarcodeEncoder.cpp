#include "BarcodeEncoder.h"

#include <QHash>

#include <zint.h>

#include <algorithm>
#include <limits>
#include <memory>

namespace tdv::report {

namespace {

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
    }
    return BARCODE_CODE128;
}

struct SymbolDeleter {
    void operator()(zint_symbol *s) const { ZBarcode_Delete(s); }
};

} // namespace

namespace {

EncodedBarcode encode(Symbology symbology, const QString &data)
{
    EncodedBarcode out;
    QString input = data.trimmed();
    if (input.isEmpty() || input.size() > 200) {
        out.error = QStringLiteral("empty or too long");
        return out;
    }
    // Codabar needs its start and stop characters; templates usually give
    // the digits only.
    if (symbology == Symbology::Codabar) {
        const QString ends = QStringLiteral("ABCD");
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
    const QByteArray utf8 = input.toUtf8();
    const int rc = ZBarcode_Encode_and_Buffer_Vector(
        symbol.get(), reinterpret_cast<const unsigned char *>(utf8.constData()), int(utf8.size()), 0);
    if (rc >= ZINT_ERROR || !symbol->vector) {
        out.error = QString::fromLatin1(symbol->errtxt);
        return out;
    }
    double minX = std::numeric_limits<double>::max(), minY = minX, maxX = -minX, maxY = -minX;
    for (zint_vector_rect *r = symbol->vector->rectangles; r; r = r->next) {
        if (r->colour > 0 && r->colour != 7) // white or coloured fills are not bars
            continue;
        out.bars.emplace_back(r->x, r->y, r->width, r->height);
        minX = std::min<double>(minX, r->x);
        minY = std::min<double>(minY, r->y);
        maxX = std::max<double>(maxX, r->x + r->width);
        maxY = std::max<double>(maxY, r->y + r->height);
    }
    if (out.bars.empty()) {
        out.error = QStringLiteral("no bars");
        return out;
    }
    for (QRectF &b : out.bars)
        b.translate(-minX, -minY);
    out.width = maxX - minX;
    out.height = maxY - minY;
    out.text = QString::fromUtf8(reinterpret_cast<const char *>(symbol->text));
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
    const QString key = QString::number(int(symbology)) + QLatin1Char('|') + data;
    auto it = cache.constFind(key);
    if (it != cache.constEnd())
        return it.value();
    if (cache.size() >= 2000)
        cache.clear();
    EncodedBarcode out = encode(symbology, data);
    cache.insert(key, out);
    return out;
}

} // namespace tdv::report
