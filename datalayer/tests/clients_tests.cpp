// Client accounts and their addresses: codes, checks, code changes carried
// through every table that holds a client code, deletion and the searches,
// on two clients (and two users where it matters).

#include "datalayer/clients/Clients.h"
#include "datalayer/schema/SchemaCatalog.h"
#include "datamodule_fixture.h"
#include "platform/db/Errors.h"
#include "platform/db/Schema.h"
#include "platform/os/SilentAbort.h"

#include <gtest/gtest.h>

using namespace tdv::data;
using tdv::db::Database;

namespace {

class Clients : public DataModuleTest {
protected:
    void SetUp() override
    {
        DataModuleTest::SetUp();
        create();
        UserLevel = 5;
        // edit() copies this value into every save's country, so by default each save is checked
        // under the "ag" postal-code set; cases that need another set overwrite s.country.
        TableCodePostaux = QStringLiteral("ag");
        // Each test starts with exactly these two clients, so the COUNT(*) checks against 2 show
        // that a refused call wrote nothing.
        addClient("CL0001", "Dupont");
        addClient("CL0002", "Martin");
    }
    // The row is written directly in SQL, so saveClient's checks are bypassed. Both address links
    // start at 0 (no address) and Bloque at 0 (not blocked).
    void addClient(const QString &code, const QString &name)
    {
        company().exec(
            "INSERT INTO Client (Code_client, nom, ADR_FACT, ADR_LIVR, Bloque) VALUES (?, ?, 0, 0, 0)",
            {code, name});
    }
    // One row naming `client` in `table`, its key filled with `key`.
    void addUse(const QString &table, const QString &client, int key)
    {
        // The schema is looked up under the table name with ".db" appended, but the INSERT below
        // uses the bare name.
        const tdv::db::TableDef *def = companySchema().table(table + ".db");
        ASSERT_NE(def, nullptr) << table.toStdString();
        QStringList fields{"Code_client"};
        QVariantList values{client};
        // Each primary-index field is filled from the key. Alpha fields get "K<key>" and the
        // others get the integer, so key 3 gives 'K3' or 3. Passing a different key on each call
        // keeps the rows of one table distinct.
        for (const QString &f : def->primaryIndex()->fields) {
            const tdv::db::FieldDef *fd = def->field(f);
            fields << f;
            values << (fd->type == tdv::db::FieldType::Alpha ? QVariant(QStringLiteral("K%1").arg(key))
                                                             : QVariant(key));
        }
        // The placeholder list is one "?" followed by ", ?" for each further field. With
        // Code_client and two key fields this gives "?, ?, ?", matching the three values.
        company().exec(QStringLiteral("INSERT INTO %1 (%2) VALUES (?%3)")
                           .arg(table, fields.join(','), QStringLiteral(", ?").repeated(fields.size() - 1)),
                       values);
    }
    // This reads the first column of the first row as an int. It serves both COUNT(*) queries and,
    // through link(), single field values.
    int count(const QString &sql, const QVariantList &params = {})
    {
        return company().scalar(sql, params).toInt();
    }
    // The tests pass an empty oldCode for a new client, the same code for an edit that keeps the
    // code, and a different code for a code change. Only nom is set in values.
    ClientSave edit(const QString &oldCode, const QString &code, const QString &name)
    {
        ClientSave s;
        s.oldCode = oldCode;
        s.code = code;
        s.values = {{"nom", name}};
        s.country = TableCodePostaux;
        return s;
    }
    // Every existing user is first marked disconnected, then n connected level-5 users named u0,
    // u1, … are added, so exactly n users are connected afterwards.
    void connectUsers(int n)
    {
        common().exec("UPDATE users SET Connected = 0");
        for (int i = 0; i < n; ++i)
            common().exec("INSERT INTO users (UserName, Connected, Level) VALUES (?, 1, 5)",
                          {QStringLiteral("u%1").arg(i)});
    }
    ClientAddress address(const QString &type, const QString &line1, const QString &town = {},
                          const QString &postal = {}, const QString &province = {})
    {
        ClientAddress a;
        a.type = type;
        a.line1 = line1;
        a.town = town;
        a.postalCode = postal;
        a.province = province;
        return a;
    }
    // This returns an integer field of the client's row. The tests use it for the ADR_FACT and
    // ADR_LIVR address links, where 0 means no address.
    int link(const QString &code, const char *field)
    {
        return count(QStringLiteral("SELECT %1 FROM Client WHERE Code_client = ?").arg(field), {code});
    }
};

// CL is made the prefix in Codification, with the row inserted if the table is empty. With CL0001
// to CL0006 taken, the proposal is CL0007; XY0009, under another prefix, plays no part.
TEST_F(Clients, NewClientTakesTheNextNumberUnderThePrefix)
{
    company().exec("UPDATE Codification SET Code_client = 'CL'");
    if (count("SELECT COUNT(*) FROM Codification") == 0)
        company().exec("INSERT INTO Codification (Code_client) VALUES ('CL')");
    for (const char *c : {"CL0003", "CL0004", "CL0005", "CL0006", "XY0009"})
        addClient(c, c);
    const QString code = proposeClientCode(*module);
    EXPECT_EQ(code, QStringLiteral("CL0007"));
    // Splitting and recomposing must give CL0007 back, since the saved row is then looked up under
    // that exact code.
    const ClientCodeParts parts = splitClientCode(code);
    ClientSave s = edit({}, composeClientCode(parts.prefix, parts.number), "Nouveau");
    s.values.insert("Date_ouvert", QDate(2026, 12, 14));
    ASSERT_TRUE(saveClient(company(), common(), s).ok());
    EXPECT_EQ(company().scalar("SELECT nom FROM Client WHERE Code_client = 'CL0007'").toString(),
              QStringLiteral("Nouveau"));
}

// Each case must come back with its own refusal key while the client count stays at two.
TEST_F(Clients, RefusedValuesWriteNothing)
{
    struct Case {
        const char *what;
        QString code;
        QString country;
        QVariantMap values;
        const char *refusal;
    };
    const QVariantMap exempt{{"nom", "X"}, {"Exoneration", true}};
    // CL0000007 has nine characters and is refused, not truncated. 'cl0002' clashes with CL0002
    // despite the case difference. The "ts" exemption case has no suspensive regime.
    const Case cases[] = {
        {"no number", "CL", "ag", {{"nom", "X"}}, "strmsgEnterCodeClient"},
        {"nine characters, never cut", "CL0000007", "ag", {{"nom", "X"}}, "strmsgCodeClientTooLong"},
        {"no name", "CL0009", "ag", {{"nom", "  "}}, "strstrEnterNomClient"},
        {"exempt under the fixed stamp", "CL0009", "ts", exempt, "strmsgRegimeSuspensif"},
        {"regime without authorisation",
         "CL0009",
         "fr",
         {{"nom", "X"}, {"regime_suspensif", true}, {"num_autorisation", " "}},
         "strstrRegimeSupensifNumeroAchat"},
        {"phone longer than its field",
         "CL0009",
         "ag",
         {{"nom", "X"}, {"tel", QString(41, '1')}},
         "strmsgTextTooLong"},
        {"code of another client", "cl0002", "ag", {{"nom", "X"}}, "strstrCodeClientAlreadyUsed"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ClientSave s;
        s.code = c.code;
        s.country = c.country;
        s.values = c.values;
        EXPECT_EQ(saveClient(company(), common(), s).key, QLatin1String(c.refusal));
        EXPECT_EQ(count("SELECT COUNT(*) FROM Client"), 2);
    }
    // Exempt elsewhere than under the fixed stamp, or with the regime and its number: saved.
    ClientSave fr = edit({}, "CL0010", "Exempt");
    fr.values = exempt;
    fr.country = "fr";
    // Together with the refused "ts" case, these two saves show that the "ts" refusal depends on
    // whether the regime and its number are given, not on the country alone.
    EXPECT_TRUE(saveClient(company(), common(), fr).ok());
    ClientSave ts = edit({}, "CL0011", "Regime");
    ts.values = {
        {"nom", "Regime"}, {"Exoneration", true}, {"regime_suspensif", true}, {"num_autorisation", "A-12"}};
    ts.country = "ts";
    EXPECT_TRUE(saveClient(company(), common(), ts).ok());
}

// For a new client, a name already held by another client is returned as a key and nothing is
// written. Setting nameConfirmed then saves it, leaving two Martins. On an edit the same clash is
// refused and the old name stays.
TEST_F(Clients, ANameInUseIsAskedForANewClientAndRefusedOnAnEdit)
{
    ClientSave s = edit({}, "CL0003", "Martin");
    EXPECT_EQ(saveClient(company(), common(), s).key, QStringLiteral("strstrNomClientAlreadyUsed"));
    EXPECT_EQ(count("SELECT COUNT(*) FROM Client"), 2);
    s.nameConfirmed = true;
    EXPECT_TRUE(saveClient(company(), common(), s).ok());
    EXPECT_EQ(count("SELECT COUNT(*) FROM Client WHERE nom = 'Martin'"), 2);

    ClientSave rename = edit("CL0001", "CL0001", "Martin");
    EXPECT_EQ(saveClient(company(), common(), rename).key, QStringLiteral("strstrNomClientAlreadyUsed"));
    EXPECT_EQ(company().scalar("SELECT nom FROM Client WHERE Code_client = 'CL0001'").toString(), "Dupont");
    // Its own name, other fields changed: saved, links kept.
    company().exec("UPDATE Client SET ADR_FACT = 4 WHERE Code_client = 'CL0001'");
    ClientSave same = edit("CL0001", "CL0001", "Dupont");
    same.values.insert("tel", "0102");
    // ADR_FACT 0 is passed among the edited values, yet the link set to 4 above must survive the
    // save, as the final check shows.
    same.values.insert("ADR_FACT", 0);
    EXPECT_TRUE(saveClient(company(), common(), same).ok());
    EXPECT_EQ(company().scalar("SELECT tel FROM Client WHERE Code_client = 'CL0001'").toString(), "0102");
    EXPECT_EQ(link("CL0001", "ADR_FACT"), 4);
}

// Each table listed by clientCodeTables gets one row per client. The keys run 1 and 2 for the
// first table, 3 and 4 for the next, and so on. After the change, each table must hold one CL0100
// row, one CL0002 row and no CL0001 row.
TEST_F(Clients, ACodeChangeRewritesEveryTableHoldingTheCode)
{
    int key = 1;
    for (const QString &t : clientCodeTables()) {
        addUse(t, "CL0001", key++);
        addUse(t, "CL0002", key++);
    }
    // A single connected user is the condition for a code change; the next test shows two are
    // refused.
    connectUsers(1);
    ClientSave s = edit("CL0001", "CL0100", "Dupont");
    ASSERT_TRUE(saveClient(company(), common(), s).ok());
    EXPECT_EQ(count("SELECT COUNT(*) FROM Client WHERE Code_client IN ('CL0100', 'CL0002')"), 2);
    for (const QString &t : clientCodeTables()) {
        SCOPED_TRACE(t.toStdString());
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE Code_client = 'CL0100'").arg(t)), 1);
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE Code_client = 'CL0002'").arg(t)), 1);
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE Code_client = 'CL0001'").arg(t)), 0);
    }
}

// Two connected users, or a users table that cannot be read because it was renamed away, both
// refuse the code change with the same key. Neither the client nor its invoice row moves. The
// cases run in order on the same data, so the second case still has two users connected.
TEST_F(Clients, ACodeChangeIsRefusedUnlessTheUserIsAlone)
{
    addUse("Facture", "CL0001", 1);
    struct Case {
        const char *what;
        std::function<void()> arrange;
    };
    const Case cases[] = {
        {"two users connected", [this] { connectUsers(2); }},
        {"count unreadable", [this] { common().exec("ALTER TABLE users RENAME TO users_gone"); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        c.arrange();
        ClientSave s = edit("CL0001", "CL0100", "Dupont");
        EXPECT_EQ(saveClient(company(), common(), s).key, QStringLiteral("strstrChangeIDonStandAlone"));
        EXPECT_EQ(count("SELECT COUNT(*) FROM Client WHERE Code_client = 'CL0001'"), 1);
        EXPECT_EQ(count("SELECT COUNT(*) FROM Facture WHERE Code_client = 'CL0001'"), 1);
    }
    // Without a code change the others may stay connected.
    ClientSave s = edit("CL0001", "CL0001", "Dupont SA");
    EXPECT_TRUE(saveClient(company(), common(), s).ok());
}

// Updates to Livraison are made to fail, so the code change breaks partway through the cascade.
// The EngineError reaches the caller. Afterwards the name, the code and every table's CL0001 row
// are all as before, so the client row and the cascade are undone together.
TEST_F(Clients, AFailureInTheCascadeLeavesEverythingAsBefore)
{
    int key = 1;
    for (const QString &t : clientCodeTables())
        addUse(t, "CL0001", key++);
    tdv::test::refuseStatements(company(), "refuse_livraison", "BEFORE UPDATE ON Livraison", "refused");
    ClientSave s = edit("CL0001", "CL0100", "Dupont renamed");
    EXPECT_THROW(saveClient(company(), common(), s), tdv::db::EngineError);
    EXPECT_EQ(company().scalar("SELECT nom FROM Client WHERE Code_client = 'CL0001'").toString(), "Dupont");
    EXPECT_EQ(count("SELECT COUNT(*) FROM Client WHERE Code_client = 'CL0100'"), 0);
    for (const QString &t : clientCodeTables())
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE Code_client = 'CL0001'").arg(t)), 1)
            << t.toStdString();
}

// Level 2 cannot save a client or add, update or delete an address. Level 3 still cannot delete a
// client or store the shared caption. Each refusal throws SilentAbort, and the counts and values
// read afterwards show that none of them wrote.
TEST_F(Clients, AccessLevelsComeBeforeAnyWrite)
{
    ASSERT_TRUE(addClientAddress(company(), "CL0001", address("F", "1 rue A"), false).ok());
    const int id = clientAddresses(company(), "CL0001").first().id;
    UserLevel = 2;
    ClientSave s = edit({}, "CL0009", "Lecteur");
    EXPECT_THROW(saveClient(company(), common(), s), tdv::SilentAbort);
    EXPECT_THROW(addClientAddress(company(), "CL0002", address("F", "2 rue B"), false), tdv::SilentAbort);
    // The update keeps the existing id but changes the type to L. A write that got through would
    // show up in the type check further down, which expects F.
    EXPECT_THROW(updateClientAddress(company(),
                                     [&] {
                                         auto a = address("L", "x");
                                         a.id = id;
                                         return a;
                                     }()),
                 tdv::SilentAbort);
    EXPECT_THROW(deleteClientAddress(company(), id), tdv::SilentAbort);
    UserLevel = 3;
    EXPECT_THROW(deleteClient(company(), "CL0002"), tdv::SilentAbort);
    // The captions every company shares are not a client edit's to write.
    const QString before = common().scalar("SELECT cli_label_rc FROM config_db").toString();
    EXPECT_THROW(storeClientCaption(common(), ClientCaption::TradeRegister, "RC"), tdv::SilentAbort);
    EXPECT_EQ(common().scalar("SELECT cli_label_rc FROM config_db").toString(), before);
    EXPECT_EQ(count("SELECT COUNT(*) FROM Client"), 2);
    EXPECT_EQ(count("SELECT COUNT(*) FROM Adresse_cli"), 1);
    EXPECT_EQ(clientAddresses(company(), "CL0001").first().type, QStringLiteral("F"));
    UserLevel = 5;
    // At level 5 the caption is written to config_db and also to the in-memory LabelRC, as the two
    // checks after it show.
    storeClientCaption(common(), ClientCaption::TradeRegister, "Registre");
    EXPECT_EQ(common().scalar("SELECT cli_label_rc FROM config_db").toString(), QStringLiteral("Registre"));
    EXPECT_EQ(LabelRC, QStringLiteral("Registre"));
}

// Each document or payment table in turn gets one row naming CL0001. Deletion is then refused with
// a non-empty key and the client stays. The table is emptied after each round, so each round tests
// only its own table.
TEST_F(Clients, AClientNamedByADocumentOrAPaymentIsKept)
{
    int key = 1;
    for (const char *t :
         {"Commande_Client", "Facture", "Proforma_Client", "Livraison", "Avoir", "BP", "Reglement_Client"}) {
        SCOPED_TRACE(t);
        addUse(t, "CL0001", key++);
        const ClientDeletion d = deleteClient(company(), "CL0001");
        EXPECT_FALSE(d.deleted);
        EXPECT_FALSE(d.refusalKey.isEmpty());
        EXPECT_EQ(count("SELECT COUNT(*) FROM Client WHERE Code_client = 'CL0001'"), 1);
        company().exec(QStringLiteral("DELETE FROM %1").arg(t));
    }
    addUse("Facture", "CL0001", 1);
    // clientDeletionRefusal returns the key without deleting anything. A reference from Facture
    // gives the invoice-specific key.
    EXPECT_EQ(clientDeletionRefusal(company(), "CL0001").refusalKey, "strmsgReferencedInInvoiceTable");
    // CL0002 has no documents, yet once it is blocked its deletion is refused with a key of its
    // own.
    company().exec("UPDATE Client SET Bloque = 1 WHERE Code_client = 'CL0002'");
    EXPECT_EQ(deleteClient(company(), "CL0002").refusalKey, "strmsgClientBloquer");
}

// CL0001's address added with the true flag gives two rows, one per role, so two must remain after
// CL0002 and its single address are removed.
TEST_F(Clients, DeletingAClientTakesItsAddressesOnly)
{
    ASSERT_TRUE(addClientAddress(company(), "CL0001", address("F", "1 rue A"), true).ok());
    ASSERT_TRUE(addClientAddress(company(), "CL0002", address("L", "2 rue B"), false).ok());
    EXPECT_TRUE(deleteClient(company(), "CL0002").deleted);
    EXPECT_EQ(count("SELECT COUNT(*) FROM Client"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM Adresse_cli WHERE Code_client = 'CL0002'"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM Adresse_cli WHERE Code_client = 'CL0001'"), 2);
}

// Adding an L address with the true flag writes two rows, F first and then L, with the same
// content. ADR_FACT and ADR_LIVR point to them, and ids receives both ids.
TEST_F(Clients, SameAddressGivesBothRolesAndRolesStayUnique)
{
    QList<int> ids;
    ASSERT_TRUE(
        addClientAddress(company(), "CL0001", address("L", "3 rue Haute", "Oran", "31000"), true, &ids).ok());
    ASSERT_EQ(ids.size(), 2);
    const QList<ClientAddress> rows = clientAddresses(company(), "CL0001");
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].type, "F");
    EXPECT_EQ(rows[1].type, "L");
    EXPECT_EQ(rows[1].line1, "3 rue Haute");
    EXPECT_EQ(rows[1].town, "Oran");
    EXPECT_EQ(link("CL0001", "ADR_FACT"), rows[0].id);
    EXPECT_EQ(link("CL0001", "ADR_LIVR"), rows[1].id);
    // Once both roles are filled, a further F address is refused with the two-addresses key rather
    // than the type-in-use key.
    EXPECT_EQ(addClientAddress(company(), "CL0001", address("F", "ailleurs"), false).key,
              QStringLiteral("strmsgDeuxAdresses"));

    // The other client: one billing address, a second billing refused, then delivery.
    ASSERT_TRUE(addClientAddress(company(), "CL0002", address("F", "1 av. X"), false).ok());
    // In order, these refuse a second billing address, an empty type, a blank first line, a
    // 51-character first line and an unknown client. The count check below shows that only the
    // first CL0002 address was written.
    EXPECT_EQ(addClientAddress(company(), "CL0002", address("F", "2 av. X"), false).key,
              QStringLiteral("strmsgTypeAdresseUsed"));
    EXPECT_EQ(addClientAddress(company(), "CL0002", address("", "2 av. X"), false).key,
              QStringLiteral("strmsgSelectTypeAdresse"));
    EXPECT_EQ(addClientAddress(company(), "CL0002", address("L", " "), false).key,
              QStringLiteral("strmsgEnterLigne1"));
    EXPECT_EQ(addClientAddress(company(), "CL0002", address("L", QString(51, 'a')), false).key,
              QStringLiteral("strmsgTextTooLong"));
    EXPECT_EQ(addClientAddress(company(), "CL9999", address("L", "x"), false).key,
              QStringLiteral("strmsgClientGone"));
    EXPECT_EQ(count("SELECT COUNT(*) FROM Adresse_cli WHERE Code_client = 'CL0002'"), 1);
    // The first client's links were not touched by the second's addresses.
    EXPECT_EQ(link("CL0001", "ADR_FACT"), rows[0].id);
}

// Adding an F address points ADR_FACT to it. Updating the type to L moves the link: ADR_FACT
// returns to 0, ADR_LIVR takes the id, and the new line2 is stored.
TEST_F(Clients, TheClientsLinksFollowTheAddresses)
{
    ASSERT_TRUE(addClientAddress(company(), "CL0002", address("F", "1 av. X"), false).ok());
    ClientAddress a = clientAddresses(company(), "CL0002").first();
    ASSERT_EQ(link("CL0002", "ADR_FACT"), a.id);

    // Billing becomes delivery: the links move with it.
    a.type = "L";
    a.line2 = "bât. B";
    ASSERT_TRUE(updateClientAddress(company(), a).ok());
    EXPECT_EQ(link("CL0002", "ADR_FACT"), 0);
    EXPECT_EQ(link("CL0002", "ADR_LIVR"), a.id);
    EXPECT_EQ(clientAddresses(company(), "CL0002").first().line2, QStringLiteral("bât. B"));

    // A new billing address; changing it to delivery too is refused.
    ASSERT_TRUE(addClientAddress(company(), "CL0002", address("F", "2 av. X"), false).ok());
    // The new billing address is expected last in the list, after the delivery address created
    // earlier.
    ClientAddress billing = clientAddresses(company(), "CL0002").last();
    billing.type = "L";
    EXPECT_EQ(updateClientAddress(company(), billing).key, QStringLiteral("strmsgTypeAdresseUsed"));

    // Deleting the billing address clears its link and leaves the delivery one.
    ASSERT_TRUE(deleteClientAddress(company(), billing.id).ok());
    EXPECT_EQ(link("CL0002", "ADR_FACT"), 0);
    EXPECT_EQ(link("CL0002", "ADR_LIVR"), a.id);
    // Deleting the same id a second time is refused with the address-gone key.
    EXPECT_EQ(deleteClientAddress(company(), billing.id).key, QStringLiteral("strmsgAdresseGone"));
}

// Name matching is a prefix match that ignores case and accents, so "DUP" finds Dupont and dupuis
// but not "Le Dupont", and "edou" finds Édouard. % and _ are taken literally, and the quoted text
// finds nothing. Town and postal code match through addresses of either type ("pa" finds Paris and
// Pau), while province "6" finds nothing where "64" does. Results come in code order.
TEST_F(Clients, SearchesMatchTheBeginningLiterallyThroughTheAddresses)
{
    addClient("CL0003", "dupuis");
    addClient("CL0004", "Édouard");
    addClient("CL0005", "%Promo");
    addClient("CL0006", "Le Dupont");
    ASSERT_TRUE(addClientAddress(company(), "CL0001", address("F", "a", "Paris", "75001", "75"), false).ok());
    ASSERT_TRUE(addClientAddress(company(), "CL0002", address("L", "b", "Pau", "64000", "64"), false).ok());
    ASSERT_TRUE(addClientAddress(company(), "CL0003", address("F", "c", "Lyon", "69001", "69"), false).ok());
    struct Case {
        ClientSearch by;
        QString text;
        QStringList codes;
    };
    const Case cases[] = {
        {ClientSearch::Name, "DUP", {"CL0001", "CL0003"}},
        {ClientSearch::Name, "edou", {"CL0004"}},
        {ClientSearch::Name, "%", {"CL0005"}},
        {ClientSearch::Name, "_", {}},
        {ClientSearch::Name, "' OR 1=1 --", {}},
        {ClientSearch::Town, "pa", {"CL0001", "CL0002"}},
        {ClientSearch::Town, "Par", {"CL0001"}},
        {ClientSearch::PostalCode, "6", {"CL0002", "CL0003"}},
        {ClientSearch::Province, "64", {"CL0002"}},
        {ClientSearch::Province, "6", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(findClients(company(), c.by, c.text), c.codes);
    }
}

} // namespace
