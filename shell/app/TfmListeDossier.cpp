#include "shell/app/TfmListeDossier.h"

#include "datalayer/TDataModule1.h"
#include "datalayer/folders/CompanyFolders.h"
#include "datalayer/folders/ConnectionSettings.h"
#include "datalayer/folders/FolderList.h"
#include "datalayer/routines/Uroutine.h"
#include "datalayer/schema/TfmCreateTable.h"
#include "platform/db/Database.h"
#include "platform/db/EngineConfig.h"
#include "platform/db/Errors.h"
#include "platform/db/Session.h"
#include "platform/db/dataset/Field.h"
#include "platform/db/dataset/Table.h"
#include "platform/i18n/PictureLibrary.h"
#include "platform/i18n/Translator.h"
#include "platform/ui/Cursors.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/DataSource.h"
#include "platform/ui/Guard.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/kit/Columns.h"
#include "shell/HelpLinks.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

using tdv::db::EngineConfig;
using tdv::db::EngineError;
using tdv::ui::GridColumn;
using tdv::ui::named;

namespace {

const QString kModule = QStringLiteral("TfmListeDossier");
const QString kPickCaption = QStringLiteral("&OK");
// als_db: Nom_alias holds 50 characters, Chemin 100.
constexpr int kNameLength = 50;
constexpr int kPathLength = 100;

bool isNameCharacter(QChar c)
{
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'.';
}

// A name that becomes a folder of the program folder and an engine alias:
// the characters the name box accepts, and no leading dot (".", "..",
// hidden folders).
bool isAcceptableFolderName(const QString &name)
{
    return !name.isEmpty() && !name.startsWith(u'.') &&
           std::all_of(name.begin(), name.end(), isNameCharacter);
}

// Folders and files of the program folder itself and names the database
// server keeps: a company never takes them, in any letter case.
bool isProgramFolderName(const QString &name)
{
    return tdv::data::isReservedCompanyName(name);
}

// The entry of the program folder whose name is `name` in another letter
// case (or the same), empty when there is none.
QString entryOnDisk(const QString &name)
{
    const QDir root(AppDir);
    if (QFileInfo::exists(root.filePath(name)))
        return name;
    const QStringList entries =
        root.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &entry : entries)
        if (entry.compare(name, Qt::CaseInsensitive) == 0)
            return entry;
    return {};
}

// True when `dataFolder` already holds a company database with tables.
bool holdsCompanyTables(const QString &dataFolder)
{
    if (!QFileInfo::exists(dataFolder + QLatin1Char('/') + QLatin1String(tdv::db::kDatabaseFileName)))
        return false;
    tdv::db::Database probe(nullptr, QStringLiteral("TfmListeDossier.probe"));
    probe.setDirectory(dataFolder);
    probe.open();
    const bool any = !probe.tableNames().isEmpty();
    probe.close();
    return any;
}

TDataModule1 &dataModule()
{
    if (!DataModule1)
        throw EngineError(tdv::db::ErrorCode::InvalidState, QStringLiteral("The data module does not exist"));
    return *DataModule1;
}

} // namespace

TfmListeDossier::TfmListeDossier(QWidget *owner) : ListWindow(owner, kModule)
{
    setWindowTitle(QStringLiteral("Liste des dossiers"));

    auto *head = new QHBoxLayout;
    Image1 = named(new QLabel(this), QStringLiteral("Image1"));
    Image1->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    Image1->hide();
    head->addWidget(Image1);
    lblInfo = named(new QLabel(this), QStringLiteral("lblInfo"));
    QFont bold = lblInfo->font();
    bold.setBold(true);
    lblInfo->setFont(bold);
    lblInfo->setWordWrap(true);
    head->addWidget(lblInfo, 1);
    topArea()->addLayout(head);

    auto *nameRow = new QHBoxLayout;
    lblNomDossier =
        named(new QLabel(QStringLiteral("Nom de la société :"), this), QStringLiteral("lblNomDossier"));
    edNomDossier = named(new QLineEdit(this), QStringLiteral("edNomDossier"));
    edNomDossier->setPlaceholderText(
        QStringLiteral("lettres sans accent, chiffres et points (ex. : Societe2)"));
    edNomDossier->setMaxLength(kNameLength);
    // Only typed characters reach the box (see eventFilter).
    edNomDossier->setContextMenuPolicy(Qt::NoContextMenu);
    edNomDossier->setAcceptDrops(false);
    edNomDossier->installEventFilter(this);
    lblNomDossier->setBuddy(edNomDossier);
    nameRow->addWidget(lblNomDossier);
    nameRow->addWidget(edNomDossier, 1);
    topArea()->addLayout(nameRow);

    // Without the data module the grid stays empty.
    tdv::ui::DataSource *folders =
        DataModule1 ? &DataModule1->dsTableAlias
                    : new tdv::ui::DataSource(nullptr, this, QStringLiteral("dsNoFolders"));
    DBGrid1 = addGrid(folders, QStringLiteral("DBGrid1"));
    DBGrid1->setRowHeight(25);
    DBGrid1->setMinimumHeight(160);

    cmdHelp = addStandardButton(tdv::ui::kit::StandardButton::Help);
    onHelp = [] { OpenHelpUrl(WebSiteAddress() + QStringLiteral("/gestion-des-dossiers")); };
    // Beside Help at the left end; it stays disabled.
    cmdUpdate = addButton(QStringLiteral("cmdUpdate"), QStringLiteral("Mettre à jour le dossier"));
    buttonRow()->removeWidget(cmdUpdate);
    buttonRow()->insertWidget(1, cmdUpdate);
    cmdUpdate->setEnabled(false);
    // OK runs the mode's action, which sets the result itself.
    cmdOk =
        addStandardButton(tdv::ui::kit::StandardButton::Ok, {}, QStringLiteral("&Ouvrir"), tdv::ui::mrNone);
    // Return reaches it through the grid and the name box only.
    cmdOk->setDefault(false);
    // The callers read No as cancelled.
    cmdCancel = addStandardButton(tdv::ui::kit::StandardButton::Cancel, {}, {}, tdv::ui::mrNo);

    tdv::ui::connectAction(cmdOk, &QPushButton::clicked, this, &TfmListeDossier::cmdOkClick);
    connect(DBGrid1, &tdv::ui::DataGrid::enterPressed, cmdOk, &QPushButton::click);
    connect(DBGrid1, &tdv::ui::DataGrid::recordDoubleClicked, this, [this] {
        if (mode() != Create)
            cmdOk->click();
    });

    resize(720, 360);
    translate({}, [this] {
        setColumns();
        applyModeCaption();
    });
    setColumns();
}

TfmListeDossier::~TfmListeDossier()
{
    DBGrid1->setDataSource(nullptr);
}

void TfmListeDossier::setColumns()
{
    tdv::ui::kit::setColumns(DBGrid1, kModule,
                             {{"Row_No", "N°", 40},
                              {"Nom_alias", "Dossier", 130},
                              {"Chemin", "Chemin", 270},
                              {"Date_creation", "Création", 80},
                              {"Fix", "Fix", 40},
                              {"NetDir", "NetDir", 64},
                              {"LocalUse", "Local", 50}});
}

void TfmListeDossier::SetMode(Mode mode)
{
    explicitMode_ = mode;
    const bool create = mode == Create;
    lblNomDossier->setVisible(create);
    edNomDossier->setVisible(create);
    applyModeCaption();
}

void TfmListeDossier::applyModeCaption()
{
    switch (explicitMode_) {
    case Open:
        cmdOk->setText(text(QStringLiteral("cmdOk.Caption"), QStringLiteral("&Ouvrir")));
        break;
    case Create:
        cmdOk->setText(QStringLiteral("&") + text(QStringLiteral("strstrCreer"), QStringLiteral("Créer")));
        break;
    case Pick:
        cmdOk->setText(kPickCaption);
        break;
    default:
        break;
    }
}

TfmListeDossier::Mode TfmListeDossier::mode() const
{
    if (explicitMode_ >= 0)
        return Mode(explicitMode_);
    if (cmdOk->text() == kPickCaption)
        return Pick;
    return edNomDossier->isVisibleTo(this) ? Create : Open;
}

void TfmListeDossier::SetPicture(const QString &pictureName)
{
    Image1->setPixmap(tdv::i18n::picture(pictureName, 48));
    Image1->setVisible(!pictureName.isEmpty());
}

void TfmListeDossier::showEvent(QShowEvent *event)
{
    const bool openMode = mode() == Open;
    tdv::ui::guarded([openMode] {
        tdv::db::Table &folders = dataModule().table_alias;
        // The callers open the list; a window shown without it still lists the folders.
        if (!folders.isActive())
            folders.open();
        // Yes and no in the interface language rather than the engine's words.
        for (const char *name : {"Fix", "LocalUse"})
            if (tdv::db::Field *flag = folders.findField(QString::fromLatin1(name)))
                flag->onGetText = [](tdv::db::Field &f, QString &out, bool) {
                    out =
                        f.isNull() ? QString()
                        : f.asBoolean()
                            ? tdv::i18n::message(kModule, QStringLiteral("strstrYes"), QStringLiteral("Oui"))
                            : tdv::i18n::message(kModule, QStringLiteral("strstrNo"), QStringLiteral("Non"));
                };
        // Paths under the program folder are stored relative to it: the
        // list shows where each company is.
        if (tdv::db::Field *path = folders.findField(QStringLiteral("Chemin")))
            path->onGetText = [](tdv::db::Field &f, QString &out, bool) {
                out = QDir::toNativeSeparators(FolderPathOf(f.asString()));
            };
        // The company last opened or just created is the one selected (a
        // pick for a deletion or a restore always starts from the top).
        if (openMode && !AliasName.isEmpty())
            folders.locate(QStringLiteral("Nom_alias"), AliasName, tdv::db::LocateOption::CaseInsensitive);
    });
    lblInfo->setVisible(!lblInfo->text().isEmpty());
    ListWindow::showEvent(event);
    if (edNomDossier->isVisibleTo(this))
        edNomDossier->setFocus();
    else
        DBGrid1->setFocus();
}

void TfmListeDossier::keyPressEvent(QKeyEvent *event)
{
    // Escape is the cancel button's No, as the window's callers read it.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        done(tdv::ui::mrNo);
        return;
    }
    ListWindow::keyPressEvent(event);
}

bool TfmListeDossier::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == edNomDossier && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        switch (key->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            cmdOk->click();
            return true;
        case Qt::Key_Escape:
        case Qt::Key_Backspace:
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
            return ListWindow::eventFilter(watched, event);
        default:
            break;
        }
        // Letters, digits and the full stop only; a pasted text could bring
        // anything else.
        if (key->matches(QKeySequence::Paste))
            return true;
        const QString typed = key->text();
        if (!typed.isEmpty() && !(typed.size() == 1 && isNameCharacter(typed.at(0))))
            return true;
    }
    return ListWindow::eventFilter(watched, event);
}

void TfmListeDossier::cmdOkClick()
{
    switch (mode()) {
    case Pick:
        pickSelected();
        break;
    case Create:
        createFolder();
        break;
    case Open:
        openSelected();
        break;
    }
}

void TfmListeDossier::showNoFolder()
{
    tdv::ui::warningBeep();
    tdv::ui::messageBox(text(QStringLiteral("strstrInformation"), QStringLiteral("Information")),
                        text(QStringLiteral("strmsgNoFolder"),
                             QStringLiteral("Aucun dossier disponible... Vous devez en créé un.")),
                        tdv::ui::Icon::Information, tdv::ui::Buttons::Ok, this);
}

void TfmListeDossier::openSelected()
{
    tdv::db::Table &folders = dataModule().table_alias;
    if (!folders.isActive())
        folders.open();
    if (folders.isEmpty()) {
        showNoFolder();
        return;
    }
    AliasName = folders.fieldByName(QStringLiteral("Nom_alias"))->asString();
    setModalResult(tdv::ui::mrOk);
}

void TfmListeDossier::pickSelected()
{
    tdv::db::Table &folders = dataModule().table_alias;
    if (!folders.isActive())
        folders.open();
    if (folders.isEmpty()) {
        // Nothing to pick: the caller would read no row.
        showNoFolder();
        return;
    }
    if (InstallType == QLatin1String("C")) {
        // A client reaches the selected folder through the server's share.
        const QString alias = folders.fieldByName(QStringLiteral("Nom_alias"))->asString();
        EngineConfig::instance().setAlias(alias, tdv::data::networkShareFolder() + QStringLiteral("/") +
                                                     alias + QStringLiteral("/data"));
    }
    setModalResult(tdv::ui::mrOk);
}

void TfmListeDossier::refuse(const QString &messageKey, const QString &french, const QString &detail)
{
    tdv::ui::warningBeep();
    tdv::ui::messageBox(text(QStringLiteral("strstrError"), QStringLiteral("Erreur")),
                        text(messageKey, french) + detail, tdv::ui::Icon::Error, tdv::ui::Buttons::Ok, this);
    edNomDossier->setFocus();
}

QString TfmListeDossier::listedName(const QString &name)
{
    // The rows as they are now, other workstations included; read without
    // moving the window's table.
    return ListedFolderName(*dataModule().Session1.openDatabase(QStringLiteral("quelsor")), name);
}

TfmListeDossier::NameCheck TfmListeDossier::CheckNewFolderName(const QString &name)
{
    NameCheck check;
    auto refused = [&](const char *key, const QString &french, const QString &detail = {}) {
        check.messageKey = QString::fromLatin1(key);
        check.french = french;
        check.detail = detail;
        return check;
    };
    if (name.isEmpty())
        return refused("strmsgSocieteObligatoire",
                       QStringLiteral("Veuillez entrer le nom de la société à créer."));
    if (!isAcceptableFolderName(name))
        return refused("strmsgInvalidFolderName",
                       QStringLiteral("Nom de société non valide : utilisez des lettres sans accent, des "
                                      "chiffres et des points, sans point au début."));
    if (isProgramFolderName(name))
        return refused(
            "strmsgReservedFolderName",
            QStringLiteral("Ce nom est celui d'un dossier du programme, choisissez un autre nom :\r"), name);
    const QString listed = listedName(name);
    if (listed == name)
        return refused("strmsgCannotCreateSameFolder",
                       QStringLiteral("Une société du même nom existe déjà."));
    if (!listed.isEmpty())
        return refused(
            "strmsgSameFolderOtherCase",
            QStringLiteral("Une société du même nom existe déjà, écrit autrement (les majuscules et "
                           "minuscules ne comptent pas) :\r"),
            listed);

    const QString folder = AppDir + name;
    const QString onDisk = entryOnDisk(name);
    if (!onDisk.isEmpty()) {
        const QFileInfo entry(AppDir + onDisk);
        if (!entry.isDir())
            return refused(
                "strmsgReservedFolderName",
                QStringLiteral("Ce nom est celui d'un dossier du programme, choisissez un autre nom :\r"),
                onDisk);
        if (onDisk != name)
            return refused(
                "strmsgSameFolderOtherCase",
                QStringLiteral("Une société du même nom existe déjà, écrit autrement (les majuscules "
                               "et minuscules ne comptent pas) :\r"),
                onDisk);
        // A folder left on disk with a company in it is never taken over.
        if (holdsCompanyTables(folder + QStringLiteral("/data")))
            return refused(
                "strmsgFolderHoldsCompany",
                QStringLiteral("Ce dossier contient déjà une société, choisissez un autre nom :\r"), folder);
    }
    // The path is stored in als_db: a longer one would be cut there.
    if (folder.size() > kPathLength)
        return refused("strmsgFolderPathTooLong",
                       QStringLiteral("Le chemin du dossier est trop long, choisissez un nom plus court :\r"),
                       folder);
    // An alias of that name (any case) already names another database: the
    // engine keeps it.
    if (EngineConfig::instance().hasAlias(name)) {
        return refused("strmsgEnterAnotherFolderName",
                       QStringLiteral("Veuillez saisir un nom différent : ce nom désigne déjà une autre base "
                                      "de données."));
    }
    check.accepted = true;
    return check;
}

QString TfmListeDossier::ProposeFolderName(const QString &name)
{
    QString stem = name;
    while (!stem.isEmpty() && stem.back().isDigit())
        stem.chop(1);
    for (int n = 1; n < 1000; ++n) {
        const QString suffix = QString::number(n);
        const QString candidate = stem.left(kNameLength - int(suffix.size())) + suffix;
        if (candidate != name && CheckNewFolderName(candidate).accepted)
            return candidate;
    }
    return {};
}

QString TfmListeDossier::StoredFolderPath(const QString &folder)
{
    return ::StoredFolderPath(folder);
}

QString TfmListeDossier::FolderPathOf(const QString &stored)
{
    return ::FolderPathOf(stored);
}

void TfmListeDossier::createFolder()
{
    TDataModule1 &dm = dataModule();
    const QString name = edNomDossier->text();
    // An alias left by an interrupted creation of this very folder (it points
    // at the folder's data directory, which holds no tables) does not hold the
    // name; an alias naming any other database still does.
    {
        const EngineConfig &engine = EngineConfig::instance();
        if (engine.hasAlias(name) && QDir::cleanPath(engine.aliasPath(name)) ==
                                         QDir::cleanPath(AppDir + name + QStringLiteral("/data")))
            TfmCreateTable::ForgetIncompleteFolder(name);
    }
    // Everything is checked before anything is written on disk.
    const NameCheck check = CheckNewFolderName(name);
    if (!check.accepted) {
        refuse(check.messageKey, check.french, check.detail);
        // A name taken by another database: the box offers one that is free.
        if (check.messageKey == QLatin1String("strmsgEnterAnotherFolderName")) {
            const QString proposal = ProposeFolderName(name);
            if (!proposal.isEmpty())
                edNomDossier->setText(proposal);
        }
        return;
    }

    const QString folder = AppDir + name;
    const QString dataFolder = folder + QStringLiteral("/data");
    const bool folderExisted = QFileInfo::exists(folder);
    // What this creation made goes again when it fails: a refused name
    // leaves nothing behind.
    auto removeMadeFolders = [&] {
        if (!folderExisted)
            QDir(folder).removeRecursively();
    };
    for (const QString &path : {folder, dataFolder, folder + QStringLiteral("/sigle")})
        if (!QDir().mkpath(path)) {
            removeMadeFolders();
            refuse(QStringLiteral("strmsgCannotCreateFolder"),
                   QStringLiteral("Impossible de créer le dossier :\r"), path);
            return;
        }

    EngineConfig &config = EngineConfig::instance();
    try {
        config.setAlias(name, dataFolder);
    } catch (const EngineError &e) {
        WriteErrorLog(e.message(), QStringLiteral("TfmListeDossier.cmdOkClick"));
        removeMadeFolders();
        refuse(QStringLiteral("strmsgEnterAnotherFolderName"),
               QStringLiteral(
                   "Veuillez saisir un nom différent : ce nom désigne déjà une autre base de données."));
        return;
    }

    try {
        dm.Session1.setActive(true);
        dm.mydb.close();
        dm.mydb.setAliasName(name);
        dm.mydb.open();
        tdv::ui::BusyCursor hourglass;
        TfmCreateTable creator(this);
        creator.StepPauseMs = CreationStepPauseMs;
        creator.SetDossierAlias(name);
        creator.CreateDossierTables();
    } catch (...) {
        // Nothing was created (one transaction): the name stays free for a
        // new attempt once the cause is mended.
        dm.mydb.close();
        config.removeAlias(name);
        removeMadeFolders();
        throw;
    }

    const QString journal = LoadLangString(2428);
    dm.LogTransaction(journal + QStringLiteral(" : ") + name);

    tdv::db::Table &folders = dm.table_alias;
    folders.close();
    folders.open();
    folders.append();
    folders.fieldByName(QStringLiteral("Nom_alias"))->setAsString(name);
    folders.fieldByName(QStringLiteral("Date_creation"))->setAsDate(QDate::currentDate());
    // Relative to the program folder: a copied or moved installation keeps
    // finding its own companies.
    folders.fieldByName(QStringLiteral("Chemin"))->setAsString(StoredFolderPath(folder));
    folders.fieldByName(QStringLiteral("LocalUse"))->setAsBoolean(true);
    folders.post();
    folders.flushBuffers();
    folders.close();

    dm.mydb.close();
    dm.mydb.setAliasName(name);
    dm.mydb.open();
    dm.Session1.setActive(true);
    dm.Session1.removeAllPasswords();
    dm.Session1.addPassword(config.tablePassword());
    AliasName = name;
    setModalResult(tdv::ui::mrOk);
}
