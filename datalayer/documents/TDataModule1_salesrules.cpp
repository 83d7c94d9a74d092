// Rules of the sales document lines: quantities checked against stock and
// what remains to deliver, prices from the article's price grid, line
// amounts, invoice totals and settlement status. The field events of the
// line datasets call these routines; the windows call them too.

#include "datalayer/TDataModule1.h"
#include "datalayer/TDataModule1_p.h"

#include "datalayer/routines/Uroutine.h"
#include "platform/db/Currency.h"
#include "platform/db/DateValues.h"
#include "platform/os/SilentAbort.h"
#include "platform/ui/MessageBox.h"

using namespace tdv::db;
using namespace tdv::data::dm;

namespace {

// found stays false when the article has no row; every other field then keeps its default.
struct ArticleStock {
    bool found = false;
    bool enableTarif = false;
    bool stockGere = false;
    QString codeDepot;
    Currency puVente;
    double stockActuel = 0;
};

// Only the first matching row is used. The sameCode condition takes the code twice, hence the two
// bound parameters.
ArticleStock readArticle(Database &db, const QString &code)
{
    ArticleStock a;
    const auto rows =
        db.rows(QStringLiteral("SELECT Enable_Tarif, STOCK_GERE, Code_depot, Pu_Vente_HT, Stock_actuel "
                               "FROM Article WHERE ") +
                    sameCode("Code_article"),
                {code, code});
    if (rows.empty())
        return a;
    const QVariantList &r = rows.front();
    a.found = true;
    a.enableTarif = r.value(0).toBool();
    a.stockGere = r.value(1).toBool();
    a.codeDepot = r.value(2).toString();
    a.puVente = Currency::fromDouble(asDouble(r.value(3)));
    a.stockActuel = asDouble(r.value(4));
    return a;
}

// The two messages are joined by "\r", the line break the message boxes use in this code.
QString invalidQuantityText(const TDataModule1 &dm)
{
    return textOr(dm.strmsgIncorrectValue, "Valeur incorrecte !") + QStringLiteral("\r") +
           textOr(dm.strmsgEscape, "<ECHAPE> pour sortir de la zone.");
}

// Beeps, shows an error box and stops the caller with the silent abort; it never returns.
[[noreturn]] void refuse(const QString &caption, const QString &text)
{
    tdv::ui::warningBeep();
    tdv::ui::messageBox(caption, text, tdv::ui::Icon::Error);
    tdv::abortSilently();
}

void refusePosted(const TDataModule1 &dm)
{
    refuse(
        textOr(dm.strstrImpossible, "Impossible"),
        textOr(
            dm.strmsgUpdateLineNotAllowed,
            "La mise à jour sur cette ligne n'est pas autorisée. Motif :\rLe stock est déjà mouvementer."));
}

// A Yes/No question; No refuses silently.
void confirmOrAbort(const QString &caption, const QString &text)
{
    // Any answer but Yes, closing the box included, stops the caller.
    if (tdv::ui::messageBox(caption, text, tdv::ui::Icon::Question, tdv::ui::Buttons::YesNo) !=
        tdv::ui::mrYes)
        tdv::abortSilently();
}

} // namespace

// A function-local static, so every data module shares one hook. It is empty until set, and
// callers test it before calling it.
TDataModule1::ReapproHook &TDataModule1::reapproHook()
{
    static ReapproHook hook;
    return hook;
}

// ============================================================================
// Price grid
// ============================================================================

Currency TDataModule1::GetArticlePuVente(const QString &CodeArticle, double Quantity)
{
    // An unknown article, or one whose price grid is disabled, gets the article's own price; for
    // an unknown article that is a default Currency. Example: grid rows [1, 9] at 10 and [10, 49]
    // at 9. Quantity 10 gives 9. Quantity 9.5 falls between the rows, and 50 lies beyond them, so
    // both get the article price.
    Database &db = companyDb(Session1);
    const ArticleStock a = readArticle(db, CodeArticle);
    if (!a.found || !a.enableTarif)
        return a.puVente;
    // Both bounds are inclusive; the first row in the grid's order wins.
    const auto rows = db.rows(QStringLiteral("SELECT Qte_Min, Qte_Max, Valeur FROM Tarif WHERE ") +
                                  sameCode("Code_article") + QStringLiteral(" ORDER BY Num_Ligne"),
                              {CodeArticle, CodeArticle});
    // The first row, in Num_Ligne order, whose bounds contain the quantity wins.
    for (const QVariantList &r : rows)
        if (asDouble(r.value(0)) <= Quantity && Quantity <= asDouble(r.value(1)))
            return Currency::fromDouble(asDouble(r.value(2)));
    return a.puVente;
}

// ============================================================================
// Quantities
// ============================================================================

std::optional<Currency> TDataModule1::CheckSalesLineQuantity(const SalesLineQuantity &line)
{
    // A line whose stock has moved is frozen, whatever the alert setting.
    if (line.NumLigne > 0 && !line.CodeArticle.isEmpty() &&
        IsLinePostedToStock(nullptr, line.NumLigne, line.NumPiece, line.CodeArticle, line.DatePiece, true))
        refusePosted(*this);

    // "CC" lines are checked as orders, and any other type as invoice lines. An order line is
    // checked only when sales stock validation is set to COMMANDE and the stock alert is on;
    // otherwise it returns nullopt, which keeps the price.
    const bool order = line.TypePiece == QLatin1String("CC");
    const QString stage = order ? QStringLiteral("COMMANDE") : QStringLiteral("FACTURE");
    const QString captionQty = textOr(strstrQuantite, "Quantité");
    if (order && (ValidationStockVente != stage || !AlerteStock))
        return std::nullopt; // accepted as typed, price unchanged
    // Zero or a negative quantity is refused. Orders use the Impossible caption, other lines the
    // Quantité caption.
    if (line.Quantite <= 0)
        refuse(order ? textOr(strstrImpossible, "Impossible") : captionQty, invalidQuantityText(*this));

    Database &db = companyDb(Session1);
    if (line.CodeArticle.trimmed().isEmpty())
        refuse(textOr(strstrImpossible, "Impossible"),
               textOr(strmsgCodeArticleObligatoire, "Code article obligatoire"));
    const ArticleStock a = readArticle(db, line.CodeArticle);
    // Quantities between 0 and 1, such as 0.5, are refused as well, even though they passed the
    // check above.
    if (line.Quantite < 1)
        refuse(captionQty, invalidQuantityText(*this));

    // An order line reaches this point only with AlerteStock true, so warn equals AlerteStock in
    // every case that gets here.
    const bool warn = order || AlerteStock;
    if (a.stockGere && warn) {
        // The commercial edition compares with the article's current stock, the expert edition
        // with the depot's available stock, and any other edition makes no comparison.
        if (Edition == QLatin1String("commercial")) {
            if (line.Quantite > a.stockActuel)
                confirmOrAbort(order ? textOr(strstrConfirmation, "Confirmation")
                                     : textOr(strstrInformation, "Information"),
                               order ? textOr(strmsgQtyExcedeStock,
                                              "La quantité demandée excède la quantité en stock. Continuez ?")
                                     : textOr(strmsgQtyExcedeStockWhatYouDecide,
                                              "La quantité demandée excède la quantité stockée.\rQue "
                                              "voulez-vous faire ?"));
        } else if (Edition == QLatin1String("expert")) {
            const double available = GetAvailableStock(a.codeDepot, line.CodeArticle);
            if (line.Quantite > available) {
                tdv::ui::warningBeep();
                // Continuer, Réappro. and Annuler answer Yes, No and Cancel.
                const int choice = MessageDlgCaptions(
                    textOr(strmsgQtyExcedeStockWhatYouDecide,
                           "La quantité demandée excède la quantité stockée.\rQue voulez-vous faire ?"),
                    mtConfirmation,
                    {textOr(strstrContinuer, "Continuer"), textOr(strstrReappro, "Réappro."),
                     textOr(strstrCancel, "Annuler")},
                    mbYes | mbNo | mbCancel);
                if (choice == tdv::ui::mrCancel)
                    tdv::abortSilently();
                // Réappro. calls the hook with the shortfall: 12 asked with 5 available passes 7
                // and 5. The check then goes on, so the line keeps the quantity typed. Without a
                // hook, No simply continues.
                if (choice == tdv::ui::mrNo && reapproHook())
                    reapproHook()(QStringLiteral("commande"), line.CodeArticle, a.codeDepot,
                                  line.Quantite - available, available);
            }
        }
    }
    // The result is the grid price for the accepted quantity.
    return GetArticlePuVente(line.CodeArticle, line.Quantite);
}

// A line coming from a customer order or invoice is checked only against what remains to deliver,
// and its price is left as it is (nullopt). A direct delivery gets the stock warnings and then the
// grid price.
std::optional<Currency> TDataModule1::CheckDeliveredQuantity(const DeliveredQuantity &line)
{
    if (line.NumLigne > 0 && !line.CodeArticle.isEmpty() &&
        IsLinePostedToStock(nullptr, line.NumLigne, line.NumPiece, line.CodeArticle, line.DatePiece, true))
        refusePosted(*this);
    const QString captionQty = textOr(strstrQuantite, "Quantité");
    if (line.Quantite <= 0)
        refuse(captionQty, invalidQuantityText(*this));

    Database &db = companyDb(Session1);
    const QString exceeds = textOr(strmsgQtyExcedeLivrer, "La quantité saisie excède le reste à livrer");
    // The order number takes precedence over the invoice id when both are given.
    if (!line.NumCommande.isEmpty() || line.IdFacture > 0) {
        // What remains of the origin line with the same article, this
        // line's own earlier quantity given back.
        const auto rows =
            !line.NumCommande.isEmpty()
                ? db.rows(QStringLiteral(
                              "SELECT Qte_commande, Qte_livre FROM Detail_Commande WHERE Num_commande = ? "
                              "AND ") +
                              sameCode("Code_article") + QStringLiteral(" ORDER BY num_ligne"),
                          {line.NumCommande, line.CodeArticle, line.CodeArticle})
                : db.rows(QStringLiteral(
                              "SELECT Qte_commande, Qte_livre FROM facture_ligne WHERE id_fact = ? AND ") +
                              sameCode("Code_article") + QStringLiteral(" ORDER BY num_ligne"),
                          {line.IdFacture, line.CodeArticle, line.CodeArticle});
        // When the origin has no line with this article, any positive quantity is accepted.
        if (!rows.empty()) {
            const double ordered = asDouble(rows.front().value(0));
            // Example: 10 ordered and 8 delivered, 3 of them by this line before, gives 5
            // delivered. A new quantity of 6 (total 11) is refused, while 5 is accepted. The max
            // keeps a larger earlier quantity from making the delivered amount negative.
            const double delivered = std::max(0.0, asDouble(rows.front().value(1)) - line.QuantiteAvant);
            if (delivered + line.Quantite > ordered)
                refuse(textOr(strstrImpossible, "Impossible"), exceeds);
        }
        return std::nullopt;
    }

    // A direct delivery: stock warnings, then the grid price.
    const ArticleStock a = readArticle(db, line.CodeArticle);
    // Here every edition other than commercial compares with the available stock; the order-line
    // check does this only for expert.
    if (a.stockGere && AlerteStock) {
        if (Edition == QLatin1String("commercial")) {
            if (line.Quantite > a.stockActuel)
                confirmOrAbort(textOr(strstrWarning, "Attention"),
                               textOr(strmsgStockReeelInsuffisant,
                                      "Stock réel insuffisant à la quantité à livrée. Continuez ?"));
        } else if (line.Quantite > GetAvailableStock(a.codeDepot, line.CodeArticle)) {
            confirmOrAbort(textOr(strstrConfirmation, "Confirmation"),
                           textOr(strmsgQtyExcedeStock,
                                  "La quantité demandée excède la quantité en stock. Continuez ?"));
        }
    }
    return GetArticlePuVente(line.CodeArticle, line.Quantite);
}

// Checks a supplier reception against the first Detail_Cde_Four line with the same article.
// NumCommande is matched against Id_Commande. The posted-to-stock check is asked with false, and
// no price is returned.
void TDataModule1::CheckReceivedQuantity(const DeliveredQuantity &line)
{
    if (line.NumLigne > 0 && !line.CodeArticle.isEmpty() &&
        IsLinePostedToStock(nullptr, line.NumLigne, line.NumPiece, line.CodeArticle, line.DatePiece, false))
        refusePosted(*this);
    if (line.Quantite <= 0)
        refuse(textOr(strstrQuantite, "Quantité"), invalidQuantityText(*this));
    if (line.NumCommande.isEmpty())
        return; // a direct reception
    Database &db = companyDb(Session1);
    const auto rows =
        db.rows(QStringLiteral("SELECT Qte_commande, Qte_recu FROM Detail_Cde_Four WHERE Id_Commande = ? "
                               "AND ") +
                    sameCode("Code_article") + QStringLiteral(" ORDER BY num_ligne"),
                {line.NumCommande, line.CodeArticle, line.CodeArticle});
    if (rows.empty())
        return;
    const double ordered = asDouble(rows.front().value(0));
    // Example: 10 ordered and 7 received, 2 of them by this line before, gives 5. Up to 5 more are
    // accepted.
    const double received = std::max(0.0, asDouble(rows.front().value(1)) - line.QuantiteAvant);
    if (received + line.Quantite > ordered)
        refuse(textOr(strstrImpossible, "Impossible"),
               textOr(strmsgQtyExcedeLivrer, "La quantité saisie excède le reste à livrer") +
                   QStringLiteral("\r") + textOr(strmsgEscape, "<ECHAPE> pour sortir de la zone."));
}

// ============================================================================
// Amounts
// ============================================================================

TDataModule1::LineAmounts TDataModule1::SalesLineAmounts(double quantity, Currency pu, double discountRate,
                                                         double taxRate, bool exempt,
                                                         std::optional<Currency> fixedVatPerUnit)
{
    // Gross, discount and net are all kept exact, and each is rounded once to four decimals. An
    // exempt line has no tax. A fixed VAT per unit gives tax = amount x quantity. Otherwise tax =
    // exact net x rate. Example: Pu 2.5, quantity 3 and 10 % discount give 7.5, 0.75 and a net of
    // 6.75. At 20 % the tax is 1.35; at 0.4 per unit it is 1.2.
    LineAmounts a;
    const ExactDecimal gross = ExactDecimal::of(pu) * ExactDecimal::of(quantity);
    const ExactDecimal discount = gross * ExactDecimal::of(discountRate).shifted(2);
    const ExactDecimal net = gross - discount;
    a.gross = gross.toCurrency(ExactDecimal::Halves::AwayFromZero);
    a.discount = discount.toCurrency(ExactDecimal::Halves::AwayFromZero);
    a.net = net.toCurrency(ExactDecimal::Halves::AwayFromZero);
    if (exempt)
        a.tax = Currency();
    else if (fixedVatPerUnit)
        a.tax = (ExactDecimal::of(*fixedVatPerUnit) * ExactDecimal::of(quantity))
                    .toCurrency(ExactDecimal::Halves::AwayFromZero);
    else
        a.tax = (net * ExactDecimal::of(taxRate).shifted(2)).toCurrency(ExactDecimal::Halves::AwayFromZero);
    a.total = a.net + a.tax;
    return a;
}

std::optional<Currency> TDataModule1::FixedVatPerUnit(const QString &CodeArticle)
{
    const auto rows = companyDb(Session1).rows(
        QStringLiteral("SELECT Type_Calcul, montant_tva FROM Article WHERE ") + sameCode("Code_article"),
        {CodeArticle, CodeArticle});
    // Only Type_Calcul 3 carries a fixed VAT amount; any other type, or an unknown article, gives
    // nullopt.
    if (rows.empty() || rows.front().value(0).toInt() != 3)
        return std::nullopt;
    return Currency::fromDouble(asDouble(rows.front().value(1)));
}

// An empty reference gives the bare name, and so does an empty ConcatArticle unless simple is set.
// In that case the reference is appended with nothing between. Example: "Vis", " - ", "M6" gives
// "Vis - M6".
QString TDataModule1::Designation(const QString &name, const QString &reference, bool simple)
{
    if (reference.isEmpty() || (!simple && ConcatArticle.isEmpty()))
        return name;
    return name + ConcatArticle + reference;
}

QString TDataModule1::ArticleDesignation(const QString &CodeArticle, bool Simple)
{
    if (CodeArticle.isEmpty())
        return {};
    const auto rows = companyDb(Session1).rows(
        QStringLiteral("SELECT Nom_Article, Reference FROM Article WHERE ") + sameCode("Code_article"),
        {CodeArticle, CodeArticle});
    if (rows.empty())
        return {};
    return Designation(rows.front().value(0).toString(), rows.front().value(1).toString(), Simple);
}

// line1 always comes first, even when it is empty. Empty later parts are skipped. The postal code
// goes on the last line after three spaces, e.g. "1 rue X\rTunis   1000".
QString TDataModule1::FullAddress(const QString &line1, const QString &line2, const QString &line3,
                                  const QString &ville, const QString &codePost)
{
    QString out = line1;
    for (const QString &part : {line2, line3, ville})
        if (!part.isEmpty())
            out += QLatin1Char('\r') + part;
    if (!codePost.isEmpty())
        out += QStringLiteral("   ") + codePost;
    return out;
}

// Eco-tax counts only when positive. Example: totalHt 100, remise 10, totalTva 17.1, freight 10 at
// 19 % (11.9 TTC) and autreTaxe 1 give 90 + 17.1 + 11.9 + 1 = 120 TTC; a stamp of 0.6 and a
// deposit of 20 then leave 100.6 to pay.
void TDataModule1::ComputeInvoiceFigures(InvoiceFigures &f)
{
    // The freight carries its tax at whatever rate, 0 % included.
    f.fraisPortTva = f.fraisPort.percent(f.tvaFraisPort);
    f.fraisPortTtc = f.fraisPort + f.fraisPortTva;
    f.totalHtApresRemise = f.totalHt - f.remise;
    f.totalTtc = f.totalTva + f.totalHtApresRemise + f.fraisPortTtc + f.autreTaxe;
    if (f.ecotaxeTtc > Currency())
        f.totalTtc += f.ecotaxeTtc;
    f.netAPayer = f.totalTtc + f.timbre - f.acompte;
}

// Nothing paid, or a negative amount, gives No, and full or over-payment gives Yes. A partial
// payment is worded only for Language 1 and 2; any other language shows it as No.
QString TDataModule1::StatusReglement(Currency paid, Currency netAPayer) const
{
    if (paid <= Currency())
        return textOr(strstrNo, "Non");
    if (paid < netAPayer) {
        switch (Language) {
        case 1:
            return QStringLiteral("Partiellement");
        case 2:
            return QStringLiteral("Partially");
        default:
            return textOr(strstrNo, "Non");
        }
    }
    return textOr(strstrYes, "Oui");
}

// Rebuilds the invoice's net to pay from its stored header, keyed by Num_Ligne, with
// ComputeInvoiceFigures, then compares it with the client's settled payments. A missing invoice
// answers No.
QString TDataModule1::StatusReglementFacture(int IdFacture)
{
    Database &db = companyDb(Session1);
    const auto rows =
        db.rows(QStringLiteral("SELECT Total_ht, Montant_Remise, Total_tva, frais_port, tva_frais_port, "
                               "ecotaxe_ttc, montant_autre_taxe, Montant_timbre, Montant_acompte FROM "
                               "Facture WHERE Num_Ligne = ?"),
                {IdFacture});
    if (rows.empty())
        return textOr(strstrNo, "Non");
    const QVariantList &r = rows.front();
    auto m = [&](int i) { return Currency::fromDouble(asDouble(r.value(i))); };
    InvoiceFigures f;
    f.totalHt = m(0);
    f.remise = m(1);
    f.totalTva = m(2);
    f.fraisPort = m(3);
    // The freight VAT field holds a rate, not an amount, so it is read as a plain number.
    f.tvaFraisPort = asDouble(r.value(4));
    f.ecotaxeTtc = m(5);
    f.autreTaxe = m(6);
    f.timbre = m(7);
    f.acompte = m(8);
    ComputeInvoiceFigures(f);
    // With an empty order number and IdFacture above 0, only the settled payments of this invoice
    // are summed. An id of 0 or less sums nothing, which gives No.
    return StatusReglement(GetTotalReglementClient(QString(), IdFacture), f.netAPayer);
}
