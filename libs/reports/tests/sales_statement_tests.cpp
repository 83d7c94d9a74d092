// The sales and payment statements over one company: two clients, two
// articles, invoices of two months (validated, draft, turned into a credit
// note, unpaid), payments of every mode, supplier invoices and payments. Each
// table is worked out by hand from these rows.
#include "datalayer/schema/SchemaCatalog.h"
#include "libs/common/TDM1.h"
#include "libs/reports/tests/statement_fixture.h"
#include "libs/reports/ui/StatementPages.h"
#include "libs/reports/ui/TfmStatement.h"
#include "platform/db/TableAdmin.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/kit/LookupField.h"

#include <QCheckBox>
#include <QFile>
#include <QRadioButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

using namespace tdv::data::statements;
using namespace statement_test;

namespace {

// Fixture of one company with hand-made sales and purchase rows. Each test builds statements from
// db(), the data module's company database, and common(), and compares them with figures worked
// out from these rows.
class SalesStatementTest : public StatementTest {
protected:
    void SetUp() override
    {
        StatementTest::SetUp();
        // The fields the folder upgrade appends to the documents, as every
        // folder opened by the program has them.
        for (const char *table : {"Facture", "Facture_Achat", "Avoir", "Avoir_Four"})
            for (const tdv::db::FieldDef &f :
                 tdv::data::companySchema().table(QString::fromLatin1(table))->added)
                tdv::db::TableAdmin::addField(folder->company(), QString::fromLatin1(table), f);
        // The data module is opened only after the four document tables carry the appended fields.
        dm = std::make_unique<TDM1>();
        dm->OpenCompany(tdv::test::ProgramFolder::CompanyAlias);
        tdv::db::Database &c = db();
        // Inserts an invoice with no discount, not posted to accounting. `credited` sets
        // Transf_avoir, the flag the statements read as turned into a credit note, which is why
        // FA0004 drops out of the receivables.
        const auto invoice = [&](int id, const char *number, QDate date, const char *client, double ht,
                                 double vat, double stamp, bool validated, bool credited, double freight,
                                 double freightRate) {
            c.exec(
                "INSERT INTO Facture (Num_Ligne, Num_Fact, Date_fact, Code_client, Total_ht, Montant_Remise, "
                "Total_tva, Montant_timbre, Valider, Transf_avoir, frais_port, tva_frais_port, "
                "Comptabilisee) "
                "VALUES (?, ?, ?, ?, ?, 0, ?, ?, ?, ?, ?, ?, ?)",
                {id, number, date, client, ht, vat, stamp, validated, credited, freight, freightRate, false});
        };
        // FA0001 all taxes included: 1000 + 190 VAT + 100 freight + 19 freight VAT at 19 % + 10
        // stamp = 1319, the MONTANT_TTC the receivables expect.
        invoice(1, "FA0001", QDate(2026, 3, 2), "CL1", 1000, 190, 10, true, false, 100, 19);
        invoice(2, "FA0002", QDate(2026, 4, 15), "CL2", 600, 114, 0, true, false, 0, 0);
        invoice(3, "FA0003", QDate(2026, 4, 16), "CL1", 50, 9.5, 0, false, false, 0, 0); // draft
        invoice(4, "FA0004", QDate(2026, 4, 20), "CL2", 200, 38, 0, true, true, 0, 0);   // credited
        invoice(5, "FA0005", QDate(2026, 4, 22), "CL1", 100, 19, 0, true, false, 0, 0);  // unpaid
        // The counter is shared by every invoiceLine call, so the five line rows get distinct
        // num_ligne values 1 to 5.
        int line = 0;
        const auto invoiceLine = [&](int invoiceId, const char *article, double quantity, double price,
                                     double discount, double pamp) {
            c.exec(
                "INSERT INTO facture_ligne (num_ligne, id_fact, Code_article, Qte_commande, Pu, Taux_remise, "
                "Pamp) VALUES (?, ?, ?, ?, ?, ?, ?)",
                {++line, invoiceId, article, quantity, price, discount, pamp});
        };
        // Worked: 3 x 200 = 600, less 10 % = 540 net; cost 3 x 150 = 450. The per-line figures add
        // up to the statistics totals 1800 and 1050.
        invoiceLine(1, "A1", 3, 200, 10, 150); // 540 net, 450 at PAMP
        invoiceLine(1, "A2", 2, 230, 0, 100);  // 460, 200
        invoiceLine(2, "A1", 2, 300, 0, 150);  // 600, 300
        invoiceLine(3, "A2", 1, 50, 0, 40);    // draft: never counted
        invoiceLine(4, "A2", 1, 200, 0, 100);  // 200, 100
        // Inserts a client payment that is never an advance (Acompte false), with reference
        // REF<id>. Bank, deposit date and cheque date are null unless given.
        const auto payment = [&](int id, const char *number, QDate date, int invoiceId,
                                 const char *invoiceNumber, const char *client, double amount, bool settled,
                                 const char *mode, const char *type, QVariant bank = {},
                                 QVariant deposit = {}, QVariant cheque = {}) {
            c.exec(
                "INSERT INTO Reglement_Client (Num_Ligne, Num_Reg, Date_Reg, id_fact, Num_Fact, Code_client, "
                "Montant_Reg, Regler, Acompte, Code_Reg, Type_Reg, Banque, Date_Depot, Date_Cheque, "
                "Reference_Paiement) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                {id, number, date, invoiceId, invoiceNumber, client, amount, settled, false, mode, type, bank,
                 deposit, cheque, QString("REF%1").arg(id)});
        };
        // RG0001 is a bank cheque paid 10 March and deposited 12 March. Its bank BNA gets a row in
        // common's banque table below, so the remittance prints its name.
        payment(1, "RG0001", QDate(2026, 3, 10), 1, "FA0001", "CL1", 500, true, "CHB", "C", "BNA",
                QDate(2026, 3, 12), QDate(2026, 3, 9));
        payment(2, "RG0002", QDate(2026, 3, 20), 1, "FA0001", "CL1", 300, true, "VIB", "V");
        // This unsettled instalment has no number. Its 519 is exactly FA0001's remainder after 500
        // + 300, so counting it or not shows in the totals: 1150 without it, 1669 with it.
        payment(3, "", QDate(2026, 5, 1), 1, "FA0001", "CL1", 519, false, "ATT", "A"); // instalment due
        // RG0003 is a postal cheque whose cheque date, 1899-12-30, is the date the statements
        // print blank. It is deposited on 25 April, after its payment date of 18 April, and the
        // remittance period test relies on that gap.
        payment(4, "RG0003", QDate(2026, 4, 18), 2, "FA0002", "CL2", 200, true, "CHP", "C", "CCP",
                QDate(2026, 4, 25), QDate(1899, 12, 30));
        payment(5, "RG0004", QDate(2026, 4, 19), 2, "FA0002", "CL2", 100, true, "VIP", "V");
        payment(6, "RG0005", QDate(2026, 4, 21), 2, "FA0002", "CL2", 50, true, "ESP", "E");
        // Only BNA has a bank row; CCP has none, so RG0003's bank name stays empty.
        common().exec("INSERT INTO banque (Code_banque, Initial, Nom_banque) VALUES (1, 'BNA', ?)",
                      {"Banque Nationale"});
        // One validated supplier invoice FF0001 for F1, with 100 freight and 20 other charges.
        // RF0001 below settles 100 of it in cash.
        c.exec("INSERT INTO Facture_Achat (Id_Facture, Num_Fact, Date_fact, Code_four, Total_ht, "
               "Montant_remise, "
               "Total_tva, Montant_timbre, Valider, Transf_avoir, frais_port, tva_frais_port, autre_frais) "
               "VALUES "
               "('FF1', 'FF0001', ?, 'F1', 400, 0, 76, 0, ?, ?, 100, 0, 20)",
               {QDate(2026, 3, 5), true, false});
        c.exec(
            "INSERT INTO Reglement_Four (Num_Ligne, Num_Reg, Date_Reg, Id_Facture, Num_Fact, Code_four, "
            "Montant_Reg, Regler, Code_Reg, Type_Reg) VALUES (1, 'RF0001', ?, 'FF1', 'FF0001', 'F1', 100, ?, "
            "'ESP', 'E')",
            {QDate(2026, 3, 15), true});
        // AV0001, the credit note of CL2, refunds 238, which is FA0004's 200 + 38.
        c.exec(
            "INSERT INTO Avoir (Num_Ligne, Num_Avoir, Date_avoir, Code_Client, Total_HT, Total_TVA, timbre, "
            "Montant_rembourser, Valider, Comptabilisee) VALUES (1, 'AV0001', ?, 'CL2', 200, 38, 0, 238, ?, "
            "?)",
            {QDate(2026, 4, 20), true, false});
    }
    void TearDown() override
    {
        // The data module is released first, while the folder it opened still exists.
        dm.reset();
        StatementTest::TearDown();
    }
    tdv::db::Database &db() { return dm->Database1; }
    std::unique_ptr<TDM1> dm;
};

// The statement's pages as one text, printed on its delivered template.
QString printed(Statement &s, tdv::db::Database &company, tdv::db::Database &common)
{
    // Company datasets are attached before preparation. The page texts are joined with newlines,
    // so contains and hasAmount search every page at once.
    addCompanyDatasets(s, company, common);
    return pageTexts(prepareStatement(common, s)).join('\n');
}

// ---- invoicing ----------------------------------------------------------------------------

TEST_F(SalesStatementTest, InvoicingOptionsGiveTheirLayoutAndTheirDocuments)
{
    using K = InvoicingOptions::Kind;
    using S = InvoicingOptions::State;
    // The April 2026 period is always set, but it filters only when `period` is true. The
    // every-invoice case still lists FA0001 of March.
    const auto opts = [](Party party, K kind, S state, bool subTotals = false, QString code = {},
                         bool period = false) {
        InvoicingOptions o;
        o.party = party;
        o.kind = kind;
        o.state = state;
        o.subTotals = subTotals;
        o.partyCode = code;
        o.period = period;
        o.from = QDate(2026, 4, 1);
        o.to = QDate(2026, 4, 30);
        return o;
    };
    // Each case gives the template module expected, the dataset to read and its number column,
    // with the document numbers in their expected order.
    const struct {
        const char *name;
        InvoicingOptions options;
        const char *module, *dataset, *numberField;
        QStringList numbers;
    } cases[] = {
        {"every client invoice, validated or not",
         opts(Party::AllClients, K::Invoices, S::Both),
         "EtatFacturationClient",
         "FactureClient",
         "FACTURE_NUM_FACT",
         {"FA0001", "FA0002", "FA0003", "FA0004", "FA0005"}},
        {"validated ones, with sub-totals by date",
         opts(Party::AllClients, K::Invoices, S::Validated, true),
         "EtatFacturationClient2",
         "FactureClient",
         "FACTURE_NUM_FACT",
         {"FA0001", "FA0002", "FA0004", "FA0005"}},
        {"not validated",
         opts(Party::AllClients, K::Invoices, S::NotValidated),
         "EtatFacturationClient",
         "FactureClient",
         "FACTURE_NUM_FACT",
         {"FA0003"}},
        {"one client",
         opts(Party::OneClient, K::Invoices, S::Both, false, "CL2"),
         "EtatFacturationClient",
         "FactureClient",
         "FACTURE_NUM_FACT",
         {"FA0002", "FA0004"}},
        {"a period, bounds included",
         opts(Party::AllClients, K::Invoices, S::Validated, false, {}, true),
         "EtatFacturationClient",
         "FactureClient",
         "FACTURE_NUM_FACT",
         {"FA0002", "FA0004", "FA0005"}},
        {"one client with an empty code lists nothing",
         opts(Party::OneClient, K::Invoices, S::Both),
         "EtatFacturationClient",
         "FactureClient",
         "FACTURE_NUM_FACT",
         {}},
        {"supplier invoices",
         opts(Party::AllSuppliers, K::Invoices, S::Validated, false),
         "EtatFacturationFournisseur",
         "FactureFournisseur",
         "NUMERO_FACTURE",
         {"FF0001"}},
        {"supplier invoices with sub-totals",
         opts(Party::OneSupplier, K::Invoices, S::Both, true, "F1"),
         "EtatFacturationFournisseur2",
         "FactureFournisseur",
         "NUMERO_FACTURE",
         {"FF0001"}},
        {"client credit notes: sub-totals do not apply",
         opts(Party::AllClients, K::CreditNotes, S::Validated, true),
         "EtatFacturationAvoirClient",
         "AvoirClient",
         "NUMERO_AVOIR",
         {"AV0001"}},
        {"supplier credit notes",
         opts(Party::AllSuppliers, K::CreditNotes, S::Both),
         "EtatFacturationAvoirFournisseur",
         "AvoirFournisseur",
         "NUMERO_AVOIR",
         {}},
    };
    // SCOPED_TRACE tags each failure with the case name.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const Statement s = invoicingStatement(db(), c.options);
        EXPECT_EQ(s.module, c.module);
        // ASSERT_NE ends the whole test on a missing dataset, before column is handed a null
        // pointer.
        ASSERT_NE(s.dataset(c.dataset), nullptr);
        EXPECT_EQ(column(s.dataset(c.dataset), c.numberField), c.numbers);
    }
}

// FA0006 is dated 1 March but numbered last. Default options list by number, so it comes last;
// with sub-totals by date it comes first, a day before FA0001. The default list also leaves out
// the draft FA0003.
TEST_F(SalesStatementTest, SubTotalsByDateReadTheInvoicesDayByDay)
{
    // A number given after a later date's.
    db().exec(
        "INSERT INTO Facture (Num_Ligne, Num_Fact, Date_fact, Code_client, Total_ht, Valider) VALUES (6, "
        "'FA0006', ?, 'CL2', 10, ?)",
        {QDate(2026, 3, 1), true});
    InvoicingOptions o;
    EXPECT_EQ(column(invoicingStatement(db(), o).dataset("FactureClient"), "FACTURE_NUM_FACT"),
              (QStringList{"FA0001", "FA0002", "FA0004", "FA0005", "FA0006"}));
    o.subTotals = true;
    EXPECT_EQ(column(invoicingStatement(db(), o).dataset("FactureClient"), "FACTURE_NUM_FACT"),
              (QStringList{"FA0006", "FA0001", "FA0002", "FA0004", "FA0005"}));
}

TEST_F(SalesStatementTest, InvoicingPrintsTheFreightVatAndTheTotals)
{
    InvoicingOptions o;
    o.state = InvoicingOptions::State::Validated;
    Statement s = invoicingStatement(db(), o);
    // 19 % of a freight of 100; nothing at 0 %.
    EXPECT_EQ(column(s.dataset("FactureClient"), "MontantTvaFraisPort"), (QStringList{"19", "", "", ""}));
    EXPECT_EQ(column(s.dataset("FactureClient"), "CLIENT_NOM"),
              (QStringList{"Dupont", "Martin", "Martin", "Dupont"}));
    const QString text = printed(s, db(), common());
    EXPECT_TRUE(text.contains("Etat des facturations clients"));
    // 1900 is the pre-tax total of the validated invoices: 1000 + 600 + 200 + 100.
    EXPECT_TRUE(hasAmount(text, "1900.00")) << text.toStdString();
    // The typed code is a value, never part of the statement.
    o.party = Party::OneClient;
    // A code containing quotes matches no client. Zero rows shows it reached the query as a bound
    // value, not as SQL text.
    o.partyCode = "CL1' OR '1'='1";
    EXPECT_EQ(invoicingStatement(db(), o).dataset("FactureClient")->rowCount(), 0);
}

// ---- receipts -------------------------------------------------------------------------------

TEST_F(SalesStatementTest, ReceiptsListTheSettledPaymentsOfEachKind)
{
    using K = ReceiptsOptions::Kind;
    // Each case sets the payment kind, the client filter and whether the April period applies,
    // with the rows and the three titles expected.
    const struct {
        const char *name;
        K kind;
        bool oneClient;
        const char *client;
        bool period;
        QStringList numbers;
        const char *title, *subTitle, *periodTitle;
    } cases[] = {
        {"every settled payment, by date; the instalment due never",
         K::All,
         false,
         "",
         false,
         {"RG0001", "RG0002", "RG0003", "RG0004", "RG0005"},
         "Etat des encaissements",
         "Type : tous types d'encaissements",
         "Période : non précisée"},
        {"cash",
         K::Cash,
         false,
         "",
         false,
         {"RG0005"},
         "Etat des encaissements",
         "Type : espèces",
         "Période : non précisée"},
        {"cheques: bank and postal",
         K::Cheques,
         false,
         "",
         false,
         {"RG0001", "RG0003"},
         "Etat des encaissements",
         "Type : chèques",
         "Période : non précisée"},
        {"transfers: bank and postal",
         K::Transfers,
         false,
         "",
         false,
         {"RG0002", "RG0004"},
         "Etat des encaissements",
         "Type : virements",
         "Période : non précisée"},
        {"one client in April",
         K::All,
         true,
         "CL2",
         true,
         {"RG0003", "RG0004", "RG0005"},
         "Etat des encaissements par client",
         "Type : tous types d'encaissements",
         "Période du  01/04/2026  au  30/04/2026"},
    };
    // from and to are set every time but filter only when `period` is true. Otherwise the period
    // title reads "non précisée".
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ReceiptsOptions o;
        o.kind = c.kind;
        o.oneClient = c.oneClient;
        o.clientCode = c.client;
        o.period = c.period;
        o.from = QDate(2026, 4, 1);
        o.to = QDate(2026, 4, 30);
        const Statement s = receiptsStatement(db(), o);
        EXPECT_EQ(s.module, "EtatEncaissement");
        EXPECT_EQ(column(s.dataset("Recette"), "NUMERO_REGLEMENT"), c.numbers);
        EXPECT_EQ(s.titles.title, QString::fromUtf8(c.title));
        EXPECT_EQ(s.titles.subTitle1, QString::fromUtf8(c.subTitle));
        EXPECT_EQ(s.titles.period, QString::fromUtf8(c.periodTitle));
    }
    // Default options give every kind and every client. Row 2 is RG0003, the postal cheque dated
    // 1899-12-30.
    Statement all = receiptsStatement(db(), {});
    // A postal cheque dated on the empty date has no cheque date.
    EXPECT_EQ(column(all.dataset("Recette"), "DATE_CHEQUE_REGLEMENT").value(2), "");
    // Row 0 is RG0001, whose mode code CHB prints as its label.
    EXPECT_EQ(column(all.dataset("Recette"), "MODE_REGLEMENT").value(0), "Chèque bancaire");
    const QString text = printed(all, db(), common());
    // 1150 = 500 + 300 + 200 + 100 + 50; the unsettled 519 is left out.
    EXPECT_TRUE(hasAmount(text, "1150.00")) << text.toStdString();
}

// ---- sales statistics -----------------------------------------------------------------------

TEST_F(SalesStatementTest, StatisticsCountTheLinesOfValidatedInvoicesAtTheirNetAndTheirCost)
{
    using A = SalesStatisticsOptions::Articles;
    using L = SalesStatisticsOptions::Layout;
    // The options are written in the order layout, article choice, code, period, from, to.
    const struct {
        const char *name;
        SalesStatisticsOptions options;
        const char *module;
        QStringList rows; // article/client: net/cost
    } cases[] = {
        {"by article: the draft is left out, the credited invoice counted",
         {L::ByArticle, A::All, {}, false, {}, {}},
         "StatistiqueArticle",
         {"A1/CL1: 540/450", "A1/CL2: 600/300", "A2/CL1: 460/200", "A2/CL2: 200/100"}},
        {"by client",
         {L::ByClient, A::All, {}, false, {}, {}},
         "StatistiqueClient",
         {"A1/CL1: 540/450", "A2/CL1: 460/200", "A1/CL2: 600/300", "A2/CL2: 200/100"}},
        {"one article in April",
         {L::ByArticle, A::Article, "A1", true, QDate(2026, 4, 1), QDate(2026, 4, 30)},
         "StatistiqueArticle",
         {"A1/CL2: 600/300"}},
        {"a family no article is in",
         {L::ByArticle, A::Family, "F9", false, {}, {}},
         "StatistiqueArticle",
         {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const Statement s = salesStatisticsStatement(db(), c.options);
        EXPECT_EQ(s.module, c.module);
        // Both layouts fill the StatistiqueArticle dataset; only the module differs.
        tdv::report::MemoryDataSource *d = s.dataset("StatistiqueArticle");
        const QStringList articles = column(d, "CODE_ARTICLE"), clients = column(d, "CODE_CLIENT"),
                          net = column(d, "TOTAL_HT_ARTICLE"), cost = column(d, "TOTAL_PAMP_ARTICLE");
        QStringList rows;
        for (int i = 0; i < articles.size(); ++i)
            rows << articles[i] + "/" + clients[i] + ": " + net[i] + "/" + cost[i];
        EXPECT_EQ(rows, c.rows);
        // A period title is produced only when the period filters.
        EXPECT_EQ(s.titles.period.isEmpty(), !c.options.period);
    }
    Statement byArticle = salesStatisticsStatement(db(), {});
    const QString text = printed(byArticle, db(), common());
    // Turnover 1 800, cost 1 050, margin 750.
    for (const char *figure : {"1800.00", "1050.00", "750.00"})
        EXPECT_TRUE(hasAmount(text, figure)) << figure << "\n" << text.toStdString();
}

// ---- receivables and remainders -------------------------------------------------------------

TEST_F(SalesStatementTest, EveryValidatedInvoiceNotCreditedIsAReceivableWithItsSettledTotal)
{
    // With default options there is one row per payment, and an invoice repeats on each of its
    // payments. FA0003 (draft) and FA0004 (credited) are absent.
    Statement s = receivablesStatement(db(), {});
    EXPECT_EQ(s.module, "EtatCreanceClient");
    tdv::report::MemoryDataSource *d = s.dataset("CreanceClient");
    // FA0005 has no payment at all: it is listed, settled 0, all of it due.
    EXPECT_EQ(column(d, "FACTURE_NUM_FACT"),
              (QStringList{"FA0001", "FA0001", "FA0005", "FA0002", "FA0002", "FA0002"}));
    // FA0005's only row has no payment amount. The 519 instalment is not counted, so FA0001's
    // settled total is 500 + 300 = 800.
    EXPECT_EQ(column(d, "MONTANT_REG"), (QStringList{"500", "300", "", "200", "100", "50"}));
    EXPECT_EQ(column(d, "vTotalReglement"), (QStringList{"800", "800", "0", "350", "350", "350"}));
    // 1 000 + 190 VAT + 100 freight and its 19 + 10 stamp; 600 + 114; 100 + 19.
    EXPECT_EQ(column(d, "MONTANT_TTC"), (QStringList{"1319", "1319", "119", "714", "714", "714"}));
    // The remainder shows on each invoice's first row only: 1319 - 800 = 519, 714 - 350 = 364, 119
    // - 0 = 119.
    EXPECT_EQ(column(d, "RESTE_A_PAYER"), (QStringList{"519", "", "119", "364", "", ""}));
    EXPECT_EQ(column(d, "MontantTvaFraisPort"), (QStringList{"19", "19", "", "", "", ""}));
    // Without the letter its page is hidden.
    EXPECT_TRUE(s.hiddenPages.contains("Page2"));
    const QString text = printed(s, db(), common());
    // 1002 = 519 + 364 + 119, the total still due.
    EXPECT_TRUE(hasAmount(text, "1002.00")) << text.toStdString();
    EXPECT_FALSE(text.contains("relance"));

    // CL1's FA0001 is dated 2 March, outside April, so only FA0005 of 22 April remains.
    ReceivablesOptions one;
    one.party = Party::OneClient;
    one.partyCode = "CL1";
    one.period = true;
    one.from = QDate(2026, 4, 1);
    one.to = QDate(2026, 4, 30);
    EXPECT_EQ(column(receivablesStatement(db(), one).dataset("CreanceClient"), "FACTURE_NUM_FACT"),
              (QStringList{"FA0005"}));

    ReceivablesOptions suppliers;
    suppliers.party = Party::AllSuppliers;
    const Statement four = receivablesStatement(db(), suppliers);
    EXPECT_EQ(four.module, "EtatCreanceFournisseur");
    // FF0001 is settled 100 by RF0001.
    EXPECT_EQ(column(four.dataset("CreanceFournisseur"), "TOTALREGLEMENT"), (QStringList{"100"}));
    // One supplier: chosen on the invoice, so an invoice without payment stays.
    db().exec(
        "INSERT INTO Facture_Achat (Id_Facture, Num_Fact, Date_fact, Code_four, Total_ht, Valider) VALUES "
        "('FF2', 'FF0002', ?, 'F1', 50, ?)",
        {QDate(2026, 4, 2), true});
    // FF0002 has no payment, yet it is listed with a settled total of 0.
    suppliers.party = Party::OneSupplier;
    suppliers.partyCode = "F1";
    const Statement oneSupplier = receivablesStatement(db(), suppliers);
    EXPECT_EQ(column(oneSupplier.dataset("CreanceFournisseur"), "FACTURE_NUM_FACT"),
              (QStringList{"FF0001", "FF0002"}));
    EXPECT_EQ(column(oneSupplier.dataset("CreanceFournisseur"), "TOTALREGLEMENT"), (QStringList{"100", "0"}));
}

// The letter page appears only when one client is chosen and the box is ticked. Otherwise the
// statement has one page and no blank page. FA0002, CL2's invoice, is printed in every case.
TEST_F(SalesStatementTest, TheLetterPrintsOnlyForOneClientWithItsBoxTicked)
{
    const struct {
        const char *name;
        Party party;
        bool letter;
        bool printed;
    } cases[] = {
        {"every client, box ticked", Party::AllClients, true, false},
        {"one client, box not ticked", Party::OneClient, false, false},
        {"one client, box ticked", Party::OneClient, true, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ReceivablesOptions o;
        o.party = c.party;
        o.partyCode = "CL2";
        o.letter = c.letter;
        Statement s = receivablesStatement(db(), o);
        addCompanyDatasets(s, db(), common());
        const tdv::report::PreparedReport pages = prepareStatement(common(), s);
        const QString text = pageTexts(pages).join('\n');
        EXPECT_EQ(text.contains("relance pour factures impayées"), c.printed);
        EXPECT_EQ(pages.pageCount(), c.printed ? 2 : 1); // no blank page in its place
        EXPECT_TRUE(text.contains("FA0002"));
    }
}

TEST_F(SalesStatementTest, RemaindersListTheLinesStillToDeliverOrReceive)
{
    // The third option picks the by-article layout when true and the by-party layout when false,
    // as the module names show.
    const struct {
        const char *name;
        RemaindersOptions options;
        const char *module, *dataset;
        QStringList orders;
    } cases[] = {
        {"clients by article",
         {Party::AllClients, {}, true},
         "ReliquatClientParArticle",
         "ReliquatClient",
         {"C001"}},
        {"one client by client",
         {Party::OneClient, "CL1", false},
         "ReliquatClientParClient",
         "ReliquatClient",
         {"C001"}},
        {"another client", {Party::OneClient, "CL2", false}, "ReliquatClientParClient", "ReliquatClient", {}},
        {"suppliers by supplier",
         {Party::AllSuppliers, {}, false},
         "ReliquatFournisseurParFournisseur",
         "ReliquatFournisseur",
         {"CF001"}},
        {"suppliers by article",
         {Party::OneSupplier, "F1", true},
         "ReliquatFournisseurParArticle",
         "ReliquatFournisseur",
         {"CF001"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Statement s = remaindersStatement(db(), c.options);
        EXPECT_EQ(s.module, c.module);
        EXPECT_EQ(column(s.dataset(c.dataset), "COMMANDE_NUMERO"), c.orders);
    }
    Statement clients = remaindersStatement(db(), {});
    // The only open remainder line is for article A2, and its 3.00 appears on the printed page.
    EXPECT_EQ(column(clients.dataset("ReliquatClient"), "CODE_ARTICLE"), (QStringList{"A2"}));
    EXPECT_TRUE(hasAmount(printed(clients, db(), common()), "3.00"));
    RemaindersOptions four;
    four.party = Party::AllSuppliers;
    // The supplier remainders carry their own queue title.
    EXPECT_EQ(remaindersStatement(db(), four).queueTitle, "Etat des reliquats des commandes fournisseurs");
}

// ---- payments and cheque remittance ---------------------------------------------------------

TEST_F(SalesStatementTest, PaymentsAndTheChequeRemittance)
{
    // Default options list every client payment by date, including the unsettled instalment.
    Statement clients = paymentsStatement(db(), {});
    EXPECT_EQ(clients.module, "EtatReglementClient");
    tdv::report::MemoryDataSource *d = clients.dataset("ReglementClient");
    // Every client payment, by date, the instalment still due included.
    EXPECT_EQ(column(d, "REGLEMENT_MONTANT"), (QStringList{"500", "300", "200", "100", "50", "519"}));
    // The 19 of freight VAT repeats on each row of FA0001: RG0001, RG0002 and the instalment.
    EXPECT_EQ(column(d, "MontantTvaFraisPort"), (QStringList{"19", "19", "", "", "", "19"}));
    EXPECT_EQ(column(d, "DATE_CHEQUE").value(2), "");
    const QString text = printed(clients, db(), common());
    EXPECT_TRUE(text.contains("Chèque postal"));
    // What was paid: the instalment still due is listed, not counted.
    EXPECT_TRUE(hasAmount(text, "1150.00")) << text.toStdString();
    EXPECT_FALSE(hasAmount(text, "1669.00"));

    PaymentsOptions four;
    four.party = Party::OneSupplier;
    four.partyCode = "F1";
    // F1's supplier name is Grossiste.
    const Statement suppliers = paymentsStatement(db(), four);
    EXPECT_EQ(suppliers.module, "EtatReglementFournisseur");
    EXPECT_EQ(column(suppliers.dataset("ReglementFournisseur"), "FOURNISSEUR_NOM"),
              (QStringList{"Grossiste"}));

    // By default the remittance holds the cheques RG0001 (CL1) and RG0003 (CL2).
    Statement cheques = remittanceStatement(db(), {});
    EXPECT_EQ(cheques.module, "EtatBordereau");
    // Only cheques, in client order; a bank without a row has no name.
    EXPECT_EQ(column(cheques.dataset("Bordereau"), "Code Client"), (QStringList{"CL1", "CL2"}));
    EXPECT_EQ(column(cheques.dataset("Bordereau"), "Nom de la banque"),
              (QStringList{"Banque Nationale", ""}));
    // In the window 11 March to 24 April, RG0001 (deposited 12 March) falls inside and RG0003
    // (deposited 25 April) falls outside. Filtering by payment dates (10 March, 18 April) would
    // give the opposite result, 200.
    RemittanceOptions april;
    april.period = true; // deposit dates, not payment dates
    april.from = QDate(2026, 3, 11);
    april.to = QDate(2026, 4, 24);
    EXPECT_EQ(column(remittanceStatement(db(), april).dataset("Bordereau"), "Montant Reglement"),
              (QStringList{"500"}));
    const QString remitted = printed(cheques, db(), common());
    // 700 = 500 + 200, the two cheques.
    EXPECT_TRUE(hasAmount(remitted, "700.00")) << remitted.toStdString();
}

// ---- through the frame and to PDF -----------------------------------------------------------

TEST_F(SalesStatementTest, TheQueueButtonsQueueTheirStatementsWithTheirOwnTitles)
{
    // The frame reads the user and alias globals. The interceptor records each message box and
    // answers OK, so each queue click shows its box without stopping the test.
    UserId = 1;
    AliasName = tdv::test::ProgramFolder::CompanyAlias;
    QStringList boxes;
    tdv::ui::setMessageInterceptor([&boxes](const tdv::ui::MessageRecord &m) {
        boxes << m.text;
        return int(tdv::ui::mrOk);
    });
    for (StatementPage (*page)() : {invoicingPage, receiptsPage, salesStatisticsPage, receivablesPage,
                                    remaindersPage, paymentsPage, remittancePage}) {
        TfmStatement window(nullptr, *dm, page());
        window.cmdQueueClick();
    }
    // The interceptor is removed once the clicks are done, so it does not catch later boxes.
    tdv::ui::setMessageInterceptor({});
    EXPECT_EQ(boxes.size(), 7);
    QStringList titles;
    // Rows ordered by ID follow the click order. These are the queue titles, which can differ from
    // the printed ones ("Etat des facturations" against "Etat des facturations clients").
    for (const QVariantList &r : common().rows("SELECT REPORT_TITLE FROM spl ORDER BY ID"))
        titles << r.value(0).toString();
    EXPECT_EQ(titles,
              (QStringList{"Etat des facturations", "Etat des encaissements", "Statistiques des articles",
                           "Etat des créances clients", "Etat des reliquats des commandes clients",
                           "Etat des règlements clients", "Etat bordereau"}));
}

// Every statement prints to PDF on its delivered template; with
// TRADIVO_STATEMENT_PDF_DIR set the files are kept there.
TEST_F(SalesStatementTest, EverySalesStatementPrintsToPdfOnItsDeliveredTemplate)
{
    // Each statement is paired with a name that identifies its output. The variants cover every
    // module: both states, sub-totals, suppliers, credit notes, both statistics layouts, and the
    // letter for CL1.
    std::vector<std::pair<QString, Statement>> statements;
    InvoicingOptions invoices;
    invoices.state = InvoicingOptions::State::Both;
    statements.emplace_back("facturation-clients", invoicingStatement(db(), invoices));
    invoices.subTotals = true;
    // The same options with sub-totals select the EtatFacturationClient2 template.
    statements.emplace_back("facturation-clients-par-date", invoicingStatement(db(), invoices));
    InvoicingOptions purchases;
    purchases.party = Party::AllSuppliers;
    statements.emplace_back("facturation-fournisseurs", invoicingStatement(db(), purchases));
    InvoicingOptions credits;
    credits.kind = InvoicingOptions::Kind::CreditNotes;
    statements.emplace_back("avoirs-clients", invoicingStatement(db(), credits));
    statements.emplace_back("encaissements", receiptsStatement(db(), {}));
    statements.emplace_back("statistiques-articles", salesStatisticsStatement(db(), {}));
    SalesStatisticsOptions byClient;
    byClient.layout = SalesStatisticsOptions::Layout::ByClient;
    statements.emplace_back("statistiques-clients", salesStatisticsStatement(db(), byClient));
    ReceivablesOptions letter;
    letter.party = Party::OneClient;
    letter.partyCode = "CL1";
    letter.letter = true;
    statements.emplace_back("creances-clients", receivablesStatement(db(), letter));
    ReceivablesOptions debts;
    debts.party = Party::AllSuppliers;
    statements.emplace_back("dettes-fournisseurs", receivablesStatement(db(), debts));
    statements.emplace_back("reliquats-clients", remaindersStatement(db(), {}));
    statements.emplace_back("reglements-clients", paymentsStatement(db(), {}));
    statements.emplace_back("bordereau-cheques", remittanceStatement(db(), {}));
    expectEachPrintsToPdf(statements, db(), common());
}

} // namespace
