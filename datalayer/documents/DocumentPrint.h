#pragma once
// What the print sources of the sales documents share, so that each
// document's source says only what is its own:
//
//   using namespace tdv::data;
//   s->client = clientReportSource(dm.mydb, code);         // "Client"
//   row << reportAmount(totals.totalHt);                   // an exact amount
//   int pages = exportDocumentPdf(dm, OrderModule, s->list(), "/tmp/CC0007.pdf");
//
// "Client": one row (none for an unknown code) with Code_client, nom,
// code_fis, art_imp, reg_com and tel. Amounts reach the templates as
// tdv::db::Currency values: printed from their digits with the currency's
// decimals, summed exactly.

#include "platform/db/Currency.h"
#include "platform/report/DataSource.h"

#include <QString>
#include <QVariant>

#include <memory>
#include <vector>

class TDataModule1;

namespace tdv::db {
class Database;
}

namespace tdv::data {

std::unique_ptr<tdv::report::MemoryDataSource> clientReportSource(tdv::db::Database &db, const QString &code);

// `name`: one row per line of `linesTable` whose `keyField` is `key`, in
// line order: Code_article, Nom_Article, Qte_commande, Pu, Taux_remise,
// taux_tva, MontantHT (after discount), MontantTVA and MontantTTC (no VAT
// for an `exempt` client). The table and field are the program's own names.
std::unique_ptr<tdv::report::MemoryDataSource> salesLinesSource(tdv::db::Database &db, const QString &name,
                                                                const QString &linesTable,
                                                                const QString &keyField, const QVariant &key,
                                                                bool exempt);

// An amount as the templates read it: exact (four decimals), so that their
// number formats print it with the currency's decimals from its digits and
// their page totals add it up without a double on the way.
inline QVariant reportAmount(tdv::db::Currency amount)
{
    return QVariant::fromValue(amount);
}

// The pages of `module`'s active template over `sources` written as a PDF;
// their number. No template: EngineError NotFound, nothing written.
int exportDocumentPdf(TDataModule1 &dm, const QString &module,
                      const std::vector<tdv::report::ReportDataSource *> &sources, const QString &fileName);

} // namespace tdv::data
