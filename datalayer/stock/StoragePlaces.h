#pragma once
// Storage places of the warehouses (emplacement, company database) and their
// types (type_emplacement, common database: every company shares one list),
// and the placing of a warehouse's articles on a place.
//
// Each write is one unit of work: the level first (box and SilentAbort),
// then the write lock of the table it writes (held elsewhere: EngineError
// TableBusy, nothing written), then one transaction; another engine error
// is rolled back, logged, shown, SilentAbort. Refusals come back as a
// Refusal (module "TfrmEmplacement" for places, "TfrmTypeEmplacement" for
// types), nothing written.
//
//   tdv::data::StoragePlaces places(*DataModule1);
//   StoragePlace p{.code = "M0001-RA-1", .depot = "M0001", .label = "Rayon 1", .type = 2};
//   int id = 0;
//   if (Refusal r = places.add(p, &id); !r.ok()) refuse(r.text());   // code used, in any case
//   places.remove(id);                 // refused while stock rows are placed there (count given)
//   places.placeArticles("M0001", Placing::All, {}, id);
//   QString code = suggestedPlaceCode("M0001", "rayon");              // "M0001-RA-"

#include "datalayer/routines/Refusal.h"

#include <QList>
#include <QString>

class TDataModule1;

namespace tdv::db {
class Database;
}

namespace tdv::data {

struct StoragePlace {
    int id = 0;
    QString code;
    QString depot;
    QString label;
    double capacity = 0;
    double volume = 0;  // m3
    double surface = 0; // m2
    int type = 0;       // TYPE_EMPL_ID
    QString typeName;   // read only: the type's name in the common list
    QString depotName;  // read only: the warehouse's name (placeList)
};

struct PlaceType {
    int id = 0;
    QString name;
};

// The places of warehouse `depot`, by type name then code; the type names
// are read from the common database (not joined across databases).
QList<StoragePlace> storagePlaces(db::Database &company, db::Database &common, const QString &depot);
// The columns the list of every place sorts by.
enum class PlaceOrder { Id, Code, Label, Type, Depot, Capacity, Volume, Surface };
// Every place of the company with its type's and warehouse's names, by
// `order` (the type by its number), ties by identifier.
QList<StoragePlace> placeList(db::Database &company, db::Database &common, PlaceOrder order = PlaceOrder::Id,
                              bool descending = false);
// Every type, by identifier.
QList<PlaceType> placeTypes(db::Database &common);

// The code the place editor offers once a type is picked: the warehouse
// code, "-", the type name's first two characters in capitals, "-".
QString suggestedPlaceCode(const QString &depot, const QString &typeName);

// Which rows of the warehouse's article list a placing gives the place.
enum class Placing {
    Selected, // the rows given
    All,      // every stock row of the warehouse
    Current,  // the current row (the first of those given)
};

class StoragePlaces {
public:
    explicit StoragePlaces(TDataModule1 &module);

    // The editor's checks, in its order: a type, a code, a label.
    static Refusal checkEditor(const StoragePlace &place);

    // A new place of `place.depot` (level 3): the editor's checks, then its
    // code must not be used by any place of any warehouse, whatever the
    // letter case. Its identifier is the greatest one plus one (`id`).
    Refusal add(const StoragePlace &place, int *id = nullptr);

    // Changes place `place.id` (level 3): the editor's checks, then a code
    // that differs from the stored one (exactly) must not be used by any
    // place, whatever the letter case (a change of case alone is refused).
    Refusal change(const StoragePlace &place);

    // Deletes place `id` (level 4), refused while stock rows are placed
    // there: the refusal's detail gives their count (" : 03").
    Refusal remove(int id);

    // Gives the place `placeId` to the rows of `depot` that `which` names
    // (num_ligne of det_dep), all of them or none (level 4).
    Refusal placeArticles(const QString &depot, Placing which, const QList<int> &rows, int placeId);

    // Types (common database, level 5). A new name is cut to 30 characters.
    int addType(const QString &name);
    // Refused: a name above 30 characters; another name (compared exactly)
    // that a type already has in any letter case, the type itself included
    // (so a change of case alone is refused). The same name changes nothing.
    Refusal renameType(int id, const QString &name);
    // Refused while a place of the open company has the type.
    Refusal removeType(int id);

private:
    TDataModule1 &module_;
};

} // namespace tdv::data
