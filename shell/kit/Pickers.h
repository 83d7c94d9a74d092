#pragma once
// The one catalogue of pickers: what each picker lists (table, key, name,
// the table its name comes from, a filter field), so that no window writes
// the statement behind a picker again.
//
//   std::optional<QString> code = pickCode("client");            // the shared search dialog
//   tdv::ui::kit::LookupField *lk = ...; bindLookup(lk, "depot"); // "…" and the name beside the code
//   query.setSql(pickerSql("CommandeClient", tdv::data::PickerShape::List));
//
// Entries: "article", "famille", "depot", "client", "fournisseur",
// "CommandeClient", "CommandeFour", "emplacement" (storage places, keyed by
// their number, filtered on their warehouse), "fabricant" pick from the
// company database ("database" of the session "MaSession", or of the session
// a library names with setPickerSession); "ModeExpedition" (shipping modes)
// and "ModeReglement" (payment modes by number; "CodeReglement" by code)
// from the common one ("quelsor"), as "status" (legal statuses), "province"
// (the provinces of a country, filtered on the postal-code table's country),
// "pays" (countries) and "banque" (banks).

#include "datalayer/PickerQueries.h"

#include <QString>

#include <functional>
#include <optional>

namespace tdv::ui::kit {
class LookupField;
}

struct PickerEntry {
    QString name;
    tdv::data::PickerSource source;
    // The title of the name column (French; "<name>.Column1" of section
    // TfrmSearchDialog in the interface language); the key column is "Code".
    QString nameTitle;
    // The title of the picker's window.
    std::function<QString()> title;
    // The database name of the session the rows come from.
    QString databaseName = QStringLiteral("database");
};

// The session pickers read from: the main program's "MaSession" unless a
// library, whose session has the same database names, names its own.
void setPickerSession(const QString &sessionName);

// The entry called `name` (exact); throws EngineError NotFound for another.
const PickerEntry &picker(const QString &name);
QString pickerSql(const QString &entry, tdv::data::PickerShape shape);

// Shows the shared search dialog on the entry's rows (only those whose
// filter field equals `filterValue`, when the entry filters and a value is
// given) and returns the chosen key; nothing when the user cancelled.
std::optional<QString> pickCode(const QString &entry, const QString &filterValue = {});
// The name of the entry's row with key `code`; empty when there is none.
QString pickerName(const QString &entry, const QString &code);
// The field's "…" opens the entry's picker; its label shows the entry's name.
void bindLookup(tdv::ui::kit::LookupField *field, const QString &entry);
