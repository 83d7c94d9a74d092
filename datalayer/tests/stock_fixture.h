/*
 * Opens a data module on the test company folder so each stock test runs against real tables.
 * SetUp saves the stock globals, applies fixed defaults, opens the module's database, adds any
 * appended schema fields and sends every message box into `boxes`, answering OK. TearDown undoes
 * this in reverse order, restoring the saved globals last. Tests seed rows with the small SQL
 * writers (articles, depots, warehouse stock, serial-numbered document lines) and read results
 * back through value, articleValue, depotStock and count, all on the module's own connection.
 */
#pragma once
// A data module over a fresh company folder for the stock postings: boxes
// recorded, the stock settings put back after each test, and a few writers
// of the rows the postings read.

#include "datalayer/TDataModule1.h"
#include "datalayer/routines/Uroutine.h"
#include "datalayer/schema/SchemaCatalog.h"
#include "platform/db/Database.h"
#include "platform/db/TableAdmin.h"
#include "platform/ui/MessageBox.h"
#include "testsupport/ProgramFolderFixture.h"

#include <QFile>
#include <QList>
#include <memory>

class StockTest : public tdv::test::ProgramFolderTest {
protected:
    void SetUp() override
    {
        ProgramFolderTest::SetUp();
        tdv::test::ensureApplication();
        // Saved before the defaults are applied, so TearDown can put back whatever was in place
        // before this test.
        saved_ = Settings::current();
        // A default-constructed Settings gives every test the same start: expert edition, negative
        // stock off, PAMP not zeroed, both validations on LIVRAISON and the PAMP price basis.
        Settings{}.apply();
        module = std::make_unique<TDataModule1>();
        module->mydb.setAliasName(QString::fromLatin1(tdv::test::ProgramFolder::CompanyAlias));
        module->mydb.open();
        // Runs before any test writes rows, so inserts that name appended fields find them.
        completeLayout();
        // Every box shown during a test is kept, in order, and answered as if OK were pressed, so
        // no dialog waits for a user.
        tdv::ui::setMessageInterceptor([this](const tdv::ui::MessageRecord &m) {
            boxes.append(m);
            return int(tdv::ui::mrOk);
        });
    }
    void TearDown() override
    {
        // The interceptor captures this fixture, so it is removed before the module and the
        // settings are released.
        tdv::ui::setMessageInterceptor({});
        module.reset();
        // Puts back the globals snapshot from SetUp, whatever the test changed.
        saved_.apply();
        ProgramFolderTest::TearDown();
    }

    // The globals the stock routines read.
    struct Settings {
        QString edition = QStringLiteral("expert");
        bool stockNegatif = false;
        bool pampEgalZero = false;
        QString validationVente = QStringLiteral("LIVRAISON");
        QString validationAchat = QStringLiteral("LIVRAISON");
        QString modeNomen;
        QString typePu = QStringLiteral("PAMP");
        QString userName = QStringLiteral("marie");
        // Built positionally, so the globals listed here must stay in the same order as the fields
        // above.
        static Settings current()
        {
            return {
                Edition,          StockNegatif,     PampEgalZero, ValidationStockVente, ValidationStockAchat,
                ModeGestionNomen, TypePuCalculPamp, UserName};
        }
        // Writes each field back to its global; used both for the defaults and for the restore.
        void apply() const
        {
            Edition = edition;
            StockNegatif = stockNegatif;
            PampEgalZero = pampEgalZero;
            ValidationStockVente = validationVente;
            ValidationStockAchat = validationAchat;
            ModeGestionNomen = modeNomen;
            TypePuCalculPamp = typePu;
            UserName = userName;
        }
    };

    // A folder in use has been brought to the current layout when it was
    // opened: the fields the upgrade appends are there.
    void completeLayout()
    {
        // Only tables already in the folder are touched; for each one, a field listed as added is
        // created only when missing, so a second run changes nothing.
        for (const tdv::db::TableDef &t : tdv::data::companySchema().tables()) {
            if (!db().tableExists(t.name))
                continue;
            for (const tdv::db::FieldDef &f : t.added)
                if (!db().fieldExists(t.name, f.name))
                    tdv::db::TableAdmin::addField(db(), t.name, f);
        }
    }

    tdv::db::Database &db() { return module->mydb; }
    // Opened through Session1 on each call; its users table holds the Connected flags that the
    // alone-at-level checks read.
    tdv::db::Database &commonDb() { return *module->Session1.openDatabase(QStringLiteral("quelsor")); }
    // A user of every level, alone in the database (the commands that need it).
    void aloneAtLevel5()
    {
        // Level 5 clears the level-4 requirement that the journal and regulation commands check.
        UserLevel = 5;
        // Marks every user row disconnected, including any left connected by an earlier test.
        commonDb().exec(QStringLiteral("UPDATE users SET Connected = ?"), {false});
    }
    void sql(const QString &text, const QVariantList &params = {}) { db().exec(text, params); }
    QVariant value(const QString &text, const QVariantList &params = {}) { return db().scalar(text, params); }
    // The table name is spliced into the SQL text, so only a literal table name works here.
    int count(const char *table)
    {
        return value(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(table))).toInt();
    }

    // Tests fill it positionally: {id, code, stock, pamp, puRevient, puAchat, puVente}. For
    // example, {1, "A1", 10, 2, 2, 2, 5} is 10 in stock at PAMP 2, selling at 5, in D1, managed
    // and not composite.
    struct ArticleSpec {
        int id;
        QString code;
        double stock = 0;
        double pamp = 0;
        double puRevient = 0;
        double puAchat = 0;
        double puVente = 0;
        QString depot = QStringLiteral("D1");
        bool managed = true;
        bool composed = false;
    };
    // Stock_Min and Stock_Max are always written as 2 and 50, whatever the spec.
    void addArticle(const ArticleSpec &a)
    {
        sql(QStringLiteral("INSERT INTO Article (Num_Ligne, Code_article, Stock_actuel, PAMP, PU_REVIENT, "
                           "Pu_achat_HT, Pu_Vente_HT, Code_depot, STOCK_GERE, Compose, Stock_Min, Stock_Max) "
                           "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 2, 50)"),
            {a.id, a.code, a.stock, a.pamp, a.puRevient, a.puAchat, a.puVente, a.depot, a.managed,
             a.composed});
    }
    void addDepot(const QString &code, const QString &name)
    {
        sql(QStringLiteral("INSERT INTO Depot (Code_depot, nom_depot) VALUES (?, ?)"), {code, name});
    }
    // `line` is the det_dep num_ligne, so each call in one test needs a different value.
    void setDepotStock(int line, const QString &depot, const QString &article, double stock)
    {
        sql(QStringLiteral(
                "INSERT INTO det_dep (num_ligne, Code_depot, Code_article, Stock_actuel) VALUES (?, ?, ?, "
                "?)"),
            {line, depot, article, stock});
    }
    double articleValue(const char *field, const QString &code)
    {
        return value(
                   QStringLiteral("SELECT %1 FROM Article WHERE Code_article = ?").arg(QLatin1String(field)),
                   {code})
            .toDouble();
    }
    // Returns the raw QVariant so a test can tell a missing warehouse row (invalid) from a stock
    // of zero.
    QVariant depotStock(const QString &depot, const QString &article)
    {
        return value(
            QStringLiteral("SELECT Stock_actuel FROM det_dep WHERE Code_depot = ? AND Code_article = ?"),
            {depot, article});
    }
    // One stored line of each card that records serial numbers, every one
    // of article `article` (its key: the line's num_ligne below): order
    // CC0003 of 01/02/2026 (line 11), exit BS0004 of 05/02/2026 (12),
    // invoice FC0007 of 02/03/2026 (13), supplier invoice FF0002 of
    // 04/03/2026 (14), delivery note BL0005 of 06/03/2026 delivering the
    // order's line (15), direct delivery note BL0006 of 07/03/2026 (16).
    void addSerialDocumentLines(const QString &article)
    {
        // Each header is written before its lines, and every line quantity uses the same article.
        sql(QStringLiteral("INSERT INTO Commande_Client (Num_Commande, Date_Commande, Code_client) VALUES "
                           "('CC0003', ?, 'C1')"),
            {QDate(2026, 2, 1)});
        sql(QStringLiteral(
                "INSERT INTO Detail_Commande (num_ligne, Num_commande, Code_article, Qte_commande) "
                "VALUES (11, 'CC0003', ?, 2)"),
            {article});
        sql(QStringLiteral("INSERT INTO Sortie_Stock (Id_SortieStock, Num_BS, Date_BS, Code_depot) VALUES "
                           "('S4', 'BS0004', ?, 'D1')"),
            {QDate(2026, 2, 5)});
        sql(QStringLiteral("INSERT INTO Detail_Sortie_Stock (num_ligne, Id_SortieStock, Num_BS, Date_BS, "
                           "Qte_Sortie, Code_article) VALUES (12, 'S4', 'BS0004', ?, 1, ?)"),
            {QDate(2026, 2, 5), article});
        sql(QStringLiteral("INSERT INTO Facture (Num_Ligne, Num_Fact, Date_fact, Code_client) VALUES "
                           "(7, 'FC0007', ?, 'C1')"),
            {QDate(2026, 3, 2)});
        sql(QStringLiteral(
                "INSERT INTO facture_ligne (num_ligne, id_fact, Code_article, Qte_commande) VALUES "
                "(13, 7, ?, 1)"),
            {article});
        sql(QStringLiteral("INSERT INTO Facture_Achat (Id_Facture, Num_Fact, Date_fact, Code_four) VALUES "
                           "('I2', 'FF0002', ?, 'F1')"),
            {QDate(2026, 3, 4)});
        sql(QStringLiteral("INSERT INTO facture_ligne_achat (num_ligne, Id_Facture, Code_article, "
                           "Qte_commande) VALUES (14, 'I2', ?, 3)"),
            {article});
        sql(QStringLiteral(
                "INSERT INTO Livraison (Id_Livraison, Num_Livraison, Num_commande, Date_Livraison, "
                "Code_Client) VALUES ('L5', 'BL0005', 'CC0003', ?, 'C1')"),
            {QDate(2026, 3, 6)});
        sql(QStringLiteral(
                "INSERT INTO Livraison (Id_Livraison, Num_Livraison, Num_commande, Date_Livraison, "
                "Code_Client) VALUES ('L6', 'BL0006', '', ?, 'C1')"),
            {QDate(2026, 3, 7)});
        sql(QStringLiteral(
                "INSERT INTO Detail_Livraison (num_ligne, Id_Livraison, Num_livraison, Code_article, "
                "Qte_livree, Type_Origine, Ligne_Origine) VALUES (15, 'L5', 'BL0005', ?, 1, 'CC', 11), "
                "(16, 'L6', 'BL0006', ?, 1, '', 0)"),
            {article, article});
    }
    // Empty when the log file is absent or cannot be opened, so a test can compare it without
    // checking the file first.
    QString errorLog() const
    {
        QFile f(AppDir + QStringLiteral("ErrorLog.txt"));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    std::unique_ptr<TDataModule1> module;
    // Filled in display order by the interceptor installed in SetUp.
    QList<tdv::ui::MessageRecord> boxes;

private:
    // Snapshot taken in SetUp and applied in TearDown.
    Settings saved_;
};
