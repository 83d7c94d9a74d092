/*
 * Builds the line rules of purchase documents: a bind callback that hooks validation onto the
 * lines' price field and the kind's quantity field. A failed check beeps, shows an error box and
 * aborts silently, so the assignment is dropped. Quantity checks run in order: a line already
 * posted to stock, then a negative value, or on a reception ("BR") a zero one, then, on a
 * reception line tied to an order line, a total received above the ordered quantity.
 */
#include "datalayer/purchasing/PurchaseLines.h"

#include "datalayer/TDataModule1.h"
#include "datalayer/purchasing/PurchaseOutcome.h"
#include "platform/db/dataset/Field.h"
#include "platform/os/SilentAbort.h"
#include "platform/ui/MessageBox.h"

namespace tdv::data {

using tdv::db::DataSet;
using tdv::db::Field;

namespace {

// Marked noreturn: abortSilently ends the validation, so the checks calling it need no return
// after.
[[noreturn]] void refuseLine(const char *key, const QString &detail = {})
{
    tdv::ui::warningBeep();
    tdv::ui::messageBox(purchaseText("strstrImpossible"), purchaseText(key) + detail, tdv::ui::Icon::Error);
    tdv::abortSilently();
}

QString text(DataSet &ds, const char *field)
{
    return ds.fieldByName(QString::fromLatin1(field))->asString();
}

// Stock has moved for the stored line of the document shown in `header`.
bool posted(TDataModule1 &dm, const DocumentKind &kind, DataSet &header, DataSet &line)
{
    const int key = line.fieldByName(QStringLiteral("num_ligne"))->asInteger();
    const QString article = text(line, "Code_article");
    // An unsaved line (num_ligne 0 or below) or one without article has moved no stock, so no
    // lookup is made.
    if (key <= 0 || article.isEmpty())
        return false;
    return dm.IsLinePostedToStock(nullptr, key, text(header, kind.numberField), article,
                                  header.fieldByName(QString::fromLatin1(kind.dateField))->asDate(), false);
}

} // namespace

LineRules purchaseLineRules(TDataModule1 &dm, const DocumentKind &kind)
{
    LineRules rules;
    const bool reception = QLatin1String(kind.code) == QLatin1String("BR");
    // dm and kind are captured by reference and must outlive every edit the rules are bound to;
    // reception is copied.
    rules.bind = [&dm, &kind, reception](DataSet &header, DataSet &lines) {
        if (Field *price = lines.findField(QStringLiteral("Pu")))
            price->onValidate = [](Field &f) {
                if (f.asFloat() < 0)
                    refuseLine("strmsgPriceIncorrect");
            };
        Field *quantity = lines.findField(QString::fromLatin1(kind.quantityField));
        // A kind whose lines lack its quantity field gets only the price rule.
        if (!quantity)
            return;
        quantity->onValidate = [&dm, &kind, &header, reception](Field &f) {
            DataSet &line = *f.dataSet();
            if (posted(dm, kind, header, line))
                refuseLine("strmsgLinePosted");
            // A quantity of 0 passes on an order line but is refused on a reception line.
            if (f.asFloat() < 0 || (reception && f.asFloat() <= 0))
                refuseLine("strmsgIncorrectValue");
            if (!reception)
                return;
            const Field *orderLine = line.findField(QStringLiteral("ligne_cde"));
            if (!orderLine || orderLine->isNull() || orderLine->asInteger() <= 0)
                return; // a direct line
            const int key = orderLine->asInteger();
            const double ordered =
                dm.mydb
                    .scalar(QStringLiteral("SELECT Qte_commande FROM Detail_Cde_Four WHERE num_ligne = ?"),
                            {key})
                    .toDouble();
            // Leaving out this line's own num_ligne keeps its stored quantity from being counted
            // twice when it is edited.
            const double elsewhere =
                dm.mydb
                    .scalar(QStringLiteral(
                                "SELECT COALESCE(SUM(Qte_recu), 0) FROM Detail_Reception WHERE ligne_cde "
                                "= ? AND num_ligne <> ?"),
                            {key, line.fieldByName(QStringLiteral("num_ligne"))->asInteger()})
                    .toDouble();
            // Ordered 10, received 6 elsewhere: 4 is accepted, 4.5 refused; the 1e-9 margin
            // absorbs floating-point rounding.
            if (elsewhere + f.asFloat() > ordered + 1e-9)
                refuseLine("strmsgQtyExcedeLivrer");
        };
    };
    return rules;
}

} // namespace tdv::data
