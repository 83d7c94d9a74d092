/*
 * Asks whether an action applies to the selected document or to the documents of a date range, and
 * returns the answer through the public widgets. Choosing rbPeriode enables the two date edits and
 * their labels through periodChosen. OK closes with mrOk only after a chosen period passes
 * CheckPeriod; the cancel button closes with mrNo.
 */
#include "shell/TfmDlgChoice.h"

#include "datalayer/routines/Uroutine.h"
#include "platform/ui/DateEdit.h"
#include "platform/ui/Guard.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

using tdv::ui::named;

TfmDlgChoice::TfmDlgChoice(QWidget *owner) : Form(owner, QStringLiteral("TfmDlgChoice"))
{
    setWindowTitle(QStringLiteral("Faite un choix"));
    auto *layout = new QVBoxLayout(this);

    Label1 = named(new QLabel(QStringLiteral("Voulez-vous comptabilisé :"), this), QStringLiteral("Label1"));
    layout->addWidget(Label1);

    auto *grid = new QGridLayout;
    grid->setContentsMargins(12, 0, 0, 0);
    rbSelection =
        named(new QRadioButton(QStringLiteral("La pièce selectionner"), this), QStringLiteral("rbSelection"));
    rbPeriode = named(new QRadioButton(QStringLiteral("les pièces situées dans la période :"), this),
                      QStringLiteral("rbPeriode"));
    auto *group = new QButtonGroup(this);
    group->addButton(rbSelection);
    group->addButton(rbPeriode);
    rbSelection->setChecked(true);
    grid->addWidget(rbSelection, 0, 0, 1, 4);
    grid->addWidget(rbPeriode, 1, 0, 1, 4);

    Label2 = named(new QLabel(QStringLiteral("du "), this), QStringLiteral("Label2"));
    edFrom = new tdv::ui::DateEdit(this, QStringLiteral("edFrom"));
    Label3 = named(new QLabel(QStringLiteral("au"), this), QStringLiteral("Label3"));
    edTo = new tdv::ui::DateEdit(this, QStringLiteral("edTo"));
    Label2->setBuddy(edFrom);
    Label3->setBuddy(edTo);
    grid->addWidget(Label2, 2, 0, Qt::AlignRight);
    grid->addWidget(edFrom, 2, 1);
    grid->addWidget(Label3, 2, 2, Qt::AlignRight);
    grid->addWidget(edTo, 2, 3);
    grid->setColumnMinimumWidth(0, 24);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    layout->addLayout(grid);
    layout->addSpacing(6);

    cmdOk = addButton(QStringLiteral("cmdOk"), QStringLiteral("&OK"));
    cmdOk->setDefault(true);
    cmdCancel = addButton(QStringLiteral("cmdCancel"), QStringLiteral("&Annuler"), tdv::ui::mrNo);
    layout->setSizeConstraint(QLayout::SetMinimumSize);

    // Sets the starting state by hand: rbSelection was checked before this connect, so toggled
    // never fires for it, and without this call the date row would stay enabled.
    periodChosen(false);
    connect(rbPeriode, &QRadioButton::toggled, this, &TfmDlgChoice::periodChosen);
    tdv::ui::connectAction(cmdOk, &QPushButton::clicked, this, &TfmDlgChoice::okClicked);

    translate();
}

TfmDlgChoice::~TfmDlgChoice() = default;

// Wired to rbPeriode's toggled signal, so choosing rbSelection passes false and greys out the
// whole date row.
void TfmDlgChoice::periodChosen(bool period)
{
    edFrom->setEnabled(period);
    edTo->setEnabled(period);
    Label2->setEnabled(period);
    Label3->setEnabled(period);
}

// Runs for cmdOk. For the selection it closes at once; for the period it closes only after
// CheckPeriod accepts both dates, so the caller reads edFrom and edTo already checked.
void TfmDlgChoice::okClicked()
{
    // The period must be whole and in order; the check has said why not.
    if (rbPeriode->isChecked() && !CheckPeriod(edFrom->date(), edTo->date()))
        return;
    setModalResult(tdv::ui::mrOk);
}
