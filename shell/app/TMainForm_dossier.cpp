// The company folder lifecycle of the main window: open, close, new and
// delete folder, user change, and the start-up restore request.

#include "shell/app/TMainForm.h"

#include "shell/LibraryCall.h"
#include "shell/TfmWait.h"
#include "shell/app/TfmListeDossier.h"
#include "shell/app/TfmPassWord.h"

#include "datalayer/TDataModule1.h"
#include "datalayer/folders/CompanyFolders.h"
#include "datalayer/folders/DatabaseFileCheck.h"
#include "datalayer/routines/Globals.h"
#include "datalayer/routines/Uroutine.h"
#include "datalayer/schema/FolderUpgrade.h"
#include "platform/db/EngineConfig.h"
#include "platform/db/Errors.h"
#include "platform/db/dataset/Table.h"
#include "platform/os/ProgramFolder.h"
#include "platform/os/SilentAbort.h"
#include "platform/ui/Cursors.h"
#include "platform/ui/MessageBox.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QToolButton>

using tdv::db::EngineError;
using tdv::db::ErrorCode;
using tdv::ui::Buttons;
using tdv::ui::Icon;
using tdv::ui::messageBox;

namespace {

QString T(const char *key)
{
    // Translated text for a key through TMainForm::Text.
    return TMainForm::Text(QString::fromLatin1(key));
}

void informationBox(const char *textKey)
{
    // Box with the translated Information title and the text found under textKey.
    messageBox(T("strstrInformation"), T(textKey), Icon::Information);
}

void errorBox(const QString &text)
{
    messageBox(T("strstrError"), text, Icon::Error);
}

QString tablePassword()
{
    // Password of the protected tables, added to the session every time it is activated.
    return tdv::db::EngineConfig::instance().tablePassword();
}

// The canonical form of a folder path; empty when it does not exist.
QString canonicalFolder(const QString &path)
{
    // canonicalFilePath resolves links, "." and ".."; it returns an empty string for a path that
    // does not exist, which callers take to mean "not found".
    return path.isEmpty() ? QString() : QFileInfo(path).canonicalFilePath();
}

bool isStrictlyUnder(const QString &path, const QString &root)
{
    // Requires a '/' after root, so "/a/bc" is not under "/a/b" and root is not under itself; an
    // empty root is never a parent.
    return !root.isEmpty() && path.startsWith(root + QLatin1Char('/'));
}

} // namespace

// ============================================================================
// Helpers
// ============================================================================

void TMainForm::activateSession(bool withNetDir)
{
    tdv::db::Session &session = DataModule1->Session1;
    // The session must be inactive while its network directory changes. On install type "M" the
    // directory is left as it is; in every case the session ends active with the table password
    // added.
    if (withNetDir) {
        session.setActive(false);
        if (InstallType != QLatin1String("M"))
            session.setNetFileDir(NetFileDir);
    }
    session.setActive(true);
    session.addPassword(tablePassword());
}

void TMainForm::closeSession()
{
    // Passwords are dropped before the session goes inactive.
    DataModule1->Session1.removeAllPasswords();
    DataModule1->Session1.setActive(false);
}

void TMainForm::closeFolderDatabase()
{
    // The closed mark is written only while the database is still open, which is why it comes
    // before close.
    if (DataModule1->mydb.isOpen())
        MarkDossierClosed(DataModule1->mydb);
    DataModule1->mydb.closeDataSets();
    DataModule1->mydb.close();
    closeSession();
}

void TMainForm::disconnectUserRow(const QString &userName)
{
    // With no user logged in there is no row to clear.
    if (userName.isEmpty())
        return;
    tdv::data::disconnectUser(*DataModule1->Session1.openDatabase(QStringLiteral("quelsor")), userName);
}

void TMainForm::disconnectUserRowOrAbort(const QString &label)
{
    // A failure is logged under the caller's label and shown, then abortSilently is called.
    try {
        disconnectUserRow(UserName);
    } catch (const EngineError &e) {
        WriteErrorLog(e.message(), label);
        tdv::ui::warningBeep();
        errorBox(e.message());
        tdv::abortSilently();
    }
}

void TMainForm::requireLevel(quint16 level)
{
    // Any exception from CheckAccessLevel clears the user's row and is rethrown unchanged; an
    // error while clearing is only logged, so the original exception is the one that leaves.
    try {
        CheckAccessLevel(level);
    } catch (...) {
        // The login made for this command must not leave the user flagged
        // connected with no folder open.
        try {
            disconnectUserRow(UserName);
        } catch (const EngineError &e) {
            WriteErrorLog(e.message(), QStringLiteral("TMainForm.requireLevel"));
        }
        throw;
    }
}

void TMainForm::pauseFor(int ms)
{
    // Waits while the window keeps painting, in 20 ms sleeps; 1000 ms takes about 50 rounds. A
    // zero or negative time returns at once.
    if (ms <= 0)
        return;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) {
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        QThread::msleep(20);
    }
}

void TMainForm::showClosingMessage()
{
    // The box is shown, painted, kept for closingPauseMs and destroyed on return.
    TfmWait wait(this);
    wait.Label1->setText(QStringLiteral("       ") + T("strstrClosingFloder") + QStringLiteral(" : ") +
                         AliasName);
    wait.show();
    QApplication::processEvents();
    pauseFor(closingPauseMs);
}

int TMainForm::chooseFolder(TfmListeDossier &list)
{
    // The list dialog reads table_alias, so the table is opened before Execute; callers close it.
    DataModule1->table_alias.open();
    return list.Execute();
}

bool TMainForm::runFirstStartAssistant(quint8 newDossier)
{
    // Callers pass 0 for the first opening after installation and 1 for a new folder. The result
    // is CallLibraryEntry's, which callers treat as "the assistant ran".
    AppHandle = quintptr(winId());
    const QByteArray alias = AliasName.toUtf8();
    return CallLibraryEntry(TradivoLibrary::Annexa, "frmFirstStartAssist", [&](void *address) {
        reinterpret_cast<TFirstStartEntry>(address)(newDossier, AppHandle, Language, alias.constData(),
                                                    ImageModule, StringModule);
    });
}

// ============================================================================
// Open
// ============================================================================

void TMainForm::mnOpenDossierClick()
{
    if (!DataModule1)
        return;
    // The session is activated without changing its network directory. The wait-cursor block only
    // flushes pending events before the login.
    activateSession(false);
    {
        tdv::ui::WaitCursor wait;
        QApplication::processEvents();
    }
    // The dialog itself: this login is the one that connects the user to
    // the folder about to open.
    if (!::AskPassword(T("strstrOpeningFolder")))
        return;

    // The list's result decides everything below; the dialog is destroyed before the table is
    // read.
    int result = 0;
    {
        TfmListeDossier list(this);
        list.SetMode(TfmListeDossier::Open);
        list.setWindowTitle(T("strstrOpeningFolder"));
        result = chooseFolder(list);
    }
    tdv::db::Table &folders = DataModule1->table_alias;
    if (result != tdv::ui::mrOk) {
        folders.close();
        // Logged in for nothing: the user is not left flagged connected.
        try {
            disconnectUserRow(UserName);
        } catch (const EngineError &e) {
            WriteErrorLog(e.message(), QStringLiteral("TMainForm.mnOpenDossierClick"));
        }
        return;
    }
    // LocalUse is read only when the table is active and has a current row.
    if (folders.isActive() && !folders.isEmpty())
        AliasLocalUse = folders.fieldByName(QStringLiteral("LocalUse"))->asBoolean();
    folders.close();
    // Its result is not used: a failed opening has already logged, cleaned up and shown its
    // message.
    OpenChosenDossier();
}

bool TMainForm::OpenChosenDossier()
{
    // Runs the opening in numbered steps. Any exception from OpenDossier becomes one failure text
    // and sends the method through a single cleanup path that leaves the window closed.
    TDataModule1 &dm = *DataModule1;

    // 4. Closed tables; the connected users decide whether tables may be
    //    checked.
    dm.ConfigApp.close();
    dm.mydb.closeDataSets();
    {
        tdv::ui::WaitCursor wait;
        // The count is kept in connectedAtOpen_, and both the table-check warning and the reindex
        // decision read it. More than one user (the current one included) means other users are
        // working.
        connectedAtOpen_ = HowManyUsersConnected();
    }
    // Only a warning: the opening goes on. With two users connected, this box and the reindex box
    // further down both appear.
    if (connectedAtOpen_ > 1) {
        tdv::ui::warningBeep();
        errorBox(T("strmsgCannotCheckTable"));
    }

    // 5. The folder itself.
    QString failure;
    bool newerRelease = false;
    try {
        OpenDossier(AliasName);
    } catch (const tdv::SilentAbort &) {
        // A silent abort still needs a non-empty text so the cleanup below runs.
        failure = QStringLiteral("aborted");
    } catch (const EngineError &e) {
        failure = e.message();
        // Only a NewerSchema error picks the plain message below, whatever the install type.
        newerRelease = e.code() == ErrorCode::NewerSchema;
    } catch (const std::exception &e) {
        failure = QString::fromUtf8(e.what());
    }
    if (!failure.isEmpty()) {
        WriteErrorLog(failure, QStringLiteral("TMainForm.OpenDossier ") + AliasName);
        try {
            // Cleanup errors are logged or ignored so that they cannot hide the original failure.
            disconnectUserRow(UserName);
        } catch (const EngineError &e) {
            WriteErrorLog(e.message(), QStringLiteral("TMainForm.mnOpenDossierClick"));
        }
        try {
            closeFolderDatabase();
        } catch (const std::exception &) {
        }
        applyClosedState();
        StatusPanels[2]->clear();
        tdv::ui::warningBeep();
        if (newerRelease) {
            // Only a later release can open it: said as it is, on every
            // installation type.
            messageBox(T("strstrInformation"), failure, Icon::Information);
        } else if (InstallType == QLatin1String("M")) {
            // No network on a single workstation: the box names the
            // company's database file and what is wrong with it.
            const QString file = DatabaseFileOf(tdv::db::EngineConfig::instance().aliasPath(AliasName));
            // When no specific problem is found with the file, the engine's own text is shown
            // instead.
            QString cause = DatabaseFileProblem(file);
            if (cause.isEmpty())
                cause = failure;
            messageBox(T("strstrInformation"),
                       T("strmsgCannotOpenCompanyDatabase") + QLatin1Char('\r') +
                           QDir::toNativeSeparators(file) + QLatin1Char('\r') + cause,
                       Icon::Information);
        } else {
            informationBox("strmsgCannotOpenFolder");
        }
        return false;
    }

    // 6, 7. Reindexing needs the tables alone.
    if (AutoReindexOn && InstallType != QLatin1String("C") && connectedAtOpen_ <= 1)
        ReindexDossierTables();
    // Reindexing above ran only with automatic reindexing on, an install type other than "C" and
    // at most one user; this box reports the skip caused by other users.
    if (connectedAtOpen_ > 1) {
        tdv::ui::warningBeep();
        errorBox(T("strmsgCannotReindexTable"));
    }

    // 8. The folder's menus.
    applyOpenState();

    // 9, 10. The global configuration; the first opening after installation.
    readFirstStartSettings();
    // The same flag decides the user defaults here and the assistant in step 15.
    if (FirstStartAtOpen)
        writeFirstStartUserDefaults();
    // A company has been opened: the installation is finished from now on,
    // in this session too.
    FirstStart = false;

    // 11, 12, 13.
    ShowConnectionStatus(Edition);
    // Menu rights come after applyOpenState so they act on the menus of the open folder.
    ApplyMenuRights();
    WarnJournalSize(JournalSize());
    // The stock alert window is skipped on the "facturation" edition and when AlerteStockDialogBox
    // is off.
    if (Edition != QLatin1String("facturation") && AlerteStockDialogBox)
        CheckStockAlerts();

    // 14.
    dm.mydb.closeDataSets();

    // 15. The first-start assistant, when the extensions library has it.
    // The stored first-start state ends only after it: the assistant opens
    // without a password in that state alone.
    if (FirstStartAtOpen) {
        // The parameter and configuration tables are closed before the library runs.
        dm.parametre.close();
        dm.ConfigApp.close();
        const bool ran = runFirstStartAssistant(0);
        // The first-start state ends whether or not the assistant ran; only a run that happened
        // brings the restart message.
        FirstStartAtOpen = false;
        endFirstStartState();
        if (ran) {
            {
                tdv::ui::WaitCursor wait;
                pauseFor(2000);
            }
            tdv::ui::defaultBeep();
            messageBox(T("strstrInformation"), T("strmsgMustRestartAfterWizard"), Icon::Information);
        }
    }

    // 16.
    if (ShowTips)
        ShowTipOfDay();

    // 18.
    setItemEnabled(QStringLiteral("cmnOuvrir"), false);
    // Once a folder is open, Open is disabled and Close, Settings and New are enabled.
    for (const char *name : {"cmnClose", "cmnParametre", "tbnNew", "mnNewDossier"})
        setItemEnabled(QString::fromLatin1(name), true);

    // 19.
    checkStockValidationModes();
    // Closed again because checkStockValidationModes may have opened company tables.
    dm.mydb.closeDataSets();
    return true;
}

void TMainForm::OpenDossier(const QString &alias)
{
    // Throws EngineError NotFound when the folder has no database. Every step after that runs only
    // on a folder that exists.
    TDataModule1 &dm = *DataModule1;

    // 1. The session, with its network directory.
    activateSession(true);

    // 2. The program folder and its temporary folder.
    QString program = tdv::os::programFolder();
    // AppDir is kept when the program folder is unknown. A trailing '/' is ensured because "temp",
    // "aide/" and "base" are appended to it directly.
    if (!program.isEmpty()) {
        if (!program.endsWith(QLatin1Char('/')))
            program += QLatin1Char('/');
        AppDir = program;
    }
    // The result is not checked; a missing temp folder does not stop the opening.
    QDir().mkpath(AppDir + QStringLiteral("temp"));

    // 3. The company database on the folder's alias. A folder without its
    //    database is not opened (opening would make an empty one).
    dm.mydb.close();
    dm.mydb.setAliasName(alias);
    // On the database server, an existing "parametre" table is taken as proof that the company's
    // tables are present.
    if (dm.mydb.engine() == tdv::db::Engine::PostgreSQL) {
        // On the database server: the company's tables must be there.
        dm.mydb.open();
        if (alias.isEmpty() || !dm.mydb.tableExists(QStringLiteral("parametre")))
            throw EngineError(
                ErrorCode::NotFound,
                QStringLiteral("The company folder \"%1\" has no database on the server").arg(alias));
    } else {
        const QString folder = dm.mydb.directory();
        // For example, directory "/x/data" requires the file "/x/data/" followed by
        // kDatabaseFileName to exist before open is called.
        if (alias.isEmpty() || folder.isEmpty() ||
            !QFileInfo(folder + QLatin1Char('/') + QLatin1String(tdv::db::kDatabaseFileName)).isFile())
            throw EngineError(
                ErrorCode::NotFound,
                QStringLiteral("The company folder \"%1\" has no database (%2)").arg(alias, folder));
        dm.mydb.open();
    }

    // 4. The folder's layout brought up to date; a folder a later release
    //    laid out is refused before anything is written to it.
    if (InstallType != QLatin1String("C"))
        UpgradeDossierTables();
    else
        CheckDossierNotNewer(dm.mydb);

    // 5.
    HelpDir = AppDir + QStringLiteral("aide/");

    // 6. Purchase prices of lines not yet validated (errors ignored).
    {
        tdv::ui::WaitCursor wait;
        // The callback lets the window handle events during the repair.
        tdv::data::repairUnvalidatedLinePrices(alias, [] { QApplication::processEvents(); });
    }

    // 7. The window's pictures.
    try {
        // A picture that fails to load is logged and the opening goes on.
        loadMainWindowPictures();
    } catch (const std::exception &e) {
        WriteErrorLog(QString::fromUtf8(e.what()), QStringLiteral("TMainForm.OpenDossier"));
    }

    // 8. A work table a crash may have left behind.
    try {
        // Errors here are dropped: the leftover table is removed when possible and otherwise left
        // alone.
        tdv::data::removeLeftoverWorkTable(dm.mydb);
    } catch (const std::exception &) {
    }

    // 9, 10. Company and user settings.
    loadCompanySettings();
    // User settings are read after the company settings, for the user who logged in.
    LoadUserSettings(UserId);

    // 11, 12.
    applyEditionRules();
    RefreshDashboard();
}

void TMainForm::loadMainWindowPictures()
{
    tdv::db::Table &pictures = DataModule1->Ressource;
    pictures.close();
    pictures.open();
    // Each entry fills either a label image or a button glyph; the unused pointer is null.
    struct Picture {
        const char *component;
        QLabel *image;
        QAbstractButton *glyph;
    };
    const Picture list[] = {
        {"imgSpooler", nullptr, spdSpooler},   {"imgMain", imgMain, nullptr},
        {"imgMain2", imgMain2, nullptr},       {"imgStock", nullptr, spdStock},
        {"imgEcheance", nullptr, spdEcheance}, {"imgRefresh", nullptr, spdRefresh},
    };
    for (const Picture &picture : list) {
        // A missing row leaves that picture unchanged; the cursor goes back to the first row
        // before the next lookup.
        if (pictures.locate(QStringLiteral("COMPONENT_NAME;FORM_NAME"),
                            {QString::fromLatin1(picture.component), QStringLiteral("MainForm")})) {
            const tdv::db::Field &field = *pictures.fieldByName(QStringLiteral("PICTURE"));
            if (picture.image)
                LoadBlobImage(field, picture.image);
            else
                LoadBlobGlyph(field, picture.glyph);
        }
        pictures.first();
    }
    pictures.close();
}

void TMainForm::loadCompanySettings()
{
    // Company settings are read from the parameter table of the opened folder.
    LoadCompanySettings(DataModule1->parametre);
}

void TMainForm::readFirstStartSettings()
{
    // Reads the common configuration globals for the moment of opening a folder, from the
    // "quelsor" database.
    tdv::data::loadCommonConfigGlobals(*DataModule1->Session1.openDatabase(QStringLiteral("quelsor")),
                                       tdv::data::ConfigMoment::FolderOpening);
}

void TMainForm::endFirstStartState()
{
    // Edits the first row of ConfigApp, so the table must hold at least one row.
    tdv::db::Table &config = DataModule1->ConfigApp;
    config.open();
    config.first();
    config.edit();
    config.fieldByName(QStringLiteral("First_Start"))->setAsBoolean(false);
    PostAndFlush(config, QStringLiteral("TMainForm.mnOpenDossierClick"));
    config.close();
}

void TMainForm::writeFirstStartUserDefaults()
{
    // A user row is found by UserId or appended. Automatic backup starts with 0 days and an empty
    // path, and row height and grid font size are set in memory only.
    RegisterBackupFileType();
    ModeGestionNomen = QStringLiteral("v");
    tdv::db::Table &user = DataModule1->SysDb;
    user.open();
    if (user.locate(QStringLiteral("UserId"), UserId)) {
        user.edit();
    } else {
        user.append();
        user.fieldByName(QStringLiteral("UserId"))->setAsInteger(UserId);
    }
    user.fieldByName(QStringLiteral("Mode_gestion_Nomen"))->setAsString(QStringLiteral("v"));
    user.fieldByName(QStringLiteral("Pamp_Egal_Zero"))->setAsBoolean(false);
    user.fieldByName(QStringLiteral("Backup_Path"))->setAsString(QString());
    user.fieldByName(QStringLiteral("Nb_Day_For_Backup"))->setAsInteger(0);
    user.fieldByName(QStringLiteral("Last_BackUp"))->clear();
    user.fieldByName(QStringLiteral("Last_Restore"))->clear();
    user.fieldByName(QStringLiteral("Display_Remise"))->setAsBoolean(false);
    user.fieldByName(QStringLiteral("HideNumSerie"))->setAsBoolean(true);
    user.fieldByName(QStringLiteral("Format_Quantite"))->setAsInteger(2);
    user.fieldByName(QStringLiteral("No_BackupFile"))->setAsInteger(0);
    user.fieldByName(QStringLiteral("FIle_BackEdUp"))->setAsString(QString());
    PostAndFlush(user, QStringLiteral("TMainForm.mnOpenDossierClick"));
    user.close();
    RowHeight = 25;
    GridFontSize = 9;
}

void TMainForm::checkStockValidationModes()
{
    // Re-reads only the stock stage globals from the company database; it is called again after
    // any repair.
    auto read = [] { tdv::data::loadCompanyGlobals(DataModule1->mydb, tdv::data::CompanyPart::StockStages); };
    read();
    // Both stages must be valid; one bad value is enough to raise the box.
    if (IsValidStockStage(ValidationStockVente) && IsValidStockStage(ValidationStockAchat))
        return;
    // The upgrade gives empty stages their default at every opening; what
    // is left here is a value nobody can use. The box names both values and
    // puts the defaults back when the user agrees.
    tdv::ui::warningBeep();
    // Each value is quoted, so an empty stage shows as "" in the box.
    const QString values = QStringLiteral("\r") + T("strstrStockStageSales") + QStringLiteral(" : \"") +
                           ValidationStockVente + QStringLiteral("\"\r") + T("strstrStockStagePurchases") +
                           QStringLiteral(" : \"") + ValidationStockAchat + QStringLiteral("\"\r\r");
    if (messageBox(T("strstrWarning"), T("strmsgStockageDestockage") + values + T("strmsgRestoreStockStages"),
                   Icon::Warning, Buttons::YesNo, this) != tdv::ui::mrYes)
        return;
    try {
        // An error while restoring is logged and shown, and the stages are read again anyway.
        RestoreDefaultStockStages(QStringLiteral("database"));
    } catch (const EngineError &e) {
        WriteErrorLog(e.message(), QStringLiteral("TMainForm.checkStockValidationModes"));
        errorBox(e.message());
    }
    read();
}

// ============================================================================
// Reindexing and the journal
// ============================================================================

void TMainForm::ReindexDossierTables()
{
    TfmWait wait(this);
    wait.setWindowTitle(T("strstrMainteanceTitle"));
    wait.Label1->setText(T("strstrReindex"));
    // The bar maximum is fixed at 17 while the list holds 14 tables on the "stock" edition, 15 on
    // "facturation" and 20 on any other, so progress is capped at the maximum.
    wait.PbProgress->setMaximum(17);
    wait.PbProgress->setValue(0);
    wait.PbProgress->show();
    wait.show();
    tdv::ui::WaitCursor cursor;
    // The table password is added again before the protected tables are rebuilt.
    DataModule1->Session1.addPassword(tablePassword());

    QStringList tables = {QStringLiteral("Article.db"), QStringLiteral("famille.db"),
                          QStringLiteral("trans.db")};
    if (Edition != QLatin1String("stock"))
        tables << QStringLiteral("livraison.db") << QStringLiteral("Client.db")
               << QStringLiteral("Reglement_client.db") << QStringLiteral("Commande_client.db")
               << QStringLiteral("Facture.db") << QStringLiteral("Proforma_client.db");
    if (Edition != QLatin1String("facturation"))
        tables << QStringLiteral("Det_dep.db") << QStringLiteral("Four.db") << QStringLiteral("Num_Serie.db")
               << QStringLiteral("marque.db") << QStringLiteral("reception.db");
    tables << QStringLiteral("Reglement_Four.db") << QStringLiteral("Commande_Four.db")
           << QStringLiteral("production.db") << QStringLiteral("facture_achat.db")
           << QStringLiteral("Art_Anx.db") << QStringLiteral("Stocks.db");
    // Events are processed before each table so the label shows the table now being rebuilt.
    for (const QString &table : std::as_const(tables)) {
        QApplication::processEvents();
        wait.Label1->setText(T("strstrReindex") + QStringLiteral("  ") + table + QStringLiteral(" ...."));
        ReindexTable(table);
        wait.SetProgress(qMin(wait.PbProgress->value() + 1, wait.PbProgress->maximum()));
    }
}

void TMainForm::ReindexTable(const QString &tableFileName)
{
    tdv::db::Database &db = DataModule1->mydb;
    try {
        // A missing table or an engine error is shown for that table only, and the loop goes on to
        // the next one.
        if (!tdv::data::reindexTable(db, tableFileName)) {
            tdv::ui::warningBeep();
            errorBox(T("strmsgTableNotFound") + QStringLiteral(" : ") + tableFileName);
        }
    } catch (const EngineError &e) {
        tdv::ui::warningBeep();
        errorBox(e.message());
    }
}

qint64 TMainForm::JournalSize() const
{
    // Size of the transaction journal of the company database, in bytes.
    return tdv::data::journalSize(DataModule1->mydb);
}

void TMainForm::WarnJournalSize(qint64 journalBytes)
{
    // Below TailleFichierTrans nothing is shown. The size is shown divided by 1000 with three
    // decimals, so 2500000 bytes reads as 2500.000 KO in the system locale.
    if (double(journalBytes) < TailleFichierTrans)
        return;
    tdv::ui::warningBeep();
    messageBox(T("strstrInformation"),
               T("strmsgTransactionLogIsAt") + QStringLiteral("  ") +
                   QLocale::system().toString(double(journalBytes) / 1000.0, 'f', 3) +
                   QStringLiteral(" KO.\r") + T("strmsgMustEmptyLog"),
               Icon::Information);
}

// ============================================================================
// Close
// ============================================================================

void TMainForm::mnCloseDossierClick()
{
    // Runs the reminder, the confirmation and the disconnection; only after all three does the
    // folder close, and the open list follows.
    if (!DossierOpen || !DataModule1)
        return;
    // 1. The reminder of an old backup.
    if (LastBackupDate.isValid() && LastBackupDate > QDate(1899, 12, 30)) {
        // Only dates after 1899-12-30 count; a last backup 10 days ago gives a reminder naming 10
        // days.
        const qint64 days = LastBackupDate.daysTo(QDate::currentDate());
        if (days >= 7) {
            tdv::ui::warningBeep();
            messageBox(T("strstrInformation"),
                       T("strmsgAlertBckup") + QStringLiteral("  ") + QString::number(days) +
                           QStringLiteral("  ") + T("strstrDays"),
                       Icon::Information);
        }
    }
    // 2.
    tdv::ui::warningBeep();
    if (messageBox(T("strstrWarning"), T("strmsgConfirmCloseFloder"), Icon::Warning, Buttons::YesNo, this) !=
        tdv::ui::mrYes)
        return;
    // 3. The user leaves the folder; a refusal keeps it open.
    try {
        // A failure keeps the folder open and ends the command, so the user is not left
        // half-closed.
        disconnectUserRow(UserName);
    } catch (const EngineError &e) {
        WriteErrorLog(e.message(), QStringLiteral("TMainForm.mnCloseDossierClick"));
        return;
    }
    // 4 to 7.
    ResetShellToClosed();
    CloseDossier(false);
    showClosingMessage();
    // The repair command is enabled once no folder is open.
    setItemEnabled(QStringLiteral("mnRepair"), true);
    mnOpenDossierClick();
}

void TMainForm::CloseDossier(bool skipBackup)
{
    // skipBackup true comes from commands that close the folder before doing something else; a
    // false value may still become true at step 2.
    TDataModule1 &dm = *DataModule1;
    // 1. A backup folder that has gone away.
    bool backupFolderMissing = false;
    // A backup path that is set but no longer a directory is reported, and no backup is attempted.
    if (!BackupPath.isEmpty() && !QFileInfo(BackupPath).isDir()) {
        tdv::ui::warningBeep();
        messageBox(T("strstrInformation"),
                   T("strmsgCannotBackupFolderNotFound") + QLatin1Char(' ') + BackupPath, Icon::Information);
        backupFolderMissing = true;
    }
    // 2. One backup a day unless every close backs up.
    if (NbDayForBackup > 0 && todaysBackupExists() && !EveryTimeBackup)
        skipBackup = true;

    // 3, 4. The user leaves the folder whatever comes next.
    try {
        disconnectUserRow(UserName);
    } catch (const EngineError &e) {
        WriteErrorLog(e.message(), QStringLiteral("TMainForm.CloseDossier"));
    }
    // For example, with NbDayForBackup 3, a backup already made today and EveryTimeBackup off, the
    // close is only logged.
    if (skipBackup || NbDayForBackup == 0) {
        const QString closing = LoadLangString(2762);
        dm.LogTransaction(closing + QStringLiteral(" : ") + AliasName);
    } else {
        qint32 choice = 0;
        // The library's backup dialog is shown only when the backup folder exists and the install
        // type is not "C"; any exception from it is dropped.
        if (!backupFolderMissing && InstallType != QLatin1String("C")) {
            AppHandle = quintptr(winId());
            const QByteArray alias = AliasName.toUtf8();
            const QByteArray user = UserName.toUtf8();
            try {
                CallLibraryEntry(TradivoLibrary::Sauvegra, "ShowFormAutomaticBackUp", [&](void *address) {
                    choice = reinterpret_cast<TAutomaticBackupEntry>(address)(
                        AppHandle, UserId, Language, alias.constData(), user.constData(), CallerToken(),
                        ImageModule, StringModule);
                });
            } catch (...) {
            }
        }
        // 5. The backup, unless the user chose to go on without it.
        if (choice == 0 && !backupFolderMissing)
            RunAutomaticBackup();
        // Logged whether or not the backup succeeded; RunAutomaticBackup has already reported any
        // failure.
        dm.LogTransaction(T("strstrClosingFloder") + QStringLiteral(" : ") + AliasName);
    }
    // The database stays open until after the backup, which reads the folder through dm.mydb.
    closeFolderDatabase();
    // 6.
    StatusPanels[2]->clear();
    // Status panels 2 and 3 describe the open folder, so both are cleared.
    StatusPanels[3]->clear();
}

// ============================================================================
// New folder
// ============================================================================

void TMainForm::mnNewDossierClick()
{
    if (!DataModule1)
        return;
    // Closes any open folder without backup, then needs a login, level 5 and a cleared user row
    // before the list creates the folder. Cancelling closes the database and ends the command.
    TDataModule1 &dm = *DataModule1;
    // A refused command leaves the open company as it is.
    if (FirstStart) {
        tdv::ui::warningBeep();
        informationBox("strmsgMustFinishInstallation");
        return;
    }
    if (DossierOpen) {
        ResetShellToClosed();
        CloseDossier(true);
    }
    // 3 to 6.
    activateSession(true);
    if (!AskPassword(T("strstrCreationDossier")))
        return;
    requireLevel(5);
    disconnectUserRowOrAbort(QStringLiteral("TMainForm.mnNewDossierClick"));

    // 7. The list creates the folder and leaves the database on it.
    int result = 0;
    {
        TfmListeDossier list(this);
        list.SetMode(TfmListeDossier::Create);
        list.SetPicture(QStringLiteral("NEW1"));
        list.setWindowTitle(T("strstrCreationDossier"));
        list.cmdOk->setText(QStringLiteral("&") + T("strstrCreer"));
        result = chooseFolder(list);
    }
    // The list's tables are closed whatever the result.
    dm.table_alias.close();
    dm.SysDb.close();
    // 8.
    if (result != tdv::ui::mrOk) {
        closeFolderDatabase();
        return;
    }
    // 9. The new folder's first settings, then the assistant.
    activateSession(true);
    // Reopened on AliasName, which the creation left on the new folder, to open its first tables
    // before the assistant runs.
    dm.mydb.close();
    dm.mydb.setAliasName(AliasName);
    dm.mydb.open();
    dm.parametre.open();
    dm.codification.open();
    dm.mydb.closeDataSets();
    dm.ConfigApp.close();
    // The pause runs only when the assistant ran.
    if (runFirstStartAssistant(1)) {
        tdv::ui::WaitCursor wait;
        pauseFor(1000);
    }
    // 10. The stamp duty of the installation.
    tdv::data::loadCommonConfigGlobals(*dm.Session1.openDatabase(QStringLiteral("quelsor")),
                                       tdv::data::ConfigMoment::NewFolder);
    dm.parametre.open();
    dm.codification.open();
    // With StampMode "O", stamp duty is switched on at rate 1 in the new folder's parameter row,
    // provided that row exists.
    if (StampMode == QLatin1String("O") && !dm.parametre.isEmpty()) {
        dm.parametre.edit();
        dm.parametre.fieldByName(QStringLiteral("calcul_timbre"))->setAsBoolean(true);
        dm.parametre.fieldByName(QStringLiteral("taux_timbre"))->setAsFloat(1);
        PostAndFlush(dm.parametre, QStringLiteral("TMainForm.mnNewDossierClick"));
    }
    dm.codification.close();
    dm.parametre.close();
    closeFolderDatabase();
    // 11.
    mnOpenDossierClick();
}

// ============================================================================
// Delete folder
// ============================================================================

QString TMainForm::DeleteFolderRefusal(const QString &path) const
{
    // Checks run in order and the first refusal is returned; an empty string means deletion is
    // allowed.
    const QString target = canonicalFolder(path);
    const QString root = canonicalFolder(AppDir);
    if (target.isEmpty() || root.isEmpty())
        return T("strmsgFolderNotFound");
    if (!isStrictlyUnder(target, root))
        return T("strmsgFolderOutsideRoot");
    // A link (also written "link/") is never followed: what it points to
    // is another entry's folder or none of the program's.
    if (QFileInfo(QDir::cleanPath(QFileInfo(path).absoluteFilePath())).isSymLink())
        return T("strmsgFolderIsALink");
    // The folder holding "base" under the program folder, and anything below it, are refused even
    // though they are under AppDir.
    const QString base = canonicalFolder(AppDir + QStringLiteral("base"));
    if (!base.isEmpty() && (target == base || isStrictlyUnder(target, base)))
        return T("strmsgFolderIsProgramFolder");
    // The folder must hold a data subfolder with the database file.
    if (!QFileInfo(target + QStringLiteral("/data/") + QLatin1String(tdv::db::kDatabaseFileName)).isFile())
        return T("strmsgFolderHoldsNoDatabase");
    // Nobody may work in the folder while it goes; a count that cannot be
    // taken counts as somebody.
    int connected = 1;
    // Starting at 1 means a count that fails refuses deletion. The current user's row has already
    // been cleared, so that user is not counted.
    try {
        connected =
            tdv::data::connectedUserCount(*DataModule1->Session1.openDatabase(QStringLiteral("quelsor")));
    } catch (const EngineError &e) {
        WriteErrorLog(e.message(), QStringLiteral("TMainForm.mnDeleteDossierClick"));
    }
    if (connected > 0)
        return T("strmsgOtherUsersConnected");
    return {};
}

namespace {

// An alias's folder as an absolute path (relative ones are under the
// program folder).
QString absoluteAliasFolder(const QString &folder)
{
    // An empty or absolute path is returned as it is; "dossiers/a" with AppDir "/opt/app/" becomes
    // "/opt/app/dossiers/a".
    if (folder.isEmpty() || QDir::isAbsolutePath(folder))
        return folder;
    return AppDir + folder;
}

} // namespace

QString TMainForm::FolderOwnershipRefusal(const QString &path, const QString &alias) const
{
    // The alias must exist and its path must resolve to the "data" folder inside the chosen
    // folder; for example, "/opt/app/societe" requires "/opt/app/societe/data".
    const QString target = canonicalFolder(path);
    if (target.isEmpty())
        return T("strmsgFolderNotFound");
    tdv::db::EngineConfig &engine = tdv::db::EngineConfig::instance();
    const QString own = canonicalFolder(absoluteAliasFolder(engine.aliasPath(alias)));
    if (alias.trimmed().isEmpty() || !engine.hasAlias(alias) || own.isEmpty() ||
        own != canonicalFolder(target + QStringLiteral("/data")))
        return T("strmsgFolderNotTheCompanys");
    // Two companies on one folder: deleting it would take the other's data.
    for (const QString &other : engine.aliases()) {
        // The company itself is skipped, compared without regard to case.
        if (other.compare(alias, Qt::CaseInsensitive) == 0)
            continue;
        const QString folder = canonicalFolder(absoluteAliasFolder(engine.aliasPath(other)));
        // Another alias whose folder is this company's data folder, the chosen folder or anything
        // under it refuses the deletion.
        if (!folder.isEmpty() && (folder == own || folder == target || isStrictlyUnder(folder, target)))
            return T("strmsgFolderSharedByCompanies") + QLatin1Char(' ') + other;
    }
    try {
        tdv::db::Database *common = DataModule1->Session1.openDatabase(QStringLiteral("quelsor"));
        // The common database's list of folders is checked the same way, because it may name
        // folders that have no alias.
        for (const tdv::data::ListedFolder &listed : tdv::data::listedFolders(*common)) {
            const QString &other = listed.alias;
            if (other.compare(alias, Qt::CaseInsensitive) == 0)
                continue;
            const QString folder = canonicalFolder(absoluteAliasFolder(listed.path));
            if (!folder.isEmpty() && (folder == target || isStrictlyUnder(folder, target)))
                return T("strmsgFolderSharedByCompanies") + QLatin1Char(' ') + other;
        }
    } catch (const EngineError &e) {
        // A list that cannot be read cannot show the folder is this company's alone.
        WriteErrorLog(e.message(), QStringLiteral("TMainForm.mnDeleteDossierClick"));
        return e.message();
    }
    return {};
}

namespace {

// Shows why the folder at `path` may not be deleted; false when it may.
bool refusedDeletion(const TMainForm &form, const QString &path, const QString &alias)
{
    // Ownership is checked only when the general checks pass, so one refusal at most is shown.
    QString refusal = form.DeleteFolderRefusal(path);
    if (refusal.isEmpty())
        refusal = form.FolderOwnershipRefusal(path, alias);
    if (refusal.isEmpty())
        return false;
    tdv::ui::warningBeep();
    errorBox(T("strmsgCannotDeleteFolder") + QStringLiteral("\r") + path + QStringLiteral("\r") + refusal);
    return true;
}

} // namespace

void TMainForm::mnDeleteDossierClick()
{
    if (!DataModule1)
        return;
    // Refused on first start and on install type "C". Any open folder is closed without backup,
    // and a login, level 5 and an existing user row are needed before the list is shown.
    TDataModule1 &dm = *DataModule1;
    // 1, 2.
    if (FirstStart) {
        tdv::ui::warningBeep();
        informationBox("strmsgMustFinishInstallation");
        return;
    }
    if (InstallType == QLatin1String("C")) {
        tdv::ui::warningBeep();
        errorBox(T("strstrExecuteOnHost"));
        return;
    }
    // 3.
    if (DossierOpen) {
        ResetShellToClosed();
        CloseDossier(true);
    }
    // 4.
    activateSession(false);
    if (!AskPassword(T("strstrDeleteing") + QLatin1Char(' ') + T("strstrFolder")))
        return;
    requireLevel(5);
    // 5.
    {
        // When the user is missing from the common database, the command ends with no message.
        if (!tdv::data::userExists(*dm.Session1.openDatabase(QStringLiteral("quelsor")), UserName))
            return;
    }
    disconnectUserRowOrAbort(QStringLiteral("TMainForm.mnDeleteDossierClick"));

    // 6.
    tdv::db::Table &folders = dm.table_alias;
    folders.close();
    folders.open();
    // With no folders listed there is nothing to choose from, so the table and the session are
    // closed.
    if (folders.isEmpty()) {
        tdv::ui::warningBeep();
        errorBox(T("strmsgYouAreDeletingFolder"));
        folders.close();
        closeSession();
        return;
    }
    // 7.
    int result = 0;
    {
        TfmListeDossier list(this);
        list.SetMode(TfmListeDossier::Pick);
        list.SetPicture(QStringLiteral("DELETE1"));
        list.setWindowTitle(T("strstrDeleteing"));
        list.cmdOk->setText(QStringLiteral("&OK"));
        // The Cancel button is shown explicitly on this list.
        list.cmdCancel->show();
        result = list.Execute();
    }
    if (result != tdv::ui::mrOk || folders.isEmpty()) {
        folders.close();
        return;
    }
    // 8.
    const tdv::db::Bookmark chosen = folders.bookmark();
    // The bookmark taken just above lets the row be found again after the folder is deleted.
    const QString path =
        TfmListeDossier::FolderPathOf(folders.fieldByName(QStringLiteral("Chemin"))->asString());
    const QString alias = folders.fieldByName(QStringLiteral("Nom_alias"))->asString();
    // ExeDir and AliasName take the chosen folder before any check runs.
    ExeDir = path;
    AliasName = alias;
    // A folder that is missing on disk is reported and its row is kept.
    if (!QFileInfo(path).isDir()) {
        // 10. The row stays.
        tdv::ui::warningBeep();
        errorBox(T("strmsgFolderNotFound"));
        folders.close();
        return;
    }
    if (refusedDeletion(*this, path, alias)) {
        folders.close();
        return;
    }
    tdv::ui::warningBeep();
    // The question names the company and the folder that goes with it.
    if (messageBox(T("strstrWarning"),
                   T("strmsgConfirmDeleteFolder") + QStringLiteral("  : ") + alias + QStringLiteral("\r") +
                       QDir::toNativeSeparators(canonicalFolder(path)) + QStringLiteral(" .....") +
                       T("strmsgDoYouConfirm"),
                   Icon::Warning, Buttons::YesNo, this) != tdv::ui::mrYes) {
        folders.close();
        return;
    }
    tdv::ui::warningBeep();
    // A second confirmation follows the first; refusing either one ends the command with nothing
    // deleted.
    if (messageBox(T("strmsgAreYouReallySur"), T("strmsgAreYouSur"), Icon::Warning, Buttons::YesNo, this) !=
        tdv::ui::mrYes) {
        folders.close();
        return;
    }
    // Checked again: someone may have logged in while the questions were up.
    if (refusedDeletion(*this, path, alias)) {
        folders.close();
        return;
    }

    // 9.
    const QString folderPath = canonicalFolder(path);
    {
        tdv::ui::WaitCursor wait;
        // The folder is deleted by its canonical path, the same path the checks tested.
        if (!DeleteFolder(folderPath)) {
            tdv::ui::warningBeep();
            errorBox(T("strmsgCannotDeleteFolder") + QStringLiteral("\r") + path);
            folders.close();
            return;
        }
    }
    // The row is deleted only when the bookmark still points to a row.
    if (folders.bookmarkValid(chosen)) {
        folders.gotoBookmark(chosen);
        folders.deleteRecord();
    }
    // Refreshed so that isEmpty counts the rows that remain.
    folders.refresh();
    const bool noneLeft = folders.isEmpty();
    folders.close();
    // The alias goes with its folder; an alias that names another place (or
    // the common database) stays.
    tdv::db::EngineConfig &engine = tdv::db::EngineConfig::instance();
    // An alias path inside the deleted folder no longer resolves, so it comes back empty and the
    // alias is removed; "quelsor" always stays.
    const QString aliasPath = canonicalFolder(engine.aliasPath(alias));
    if (alias.compare(QStringLiteral("quelsor"), Qt::CaseInsensitive) != 0 && engine.hasAlias(alias) &&
        (aliasPath.isEmpty() || aliasPath == folderPath || isStrictlyUnder(aliasPath, folderPath)))
        engine.removeAlias(alias);
    AliasName.clear();
    // With no folder left the user is sent to create one; otherwise the open list is shown.
    if (noneLeft)
        mnNewDossierClick();
    else
        mnOpenDossierClick();
}

// ============================================================================
// User change
// ============================================================================

void TMainForm::mnChangeLevelClick()
{
    if (!DataModule1)
        return;
    // The global ::AskPassword may replace UserName, so the previous name is kept to detect a
    // login as the same user.
    const QString previous = UserName;
    if (!::AskPassword(T("strstrChangeUser")))
        return;
    if (UserName == previous) {
        tdv::ui::warningBeep();
        informationBox("strmsgUserAlreadyConnected");
        return;
    }
    // With a folder open, the new user stays flagged connected.
    if (!DossierOpen) {
        // No folder to work in: the new user is flagged connected when a
        // folder is opened, not before (the open command's login would
        // refuse a user already flagged).
        try {
            disconnectUserRow(UserName);
        } catch (const EngineError &e) {
            WriteErrorLog(e.message(), QStringLiteral("TMainForm.mnChangeLevelClick"));
        }
    }
    tdv::ui::defaultBeep();
    messageBox(T("strstrInformation"),
               T("strmsgYouHaveAccess") + QStringLiteral("  ") + QString::number(UserLevel),
               Icon::Information);
    // The previous user's name is handed over after the level message.
    AdoptLoggedInUser(previous);
}

// ============================================================================
// Restore requested on the command line
// ============================================================================

void TMainForm::restoreRequestedAtStart()
{
    // The request is used once, whatever comes of it.
    const QString file = RestoreFile;
    // Cleared before any check, so the request is tried only once even when it fails.
    RestoreAtStart = false;
    RestoreFile.clear();

    // The restore entry must exist in the backup library, and the file must be a readable file,
    // before anything is closed.
    if (!LibraryHasEntry(TradivoLibrary::Sauvegra, "fmBackupRestore")) {
        tdv::ui::warningBeep();
        messageBox(T("strstrRestoringFolder"), T("strmsgRestoreNotAvailable"), Icon::Information);
        return;
    }
    if (!QFileInfo(file).isFile() || !QFileInfo(file).isReadable()) {
        tdv::ui::warningBeep();
        errorBox(T("strmsgRestoreFileNotFound") + QStringLiteral("\r") + file);
        return;
    }
    if (FirstStart) {
        tdv::ui::warningBeep();
        informationBox("strmsgMustFinishInstallation");
        return;
    }
    if (DossierOpen) {
        tdv::ui::warningBeep();
        if (messageBox(T("strstrConfirm"), T("strmsgConfirmCloseFloder"), Icon::Question, Buttons::YesNo,
                       this) != tdv::ui::mrYes)
            return;
        ResetShellToClosed();
        // Closed with skipBackup false, so the automatic backup may run before the restore.
        CloseDossier(false);
    }
    activateSession(true);
    if (!AskPassword(T("strstrRestoringFolder")))
        return;
    // As with the restore menu command, level 4 and a cleared user row are needed.
    requireLevel(4);
    disconnectUserRowOrAbort(QStringLiteral("TMainForm.mnRestaurerClick"));

    // The file is passed on, so the user must confirm the target folder and file; the open list
    // follows only when a folder was chosen and confirmed.
    if (BackupRestoreDossier(false, file))
        mnOpenDossierClick();
}
