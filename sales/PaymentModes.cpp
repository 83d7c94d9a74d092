/*
 * Builds the list and the card for the payment modes of the shared REGLEMENT dataset held by the
 * data module. The list opens that dataset at its first row and opens a card to create or view a
 * mode. The card copies the current row into its boxes, checks them in validate and, in apply,
 * writes them with savePaymentMode against the common database, keyed by the code it loaded. The
 * card's navigator moves through the rows only while no entry is open: editing a box or starting a
 * creation disables it until load runs again. Deleting goes through the list's Remove, which first
 * checks every company folder for payment lines of the mode.
 */
#include "sales/PaymentModes.h"

#include "datalayer/ReferenceTables.h"
#include "datalayer/TDataModule1.h"
#include "platform/db/Database.h"
#include "platform/db/dataset/DataSet.h"
#include "platform/i18n/Translator.h"
#include "platform/ui/DBNavigator.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/DataSource.h"
#include "platform/ui/Guard.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/kit/Columns.h"
#include "shell/kit/DataModule.h"
#include "shell/kit/References.h"

#include <QButtonGroup>
#include <QColor>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>

using namespace tdv::ui;

namespace {

// The type buttons and the code each sets.
struct ModeType {
    const char *name;
    const char *text;
    const char *code;
};
// A button's id is its index in this table, so the click handler and the check in load both depend
// on this order: clicking the fourth button (id 3) sets the code "VIB".
const ModeType kTypes[] = {
    {"rbEspece", "Espèce", "ESP"},
    {"rbChequeBancaire", "Chèque bancaire", "CHB"},
    {"rbChequePostal", "Chèque postal", "CHP"},
    {"rbVirementBancaire", "Virement bancaire", "VIB"},
    {"rbVirementPostal", "Virement postal", "VIP"},
    {"rbAvoir", "Avoir", "AVR"},
};

} // namespace

// ---- the card --------------------------------------------------------------------------------

TfmFicheModeReglement::TfmFicheModeReglement(QWidget *owner)
    : CardWindow(owner, QStringLiteral("TfmFicheModeReglement")),
      source_(std::make_unique<DataSource>(&dm().Reglement, nullptr, QStringLiteral("dsFicheReglement")))
{
    setWindowTitle(QStringLiteral("Fiche mode règlement"));
    types = new QButtonGroup(this);
    auto *typeRow = new QHBoxLayout;
    // Ids start at 0 and rise by one per button, matching the indices of kTypes.
    int id = 0;
    for (const ModeType &t : kTypes) {
        auto *rb = named(new QRadioButton(QString::fromUtf8(t.text), this), QString::fromLatin1(t.name));
        types->addButton(rb, id++);
        typeRow->addWidget(rb);
    }
    edLibelle = named(new QLineEdit(this), QStringLiteral("edLibelle"));
    edLibelle->setMaxLength(30);
    edCode = named(new QLineEdit(this), QStringLiteral("edCode"));
    // Letters and "." only, upper case, at most 6 characters.
    edCode->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[A-Za-z.]{0,6}")), edCode));
    // The validator accepts lower case, so this handler rewrites the box in upper case. textEdited
    // fires only for user edits and not for setText, so the rewrite does not trigger itself again.
    connect(edCode, &QLineEdit::textEdited, this, [this](const QString &t) {
        if (t != t.toUpper())
            edCode->setText(t.toUpper());
    });
    edJournal = named(new QLineEdit(this), QStringLiteral("edJournal"));
    edJournal->setMaxLength(10);
    edCompte = named(new QLineEdit(this), QStringLiteral("edCompte"));
    edCompte->setMaxLength(15);
    // The button sets the code. Because setText does not emit textEdited, the idClicked handler
    // further down is what opens the entry after a click.
    connect(types, &QButtonGroup::idClicked, this,
            [this](int id) { edCode->setText(QString::fromLatin1(kTypes[id].code)); });
    rows().add(QStringLiteral("lblLibelle"), QStringLiteral("Libellé "), edLibelle);
    rows().add(QStringLiteral("lblCode"), QStringLiteral("Code reglement"), edCode);
    rows().add(QStringLiteral("lblJournal"), QStringLiteral("Journal"), edJournal);
    rows().add(QStringLiteral("lblCompte"), QStringLiteral("Compte"), edCompte);
    // The type buttons above the boxes.
    mainLayout()->insertLayout(0, typeRow);

    auto *commands = new QHBoxLayout;
    navigator = new DBNavigator(source_.get(), this, QStringLiteral("DBNavigator1"));
    // Only the moving buttons are shown: creating and deleting go through the card's own buttons,
    // and editing through its boxes.
    navigator->setVisibleButtons(NavigateButton::First | NavigateButton::Prior | NavigateButton::Next |
                                 NavigateButton::Last);
    cmdCreate = named(new QPushButton(QStringLiteral("&Insérer"), this), QStringLiteral("cmdCreate"));
    cmdDelete = named(new QPushButton(QStringLiteral("&Supprimer"), this), QStringLiteral("cmdDelete"));
    cmdDelete->setToolTip(QStringLiteral("supprimer un mode de règlement"));
    commands->addWidget(navigator);
    commands->addStretch();
    commands->addWidget(cmdCreate);
    commands->addWidget(cmdDelete);
    mainLayout()->addLayout(commands);
    connectAction(cmdCreate, &QPushButton::clicked, this, [this] { Create(); });
    connectAction(cmdDelete, &QPushButton::clicked, this, [this] { Delete(); });
    // A move of the navigator shows the mode it reached.
    connect(source_.get(), &DataSource::dataChanged, this, [this](tdv::db::Field *field) {
        // A move loads the reached row only when the card is not loading itself, no entry is open
        // (the navigator is enabled) and the dataset has a row to read. This keeps typed values
        // from being overwritten.
        if (!field && !loading_ && navigator->isEnabled() && dm().Reglement.isActive() &&
            !dm().Reglement.isEmpty())
            load(false);
    });
    // Any user edit locks the navigator and the create and delete buttons until load runs again.
    for (QLineEdit *e : {edLibelle, edCode, edJournal, edCompte})
        connect(e, &QLineEdit::textEdited, this, [this] { setEntryOpen(true); });
    connect(types, &QButtonGroup::idClicked, this, [this] { setEntryOpen(true); });
    addStandardButtons();
    translate();
}

TfmFicheModeReglement::~TfmFicheModeReglement()
{
    // Signals from the source are cut first, so the dataChanged handler, which reads this card's
    // widgets, cannot run while the card is being torn down.
    source_->disconnect(this);
}

void TfmFicheModeReglement::setEntryOpen(bool open)
{
    navigator->setEnabled(!open);
    cmdCreate->setEnabled(!open);
    // Delete needs a handler as well. Only the list's View sets one, so a card opened by the
    // list's Create has no delete.
    cmdDelete->setEnabled(!open && bool(onDelete));
}

void TfmFicheModeReglement::Create()
{
    // Payment modes are common to every company.
    kit::ListWindow::checkAccess(5);
    // The access level is checked before load clears the boxes.
    load(true);
}

void TfmFicheModeReglement::Delete()
{
    // Nothing is deleted for a card showing a creation (empty previousCode_) or for a card without
    // a handler.
    if (previousCode_.isEmpty() || !onDelete)
        return;
    onDelete();
    tdv::db::DataSet &t = dm().Reglement;
    // After the delete, the card shows the row that is now current, or empty boxes ready for a
    // creation when no mode is left.
    if (t.isActive() && !t.isEmpty())
        load(false);
    else
        load(true);
}

void TfmFicheModeReglement::load(bool create)
{
    // loading_ stays set while the boxes are cleared and filled, so the dataChanged handler does
    // not call load again from inside load.
    loading_ = true;
    setEntryOpen(create);
    previousCode_.clear();
    for (QLineEdit *e : {edLibelle, edCode, edJournal, edCompte})
        e->clear();
    // An exclusive group does not let its checked button be unchecked, so exclusivity is lifted
    // while every button is cleared.
    types->setExclusive(false);
    for (QAbstractButton *b : types->buttons())
        b->setChecked(false);
    types->setExclusive(true);
    // A creation ends here with empty boxes, no type and an empty previousCode_.
    if (create) {
        loading_ = false;
        return;
    }
    tdv::db::DataSet &t = dm().Reglement;
    previousCode_ = t.fieldByName(QStringLiteral("CODE_REG"))->asString();
    edLibelle->setText(t.fieldByName(QStringLiteral("LIBELLE"))->asString());
    edCode->setText(previousCode_);
    edJournal->setText(t.fieldByName(QStringLiteral("JOURNAL"))->asString());
    edCompte->setText(t.fieldByName(QStringLiteral("COMPTE_BUDGET"))->asString());
    // A type is checked only when the code matches a table code exactly. A mode coded "CHQ" shows
    // no type, and validate refuses until one is clicked, which also replaces the code with that
    // type's code.
    for (int i = 0; i < int(std::size(kTypes)); ++i)
        if (previousCode_ == QLatin1String(kTypes[i].code))
            types->button(i)->setChecked(true);
    loading_ = false;
}

int TfmFicheModeReglement::Execute()
{
    return exec();
}

bool TfmFicheModeReglement::validate()
{
    const QString impossible =
        tdv::i18n::message(objectName(), QStringLiteral("strstrImpossible"), QStringLiteral("Impossible"));
    // Each refusal beeps, shows its message and returns false, so the checks stop at the first
    // failure: label, then code, then type. Text holding only spaces counts as empty.
    const auto refusal = [&](const char *key, const char *fallback) {
        warningBeep();
        messageBox(impossible,
                   tdv::i18n::message(objectName(), QString::fromLatin1(key), QString::fromUtf8(fallback)),
                   Icon::Warning);
        return false;
    };
    if (edLibelle->text().trimmed().isEmpty())
        return refusal("strmsgEnterLibelleReg", "Veuillez indiquer le libellé du règlement.");
    if (edCode->text().trimmed().isEmpty())
        return refusal("strmsgEnterCodeReg", "Veuillez indiquer le code du règlement.");
    if (types->checkedId() < 0)
        return refusal("strmsgSelectTypeReg", "Veuillez sélectionner un type de règlement");
    return true;
}

void TfmFicheModeReglement::apply()
{
    // The code and the label are stored trimmed; the journal and the account are stored as typed.
    const QVariantMap values{{QStringLiteral("CODE_REG"), edCode->text().trimmed()},
                             {QStringLiteral("LIBELLE"), edLibelle->text().trimmed()},
                             {QStringLiteral("JOURNAL"), edJournal->text()},
                             {QStringLiteral("COMPTE_BUDGET"), edCompte->text()}};
    // previousCode_ identifies the row loaded, or a creation when it is empty. A false result is
    // reported as a code already in use.
    if (!tdv::data::savePaymentMode(commonDatabase(), previousCode_, values))
        tdv::ui::kit::refuse(
            tdv::i18n::message(objectName(), QStringLiteral("strstrError"), QStringLiteral("Erreur")),
            tdv::i18n::message(objectName(), QStringLiteral("strmsgCodeRegUsed"),
                               QStringLiteral("Code règlement déjà utilisé")));
}

// ---- the list --------------------------------------------------------------------------------

TfmReglement::TfmReglement(QWidget *owner) : ListWindow(owner, QStringLiteral("TfmReglement"))
{
    setWindowTitle(QStringLiteral("Liste des modes de règlement"));
    addGrid(new DataSource(&dm().Reglement, this, QStringLiteral("dsReglement")),
            QStringLiteral("dbGridModeReglement"));
    grid()->setAlternateRowColor(QColor(0, 255, 255));
    kit::setColumns(grid(), objectName(),
                    {{"LIBELLE", "Libellé", 180},
                     {"CODE_REG", "Code", 60},
                     {"JOURNAL", "Journal", 80},
                     {"COMPTE_BUDGET", "Compte comptable", 110},
                     {"TYPE", "Type reg", 60}});
    addLiveSearch(QStringLiteral("LIBELLE"));
    // Payment modes are common to every company: each write asks level 5.
    addWriteCommand(QStringLiteral("cmdCreate"), QStringLiteral("Créer..."), 5, [this] { Create(); });
    addWriteCommand(QStringLiteral("cmdView"), QStringLiteral("Voir..."), 5, [this] { View(); });
    addWriteCommand(QStringLiteral("cmdDelete"), QStringLiteral("Supprimer"), 5, [this] { Remove(); });
    addButtonGap();
    addStandardButton(kit::StandardButton::Close, {}, {}, mrOk);
    // In a picker a double-click only sets the result, leaving the clicked row current for the
    // caller to read. Otherwise it checks level 5, opens the card and refreshes.
    connectAction(grid(), &DataGrid::recordDoubleClicked, this, [this] {
        if (picker) {
            setModalResult(mrOk);
            return;
        }
        checkAccess(5);
        View();
        refresh();
    });
    translate();
}

int TfmReglement::Execute()
{
    // The dataset is opened if needed and set to its first row, so the list and a picker reading
    // the current row both start there.
    if (!dm().Reglement.isActive())
        dm().Reglement.open();
    dm().Reglement.first();
    return exec();
}

void TfmReglement::Create()
{
    TfmFicheModeReglement card(this);
    card.load(true);
    // onCard replaces the modal run. Anything other than mrOk leaves the list untouched.
    if ((onCard ? onCard(card) : card.Execute()) != mrOk)
        return;
    dm().LogTransaction(text("strstrLogAdd", QStringLiteral("Création mode de règlement")));
    refresh();
    // The list is set on the code typed in the card, so the new mode becomes the current row.
    dataSet()->locate(QStringLiteral("CODE_REG"), card.edCode->text().trimmed());
}

void TfmReglement::View()
{
    tdv::db::DataSet *ds = dataSet();
    // load(false) reads the current row, so an empty or missing dataset opens no card.
    if (!ds || ds->isEmpty())
        return;
    TfmFicheModeReglement card(this);
    // The card's "Supprimer" runs the list's level check and Remove, then refreshes, so the card's
    // Delete can show the row that is current afterwards.
    card.onDelete = [this] {
        checkAccess(5);
        Remove();
        refresh();
    };
    card.load(false);
    if ((onCard ? onCard(card) : card.Execute()) != mrOk)
        return;
    dm().LogTransaction(text("strstrLogEdit", QStringLiteral("Modification mode de règlement")));
    refresh();
    dataSet()->locate(QStringLiteral("CODE_REG"), card.edCode->text().trimmed());
}

void TfmReglement::Remove()
{
    // The list is refreshed first, so the number checked and deleted is read from the current
    // data.
    refresh();
    tdv::db::DataSet *ds = dataSet();
    if (!ds || ds->isEmpty())
        return;
    const int number = ds->fieldByName(QStringLiteral("Num_Code_Reg"))->asInteger();
    const QString impossible = text("strstrImpossible", QStringLiteral("Impossible"));
    // A folder that cannot be read could hold a payment of this mode.
    const auto folders = everyCompanyFolder(objectName(), impossible);
    const QString used = text("strmsgModeRegUsed",
                              QStringLiteral("Le mode de règlement est utilisé dans les tables factures :"));
    // referenceRefusal searches the payment lines of every folder for this mode number; a
    // non-empty answer is reported with the "used in invoices" message.
    if (!tdv::data::referenceRefusal(tdv::data::paymentModes(), number, folders->databases()).isEmpty())
        kit::refuse(impossible, used);
    warningBeep();
    if (messageBox(text("strstrConfirm", QStringLiteral("Confirmation")),
                   text("strmsgConfirmDeleting", QStringLiteral("Confirmez-vous la suppression ?")),
                   Icon::Question, Buttons::YesNo) != mrYes)
        return;
    // The delete is given the same folders, and a failure is reported with the same message.
    if (!tdv::data::deleteReference(commonDatabase(), tdv::data::paymentModes(), number, folders->databases())
             .ok())
        kit::refuse(impossible, used);
    dm().LogTransaction(text("strstrLogDelete", QStringLiteral("Suppression mode de règlement")));
}
