#pragma once
// The rows the stock library's element picker lists besides the articles
// (tdv::data::dashboard::elementArticles): the warehouses and the
// manufacturers, in code order.
//
//   for (const tdv::data::DepotElement &d : tdv::data::elementDepots(company)) …

#include <QString>

#include <vector>

namespace tdv::db {
class Database;
}

namespace tdv::data {

struct DepotElement {
    QString code, name, manager, function, phone, location, town, postCode;
};
struct ManufacturerElement {
    QString code, name, country, mail, website;
};

std::vector<DepotElement> elementDepots(tdv::db::Database &company);
std::vector<ManufacturerElement> elementManufacturers(tdv::db::Database &company);

} // namespace tdv::data
