/*
 * Offers a dialog for choosing one tax of the common table and adjusting its rate. Picking an
 * entry copies the tax's rate, order and by-rate flag into the dialog, and validation only insists
 * that a tax be chosen.
 */
#include "catalogue/ExtraTax.h"

#include "datalayer/ReferenceTables.h"
#include "datalayer/TDataModule1.h"
#include "platform/i18n/Translator.h"
#include "platform/ui/MessageBox.h"
#include "shell/kit/References.h"

#include <QComboBox>
#include <QDoubleSpinBox>

using namespace tdv::ui;

TfrmAddTaxe::TfrmAddTaxe(QWidget *owner) : CardWindow(owner, QStringLiteral("TfrmAddTaxe"))
{
    setWindowTitle(QStringLiteral("Ajouter une taxe"));
    cboTaxe = named(new QComboBox(this), QStringLiteral("cboTaxe"));
    edTaux = named(new QDoubleSpinBox(this), QStringLiteral("edTaux"));
    edTaux->setRange(0, 1e9);
    edTaux->setDecimals(2);
    // Only a tax of the list: a typed label would carry no code.
    cboTaxe->addItem(QString());
    const QList<tdv::data::TaxChoice> taxes = tdv::data::taxChoices(commonDatabase());
    // Each entry carries its code, rate, order and by-rate flag as a list, in positions 0 to 3,
    // which are read back below.
    for (const tdv::data::TaxChoice &t : taxes)
        cboTaxe->addItem(t.label, QVariantList{t.code, t.rate, t.order, t.byRate});
    connect(cboTaxe, &QComboBox::currentIndexChanged, this, [this](int) {
        const QVariantList tax = cboTaxe->currentData().toList();
        // The blank first entry carries no list, so choosing it leaves the rate and flags as they
        // were.
        if (tax.isEmpty())
            return;
        edTaux->setValue(tax.value(1).toDouble());
        Ordre = tax.value(2).toInt();
        TaxByRate = tax.value(3).toBool();
    });
    rows().add(QStringLiteral("lblTaxe"), QStringLiteral("Taxe"), cboTaxe);
    rows().add(QStringLiteral("lblTaux"), QStringLiteral("Taux"), edTaux);
    addStandardButtons();
    translate();
}

int TfrmAddTaxe::Execute()
{
    return exec();
}

int TfrmAddTaxe::TaxCode() const
{
    return cboTaxe->currentData().toList().value(0).toInt();
}

bool TfrmAddTaxe::validate()
{
    // A code of 0 means the blank entry is selected.
    if (TaxCode() != 0)
        return true;
    defaultBeep();
    messageBox(tdv::i18n::message(objectName(), QStringLiteral("strstrError"), QStringLiteral("Erreur")),
               tdv::i18n::message(objectName(), QStringLiteral("strmsgSelectTax"),
                                  QStringLiteral("Sélection de la taxe obligatoire !")),
               Icon::Error);
    return false;
}
