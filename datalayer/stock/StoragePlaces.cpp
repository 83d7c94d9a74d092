/*
 * Manages storage places, which live in the company database's emplacement table, and their types,
 * which live in the common "quelsor" database's type_emplacement table. It also places warehouse
 * rows (det_dep) on a place. Because the two tables are in different databases, listings read the
 * types first and attach each place's type name from a hash. Every write checks the access level,
 * then runs in a locked unit of work that commits only when the returned Refusal is ok; type
 * writes use onTypes on the common database. Refusal texts are keyed by form name, kPlace for
 * places and kType for types.
 */
#include "datalayer/stock/StoragePlaces.h"

#include "datalayer/TDataModule1.h"
#include "datalayer/TDataModule1_p.h"
#include "datalayer/articles/ArticleStock.h"
#include "datalayer/routines/Uroutine.h"
#include "datalayer/stock/StockWork_p.h"
#include "platform/db/Database.h"

#include <QHash>

#include <optional>

namespace tdv::data {

namespace {

using db::Database;
using dm::asDouble;

constexpr const char *kPlace = "TfrmEmplacement";
constexpr const char *kType = "TfrmTypeEmplacement";

const RefusalTexts kPlaceTexts(
    kPlace,
    {{"strmsgSelectType", "Veuillez sélectionner un type d'emplacement."},
     {"strmsgEnterCode", "Saisie du code emplacement obligatoire."},
     {"strmsgEnterLabel", "Saisie du libellé de l'emplacement obligatoire."},
     {"strmsgLocationIdAlreadyUsed", "Code emplacement déjà utilisé."},
     {"strmsgDeleteNotAllowed", "Suppression interdite : des articles sont stockés à l'emplacement courant"},
     {"strmsgPlaceGone", "Cet emplacement n'existe plus."},
     {"strmsgPlaceElsewhere", "Cet emplacement appartient à un autre dépôt."},
     {"strmsgRowGone", "Une ligne de stock n'existe plus (supprimée sur un autre poste)."}});

const RefusalTexts kTypeTexts(
    kType, {{"strmsgMaxChars", "La saisie ne doit pas excéder 30 caractères !"},
            {"strmsgTypeExists", "Type d'emplacement déjà saisi"},
            {"strmsgCannotDelete",
             "La suppression n'est pas autorisée, motif :\ndéjà utilisé par la table des emplacements."}});

Database &commonDatabase(TDataModule1 &module)
{
    return *module.Session1.openDatabase(QStringLiteral("quelsor"));
}

// One unit of work on the common types table.
template <class Work> Refusal onTypes(TDataModule1 &module, const QString &label, Work &&work)
{
    // The commit rule keeps the write only when the work returns no refusal; a refusal rolls the
    // transaction back.
    return dm::lockedUnitOfWorkOn(module, commonDatabase(module), label, {QStringLiteral("type_emplacement")},
                                  std::forward<Work>(work), [](const Refusal &r) { return r.ok(); });
}

// The count as the refusal gives it ("###00").
QString count(int n)
{
    // rightJustified pads to at least two digits and does not truncate: 3 gives " : 03", 123 gives
    // " : 123".
    return QStringLiteral(" : ") + QString::number(n).rightJustified(2, QLatin1Char('0'));
}

// A place from the columns EMPL_ID, EMPL_CODE, CODE_DEPOT, EMPL_LIBELLE,
// EMPL_CAPACITE, EMPL_VOLUME, EMPL_SURFACE, EMPL_TYPE; its type's name from `names`.
StoragePlace placeFrom(const QVariantList &r, const QHash<int, QString> &names)
{
    StoragePlace p;
    p.id = r.at(0).toInt();
    p.code = r.at(1).toString();
    p.depot = r.at(2).toString();
    p.label = r.at(3).toString();
    p.capacity = asDouble(r.at(4));
    p.volume = asDouble(r.at(5));
    p.surface = asDouble(r.at(6));
    p.type = r.at(7).toInt();
    // A type missing from `names` gives an empty type name.
    p.typeName = names.value(p.type);
    return p;
}

QHash<int, QString> typeNames(Database &common)
{
    QHash<int, QString> names;
    for (const PlaceType &t : placeTypes(common))
        names.insert(t.id, t.name);
    return names;
}

} // namespace

QList<StoragePlace> storagePlaces(Database &company, Database &common, const QString &depot)
{
    const QHash<int, QString> names = typeNames(common);
    QList<StoragePlace> list;
    for (const QVariantList &r :
         company.rows(QStringLiteral(
                          "SELECT EMPL_ID, EMPL_CODE, CODE_DEPOT, EMPL_LIBELLE, EMPL_CAPACITE, EMPL_VOLUME, "
                          "EMPL_SURFACE, EMPL_TYPE FROM emplacement WHERE CODE_DEPOT = ? ORDER BY EMPL_CODE"),
                      {depot}))
        list << placeFrom(r, names);
    // The query already orders by code, and the stable sort keeps that order within each type.
    // Places A2/Rack, A1/Bac and A3/bac come out as A1, A3, A2, because the name comparison
    // ignores case.
    std::stable_sort(list.begin(), list.end(), [](const StoragePlace &a, const StoragePlace &b) {
        return a.typeName.compare(b.typeName, Qt::CaseInsensitive) < 0;
    });
    return list;
}

QList<StoragePlace> placeList(Database &company, Database &common, PlaceOrder order, bool descending)
{
    const QHash<int, QString> names = typeNames(common);
    // The order enum indexes this array, so its values must stay within these eight columns and in
    // this order.
    static const char *const columns[] = {"E.EMPL_ID",     "E.EMPL_CODE",   "E.EMPL_LIBELLE",
                                          "E.EMPL_TYPE",   "E.CODE_DEPOT",  "E.EMPL_CAPACITE",
                                          "E.EMPL_VOLUME", "E.EMPL_SURFACE"};
    // The direction applies both to the chosen column and to the EMPL_ID tie-break, so equal keys
    // keep a stable order in either direction.
    const QString sql =
        QStringLiteral("SELECT E.EMPL_ID, E.EMPL_CODE, E.CODE_DEPOT, E.EMPL_LIBELLE, E.EMPL_CAPACITE, "
                       "E.EMPL_VOLUME, E.EMPL_SURFACE, E.EMPL_TYPE, D.nom_depot FROM emplacement E LEFT JOIN "
                       "Depot D ON D.Code_depot = E.CODE_DEPOT ORDER BY %1 %2, E.EMPL_ID %2")
            .arg(QLatin1String(columns[int(order)]),
                 descending ? QStringLiteral("DESC") : QStringLiteral("ASC"));
    QList<StoragePlace> list;
    for (const QVariantList &r : company.rows(sql)) {
        StoragePlace p = placeFrom(r, names);
        // Column 8 is the LEFT JOINed depot name; a place whose depot has no Depot row gets an
        // empty name.
        p.depotName = r.at(8).toString();
        list << p;
    }
    return list;
}

QList<PlaceType> placeTypes(Database &common)
{
    QList<PlaceType> list;
    for (const QVariantList &r : common.rows(QStringLiteral(
             "SELECT TYPE_EMPL_ID, TYPE_EMPLACEMENT FROM type_emplacement ORDER BY TYPE_EMPL_ID")))
        list << PlaceType{r.at(0).toInt(), r.at(1).toString()};
    return list;
}

QString suggestedPlaceCode(const QString &depot, const QString &typeName)
{
    // Depot "D1 " and type "palette" give "D1-PA-"; the user completes the code after the last
    // dash.
    return depot.trimmed() + QLatin1Char('-') + typeName.trimmed().left(2).toUpper() + QLatin1Char('-');
}

StoragePlaces::StoragePlaces(TDataModule1 &module) : module_(module) {}

Refusal StoragePlaces::checkEditor(const StoragePlace &place)
{
    // The checks run in the editor's order, and only the first failure is returned.
    if (place.type <= 0)
        return Refusal::refused(kPlace, "strmsgSelectType");
    if (place.code.trimmed().isEmpty())
        return Refusal::refused(kPlace, "strmsgEnterCode");
    if (place.label.trimmed().isEmpty())
        return Refusal::refused(kPlace, "strmsgEnterLabel");
    return {};
}

Refusal StoragePlaces::add(const StoragePlace &place, int *id)
{
    // As every stock write: 3 to create or change, 4 to delete.
    CheckAccessLevel(3);
    if (Refusal r = checkEditor(place); !r.ok())
        return r;
    // The code is stored trimmed and cut to 20 characters, and the label to 30. The duplicate test
    // below uses the cut code, so two codes that differ only past character 20 collide.
    const QString code = place.code.trimmed().left(20);
    return dm::lockedUnitOfWork(
        module_, QStringLiteral("TfmDepot.AddEmplacement"), {QStringLiteral("emplacement")},
        [&](Database &db) {
            // The uniqueness test ignores case and spans every depot, because the query has no
            // depot filter.
            if (dm::anyRow(
                    db, QStringLiteral("SELECT EMPL_ID FROM emplacement WHERE UPPER(EMPL_CODE) = UPPER(?)"),
                    {code}))
                return Refusal::refused(kPlace, "strmsgLocationIdAlreadyUsed");
            // The next identifier is taken while the emplacement lock is held, so two workstations
            // cannot receive the same EMPL_ID.
            const int next = module_.GetNextId(QStringLiteral("database"),
                                               QStringLiteral("select max(EMPL_ID) as numero from "
                                                              "emplacement"));
            db.exec(QStringLiteral(
                        "INSERT INTO emplacement (EMPL_ID, EMPL_CODE, CODE_DEPOT, EMPL_LIBELLE, "
                        "EMPL_CAPACITE, EMPL_VOLUME, EMPL_SURFACE, EMPL_TYPE) VALUES (?, ?, ?, ?, ?, ?, "
                        "?, ?)"),
                    {next, code, place.depot.trimmed(), place.label.trimmed().left(30), place.capacity,
                     place.volume, place.surface, place.type});
            if (id)
                *id = next;
            return Refusal{};
        },
        [](const Refusal &r) { return r.ok(); });
}

Refusal StoragePlaces::change(const StoragePlace &place)
{
    CheckAccessLevel(3);
    if (Refusal r = checkEditor(place); !r.ok())
        return r;
    const QString code = place.code.trimmed().left(20);
    return dm::lockedUnitOfWork(
        module_, QStringLiteral("TfrmListeEmplacement.Modifier"), {QStringLiteral("emplacement")},
        [&](Database &db) {
            const QVariant stored =
                db.scalar(QStringLiteral("SELECT EMPL_CODE FROM emplacement WHERE EMPL_ID = ?"), {place.id});
            if (!stored.isValid())
                return Refusal::refused(kPlace, "strmsgPlaceGone");
            // The duplicate search runs only when the code differs from the stored one, so saving
            // a place with its own code passes.
            if (stored.toString() != code &&
                dm::anyRow(
                    db, QStringLiteral("SELECT EMPL_ID FROM emplacement WHERE UPPER(EMPL_CODE) = UPPER(?)"),
                    {code}))
                return Refusal::refused(kPlace, "strmsgLocationIdAlreadyUsed");
            db.exec(
                QStringLiteral("UPDATE emplacement SET EMPL_CODE = ?, CODE_DEPOT = ?, EMPL_LIBELLE = ?, "
                               "EMPL_CAPACITE = ?, EMPL_VOLUME = ?, EMPL_SURFACE = ?, EMPL_TYPE = ? WHERE "
                               "EMPL_ID = ?"),
                {code, place.depot.trimmed(), place.label.trimmed().left(30), place.capacity, place.volume,
                 place.surface, place.type, place.id});
            return Refusal{};
        },
        [](const Refusal &r) { return r.ok(); });
}

Refusal StoragePlaces::remove(int id)
{
    CheckAccessLevel(4);
    return dm::lockedUnitOfWork(
        module_, QStringLiteral("TfmDepot.DeleteEmplacement"),
        {QStringLiteral("emplacement"), QStringLiteral("det_dep")},
        [&](Database &db) {
            // det_dep is locked as well, so no row can be placed here between this count and the
            // delete. Three placed rows give the refusal suffix " : 03".
            const int placed =
                db.scalar(QStringLiteral("SELECT COUNT(*) FROM det_dep WHERE EMPL_ID = ?"), {id}).toInt();
            if (placed > 0)
                return Refusal::refused(kPlace, "strmsgDeleteNotAllowed", count(placed));
            // Zero rows deleted means another workstation already removed the place.
            if (db.exec(QStringLiteral("DELETE FROM emplacement WHERE EMPL_ID = ?"), {id}) == 0)
                return Refusal::refused(kPlace, "strmsgPlaceGone");
            return Refusal{};
        },
        [](const Refusal &r) { return r.ok(); });
}

Refusal StoragePlaces::placeArticles(const QString &depot, Placing which, const QList<int> &rows, int placeId)
{
    QList<int> lines;
    switch (which) {
    case Placing::Selected:
        lines = rows;
        break;
    case Placing::Current:
        // Current takes only the first given row, and no row at all when the list is empty.
        if (!rows.isEmpty())
            lines << rows.first();
        break;
    case Placing::All:
        // All reads every det_dep row of the depot outside any lock; the assignment call then
        // works on that list.
        for (const QVariantList &r :
             dm::companyDb(module_.Session1)
                 .rows(QStringLiteral("SELECT num_ligne FROM det_dep WHERE Code_depot = ?"), {depot}))
            lines << r.at(0).toInt();
        break;
    }
    // The article card's placing: level, locks, all rows or none.
    switch (ArticleStock(module_).assignStoragePlace(depot, lines, placeId)) {
    case StockRefusal::None:
        return {};
    case StockRefusal::PlaceElsewhere:
        return Refusal::refused(kPlace, "strmsgPlaceElsewhere");
    case StockRefusal::UnknownPlace:
        return Refusal::refused(kPlace, "strmsgPlaceGone");
    // Any other StockRefusal from the assignment is reported as a row that no longer exists.
    default:
        return Refusal::refused(kPlace, "strmsgRowGone");
    }
}

int StoragePlaces::addType(const QString &name)
{
    // Type writes need level 5, above the 3 and 4 required for places.
    CheckAccessLevel(5);
    int next = 0;
    // The Refusal of the unit of work is not used here; the caller receives only the identifier
    // set inside it.
    onTypes(module_, QStringLiteral("TfrmTypeEmplacement.AjouterClick"), [&](Database &db) {
        next = module_.GetNextId(QStringLiteral("quelsor"),
                                 QStringLiteral("select max(TYPE_EMPL_ID) as numero from type_emplacement"));
        db.exec(QStringLiteral("INSERT INTO type_emplacement (TYPE_EMPL_ID, TYPE_EMPLACEMENT) VALUES (?, ?)"),
                {next, name.trimmed().left(30)});
        return Refusal{};
    });
    return next;
}

Refusal StoragePlaces::renameType(int id, const QString &name)
{
    CheckAccessLevel(5);
    const QString wanted = name.trimmed();
    // The length is checked after trimming, so surrounding spaces do not count toward the 30
    // characters.
    if (wanted.size() > 30)
        return Refusal::refused(kType, "strmsgMaxChars");
    return onTypes(module_, QStringLiteral("TfrmTypeEmplacement.ModifierClick"), [&](Database &db) {
        const QString old =
            db.scalar(QStringLiteral("SELECT TYPE_EMPLACEMENT FROM type_emplacement WHERE TYPE_EMPL_ID = ?"),
                      {id})
                .toString();
        // An unchanged name writes nothing and succeeds. The comparison is exact, so a change of
        // case only is still checked against the other types.
        if (wanted == old)
            return Refusal{};
        if (dm::anyRow(
                db,
                QStringLiteral("SELECT TYPE_EMPL_ID FROM type_emplacement WHERE UPPER(TYPE_EMPLACEMENT) = "
                               "UPPER(?)"),
                {wanted}))
            return Refusal::refused(kType, "strmsgTypeExists");
        db.exec(QStringLiteral("UPDATE type_emplacement SET TYPE_EMPLACEMENT = ? WHERE TYPE_EMPL_ID = ?"),
                {wanted, id});
        return Refusal{};
    });
}

Refusal StoragePlaces::removeType(int id)
{
    // Places are in the company database, so this test runs there before the unit of work on the
    // common types table.
    if (dm::anyRow(dm::companyDb(module_.Session1),
                   QStringLiteral("SELECT EMPL_ID FROM emplacement WHERE EMPL_TYPE = ?"), {id}))
        return Refusal::refused(kType, "strmsgCannotDelete");
    CheckAccessLevel(5);
    return onTypes(module_, QStringLiteral("TfrmTypeEmplacement.SupprimerClick"), [&](Database &db) {
        db.exec(QStringLiteral("DELETE FROM type_emplacement WHERE TYPE_EMPL_ID = ?"), {id});
        return Refusal{};
    });
}

} // namespace tdv::data
