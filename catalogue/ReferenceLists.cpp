/*
 * Handles the reference lists that pick and edit labelled codes. TLabelListWindow binds a grid to
 * one reference table (its key and label columns), adds a live search on the label, adds Add,
 * Modify and Delete commands, and maps OK to mrOk and anything else to mrNo. The units, packaging,
 * brand and status lists give their columns and their own Add and Modify. Each asks for a label in
 * an input box, writes through addReference or renameReference, logs, and then calls locate(code)
 * to refresh and select the row. Remove is shared: it deletes in the company database, or in the
 * common database across every company folder. Shipping modes use their own list and a
 * label-and-delay card that write to the common database.
 */
#include "catalogue/ReferenceLists.h"

#include "datalayer/ReferenceTables.h"
#include "datalayer/TDataModule1.h"
#include "platform/db/Database.h"
#include "platform/db/dataset/DataSet.h"
#include "platform/db/dataset/Table.h"
#include "platform/i18n/Translator.h"
#include "platform/ui/Cursors.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/DataSource.h"
#include "platform/ui/Guard.h"
#include "platform/ui/InputBox.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/kit/Columns.h"
#include "shell/kit/DataModule.h"
#include "shell/kit/References.h"

#include <QColor>
#include <QLineEdit>
#include <QSpinBox>

using namespace tdv::ui;
using tdv::data::ReferenceTable;

// ---- the label lists ------------------------------------------------------------------

TLabelListWindow::TLabelListWindow(QWidget *owner, const QString &systemName, DataSource *source,
                                   const ReferenceTable &table, bool common)
    : ListWindow(owner, systemName), table_(table), common_(common)
{
    addGrid(source, QStringLiteral("DBGrid1"));
    grid()->setAlternateRowColor(QColor(255, 255, 221));
    addLiveSearch(table.label);
    // The number given to each write command is 5 for common tables. Company tables pass 3 for add
    // and modify and 4 for delete.
    addWriteCommand(QStringLiteral("cmdAdd"), QStringLiteral("A&jouter"), common ? 5 : 3, [this] { Add(); });
    addWriteCommand(QStringLiteral("cmdModify"), QStringLiteral("&Modifier"), common ? 5 : 3,
                    [this] { Modify(); });
    addWriteCommand(QStringLiteral("cmdDelete"), QStringLiteral("&Supprimer"), common ? 5 : 4,
                    [this] { Remove(); });
    addButtonGap();
    addStandardButton(kit::StandardButton::Ok);
    // Cancel is given mrNo, and Execute folds every result other than mrOk into mrNo, so callers
    // only ever see those two.
    addStandardButton(kit::StandardButton::Cancel, {}, {}, mrNo);
    chooseOnDoubleClick();
    // Activating a row closes the list with mrOk, so that row becomes the pick read through
    // currentCode() and currentLabel().
    connect(grid(), &QAbstractItemView::activated, this, [this] { setModalResult(mrOk); });
}

int TLabelListWindow::Execute()
{
    tdv::db::DataSet *ds = dataSet();
    // The data set is opened only when it is closed, so a shared table that is already open keeps
    // its state.
    if (ds && !ds->isActive())
        ds->open();
    const int result = exec();
    return result == mrOk ? mrOk : mrNo;
}

// Returns 0 when there is no data set, or when it is closed or empty.
int TLabelListWindow::currentCode() const
{
    tdv::db::DataSet *ds = dataSet();
    if (!ds || !ds->isActive() || ds->isEmpty())
        return 0;
    return ds->fieldByName(table_.key)->asInteger();
}

QString TLabelListWindow::currentLabel() const
{
    tdv::db::DataSet *ds = dataSet();
    if (!ds || !ds->isActive() || ds->isEmpty())
        return {};
    return ds->fieldByName(table_.label)->asString();
}

void TLabelListWindow::locate(int code)
{
    refresh();
    if (tdv::db::DataSet *ds = dataSet())
        ds->locate(table_.key, code);
}

tdv::db::Database &TLabelListWindow::database() const
{
    // Common tables live in the database shared by the companies, the others in the current
    // company's mydb.
    return common_ ? commonDatabase() : dm().mydb;
}

void TLabelListWindow::Remove()
{
    // The refresh comes first so that the row deleted is the current one in up-to-date data.
    refresh();
    if (!dataSet() || dataSet()->isEmpty())
        return;
    const int code = currentCode();
    if (common_) {
        // A common row is detached in every company folder, or in none.
        const auto folders = everyCompanyFolder(objectName(), text("strstrError", QStringLiteral("Erreur")));
        WaitCursor wait;
        tdv::data::deleteReference(database(), table_, code, folders->databases());
    } else {
        WaitCursor wait;
        // A company table passes only its own database as the folder list.
        tdv::data::deleteReference(dm().mydb, table_, code, {&dm().mydb});
    }
    // The log line joins the translated verb and the subclass's logWord_, for example "Suppression
    // marque".
    dm().LogTransaction(text("strstrLogDelete", QStringLiteral("Suppression")) + QLatin1Char(' ') + logWord_);
}

TfmUniteMesure::TfmUniteMesure(QWidget *owner)
    : TLabelListWindow(owner, QStringLiteral("TfmUniteMesure"), &DataModule1->dsUniteMesure,
                       tdv::data::units())
{
    kit::setColumns(
        grid(), objectName(),
        {{"Code_UM", "Code", 0}, {"Unite_Mesure", "Intitulé", 200}, {"Unite_Mesure_Arabe", "", 0}});
    // Columns 0 (code) and 2 (Arabic label) follow the order given to setColumns. They are set up
    // but hidden, so only the label shows.
    grid()->setColumnHidden(0, true);
    grid()->setColumnHidden(2, true);
    setWindowTitle(QStringLiteral("Unité de mesure"));
    logWord_ = QStringLiteral("unité de mesure");
    translate();
}

void TfmUniteMesure::Add()
{
    const QString label = inputBox(text("strstrAjout", QStringLiteral("Ajout")),
                                   text("strmsgLibelle", QStringLiteral("Veuillez indiquer le libellé")));
    // An empty or all-space answer adds nothing.
    if (label.trimmed().isEmpty())
        return;
    // addReference returns the new row's key, and locate() uses it to select the row after
    // refreshing.
    const int code = tdv::data::addReference(dm().mydb, table_, {{table_.label, label}});
    dm().LogTransaction(text("strstrLogAdd", QStringLiteral("Création")) + QLatin1Char(' ') + logWord_);
    locate(code);
}

void TfmUniteMesure::Modify()
{
    refresh();
    // currentCode() is read before the empty test. On an empty set it gives 0, and the method then
    // returns anyway.
    const int code = currentCode();
    if (dataSet()->isEmpty())
        return;
    const QString label =
        inputBox(text("strstrEdit", QStringLiteral("Modification")),
                 text("strmsgLibelle", QStringLiteral("Veuillez indiquer le libellé")), currentLabel());
    if (label.trimmed().isEmpty())
        return;
    tdv::data::renameReference(dm().mydb, table_, code, {{table_.label, label}});
    dm().LogTransaction(text("strstrLogEdit", QStringLiteral("Modification")) + QLatin1Char(' ') + logWord_);
    locate(code);
}

TfmConditionnement::TfmConditionnement(QWidget *owner)
    : TLabelListWindow(owner, QStringLiteral("TfmConditionnement"), &DataModule1->dsConditionnement,
                       tdv::data::packagings())
{
    kit::setColumns(grid(), objectName(), {{"Code_Cond", "Code", 0}, {"Conditionnement", "Intitulé", 220}});
    grid()->setColumnHidden(0, true);
    setWindowTitle(QStringLiteral("Conditionnement"));
    logWord_ = QStringLiteral("conditionnement");
    translate();
}

void TfmConditionnement::Add()
{
    const QString label =
        inputBox(text("strstrConditionnement", QStringLiteral("Conditionnement")),
                 text("strmsgEnterLibelle", QStringLiteral("Veuillez saisir le libellé du conditionnement")));
    if (label.trimmed().isEmpty())
        return;
    const int code = tdv::data::addReference(dm().mydb, table_, {{table_.label, label}});
    dm().LogTransaction(text("strstrLogAdd", QStringLiteral("Création")) + QLatin1Char(' ') + logWord_);
    locate(code);
}

void TfmConditionnement::Modify()
{
    refresh();
    if (dataSet()->isEmpty())
        return;
    const int code = currentCode();
    const QString label =
        inputBox(text("strstrConditionnement", QStringLiteral("Conditionnement")),
                 text("strmsgEnterLibelle", QStringLiteral("Veuillez saisir le libellé du conditionnement")),
                 currentLabel());
    if (label.trimmed().isEmpty())
        return;
    // An edited label of 15 characters passes and one of 16 is refused. The size is counted in
    // QString characters.
    if (label.size() > 15)
        kit::refuse(text("strstrConditionnements", QStringLiteral("Conditionnements")),
                    text("strmsgLibelleNotHigher", QStringLiteral("Le libellé ne doit pas excéder")) +
                        QStringLiteral(" 15 ") + text("strCaracteres", QStringLiteral("caractères")));
    tdv::data::renameReference(dm().mydb, table_, code, {{table_.label, label}});
    dm().LogTransaction(text("strstrLogEdit", QStringLiteral("Modification")) + QLatin1Char(' ') + logWord_);
    locate(code);
}

TfmMarque::TfmMarque(QWidget *owner)
    : TLabelListWindow(owner, QStringLiteral("TfmMarque"), &DataModule1->dsMarque, tdv::data::brands())
{
    kit::setColumns(grid(), objectName(), {{"NOM_MARQUE", "Libellé de la marque", 240}});
    // A click on a column title either clears the search or toggles the brand order (see
    // TitleClick).
    connect(grid(), &DataGrid::titleClicked, this, [this](int section) { TitleClick(section); });
    setWindowTitle(QStringLiteral("Marques"));
    logWord_ = QStringLiteral("marque");
    translate();
}

void TfmMarque::TitleClick(int section)
{
    // While a search is typed, the first click only clears it. Another click is needed to change
    // the order.
    if (!searchBox()->text().isEmpty()) {
        searchBox()->clear();
        return;
    }
    tdv::db::Table &brands = dm().Marque;
    // Only the first column toggles, and only on an open table with at least two rows, where the
    // order can change.
    if (section != 0 || !brands.isActive() || brands.recordCount() < 2)
        return;
    // The current code is kept across the close and reopen that changing the index needs, so the
    // same brand is selected again.
    const int code = currentCode();
    brands.close();
    // The order alternates between the "LibelleMarque" index and the table's default order (an
    // empty index name).
    brands.setIndexName(brands.indexName().isEmpty() ? QStringLiteral("LibelleMarque") : QString());
    brands.open();
    brands.locate(table_.key, code);
}

TfmMarque::~TfmMarque()
{
    // The brand table is shared: no search or order stays applied to it.
    if (DataModule1) {
        DataModule1->Marque.setFiltered(false);
        // The index can only be changed on a closed table. The table is reopened only if it was
        // open before.
        if (!DataModule1->Marque.indexName().isEmpty()) {
            const bool active = DataModule1->Marque.isActive();
            DataModule1->Marque.close();
            DataModule1->Marque.setIndexName(QString());
            if (active)
                DataModule1->Marque.open();
        }
    }
}

void TfmMarque::Add()
{
    const QString caption = text("strstrMarque", QStringLiteral("Marques de produits"));
    const QString label =
        inputBox(caption, text("strmsgEntermarque", QStringLiteral("Veuillez indiquer la marque à créer")));
    if (label.trimmed().isEmpty())
        return;
    if (tdv::data::brandExists(dm().mydb, label))
        kit::refuse(caption, text("strmsgMarqueExistsOtherCase",
                                  QStringLiteral("Cette marque existe déjà (écrite en majuscules ou en "
                                                 "minuscules) : veuillez indiquer une autre marque.")));
    const int code = tdv::data::addReference(dm().mydb, table_, {{table_.label, label}});
    dm().LogTransaction(text("strstrLogAdd", QStringLiteral("Création")) + QLatin1Char(' ') + logWord_);
    locate(code);
}

void TfmMarque::Modify()
{
    refresh();
    if (dataSet()->isEmpty())
        return;
    const int code = currentCode();
    const QString caption = text("strstrMarque", QStringLiteral("Marques de produits"));
    const QString label =
        inputBox(caption, text("strmsgEntermarque", QStringLiteral("Veuillez indiquer la marque à créer")),
                 currentLabel());
    if (label.trimmed().isEmpty())
        return;
    // Brand labels are limited to 30 characters: 30 passes and 31 is refused.
    if (label.size() > 30)
        kit::refuse(QStringLiteral("Impossible"),
                    text("strmsgMaxChar", QStringLiteral("Maximum caractères=30")));
    // Another letter case of a name that exists (its own included) is refused;
    // the unchanged name is kept as it is.
    if (label != currentLabel() && tdv::data::brandExists(dm().mydb, label))
        kit::refuse(QStringLiteral("Erreur"),
                    text("strmsgMarqueAlreadyExists",
                         QStringLiteral("Cette marque existe déjà (majuscules et minuscules confondues).")));
    tdv::data::renameReference(dm().mydb, table_, code, {{table_.label, label}});
    dm().LogTransaction(text("strstrLogEdit", QStringLiteral("Modification")) + QLatin1Char(' ') + logWord_);
    locate(code);
}

TfmStatus::TfmStatus(QWidget *owner)
    : TLabelListWindow(owner, QStringLiteral("TfmStatus"),
                       new DataSource(nullptr, nullptr, QStringLiteral("dsStatus")), tdv::data::statuses(),
                       true),
      tblStatus(*new tdv::db::Table)
{
    // The table is allocated in the initializer list so that tblStatus can be a reference.
    // ownTable_ then owns it, and ownSource_ owns the source given to the base class, found again
    // through the grid.
    ownTable_.reset(&tblStatus);
    ownSource_.reset(grid()->dataSource());
    tblStatus.setObjectName(QStringLiteral("tblStatus"));
    tblStatus.setSessionName(QStringLiteral("MaSession"));
    tblStatus.setDatabaseName(QStringLiteral("quelsor"));
    tblStatus.setTableName(QStringLiteral("status.DB"));
    // The source gets its data set only after the table is configured, and the table is opened
    // after that.
    ownSource_->setDataSet(&tblStatus);
    tblStatus.open();
    kit::setColumns(grid(), objectName(), {{"Libelle", "Libellé", 200}});
    setWindowTitle(QStringLiteral("Status juridique / civilité"));
    logWord_ = QStringLiteral("status");
    translate();
}

TfmStatus::~TfmStatus()
{
    // The grid goes before the source and the table it shows.
    tblStatus.close();
    // After this body the unique_ptr members free the source and the table, and the grid is
    // already deleted by then.
    ownSource_->disconnect(this);
    delete grid();
}

void TfmStatus::Add()
{
    const QString label = inputBox(text("strstrLibelle", QStringLiteral("Libellé")),
                                   text("strmsgLibelle", QStringLiteral("Veuillez indiquer le libellé")));
    if (label.trimmed().isEmpty())
        return;
    // The status list is built with common set to true, so database() is the common database.
    const int code = tdv::data::addReference(database(), table_, {{table_.label, label}});
    dm().LogTransaction(text("strstrLogAdd", QStringLiteral("Création")) + QLatin1Char(' ') + logWord_);
    locate(code);
}

void TfmStatus::Modify()
{
    refresh();
    if (dataSet()->isEmpty())
        return;
    const int code = currentCode();
    const QString label =
        inputBox(text("strstrLibelle", QStringLiteral("Libellé")),
                 text("strmsgLibelle", QStringLiteral("Veuillez indiquer le libellé")), currentLabel());
    if (label.trimmed().isEmpty())
        return;
    tdv::data::renameReference(database(), table_, code, {{table_.label, label}});
    dm().LogTransaction(text("strstrLogEdit", QStringLiteral("Modification")) + QLatin1Char(' ') + logWord_);
    locate(code);
}

// ---- shipping modes ----------------------------------------------------------------

TfrmSaisieModeLivraison::TfrmSaisieModeLivraison(QWidget *owner)
    : CardWindow(owner, QStringLiteral("TfrmSaisieModeLivraison"))
{
    setWindowTitle(QStringLiteral("Ajouter/modifier mode de livraison"));
    edMode = named(new QLineEdit(this), QStringLiteral("edMode"));
    edMode->setMaxLength(50);
    edDelai = named(new QSpinBox(this), QStringLiteral("edDelai"));
    // The delay can go from 0 to 9999. The spin box cannot hold anything else, so validate()
    // checks only the label.
    edDelai->setRange(0, 9999);
    rows().add(QStringLiteral("lblMode"), QStringLiteral("Libellé :"), edMode);
    rows().add(QStringLiteral("lblDelai"), QStringLiteral("Délai :"), edDelai);
    addStandardButtons();
    translate();
}

int TfrmSaisieModeLivraison::Execute()
{
    return exec();
}

bool TfrmSaisieModeLivraison::validate()
{
    // Only the label is required, and it must be non-blank after trimming.
    if (!edMode->text().trimmed().isEmpty())
        return true;
    warningBeep();
    messageBox(QStringLiteral("Erreur"),
               tdv::i18n::message(objectName(), QStringLiteral("strmsgEnterLibelle"),
                                  QStringLiteral("Le libellé est obligatoire !")),
               Icon::Error);
    return false;
}

TfrmModeExpedition::TfrmModeExpedition(QWidget *owner)
    : ListWindow(owner, QStringLiteral("TfrmModeExpedition")),
      source_(std::make_unique<DataSource>(&DataModule1->ModeExpedition, this,
                                           QStringLiteral("dsModeExpedition")))
{
    setWindowTitle(QStringLiteral("Modes de livraison"));
    addGrid(source_.get(), QStringLiteral("DBGrid1"));
    kit::setColumns(grid(), objectName(),
                    {{"EXP_ID", "ID", 50}, {"LIBELLE", "Libellé", 240}, {"DELAI", "Délai", 60}});
    addLiveSearch(QStringLiteral("LIBELLE"));
    addWriteCommand(QStringLiteral("cmdAdd"), QStringLiteral("A&jouter"), 5, [this] { Add(); });
    addWriteCommand(QStringLiteral("cmdModify"), QStringLiteral("&Modifier"), 5, [this] { Modify(); });
    addWriteCommand(QStringLiteral("cmdDelete"), QStringLiteral("&Supprimer"), 5, [this] { Remove(); });
    addButtonGap();
    addStandardButton(kit::StandardButton::Ok);
    // A double-click goes through checkAccess(5), the same number the Modify command uses, then
    // edits and refreshes.
    connectAction(grid(), &DataGrid::recordDoubleClicked, this, [this] {
        checkAccess(5);
        Modify();
        refresh();
    });
    // The shared table is reopened so that the list reads current rows. The destructor resets its
    // filter and closes it again.
    DataModule1->ModeExpedition.close();
    DataModule1->ModeExpedition.open();
    translate();
}

TfrmModeExpedition::~TfrmModeExpedition()
{
    if (DataModule1) {
        DataModule1->ModeExpedition.setFiltered(false);
        DataModule1->ModeExpedition.close();
    }
}

int TfrmModeExpedition::Execute()
{
    return exec();
}

int TfrmModeExpedition::runEntry(TfrmSaisieModeLivraison &entry)
{
    return onEntry ? onEntry(entry) : entry.Execute();
}

void TfrmModeExpedition::Add()
{
    TfrmSaisieModeLivraison entry(this);
    entry.Tag = 1;
    if (runEntry(entry) != mrOk)
        return;
    tdv::db::Database &common = commonDatabase();
    // The mode is written to the common database with the trimmed label and the delay. The
    // returned EXP_ID selects the new row after the refresh.
    const int code = tdv::data::addReference(common, tdv::data::shippingModes(),
                                             {{QStringLiteral("LIBELLE"), entry.edMode->text().trimmed()},
                                              {QStringLiteral("DELAI"), entry.edDelai->value()}});
    dm().LogTransaction(QStringLiteral("Création mode expedition"));
    refresh();
    dataSet()->locate(QStringLiteral("EXP_ID"), code);
}

void TfrmModeExpedition::Modify()
{
    refresh();
    tdv::db::DataSet *ds = dataSet();
    if (ds->isEmpty())
        return;
    // The code is read before the card opens, so the update targets this row even after the
    // refresh below.
    const int code = ds->fieldByName(QStringLiteral("EXP_ID"))->asInteger();
    TfrmSaisieModeLivraison entry(this);
    entry.Tag = 2;
    entry.edMode->setText(ds->fieldByName(QStringLiteral("LIBELLE"))->asString());
    entry.edDelai->setValue(ds->fieldByName(QStringLiteral("DELAI"))->asInteger());
    if (runEntry(entry) != mrOk)
        return;
    tdv::db::Database &common = commonDatabase();
    tdv::data::renameReference(common, tdv::data::shippingModes(), code,
                               {{QStringLiteral("LIBELLE"), entry.edMode->text().trimmed()},
                                {QStringLiteral("DELAI"), entry.edDelai->value()}});
    dm().LogTransaction(QStringLiteral("Modification mode expedition"));
    refresh();
    dataSet()->locate(QStringLiteral("EXP_ID"), code);
}

void TfrmModeExpedition::Remove()
{
    refresh();
    tdv::db::DataSet *ds = dataSet();
    if (ds->isEmpty())
        return;
    const int code = ds->fieldByName(QStringLiteral("EXP_ID"))->asInteger();
    tdv::db::Database &common = commonDatabase();
    const QString error =
        tdv::i18n::message(objectName(), QStringLiteral("strstrError"), QStringLiteral("Erreur"));
    // A folder that cannot be read could hold a document of this mode.
    const auto folders = everyCompanyFolder(objectName(), error);
    // A refused delete comes back as a Refusal whose text is shown under the error title.
    const tdv::data::Refusal out =
        tdv::data::deleteReference(common, tdv::data::shippingModes(), code, folders->databases());
    if (!out.ok())
        kit::refuse(error, out.text());
}
