#pragma once
// Units of work of the client accounts (table Client) and their postal
// addresses (Adresse_cli): saving a client with its checks, renaming its
// code everywhere it is held, deleting it with its addresses, the billing
// and delivery addresses with the client's links to them, and the searches
// of the client list. Each write checks the user's access level first
// (CheckAccessLevel: box and silent abort), then takes the write locks it
// needs and works in one transaction: a busy table raises EngineError
// TableBusy with nothing written.
//
//   using namespace tdv::data;
//   ClientSave s;
//   s.code = composeClientCode("CL", "0007");
//   s.values = {{"nom", "Dupont"}, {"tel", "0102"}};
//   Refusal r = saveClient(company, common, s);         // done: stored
//   if (r.is("strstrNomClientAlreadyUsed") && s.oldCode.isEmpty()) { /* ask, then */ s.nameConfirmed = true;
//   }
//
//   ClientAddress a; a.line1 = "3 rue Haute"; a.type = "F";
//   addClientAddress(company, "CL0007", a, /*sameForDelivery*/ true);   // billing + delivery rows

#include "datalayer/routines/Refusal.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace tdv::db {
class Database;
}

class TDataModule1;

namespace tdv::data {

// Width of Client.Code_client and of every field that holds a client code.
inline constexpr int kClientCodeSize = 8;

// The tables that hold a client code, in the order a new code is written
// into them (headers, lines, payments, addresses).
const QStringList &clientCodeTables();

// Prefix (trimmed) followed by the number (trimmed); never cut.
QString composeClientCode(const QString &prefix, const QString &number);
// The prefix box shows the code's first one or two capital letters A-Z, the
// number box the code's digits only.
struct ClientCodeParts {
    QString prefix;
    QString number;
};
ClientCodeParts splitClientCode(const QString &code);
// The code a new client is offered: the company's client prefix followed by
// the lowest free four-digit number under it.
QString proposeClientCode(TDataModule1 &dm);

// Why a client save was refused, in the order the checks run: a Refusal of
// the client card's section "TfmClient": strmsgEnterCodeClient (no number
// typed), strmsgCodeClientTooLong (longer than kClientCodeSize: refused,
// never cut), strstrEnterNomClient, strmsgRegimeSuspensif (exempt client
// under the fixed stamp amount, "ts"), strstrRegimeSupensifNumeroAchat
// (suspended regime without its authorisation number), strmsgTextTooLong
// (another value longer than its field, named in the detail and in
// refusedField), strstrCodeClientAlreadyUsed, strstrNomClientAlreadyUsed (a
// new client: a question, save again with nameConfirmed; an edit: refused),
// strstrChangeIDonStandAlone (a code change while another user is connected,
// or the count unreadable), strmsgClientGone (the client being edited no
// longer exists).

struct ClientSave {
    QString oldCode;    // empty: a new client; otherwise the code when the edit began
    QString code;       // the code to store (composeClientCode)
    QVariantMap values; // fields of Client besides Code_client, ADR_FACT and ADR_LIVR
    QString country;    // postal-code country of the company ("ag", "fr", "ts", "mo")
    bool nameConfirmed = false;
    QString refusedField; // out: the field of TextTooLong
};

// The checks of a save that need no table (run in consultation too): code,
// name, VAT exemption and suspended regime, field widths.
Refusal checkClientValues(ClientSave &save);

// Stores the client: a new row, or the row of oldCode rewritten. A changed
// code is refused unless the user is alone (users flagged connected in
// `common`), and is written into every table of clientCodeTables() in the
// same transaction as the client row. Level 3. The client's address links
// are never written here (the address routines keep them).
Refusal saveClient(db::Database &company, db::Database &common, ClientSave &save);

// ---- deletion ------------------------------------------------------------------------------

struct ClientDeletion {
    bool deleted = false;
    QString refusalKey; // translation key of the refusal (empty when deleted)
    QString refusal;    // its French text (after the code and a space)
};

// The first refusal of deleting client `code`: blocked, or a document or a
// payment that names it. Empty key when it may go (asked before a question).
ClientDeletion clientDeletionRefusal(db::Database &company, const QString &code);

// Deletes client `code` with its addresses, in one transaction under the
// locks of Client and Adresse_cli, after clientDeletionRefusal. Level 4.
ClientDeletion deleteClient(db::Database &company, const QString &code);

// ---- fiscal captions -----------------------------------------------------------------------

enum class ClientCaption { TradeRegister, FiscalNumber, TaxArticle }; // cli_label_rc, _mf, _art

// Writes one of the three captions every company shares (config_db of the
// common database) and its copy in memory. Level 5: a client edit never
// writes them.
void storeClientCaption(db::Database &common, ClientCaption which, const QString &text);

// ---- addresses -----------------------------------------------------------------------------

struct ClientAddress {
    int id = 0;
    QString clientCode;
    QString line1, line2, line3;
    QString type; // "F" billing, "L" delivery
    QString town, postalCode, province, country;
};

QList<ClientAddress> clientAddresses(db::Database &company, const QString &code);

// The client's billing address as documents show it (the first address
// when none is marked billing): its lines joined by ", ", and the postal
// code with the town. Empty for a client without address.
struct BillingAddress {
    QString address, town;
};
BillingAddress billingAddress(db::Database &company, const QString &code);

// Refusals of the address writes, section "TfmClient": strmsgSelectTypeAdresse,
// strmsgEnterLigne1, strmsgTextTooLong, strmsgDeuxAdresses (the client already
// has its billing and delivery addresses), strmsgTypeAdresseUsed (the client
// already has an address of this type), strmsgClientGone, strmsgAdresseGone.

// Adds an address to client `code` and points the client's link of its
// type to it. With `sameForDelivery` on a client without address, the
// address is written twice: billing ("F") and delivery ("L"), both linked.
// Level 3. `ids` receives the new rows' numbers.
Refusal addClientAddress(db::Database &company, const QString &code, const ClientAddress &address,
                         bool sameForDelivery, QList<int> *ids = nullptr);
// Rewrites address `address.id`; a change of type moves the client's link
// with it. Level 3.
Refusal updateClientAddress(db::Database &company, const ClientAddress &address);
// Deletes address `id` and clears the client's link that pointed to it.
// Level 3.
Refusal deleteClientAddress(db::Database &company, int id);

// ---- searches ------------------------------------------------------------------------------

enum class ClientSearch { Name, Town, PostalCode, Province };

// The codes of the clients whose name (or one of whose addresses' town or
// postal code) begins with `text`, letter case and accents aside, or one of
// whose addresses lies in province `text` (the code, letter case aside).
// The text is matched literally. Sorted by code.
QStringList findClients(db::Database &company, ClientSearch by, const QString &text);

} // namespace tdv::data
