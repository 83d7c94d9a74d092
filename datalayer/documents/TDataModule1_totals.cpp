// Document totals, other taxes and stamp duty of the data module.
//
// Money is computed in fixed point (tdv::db::Currency): every product is
// exact before its one rounding to four decimals, and rates are used as the
// decimals they were typed as, never rounded themselves (a discount of
// 12.5 % takes 12.5 %, not 13 %). The shared rounding routines are applied
// where the document rules name them: RoundToStep on the stored header
// totals, RoundCurrency on pro-forma VAT and credit-note lines.
//
// Lines and tax rows are read through statements of their own, so that no
// dataset a window shows moves; an empty amount or rate counts as 0. Totals
// are written with one bound statement per header, after checking that no
// other workstation holds the table's write lock, or through the module's
// invoice and credit-note datasets that the windows already stand on.
//
// Engine errors: the routines whose callers handle them let them through;
// those that report by themselves write the error log, show the engine's
// message and then stop the caller with the silent abort (or answer false),
// so a failed write is never followed by a message of success.
#include "datalayer/TDataModule1.h"
#include "datalayer/TDataModule1_p.h"
#include "datalayer/documents/CreditNotes.h"
#include "datalayer/schema/DocumentKind.h"

#include "datalayer/routines/Uroutine.h"
#include "datalayer/schema/SchemaCatalog.h"
#include "libs/fiscora/FiscoraClient.h"
#include "platform/db/Errors.h"
#include "platform/db/Schema.h"
#include "platform/i18n/Translator.h"
#include "platform/os/SilentAbort.h"
#include "platform/ui/MessageBox.h"

#include <QHash>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <vector>

using tdv::db::Currency;
using tdv::db::Database;
using tdv::db::DataSet;
using tdv::db::EngineError;
using tdv::db::ErrorCode;
using tdv::db::Transaction;

using namespace tdv::data::dm;

namespace {

TDataModule1::LineProgressHook &lineProgressHook()
{
    static TDataModule1::LineProgressHook hook;
    return hook;
}

// An amount read from a row; an empty one is 0.
Currency money(const QVariant &value)
{
    return value.isNull() ? Currency() : Currency::fromDouble(value.toDouble());
}

double number(const QVariant &value)
{
    return value.isNull() ? 0.0 : value.toDouble();
}

// base x rate / 100, rounded once to four decimals with halves away from
// zero, the rate taken as the decimal the user typed.
Currency percentOf(Currency base, double rate)
{
    if (!std::isfinite(rate))
        throw std::domain_error("rate is not a finite number");
    return base.percent(rate);
}

// The shared RoundCurrency on a currency value.
Currency roundCurrency(Currency value)
{
    return Currency::fromDouble(RoundCurrency(value.toDouble()));
}

// Four-decimal amounts round their halves away from zero, as the currency
// type does.
constexpr ExactDecimal::Halves kHalves = ExactDecimal::Halves::AwayFromZero;

// RoundCurrency's rule (DecimalCurrency decimals, halves away from zero; four
// decimals when it is 0) applied once to an exact value.
Currency roundCurrency(const ExactDecimal &value)
{
    return DecimalCurrency > 0 ? value.rounded(DecimalCurrency, kHalves) : value.toCurrency(kHalves);
}

// An amount the currency cannot hold: translated message, error log, the
// caller stopped with nothing stored.
[[noreturn]] void refuseOutOfRange(TDataModule1 &dm, const QString &label, const std::exception &e)
{
    const QString text =
        tdv::i18n::message(QStringLiteral("StockPosting"), QStringLiteral("strmsgAmountOutOfRange"),
                           QStringLiteral("Montant hors limites : la valeur dépasse ce que la monnaie peut "
                                          "contenir. Rien n'a été enregistré."));
    WriteErrorLog(text + QStringLiteral(" (") + QString::fromUtf8(e.what()) + QLatin1Char(')'), label);
    tdv::ui::warningBeep();
    tdv::ui::messageBox(textOr(dm.strstrError, "Erreur"), text, tdv::ui::Icon::Error);
    tdv::abortSilently();
}

// Runs the computation of a document's amounts; an amount the currency
// cannot hold stops the caller before anything is stored.
template <typename Compute> void withinRange(TDataModule1 &dm, const QString &label, Compute compute)
{
    try {
        compute();
    } catch (const std::overflow_error &e) {
        refuseOutOfRange(dm, label, e);
    } catch (const std::domain_error &e) {
        refuseOutOfRange(dm, label, e);
    }
}

// Sum of the first column of the statement's rows, each row as currency.
Currency sumOf(Database &db, const QString &sql, const QVariantList &params)
{
    Currency total;
    for (const QVariantList &row : db.rows(sql, params))
        total += money(row.value(0));
    return total;
}

// Stores `amount` as MONTANT of row `numLigne` of `table`. The table name is
// spliced into the statement, so only a company table that has both fields
// is accepted, spelt as the schema spells it.
void storeTaxAmount(Database &db, const QString &table, int numLigne, Currency amount)
{
    const tdv::db::TableDef *def = tdv::data::companySchema().table(table);
    const tdv::db::FieldDef *montant = def ? def->field(QStringLiteral("MONTANT")) : nullptr;
    const tdv::db::FieldDef *key = def ? def->field(QStringLiteral("NUM_LIGNE")) : nullptr;
    if (!montant || !key)
        throw EngineError(ErrorCode::NotFound, QStringLiteral("Table '%1' has no tax amounts").arg(table),
                          table);
    db.checkWritable(def->name);
    db.exec(QStringLiteral("UPDATE %1 SET %2 = ? WHERE %3 = ?")
                .arg(Database::quote(def->name), Database::quote(montant->name), Database::quote(key->name)),
            {amount.toVariant(), numLigne});
}

// MONTANT_TIMBRE of one invoice row moved by +/- Amount; see
// UpdateTimbreFacture.
bool moveStamp(TDataModule1 &dm, const QString &table, const QString &keyField, const QVariant &key,
               const QString &sens, Currency amount, const QString &label)
{
    QString op;
    if (sens == QLatin1String("+"))
        op = QStringLiteral("+");
    else if (sens == QLatin1String("-"))
        op = QStringLiteral("-");
    else
        return false; // no statement for another direction: nothing was done
    // An invoice whose stamp was never set holds NULL, which would swallow
    // the addition: it counts as 0.
    const QString statement =
        QStringLiteral("UPDATE %1 SET MONTANT_TIMBRE = COALESCE(MONTANT_TIMBRE, 0) %2 ? "
                       "WHERE %3 = ?")
            .arg(table, op, keyField);
    try {
        Database &db = companyDb(dm.Session1);
        db.checkWritable(table);
        return db.exec(statement, {RoundToStep(amount).toVariant(), key}) > 0;
    } catch (const EngineError &e) {
        reportEngineError(dm, e, label + statement);
        return false;
    }
}

} // namespace

TDataModule1::LineProgressHook TDataModule1::setLineProgressHook(LineProgressHook hook)
{
    LineProgressHook previous = std::move(lineProgressHook());
    lineProgressHook() = std::move(hook);
    return previous;
}

// ============================================================================
// Header totals
// ============================================================================

void TDataModule1::RecalculerCommande(const QString &NumCommande, const QString &CodeClient, int CommandeId)
{
    Database &db = companyDb(Session1);
    TotalHT = 0;
    TotalTVA = 0;
    Currency ht, vat, remise;
    const Currency otherTaxes =
        sumOf(db, QStringLiteral("SELECT MONTANT FROM COMMANDECLI_TAXE WHERE COMMANDE_ID = ?"), {CommandeId});

    struct ArticleVat {
        int typeCalcul = 0;
        Currency montantTva;
    };
    QHash<QString, ArticleVat> articles; // large orders repeat articles
    const QString processing = textOr(strstrTraitementArticle, "Traitement article");
    const auto lines = db.rows(
        QStringLiteral("SELECT Code_article, Pu, Qte_commande, Taux_remise, taux_tva FROM Detail_Commande "
                       "WHERE Num_commande = ? ORDER BY num_ligne"),
        {NumCommande});
    withinRange(*this, QStringLiteral("TDataModule1.RecalculerCommande"), [&] {
        for (const QVariantList &line : lines) {
            const QString code = line.value(0).toString();
            const double quantity = number(line.value(2));
            const Currency pu = RoundToStep(money(line.value(1)));
            const Currency lineHt = RoundToStep(pu * quantity);
            const Currency discount = percentOf(lineHt, number(line.value(3)));
            Currency lineVat = percentOf(lineHt - discount, number(line.value(4)));
            auto article = articles.find(code);
            if (article == articles.end())
                article = articles.insert(
                    code, ArticleVat{GetTypeCalcul(code), Currency::fromDouble(GetMontantTvaArticle(code))});
            if (article->typeCalcul == 3) // a fixed VAT amount per unit
                lineVat = article->montantTva * quantity;
            remise += discount;
            ht += lineHt;
            vat += lineVat;
            if (const LineProgressHook &progress = lineProgressHook())
                progress(processing + QStringLiteral(" : ") + code);
        }
    });
    if (IsClientExonere(CodeClient))
        vat = Currency();
    TotalHT = ht.toDouble();
    TotalTVA = vat.toDouble();

    db.checkWritable(QStringLiteral("Commande_Client"));
    db.exec(QStringLiteral("UPDATE Commande_Client SET total_ht = ?, total_tva = ?, Montant_Remise = ?, "
                           "montant_autre_taxe = ? WHERE Num_Commande = ?"),
            {RoundToStep(ht).toVariant(), RoundToStep(vat).toVariant(), RoundToStep(remise).toVariant(),
             RoundToStep(otherTaxes).toVariant(), NumCommande});
}

void TDataModule1::RecalculerProforma(const QString &IdProforma)
{
    Database &db = companyDb(Session1);
    TotalHT = 0;
    TotalTVA = 0;
    Currency ht, vat, remise, stamp;
    const Currency otherTaxes =
        sumOf(db, QStringLiteral("SELECT MONTANT FROM PROFORMA_TAXE WHERE ID_PROFORMA = ?"), {IdProforma});
    const auto lines =
        db.rows(QStringLiteral("SELECT Pu, Qte_commande, Taux_remise, taux_tva FROM Detail_Proforma "
                               "WHERE Id_Proforma = ? ORDER BY num_ligne"),
                {IdProforma});
    withinRange(*this, QStringLiteral("TDataModule1.RecalculerProforma"), [&] {
        for (const QVariantList &line : lines) {
            const Currency lineHt = money(line.value(0)) * number(line.value(1));
            const Currency discount = percentOf(lineHt, number(line.value(2)));
            remise += discount;
            ht += lineHt;
            vat += roundCurrency(percentOf(lineHt - discount, number(line.value(3))));
        }
    });

    // The window's pro-forma is the current record of Proforma_client (its
    // payment mode may not be stored yet); any other pro-forma is read as
    // stored, never from whatever record the dataset stands on.
    QString codeReg, codeClient;
    if (Proforma_client.isActive() &&
        Proforma_client.fieldByName(QStringLiteral("Id_Proforma"))->asString() == IdProforma) {
        codeReg = Proforma_client.fieldByName(QStringLiteral("Code_Reg"))->asString();
        codeClient = Proforma_client.fieldByName(QStringLiteral("Code_client"))->asString();
    } else {
        const auto header =
            db.rows(QStringLiteral("SELECT Code_Reg, Code_client FROM Proforma_Client WHERE Id_Proforma = ?"),
                    {IdProforma});
        if (!header.empty()) {
            codeReg = header.front().value(0).toString();
            codeClient = header.front().value(1).toString();
        }
    }
    // The stamp of a cash payment is due on what the client pays: the amount
    // after discount, with its VAT, as on invoices.
    if (codeReg.trimmed() == QLatin1String("ESP"))
        stamp = ComputeStampDuty(ht - remise + vat, Currency::fromDouble(TauxTimbre));
    if (IsClientExonere(codeClient)) {
        vat = Currency();
        stamp = Currency();
    }
    ht = RoundToStep(ht);
    vat = RoundToStep(vat);
    TotalHT = ht.toDouble();
    TotalTVA = vat.toDouble();

    const QString statement =
        QStringLiteral("UPDATE Proforma_Client SET Total_ht = ?, Total_tva = ?, montant_autre_taxe = ?, "
                       "Montant_remise = ?, Montant_timbre = ? WHERE Id_Proforma = ?");
    try {
        db.checkWritable(QStringLiteral("Proforma_Client"));
        db.exec(statement, {ht.toVariant(), vat.toVariant(), RoundToStep(otherTaxes).toVariant(),
                            RoundToStep(remise).toVariant(), stamp.toVariant(), IdProforma});
    } catch (const EngineError &e) {
        reportEngineError(*this, e, QStringLiteral("TDataModule1.RecalculerProforma : ") + statement);
        tdv::abortSilently();
    }
}

TDataModule1::FactureLineSums TDataModule1::SumFactureLines(int IdFacture)
{
    Database &db = companyDb(Session1);
    // The amounts of each line as the invoice's line query defines them,
    // all from the exact Pu x quantity: gross, discount = gross x rate, VAT
    // on the exact net at the line's rate (an article whose price includes
    // a fixed VAT per unit is no exception: only an order counts that),
    // eco-tax = its VAT plus its amount before tax; each one rounded once to
    // four decimals before it is added.
    FactureLineSums sums;
    sums.otherTaxes =
        sumOf(db, QStringLiteral("SELECT MONTANT FROM FACTURECLI_TAXE WHERE FACT_ID = ?"), {IdFacture});
    const auto lines = db.rows(QStringLiteral("SELECT L.Pu, L.Qte_commande, L.Taux_remise, L.taux_tva, "
                                              "L.ecotaxe_mt_tva, L.ecotaxe_pu_ht FROM facture_ligne L WHERE "
                                              "L.id_fact = ? ORDER BY L.num_ligne"),
                               {IdFacture});
    withinRange(*this, QStringLiteral("TDataModule1.UpdateTotalFacture"), [&] {
        for (const QVariantList &line : lines) {
            const ExactDecimal gross =
                ExactDecimal::of(money(line.value(0))) * ExactDecimal::of(number(line.value(1)));
            const ExactDecimal discount = (gross * ExactDecimal::of(number(line.value(2)))).shifted(2);
            sums.ht += gross.toCurrency(kHalves);
            sums.remise += discount.toCurrency(kHalves);
            sums.vat +=
                ((gross - discount) * ExactDecimal::of(number(line.value(3)))).shifted(2).toCurrency(kHalves);
            sums.eco += money(line.value(4)) + money(line.value(5));
        }
    });
    return sums;
}

int TDataModule1::UpdateTotalFacture()
{
    const int id = Facture.fieldByName(QStringLiteral("Num_Ligne"))->asInteger();
    const FactureLineSums sums = SumFactureLines(id);
    const Currency ht = sums.ht, remise = sums.remise, vat = sums.vat, eco = sums.eco,
                   otherTaxes = sums.otherTaxes;
    const bool exempt = IsClientExonere(Facture.fieldByName(QStringLiteral("Code_client"))->asString());

    if (!Facture.isEditing())
        Facture.edit();
    Facture.fieldByName(QStringLiteral("Total_ht"))->setAsCurrency(RoundToStep(ht));
    Facture.fieldByName(QStringLiteral("Total_tva"))->setAsCurrency(exempt ? Currency() : RoundToStep(vat));
    Facture.fieldByName(QStringLiteral("Montant_Remise"))->setAsCurrency(RoundToStep(remise));
    Facture.fieldByName(QStringLiteral("ecotaxe_ttc"))->setAsCurrency(RoundToStep(eco));
    Facture.fieldByName(QStringLiteral("montant_autre_taxe"))->setAsCurrency(RoundToStep(otherTaxes));
    // Posted also when the invoice already carries a stamp: the totals come
    // only from stored lines and tax rows, and the stamp is not touched, so
    // storing them loses nothing and the stored totals never lag behind.
    Facture.post();
    if (Facture.cachedUpdates())
        Facture.applyUpdates();
    return id;
}

tdv::data::CreditNoteLineSums tdv::data::creditNoteLineSums(TDataModule1 &dm, int AvoirId)
{
    Database &db = companyDb(dm.Session1);
    return creditNoteLineSums(
        dm, db.rows(QStringLiteral("SELECT Pu, Qte_commande, Taux_tva FROM Detail_avoir WHERE ID_AVOIR = ? "
                                   "ORDER BY Num_Ligne"),
                    {AvoirId}));
}

tdv::data::CreditNoteLineSums tdv::data::creditNoteLineSums(TDataModule1 &dm,
                                                            const std::vector<QVariantList> &lines)
{
    // Each line's amount and VAT rounded once, from the exact Pu x quantity.
    Currency ht, vat;
    withinRange(dm, QStringLiteral("TDataModule1.UpdateTotalAvoir"), [&] {
        for (const QVariantList &line : lines) {
            const ExactDecimal gross =
                ExactDecimal::of(money(line.value(0))) * ExactDecimal::of(number(line.value(1)));
            ht += roundCurrency(gross);
            vat += roundCurrency((gross * ExactDecimal::of(number(line.value(2)))).shifted(2));
        }
    });
    return {ht, vat};
}

void TDataModule1::UpdateTotalAvoir(int AvoirId)
{
    if (!avoir.isActive())
        avoir.open();
    if (avoir.fieldByName(QStringLiteral("Num_Ligne"))->asInteger() != AvoirId || avoir.isEmpty()) {
        // Totals written on whatever record the dataset stands on would
        // belong to another credit note.
        if (!avoir.locate(QStringLiteral("Num_Ligne"), AvoirId))
            throw EngineError(ErrorCode::NotFound, QStringLiteral("Credit note %1 not found").arg(AvoirId),
                              QStringLiteral("Avoir"));
    }
    const tdv::data::CreditNoteLineSums sums = tdv::data::creditNoteLineSums(*this, AvoirId);
    const Currency ht = sums.ht, vat = sums.vat;
    if (!avoir.isEditing())
        avoir.edit();
    avoir.fieldByName(QStringLiteral("Total_HT"))->setAsCurrency(ht);
    avoir.fieldByName(QStringLiteral("Total_TVA"))->setAsCurrency(vat);
    avoir.post();
    if (avoir.cachedUpdates())
        avoir.applyUpdates();
}

void TDataModule1::CopyCommandeTotalsToFacture(const QString &NumCommande, int IdFacture)
{
    Database &db = companyDb(Session1);
    const Currency otherTaxes =
        sumOf(db, QStringLiteral("SELECT MONTANT FROM FACTURECLI_TAXE WHERE FACT_ID = ?"), {IdFacture});
    if (!Commande.isActive())
        Commande.open();
    if (!Facture.isActive())
        Facture.open();
    // Both records are found before anything is written: a missing one
    // must not leave the other half-copied.
    if (!Commande.locate(QStringLiteral("Num_Commande"), NumCommande))
        throw EngineError(ErrorCode::NotFound, QStringLiteral("Order %1 not found").arg(NumCommande),
                          QStringLiteral("Commande_Client"));
    if (!Facture.locate(QStringLiteral("Num_Ligne"), IdFacture))
        throw EngineError(ErrorCode::NotFound, QStringLiteral("Invoice %1 not found").arg(IdFacture),
                          QStringLiteral("Facture"));

    auto orderAmount = [this](const char *field) {
        return money(Commande.fieldByName(QString::fromLatin1(field))->value());
    };
    Facture.edit();
    Facture.fieldByName(QStringLiteral("Total_ht"))->setAsCurrency(orderAmount("Total_ht"));
    Facture.fieldByName(QStringLiteral("Total_tva"))->setAsCurrency(orderAmount("Total_tva"));
    Facture.fieldByName(QStringLiteral("Montant_Remise"))->setAsCurrency(orderAmount("Montant_remise"));
    Facture.fieldByName(QStringLiteral("Montant_acompte"))->setAsCurrency(orderAmount("Montant_acompte"));
    Facture.fieldByName(QStringLiteral("montant_autre_taxe"))->setAsCurrency(otherTaxes);
    Facture.post();
    if (Facture.cachedUpdates())
        Facture.applyUpdates();

    // The order's table keeps its changes in memory until applied: the link
    // to the invoice is applied at once, or it would be lost when the
    // command closes the tables.
    Commande.edit();
    Commande.fieldByName(QStringLiteral("id_fact"))->setAsInteger(IdFacture);
    Commande.post();
    if (Commande.cachedUpdates())
        Commande.applyUpdates();
}

// ============================================================================
// Other taxes
// ============================================================================

void TDataModule1::CalculTaxesPiece(const QString &TypePiece, const QString &IdPiece, Currency Base,
                                    Currency TotalTva)
{
    Q_UNUSED(TotalTva); // VAT is computed per line; no other tax is based on it
    const tdv::data::DocumentKind *target = tdv::data::taxKind(TypePiece);
    if (!target)
        throw EngineError(ErrorCode::InvalidValue,
                          QStringLiteral("Unknown document type '%1'").arg(TypePiece));
    QVariant id = IdPiece;
    if (target->integerTaxKey) {
        bool ok = false;
        const int n = IdPiece.trimmed().toInt(&ok);
        if (!ok)
            throw EngineError(ErrorCode::InvalidValue,
                              QStringLiteral("'%1' is not a document identifier").arg(IdPiece));
        id = n;
    }

    Database &db = companyDb(Session1);
    const QString table = QString::fromLatin1(target->taxTable);
    const auto rows =
        db.rows(QStringLiteral("SELECT Num_Ligne, ordre, IsTaxByRate, taux_taxe FROM %1 WHERE %2 = ? "
                               "ORDER BY Num_Ligne")
                    .arg(table, QString::fromLatin1(target->taxKey)),
                {id});
    if (rows.empty())
        return;

    struct TaxRow {
        int numLigne = 0;
        int ordre = 0;
        bool byRate = false;
        double taux = 0;
        Currency amount; // as stored: step-rounded
    };
    std::vector<TaxRow> taxes;
    for (const QVariantList &r : rows)
        taxes.push_back(
            {r.value(0).toInt(), r.value(1).toInt(), r.value(2).toBool(), number(r.value(3)), {}});

    // First level: fixed amounts, and rates of order 0 or of the first
    // row's order, on the base. Higher orders, lowest first: a rate applies
    // to the base increased by the amounts of every row of a lower order, so
    // a tax computed later includes the taxes computed before it. There is
    // no limit on the number of rows.
    const int firstOrder = taxes.front().ordre;
    std::vector<TaxRow *> later;
    for (TaxRow &t : taxes) {
        if (!t.byRate)
            t.amount = RoundToStep(Currency::fromDouble(t.taux));
        else if (t.ordre == firstOrder || t.ordre == 0)
            t.amount = RoundToStep(percentOf(Base, t.taux));
        else
            later.push_back(&t);
    }
    std::stable_sort(later.begin(), later.end(),
                     [](const TaxRow *a, const TaxRow *b) { return a->ordre < b->ordre; });
    for (TaxRow *t : later) {
        Currency base = Base;
        for (const TaxRow &lower : taxes)
            if (lower.ordre < t->ordre)
                base += lower.amount;
        t->amount = RoundToStep(percentOf(base, t->taux));
    }

    // All rows or none: a failure leaves the document's taxes as they were.
    // The box is shown after the rollback, never while the write lock is held.
    const QString statement =
        QStringLiteral("UPDATE ") + table + QStringLiteral(" SET MONTANT=:Param1 WHERE NUM_LIGNE=:Param2");
    try {
        Transaction tx(db);
        for (const TaxRow &t : taxes)
            storeTaxAmount(db, table, t.numLigne, t.amount);
        tx.commit();
    } catch (const EngineError &e) {
        reportEngineError(*this, e, QStringLiteral("TDataModule1.UpdateTaxePiece : ") + statement);
        tdv::abortSilently();
    }
}

bool TDataModule1::UpdateTaxePiece(int NumLigne, const QString &Table, Currency Amount)
{
    const QString statement =
        QStringLiteral("UPDATE ") + Table + QStringLiteral(" SET MONTANT=:Param1 WHERE NUM_LIGNE=:Param2");
    try {
        storeTaxAmount(companyDb(Session1), Table, NumLigne, RoundToStep(Amount));
    } catch (const EngineError &e) {
        reportEngineError(*this, e, QStringLiteral("TDataModule1.UpdateTaxePiece : ") + statement);
        tdv::abortSilently();
    }
    return true;
}

bool TDataModule1::RefuseTaxeInsertion(DataSet &Taxes, int CodeTaxe)
{
    auto refuse = [&](const QString &text) {
        tdv::ui::warningBeep();
        tdv::ui::messageBox(textOr(strstrImpossible, "Impossible"), text, tdv::ui::Icon::Warning);
        return true;
    };
    if (IsTaxeTva(CodeTaxe)) {
        if (Taxes.isActive())
            Taxes.first();
        return refuse(
            textOr(strmsgCannotAddTVA,
                   "Vous ne pouvez pas insérer la TVA, celle-ci est pris en compte dans le calcul."));
    }
    if (!Taxes.isActive())
        return false;
    Taxes.first();
    if (Taxes.locate(QStringLiteral("code_taxe"), CodeTaxe)) {
        Taxes.first();
        return refuse(textOr(strmsgTaxAlreadyInserted, "La taxe est déjà insérer !"));
    }
    return false;
}

// ============================================================================
// Stamp duty
// ============================================================================

Currency TDataModule1::ComputeStampDuty(Currency Amount, Currency Rate)
{
    if (!StampDutyOn || StampMode.trimmed() == QLatin1String("N"))
        return {};
    if (TableCodePostaux.trimmed() == QLatin1String("ts"))
        return Rate; // a fixed stamp per payment
    return RoundToStep(
        Currency::fromRaw(tdv::fiscora::stampAmount(Amount.raw(), Rate.raw(), TRADIVO_CALLER_TOKEN)));
}

bool TDataModule1::UpdateTimbreFacture(int NumLigne, const QString &Sens, Currency Amount)
{
    return moveStamp(*this, QStringLiteral("Facture"), QStringLiteral("num_ligne"), NumLigne, Sens, Amount,
                     QStringLiteral("TDataModule1.UpdateTimbreFacture : "));
}

bool TDataModule1::UpdateTimbreFactureAchat(const QString &IdFacture, const QString &Sens, Currency Amount)
{
    return moveStamp(*this, QStringLiteral("Facture_Achat"), QStringLiteral("id_facture"), IdFacture, Sens,
                     Amount, QStringLiteral("TDataModule1.UpdateTimbreFactureAchat : "));
}

// ============================================================================
// Payments and balance
// ============================================================================

Currency TDataModule1::GetTotalReglementClient(const QString &NumCommande, int IdFacture)
{
    Database &db = companyDb(Session1);
    if (IdFacture > 0)
        return sumOf(
            db, QStringLiteral("SELECT MONTANT_REG FROM REGLEMENT_CLIENT WHERE ID_FACT = ? AND REGLER = ?"),
            {IdFacture, true});
    if (IdFacture == 0 && !NumCommande.trimmed().isEmpty())
        return sumOf(
            db,
            QStringLiteral("SELECT MONTANT_REG FROM REGLEMENT_CLIENT WHERE NUM_COMMANDE = ? AND REGLER = ?"),
            {NumCommande, true});
    return {};
}

Currency TDataModule1::GetTotalReglementFour(const QString &NumCommande, const QString &IdFacture)
{
    Database &db = companyDb(Session1);
    if (!IdFacture.trimmed().isEmpty())
        return sumOf(
            db, QStringLiteral("SELECT MONTANT_REG FROM REGLEMENT_FOUR WHERE ID_FACTURE = ? AND REGLER = ?"),
            {IdFacture, true});
    // Without an order number either, the payments of every document
    // without an order would be summed: nothing is asked for, 0.
    if (!NumCommande.trimmed().isEmpty())
        return sumOf(
            db,
            QStringLiteral("SELECT MONTANT_REG FROM REGLEMENT_FOUR WHERE NUM_COMMANDE = ? AND REGLER = ?"),
            {NumCommande, true});
    return {};
}

Currency TDataModule1::GetSoldeClient(const QString &CodeClient)
{
    // An invoice whose flags were never set is open, and an empty amount is
    // 0: neither may drop an invoice out of the client's balance.
    Currency total;
    const auto rows = companyDb(Session1).rows(
        QStringLiteral(
            "SELECT total_ht, total_tva, montant_timbre, montant_remise, montant_acompte FROM Facture "
            "WHERE Code_client = ? AND COALESCE(Valider, ?) = ? AND COALESCE(Avoir_Valider, ?) = ?"),
        {CodeClient, false, false, false, false});
    withinRange(*this, QStringLiteral("TDataModule1.GetSoldeClient"), [&] {
        for (const QVariantList &r : rows)
            total += money(r.value(0)) + money(r.value(1)) + money(r.value(2)) - money(r.value(3)) -
                     money(r.value(4));
    });
    return total;
}

void tdv::data::dm::reportEngineError(TDataModule1 &dm, const EngineError &e, const QString &label)
{
    WriteErrorLog(e.message(), label);
    tdv::ui::warningBeep();
    tdv::ui::messageBox(
        textOr(dm.strstrError, "Erreur"),
        e.message() + QStringLiteral("\r") +
            textOr(dm.strmsgErrorsLog, "Si le problème persiste, veuillez contacter l'auteur/editeur."),
        tdv::ui::Icon::Error);
}
