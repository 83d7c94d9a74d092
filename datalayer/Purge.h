#pragma once
// Purge of a company folder's documents at the close of a fiscal year: the
// chosen families, all rows or only those dated within a period, each
// family with its dependent rows in one transaction. The register of
// cancelled invoice numbers is emptied only with the client invoices, and
// then only within the period, so that a number is never handed out again.
// The caller asks for a backup first.
//
//   tdv::data::PurgeRequest r;  r.families = {"chkFactureClient"};
//   r.from = QDate(2025, 1, 1);  r.to = QDate(2025, 12, 31);   // both invalid: every row
//   tdv::data::PurgeOutcome out = tdv::data::purgeCompany(company, r);

#include "platform/db/Database.h"

#include <QDate>
#include <QStringList>

namespace tdv::data {

// The families this build purges (box names of the wizard).
QStringList purgeFamilies();

struct PurgeRequest {
    QStringList families;
    QDate from; // both valid: only rows dated from `from` to `to`, both included
    QDate to;
};

struct PurgeOutcome {
    bool ok = true;
    QString failedFamily; // the family whose transaction failed (nothing of it deleted)
    QString detail;
    int rowsDeleted = 0;
};

PurgeOutcome purgeCompany(tdv::db::Database &company, const PurgeRequest &request);

} // namespace tdv::data
