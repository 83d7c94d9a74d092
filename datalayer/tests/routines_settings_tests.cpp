// The settings files (quelsor.ini, setup.ini) and the per-user settings.
#include "datalayer/routines/Uroutine.h"
#include "platform/db/Database.h"
#include "platform/db/Session.h"
#include "platform/db/TableAdmin.h"
#include "platform/i18n/Translator.h"
#include "platform/os/IniFile.h"
#include "platform/ui/MessageBox.h"
#include "testsupport/ProgramFolderFixture.h"

#include <QFile>
#include <QTemporaryDir>
#include <QToolTip>

using namespace tdv::db;
using tdv::test::ProgramFolderTest;

namespace {

class RoutinesSettings : public ProgramFolderTest {
protected:
    void SetUp() override
    {
        ProgramFolderTest::SetUp();
        // The machine key of the secret store lives in the user's configuration
        // folder: keep it in the test's own.
        previousConfigHome = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", configHome.path().toUtf8());
        // Every message box is recorded and answered with OK, so no dialog waits for input.
        tdv::ui::setMessageInterceptor([this](const tdv::ui::MessageRecord &m) {
            boxes.append(m);
            return int(tdv::ui::mrOk);
        });
        // Exit requests are recorded instead of ending the test process; the previous hook is kept
        // for TearDown.
        previousHook = setTerminateHook([this](int code) { exitCodes.append(code); });
    }
    void TearDown() override
    {
        // Hooks and the environment are restored first, then the language, install type and
        // password globals go back to the values the tests expect to start from.
        setTerminateHook(previousHook);
        tdv::ui::setMessageInterceptor({});
        qputenv("XDG_CONFIG_HOME", previousConfigHome);
        Language = 1;
        tdv::i18n::setLanguage(1);
        InstallType = QStringLiteral("M");
        NetPassword.clear();
        ProgramFolderTest::TearDown();
    }
    // Returns an empty string when the file cannot be opened, for example after it has been
    // removed.
    QString fileText(const QString &name) const
    {
        QFile f(AppDir + name);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    void writeFile(const QString &name, const QString &text) const
    {
        QFile f(AppDir + name);
        // A failed open marks the test as failed but only returns from this helper.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text.toUtf8());
    }
    // Every network global is set to "stale", so a later check can tell whether a read overwrote
    // it.
    static void clearNetGlobals()
    {
        NetFileDir = InstallType = NetworkDrive = AppPath = NetAppPath = Host = NetUserName = NetPassword =
            Shared = QStringLiteral("stale");
    }

    QTemporaryDir configHome;
    QByteArray previousConfigHome;
    TerminateHook previousHook;
    QList<tdv::ui::MessageRecord> boxes;
    QList<int> exitCodes;
};

TEST_F(RoutinesSettings, NetParamsRoundTripInTheirOrderWithTheSharePasswordProtected)
{
    const QString secret = QStringLiteral("S3cret-Partage");
    // The arguments after the mode are read back as install type, drive, shared folder, password,
    // user name, host, local program path and network program path.
    ReadWriteNetParams(QStringLiteral("w"), QStringLiteral("C"), QStringLiteral("Z:"),
                       QStringLiteral("Tradivo"), secret, QStringLiteral("partage"),
                       QStringLiteral("SERVEUR"), QStringLiteral("/opt/tradivo"),
                       QStringLiteral("/mnt/serveur/tradivo"));

    const QString text = fileText(QStringLiteral("quelsor.ini"));
    // The share password must not appear in clear anywhere in the file.
    EXPECT_FALSE(text.contains(secret)) << text.toStdString();
    tdv::os::IniFile ini(AppDir + QStringLiteral("quelsor.ini"));
    // The keys are written in this fixed order.
    EXPECT_EQ(ini.keys(QStringLiteral("NET_PARAM")),
              (QStringList{"InstallType", "NetworkDrive", "NetFileDir", "LocalAppPath", "NetAppPath",
                           "Shared", "Host", "UserName", "PassWord"}));
    // NetFileDir is derived from the drive with a backslash added: "Z:" gives "Z:\".
    EXPECT_EQ(ini.readString(QStringLiteral("NET_PARAM"), QStringLiteral("NetFileDir")),
              QStringLiteral("Z:\\"));
    EXPECT_EQ(ini.readString(QStringLiteral("NET_PARAM"), QStringLiteral("LocalAppPath")),
              QStringLiteral("/opt/tradivo"));
    // The stored password carries the "enc1:" prefix in place of the clear text.
    EXPECT_TRUE(ini.readString(QStringLiteral("NET_PARAM"), QStringLiteral("PassWord"))
                    .startsWith(QStringLiteral("enc1:")));

    clearNetGlobals();
    // When reading, every value argument is ignored and the globals are filled from the file.
    ReadWriteNetParams(QStringLiteral("r"), {}, {}, {}, {}, {}, {}, {}, {});
    EXPECT_EQ(InstallType, QStringLiteral("C"));
    EXPECT_EQ(NetworkDrive, QStringLiteral("Z:"));
    EXPECT_EQ(NetFileDir, QStringLiteral("Z:\\"));
    EXPECT_EQ(NetAppPath, QStringLiteral("/mnt/serveur/tradivo"));
    EXPECT_EQ(Shared, QStringLiteral("Tradivo"));
    EXPECT_EQ(Host, QStringLiteral("SERVEUR"));
    EXPECT_EQ(NetUserName, QStringLiteral("partage"));
    EXPECT_EQ(NetPassword, secret);
    // The file holds LocalAppPath but not AppPath, so reading AppPath replaces "stale" with an
    // empty string.
    EXPECT_EQ(AppPath, QString()) << "AppPath is read, never written";
    // A successful round trip writes nothing to the error log.
    EXPECT_FALSE(QFile::exists(AppDir + QStringLiteral("ErrorLog.txt")));
}

TEST_F(RoutinesSettings, NetParamsReadingRules)
{
    // The file uses CRLF line endings, and the 10-character drive is cut to its first 8
    // characters.
    writeFile(QStringLiteral("quelsor.ini"), QStringLiteral("[NET_PARAM]\r\nNetworkDrive=ABCDEFGHIJ\r\n"
                                                            "AppPath=/srv/app\r\nPassWord=\r\n"));
    NetPassword = QStringLiteral("before");
    InstallType = QStringLiteral("S");
    ReadWriteNetParams(QStringLiteral("r"), {}, {}, {}, {}, {}, {}, {}, {});
    // A missing InstallType reads as "M" and overrides the "S" set before.
    EXPECT_EQ(InstallType, QStringLiteral("M")) << "no InstallType in the file";
    EXPECT_EQ(NetworkDrive, QStringLiteral("ABCDEFGH"));
    EXPECT_EQ(AppPath, QStringLiteral("/srv/app"));
    EXPECT_EQ(NetPassword, QStringLiteral("before")) << "an empty PassWord keeps the previous value";

    // A clear value left by an older installation is read as it is...
    writeFile(QStringLiteral("quelsor.ini"),
              QStringLiteral("[NET_PARAM]\nInstallType=S\nPassWord=vieux-mdp\n"));
    ReadWriteNetParams(QStringLiteral("r"), {}, {}, {}, {}, {}, {}, {}, {});
    EXPECT_EQ(NetPassword, QStringLiteral("vieux-mdp"));
    // ...and stored protected at the next write.
    ReadWriteNetParams(QStringLiteral("w"), InstallType, NetworkDrive, Shared, NetPassword, NetUserName, Host,
                       QString(), NetAppPath);
    EXPECT_FALSE(fileText(QStringLiteral("quelsor.ini")).contains(QStringLiteral("vieux-mdp")));
    NetPassword.clear();
    ReadWriteNetParams(QStringLiteral("r"), {}, {}, {}, {}, {}, {}, {}, {});
    EXPECT_EQ(NetPassword, QStringLiteral("vieux-mdp"));

    // A single workstation writes only its type: every other key empty.
    ReadWriteNetParams(QStringLiteral("w"), QStringLiteral("M"), {}, {}, {}, {}, {}, {}, {});
    tdv::os::IniFile ini(AppDir + QStringLiteral("quelsor.ini"));
    EXPECT_EQ(ini.readString(QStringLiteral("NET_PARAM"), QStringLiteral("NetFileDir")),
              QStringLiteral("\\"));
    for (const char *key :
         {"NetworkDrive", "LocalAppPath", "NetAppPath", "Shared", "Host", "UserName", "PassWord"})
        EXPECT_EQ(ini.readString(QStringLiteral("NET_PARAM"), QString::fromLatin1(key)), QString()) << key;

    // Any other mode touches nothing.
    QFile::remove(AppDir + QStringLiteral("quelsor.ini"));
    clearNetGlobals();
    // "R" is neither "r" nor "w" (the check is case-sensitive), so no file is created and the
    // stale globals remain.
    ReadWriteNetParams(QStringLiteral("R"), QStringLiteral("C"), {}, {}, {}, {}, {}, {}, {});
    EXPECT_FALSE(QFile::exists(AppDir + QStringLiteral("quelsor.ini")));
    EXPECT_EQ(Host, QStringLiteral("stale"));
}

TEST_F(RoutinesSettings, InterfaceLanguageIsExactAndAnythingElseEndsTheProgram)
{
    struct Case {
        const char *stored;
        int language;
        bool accepted;
    };
    // Only the exact upper-case FR and EN are accepted; AR still sets Language to 3 before being
    // refused, and every refused value produces one message box and exit code 1.
    const Case cases[] = {
        {"FR", 1, true},  {"EN", 2, true}, {"fr", 0, false},
        {"AR", 3, false}, {"", 0, false},  {"DE", 0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stored);
        boxes.clear();
        exitCodes.clear();
        // The running language is set back to 1 for each case, so an accepted EN must change it to
        // 2.
        tdv::i18n::setLanguage(1);
        writeFile(QStringLiteral("setup.ini"),
                  QStringLiteral("[INTERFACE]\nAPP_LANG=%1\n").arg(QLatin1String(c.stored)));
        EXPECT_EQ(ReadWriteLanguage(0, QStringLiteral("r")), c.accepted);
        EXPECT_EQ(Language, c.language);
        if (c.accepted) {
            EXPECT_TRUE(boxes.isEmpty());
            EXPECT_TRUE(exitCodes.isEmpty());
            EXPECT_EQ(tdv::i18n::language(), c.language);
        } else {
            // The exit goes through the recorded hook, which returns, so the routine can still
            // report false afterwards.
            ASSERT_EQ(boxes.size(), 1);
            EXPECT_EQ(
                boxes[0].text,
                QStringLiteral("Cannot load application. APP_LANG section is not a correct value.\n"
                               "Impossible de charger le programme : la valeur APP_LANG de setup.ini n'est "
                               "pas correcte."));
            EXPECT_EQ(boxes[0].icon, tdv::ui::Icon::Error);
            EXPECT_EQ(exitCodes, QList<int>{1});
        }
    }

    // Writing stores the code and leaves the running language alone.
    Language = 1;
    // Written codes: 2 gives EN, 1 gives FR, 3 gives AR, and an unknown 9 gives an empty value.
    for (const auto &[language, code] :
         {std::pair{2, "EN"}, std::pair{1, "FR"}, std::pair{3, "AR"}, std::pair{9, ""}}) {
        ReadWriteLanguage(language, QStringLiteral("w"));
        EXPECT_EQ(tdv::os::IniFile(AppDir + QStringLiteral("setup.ini"))
                      .readString(QStringLiteral("INTERFACE"), QStringLiteral("APP_LANG")),
                  QString::fromLatin1(code));
        // Writing never changes Language.
        EXPECT_EQ(Language, 1);
    }
}

class RoutinesUserSettings : public RoutinesSettings {
protected:
    void SetUp() override
    {
        RoutinesSettings::SetUp();
        // A named session is opened before the company database is used, as LoadUserSettings needs
        // it.
        folder->session(QStringLiteral("MaSession"));
        db = &folder->company();
    }
    void TearDown() override
    {
        // Hints back on for the rest of the process, with the font and colour
        // the test found.
        ShowHints = true;
        HintFontName.clear();
        HintFontSize = 0;
        HintFontStyle.clear();
        HintColor = QColor();
        ApplyHintSettings();
        QToolTip::setFont(savedFont);
        QToolTip::setPalette(savedPalette);
        ShowHints = false;
        RoutinesSettings::TearDown();
    }
    // Counts the SysDb rows of one user, to check that a load adds at most one row.
    int settingsRows(int userId) const
    {
        return db->scalar(QStringLiteral("SELECT COUNT(*) FROM SysDb WHERE UserId = ?"), {userId}).toInt();
    }
    Database *db = nullptr;
    // Taken when the fixture is constructed, before SetUp and before any load changes the
    // tooltips.
    QFont savedFont = QToolTip::font();
    QPalette savedPalette = QToolTip::palette();
};

// Stores values longer than their fields (HintFontStyle is declared 1
// character and holds "GRAS+"), as older releases let SQLite keep them and
// the server never does: not registered on the server run.
TEST_F(RoutinesUserSettings, TheUserRowFillsTheGlobalsAndANewUserGetsACopyOfTheFirst)
{
    // The length trigger is dropped so the over-long texts can be inserted; guardTextLengths below
    // puts the checks back before the settings are loaded.
    db->exec(QStringLiteral("DROP TRIGGER tdv_len_SysDb_ins"));
    db->exec(QStringLiteral(
        "INSERT INTO SysDb (UserId, Type_Document, Nb_Copy, Entete_Preimprime, Hauteur_entete, "
        "Taille_Fichier_Trans, Mode_gestion_Nomen, Row_Height, Font_Size, Concat_Article, "
        "Format_Quantite, HintFontName, HintFontSize, HintFontStyle, HintColor, HintPause, "
        "HintHidePause, ShowHint, Nb_Day_For_Backup, Backup_Path, FIle_BackEdUp, Stock_Negatif) "
        "VALUES (1, 2, 3, 1, 40, 2000000, 'vx', 25, 9, '   Réf : ', 2, 'DejaVu Sans', 11, "
        "'GRAS+X', 'FFFF1', 500, 3500, 1, 7, '/srv/sauvegardes', 'Test.bkp', 1)"));
    tdv::db::TableAdmin::guardTextLengths(*db, QStringLiteral("SysDb"));
    db->exec(
        QStringLiteral("INSERT INTO Parametre (Denomination, LAST_BACKUP) VALUES ('Société', '2024-05-06')"));

    LoadUserSettings(1);
    EXPECT_EQ(TypeDocument, 2);
    EXPECT_EQ(NbCopy, 3);
    EXPECT_TRUE(EntetePreimprime);
    EXPECT_EQ(HauteurEntete, 40);
    // The transfer file size is read as a floating-point value.
    EXPECT_EQ(TailleFichierTrans, 2000000.0);
    // "vx" is cut to the field's 1 character; likewise "GRAS+X" is cut to 5 characters.
    EXPECT_EQ(ModeGestionNomen, QStringLiteral("v")) << "short string (1)";
    EXPECT_EQ(RowHeight, 25);
    EXPECT_EQ(GridFontSize, 9);
    EXPECT_EQ(ConcatArticle, QStringLiteral("   Réf : "));
    EXPECT_EQ(FormatQuantite, 2);
    EXPECT_EQ(HintFontStyle, QStringLiteral("GRAS+")) << "short string (5)";
    // "FFFF1" is read as the hex number 0x0FFFF1 in blue-green-red order: red F1, green FF, blue
    // 0F.
    EXPECT_EQ(HintColor, QColor(0xF1, 0xFF, 0x0F));
    EXPECT_EQ(HintPause, 500);
    EXPECT_EQ(HintHidePause, 3500);
    EXPECT_TRUE(ShowHints);
    EXPECT_EQ(NbDayForBackup, 7);
    EXPECT_EQ(BackupPath, QStringLiteral("/srv/sauvegardes"));
    EXPECT_EQ(LastBackupFile, QStringLiteral("Test.bkp"));
    EXPECT_TRUE(StockNegatif);
    EXPECT_FALSE(AlerteLot) << "NULL reads as false";
    EXPECT_EQ(NoBackupFile, 0) << "NULL reads as 0";
    // The last backup date is read from the Parametre row, not from SysDb.
    EXPECT_EQ(LastBackupDate, QDate(2024, 5, 6));
    // ShowHint is 1, so the hint font size and colour are applied to the tooltips.
    EXPECT_EQ(QToolTip::font().pointSize(), 11);
    EXPECT_EQ(QToolTip::palette().color(QPalette::ToolTipBase), QColor(0xF1, 0xFF, 0x0F));

    // User 7 has no row: a copy of the first row, with UserId 7.
    LoadUserSettings(7);
    EXPECT_EQ(settingsRows(7), 1);
    EXPECT_EQ(settingsRows(1), 1);
    EXPECT_EQ(ConcatArticle, QStringLiteral("   Réf : "));
    EXPECT_EQ(HauteurEntete, 40);
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT Backup_Path FROM SysDb WHERE UserId = 7")).toString(),
              QStringLiteral("/srv/sauvegardes"));
    // The restored length checks cut the copied "GRAS+" to the field's single character.
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT HintFontStyle FROM SysDb WHERE UserId = 7")).toString(),
              QStringLiteral("G"))
        << "an over-long text is copied cut to its field";
    // A second call finds that row.
    db->exec(QStringLiteral("UPDATE SysDb SET Row_Height = 30 WHERE UserId = 7"));
    LoadUserSettings(7);
    EXPECT_EQ(settingsRows(7), 1);
    EXPECT_EQ(RowHeight, 30);
}

TEST_F(RoutinesUserSettings, WithoutRowsOrBackupDateTheLoadStillWorks)
{
    LastBackupDate = QDate(2020, 1, 1);
    // With both tables empty, a row is still created for the user and every setting reads as zero
    // or false.
    LoadUserSettings(3); // SysDb and Parametre are empty
    EXPECT_EQ(settingsRows(3), 1);
    EXPECT_EQ(RowHeight, 0);
    EXPECT_FALSE(ShowHints);
    // With no Parametre row, the earlier backup date is kept.
    EXPECT_EQ(LastBackupDate, QDate(2020, 1, 1)) << "no parametre row: unchanged";

    // Hints off: font and colour are left as they were.
    const QFont before = QToolTip::font();
    // With ShowHint 0 the hint font size and style are ignored, so the tooltip font is left as it
    // was.
    db->exec(QStringLiteral(
        "UPDATE SysDb SET ShowHint = 0, HintFontSize = 30, HintFontStyle = 'G' WHERE UserId = 3"));
    LoadUserSettings(3);
    EXPECT_EQ(QToolTip::font(), before);
}

TEST(RoutinesColours, SettingTextsBecomeColours)
{
    struct Case {
        const char *text;
        QColor colour;
    };
    // Hex texts with or without "$" follow blue-green-red order ("FF" is pure red); cl names and
    // other colour names are matched case-insensitively, "#" is read as RGB, and empty or unknown
    // text gives an invalid colour.
    const Case cases[] = {
        {"FFFF1", QColor(0xF1, 0xFF, 0x0F)}, {"$E1FFFF", QColor(0xFF, 0xFF, 0xE1)},
        {"FF", QColor(0xFF, 0, 0)},          {"clInfoBk", QColor(0xFF, 0xFF, 0xE1)},
        {"clyellow", QColor(0xFF, 0xFF, 0)}, {"#336699", QColor(0x33, 0x66, 0x99)},
        {"navy", QColor(0, 0, 0x80)},        {"", QColor()},
        {"pas une couleur", QColor()},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ColorFromSettingText(QString::fromLatin1(c.text)), c.colour) << c.text;
}

} // namespace
