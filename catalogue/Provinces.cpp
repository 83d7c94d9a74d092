/*
 * Lists and edits the provinces of the installation's country in the shared wilaya table.
 * TfmWilaya filters that table to the country and opens TfmAddWilaya through runEntry: Tag 1 with
 * id 0 for a new province, or Tag 2 with the row's id, code and name for an edit. The card
 * requires both fields. Its apply() saves the province in the common database, passing every
 * reachable company folder so that clients and suppliers follow a changed code. After an OK the
 * list logs the change, refreshes and selects the row by the id the save wrote back. The
 * destructor drops the filter and closes the shared table.
 */
#include "catalogue/Provinces.h"

#include "datalayer/ReferenceTables.h"
#include "datalayer/TDataModule1.h"
#include "datalayer/routines/Uroutine.h"
#include "platform/db/Database.h"
#include "platform/db/dataset/DataSet.h"
#include "platform/i18n/Translator.h"
#include "platform/ui/Cursors.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/kit/Columns.h"
#include "shell/kit/DataModule.h"
#include "shell/kit/References.h"

#include <QColor>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>

using namespace tdv::ui;

namespace {

QString country()
{
    // The country is trimmed so that a padded setting still compares equal to "fr" below.
    return TableCodePostaux.trimmed();
}

// "wilaya" for "ag", "mo" and "ts"; "département" for "fr".
QString provinceWord()
{
    // Any value other than "fr", including an empty one, gets "Wilaya".
    return country() == QStringLiteral("fr") ? QStringLiteral("Département") : QStringLiteral("Wilaya");
}

} // namespace

TfmAddWilaya::TfmAddWilaya(QWidget *owner) : CardWindow(owner, QStringLiteral("TfmAddWilaya"))
{
    edWilaya = named(new QLineEdit(this), QStringLiteral("edWilaya"));
    edWilaya->setMaxLength(100);
    edCode = named(new QLineEdit(this), QStringLiteral("edCode"));
    edCode->setMaxLength(6);
    // Only letters, digits and dots can be typed, up to 6 characters. An empty code still passes
    // the validator and is caught by validate().
    edCode->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[A-Za-z0-9.]*")), edCode));
    rows().add(QStringLiteral("lblWilaya"), provinceWord(), edWilaya);
    rows().add(QStringLiteral("lblCode"), QStringLiteral("Code"), edCode);
    addStandardButtons();
    // The title and the label are set after translate(), so the country's word replaces any
    // translated caption for lblWilaya.
    translate();
    setWindowTitle(provinceWord() + QStringLiteral("s"));
    if (auto *label = findChild<QLabel *>(QStringLiteral("lblWilaya")))
        label->setText(provinceWord());
}

int TfmAddWilaya::Execute()
{
    return exec();
}

bool TfmAddWilaya::validate()
{
    // Both fields must hold something other than spaces.
    if (!edWilaya->text().trimmed().isEmpty() && !edCode->text().trimmed().isEmpty())
        return true;
    warningBeep();
    messageBox(
        tdv::i18n::message(objectName(), QStringLiteral("strstrImpossible"), QStringLiteral("Impossible")),
        tdv::i18n::message(objectName(), QStringLiteral("strstrInput"),
                           QStringLiteral("Saisie obligatoire...")),
        Icon::Warning);
    return false;
}

void TfmAddWilaya::apply()
{
    // Kept while the dialog is open: the data layer writes and re-codes.
    tdv::data::CompanyFolders folders(dm().Session1, commonDatabase(), &dm().mydb);
    // A folder that cannot be reached refuses only an edit (id not 0). A new province has no old
    // code to carry into the folders.
    if (id != 0 && !folders.unreachable().isEmpty())
        kit::refuse(QStringLiteral("Impossible"),
                    tdv::i18n::message(objectName(), QStringLiteral("strmsgFolderUnreachable"),
                                       QStringLiteral("Dossier inaccessible :")) +
                        QLatin1Char(' ') + folders.unreachable().join(QStringLiteral(", ")));
    QStringList failed;
    tdv::data::Refusal saved;
    {
        // The wait cursor lasts only for the save, so it is gone before either message below.
        WaitCursor wait;
        // The save receives the trimmed code and name, the country and the reachable folders. It
        // fills failed with the folders whose clients and suppliers kept the old code, and it
        // writes the row's id into id, which the list uses to reselect the row.
        saved =
            tdv::data::saveProvince(commonDatabase(), id, edCode->text().trimmed(),
                                    edWilaya->text().trimmed(), country(), folders.databases(), &failed, &id);
    }
    // The title depends on Tag: an add (1) gets "Impossible", an edit gets "Code".
    if (!saved.ok())
        kit::refuse(
            Tag == 1 ? tdv::i18n::message(objectName(), QStringLiteral("strstrImpossible"),
                                          QStringLiteral("Impossible"))
                     : tdv::i18n::message(objectName(), QStringLiteral("strstrCode"), QStringLiteral("Code")),
            saved.text());
    // A failed re-code is reported as an error, but the province itself has already been saved.
    if (!failed.isEmpty()) {
        warningBeep();
        messageBox(
            QStringLiteral("Erreur"),
            tdv::i18n::message(objectName(), QStringLiteral("strmsgRecodeFailed"),
                               QStringLiteral("Les clients et fournisseurs de ces dossiers n'ont pas pu "
                                              "prendre le nouveau code :")) +
                QLatin1Char(' ') + failed.join(QStringLiteral(", ")),
            Icon::Error);
    }
}

TfmWilaya::TfmWilaya(QWidget *owner) : ListWindow(owner, QStringLiteral("TfmWilaya"))
{
    addGrid(&dm().dsWilaya, QStringLiteral("ItemsGrid"));
    grid()->setAlternateRowColor(QColor(208, 235, 251));
    kit::setColumns(grid(), objectName(), {{"WILAYA", "WILAYA", 220}, {"CODE_WIL", "Code", 60}});
    addLiveSearch(QStringLiteral("WILAYA"));
    addWriteCommand(QStringLiteral("cmdAdd"), QStringLiteral("A&jouter"), 5, [this] { Add(); });
    addWriteCommand(QStringLiteral("cmdModify"), QStringLiteral("&Modifier"), 5, [this] { Modify(); });
    addWriteCommand(QStringLiteral("cmdDelete"), QStringLiteral("S&upprimer"), 5, [this] { Remove(); });
    addNavigator();
    addButtonGap();
    addStandardButton(kit::StandardButton::Close);
    // The shared table is closed and reopened so that the list starts from current rows.
    dm().wilaya.close();
    dm().wilaya.open();
    // Only the provinces of the installation's country are shown or touched.
    setListFilter(tdv::db::Predicate::eq(QStringLiteral("CODE_PAYS"), country()));
    translate();
    setWindowTitle(QString());
}

// DataModule1 is checked because the data module may already be gone. Dropping the filter gives
// other users of wilaya every country again.
TfmWilaya::~TfmWilaya()
{
    if (DataModule1) {
        DataModule1->wilaya.setFiltered(false);
        DataModule1->wilaya.close();
    }
}

int TfmWilaya::Execute()
{
    return exec();
}

int TfmWilaya::runEntry(TfmAddWilaya &entry)
{
    // When onEntry is set it replaces the modal run and must return the result the card would
    // give.
    return onEntry ? onEntry(entry) : entry.Execute();
}

void TfmWilaya::Add()
{
    TfmAddWilaya entry(this);
    entry.Tag = 1;
    // Only mrOk goes on. entry.id then holds the id written by saveProvince, which is how the new
    // row is found after the refresh.
    if (runEntry(entry) != mrOk)
        return;
    dm().LogTransaction(QStringLiteral("Création ") + provinceWord().toLower());
    refresh();
    dataSet()->locate(QStringLiteral("ID"), entry.id);
}

void TfmWilaya::Modify()
{
    tdv::db::DataSet *ds = dataSet();
    if (!ds || ds->isEmpty())
        return;
    TfmAddWilaya entry(this);
    entry.Tag = 2;
    // The id is set so that apply() updates this row and can re-code its old code in the folders.
    entry.id = ds->fieldByName(QStringLiteral("ID"))->asInteger();
    entry.edCode->setText(ds->fieldByName(QStringLiteral("CODE_WIL"))->asString());
    entry.edWilaya->setText(ds->fieldByName(QStringLiteral("WILAYA"))->asString());
    if (runEntry(entry) != mrOk)
        return;
    dm().LogTransaction(QStringLiteral("Modification ") + provinceWord().toLower());
    refresh();
    dataSet()->locate(QStringLiteral("ID"), entry.id);
}

void TfmWilaya::Remove()
{
    tdv::db::DataSet *ds = dataSet();
    if (!ds || ds->isEmpty())
        return;
    // The row is deleted by its ID in the common database, where the provinces of every company
    // are kept.
    tdv::data::deleteProvince(commonDatabase(), ds->fieldByName(QStringLiteral("ID"))->asInteger());
}
