#pragma once
// Purge of a company folder's documents at the close of a fiscal year: the
// chosen families, all rows or only those dated within a period, each
// family with its dependent rows in one transaction. Serial numbers and
// brands go whole, whatever the period; articles lose their brand as when
// a brand is deleted from its list. A request that would leave payments,
// credit notes or refunds pointing at a purged document deletes nothing. The register of
// cancelled invoice numbers is emptied only with the client invoices, and
// then only within the period, so that a number is never handed out again.
// The caller asks for a backup first.
//
//   tdv::data::PurgeRequest r;  r.families = {"chkFactureClient"};
//   r.from = QDate(2025, 1, 1);  r.to = QDate(2025, 12, 31);   // both invalid: every row
//   tdv::data::PurgeResult out = tdv::data::purgeCompany(company, r);
//   if (out.refusal.is("strmsgPurgeLeavesLinkedRows")) … out.family, out.refusal.detail (the table)

#include "datalayer/routines/Refusal.h"
#include "platform/db/Database.h"

#include <QDate>
#include <QStringList>

#include <functional>

namespace tdv::data {

// The families this build purges (box names of the wizard).
QStringList purgeFamilies();

struct PurgeRequest {
    QStringList families;
    QDate from; // both valid: only rows dated from `from` to `to`, both included
    QDate to;
    // Called after each family's transaction has been committed (progress).
    std::function<void(const QString &family)> familyDone;
};

struct PurgeResult {
    // Section "TfmInitialiser". strmsgPurgeLeavesLinkedRows: nothing was
    // deleted because `family` would leave rows of the table named in the
    // detail pointing at documents it removes (their family is not chosen,
    // or their date lies outside the period). strstrError: the engine's
    // message in the detail; `family` (when set) is the family whose
    // transaction failed, nothing of it deleted.
    Refusal refusal;
    QString family;
    QStringList purged; // the families done, in the order they ran
    int rowsDeleted = 0;
};

PurgeResult purgeCompany(tdv::db::Database &company, const PurgeRequest &request);

} // namespace tdv::data
