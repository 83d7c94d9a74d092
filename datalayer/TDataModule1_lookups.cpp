// Lookups and small queries of the data module: does a code exist, what is
// one column of one row, how many rows does a statement return.
//
// Every lookup reads through an object of its own (a statement run on the
// database, or a table opened for the call), never through the module's
// datasets: the windows bound to those datasets stay on the record they show.
// A key that does not exist answers with an empty text, 0 or false, never
// with the value of some other record. Values always reach SQL as bound
// parameters.
#include "datalayer/TDataModule1.h"
#include "datalayer/TDataModule1_p.h"

#include "datalayer/routines/Uroutine.h"
#include "datalayer/schema/SchemaCatalog.h"
#include "platform/db/Errors.h"
#include "platform/db/Schema.h"
#include "platform/db/dataset/Query.h"
#include "platform/db/dataset/Table.h"
#include "platform/ui/Cursors.h"

#include <QSqlQuery>

using tdv::db::Database;
using tdv::db::EngineError;
using tdv::db::ErrorCode;
using tdv::db::LocateOption;

using namespace tdv::data::dm;

namespace {

// The common database (alias quelsor) of the module's session, opened when
// it is not.
Database &commonDb(tdv::db::Session &session)
{
    return *session.openDatabase(QStringLiteral("quelsor"));
}

// First column of the first row of a statement with positional values; an
// invalid QVariant when no row comes back.
QVariant firstValue(Database &db, const QString &sql, const QVariantList &params)
{
    QSqlQuery q = db.run(sql, params);
    return q.next() ? q.value(0) : QVariant();
}

// Null reads as 0 / false / empty, as the callers expect of a missing value
// (asDouble: TDataModule1_p.h).
int asInt(const QVariant &v)
{
    return v.isNull() ? 0 : v.toInt();
}
bool asBool(const QVariant &v)
{
    return v.isNull() ? false : v.toBool();
}
QString asText(const QVariant &v)
{
    return v.isNull() ? QString() : v.toString();
}

// A caller's statement with its one parameter bound by position: the first
// ":name" of the text. A statement without a parameter is refused, as the
// engine refuses to run it with a value it has no place for.
tdv::db::Query &prepareCallerStatement(tdv::db::Query &q, const QString &sql, const QVariant &value)
{
    q.setSql(sql);
    if (q.paramCount() < 1)
        throw EngineError(ErrorCode::General, QStringLiteral("The statement has no parameter: %1").arg(sql),
                          sql);
    q.param(0).setValue(value);
    return q;
}

} // namespace

// ---- generic statements --------------------------------------------------------------------

bool TDataModule1::RecordExists(const QString &databaseName, const QString &sql, const QString &value)
{
    tdv::db::Query q(Session1.openDatabase(databaseName));
    prepareCallerStatement(q, sql, value).open();
    return !q.isEmpty();
}

bool TDataModule1::RecordExistsInt(const QString &databaseName, const QString &sql, int value)
{
    tdv::db::Query q(Session1.openDatabase(databaseName));
    prepareCallerStatement(q, sql, value).open();
    return !q.isEmpty();
}

bool TDataModule1::HasRecords(const QString &databaseName, const QString &sql, const QString &value)
{
    return RecordExists(databaseName, sql, value);
}

int TDataModule1::CountRecords(const QString &databaseName, const QString &sql, const QString &value)
{
    tdv::db::Query q(Session1.openDatabase(databaseName));
    prepareCallerStatement(q, sql, value).open();
    return q.recordCount();
}

int TDataModule1::TableRecordCount(const QString &tableFileName)
{
    // The name is spliced into the statement: only tables of the company
    // schema are accepted.
    const tdv::db::TableDef *def = tdv::data::companySchema().table(tableFileName);
    if (!def)
        throw EngineError(ErrorCode::NotFound, QStringLiteral("Table '%1' not found").arg(tableFileName),
                          tableFileName);
    Database *db = &companyDb(Session1);
    return firstValue(*db, QStringLiteral("SELECT COUNT(*) FROM %1").arg(Database::quote(def->name)), {})
        .toInt();
}

// ---- existence tests -----------------------------------------------------------------------

namespace {

// A table opened for one case-insensitive search ("a;b" fields), then closed.
bool existsIgnoringCase(Database *db, const QString &table, const QString &fields, const QVariantList &values)
{
    tdv::db::Table t(db, table);
    t.setReadOnly(true);
    t.open();
    return t.locate(fields, values, LocateOption::CaseInsensitive);
}

} // namespace

bool TDataModule1::ArticleExists(const QString &codeArticle)
{
    return anyRow(companyDb(Session1),
                  QStringLiteral("SELECT Code_article FROM Article WHERE Code_article = ?"), {codeArticle});
}

bool TDataModule1::DepotExists(const QString &codeDepot)
{
    return anyRow(companyDb(Session1), QStringLiteral("SELECT Code_depot FROM Depot WHERE Code_depot = ?"),
                  {codeDepot});
}

bool TDataModule1::ArticleExistsInDepot(const QString &codeArticle, const QString &codeDepot)
{
    tdv::ui::WaitCursor wait;
    return anyRow(
        companyDb(Session1),
        QStringLiteral("SELECT Code_article FROM det_dep WHERE Code_article = ? AND Code_depot = ?"),
        {codeArticle, codeDepot});
}

bool TDataModule1::FactureExists(const QString &numFact, const QDate &dateFact)
{
    tdv::ui::WaitCursor wait;
    // Any failure (a table held for a restructure, a missing table) reads as
    // "not found": callers only ask to warn about a duplicate.
    try {
        return anyRow(companyDb(Session1),
                      QStringLiteral("SELECT Num_Fact FROM Facture WHERE Date_fact = ? AND Num_Fact = ?"),
                      {dateFact, numFact});
    } catch (const EngineError &) {
        return false;
    }
}

bool TDataModule1::FamilleExists(const QString &codeFamille)
{
    return existsIgnoringCase(&companyDb(Session1), QStringLiteral("Famille"), QStringLiteral("Code_famille"),
                              {codeFamille});
}

bool TDataModule1::ArticleNameExists(const QString &nomArticle)
{
    return existsIgnoringCase(&companyDb(Session1), QStringLiteral("Article"), QStringLiteral("Nom_Article"),
                              {nomArticle});
}

bool TDataModule1::ArticleNameRefExists(const QString &nomArticle, const QString &reference)
{
    return existsIgnoringCase(&companyDb(Session1), QStringLiteral("Article"),
                              QStringLiteral("Nom_Article;Reference"), {nomArticle, reference});
}

bool TDataModule1::ClientExists(const QString &codeClient)
{
    return existsIgnoringCase(&companyDb(Session1), QStringLiteral("Client"), QStringLiteral("Code_client"),
                              {codeClient});
}

bool TDataModule1::CommandeExists(const QString &numCommande)
{
    return existsIgnoringCase(&companyDb(Session1), QStringLiteral("Commande_Client"),
                              QStringLiteral("Num_Commande"), {numCommande});
}

bool TDataModule1::FournisseurExists(const QString &codeFour)
{
    return existsIgnoringCase(&companyDb(Session1), QStringLiteral("Four"), QStringLiteral("Code_four"),
                              {codeFour});
}

bool TDataModule1::MarqueExists(const QString &nomMarque)
{
    return existsIgnoringCase(&companyDb(Session1), QStringLiteral("Marque"), QStringLiteral("NOM_MARQUE"),
                              {nomMarque});
}

bool TDataModule1::EmplacementExists(const QString &emplCode)
{
    return existsIgnoringCase(&companyDb(Session1), QStringLiteral("emplacement"),
                              QStringLiteral("EMPL_CODE"), {emplCode});
}

bool TDataModule1::WilayaExists(const QString &codeWil)
{
    return existsIgnoringCase(&commonDb(Session1), QStringLiteral("wilaya"), QStringLiteral("code_Wil"),
                              {codeWil});
}

bool TDataModule1::TypeEmplacementExists(const QString &typeEmplacement)
{
    return existsIgnoringCase(&commonDb(Session1), QStringLiteral("type_emplacement"),
                              QStringLiteral("TYPE_EMPLACEMENT"), {typeEmplacement});
}

// ---- getters -------------------------------------------------------------------------------

namespace {

// One column of the article whose code is exactly `code`; invalid when none.
QVariant articleColumn(Database &db, const char *column, const QString &code)
{
    return firstValue(
        db, QStringLiteral("SELECT %1 FROM Article WHERE Code_article = ?").arg(QLatin1String(column)),
        {code});
}

} // namespace

bool TDataModule1::IsStockManaged(const QString &codeArticle)
{
    tdv::ui::WaitCursor wait;
    return asBool(articleColumn(companyDb(Session1), "STOCK_GERE", codeArticle));
}

double TDataModule1::GetArticlePuAchat(const QString &codeArticle)
{
    tdv::ui::WaitCursor wait;
    return asDouble(articleColumn(companyDb(Session1), "Pu_achat_HT", codeArticle));
}

QString TDataModule1::GetArticleDepot(const QString &codeArticle)
{
    return asText(articleColumn(companyDb(Session1), "Code_depot", codeArticle));
}

double TDataModule1::GetArticlePamp(const QString &codeArticle)
{
    return asDouble(articleColumn(companyDb(Session1), "PAMP", codeArticle));
}

double TDataModule1::GetArticleTaxRate(const QString &codeArticle)
{
    tdv::ui::WaitCursor wait;
    return asDouble(articleColumn(companyDb(Session1), "Taux_Taxe", codeArticle));
}

int TDataModule1::GetCodeTaxeArticle(const QString &codeArticle)
{
    tdv::ui::WaitCursor wait;
    return asInt(articleColumn(companyDb(Session1), "code_taxe", codeArticle));
}

int TDataModule1::GetTypeCalcul(const QString &codeArticle)
{
    return asInt(articleColumn(companyDb(Session1), "Type_Calcul", codeArticle));
}

double TDataModule1::GetMontantTvaArticle(const QString &codeArticle)
{
    return asDouble(articleColumn(companyDb(Session1), "montant_tva", codeArticle));
}

int TDataModule1::GetArticleId(const QString &codeArticle)
{
    return asInt(articleColumn(companyDb(Session1), "Num_Ligne", codeArticle));
}

QString TDataModule1::GetCodeArticleById(int articleId)
{
    return asText(firstValue(companyDb(Session1),
                             QStringLiteral("SELECT Code_article FROM Article WHERE Num_Ligne = ?"),
                             {articleId}));
}

QString TDataModule1::GetCodeArticleByBarcode(const QString &barcode)
{
    return asText(firstValue(companyDb(Session1),
                             QStringLiteral("SELECT Code_article FROM Art_anx WHERE Code_barre = ?"),
                             {barcode}));
}

double TDataModule1::GetPuRevient(int articleId, const QString &codeArticle)
{
    tdv::ui::WaitCursor wait;
    Database &db = companyDb(Session1);
    // The code wins when both are given.
    if (!codeArticle.isEmpty())
        return asDouble(articleColumn(db, "PU_REVIENT", codeArticle));
    return asDouble(
        firstValue(db, QStringLiteral("SELECT PU_REVIENT FROM Article WHERE Num_Ligne = ?"), {articleId}));
}

int TDataModule1::GetIdFamille(const QString &codeFamille, bool root)
{
    const QVariant id = firstValue(
        companyDb(Session1), QStringLiteral("SELECT id FROM Famille WHERE Code_famille = ?"), {codeFamille});
    if (!id.isValid() || id.isNull())
        return 0;
    // The parent chain is followed with a bound: a loop cannot hang.
    return root ? RootFamilleId(id.toInt()) : id.toInt();
}

QString TDataModule1::GetFournisseurNom(const QString &codeFour)
{
    return asText(firstValue(companyDb(Session1), QStringLiteral("SELECT nom FROM Four WHERE Code_four = ?"),
                             {codeFour}));
}

QString TDataModule1::GetClientNom(const QString &codeClient)
{
    return asText(firstValue(companyDb(Session1),
                             QStringLiteral("SELECT nom FROM Client WHERE Code_client = ?"), {codeClient}));
}

bool TDataModule1::IsClientExonere(const QString &codeClient)
{
    return asBool(firstValue(companyDb(Session1),
                             QStringLiteral("SELECT Exoneration FROM Client WHERE Code_client = ?"),
                             {codeClient}));
}

bool TDataModule1::IsCommandeBloquee(const QString &numCommande)
{
    return asBool(firstValue(companyDb(Session1),
                             QStringLiteral("SELECT Bloque FROM Commande_Client WHERE Num_Commande = ?"),
                             {numCommande}));
}

bool TDataModule1::IsCommandeFourBloquee(const QString &numCommande)
{
    return asBool(firstValue(companyDb(Session1),
                             QStringLiteral("SELECT Bloque FROM Commande_four WHERE Num_Commande = ?"),
                             {numCommande}));
}

bool TDataModule1::IsAvoirValide(const QString &numAvoir)
{
    return asBool(firstValue(companyDb(Session1),
                             QStringLiteral("SELECT Valider FROM Avoir WHERE Num_Avoir = ?"), {numAvoir}));
}

bool TDataModule1::IsFactureAchatValideeByNum(const QString &numFact)
{
    return asBool(firstValue(companyDb(Session1),
                             QStringLiteral("SELECT Valider FROM Facture_Achat WHERE Num_Fact = ?"),
                             {numFact}));
}

bool TDataModule1::IsFactureValidee(int idFacture)
{
    tdv::ui::WaitCursor wait;
    return asBool(firstValue(companyDb(Session1),
                             QStringLiteral("SELECT Valider FROM Facture WHERE Num_Ligne = ?"), {idFacture}));
}

bool TDataModule1::IsFactureAchatValideeById(const QString &idFacture)
{
    return asBool(firstValue(companyDb(Session1),
                             QStringLiteral("SELECT Valider FROM Facture_Achat WHERE Id_Facture = ?"),
                             {idFacture}));
}

bool TDataModule1::IsFactureAchatValidee(const QString &idFacture)
{
    tdv::ui::WaitCursor wait;
    return IsFactureAchatValideeById(idFacture);
}

int TDataModule1::GetMarqueCode(const QString &nomMarque)
{
    tdv::db::Table t(&companyDb(Session1), QStringLiteral("Marque"));
    t.setReadOnly(true);
    t.open();
    if (!t.locate(QStringLiteral("NOM_MARQUE"), nomMarque, LocateOption::CaseInsensitive))
        return 0;
    return asInt(t.fieldByName(QStringLiteral("Code_Marque"))->value());
}

QString TDataModule1::GetNumSerieCommande(const QString &numCommande, const QString &codeArticle)
{
    return asText(firstValue(
        companyDb(Session1),
        QStringLiteral("SELECT Num_Serie FROM num_serie WHERE Num_Commande = ? AND Code_article = ?"),
        {numCommande, codeArticle}));
}

QString TDataModule1::GetNomPays(const QString &codePays)
{
    tdv::ui::WaitCursor wait;
    return asText(firstValue(commonDb(Session1), QStringLiteral("SELECT NOM_PAYS FROM pays WHERE CODE = ?"),
                             {codePays}));
}

double TDataModule1::GetTauxTaxe(int codeTaxe)
{
    tdv::ui::WaitCursor wait;
    return asDouble(firstValue(commonDb(Session1),
                               QStringLiteral("SELECT Taux FROM taxe WHERE Code_taxe = ?"), {codeTaxe}));
}

bool TDataModule1::IsTaxeTva(int codeTaxe)
{
    return asBool(firstValue(commonDb(Session1), QStringLiteral("SELECT IsTva FROM taxe WHERE Code_taxe = ?"),
                             {codeTaxe}));
}

// ---- checks --------------------------------------------------------------------------------

void TDataModule1::CheckFiscalYearDate(const QDate &date)
{
    ::CheckFiscalYearDate(date);
}

void TDataModule1::BeforeCreateProduction()
{
    // Nothing to prepare before a production order is created.
}
