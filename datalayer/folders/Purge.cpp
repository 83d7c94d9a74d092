#include "datalayer/folders/Purge.h"

#include "datalayer/ReferenceTables.h"
#include "platform/db/Errors.h"

#include <vector>

namespace tdv::data {

using tdv::db::Database;

namespace {

const RefusalTexts kTexts("TfmInitialiser",
                          {{"strmsgPurgeLeavesLinkedRows",
                            "Rien n'a été supprimé : d'autres pièces qui resteraient sont encore liées "
                            "à ces pièces. Cochez-les aussi ou choisissez une autre période."},
                           {"strstrError", "Erreur"}});

// A purge the engine or the request stopped: the message alone in the
// detail (the wizard shows it under its own title).
Refusal failed(const QString &message)
{
    return Refusal::refused("TfmInitialiser", "strstrError", message);
}

struct Dependent {
    const char *table;
    const char *link;                // column of the dependent row
    const char *headerKey;           // column of the header it points at
    const char *kindField = nullptr; // with kindValue: only the rows of this kind of document
    const char *kindValue = nullptr;
};

// A document of another family that points at a header: purging the header
// alone would leave it pointing at nothing.
struct Reference {
    const char *table;
    const char *link;      // column holding the header's key
    const char *headerKey; // the header's column it holds
    const char *family;    // the box that purges the referring rows
    const char *dateField; // their date
};

struct Family {
    const char *box;
    const char *header;
    const char *dateField; // null: every row, whatever the period
    std::vector<Dependent> dependents;
    std::vector<Reference> references;
};

// In the order they run.
const std::vector<Family> &families()
{
    static const std::vector<Family> list = {
        {"chkCommandeClient",
         "Commande_Client",
         "Date_Commande",
         {{"commandecli_taxe", "commande_id", "COMMANDE_ID"},
          {"Detail_Commande", "Num_commande", "Num_Commande"}},
         {}},
        {"chkBP", "BP", "Date_BP", {}, {}},
        {"chkFactureClient",
         "Facture",
         "Date_fact",
         {{"facture_ligne", "id_fact", "Num_Ligne"}, {"facturecli_taxe", "fact_id", "Num_Ligne"}},
         {{"Reglement_Client", "id_fact", "Num_Ligne", "chkREglementClient", "Date_Reg"},
          {"Avoir", "id_fact", "Num_Ligne", "chkAvoirClient", "Date_avoir"}}},
        {"chkProforma",
         "Proforma_Client",
         "DATE_PROFORMA",
         {{"Detail_Proforma", "Num_Proforma", "NUM_PROFORMA"},
          {"proforma_taxe", "Id_Proforma", "Id_Proforma"}},
         {}},
        {"chkAvoirClient",
         "Avoir",
         "Date_avoir",
         {{"Detail_avoir", "Num_Avoir", "Num_Avoir"}},
         {{"Remboursement", "Num_Avoir", "Num_Avoir", "chkRemboursementClient", "Date_Remboursement"}}},
        {"chkRemboursementClient", "Remboursement", "Date_Remboursement", {}, {}},
        {"chkREglementClient", "Reglement_Client", "Date_Reg", {}, {}},
        {"chkLivraisonClient",
         "Livraison",
         "Date_Livraison",
         {{"Detail_Livraison", "Id_Livraison", "Id_Livraison"}},
         {}},
        {"chkCommandeFour",
         "Commande_Four",
         "Date_Commande",
         {{"Detail_Cde_Four", "Num_commande", "Num_Commande"}},
         {}},
        {"chkFactureFour",
         "Facture_Achat",
         "Date_fact",
         {{"facture_ligne_achat", "Id_Facture", "Id_Facture"},
          {"charge_piece", "piece_id", "Id_Facture", "code_piece", "FF"}},
         {{"Reglement_Four", "Id_Facture", "Id_Facture", "chkReglementFour", "Date_Reg"},
          {"Avoir_Four", "Id_Facture", "Id_Facture", "chkAvoirFour", "Date_avoir"}}},
        {"chkReglementFour", "Reglement_Four", "Date_Reg", {}, {}},
        {"chkLivraisonFour",
         "Reception",
         "Date_Reception",
         {{"Detail_Reception", "Id_Reception", "Id_Reception"}},
         {}},
        {"chkAvoirFour",
         "Avoir_Four",
         "Date_avoir",
         {{"Detail_avoir_four", "Num_Avoir", "Num_Avoir"}},
         {{"Remboursement_Four", "Num_Avoir", "Num_Avoir", "chkRemboursementFour", "Date_Remboursement"}}},
        {"chkRemboursementFour", "Remboursement_Four", "Date_Remboursement", {}, {}},
        {"chkNumSerie", "num_serie", nullptr, {}, {}},
        {"chkMarque", "Marque", nullptr, {}, {}},
        {"chkMvtStk", "Mvt_Stk", "Date_Mvt", {}, {}},
        {"chkEntreeSTock",
         "Entree_Stock",
         "Date_BE",
         {{"Detail_Entree_Stock", "Id_EntreeStock", "Id_EntreeStock"}},
         {}},
        {"chkSortieStock",
         "Sortie_Stock",
         "Date_BS",
         {{"Detail_Sortie_Stock", "Id_SortieStock", "Id_SortieStock"}},
         {}},
        {"chkProduction", "Production", "Date_Ordre", {}, {}},
        {"chkTrans", "Trans", "Date_trans", {}, {}},
        {"chkInventaire", "Inv", "Date_Inv", {}, {}},
    };
    return list;
}

QString q(const char *name)
{
    return Database::quote(QString::fromLatin1(name));
}

// " WHERE <date> >= ? AND <date> <= ?" when the family is purged by period.
QString periodTest(const char *dateField, bool byPeriod, const char *glue = " WHERE ")
{
    if (!byPeriod || !dateField)
        return {};
    return QStringLiteral("%1%2 >= ? AND %2 <= ?").arg(QLatin1String(glue), q(dateField));
}

// The first referring table whose rows would be left pointing at a purged
// header: rows that stay because their family is not chosen or, by period,
// because they are dated outside it (or not dated at all).
QString orphanedTable(Database &db, const Family &f, const PurgeRequest &request, bool byPeriod)
{
    for (const Reference &r : f.references) {
        const bool purgedToo = request.families.contains(QLatin1String(r.family));
        if (purgedToo && !byPeriod)
            continue;
        QString sql =
            QStringLiteral("SELECT 1 FROM %1 WHERE %2 IN (SELECT %3 FROM %4%5)")
                .arg(q(r.table), q(r.link), q(r.headerKey), q(f.header), periodTest(f.dateField, byPeriod));
        QVariantList params;
        if (byPeriod)
            params << request.from << request.to;
        if (purgedToo) {
            sql += QStringLiteral(" AND (%1 IS NULL OR %1 < ? OR %1 > ?)").arg(q(r.dateField));
            params << request.from << request.to;
        }
        if (db.scalar(sql, params).isValid())
            return QString::fromLatin1(r.table);
    }
    return {};
}

} // namespace

QStringList purgeFamilies()
{
    QStringList boxes;
    for (const Family &f : families())
        boxes << QString::fromLatin1(f.box);
    return boxes;
}

PurgeResult purgeCompany(Database &db, const PurgeRequest &request)
{
    PurgeResult out;
    const bool byPeriod = request.from.isValid() && request.to.isValid();
    if (byPeriod && request.to < request.from) {
        out.refusal = failed(QStringLiteral("The period ends before it starts"));
        return out;
    }
    QList<const Family *> chosen;
    for (const Family &f : families())
        if (request.families.contains(QLatin1String(f.box)))
            chosen << &f;

    // Nothing is deleted while a chosen family would leave other documents
    // pointing at what it removes.
    try {
        for (const Family *f : chosen) {
            const QString table = orphanedTable(db, *f, request, byPeriod);
            if (!table.isEmpty()) {
                out.refusal = Refusal::refused("TfmInitialiser", "strmsgPurgeLeavesLinkedRows", table);
                out.family = QString::fromLatin1(f->box);
                return out;
            }
        }
    } catch (const tdv::db::EngineError &e) {
        out.refusal = failed(e.message());
        return out;
    }

    const ReferenceTable &brandTable = brands();
    for (const Family *fp : chosen) {
        const Family &f = *fp;
        const bool invoices = QLatin1String(f.box) == QLatin1String("chkFactureClient");
        const bool brandList = QLatin1String(f.box) == QLatin1String("chkMarque");
        const QString inPeriod = periodTest(f.dateField, byPeriod);
        const QVariantList params =
            byPeriod && f.dateField ? QVariantList{request.from, request.to} : QVariantList{};
        QStringList tables = {QString::fromLatin1(f.header)};
        for (const Dependent &d : f.dependents)
            tables << QString::fromLatin1(d.table);
        if (invoices)
            tables << QStringLiteral("Facture_annulee");
        if (brandList)
            for (const ReferenceUse &use : brandTable.uses)
                tables << use.table;
        try {
            tdv::db::TableLocks locks(db, tables);
            tdv::db::Transaction tx(db);
            int rows = 0;
            for (const Dependent &d : f.dependents) {
                QString sql = QStringLiteral("DELETE FROM %1 WHERE %2 IN (SELECT %3 FROM %4%5)")
                                  .arg(q(d.table), q(d.link), q(d.headerKey), q(f.header), inPeriod);
                QVariantList p = params;
                if (d.kindField) {
                    sql += QStringLiteral(" AND %1 = ?").arg(q(d.kindField));
                    p << QString::fromLatin1(d.kindValue);
                }
                rows += db.exec(sql, p);
            }
            // Articles and inventory rows lose their brand the way deleting
            // one brand from its list detaches them.
            if (brandList)
                for (const ReferenceUse &use : brandTable.uses)
                    db.exec(QStringLiteral("UPDATE %1 SET %2 = 0 WHERE %2 <> 0")
                                .arg(Database::quote(use.table), Database::quote(use.field)));
            rows += db.exec(QStringLiteral("DELETE FROM %1%2").arg(q(f.header), inPeriod), params);
            // Cancelled invoice numbers go only with the invoices of their period.
            if (invoices)
                rows += db.exec(
                    QStringLiteral("DELETE FROM Facture_annulee%1").arg(periodTest("Date_fact", byPeriod)),
                    params);
            tx.commit();
            out.rowsDeleted += rows;
            out.purged << QString::fromLatin1(f.box);
            if (request.familyDone)
                request.familyDone(QString::fromLatin1(f.box));
        } catch (const tdv::db::EngineError &e) {
            out.refusal = failed(e.message());
            out.family = QString::fromLatin1(f.box);
            return out;
        }
    }
    return out;
}

} // namespace tdv::data
