/*
 * A dialog that backs up or restores the company database held by a TDM1, its mode fixed at
 * construction. The constructor builds the widgets and fills the path field from the user's saved
 * backup folder or from the given archive, and OK routes to DoBackup or DoRestore. Both check the
 * path, fill a request with the company and common databases and the user, and hand it to
 * backupCompany or restoreCompany through run. run catches archive and engine errors, shows them
 * and leaves the window open for another try. Progress and the current file flow back through
 * callbacks into the bar and label; success sets a flag and closes with OK.
 */
#include "libs/backup/ui/TfmBackup.h"

#include "datalayer/routines/Uroutine.h"
#include "libs/backup/ops/CompanyBackup.h"
#include "libs/common/TDM1.h"
#include "platform/db/EngineConfig.h"
#include "platform/db/Errors.h"
#include "platform/i18n/Translator.h"
#include "platform/os/Workstation.h"
#include "platform/ui/Cursors.h"
#include "platform/ui/Form.h"
#include "platform/ui/MessageBox.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

using tdv::ui::Buttons;
using tdv::ui::Icon;

namespace {

// Translated texts looked up under the TfmBackup section; each lookup passes a key together with
// the French text.
const tdv::ui::Texts T(QStringLiteral("TfmBackup"));

// Beeps first, then shows the text in a box with the error icon.
void errorBox(const QString &text)
{
    tdv::ui::warningBeep();
    tdv::ui::messageBox(T("strstrError", "Erreur"), text, Icon::Error);
}

} // namespace

TfmBackup::TfmBackup(QWidget *owner, Mode mode, TDM1 &dm, qint32 userId, const QString &userName,
                     const QString &restoreFile)
    : Form(owner, QStringLiteral("TfmBackup")), mode_(mode), dm_(dm), userId_(userId), userName_(userName)
{
    setWindowTitle(QStringLiteral("Programme de sauvegarde des données"));
    auto *outer = new QVBoxLayout(this);
    auto *group = tdv::ui::named(new QGroupBox(QStringLiteral("Sélection du lecteur :  "), this),
                                 QStringLiteral("GroupBox1"));
    auto *row = new QHBoxLayout(group);
    row->addWidget(
        tdv::ui::named(new QLabel(QStringLiteral("Emplacement"), group), QStringLiteral("Label1")));
    edDirectory = tdv::ui::named(new QLineEdit(group), QStringLiteral("edDirectory"));
    // Read-only, so the path changes only through the ... picker or from code.
    edDirectory->setReadOnly(true);
    edDirectory->setMinimumWidth(360);
    row->addWidget(edDirectory);
    cmdOpen = tdv::ui::named(new QPushButton(QStringLiteral("..."), group), QStringLiteral("cmdOpen"));
    row->addWidget(cmdOpen);
    outer->addWidget(group);
    lblFile = tdv::ui::named(new QLabel(this), QStringLiteral("lblFile"));
    outer->addWidget(lblFile);
    pbProgress = tdv::ui::named(new QProgressBar(this), QStringLiteral("pbProgress"));
    pbProgress->setValue(0);
    outer->addWidget(pbProgress);
    cmdOk = addButton(QStringLiteral("cmdOk"), QStringLiteral("&OK"));
    // Only Cancel is given a result here; OK is wired to cmdOkClick below and closes the dialog
    // only when DoBackup or DoRestore succeeds.
    cmdCancel = addButton(QStringLiteral("cmdCancel"), QStringLiteral("&Annuler"), tdv::ui::mrCancel);
    cmdOk->setDefault(true);
    translate();

    // The label starts with the parent of the database directory, e.g. /data/Test gives /data;
    // later it shows each file being processed and, after a backup, the archive path.
    const QString folderText = QFileInfo(dm.Database1.directory()).absolutePath();
    if (mode == Mode::Backup) {
        setWindowTitle(T("strstrBackupFolderOf", "Sauvegarde du dossier :   ") + dm.Database1.aliasName());
        // Backup mode starts from the folder stored in this user's backup settings.
        edDirectory->setText(tdv::backup::readUserBackupSettings(dm.Database1, userId).backupPath);
    } else {
        setWindowTitle(T("strstrRestoringFolder", "Restauration de dossier") + QLatin1Char(' ') +
                       dm.Database1.aliasName());
        edDirectory->setText(restoreFile);
    }
    lblFile->setText(folderText);
    connect(cmdOpen, &QPushButton::clicked, this, [this] { cmdOpenClick(); });
    connect(cmdOk, &QPushButton::clicked, this, [this] { cmdOkClick(); });
}

void TfmBackup::cmdOpenClick()
{
    if (mode_ == Mode::Backup) {
        // Backup asks for a folder and restore for a .bkp file; a cancelled picker returns an
        // empty string, which keeps the current path.
        const QString dir = QFileDialog::getExistingDirectory(
            this, T("strstrChooseFolder", "Dossier de sauvegarde"), edDirectory->text());
        if (!dir.isEmpty())
            edDirectory->setText(dir);
    } else {
        const QString file =
            QFileDialog::getOpenFileName(this, T("strstrChooseArchive", "Fichier de sauvegarde"),
                                         edDirectory->text(), QStringLiteral("*.bkp"));
        if (!file.isEmpty())
            edDirectory->setText(file);
    }
}

void TfmBackup::cmdOkClick()
{
    if (mode_ == Mode::Backup)
        DoBackup();
    else
        DoRestore();
}

void TfmBackup::progress(qint64 position, qint64 total)
{
    // Scales the position to 0..1000 so that large byte counts fit the bar's int range, e.g. 250
    // of 1000000 gives 0 and 500000 gives 500; an unknown or zero total shows the bar full at 1 of
    // 1.
    pbProgress->setMaximum(total > 0 ? 1000 : 1);
    pbProgress->setValue(total > 0 ? int(position * 1000 / total) : 1);
    // Repaints the bar and label during the long operation while skipping user input, so a click
    // cannot start a second run mid-way.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

tdv::backup::ArchiveCallbacks TfmBackup::callbacks()
{
    tdv::backup::ArchiveCallbacks cb;
    cb.progress = [this](qint64 p, qint64 t) { progress(p, t); };
    cb.fileStarted = [this](const QString &path) { lblFile->setText(path); };
    return cb;
}

// Runs the operation under a wait cursor with OK disabled and returns true on success, with OK
// still disabled. Only ArchiveError and EngineError are caught here; any other exception passes to
// the caller.
bool TfmBackup::run(const std::function<void()> &operation)
{
    cmdOk->setEnabled(false);
    QString failure;
    try {
        tdv::ui::WaitCursor wait;
        operation();
        return true;
    } catch (const tdv::backup::ArchiveError &e) {
        failure = e.text();
    } catch (const tdv::db::EngineError &e) {
        failure = e.message();
    }
    // The window stays open for another try.
    cmdOk->setEnabled(true);
    pbProgress->setValue(0);
    errorBox(failure);
    return false;
}

void TfmBackup::DoBackup()
{
    const QString folder = edDirectory->text();
    // An empty path, or one that is not an existing folder, stops before any work with a single
    // error box.
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
        errorBox(T("strmsgBackupPathDontExists", "Vous avez indiqué un chemin de sauvegarde inexistant."));
        return;
    }
    // Refuses a folder that driveKind reports as a CD drive.
    if (tdv::os::driveKind(folder) == QLatin1String("cd")) {
        errorBox(T("strmsgMustNotCdRom", "L'unité de sauvegarde ne doit pas être un CD-ROM !"));
        return;
    }
    tdv::backup::BackupRequest request;
    request.company = &dm_.Database1;
    request.common = &dm_.Common();
    request.userName = userName_;
    request.userId = userId_;
    request.targetFolder = folder;
    request.callbacks = callbacks();
    // On success the label shows the archive path that the backup returned; on failure run has
    // already shown the error.
    if (!run([&] { lblFile->setText(tdv::backup::backupCompany(request).archive); }))
        return;
    // Reached only on success; the flag is what BackupMade reports afterwards.
    backupMade_ = true;
    tdv::ui::messageBox(T("strstrConfirmation", "Confirmation"),
                        T("strmsgBakSuccessfully", "La sauvegarde s'est bien effectuée."), Icon::Information);
    setModalResult(tdv::ui::mrOk);
}

void TfmBackup::DoRestore()
{
    const QString archive = edDirectory->text();
    // The overwrite question comes before the archive check, and answering No returns without any
    // further message.
    tdv::ui::warningBeep();
    if (tdv::ui::messageBox(T("strstrConfirmation", "Confirmation"),
                            T("strmsgEraseTarget", "Le dossier cible sera écrasé. Continuez ?"),
                            Icon::Question, Buttons::YesNo, this) != tdv::ui::mrYes)
        return;
    // A missing path, or one that is not a file, ends with an error box after the user has already
    // agreed.
    if (archive.isEmpty() || !QFileInfo(archive).isFile()) {
        errorBox(T("strmsgBakFileNotFound", "Fichier de sauvegarde introuvable !\rSon chemin a peut-être été "
                                            "déplacé."));
        return;
    }
    // Language 2 gives English date formatting; every other language gives French.
    const QLocale locale(tdv::i18n::Translator::instance().language() == 2 ? QLocale::English
                                                                           : QLocale::French);
    // The archive file's modification date is shown as the backup date. Answering No shows a
    // cancellation notice instead of restoring.
    if (tdv::ui::messageBox(
            T("strstrConfirmation", "Confirmation"),
            T("strmsgBakDate", "Cette sauvegarde a été effectuée le") + QStringLiteral(" : ") +
                locale.toString(QFileInfo(archive).lastModified().date(), QLocale::ShortFormat) +
                QStringLiteral("\r") + T("strmsgConfirmRestore", "Confirmez-vous la restauration ?"),
            Icon::Question, Buttons::YesNo, this) != tdv::ui::mrYes) {
        tdv::ui::messageBox(T("strstrBackupFolder", "Sauvegarde de dossier"),
                            T("strmsgCanceledByuser", "Opération annulée par l'utilisateur"),
                            Icon::Information);
        return;
    }
    tdv::backup::RestoreRequest request;
    request.archive = archive;
    request.company = &dm_.Database1;
    request.common = &dm_.Common();
    request.userName = userName_;
    request.userId = userId_;
    // A client's companies lie in the application share.
    request.programFolder = InstallType == QLatin1String("C") && !NetAppPath.isEmpty() ? NetAppPath : AppDir;
    request.callbacks = callbacks();
    // restoreCompany gets the program folder chosen above along with the databases, user and
    // callbacks; any caught error leaves restoreMade_ false.
    if (!run([&] { tdv::backup::restoreCompany(request); }))
        return;
    restoreMade_ = true;
    tdv::ui::messageBox(T("strstrConfirmation", "Confirmation"),
                        T("strmsgRestoreSuccessfully", "La restauration s'est bien effectuée."),
                        Icon::Information);
    // Reached only when restoreCompany returned without an error, after the flag read by
    // RestoreMade is set.
    setModalResult(tdv::ui::mrOk);
}
