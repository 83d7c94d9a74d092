#pragma once
// How many records a dataset's view holds, without reading them: what a list
// shows in its caption ("Articles - (1/1000000)").
//
//   const int count = tdv::db::countRecords(articles);   // one COUNT, asked again only after a change
//
// The database counts a table's view (its filter included; a filter the SQL
// only narrows, such as a case-insensitive prefix, is checked on its own
// columns of the rows selected). The records are read, as recordCount()
// reads them, when the database cannot answer: a query, a master link or a
// range, a filter callback, a condition on a computed field, cached changes
// not yet written. The count is kept until the view changes (read again, a
// record added or removed, another filter, closed).

namespace tdv::db {

class DataSet;

// What recordCount() gives, counted by the database where it can.
int countRecords(DataSet &dataSet);

} // namespace tdv::db
