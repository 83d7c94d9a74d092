#include "datalayer/reports/Statements.h"

#include "datalayer/folders/UserAccounts.h"
#include "datalayer/reports/ReportStore.h"
#include "datalayer/routines/Uroutine.h"
#include "datalayer/stock/TheoreticalStock.h"
#include "platform/db/Database.h"
#include "platform/report/ReportEngine.h"
#include "platform/report/ReportExport.h"

#include "platform/report/ReportModel.h"
#include <cmath>
#include <map>

namespace tdv::data::statements {

// ---- query building ---------------------------------------------------------

QueryBuilder::QueryBuilder(QString selectFrom, QString orderBy, QString fixedWhere)
    : selectFrom_(std::move(selectFrom)), orderBy_(std::move(orderBy)), fixedWhere_(std::move(fixedWhere))
{
}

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

QString selectList(const std::vector<Column> &columns)
{
    QStringList items;
    for (std::size_t i = 0; i < columns.size(); ++i)
        items << columns[i].expression + QStringLiteral(" AS c") + QString::number(i);
    return items.join(QStringLiteral(", "));
}

QStringList fieldNames(const std::vector<Column> &columns)
{
    QStringList names;
    for (const Column &c : columns)
        names << c.alias;
    return names;
}

std::vector<tdv::report::ReportDataSource *> Statement::sources() const
{
    std::vector<tdv::report::ReportDataSource *> list;
    for (const auto &d : datasets)
        list.push_back(d.get());
    return list;
}

tdv::report::MemoryDataSource *Statement::dataset(const QString &name) const
{
    for (const auto &d : datasets)
        if (d->name() == name)
            return d.get();
    return nullptr;
}

std::unique_ptr<tdv::report::MemoryDataSource> runDataset(tdv::db::Database &db, const QString &name,
                                                          const std::vector<Column> &columns,
                                                          const QueryBuilder &query)
{
    auto source = std::make_unique<tdv::report::MemoryDataSource>(name, fieldNames(columns));
    for (const QVariantList &row : db.rows(query.sql(), query.params()))
        source->addRow(row);
    return source;
}

// ---- company datasets -------------------------------------------------------

namespace {

// The global configuration's fields templates may show, and their names.
const std::vector<Column> &globalColumns()
{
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

NotLinked::NotLinked(const QString &m) : std::runtime_error(m.toStdString()), module(m) {}

tdv::report::Report loadStatementTemplate(tdv::db::Database &common, const Statement &statement)
{
    const std::optional<ReportStore::Template> stored = ReportStore(common).activeTemplate(statement.module);
    if (!stored)
        throw NotLinked(statement.module);
    tdv::report::Report report;
    report.load(stored->xml);
    report.setName(stored->name);
    // Amounts and quantities with the decimals the configuration holds now.
    const auto decimals =
        common.rows(QStringLiteral("SELECT DECIMAL_CURRENCY, DECIMAL_QUANTITY FROM config_db"));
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

int exportStatementPdf(tdv::db::Database &common, const Statement &statement, const QString &fileName)
{
    const tdv::report::PreparedReport pages = prepareStatement(common, statement);
    tdv::report::PdfOptions options;
    options.title = pages.name();
    tdv::report::exportPdf(pages, fileName, options);
    return pages.pageCount();
}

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
    QString head, lines, party, partyCode, orderKey, done, dataset;
    QString codeAlias, dateAlias, doneAlias, deliveryDate, deliveryAlias;
};

const OrdersSide &ordersSide(bool suppliers)
{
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
    q.where(o.party == P::OneClient || o.party == P::OneSupplier,
            QStringLiteral("H.") + s.partyCode + QStringLiteral(" = ?"), {o.partyCode})
        .where(o.state == S::Settled, QStringLiteral("D.Qte_commande = D.") + s.done)
        .where(o.state == S::Unsettled, QStringLiteral("D.Qte_commande > D.") + s.done)
        .where(!o.articleCode.isEmpty(), QStringLiteral("D.Code_article = ?"), {o.articleCode})
        .where(o.period, QStringLiteral("H.Date_Commande >= ? AND H.Date_Commande <= ?"), {o.from, o.to});
    return q;
}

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
    q.where(true, criteria[o.kind == K::Overstock][o.criterion == C::Second])
        .where(o.articles == Articles::Family, QStringLiteral("A.Code_famille = ?"), {o.code})
        .where(o.articles == Articles::Warehouse, QStringLiteral("A.Code_depot = ?"), {o.code});
    return q;
}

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
    st.datasets.push_back(runDataset(company, QStringLiteral("SuiviStock"), stockColumns(), stockQuery(o)));
    return st;
}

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
    st.module = modules[int(o.articles)];
    st.queueTitle = QStringLiteral("Etat des inventaires");
    st.datasets.push_back(
        runDataset(company, QStringLiteral("Inventaire"), inventoryColumns(), inventoryQuery(o)));
    return st;
}

// ---- client and supplier lists -------------------------------------------------

namespace {

std::vector<Column> named(std::initializer_list<std::pair<const char *, const char *>> list)
{
    std::vector<Column> columns;
    for (const auto &[expression, alias] : list)
        columns.push_back({QString::fromUtf8(expression), QString::fromUtf8(alias)});
    return columns;
}

} // namespace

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
    for (const QVariantList &r : company.rows(QStringLiteral(
             "SELECT C.Code_Article, A.Stock_actuel, C.Quantite FROM Compose C INNER JOIN Article A ON "
             "A.Code_article = C.Code_Element")))
        bills[r.value(0).toString()].push_back({r.value(1).toDouble(), r.value(2).toDouble()});
    auto elements = std::make_unique<tdv::report::MemoryDataSource>(
        QStringLiteral("Element"),
        QStringList{QStringLiteral("CODE_ARTICLE"), QStringLiteral("QUANTITE_ASSEMBLABLE")});
    for (const auto &[article, lines] : bills)
        if (const std::optional<double> quantity = assemblableQuantity(lines))
            elements->addRow({article, *quantity});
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
        .where(o.period, QStringLiteral("P.Date_Ordre >= ? AND P.Date_Ordre <= ?"), {o.from, o.to});
    return q;
}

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
    if (o.period)
        st.titles.period = QStringLiteral("Période du  %1  au  %2")
                               .arg(o.from.toString(QStringLiteral("dd/MM/yyyy")),
                                    o.to.toString(QStringLiteral("dd/MM/yyyy")));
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

} // namespace tdv::data::statements
