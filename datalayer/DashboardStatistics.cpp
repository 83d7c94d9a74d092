/*
 * Builds the dashboard's statistics grids: sales, purchases or production, by month, quarter or
 * day, over all invoices or one article. It also gives yearly payment totals, open credit notes,
 * record counts and article lists. checkStatRequest validates a request. computeStatistics then
 * lays out the labels and empty rows, asks a Source for each period's Figures, and turns them into
 * cells through rowOf. statisticsTexts formats a finished table for display or for
 * exportStatisticsXlsx, and statisticsRange gives the matching sheet range. dashboardCounts
 * recomputes the stock flags before it counts shortages and surpluses.
 */
#include "datalayer/DashboardStatistics.h"

#include "datalayer/Dashboard.h"
#include "datalayer/routines/Uroutine.h"
#include "platform/db/Database.h"
#include "platform/db/dataset/NumberFormat.h"
#include "platform/i18n/Translator.h"
#include "platform/report/ReportExport.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

namespace tdv::data::dashboard {

namespace {

const QString kSection = QStringLiteral("TfmTableauBord");

QString text(const char *key, const char *french)
{
    return tdv::i18n::message(kSection, QString::fromLatin1(key), QString::fromUtf8(french));
}

// SUM over no matching rows returns NULL, and it is read here as 0 so empty periods add nothing.
double num(const QVariant &v)
{
    return v.isNull() ? 0.0 : v.toDouble();
}

bool hasField(tdv::db::Database &db, const QString &table, const QString &field)
{
    return db.fieldExists(table, field);
}

// Index 0 to 11 runs January to December, matching the month loop of computeStatistics.
QStringList monthNames()
{
    return {text("strstrJanvier", "Janvier"),
            text("strstrFevrier", "Février"),
            text("strstrMars", "Mars"),
            text("strstrAvril", "Avril"),
            text("strstrMai", "Mai"),
            text("strstrJuin", "Juin"),
            text("strstrJuillet", "Juillet"),
            text("strstrAout", "Août"),
            text("strstrSeptembre", "Septembre"),
            text("strstrOctobre", "Octobre"),
            text("strstrNovembre", "Novembre"),
            text("strstrDecembre", "Décembre")};
}

QString totalsLabel()
{
    return text("strstrTotaux", "Totaux");
}

// One period's figures.
struct Figures {
    // pamp holds the summed Pamp × quantity of the lines, not a unit price.
    double quantity = 0, gross = 0, discount = 0, vat = 0, extras = 0, pamp = 0;
    double net() const { return gross - discount; }
    double ttc() const { return gross + vat - discount; }
    // As the grid has always defined them: the margin on the amount before
    // discount, the cost the rest of the net amount.
    double margin() const { return gross - pamp; }
    double cost() const { return net() - margin(); }
    // Every field is summed, which is how the quarter and year rows are built from the months or
    // days.
    void add(const Figures &o)
    {
        quantity += o.quantity;
        gross += o.gross;
        discount += o.discount;
        vat += o.vat;
        extras += o.extras;
        pamp += o.pamp;
    }
};

// The margin percentage: on PAMP (months, days and their totals) or on the
// net amount (quarters and their total); 0 without a net amount, no value
// when the divisor is 0.
std::optional<double> marginPercent(const Figures &f, bool onNet)
{
    // A net of zero or less shows 0% even when the margin is negative. With the example above, the
    // percentage is 40/60 = 66.67 on PAMP and 40/90 = 44.44 on the net amount.
    if (f.net() <= 0)
        return 0.0;
    const double divisor = onNet ? f.net() : f.pamp;
    if (divisor == 0)
        return std::nullopt;
    return f.margin() / divisor * 100.0;
}

// An empty optional stays empty, so the cell prints blank rather than 0.
StatCell money(std::optional<double> v)
{
    return {v, CellFormat::Money};
}
StatCell quantity(double v)
{
    return {v, CellFormat::Quantity};
}

QList<StatCell> emptyRow()
{
    // Ten default-constructed cells, one for each data column after the period label.
    return QList<StatCell>(10);
}

// The sales columns 1 to 10 of a period: `withExtras` adds eco-tax and
// freight to the TTC, `quarter` divides the margin by the net amount and
// leaves the PAMP column empty.
QList<StatCell> salesRow(const Figures &f, bool withExtras, bool quarter, CellFormat quantityFormat)
{
    QList<StatCell> row = emptyRow();
    // Cells 0 to 9 line up with headings 1 to 10, because heading 0 is the period column.
    row[0] = {f.quantity, quantityFormat};
    row[1] = money(f.gross);
    row[2] = money(f.discount);
    row[3] = money(f.net());
    row[4] = money(f.vat);
    row[5] = money(f.ttc() + (withExtras ? f.extras : 0));
    row[6] = money(f.cost());
    row[7] = money(f.margin());
    row[8] = money(marginPercent(f, quarter));
    if (!quarter)
        row[9] = money(f.pamp);
    return row;
}

// The column order differs from sales, with VAT before discount as in the purchase headings. Cells
// 5 to 9 stay empty.
QList<StatCell> purchasesRow(const Figures &f, bool withExtras, CellFormat quantityFormat)
{
    QList<StatCell> row = emptyRow();
    row[0] = {f.quantity, quantityFormat};
    row[1] = money(f.gross);
    row[2] = money(f.vat);
    row[3] = money(f.discount);
    row[4] = money(f.ttc() + (withExtras ? f.extras : 0));
    return row;
}

// Only the quantity and a fixed 0 amount are filled. The other eight cells stay empty.
QList<StatCell> productionRow(const Figures &f)
{
    QList<StatCell> row = emptyRow();
    row[0] = quantity(f.quantity);
    row[1] = money(0.0); // no amount is computed for production
    return row;
}

// ---- the queries of one period [from, to) ---------------------------------------------------------

class Source {
public:
    // Whether Facture has an ecotaxe_ttc column is checked once per Source, so the freight query
    // never names a column that is not there.
    Source(tdv::db::Database &db, const StatRequest &r)
        : db_(db), request_(r), article_(r.scope == StatScope::Article),
          ecotax_(hasField(db, QStringLiteral("Facture"), QStringLiteral("ecotaxe_ttc")))
    {
    }

    // Each period is half-open: invoices dated `to` fall in the next period.
    Figures period(const QDate &from, const QDate &to) const
    {
        switch (request_.kind) {
        case StatKind::Sales:
            return sales(from, to);
        case StatKind::Purchases:
            return purchases(from, to);
        case StatKind::Production:
            return production(from, to);
        }
        // Returned only for a kind outside the three cases: an all-zero period.
        return {};
    }

private:
    // The placeholder is appended after the three period conditions, so params must put the
    // article fourth.
    QString articleCondition(const QString &field) const
    {
        return article_ ? QStringLiteral(" AND UPPER(%1) = UPPER(?)").arg(field) : QString();
    }
    QVariantList params(const QDate &from, const QDate &to) const
    {
        // The three values are the start date, the end date and Valider = true.
        QVariantList p{from, to, true};
        if (article_)
            p << request_.article.trimmed();
        return p;
    }

    // Example line: quantity 2, price 50, discount 10% and VAT 20% give gross 100, discount 10,
    // and VAT 2×50×90×20/10000 = 18.
    Figures sales(const QDate &from, const QDate &to) const
    {
        // VAT on each line's net amount, whatever its rate.
        const auto r =
            db_.rows(QStringLiteral("SELECT SUM(l.Qte_commande), SUM(l.Pamp * l.Qte_commande), "
                                    "SUM(l.Qte_commande * l.Pu), "
                                    "SUM(l.Qte_commande * l.Pu * COALESCE(l.Taux_remise, 0) / 100), "
                                    "SUM(l.Qte_commande * l.Pu * (100 - COALESCE(l.Taux_remise, 0)) "
                                    "* COALESCE(l.taux_tva, 0) / 10000) "
                                    "FROM facture_ligne l JOIN Facture f ON l.id_fact = f.Num_Ligne "
                                    "WHERE f.Date_fact >= ? AND f.Date_fact < ? AND f.Valider = ?") +
                         articleCondition(QStringLiteral("l.Code_article")),
                     params(from, to));
        Figures f;
        // An aggregate query without GROUP BY always returns exactly one row, so front() exists
        // even when no invoice matches.
        const QVariantList &v = r.front();
        f.quantity = num(v.value(0));
        f.pamp = num(v.value(1));
        f.gross = num(v.value(2));
        f.discount = num(v.value(3));
        f.vat = num(v.value(4));
        // Freight with its VAT and eco-tax: of all invoices, or by day of
        // the invoices that hold the article (each invoice once).
        if (!article_ || request_.period == StatPeriod::Daily) {
            QString sql =
                QStringLiteral("SELECT SUM(COALESCE(f.frais_port, 0) * (100 + "
                               "COALESCE(f.tva_frais_port, 0)) / 100)") +
                (ecotax_ ? QStringLiteral(", SUM(COALESCE(f.ecotaxe_ttc, 0))") : QStringLiteral(", 0")) +
                QStringLiteral(" FROM Facture f WHERE f.Date_fact >= ? AND f.Date_fact < ? AND "
                               "f.Valider = ?");
            // EXISTS counts an invoice once, however many of its lines hold the article. The
            // article is bound as the fourth parameter, as params supplies it.
            if (article_)
                sql +=
                    QStringLiteral(" AND EXISTS (SELECT 1 FROM facture_ligne l WHERE l.id_fact = f.Num_Ligne "
                                   "AND UPPER(l.Code_article) = UPPER(?))");
            const auto h = db_.rows(sql, params(from, to));
            f.extras = num(h.front().value(0)) + num(h.front().value(1));
        }
        return f;
    }

    Figures purchases(const QDate &from, const QDate &to) const
    {
        Figures f;
        // For one article the VAT comes from its own lines, and there are no extras.
        if (article_) {
            // Every VAT rate the article was bought at counts.
            const auto r =
                db_.rows(QStringLiteral("SELECT SUM(l.Qte_commande), SUM(l.Qte_commande * l.Pu), "
                                        "SUM(l.Qte_commande * l.Pu * COALESCE(l.Taux_remise, 0) / 100), "
                                        "SUM(l.Qte_commande * l.Pu * (100 - COALESCE(l.Taux_remise, 0)) "
                                        "* COALESCE(l.taux_tva, 0) / 10000) "
                                        "FROM facture_ligne_achat l JOIN Facture_Achat f ON "
                                        "l.Id_Facture = f.Id_Facture WHERE f.Date_fact >= ? AND "
                                        "f.Date_fact < ? AND f.Valider = ?") +
                             articleCondition(QStringLiteral("l.Code_article")),
                         params(from, to));
            const QVariantList &v = r.front();
            f.quantity = num(v.value(0));
            f.gross = num(v.value(1));
            f.discount = num(v.value(2));
            f.vat = num(v.value(3));
            return f;
        }
        // For all invoices the line query gives only quantity, gross and discount. VAT and other
        // costs come from the invoice headers below.
        const auto r =
            db_.rows(QStringLiteral("SELECT SUM(l.Qte_commande), SUM(l.Qte_commande * l.Pu), "
                                    "SUM(l.Qte_commande * l.Pu * COALESCE(l.Taux_remise, 0) / 100) "
                                    "FROM facture_ligne_achat l JOIN Facture_Achat f ON "
                                    "l.Id_Facture = f.Id_Facture WHERE f.Date_fact >= ? AND "
                                    "f.Date_fact < ? AND f.Valider = ?"),
                     params(from, to));
        f.quantity = num(r.front().value(0));
        f.gross = num(r.front().value(1));
        f.discount = num(r.front().value(2));
        // The invoices' own VAT and other costs, each invoice once.
        const auto h = db_.rows(QStringLiteral("SELECT SUM(Total_tva), SUM(autre_frais) FROM Facture_Achat "
                                               "WHERE Date_fact >= ? AND Date_fact < ? AND Valider = ?"),
                                params(from, to));
        f.vat = num(h.front().value(0));
        f.extras = num(h.front().value(1));
        return f;
    }

    // Only the quantity is summed, over orders dated in the period with valider true.
    Figures production(const QDate &from, const QDate &to) const
    {
        Figures f;
        f.quantity =
            num(db_.scalar(QStringLiteral("SELECT SUM(Quantite) FROM Production WHERE Date_Ordre >= ? "
                                          "AND Date_Ordre < ? AND valider = ?") +
                               articleCondition(QStringLiteral("Code_Article")),
                           params(from, to)));
        return f;
    }

    // Both references point at the caller's objects, so a Source must not outlive the database or
    // the request.
    tdv::db::Database &db_;
    const StatRequest &request_;
    bool article_;
    bool ecotax_;
};

QStringList headingsFor(StatKind kind)
{
    // The list starts as StatTable::Columns empty strings. Sales writes headings 1 to 10, so
    // Columns must be at least 11.
    QStringList h(StatTable::Columns);
    // The period heading is named only for languages 1 and 2. Any other language leaves it blank.
    h[0] = Language == 1 ? QStringLiteral("Période") : Language == 2 ? QStringLiteral("Period") : QString();
    const QString invoiced = text("strstrQteFacturees", "Qtés facturées");
    switch (kind) {
    case StatKind::Sales: {
        const QString margin = text("strstrMarge", "Marge");
        const QStringList s{invoiced,
                            text("strstrFacturesClientsHT", "Factures clients (HT)"),
                            text("strstrRemisesClients", "Remises Clients"),
                            text("strstrChiffreAffaires", "Chiffres d'affaires (HT)"),
                            text("strstrTvaClient", "TVA Client"),
                            text("strstrTtcClient", "TTC Client"),
                            text("strstrCoutVente", "Coût vente"),
                            margin,
                            margin + QStringLiteral(" (%)"),
                            text("strstrTotalPamp", "TOTAL PAMP")};
        for (int i = 0; i < s.size(); ++i)
            h[i + 1] = s[i];
        break;
    }
    case StatKind::Purchases: {
        const QStringList s{invoiced, text("strstrFacturesFourHT", "Factures fournisseurs (HT)"),
                            text("strstrTvaFour", "TVA four."), text("strstrRemiseFour", "Remise four."),
                            text("strstrTtcFour", "TTC four.")};
        for (int i = 0; i < s.size(); ++i)
            h[i + 1] = s[i];
        break;
    }
    case StatKind::Production:
        h[1] = text("strstrQteProduites", "Qtés produites");
        h[2] = text("strstrMontant", "Montant");
        break;
    }
    return h;
}

QString waitLabel(const StatRequest &r)
{
    // Purchases ignore the article in their label, while sales in article scope and production
    // name it.
    const bool article = r.scope == StatScope::Article;
    switch (r.kind) {
    case StatKind::Sales:
        return article ? text("strstrStatArticle", "Statistiques de l'article") + QStringLiteral("  :  ") +
                             r.article
                       : text("strstrStatVentes", "Statistiques des ventes") + QStringLiteral(" ....");
    case StatKind::Purchases:
        return text("strstrStatAchats", "Statistiques des achats") + QStringLiteral(".... ");
    case StatKind::Production:
        return text("strstrStatProduction", "Statistiques production de l'article") + QStringLiteral(" : ") +
               r.article;
    }
    return {};
}

QList<StatCell> rowOf(const StatRequest &r, const Figures &f, bool total, bool quarter)
{
    const bool allInvoices = r.scope == StatScope::AllInvoices;
    // Months of the all-invoices grids show their quantity as an amount.
    const CellFormat qf = allInvoices && !total && !quarter && r.period == StatPeriod::Monthly
                              ? CellFormat::Money
                              : CellFormat::Quantity;
    switch (r.kind) {
    case StatKind::Sales: {
        // Eco-tax and freight are counted in the TTC of months, days and
        // their totals, not in quarters; the one-article monthly grid has
        // none and its total leaves the PAMP column empty.
        QList<StatCell> row = salesRow(f, !quarter, quarter, qf);
        // For the one-article monthly grid, the PAMP cell of the totals row is blanked after being
        // filled.
        if (total && !quarter && r.scope == StatScope::Article && r.period == StatPeriod::Monthly)
            row[9] = {};
        return row;
    }
    case StatKind::Purchases:
        return purchasesRow(f, !quarter, qf);
    case StatKind::Production:
        return productionRow(f);
    }
    return emptyRow();
}

} // namespace

std::optional<double> StatTable::value(int row, int column) const
{
    // Row and column are 1-based: row 1 is rows[0] and column 1 is cell 0. Anything outside
    // 1..rows and 1..10 gives no value.
    if (row < 1 || row > rows.size() || column < 1 || column > 10)
        return std::nullopt;
    return rows[row - 1][column - 1].value;
}

std::optional<StatRefusal> checkStatRequest(tdv::db::Database &company, const StatRequest &r,
                                            const QString &yearText, bool checkYear)
{
    using F = StatRefusal::Field;
    // Checks run in order (year, dates, article), and the first failure is returned with the field
    // to put the focus on. The year is not checked for daily grids or when checkYear is false.
    if (checkYear && r.period != StatPeriod::Daily) {
        const QString title = text("strstrAnneeStat", "Année statistique");
        bool ok = false;
        // Leading and trailing spaces are ignored. Text that is not a number, 0 or a negative
        // number asks for the year; a number such as 987 is refused as incorrect because it is not
        // four characters.
        const int year = yearText.trimmed().toInt(&ok);
        if (!ok || year <= 0)
            return StatRefusal{
                title, text("strmsgEnterTheYear", "Veuillez indiquer l'année de génération statistiques"),
                F::Year};
        if (yearText.trimmed().size() != 4)
            return StatRefusal{title, text("strstrIncorrectYear", "Année incorrecte"), F::Year};
    }
    const QString error = text("strstrError", "Erreur");
    if (r.period == StatPeriod::Daily) {
        if (!r.from.isValid())
            return StatRefusal{error, text("strstrIncorrectFrom", "Début de période incorrecte"), F::From};
        if (!r.to.isValid())
            return StatRefusal{error, text("strstrIncorrectTo", "Fin de période incorrecte"), F::To};
        // Equal dates pass and give a one-day grid.
        if (r.to < r.from)
            return StatRefusal{error, text("strstrIncorrectPeriod", "Période incorrecte"), F::To};
    }
    if (r.scope == StatScope::Article) {
        if (r.article.trimmed().isEmpty())
            return StatRefusal{error, text("strmsgArticleObligatoire", "Code article obligatoire"),
                               F::Article};
        if (!articleExists(company, r.article))
            return StatRefusal{text("strstrInformation", "Information"),
                               text("strstrArticleNotExists", "L'article sélectionné n'existe pas !"),
                               F::Article};
    }
    return std::nullopt;
}

StatTable computeStatistics(tdv::db::Database &company, const StatRequest &r, const StatProgress &progress)
{
    StatTable t;
    t.headings = headingsFor(r.kind);
    const bool article = r.scope == StatScope::Article;
    const bool daily = r.period == StatPeriod::Daily;
    const bool quarterly = r.period == StatPeriod::Quarterly;
    // Grids that do not run: every daily grid over all invoices, every daily purchase grid, and
    // the monthly and quarterly production grids over all invoices. They come back labelled but
    // empty, with computed left false.
    const bool runs =
        (article || (!daily && r.kind != StatKind::Production)) && !(daily && r.kind == StatKind::Purchases);
    const QStringList months = monthNames();
    const QString label = waitLabel(r);

    if (!daily) {
        // Months or quarters in rows 1 to 12, totals in row 13.
        for (int m = 0; m < 12; ++m)
            t.labels << (quarterly ? (m < 4 ? QStringList{text("strstrTrim1", "1er trim."),
                                                          text("strstrTrim2", "2e trim."),
                                                          text("strstrTrim3", "3e trim."),
                                                          text("strstrTrim4", "4e trim.")}[m]
                                            : QString())
                                   : months[m]);
        t.labels << totalsLabel();
        for (int i = 0; i < 13; ++i)
            t.rows << emptyRow();
    } else if (r.from.isValid() && r.to.isValid() && r.from <= r.to) {
        // One label per day, both ends included, then the totals: a three-day range gives four
        // rows.
        for (QDate d = r.from; d <= r.to; d = d.addDays(1))
            t.labels << QLocale().toString(d, QLocale::ShortFormat);
        t.labels << totalsLabel();
        for (int i = 0; i < t.labels.size(); ++i)
            t.rows << emptyRow();
    }
    if (!runs || t.rows.isEmpty())
        return t;

    const Source source(company, r);
    Figures year;
    if (!daily) {
        Figures quarter;
        // Each month is queried once even for quarters. The quarter is written to rows 0 to 3 at
        // months 3, 6, 9 and 12, then reset.
        for (int m = 1; m <= 12; ++m) {
            const QDate from(r.year, m, 1);
            const Figures f = source.period(from, from.addMonths(1));
            year.add(f);
            quarter.add(f);
            if (quarterly) {
                if (m % 3 == 0) {
                    t.rows[m / 3 - 1] = rowOf(r, quarter, false, true);
                    quarter = {};
                }
            } else {
                t.rows[m - 1] = rowOf(r, f, false, false);
            }
            if (progress)
                progress(m, 12, label);
        }
        // The totals go in row 13. For quarterly grids they use the net-amount percentage, no
        // extras and no PAMP, like the quarters.
        t.rows[12] = rowOf(r, year, true, quarterly);
    } else {
        // days is also the index of the totals row, the last of labels.size() rows.
        const int days = int(r.from.daysTo(r.to)) + 1;
        int i = 0;
        for (QDate d = r.from; d <= r.to; d = d.addDays(1), ++i) {
            const Figures f = source.period(d, d.addDays(1));
            year.add(f);
            t.rows[i] = rowOf(r, f, false, false);
            if (progress)
                progress(i + 1, days, label);
        }
        t.rows[days] = rowOf(r, year, true, false);
    }
    t.computed = true;
    return t;
}

QList<QStringList> statisticsTexts(const StatTable &t)
{
    // The shared display formats are built on first use, when either one is still empty.
    if (QuantityFormat.isEmpty() || MoneyFormat.isEmpty())
        BuildDisplayFormats();
    QList<QStringList> texts;
    texts << t.headings;
    for (int i = 0; i < t.rows.size(); ++i) {
        // The first line is the headings. Each further line is the row label followed by its ten
        // cells, with an empty value printed as an empty string.
        QStringList line{t.labels.value(i)};
        for (const StatCell &c : t.rows[i])
            line << (c.value ? tdv::db::formatNumber(*c.value, c.format == CellFormat::Money ? MoneyFormat
                                                                                             : QuantityFormat)
                             : QString());
        texts << line;
    }
    return texts;
}

QString statisticsRange(int columns, int rows)
{
    // Columns are clamped to 1..26 so the range stays within single letters: 11 columns and 14
    // rows give "A1:K14".
    const int c = std::clamp(columns, 1, 26);
    return QStringLiteral("A1:") + QChar(u'A' + (c - 1)) + QString::number(rows);
}

void exportStatisticsXlsx(const QList<QStringList> &texts, const QString &fileName)
{
    tdv::report::exportTextTableXlsx(texts, QStringLiteral("Statistiques"), fileName);
}

// ---- payments and credit notes ------------------------------------------------------------------

namespace {

PaymentTotals paymentTotals(tdv::db::Database &db, const QString &table, int year)
{
    // The year runs from its first January to the next first January, excluded.
    const QDate from(year, 1, 1);
    const QDate to = from.addYears(1);
    // Only paid rows count. Each listed Code_Reg is summed by its own query and the results are
    // added.
    const auto sum = [&](const QStringList &modes) {
        double total = 0;
        for (const QString &mode : modes)
            total += num(db.scalar(QStringLiteral("SELECT SUM(Montant_Reg) FROM %1 WHERE Date_Reg >= ? AND "
                                                  "Date_Reg < ? AND Regler = ? AND Code_Reg = ?")
                                       .arg(table),
                                   {from, to, true, mode}));
        return total;
    };
    PaymentTotals p;
    p.cash = sum({QStringLiteral("ESP")});
    p.cheques = sum({QStringLiteral("CHB"), QStringLiteral("CHP")});
    p.transfers = sum({QStringLiteral("VIB"), QStringLiteral("VIP")});
    p.creditNotes = sum({QStringLiteral("AVR")});
    return p;
}

} // namespace

YearPayments yearPayments(tdv::db::Database &company, int year)
{
    // Years outside 1 to 9999 run no query and return default totals.
    if (year <= 0 || year > 9999)
        return {};
    return {paymentTotals(company, QStringLiteral("Reglement_Client"), year),
            paymentTotals(company, QStringLiteral("Reglement_Four"), year)};
}

OpenCreditNotes openCreditNotes(tdv::db::Database &company)
{
    // A note whose flag was never set has not been refunded either.
    const auto open = [&](const char *table) {
        return num(company.scalar(
            QStringLiteral("SELECT SUM(Montant_avoir) FROM %1 WHERE Rembourser IS NULL OR Rembourser <> ?")
                .arg(QLatin1String(table)),
            {true}));
    };
    return {open("Avoir"), open("Avoir_Four")};
}

// ---- counts and article lists ------------------------------------------------------------------

DashboardCounts dashboardCounts(tdv::db::Database &company)
{
    // The stock flags are rewritten first, in their own unit of work, so the shortage and surplus
    // counts below match the current stock.
    RecomputeStockFlags(company);
    const auto count = [&](const QString &sql, const QVariantList &params = {}) {
        return company.scalar(sql, params).toInt();
    };
    const auto records = [&](const char *table) {
        return count(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(table)));
    };
    DashboardCounts c;
    c.clients = records("Client");
    c.clientOrders = records("Commande_Client");
    c.invoices = records("Facture");
    c.suppliers = records("Four");
    c.supplierOrders = records("Commande_Four");
    c.supplierInvoices = records("Facture_Achat");
    c.articles = records("Article");
    c.managed = count(QStringLiteral("SELECT COUNT(*) FROM Article WHERE STOCK_GERE = ?"), {true});
    // Derived rather than counted, so articles with a NULL or false STOCK_GERE fall here.
    c.notManaged = c.articles - c.managed;
    c.composite = count(QStringLiteral("SELECT COUNT(*) FROM Article WHERE Compose = ?"), {true});
    c.shortage = count(QStringLiteral("SELECT COUNT(*) FROM Article WHERE IsMin = ?"), {true});
    c.surplus = count(QStringLiteral("SELECT COUNT(*) FROM Article WHERE IsMax = ?"), {true});
    return c;
}

QString countText(int n)
{
    return tdv::db::formatNumber(n, QStringLiteral("# #00"));
}

std::vector<ElementArticle> elementArticles(tdv::db::Database &company, ElementFilter filter,
                                            ElementOrder order)
{
    // The filter adds at most one WHERE clause with one bound true, and the order appends one
    // ORDER BY.
    QString sql = QStringLiteral("SELECT Code_article, Code_famille, Nom_Article, Reference, Pu_achat_HT, "
                                 "Stock_actuel, Stock_Min, Stock_Max, STOCK_GERE FROM Article");
    QVariantList params;
    switch (filter) {
    case ElementFilter::All:
        break;
    case ElementFilter::Shortage:
        sql += QStringLiteral(" WHERE IsMin = ?");
        params << true;
        break;
    case ElementFilter::Surplus:
        sql += QStringLiteral(" WHERE IsMax = ?");
        params << true;
        break;
    case ElementFilter::Composite:
        sql += QStringLiteral(" WHERE Compose = ?");
        params << true;
        break;
    }
    switch (order) {
    case ElementOrder::Key:
        sql += QStringLiteral(" ORDER BY Num_Ligne, Code_article");
        break;
    case ElementOrder::Code:
        sql += QStringLiteral(" ORDER BY UPPER(Code_article)");
        break;
    case ElementOrder::Family:
        sql += QStringLiteral(" ORDER BY UPPER(Code_famille), UPPER(Code_article)");
        break;
    case ElementOrder::Name:
        sql += QStringLiteral(" ORDER BY UPPER(Nom_Article), UPPER(Code_article)");
        break;
    }
    std::vector<ElementArticle> list;
    for (const QVariantList &v : company.rows(sql, params)) {
        ElementArticle a;
        a.code = v.value(0).toString();
        a.family = v.value(1).toString();
        a.name = v.value(2).toString();
        a.reference = v.value(3).toString();
        a.purchasePrice = num(v.value(4));
        a.stock = num(v.value(5));
        a.minimum = num(v.value(6));
        a.maximum = num(v.value(7));
        // A NULL STOCK_GERE reads as not managed.
        a.managed = v.value(8).toBool();
        list.push_back(a);
    }
    return list;
}

QString elementDesignation(const ElementArticle &a, const QString &separator)
{
    // The reference is appended only when both it and the separator are set, e.g. "Vis" + " - " +
    // "M6".
    if (!separator.isEmpty() && !a.reference.isEmpty())
        return a.name + separator + a.reference;
    return a.name;
}

int elementStockState(const ElementArticle &a)
{
    // Unlike the IsMin and IsMax flags, this gives a state only when both limits are non-zero. A
    // managed article with minimum 5, maximum 0 and stock 2 gives 0 here, whereas
    // RecomputeStockFlags sets its IsMin.
    if (!a.managed || a.minimum == 0 || a.maximum == 0)
        return 0;
    // -1 means below the minimum and 1 above the maximum. A stock equal to a limit gives 0.
    if (a.minimum > a.stock)
        return -1;
    if (a.stock > a.maximum)
        return 1;
    return 0;
}

bool articleExists(tdv::db::Database &company, const QString &code)
{
    // The code is trimmed and compared case-insensitively. The COUNT > 0 test is still true when
    // several articles match.
    return company
               .scalar(QStringLiteral("SELECT COUNT(*) FROM Article WHERE UPPER(Code_article) = UPPER(?)"),
                       {code.trimmed()})
               .toInt() > 0;
}

} // namespace tdv::data::dashboard
