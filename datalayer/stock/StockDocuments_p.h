#pragma once
// What the stock entries and exits share (not part of the data layer's
// interface): the facts of an article they post, the warehouse row a line
// needs, the documents' eight-digit keys.

#include "datalayer/TDataModule1.h"
#include "datalayer/TDataModule1_p.h"
#include "datalayer/routines/Uroutine.h"
#include "platform/db/Currency.h"
#include "platform/db/Database.h"

#include <QString>

namespace tdv::data {

struct StockArticle {
    bool exists = false;
    bool managed = false;
    bool composed = false;
    QString depot;
    double pamp = 0;
    db::Currency puAchat;
};

inline StockArticle stockArticle(db::Database &db, const QString &code)
{
    const auto rows = db.rows(QStringLiteral("SELECT STOCK_GERE, Compose, Code_depot, PAMP, Pu_achat_HT FROM "
                                             "Article WHERE ") +
                                  dm::sameCode("Code_article") + QStringLiteral(" ORDER BY Num_Ligne"),
                              {code, code});
    StockArticle a;
    if (rows.empty())
        return a;
    const QVariantList &r = rows.front();
    a.exists = true;
    a.managed = r.value(0).toBool();
    a.composed = r.value(1).toBool();
    a.depot = r.value(2).toString();
    a.pamp = dm::asDouble(r.value(3));
    a.puAchat = db::Currency::fromDouble(dm::asDouble(r.value(4)));
    return a;
}

// The article's stock row in the warehouse, made with nothing in it when
// missing (not in the "commercial" edition, which keeps no such rows).
inline void ensureWarehouseRow(db::Database &db, const QString &depot, const QString &code)
{
    if (depot.isEmpty() || Edition.compare(QLatin1String("commercial"), Qt::CaseInsensitive) == 0)
        return;
    if (dm::anyRow(db,
                   QStringLiteral("SELECT num_ligne FROM det_dep WHERE ") + dm::sameCode("Code_depot") +
                       QStringLiteral(" AND ") + dm::sameCode("Code_article"),
                   {depot, depot, code, code}))
        return;
    const int next = db.scalar(QStringLiteral("SELECT MAX(num_ligne) FROM det_dep")).toInt() + 1;
    db.exec(
        QStringLiteral("INSERT INTO det_dep (num_ligne, Code_depot, Code_article, Stock_actuel, Stock_Min, "
                       "Stock_Max) VALUES (?, ?, ?, 0, 0, 0)"),
        {next, depot, code});
}

// A stock document's key: eight digits.
inline QString stockDocumentId(qint64 value, int width = 8)
{
    return QStringLiteral("%1").arg(value, width, 10, QLatin1Char('0'));
}

} // namespace tdv::data
