#pragma once
// Units of work of the suppliers (table Four): saving a supplier with its
// checks, carrying a new code into every table that holds a supplier code,
// deleting a supplier nothing refers to, and the amount due the card shows.
// Each write checks the user's level first (CheckAccessLevel: box and silent
// abort), then takes its write locks and works in one transaction; a busy
// table raises EngineError TableBusy with nothing written.
//
//   using namespace tdv::data;
//   SupplierSave s;
//   s.code = proposeSupplierCode(*DataModule1);           // "FR0003"
//   s.values = {{"nom", "Grossiste"}, {"ville", "Oran"}};
//   SupplierRefusal r = saveSupplier(company, common, s);  // None: stored
//   if (r == SupplierRefusal::NameInUse) { /* ask, then */ s.nameConfirmed = true; saveSupplier(...); }
//   SupplierBalance b = supplierBalance(company, "FR0003"); // "Total dû", "Dispo."

#include "platform/db/Currency.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace tdv::db {
class Database;
}

class TDataModule1;

namespace tdv::data {

// Width of Four.Code_four and of every field that holds a supplier code.
inline constexpr int kSupplierCodeSize = 8;

// Every table of the company schema that holds a supplier code in a field
// Code_four (articles and their annex, orders, receptions, invoices, credit
// notes, payments, stock entries and the lines that repeat the code), the
// supplier table itself and the prefixes table excepted.
QStringList supplierCodeTables();

// The code a new supplier is offered: the company's supplier prefix and the
// lowest free four-digit number under it.
QString proposeSupplierCode(TDataModule1 &dm);

// Why a supplier save was refused, in the order the checks run.
enum class SupplierRefusal {
    None,
    CodeRequired,
    CodeTooLong, // longer than kSupplierCodeSize: refused, never cut
    NameRequired,
    TextTooLong, // another value longer than its field (refusedField)
    NotAlone,    // a code change while another user is connected (or the count unreadable)
    CodeInUse,
    NameInUse, // a new supplier whose name exists: a question, then nameConfirmed
    NameTaken, // an edit giving the supplier another supplier's name
    Gone,      // the supplier being edited no longer exists
};
// The refusal's text in the interface language.
QString supplierRefusalText(SupplierRefusal r, const QString &field = {});

struct SupplierSave {
    QString oldCode;    // empty: a new supplier; otherwise the code when the edit began
    QString code;       // the code to store
    QVariantMap values; // fields of Four besides Code_four
    bool nameConfirmed = false;
    QString refusedField; // out: the field of TextTooLong
};

// Stores the supplier: a new row, or the row of oldCode rewritten. An empty
// province (code_wil) is stored as 0. A changed code is refused unless the
// user is alone (users flagged connected in `common`) and is written, in the
// same transaction as the supplier row, into every table of
// supplierCodeTables() and into the pending-stock rows of the purchase
// documents. Level 3.
SupplierRefusal saveSupplier(tdv::db::Database &company, tdv::db::Database &common, SupplierSave &save);

// The stored fields of supplier `code` (the card's values); empty when
// there is none.
QVariantMap supplierValues(tdv::db::Database &company, const QString &code);

// The reasons a supplier may not be deleted, as texts (translated): it has
// supplier orders, it has article-supplier rows. Empty: it may go.
QStringList supplierDeletionReasons(tdv::db::Database &company, const QString &code);
// Deletes the supplier after supplierDeletionReasons (checked again under
// the locks); the reasons when refused. Level 3.
QStringList deleteSupplier(tdv::db::Database &company, const QString &code);

// "Total dû" and "Dispo." of the card: validated invoices not turned into a
// credit note, less the supplier's settled payments (payment lines not yet
// settled, down payments waiting included, are no debt paid), plus the
// validated credit notes; the credit available is the credit limit less
// that due. A supplier without credit limit shows 0 available.
struct SupplierBalance {
    tdv::db::Currency invoices, payments, creditNotes, due, credit, available;
};
SupplierBalance supplierBalance(tdv::db::Database &company, const QString &code);

} // namespace tdv::data
