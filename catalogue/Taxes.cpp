/*
 * Builds the shared tax list window and its entry dialog. TfmListeTaxe shows dm().dsTaxe in a
 * grid; its create, view and delete commands open a TfmTaxe with Tag 1 (empty boxes) or Tag 2
 * (loaded from the current row of dm().taxe), turn the boxes into column values through taxValues,
 * write to the common database through the reference helpers, then log, refresh and put the cursor
 * back on the tax's code. The list's foot holds the stamp parameter, edited in two clicks of one
 * button: the first unlocks edTimbre and turns the button into "Valider", the second checks and
 * stores the value; Escape in between restores the stored value through reject(). The onEntry hook
 * replaces the modal dialog so tests can answer it.
 */
#include "catalogue/Taxes.h"

#include "datalayer/ReferenceTables.h"
#include "datalayer/TDataModule1.h"
#include "datalayer/routines/Uroutine.h"
#include "platform/db/Database.h"
#include "platform/db/dataset/DataSet.h"
#include "platform/i18n/Translator.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/Guard.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/kit/Columns.h"
#include "shell/HelpLinks.h"
#include "shell/kit/DataModule.h"
#include "shell/kit/References.h"

#include <QColor>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

using namespace tdv::ui;

// ---- the entry dialog ----------------------------------------------------------------------

TfmTaxe::TfmTaxe(QWidget *owner) : CardWindow(owner, QStringLiteral("TfmTaxe"))
{
    setWindowTitle(QStringLiteral("Taxes"));
    edLibelle = named(new QLineEdit(this), QStringLiteral("edLibelle"));
    edLibelle->setMaxLength(50);
    edtaux = named(new QDoubleSpinBox(this), QStringLiteral("edtaux"));
    // The same box holds a percentage for a variable tax and an amount for a fixed one, hence the
    // wide upper bound and two decimals.
    edtaux->setRange(0, 1e9);
    edtaux->setDecimals(2);
    edCollectee = named(new QLineEdit(this), QStringLiteral("edCollectee"));
    edCollectee->setMaxLength(14);
    edDeductible = named(new QLineEdit(this), QStringLiteral("edDeductible"));
    edDeductible->setMaxLength(14);
    edOrdre = named(new QSpinBox(this), QStringLiteral("edOrdre"));
    edOrdre->setRange(0, 999); // never negative

    auto *type = named(new QGroupBox(QStringLiteral("Type de taxe ?"), this), QStringLiteral("gbType"));
    auto *typeRow = new QHBoxLayout(type);
    rbTaxeVariable = named(new QRadioButton(QStringLiteral("Variable (par taux)"), type),
                           QStringLiteral("rbTaxeVariable"));
    rbTaxeFixe =
        named(new QRadioButton(QStringLiteral("Fixe (par montant)"), type), QStringLiteral("rbTaxeFixe"));
    // A user never chooses a fixed tax: it only shows an existing one.
    rbTaxeFixe->setEnabled(false);
    typeRow->addWidget(rbTaxeVariable);
    typeRow->addWidget(rbTaxeFixe);
    auto *vat = named(new QGroupBox(QStringLiteral("Es-ce une TVA ?"), this), QStringLiteral("gbTva"));
    auto *vatRow = new QHBoxLayout(vat);
    rbYes = named(new QRadioButton(QStringLiteral("&Oui"), vat), QStringLiteral("rbYes"));
    rbNo = named(new QRadioButton(QStringLiteral("&Non"), vat), QStringLiteral("rbNo"));
    vatRow->addWidget(rbYes);
    vatRow->addWidget(rbNo);

    rows().add(QStringLiteral("lblLibelle"), QStringLiteral("Libellé"), edLibelle);
    rows().add(QStringLiteral("lblTaux"), QStringLiteral("Taux"), edtaux);
    // rows().add creates the label under the name lblTaux; it is fetched back so the type buttons
    // can retitle it, and stays null if the lookup fails, which is why both handlers test it.
    lblTaux = findChild<QLabel *>(QStringLiteral("lblTaux"));
    rows().add(QStringLiteral("lblCollectee"), QStringLiteral("TVA collectée"), edCollectee);
    rows().add(QStringLiteral("lblDeductible"), QStringLiteral("TVA déductible"), edDeductible);
    rows().add(QStringLiteral("lblOrdre"), QStringLiteral("Ordre de traitement :"), edOrdre);
    rows().addWide(named(new QLabel(QStringLiteral("le total HT\nest la base de traitement"), this),
                         QStringLiteral("lblBase")));
    rows().addWide(type);
    rows().addWide(vat);
    rows().addWide(
        named(new QLabel(QStringLiteral("Attention, la TVA doit conserver les paramètres suivants :\n"
                                        "-variable (par taux)\n-ordre de traitement=0\n"
                                        "le calcul sera erroné en cas de changement \n"
                                        "de ces paramètres."),
                         this),
              QStringLiteral("lblNotice")));
    // toggled fires for the button going off as well as the one going on; only the one turning on
    // retitles, so the label always follows the checked type, including when load() checks the
    // fixed button for an existing tax.
    connect(rbTaxeVariable, &QRadioButton::toggled, this, [this](bool on) {
        if (on && lblTaux)
            lblTaux->setText(text("strstrFixerTaux", QStringLiteral("Fixer le taux (%)")));
    });
    connect(rbTaxeFixe, &QRadioButton::toggled, this, [this](bool on) {
        if (on && lblTaux)
            lblTaux->setText(text("strstrFixerMontant", QStringLiteral("Fixer le montant")));
    });
    addStandardButtons();
    translate();
}

void TfmTaxe::load()
{
    // A checked auto-exclusive radio button cannot be unchecked by setChecked(false), so
    // exclusivity is lifted around it; all four start unchecked and validate() can demand an
    // explicit choice for both groups.
    for (QRadioButton *rb : {rbTaxeVariable, rbTaxeFixe, rbYes, rbNo}) {
        rb->setAutoExclusive(false);
        rb->setChecked(false);
        rb->setAutoExclusive(true);
    }
    edLibelle->clear();
    edCollectee->clear();
    edDeductible->clear();
    edtaux->setValue(0);
    edOrdre->setValue(0);
    // Tag 1 leaves every box empty; only Tag 2 reads the current row of dm().taxe.
    if (Tag != 2)
        return;
    tdv::db::DataSet &t = dm().taxe;
    const bool byRate = t.fieldByName(QStringLiteral("IsTaxByRate"))->asBoolean();
    (byRate ? rbTaxeVariable : rbTaxeFixe)->setChecked(true);
    edLibelle->setText(t.fieldByName(QStringLiteral("Libelle"))->asString());
    edtaux->setValue(t.fieldByName(QStringLiteral("Taux"))->asFloat());
    edCollectee->setText(t.fieldByName(QStringLiteral("Tva_Collectee"))->asString());
    edDeductible->setText(t.fieldByName(QStringLiteral("Tva_Deductible"))->asString());
    // A negative stored order is shown as 0, the spin box's lower bound; for example -3 loads as
    // 0.
    edOrdre->setValue(std::max(0, t.fieldByName(QStringLiteral("ordre"))->asInteger()));
    (t.fieldByName(QStringLiteral("IsTva"))->asBoolean() ? rbYes : rbNo)->setChecked(true);
}

int TfmTaxe::Execute()
{
    return exec();
}

bool TfmTaxe::validate()
{
    // Each check returns this helper's false directly; the icon is Information when the caption is
    // the information text and Error otherwise.
    const auto refusal = [](const QString &caption, const QString &text) {
        warningBeep();
        messageBox(caption, text, caption == QStringLiteral("Information") ? Icon::Information : Icon::Error);
        return false;
    };
    const QString info = text("strstrInformation", QStringLiteral("Information"));
    const QString error = text("strstrError", QStringLiteral("Erreur"));
    // Checks run in order (type, VAT choice, label, fixed amount) and stop at the first failure,
    // so only one message is ever shown.
    if (!rbTaxeVariable->isChecked() && !rbTaxeFixe->isChecked())
        return refusal(info, text("strmsgEnterTypeTax", QStringLiteral("Le type de taxe est obligatoire.")));
    if (!rbYes->isChecked() && !rbNo->isChecked())
        return refusal(info,
                       text("strmsgIsTva", QStringLiteral("Veuillez indiquer si c'est une TVA ou pas.")));
    if (edLibelle->text().trimmed().isEmpty())
        return refusal(QStringLiteral("Erreur"), QStringLiteral("Libellé de la taxe manquant"));
    // A fixed tax needs an amount above zero; a variable tax may keep a rate of 0.
    if (rbTaxeFixe->isChecked() && edtaux->value() <= 0)
        return refusal(
            error, text("strmsgTaxeFixe", QStringLiteral("Pour une taxe fixe, vous devez fixer le montant")));
    return true;
}

// ---- the list ------------------------------------------------------------------------------

TfmListeTaxe::TfmListeTaxe(QWidget *owner) : ListWindow(owner, QStringLiteral("TfmListeTaxe"))
{
    setWindowTitle(QStringLiteral("Taxes"));
    addGrid(&dm().dsTaxe, QStringLiteral("dbgTaxe"));
    grid()->setAlternateRowColor(QColor(255, 255, 221));
    // Each entry is field name, caption, width and an optional display format; Code_taxe is third,
    // so it is column 2 hidden just below, and reordering this list means updating that index.
    kit::setColumns(grid(), objectName(),
                    {{"Libelle", "Libellé", 180},
                     {"Taux", "Taux/Montant", 80, "0.00"},
                     {"Code_taxe", "Code", 0},
                     {"IsTva", "TVA", 50},
                     {"IsTaxByRate", "Type", 110},
                     {"ordre", "Ordre", 50},
                     {"Tva_Collectee", "Tva collectée", 100},
                     {"Tva_Deductible", "Tva déductible", 100}});
    grid()->setColumnHidden(2, true);
    addLiveSearch(QStringLiteral("Libelle"));
    // Taxes are common to every company: each write asks level 5.
    addWriteCommand(QStringLiteral("cmdCreate"), QStringLiteral("créer une taxe"), 5, [this] { Create(); });
    addWriteCommand(QStringLiteral("cmdDelete"), QStringLiteral("supprimer une taxe"), 5,
                    [this] { Remove(); });
    addWriteCommand(QStringLiteral("cmdView"), QStringLiteral("Voir"), 5, [this] { Edit(); });
    // A double click asks the same access level 5 as the commands before opening the tax.
    connectAction(grid(), &DataGrid::recordDoubleClicked, this, [this] {
        checkAccess(5);
        Edit();
        refresh();
    });

    // The stamp-duty parameter of the open company.
    auto *stamp = new QHBoxLayout;
    lblTimbre = named(new QLabel(this), QStringLiteral("lblTimbre"));
    edTimbre = named(new QDoubleSpinBox(this), QStringLiteral("edTimbre"));
    // The box accepts negative values; StampCommand is what refuses them, with a message, rather
    // than the box clamping them silently.
    edTimbre->setRange(-1e9, 1e9);
    // Decimals follow DecimalCurrency when it is at most 4, otherwise 2.
    edTimbre->setDecimals(DecimalCurrency <= 4 ? DecimalCurrency : 2);
    edTimbre->setValue(TauxTimbre);
    edTimbre->setEnabled(false);
    // A postal table set to "ts" makes the stamp an amount; anything else makes it a rate, whose
    // label ends with a percent sign. The idle button caption is chosen the same way.
    const bool amount = TableCodePostaux.trimmed() == QStringLiteral("ts");
    stampIdleCaption_ =
        amount ? QStringLiteral("&") + text("strstrChangeMontant", QStringLiteral("Modifier le montant"))
               : QStringLiteral("&") + text("strstrEditTaux", QStringLiteral("Modifier le taux"));
    lblTimbre->setText(amount ? text("strmsgMontantTimbre", QStringLiteral("Montant actuel du timbre"))
                              : text("strstrActuelTaux", QStringLiteral("Le taux actuel du timbre est à :")) +
                                    QStringLiteral("\n  %"));
    stamp->addWidget(lblTimbre);
    stamp->addWidget(edTimbre);
    bottomArea()->addLayout(stamp);
    cmdTimbre =
        addWriteCommand(QStringLiteral("cmdTimbre"), stampIdleCaption_, 5, [this] { StampCommand(); });
    stamp->addWidget(cmdTimbre);
    // The label, box and button are shown only when StampDutyOn is set.
    for (QWidget *w : {static_cast<QWidget *>(lblTimbre), static_cast<QWidget *>(edTimbre),
                       static_cast<QWidget *>(cmdTimbre)})
        w->setVisible(StampDutyOn);

    addButtonGap();
    addStandardButton(kit::StandardButton::Help);
    onHelp = [] { OpenHelpPage(QStringLiteral("taxe")); };
    addStandardButton(kit::StandardButton::Close);
    translate();
    // Set after translate(), so the computed idle caption is the one shown on the button.
    cmdTimbre->setText(stampIdleCaption_);
}

int TfmListeTaxe::Execute()
{
    // dm().taxe is opened here only if it is not already active.
    if (!dm().taxe.isActive())
        dm().taxe.open();
    return exec();
}

namespace {

// Maps the dialog's boxes to the tax columns: the label is trimmed, the account boxes go as typed,
// IsTaxByRate follows the variable button and IsTva the Yes button.
QVariantMap taxValues(const TfmTaxe &entry)
{
    return {{QStringLiteral("Libelle"), entry.edLibelle->text().trimmed()},
            {QStringLiteral("Taux"), entry.edtaux->value()},
            {QStringLiteral("Tva_Collectee"), entry.edCollectee->text()},
            {QStringLiteral("Tva_Deductible"), entry.edDeductible->text()},
            {QStringLiteral("ordre"), entry.edOrdre->value()},
            {QStringLiteral("IsTaxByRate"), entry.rbTaxeVariable->isChecked()},
            {QStringLiteral("IsTva"), entry.rbYes->isChecked()}};
}

} // namespace

void TfmListeTaxe::Create()
{
    TfmTaxe entry(this);
    entry.Tag = 1;
    entry.load();
    // Anything but mrOk, from the hook or the modal dialog, abandons the creation with nothing
    // written.
    if ((onEntry ? onEntry(entry) : entry.Execute()) != mrOk)
        return;
    QVariantMap values = taxValues(entry);
    // A new tax is always by rate: the fixed type cannot be chosen.
    values.insert(QStringLiteral("IsTaxByRate"), true);
    // addReference returns the new tax's code, which is used to find the new row once the list is
    // refreshed.
    const int code = tdv::data::addReference(commonDatabase(), tdv::data::taxes(), values);
    dm().LogTransaction(text("strstrLogAdd", QStringLiteral("Création taxe")));
    refresh();
    dataSet()->locate(QStringLiteral("Code_taxe"), code);
}

void TfmListeTaxe::Edit()
{
    tdv::db::DataSet *ds = dataSet();
    if (!ds || ds->isEmpty())
        return;
    // The code is read before the dialog opens; the write targets this code whatever the cursor
    // does meanwhile.
    const int code = ds->fieldByName(QStringLiteral("Code_taxe"))->asInteger();
    TfmTaxe entry(this);
    entry.Tag = 2;
    entry.load();
    if ((onEntry ? onEntry(entry) : entry.Execute()) != mrOk)
        return;
    // Every column is rewritten, IsTaxByRate included; an existing fixed tax stays fixed because
    // load() checked the fixed button for it.
    tdv::data::renameReference(commonDatabase(), tdv::data::taxes(), code, taxValues(entry));
    dm().LogTransaction(text("strstrLogEdit", QStringLiteral("Modification taxe")));
    refresh();
    dataSet()->locate(QStringLiteral("Code_taxe"), code);
}

void TfmListeTaxe::Remove()
{
    // Refreshed first so the emptiness test and the code read come from current data.
    refresh();
    tdv::db::DataSet *ds = dataSet();
    if (!ds || ds->isEmpty())
        return;
    const int code = ds->fieldByName(QStringLiteral("Code_taxe"))->asInteger();
    const QString notAllowed = text("strmsgDeletingNotAllowed", QStringLiteral("Suppression non autorisée"));
    // A folder that cannot be read could hold an article of this tax.
    const auto folders = everyCompanyFolder(objectName(), notAllowed);
    // A non-empty refusal means an article in one of the folders uses this code; it is refused
    // before any confirmation is asked.
    if (!tdv::data::referenceRefusal(tdv::data::taxes(), code, folders->databases()).isEmpty())
        kit::refuse(notAllowed,
                    text("strmsgTaxeIdIsUsed", QStringLiteral("Le code taxe est utilisé par les articles")));
    warningBeep();
    if (messageBox(text("strstrConfirm", QStringLiteral("Confirmation")),
                   text("strmsgConfirmDeleting", QStringLiteral("Confirmez-vous la suppression ?")),
                   Icon::Question, Buttons::YesNo) != mrYes)
        return;
    // The delete checks the same folders again; its failure shows the same message, and the log
    // entry is written only after a successful delete.
    if (!tdv::data::deleteReference(commonDatabase(), tdv::data::taxes(), code, folders->databases()).ok())
        kit::refuse(notAllowed,
                    text("strmsgTaxeIdIsUsed", QStringLiteral("Le code taxe est utilisé par les articles")));
    dm().LogTransaction(text("strstrLogDelete", QStringLiteral("Suppression taxe")));
}

void TfmListeTaxe::StampCommand()
{
    // First click: unlocks the box, explains the entry, turns the button into "Valider" and sets
    // stampEntry_; the next click takes the branch below.
    if (!stampEntry_) {
        edTimbre->setEnabled(true);
        warningBeep();
        messageBox(text("strstrEditTimbre", QStringLiteral("Modification timbre")),
                   text("strmsgEnterTimbreValue",
                        QStringLiteral(
                            "Entrer le paramètre du timbre puis cliquez sur Valider (Echape pour annuler)")),
                   Icon::Information);
        cmdTimbre->setText(text("strstrValider", QStringLiteral("&Valider")));
        stampEntry_ = true;
        edTimbre->setFocus();
        return;
    }
    const double value = edTimbre->value();
    // A negative value is refused and the entry stays open with focus back in the box.
    if (value < 0) {
        warningBeep();
        messageBox(text("strstrImpossible", QStringLiteral("Impossible")),
                   text("strmsgIncorrectValueTimbre",
                        QStringLiteral(
                            "Le paramètre du timbre est incorrecte !\rLe paramètre ne peut-être une valeur "
                            "négative (Echape pour annuler)")),
                   Icon::Warning);
        edTimbre->setFocus();
        return;
    }
    // Zero is allowed only after a Yes; No keeps the entry open.
    if (value == 0) {
        warningBeep();
        if (messageBox(text("strstrWarning", QStringLiteral("Attention")),
                       text("strmsgConfirmTimbre",
                            QStringLiteral("Le paramètre du timbre est à zéro !\rValidez quand "
                                           "même avec cette valeur ?")),
                       Icon::Question, Buttons::YesNo) != mrYes) {
            edTimbre->setFocus();
            return;
        }
    }
    // Stored first: the copy in memory follows only what is in the folder.
    tdv::data::storeStampParameter(dm().mydb, value);
    // The global TauxTimbre takes the new value only after it is stored in the folder.
    TauxTimbre = value;
    dm().LogTransaction(text("strstrLogStamp", QStringLiteral("Modification du paramètre du timbre")));
    endStampEntry();
}

void TfmListeTaxe::endStampEntry()
{
    // After a save the box shows the new TauxTimbre, after Escape the unchanged one; either way it
    // locks again and the idle caption returns.
    stampEntry_ = false;
    edTimbre->setValue(TauxTimbre);
    edTimbre->setEnabled(false);
    cmdTimbre->setText(stampIdleCaption_);
}

void TfmListeTaxe::reject()
{
    // Escape during an entry gives the stored value back and stays.
    if (stampEntry_) {
        endStampEntry();
        return;
    }
    // Outside a stamp entry, Escape closes the window as usual.
    ListWindow::reject();
}
