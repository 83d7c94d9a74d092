#include "shell/TfrmInputBoxNumeric.h"

#include "datalayer/routines/Uroutine.h"
#include "platform/ui/NumericEdit.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using tdv::ui::named;

TfrmInputBoxNumeric::TfrmInputBoxNumeric(QWidget *owner) : Form(owner, QStringLiteral("TfrmInputBoxNumeric"))
{
    auto *layout = new QVBoxLayout(this);
    Label1 = named(new QLabel(this), QStringLiteral("Label1"));
    Label1->setWordWrap(true);
    Label1->setMinimumWidth(300);
    layout->addWidget(Label1);

    edNumeric = new tdv::ui::NumericEdit(this, QStringLiteral("edNumeric"));
    edNumeric->setMinimumWidth(220);
    layout->addWidget(edNumeric);
    layout->addSpacing(6);

    cmdOk = addButton(QStringLiteral("cmdOk"), QStringLiteral("&OK"));
    cmdOk->setDefault(true);
    cmdCancel = addButton(QStringLiteral("cmdCancel"), QStringLiteral("&Annuler"), tdv::ui::mrCancel);
    layout->setSizeConstraint(QLayout::SetMinimumSize);

    // What is still being typed counts; a text that is not a number keeps
    // the box open (commit has beeped and put the previous value back).
    connect(cmdOk, &QPushButton::clicked, this, [this] {
        if (edNumeric->commit())
            setModalResult(tdv::ui::mrOk);
    });

    translate();
}

TfrmInputBoxNumeric::~TfrmInputBoxNumeric() = default;

void TfrmInputBoxNumeric::showEvent(QShowEvent *event)
{
    // Amounts: the money format with the currency decimals, or the quantity
    // format for a box tagged 10, as the form-wide formatting routine does.
    if (edNumeric->tag() == 10) {
        edNumeric->setDisplayFormat(QuantityFormat);
        edNumeric->setDecimals(DecimalQuantity);
    } else {
        edNumeric->setDisplayFormat(MoneyFormat);
        edNumeric->setDecimals(DecimalCurrency);
    }
    Form::showEvent(event);
    edNumeric->setFocus();
    edNumeric->selectAll();
}
