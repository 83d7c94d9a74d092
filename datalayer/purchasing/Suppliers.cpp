/*
 * Keeps the supplier records of the Four table. It proposes a code for a new supplier, maps
 * refusals to their texts, reads a supplier's values and computes its balance. Saving covers both
 * creation and edit. A change of code is written to every table whose schema has a Code_four
 * field, and to the pending-stock rows of purchase document kinds. saveSupplier runs its checks
 * first, then takes the write locks and opens one transaction, and commits only at the end. Any
 * refusal after the locks returns before commit. Deletion checks for orders and article annex rows
 * under the locks of those tables.
 */
#include "datalayer/purchasing/Suppliers.h"

#include "datalayer/TDataModule1.h"
#include "datalayer/clients/PartyRows.h"
#include "datalayer/folders/CompanyFolders.h"
#include "datalayer/purchasing/PurchaseOutcome.h"
#include "datalayer/routines/Uroutine.h"
#include "datalayer/schema/DocumentKind.h"
#include "datalayer/schema/SchemaCatalog.h"
#include "platform/db/Database.h"
#include "platform/db/Schema.h"

namespace tdv::data {

namespace {

using db::Currency;
using db::Database;
using namespace rows;

// The supplier table's name, used for the locks, the column lookups and the schema lookups in this
// file.
const QString kFour = QStringLiteral("Four");

// A null scalar, as from SUM over no rows, converts to 0.0. Missing figures therefore count as
// zero.
Currency sum(Database &db, const QString &sql, const QVariantList &params)
{
    return Currency::fromDouble(db.scalar(sql, params).toDouble());
}

// The purchase kinds whose pending-stock rows name the supplier.
QStringList purchaseKinds()
{
    // Keeps only the kinds whose party table is Four. A code change then rewrites the
    // pending-stock rows of purchase documents only, and leaves other kinds' rows that hold the
    // same code untouched.
    QStringList codes;
    for (const DocumentKind &k : documentKinds())
        if (QLatin1String(k.partyTable) == QLatin1String("Four"))
            codes << QString::fromLatin1(k.code);
    return codes;
}

} // namespace

QStringList supplierCodeTables()
{
    QStringList tables;
    for (const db::TableDef &t : companySchema().tables()) {
        QString name = t.name;
        // Drops a ".db" suffix in any letter case, so "Commande_Four.db" becomes "Commande_Four".
        // Other names are left unchanged by chop(0).
        name.chop(name.endsWith(QLatin1String(".db"), Qt::CaseInsensitive) ? 3 : 0);
        // Four is the supplier itself; Codification holds the prefix of new codes.
        if (name.compare(kFour, Qt::CaseInsensitive) == 0 ||
            name.compare(QLatin1String("Codification"), Qt::CaseInsensitive) == 0)
            continue;
        // Only tables whose schema defines a Code_four field take part in a code change.
        if (t.field(QStringLiteral("Code_four")))
            tables << name;
    }
    return tables;
}

QString proposeSupplierCode(TDataModule1 &dm)
{
    return dm.GetNextCode({}, kFour, QStringLiteral("Code_four"), dm.codificationPrefix("Code_four"));
}

QString supplierRefusalText(SupplierRefusal r, const QString &field)
{
    switch (r) {
    case SupplierRefusal::CodeRequired:
        return purchaseText("strmsgSupplierCodeRequired");
    case SupplierRefusal::CodeTooLong:
        return purchaseText("strmsgSupplierCodeTooLong");
    case SupplierRefusal::NameRequired:
        return purchaseText("strmsgSupplierNameRequired");
    case SupplierRefusal::TextTooLong:
        // Only this refusal carries the field name, appended after the text. None maps to an empty
        // string.
        return purchaseText("strmsgTextTooLong") + field;
    case SupplierRefusal::NotAlone:
        return purchaseText("strmsgUsersMustDisconnect");
    case SupplierRefusal::CodeInUse:
        return purchaseText("strmsgSupplierCodeInUse");
    case SupplierRefusal::NameInUse:
        return purchaseText("strmsgSupplierNameInUse");
    case SupplierRefusal::NameTaken:
        return purchaseText("strmsgSupplierNameTaken");
    case SupplierRefusal::Gone:
        return purchaseText("strmsgSupplierGone");
    case SupplierRefusal::None:
        break;
    }
    return {};
}

SupplierRefusal saveSupplier(Database &company, Database &common, SupplierSave &save)
{
    CheckAccessLevel(3);
    save.refusedField.clear();
    // The trimmed code is written back into save, so the caller sees the code as it was checked
    // and stored.
    save.code = save.code.trimmed();
    if (save.code.isEmpty())
        return SupplierRefusal::CodeRequired;
    if (save.code.size() > kSupplierCodeSize)
        return SupplierRefusal::CodeTooLong;
    QVariantMap row = save.values;
    // Removes every key equal to Code_four in any letter case, such as "CODE_FOUR". The only code
    // stored is then save.code, inserted just before the insert or update.
    for (auto it = row.begin(); it != row.end();)
        it = it.key().compare(QLatin1String("Code_four"), Qt::CaseInsensitive) == 0 ? row.erase(it)
                                                                                    : std::next(it);
    // The name must be non-blank after trimming, but it is stored and compared as given.
    const QString nameValue = row.value(QStringLiteral("nom")).toString();
    if (nameValue.trimmed().isEmpty())
        return SupplierRefusal::NameRequired;
    // overlong names the first field too long for its column. The name stays in refusedField for
    // supplierRefusalText.
    save.refusedField = overlong(kFour, row);
    if (!save.refusedField.isEmpty())
        return SupplierRefusal::TextTooLong;
    const bool creating = save.oldCode.isEmpty();
    // An empty province, status or bank is stored as 0 (a new supplier
    // starts without); an edit keeps what it is not given.
    for (const char *f : {"code_wil", "code_status", "code_banque"}) {
        const QString key = QString::fromLatin1(f);
        // Three cases. A key present but blank becomes 0 on creation or edit. A key absent becomes
        // 0 only on creation. On an edit an absent key is not touched, so the stored value stays.
        if (row.contains(key) ? row.value(key).toString().trimmed().isEmpty() : creating)
            row.insert(key, 0);
    }

    // The comparison is case-sensitive, so renaming "F01" to "f01" counts as a code change.
    const bool codeChanged = !creating && save.code != save.oldCode;
    if (codeChanged && !userIsAlone(common))
        return SupplierRefusal::NotAlone;

    // Four is always locked. A code change adds each code table that exists in the database, plus
    // encours_stock, so every row it rewrites is locked for the whole transaction.
    QStringList locked{kFour};
    if (codeChanged) {
        for (const QString &t : supplierCodeTables())
            if (company.tableExists(t))
                locked << t;
        locked << QStringLiteral("encours_stock");
    }
    db::TableLocks locks(company, locked);
    db::Transaction tx(company);
    const QString code = column(kFour, QStringLiteral("Code_four"));
    const QString name = column(kFour, QStringLiteral("nom"));
    if (creating) {
        // The duplicate code test ignores letter case: "f01" is refused when "F01" exists.
        if (exists(company,
                   QStringLiteral("SELECT 1 FROM %1 WHERE UPPER(%2) = UPPER(?)").arg(quoted(kFour), code),
                   {save.code}))
            return SupplierRefusal::CodeInUse;
        // On creation, an exact duplicate name is refused only until the caller sets
        // nameConfirmed. An edit to a taken name is refused whatever the confirmation.
        if (!save.nameConfirmed &&
            exists(company, QStringLiteral("SELECT 1 FROM %1 WHERE %2 = ?").arg(quoted(kFour), name),
                   {nameValue}))
            return SupplierRefusal::NameInUse;
        row.insert(QStringLiteral("Code_four"), save.code);
        insertRow(company, kFour, row);
    } else {
        // No row for the old code means the supplier was removed meanwhile, so the save answers
        // Gone.
        const QVariant storedName = company.scalar(
            QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?").arg(name, quoted(kFour), code), {save.oldCode});
        if (!storedName.isValid())
            return SupplierRefusal::Gone;
        // The old code itself is excluded. A case-only rename such as "F01" to "f01" is therefore
        // not refused because of its own row.
        if (codeChanged && exists(company,
                                  QStringLiteral("SELECT 1 FROM %1 WHERE UPPER(%2) = UPPER(?) AND %2 <> ?")
                                      .arg(quoted(kFour), code),
                                  {save.code, save.oldCode}))
            return SupplierRefusal::CodeInUse;
        // Only a changed name is checked against the other suppliers.
        if (storedName.toString() != nameValue &&
            exists(company,
                   QStringLiteral("SELECT 1 FROM %1 WHERE %2 = ? AND %3 <> ?").arg(quoted(kFour), name, code),
                   {nameValue, save.oldCode}))
            return SupplierRefusal::NameTaken;
        if (codeChanged) {
            // The tables that name the supplier are renamed before the Four row itself, all inside
            // the one transaction.
            for (const QString &t : supplierCodeTables())
                if (company.tableExists(t))
                    company.exec(QStringLiteral("UPDATE %1 SET %2 = ? WHERE %2 = ?")
                                     .arg(quoted(t), column(t, QStringLiteral("Code_four"))),
                                 {save.code, save.oldCode});
            // The pending stock of purchase documents names the supplier too.
            const QStringList kinds = purchaseKinds();
            QStringList marks;
            // The new and old codes come first, then one parameter per purchase kind. Two kinds
            // give "type_piece IN (?,?)" with four parameters in all.
            QVariantList params{save.code, save.oldCode};
            for (const QString &k : kinds) {
                marks << QStringLiteral("?");
                params << k;
            }
            company.exec(QStringLiteral("UPDATE encours_stock SET code_tiers = ? WHERE code_tiers = ? AND "
                                        "type_piece IN (%1)")
                             .arg(marks.join(QLatin1Char(','))),
                         params);
        }
        row.insert(QStringLiteral("Code_four"), save.code);
        // The row is found by the old code, and its Code_four becomes the new one.
        updateRow(company, kFour, row, QStringLiteral("Code_four"), save.oldCode);
    }
    tx.commit();
    return SupplierRefusal::None;
}

QVariantMap supplierValues(Database &company, const QString &code)
{
    QVariantMap values;
    QStringList fields;
    // Fields of the table definition that this database's Four table lacks are skipped, so the
    // query names only existing columns.
    for (const db::FieldDef &f : tableDef(kFour).currentFields())
        if (company.fieldExists(kFour, f.name))
            fields << f.name;
    QStringList quotedFields;
    for (const QString &f : fields)
        quotedFields << quoted(f);
    const auto rows = company.rows(QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?")
                                       .arg(quotedFields.join(QLatin1Char(',')), quoted(kFour),
                                            column(kFour, QStringLiteral("Code_four"))),
                                   {code});
    // An unknown code gives an empty map.
    if (rows.empty())
        return values;
    for (int i = 0; i < fields.size(); ++i)
        values.insert(fields.at(i), rows.front().value(i));
    return values;
}

// Both reasons can be returned together; an empty list means the supplier may be deleted.
QStringList supplierDeletionReasons(Database &company, const QString &code)
{
    QStringList reasons;
    if (exists(company, QStringLiteral("SELECT 1 FROM Commande_Four WHERE Code_Four = ?"), {code}))
        reasons << purchaseText("strmsgSupplierHasOrders");
    if (exists(company, QStringLiteral("SELECT 1 FROM Art_anx WHERE Code_Four = ?"), {code}))
        reasons << purchaseText("strmsgSupplierHasArticles");
    return reasons;
}

QStringList deleteSupplier(Database &company, const QString &code)
{
    CheckAccessLevel(3);
    // The tables read by the check are locked first, so no order or article can name the supplier
    // between the check and the delete.
    db::TableLocks locks(company, {kFour, QStringLiteral("Commande_Four"), QStringLiteral("Art_anx")});
    const QStringList reasons = supplierDeletionReasons(company, code);
    if (!reasons.isEmpty())
        return reasons;
    db::Transaction tx(company);
    company.exec(QStringLiteral("DELETE FROM Four WHERE Code_four = ?"), {code});
    tx.commit();
    return {};
}

SupplierBalance supplierBalance(Database &company, const QString &code)
{
    SupplierBalance b;
    // Counts validated invoices not validated as a credit note. Each adds HT, VAT and stamp, less
    // its discount and down payment, with every null taken as 0.
    b.invoices = sum(
        company,
        QStringLiteral("SELECT SUM(COALESCE(total_ht, 0) + COALESCE(total_tva, 0) + "
                       "COALESCE(montant_timbre, 0) - COALESCE(montant_remise, 0) - "
                       "COALESCE(montant_acompte, 0)) FROM Facture_Achat WHERE Code_four = ? AND Valider = ? "
                       "AND (Avoir_Valider IS NULL OR Avoir_Valider = ?)"),
        {code, true, false});
    // Only settled payment lines (Regler true) count.
    b.payments = sum(company,
                     QStringLiteral("SELECT SUM(Montant_Reg) FROM Reglement_Four WHERE Code_four = ? AND "
                                    "Regler = ?"),
                     {code, true});
    b.creditNotes =
        sum(company,
            QStringLiteral("SELECT SUM(Montant_avoir) FROM Avoir_Four WHERE Code_Four = ? AND Valider = ?"),
            {code, true});
    // Due is invoices less payments plus validated credit notes. Invoices 1000, payments 600 and
    // credit notes 100 give 500.
    b.due = b.invoices - (b.payments - b.creditNotes);
    b.credit = sum(company, QStringLiteral("SELECT Montant_credit FROM Four WHERE Code_four = ?"), {code});
    // A credit limit of 0 or below leaves available at 0. A limit of 2000 with 500 due gives 1500;
    // the same limit with 2500 due gives -500.
    b.available = b.credit > Currency() ? b.credit - b.due : Currency();
    return b;
}

} // namespace tdv::data
