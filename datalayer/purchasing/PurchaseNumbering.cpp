/*
 * Draws the next number for a document kind and moves the kind's counter to it, in one
 * transaction. It reads the counter row, steps past every number already used in the year of
 * `date`, writes the counter back and returns the formatted number.
 */
#include "datalayer/purchasing/PurchaseNumbering.h"

#include "datalayer/TDataModule1.h"
#include "datalayer/schema/DocumentKind.h"
#include "platform/db/Database.h"

namespace tdv::data {

QString takeNextFreeNumber(TDataModule1 &dm, const DocumentKind &kind, const QString &prefix,
                           const QDate &date)
{
    tdv::db::Database &db = dm.mydb;
    const QString code = QString::fromLatin1(kind.counterCode);
    // The prefix followed by the value padded with zeros to at least four digits: "BR" and 4 give
    // "BR0004", while 12345 keeps all five digits.
    const auto numbered = [&](int value) {
        return prefix + QStringLiteral("%1").arg(value, 4, 10, QLatin1Char('0'));
    };
    tdv::db::Transaction tx(db);
    int value =
        db.scalar(QStringLiteral("SELECT valeur FROM compteur WHERE code_table = ?"), {code}).toInt() + 1;
    // With the counter at 3 and BR0004 already typed by hand, 4 is taken, so the loop stops at 5
    // and the counter is stored as 5.
    while (dm.NumPieceExistsInYear(QString::fromLatin1(kind.headerTable),
                                   QString::fromLatin1(kind.numberField), QString::fromLatin1(kind.dateField),
                                   numbered(value), date))
        ++value;
    db.exec(QStringLiteral("UPDATE compteur SET valeur = ? WHERE code_table = ?"), {value, code});
    tx.commit();
    return numbered(value);
}

} // namespace tdv::data
