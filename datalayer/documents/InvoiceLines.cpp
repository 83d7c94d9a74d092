/*
 * Works on the cached lines of a client invoice being edited, and gives the lookups and figures
 * its card needs before the save. Choosing a client and adding an article read the Client and
 * Article tables and refuse with shared invoiceRefusal keys. An added line goes into the
 * InvoiceEdit's lines table, where the quantity rule takes over. applyEcoTax and
 * draftInvoiceTotals both use EcoTaxRule, which caches each article's eco-tax line so one pass
 * over many lines asks the database once per article. The other functions open a view, add shown
 * fields or split a number.
 */
#include "datalayer/documents/InvoiceLines.h"

#include "datalayer/TDataModule1.h"
#include "datalayer/TDataModule1_p.h"
#include "datalayer/articles/Articles.h"
#include "datalayer/routines/Uroutine.h"
#include "platform/db/Database.h"
#include "platform/db/dataset/Field.h"
#include "platform/db/dataset/Predicate.h"
#include "platform/db/dataset/Table.h"

#include <QHash>

#include <optional>

namespace tdv::data {

using tdv::db::Currency;

namespace {

// Reads a named field of the current record as text; number below reads it as a float.
QString text(tdv::db::DataSet &t, const char *field)
{
    return t.fieldByName(QString::fromLatin1(field))->asString();
}

double number(tdv::db::DataSet &t, const char *field)
{
    return t.fieldByName(QString::fromLatin1(field))->asFloat();
}

} // namespace

// The checks run in a set order: unknown client, then the suspended-VAT regime (only when
// `creating`), then blocked (only while the global ClientBloque setting is on). A client passing
// all of them gets the credit fields.
InvoiceClientChoice invoiceClientChoice(TDataModule1 &dm, const QString &code, bool creating)
{
    InvoiceClientChoice out;
    const auto rows =
        dm.mydb.rows(QStringLiteral("SELECT regime_suspensif, Bloque, allow_credit, Montant_credit "
                                    "FROM Client WHERE Code_client = ?"),
                     {code.trimmed()});
    if (rows.empty()) {
        // Assigning through the base reference sets only the refusal part, so the credit fields
        // keep their defaults.
        static_cast<Refusal &>(out) = invoiceRefusal("strmsgClientUnknown", QStringLiteral(" ") + code);
        return out;
    }
    const QVariantList &c = rows.front();
    if (creating && c.value(0).toBool()) {
        static_cast<Refusal &>(out) = invoiceRefusal("strmsgClientRegimeSuspensif");
        return out;
    }
    if (ClientBloque && c.value(1).toBool()) {
        static_cast<Refusal &>(out) = invoiceRefusal("strmsgClientBloquer");
        return out;
    }
    // A null Montant_credit counts as zero, and a zero limit never sets askCredit.
    out.credit = c.value(3).isNull() ? Currency() : Currency::fromDouble(c.value(3).toDouble());
    // Example: a limit of 1000 and a balance of 250 give available 750; with a balance of 1200,
    // available is -200.
    if (c.value(2).toBool() && out.credit > Currency()) {
        out.askCredit = true;
        out.balance = dm.GetSoldeClient(code.trimmed());
        out.available = out.credit - out.balance;
    }
    return out;
}

Refusal addInvoiceArticle(TDataModule1 &dm, InvoiceEdit &inv, const QString &code)
{
    tdv::db::Table &h = inv.header();
    tdv::db::Table &l = inv.lines();
    // Pending header edits are posted first, so isBlocked and Code_client below read what the user
    // just typed.
    if (h.isEditing())
        h.post();
    // A new line still without article (Enter on the quantity appended it)
    // gives way to the article's line.
    if (l.state() == tdv::db::DataSetState::Insert && text(l, "Code_article").trimmed().isEmpty())
        l.cancel();
    if (l.isEditing())
        l.post();
    if (isBlocked(h))
        return invoiceRefusal("strmsgBlocked");
    const QString client = text(h, "Code_client").trimmed();
    if (client.isEmpty())
        return invoiceRefusal("strmsgClientFirst");
    // The sameCode condition takes the trimmed code as two parameters.
    const auto rows = dm.mydb.rows(
        QStringLiteral(
            "SELECT Code_article, Pu_Vente_HT, Taux_Taxe, Code_depot, BLOQUE FROM Article WHERE ") +
            dm::sameCode("Code_article"),
        {code.trimmed(), code.trimmed()});
    if (rows.empty())
        return invoiceRefusal("strmsgArticleUnknown", QStringLiteral(" ") + code);
    const QVariantList &a = rows.front();
    if (a.value(4).toBool())
        return invoiceRefusal("strmsgArticleBlocked", QStringLiteral(" ") + code);
    // The lines carry the article's stored code, not the typed one, and the duplicate scan
    // compares against it.
    const QString article = a.value(0).toString();

    // The scan moves the cursor. On a duplicate it returns to the user's record when that record
    // still exists; on success the cursor stays on the appended line.
    const tdv::db::Bookmark at = l.bookmark();
    bool present = false;
    // The comparison ignores case, so typing "ab12" finds a line holding "AB12".
    for (l.first(); !l.eof() && !present; l.next())
        present = text(l, "Code_article").compare(article, Qt::CaseInsensitive) == 0;
    if (present) {
        if (l.bookmarkValid(at))
            l.gotoBookmark(at);
        return invoiceRefusal("strmsgAlreadyInserted", QStringLiteral(" ") + article);
    }

    // For an exempt client the line's rate is 0, whatever rate the article card gives.
    const bool exempt = dm.IsClientExonere(client);
    l.append();
    // Quantity is set last, so the quantity rule runs with the article, warehouse, price and rate
    // already on the line.
    try {
        l.fieldByName(QStringLiteral("Pu"))->setAsCurrency(Currency::fromDouble(a.value(1).toDouble()));
        l.fieldByName(QStringLiteral("code_depot"))->setAsString(a.value(3).toString());
        l.fieldByName(QStringLiteral("Code_article"))->setAsString(article);
        l.fieldByName(QStringLiteral("taux_tva"))->setAsFloat(exempt ? 0 : a.value(2).toDouble());
        l.fieldByName(QStringLiteral("Taux_remise"))->setAsFloat(0);
        // The kind's quantity rule checks the stock and sets the price.
        l.fieldByName(QStringLiteral("Qte_commande"))->setAsFloat(1);
        l.post();
    } catch (...) {
        // A refused quantity (the user said no to a shortage) adds nothing.
        l.cancel();
        // The half-filled line is cancelled before the rethrow, so the cache keeps no line without
        // a quantity, and the caller still sees the abort.
        throw;
    }
    return {};
}

namespace {

// The eco-tax of a line: quantity x the price before tax of its article's
// eco-tax line, and that amount's tax; nothing for an article without one.
class EcoTaxRule {
public:
    // One query per rule decides whether any article carries an eco-tax. When none does, of()
    // returns nothing without a lookup.
    EcoTaxRule(TDataModule1 &dm, bool none) : dm_(dm), none_(none)
    {
        // Most companies tax no article: then no line is looked up.
        any_ = !dm.mydb.rows(QStringLiteral("SELECT 1 FROM Article WHERE ECOTAXE_ID > 0 LIMIT 1")).empty();
    }
    struct Amounts {
        Currency ht;
        double tax = 0;
    };
    // Returns nothing for an empty code, when no article is taxed, or when the article's eco-tax
    // line is not found. Otherwise it returns the amounts, or zero amounts when `none` is set.
    std::optional<Amounts> of(const QString &article, double quantity)
    {
        const QString code = article.trimmed();
        if (!any_ || code.isEmpty())
            return std::nullopt;
        // Articles with no eco-tax id are cached too, as a default EcoTaxLine, so each code is
        // queried at most once per rule.
        auto eco = byArticle_.find(code); // large invoices repeat articles
        if (eco == byArticle_.end()) {
            const int id = dm_.mydb
                               .scalar(QStringLiteral("SELECT ECOTAXE_ID FROM Article WHERE ") +
                                           dm::sameCode("Code_article"),
                                       {code, code})
                               .toInt();
            eco = byArticle_.insert(code, id > 0 ? ecoTaxLine(dm_, id) : EcoTaxLine());
        }
        if (!eco->found)
            return std::nullopt;
        // Zero amounts, not nothing: with `none`, callers overwrite a taxed article's eco-tax with
        // 0 and leave untaxed articles alone.
        if (none_)
            return Amounts{};
        // Both from the exact quantity x price, each rounded once: the tax
        // is not taken on the amount already rounded.
        const TDataModule1::LineAmounts a = TDataModule1::SalesLineAmounts(
            quantity, Currency::fromDouble(eco->puht), 0, eco->tauxTaxe, false);
        return Amounts{a.gross, a.tax.toDouble()};
    }

private:
    TDataModule1 &dm_;
    bool none_;
    bool any_ = false;
    QHash<QString, EcoTaxLine> byArticle_;
};

} // namespace

// A pending line edit is posted first, so its quantity counts. Only lines whose article has an
// eco-tax are edited, one post each, and the cursor is put back afterwards.
void applyEcoTax(TDataModule1 &dm, tdv::db::Table &lines, bool none)
{
    if (lines.isEditing())
        lines.post();
    EcoTaxRule rule(dm, none);
    const tdv::db::Bookmark at = lines.bookmark();
    for (lines.first(); !lines.eof(); lines.next()) {
        const auto eco = rule.of(text(lines, "Code_article"), number(lines, "Qte_commande"));
        if (!eco)
            continue;
        lines.edit();
        lines.fieldByName(QStringLiteral("ecotaxe_pu_ht"))->setAsCurrency(eco->ht);
        lines.fieldByName(QStringLiteral("ecotaxe_mt_tva"))->setAsFloat(eco->tax);
        lines.post();
    }
    if (lines.bookmarkValid(at))
        lines.gotoBookmark(at);
}

// Returns false without a query while the user's AlerteTarif setting is off.
bool asksPriceGrid(TDataModule1 &dm, const QString &code)
{
    if (!AlerteTarif)
        return false;
    return dm.mydb
        .scalar(QStringLiteral("SELECT Enable_Tarif FROM Article WHERE ") + dm::sameCode("Code_article"),
                {code.trimmed(), code.trimmed()})
        .toBool();
}

// The line totals are summed unrounded, and RoundToStep is applied once to each total. Exemption
// comes from the header's client and applies to every line.
InvoiceTotals draftInvoiceTotals(TDataModule1 &dm, InvoiceEdit &inv, Currency freight, double freightRate,
                                 bool noEcoTax)
{
    tdv::db::Table &h = inv.header();
    tdv::db::Table &l = inv.lines();
    const bool exempt = dm.IsClientExonere(text(h, "Code_client").trimmed());
    EcoTaxRule rule(dm, noEcoTax);
    Currency gross, discount, tax, eco;
    const tdv::db::Bookmark at = l.bookmark();
    // The walk runs with the controls disabled. They are enabled again once the cursor is back on
    // the user's line.
    l.disableControls();
    for (l.first(); !l.eof(); l.next()) {
        const TDataModule1::LineAmounts a = TDataModule1::SalesLineAmounts(
            number(l, "Qte_commande"), l.fieldByName(QStringLiteral("Pu"))->asCurrency(),
            number(l, "Taux_remise"), number(l, "taux_tva"), exempt);
        gross += a.gross;
        discount += a.discount;
        tax += a.tax;
        // As the save will set it.
        if (const auto e = rule.of(text(l, "Code_article"), number(l, "Qte_commande")))
            eco += e->ht + Currency::fromDouble(e->tax);
        else
            eco += l.fieldByName(QStringLiteral("ecotaxe_pu_ht"))->asCurrency() +
                   Currency::fromDouble(number(l, "ecotaxe_mt_tva"));
    }
    if (l.bookmarkValid(at))
        l.gotoBookmark(at);
    l.enableControls();

    // What is stored and not in the lines: other taxes, stamp, down payment.
    InvoiceTotals t = inv.isNew() ? InvoiceTotals() : invoiceTotals(dm.mydb, inv.id());
    t.totalHt = RoundToStep(gross);
    t.remise = RoundToStep(discount);
    t.totalTva = RoundToStep(tax);
    t.ecotaxe = RoundToStep(eco);
    t.fraisPort = RoundToStep(freight);
    t.tvaFraisPort = freightRate;
    completeInvoiceTotals(t);
    return t;
}

std::unique_ptr<InvoiceView> openInvoiceView(tdv::db::Database &db, int invoiceId)
{
    // The lines get their shown fields through the callback before the view opens them.
    return openDocumentView(db, *documentKind(u"FC"), invoiceId,
                            [](tdv::db::Table &lines) { addInvoiceLineFields(lines); });
}

// Designation stays empty without an article code or without DataModule1. Montant_HT passes rate 0
// and exempt true to SalesLineAmounts and keeps only its net.
void addInvoiceLineFields(tdv::db::DataSet &lines)
{
    lines.addCalculatedField(QStringLiteral("Designation"), tdv::db::FieldType::Alpha, 160);
    lines.addCalculatedField(QStringLiteral("Montant_HT"), tdv::db::FieldType::Currency);
    TDataModule1::chainEvent(lines.onCalcFields, [](tdv::db::DataSet &ds) {
        const QString code = ds.fieldByName(QStringLiteral("Code_article"))->asString();
        ds.fieldByName(QStringLiteral("Designation"))
            ->setAsString(code.isEmpty() || !DataModule1 ? QString() : DataModule1->ArticleDesignation(code));
        const auto amounts =
            TDataModule1::SalesLineAmounts(ds.fieldByName(QStringLiteral("Qte_commande"))->asFloat(),
                                           ds.fieldByName(QStringLiteral("Pu"))->asCurrency(),
                                           ds.fieldByName(QStringLiteral("Taux_remise"))->asFloat(), 0, true);
        ds.fieldByName(QStringLiteral("Montant_HT"))->setAsCurrency(amounts.net);
    });
}

QString clientNameOf(tdv::db::Database &db, const QString &code)
{
    return db.scalar(QStringLiteral("SELECT nom FROM Client WHERE Code_client = ?"), {code.trimmed()})
        .toString();
}

QList<int> invoiceIds(tdv::db::Database &db)
{
    QList<int> ids;
    for (const QVariant &key : documentKeys(db, *documentKind(u"FC")))
        ids << key.toInt();
    return ids;
}

// Takes at most two leading ASCII capitals and trims the rest. "F 0012" gives "F" and "0012",
// "ABC1" gives "AB" and "C1", and "É1" gives "" and "É1".
std::pair<QString, QString> splitInvoiceNumber(QStringView number)
{
    qsizetype letters = 0;
    while (letters < 2 && letters < number.size() && number[letters] >= QLatin1Char('A') &&
           number[letters] <= QLatin1Char('Z'))
        ++letters;
    return {number.left(letters).toString(), number.mid(letters).trimmed().toString()};
}

} // namespace tdv::data
