/*
 * Reads and maintains the Depot table of warehouses. It lists them, looks one up, finds the main
 * warehouse (the smallest code), lists a warehouse's article rows, and splits a code into letters
 * and digits. Warehouses adds the create, modify and remove commands. These check the access level
 * and the fields first, then work inside dm::lockedUnitOfWork, which keeps the changes only when
 * the returned Refusal is ok. A code change renames the warehouse in Depot and in every
 * codeHolders table that has a Code_depot column, while locks are held on all of those tables.
 */
#include "datalayer/stock/Warehouses.h"

#include "datalayer/TDataModule1.h"
#include "datalayer/TDataModule1_p.h"
#include "datalayer/routines/Uroutine.h"
#include "datalayer/stock/StockWork_p.h"
#include "platform/db/Database.h"
#include "platform/i18n/Translator.h"

namespace tdv::data {

namespace {

using db::Database;
using dm::asDouble;

// Form names under which the card's refusal keys are looked up.
constexpr const char *kCard = "TfmDepot";
constexpr const char *kList = "TfmListeDepot";

// The card's refusal keys, each listed with its French text.
const RefusalTexts kCardTexts(
    kCard, {{"strmsgEnterStoreId", "Le code entité est obligatoire"},
            {"strmsgEnterStoreName", "Le nom de l'entité est obligatoire."},
            {"strmsgStoreIdTooLong", "Le code entité ne doit pas dépasser 8 caractères."},
            {"strmsgCannotModifyMainCode", "Le code de l'entité principale ne peut pas être modifié."},
            {"strmsgCannotModifyCodeBase",
             "La modification des codes de bases ne doit être effectuée\nque lorsqu'aucun autre utilisateur "
             "n'est connecté à la base"},
            {"strmsgStoreIdAlreadyUsed", "Code entité déjà utilisé (dépôt/magasin)"},
            {"strmsgStoreGone", "Cette entité n'existe plus (supprimée sur un autre poste)."}});

// The list's refusal keys with their French texts. strmsgCannotDeleteStock and strmsgIsUsedOntable
// get extra text appended by remove.
const RefusalTexts
    kListTexts(kList, {{"strmsgCannotDeleteMainStore", "Le dépôt principal ne peut pas être supprimé."},
                       {"strmsgCannotDeleteStock", "Des stocks ont été mouvementés dans ce"},
                       {"strmsgIsUsedOntable", "est utilisé dans les tables suivantes :"},
                       {"strmsgStoreGone", "Cette entité n'existe plus (supprimée sur un autre poste)."}});

// The Depot columns, in WarehouseFields' order.
const QString kColumns = QStringLiteral("Code_depot, nom_depot, localisation_depot, ville, code_post, "
                                        "responsable, fonction, Adresse_Resp, Ville_Resp, tel");

// Maps by position and uses at(), so each row must hold all ten kColumns values in order.
WarehouseFields fieldsOf(const QVariantList &r)
{
    return {r.at(0).toString(), r.at(1).toString(), r.at(2).toString(), r.at(3).toString(),
            r.at(4).toString(), r.at(5).toString(), r.at(6).toString(), r.at(7).toString(),
            r.at(8).toString(), r.at(9).toString()};
}

// Code and name are stored trimmed and the town is cut to 30 characters, so a 35-character town
// keeps its first 30. Every other field is stored as typed.
QVariantList valuesOf(const WarehouseFields &w)
{
    return {w.code.trimmed(), w.name.trimmed(), w.location,       w.town.left(30), w.postCode,
            w.manager,        w.role,           w.managerAddress, w.managerTown,   w.phone};
}

// A code used by a warehouse other than `except`, in any letter case.
bool codeUsed(Database &db, const QString &code, const QString &except = {})
{
    // UPPER on both sides makes the check ignore letter case, so "w1" collides with an existing
    // "W1".
    return dm::anyRow(
        db,
        QStringLiteral("SELECT Code_depot FROM Depot WHERE UPPER(Code_depot) = UPPER(?) AND Code_depot <> ?"),
        // A null text would bind NULL, which no code differs from.
        {code, except.isNull() ? QStringLiteral("") : except});
}

// The refusals of the fields themselves, before anything is read.
Refusal checkFields(const WarehouseFields &w)
{
    // The checks run in this order, and the length rule counts the trimmed code. For example, "
    // ABCDEFGHI " trims to 9 characters and is refused as too long.
    if (w.code.trimmed().isEmpty())
        return Refusal::refused(kCard, "strmsgEnterStoreId");
    if (w.name.trimmed().isEmpty())
        return Refusal::refused(kCard, "strmsgEnterStoreName");
    if (w.code.trimmed().size() > 8)
        return Refusal::refused(kCard, "strmsgStoreIdTooLong");
    return {};
}

// Uses the numbered text when one exists, otherwise the given French text.
QString journalText(int number, const char *french)
{
    const QString text = LoadLangString(number);
    return text.isEmpty() ? QString::fromUtf8(french) : text;
}

// Depot plus every table that holds a warehouse code, locked together when a code is renamed.
QStringList lockedTables()
{
    QStringList tables{QStringLiteral("Depot")};
    tables << Warehouses::codeHolders();
    return tables;
}

} // namespace

// ---- reading --------------------------------------------------------------------------------

QList<WarehouseFields> warehouseList(Database &company)
{
    // Listed in Code_depot order.
    QList<WarehouseFields> list;
    for (const QVariantList &r :
         company.rows(QStringLiteral("SELECT %1 FROM Depot ORDER BY Code_depot").arg(kColumns)))
        list << fieldsOf(r);
    return list;
}

// Nothing when no row has exactly that code.
std::optional<WarehouseFields> warehouse(Database &company, const QString &code)
{
    const std::vector<QVariantList> rows =
        company.rows(QStringLiteral("SELECT %1 FROM Depot WHERE Code_depot = ?").arg(kColumns), {code});
    if (rows.empty())
        return std::nullopt;
    return fieldsOf(rows.front());
}

// The smallest code in the database's ordering is the main warehouse. For example, between "D01"
// and "A02" the main one is "A02". An empty table gives a null value, which becomes an empty
// string.
QString mainWarehouse(Database &company)
{
    return company.scalar(QStringLiteral("SELECT MIN(Code_depot) FROM Depot")).toString();
}

QList<WarehouseArticle> warehouseArticles(Database &company, const QString &code)
{
    // The LEFT joins keep a det_dep row whose article or location is missing. Its name and place
    // then read as empty, and its place id as 0.
    static const QString sql = QStringLiteral(
        "SELECT d.num_ligne, d.Code_article, a.Nom_Article, d.EMPL_ID, e.EMPL_LIBELLE, d.Stock_actuel, "
        "d.Stock_Min, d.Stock_Max, a.Stock_actuel FROM det_dep d "
        "LEFT OUTER JOIN Article a ON a.Code_article = d.Code_article "
        "LEFT OUTER JOIN emplacement e ON e.EMPL_ID = d.EMPL_ID "
        "WHERE d.Code_depot = ? ORDER BY d.Code_article, d.num_ligne");
    QList<WarehouseArticle> list;
    for (const QVariantList &r : company.rows(sql, {code})) {
        WarehouseArticle a;
        a.numLigne = r.at(0).toInt();
        a.codeArticle = r.at(1).toString();
        a.name = r.at(2).toString();
        a.placeId = r.at(3).toInt();
        a.place = r.at(4).toString();
        a.stock = asDouble(r.at(5));
        a.minimum = asDouble(r.at(6));
        a.maximum = asDouble(r.at(7));
        a.articleStock = asDouble(r.at(8));
        list << a;
    }
    return list;
}

// The prefix takes up to the first two characters while they are A to Z, and the number gathers
// every digit anywhere in the code. For example, "AB12C3" gives "AB" and "123", and "a1" gives ""
// and "1".
CodeParts splitWarehouseCode(const QString &code)
{
    CodeParts parts;
    for (int i = 0; i < code.size() && i < 2; ++i) {
        const QChar c = code.at(i);
        if (c < QLatin1Char('A') || c > QLatin1Char('Z'))
            break;
        parts.prefix += c;
    }
    for (const QChar c : code)
        if (c.isDigit())
            parts.number += c;
    return parts;
}

// ---- commands -------------------------------------------------------------------------------

Warehouses::Warehouses(TDataModule1 &module) : module_(module) {}

// Built once. modify renames the code in these tables, and lockedTables locks them for that
// rename.
const QStringList &Warehouses::codeHolders()
{
    static const QStringList tables{QStringLiteral("Mvt_Stk"), QStringLiteral("Article"),
                                    QStringLiteral("num_serie"), QStringLiteral("Lots"),
                                    QStringLiteral("det_dep"), QStringLiteral("Entree_Stock"),
                                    QStringLiteral("Sortie_Stock"), QStringLiteral("Production"),
                                    QStringLiteral("emplacement"), QStringLiteral("encours_stock"),
                                    // They hold the code too: the article's stock summary and the
                                    // register of numbered items would otherwise name a warehouse
                                    // that no longer exists.
                                    QStringLiteral("Stocks"), QStringLiteral("Inv")};
    return tables;
}

// Cut to 8 characters to match the length rule of checkFields.
QString Warehouses::proposedCode()
{
    return module_
        .GetNextCode(QStringLiteral("database"), QStringLiteral("DEPOT"), QStringLiteral("CODE_DEPOT"),
                     module_.codificationPrefix("Code_Depot"))
        .left(8);
}

// The fields are checked before any lock is taken. Uniqueness is checked under the Depot lock,
// ignoring case.
Refusal Warehouses::create(const WarehouseFields &fields)
{
    CheckAccessLevel(4);
    if (Refusal r = checkFields(fields); !r.ok())
        return r;
    return dm::lockedUnitOfWork(
        module_, QStringLiteral("frmDepot"), {QStringLiteral("Depot")},
        [&](Database &db) {
            if (codeUsed(db, fields.code.trimmed()))
                return Refusal::refused(kCard, "strmsgStoreIdAlreadyUsed");
            db.exec(
                QStringLiteral("INSERT INTO Depot (%1) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)").arg(kColumns),
                valuesOf(fields));
            return Refusal{};
        },
        [](const Refusal &r) { return r.ok(); });
}

Refusal Warehouses::modify(const QString &oldCode, const WarehouseFields &fields)
{
    // The same label serves both the single-user check and the unit of work.
    static const QString label = QStringLiteral("frmArticle");
    CheckAccessLevel(4);
    if (Refusal r = checkFields(fields); !r.ok())
        return r;
    const QString newCode = fields.code.trimmed();
    const bool codeChanges = newCode != oldCode;
    // These early checks refuse without taking locks, and both are repeated under the locks.
    if (codeChanges) {
        if (oldCode == mainWarehouse(dm::companyDb(module_.Session1)))
            return Refusal::refused(kCard, "strmsgCannotModifyMainCode");
        // Every workstation's rows change their warehouse: only a user alone.
        if (!dm::userAlone(module_, label))
            return Refusal::refused(kCard, "strmsgCannotModifyCodeBase");
    }
    // Only a code change locks every code-holding table; other edits lock Depot alone.
    const QStringList tables = codeChanges ? lockedTables() : QStringList{QStringLiteral("Depot")};
    return dm::lockedUnitOfWork(
        module_, label, tables,
        [&](Database &db) {
            // The row may have been deleted elsewhere since the card was opened.
            if (!dm::anyRow(db, QStringLiteral("SELECT Code_depot FROM Depot WHERE Code_depot = ?"),
                            {oldCode}))
                return Refusal::refused(kCard, "strmsgStoreGone");
            if (codeChanges) {
                // Read again under the locks: another warehouse may have come first.
                if (oldCode == mainWarehouse(db))
                    return Refusal::refused(kCard, "strmsgCannotModifyMainCode");
                // oldCode is excluded, so renaming "w1" to "W1" does not collide with itself.
                if (codeUsed(db, newCode, oldCode))
                    return Refusal::refused(kCard, "strmsgStoreIdAlreadyUsed");
            }
            QVariantList values = valuesOf(fields);
            // oldCode is the eleventh bind value and fills the WHERE clause.
            values << oldCode;
            db.exec(
                QStringLiteral("UPDATE Depot SET Code_depot = ?, nom_depot = ?, localisation_depot = ?, "
                               "ville = ?, code_post = ?, responsable = ?, fonction = ?, Adresse_Resp = ?, "
                               "Ville_Resp = ?, tel = ? WHERE Code_depot = ?"),
                values);
            // Only tables that have a Code_depot column are updated, and each table name is
            // quoted.
            if (codeChanges)
                for (const QString &table : codeHolders())
                    if (db.fieldExists(table, QStringLiteral("Code_depot")))
                        db.exec(QStringLiteral("UPDATE %1 SET Code_depot = ? WHERE Code_depot = ?")
                                    .arg(Database::quote(table)),
                                {newCode, oldCode});
            return Refusal{};
        },
        [](const Refusal &r) { return r.ok(); });
}

Refusal Warehouses::remove(const QString &code)
{
    CheckAccessLevel(4);
    // Appends the translated table word after a blank line and a dash to the strmsgIsUsedOntable
    // text.
    const auto usedOn = [&](const char *word, const char *french) {
        return Refusal::refused(kList, "strmsgIsUsedOntable",
                                QStringLiteral("\n\n - ") + tdv::i18n::message(QString::fromLatin1(kList),
                                                                               QString::fromLatin1(word),
                                                                               QString::fromUtf8(french)));
    };
    const Refusal out = dm::lockedUnitOfWork(
        module_, QStringLiteral("TfmListeDepot.DeleteClick"), {QStringLiteral("Depot")},
        [&](Database &db) {
            if (!dm::anyRow(db, QStringLiteral("SELECT Code_depot FROM Depot WHERE Code_depot = ?"), {code}))
                return Refusal::refused(kList, "strmsgStoreGone");
            // The main warehouse can never be deleted, whatever it holds.
            if (code == mainWarehouse(db))
                return Refusal::refused(kList, "strmsgCannotDeleteMainStore");
            const auto holds = [&](const char *table) {
                return dm::anyRow(db,
                                  QStringLiteral("SELECT Code_depot FROM %1 WHERE Code_depot = ?")
                                      .arg(QLatin1String(table)),
                                  {code});
            };
            // The checks run in order: movements, then det_dep, Article and Inv. The first table
            // holding the code gives the refusal, so only one table is ever named.
            if (holds("Mvt_Stk"))
                return Refusal::refused(kList, "strmsgCannotDeleteStock", QStringLiteral("  ") + EntityWord);
            if (holds("det_dep"))
                return usedOn("strstrStore", "Dépôt");
            if (holds("Article"))
                return usedOn("strstrArticles", "Articles");
            if (holds("Inv"))
                return usedOn("strstrInventaires", "Inventaires");
            db.exec(QStringLiteral("DELETE FROM Depot WHERE Code_depot = ?"), {code});
            return Refusal{};
        },
        [](const Refusal &r) { return r.ok(); });
    // The journal line is built from two numbered texts, each with a French fallback, then the
    // code. It is written only once the deletion was kept.
    if (out.ok())
        module_.LogTransaction(journalText(2246, "Suppression") + QStringLiteral("  ") +
                               journalText(1659, "dépôt") + QStringLiteral(" : ") + code);
    return out;
}

} // namespace tdv::data
