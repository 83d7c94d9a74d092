#include "shell/app/TfmListeDossier.h"

#include "datalayer/TDataModule1.h"
#include "datalayer/TfmCreateTable.h"
#include "datalayer/Uroutine.h"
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

TfmListeDossier::TfmListeDossier(QWidget *owner) : Form(owner, kModule)
{
    setWindowTitle(QStringLiteral("Liste des dossiers"));
    setSizeGripEnabled(true);

    auto *outer = new QVBoxLayout(this);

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
    outer->addLayout(head);

    auto *nameRow = new QHBoxLayout;
    lblNomDossier =
        named(new QLabel(QStringLiteral("Liste des dossiers"), this), QStringLiteral("lblNomDossier"));
    edNomDossier = named(new QLineEdit(this), QStringLiteral("edNomDossier"));
    edNomDossier->setMaxLength(kNameLength);
    // Only typed characters reach the box (see eventFilter).
    edNomDossier->setContextMenuPolicy(Qt::NoContextMenu);
    edNomDossier->setAcceptDrops(false);
    edNomDossier->installEventFilter(this);
    lblNomDossier->setBuddy(edNomDossier);
    nameRow->addWidget(lblNomDossier);
    nameRow->addWidget(edNomDossier, 1);
    outer->addLayout(nameRow);

    DBGrid1 = new tdv::ui::DataGrid(nullptr, this, QStringLiteral("DBGrid1"));
    if (DataModule1)
        DBGrid1->setDataSource(&DataModule1->dsTableAlias);
    DBGrid1->setReadOnly(true);
    DBGrid1->setRowHeight(25);
    DBGrid1->setMinimumHeight(160);
    outer->addWidget(DBGrid1, 1);

    auto *buttons = new QHBoxLayout;
    outer->addLayout(buttons);
    cmdHelp = addButton(QStringLiteral("cmdHelp"), QStringLiteral("&Aide"), tdv::ui::mrNone, buttons);
    cmdUpdate = addButton(QStringLiteral("cmdUpdate"), QStringLiteral("Mettre à jour le dossier"),
                          tdv::ui::mrNone, buttons);
    cmdUpdate->setEnabled(false);
    buttons->addStretch(1);
    cmdOk = addButton(QStringLiteral("cmdOk"), QStringLiteral("&Ouvir"), tdv::ui::mrNone, buttons);
    cmdCancel = addButton(QStringLiteral("cmdCancel"), QStringLiteral("&Annuler"), tdv::ui::mrNo, buttons);

    tdv::ui::connectAction(cmdOk, &QPushButton::clicked, this, &TfmListeDossier::cmdOkClick);
    tdv::ui::connectAction(cmdHelp, &QPushButton::clicked, this,
                           [] { OpenHelpUrl(WebSiteAddress() + QStringLiteral("/gestion-des-dossiers")); });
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

QString TfmListeDossier::text(const QString &key, const QString &french) const
{
    return tdv::i18n::message(kModule, key, french);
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
        cmdOk->setText(text(QStringLiteral("cmdOk.Caption"), QStringLiteral("&Ouvir")));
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
    tdv::ui::guarded([] {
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
    });
    lblInfo->setVisible(!lblInfo->text().isEmpty());
    Form::showEvent(event);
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
    Form::keyPressEvent(event);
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
            return Form::eventFilter(watched, event);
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
    return Form::eventFilter(watched, event);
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
        EngineConfig::instance().setAlias(alias, NetworkDrive + QStringLiteral("/") + alias +
                                                     QStringLiteral("/data"));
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

void TfmListeDossier::createFolder()
{
    TDataModule1 &dm = dataModule();
    const QString name = edNomDossier->text();
    if (name.isEmpty()) {
        refuse(QStringLiteral("strmsgSocieteObligatoire"),
               QStringLiteral("Veuillez entrer le nom de la société à créer."));
        return;
    }
    if (!isAcceptableFolderName(name)) {
        refuse(QStringLiteral("strmsgInvalidFolderName"),
               QStringLiteral(
                   "Nom de dossier non valide : utilisez des lettres, des chiffres et des points, sans "
                   "point au début."));
        return;
    }

    tdv::db::Table &folders = dm.table_alias;
    if (!folders.isActive())
        folders.open();
    // The rows are read as they are now, other workstations included.
    folders.refresh();
    bool listed = false;
    folders.disableControls();
    try {
        for (folders.first(); !folders.eof() && !listed; folders.next())
            listed = folders.fieldByName(QStringLiteral("Nom_alias"))->asString() == name;
    } catch (...) {
        folders.enableControls();
        throw;
    }
    folders.enableControls();
    if (listed) {
        refuse(QStringLiteral("strmsgCannotCreateSameFolder"),
               QStringLiteral("Un nom de dossier identique existe déjà..!"));
        return;
    }

    const QString folder = AppDir + name;
    const QString dataFolder = folder + QStringLiteral("/data");
    // The path is stored in als_db: a longer one would be cut there.
    if (folder.size() > kPathLength) {
        refuse(QStringLiteral("strmsgFolderPathTooLong"),
               QStringLiteral("Le chemin du dossier est trop long, choisissez un nom plus court :\r"),
               folder);
        return;
    }
    // A folder left on disk with a company in it is never taken over.
    if (holdsCompanyTables(dataFolder)) {
        refuse(QStringLiteral("strmsgFolderHoldsCompany"),
               QStringLiteral("Ce dossier contient déjà une société, choisissez un autre nom :\r"), folder);
        return;
    }

    for (const QString &path : {folder, dataFolder, folder + QStringLiteral("/sigle")})
        if (!QDir().mkpath(path)) {
            refuse(QStringLiteral("strmsgCannotCreateFolder"),
                   QStringLiteral("Impossible de créer le dossier :\r"), path);
            return;
        }

    // An alias of that name (any case) already names another database: the
    // engine keeps it, and the user is offered another name.
    EngineConfig &config = EngineConfig::instance();
    bool aliasRefused = config.hasAlias(name);
    if (!aliasRefused) {
        try {
            config.setAlias(name, dataFolder);
        } catch (const EngineError &e) {
            WriteErrorLog(e.message(), QStringLiteral("TfmListeDossier.cmdOkClick"));
            aliasRefused = true;
        }
    }
    if (aliasRefused) {
        refuse(QStringLiteral("strmsgEnterAnotherFolderName"),
               QStringLiteral("Veuillez saisir un nom différent. Relancer l'application, sinon."));
        edNomDossier->setText(name + QStringLiteral("_1"));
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
        throw;
    }

    QString journal;
    LoadLangString(2428, journal);
    dm.LogTransaction(journal + QStringLiteral(" : ") + name);

    folders.close();
    folders.open();
    folders.append();
    folders.fieldByName(QStringLiteral("Nom_alias"))->setAsString(name);
    folders.fieldByName(QStringLiteral("Date_creation"))->setAsDate(QDate::currentDate());
    folders.fieldByName(QStringLiteral("Chemin"))->setAsString(folder);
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
