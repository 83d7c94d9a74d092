/*
 * Implements the client units of work over the company database: value checks, saving a client and
 * carrying a changed code into every table that holds it, deletion guarded by the documents that
 * name the client, the billing and delivery addresses with the client's ADR_FACT and ADR_LIVR
 * links to them, the fiscal captions in the common database, and the list searches. Each write
 * follows one order: access level, checks that need no table, write locks, transaction, checks
 * re-read under the locks, writes, commit. Refusals are Refusal values of section TfmClient built
 * by clientRefusal. addressRow and readAddresses are the one mapping between ClientAddress and the
 * Adresse_cli columns, for writes and for reads.
 */
#include "datalayer/clients/Clients.h"
#include "datalayer/clients/PartyRows.h"

#include "datalayer/folders/CompanyFolders.h"

#include "datalayer/TDataModule1.h"
#include "datalayer/routines/Uroutine.h"
#include "datalayer/schema/DocumentKind.h"
#include "datalayer/schema/SchemaCatalog.h"
#include "platform/db/Collation.h"
#include "platform/db/Database.h"
#include "platform/db/Errors.h"
#include "platform/db/Schema.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace tdv::data {

namespace {

// Pairs each TfmClient key raised through clientRefusal in this file with its French text. The
// deletion refusals are not here: they carry their own text in kUses and in clientDeletionRefusal.
const RefusalTexts kTexts(
    "TfmClient",
    {{"strmsgEnterCodeClient", "Le code du client est obligatoire."},
     {"strmsgCodeClientTooLong", "Le code du client ne peut dépasser 8 caractères."},
     {"strstrEnterNomClient", "Société/Nom du client obligatoire."},
     {"strmsgRegimeSuspensif", "Pour l'exonération de T.V.A, vous devez activer le régime suspensif."},
     {"strstrRegimeSupensifNumeroAchat",
      "Pour le régime suspensif de T.V.A, vous devez indiquer le numéro de l'autorisation d'achat."},
     {"strmsgTextTooLong", "Le texte saisi est trop long : "},
     {"strstrCodeClientAlreadyUsed", "Code client déjà utilisé."},
     {"strstrNomClientAlreadyUsed", "La société/nom du client déjà utilisé."},
     {"strstrChangeIDonStandAlone",
      "Les codes de tables ne doivent pas être modifiés lorsque plusieurs utilisateurs sont connectés."},
     {"strmsgClientGone", "Ce client n'existe plus."},
     {"strmsgDeuxAdresses", "Deux adresses seulement peuvent être saisies (facturation, livraison)."},
     {"strmsgTypeAdresseUsed", "Le client a déjà une adresse de ce type."},
     {"strmsgSelectTypeAdresse", "Veuillez selectionner le type de l'adresse."},
     {"strmsgEnterLigne1", "Veuillez saisir l'adresse ligne 1"},
     {"strmsgAdresseGone", "Cette adresse n'existe plus."}});

// Every client and address refusal is built here, so all of them share section TfmClient. The
// detail is empty except for strmsgTextTooLong from checkClientValues, which passes the name of
// the field that is too long.
Refusal clientRefusal(const char *key, const QString &detail = {})
{
    return Refusal::refused("TfmClient", key, detail);
}

} // namespace

namespace {

using db::Database;
using db::EngineError;
using db::ErrorCode;

// These table names go both to q() for the SQL text and, as the table key, to column(), insertRow,
// updateRow and overlong.
const QString kClient = QStringLiteral("Client");
const QString kAddress = QStringLiteral("Adresse_cli");

using rows::column;
using rows::exists;
using rows::insertRow;
using rows::isTrue;
using rows::overlong;
using rows::updateRow;

// Quotes a table or field name for the SQL text. Every value in this file goes through ?
// parameters instead.
QString q(const QString &identifier)
{
    return Database::quote(identifier);
}

// Reads a column as text; a NULL column gives an empty string.
QString stored(const QVariant &v)
{
    return v.toString();
}

// The tables that name a client and refuse its deletion, with the refusal.
struct ClientUse {
    const char *table;
    const char *key;
    const char *text;
};
// clientDeletionRefusal walks this array in order, so the first table that names the client
// decides the refusal. deleteClient also locks each of these tables that exists.
const ClientUse kUses[] = {
    {"Commande_Client", "strmsgReferencedInOrderTable", "Le client est utilisé dans la tables des commandes"},
    {"Facture", "strmsgReferencedInInvoiceTable", "Le client est utilisé dans la tables des factures"},
    {"Proforma_Client", "strmsgReferencedInProformaTable",
     "Le client est utilisé dans la table des factures pro forma"},
    {"Livraison", "strmsgReferencedInDeliveryTable",
     "Le client est utilisé dans la table des bons de livraison"},
    {"Avoir", "strmsgReferencedInCreditNoteTable", "Le client est utilisé dans la table des avoirs"},
    {"BP", "strmsgReferencedInVoucherTable", "Le client est utilisé dans la table des bons pour"},
    {"Reglement_Client", "strmsgReferencedInPaymentTable",
     "Le client est utilisé dans la table des règlements"},
};

// Maps only the editable fields. Id_adr and Code_client are left out, so an update through this
// map never moves a row to another id or client; addClientAddress adds both itself.
QVariantMap addressRow(const ClientAddress &a)
{
    return {{QStringLiteral("adr_line1"), a.line1},   {QStringLiteral("adr_line2"), a.line2},
            {QStringLiteral("adr_line3"), a.line3},   {QStringLiteral("adr_type"), a.type},
            {QStringLiteral("ville"), a.town},        {QStringLiteral("code_post"), a.postalCode},
            {QStringLiteral("code_wil"), a.province}, {QStringLiteral("code_pays"), a.country}};
}

Refusal checkAddress(const ClientAddress &a)
{
    if (a.type != QLatin1String("F") && a.type != QLatin1String("L"))
        return clientRefusal("strmsgSelectTypeAdresse");
    if (a.line1.trimmed().isEmpty())
        return clientRefusal("strmsgEnterLigne1");
    // Unlike the client check, the name of the overlong field is not passed as the detail here.
    if (!overlong(kAddress, addressRow(a)).isEmpty())
        return clientRefusal("strmsgTextTooLong");
    return {};
}

// Any type other than "F" gives the delivery link. Callers pass only "F" or "L" once checkAddress
// has passed.
QString linkField(const QString &type)
{
    return type == QLatin1String("F") ? QStringLiteral("ADR_FACT") : QStringLiteral("ADR_LIVR");
}

// `where` is pasted into the SQL verbatim, so callers build it from column() names and keep the
// values in `params`. Rows come back ordered by Id_adr, which decides which address billingAddress
// keeps when none is billing.
QList<ClientAddress> readAddresses(Database &db, const QString &where, const QVariantList &params)
{
    QList<ClientAddress> out;
    // The first arg fills %1 to %10, including both places where %1 occurs, so ORDER BY also gets
    // the Id_adr column. The second arg then fills %11 with the table and %12 with the where
    // clause.
    const auto rows = db.rows(
        QStringLiteral("SELECT %1, %2, %3, %4, %5, %6, %7, %8, %9, %10 FROM %11 WHERE %12 ORDER BY %1")
            .arg(column(kAddress, QStringLiteral("Id_adr")), column(kAddress, QStringLiteral("Code_client")),
                 column(kAddress, QStringLiteral("adr_line1")), column(kAddress, QStringLiteral("adr_line2")),
                 column(kAddress, QStringLiteral("adr_line3")), column(kAddress, QStringLiteral("adr_type")),
                 column(kAddress, QStringLiteral("ville")), column(kAddress, QStringLiteral("code_post")),
                 column(kAddress, QStringLiteral("code_wil")), column(kAddress, QStringLiteral("code_pays")))
            .arg(q(kAddress), where),
        params);
    for (const QVariantList &r : rows) {
        ClientAddress a;
        // The positions follow the SELECT order: 0 is Id_adr, 1 is Code_client, and so on up to 9,
        // code_pays.
        a.id = r.value(0).toInt();
        a.clientCode = stored(r.value(1));
        a.line1 = stored(r.value(2));
        a.line2 = stored(r.value(3));
        a.line3 = stored(r.value(4));
        a.type = stored(r.value(5));
        a.town = stored(r.value(6));
        a.postalCode = stored(r.value(7));
        a.province = stored(r.value(8));
        a.country = stored(r.value(9));
        out << a;
    }
    return out;
}

} // namespace

const QStringList &clientCodeTables()
{
    // The kinds' headers and the client payments first, then the lines that
    // repeat the code, then the addresses: every table that holds a client
    // code (a schema test holds the company schema to this list).
    static const QStringList tables = [] {
        // The static is built once, on the first call, from the document kinds' tables. Every
        // caller then gets the same list object.
        const KindCodeTables kinds = kindClientCodeTables();
        return kinds.headers + QStringList{QStringLiteral("Reglement_Client")} + kinds.lines +
               QStringList{QStringLiteral("Adresse_cli")};
    }();
    return tables;
}

QString composeClientCode(const QString &prefix, const QString &number)
{
    // The length is not checked here. For example "CL " and " 0007" give "CL0007", and a result
    // that is too long is left for checkClientValues to refuse.
    return prefix.trimmed() + number.trimmed();
}

ClientCodeParts splitClientCode(const QString &code)
{
    // Only ASCII A–Z counts as a capital, so a code that begins with a lower-case or accented
    // letter gets an empty prefix. "CL0007" gives prefix "CL", "C12" gives "C" and "ABC9" gives
    // "AB".
    const auto capital = [](QChar c) { return c >= QLatin1Char('A') && c <= QLatin1Char('Z'); };
    ClientCodeParts parts;
    if (!code.isEmpty() && capital(code.at(0))) {
        parts.prefix += code.at(0);
        if (code.size() > 1 && capital(code.at(1)))
            parts.prefix += code.at(1);
    }
    // The number is taken from the whole code by GetSubString with "N". It is not the remainder
    // after the prefix.
    parts.number = GetSubString(code, QStringLiteral("N"));
    return parts;
}

QString proposeClientCode(TDataModule1 &dm)
{
    // Delegates to the data module with the Client table, the Code_client field and the company's
    // codification prefix for that field. The empty first argument is passed as it stands.
    return dm.GetNextCode({}, kClient, QStringLiteral("Code_client"), dm.codificationPrefix("Code_client"));
}

Refusal checkClientValues(ClientSave &save)
{
    // Cleared first so that a field name from an earlier refused save does not outlive it. Only
    // the width check below sets it.
    save.refusedField.clear();
    // The code counts as missing when it is empty and also when GetSubString with "N" yields
    // nothing from it.
    if (save.code.isEmpty() || GetSubString(save.code, QStringLiteral("N")).isEmpty())
        return clientRefusal("strmsgEnterCodeClient");
    // Length in QChar units against kClientCodeSize (8). For example "CL00000007", with 10
    // characters, is refused and never cut.
    if (save.code.size() > kClientCodeSize)
        return clientRefusal("strmsgCodeClientTooLong");
    if (save.values.value(QStringLiteral("nom")).toString().trimmed().isEmpty())
        return clientRefusal("strstrEnterNomClient");
    const bool exempt = isTrue(save.values.value(QStringLiteral("Exoneration")));
    const bool regime = isTrue(save.values.value(QStringLiteral("regime_suspensif")));
    // The exemption rule applies only when the company country is "ts", compared without letter
    // case. An exempt client in another country passes without the suspended regime.
    if (exempt && save.country.compare(QLatin1String("ts"), Qt::CaseInsensitive) == 0 && !regime)
        return clientRefusal("strmsgRegimeSuspensif");
    // This does not depend on exemption: any client with the suspended regime flag needs a
    // non-blank authorisation number.
    if (regime && save.values.value(QStringLiteral("num_autorisation")).toString().trimmed().isEmpty())
        return clientRefusal("strstrRegimeSupensifNumeroAchat");
    // The width check runs last, over every supplied value. The refused field's name is kept for
    // the caller and also given as the refusal's detail.
    save.refusedField = overlong(kClient, save.values);
    if (!save.refusedField.isEmpty())
        return clientRefusal("strmsgTextTooLong", save.refusedField);
    return {};
}

Refusal saveClient(db::Database &company, db::Database &common, ClientSave &save)
{
    CheckAccessLevel(3);
    if (Refusal r = checkClientValues(save); !r.ok())
        return r;
    // The row is a copy of the caller's values. Code_client, ADR_FACT and ADR_LIVR are removed in
    // any letter case, so `values` can neither move the key nor overwrite the address links.
    // Code_client is put back from save.code further down.
    QVariantMap row = save.values;
    // erase returns the following iterator, so the loop moves on with std::next only when it keeps
    // the key.
    for (const char *kept : {"Code_client", "ADR_FACT", "ADR_LIVR"})
        for (auto it = row.begin(); it != row.end();)
            it = it.key().compare(QLatin1String(kept), Qt::CaseInsensitive) == 0 ? row.erase(it)
                                                                                 : std::next(it);
    // A missing or null code_status is stored as 0, on edits as well as on creations.
    if (!row.contains(QStringLiteral("code_status")) || row.value(QStringLiteral("code_status")).isNull())
        row.insert(QStringLiteral("code_status"), 0);

    // Only an empty oldCode means a creation. The code comparison is exact, so a change of letter
    // case alone counts as a code change.
    const bool creating = save.oldCode.isEmpty();
    const bool codeChanged = !creating && save.code != save.oldCode;
    // The alone check runs before any lock is taken. An edit that keeps its code skips it.
    if (codeChanged && !userIsAlone(common))
        return clientRefusal("strstrChangeIDonStandAlone");

    // A rename also locks every existing code table, so no other unit can write the old code into
    // them between the checks and the rename below. A plain save locks Client only.
    QStringList locked{kClient};
    if (codeChanged)
        for (const QString &t : clientCodeTables())
            if (company.tableExists(t))
                locked << t;
    db::TableLocks locks(company, locked);
    // Every return between here and tx.commit() leaves the transaction uncommitted, so a refusal
    // keeps none of its writes.
    db::Transaction tx(company);

    const QString code = column(kClient, QStringLiteral("Code_client"));
    const QString name = column(kClient, QStringLiteral("nom"));
    const QString nameValue = row.value(QStringLiteral("nom")).toString();
    if (creating) {
        // The duplicate-code test ignores letter case: an existing "cl0007" blocks "CL0007".
        if (exists(company,
                   QStringLiteral("SELECT 1 FROM %1 WHERE UPPER(%2) = UPPER(?)").arg(q(kClient), code),
                   {save.code}))
            return clientRefusal("strstrCodeClientAlreadyUsed");
        // The name test is exact, and it is skipped once the user has confirmed. The edit branch
        // has no confirmation.
        if (!save.nameConfirmed &&
            exists(company, QStringLiteral("SELECT 1 FROM %1 WHERE %2 = ?").arg(q(kClient), name),
                   {nameValue}))
            return clientRefusal("strstrNomClientAlreadyUsed");
        row.insert(QStringLiteral("Code_client"), save.code);
        insertRow(company, kClient, row);
    } else {
        // Reading the stored name under the lock proves the old row still exists (an invalid
        // QVariant means no row). It also lets the name test below run only when the name actually
        // changes.
        const QVariant storedName = company.scalar(
            QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?").arg(name, q(kClient), code), {save.oldCode});
        if (!storedName.isValid())
            return clientRefusal("strmsgClientGone");
        // The client's own row is left out by its exact old code. A rename that only changes
        // letter case, such as CL0007 to cl0007, therefore does not find itself.
        if (codeChanged && exists(company,
                                  QStringLiteral("SELECT 1 FROM %1 WHERE UPPER(%2) = UPPER(?) AND %2 <> ?")
                                      .arg(q(kClient), code),
                                  {save.code, save.oldCode}))
            return clientRefusal("strstrCodeClientAlreadyUsed");
        // An unchanged name is never refused, even when another client shares it.
        if (storedName.toString() != nameValue &&
            exists(company,
                   QStringLiteral("SELECT 1 FROM %1 WHERE %2 = ? AND %3 <> ?").arg(q(kClient), name, code),
                   {nameValue, save.oldCode}))
            return clientRefusal("strstrNomClientAlreadyUsed");
        row.insert(QStringLiteral("Code_client"), save.code);
        // The row is found by its old code and rewritten with the new one before the code tables
        // are updated.
        updateRow(company, kClient, row, QStringLiteral("Code_client"), save.oldCode);
        // Each existing table of clientCodeTables() is rewritten in list order, within this same
        // transaction. The tables skipped are the same ones left out of the lock list above.
        if (codeChanged)
            for (const QString &t : clientCodeTables())
                if (company.tableExists(t))
                    company.exec(QStringLiteral("UPDATE %1 SET %2 = ? WHERE %2 = ?")
                                     .arg(q(t), column(t, QStringLiteral("Code_client"))),
                                 {save.code, save.oldCode});
    }
    tx.commit();
    return {};
}

// ---- deletion ------------------------------------------------------------------------------

ClientDeletion clientDeletionRefusal(db::Database &company, const QString &code)
{
    // The Bloque flag is checked first, then kUses in array order; the first hit fills the key and
    // the text and returns. A code with no client row reads as invalid and goes on to the usage
    // checks.
    ClientDeletion out;
    const QVariant blocked = company.scalar(QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?")
                                                .arg(column(kClient, QStringLiteral("Bloque")), q(kClient),
                                                     column(kClient, QStringLiteral("Code_client"))),
                                            {code});
    if (blocked.isValid() && isTrue(blocked)) {
        out.refusalKey = QStringLiteral("strmsgClientBloquer");
        out.refusal =
            QStringLiteral("Client bloqué. Activez sa fiche,\rdécochez la case bloqué puis réessayer de "
                           "nouveau.");
        return out;
    }
    for (const ClientUse &use : kUses) {
        const QString table = QString::fromLatin1(use.table);
        // A table missing from this company's schema is skipped rather than queried.
        if (!company.tableExists(table))
            continue;
        if (exists(company,
                   QStringLiteral("SELECT 1 FROM %1 WHERE %2 = ? LIMIT 1")
                       .arg(q(table), column(table, QStringLiteral("Code_client"))),
                   {code})) {
            out.refusalKey = QString::fromLatin1(use.key);
            out.refusal = QString::fromUtf8(use.text);
            return out;
        }
    }
    return out;
}

ClientDeletion deleteClient(db::Database &company, const QString &code)
{
    CheckAccessLevel(4);
    // The client, its addresses and every existing usage table are locked before the checks run
    // again. The checks and the deletes therefore see the same rows.
    QStringList locked{kClient, kAddress};
    for (const ClientUse &use : kUses)
        if (company.tableExists(QString::fromLatin1(use.table)))
            locked << QString::fromLatin1(use.table); // no document may name the client meanwhile
    db::TableLocks locks(company, locked);
    ClientDeletion out = clientDeletionRefusal(company, code);
    if (!out.refusalKey.isEmpty())
        return out;
    db::Transaction tx(company);
    // The addresses go first. If no Client row matches, n is 0 and deleted stays false, while any
    // addresses with that code are still removed at commit.
    company.exec(QStringLiteral("DELETE FROM %1 WHERE %2 = ?")
                     .arg(q(kAddress), column(kAddress, QStringLiteral("Code_client"))),
                 {code});
    const int n = company.exec(QStringLiteral("DELETE FROM %1 WHERE %2 = ?")
                                   .arg(q(kClient), column(kClient, QStringLiteral("Code_client"))),
                               {code});
    tx.commit();
    // Reflects only whether a Client row was removed. For example, a code that is already gone
    // gives deleted false with an empty refusal.
    out.deleted = n > 0;
    return out;
}

// ---- fiscal captions -----------------------------------------------------------------------

void storeClientCaption(db::Database &common, ClientCaption which, const QString &text)
{
    CheckAccessLevel(5);
    // Any value other than TradeRegister and FiscalNumber gives the article caption field.
    const QString field = which == ClientCaption::TradeRegister  ? QStringLiteral("cli_label_rc")
                          : which == ClientCaption::FiscalNumber ? QStringLiteral("cli_label_mf")
                                                                 : QStringLiteral("cli_label_art");
    // The text is cut to 30 characters, not refused. The same cut value goes to the database and
    // to the copy in memory.
    const QString value = text.left(30); // the caption's field
    {
        // The inner scope ends the lock and the transaction before the memory copy is set. The
        // UPDATE has no WHERE, so every config_db row gets the value.
        db::TableLocks locks(common, {QStringLiteral("config_db")});
        db::Transaction tx(common);
        common.exec(QStringLiteral("UPDATE %1 SET %2 = ?").arg(q(QStringLiteral("config_db")), q(field)),
                    {value});
        // The memory copy below is assigned only after this returns, so an exception from the lock
        // or the write leaves it unchanged.
        tx.commit();
    }
    (which == ClientCaption::TradeRegister  ? LabelRC
     : which == ClientCaption::FiscalNumber ? LabelMF
                                            : LabelArt) = value;
}

// ---- addresses -----------------------------------------------------------------------------

QList<ClientAddress> clientAddresses(db::Database &company, const QString &code)
{
    // Exact match on Code_client; readAddresses returns the rows in Id_adr order.
    return readAddresses(company, column(kAddress, QStringLiteral("Code_client")) + QStringLiteral(" = ?"),
                         {code});
}

BillingAddress billingAddress(db::Database &company, const QString &code)
{
    BillingAddress b;
    for (const ClientAddress &a : clientAddresses(company, code)) {
        // A non-billing address is taken only while the joined address is still empty. A billing
        // address overwrites whatever was taken and ends the loop. Example: a delivery address
        // with id 3 and then a billing address with id 5 give the lines of id 5.
        if (a.type == QLatin1String("F") || b.address.isEmpty()) {
            // Lines with no non-space character are dropped before joining. For example "3 rue
            // Haute", "" and "Bât B" give "3 rue Haute, Bât B".
            b.address = QStringList{a.line1, a.line2, a.line3}
                            .filter(QRegularExpression(QStringLiteral("\\S")))
                            .join(QStringLiteral(", "));
            // Trimmed, so a missing postal code gives just the town, with no leading space.
            b.town = (a.postalCode + QLatin1Char(' ') + a.town).trimmed();
        }
        if (a.type == QLatin1String("F"))
            break;
    }
    return b;
}

Refusal addClientAddress(db::Database &company, const QString &code, const ClientAddress &address,
                         bool sameForDelivery, QList<int> *ids)
{
    CheckAccessLevel(3);
    if (Refusal r = checkAddress(address); !r.ok())
        return r;
    // Adresse_cli is locked for the new rows and their ids, Client for the link updates.
    db::TableLocks locks(company, {kAddress, kClient});
    db::Transaction tx(company);
    // The client is checked again under the lock, so one deleted meanwhile gives strmsgClientGone.
    if (!exists(company,
                QStringLiteral("SELECT 1 FROM %1 WHERE %2 = ?")
                    .arg(q(kClient), column(kClient, QStringLiteral("Code_client"))),
                {code}))
        return clientRefusal("strmsgClientGone");
    const QList<ClientAddress> existing = clientAddresses(company, code);
    // A client has at most two addresses.
    if (existing.size() >= 2)
        return clientRefusal("strmsgDeuxAdresses");
    // "Same address" on a client without address: one row per role.
    const QStringList types = sameForDelivery && existing.isEmpty()
                                  ? QStringList{QStringLiteral("F"), QStringLiteral("L")}
                                  : QStringList{address.type};
    // When the client already has an address, sameForDelivery is ignored and only address.type is
    // added. If that type is already held, the whole add is refused before anything is inserted.
    for (const QString &type : types)
        for (const ClientAddress &e : existing)
            if (e.type == type)
                return clientRefusal("strmsgTypeAdresseUsed");
    for (const QString &type : types) {
        // The id is the table's highest Id_adr plus one, read again for each row under the lock,
        // so the second of two rows gets one more than the first. On an empty table MAX is NULL,
        // toInt gives 0, and the first id is 1.
        const int id = company
                           .scalar(QStringLiteral("SELECT MAX(%1) FROM %2")
                                       .arg(column(kAddress, QStringLiteral("Id_adr")), q(kAddress)))
                           .toInt() +
                       1;
        QVariantMap row = addressRow(address);
        // The loop's type overrides address.type, so the second row gets "L" even when the typed
        // address says "F".
        row.insert(QStringLiteral("adr_type"), type);
        row.insert(QStringLiteral("Id_adr"), id);
        row.insert(QStringLiteral("Code_client"), code);
        insertRow(company, kAddress, row);
        // Points the client's ADR_FACT or ADR_LIVR at the new row, within the same transaction.
        updateRow(company, kClient, {{linkField(type), id}}, QStringLiteral("Code_client"), code);
        // One id per inserted row, in type order: "F" then "L". The list is appended to and never
        // cleared.
        if (ids)
            ids->append(id);
    }
    tx.commit();
    return {};
}

Refusal updateClientAddress(db::Database &company, const ClientAddress &address)
{
    CheckAccessLevel(3);
    if (Refusal r = checkAddress(address); !r.ok())
        return r;
    db::TableLocks locks(company, {kAddress, kClient});
    db::Transaction tx(company);
    // The row is found by id alone. address.clientCode is ignored and the owner comes from the
    // stored row, so an address never moves to another client.
    const QList<ClientAddress> found = readAddresses(
        company, column(kAddress, QStringLiteral("Id_adr")) + QStringLiteral(" = ?"), {address.id});
    if (found.isEmpty())
        return clientRefusal("strmsgAdresseGone");
    const QString owner = found.first().clientCode;
    // Another address of the owner that has the new type refuses the change. The row itself is
    // left out, so keeping the same type passes.
    for (const ClientAddress &e : clientAddresses(company, owner))
        if (e.id != address.id && e.type == address.type)
            return clientRefusal("strmsgTypeAdresseUsed");
    // addressRow carries no Id_adr and no Code_client, so only the content and the type change.
    updateRow(company, kAddress, addressRow(address), QStringLiteral("Id_adr"), address.id);
    // The client's links follow the row's type.
    for (const QString &type : {QStringLiteral("F"), QStringLiteral("L")}) {
        // The link of the row's type is set to this id. The other link is zeroed only if it still
        // points at this id. Example: changing "F" to "L" sets ADR_LIVR to the id and clears
        // ADR_FACT.
        const QString link = column(kClient, linkField(type));
        if (type == address.type)
            company.exec(QStringLiteral("UPDATE %1 SET %2 = ? WHERE %3 = ?")
                             .arg(q(kClient), link, column(kClient, QStringLiteral("Code_client"))),
                         {address.id, owner});
        else
            company.exec(QStringLiteral("UPDATE %1 SET %2 = 0 WHERE %3 = ? AND %2 = ?")
                             .arg(q(kClient), link, column(kClient, QStringLiteral("Code_client"))),
                         {owner, address.id});
    }
    tx.commit();
    return {};
}

Refusal deleteClientAddress(db::Database &company, int id)
{
    CheckAccessLevel(3);
    db::TableLocks locks(company, {kAddress, kClient});
    db::Transaction tx(company);
    // Read first so that a missing id is refused and the owner is known for the link reset.
    const QList<ClientAddress> found =
        readAddresses(company, column(kAddress, QStringLiteral("Id_adr")) + QStringLiteral(" = ?"), {id});
    if (found.isEmpty())
        return clientRefusal("strmsgAdresseGone");
    company.exec(QStringLiteral("DELETE FROM %1 WHERE %2 = ?")
                     .arg(q(kAddress), column(kAddress, QStringLiteral("Id_adr"))),
                 {id});
    // Each link is zeroed only where it holds this id, so a link to the client's other address is
    // kept.
    for (const QString &type : {QStringLiteral("F"), QStringLiteral("L")})
        company.exec(QStringLiteral("UPDATE %1 SET %2 = 0 WHERE %3 = ? AND %2 = ?")
                         .arg(q(kClient), column(kClient, linkField(type)),
                              column(kClient, QStringLiteral("Code_client"))),
                     {found.first().clientCode, id});
    tx.commit();
    return {};
}

// ---- searches ------------------------------------------------------------------------------

QStringList findClients(db::Database &company, ClientSearch by, const QString &text)
{
    QString sql;
    // The name search reads Client; the others read Adresse_cli. A client therefore matches
    // through any of its addresses, and a client without addresses is never found by town, postal
    // code or province.
    if (by == ClientSearch::Name)
        sql = QStringLiteral("SELECT %1, %2 FROM %3")
                  .arg(column(kClient, QStringLiteral("Code_client")), column(kClient, QStringLiteral("nom")),
                       q(kClient));
    else
        sql = QStringLiteral("SELECT %1, %2 FROM %3")
                  .arg(column(kAddress, QStringLiteral("Code_client")),
                       column(kAddress, by == ClientSearch::Town         ? QStringLiteral("ville")
                                        : by == ClientSearch::PostalCode ? QStringLiteral("code_post")
                                                                         : QStringLiteral("code_wil")),
                       q(kAddress));
    // The rows are compared here, never through a pattern built from the
    // typed text, so every character of it is plain.
    const QString folded = db::foldText(text);
    // A set, so a client with two matching addresses appears only once.
    QSet<QString> codes;
    // Every row of the table is fetched and filtered in memory.
    for (const QVariantList &r : company.rows(sql)) {
        const QString value = r.value(1).toString();
        // The province search needs the whole folded, trimmed value to be equal. The other
        // searches test whether the value starts with the text once both are folded.
        const bool match = by == ClientSearch::Province ? db::foldText(value.trimmed()) == folded.trimmed()
                                                        : db::startsWithFolded(value, text);
        if (match)
            codes.insert(r.value(0).toString());
    }
    // std::sort on QString compares UTF-16 code units, so letter case affects the order of the
    // codes.
    QStringList out(codes.cbegin(), codes.cend());
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace tdv::data
