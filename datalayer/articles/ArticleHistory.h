#pragma once
// The quantities of an article invoiced per calendar month: the twelve
// points of the article card's history chart. Invoices of every year are
// added together; only the month of the invoice date counts. Credited
// invoices (Avoir_Valider) are left out; a flag never set counts as not set.
//
//   auto q = tdv::data::monthlyInvoicedQuantities(company, HistorySource::Sales, "AR0001", true);
//   q[0] is January, q[11] December; an article never invoiced gives twelve 0.

#include <QString>

#include <array>

namespace tdv::db {
class Database;
}

namespace tdv::data {

enum class HistorySource {
    Sales,     // client invoices (Facture, facture_ligne)
    Purchases, // supplier invoices (Facture_Achat, facture_ligne_achat)
};

using MonthlyQuantities = std::array<double, 12>;

// `validated`: the validated invoices, or those not validated.
MonthlyQuantities monthlyInvoicedQuantities(db::Database &company, HistorySource source,
                                            const QString &codeArticle, bool validated);

} // namespace tdv::data
