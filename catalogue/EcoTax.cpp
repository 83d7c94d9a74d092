/*
 * Maintains the eco-tax categories and their lines in the common database, in one window with two
 * linked grids and two small entry dialogs. TfrmEcotaxe owns a categories table and a lines query,
 * and each move in the categories grid refilters the lines to the current CAT_ID through
 * followCategory. The add, modify and delete buttons open a dialog filled from the current row and
 * hand the entered values to the reference-table helpers. The dataset is then reopened, and after
 * an add or modify the cursor moves back to the saved row. Deletes go through deleteReference,
 * which is given the databases to search for rows still using the record; a refusal shows a
 * message.
 */
#include "catalogue/EcoTax.h"

#include "datalayer/ReferenceTables.h"
#include "datalayer/TDataModule1.h"
#include "platform/db/Database.h"
#include "platform/db/dataset/Query.h"
#include "platform/db/dataset/Table.h"
#include "platform/i18n/Translator.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/DataSource.h"
#include "platform/ui/Guard.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/kit/Columns.h"
#include "shell/HelpLinks.h"
#include "shell/kit/DataModule.h"
#include "shell/kit/References.h"

#include <QColor>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

using namespace tdv::ui;

namespace {

// Check shared by the entry dialogs. It returns true, after a beep and an error box, when the
// field holds only blanks, so a caller rejects on true. The message is looked up by the dialog's
// name and key, with the French text as the fallback.
bool refuseEmpty(const QString &module, QLineEdit *edit, const char *key, const char *fallback)
{
    if (!edit->text().trimmed().isEmpty())
        return false;
    defaultBeep();
    messageBox(tdv::i18n::message(module, QStringLiteral("strstrError"), QStringLiteral("Erreur")),
               tdv::i18n::message(module, QString::fromLatin1(key), QString::fromUtf8(fallback)),
               Icon::Error);
    return true;
}

} // namespace

TfrmAddEcoTaxeCategorie::TfrmAddEcoTaxeCategorie(QWidget *owner)
    : CardWindow(owner, QStringLiteral("TfrmAddEcoTaxeCategorie"))
{
    setWindowTitle(QStringLiteral("Ajouter/modifier catégorie ecotaxe"));
    edCategorie = named(new QLineEdit(this), QStringLiteral("edCategorie"));
    edCategorie->setMaxLength(40);
    edDescription = named(new QLineEdit(this), QStringLiteral("edDescription"));
    edDescription->setMaxLength(200);
    rows().add(QStringLiteral("lblCategorie"), QStringLiteral("Catégorie :"), edCategorie);
    rows().add(QStringLiteral("lblDescription"), QStringLiteral("Description"), edDescription);
    addStandardButtons();
    translate();
}

bool TfrmAddEcoTaxeCategorie::validate()
{
    // The description may stay empty; only the category label is required.
    return !refuseEmpty(objectName(), edCategorie, "strstrCatObligatoire", "Catégorie obligatoire !");
}

TfrmAddEcoTaxeLigne::TfrmAddEcoTaxeLigne(QWidget *owner)
    : CardWindow(owner, QStringLiteral("TfrmAddEcoTaxeLigne"))
{
    setWindowTitle(QStringLiteral("Catégorie ecoTaxe"));
    edCode = named(new QLineEdit(this), QStringLiteral("edCode"));
    edCode->setMaxLength(30);
    edCategorie = named(new QComboBox(this), QStringLiteral("edCategorie"));
    // A blank first entry with data 0 is where a new line starts, so categoryId() gives 0 until a
    // listed category is picked.
    edCategorie->addItem(QString(), 0);
    for (const auto &[id, label] : tdv::data::ecoTaxCategoryChoices(commonDatabase()))
        edCategorie->addItem(label, id);
    edLibelle = named(new QLineEdit(this), QStringLiteral("edLibelle"));
    edLibelle->setMaxLength(200);
    edTaxe = named(new QDoubleSpinBox(this), QStringLiteral("edTaxe"));
    // The rate is a percentage, kept within 0 to 100.
    edTaxe->setRange(0, 100);
    edTaxe->setToolTip(QStringLiteral("taxe de l'eco-participation"));
    edPuHt = named(new QDoubleSpinBox(this), QStringLiteral("edPuHt"));
    edPuHt->setRange(0, 1e9);
    // Four decimals match the rounding saveLine applies before writing.
    edPuHt->setDecimals(4);
    edPuHt->setToolTip(QStringLiteral("prix unitaire hors taxe"));
    rows().add(QStringLiteral("lblCode"), QStringLiteral("Code :"), edCode);
    rows().add(QStringLiteral("lblCategorie"), QStringLiteral("Catégorie"), edCategorie);
    rows().add(QStringLiteral("lblLibelle"), QStringLiteral("Libellé :"), edLibelle);
    rows().add(QStringLiteral("lblTaxe"), QStringLiteral("Taxe (%) :"), edTaxe);
    rows().add(QStringLiteral("lblPuHt"), QStringLiteral("PU HT"), edPuHt);
    addStandardButtons();
    translate();
}

int TfrmAddEcoTaxeLigne::categoryId() const
{
    // Reads the id stored as item data; the blank item yields 0, which validate treats as no
    // category.
    return edCategorie->currentData().toInt();
}

bool TfrmAddEcoTaxeLigne::validate()
{
    // The checks run in the order code, category, label, and the first failure ends validation
    // with a single message.
    if (refuseEmpty(objectName(), edCode, "strmsgCodeObligatoire", "Code obligatoire !"))
        return false;
    // Only a category of the list: a line without one would show nowhere.
    if (categoryId() <= 0) {
        defaultBeep();
        messageBox(tdv::i18n::message(objectName(), QStringLiteral("strstrError"), QStringLiteral("Erreur")),
                   tdv::i18n::message(objectName(), QStringLiteral("strmsgCatObligatoire"),
                                      QStringLiteral("Catégorie obligatoire !")),
                   Icon::Error);
        return false;
    }
    return !refuseEmpty(objectName(), edLibelle, "strmsgLibelleObligatoire", "Libellé obligatoire !");
}

// The two public references are bound to objects made here with new. categories_ and lines_ are
// declared after them and take ownership of the same objects, and the data sources, declared last,
// are built on them. Reordering these members in the header would break this chain.
TfrmEcotaxe::TfrmEcotaxe(QWidget *owner)
    : ListWindow(owner, QStringLiteral("TfrmEcotaxe")), ecoTaxeCategorie(*new tdv::db::Table),
      QryEcoLigne(*new tdv::db::Query), categories_(&ecoTaxeCategorie), lines_(&QryEcoLigne),
      categoriesSource_(
          std::make_unique<DataSource>(&ecoTaxeCategorie, nullptr, QStringLiteral("dsCategorie"))),
      linesSource_(std::make_unique<DataSource>(&QryEcoLigne, nullptr, QStringLiteral("dsLigne")))
{
    setWindowTitle(QStringLiteral("Eco-Taxe"));
    ecoTaxeCategorie.setObjectName(QStringLiteral("ecoTaxeCategorie"));
    ecoTaxeCategorie.setSessionName(QStringLiteral("MaSession"));
    ecoTaxeCategorie.setDatabaseName(QStringLiteral("quelsor"));
    ecoTaxeCategorie.setTableName(QStringLiteral("eco-cat.db"));
    // The table is opened here so that followCategory, run at the end, can read its current
    // CAT_ID.
    ecoTaxeCategorie.open();
    tdv::data::openEcoTaxLines(QryEcoLigne, commonDatabase());

    auto *place = new QVBoxLayout;
    topArea()->addLayout(place, 1);
    const Panel cats = addPanel(categoriesSource_.get(), place, QStringLiteral("gbCategorie"),
                                QStringLiteral("dbgCategorie"), QStringLiteral("navCategorie"));
    cats.grid->setRowColor(QColor(217, 245, 255));
    cats.grid->setAlternateRowColor(QColor(191, 222, 255));
    kit::setColumns(cats.grid, objectName(),
                    {{"CAT_ID", "ID", 40}, {"LIBELLE", "Libellé", 200}, {"DESCRIPTION", "Description", 260}});
    const Panel lines = addPanel(linesSource_.get(), place, QStringLiteral("gbLigne"),
                                 QStringLiteral("dbgLigne"), QStringLiteral("navLigne"));
    lines.grid->setRowColor(QColor(255, 255, 230));
    lines.grid->setAlternateRowColor(QColor(216, 234, 220));
    kit::setColumns(lines.grid, objectName(),
                    {{"CODE", "Code", 80},
                     {"LIBELLE", "Libellé", 220},
                     {"PUHT", "PU HT", 80, "0.00"},
                     {"TAUX_TAXE", "Tx Taxe", 60, "0.00"}});
    // Eco-tax tables are common to every company: each write asks level 5.
    const auto command = [this](QHBoxLayout *row, const char *name, const char *text,
                                std::function<void()> run) {
        QPushButton *b =
            addWriteCommand(QString::fromLatin1(name), QString::fromUtf8(text), 5, std::move(run));
        row->addWidget(b);
    };
    // Add passes true and Modify false; saveCategory and saveLine do nothing on Modify when their
    // grid is empty.
    command(cats.buttons, "cmdAddCategorie", "Ajouter", [this] { saveCategory(true); });
    command(cats.buttons, "cmdEditCategorie", "Modifier", [this] { saveCategory(false); });
    command(cats.buttons, "cmdDeleteCategorie", "Supprimer", [this] { removeCategory(); });
    command(lines.buttons, "cmdAddLigne", "Ajouter", [this] { saveLine(true); });
    command(lines.buttons, "cmdEditLigne", "Modifier", [this] { saveLine(false); });
    command(lines.buttons, "cmdDeleteLigne", "Supprimer", [this] { removeLine(); });
    addButtonGap();
    addStandardButton(kit::StandardButton::Help);
    onHelp = [] { OpenHelpPage(QStringLiteral("ecotaxe")); };
    // Close ends the window with mrOk, the value Execute then returns.
    addStandardButton(kit::StandardButton::Close, {}, {}, mrOk);
    // A notice without a field marks a move to another category row rather than an edit of a
    // value, and only that kind refilters the lines.
    connect(categoriesSource_.get(), &DataSource::dataChanged, this, [this](tdv::db::Field *field) {
        if (!field)
            followCategory();
    });
    // Filters once now, because the table was opened before this connection existed.
    followCategory();
    translate();
}

TfrmEcotaxe::~TfrmEcotaxe()
{
    // The grids go before their sources and datasets.
    categoriesSource_->disconnect(this);
    linesSource_->disconnect(this);
    QryEcoLigne.close();
    ecoTaxeCategorie.close();
    for (DataGrid *g : grids())
        delete g;
}

int TfrmEcotaxe::Execute()
{
    return exec();
}

void TfrmEcotaxe::followCategory()
{
    // With the table closed or empty there is no current category, and -1 is used as the filter
    // key.
    const int cat = ecoTaxeCategorie.isActive() && !ecoTaxeCategorie.isEmpty()
                        ? ecoTaxeCategorie.fieldByName(QStringLiteral("CAT_ID"))->asInteger()
                        : -1;
    QryEcoLigne.setFilter(tdv::db::Predicate::eq(QStringLiteral("CAT_ID"), cat));
    QryEcoLigne.setFiltered(true);
}

void TfrmEcotaxe::saveCategory(bool create)
{
    // Modify needs a current row; Add works even on an empty table.
    if (!create && ecoTaxeCategorie.isEmpty())
        return;
    TfrmAddEcoTaxeCategorie entry(this);
    int code = 0;
    if (!create) {
        code = ecoTaxeCategorie.fieldByName(QStringLiteral("CAT_ID"))->asInteger();
        entry.edCategorie->setText(ecoTaxeCategorie.fieldByName(QStringLiteral("LIBELLE"))->asString());
        entry.edDescription->setText(ecoTaxeCategorie.fieldByName(QStringLiteral("DESCRIPTION"))->asString());
    }
    // When set, onCategory stands in for showing the dialog and must return its modal result; only
    // mrOk goes on to write.
    if ((onCategory ? onCategory(entry) : entry.exec()) != mrOk)
        return;
    // The label is trimmed; the description is written as typed.
    const QVariantMap values{{QStringLiteral("LIBELLE"), entry.edCategorie->text().trimmed()},
                             {QStringLiteral("DESCRIPTION"), entry.edDescription->text()}};
    // addReference gives the new CAT_ID, which is kept in code so the row can be found again
    // below; a modification keeps the id read above.
    if (create)
        code = tdv::data::addReference(commonDatabase(), tdv::data::ecoTaxCategories(), values);
    else
        tdv::data::renameReference(commonDatabase(), tdv::data::ecoTaxCategories(), code, values);
    // Closing and reopening rereads the table so the new or renamed row appears, then locate puts
    // the cursor on it.
    ecoTaxeCategorie.close();
    ecoTaxeCategorie.open();
    ecoTaxeCategorie.locate(QStringLiteral("CAT_ID"), code);
}

void TfrmEcotaxe::saveLine(bool create)
{
    if (!create && QryEcoLigne.isEmpty())
        return;
    TfrmAddEcoTaxeLigne entry(this);
    int code = 0;
    if (!create) {
        code = QryEcoLigne.fieldByName(QStringLiteral("ECOTAXE_ID"))->asInteger();
        entry.edCode->setText(QryEcoLigne.fieldByName(QStringLiteral("CODE"))->asString());
        // A line whose CAT_ID is not in the list gets -1 from findData, which is raised to 0, the
        // blank item. Validation then makes the user pick a category again.
        entry.edCategorie->setCurrentIndex(std::max(
            0, entry.edCategorie->findData(QryEcoLigne.fieldByName(QStringLiteral("CAT_ID"))->asInteger())));
        entry.edLibelle->setText(QryEcoLigne.fieldByName(QStringLiteral("LIBELLE"))->asString());
        entry.edTaxe->setValue(QryEcoLigne.fieldByName(QStringLiteral("TAUX_TAXE"))->asFloat());
        entry.edPuHt->setValue(QryEcoLigne.fieldByName(QStringLiteral("PUHT"))->asFloat());
    }
    if ((onLine ? onLine(entry) : entry.exec()) != mrOk)
        return;
    // The price is rounded to four decimals, the spin box's precision: 12.34567 gives
    // round(123456.7) / 10000 = 12.3457.
    const QVariantMap values{{QStringLiteral("CODE"), entry.edCode->text().trimmed()},
                             {QStringLiteral("CAT_ID"), entry.categoryId()},
                             {QStringLiteral("TAUX_TAXE"), entry.edTaxe->value()},
                             {QStringLiteral("PUHT"), std::round(entry.edPuHt->value() * 10000) / 10000},
                             {QStringLiteral("LIBELLE"), entry.edLibelle->text().trimmed()}};
    if (create)
        code = tdv::data::addReference(commonDatabase(), tdv::data::ecoTaxLines(), values);
    else
        tdv::data::renameReference(commonDatabase(), tdv::data::ecoTaxLines(), code, values);
    // The lines are reopened through the same helper used at construction, then the cursor goes to
    // the saved ECOTAXE_ID.
    tdv::data::openEcoTaxLines(QryEcoLigne, commonDatabase());
    QryEcoLigne.locate(QStringLiteral("ECOTAXE_ID"), code);
}

void TfrmEcotaxe::removeCategory()
{
    if (ecoTaxeCategorie.isEmpty())
        return;
    const int code = ecoTaxeCategorie.fieldByName(QStringLiteral("CAT_ID"))->asInteger();
    tdv::db::Database &common = commonDatabase();
    // Only the common database is searched for rows still pointing at the category, and that is
    // where openEcoTaxLines and addReference keep the lines.
    if (!tdv::data::deleteReference(common, tdv::data::ecoTaxCategories(), code, {&common}).ok())
        kit::refuse(
            tdv::i18n::message(objectName(), QStringLiteral("strstrError"), QStringLiteral("Erreur")),
            tdv::i18n::message(objectName(), QStringLiteral("strmsgCategoryHasLines"),
                               QStringLiteral("Cette catégorie a des lignes : supprimez-les d'abord.")));
    ecoTaxeCategorie.close();
    ecoTaxeCategorie.open();
}

void TfrmEcotaxe::removeLine()
{
    if (QryEcoLigne.isEmpty())
        return;
    const int code = QryEcoLigne.fieldByName(QStringLiteral("ECOTAXE_ID"))->asInteger();
    const QString error =
        tdv::i18n::message(objectName(), QStringLiteral("strstrError"), QStringLiteral("Erreur"));
    // Articles of any company folder may carry a line, so the databases of all company folders are
    // gathered and passed to the delete to be searched.
    const auto folders = everyCompanyFolder(objectName(), error);
    if (!tdv::data::deleteReference(commonDatabase(), tdv::data::ecoTaxLines(), code, folders->databases())
             .ok())
        kit::refuse(error, tdv::i18n::message(
                               objectName(), QStringLiteral("strmsgEcoTaxLineUsed"),
                               QStringLiteral("Cette ligne d'éco-taxe est utilisée par des articles.")));
    tdv::data::openEcoTaxLines(QryEcoLigne, commonDatabase());
}
