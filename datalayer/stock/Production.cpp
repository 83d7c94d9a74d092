/*
 * Manages production orders stored in the Production table: listing, reading, checking and saving
 * them, deleting unvalidated ones, and validating them, which moves stock. Validation reads the
 * order and its bill (Compose) once without locks to raise questions, then again under the locks
 * of Production, Article, Mvt_Stk, det_dep and Compose. It then assembles (elements out, composed
 * article in at the summed cost) or dismantles (composed article out, elements in at purchase
 * price) through postStockGroup. Questions come back as Refusals, and ProductionAnswers records
 * the user's answers for the next call.
 */
#include "datalayer/stock/Production.h"

#include "datalayer/TDataModule1.h"
#include "datalayer/TDataModule1_p.h"
#include "datalayer/routines/Uroutine.h"
#include "datalayer/stock/StockPostings.h"
#include "datalayer/stock/StockWork_p.h"
#include "platform/db/Database.h"
#include "platform/db/DateValues.h"
#include "platform/i18n/Translator.h"

#include <QHash>

#include <cmath>
#include <vector>

namespace tdv::data {

namespace {

using db::Currency;
using db::Database;
using dm::asDouble;
using dm::sameCode;

// The module name that every Refusal built here carries. isProductionQuestion compares against it.
constexpr const char *kModule = "Production";

// Journal texts of the string library.
constexpr int kTextValidated = 2563;
constexpr int kTextDeleted = 2516;

// The refusal and question texts raised here, registered under kModule with their French defaults.
const RefusalTexts kTexts(
    kModule,
    {
        {"strmsgAccessLevel", "Cette commande exige un utilisateur de niveau "},
        {"strstrOrdreProduction", "Ordre de production obligatoire"},
        {"strmsgCodeArticleObligatoire", "Code article obligatoire"},
        {"strmsgCodeInexistant", "Le code article que vous avez saisi n'existe pas : "},
        {"strmsgStockNotManaged", "L'article n'est pas soumis à la gestion de stock.\rVous devez activer "
                                  "ce paramètre sur la fiche de l'article : "},
        {"strmsgIsNotComposed", "Article non composé : "},
        {"strmsgIncorrectQty", "Quantité incorrecte"},
        {"strmsgLibelleObligatoire", "Libellé ordre obligatoire."},
        {"strmsgSelectTypeOrdre", "Veuillez sélectionner un type d'ordre"},
        {"strstrOrdreAlreadyUsed", "N° ordre déjà utilisé : "},
        {"strmsgPieceValider", "La pièce est déjà validée"},
        {"strmsgAlreadyValider", "Ordre déjà validé.  "},
        {"strmsgOrderGone", "Cet ordre n'existe plus : il a été supprimé sur un autre poste."},
        {"strmsgItemStockNotManaged",
         "Le stock d'un des éléments n'est pas géré.\rAimeriez-vous continuer ?"},
        {"strmsgCannotModifyCodeBase", "La modification des codes de base ne doit être effectuée\rque "
                                       "lorsque aucun utilisateur n'est connecté à la base"},
        {"strmsgQtyInsuffisante", "Quantité en stock insuffisante pour l'assemblage  "},
        {"strmsgInfoStock", "Le stock réel est inférieur à la quantité à désassembler."},
        {"strmsgSurplusStock", "Son stock sera en surplus. Continuez quand même ?  "},
    });

// Movement and journal labels, registered under the same module. text() reads them by key, just as
// it reads refusals.
const RefusalTexts kLabels(kModule, {
                                        {"strstrAssemblageOrdreNum", "Assemblage ordre n°"},
                                        {"strstrDesAssemblageOrdreNum", "Désassemblage ordre n°"},
                                        {"strstrOrderValidated", "Validation ordre de production"},
                                        {"strstrOrderDeleted", "Suppression ordre de production"},
                                        {"strmsgEditingOrdre", "Modification ordre de production."},
                                        {"strstrCreatingOrdre", "Création ordre de production"},
                                    });

Refusal refused(const char *key, const QString &detail = {})
{
    return Refusal::refused(kModule, key, detail);
}

// Builds a refusal only to take its translated text. It is used for labels as well as for
// messages.
QString text(const char *key)
{
    return Refusal::refused(kModule, key).text();
}

// A numbered text of the string library, else the module's own.
QString journalText(int number, const char *key)
{
    // When LoadLangString gives an empty string, the module's own text for `key` is used instead.
    const QString stored = LoadLangString(number);
    return stored.isEmpty() ? text(key) : stored;
}

// The column order matches the indexes that orderFrom reads. readOrder and productionOrders append
// their WHERE clause to this text.
const QString kOrderColumns =
    QStringLiteral("SELECT Num_Ligne, No_Ordre, Date_Ordre, Type_Ordre, Code_Article, Quantite, Libelle, "
                   "id_sortiestock, valider, pu_revient FROM Production");

// Uses value() rather than at(), so a short row yields default fields instead of reading past the
// end.
ProductionOrder orderFrom(const QVariantList &r)
{
    ProductionOrder o;
    o.numLigne = r.value(0).toInt();
    o.noOrdre = r.value(1).toString();
    o.dateOrdre = db::dateFromStorage(r.value(2));
    o.typeOrdre = r.value(3).toString();
    o.codeArticle = r.value(4).toString();
    o.quantite = asDouble(r.value(5));
    o.libelle = r.value(6).toString();
    o.idSortieStock = r.value(7).toString();
    // A null valider reads as false, which matches the COALESCE used by the state filter.
    o.valider = r.value(8).toBool();
    o.puRevient = Currency::fromDouble(asDouble(r.value(9)));
    return o;
}

// Returns nullopt when the row is gone. Callers turn that into strmsgOrderGone.
std::optional<ProductionOrder> readOrder(Database &db, int numLigne)
{
    const auto rows = db.rows(kOrderColumns + QStringLiteral(" WHERE Num_Ligne = ?"), {numLigne});
    if (rows.empty())
        return std::nullopt;
    return orderFrom(rows.front());
}

// What the postings and checks read of an article.
struct ArticleFacts {
    bool exists = false;
    bool managed = false;
    bool composed = false;
    double stock = 0;
    double stockMax = 0;
    QString depot;
    Currency puRevient;
    Currency puAchat;
};

ArticleFacts articleFacts(Database &db, const QString &code)
{
    // The sameCode condition binds the code twice. If several rows match, the one with the lowest
    // Num_Ligne wins.
    const auto rows =
        db.rows(QStringLiteral("SELECT STOCK_GERE, Compose, Stock_actuel, Stock_Max, Code_depot, "
                               "PU_REVIENT, Pu_achat_HT FROM Article WHERE ") +
                    sameCode("Code_article") + QStringLiteral(" ORDER BY Num_Ligne"),
                {code, code});
    ArticleFacts a;
    // An unknown code leaves exists false and every figure at zero, so callers must check exists
    // before trusting stock or prices.
    if (rows.empty())
        return a;
    const QVariantList &r = rows.front();
    a.exists = true;
    a.managed = r.value(0).toBool();
    a.composed = r.value(1).toBool();
    a.stock = asDouble(r.value(2));
    a.stockMax = asDouble(r.value(3));
    a.depot = r.value(4).toString();
    a.puRevient = Currency::fromDouble(asDouble(r.value(5)));
    a.puAchat = Currency::fromDouble(asDouble(r.value(6)));
    return a;
}

// One row of the bill of materials with its element's facts.
struct BillRow {
    QString codeElement;
    double perUnit = 0;
    ArticleFacts element;
};

// Runs one articleFacts query per bill row, in Compose order. An element missing from Article is
// kept with exists false, and validation's locked pass refuses it.
std::vector<BillRow> billOf(Database &db, const QString &composed)
{
    std::vector<BillRow> bill;
    const auto rows = db.rows(QStringLiteral("SELECT Code_Element, Quantite FROM Compose WHERE ") +
                                  sameCode("Code_Article") + QStringLiteral(" ORDER BY num_ligne"),
                              {composed, composed});
    for (const QVariantList &r : rows) {
        const QString code = r.value(0).toString();
        bill.push_back({code, asDouble(r.value(1)), articleFacts(db, code)});
    }
    return bill;
}

bool userLevelBelow(int level)
{
    // Compares against the global UserLevel of the connected user.
    return UserLevel < level;
}

QString levelDetail(int level)
{
    return QString::number(level);
}

// The movement of one article of the order, priced and placed as the
// posting ledger wants it.
RunPosting movement(const ProductionOrder &order, const QString &code, const ArticleFacts &facts,
                    const char *typeMvt, double quantity, Currency price)
{
    // Each movement goes to the article's own warehouse (Code_depot from Article). It is dated
    // today, has no document line (LigneId 0), and uses the order's number and date as the
    // document.
    RunPosting line;
    TDataModule1::StockPosting &p = line.posting;
    p.CodeArticle = code;
    p.CodeDepot = facts.depot;
    p.TypeMvt = QString::fromLatin1(typeMvt);
    p.Quantite = quantity;
    p.Pu = price.toDouble();
    p.Libelle = productionMovementLabel(order.typeOrdre, order.noOrdre);
    p.Operation = QStringLiteral("A");
    p.DateMvt = QDate::currentDate();
    p.Valider = true;
    p.LigneId = 0;
    p.NumPiece = order.noOrdre;
    p.DatePiece = order.dateOrdre;
    return line;
}

// The quantity each stock-managed element moves, summed per element (an
// element listed twice counts once with both quantities).
QHash<QString, double> elementNeeds(const std::vector<BillRow> &bill, double quantity)
{
    // Keys are upper-cased so that "ab1" and "AB1" in the bill add together. Example: AB1 listed
    // at 2 and at 3 per unit, with quantity 4, gives 20.
    QHash<QString, double> need;
    for (const BillRow &row : bill)
        if (row.element.managed)
            need[row.codeElement.toUpper()] += row.perUnit * quantity;
    return need;
}

// The cost of one composed article: every element's cost price × its
// quantity, exact, then rounded to the step once.
Currency unitCost(const std::vector<BillRow> &bill)
{
    using dm::ExactDecimal;
    // The products are summed exactly and rounded only at the end. Ties in toCurrency go to the
    // even neighbour before RoundToStep applies the step.
    ExactDecimal sum = ExactDecimal::ofInteger(0);
    for (const BillRow &row : bill)
        sum = sum + ExactDecimal::of(row.element.puRevient) * ExactDecimal::of(row.perUnit);
    return RoundToStep(sum.toCurrency(ExactDecimal::Halves::ToEven));
}

Refusal assemble(TDataModule1 &module, Database &db, const ProductionOrder &order,
                 const std::vector<BillRow> &bill)
{
    // Runs inside validation's locked unit, with the bill read under those locks.
    const double q = order.quantite;
    // Every element checked before anything is written.
    const QHash<QString, double> need = elementNeeds(bill, q);
    // Example: element E with stock 10, listed twice at 3 per unit, with quantity 2, needs 12 > 10
    // and is refused naming E. A shortage refuses the whole order before any update.
    for (const BillRow &row : bill)
        if (row.element.managed && need.value(row.codeElement.toUpper()) > row.element.stock)
            return refused("strmsgQtyInsuffisante", row.codeElement);

    const Currency cost = unitCost(bill);
    std::vector<RunPosting> postings;
    // Unmanaged elements are left out of the postings. Their cost price still counts in unitCost.
    for (const BillRow &row : bill)
        if (row.element.managed)
            postings.push_back(
                movement(order, row.codeElement, row.element, "S", row.perUnit * q, row.element.puRevient));
    // The composed article is read here for its warehouse and stock, since it is not part of the
    // bill.
    const ArticleFacts composed = articleFacts(db, order.codeArticle);
    postings.push_back(movement(order, order.codeArticle, composed, "E", q, cost));

    // The entry is valued at the cost computed: the ledger averages an entry
    // at the article's cost price, so that price is the new cost first.
    db.exec(QStringLiteral("UPDATE Article SET PU_REVIENT = ? WHERE ") + sameCode("Code_article"),
            {cost.toDouble(), order.codeArticle, order.codeArticle});
    postStockGroup(module, postings);
    // pu_revient on the order keeps the unit cost used by this validation. The order is marked
    // validated only after postStockGroup returns.
    db.exec(QStringLiteral("UPDATE Production SET pu_revient = ?, valider = ? WHERE Num_Ligne = ?"),
            {cost.toDouble(), true, order.numLigne});
    return {};
}

Refusal dismantle(TDataModule1 &module, Database &db, const ProductionOrder &order,
                  const std::vector<BillRow> &bill, bool surplusAccepted)
{
    const double q = order.quantite;
    const ArticleFacts composed = articleFacts(db, order.codeArticle);
    // Refused when the composed article's stock is below the quantity to take apart.
    if (composed.stock < q)
        return refused("strmsgInfoStock");
    if (!surplusAccepted) {
        const QHash<QString, double> need = elementNeeds(bill, q);
        // An element whose Stock_Max is 0 is not checked. Example: stock 8, max 10, need 3 gives
        // 11 > 10 and is refused unless the surplus was accepted.
        for (const BillRow &row : bill)
            if (row.element.managed && row.element.stockMax > 0 &&
                row.element.stock + need.value(row.codeElement.toUpper()) > row.element.stockMax)
                return refused("strmsgSurplusStock", row.codeElement);
    }
    std::vector<RunPosting> postings;
    for (const BillRow &row : bill)
        if (row.element.managed)
            postings.push_back(
                movement(order, row.codeElement, row.element, "E", row.perUnit * q, row.element.puAchat));
    postings.push_back(movement(order, order.codeArticle, composed, "S", q, composed.puRevient));
    postStockGroup(module, postings);
    // Unlike assemble, this leaves the order's pu_revient as it was.
    db.exec(QStringLiteral("UPDATE Production SET valider = ? WHERE Num_Ligne = ?"), {true, order.numLigne});
    return {};
}

// Keeps the unit only when the work returns an ok Refusal, so a refusal found under the locks is
// not kept.
template <class Work>
Refusal productionUnit(TDataModule1 &module, const QString &label, const QStringList &tables, Work &&work)
{
    return dm::lockedUnitOfWork(module, label, tables, std::forward<Work>(work),
                                [](const Refusal &out) { return out.ok(); });
}

bool numberUsedElsewhere(Database &db, const QString &number, int numLigne)
{
    // Excluding the order's own Num_Ligne lets an order keep its number when saved. A new order
    // passes 0, and rows created here start at 1.
    return db
        .scalar(QStringLiteral("SELECT Num_Ligne FROM Production WHERE ") + sameCode("No_Ordre") +
                    QStringLiteral(" AND Num_Ligne <> ?"),
                {number, number, numLigne})
        .isValid();
}

QString proposedNumber(TDataModule1 &module)
{
    // The next code from the data module, using the company's production prefix, cut to 8
    // characters.
    return module
        .GetNextCode(QStringLiteral("database"), QStringLiteral("PRODUCTION"), QStringLiteral("No_Ordre"),
                     module.codificationPrefix("Code_production"))
        .left(8);
}

} // namespace

QList<ProductionOrder> productionOrders(TDataModule1 &module, const ProductionFilter &filter)
{
    QString sql = kOrderColumns + QStringLiteral(" WHERE 1 = 1");
    QVariantList values;
    // State 1 keeps validated orders, state 2 keeps the others, and any other value keeps both.
    // The bound false makes a null valider count as not validated; for example, state 2 binds
    // (false, false).
    if (filter.state == 1 || filter.state == 2) {
        sql += QStringLiteral(" AND COALESCE(valider, ?) = ?");
        values << false << (filter.state == 1);
    }
    // Both date bounds are inclusive. An invalid date leaves that side open.
    if (filter.from.isValid()) {
        sql += QStringLiteral(" AND Date_Ordre >= ?");
        values << filter.from;
    }
    if (filter.to.isValid()) {
        sql += QStringLiteral(" AND Date_Ordre <= ?");
        values << filter.to;
    }
    if (!filter.typeOrdre.isEmpty()) {
        sql += QStringLiteral(" AND Type_Ordre = ?");
        values << filter.typeOrdre;
    }
    if (!filter.codeArticle.isEmpty()) {
        sql += QStringLiteral(" AND ") + sameCode("Code_Article");
        values << filter.codeArticle << filter.codeArticle;
    }
    QList<ProductionOrder> orders;
    for (const QVariantList &r :
         dm::companyDb(module.Session1).rows(sql + QStringLiteral(" ORDER BY Num_Ligne"), values))
        orders << orderFrom(r);
    return orders;
}

QString productionMovementLabel(const QString &typeOrdre, const QString &noOrdre)
{
    // Any typeOrdre other than "D" gets the assembly label, including "C".
    const char *key =
        typeOrdre == QLatin1String("D") ? "strstrDesAssemblageOrdreNum" : "strstrAssemblageOrdreNum";
    // The journal's label holds 50 characters.
    return (text(key) + QStringLiteral("  ") + noOrdre).left(50);
}

ProductionOrder newProductionOrder(TDataModule1 &module)
{
    ProductionOrder o;
    o.noOrdre = proposedNumber(module);
    // Marked as proposed so that a save may replace the number if another workstation stores it
    // first. Num_Ligne stays 0 until the order is saved.
    o.numberProposed = true;
    o.dateOrdre = QDate::currentDate();
    return o;
}

std::optional<ProductionOrder> productionOrder(TDataModule1 &module, int numLigne)
{
    return readOrder(dm::companyDb(module.Session1), numLigne);
}

Refusal composedArticleRefusal(TDataModule1 &module, const QString &code)
{
    // Checked in this order: blank code, unknown code, not stock-managed, not composed. The first
    // failing check is the refusal, and the article is read without locks.
    if (code.trimmed().isEmpty())
        return refused("strmsgCodeArticleObligatoire");
    const ArticleFacts a = articleFacts(dm::companyDb(module.Session1), code);
    if (!a.exists)
        return refused("strmsgCodeInexistant", code);
    if (!a.managed)
        return refused("strmsgStockNotManaged", code);
    if (!a.composed)
        return refused("strmsgIsNotComposed", code);
    return {};
}

ComposedSituation composedSituation(TDataModule1 &module, const QString &code)
{
    ComposedSituation out;
    const auto rows =
        dm::companyDb(module.Session1)
            .rows(QStringLiteral("SELECT Nom_Article, Stock_actuel, PU_REVIENT FROM Article WHERE ") +
                      sameCode("Code_article") + QStringLiteral(" ORDER BY Num_Ligne"),
                  {code, code});
    // An unknown code gives an empty name and zero figures.
    if (rows.empty())
        return out;
    out.name = rows.front().value(0).toString();
    out.stock = asDouble(rows.front().value(1));
    out.puRevient = Currency::fromDouble(asDouble(rows.front().value(2)));
    return out;
}

Refusal saveProductionOrder(TDataModule1 &module, ProductionOrder &order)
{
    // Every check here runs before the lock. A negative quantity passes; zero and non-finite
    // values do not.
    if (userLevelBelow(3))
        return refused("strmsgAccessLevel", levelDetail(3));
    order.noOrdre = order.noOrdre.trimmed();
    if (order.noOrdre.isEmpty())
        return refused("strstrOrdreProduction");
    if (const Refusal out = composedArticleRefusal(module, order.codeArticle); !out.ok())
        return out;
    if (!std::isfinite(order.quantite) || order.quantite == 0)
        return refused("strmsgIncorrectQty");
    if (order.libelle.trimmed().isEmpty())
        return refused("strmsgLibelleObligatoire");
    // "C" is accepted on save, although validation only runs "A" and "D" orders.
    if (order.typeOrdre != QLatin1String("A") && order.typeOrdre != QLatin1String("D") &&
        order.typeOrdre != QLatin1String("C"))
        return refused("strmsgSelectTypeOrdre");
    if (!order.dateOrdre.isValid())
        order.dateOrdre = QDate::currentDate();

    // The work runs on a copy, so `order` is overwritten only once the unit has been kept.
    ProductionOrder saved = order;
    const Refusal out = productionUnit(
        module, QStringLiteral("TfmNomenclature.cmdPostClick"), {QStringLiteral("Production")},
        [&](Database &db) -> Refusal {
            std::optional<ProductionOrder> stored;
            // An existing order is read again under the lock. If it was deleted elsewhere, the
            // save is refused.
            if (saved.numLigne != 0) {
                stored = readOrder(db, saved.numLigne);
                if (!stored)
                    return refused("strmsgOrderGone");
                // What a validation moved stays as it was moved.
                if (stored->valider && (stored->codeArticle != saved.codeArticle ||
                                        !qFuzzyCompare(1 + stored->quantite, 1 + saved.quantite)))
                    return refused("strmsgPieceValider");
            }
            if (numberUsedElsewhere(db, saved.noOrdre, saved.numLigne)) {
                // Only a new order whose number was proposed gets a fresh number. A typed number,
                // or an edited order, is refused when the number is taken.
                if (!saved.numberProposed || saved.numLigne != 0)
                    return refused("strstrOrdreAlreadyUsed", saved.noOrdre);
                // Another workstation stored the number proposed: the next
                // free one, under the table's lock.
                saved.noOrdre = proposedNumber(module);
            }
            // The label is cut to 50 characters and id_sortiestock to 10.
            const QVariantList values{saved.noOrdre,
                                      saved.dateOrdre,
                                      saved.typeOrdre,
                                      saved.codeArticle,
                                      saved.quantite,
                                      saved.libelle.left(50),
                                      saved.idSortieStock.left(10)};
            if (saved.numLigne == 0) {
                // MAX + 1 is computed under the table's lock. An empty table gives NULL, read as
                // 0, so the first row is 1.
                saved.numLigne =
                    db.scalar(QStringLiteral("SELECT MAX(Num_Ligne) FROM Production")).toInt() + 1;
                db.exec(
                    QStringLiteral("INSERT INTO Production (No_Ordre, Date_Ordre, Type_Ordre, Code_Article, "
                                   "Quantite, Libelle, id_sortiestock, Num_Ligne, valider, pu_revient) "
                                   "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                    QVariantList(values) << saved.numLigne << false << 0.0);
            } else {
                db.exec(QStringLiteral("UPDATE Production SET No_Ordre = ?, Date_Ordre = ?, Type_Ordre = ?, "
                                       "Code_Article = ?, Quantite = ?, Libelle = ?, id_sortiestock = ? "
                                       "WHERE Num_Ligne = ?"),
                        QVariantList(values) << saved.numLigne);
                // valider and pu_revient are not part of the UPDATE, so the copy takes them from
                // the stored row.
                saved.valider = stored->valider;
                saved.puRevient = stored->puRevient;
            }
            return {};
        });
    if (!out.ok())
        return out;
    // Worked out from the caller's order before it is overwritten, to pick the journal label.
    const bool created = order.numLigne == 0;
    order = saved;
    order.numberProposed = false;
    // The journal entry is written only after the unit has been kept, using the number actually
    // stored.
    module.LogTransaction(text(created ? "strstrCreatingOrdre" : "strmsgEditingOrdre") +
                          QStringLiteral("  ") + order.noOrdre);
    return out;
}

Refusal deleteProductionOrder(TDataModule1 &module, int numLigne)
{
    if (userLevelBelow(3))
        return refused("strmsgAccessLevel", levelDetail(3));
    QString number;
    const Refusal out =
        productionUnit(module, QStringLiteral("TfmListeProduction.mnDeleteClick"),
                       {QStringLiteral("Production")}, [&](Database &db) -> Refusal {
                           // Read under the lock. A validated order is refused because its stock
                           // has already moved.
                           const std::optional<ProductionOrder> o = readOrder(db, numLigne);
                           if (!o)
                               return refused("strmsgOrderGone");
                           if (o->valider)
                               return refused("strmsgAlreadyValider", o->noOrdre);
                           number = o->noOrdre;
                           db.exec(QStringLiteral("DELETE FROM Production WHERE Num_Ligne = ?"), {numLigne});
                           return {};
                       });
    // The number captured inside the unit is used here, since the row no longer exists.
    if (out.ok())
        module.LogTransaction(journalText(kTextDeleted, "strstrOrderDeleted") + QStringLiteral(" ") + number);
    return out;
}

void ProductionAnswers::accept(const Refusal &question)
{
    // Records the answer to one question by its key. Any other refusal leaves the answers
    // unchanged.
    if (question.is("strmsgItemStockNotManaged"))
        unmanagedElements = true;
    else if (question.is("strmsgCannotModifyCodeBase"))
        notAlone = true;
    else if (question.is("strmsgSurplusStock"))
        surplus = true;
}

bool isProductionQuestion(const Refusal &out)
{
    // True only for the three questions a user may answer with yes. The same key raised from
    // another module does not count.
    return out.module == QLatin1String(kModule) &&
           (out.is("strmsgItemStockNotManaged") || out.is("strmsgCannotModifyCodeBase") ||
            out.is("strmsgSurplusStock"));
}

Refusal validateProductionOrder(TDataModule1 &module, int numLigne, const ProductionAnswers &answers)
{
    // The level before any lock or question.
    if (userLevelBelow(4))
        return refused("strmsgAccessLevel", levelDetail(4));
    // This first pass reads without locks and raises the questions. Its checks are repeated under
    // the locks.
    Database &company = dm::companyDb(module.Session1);
    const std::optional<ProductionOrder> read = readOrder(company, numLigne);
    if (!read)
        return refused("strmsgOrderGone");
    if (read->valider)
        return refused("strmsgPieceValider");
    // "C" orders stop here.
    if (read->typeOrdre != QLatin1String("A") && read->typeOrdre != QLatin1String("D"))
        return refused("strmsgSelectTypeOrdre");
    // Written as !(q > 0) so that NaN is refused too.
    if (!(read->quantite > 0) || !std::isfinite(read->quantite))
        return refused("strmsgIncorrectQty");
    const std::vector<BillRow> bill = billOf(company, read->codeArticle);
    if (bill.empty())
        return refused("strmsgIsNotComposed", read->codeArticle);
    if (!answers.unmanagedElements)
        for (const BillRow &row : bill)
            if (!row.element.managed)
                return refused("strmsgItemStockNotManaged");
    const QString label = QStringLiteral("TfmNomenclature.cmdValiderClick");
    // The user count is taken before the locks. Answering notAlone skips it.
    if (!answers.notAlone && !dm::userAlone(module, label))
        return refused("strmsgCannotModifyCodeBase");

    QString number;
    const Refusal out =
        productionUnit(module, label,
                       {QStringLiteral("Production"), QStringLiteral("Article"), QStringLiteral("Mvt_Stk"),
                        QStringLiteral("det_dep"), QStringLiteral("Compose")},
                       [&](Database &db) -> Refusal {
                           // Read again under the locks: another workstation may have
                           // validated, changed or deleted it since.
                           const std::optional<ProductionOrder> order = readOrder(db, numLigne);
                           if (!order)
                               return refused("strmsgOrderGone");
                           if (order->valider)
                               return refused("strmsgPieceValider");
                           if (!(order->quantite > 0) || !std::isfinite(order->quantite))
                               return refused("strmsgIncorrectQty");
                           const std::vector<BillRow> rows = billOf(db, order->codeArticle);
                           if (rows.empty())
                               return refused("strmsgIsNotComposed", order->codeArticle);
                           // Elements missing from Article are only checked under the locks,
                           // before anything moves.
                           for (const BillRow &row : rows)
                               if (!row.element.exists)
                                   return refused("strmsgCodeInexistant", row.codeElement);
                           number = order->noOrdre;
                           // The type is tested again because the stored order may have changed
                           // since the first pass.
                           if (order->typeOrdre == QLatin1String("A"))
                               return assemble(module, db, *order, rows);
                           if (order->typeOrdre == QLatin1String("D"))
                               return dismantle(module, db, *order, rows, answers.surplus);
                           return refused("strmsgSelectTypeOrdre");
                       });
    // Logged only when the unit was kept, with the number read under the locks.
    if (out.ok())
        module.LogTransaction(journalText(kTextValidated, "strstrOrderValidated") + QStringLiteral(" : ") +
                              number);
    return out;
}

} // namespace tdv::data
