/*
 * Builds a small dialog with French and English radio buttons and stores the chosen language on
 * OK. The constructor records the current Language global and checks the matching radio.
 * cmdOkClick writes the choice only when it differs, then restores the global so that the running
 * program keeps its language.
 */
#include "shell/app/TfrmLanguage.h"

#include "datalayer/routines/Uroutine.h"
#include "platform/ui/Guard.h"

#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

using tdv::ui::named;

TfrmLanguage::TfrmLanguage(QWidget *owner) : Form(owner, QStringLiteral("TfrmLanguage"))
{
    setWindowTitle(QStringLiteral("Langue de l'interface"));
    auto *layout = new QVBoxLayout(this);
    RadioGroup1 = named(new QGroupBox(QStringLiteral("Choisissez la langue de l'interface"), this),
                        QStringLiteral("RadioGroup1"));
    auto *choices = new QVBoxLayout(RadioGroup1);
    rbFrench = named(new QRadioButton(QStringLiteral("&Français"), RadioGroup1), QStringLiteral("rbFrench"));
    rbEnglish = named(new QRadioButton(QStringLiteral("&English"), RadioGroup1), QStringLiteral("rbEnglish"));
    choices->addWidget(rbFrench);
    choices->addWidget(rbEnglish);
    layout->addWidget(RadioGroup1);

    cmdOk = addButton(QStringLiteral("cmdOk"), QStringLiteral("&OK"));
    cmdOk->setDefault(true);
    cmdCancel = addButton(QStringLiteral("cmdCancel"), QStringLiteral("&Annuler"), tdv::ui::mrCancel);
    layout->setSizeConstraint(QLayout::SetMinimumSize);

    // The language in use now.
    previousLanguage_ = Language;
    // A Language value other than 1 or 2 leaves both radios unchecked.
    rbFrench->setChecked(Language == 1);
    rbEnglish->setChecked(Language == 2);

    tdv::ui::connectAction(cmdOk, &QPushButton::clicked, this, &TfrmLanguage::cmdOkClick);
    translate();
    setMinimumWidth(320);
}

TfrmLanguage::~TfrmLanguage() = default;

void TfrmLanguage::cmdOkClick()
{
    // Anything but English, including no choice at all, counts as French (1).
    const int chosen = rbEnglish->isChecked() ? 2 : 1;
    // Unchanged choices write nothing.
    if (chosen != previousLanguage_)
        ReadWriteLanguage(chosen, QStringLiteral("w"));
    // The running program keeps its language until the next start.
    Language = previousLanguage_;
    // The dialog ends with OK whether or not anything was written.
    setModalResult(tdv::ui::mrOk);
}
