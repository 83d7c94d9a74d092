/*
 * Builds the tips dialog: a bold header, a word-wrapped tip label, the show-at-start box and the
 * "&Suivant" and "&Fermer" buttons. The first tip is shown, and next() steps through the list in a
 * loop.
 */
#include "shell/TfmTips.h"

#include "datalayer/routines/Uroutine.h"

#include <QCheckBox>
#include <QFont>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TfmTips::TfmTips(QWidget *owner, const QStringList &tips, bool showAtStart)
    : Form(owner, QStringLiteral("TfmTips")), tips_(tips)
{
    // Only Language 1 gives the French title, header and check box; any other value gives English.
    // The buttons are always in French.
    const bool french = Language == 1;
    setWindowTitle(french ? QStringLiteral("Trucs et astuces") : QStringLiteral("Tricks & Tips"));
    auto *layout = new QVBoxLayout(this);
    auto *header =
        new QLabel(french ? QStringLiteral("Le saviez vous ?") : QStringLiteral("Did you know ?"), this);
    header->setObjectName(QStringLiteral("lblHeader"));
    QFont bold = header->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.2);
    header->setFont(bold);
    layout->addWidget(header);
    lblTip = new QLabel(this);
    lblTip->setObjectName(QStringLiteral("lblTip"));
    lblTip->setWordWrap(true);
    lblTip->setMinimumSize(380, 110);
    lblTip->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    layout->addWidget(lblTip, 1);
    chkShowAtStart = new QCheckBox(
        french ? QStringLiteral("&Afficher au démarrage") : QStringLiteral("Show at startup"), this);
    chkShowAtStart->setObjectName(QStringLiteral("chkShowAtStart"));
    chkShowAtStart->setChecked(showAtStart);
    layout->addWidget(chkShowAtStart);
    buttonRow();
    QPushButton *next = addButton(QStringLiteral("cmdSuivant"), QStringLiteral("&Suivant"));
    connect(next, &QPushButton::clicked, this, &TfmTips::next);
    addButton(QStringLiteral("cmdFermer"), QStringLiteral("&Fermer"), tdv::ui::mrOk);
    // value(0) yields an empty string for an empty list, where at(0) would not be valid.
    lblTip->setText(tips_.value(0));
}

bool TfmTips::showAtStart() const
{
    return chkShowAtStart->isChecked();
}

void TfmTips::next()
{
    // The early return also avoids a modulo by zero below.
    if (tips_.isEmpty())
        return;
    // With three tips and current_ at 2, the index wraps to 0.
    current_ = (current_ + 1) % int(tips_.size());
    lblTip->setText(tips_.at(current_));
}
