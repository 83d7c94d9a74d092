// Creation of the data module: the common tables of older installations get
// their missing fields (never on a client workstation), the global settings
// come from config_db, the postal-code setting migrates, the texts follow the
// language, and company datasets can join the common tables.
#include "datamodule_fixture.h"

#include "datalayer/schema/SchemaCatalog.h"
#include "platform/db/TableAdmin.h"

using namespace tdv::db;

namespace {

// A field that creation adds to an older common table, with its expected type and fill value;
// tests compare the fill with toInt, so true counts as 1.
struct AddedField {
    const char *table;
    const char *field;
    FieldType type;
    QVariant filled; // the value every row gets
};

// dropAddedFields and all the checks loop over this array, so a new entry is dropped and checked
// with no other change.
const AddedField kAddedFields[] = {
    {"config_db", "TAUX_ARRONDI", FieldType::Number, 0},
    {"users", "account_locked", FieldType::Logical, false},
    {"taxe", "ordre", FieldType::Long, 0},
    {"taxe", "IsTva", FieldType::Logical, true},
    {"taxe", "IsTaxByRate", FieldType::Logical, true},
};

// Each helper edits the common file through folder->common(), closes it again, and is called
// before create().
class DataModuleCreation : public DataModuleTest {
protected:
    // The common tables as an older installation holds them: without the five
    // fields, rows kept.
    void dropAddedFields()
    {
        Database &db = folder->common();
        for (const char *table : {"config_db", "users", "taxe"}) {
            // Dereferenced without a check, so commonSchema() must know each of the three names;
            // fields are matched without regard to case.
            TableDef def = *tdv::data::commonSchema().table(QString::fromLatin1(table));
            for (const AddedField &a : kAddedFields)
                if (qstrcmp(a.table, table) == 0)
                    def.fields.removeIf([&](const FieldDef &f) {
                        return f.name.compare(QString::fromLatin1(a.field), Qt::CaseInsensitive) == 0;
                    });
            // One rebuild per table, with all of that table's entries removed at once.
            TableAdmin::rebuildTable(db, def);
        }
        // Without this, the later checks that creation added the fields would prove nothing; a
        // failed assertion here leaves only this helper.
        for (const AddedField &a : kAddedFields)
            ASSERT_FALSE(db.fieldExists(QString::fromLatin1(a.table), QString::fromLatin1(a.field)));
        db.close();
    }
    void setPostalCodeSetting(const QString &value)
    {
        Database &db = folder->common();
        db.exec(QStringLiteral("UPDATE config_db SET Table_code_postaux = ?"), {value});
        db.close();
    }
};

TEST_F(DataModuleCreation, AddsTheMissingCommonFieldsAndFillsThem)
{
    dropAddedFields();
    create();
    Database &db = common();
    for (const AddedField &a : kAddedFields) {
        SCOPED_TRACE(a.field);
        const QString table = QString::fromLatin1(a.table), field = QString::fromLatin1(a.field);
        bool found = false;
        for (const FieldDef &f : db.fieldDefs(table))
            if (f.name.compare(field, Qt::CaseInsensitive) == 0) {
                found = true;
                EXPECT_EQ(f.type, a.type);
            }
        ASSERT_TRUE(found);
        const auto rows = db.rows(QStringLiteral("SELECT %1 FROM %2").arg(field, table));
        // An empty table would let the fill check pass without reading a row.
        ASSERT_FALSE(rows.empty());
        for (const QVariantList &row : rows) {
            ASSERT_FALSE(row.value(0).isNull());
            // Rows must be filled, not NULL; toInt turns true into 1, so IsTva reads 1.
            EXPECT_EQ(row.value(0).toInt(), a.filled.toInt());
        }
    }
    // The other rows and fields are intact.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT UserName FROM users WHERE Number = 1")).toString(),
              QStringLiteral("admin"));
    // The delivered config_db holds 100 in this field (see ExistingFieldsKeepTheirValues); the
    // rebuild lost it and the addition filled 0, so the global reads 0.
    EXPECT_EQ(TauxArrondi, 0);
}

TEST_F(DataModuleCreation, OlderUsersTableGetsTheAdministratorFlagOnTheAdminRowOnly)
{
    {
        Database &db = folder->common();
        // A second user whose name differs from admin only in case.
        db.exec(QStringLiteral("INSERT INTO users (Number, UserName, Level) VALUES (?, ?, ?)"),
                {2, QStringLiteral("Admin"), 5});
        TableDef def = *tdv::data::commonSchema().table(QStringLiteral("users"));
        // Clearing added yields a users table without builtin_admin, as asserted next; both rows
        // remain.
        def.added.clear();
        TableAdmin::rebuildTable(db, def);
        ASSERT_FALSE(db.fieldExists(QStringLiteral("users"), QStringLiteral("builtin_admin")));
        db.close();
    }
    create();
    const auto rows =
        common().rows(QStringLiteral("SELECT UserName, builtin_admin FROM users ORDER BY Number"));
    // In Number order, user 1 is the delivered admin and user 2 the one just inserted; only user 1
    // is flagged, so a case-insensitive name match does not decide it.
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_TRUE(rows[0][1].toBool()) << rows[0][0].toString().toStdString();
    EXPECT_FALSE(rows[1][1].toBool());
}

TEST_F(DataModuleCreation, ClientWorkstationNeverRestructuresTheCommonTables)
{
    dropAddedFields();
    // Set before create(); TearDown puts M back through resetGlobals.
    InstallType = QStringLiteral("C");
    create();
    for (const AddedField &a : kAddedFields)
        EXPECT_FALSE(common().fieldExists(QString::fromLatin1(a.table), QString::fromLatin1(a.field)))
            << a.field;
    // The settings are read without the missing field.
    EXPECT_EQ(TauxArrondi, 0);
    // The other settings are still read from the unrestructured config_db.
    EXPECT_EQ(Edition, QStringLiteral("expert"));
}

TEST_F(DataModuleCreation, ExistingFieldsKeepTheirValues)
{
    create(); // the delivered database has every field; config_db says 100
    // With no drop, creation leaves the existing field's 100 in place rather than refilling it.
    EXPECT_EQ(TauxArrondi, 100);
    EXPECT_EQ(common().scalar(QStringLiteral("SELECT TAUX_ARRONDI FROM config_db")).toInt(), 100);
}

TEST_F(DataModuleCreation, PostalCodeSettingMigratesOnItsFirstLetterOnly)
{
    struct Case {
        const char *stored;
        const char *expected;
    };
    // A capital W gives ag and a capital D gives fr; lowercase wilaya and codes already migrated
    // stay as stored.
    const Case cases[] = {
        {"Wilaya", "ag"}, {"Departement", "fr"}, {"wilaya", "wilaya"}, {"fr", "fr"}, {"ag", "ag"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stored);
        // With no module, create() below runs a whole creation on the value just stored.
        module.reset();
        setPostalCodeSetting(QString::fromLatin1(c.stored));
        create();
        EXPECT_EQ(TableCodePostaux, QString::fromLatin1(c.expected));
        // The code is written back to config_db as well as into the global.
        EXPECT_EQ(common().scalar(QStringLiteral("SELECT Table_code_postaux FROM config_db")).toString(),
                  QString::fromLatin1(c.expected));
    }
}

TEST_F(DataModuleCreation, CopiesConfigurationAndAppliesDefaults)
{
    {
        Database &db = folder->common();
        // NULL in User_app makes Edition fall back to expert.
        db.exec(QStringLiteral("UPDATE config_db SET User_app = NULL, ENTITY = 'Magasin', "
                               "SUB_CURRENCY_NAME = 'Cents', DECIMAL_CURRENCY = 3"));
        db.close();
    }
    create();
    EXPECT_EQ(Edition, QStringLiteral("expert"));
    EXPECT_EQ(EntityWord, QStringLiteral("Magasin"));
    // The stored Cents comes back with a leading space.
    EXPECT_EQ(SubCurrencyName, QStringLiteral(" Cents"));
    EXPECT_EQ(DecimalCurrency, 3);
    EXPECT_TRUE(module->ConfigApp.isActive());

    // Creation reads the language from setup.ini, hence a new module; under EN the word is Store
    // although config_db still holds Magasin.
    module.reset();
    setInterfaceLanguage("EN");
    create();
    EXPECT_EQ(EntityWord, QStringLiteral("Store"));
}

TEST_F(DataModuleCreation, TextsFollowTheLanguage)
{
    TDataModule1 &m = create();
    EXPECT_EQ(m.strstrArticle, QStringLiteral("Articles"));
    EXPECT_EQ(m.strmsgStockMaxMustBeHigher,
              QStringLiteral("Le stock Maxi. doit-être supérieur au stock Mini."));
    // Switching the language after creation changes the texts read afterwards; language 2 gives
    // English here.
    tdv::i18n::setLanguage(2);
    EXPECT_EQ(m.strstrArticle, QStringLiteral("Products"));
    EXPECT_EQ(m.strstrYes, QStringLiteral("Yes"));

    // A key the store lacks keeps its French text in every language.
    tdv::i18n::TranslationStore store = tdv::i18n::Translator::instance().store();
    tdv::i18n::TranslationStore reduced;
    // Every key but strstrWarning, with its texts for languages 1 to 3.
    for (const QString &module : store.modules())
        for (const QString &key : store.keys(module))
            if (key != QLatin1String("strstrWarning"))
                reduced.setTexts(
                    module, key,
                    {store.text(module, key, 1), store.text(module, key, 2), store.text(module, key, 3)});
    tdv::i18n::Translator::instance().setStore(reduced);
    // Under language 2 the dropped key falls back to French, while a key that was kept stays
    // English.
    EXPECT_EQ(m.strstrWarning, QStringLiteral("Attention"));
    EXPECT_EQ(m.strstrError, QStringLiteral("Error"));
    // Translator is one shared instance, so the full store must come back for later tests; EXPECT
    // failures above do not skip this line.
    tdv::i18n::Translator::instance().setStore(store);
}

TEST_F(DataModuleCreation, CompanyQueriesJoinTheCommonTables)
{
    TDataModule1 &m = create();
    // The lowest pays code in the common database, so the join below can match it.
    company().exec(QStringLiteral("INSERT INTO Adresse_cli (Id_adr, Code_client, ville, code_pays) "
                                  "VALUES (1, 'CL0001', 'Lyon', ?)"),
                   {common().scalar(QStringLiteral("SELECT MIN(CODE) FROM pays"))});
    // The name on the first pays row by CODE, the row whose code was inserted above.
    const QString country =
        common().scalar(QStringLiteral("SELECT NOM_PAYS FROM pays ORDER BY CODE")).toString();
    m.QryAdresse.setParam(QStringLiteral("param1"), QStringLiteral("CL0001"));
    m.QryAdresse.open();
    ASSERT_EQ(m.QryAdresse.recordCount(), 1);
    // The address comes from the company database and the country name from the common one, so
    // this one query spans both.
    EXPECT_EQ(m.QryAdresse.fieldByName(QStringLiteral("nom_pays"))->asString(), country);
    EXPECT_EQ(m.dsAdresse.dataSet(), &m.QryAdresse);
}

TEST_F(DataModuleCreation, TheJournalNumbersItsRows)
{
    TDataModule1 &m = create();
    // The journal records this global as the user; resetGlobals leaves it alone, so the test
    // clears it itself.
    UserName = QStringLiteral("admin");
    m.LogTransaction(QStringLiteral("Ouverture du dossier"));
    m.LogTransaction(QStringLiteral("Fermeture du dossier"));
    const auto rows = company().rows(
        QStringLiteral("SELECT Numero, Utilisateur, Transaction_type FROM Trans ORDER BY Numero"));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].value(0).toInt(), 1);
    EXPECT_EQ(rows[1].value(0).toInt(), 2);
    EXPECT_EQ(rows[1].value(1).toString(), QStringLiteral("admin"));
    EXPECT_EQ(rows[1].value(2).toString(), QStringLiteral("Fermeture du dossier"));
    UserName.clear();
}

TEST_F(DataModuleCreation, InvoiceLinesKeepTheirFormatsDuringABulkCopy)
{
    TDataModule1 &m = create();
    m.Facture.open();
    m.LigneFacture.open();
    // The field object outlives close and open, so this pointer is used again below.
    Field *pu = m.LigneFacture.fieldByName(QStringLiteral("Pu"));
    EXPECT_EQ(pu->displayFormat(), MoneyFormat);
    pu->setDisplayFormat(QStringLiteral("0.000"));
    m.LigneFacture.close();

    // While set, reopening keeps the format set by hand; once cleared, reopening restores
    // MoneyFormat.
    BulkLineCopy = true;
    m.LigneFacture.open();
    EXPECT_EQ(pu->displayFormat(), QStringLiteral("0.000"));
    m.LigneFacture.close();

    BulkLineCopy = false;
    m.LigneFacture.open();
    EXPECT_EQ(pu->displayFormat(), MoneyFormat);
}

} // namespace

namespace {

TEST_F(DataModuleCreation, EveryTableOpensOnItsFileAndIndex)
{
    TDataModule1 &m = create();
    const QList<Table *> tables = m.tables();
    ASSERT_EQ(tables.size(), 71);
    QStringList unbound;
    for (Table *t : tables) {
        SCOPED_TRACE(t->objectName().toStdString());
        EXPECT_EQ(t->sessionName(), QStringLiteral("MaSession"));
        // A table with no table name is only collected, not opened; exactly BackUp and Fix are
        // expected to lack one.
        if (t->tableName().isEmpty()) {
            unbound << t->objectName();
            continue;
        }
        EXPECT_NO_THROW(t->open());
        EXPECT_TRUE(t->isActive());
    }
    EXPECT_EQ(unbound, (QStringList{QStringLiteral("BackUp"), QStringLiteral("Fix")}));
    // param1 given as NULL is enough for these three to open.
    for (Query *q : {&m.QryCodePostaux, &m.QryCalculLigne, &m.QryCompteur1}) {
        SCOPED_TRACE(q->objectName().toStdString());
        q->setParam(QStringLiteral("param1"), QVariant());
        EXPECT_NO_THROW(q->open());
    }
    EXPECT_NO_THROW(m.QryCompose.open());
}

} // namespace

namespace {

TEST_F(DataModuleCreation, SessionTakesTheNetworkDirectoryExceptOnASingleWorkstation)
{
    // resetGlobals does not touch NetFileDir, so it is saved and put back here.
    const QString previous = NetFileDir;
    NetFileDir = QStringLiteral("/srv/tradivo/net");
    // M expects no network directory; S and C expect NetFileDir.
    const std::pair<const char *, QString> cases[] = {{"M", QString()},
                                                      {"S", QStringLiteral("/srv/tradivo/net")},
                                                      {"C", QStringLiteral("/srv/tradivo/net")}};
    for (const auto &[installType, expected] : cases) {
        SCOPED_TRACE(installType);
        // A new module for each case, built after InstallType is set.
        module.reset();
        InstallType = QString::fromLatin1(installType);
        TDataModule1 &m = create();
        EXPECT_EQ(m.Session1.netFileDir(), expected);
        EXPECT_TRUE(m.Session1.isActive());
        // Every install type opens the session with passwords set.
        EXPECT_FALSE(m.Session1.passwords().isEmpty());
    }
    NetFileDir = previous;
}

} // namespace
