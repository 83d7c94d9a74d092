#pragma once
// The stock regulation report ("Régulation de stocks"): the rows
// StockRegulation::reportRows gives (the flagged ones; every row when none is
// flagged), one line each, with the stock before the regulation (read from
// its movement once regulated), the count and the difference. Landscape with
// the warehouse columns in the editions that keep stock per warehouse,
// portrait over the articles in "commercial".
//
//   tdv::report::PreparedReport pages = tdv::data::regulationReport(*DataModule1);
//   preview.setPages(pages);

#include "platform/report/PreparedReport.h"

class TDataModule1;

namespace tdv::data {

// Throws tdv::report::ReportError when the report cannot be prepared.
tdv::report::PreparedReport regulationReport(TDataModule1 &module);

} // namespace tdv::data
