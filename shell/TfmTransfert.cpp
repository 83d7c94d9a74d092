/*
 * Builds the yes/no confirmation for turning an order into an invoice. Its title label blinks on a
 * timer while the window is shown. showEvent starts the blinking, and hideEvent stops it and
 * leaves the title visible. The title and message texts are left empty here, and the
 * cancelled-invoice check box starts hidden.
 */
#include "shell/TfmTransfert.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

using tdv::ui::named;

TfmTransfert::TfmTransfert(QWidget *owner) : Form(owner, QStringLiteral("TfmTransfert"))
{
    // No title-bar buttons: the answer is yes or no.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setWindowTitle(QStringLiteral("Transfert de commande en facture"));

    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(10);

    lblTitle = named(new QLabel(this), QStringLiteral("lblTitle"));
    QFont titleFont = lblTitle->font();
    titleFont.setBold(true);
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.3);
    lblTitle->setFont(titleFont);
    lblTitle->setAlignment(Qt::AlignCenter);
    lblTitle->setWordWrap(true);
    QPalette titlePalette = lblTitle->palette();
    titlePalette.setColor(QPalette::WindowText, QColor(0xB0, 0x00, 0x00));
    lblTitle->setPalette(titlePalette);
    // Blinking must not move the rest of the window.
    QSizePolicy keep = lblTitle->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    lblTitle->setSizePolicy(keep);
    layout->addWidget(lblTitle);

    Label1 = named(new QLabel(this), QStringLiteral("Label1"));
    Label1->setWordWrap(true);
    Label1->setMinimumWidth(360);
    layout->addWidget(Label1);

    chkFactureAnnulee = named(new QCheckBox(QStringLiteral("Utiliser un n° de facture annulée"), this),
                              QStringLiteral("chkFactureAnnulee"));
    chkFactureAnnulee->hide();
    layout->addWidget(chkFactureAnnulee);

    cmdYes = addButton(QStringLiteral("cmdYes"), QStringLiteral("&Oui"), tdv::ui::mrOk);
    cmdNo = addButton(QStringLiteral("cmdNo"), QStringLiteral("&Non"), tdv::ui::mrNo);
    cmdYes->setDefault(true);
    // The window grows to fit the wrapped message set after construction.
    layout->setSizeConstraint(QLayout::SetMinimumSize);

    tmBlink = named(new QTimer(this), QStringLiteral("tmBlink"));
    tmBlink->setInterval(BlinkInterval);
    // Each tick flips the title between shown and hidden.
    connect(tmBlink, &QTimer::timeout, this, [this] { lblTitle->setVisible(!lblTitle->isVisible()); });

    translate();
}

TfmTransfert::~TfmTransfert() = default;

void TfmTransfert::showEvent(QShowEvent *event)
{
    Form::showEvent(event);
    // Each showing starts with the title visible, whatever state the last tick left it in.
    lblTitle->show();
    tmBlink->start();
    cmdYes->setFocus();
}

void TfmTransfert::hideEvent(QHideEvent *event)
{
    tmBlink->stop();
    // The title is shown again so a hide during the hidden phase of the blink does not leave it
    // invisible.
    lblTitle->show();
    Form::hideEvent(event);
}
