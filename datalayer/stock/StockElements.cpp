/*
 * Reads the company's warehouses and manufacturers into plain structs, one per row, sorted by
 * code. Each function copies the selected columns into the struct by position, so the order of the
 * columns in each SELECT must match the order of the fields in DepotElement and
 * ManufacturerElement.
 */
#include "datalayer/stock/StockElements.h"

#include "platform/db/Database.h"

namespace tdv::data {

std::vector<DepotElement> elementDepots(tdv::db::Database &company)
{
    std::vector<DepotElement> out;
    // Each column goes through toString, so a NULL column gives an empty string rather than
    // failing.
    for (const QVariantList &v : company.rows(
             QStringLiteral("SELECT Code_depot, nom_depot, responsable, fonction, tel, localisation_depot, "
                            "ville, code_post FROM Depot ORDER BY Code_depot")))
        out.push_back({v.value(0).toString(), v.value(1).toString(), v.value(2).toString(),
                       v.value(3).toString(), v.value(4).toString(), v.value(5).toString(),
                       v.value(6).toString(), v.value(7).toString()});
    return out;
}

std::vector<ManufacturerElement> elementManufacturers(tdv::db::Database &company)
{
    std::vector<ManufacturerElement> out;
    for (const QVariantList &v : company.rows(
             QStringLiteral("SELECT Code_Fab, Nom_fab, Pays, mail, site_web FROM Fab ORDER BY Code_Fab")))
        out.push_back({v.value(0).toString(), v.value(1).toString(), v.value(2).toString(),
                       v.value(3).toString(), v.value(4).toString()});
    return out;
}

} // namespace tdv::data
