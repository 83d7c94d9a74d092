// The company folder upgrade: an old folder reaches the current layout with
// its rows, a current folder passes unchanged but for what runs at every
// opening, and the patches that can refuse leave nothing half done.
#include "old_layout.h"

#include "datalayer/routines/Uroutine.h"
#include "datalayer/schema/FolderUpgrade.h"
#include "datalayer/schema/SchemaCatalog.h"
#include "platform/db/DatabaseCopy.h"
#include "platform/db/Errors.h"
#include "platform/db/TableAdmin.h"
#include "platform/db/tests/server_env.h"
#include "platform/ui/MessageBox.h"
#include "testsupport/ProgramFolderFixture.h"

#include <QFile>
#include <QRandomGenerator>

#include <functional>
#include <optional>

using namespace tdv::db;
using tdv::test::ProgramFolderTest;

namespace {

class UpgradeTest : public ProgramFolderTest {
protected:
    // Runs before every test: sets the globals that the upgrade and the probes read, with install
    // type "M" and alias "Test", then takes the company and common databases of the session's
    // folder. The message interceptor stores each message text in boxes and answers Ok, so no
    // dialog waits for a user. Tests then read an empty boxes list as proof that nothing was
    // refused or reported.
    void SetUp() override
    {
        ProgramFolderTest::SetUp();
        Language = 1;
        // Type "M" is the one under which UpgradeDossierTables changes the folder;
        // ClientInstallationNeverUpgrades shows that type "C" leaves it alone.
        InstallType = QStringLiteral("M");
        AliasName = QStringLiteral("Test");
        folder->session(QStringLiteral("MaSession"));
        // These pointers belong to the current folder;
        // DamagedFolderIsRefusedAndNothingIsMadeAgainEmpty replaces the folder and must take them
        // again.
        company = &folder->company();
        common = &folder->common();
        // Every message from the code under test ends up here instead of on screen.
        tdv::ui::setMessageInterceptor([this](const tdv::ui::MessageRecord &m) {
            boxes << m.text;
            return int(tdv::ui::mrOk);
        });
    }
    // Removes the interceptor and puts InstallType back to "M". InstallType is a global, so a test
    // that switched it to "C" or "S" would otherwise change how the next test's upgrade behaves.
    void TearDown() override
    {
        tdv::ui::setMessageInterceptor({});
        InstallType = QStringLiteral("M");
        ProgramFolderTest::TearDown();
    }
    // Puts both databases in the old layout: the company folder with its old rows, and common,
    // which holds config_db.
    void makeOld()
    {
        tdv::test::makeOldLayoutFolder(*company);
        tdv::test::makeOldLayoutCommon(*common);
    }
    // Looks up a field by name in any letter case and gives nullopt when the table lacks it; tests
    // use the optional's truth value as the presence check.
    std::optional<FieldDef> field(Database &db, const QString &table, const QString &name)
    {
        for (const FieldDef &f : db.fieldDefs(table))
            if (f.name.compare(name, Qt::CaseInsensitive) == 0)
                return f;
        return std::nullopt;
    }
    // Only the first column of the first row, and always from the company database, never from
    // common.
    QVariant one(const QString &sql, const QVariantList &params = {}) { return company->scalar(sql, params); }
    // First column of every row, in query order, with SQL NULL written as "<null>" so that a
    // missing value still shows in the list.
    QStringList column(const QString &sql)
    {
        QStringList out;
        for (const QVariantList &row : company->rows(sql))
            out << (row[0].isNull() ? QStringLiteral("<null>") : row[0].toString());
        return out;
    }
    // Each row's values joined by `separator`, numbers in one form on both
    // engines (a whole number without decimals: the server keeps 3 where
    // SQLite answers 3.0), an empty value as `null`.
    QStringList joined(const QString &sql, const QString &separator,
                       const QString &null = QStringLiteral("<null>"))
    {
        QStringList out;
        for (const QVariantList &row : company->rows(sql)) {
            QStringList values;
            for (const QVariant &v : row) {
                if (v.isNull())
                    values << null;
                else if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float) {
                    // A double that holds a whole number prints without decimals, so 3.0 gives
                    // "3"; any other number keeps up to 15 significant digits, so 12.5 gives
                    // "12.5". A bool gives "1" or "0", which lets an empty separator build "110"
                    // from true, true, false.
                    const double d = v.toDouble();
                    values << (d == double(qint64(d)) ? QString::number(qint64(d))
                                                      : QString::number(d, 'g', 15));
                } else if (v.typeId() == QMetaType::Bool)
                    values << QString::number(v.toBool() ? 1 : 0);
                else
                    values << v.toString();
            }
            // With an empty separator the values run together, as in the counter rows "AC0" (code
            // AC, value 0).
            out << values.join(separator);
        }
        return out;
    }
    // Returns an empty string when the log file cannot be opened, so a contains() check then fails
    // instead of throwing.
    QString errorLog()
    {
        QFile f(AppDir + QStringLiteral("ErrorLog.txt"));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    // Layout and rows of every table but those named, as comparable text.
    QMap<QString, QString> snapshot(const QStringList &rowsLeftOut = {})
    {
        // For each table, the key "<table> layout" holds its fields with their declared SQL types
        // and its indexes. The key "<table> rows" holds every row as text, with '|' between
        // values. Two snapshots compare equal only if layout and rows both match.
        QMap<QString, QString> out;
        for (const QString &t : company->tableNames()) {
            QStringList layout;
            for (const FieldDef &f : company->fieldDefs(t))
                layout << f.name + QLatin1Char(' ') + declaredSqlType(f.type, f.size);
            for (const IndexDef &i : company->indexDefs(t))
                layout << QStringLiteral("index %1 %2").arg(i.name, i.fields.join(u';'));
            out.insert(t + QStringLiteral(" layout"), layout.join(QLatin1Char(',')));
            // A left-out table still has its layout compared; only its rows are skipped, because
            // they change at every opening.
            if (rowsLeftOut.contains(t, Qt::CaseInsensitive))
                continue;
            QStringList rows;
            for (const QVariantList &row :
                 company->rows(QStringLiteral("SELECT * FROM %1").arg(Database::quote(t)))) {
                QStringList values;
                for (const QVariant &v : row)
                    values << (v.isNull() ? QStringLiteral("<null>") : v.toString());
                rows << values.join(u'|');
            }
            // Rows are sorted because SELECT * gives no fixed order, and two equal tables must
            // yield the same text.
            rows.sort();
            out.insert(t + QStringLiteral(" rows"), rows.join(u'\n'));
        }
        return out;
    }

    // Clients written into pages of their own at the end of the file, then
    // those pages overwritten in part while the file is closed (the
    // catalogue's pages stay whole: the file still opens).
    void damageClientPages()
    {
        // The checkpoint moves the WAL into the main file and empties the log, so page_count
        // describes the file on disk. firstNew is then the byte offset just past its last page;
        // with 4096-byte pages and 10 pages it is 40960.
        company->exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
        const qint64 pageSize = company->scalar(QStringLiteral("PRAGMA page_size")).toLongLong();
        const qint64 firstNew = company->scalar(QStringLiteral("PRAGMA page_count")).toLongLong() * pageSize;
        // The 200 clients, each with an 80-character name, fill pages that start at or after
        // firstNew, well away from the catalogue's pages at the start of the file.
        for (int i = 0; i < 200; ++i)
            company->exec(QStringLiteral("INSERT INTO Client (Code_client, nom) VALUES (?, ?)"),
                          {QStringLiteral("C%1").arg(i), QString(80, QLatin1Char('x'))});
        // A second checkpoint puts the new pages into the main file before it is closed, so the
        // bytes written below hit real client pages.
        company->exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
        const QString path = company->filePath();
        company->close();
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        const qint64 size = file.size();
        // The file must have grown past firstNew, or the loop would damage nothing.
        ASSERT_GT(size, firstNew);
        // Every second page from firstNew gets 600 bytes of 0x7f, written 100 bytes into the page,
        // and the pages in between stay whole. With 4096-byte pages from 40960, the writes land at
        // 41060, 49252 and so on, as long as a whole page still fits before the end of the file.
        for (qint64 at = firstNew; at + pageSize <= size; at += pageSize * 2) {
            file.seek(at + 100);
            file.write(QByteArray(600, char(0x7f)));
        }
        file.close();
    }

    Database *company = nullptr;
    Database *common = nullptr;
    QStringList boxes;
};

// Compares the upgraded folder with companySchema: each table exists, each current field has the
// defined type and size, no extra field remains, and each defined index appears exactly once.
// After that it checks that the common config_db has all its current fields, and that an over-long
// text is refused.
TEST_F(UpgradeTest, OldFolderReachesTheCurrentLayout)
{
    makeOld();
    UpgradeDossierTables();
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'\n').toStdString();

    for (const TableDef &t : tdv::data::companySchema().tables()) {
        SCOPED_TRACE(t.name.toStdString());
        ASSERT_TRUE(company->tableExists(t.name));
        for (const FieldDef &want : t.currentFields()) {
            const auto have = field(*company, t.name, want.name);
            ASSERT_TRUE(have) << "missing field " << want.name.toStdString();
            EXPECT_EQ(have->type, want.type) << want.name.toStdString();
            EXPECT_EQ(have->size, want.size) << want.name.toStdString();
        }
        // The reverse check: a field that the upgrade left in the table but that the schema no
        // longer defines fails here.
        for (const FieldDef &have : company->fieldDefs(t.name))
            EXPECT_TRUE(t.field(have.name)) << "field left over: " << have.name.toStdString();
        const QList<IndexDef> indexes = company->indexDefs(t.name);
        for (const IndexDef &want : t.indexes) {
            int found = 0;
            // An index defined without a name stands for the primary key, so it is matched on
            // i.primary; any other index is matched by name in any letter case.
            for (const IndexDef &i : indexes)
                if (want.name.isEmpty() ? i.primary : i.name.compare(want.name, Qt::CaseInsensitive) == 0)
                    ++found;
            EXPECT_EQ(found, 1) << "index " << want.name.toStdString();
        }
    }
    // For config_db only the presence of each field is checked, not its type or size.
    const TableDef *config = tdv::data::commonSchema().table(QStringLiteral("config_db"));
    for (const FieldDef &want : config->currentFields())
        EXPECT_TRUE(field(*common, QStringLiteral("config_db"), want.name)) << want.name.toStdString();

    // A text longer than its field is refused as the server refuses it,
    // whatever statement writes it.
    const int clients = one(QStringLiteral("SELECT COUNT(*) FROM Client")).toInt();
    try {
        // A 60-character Code_client must throw EngineError with code TooLong; the unchanged count
        // afterwards shows that the refused insert left no row behind.
        company->exec(QStringLiteral("INSERT INTO Client (Code_client, nom) VALUES (?, 'x')"),
                      {QString(60, u'C')});
        ADD_FAILURE() << "stored a code of 60 characters";
    } catch (const EngineError &e) {
        EXPECT_EQ(e.code(), ErrorCode::TooLong) << e.what();
    }
    EXPECT_EQ(one(QStringLiteral("SELECT COUNT(*) FROM Client")).toInt(), clients);
}

// Checks, row by row, what the old folder's data looks like after one upgrade: kept rows, moved
// tables, renumbered payments and the first values of the fields the upgrade added.
TEST_F(UpgradeTest, OldFolderKeepsItsRowsAndGetsTheFirstValuesOfItsNewFields)
{
    makeOld();
    UpgradeDossierTables();
    ASSERT_TRUE(boxes.isEmpty()) << boxes.join(u'\n').toStdString();

    // Articles: cost price from the purchase price, empty weights 0, ordered
    // and theoretical quantities set to 0 (every opening starts them afresh).
    EXPECT_EQ(one(QStringLiteral("SELECT COUNT(*) FROM Article")).toInt(), tdv::test::OldRows::ArticleCount);
    EXPECT_EQ(column(QStringLiteral("SELECT PU_REVIENT FROM Article ORDER BY Num_Ligne")),
              QStringList({"12.5", "8", "3"}));
    EXPECT_EQ(column(QStringLiteral("SELECT POID_NET FROM Article ORDER BY Num_Ligne")),
              QStringList({"0", "0", "0"}));
    EXPECT_EQ(
        joined(QStringLiteral("SELECT En_Cde_Client, En_Cde_Four, Theorique FROM Article ORDER BY Num_Ligne"),
               QStringLiteral("/")),
        QStringList({"0/0/0", "0/0/0", "0/0/0"}));
    // Every article gets today's date as an ISO string, whatever it held before.
    EXPECT_EQ(column(QStringLiteral("SELECT LAST_USED FROM Article ORDER BY Num_Ligne")),
              QStringList(3, QDate::currentDate().toString(Qt::ISODate)));

    // Supplier articles moved into the current layout, none lost.
    EXPECT_EQ(
        joined(QStringLiteral(
                   "SELECT Num_Ligne, ArticleId, code_four, REF_ART_FOUR FROM Art_Four ORDER BY Num_Ligne"),
               QStringLiteral(":"), QStringLiteral("none")),
        QStringList({"1:1:F001:REF-1", "2:2:F002:REF-2", "3:none:F003:REF-3"}));

    // Payments renumbered with their prefixes, marked settled.
    EXPECT_EQ(column(QStringLiteral("SELECT Num_Reg FROM Reglement_Client ORDER BY Num_Ligne")),
              QStringList({"RC000012", "RC000007"}));
    // The supplier payment "F7" becomes "RF000007": prefix RF, then the number's digits padded to
    // six. Client payments get RC in the same way, so "R12" becomes "RC000012".
    EXPECT_EQ(column(QStringLiteral("SELECT Num_Reg FROM Reglement_Four ORDER BY Num_Ligne")),
              QStringList({"RF000007"}));
    // With an empty separator, "110" reads as Regler 1, Acompte 1 and Timbre 0.
    EXPECT_EQ(joined(QStringLiteral("SELECT Regler, Acompte, Timbre FROM Reglement_Four"), QString()),
              QStringList({"110"}));

    // Families at the root of the tree, each with its own id.
    EXPECT_EQ(joined(QStringLiteral("SELECT Code_famille, parent, id FROM Famille ORDER BY Code_famille"),
                     QStringLiteral(":")),
              QStringList({"FA01:0:1", "FA02:0:2"}));

    // Widened addresses keep their text; the Arabic names are gone, the row is not.
    EXPECT_EQ(one(QStringLiteral("SELECT E_MAIL FROM Client")).toString(),
              QString::fromLatin1(tdv::test::OldRows::ClientEmail48));
    EXPECT_EQ(one(QStringLiteral("SELECT Code_article FROM Art_anx")).toString(), QStringLiteral("A001"));

    // Identifiers that were autoincrement keep their values.
    EXPECT_EQ(column(QStringLiteral("SELECT Num_Ligne FROM Facture ORDER BY Num_Ligne")),
              QStringList({"5", "9"}));
    // COMMANDE_ID keeps the value 1 from its old autoincrement key.
    EXPECT_EQ(one(QStringLiteral("SELECT COMMANDE_ID FROM Commande_Client")).toInt(), 1);
    EXPECT_DOUBLE_EQ(one(QStringLiteral("SELECT taux_tva FROM Detail_Cde_Four")).toDouble(), 19.0);

    // First values of the new fields.
    EXPECT_EQ(one(QStringLiteral("SELECT id_sortiestock FROM Production")).toString(),
              QStringLiteral("PAMP"));
    EXPECT_EQ(joined(QStringLiteral(
                         "SELECT Comptabilisee, charge_ht, autre_frais, tva_autre_frais FROM Facture_Achat"),
                     QStringLiteral(":")),
              QStringList({"0:0:0:0"}));
    // The purchase line cost prices come out as whole numbers, so joined-style output is not
    // needed here; column() prints them as stored.
    EXPECT_EQ(column(QStringLiteral("SELECT pu_revient FROM facture_ligne_achat ORDER BY num_ligne")),
              QStringList({"90", "50"}));
    EXPECT_EQ(joined(QStringLiteral("SELECT Id_Facture, transf_fact FROM Livraison"), QStringLiteral(":")),
              QStringList({"0:0", "0:0"}));
    EXPECT_EQ(joined(QStringLiteral("SELECT com_taux, montant_autre_taxe FROM Commande_Client"),
                     QStringLiteral(":")),
              QStringList({"0:0"}));
    // Reads the single Parametre row; the indexes used below follow the order of the SELECT list.
    const auto params = company->rows(QStringLiteral(
        "SELECT Denomination, TYPEPU_CALCUL_PAMP, CHECK_SPOOLER, CHECK_ECHEANCE, MAX_ECHEANCE_ALLOWED, "
        "DELAI_ECHEANCE, ALLOW_DELETE_REGLEMENT, VALIDATION_STOCK_VENTE, VALIDATION_STOCK_ACHAT FROM "
        "Parametre"));
    // Exactly one row: the upgrade neither drops the old company row nor adds a second one.
    ASSERT_EQ(params.size(), 1u);
    EXPECT_EQ(params[0][0].toString(), QStringLiteral("Ancienne Sarl"));
    EXPECT_EQ(params[0][1].toString(), QStringLiteral("REVIENT"));
    EXPECT_EQ(params[0][2].toInt(), 1);
    EXPECT_EQ(params[0][3].toInt(), 0);
    EXPECT_EQ(params[0][4].toInt(), 4);
    EXPECT_EQ(params[0][5].toInt(), 30);
    EXPECT_EQ(params[0][6].toInt(), 0);
    EXPECT_EQ(params[0][7].toString(), QStringLiteral("FACTURE"));
    EXPECT_EQ(params[0][8].toString(), QStringLiteral("FACTURE"));

    // A counters table made by the upgrade starts every kind at 0, receptions included.
    EXPECT_EQ(
        joined(QStringLiteral("SELECT code_table, valeur FROM compteur ORDER BY code_table"), QString()),
        QStringList({"AC0", "AV0", "BL0", "BP0", "BR0", "CC0", "CF0", "FC0", "PC0"}));

    // The configuration gets its decimals; a currency name already set stays.
    const auto config =
        common->rows(QStringLiteral("SELECT DECIMAL_QUANTITY, DECIMAL_CURRENCY, DECIMAL_TAXE, "
                                    "SUB_CURRENCY_NAME, currency_name, currency_symbole "
                                    "FROM config_db"));
    // config_db keeps one row; the decimal counts get 2, and the currency names and symbol already
    // set are left as they were.
    ASSERT_EQ(config.size(), 1u);
    EXPECT_EQ(config[0][0].toInt(), 2);
    EXPECT_EQ(config[0][1].toInt(), 2);
    EXPECT_EQ(config[0][2].toInt(), 2);
    EXPECT_EQ(config[0][3].toString(), QStringLiteral("Centimes"));
    EXPECT_EQ(config[0][4].toString(), QStringLiteral("Dinars"));
    EXPECT_EQ(config[0][5].toString(), QStringLiteral("€"));
}

// On a folder already in the current layout, a second upgrade changes only what every opening
// resets. The first run gives the new folder the upgrade's fields; the inserted rows then put
// non-zero values into those always-reset fields and remove the FC counter.
TEST_F(UpgradeTest, CurrentFolderPassesUnchangedButForWhatRunsAtEveryOpening)
{
    UpgradeDossierTables(); // a new folder gets the fields of the upgrade
    ASSERT_TRUE(boxes.isEmpty()) << boxes.join(u'\n').toStdString();
    company->exec(QStringLiteral("INSERT INTO Article (Num_Ligne, Code_article, Stock_actuel, Theorique, "
                                 "En_Cde_Client, En_Cde_Four) VALUES (1, 'A001', 4, 99, 7, 7)"));
    company->exec(QStringLiteral("INSERT INTO encours_stock (encours_id, article_id, type_mvt, quantite) "
                                 "VALUES (1, 1, 'E', 3)"));
    company->exec(
        QStringLiteral("INSERT INTO Facture_Achat (Id_Facture, Num_Fact) VALUES ('00000001', 'FF0001')"));
    company->exec(
        QStringLiteral("INSERT INTO Client (Code_client, nom, E_MAIL) VALUES ('CL0001', 'Dupont', ?)"),
        {QStringLiteral("dupont@exemple.fr")});
    // With FC removed, the run below must add it back, since counters are checked at every
    // opening.
    company->exec(QStringLiteral("DELETE FROM compteur WHERE code_table = 'FC'"));
    // These three tables have their rows rewritten at every opening, so only their layouts take
    // part in the first comparison.
    const QStringList alwaysTouched = {QStringLiteral("Article"), QStringLiteral("Facture_Achat"),
                                       QStringLiteral("compteur")};
    const auto before = snapshot(alwaysTouched);

    UpgradeDossierTables();
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'\n').toStdString();
    // Every other table's layout and rows, and the layout of the three, are unchanged.
    EXPECT_EQ(snapshot(alwaysTouched), before);
    // The stock quantities written as 99 and 7 are set back to 0 by the opening.
    EXPECT_EQ(joined(QStringLiteral("SELECT En_Cde_Client, En_Cde_Four, Theorique FROM Article"),
                     QStringLiteral("/")),
              QStringList({"0/0/0"}));
    EXPECT_EQ(joined(QStringLiteral("SELECT Comptabilisee, charge_ht, autre_frais FROM Facture_Achat"),
                     QStringLiteral(":")),
              QStringList({"0:0:0"}));
    // The deleted invoice counter exists again, as exactly one row.
    EXPECT_EQ(one(QStringLiteral("SELECT COUNT(*) FROM compteur WHERE code_table = 'FC'")).toInt(), 1);

    // Once more: now nothing at all changes.
    const auto settled = snapshot();
    // The always-reset fields are already 0 and FC already exists, so now the full snapshot, rows
    // of the three tables included, stays the same.
    UpgradeDossierTables();
    EXPECT_EQ(snapshot(), settled);
}

// With install type "C" the old folder is not touched at all, and no counters table is created;
// TearDown restores "M".
TEST_F(UpgradeTest, ClientInstallationNeverUpgrades)
{
    makeOld();
    const auto before = snapshot();
    InstallType = QStringLiteral("C");
    UpgradeDossierTables();
    EXPECT_EQ(snapshot(), before);
    EXPECT_FALSE(company->tableExists(QStringLiteral("compteur")));
}

// Each case sets the E_MAIL width of Client and Four, then upgrades: width 48 becomes 50, while 49
// and 50 stay as they are. The address has width-9 letters plus "@test.fr", so it is width-1
// characters long; at width 48 that is 47, which fits before the upgrade and is kept after it.
TEST_F(UpgradeTest, EmailAddressesAreWidenedOnlyWhenTheClientsAreNarrowerThan49)
{
    const struct {
        int width;
        int expected;
    } cases[] = {{48, 50}, {49, 49}, {50, 50}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.width);
        const QString address = QString(c.width - 9, QLatin1Char('a')) + QStringLiteral("@test.fr");
        for (const char *t : {"Client", "Four"}) {
            const QString table = QString::fromLatin1(t);
            // Emptying the table first keeps one row per table, so the scalar read below sees the
            // row of this case only.
            TableAdmin::emptyTable(*company, table);
            FieldDef change;
            change.size = c.width;
            // Only size is set on the change, so the field's other properties come from its
            // current definition inside changeField.
            TableAdmin::changeField(*company, table, QStringLiteral("E_MAIL"), change);
            // The column is Code_Client or Code_Four, made from the table name.
            company->exec(QStringLiteral("INSERT INTO %1 (Code_%1, E_MAIL) VALUES ('X1', ?)").arg(table),
                          {address});
        }
        // The same folder goes through the upgrade once per case, so the later cases also show
        // that a field that is already wide enough is left alone.
        UpgradeDossierTables();
        for (const char *t : {"Client", "Four"}) {
            const QString table = QString::fromLatin1(t);
            EXPECT_EQ(field(*company, table, QStringLiteral("E_MAIL"))->size, c.expected) << t;
            EXPECT_EQ(company->scalar(QStringLiteral("SELECT E_MAIL FROM %1").arg(table)).toString(), address)
                << t;
        }
    }
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'\n').toStdString();
}

// Narrows four config_db mail fields to 30 characters, fills two of them with values that fit and
// sets Tips. The upgrade must widen all four to 255, keep the texts and keep the bool; a second
// run must leave the widened configuration as it is.
TEST_F(UpgradeTest, MailAccountFieldsOfThirtyCharactersAreWidenedWithTheirValues)
{
    const QString host = QStringLiteral("smtp.provider-thirty.com");
    // Username and Adress_Hote_Pop stay empty: they are widened even without a value.
    for (const char *f : {"Email_exp", "Adress_hote_smtp", "Username", "Adress_Hote_Pop"}) {
        FieldDef narrow;
        narrow.size = 30;
        TableAdmin::changeField(*common, QStringLiteral("config_db"), QString::fromLatin1(f), narrow);
    }
    common->exec(QStringLiteral("UPDATE config_db SET Adress_hote_smtp = ?, Email_exp = ?, Tips = ?"),
                 {host, QStringLiteral("ventes@provider-thirty.com"), true});
    UpgradeDossierTables();
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'\n').toStdString();
    for (const char *f : {"Email_exp", "Adress_hote_smtp", "Username", "Adress_Hote_Pop"})
        EXPECT_EQ(field(*common, QStringLiteral("config_db"), QString::fromLatin1(f))->size, 255) << f;
    const auto rows = common->rows(QStringLiteral("SELECT Adress_hote_smtp, Email_exp, Tips FROM config_db"));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0].toString(), host);
    EXPECT_EQ(rows[0][1].toString(), QStringLiteral("ventes@provider-thirty.com"));
    EXPECT_TRUE(rows[0][2].toBool());

    // A current configuration passes unchanged.
    UpgradeDossierTables();
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'\n').toStdString();
    EXPECT_EQ(common->scalar(QStringLiteral("SELECT Adress_hote_smtp FROM config_db")).toString(), host);
}

// The index is created under a lowercase and then an uppercase name. The loop first drops any
// index of that name in any letter case, so each round starts with only the spelling under test.
// After the upgrade exactly one such index must exist, and IndexExists must find it under yet
// another spelling.
TEST_F(UpgradeTest, DescendingDateIndexInAnyLetterCaseIsNotCreatedTwice)
{
    for (const char *spelling : {"datefacture_desc", "DATEFACTURE_DESC"}) {
        SCOPED_TRACE(spelling);
        for (const IndexDef &i : company->indexDefs(QStringLiteral("Facture")))
            if (i.name.compare(QLatin1String("DateFacture_desc"), Qt::CaseInsensitive) == 0)
                TableAdmin::dropIndex(*company, QStringLiteral("Facture"), i);
        IndexDef old;
        old.name = QString::fromLatin1(spelling);
        old.fields = {QStringLiteral("Date_fact")};
        old.descending = true;
        TableAdmin::createIndex(*company, QStringLiteral("Facture"), old);

        // If the upgrade compared index names by exact case, it would add a second
        // DateFacture_desc and found would be 2.
        UpgradeDossierTables();
        int found = 0;
        for (const IndexDef &i : company->indexDefs(QStringLiteral("Facture")))
            if (i.name.compare(QLatin1String("DateFacture_desc"), Qt::CaseInsensitive) == 0)
                ++found;
        EXPECT_EQ(found, 1);
        EXPECT_TRUE(IndexExists(QStringLiteral("Test"), QStringLiteral("FACTURE"),
                                QStringLiteral("DateFacture_DESC")));
    }
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'\n').toStdString();
}

// Removes the BR and FC counters, adds a lowercase "fc" row with value 3, sets the fiscal year to
// start on 2025-04-01, and adds four receptions dated around the turns of the years. The upgrade
// must start BR at 2, counting two of the four dates, and add FC at 0.
TEST_F(UpgradeTest, MissingReceptionCounterStartsAtTheReceptionsOfTheFiscalYear)
{
    UpgradeDossierTables(); // the eight counters
    company->exec(QStringLiteral("DELETE FROM compteur WHERE code_table IN ('BR', 'FC')"));
    company->exec(
        QStringLiteral("INSERT INTO compteur (table_name, code_table, valeur) VALUES ('x', 'fc', 3)"));
    // Debut_exercice is the date the upgrade uses to decide which receptions belong to the fiscal
    // year.
    company->exec(QStringLiteral("INSERT INTO Parametre (Denomination, Debut_exercice) VALUES ('Sarl', ?)"),
                  {QDate(2025, 4, 1)});
    int n = 0;
    // Ids are "1" to "4" as text, one per date, in the order listed.
    for (const QDate &d : {QDate(2024, 12, 31), QDate(2025, 1, 1), QDate(2025, 12, 31), QDate(2026, 1, 1)})
        company->exec(QStringLiteral("INSERT INTO Reception (Id_Reception, Date_Reception) VALUES (?, ?)"),
                      {QString::number(++n), d});

    UpgradeDossierTables();
    EXPECT_EQ(one(QStringLiteral("SELECT valeur FROM compteur WHERE code_table = 'BR'")).toInt(), 2);
    // "fc" is not "FC": the invoice counter comes back, at 0.
    EXPECT_EQ(one(QStringLiteral("SELECT valeur FROM compteur WHERE code_table = 'FC'")).toInt(), 0);
    // The lowercase "fc" row is kept next to the new "FC" row, so both count in this total.
    EXPECT_EQ(one(QStringLiteral("SELECT COUNT(*) FROM compteur")).toInt(), 10);
}

// Payments are renumbered only when the client and supplier tables can both be renumbered in full.
// "F-0003" becomes "RF000003", because only its digits are kept. "ESPECES" has no digits, and
// "F1234567" has seven, more than the six after the prefix; either refuses the whole renumbering
// with one message, and both tables keep their texts. When one client number is already in the new
// form, nothing is renumbered and no message appears.
TEST_F(UpgradeTest, PaymentsAreRenumberedOnlyWhenEveryNumberCanBe)
{
    const struct {
        const char *name;
        QStringList clients, suppliers;
        QStringList expectedClients, expectedSuppliers;
        bool refused;
    } cases[] = {
        {"old numbers", {"R12", "R7"}, {"F7"}, {"RC000012", "RC000007"}, {"RF000007"}, false},
        {"already numbered", {"RC000012", "R7"}, {"F7"}, {"RC000012", "R7"}, {"F7"}, false},
        {"no client payment", {}, {"F7", "F-0003"}, {}, {"RF000007", "RF000003"}, false},
        {"a number without digits", {"R12", "ESPECES"}, {"F7"}, {"R12", "ESPECES"}, {"F7"}, true},
        {"a number too long for its prefix", {"R12"}, {"F1234567"}, {"R12"}, {"F1234567"}, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a fresh old folder and an empty message list, so the message count
        // below belongs to this case alone.
        boxes.clear();
        makeOld();
        // The old rows are removed so that each table holds only the numbers of this case, with
        // Num_Ligne counting from 1.
        company->exec(QStringLiteral("DELETE FROM Reglement_Client"));
        company->exec(QStringLiteral("DELETE FROM Reglement_Four"));
        int n = 0;
        for (const QString &num : c.clients)
            company->exec(QStringLiteral("INSERT INTO Reglement_Client (Num_Ligne, Num_Reg) VALUES (?, ?)"),
                          {++n, num});
        n = 0;
        for (const QString &num : c.suppliers)
            company->exec(QStringLiteral("INSERT INTO Reglement_Four (Num_Ligne, Num_Reg) VALUES (?, ?)"),
                          {++n, num});

        UpgradeDossierTables();
        EXPECT_EQ(column(QStringLiteral("SELECT Num_Reg FROM Reglement_Client ORDER BY Num_Ligne")),
                  c.expectedClients);
        EXPECT_EQ(column(QStringLiteral("SELECT Num_Reg FROM Reglement_Four ORDER BY Num_Ligne")),
                  c.expectedSuppliers);
        EXPECT_EQ(boxes.size(), c.refused ? 1 : 0) << boxes.join(u'\n').toStdString();
        // A refusal leaves the supplier payments as they were, so that the
        // renumbering runs again at the next opening.
        EXPECT_EQ(bool(field(*company, QStringLiteral("Reglement_Four"), QStringLiteral("REGLER"))),
                  !c.refused);
    }
}

// A refusal installed on Parametre updates makes one statement of the Parametre patch fail. The
// whole patch must be undone: none of its four fields remain. The failure appears both as a
// message and in ErrorLog.txt, other patches still run, and the folder is not marked current. Once
// the refusal is dropped, the next upgrade applies the patch and marks the folder.
TEST_F(UpgradeTest, RefusedStatementUndoesItsWholePatchWhichRunsAgainLater)
{
    makeOld();
    tdv::test::refuseStatements(*company, "parametre_frozen", "BEFORE UPDATE ON Parametre",
                                "parametre is read-only");
    UpgradeDossierTables();
    EXPECT_FALSE(boxes.isEmpty());
    EXPECT_TRUE(boxes.first().contains(QStringLiteral("parametre is read-only")))
        << boxes.first().toStdString();
    for (const char *f : {"CHECK_SPOOLER", "CHECK_ENCOURS_STOCK", "CHECK_ECHEANCE", "ALERT_JOUR_ECHEANCE"})
        EXPECT_FALSE(field(*company, QStringLiteral("Parametre"), QString::fromLatin1(f))) << f;
    EXPECT_TRUE(
        errorLog().contains(QStringLiteral("TMainForm.UpdateTable ---- UPDATE PARAMETRE SET CHECK_SPOOLER")));
    // Patches of other tables went on.
    EXPECT_TRUE(field(*company, QStringLiteral("Famille"), QStringLiteral("parent")));
    // The folder is not marked current: the next opening runs every patch.
    EXPECT_LT(DossierSchemaVersion(*company), kCompanySchemaVersion);

    // Without the refusal, the same folder is upgraded again and must now come through with no
    // message.
    tdv::test::dropRefusal(*company, "parametre_frozen");
    boxes.clear();
    UpgradeDossierTables();
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'\n').toStdString();
    EXPECT_EQ(DossierSchemaVersion(*company), kCompanySchemaVersion);
    // With an empty separator, "1100" reads as CHECK_SPOOLER 1, CHECK_ENCOURS_STOCK 1,
    // CHECK_ECHEANCE 0 and ALERT_JOUR_ECHEANCE 0.
    EXPECT_EQ(joined(QStringLiteral(
                         "SELECT CHECK_SPOOLER, CHECK_ENCOURS_STOCK, CHECK_ECHEANCE, ALERT_JOUR_ECHEANCE "
                         "FROM Parametre"),
                     QString()),
              QStringList({"1100"}));
}

// After dropping every Art_Four index, a second row with Num_Ligne 1 can be inserted. Moving the
// table to the current layout then fails, with one message. The old code_article field and all old
// rows, the duplicate included, must stay.
TEST_F(UpgradeTest, OldSupplierArticlesThatCannotMoveStayAsTheyWere)
{
    makeOld();
    // A table without its key index, holding the same row id twice.
    for (const IndexDef &i : company->indexDefs(QStringLiteral("Art_Four")))
        TableAdmin::dropIndex(*company, QStringLiteral("Art_Four"), i);
    company->exec(
        QStringLiteral("INSERT INTO Art_Four (Num_Ligne, code_article, code_four) VALUES (1, 'A003', 'F9')"));

    UpgradeDossierTables();
    EXPECT_EQ(boxes.size(), 1) << boxes.join(u'\n').toStdString();
    EXPECT_TRUE(field(*company, QStringLiteral("Art_Four"), QStringLiteral("code_article")));
    EXPECT_EQ(one(QStringLiteral("SELECT COUNT(*) FROM Art_Four")).toInt(),
              tdv::test::OldRows::ArtFourCount + 1);
}

// FieldExists and IndexExists take an alias, a table and a name, and compare the table and field
// or index in any letter case; an unknown table throws EngineError instead of answering false.
// UpdateTable returns true and shows nothing on success. On failure it returns false, shows one
// message and writes the statement to ErrorLog.txt after the prefix "TMainForm.UpdateTable ---- ".
TEST_F(UpgradeTest, ProbesIgnoreLetterCaseAndStatementsReportTheirRefusal)
{
    EXPECT_TRUE(
        FieldExists(QStringLiteral("Test"), QStringLiteral("ARTICLE"), QStringLiteral("code_ARTICLE")));
    EXPECT_FALSE(FieldExists(QStringLiteral("Test"), QStringLiteral("article"), QStringLiteral("nothing")));
    EXPECT_THROW(FieldExists(QStringLiteral("Test"), QStringLiteral("nowhere"), QStringLiteral("x")),
                 EngineError);
    // The alias "database" is used here where the other probes use "Test".
    EXPECT_TRUE(
        IndexExists(QStringLiteral("database"), QStringLiteral("article"), QStringLiteral("codearticle")));
    EXPECT_THROW(IndexExists(QStringLiteral("Test"), QStringLiteral("nowhere"), QStringLiteral("x")),
                 EngineError);

    EXPECT_TRUE(UpdateTable(QStringLiteral("Test"), QStringLiteral("UPDATE Article SET Theorique = ?"), {0}));
    EXPECT_TRUE(boxes.isEmpty());
    EXPECT_FALSE(UpdateTable(QStringLiteral("Test"), QStringLiteral("UPDATE Nowhere SET x = 1")));
    EXPECT_EQ(boxes.size(), 1);
    EXPECT_TRUE(errorLog().contains(QStringLiteral("TMainForm.UpdateTable ---- UPDATE Nowhere SET x = 1")));
}

} // namespace

// The stock stages: an empty one gets the default at the upgrade, a chosen
// one stays; a value nobody can use stays too until the user has the
// defaults put back, which changes only the unusable values.
TEST_F(UpgradeTest, EmptyStockStagesGetTheDefaultAndOnlyUnusableOnesAreRestored)
{
    // The first run gives a new folder the two stock stage fields, so that each case below can
    // write them.
    UpgradeDossierTables(); // a new folder gets the fields of the upgrade
    struct Case {
        QVariant sales, purchases;
        const char *upgraded; // "sales/purchases" after the upgrade
        const char *restored; // after RestoreDefaultStockStages
        int replaced;
    };
    // Null, an empty text or blanks become FACTURE at the upgrade, while any other text is kept,
    // even an unusable one. The restore then replaces only the unusable texts and returns how many
    // it replaced. "XYZ" gives 1 and "facture" with "BL" gives 2, so a lowercase "facture" counts
    // as unusable, while "LIVRAISON" and "COMMANDE" are kept.
    const Case cases[] = {
        {QVariant(), QVariant(), "FACTURE/FACTURE", "FACTURE/FACTURE", 0},
        {QString::fromLatin1(""), QStringLiteral("COMMANDE"), "FACTURE/COMMANDE", "FACTURE/COMMANDE", 0},
        {QStringLiteral("  "), QStringLiteral("FACTURE"), "FACTURE/FACTURE", "FACTURE/FACTURE", 0},
        {QStringLiteral("LIVRAISON"), QVariant(), "LIVRAISON/FACTURE", "LIVRAISON/FACTURE", 0},
        {QStringLiteral("XYZ"), QStringLiteral("LIVRAISON"), "XYZ/LIVRAISON", "FACTURE/LIVRAISON", 1},
        {QStringLiteral("facture"), QStringLiteral("BL"), "facture/BL", "FACTURE/FACTURE", 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.upgraded);
        // Parametre is emptied so that it holds exactly the one row of this case.
        company->exec(QStringLiteral("DELETE FROM parametre"));
        company->exec(
            QStringLiteral(
                "INSERT INTO parametre (VALIDATION_STOCK_VENTE, VALIDATION_STOCK_ACHAT) VALUES (?, ?)"),
            {c.sales, c.purchases});
        // The || concatenation yields a single text such as "FACTURE/COMMANDE"; it would give NULL
        // if either stage were still NULL.
        const QString stages =
            QStringLiteral("SELECT VALIDATION_STOCK_VENTE || '/' || VALIDATION_STOCK_ACHAT FROM parametre");
        UpgradeDossierTables();
        EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'\n').toStdString();
        EXPECT_EQ(one(stages).toString(), QString::fromLatin1(c.upgraded));
        // RestoreDefaultStockStages reports how many of the two stages it rewrote, from 0 to 2.
        EXPECT_EQ(RestoreDefaultStockStages(QStringLiteral("Test")), c.replaced);
        EXPECT_EQ(one(stages).toString(), QString::fromLatin1(c.restored));
    }
}

// The movement counter of an upgraded folder goes on from the greatest number
// of its journal, whatever other numbers it holds.
TEST_F(UpgradeTest, MovementCounterStartsFromTheJournal)
{
    // Four journal numbers are stored, and the counter must come out at 120. Compared as text,
    // "99" would rank above "000120", so the counter is taken from the numeric value; "TR-1" and
    // "000007" do not change the result.
    makeOld();
    int row = 0;
    for (const char *n : {"000120", "99", "TR-1", "000007"})
        company->exec(QStringLiteral("INSERT INTO Mvt_Stk (Row_No, Num_Mvt) VALUES (?, ?)"),
                      {++row, QString::fromLatin1(n)});
    UpgradeDossierTables();
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'\n').toStdString();
    EXPECT_EQ(column(QStringLiteral("SELECT dernier_num FROM compteur_mvt")), QStringList({"120"}));
    // The counter row already exists, so the second run must not raise or recompute it.
    UpgradeDossierTables(); // a counter already there is left as it is
    EXPECT_EQ(column(QStringLiteral("SELECT dernier_num FROM compteur_mvt")), QStringList({"120"}));
}

// Damages the SQLite file itself (the server checks its own pages): not
// registered on the server run.
TEST_F(UpgradeTest, DamagedFolderIsRefusedAndNothingIsMadeAgainEmpty)
{
    // Each case takes a fresh folder and damages one thing: Facture is deleted, or Client is made
    // again without Code_client. The upgrade must throw EngineError with code Damaged, naming the
    // missing table or field and containing "Réparer", and the table list must stay as it was. A
    // page overwritten inside the file must then fail CheckDossierIntact.
    struct Case {
        const char *what;
        std::function<void()> damage;
        const char *named; // what the message names
    };
    const Case cases[] = {
        {"a core table is missing", [&] { TableAdmin::deleteTable(*company, QStringLiteral("Facture")); },
         "Facture"},
        {"a key field is missing",
         [&] {
             // Client's definition is copied from the schema without Code_client and without
             // indexes, since an index on the removed field could not be created.
             TableDef def = *tdv::data::companySchema().table(QStringLiteral("Client"));
             def.fields.removeIf([](const FieldDef &f) { return f.name == QLatin1String("Code_client"); });
             def.indexes.clear();
             TableAdmin::createTable(*company, def);
         },
         "Code_client"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The old folder is released before the new one is built, so the two never exist at the
        // same time.
        folder.reset(); // one program folder at a time
        folder = std::make_unique<tdv::test::ProgramFolder>();
        folder->session(QStringLiteral("MaSession"));
        company = &folder->company();
        c.damage();
        // Taken after the damage, so that a table rebuilt by the upgrade would show up as a
        // difference.
        const QStringList tablesBefore = company->tableNames();
        try {
            UpgradeDossierTables();
            ADD_FAILURE() << "a damaged folder was opened";
        } catch (const EngineError &e) {
            EXPECT_EQ(e.code(), ErrorCode::Damaged);
            EXPECT_TRUE(e.message().contains(QLatin1String(c.named), Qt::CaseInsensitive)) << e.what();
            EXPECT_TRUE(e.message().contains(QStringLiteral("Réparer"))) << e.what();
        }
        EXPECT_EQ(company->tableNames(), tablesBefore) << "something was made again";
    }

    // A file damaged inside (a page overwritten) fails the integrity check.
    folder.reset();
    folder = std::make_unique<tdv::test::ProgramFolder>();
    folder->session(QStringLiteral("MaSession"));
    company = &folder->company();
    // damageClientPages closes the company database to write the file, so it is opened again
    // before the check.
    damageClientPages();
    company->open();
    try {
        CheckDossierIntact(*company);
        ADD_FAILURE() << "a damaged file passed the check";
    } catch (const EngineError &e) {
        EXPECT_EQ(e.code(), ErrorCode::Damaged) << e.what();
    }
}

namespace {

// Every table's rows, to show that nothing was written.
QStringList contents(Database &db)
{
    QStringList out;
    for (const QString &t : db.tableNames())
        out << t + QLatin1Char(' ') + tableChecksum(db, t);
    return out;
}

// An older folder is upgraded and marked with this program's layout version;
// once a later release has marked it, it is refused on every installation
// type with nothing written.
void upgradeAndRefuseNewer(Database &company)
{
    // Version 0 is what an unmarked older folder reports.
    EXPECT_EQ(DossierSchemaVersion(company), 0);
    UpgradeDossierTables();
    EXPECT_EQ(DossierSchemaVersion(company), kCompanySchemaVersion);
    // The upgrade ran as on any older folder: its fields are there, the rows kept.
    EXPECT_TRUE(company.fieldExists(QStringLiteral("Facture"), QStringLiteral("ecotaxe_ttc")));
    EXPECT_TRUE(company.fieldExists(QStringLiteral("detail_livraison"), QStringLiteral("CODE_DEPOT")));
    EXPECT_TRUE(company.tableExists(QStringLiteral("compteur")));
    EXPECT_EQ(company.scalar(QStringLiteral("SELECT COUNT(*) FROM Article")).toInt(),
              tdv::test::OldRows::ArticleCount);

    // A later release has laid the folder out since: refused on every
    // installation type, nothing written.
    company.exec(QStringLiteral("UPDATE parametre SET SCHEMA_VERSION = ?"), {kCompanySchemaVersion + 1});
    const QStringList before = contents(company);
    for (const char *type : {"M", "S", "C"}) {
        SCOPED_TRACE(type);
        // Type "C" never upgrades, so for it the test calls the check that a client's opening
        // runs.
        InstallType = QString::fromLatin1(type);
        try {
            if (InstallType == QLatin1String("C"))
                CheckDossierNotNewer(company); // what a client's opening calls
            else
                UpgradeDossierTables();
            ADD_FAILURE() << "a folder of a later release was opened";
        } catch (const EngineError &e) {
            EXPECT_EQ(e.code(), ErrorCode::NewerSchema);
            EXPECT_TRUE(e.message().contains(QStringLiteral("version plus récente du programme")))
                << e.message().toStdString();
            EXPECT_TRUE(e.message().contains(QString::number(kCompanySchemaVersion + 1)));
        }
        EXPECT_EQ(contents(company), before);
    }
    // InstallType is restored here as well, because the loop leaves it at "C".
    InstallType = QStringLiteral("M");
}

} // namespace

TEST_F(UpgradeTest, AnOlderFolderIsMarkedWithTheLayoutVersionAndANewerOneRefused)
{
    tdv::test::makeOldLayoutFolder(*company);
    upgradeAndRefuseNewer(*company);
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'\n').toStdString();
}

// The same folder on the database server: the version is read and written
// there and the upgrade's restructures run on the server's tables.
TEST_F(UpgradeTest, OnTheServerAnOlderFolderIsUpgradedAndANewerOneRefused)
{
    tdv::test::makeOldLayoutFolder(*company);
    if (!tdv::db::testing::useTestServer())
        GTEST_SKIP() << "needs the test server (the pg. registration runs it)";
    // The run's own server (when the whole suite runs there) comes back.
    struct Back {
        Database *company;
        std::optional<ServerSettings> previous;
        ~Back()
        {
            company->close();
            setServer(previous);
        }
    } back{company, server()};
    ServerSettings s = *server();
    // A random database prefix keeps this test's databases apart from those of other runs on the
    // same server.
    s.databasePrefix = QStringLiteral("tdvupgrade_%1_").arg(QRandomGenerator::global()->generate());
    setServer(s);
    {
        Database there(nullptr, QStringLiteral("copy"));
        there.setAliasName(QStringLiteral("Test"));
        there.open();
        copyDatabase(*company, there);
    }
    // From here on, company reaches the copied folder on the server under the same alias.
    company->setEngine(Engine::PostgreSQL);
    company->setAliasName(QStringLiteral("Test"));
    company->open();
    upgradeAndRefuseNewer(*company);
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'\n').toStdString();
}

// A folder of the previous layout: its number keys were indexed without
// regard to case (no lookup could use those indexes) and some lookups had
// none. The upgrade remakes the first and adds the others, rows kept.
TEST_F(UpgradeTest, IndexesOfAnOlderLayoutAreRemadeAsDefinedAndMissingOnesAdded)
{
    // SCHEMA_VERSION lives in parametre and is set by an UPDATE, which would change nothing on an
    // empty table, so one row is made sure of first.
    if (one(QStringLiteral("SELECT COUNT(*) FROM parametre")).toInt() == 0)
        company->exec(QStringLiteral("INSERT INTO parametre (Denomination) VALUES ('Test')"));
    UpgradeDossierTables();
    ASSERT_EQ(DossierSchemaVersion(*company), kCompanySchemaVersion);
    company->exec(
        QStringLiteral("INSERT INTO facture_ligne (num_ligne, id_fact, Code_article) VALUES (1, 12, 'A')"));
    const auto indexOf = [&](const QString &table, const QString &name) -> std::optional<IndexDef> {
        for (const IndexDef &i : company->indexDefs(table))
            if (i.name.compare(name, Qt::CaseInsensitive) == 0)
                return i;
        return std::nullopt;
    };
    struct Older {
        const char *table;
        const char *index;
        bool folded; // as the previous layout had it; false: it had none
    };
    // Folded indexes are recreated case-insensitive, as the older layout had them; the others are
    // dropped, since that layout had none. After the version goes back by one, the upgrade must
    // rebuild each index to match the schema's case setting and fields.
    const Older older[] = {
        {"facture_ligne", "IdFacture", true},  {"Detail_avoir", "IdAvoir", true},
        {"Reglement_Client", "DateReg", true}, {"encours_stock", "ArticleId", false},
        {"Mvt_Stk", "LigneId", false},         {"facturecli_taxe", "FactId", false},
    };
    for (const Older &o : older) {
        const QString table = QString::fromLatin1(o.table);
        const std::optional<IndexDef> now = indexOf(table, QString::fromLatin1(o.index));
        ASSERT_TRUE(now) << o.table << " " << o.index;
        TableAdmin::dropIndex(*company, table, *now);
        if (o.folded) {
            IndexDef before = *now;
            before.caseInsensitive = true;
            TableAdmin::createIndex(*company, table, before);
        }
    }
    // One below the current version makes the upgrade treat the folder as laid out by the previous
    // release.
    company->exec(QStringLiteral("UPDATE parametre SET SCHEMA_VERSION = ?"), {kCompanySchemaVersion - 1});

    UpgradeDossierTables();
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'\n').toStdString();
    for (const Older &o : older) {
        SCOPED_TRACE(o.index);
        const QString table = QString::fromLatin1(o.table);
        const std::optional<IndexDef> now = indexOf(table, QString::fromLatin1(o.index));
        ASSERT_TRUE(now);
        const IndexDef *want = tdv::data::companySchema().table(table)->index(QString::fromLatin1(o.index));
        EXPECT_EQ(now->caseInsensitive, want->caseInsensitive);
        // Field lists are compared in lowercase, since the engine may report field names in a
        // letter case other than the schema's.
        EXPECT_EQ(now->fields.join(u';').toLower(), want->fields.join(u';').toLower());
    }
    // The line inserted before the indexes were remade is still there.
    EXPECT_EQ(one(QStringLiteral("SELECT COUNT(*) FROM facture_ligne WHERE id_fact = 12")).toInt(), 1);
    EXPECT_EQ(DossierSchemaVersion(*company), kCompanySchemaVersion);
}

// A folder laid out by the previous release lacks the fields this one added
// to an existing table (a delivery line's origin): the upgrade adds them,
// rows kept. Without a new layout number the folder would be taken for
// current and the fields never added.
TEST_F(UpgradeTest, AFolderOfThePreviousLayoutGetsTheFieldsAddedSince)
{
    // As in the test above, parametre must hold a row for the version to be written.
    if (one(QStringLiteral("SELECT COUNT(*) FROM parametre")).toInt() == 0)
        company->exec(QStringLiteral("INSERT INTO parametre (Denomination) VALUES ('Test')"));
    UpgradeDossierTables();
    ASSERT_EQ(DossierSchemaVersion(*company), kCompanySchemaVersion);
    // SQLite refuses to drop a column while a trigger names it, so the length triggers of
    // Detail_Livraison go first.
    if (company->engine() == tdv::db::Engine::SQLite) // its length guard names the fields
        for (const char *op : {"ins", "upd"})
            company->exec(
                QStringLiteral("DROP TRIGGER IF EXISTS tdv_len_Detail_Livraison_%1").arg(QLatin1String(op)));
    for (const char *f : {"Type_Origine", "Ligne_Origine"})
        company->exec(QStringLiteral("ALTER TABLE Detail_Livraison DROP COLUMN %1").arg(QLatin1String(f)));
    // The row inserted after the fields were dropped must still exist once the upgrade has added
    // them back.
    company->exec(
        QStringLiteral("INSERT INTO Detail_Livraison (Num_Livraison, Code_article) VALUES ('BL1', 'A')"));
    // An earlier layout number, so that the upgrade runs its patches instead of taking the folder
    // for current.
    company->exec(QStringLiteral("UPDATE parametre SET SCHEMA_VERSION = ?"), {4});

    UpgradeDossierTables();
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'\n').toStdString();
    for (const char *f : {"Type_Origine", "Ligne_Origine"})
        EXPECT_TRUE(field(*company, QStringLiteral("Detail_Livraison"), QString::fromLatin1(f))) << f;
    EXPECT_EQ(
        one(QStringLiteral("SELECT COUNT(*) FROM Detail_Livraison WHERE Num_Livraison = 'BL1'")).toInt(), 1);
    EXPECT_EQ(DossierSchemaVersion(*company), kCompanySchemaVersion);
}

// An opening that never reached its close (a crash, a killed process) leaves
// its mark: the next opening reads the whole file before anything else, and
// refuses it when a page is damaged. A clean close takes the mark away.
// Damages the SQLite file itself: not registered on the server run.
TEST_F(UpgradeTest, AfterAnUncleanStopTheWholeFileIsCheckedAtOpening)
{
    // MarkDossierOpen returns true when no earlier opening left its mark; after MarkDossierClosed
    // it returns true again. The second mark is never cleared, so damaging the file and upgrading
    // then stands for an opening after a crash, and the whole-file check must throw Damaged.
    EXPECT_TRUE(MarkDossierOpen(*company)); // nothing open before
    MarkDossierClosed(*company);
    EXPECT_TRUE(MarkDossierOpen(*company)); // the close took the mark away
    // This opening never closes: the program stops here.
    damageClientPages();
    // The damage helper closed the database, so it is opened again; its mark is still set.
    company->open();
    try {
        UpgradeDossierTables();
        ADD_FAILURE() << "a damaged file was opened after an unclean stop";
    } catch (const EngineError &e) {
        EXPECT_EQ(e.code(), ErrorCode::Damaged) << e.what();
    }
}

namespace {

TEST_F(UpgradeTest, OlderReceptionLinesNameTheFirstOrderLineOfTheirArticle)
{
    makeOld();
    // Order CF0901 carries A9 on lines 901 and 902, B9 on 903; the reception
    // lines name an order by number only, one of them no order at all.
    company->exec(
        QStringLiteral("INSERT INTO Detail_Cde_Four (num_ligne, Id_Commande, Num_commande, Code_article, "
                       "Qte_commande) VALUES (901, '00000901', 'CF0901', 'A9', 5), (902, '00000901', "
                       "'CF0901', 'A9', 5), (903, '00000901', 'CF0901', 'B9', 2)"));
    company->exec(
        QStringLiteral("INSERT INTO Detail_Reception (num_ligne, Id_Reception, Num_commande, Code_article, "
                       "Qte_recu) VALUES (911, '00000911', 'CF0901', 'A9', 3), (912, '00000911', 'CF0901', "
                       "'B9', 2), (913, '00000912', '', 'A9', 1)"));
    UpgradeDossierTables();
    EXPECT_EQ(joined(QStringLiteral(
                         "SELECT ligne_cde FROM Detail_Reception WHERE num_ligne >= 911 ORDER BY num_ligne"),
                     QString()),
              (QStringList{QStringLiteral("901"), QStringLiteral("903"), QStringLiteral("<null>")}));
}

} // namespace
