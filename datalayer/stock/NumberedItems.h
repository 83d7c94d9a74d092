#pragma once
// The register of numbered items (Inv, company database): one row per
// physical item carrying an inventory tag (a machine, a tool), with its
// article, warehouse, condition (Etat, common database), brand (Marque),
// purchase price and the invoice and movement that brought it in. The
// register computes nothing and changes no stock.
//
// Writes are units of work: the level first (3 to add or change, 4 to
// delete: box and SilentAbort), the write lock of Inv (held elsewhere: the
// refusal "strmsgTableBusy"), one transaction.
//
//   tdv::data::NumberedItems items(module);
//   NumberedItem item = NumberedItems::blank();          // dated today
//   item.newNum = "T-0001"; item.article = "A1"; item.depot = "D1";
//   if (Refusal r = items.add(item, &id); !r.ok()) refuse(r.text());
//   QStringList title = items.printTitle(filter);         // three lines, "Tous" without criteria

#include "datalayer/routines/Refusal.h"
#include "platform/report/PreparedReport.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

class TDataModule1;

namespace tdv::data {

struct NumberedItem {
    int id = 0; // Num_Ligne
    QString newNum;
    QString prevNum; // empty: the new number
    std::optional<QDate> dateInv;
    QString article;
    QString depot;
    int condition = 0; // Code_Etat; 0 none
    int brand = 0;     // Code_Marque; 0 none
    double price = 0;
    QString invoice;
    std::optional<QDate> invoiceDate;
    QString movement;
    // read only
    QString conditionName;
    QString brandName;
};

// An identifier and its name (conditions, brands), in table order.
struct NamedId {
    int id = 0;
    QString name;
};

struct ItemFilter {
    bool all = true; // "tous les inventaires"
    bool byArticle = false;
    QString article;
    bool byDepot = false;
    QString depot;
    bool oneCondition = false; // "d'un etat"
    int condition = 0;
    QString conditionName;
};

enum class ItemOrder { Id, NewNum, Article, Depot };

class NumberedItems {
public:
    explicit NumberedItems(TDataModule1 &module);

    // A new row: dated today, price 0.
    static NumberedItem blank(const QDate &today = QDate::currentDate());
    // The first exact (case-sensitive) match of `name`; 0 none.
    static int idOf(const QList<NamedId> &list, const QString &name);

    QList<NamedId> conditions() const; // at most 100
    QList<NamedId> brands() const;     // at most 1000

    std::vector<NumberedItem> rows(const ItemFilter &filter = {}, ItemOrder order = ItemOrder::Id) const;
    // No criterion ticked; an unknown article; an unknown warehouse.
    Refusal checkFilter(const ItemFilter &filter) const;
    // Both numbers (the old one defaults to the new), the article, the
    // warehouse, the dates.
    Refusal checkItem(const NumberedItem &item) const;

    Refusal add(const NumberedItem &item, int *id = nullptr); // level 3
    Refusal change(const NumberedItem &item);                 // level 3; the row item.id
    Refusal remove(int id);                                   // level 4

    // The three lines of the printed title, each at most 40 characters.
    static QStringList printTitle(const ItemFilter &filter);

private:
    TDataModule1 &module_;
};

// The printed register ("Edition des inventaires"): the rows `filter`
// selects, the company's name and the three title lines. Throws
// tdv::report::ReportError when it cannot be prepared.
tdv::report::PreparedReport numberedItemsReport(TDataModule1 &module, const ItemFilter &filter);

} // namespace tdv::data
