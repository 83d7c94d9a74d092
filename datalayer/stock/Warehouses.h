#pragma once
// The company's warehouses (Depot) and what the warehouse card and list do
// with them: save a new or changed warehouse, move a changed code into every
// table that holds it, delete an unused warehouse, and list its stock rows.
//
// Every write is one unit of work: the level is checked first (box and
// SilentAbort), then the write locks of the tables it writes (a table held
// elsewhere: EngineError TableBusy, nothing written), then one transaction.
// Any other engine error rolls everything back, goes to the error log under
// the command's label and is shown, then SilentAbort. A refusal the user can
// act on comes back as a Refusal (module "TfmDepot", or "TfmListeDepot" for
// deletions), nothing written.
//
//   tdv::data::Warehouses warehouses(*DataModule1);
//   WarehouseFields w{warehouses.proposedCode(), "Annexe"};   // "DP0003"
//   if (Refusal r = warehouses.create(w); !r.ok()) refuse(r.text());
//   w.code = "DP0009";
//   warehouses.modify("DP0003", w);      // alone only; every table moves in one transaction
//   warehouses.remove("DP0009");         // unused warehouses only, never the main one

#include "datalayer/routines/Refusal.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class TDataModule1;

namespace tdv::db {
class Database;
}

namespace tdv::data {

// The fields of a warehouse the card shows.
struct WarehouseFields {
    QString code;     // Code_depot, up to 8 characters
    QString name;     // nom_depot, required
    QString location; // localisation_depot
    QString town;     // ville
    QString postCode; // code_post
    QString manager;  // responsable
    QString role;     // fonction
    QString managerAddress;
    QString managerTown;
    QString phone; // tel
};

// One stock row of a warehouse as the card's "Articles" grid shows it.
struct WarehouseArticle {
    int numLigne = 0;
    QString codeArticle;
    QString name; // the article's name; empty when the article is gone
    int placeId = 0;
    QString place; // the storage place's label; empty when none
    double stock = 0;
    double minimum = 0;
    double maximum = 0;
    double articleStock = 0; // the article's total stock
};

// The warehouses, in code order (the first is the main warehouse).
QList<WarehouseFields> warehouseList(db::Database &company);
std::optional<WarehouseFields> warehouse(db::Database &company, const QString &code);
// The company's main warehouse: the first in code order; empty when none.
QString mainWarehouse(db::Database &company);
// The stock rows of `code`, by article code.
QList<WarehouseArticle> warehouseArticles(db::Database &company, const QString &code);

// Where each part of a code typed in two boxes goes: the prefix (up to two
// capitals A to Z at its start) and its digits.
struct CodeParts {
    QString prefix;
    QString number;
};
CodeParts splitWarehouseCode(const QString &code);

class Warehouses {
public:
    explicit Warehouses(TDataModule1 &module);

    // The code a new warehouse is offered: the warehouse prefix of the
    // codification table and the lowest free four-digit number.
    QString proposedCode();

    // Stores a new warehouse. Level 4. Refused: no code, no name, a code
    // longer than 8 characters, a code already used (in any letter case).
    Refusal create(const WarehouseFields &fields);

    // Stores the changes of warehouse `oldCode`. A changed code is refused
    // for the main warehouse, while another user is connected (or the users
    // cannot be counted), and when the new code is used; otherwise every
    // table of codeHolders() moves from the old code to the new one in the
    // same transaction as the warehouse itself. Level 4.
    Refusal modify(const QString &oldCode, const WarehouseFields &fields);

    // Deletes warehouse `code`, checking in this order: the main warehouse,
    // a stock movement, a stock row, an article whose main warehouse it is,
    // a numbered item (Inv). Level 4. Journalled once deleted.
    Refusal remove(const QString &code);

    // The tables whose Code_depot a code change rewrites, in the order they
    // are written (a table without the column in this folder is passed).
    // Document lines keep the code they were written with.
    static const QStringList &codeHolders();

private:
    TDataModule1 &module_;
};

} // namespace tdv::data
