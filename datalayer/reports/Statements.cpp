/*
 * Builds the printable statements of the company database and prints them through the report
 * store. Each statement function picks a template module, titles and a queue title, then runs its
 * queries at once with runDataset, which fills one MemoryDataSource per query. QueryBuilder
 * assembles the SELECT, the conditions kept in call order and their positional parameters. Column
 * lists pair an SQL expression with the field name a template reads; selectList aliases them by
 * position, so a RowFix reads and rewrites cells by the index of its column in the list. Printing
 * then goes through loadStatementTemplate and prepareStatement, then queueStatement or
 * exportStatementPdf, reading the active template from the common database.
 */
#include "datalayer/reports/Statements.h"

#include "datalayer/documents/Invoices.h"
#include "datalayer/folders/UserAccounts.h"
#include "datalayer/reports/ReportStore.h"
#include "datalayer/routines/Uroutine.h"
#include "datalayer/stock/TheoreticalStock.h"
#include "platform/db/Database.h"
#include "platform/report/ReportEngine.h"
#include "platform/report/ReportExport.h"

#include "platform/db/Currency.h"
#include "platform/report/ReportModel.h"

#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <cmath>
#include <map>

namespace tdv::data::statements {

// ---- query building ---------------------------------------------------------

QueryBuilder::QueryBuilder(QString selectFrom, QString orderBy, QString fixedWhere, QVariantList headParams)
    : selectFrom_(std::move(selectFrom)), orderBy_(std::move(orderBy)), fixedWhere_(std::move(fixedWhere)),
      headParams_(std::move(headParams))
{
}

// Adds an inclusive range test that keeps both ends, with from and to bound in that order to its
// two placeholders. Nothing is added when wanted is false.
QueryBuilder &QueryBuilder::between(bool wanted, const QString &field, const QDate &from, const QDate &to)
{
    return where(wanted, field + QStringLiteral(" >= ? AND ") + field + QStringLiteral(" <= ?"), {from, to});
}

// Empty when there is no period, so the template's period text stays blank. Otherwise the
// four-argument form is used with "Période du" and "au".
QString periodTitle(bool period, const QDate &start, const QDate &end)
{
    return period ? periodTitle(QStringLiteral("Période du"), start, QStringLiteral("au"), end) : QString();
}

// Replaces the order given at construction. An empty text drops the ORDER BY clause from sql().
QueryBuilder &QueryBuilder::orderBy(const QString &order)
{
    orderBy_ = order;
    return *this;
}

// Joins the four parts with two spaces each and writes the dates as day/month/year with four-digit
// years. An invalid QDate is written as empty text, and the spaces around it remain.
QString periodTitle(const QString &from, const QDate &start, const QString &to, const QDate &end)
{
    const QString format = QStringLiteral("dd/MM/yyyy");
    return from + QStringLiteral("  ") + start.toString(format) + QStringLiteral("  ") + to +
           QStringLiteral("  ") + end.toString(format);
}

// The condition and its values are appended together or not at all, so placeholders and bound
// values stay in step. The number of ? in condition must equal the size of params; conditions
// without a placeholder pass none.
QueryBuilder &QueryBuilder::where(bool wanted, const QString &condition, const QVariantList &params)
{
    if (wanted) {
        conditions_ << condition;
        params_ << params;
    }
    return *this;
}

QString QueryBuilder::sql() const
{
    QStringList all;
    if (!fixedWhere_.isEmpty())
        all << fixedWhere_;
    all << conditions_;
    QString text = selectFrom_;
    if (!all.isEmpty())
        text += QStringLiteral(" WHERE ") + all.join(QStringLiteral(" AND "));
    if (!orderBy_.isEmpty())
        text += QStringLiteral(" ORDER BY ") + orderBy_;
    return text;
}

// Each expression gets the alias c0, c1 and so on by position, so the SQL never carries the
// template names, which hold blanks, accents and signs. fieldNames gives the data source those
// names in the same order. Example: two columns give "A.Code_article AS c0, F.Libelle AS c1".
QString selectList(const std::vector<Column> &columns)
{
    QStringList items;
    for (std::size_t i = 0; i < columns.size(); ++i)
        items << columns[i].expression + QStringLiteral(" AS c") + QString::number(i);
    return items.join(QStringLiteral(", "));
}

// Shortcut for the shape SELECT list FROM from. The optional fixed condition and head parameters
// go to the builder unchanged.
QueryBuilder selectQuery(const std::vector<Column> &columns, const QString &from, const QString &orderBy,
                         const QString &fixedWhere, const QVariantList &headParams)
{
    return QueryBuilder(QStringLiteral("SELECT ") + selectList(columns) + QStringLiteral(" FROM ") + from,
                        orderBy, fixedWhere, headParams);
}

QStringList fieldNames(const std::vector<Column> &columns)
{
    QStringList names;
    for (const Column &c : columns)
        names << c.alias;
    return names;
}

// The pointers stay owned by datasets and are valid only while the statement lives and keeps them.
// prepareStatement hands them to an engine within one call.
std::vector<tdv::report::ReportDataSource *> Statement::sources() const
{
    std::vector<tdv::report::ReportDataSource *> list;
    for (const auto &d : datasets)
        list.push_back(d.get());
    return list;
}

// Returns the first dataset whose name equals name exactly, or nullptr when none does.
tdv::report::MemoryDataSource *Statement::dataset(const QString &name) const
{
    for (const auto &d : datasets)
        if (d->name() == name)
            return d.get();
    return nullptr;
}

// The query runs at once, while the statement is being built rather than at print time. Each row,
// in query order, passes through fix before it is added, and fix indexes cells by their column's
// position in columns.
std::unique_ptr<tdv::report::MemoryDataSource> runDataset(tdv::db::Database &db, const QString &name,
                                                          const std::vector<Column> &columns,
                                                          const QueryBuilder &query, const RowFix &fix)
{
    // The field names come from the columns in their order, the same order as the c0, c1 aliases
    // of the select.
    auto source = std::make_unique<tdv::report::MemoryDataSource>(name, fieldNames(columns));
    for (QVariantList &row : db.rows(query.sql(), query.params())) {
        if (fix)
            fix(row);
        source->addRow(row);
    }
    return source;
}

// ---- company datasets -------------------------------------------------------

namespace {

// The global configuration's fields templates may show, and their names.
const std::vector<Column> &globalColumns()
{
    // Most fields keep their column name, and a few get another. Those second names are what
    // templates read.
    static const std::vector<Column> columns = {
        {QStringLiteral("Email_exp"), QStringLiteral("Email expediteur")},
        {QStringLiteral("Adress_hote_smtp"), QStringLiteral("Adress_hote_smtp")},
        {QStringLiteral("Username"), QStringLiteral("Username")},
        {QStringLiteral("Port_Smtp"), QStringLiteral("Port_Smtp")},
        {QStringLiteral("TimeOut"), QStringLiteral("TimeOut")},
        {QStringLiteral("Port_Pop"), QStringLiteral("Port_Pop")},
        {QStringLiteral("Adress_Hote_Pop"), QStringLiteral("Adress_Hote_Pop")},
        {QStringLiteral("currency_name"), QStringLiteral("Nom de la monnaie")},
        {QStringLiteral("currency_symbole"), QStringLiteral("Symbole de la monnaie")},
        {QStringLiteral("DECIMAL_QUANTITY"), QStringLiteral("Décimale_quantité")},
        {QStringLiteral("DECIMAL_CURRENCY"), QStringLiteral("Décimale_monétaire")},
        {QStringLiteral("SUB_CURRENCY_NAME"), QStringLiteral("Subdivision_monétaire")},
        {QStringLiteral("REPORT_LANG"), QStringLiteral("REPORT_LANG")},
        {QStringLiteral("USE_EHLO"), QStringLiteral("USE_EHLO")},
        {QStringLiteral("MAIL_AGENT"), QStringLiteral("MAIL_AGENT")},
        {QStringLiteral("HELO_NAME"), QStringLiteral("HELO_NAME")},
    };
    return columns;
}

// The company's fields templates may show (under their own names).
const std::vector<Column> &companyColumns()
{
    // Built once by the lambda on first use; every field is read under its own column name.
    static const std::vector<Column> columns = [] {
        std::vector<Column> list;
        for (const char *name : {"Denomination",
                                 "Denomination2",
                                 "Status",
                                 "Capital",
                                 "Adresse_champ_1",
                                 "Adresse_champ_2",
                                 "Ville",
                                 "Code_post",
                                 "Tel",
                                 "Fax",
                                 "Email",
                                 "SiteWeb",
                                 "Reg_Com",
                                 "nis",
                                 "code_fis",
                                 "art_imp",
                                 "Nom_Banque",
                                 "No_compte_banque",
                                 "Adresse_Banque",
                                 "Code_Agence",
                                 "Debut_exercice",
                                 "Fin_exercice",
                                 "Ville_banque",
                                 "Cle",
                                 "Signature_facture",
                                 "Signature_BL",
                                 "Signature_BC",
                                 "calcul_timbre",
                                 "taux_timbre",
                                 "currency_name",
                                 "currency_symbole",
                                 "logo",
                                 "label_art",
                                 "label_nis",
                                 "label_mf",
                                 "label_rc"})
            list.push_back({QLatin1String(name), QLatin1String(name)});
        return list;
    }();
    return columns;
}

} // namespace

// ParametreSociete reads every row of Parametre from the company database, and ParametreGlobaux
// every row of config_db from the common one. Neither query has a condition.
void addCompanyDatasets(Statement &statement, tdv::db::Database &company, tdv::db::Database &common)
{
    statement.datasets.push_back(
        runDataset(company, QStringLiteral("ParametreSociete"), companyColumns(),
                   QueryBuilder(QStringLiteral("SELECT ") + selectList(companyColumns()) +
                                    QStringLiteral(" FROM Parametre"),
                                {})));
    statement.datasets.push_back(
        runDataset(common, QStringLiteral("ParametreGlobaux"), globalColumns(),
                   QueryBuilder(QStringLiteral("SELECT ") + selectList(globalColumns()) +
                                    QStringLiteral(" FROM config_db"),
                                {})));
}

// ---- printing through the report store --------------------------------------

namespace {

// The template without its pages named in `names` (a page left out prints
// nothing, not even a blank sheet).
QByteArray withoutPages(const QByteArray &xml, const QStringList &names)
{
    // Copies the XML token by token, and skipped counts how deep the reader is inside a removed
    // Page. Example: <Page name="page2"><Band/></Page> with names holding "Page2": the Page start
    // sets 1, Band start 2, Band end 1, Page end 0. All four are skipped, so the whole element is
    // dropped and writing resumes with the next token. Element names compare exactly, page names
    // without regard to case.
    QXmlStreamReader in(xml);
    QByteArray out;
    QXmlStreamWriter writer(&out);
    int skipped = 0;
    while (!in.atEnd()) {
        in.readNext();
        if (skipped > 0) {
            if (in.isStartElement())
                ++skipped;
            else if (in.isEndElement())
                --skipped;
            continue;
        }
        if (in.isStartElement() && in.name() == QLatin1String("Page") &&
            names.contains(in.attributes().value(QLatin1String("name")).toString(), Qt::CaseInsensitive)) {
            skipped = 1;
            continue;
        }
        writer.writeCurrentToken(in);
    }
    // On any parse error the template is returned untouched, so every page prints.
    return in.hasError() ? xml : out;
}

} // namespace

// The exception's message and its module field both hold the module name.
NotLinked::NotLinked(const QString &m) : std::runtime_error(m.toStdString()), module(m) {}

tdv::report::Report loadStatementTemplate(tdv::db::Database &common, const Statement &statement)
{
    // A temporary store on the common database finds the module's active template. NotLinked,
    // carrying the module, is thrown when the module has no link or its template is gone.
    const std::optional<ReportStore::Template> stored = ReportStore(common).activeTemplate(statement.module);
    if (!stored)
        throw NotLinked(statement.module);
    tdv::report::Report report;
    // The template is rewritten without its hidden pages only when some are named.
    report.load(statement.hiddenPages.isEmpty() ? stored->xml
                                                : withoutPages(stored->xml, statement.hiddenPages));
    report.setName(stored->name);
    // Amounts and quantities with the decimals the configuration holds now.
    const auto decimals =
        common.rows(QStringLiteral("SELECT DECIMAL_CURRENCY, DECIMAL_QUANTITY FROM config_db"));
    // Without a config_db row, DecimalCurrency and DecimalQuantity keep the values they already
    // had.
    if (!decimals.empty()) {
        DecimalCurrency = quint16(decimals.front().value(0).toUInt());
        DecimalQuantity = quint16(decimals.front().value(1).toUInt());
    }
    ApplyReportNumberFormats(report);
    // Every statement hands its own four titles: none is left over from the
    // statement printed before.
    ReportTitle = statement.titles.title;
    ReportSubTitle1 = statement.titles.subTitle1;
    ReportSubTitle2 = statement.titles.subTitle2;
    ReportPeriodTitle = statement.titles.period;
    ApplyReportTitles(report);
    return report;
}

// Loads the template and hands the engine each dataset pointer. prepare then runs the engine when
// given, otherwise engine.prepare() does. The report and the engine live only during this call.
tdv::report::PreparedReport
prepareStatement(tdv::db::Database &common, const Statement &statement,
                 const std::function<tdv::report::PreparedReport(tdv::report::ReportEngine &)> &prepare)
{
    tdv::report::Report report = loadStatementTemplate(common, statement);
    tdv::report::ReportEngine engine(report);
    for (tdv::report::ReportDataSource *source : statement.sources())
        engine.addDataSource(source);
    return prepare ? prepare(engine) : engine.prepare();
}

// The document gets no kind and no piece, so ReportStore::queue finds no earlier copy to replace,
// and each call adds a new queue row under alias.
int queueStatement(tdv::db::Database &common, const Statement &statement, const QString &alias, int userId)
{
    const tdv::report::PreparedReport pages = prepareStatement(common, statement);
    ReportStore::QueuedDocument doc;
    doc.alias = alias;
    doc.pages = pages.serialize();
    doc.title = statement.queueTitle;
    doc.userId = userId;
    return ReportStore(common).queue(doc);
}

// The PDF title is the prepared report's name, which loadStatementTemplate set to the template's
// name. The return value is the number of pages written.
int exportStatementPdf(tdv::db::Database &common, const Statement &statement, const QString &fileName)
{
    const tdv::report::PreparedReport pages = prepareStatement(common, statement);
    tdv::report::PdfOptions options;
    options.title = pages.name();
    tdv::report::exportPdf(pages, fileName, options);
    return pages.pageCount();
}

// An unknown user and a level below 5 both give LevelTooLow. The level is checked before the
// password, so WrongPassword is returned only for users of level 5 or more.
DesignRight designRight(tdv::db::Database &common, int userId, const QString &typedPassword)
{
    const auto rows = common.rows(QStringLiteral("SELECT Level, Pwd FROM users WHERE Number = ?"), {userId});
    if (rows.empty() || rows.front().value(0).toInt() < 5)
        return DesignRight::LevelTooLow;
    if (!storedPasswordMatches(typedPassword, rows.front().value(1).toString()))
        return DesignRight::WrongPassword;
    return DesignRight::Allowed;
}

// ---- orders -----------------------------------------------------------------

namespace {

// What differs between the client and the supplier orders.
struct OrdersSide {
    // The first line holds table and column names plus the dataset name. The second holds the
    // field names the template reads and the delivery or reception date column with its field
    // name.
    QString head, lines, party, partyCode, orderKey, done, dataset;
    QString codeAlias, dateAlias, doneAlias, deliveryDate, deliveryAlias;
};

const OrdersSide &ordersSide(bool suppliers)
{
    // Each side is built once. The client side reads delivered quantities, the supplier side
    // received ones.
    static const OrdersSide clients{QStringLiteral("Commande_Client"), QStringLiteral("Detail_Commande"),
                                    QStringLiteral("Client"),          QStringLiteral("Code_client"),
                                    QStringLiteral("Num_Commande"),    QStringLiteral("Qte_livre"),
                                    QStringLiteral("CommandeClient"),  QStringLiteral("Code Client"),
                                    QStringLiteral("Date Commande"),   QStringLiteral("Quantité livrée"),
                                    QStringLiteral("Date_Livraison"),  QStringLiteral("Date Livraison")};
    static const OrdersSide four{QStringLiteral("Commande_Four"),
                                 QStringLiteral("Detail_Cde_Four"),
                                 QStringLiteral("Four"),
                                 QStringLiteral("Code_Four"),
                                 QStringLiteral("Id_Commande"),
                                 QStringLiteral("Qte_recu"),
                                 QStringLiteral("CommandeFournisseur"),
                                 QStringLiteral("Code fournisseur"),
                                 QStringLiteral("Date Commande"),
                                 QStringLiteral("Quantité recu"),
                                 QStringLiteral("Date_Reception"),
                                 QStringLiteral("Date Reception")};
    return suppliers ? four : clients;
}

// The derived columns are computed in SQL. Reliquat is ordered less done, MontantHT is ordered
// times price, and MontantReliquat is the remainder times price. Example: 10 ordered, 4 delivered
// and a unit price of 2.5 give 6, 25 and 15. The party name's field depends on the dataset name.
std::vector<Column> ordersColumns(const OrdersSide &s)
{
    const QString q = QStringLiteral("D.Qte_commande"), done = QStringLiteral("D.") + s.done;
    return {
        {QStringLiteral("H.Num_Commande"), QStringLiteral("N° Commande")},
        {QStringLiteral("H.Date_Commande"), s.dateAlias},
        {QStringLiteral("H.") + s.partyCode, s.codeAlias},
        {QStringLiteral("H.") + s.deliveryDate, s.deliveryAlias},
        {QStringLiteral("D.num_ligne"), QStringLiteral("num_ligne")},
        {QStringLiteral("D.Code_article"), QStringLiteral("Code Article")},
        {done, s.doneAlias},
        {q, QStringLiteral("Quantité commandée")},
        {QStringLiteral("D.Pu"), QStringLiteral("Prix Unitaire")},
        {QStringLiteral("P.nom"), s.dataset == QLatin1String("CommandeClient")
                                      ? QStringLiteral("Nom Client")
                                      : QStringLiteral("Nom Fournisseur")},
        {q + QStringLiteral(" - ") + done, QStringLiteral("Reliquat")},
        {QStringLiteral("A.Nom_Article"), QStringLiteral("Désignation Article")},
        {QStringLiteral("A.Reference"), QStringLiteral("Reference Article")},
        {q + QStringLiteral(" * D.Pu"), QStringLiteral("MontantHT")},
        {QStringLiteral("(") + q + QStringLiteral(" - ") + done + QStringLiteral(") * D.Pu"),
         QStringLiteral("MontantReliquat")},
    };
}

} // namespace

// Orders join their party, lines and articles with outer joins, so an order without lines gives
// one row whose line columns are null. With Settled or Unsettled such rows drop out, since a
// comparison with null is not true.
QueryBuilder ordersQuery(const OrdersOptions &o)
{
    using P = OrdersOptions::Party;
    using S = OrdersOptions::State;
    const OrdersSide &s = ordersSide(o.suppliers());
    const QString from = QStringLiteral("SELECT ") + selectList(ordersColumns(s)) + QStringLiteral(" FROM ") +
                         s.head + QStringLiteral(" H LEFT OUTER JOIN ") + s.party +
                         QStringLiteral(" P ON P.") + s.partyCode + QStringLiteral(" = H.") + s.partyCode +
                         QStringLiteral(" LEFT OUTER JOIN ") + s.lines + QStringLiteral(" D ON D.") +
                         s.orderKey + QStringLiteral(" = H.") + s.orderKey +
                         QStringLiteral(" LEFT OUTER JOIN Article A ON A.Code_article = D.Code_article");
    QueryBuilder q(from, QStringLiteral("H.Num_Commande, D.Code_article, D.num_ligne"));
    // A single party is filtered only when the option names one client or one supplier; the code
    // is compared on the order header.
    q.where(o.party == P::OneClient || o.party == P::OneSupplier,
            QStringLiteral("H.") + s.partyCode + QStringLiteral(" = ?"), {o.partyCode})
        .where(o.state == S::Settled, QStringLiteral("D.Qte_commande = D.") + s.done)
        .where(o.state == S::Unsettled, QStringLiteral("D.Qte_commande > D.") + s.done)
        .where(!o.articleCode.isEmpty(), QStringLiteral("D.Code_article = ?"), {o.articleCode})
        .between(o.period, QStringLiteral("H.Date_Commande"), o.from, o.to);
    return q;
}

// The module, queue title and dataset name all follow the side, and the query runs here through
// ordersQuery.
Statement ordersStatement(tdv::db::Database &company, const OrdersOptions &options)
{
    const bool suppliers = options.suppliers();
    const OrdersSide &s = ordersSide(suppliers);
    Statement st;
    st.module = suppliers ? OrdersSupplierModule : OrdersClientModule;
    st.queueTitle = suppliers ? QStringLiteral("Etat des commandes fournisseurs")
                              : QStringLiteral("Etat des commandes clients");
    st.datasets.push_back(runDataset(company, s.dataset, ordersColumns(s), ordersQuery(options)));
    return st;
}

// ---- stock follow-up and inventory ------------------------------------------

namespace {

const std::vector<Column> &stockColumns()
{
    static const std::vector<Column> columns = {
        {QStringLiteral("A.Code_article"), QStringLiteral("CODE_ARTICLE")},
        {QStringLiteral("A.Nom_Article"), QStringLiteral("NOM_ARTICLE")},
        {QStringLiteral("A.Reference"), QStringLiteral("REFERENCE_ARTICLE")},
        {QStringLiteral("A.Stock_Min"), QStringLiteral("STOCK_MINIMUM")},
        {QStringLiteral("A.Stock_Max"), QStringLiteral("STOCK_MAXIMUM")},
        {QStringLiteral("A.En_Cde_Four"), QStringLiteral("STOCK_CDE_FOURNISSEUR")},
        {QStringLiteral("A.En_Cde_Client"), QStringLiteral("STOCK_CDE_CLIENT")},
        {QStringLiteral("F.Libelle"), QStringLiteral("NOM_FAMILLE")},
        {QStringLiteral("W.nom_depot"), QStringLiteral("NOM_DEPOT")},
        {QStringLiteral("A.Stock_actuel"), QStringLiteral("STOCK_REEL_ARTICLE")},
        {QStringLiteral("E.EMPL_LIBELLE"), QStringLiteral("NOM_EMPLACEMENT")},
        {QStringLiteral("D.Stock_actuel"), QStringLiteral("TOTAL_STOCK_DEPOT")},
        {QStringLiteral("A.Code_famille"), QStringLiteral("CODE_FAMILLE")},
        {QStringLiteral("A.Theorique"), QStringLiteral("STOCK_THEORIQUE")},
        {QStringLiteral("A.PAMP"), QStringLiteral("PAMP")},
    };
    return columns;
}

const std::vector<Column> &inventoryColumns()
{
    static const std::vector<Column> columns = {
        {QStringLiteral("D.Code_article"), QStringLiteral("CODE_ARTICLE")},
        {QStringLiteral("W.Code_depot"), QStringLiteral("CODE_DEPOT")},
        {QStringLiteral("W.nom_depot"), QStringLiteral("NOM_DEPOT")},
        {QStringLiteral("W.ville"), QStringLiteral("VILLE_DEPOT")},
        {QStringLiteral("W.responsable"), QStringLiteral("RESPONSABLE_DEPOT")},
        {QStringLiteral("W.tel"), QStringLiteral("TEL")},
        {QStringLiteral("W.localisation_depot"), QStringLiteral("LOCALISATION_DEPOT")},
        {QStringLiteral("A.Code_UM"), QStringLiteral("CODE_UM")},
        {QStringLiteral("A.Pu_achat_HT"), QStringLiteral("PU_ACHAT_HT")},
        {QStringLiteral("A.Reference"), QStringLiteral("ARTICLE_REFERENCE")},
        {QStringLiteral("F.Code_famille"), QStringLiteral("CODE_FAMILLE")},
        {QStringLiteral("F.Libelle"), QStringLiteral("FAMILLE_LIBELLE")},
        {QStringLiteral("A.Nom_Article"), QStringLiteral("NOM_ARTICLE")},
        {QStringLiteral("A.PAMP"), QStringLiteral("PAMP")},
        {QStringLiteral("D.Stock_actuel"), QStringLiteral("STOCK_ACTUEL")},
        {QStringLiteral("D.Stock_actuel"), QStringLiteral("TOTAL_STOCK_ACTUEL")},
        {QStringLiteral("D.EMPL_ID"), QStringLiteral("EMPLACEMENT_ID")},
        {QStringLiteral("E.EMPL_LIBELLE"), QStringLiteral("EMPLACEMENT_LIBELLE")},
    };
    return columns;
}

} // namespace

// Joins each warehouse row to its article, warehouse, place and family. Rows are ordered by
// article, then warehouse, and only stock-managed articles count.
QueryBuilder stockQuery(const StockOptions &o)
{
    using K = StockOptions::Kind;
    using C = StockOptions::Criterion;
    using Articles = StockOptions::Articles;
    // One line per warehouse row: an article without any is never listed.
    QueryBuilder q(
        QStringLiteral("SELECT ") + selectList(stockColumns()) +
            QStringLiteral(" FROM det_dep D LEFT OUTER JOIN Article A ON A.Code_article = D.Code_article "
                           "LEFT OUTER JOIN Depot W ON W.Code_depot = D.Code_depot "
                           "LEFT OUTER JOIN emplacement E ON E.EMPL_ID = D.EMPL_ID "
                           "LEFT OUTER JOIN Famille F ON F.Code_famille = A.Code_famille"),
        QStringLiteral("D.Code_article, D.Code_depot"));
    q.where(true, QStringLiteral("A.STOCK_GERE = ?"), {true});
    // The article's total stock decides, and every warehouse row of an
    // article that qualifies is listed.
    static const QString criteria[2][2] = {
        {QStringLiteral("A.Stock_actuel < A.Stock_Min"), QStringLiteral("A.Stock_actuel <= 0")},
        {QStringLiteral("A.Stock_actuel > A.Stock_Max"), QStringLiteral("A.Theorique > A.Stock_Max")},
    };
    // The table is indexed by kind, then criterion. Example: reorder with the second criterion
    // picks "A.Stock_actuel <= 0"; overstock with the first picks "A.Stock_actuel > A.Stock_Max".
    // The family and warehouse filters test the article's own columns.
    q.where(true, criteria[o.kind == K::Overstock][o.criterion == C::Second])
        .where(o.articles == Articles::Family, QStringLiteral("A.Code_famille = ?"), {o.code})
        .where(o.articles == Articles::Warehouse, QStringLiteral("A.Code_depot = ?"), {o.code});
    return q;
}

// Recomputes the theoretical stock before the query, since the second overstock criterion and the
// STOCK_THEORIQUE field read A.Theorique. The title table is indexed the same way as the criteria
// in stockQuery.
Statement stockStatement(tdv::db::Database &company, const StockOptions &o)
{
    using K = StockOptions::Kind;
    using C = StockOptions::Criterion;
    refreshTheoreticalStock(company);
    Statement st;
    const bool over = o.kind == K::Overstock, second = o.criterion == C::Second;
    st.module = over ? StockOverModule : StockReorderModule;
    st.queueTitle = over ? QStringLiteral("Etat de SurStock") : QStringLiteral("Etat de réaprovisionnement");
    static const char *const titles[2][2] = {
        {"Etat des réaprovisionnements (Stock réel<Stock Min.)",
         "Etat des réaprovisionnements (Stock réel<0)"},
        {"Etat des surstockages (Stock réel>Stock Max.)",
         "Etat des surstockages (Stock théorique>Stock Max.)"},
    };
    st.titles.title = QString::fromUtf8(titles[over][second]);
    // The dataset is named SuiviStock for both kinds; only the module and titles differ.
    st.datasets.push_back(runDataset(company, QStringLiteral("SuiviStock"), stockColumns(), stockQuery(o)));
    return st;
}

// Articles without a family drop out at the inner join. The D.Stock_actuel > 0 condition keeps
// only rows that have a warehouse row in stock, since a null from the left join is not greater
// than 0.
QueryBuilder inventoryQuery(const InventoryOptions &o)
{
    using Articles = InventoryOptions::Articles;
    QueryBuilder q(
        QStringLiteral("SELECT ") + selectList(inventoryColumns()) +
            QStringLiteral(" FROM Famille F INNER JOIN Article A ON F.Code_famille = A.Code_famille "
                           "LEFT JOIN det_dep D ON A.Code_article = D.Code_article "
                           "LEFT JOIN Depot W ON D.Code_depot = W.Code_depot "
                           "LEFT OUTER JOIN emplacement E ON D.EMPL_ID = E.EMPL_ID"),
        QStringLiteral("D.Code_article, D.Code_depot"));
    q.where(true, QStringLiteral("A.STOCK_GERE = ?"), {true})
        .where(true, QStringLiteral("D.Stock_actuel > 0"))
        .where(o.articles == Articles::Family, QStringLiteral("F.Code_famille = ?"), {o.code})
        .where(o.articles == Articles::Warehouse, QStringLiteral("W.Code_depot = ?"), {o.code})
        .where(o.articles == Articles::Place, QStringLiteral("D.EMPL_ID = ?"), {o.placeId});
    return q;
}

Statement inventoryStatement(tdv::db::Database &company, const InventoryOptions &o)
{
    static const QString modules[] = {
        QStringLiteral("EtatInventaireAllArticle"), QStringLiteral("EtatInventaireByFamille"),
        QStringLiteral("EtatInventaireByDepot"), QStringLiteral("EtatInventaireByEmplacement")};
    Statement st;
    // The array is indexed by the value of o.articles, so its four names must keep the order of
    // InventoryOptions::Articles' enumerators.
    st.module = modules[int(o.articles)];
    st.queueTitle = QStringLiteral("Etat des inventaires");
    st.datasets.push_back(
        runDataset(company, QStringLiteral("Inventaire"), inventoryColumns(), inventoryQuery(o)));
    return st;
}

// ---- client and supplier lists -------------------------------------------------

namespace {

// Both texts are read as UTF-8, so accented aliases come through.
std::vector<Column> named(std::initializer_list<std::pair<const char *, const char *>> list)
{
    std::vector<Column> columns;
    for (const auto &[expression, alias] : list)
        columns.push_back({QString::fromUtf8(expression), QString::fromUtf8(alias)});
    return columns;
}

} // namespace

// Clients come with every address they have, through an outer join. A client with two addresses
// gives two rows, and one with none gives a row of null address fields. Countries are read from
// the pays table of the quelsor database. AdresseClient lists only addresses of type F, and its
// inner join drops an address whose country code is not in pays.
Statement partyListStatement(tdv::db::Database &company, PartyList list)
{
    Statement st;
    if (list == PartyList::Clients) {
        static const std::vector<Column> clients = named({
            {"C.Code_client", "CODE_CLIENT"},
            {"C.nom", "NOM_CLIENT"},
            {"C.code_status", "code_status"},
            {"C.code_fis", "CODE_FISCAL"},
            {"C.art_imp", "ARTICLE_IMPOSITION"},
            {"C.Contact", "CONTACT"},
            {"C.reg_com", "REGISTRE_COMMERCE"},
            {"C.Exoneration", "EXONERER_TVA"},
            {"C.tel", "TELEPHONE"},
            {"C.fax", "FAX"},
            {"C.Date_ouvert", "DATE_CREATION"},
            {"C.No_compte_banque", "NUMERO_COMPTE_BANQUE"},
            {"C.SITE_WEB", "SITE_WEB"},
            {"C.E_MAIL", "EMAIL"},
            {"C.Bloque", "BLOQUER"},
            {"C.Montant_credit", "MONTANT_CREDIT"},
            {"R.adr_line1", "ADRESSE_LIGNE 1"},
            {"R.adr_line2", "ADRESSE_LIGNE 2"},
            {"R.adr_line3", "ADRESSE_LIGNE 3"},
            {"R.ville", "VILLE"},
            {"R.code_post", "CODE_POSTAL"},
            {"P.NOM_PAYS", "PAYS"},
        });
        static const std::vector<Column> addresses = named({
            {"R.Id_adr", "ID_ADRESSE"},
            {"R.Code_client", "Code_client"},
            {"R.adr_line1", "LIGNE 1"},
            {"R.adr_line2", "LIGNE 2"},
            {"R.adr_line3", "LIGNE 3"},
            {"R.ville", "VILLE"},
            {"P.NOM_PAYS", "PAYS"},
            {"R.code_post", "CODE_POSTAL"},
        });
        st.module = QStringLiteral("ListeClient");
        st.queueTitle = QStringLiteral("Liste des Clients");
        st.datasets.push_back(runDataset(
            company, QStringLiteral("Client"), clients,
            QueryBuilder(
                QStringLiteral("SELECT ") + selectList(clients) +
                    QStringLiteral(" FROM Client C LEFT OUTER JOIN Adresse_cli R ON R.Code_client = "
                                   "C.Code_client LEFT OUTER JOIN quelsor.pays P ON P.CODE = R.code_pays"),
                QStringLiteral("C.nom, C.Code_client, R.Id_adr"))));
        st.datasets.push_back(runDataset(
            company, QStringLiteral("AdresseClient"), addresses,
            QueryBuilder(
                QStringLiteral("SELECT ") + selectList(addresses) +
                    QStringLiteral(" FROM Adresse_cli R INNER JOIN quelsor.pays P ON P.CODE = R.code_pays"),
                QStringLiteral("R.Code_client, R.Id_adr"))
                .where(true, QStringLiteral("R.adr_type = ?"), {QStringLiteral("F")})));
        return st;
    }
    // Suppliers hold their address on their own row, so this query has no address join. Title and
    // country are optional joins into quelsor.
    static const std::vector<Column> suppliers = named({
        {"S.Code_four", "CODE_FOURNISSEUR"},
        {"S.nom", "NOM_FOURNISSEUR"},
        {"S.adresse", "ADRESSE"},
        {"S.ville", "VILLE"},
        {"S.code_post", "CODE_POSTAL"},
        {"S.Contact", "CONTACT"},
        {"S.tel", "TELEPHONE"},
        {"S.fax", "FAX"},
        {"S.Date_ouvert", "DATE_CREATION"},
        {"S.Montant_credit", "MONTANT_CREDIT"},
        {"S.No_compte_banque", "NUMERO_COMPTE_BANQUE"},
        {"S.SITE_WEB", "SITE_WEB"},
        {"S.E_MAIL", "EMAIL"},
        {"T.Libelle", "CIVILITE"},
        {"P.NOM_PAYS", "PAYS"},
    });
    st.module = QStringLiteral("ListeFournisseur");
    st.queueTitle = QStringLiteral("Liste des fournisseurs");
    st.datasets.push_back(runDataset(
        company, QStringLiteral("Fournisseur"), suppliers,
        QueryBuilder(
            QStringLiteral("SELECT ") + selectList(suppliers) +
                QStringLiteral(" FROM Four S LEFT OUTER JOIN quelsor.status T ON T.Code_status = "
                               "S.code_status LEFT OUTER JOIN quelsor.pays P ON P.CODE = S.code_pays"),
            QStringLiteral("S.nom, S.Code_four"))));
    return st;
}

// ---- production ---------------------------------------------------------------

std::optional<double> assemblableQuantity(const std::vector<BillLine> &lines)
{
    std::optional<double> least;
    for (const BillLine &line : lines) {
        if (!(line.perUnit > 0))
            continue;
        const double whole = std::floor(line.stock / line.perUnit);
        if (!least || whole < *least)
            least = whole;
    }
    return least;
}

// The fixed condition keeps only articles that appear as composed in Compose, and the family
// filter is added after it. Quantities are computed in C++ from every bill line, then linked under
// their article.
Statement capacityStatement(tdv::db::Database &company, const std::optional<QString> &family)
{
    static const std::vector<Column> composed = named({
        {"A.Code_article", "CODE_ARTICLE"},
        {"A.Nom_Article", "NOM_ARTICLE"},
        {"A.Code_famille", "CODE_FAMILLE"},
        {"A.Reference", "REFERENCE_ARTICLE"},
        {"A.Stock_actuel", "STOCK_REEL_ARTICLE"},
        {"F.Libelle", "NOM_FAMILLE"},
    });
    Statement st;
    st.module = QStringLiteral("EtatCapaciteProduction");
    st.queueTitle = QStringLiteral("Etat capacité de production");
    st.titles.title = QStringLiteral("Etat capacité de production");
    st.titles.subTitle1 = !family ? QStringLiteral("Edition de tous les article composés")
                                  : QStringLiteral("Edition par famille d'article");
    auto articles = runDataset(
        company, QStringLiteral("ArticleCompose"), composed,
        QueryBuilder(
            QStringLiteral("SELECT ") + selectList(composed) +
                QStringLiteral(" FROM Article A INNER JOIN Famille F ON F.Code_famille = A.Code_famille"),
            QStringLiteral("A.Code_article"),
            QStringLiteral("A.Code_article IN (SELECT Code_Article FROM Compose)"))
            .where(family.has_value(), QStringLiteral("A.Code_famille = ?"), {family.value_or(QString())}));
    // The bill's lines with the stock of their element (an element missing
    // from the articles is left out).
    std::map<QString, std::vector<BillLine>> bills;
    // std::map keeps the bills ordered by composed article code, the order in which the Element
    // rows are added.
    for (const QVariantList &r : company.rows(QStringLiteral(
             "SELECT C.Code_Article, A.Stock_actuel, C.Quantite FROM Compose C INNER JOIN Article A ON "
             "A.Code_article = C.Code_Element")))
        bills[r.value(0).toString()].push_back({r.value(1).toDouble(), r.value(2).toDouble()});
    auto elements = std::make_unique<tdv::report::MemoryDataSource>(
        QStringLiteral("Element"),
        QStringList{QStringLiteral("CODE_ARTICLE"), QStringLiteral("QUANTITE_ASSEMBLABLE")});
    // An article whose lines all have a zero or negative quantity per unit gets no Element row.
    for (const auto &[article, lines] : bills)
        if (const std::optional<double> quantity = assemblableQuantity(lines))
            elements->addRow({article, *quantity});
    // Element rows print under the ArticleCompose row with the same CODE_ARTICLE.
    elements->setMasterLink(articles.get(), QStringLiteral("CODE_ARTICLE"), QStringLiteral("CODE_ARTICLE"));
    st.datasets.push_back(std::move(articles));
    st.datasets.push_back(std::move(elements));
    return st;
}

namespace {

const std::vector<Column> &productionColumns()
{
    static const std::vector<Column> columns = named({
        {"P.Code_Article", "CODE_ARTICLE"},
        {"P.Code_Depot", "CODE_DEPOT"},
        {"A.Code_famille", "CODE_FAMILLE"},
        {"A.Nom_Article", "NOM_ARTICLE"},
        {"A.Stock_Min", "STOCK_MIN_ARTICLE"},
        {"A.Stock_Max", "STOCK_MAX_ARTICLE"},
        {"A.Stock_actuel", "STOCK_REEL"},
        {"A.Reference", "REFERENCE_ARTICLE"},
        {"A.Theorique", "STOCK_THEORIQUE_ARTICLE"},
        {"A.En_Cde_Four", "EN_CDE_FOURNISSEUR"},
        {"A.En_Cde_Client", "EN_CDE_CLIENT"},
        {"F.Libelle", "NOM_FAMILLE"},
        {"U.Unite_Mesure", "UNITE_MESURE"},
        {"P.Type_Ordre", "TYPE_ORDRE"},
        {"P.No_Ordre", "NUMERO_ORDRE"},
        {"P.Date_Ordre", "DATE_ORDRE"},
        {"P.Quantite", "QUANTITE"},
    });
    return columns;
}

} // namespace

// Keeps only validated orders of the chosen kind: A for assembly, D for disassembly. The family
// test reads the article's family, the article test the order's own article code.
QueryBuilder productionQuery(const ProductionOptions &o)
{
    using A = ProductionOptions::Articles;
    QueryBuilder q(
        QStringLiteral("SELECT ") + selectList(productionColumns()) +
            QStringLiteral(" FROM Production P INNER JOIN Article A ON A.Code_article = P.Code_Article "
                           "LEFT OUTER JOIN Famille F ON F.Code_famille = A.Code_famille "
                           "LEFT OUTER JOIN Unite_Mesure U ON U.Code_UM = A.Code_UM"),
        QStringLiteral("P.Date_Ordre, P.Code_Article, P.No_Ordre"));
    q.where(true, QStringLiteral("P.valider = ?"), {true})
        .where(true, QStringLiteral("P.Type_Ordre = ?"),
               {o.kind == ProductionOptions::Kind::Assembly ? QStringLiteral("A") : QStringLiteral("D")})
        .where(o.articles == A::Family, QStringLiteral("A.Code_famille = ?"), {o.code})
        .where(o.articles == A::Article, QStringLiteral("P.Code_Article = ?"), {o.code})
        .between(o.period, QStringLiteral("P.Date_Ordre"), o.from, o.to);
    return q;
}

// LigneProduction reads every Production row, whatever the options, in order-number order; only
// the Production dataset follows the filters.
Statement productionStatement(tdv::db::Database &company, const ProductionOptions &o)
{
    using A = ProductionOptions::Articles;
    refreshTheoreticalStock(company);
    Statement st;
    st.module = QStringLiteral("EtatProduction");
    st.queueTitle = QStringLiteral("Activité de production");
    st.titles.title = QStringLiteral("Activité de production/fabrication");
    st.titles.subTitle1 = o.articles == A::Family    ? QStringLiteral("Edition par famille d'article")
                          : o.articles == A::Article ? QStringLiteral("Edition par article")
                                                     : QStringLiteral("Edition de tous les articles");
    st.titles.subTitle2 = o.kind == ProductionOptions::Kind::Assembly
                              ? QStringLiteral("Type de production : Assemblage")
                              : QStringLiteral("Type de production : Désassemblage");
    // Empty when no period is chosen.
    st.titles.period = periodTitle(o.period, o.from, o.to);
    static const std::vector<Column> lines = named({
        {"No_Ordre", "NUMERO_ORDRE"},
        {"Date_Ordre", "DATE_ORDRE"},
        {"Type_Ordre", "TYPE_ORDRE"},
        {"Code_Article", "CODE_ARTICLE"},
        {"Quantite", "QUANTITE"},
        {"Libelle", "LIBELLE_ORDRE"},
    });
    st.datasets.push_back(
        runDataset(company, QStringLiteral("Production"), productionColumns(), productionQuery(o)));
    st.datasets.push_back(runDataset(
        company, QStringLiteral("LigneProduction"), lines,
        QueryBuilder(QStringLiteral("SELECT ") + selectList(lines) + QStringLiteral(" FROM Production"),
                     QStringLiteral("No_Ordre"))));
    return st;
}

// ---- bill of materials and serial numbers ------------------------------------------

namespace {

// The empty date of the old files (30/12/1899) is no date.
void clearZeroDate(QVariantList &row, int column)
{
    const QDate date = row.value(column).toDate();
    if (!date.isValid() || date <= QDate(1899, 12, 30))
        row[column] = QVariant();
}

// VAT on the freight as the invoice counts it, empty when the rate is 0.
void freightVat(QVariantList &row, int freight, int rate, int target)
{
    InvoiceTotals t;
    t.fraisPort = tdv::db::Currency::fromDouble(row.value(freight).toDouble());
    t.tvaFraisPort = row.value(rate).toDouble();
    completeInvoiceTotals(t);
    row[target] = t.tvaFraisPort == 0 ? QVariant() : t.fraisPortTva.toVariant();
}

const std::vector<Column> &composedColumns()
{
    static const std::vector<Column> columns = named({
        {"A.Code_article", "CODE_ARTICLE"},
        {"A.Code_famille", "CODE_FAMILLE"},
        {"A.Nom_Article", "NOM_ARTICLE"},
        {"A.Pu_achat_HT", "PU_ACHAT_HT"},
        {"A.Pu_Vente_HT", "PU_VENTE_HT"},
        {"A.Reference", "REFERENCE_ARTICLE"},
        {"A.Stock_actuel", "STOCK_REEL"},
        {"A.QTE_COLIS", "QUANTITE_COLIS"},
        {"A.POID_BRUT", "POIDS_BRUT"},
        {"A.POID_NET", "POIDS_NET"},
        {"F.Libelle", "NOM_FAMILLE"},
        {"U.Unite_Mesure", "UNITE_MESURE"},
    });
    return columns;
}

// The NULL expression reserves LIEN_ELEMENT's place in the row for elementLink to fill.
const std::vector<Column> &elementColumns()
{
    static const std::vector<Column> columns = named({
        {"C.Code_Element", "CODE_ELEMENT"},
        {"C.Quantite", "QUANTITE"},
        {"A.Nom_Article", "NOM_ARTICLE"},
        {"A.Reference", "REFERENCE_ARTICLE"},
        {"A.Code_famille", "CODE_FAMILLE"},
        {"A.Pu_achat_HT", "PU_ACHAT_HT"},
        {"A.Pu_Vente_HT", "PU_VENTE_HT"},
        {"F.Libelle", "NOM_FAMILLE"},
        {"NULL", "LIEN_ELEMENT"},
    });
    return columns;
}

// The element and its quantity in one value: the composed articles listed
// under an element row are those using it in that quantity.
void elementLink(QVariantList &row, int element, int quantity, int target)
{
    row[target] =
        row.value(element).toString() + QLatin1Char('/') + QString::number(row.value(quantity).toDouble());
}

} // namespace

// In Composed mode, lists stock-managed composed articles, filtered by family or code. Otherwise
// lists the elements, with DISTINCT over every selected column, so one element used in two
// quantities gives two rows.
QueryBuilder billQuery(const BillOptions &o)
{
    using A = BillOptions::Articles;
    if (o.mode == BillOptions::Mode::Composed) {
        QueryBuilder q = selectQuery(
            composedColumns(),
            QStringLiteral("Article A LEFT OUTER JOIN Famille F ON A.Code_famille = "
                           "F.Code_famille LEFT OUTER JOIN Unite_Mesure U ON A.Code_UM = U.Code_UM"),
            QStringLiteral("A.Code_article"));
        q.where(true, QStringLiteral("A.STOCK_GERE = ?"), {true})
            .where(true, QStringLiteral("A.Compose = ?"), {true})
            .where(o.articles == A::Family, QStringLiteral("A.Code_famille = ?"), {o.code})
            .where(o.articles == A::Article, QStringLiteral("A.Code_article = ?"), {o.code});
        return q;
    }
    // Each element and quantity once; an element whose article or family is
    // unknown is left out.
    QueryBuilder q(
        QStringLiteral("SELECT DISTINCT ") + selectList(elementColumns()) +
            QStringLiteral(" FROM Article A INNER JOIN Compose C ON A.Code_article = C.Code_Element "
                           "INNER JOIN Famille F ON A.Code_famille = F.Code_famille"),
        QStringLiteral("C.Code_Element, C.Quantite"));
    q.where(o.articles == A::Family, QStringLiteral("A.Code_famille = ?"), {o.code})
        .where(o.articles == A::Article, QStringLiteral("C.Code_Element = ?"), {o.code});
    return q;
}

// Composed mode lists each composed article with its bill lines under it. The Element dataset
// reads every bill line, and the master link on CODE_ARTICLE shows each line under its article.
// Element mode lists each element and quantity, then the composed articles that use it.
Statement billStatement(tdv::db::Database &company, const BillOptions &o)
{
    const bool composed = o.mode == BillOptions::Mode::Composed;
    Statement st;
    st.module = composed ? QStringLiteral("EtatNomenclature") : QStringLiteral("EtatNomenclature2");
    st.queueTitle = QStringLiteral("Edition des nomenclatures d'articles");
    st.titles.title = QStringLiteral("Etat des nomenclatures des articles");
    if (composed) {
        static const std::vector<Column> lines = named({
            {"C.Code_Article", "CODE_ARTICLE"},
            {"C.Code_Element", "CODE_ELEMENT"},
            {"C.Quantite", "QUANTITE"},
            {"A.Nom_Article", "NOM_ARTICLE"},
            {"A.Reference", "REFERENCE_ARTICLE"},
            {"A.Code_famille", "CODE_FAMILLE"},
            {"A.Pu_achat_HT", "PU_ACHAT_HT"},
            {"A.Pu_Vente_HT", "PU_VENTE_HT"},
        });
        auto articles = runDataset(company, QStringLiteral("Compose"), composedColumns(), billQuery(o));
        auto bill = runDataset(
            company, QStringLiteral("Element"), lines,
            selectQuery(lines,
                        QStringLiteral("Compose C INNER JOIN Article A ON C.Code_Element = A.Code_article"),
                        QStringLiteral("C.Code_Article, C.num_ligne")));
        bill->setMasterLink(articles.get(), QStringLiteral("CODE_ARTICLE"), QStringLiteral("CODE_ARTICLE"));
        st.datasets.push_back(std::move(articles));
        st.datasets.push_back(std::move(bill));
        return st;
    }
    static const std::vector<Column> users = named({
        {"C.Code_Element", "CODE_ELEMENT"},
        {"C.Code_Article", "CODE_ARTICLE"},
        {"A.Nom_Article", "NOM_ARTICLE"},
        {"A.Reference", "REFERENCE_ARTICLE"},
        {"A.Code_famille", "CODE_FAMILLE"},
        {"A.Pu_achat_HT", "PU_ACHAT_HT"},
        {"A.Pu_Vente_HT", "PU_VENTE_HT"},
        {"C.Quantite", "QUANTITE_ELEMENT"},
        {"NULL", "LIEN_ELEMENT"},
    });
    // In elementColumns, columns 0 and 1 are the element and its quantity, and 8 is LIEN_ELEMENT.
    auto elements = runDataset(company, QStringLiteral("Element"), elementColumns(), billQuery(o),
                               [](QVariantList &row) { elementLink(row, 0, 1, 8); });
    // In users, the element is column 0 and its quantity column 7. A composed article is therefore
    // listed under the element row with the same element and quantity.
    auto composedOf = runDataset(
        company, QStringLiteral("LigneCompose"), users,
        selectQuery(users,
                    QStringLiteral("Compose C INNER JOIN Article A ON C.Code_Article = A.Code_article"),
                    QStringLiteral("C.Code_Element, C.Code_Article, C.num_ligne")),
        [](QVariantList &row) { elementLink(row, 0, 7, 8); });
    composedOf->setMasterLink(elements.get(), QStringLiteral("LIEN_ELEMENT"), QStringLiteral("LIEN_ELEMENT"));
    st.datasets.push_back(std::move(elements));
    st.datasets.push_back(std::move(composedOf));
    return st;
}

namespace {

const std::vector<Column> &serialColumns()
{
    static const std::vector<Column> columns = named({
        {"S.empl_id", "EMPLACEMENT_ID"},
        {"E.EMPL_LIBELLE", "EMPLACEMENT_LIBELLE"},
        {"S.num_ligne", "NUM_LIGNE"},
        {"S.Num_Serie", "NUMERO_SERIE"},
        {"S.Code_article", "CODE_ARTICLE"},
        {"A.Nom_Article", "NOM_ARTICLE"},
        {"A.Reference", "REFERENCE_ARTICLE"},
        {"S.Date_Fab", "DATE_FABRICATION"},
        {"S.Date_Exp", "DATE_EXPIRATION"},
        {"S.Date_Piece", "DATE_PIECE"},
        {"S.code_fab", "CODE_FABRICANT"},
        {"M.Nom_fab", "NOM_FABRICANT"},
        {"S.livrer", "LIVRER"},
        {"S.Reparation", "REPARATION"},
        {"S.Num_Commande", "NUM_COMMANDE"},
        {"A.Code_famille", "CODE_FAMILLE"},
        {"F.Libelle", "NOM_FAMILLE"},
    });
    return columns;
}

// The order of the ticked keys, always in `keys` order; the direction word
// once at the end (it applies to the last key). Empty without a key.
QString sortOrder(int ticked, const std::vector<std::pair<int, const char *>> &keys, bool descending)
{
    QStringList list;
    for (const auto &[flag, field] : keys)
        if (ticked & flag)
            list << QLatin1String(field);
    if (list.isEmpty())
        return {};
    return list.join(QLatin1Char(',')) + (descending ? QStringLiteral(" DESC") : QStringLiteral(" ASC"));
}

} // namespace

// The order falls back to S.num_ligne when no key is ticked. The state test compares livrer with
// true for In and with false for any other state but All; All adds nothing.
QueryBuilder serialQuery(const SerialOptions &o)
{
    using A = SerialOptions::Articles;
    using S = SerialOptions::State;
    using K = SerialOptions;
    const QString order = sortOrder(o.sortKeys,
                                    {{K::ByArticle, "A.Nom_Article"},
                                     {K::ByFamily, "F.Libelle"},
                                     {K::ByPlace, "E.EMPL_LIBELLE"},
                                     {K::ByManufacturer, "M.Nom_fab"},
                                     {K::ByNumber, "S.Num_Serie"},
                                     {K::ByMadeOn, "S.Date_Fab"},
                                     {K::ByExpiry, "S.Date_Exp"},
                                     {K::ByState, "S.livrer"}},
                                    o.descending);
    QueryBuilder q = selectQuery(
        serialColumns(),
        QStringLiteral("num_serie S LEFT OUTER JOIN Article A ON S.Code_article = "
                       "A.Code_article LEFT OUTER JOIN Fab M ON S.code_fab = M.Code_Fab LEFT OUTER "
                       "JOIN emplacement E ON S.empl_id = E.EMPL_ID LEFT OUTER JOIN Famille F ON "
                       "A.Code_famille = F.Code_famille"),
        order.isEmpty() ? QStringLiteral("S.num_ligne") : order);
    q.where(o.articles == A::Article, QStringLiteral("S.Code_article = ?"), {o.code})
        .where(o.articles == A::Family, QStringLiteral("A.Code_famille = ?"), {o.code})
        .where(o.articles == A::Place, QStringLiteral("S.empl_id = ?"), {o.placeId})
        .where(o.articles == A::Manufacturer, QStringLiteral("S.code_fab = ?"), {o.code})
        .where(o.state != S::All, QStringLiteral("S.livrer = ?"), {o.state == S::In});
    return q;
}

Statement serialStatement(tdv::db::Database &company, const SerialOptions &o)
{
    Statement st;
    st.module = QStringLiteral("EtatNumSerieArticleGrouper");
    st.queueTitle = QStringLiteral("Edition des numéros de séries d'articles");
    st.titles.title = QStringLiteral("Liste des numéros de série d'articles");
    st.datasets.push_back(
        runDataset(company, QStringLiteral("NumeroSerie"), serialColumns(), serialQuery(o)));
    return st;
}

// ---- stock movements -------------------------------------------------------------------

namespace {

const std::vector<Column> &movementColumns()
{
    static const std::vector<Column> columns = named({
        {"M.Row_No", "ID"},
        {"M.Num_Mvt", "NUMERO_MVT"},
        {"M.Date_Mvt", "DATE_MVT"},
        {"M.Type_Mvt", "TYPE_MVT"},
        {"M.Libelle", "LIBELLE_MVT"},
        {"M.Code_Article", "CODE_ARTICLE"},
        {"M.Quantite", "QUANTITE_MVT"},
        {"M.Pu_Ht", "PU_HT"},
        {"M.Operation", "Operation"},
        {"M.Quantite_Stock", "QUANTITE_STOCKEE"},
        {"M.Pamp_Avant_Mvt", "PAMP_AVANT_MVT"},
        {"M.Pamp_Apres_Mvt", "PAMP_APRES_MVT"},
        {"M.Code_Depot", "CODE_DEPOT"},
        {"M.Quantite_Avant_Mvt", "QUANTITE_AVANT_MVT"},
        {"A.Nom_Article", "DESIGNATION_ARTICLE"},
        {"A.Reference", "REFERENCE_ARTICLE"},
        {"W.nom_depot", "NOM_ENTITE"},
    });
    return columns;
}

} // namespace

// Both warehouse selections share one layout. Otherwise the grouping flag chooses between the
// by-article and all-articles layouts.
QString movementModule(const MovementOptions &o)
{
    using S = MovementOptions::Selection;
    if (o.selection == S::AllWarehouses || o.selection == S::OneWarehouse)
        return QStringLiteral("MouvementParDepot");
    return o.groupedByArticle ? QStringLiteral("MouvementParArticle")
                              : QStringLiteral("MouvementTousArticles");
}

QueryBuilder movementQuery(const MovementOptions &o)
{
    using S = MovementOptions::Selection;
    using T = MovementOptions::Type;
    using K = MovementOptions;
    // The grouped layouts read their group's key first, so that a group is
    // never cut in two by the order the user chose.
    const QString module = movementModule(o);
    // Example: one article, grouped, with the date ticked gives the order "M.Code_Article,
    // M.Date_Mvt ASC, M.Row_No". With nothing ticked and no group, the order is just "M.Row_No".
    const QString group = module == QLatin1String("MouvementParDepot") ? QStringLiteral("M.Code_Depot, ")
                          : module == QLatin1String("MouvementParArticle")
                              ? QStringLiteral("M.Code_Article, ")
                              : QString();
    // The chosen keys always sort ascending.
    const QString chosen = sortOrder(o.sortKeys,
                                     {{K::ByDate, "M.Date_Mvt"},
                                      {K::ByArticle, "M.Code_Article"},
                                      {K::ByType, "M.Type_Mvt"},
                                      {K::ByWarehouse, "M.Code_Depot"}},
                                     false);
    QueryBuilder q = selectQuery(
        movementColumns(),
        QStringLiteral("Mvt_Stk M INNER JOIN Article A ON M.Code_Article = A.Code_article "
                       "LEFT OUTER JOIN Depot W ON M.Code_Depot = W.Code_depot"),
        group + (chosen.isEmpty() ? QString() : chosen + QStringLiteral(", ")) + QStringLiteral("M.Row_No"));
    // Entries read E and exits S, and All adds no type test. Movements of an unknown article drop
    // out at the inner join.
    q.where(o.selection == S::OneArticle, QStringLiteral("M.Code_Article = ?"), {o.code})
        .where(o.selection == S::OneWarehouse, QStringLiteral("M.Code_Depot = ?"), {o.code})
        .where(o.type != T::All, QStringLiteral("M.Type_Mvt = ?"),
               {o.type == T::Entries ? QStringLiteral("E") : QStringLiteral("S")})
        .between(o.period, QStringLiteral("M.Date_Mvt"), o.from, o.to);
    return q;
}

Statement movementStatement(tdv::db::Database &company, const MovementOptions &o)
{
    Statement st;
    st.module = movementModule(o);
    st.queueTitle = QStringLiteral("Etat des mouvements de stocks");
    st.titles.title = QStringLiteral("Etat des mouvements de stocks");
    st.titles.period = periodTitle(o.period, o.from, o.to);
    st.datasets.push_back(
        runDataset(company, QStringLiteral("MouvementStock"), movementColumns(), movementQuery(o)));
    return st;
}

// ---- invoicing ---------------------------------------------------------------------------

namespace {

// What differs between the four kinds of documents of the invoicing
// statement: the header table and its party, the fields the conditions read
// and the columns handed to the template.
struct InvoicingSide {
    // Texts for the header table with its party join, for the party, date, validation and number
    // columns, and for the dataset name and title.
    const char *from, *party, *date, *validated, *number, *dataset, *title;
    std::vector<Column> columns;
    // -1, the default, marks the credit notes, which have no freight columns; invoicingStatement's
    // fix then leaves their rows as read.
    int freight = -1; // the freight, its VAT rate and the freight VAT columns
};

const InvoicingSide &invoicingSide(bool suppliers, bool creditNotes)
{
    // Freight at 10: frais_port, tva_frais_port and MontantTvaFraisPort are columns 10, 11 and 12
    // in both invoice lists.
    static const InvoicingSide clientInvoices{
        "Facture H INNER JOIN Client P ON H.Code_client = P.Code_client",
        "H.Code_client",
        "H.Date_fact",
        "H.Valider",
        "H.Num_Fact",
        "FactureClient",
        "Etat des facturations clients",
        named({{"H.Num_Fact", "FACTURE_NUM_FACT"},
               {"H.Num_Ligne", "ID_FACTURE"},
               {"H.Date_fact", "FACTURE_DATE_FACTURE"},
               {"H.Code_client", "CODE_CLIENT"},
               {"H.Montant_Remise", "FACTURE_MONTANT_REMISE"},
               {"H.Total_ht", "FACTURE_TOTAL_HT"},
               {"H.Montant_timbre", "FACTURE_MONTANT_TIMBRE"},
               {"H.Total_tva", "FACTURE_TOTAL_TVA"},
               {"H.Comptabilisee", "FACTURE_COMPTABILISEE"},
               {"P.nom", "CLIENT_NOM"},
               {"H.frais_port", "frais_port_ht"},
               {"H.tva_frais_port", "tva_frais_port"},
               {"NULL", "MontantTvaFraisPort"},
               {"H.ecotaxe_ttc", "ecotaxe_ttc"}}),
        10};
    static const InvoicingSide supplierInvoices{
        "Facture_Achat H INNER JOIN Four P ON H.Code_four = P.Code_four",
        "H.Code_four",
        "H.Date_fact",
        "H.Valider",
        "H.Num_Fact",
        "FactureFournisseur",
        "Etat des facturations fournisseurs",
        named({{"P.nom", "NOM_FOURNISSEUR"},
               {"H.Date_fact", "FACTURE_DATE"},
               {"H.Id_Facture", "FACTURE_ID"},
               {"H.Montant_remise", "MONTANT_REMISE"},
               {"H.Code_four", "CODE_FOURNISSEUR"},
               {"H.Total_ht", "TOTAL_HT"},
               {"H.Montant_timbre", "MONTANT_TIMBRE"},
               {"H.Total_tva", "TOTAL_TVA"},
               {"H.Comptabilisee", "COMPTABILISEE"},
               {"H.Num_Fact", "NUMERO_FACTURE"},
               {"H.frais_port", "frais_port_ht"},
               {"H.tva_frais_port", "tva_frais_port"},
               {"NULL", "MontantTvaFraisPort"},
               {"H.autre_frais", "autre_frais"},
               {"H.tva_autre_frais", "tva_autre_frais"},
               {"H.charge_ht", "charge_ht"},
               {"H.charge_tva", "charge_tva"}}),
        10};
    static const InvoicingSide clientCredits{"Avoir H INNER JOIN Client P ON H.Code_Client = P.Code_client",
                                             "H.Code_Client",
                                             "H.Date_avoir",
                                             "H.Valider",
                                             "H.Num_Avoir",
                                             "AvoirClient",
                                             "Etat des factures d'avoir clients",
                                             named({{"H.Num_Avoir", "NUMERO_AVOIR"},
                                                    {"H.Date_avoir", "DATE_AVOIR"},
                                                    {"H.Code_Client", "CODE_CLIENT"},
                                                    {"H.timbre", "MONTANT_TIMBRE"},
                                                    {"H.Total_HT", "TOTAL_HT"},
                                                    {"H.Total_TVA", "TOTAL_TVA"},
                                                    {"H.Montant_rembourser", "MONTANT_REMBOURSEMENT"},
                                                    {"H.Comptabilisee", "COMPTABILISEE"},
                                                    {"P.nom", "NOM_CLIENT"}})};
    static const InvoicingSide supplierCredits{
        "Avoir_Four H INNER JOIN Four P ON H.Code_Four = P.Code_four", "H.Code_Four", "H.Date_avoir",
        "H.Valider", "H.Num_Avoir", "AvoirFournisseur", "Etat des factures d'avoir fournisseurs",
        // "NOM_ FOURNISSEUR" (with its blank) is the name the layouts read.
        named({{"P.nom", "NOM_ FOURNISSEUR"},
               {"H.Num_Avoir", "NUMERO_AVOIR"},
               {"H.Date_avoir", "DATE_AVOIR"},
               {"H.Montant_Remise", "MONTANT_REMISE"},
               {"H.Total_TVA", "TOTAL_TVA"},
               {"H.Total_HT", "TOTAL_HT"},
               {"H.timbre", "MONTANT_TIMBRE"},
               {"H.Comptabilisee", "COMPTABILISEE"},
               {"H.Code_Four", "CODE_FOURNISSEUR"}})};
    if (creditNotes)
        return suppliers ? supplierCredits : clientCredits;
    return suppliers ? supplierInvoices : clientInvoices;
}

} // namespace

// Example: supplier invoices with sub-totals give "EtatFacturationFournisseur2". Credit notes
// ignore subTotals and give "EtatFacturationAvoir" plus the party.
QString invoicingModule(const InvoicingOptions &o)
{
    const QString party = suppliersOf(o.party) ? QStringLiteral("Fournisseur") : QStringLiteral("Client");
    if (o.kind == InvoicingOptions::Kind::CreditNotes)
        return QStringLiteral("EtatFacturationAvoir") + party;
    return QStringLiteral("EtatFacturation") + party + (o.subTotals ? QStringLiteral("2") : QString());
}

// Sorted by date, then number, only for invoices with sub-totals, otherwise by number. For a state
// other than Both, COALESCE turns a null flag into false and compares it with true when Validated
// is asked, with false otherwise.
QueryBuilder invoicingQuery(const InvoicingOptions &o)
{
    using S = InvoicingOptions::State;
    const InvoicingSide &side =
        invoicingSide(suppliersOf(o.party), o.kind == InvoicingOptions::Kind::CreditNotes);
    // The layout with sub-totals by date reads the documents day by day.
    const bool byDate = o.subTotals && o.kind == InvoicingOptions::Kind::Invoices;
    QueryBuilder q =
        selectQuery(side.columns, QLatin1String(side.from),
                    byDate ? QLatin1String(side.date) + QStringLiteral(", ") + QLatin1String(side.number)
                           : QLatin1String(side.number));
    const QString validated = QLatin1String(side.validated);
    // A document never validated has no value there: it counts as not validated.
    q.where(oneParty(o.party), QLatin1String(side.party) + QStringLiteral(" = ?"), {o.partyCode})
        .between(o.period, QLatin1String(side.date), o.from, o.to)
        .where(o.state != S::Both, QStringLiteral("COALESCE(") + validated + QStringLiteral(", ?) = ?"),
               {false, o.state == S::Validated});
    return q;
}

// The lambda captures the side's freight index by value and adds the freight VAT only for sides
// that have freight columns.
Statement invoicingStatement(tdv::db::Database &company, const InvoicingOptions &o)
{
    const InvoicingSide &side =
        invoicingSide(suppliersOf(o.party), o.kind == InvoicingOptions::Kind::CreditNotes);
    Statement st;
    st.module = invoicingModule(o);
    st.titles.title = QString::fromUtf8(side.title);
    st.queueTitle = o.kind == InvoicingOptions::Kind::CreditNotes
                        ? QStringLiteral("Etat des factures d'avoir")
                        : QStringLiteral("Etat des facturations");
    const int freight = side.freight;
    st.datasets.push_back(runDataset(company, QLatin1String(side.dataset), side.columns, invoicingQuery(o),
                                     [freight](QVariantList &row) {
                                         if (freight >= 0)
                                             freightVat(row, freight, freight + 1, freight + 2);
                                     }));
    return st;
}

// ---- receipts ------------------------------------------------------------------------------

namespace {

// Date_Cheque is column 7, the index receiptsStatement clears.
const std::vector<Column> &receiptColumns()
{
    static const std::vector<Column> columns = named({
        {"R.Num_Reg", "NUMERO_REGLEMENT"},
        {"R.Date_Reg", "DATE_REGLEMENT"},
        {"R.Num_Fact", "NUMERO_FACTURE"},
        {"R.Montant_Reg", "MONTANT_REGLEMENT"},
        {"R.Type_Reg", "TYPE_REGLEMENT"},
        {"R.Code_Reg", "CODE_REGLEMENT"},
        {"R.Code_client", "CODE_CLIENT"},
        {"R.Date_Cheque", "DATE_CHEQUE_REGLEMENT"},
        {"R.Reference_Paiement", "REFERENCE_REGLEMENT"},
        {"C.nom", "NOM_CLIENT"},
        {"M.LIBELLE", "MODE_REGLEMENT"},
    });
    return columns;
}

} // namespace

// Lists only settled receipts. The inner joins drop receipts whose client or payment code is
// unknown, and All adds no code test. Rows are ordered by date, payment code and line.
QueryBuilder receiptsQuery(const ReceiptsOptions &o)
{
    using K = ReceiptsOptions::Kind;
    QueryBuilder q =
        selectQuery(receiptColumns(),
                    QStringLiteral("Reglement_Client R INNER JOIN Client C ON R.Code_client = "
                                   "C.Code_client INNER JOIN quelsor.REGLEMENT M ON R.Code_Reg = M.CODE_REG"),
                    QStringLiteral("R.Date_Reg, R.Code_Reg, R.Num_Ligne"));
    // Cheques are bank and postal cheques, transfers bank and postal transfers.
    q.where(true, QStringLiteral("R.Regler = ?"), {true})
        .where(o.kind == K::Cash, QStringLiteral("R.Code_Reg = ?"), {QStringLiteral("ESP")})
        .where(o.kind == K::Cheques, QStringLiteral("R.Code_Reg IN (?, ?)"),
               {QStringLiteral("CHB"), QStringLiteral("CHP")})
        .where(o.kind == K::Transfers, QStringLiteral("R.Code_Reg IN (?, ?)"),
               {QStringLiteral("VIB"), QStringLiteral("VIP")})
        .between(o.period, QStringLiteral("R.Date_Reg"), o.from, o.to)
        .where(o.oneClient, QStringLiteral("R.Code_client = ?"), {o.clientCode});
    return q;
}

Statement receiptsStatement(tdv::db::Database &company, const ReceiptsOptions &o)
{
    static const char *const kinds[] = {"Type : tous types d'encaissements", "Type : espèces",
                                        "Type : chèques", "Type : virements"};
    Statement st;
    st.module = QStringLiteral("EtatEncaissement");
    st.queueTitle = QStringLiteral("Etat des encaissements");
    st.titles.title = o.oneClient ? QStringLiteral("Etat des encaissements par client")
                                  : QStringLiteral("Etat des encaissements");
    // The kinds array is indexed by the value of o.kind, so its order must follow
    // ReceiptsOptions::Kind's enumerators. Without a period, the period title says so rather than
    // staying empty.
    st.titles.subTitle1 = QString::fromUtf8(kinds[int(o.kind)]);
    st.titles.period = o.period
                           ? periodTitle(QStringLiteral("Période du"), o.from, QStringLiteral("au"), o.to)
                           : QStringLiteral("Période : non précisée");
    st.datasets.push_back(runDataset(company, QStringLiteral("Recette"), receiptColumns(), receiptsQuery(o),
                                     [](QVariantList &row) { clearZeroDate(row, 7); }));
    return st;
}

// ---- sales statistics -----------------------------------------------------------------------

namespace {

// The two leading NULL columns are placeholders that the row fix fills with the line's net total
// and its cost.
const std::vector<Column> &statisticsColumns()
{
    static const std::vector<Column> columns = named({
        {"NULL", "TOTAL_HT_ARTICLE"},
        {"NULL", "TOTAL_PAMP_ARTICLE"},
        {"C.nom", "NOM_CLIENT"},
        {"H.Code_client", "CODE_CLIENT"},
        {"D.Code_article", "CODE_ARTICLE"},
        {"A.Nom_Article", "NOM_ARTICLE"},
        {"A.Reference", "REFERENCE_ARTICLE"},
        {"F.Libelle", "NOM_FAMILLE"},
        {"H.Date_fact", "Date_fact"},
        {"D.Qte_commande", "QUANTITE"},
        {"D.Pu", "PU_HT"},
        {"D.Taux_remise", "TAUX_REMISE"},
        {"D.Pamp", "PAMP"},
    });
    return columns;
}

} // namespace

// Only validated invoices count, and lines without an article, client or family still appear with
// null names. The order depends on the layout and starts with the key the layout groups by.
QueryBuilder salesStatisticsQuery(const SalesStatisticsOptions &o)
{
    using A = SalesStatisticsOptions::Articles;
    // The rows come grouped as the layout totals them.
    QueryBuilder q = selectQuery(
        statisticsColumns(),
        QStringLiteral("facture_ligne D INNER JOIN Facture H ON D.id_fact = H.Num_Ligne "
                       "LEFT JOIN Article A ON D.Code_article = A.Code_article LEFT JOIN Client C ON "
                       "H.Code_client = C.Code_client LEFT JOIN Famille F ON A.Code_famille = "
                       "F.Code_famille"),
        o.layout == SalesStatisticsOptions::Layout::ByClient
            ? QStringLiteral("H.Code_client, D.Code_article, H.Date_fact, D.num_ligne")
            : QStringLiteral("D.Code_article, H.Code_client, H.Date_fact, D.num_ligne"));
    q.where(true, QStringLiteral("H.Valider = ?"), {true})
        .where(o.articles == A::Family, QStringLiteral("A.Code_famille = ?"), {o.code})
        .where(o.articles == A::Article, QStringLiteral("D.Code_article = ?"), {o.code})
        .between(o.period, QStringLiteral("H.Date_fact"), o.from, o.to);
    return q;
}

Statement salesStatisticsStatement(tdv::db::Database &company, const SalesStatisticsOptions &o)
{
    const bool byClient = o.layout == SalesStatisticsOptions::Layout::ByClient;
    Statement st;
    st.module = byClient ? QStringLiteral("StatistiqueClient") : QStringLiteral("StatistiqueArticle");
    st.queueTitle =
        byClient ? QStringLiteral("Statistiques des clients") : QStringLiteral("Statistiques des articles");
    st.titles.title = QStringLiteral("Edition des statistiques");
    st.titles.period = periodTitle(o.period, o.from, o.to);
    // Net: quantity x (price less the discount); cost: quantity x PAMP.
    st.datasets.push_back(runDataset(
        company, QStringLiteral("StatistiqueArticle"), statisticsColumns(), salesStatisticsQuery(o),
        [](QVariantList &row) {
            // Cells 9 to 12 hold quantity, price, discount rate and PAMP. Example for the cost:
            // PAMP 40 and quantity 3 give 120 in TOTAL_PAMP_ARTICLE.
            const double quantity = row.value(9).toDouble();
            const tdv::db::Currency price = tdv::db::Currency::fromDouble(row.value(10).toDouble());
            const tdv::db::Currency net = price - price.percent(row.value(11).toDouble());
            row[0] = (net * quantity).toVariant();
            row[1] = (tdv::db::Currency::fromDouble(row.value(12).toDouble()) * quantity).toVariant();
        }));
    return st;
}

// ---- receivables and remainders -----------------------------------------------------------

namespace {

// One row per invoice and settled payment, one with no payment when none;
// the settled total of the invoice (0 when none) read before the join.
struct ReceivablesSide {
    // freight is the position of the freight column, with the rate and VAT result after it, and
    // settled is that of the settled total.
    const char *from, *party, *dataset;
    std::vector<Column> columns;
    int freight, settled;
};

const ReceivablesSide &receivablesSide(bool suppliers)
{
    // Clients: freight columns 12, 13 and 14, and the settled total at 19. The two placeholders,
    // in the join and in the subquery, both take true from the query's head parameters, so only
    // settled payments are joined and summed.
    static const ReceivablesSide clients{
        "Facture F LEFT JOIN Reglement_Client R ON R.id_fact = F.Num_Ligne AND R.Regler = ? LEFT JOIN Client "
        "C "
        "ON F.Code_client = C.Code_client LEFT JOIN quelsor.status T ON C.code_status = T.Code_status",
        "F.Code_client",
        "CreanceClient",
        named({{"F.Total_ht", "FACTURE_TOTAL_HT"},
               {"F.Total_tva", "FACTURE_TOTAL_TVA"},
               {"F.Montant_timbre", "FACTURE_MONTANT_TIMBRE"},
               {"F.Montant_Remise", "FACTURE_MONTANT_REMISE"},
               {"F.Num_Fact", "FACTURE_NUM_FACT"},
               {"F.Num_Ligne", "FACTURE_ID"},
               {"F.Code_client", "CODE_CLIENT"},
               {"C.nom", "NOM_CLIENT"},
               {"F.Date_fact", "FACTURE_DATE"},
               {"C.tel", "TELEPHONE"},
               {"C.fax", "FAX"},
               {"T.Libelle", "LIBELLE_STATUS"},
               {"F.frais_port", "FRAIS_PORT"},
               {"F.tva_frais_port", "TVA_FRAIS_PORT"},
               {"NULL", "MontantTvaFraisPort"},
               {"F.ecotaxe_ttc", "ECOTAXE_TTC"},
               {"R.id_fact", "id_fact"},
               {"R.Montant_Reg", "MONTANT_REG"},
               {"R.Date_Reg", "DATE_REGLEMENT"},
               {"(SELECT SUM(S.Montant_Reg) FROM Reglement_Client S WHERE S.id_fact = F.Num_Ligne AND "
                "S.Regler = "
                "?)",
                "vTotalReglement"},
               {"F.montant_autre_taxe", "MONTANT_AUTRE_TAXE"},
               {"F.Montant_timbre", "MONTANT_TTC"},
               {"NULL", "RESTE_A_PAYER"}}),
        12,
        19};
    // Suppliers: freight at 10 to 12 and the settled total at 16. The same two true head
    // parameters apply.
    static const ReceivablesSide four{"Facture_Achat F LEFT JOIN Reglement_Four R ON R.Id_Facture = "
                                      "F.Id_Facture AND R.Regler = ? LEFT JOIN "
                                      "Four C ON F.Code_four = C.Code_four",
                                      "F.Code_four",
                                      "CreanceFournisseur",
                                      named({{"F.Total_ht", "FACTURE_TOTAL_HT"},
                                             {"F.Total_tva", "FACTURE_TOTAL_TVA"},
                                             {"F.Montant_timbre", "FACTURE_MONTANT_TIMBRE"},
                                             {"F.Montant_remise", "FACTURE_MONTANT_REMISE"},
                                             {"F.Num_Fact", "FACTURE_NUM_FACT"},
                                             {"F.Date_fact", "FACTURE_DATE_FACT"},
                                             {"F.Code_four", "CODE_FOURNISSEUR"},
                                             {"C.nom", "NOM_FOURNISSEUR"},
                                             {"C.adresse", "ADRESSE_FOURNISSEUR"},
                                             {"C.ville", "VILLE_FOURNISSEUR"},
                                             {"F.frais_port", "FRAIS_PORT"},
                                             {"F.tva_frais_port", "TVA_FRAIS_PORT"},
                                             {"NULL", "MontantTvaFraisPort"},
                                             {"R.Montant_Reg", "MONTANT_REG"},
                                             {"F.Id_Facture", "id_facture"},
                                             {"R.Date_Reg", "DATE_REGLEMENT"},
                                             {"(SELECT SUM(S.Montant_Reg) FROM Reglement_Four S WHERE "
                                              "S.Id_Facture = F.Id_Facture AND S.Regler "
                                              "= ?)",
                                              "TOTALREGLEMENT"}}),
                                      10,
                                      16};
    return suppliers ? four : clients;
}

} // namespace

// Keeps validated invoices not turned into a credit note, a null Transf_avoir counting as false.
// Rows are ordered by party, invoice number, payment date and line, which keeps each invoice's
// rows adjacent.
QueryBuilder receivablesQuery(const ReceivablesOptions &o)
{
    const ReceivablesSide &side = receivablesSide(suppliersOf(o.party));
    QueryBuilder q =
        selectQuery(side.columns, QLatin1String(side.from),
                    QLatin1String(side.party) + QStringLiteral(", F.Num_Fact, R.Date_Reg, R.Num_Ligne"), {},
                    {true, true});
    q.where(true, QStringLiteral("F.Valider = ?"), {true})
        .where(true, QStringLiteral("COALESCE(F.Transf_avoir, ?) = ?"), {false, false})
        .where(oneParty(o.party), QLatin1String(side.party) + QStringLiteral(" = ?"), {o.partyCode})
        .between(o.period, QStringLiteral("F.Date_fact"), o.from, o.to);
    return q;
}

Statement receivablesStatement(tdv::db::Database &company, const ReceivablesOptions &o)
{
    const bool suppliers = suppliersOf(o.party);
    const ReceivablesSide &side = receivablesSide(suppliers);
    Statement st;
    st.module = suppliers ? QStringLiteral("EtatCreanceFournisseur") : QStringLiteral("EtatCreanceClient");
    st.queueTitle = suppliers ? QStringLiteral("Etat des créances fournisseurs")
                              : QStringLiteral("Etat des créances clients");
    st.titles.title = suppliers ? QStringLiteral("Etat des dettes fournisseurs")
                                : QStringLiteral("Etat des créances clients");
    st.titles.period = periodTitle(o.period, o.from, o.to);
    // Copies of the two indices, captured by value in the row fix below.
    const int freight = side.freight, settled = side.settled;
    // Clients: the amount due as the invoice counts it and, on the first row
    // of each invoice only (so that the rows add up), what is left to pay.
    QVariant shown;
    st.datasets.push_back(runDataset(company, QLatin1String(side.dataset), side.columns, receivablesQuery(o),
                                     [freight, settled, suppliers, shown](QVariantList &row) mutable {
                                         freightVat(row, freight, freight + 1, freight + 2);
                                         // A null settled sum, for an invoice with no settled
                                         // payment, becomes 0.
                                         row[settled] = row.value(settled).toDouble();
                                         if (suppliers)
                                             return;
                                         const auto money = [&row](int i) {
                                             return tdv::db::Currency::fromDouble(row.value(i).toDouble());
                                         };
                                         // Client rows only: the invoice totals are rebuilt from
                                         // the row's cells, and completeInvoiceTotals gives
                                         // soldeDu, which is written over the MONTANT_TTC cell 21.
                                         InvoiceTotals t;
                                         t.totalHt = money(0);
                                         t.totalTva = money(1);
                                         t.timbre = money(2);
                                         t.remise = money(3);
                                         t.fraisPort = money(12);
                                         t.tvaFraisPort = row.value(13).toDouble();
                                         t.ecotaxe = money(15);
                                         t.autreTaxe = money(20);
                                         completeInvoiceTotals(t);
                                         row[21] = t.soldeDu.toVariant();
                                         // shown keeps the previous row's FACTURE_ID across the
                                         // rows of this one run, and a change marks an invoice's
                                         // first row. Example: a balance of 1000 with payments of
                                         // 300 and 200 gives two rows, both with a settled total
                                         // of 500. The first shows 500 left to pay, the second
                                         // null.
                                         const bool first = row.value(5) != shown;
                                         shown = row.value(5);
                                         row[22] =
                                             first ? (t.soldeDu - money(settled)).toVariant() : QVariant();
                                     }));
    if (!suppliers) {
        // The letter is written to one client only, when asked.
        if (!(o.party == Party::OneClient && o.letter))
            st.hiddenPages << QStringLiteral("Page2");
        // The Client dataset lists every client, or only the one chosen.
        static const std::vector<Column> client = named({
            {"Code_client", "CODE_CLIENT"},
            {"nom", "NOM_CLIENT"},
            {"tel", "TELEPHONE"},
            {"fax", "FAX"},
            {"E_MAIL", "EMAIL"},
        });
        st.datasets.push_back(runDataset(
            company, QStringLiteral("Client"), client,
            selectQuery(client, QStringLiteral("Client"), QStringLiteral("Code_client"))
                .where(o.party == Party::OneClient, QStringLiteral("Code_client = ?"), {o.partyCode})));
    }
    return st;
}

namespace {

struct RemaindersSide {
    const char *from, *party, *done, *dataset;
    std::vector<Column> columns;
};

const RemaindersSide &remaindersSide(bool suppliers)
{
    static const RemaindersSide clients{
        "Detail_Commande D INNER JOIN Commande_Client H ON D.Num_commande = H.Num_Commande INNER JOIN "
        "Article A "
        "ON D.Code_article = A.Code_article LEFT JOIN Client P ON H.Code_client = P.Code_client",
        "H.Code_client", "D.Qte_livre", "ReliquatClient",
        named({{"H.Num_Commande", "COMMANDE_NUMERO"},
               {"H.Date_Commande", "COMMANDE_DATE"},
               {"H.Code_client", "CODE_CLIENT"},
               {"D.Code_article", "CODE_ARTICLE"},
               {"D.Qte_commande", "QUANTITE_COMMANDEE"},
               {"D.Qte_livre", "QUANTITE_LIVREE"},
               {"A.Nom_Article", "DESIGNATION_ARTICLE"},
               {"A.Reference", "REFERENCE_ARTICLE"},
               {"P.nom", "CLIENT_NOM"}})};
    static const RemaindersSide four{
        "Detail_Cde_Four D INNER JOIN Commande_Four H ON D.Id_Commande = H.Id_Commande INNER JOIN Article A "
        "ON "
        "D.Code_article = A.Code_article LEFT JOIN Four P ON H.Code_Four = P.Code_four",
        "H.Code_Four", "D.Qte_recu", "ReliquatFournisseur",
        named({{"H.Num_Commande", "COMMANDE_NUMERO"},
               {"H.Date_Commande", "COMMANDE_DATE"},
               {"H.Code_Four", "CODE_FOURNISSEUR"},
               {"D.Code_article", "CODE_ARTICLE"},
               {"D.Num_commande", "num_commande_1"},
               {"D.Qte_commande", "QUANTITE_COMMANDEE"},
               {"D.Qte_recu", "QUANTITE_RECU"},
               {"A.Nom_Article", "NOM_ARTICLE"},
               {"A.Reference", "REFERENCE_ARTICLE"},
               {"P.nom", "NOM_FOURNISSEUR"}})};
    return suppliers ? four : clients;
}

} // namespace

// Keeps lines not fully delivered or received, with done at least 0 and below the ordered
// quantity. A line with 10 ordered and 4 done stays; 10 and 10 drops, and a null done drops too.
// The by-article layout reads lines by article first.
QueryBuilder remaindersQuery(const RemaindersOptions &o)
{
    const RemaindersSide &side = remaindersSide(suppliersOf(o.party));
    const QString party = QLatin1String(side.party), done = QLatin1String(side.done);
    // The layout by article reads the lines article by article.
    QueryBuilder q = selectQuery(side.columns, QLatin1String(side.from),
                                 o.byArticle ? QStringLiteral("D.Code_article, ") + party +
                                                   QStringLiteral(", H.Num_Commande")
                                             : party + QStringLiteral(", H.Num_Commande, D.Code_article"));
    q.where(true, done + QStringLiteral(" >= 0"))
        .where(true, done + QStringLiteral(" < D.Qte_commande"))
        .where(oneParty(o.party), party + QStringLiteral(" = ?"), {o.partyCode});
    return q;
}

Statement remaindersStatement(tdv::db::Database &company, const RemaindersOptions &o)
{
    const bool suppliers = suppliersOf(o.party);
    const RemaindersSide &side = remaindersSide(suppliers);
    Statement st;
    // Example: supplier remainders by article give "ReliquatFournisseurParArticle", and client
    // remainders by client give "ReliquatClientParClient".
    st.module = QStringLiteral("Reliquat") +
                (suppliers ? QStringLiteral("Fournisseur") : QStringLiteral("Client")) +
                QStringLiteral("Par") +
                (o.byArticle ? QStringLiteral("Article")
                             : (suppliers ? QStringLiteral("Fournisseur") : QStringLiteral("Client")));
    st.queueTitle = suppliers ? QStringLiteral("Etat des reliquats des commandes fournisseurs")
                              : QStringLiteral("Etat des reliquats des commandes clients");
    st.titles.title = st.queueTitle;
    st.datasets.push_back(runDataset(company, QLatin1String(side.dataset), side.columns, remaindersQuery(o)));
    return st;
}

// ---- payments and cheque remittance -----------------------------------------------------------

namespace {

struct PaymentsSide {
    const char *from, *party, *dataset;
    std::vector<Column> columns;
};

const PaymentsSide &paymentsSide(bool suppliers)
{
    // Both sides share one column list except for the party code column and three names. In it,
    // Date_Cheque is column 6, and freight, rate and VAT result are 16 to 18, the indices
    // paymentsStatement uses.
    const auto columns = [](const char *party, const char *codeAlias, const char *nameAlias,
                            const char *freight, const char *rate) {
        return named({{"R.Num_Reg", "REGLEMENT_NUMERO"},
                      {"R.Date_Reg", "REGLEMENT_DATE"},
                      {"R.Num_Fact", "FACTURE_NUMERO"},
                      {"R.Montant_Reg", "REGLEMENT_MONTANT"},
                      {party, codeAlias},
                      {"R.Reference_Paiement", "REGLEMENT_REFERENCE"},
                      {"R.Date_Cheque", "DATE_CHEQUE"},
                      {"R.Type_Reg", "Type_Reg"},
                      {"R.Code_Reg", "Code_Reg"},
                      {"M.LIBELLE", "REGLEMENT_TYPE"},
                      {"F.Total_ht", "FACTURE_TOTAL_HT"},
                      {"F.Montant_timbre", "FACTURE_MONTANT_TIMBRE"},
                      {"F.Total_tva", "FACTURE_TOTAL_TVA"},
                      {"F.Montant_Remise", "FACTURE_MONTANT_REMISE"},
                      {"P.nom", nameAlias},
                      {"F.Date_fact", "FACTURE_DATE"},
                      {"F.frais_port", freight},
                      {"F.tva_frais_port", rate},
                      {"NULL", "MontantTvaFraisPort"},
                      {"R.Regler", "regler"},
                      {"R.Acompte", "acompte"}});
    };
    static const PaymentsSide clients{
        "Reglement_Client R INNER JOIN quelsor.REGLEMENT M ON R.Code_Reg = M.CODE_REG LEFT JOIN Facture F ON "
        "R.id_fact = F.Num_Ligne LEFT JOIN Client P ON R.Code_client = P.Code_client",
        "R.Code_client", "ReglementClient",
        columns("R.Code_client", "CLIENT_CODE", "CLIENT_NOM", "Frais_Port", "Tva_frais_port")};
    static const PaymentsSide four{
        "Reglement_Four R INNER JOIN quelsor.REGLEMENT M ON R.Code_Reg = M.CODE_REG LEFT JOIN Facture_Achat "
        "F ON "
        "R.Id_Facture = F.Id_Facture LEFT JOIN Four P ON R.Code_four = P.Code_four",
        "R.Code_four", "ReglementFournisseur",
        columns("R.Code_four", "FOURNISSEUR_CODE", "FOURNISSEUR_NOM", "Frais_port", "tva_frais_port")};
    return suppliers ? four : clients;
}

} // namespace

// Lists every payment, settled or not, since the regler flag is handed to the template. A payment
// without an invoice stays through the left join with null invoice columns, while one with an
// unknown payment code drops out at the inner join.
QueryBuilder paymentsQuery(const PaymentsOptions &o)
{
    const PaymentsSide &side = paymentsSide(suppliersOf(o.party));
    QueryBuilder q =
        selectQuery(side.columns, QLatin1String(side.from), QStringLiteral("R.Date_Reg, R.Num_Ligne"));
    q.where(oneParty(o.party), QLatin1String(side.party) + QStringLiteral(" = ?"), {o.partyCode})
        .between(o.period, QStringLiteral("R.Date_Reg"), o.from, o.to);
    return q;
}

Statement paymentsStatement(tdv::db::Database &company, const PaymentsOptions &o)
{
    const bool suppliers = suppliersOf(o.party);
    const PaymentsSide &side = paymentsSide(suppliers);
    Statement st;
    st.module =
        suppliers ? QStringLiteral("EtatReglementFournisseur") : QStringLiteral("EtatReglementClient");
    st.queueTitle = suppliers ? QStringLiteral("Etat des règlements fournisseurs")
                              : QStringLiteral("Etat des règlements clients");
    st.titles.title = st.queueTitle;
    st.titles.period = periodTitle(o.period, o.from, o.to);
    st.datasets.push_back(runDataset(company, QLatin1String(side.dataset), side.columns, paymentsQuery(o),
                                     [](QVariantList &row) {
                                         clearZeroDate(row, 6);
                                         // A payment without an invoice reads freight 0 and rate
                                         // 0, so its freight VAT cell stays null.
                                         freightVat(row, 16, 17, 18);
                                     }));
    return st;
}

namespace {

const std::vector<Column> &remittanceColumns()
{
    // The layouts read these plain French names as they stand.
    static const std::vector<Column> columns = named({
        {"R.Num_Ligne", "ID Ligne"},
        {"R.Date_Reg", "Date Reglement"},
        {"R.Montant_Reg", "Montant Reglement"},
        {"R.Code_Reg", "Code Reglement"},
        {"R.Depot", "Déposer en banque"},
        {"R.Code_client", "Code Client"},
        {"R.Banque", "Code Banque"},
        {"R.Num_Compte", "N° de compte"},
        {"R.Date_Depot", "Date déppot en banque"},
        {"R.Date_Cheque", "Date Cheque"},
        {"R.Reference_Paiement", "Reference du chèque"},
        {"C.nom", "Nom du client"},
        {"B.Nom_banque", "Nom de la banque"},
    });
    return columns;
}

} // namespace

// Cheques are ordered by client, payment date and line. Outer joins keep a cheque whose client or
// bank is unknown.
QueryBuilder remittanceQuery(const RemittanceOptions &o)
{
    QueryBuilder q =
        selectQuery(remittanceColumns(),
                    QStringLiteral("Reglement_Client R LEFT OUTER JOIN Client C ON R.Code_client = "
                                   "C.Code_client LEFT OUTER JOIN quelsor.banque B ON R.Banque = B.Initial"),
                    QStringLiteral("R.Code_client, R.Date_Reg, R.Num_Ligne"));
    // Only cheques (bank and postal); the period is the date of deposit.
    q.where(true, QStringLiteral("R.Type_Reg = ?"), {QStringLiteral("C")})
        .where(o.oneClient, QStringLiteral("R.Code_client = ?"), {o.clientCode})
        .between(o.period, QStringLiteral("R.Date_Depot"), o.from, o.to);
    return q;
}

Statement remittanceStatement(tdv::db::Database &company, const RemittanceOptions &o)
{
    Statement st;
    st.module = QStringLiteral("EtatBordereau");
    st.queueTitle = QStringLiteral("Etat bordereau");
    st.titles.title = QStringLiteral("Bordereau de remise des chèques");
    // Without a period the period title stays empty.
    if (o.period)
        st.titles.period = periodTitle(QStringLiteral("Dépôts du"), o.from, QStringLiteral("au"), o.to);
    // Column 9 is Date Cheque.
    st.datasets.push_back(runDataset(company, QStringLiteral("Bordereau"), remittanceColumns(),
                                     remittanceQuery(o), [](QVariantList &row) { clearZeroDate(row, 9); }));
    return st;
}

} // namespace tdv::data::statements
