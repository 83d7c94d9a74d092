/*
 * Deletes a company's documents family by family. Each Family names the wizard box that selects
 * it, its header table, the date field used for the period, and the dependent tables whose rows
 * point at a header. purgeCompany walks the families in list order and, for each one, locks all
 * its tables and deletes inside one transaction: dependents first, header last. The first failure
 * ends the run; families purged before it stay purged.
 */
#include "datalayer/Purge.h"

#include "platform/db/Errors.h"

#include <vector>

namespace tdv::data {

using tdv::db::Database;

namespace {

// A dependent row goes when its link column equals the headerKey column of a header row being
// purged.
struct Dependent {
    const char *table;
    const char *link;      // column of the dependent row
    const char *headerKey; // column of the header it points at
};

// box must equal, exactly, an entry of PurgeRequest::families for the family to be purged.
struct Family {
    const char *box;
    const char *header;
    const char *dateField;
    std::vector<Dependent> dependents;
};

const std::vector<Family> &families()
{
    // This order is both the purge order and the order of the names purgeFamilies returns. Mvt_Stk
    // and Trans have no dependents, so only their own rows are deleted.
    static const std::vector<Family> list = {
        {"chkFactureClient",
         "Facture",
         "Date_fact",
         {{"facture_ligne", "id_fact", "Num_Ligne"}, {"facturecli_taxe", "fact_id", "Num_Ligne"}}},
        {"chkAvoirClient", "Avoir", "Date_avoir", {{"Detail_avoir", "Num_Avoir", "Num_Avoir"}}},
        {"chkLivraisonClient",
         "Livraison",
         "Date_Livraison",
         {{"Detail_Livraison", "Id_Livraison", "Id_Livraison"}}},
        {"chkMvtStk", "Mvt_Stk", "Date_Mvt", {}},
        {"chkTrans", "Trans", "Date_trans", {}},
    };
    return list;
}

} // namespace

QStringList purgeFamilies()
{
    QStringList boxes;
    for (const Family &f : families())
        boxes << QString::fromLatin1(f.box);
    return boxes;
}

PurgeOutcome purgeCompany(Database &db, const PurgeRequest &request)
{
    PurgeOutcome out;
    // A period applies only when both dates are valid; with just one valid date, every row of the
    // family is deleted.
    const bool byPeriod = request.from.isValid() && request.to.isValid();
    for (const Family &f : families()) {
        if (!request.families.contains(QLatin1String(f.box)))
            continue;
        const QString header = QString::fromLatin1(f.header);
        const QString date = Database::quote(QString::fromLatin1(f.dateField));
        // One period clause serves every statement of the family, so the same two parameters are
        // passed to each. Example: from 2025-01-01 to 2025-12-31 adds WHERE Date_fact >= ? AND
        // Date_fact <= ? with those two dates.
        const QString inPeriod =
            byPeriod ? QStringLiteral(" WHERE %1 >= ? AND %1 <= ?").arg(date) : QString();
        const QVariantList params = byPeriod ? QVariantList{request.from, request.to} : QVariantList{};
        QStringList tables = {header};
        for (const Dependent &d : f.dependents)
            tables << QString::fromLatin1(d.table);
        // The cancelled-invoice register is emptied in the client invoices' transaction, so it is
        // locked with them.
        if (QLatin1String(f.box) == QLatin1String("chkFactureClient"))
            tables << QStringLiteral("Facture_annulee");
        try {
            tdv::db::TableLocks locks(db, tables);
            tdv::db::Transaction tx(db);
            int rows = 0;
            // Dependents go first: their subquery reads the header keys from header rows that must
            // still exist within the period.
            for (const Dependent &d : f.dependents)
                rows += db.exec(QStringLiteral("DELETE FROM %1 WHERE %2 IN (SELECT %3 FROM %4%5)")
                                    .arg(Database::quote(QString::fromLatin1(d.table)),
                                         Database::quote(QString::fromLatin1(d.link)),
                                         Database::quote(QString::fromLatin1(d.headerKey)),
                                         Database::quote(header), inPeriod),
                                params);
            rows +=
                db.exec(QStringLiteral("DELETE FROM %1%2").arg(Database::quote(header), inPeriod), params);
            // Cancelled invoice numbers go only with the invoices of their period.
            if (QLatin1String(f.box) == QLatin1String("chkFactureClient"))
                rows += db.exec(QStringLiteral("DELETE FROM Facture_annulee%1")
                                    .arg(byPeriod ? QStringLiteral(" WHERE Date_fact >= ? AND Date_fact <= ?")
                                                  : QString()),
                                params);
            // rowsDeleted counts only families whose transaction was committed.
            tx.commit();
            out.rowsDeleted += rows;
        } catch (const tdv::db::EngineError &e) {
            out.ok = false;
            out.failedFamily = QString::fromLatin1(f.box);
            out.detail = e.message();
            return out;
        }
    }
    return out;
}

} // namespace tdv::data
