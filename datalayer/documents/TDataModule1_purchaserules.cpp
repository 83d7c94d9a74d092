// Rules of the purchase documents: supplier-order line amounts and order
// totals, supplier invoice totals, and the landed-cost charge reads.

#include "datalayer/TDataModule1.h"
#include "datalayer/TDataModule1_p.h"
#include "datalayer/documents/SupplierInvoiceSums_p.h"

#include "datalayer/routines/Uroutine.h"
#include "platform/db/Currency.h"
#include "platform/db/DateValues.h"
#include "platform/os/SilentAbort.h"
#include "platform/ui/MessageBox.h"

using namespace tdv::db;
using namespace tdv::data::dm;

// Computes one supplier-order line from the exact Pu x quantity. The gross and the discount (gross
// x the rate shifted two places, i.e. taken as a percentage) are each rounded once to four
// decimals, halves away from zero. Unlike SalesLineAmounts, the net starts from the step-rounded
// gross, so the two routines can give different nets for the same line.
TDataModule1::LineAmounts TDataModule1::SupplierOrderLineAmounts(double quantity, Currency pu,
                                                                 double discountRate, double taxRate)
{
    LineAmounts a;
    // Exact product, so no rounding happens before the single rounding below.
    const ExactDecimal gross = ExactDecimal::of(pu) * ExactDecimal::of(quantity);
    const ExactDecimal discount = gross * ExactDecimal::of(discountRate).shifted(2);
    a.gross = gross.toCurrency(ExactDecimal::Halves::AwayFromZero);
    a.discount = discount.toCurrency(ExactDecimal::Halves::AwayFromZero);
    // The net subtracts the four-decimal discount from RoundToStep(gross), not from the exact
    // gross.
    a.net = RoundToStep(a.gross) - a.discount;
    // Tax is the net's percentage at taxRate, computed by Currency::percent, and the total is net
    // plus that tax.
    a.tax = a.net.percent(taxRate);
    a.total = a.net + a.tax;
    return a;
}

// Rebuilds a supplier order's header totals from its Detail_Cde_Four lines, read in line order,
// inside a lock on Commande_Four and one transaction. TableBusy errors go back to the caller
// unreported. Any other engine error is logged and shown, then the caller is stopped with the
// silent abort.
void TDataModule1::RecalculerCommandeFour(const QString &IdCommande)
{
    Database &db = companyDb(Session1);
    const QString label = QStringLiteral("TDataModule1.RecalculerCommandeFour");
    try {
        // The lock is declared before the transaction, so both live for the whole try block and
        // end when it unwinds.
        TableLocks locks(db, {QStringLiteral("Commande_Four")});
        Transaction tx(db);
        Currency ht, tva, remise;
        for (const QVariantList &r : db.rows(
                 QStringLiteral("SELECT Qte_commande, Pu, Taux_remise, taux_tva FROM Detail_Cde_Four WHERE "
                                "Id_Commande = ? ORDER BY num_ligne"),
                 {IdCommande})) {
            const LineAmounts a =
                SupplierOrderLineAmounts(asDouble(r.value(0)), Currency::fromDouble(asDouble(r.value(1))),
                                         asDouble(r.value(2)), asDouble(r.value(3)));
            // ht sums the gross before discount; the discount is kept apart in Montant_Remise.
            ht += a.gross;
            remise += a.discount;
            // Each line's tax passes through the shared RoundCurrency before it is added, so the
            // header VAT is a sum of rounded line taxes.
            tva += Currency::fromDouble(RoundCurrency(a.tax.toDouble()));
        }
        // The running sums are step-rounded only once, when stored. An order without lines gets
        // zero totals, because the sums start from a default Currency.
        db.exec(
            QStringLiteral("UPDATE Commande_Four SET total_ht = ?, total_tva = ?, Montant_Remise = ? WHERE "
                           "Id_Commande = ?"),
            {QVariant::fromValue(RoundToStep(ht)), QVariant::fromValue(RoundToStep(tva)),
             QVariant::fromValue(RoundToStep(remise)), IdCommande});
        tx.commit();
    } catch (const EngineError &e) {
        // A busy table is rethrown untouched so that the caller can retry or report it.
        if (e.code() == ErrorCode::TableBusy)
            throw;
        reportEngineError(*this, e, label);
        tdv::abortSilently();
    }
}

// Mode "facture" recomputes the supplier invoice from its own lines and tax rows. Mode "commande"
// copies the totals of the linked supplier order. Any other mode writes nothing, and the empty
// transaction is committed. CodeFour is used only by the copy; NumCommande is used only as its
// fallback lookup.
void TDataModule1::RecalculerFactureAchat(const QString &NumCommande, const QString &IdFacture,
                                          const QString &CodeFour, const QString &Mode)
{
    Database &db = companyDb(Session1);
    try {
        TableLocks locks(db, {QStringLiteral("Facture_Achat")});
        Transaction tx(db);
        if (Mode == QLatin1String("facture")) {
            // Each line goes through addSupplierInvoiceLine, so it is computed like a non-exempt
            // sales line and each figure is rounded with RoundCurrency.
            SupplierInvoiceFigures sums;
            for (const QVariantList &r : db.rows(
                     QStringLiteral("SELECT Qte_commande, Pu, Taux_remise, taux_tva FROM facture_ligne_achat "
                                    "WHERE Id_Facture = ?"),
                     {IdFacture}))
                tdv::data::addSupplierInvoiceLine(sums, asDouble(r.value(0)),
                                                  Currency::fromDouble(asDouble(r.value(1))),
                                                  asDouble(r.value(2)), asDouble(r.value(3)));
            const Currency ht = sums.totalHt, tva = sums.totalTva, remise = sums.remise;
            Currency otherTaxes;
            for (const QVariantList &r :
                 db.rows(QStringLiteral("SELECT montant FROM facturefour_taxe WHERE id_facture = ?"),
                         {IdFacture}))
                otherTaxes += Currency::fromDouble(asDouble(r.value(0)));
            // autre_frais is read back and stored again step-rounded, in the same statement as the
            // new totals.
            const Currency autreFrais = Currency::fromDouble(asDouble(db.scalar(
                QStringLiteral("SELECT autre_frais FROM Facture_Achat WHERE Id_Facture = ?"), {IdFacture})));
            db.exec(
                QStringLiteral("UPDATE Facture_Achat SET Total_ht = ?, Total_tva = ?, Montant_remise = ?, "
                               "autre_frais = ?, montant_autre_taxe = ? WHERE Id_Facture = ?"),
                {QVariant::fromValue(RoundToStep(ht)), QVariant::fromValue(RoundToStep(tva)),
                 QVariant::fromValue(RoundToStep(remise)), QVariant::fromValue(RoundToStep(autreFrais)),
                 QVariant::fromValue(RoundToStep(otherTaxes)), IdFacture});
        } else if (Mode == QLatin1String("commande")) {
            // The order linked by Id_Facture comes first; among several, the highest Id_Commande
            // wins.
            auto order =
                db.rows(QStringLiteral("SELECT total_ht, total_tva, Montant_Remise FROM Commande_Four WHERE "
                                       "Id_Facture = ? ORDER BY Id_Commande DESC"),
                        {IdFacture});
            // Without a linked order, the order is looked up by its number, again with the newest
            // first.
            if (order.empty())
                order = db.rows(
                    QStringLiteral("SELECT total_ht, total_tva, Montant_Remise FROM Commande_Four WHERE "
                                   "Num_Commande = ? ORDER BY Id_Commande DESC"),
                    {NumCommande});
            // When neither lookup finds an order, the invoice is left unchanged. Otherwise the
            // order's stored values are copied as they are and autre_frais is reset to 0.
            if (!order.empty())
                db.exec(QStringLiteral("UPDATE Facture_Achat SET Code_four = ?, Total_ht = ?, Total_tva = ?, "
                                       "Montant_remise = ?, autre_frais = ? WHERE Id_Facture = ?"),
                        {CodeFour, order.front().value(0), order.front().value(1), order.front().value(2),
                         0.0, IdFacture});
        }
        tx.commit();
    } catch (const EngineError &e) {
        if (e.code() == ErrorCode::TableBusy)
            throw;
        reportEngineError(*this, e, QStringLiteral("TDataModule1.RecalculerFactureAchat"));
        tdv::abortSilently();
    }
}

// Only a table lock is taken, with no transaction and no catch, so any engine error goes straight
// to the caller.
void TDataModule1::UpdateNumFactureAchat(const QString &IdFacture, const QString &NumFact,
                                         const QDate &DateFact)
{
    Database &db = companyDb(Session1);
    TableLocks locks(db, {QStringLiteral("Facture_Achat")});
    db.exec(QStringLiteral("UPDATE Facture_Achat SET Num_Fact = ?, Date_fact = ? WHERE Id_Facture = ?"),
            {NumFact, DateFact, IdFacture});
}

// Adds one invoice line to the running figures. The line goes through SalesLineAmounts as
// non-exempt, so its tax comes from the exact net. Gross, discount and tax are each rounded with
// RoundCurrency before they are added.
void tdv::data::addSupplierInvoiceLine(TDataModule1::SupplierInvoiceFigures &f, double quantity, Currency pu,
                                       double discountRate, double taxRate)
{
    const TDataModule1::LineAmounts a =
        TDataModule1::SalesLineAmounts(quantity, pu, discountRate, taxRate, false);
    f.totalHt += Currency::fromDouble(RoundCurrency(a.gross.toDouble()));
    f.remise += Currency::fromDouble(RoundCurrency(a.discount.toDouble()));
    f.totalTva += Currency::fromDouble(RoundCurrency(a.tax.toDouble()));
}

// The steps depend on their order: freight TTC and the HT after discount feed totalTtc, which
// feeds netAPayer. Example: totalHt 100, remise 10, totalTva 18, autreFrais 5, freight 10 at 20 %
// (12 TTC), stamp 1, deposit 20 gives totalTtc = 90 + 18 + 5 + 12 = 125 and netAPayer = 125 + 1 -
// 20 = 106.
void TDataModule1::ComputeSupplierInvoiceFigures(SupplierInvoiceFigures &f)
{
    // Freight counts with its tax at whatever rate, 0 % included.
    f.fraisPortTtc = f.fraisPort + f.fraisPort.percent(f.tvaFraisPort);
    f.totalHtApresRemise = f.totalHt - f.remise;
    f.totalTtc =
        f.totalHtApresRemise + f.totalTva + f.autreFrais + f.tvaAutreFrais + f.fraisPortTtc + f.autreTaxe;
    f.netAPayer = f.totalTtc + f.timbre - f.acompte;
}

// ============================================================================
// Landed-cost charges
// ============================================================================

bool TDataModule1::ChargePieceExists(int ChargeId, int ArticleId, const QString &PieceId,
                                     const QString &CodePiece, const QString &TypeCharge)
{
    // "L" charges match per article, "G" charges match per document only. Any other type answers
    // false without a query.
    Database &db = companyDb(Session1);
    if (TypeCharge == QLatin1String("L"))
        return anyRow(
            db,
            QStringLiteral("SELECT charge_id FROM charge_piece WHERE charge_id = ? AND article_id = ? AND "
                           "piece_id = ? AND code_piece = ? AND type_charge = ?"),
            {ChargeId, ArticleId, PieceId, CodePiece, TypeCharge});
    if (TypeCharge == QLatin1String("G"))
        return anyRow(
            db,
            QStringLiteral("SELECT charge_id FROM charge_piece WHERE charge_id = ? AND piece_id = ? AND "
                           "code_piece = ? AND type_charge = ?"),
            {ChargeId, PieceId, CodePiece, TypeCharge});
    return false;
}

namespace {

// One column of the common table CHARGE for ChargeId; null when absent.
// Engine error: logged under `label`, shown, SilentAbort.
QVariant chargeValue(TDataModule1 &dm, const char *column, int chargeId, const QString &label)
{
    // The common database "quelsor" is opened on every call. The column name is spliced into the
    // statement, so only the literal names the getters below pass reach it. A charge with no row
    // yields a null QVariant.
    try {
        Database &common = *dm.Session1.openDatabase(QStringLiteral("quelsor"));
        const auto rows = common.rows(
            QStringLiteral("SELECT %1 FROM CHARGE WHERE CHARGE_ID = ?").arg(QLatin1String(column)),
            {chargeId});
        return rows.empty() ? QVariant() : rows.front().value(0);
    } catch (const EngineError &e) {
        reportEngineError(dm, e, label);
        tdv::abortSilently();
    }
}

} // namespace

// A missing charge gives an empty string.
QString TDataModule1::GetTypeRepartitionCharge(int ChargeId)
{
    return chargeValue(*this, "REPARTIR_CHARGE", ChargeId,
                       QStringLiteral("datamodule1-procedure:GetTypeRepartitionCharge"))
        .toString();
}

double TDataModule1::GetTauxTvaCharge(int ChargeId)
{
    return asDouble(
        chargeValue(*this, "TAUX_TVA", ChargeId, QStringLiteral("TDataModule1.GetTauxTvaCharge")));
}

// A missing charge converts from null, which gives false.
bool TDataModule1::IsChargeHasTva(int ChargeId)
{
    return chargeValue(*this, "SOUMIS_TVA", ChargeId, QStringLiteral("TDataModule1.IsChargeHasTva")).toBool();
}

// A charge already used in a charge_piece row for this article is refused with a message and the
// silent abort, before any lock is taken. Otherwise the article_charge row is deleted under a
// table lock in one transaction. The third parameter is ignored.
void TDataModule1::DeleteChargeFromTableArticle(int ChargeId, int ArticleId, int)
{
    Database &db = companyDb(Session1);
    try {
        if (anyRow(
                db,
                QStringLiteral("SELECT article_id FROM charge_piece WHERE article_id = ? AND charge_id = ?"),
                {ArticleId, ChargeId})) {
            tdv::ui::warningBeep();
            tdv::ui::messageBox(textOr(strstrImpossible, "Impossible"),
                                textOr(strmsgCannotDeleteLine,
                                       "La ligne que vous tentez de supprimer est utiliser dans les pièces "
                                       "comptabilisée\rTraitement annuler...."),
                                tdv::ui::Icon::Error);
            tdv::abortSilently();
        }
        // The usage check runs before this lock, so nothing is locked when the refusal is shown.
        TableLocks locks(db, {QStringLiteral("article_charge")});
        Transaction tx(db);
        db.exec(QStringLiteral("DELETE FROM article_charge WHERE charge_id = ? AND article_id = ?"),
                {ChargeId, ArticleId});
        tx.commit();
    } catch (const EngineError &e) {
        if (e.code() == ErrorCode::TableBusy)
            throw;
        reportEngineError(*this, e, QStringLiteral("datamodule1-procedure:DeleteChargeFromTableArticle"));
        tdv::abortSilently();
    }
}
