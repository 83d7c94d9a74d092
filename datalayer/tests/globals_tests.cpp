// The loaders of the global settings: each group from its own row or file,
// each moment setting only its own globals.

#include "datalayer/routines/Globals.h"
#include "datalayer/routines/Uroutine.h"
#include "platform/db/Database.h"
#include "platform/os/IniFile.h"
#include "testsupport/ProgramFolderFixture.h"

#include <QDir>
#include <gtest/gtest.h>

using tdv::data::CompanyPart;
using tdv::data::ConfigMoment;

namespace {

// Each check resets the globals to sentinels, runs one load, and reads back the names of those
// that moved.
class GlobalsTest : public tdv::test::ProgramFolderTest {
protected:
    // Values no row of these tests holds: a global still equal to its
    // sentinel after a load was not touched by it.
    static void setConfigSentinels()
    {
        StampMode = QStringLiteral("?");
        FirstStart = false;
        FirstStartAtOpen = false;
        TableCodePostaux = QStringLiteral("?");
        ShowTips = false;
        TauxArrondi = -1;
        EntityWord = QStringLiteral("?");
        Edition = QStringLiteral("stock");
        DecimalQuantity = 9;
        DecimalCurrency = 9;
        DecimalTaxe = 9;
        SubCurrencyName = QStringLiteral("?");
        ReportLang = QStringLiteral("?");
        ShowMessageUrl = false;
        LabelMF = LabelRC = LabelArt = QStringLiteral("?");
    }
    // Names come out in a fixed order, the order of the cases' expected lists, because the lists
    // are compared whole.
    static QStringList configChanged()
    {
        QStringList changed;
        auto check = [&changed](const char *name, bool same) {
            if (!same)
                changed << QString::fromLatin1(name);
        };
        check("StampMode", StampMode == QLatin1String("?"));
        check("FirstStart", !FirstStart);
        check("FirstStartAtOpen", !FirstStartAtOpen);
        check("TableCodePostaux", TableCodePostaux == QLatin1String("?"));
        check("ShowTips", !ShowTips);
        check("TauxArrondi", TauxArrondi == -1);
        check("EntityWord", EntityWord == QLatin1String("?"));
        check("Edition", Edition == QLatin1String("stock"));
        check("DecimalQuantity", DecimalQuantity == 9);
        check("DecimalCurrency", DecimalCurrency == 9);
        check("DecimalTaxe", DecimalTaxe == 9);
        check("SubCurrencyName", SubCurrencyName == QLatin1String("?"));
        check("ReportLang", ReportLang == QLatin1String("?"));
        check("ShowMessageUrl", !ShowMessageUrl);
        check("LabelMF", LabelMF == QLatin1String("?"));
        check("LabelRC", LabelRC == QLatin1String("?"));
        check("LabelArt", LabelArt == QLatin1String("?"));
        return changed;
    }
};

} // namespace

// Each moment sets exactly its globals: the folder's opening leaves
// FirstStart and the start's settings as the session has them, the saved
// global parameters leave the rounding and the postal codes to the next start.
TEST_F(GlobalsTest, EachConfigMomentSetsOnlyItsGlobals)
{
    // Gives each column a value unlike its sentinel, so any write shows. User_app is empty, the
    // postal table name is longer than 30 characters, and calcul_timbre is "O".
    folder->common().exec(
        QStringLiteral(
            "UPDATE config_db SET First_Start = ?, Tips = ?, Table_code_postaux = ?, User_app = ?, "
            "ENTITY = ?, DECIMAL_QUANTITY = ?, DECIMAL_CURRENCY = ?, DECIMAL_TAXE = ?, "
            "SUB_CURRENCY_NAME = ?, REPORT_LANG = ?, SHOW_MESSAGE_URL = ?, TAUX_ARRONDI = ?, "
            "calcul_timbre = ?, cli_label_mf = ?, cli_label_rc = ?, cli_label_art = ?"),
        {true, true, QStringLiteral("fr-0123456789012345678901234567890"), QString(),
         QStringLiteral("magasin"), 3, 2, 4, QStringLiteral("Centimes"), QStringLiteral("EN"), true, 20,
         QStringLiteral("O"), QStringLiteral("NIF"), QStringLiteral("RC"), QStringLiteral("AI")});

    struct Case {
        ConfigMoment moment;
        QStringList changed;
    };
    // ProgramStart names 13 of the 17 checked globals, all but FirstStartAtOpen and the three
    // client labels, which are exactly what FolderOpening writes. SettingsSaved rewrites the word,
    // the edition, the decimals and the sub-currency but not the rounding, the postal table or the
    // tips.
    const Case cases[] = {
        {ConfigMoment::ProgramStart,
         {"StampMode", "FirstStart", "TableCodePostaux", "ShowTips", "TauxArrondi", "EntityWord", "Edition",
          "DecimalQuantity", "DecimalCurrency", "DecimalTaxe", "SubCurrencyName", "ReportLang",
          "ShowMessageUrl"}},
        {ConfigMoment::FolderOpening, {"FirstStartAtOpen", "LabelMF", "LabelRC", "LabelArt"}},
        {ConfigMoment::SettingsSaved,
         {"EntityWord", "Edition", "DecimalQuantity", "DecimalCurrency", "DecimalTaxe", "SubCurrencyName"}},
        {ConfigMoment::NewFolder, {"StampMode"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.moment));
        // Resetting before each moment means the list names only what that moment wrote.
        setConfigSentinels();
        tdv::data::loadCommonConfigGlobals(folder->common(), c.moment);
        EXPECT_EQ(configChanged(), c.changed);
    }

    setConfigSentinels();
    // With no moment given, the stored "O" reaches StampMode and the postal table name is cut to
    // its first 30 characters. An empty User_app is read as "expert", and the sub-currency name
    // gains a leading space.
    tdv::data::loadCommonConfigGlobals(folder->common());
    EXPECT_EQ(StampMode, QStringLiteral("O"));
    EXPECT_TRUE(FirstStart);
    EXPECT_EQ(TableCodePostaux, QStringLiteral("fr-012345678901234567890123456")) << "30 characters";
    EXPECT_EQ(TauxArrondi, 20);
    EXPECT_EQ(EntityWord, QStringLiteral("magasin"));
    EXPECT_EQ(Edition, QStringLiteral("expert")) << "an empty edition is the full one";
    EXPECT_EQ(DecimalTaxe, 4);
    EXPECT_EQ(SubCurrencyName, QStringLiteral(" Centimes"));

    setConfigSentinels();
    // The opening reads First_Start into FirstStartAtOpen but leaves FirstStart at its sentinel
    // false.
    tdv::data::loadCommonConfigGlobals(folder->common(), ConfigMoment::FolderOpening);
    EXPECT_TRUE(FirstStartAtOpen);
    EXPECT_FALSE(FirstStart);
    EXPECT_EQ(LabelMF, QStringLiteral("NIF"));
    EXPECT_EQ(LabelArt, QStringLiteral("AI"));
}

// An installation whose configuration row is missing: the start gets empty
// settings with the default word and edition; the opening and the new
// folder keep what they would otherwise replace.
TEST_F(GlobalsTest, WithoutAConfigRowTheMomentsKeepOrClearAsTheyShould)
{
    folder->common().exec(QStringLiteral("DELETE FROM config_db"));
    setConfigSentinels();
    // Without a row the start still writes: StampMode becomes empty, the rounding 0, the word and
    // edition their defaults, and the sub-currency name a single space.
    tdv::data::loadCommonConfigGlobals(folder->common());
    EXPECT_TRUE(StampMode.isEmpty());
    EXPECT_EQ(TauxArrondi, 0);
    EXPECT_EQ(EntityWord, QStringLiteral("depot"));
    EXPECT_EQ(Edition, QStringLiteral("expert"));
    EXPECT_EQ(SubCurrencyName, QStringLiteral(" "));

    setConfigSentinels();
    // NewFolder without a row keeps StampMode at its sentinel.
    tdv::data::loadCommonConfigGlobals(folder->common(), ConfigMoment::NewFolder);
    EXPECT_EQ(configChanged(), QStringList());
    // The opening clears FirstStartAtOpen when there is no row. It is reset to false afterwards,
    // so the change list checks only the rest, the labels among them.
    FirstStartAtOpen = true;
    tdv::data::loadCommonConfigGlobals(folder->common(), ConfigMoment::FolderOpening);
    EXPECT_FALSE(FirstStartAtOpen);
    FirstStartAtOpen = false;
    EXPECT_EQ(configChanged(), QStringList()) << "the labels are kept";
}

// The company parameters: the whole group at opening, the currency after the
// global parameters (kept without a row), the stock stages after their check
// (cleared without a row).
TEST_F(GlobalsTest, CompanyPartsFromTheParameterRow)
{
    tdv::db::Database &company = folder->company();
    CurrencyName = QStringLiteral("?");
    CurrencySymbol = QStringLiteral("?");
    ValidationStockVente = QStringLiteral("?");
    // With no parametre row, the currency part keeps its globals while the stock stages below are
    // cleared.
    tdv::data::loadCompanyGlobals(company, CompanyPart::Currency);
    EXPECT_EQ(CurrencyName, QStringLiteral("?"));
    tdv::data::loadCompanyGlobals(company, CompanyPart::StockStages);
    EXPECT_TRUE(ValidationStockVente.isEmpty());

    company.exec(
        QStringLiteral("INSERT INTO parametre (Denomination, currency_name, currency_symbole, "
                       "VALIDATION_STOCK_VENTE, VALIDATION_STOCK_ACHAT, Debut_exercice, CHECK_ECHEANCE) "
                       "VALUES (?, ?, ?, ?, ?, ?, ?)"),
        {QStringLiteral("Société"), QStringLiteral("Dinar"), QStringLiteral("DA"),
         QStringLiteral("LIVRAISON"), QStringLiteral("COMMANDE"), QDate(2026, 1, 1), true});
    // Made invalid so the part loads below can be seen to leave the date alone.
    DebutExercice = QDate();
    tdv::data::loadCompanyGlobals(company, CompanyPart::Currency);
    EXPECT_EQ(CurrencyName, QStringLiteral("Dinar"));
    EXPECT_EQ(CurrencySymbol, QStringLiteral("DA"));
    // The stock stages were cleared just before, so an empty value shows the currency part did not
    // read them.
    EXPECT_TRUE(ValidationStockVente.isEmpty()) << "the currency alone";
    tdv::data::loadCompanyGlobals(company, CompanyPart::StockStages);
    EXPECT_EQ(ValidationStockVente, QStringLiteral("LIVRAISON"));
    EXPECT_EQ(ValidationStockAchat, QStringLiteral("COMMANDE"));
    EXPECT_FALSE(DebutExercice.isValid()) << "the stages alone";
    CheckEcheance = false;
    // With no part given, the whole row loads, the financial year's start and CheckEcheance
    // included.
    tdv::data::loadCompanyGlobals(company);
    EXPECT_EQ(DebutExercice, QDate(2026, 1, 1));
    EXPECT_TRUE(CheckEcheance);
}

// The user settings come from the database given, for the user given: a
// second folder's row, and nothing written into the first folder.
TEST_F(GlobalsTest, UserSettingsComeFromTheFolderGiven)
{
    // A second company folder, opened under its own connection name, holds SysDb rows for users 5
    // and 6.
    const QString path = folder->addCompany(QStringLiteral("Autre"));
    tdv::db::Database other(nullptr, QStringLiteral("other"));
    other.setDirectory(path);
    other.open();
    other.exec(QStringLiteral("INSERT INTO SysDb (UserId, Row_Height, Font_Size) VALUES (?, ?, ?)"),
               {5, 30, 11});
    other.exec(QStringLiteral("INSERT INTO SysDb (UserId, Row_Height, Font_Size) VALUES (?, ?, ?)"),
               {6, 18, 8});

    // Each load picks, from the database given, the row of the user given.
    tdv::data::loadUserGlobals(other, 6);
    EXPECT_EQ(RowHeight, 18);
    EXPECT_EQ(GridFontSize, 8);
    tdv::data::loadUserGlobals(other, 5);
    EXPECT_EQ(RowHeight, 30);
    // The first folder's SysDb stays empty, showing that loading wrote nothing there.
    EXPECT_EQ(folder->company().scalar(QStringLiteral("SELECT COUNT(*) FROM SysDb")).toInt(), 0);
    other.close();
}

// The installation's section, read from the file given.
TEST_F(GlobalsTest, InstallationFromTheFileGiven)
{
    // The file lies in a subfolder away from the program folder, so the values can only come from
    // the file passed in.
    const QString file = folder->root() + QStringLiteral("/elsewhere/quelsor.ini");
    QDir().mkpath(folder->root() + QStringLiteral("/elsewhere"));
    {
        tdv::os::IniFile ini(file);
        ini.writeString(QStringLiteral("NET_PARAM"), QStringLiteral("NetworkDrive"),
                        QStringLiteral("Z:/partage/x"));
        ini.writeString(QStringLiteral("NET_PARAM"), QStringLiteral("Host"), QStringLiteral("serveur"));
        ASSERT_TRUE(ini.save());
    }
    // The sentinels show two different outcomes: a missing install type gives "M" rather than the
    // old "S", while a missing password leaves the global as it was.
    InstallType = QStringLiteral("S");
    NetPassword = QStringLiteral("kept");
    tdv::data::loadInstallationGlobals(tdv::os::IniFile(file));
    EXPECT_EQ(InstallType, QStringLiteral("M")) << "none given";
    EXPECT_EQ(NetworkDrive, QStringLiteral("Z:/parta")) << "8 characters";
    EXPECT_EQ(Host, QStringLiteral("serveur"));
    EXPECT_EQ(NetPassword, QStringLiteral("kept")) << "no password in the file";
}
