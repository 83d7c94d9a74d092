// Opening, closing, creating and deleting company folders from the main
// window, the user change and the start-up restore request.

#include "MainFormFixture.h"

#include "platform/db/EngineConfig.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Fixture over MainFormTest that adds one helper. It counts lines in the company journal so tests
// can check what the open, close and user-change paths record.
class FolderLifecycle : public MainFormTest {
protected:
    // Counts the Trans rows whose Transaction_type starts with `prefix`, using LIKE with a
    // trailing "%". For example, "Changement d'utilisateur : marie" matches any line that begins
    // with exactly that text. A "%" or "_" inside the prefix would act as a wildcard.
    int journalLines(const QString &prefix)
    {
        // A close can leave the data module's database shut. It is reopened here so the count can
        // still be read after the folder has been closed.
        if (!module->mydb.isOpen())
            module->mydb.open();
        return company()
            .scalar(QStringLiteral("SELECT COUNT(*) FROM Trans WHERE Transaction_type LIKE ?"),
                    {prefix + "%"})
            .toInt();
    }
};

// Follows one company through a whole session: open, run one command, then close. After the
// command and after the close, no company dataset may stay open. The close must also clear the
// user's connected flag.
TEST_F(FolderLifecycle, OpenRunCloseLeavesNoTableOpenAndTheUserDisconnected)
{
    // AliasName is the global that OpenChosenDossier reads to know which folder to open.
    AliasName = QStringLiteral("Test");
    // ASSERT rather than EXPECT, because every later check needs an open company.
    ASSERT_TRUE(form->OpenChosenDossier());
    EXPECT_TRUE(DossierOpen);
    // The text after << lists the datasets still open, comma-separated, so a failure shows which
    // ones leaked.
    EXPECT_TRUE(openCompanyDataSets().isEmpty()) << openCompanyDataSets().join(u',');

    // A command: whatever was open of the company database is closed after it.
    module->Article.open();
    {
        // The script answers the modal windows in order. Here its only step closes the error log
        // window that the command shows.
        ModalScript script;
        script.closeWindow(QStringLiteral("TfrmErrorLog"));
        // RunCommand takes the menu item's name, as the main window's menus do.
        form->RunCommand(QStringLiteral("mnErrorLog"));
        // done() means every scripted step was used. unexpected() counts the modal windows that no
        // step matched.
        EXPECT_TRUE(script.done());
        EXPECT_EQ(script.unexpected(), 0);
    }
    // Article was opened by hand before the command. It must still be closed afterwards, along
    // with anything the command opened.
    EXPECT_TRUE(openCompanyDataSets().isEmpty()) << openCompanyDataSets().join(u',');

    // The close goes straight back to the open command: its login is cancelled.
    ModalScript script;
    // Empty user and password cancel the login that the open command shows right after the close.
    script.login(QString(), QString());
    form->mnCloseDossierClick();
    EXPECT_TRUE(script.done());
    // The message key is used exactly as the form defines it.
    EXPECT_TRUE(boxShown("strmsgConfirmCloseFloder"));
    EXPECT_FALSE(DossierOpen);
    EXPECT_FALSE(connected(QStringLiteral("admin")));
    // With no company open, only the folder and help menus stay visible.
    EXPECT_EQ(visibleTopMenus(), (QStringList{"mnDossier", "mnHelp"}));
    // At least one close line must be written. journalLines reopens the database, which the close
    // has shut.
    EXPECT_GE(journalLines(QStringLiteral("Fermeture du dossier")), 1);
}

// Three aliases that cannot be opened, each tried under install types "M" and "S". Every failure
// must leave admin disconnected, no company open, and the closed window's menus.
TEST_F(FolderLifecycle, AFolderThatCannotBeOpenedLeavesTheUserDisconnected)
{
    // "Empty" names a real directory that holds no database file.
    const QString empty = folder->root() + QStringLiteral("/Dossiers/Empty/data");
    QDir().mkpath(empty);
    // The alias is registered in the engine so the open gets as far as looking for the file.
    tdv::db::EngineConfig::instance().setAlias(QStringLiteral("Empty"), empty);
    // A database file damaged beyond what the engine can read.
    const QString damaged = folder->root() + QStringLiteral("/Dossiers/Damaged/data");
    // "Damaged" gets a tables.sqlite made of 2048 'z' bytes. The engine therefore finds a file it
    // cannot read as a database.
    QDir().mkpath(damaged);
    {
        QFile file(damaged + QStringLiteral("/tables.sqlite"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(2048, 'z'));
    }
    tdv::db::EngineConfig::instance().setAlias(QStringLiteral("Damaged"), damaged);
    // One alias to try, the file path the box must name, and the French cause that must follow it.
    // "Nowhere" is never registered, so it has no file and no cause.
    struct Case {
        const char *alias;
        QString file;      // named in the box of a single workstation
        const char *cause; // start of the cause in French
    };
    const Case cases[] = {
        {"Nowhere", QString(), nullptr},
        {"Empty", empty + QStringLiteral("/tables.sqlite"), "Le fichier est introuvable."},
        {"Damaged", damaged + QStringLiteral("/tables.sqlite"), "Le fichier n'est pas une base de données"},
    };
    // Each alias is tried under both install types, "M" first.
    for (const QString installType : {QStringLiteral("M"), QStringLiteral("S")}) {
        InstallType = installType;
        for (const Case &c : cases) {
            // Labels any failure with the alias and install type it happened under.
            SCOPED_TRACE(std::string(c.alias) + " " + installType.toStdString());
            // The list is cleared so that boxShown and boxes.last() see only this attempt's
            // messages.
            boxes.clear();
            // A connected user is needed before each attempt. Only then does the "not connected"
            // check prove that the failure disconnected them.
            logInDirectly(QStringLiteral("admin"));
            AliasName = QString::fromLatin1(c.alias);
            EXPECT_FALSE(form->OpenChosenDossier());
            EXPECT_FALSE(connected(QStringLiteral("admin")));
            EXPECT_FALSE(DossierOpen);
            EXPECT_EQ(visibleTopMenus(), (QStringList{"mnDossier", "mnHelp"}));
            // Under "S" only the folder box is expected. `continue` skips the file and cause
            // checks, which apply to "M" only.
            if (installType == QLatin1String("S")) {
                EXPECT_TRUE(boxShown("strmsgCannotOpenFolder"));
                continue;
            }
            // A single workstation has no network to blame.
            EXPECT_TRUE(boxShown("strmsgCannotOpenCompanyDatabase"));
            EXPECT_FALSE(boxShown("strmsgCannotOpenFolder"));
            // ASSERT, because boxes.last() on an empty list would be undefined.
            ASSERT_FALSE(boxes.isEmpty());
            EXPECT_FALSE(boxes.last().text.contains(QStringLiteral("réseau")));
            // A null cause (the "Nowhere" case) means only the box itself is checked, not its file
            // or cause text.
            if (c.cause) {
                EXPECT_TRUE(boxes.last().text.contains(c.file)) << boxes.last().text.toStdString();
                EXPECT_TRUE(boxes.last().text.contains(QString::fromUtf8(c.cause)))
                    << boxes.last().text.toStdString();
            }
        }
    }
    // The loop ends on "S", so the install type is put back to "M" for the tests that follow.
    InstallType = QStringLiteral("M");
    // Opening never made an empty database in the folder.
    EXPECT_FALSE(QFile::exists(empty + QStringLiteral("/tables.sqlite")));
}

// The open command shows a login first and then the folder list. Cancelling the list after a
// successful login must undo the connection.
TEST_F(FolderLifecycle, TheOpenCommandLogsInAndOpensTheChosenFolder)
{
    UserLevel = 0;
    {
        // Logged in, then the choice cancelled: nobody stays connected.
        ModalScript script;
        // folder() with an empty name cancels the folder list after the login succeeds.
        script.login(QStringLiteral("admin"), QStringLiteral("admin1")).folder(QString());
        form->mnOpenDossierClick();
        EXPECT_TRUE(script.done());
        EXPECT_FALSE(DossierOpen);
        EXPECT_FALSE(connected(QStringLiteral("admin")));
    }
    ModalScript script;
    // Logs in as admin, then picks "Test" in the folder list.
    script.login(QStringLiteral("admin"), QStringLiteral("admin1")).folder(QStringLiteral("Test"));
    form->mnOpenDossierClick();
    EXPECT_TRUE(script.done());
    EXPECT_EQ(script.unexpected(), 0);
    EXPECT_TRUE(DossierOpen);
    EXPECT_EQ(AliasName, QStringLiteral("Test"));
    EXPECT_TRUE(connected(QStringLiteral("admin")));
    EXPECT_TRUE(AliasLocalUse);
    // Only admin is flagged connected when the folder opens, so the count taken at opening is 1.
    EXPECT_EQ(form->connectedUsersAtOpen(), 1);
}

// DeleteFolderRefusal returns the translated text of the first rule a path breaks, or an empty
// string when it may be deleted.
TEST_F(FolderLifecycle, DeletionIsRefusedOutsideTheCompanyFolders)
{
    // QTemporaryDir removes its directory when the test ends.
    QTemporaryDir outside;
    QDir().mkpath(outside.path() + QStringLiteral("/data"));
    // An empty tables.sqlite outside the root. This makes the refusal depend on where the folder
    // is, not on whether it holds a database.
    QFile(outside.path() + QStringLiteral("/data/tables.sqlite")).open(QIODevice::WriteOnly);
    const QString root = folder->root();
    // A symbolic link inside the root that points outside it. The target must be judged, not the
    // link's own location.
    QFile::link(outside.path(), root + QStringLiteral("/Linked"));
    // The "base" folder gets a database file so that its refusal comes from being the program
    // folder, not from holding no database.
    QDir().mkpath(root + QStringLiteral("/base/data"));
    QFile(root + QStringLiteral("/base/data/tables.sqlite")).open(QIODevice::WriteOnly);

    struct Case {
        QString path;
        const char *refusal; // null: accepted
    };
    // Each case is expected to be refused with the given key. "/Dossiers/../.." climbs above the
    // root, so it counts as outside.
    const Case cases[] = {
        {outside.path(), "strmsgFolderOutsideRoot"},
        {root + QStringLiteral("/Linked"), "strmsgFolderOutsideRoot"},
        {root, "strmsgFolderOutsideRoot"},
        {root + QStringLiteral("/Dossiers/../.."), "strmsgFolderOutsideRoot"},
        {root + QStringLiteral("/base"), "strmsgFolderIsProgramFolder"},
        {root + QStringLiteral("/Dossiers"), "strmsgFolderHoldsNoDatabase"},
        {root + QStringLiteral("/Dossiers/Missing"), "strmsgFolderNotFound"},
        // The user of this workstation is still flagged connected.
        {root + QStringLiteral("/Dossiers/Test"), "strmsgOtherUsersConnected"},
    };
    // TMainForm::Text turns a key into the text the form shows, so the comparison is made on the
    // displayed message.
    for (const Case &c : cases)
        EXPECT_EQ(form->DeleteFolderRefusal(c.path), TMainForm::Text(QString::fromLatin1(c.refusal)))
            << c.path;

    // Clears every user's connected flag, which was the only reason left for refusing Test.
    common().exec(QStringLiteral("UPDATE users SET Connected = ?"), {false});
    // An empty QString means the deletion is accepted.
    EXPECT_EQ(form->DeleteFolderRefusal(root + QStringLiteral("/Dossiers/Test")), QString());
}

// Two deletions through the menu: the common tables' folder, which is refused, and a company
// folder, which is deleted.
TEST_F(FolderLifecycle, TheDeleteCommandRemovesOnlyACompanyFolder)
{
    const QString root = folder->root();
    folder->addCompany(QStringLiteral("Other"));
    // Adds rows for Other and Commun. Together with the existing row for Test, als_db then holds 3
    // rows.
    common().exec(QStringLiteral("INSERT INTO als_db (Nom_alias, Chemin) VALUES (?, ?), (?, ?)"),
                  {QStringLiteral("Other"), root + QStringLiteral("/Dossiers/Other"),
                   QStringLiteral("Commun"), root + QStringLiteral("/base")});
    // Commun's alias points at the program's own "base" folder.
    tdv::db::EngineConfig::instance().setAlias(QStringLiteral("Commun"), root + QStringLiteral("/base"));

    // A row that names the common tables' folder: refused, nothing goes.
    {
        ModalScript script;
        // Logs in, then picks "Commun" in the folder list.
        script.login(QStringLiteral("admin"), QStringLiteral("admin1")).folder(QStringLiteral("Commun"));
        form->mnDeleteDossierClick();
        EXPECT_TRUE(script.done());
        EXPECT_EQ(script.unexpected(), 0);
        EXPECT_TRUE(boxShown("strmsgCannotDeleteFolder"));
        EXPECT_TRUE(QFile::exists(root + QStringLiteral("/base/tables.sqlite")));
        EXPECT_TRUE(tdv::db::EngineConfig::instance().hasAlias(QStringLiteral("Commun")));
        // 3 rows, the same as before: the refused deletion removed nothing from als_db.
        EXPECT_EQ(common().scalar(QStringLiteral("SELECT COUNT(*) FROM als_db")).toInt(), 3);
    }

    // A company folder: asked twice, then gone with its row and its alias;
    // the open command follows (its login cancelled here).
    boxes.clear();
    ModalScript script;
    // Three steps in order: the login, picking Other, and the login of the open command that
    // follows the deletion, cancelled.
    script.login(QStringLiteral("admin"), QStringLiteral("admin1"))
        .folder(QStringLiteral("Other"))
        .login(QString(), QString());
    form->mnDeleteDossierClick();
    EXPECT_TRUE(script.done());
    EXPECT_EQ(script.unexpected(), 0);
    // Both confirmation boxes appear, first strmsgConfirmDeleteFolder, then strmsgAreYouSur. The
    // keys are used as the form defines them.
    EXPECT_TRUE(boxShown("strmsgConfirmDeleteFolder"));
    EXPECT_TRUE(boxShown("strmsgAreYouSur"));
    EXPECT_FALSE(QDir(root + QStringLiteral("/Dossiers/Other")).exists());
    // Deleting Other leaves the Test company's data untouched.
    EXPECT_TRUE(QFile::exists(root + QStringLiteral("/Dossiers/Test/data/tables.sqlite")));
    EXPECT_FALSE(tdv::db::EngineConfig::instance().hasAlias(QStringLiteral("Other")));
    EXPECT_EQ(common()
                  .scalar(QStringLiteral("SELECT COUNT(*) FROM als_db WHERE Nom_alias = ?"),
                          {QStringLiteral("Other")})
                  .toInt(),
              0);
    // Because the open command's login was cancelled, nobody is left connected after the deletion.
    EXPECT_FALSE(connected(QStringLiteral("admin")));
}

// FolderOwnershipRefusal checks that a folder belongs to exactly the company that is named. The
// menu command applies the same check.
TEST_F(FolderLifecycle, AFolderIsDeletedOnlyForTheCompanyItBelongsTo)
{
    const QString root = folder->root();
    folder->addCompany(QStringLiteral("Other"));
    folder->addCompany(QStringLiteral("Lone"));
    const QString other = root + QStringLiteral("/Dossiers/Other");
    tdv::db::EngineConfig &engine = tdv::db::EngineConfig::instance();
    // "Twin" is listed on Other's folder but its alias names its own database;
    // "Alias2" names Other's very database; "Lone" is alone on its folder.
    engine.setAlias(QStringLiteral("Twin"), folder->addCompany(QStringLiteral("TwinData")));
    engine.removeAlias(QStringLiteral("TwinData"));
    // Alias2 points at Other's data directory, so two aliases lead to one database.
    engine.setAlias(QStringLiteral("Alias2"), other + QStringLiteral("/data"));
    // Other and Twin are both listed on Other's folder. Lone is listed on its own folder.
    common().exec(QStringLiteral("INSERT INTO als_db (Nom_alias, Chemin) VALUES (?, ?), (?, ?), (?, ?)"),
                  {QStringLiteral("Other"), other, QStringLiteral("Twin"), other, QStringLiteral("Lone"),
                   root + QStringLiteral("/Dossiers/Lone")});
    // Link is a symbolic link to Other's folder inside the Dossiers folder.
    ASSERT_TRUE(QFile::link(other, root + QStringLiteral("/Dossiers/Link")));
    // Nobody is flagged connected, so the connected-users refusal cannot hide the ownership
    // refusals.
    common().exec(QStringLiteral("UPDATE users SET Connected = ?"), {false});

    struct Case {
        const char *alias;
        QString path;
        const char *refusal; // null: accepted
    };
    // Twin's alias leads elsewhere and Nowhere has no alias, so neither owns the folder. Other is
    // refused as shared, since both Twin's row and Alias2 lead to its folder. Lone is accepted.
    const Case cases[] = {
        {"Twin", other, "strmsgFolderNotTheCompanys"},
        {"Nowhere", other, "strmsgFolderNotTheCompanys"},
        {"Other", other, "strmsgFolderSharedByCompanies"},
        {"Lone", root + QStringLiteral("/Dossiers/Lone"), nullptr},
    };
    for (const Case &c : cases) {
        const QString refusal = form->FolderOwnershipRefusal(c.path, QString::fromLatin1(c.alias));
        // startsWith, because the refusal may carry more text after the translated message.
        if (c.refusal)
            EXPECT_TRUE(refusal.startsWith(TMainForm::Text(QString::fromLatin1(c.refusal)))) << c.alias;
        else
            EXPECT_EQ(refusal, QString()) << c.alias;
    }
    // A link to a company's folder is never followed, with or without a
    // trailing separator.
    for (const QString &link :
         {root + QStringLiteral("/Dossiers/Link"), root + QStringLiteral("/Dossiers/Link/")})
        EXPECT_EQ(form->DeleteFolderRefusal(link), TMainForm::Text(QStringLiteral("strmsgFolderIsALink")))
            << link.toStdString();

    // The command on the entry "Twin": refused, Other's data stays.
    {
        // The menu command on Twin must show the same ownership refusal and delete nothing.
        ModalScript script;
        script.login(QStringLiteral("admin"), QStringLiteral("admin1")).folder(QStringLiteral("Twin"));
        form->mnDeleteDossierClick();
        EXPECT_TRUE(script.done());
        EXPECT_TRUE(boxShown("strmsgFolderNotTheCompanys"));
        EXPECT_TRUE(QFile::exists(other + QStringLiteral("/data/tables.sqlite")));
    }
    // The question names the company and its folder.
    boxes.clear();
    // `answer` is the reply given to question boxes. Answering No to the first confirmation keeps
    // Lone's folder.
    answer = tdv::ui::mrNo;
    ModalScript script;
    script.login(QStringLiteral("admin"), QStringLiteral("admin1")).folder(QStringLiteral("Lone"));
    form->mnDeleteDossierClick();
    EXPECT_TRUE(script.done());
    ASSERT_FALSE(boxes.isEmpty());
    const QString question = boxes.last().text;
    // The company is named after ": " and followed by a line break.
    EXPECT_TRUE(question.contains(QStringLiteral(": Lone\n"))) << question.toStdString();
    // The folder appears in the question as its canonical path, with links and relative parts
    // resolved.
    EXPECT_TRUE(question.contains(QFileInfo(root + QStringLiteral("/Dossiers/Lone")).canonicalFilePath()))
        << question.toStdString();
    EXPECT_TRUE(QFile::exists(root + QStringLiteral("/Dossiers/Lone/data/tables.sqlite")));
}

TEST_F(FolderLifecycle, ChangingUserDisconnectsThePreviousOne)
{
    // marie has level 3, the rights "Dossier" and "vente", and the password "secret".
    addUser(QStringLiteral("marie"), 3, {"Dossier", "vente"}, QStringLiteral("secret"));
    AliasName = QStringLiteral("Test");
    ASSERT_TRUE(form->OpenChosenDossier());

    // Logging in again as the user who is already connected is refused, and admin stays connected.
    ModalScript same;
    same.login(QStringLiteral("admin"), QStringLiteral("admin1"));
    form->mnChangeLevelClick();
    EXPECT_TRUE(same.done());
    EXPECT_TRUE(boxShown("strmsgUserAlreadyConnected"));
    EXPECT_TRUE(connected(QStringLiteral("admin")));

    boxes.clear();
    ModalScript other;
    // A different user's login replaces admin. Admin's flag is cleared and marie's is set.
    other.login(QStringLiteral("marie"), QStringLiteral("secret"));
    form->mnChangeLevelClick();
    EXPECT_TRUE(other.done());
    EXPECT_FALSE(connected(QStringLiteral("admin")));
    EXPECT_TRUE(connected(QStringLiteral("marie")));
    EXPECT_EQ(UserName, QStringLiteral("marie"));
    ASSERT_FALSE(boxes.isEmpty());
    // The confirmation ends with marie's level, 3, after two spaces.
    EXPECT_TRUE(boxes.last().text.endsWith(QStringLiteral("  3"))) << boxes.last().text;
    // marie's menus add mnVente to the folder and help menus.
    EXPECT_EQ(visibleTopMenus(), (QStringList{"mnDossier", "mnVente", "mnHelp"}));
    // Exactly one user-change line is journalled, not one per step.
    EXPECT_EQ(journalLines(QStringLiteral("Changement d'utilisateur : marie")), 1);
}

// A command's login by another user changes the user just as mnChangeLevel does. After the close,
// no connected flag may remain.
TEST_F(FolderLifecycle, AnotherUsersLoginForACommandChangesUserAndLeavesNoStaleFlag)
{
    // The install type is saved here and restored at the end, since this test runs under "S".
    const QString savedInstall = InstallType;
    InstallType = QStringLiteral("S");
    addUser(QStringLiteral("marie"), 5, {"Dossier", "vente"}, QStringLiteral("secret"));
    AliasName = QStringLiteral("Test");
    ASSERT_TRUE(form->OpenChosenDossier());
    {
        ModalScript script;
        // Logs in as marie for the global parameters, then closes their window.
        script.login(QStringLiteral("marie"), QStringLiteral("secret"))
            .closeWindow(QStringLiteral("TfmParametreGlobaux"));
        form->RunCommand(QStringLiteral("mnParametreGlobale"));
        EXPECT_TRUE(script.done());
        EXPECT_EQ(script.unexpected(), 0);
    }
    EXPECT_EQ(UserName, QStringLiteral("marie"));
    EXPECT_FALSE(connected(QStringLiteral("admin")));
    EXPECT_TRUE(connected(QStringLiteral("marie")));
    EXPECT_EQ(visibleTopMenus(), (QStringList{"mnDossier", "mnVente", "mnHelp"}));
    EXPECT_EQ(journalLines(QStringLiteral("Changement d'utilisateur : marie")), 1);

    // Closing leaves nobody flagged: the administrator logs in again.
    form->ResetShellToClosed();
    form->CloseDossier(true);
    EXPECT_FALSE(connected(QStringLiteral("marie")));
    EXPECT_FALSE(connected(QStringLiteral("admin")));

    // Without a folder open a command's login only lets the command run.
    {
        ModalScript script;
        script.login(QStringLiteral("admin"), QStringLiteral("admin1"));
        // AskPassword returns true when the login succeeds. With no company open it changes
        // UserName but sets no connected flag.
        EXPECT_TRUE(form->AskPassword(QStringLiteral("Messagerie")));
        EXPECT_TRUE(script.done());
    }
    EXPECT_EQ(UserName, QStringLiteral("admin"));
    EXPECT_FALSE(connected(QStringLiteral("admin")));
    // The closed window keeps its menus whoever logged in.
    EXPECT_EQ(visibleTopMenus(), (QStringList{"mnDossier", "mnHelp"}));
    boxes.clear();
    ModalScript script;
    script.login(QStringLiteral("admin"), QStringLiteral("admin1")).folder(QStringLiteral("Test"));
    form->mnOpenDossierClick();
    EXPECT_TRUE(script.done());
    // No already-connected box appears, which proves the close left admin's flag cleared.
    EXPECT_FALSE(boxShown("strmsgUserAlreadyConnected"));
    EXPECT_TRUE(DossierOpen);
    InstallType = savedInstall;
}

// The warning compares the journal size with TailleFichierTrans, the limit included.
TEST_F(FolderLifecycle, TheJournalWarningStartsAtTheUsersLimit)
{
    // With a limit of 100, a size of 99 stays silent and a size of 100 warns.
    TailleFichierTrans = 100;
    form->WarnJournalSize(99);
    EXPECT_FALSE(boxShown("strmsgTransactionLogIsAt"));
    form->WarnJournalSize(100);
    EXPECT_TRUE(boxShown("strmsgTransactionLogIsAt"));

    // A limit of 0 warns at every opening, even with an empty journal.
    boxes.clear();
    // The limit stored in SysDb is set to 0. Opening the company reads that value, which replaces
    // the 100 set above.
    company().exec(QStringLiteral("UPDATE SysDb SET Taille_Fichier_Trans = ?"), {0});
    AliasName = QStringLiteral("Test");
    ASSERT_TRUE(form->OpenChosenDossier());
    EXPECT_TRUE(boxShown("strmsgTransactionLogIsAt"));
}

// The backup reminder at closing depends on how many days ago LastBackupDate was: 7 days warns, 6
// does not, and an invalid date (never backed up) does not.
TEST_F(FolderLifecycle, TheCloseRemindsOfABackupOnlyAfterAWeek)
{
    struct Case {
        int daysAgo; // negative: never backed up
        bool reminder;
    };
    const Case cases[] = {{7, true}, {6, false}, {-1, false}};
    for (const Case &c : cases) {
        // The previous round's close disconnected admin, so each round logs in again.
        logInDirectly(QStringLiteral("admin"));
        AliasName = QStringLiteral("Test");
        ASSERT_TRUE(form->OpenChosenDossier());
        // Set after opening, so this value replaces whatever the opening read. -1 gives a null
        // QDate.
        LastBackupDate = c.daysAgo < 0 ? QDate() : QDate::currentDate().addDays(-c.daysAgo);
        boxes.clear();
        ModalScript script;
        // Cancels the login of the open command that follows the close.
        script.login(QString(), QString());
        form->mnCloseDossierClick();
        EXPECT_TRUE(script.done());
        EXPECT_EQ(boxShown("strmsgAlertBckup"), c.reminder) << c.daysAgo;
        EXPECT_FALSE(DossierOpen);
    }
}

// The first opening clears First_Start and writes that user's SysDb defaults: nomenclature mode
// "v", serial numbers hidden, and a quantity format of 2.
TEST_F(FolderLifecycle, TheFirstOpeningWritesTheFirstStartDefaults)
{
    common().exec(QStringLiteral("UPDATE config_db SET First_Start = ?"), {true});
    AliasName = QStringLiteral("Test");
    ASSERT_TRUE(form->OpenChosenDossier());
    EXPECT_FALSE(common().scalar(QStringLiteral("SELECT First_Start FROM config_db")).toBool());
    // The defaults row is the one whose UserId matches the user who opened the company.
    const auto row = company().rows(QStringLiteral("SELECT Mode_gestion_Nomen, HideNumSerie, Format_Quantite "
                                                   "FROM SysDb WHERE UserId = ?"),
                                    {UserId});
    ASSERT_EQ(row.size(), 1u);
    EXPECT_EQ(row[0][0].toString(), QStringLiteral("v"));
    EXPECT_TRUE(row[0][1].toBool());
    EXPECT_EQ(row[0][2].toInt(), 2);
    // The globals hold the same values as the row that was written, with a row height of 25.
    EXPECT_EQ(ModeGestionNomen, QStringLiteral("v"));
    EXPECT_EQ(RowHeight, 25);
    // Without the assistant there is nothing to restart for.
    EXPECT_FALSE(boxShown("strmsgMustRestartAfterWizard"));
}

// With AutoReindex on, opening alone checks and reindexes the tables. With a second user flagged
// connected, the form reports that it could not.
TEST_F(FolderLifecycle, TablesAreReindexedOnlyWhenTheUserIsAlone)
{
    company().exec(QStringLiteral("UPDATE SysDb SET AutoReindex = ?"), {true});
    AliasName = QStringLiteral("Test");
    ASSERT_TRUE(form->OpenChosenDossier());
    EXPECT_TRUE(AutoReindexOn);
    // When the user is alone, no error box may appear.
    for (const auto &box : boxes)
        EXPECT_NE(box.icon, tdv::ui::Icon::Error) << box.text;
    form->ResetShellToClosed();
    form->CloseDossier(true);

    boxes.clear();
    // bob is only flagged connected in users. No session is opened for him, but the opening counts
    // 2 users.
    addUser(QStringLiteral("bob"), 2, {"Dossier"});
    common().exec(QStringLiteral("UPDATE users SET Connected = ? WHERE UserName = ?"),
                  {true, QStringLiteral("bob")});
    logInDirectly(QStringLiteral("admin"));
    ASSERT_TRUE(form->OpenChosenDossier());
    EXPECT_EQ(form->connectedUsersAtOpen(), 2);
    EXPECT_TRUE(boxShown("strmsgCannotCheckTable"));
    EXPECT_TRUE(boxShown("strmsgCannotReindexTable"));
}

// A restore request at start-up, made while the backup library is unavailable, is dropped. The
// form shows one message and opens no company.
TEST_F(FolderLifecycle, ARestoreRequestWithoutTheBackupLibraryIsDroppedWithAMessage)
{
    // The file name is only stored by the start-up handling, so no backup file needs to exist.
    RestoreAtStart = true;
    RestoreFile = folder->root() + QStringLiteral("/Test.01-01-2026.(01).bkp");
    // Showing the form starts the start-up handling. waitUntil keeps processing events until the
    // request is cleared.
    form->show();
    waitUntil([] { return !RestoreAtStart; });
    EXPECT_FALSE(RestoreAtStart);
    EXPECT_TRUE(RestoreFile.isEmpty());
    EXPECT_TRUE(boxShown("strmsgRestoreNotAvailable"));
    // Exactly one box: the unavailable-restore message, with no other messages.
    EXPECT_EQ(boxes.size(), 1);
    EXPECT_FALSE(DossierOpen);
}

} // namespace

// A fresh installation: the commands that need a finished installation
// refuse until a company has been opened, then work in the same session;
// a refusal never closes the open company.
TEST_F(FolderLifecycle, OpeningACompanyFinishesTheInstallationInTheSameSession)
{
    // First_Start is set both in config_db and in the FirstStart global, so the command sees an
    // unfinished installation.
    common().exec(QStringLiteral("UPDATE config_db SET First_Start = ?"), {true});
    FirstStart = true;
    form->mnNewDossierClick();
    EXPECT_TRUE(boxShown("strmsgMustFinishInstallation"));

    AliasName = QStringLiteral("Test");
    // Opening a company clears both flags and enables the new-folder menu item.
    ASSERT_TRUE(form->OpenChosenDossier());
    EXPECT_FALSE(FirstStart);
    EXPECT_FALSE(common().scalar(QStringLiteral("SELECT First_Start FROM config_db")).toBool());
    EXPECT_TRUE(form->menuItem(QStringLiteral("mnNewDossier"))->isEnabled());

    // The global parameters: the login names what it guards.
    boxes.clear();
    {
        QString loginTitle;
        ModalScript script;
        // The first step acts only on the password window. It records the window's title, logs in
        // as admin and presses OK. The second step closes the next window, the global parameters.
        script
            .then([&loginTitle](QWidget *w) {
                auto *dialog = qobject_cast<TfmPassWord *>(w);
                // Returning false means this window is not handled by this step.
                if (!dialog)
                    return false;
                loginTitle = dialog->windowTitle();
                dialog->cboUserName->setCurrentText(QStringLiteral("admin"));
                dialog->edPassWord->setText(QStringLiteral("admin1"));
                dialog->cmdOkClick();
                return true;
            })
            .then([](QWidget *w) {
                w->close();
                return true;
            });
        // Runs the command through CommandDispatch directly, not through the menu.
        CommandDispatch::Run(*form, QStringLiteral("mnParametreGlobale"));
        EXPECT_TRUE(script.done());
        EXPECT_EQ(loginTitle, QStringLiteral("Paramètres globaux"));
    }
    EXPECT_FALSE(boxShown("strmsgMustFinishInstallation"));

    // Were the installation still unfinished, the refusal leaves the company open.
    if (!DossierOpen) {
        AliasName = QStringLiteral("Test");
        ASSERT_TRUE(form->OpenChosenDossier());
    }
    // Setting FirstStart again forces the refusal. It is cleared at the end so later tests see a
    // finished installation.
    FirstStart = true;
    boxes.clear();
    form->mnNewDossierClick();
    EXPECT_TRUE(boxShown("strmsgMustFinishInstallation"));
    EXPECT_TRUE(DossierOpen);
    EXPECT_TRUE(DataModule1->mydb.isOpen());
    FirstStart = false;
}

// Stock stages at opening: usable ones show nothing; an unusable value is
// named in the box, which puts the defaults back when the user agrees.
TEST_F(FolderLifecycle, AnUnusableStockStageIsNamedAndTheDefaultsComeBackOnRequest)
{
    // Each case gives the stored sale stage, the reply to the question, whether the box must
    // appear, and the value expected afterwards.
    struct Case {
        const char *sales;
        int answer;
        bool box;
        const char *after;
    };
    // Only "VENTE" is unusable. A No keeps it, and a Yes puts the default "FACTURE" back. An empty
    // value is filled in by the opening, with no box.
    const Case cases[] = {
        {"LIVRAISON", tdv::ui::mrYes, false, "LIVRAISON"},
        {"", tdv::ui::mrYes, false, "FACTURE"}, // the upgrade fills it
        {"VENTE", tdv::ui::mrNo, true, "VENTE"},
        {"VENTE", tdv::ui::mrYes, true, "FACTURE"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.sales) + (c.answer == tdv::ui::mrYes ? " yes" : " no"));
        // The previous round closed the company, so the database is reopened to write this round's
        // value.
        if (!company().isOpen()) {
            company().setAliasName(QStringLiteral("Test"));
            company().open();
        }
        company().exec(QStringLiteral("UPDATE Parametre SET VALIDATION_STOCK_VENTE = ?"),
                       {QString::fromLatin1(c.sales)});
        boxes.clear();
        // The reply given to the restore-defaults question that follows the box.
        answer = c.answer;
        AliasName = QStringLiteral("Test");
        ASSERT_TRUE(form->OpenChosenDossier());
        EXPECT_EQ(boxShown("strmsgStockageDestockage"), c.box);
        if (c.box) {
            // The box names the stored value in double quotes.
            EXPECT_TRUE(boxes.last().text.contains(QStringLiteral("\"VENTE\"")));
            EXPECT_TRUE(boxShown("strmsgRestoreStockStages"));
        }
        EXPECT_EQ(company().scalar(QStringLiteral("SELECT VALIDATION_STOCK_VENTE FROM Parametre")).toString(),
                  QString::fromLatin1(c.after));
        // The global ValidationStockVente always matches what is stored in Parametre.
        EXPECT_EQ(ValidationStockVente, QString::fromLatin1(c.after));
        // Each round closes the company so the next round's opening reads the new value.
        form->ResetShellToClosed();
        form->CloseDossier(true);
    }
}

// A new company takes the installation's stamp duty: "O" turns it on at a
// rate of 1; any other setting leaves the new parameters as created.
TEST_F(FolderLifecycle, ANewCompanyTakesTheInstallationsStampDuty)
{
    struct Case {
        const char *mode;
        const char *name;
        bool on;
    };
    // "O" turns stamp duty on at a rate of 1. "N" leaves calcul_timbre false and taux_timbre at 0.
    for (const Case &c : {Case{"O", "Timbre", true}, Case{"N", "SansTimbre", false}}) {
        SCOPED_TRACE(c.mode);
        common().exec(QStringLiteral("UPDATE config_db SET calcul_timbre = ?"),
                      {QString::fromLatin1(c.mode)});
        const QString name = QString::fromLatin1(c.name);
        ModalScript script;
        // The steps are: the login, then the folder list in Create mode with the name filled in
        // and OK pressed, then the cancelled login of the opening that follows.
        script.login(QStringLiteral("admin"), QStringLiteral("admin1"))
            .then([&name](QWidget *w) {
                auto *list = qobject_cast<TfmListeDossier *>(w);
                // Any window other than a folder list in Create mode is not handled by this step.
                if (!list || list->mode() != TfmListeDossier::Create)
                    return false;
                list->edNomDossier->setText(name);
                list->cmdOkClick();
                return true;
            })
            .login(QString(), QString()); // the opening that follows is cancelled
        form->mnNewDossierClick();
        EXPECT_TRUE(script.done());
        // StampMode holds the config_db setting that was read for the creation.
        EXPECT_EQ(StampMode, QString::fromLatin1(c.mode));

        // A separate connection is opened on the new company's data directory. It reads the
        // parameters the creation wrote without touching the data module.
        tdv::db::Database created(nullptr, QStringLiteral("created"));
        created.setDirectory(tdv::db::EngineConfig::instance().aliasPath(name));
        created.open();
        const auto row = created.rows(QStringLiteral("SELECT calcul_timbre, taux_timbre FROM Parametre"));
        ASSERT_EQ(row.size(), 1u);
        EXPECT_EQ(row[0].value(0).toBool(), c.on);
        EXPECT_DOUBLE_EQ(row[0].value(1).toDouble(), c.on ? 1.0 : 0.0);
        created.close();
    }
}
