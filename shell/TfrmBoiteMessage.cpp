/*
 * Builds the question box: the style's question icon beside a word-wrapped message, then three
 * buttons whose modal results are mrYes, mrNo and mrCancel. Escape with no modifier ends the
 * dialog with mrNo rather than the cancel result.
 */
#include "shell/TfrmBoiteMessage.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

using tdv::ui::named;

TfrmBoiteMessage::TfrmBoiteMessage(QWidget *owner) : Form(owner, QStringLiteral("TfrmBoiteMessage"))
{
    auto *layout = new QVBoxLayout(this);
    auto *message = new QHBoxLayout;
    message->setSpacing(12);
    imgQuestion = named(new QLabel(this), QStringLiteral("imgQuestion"));
    // The icon is taken at the style's message-box icon size so that it matches the standard
    // dialogs.
    const int iconSize = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    imgQuestion->setPixmap(
        style()->standardIcon(QStyle::SP_MessageBoxQuestion, nullptr, this).pixmap(iconSize));
    imgQuestion->setAlignment(Qt::AlignTop);
    message->addWidget(imgQuestion);
    lblMessage = named(new QLabel(this), QStringLiteral("lblMessage"));
    lblMessage->setWordWrap(true);
    lblMessage->setMinimumWidth(320);
    message->addWidget(lblMessage, 1);
    layout->addLayout(message);
    layout->addSpacing(8);

    cmdButtonYes = addButton(QStringLiteral("cmdButtonYes"), QStringLiteral("&Yes"), tdv::ui::mrYes);
    cmdButtonNo = addButton(QStringLiteral("cmdButtonNo"), QStringLiteral("&No"), tdv::ui::mrNo);
    cmdCancel = addButton(QStringLiteral("cmdCancel"), QStringLiteral("&Annuler"), tdv::ui::mrCancel);
    // Enter answers with the first button.
    cmdButtonYes->setDefault(true);
    layout->setSizeConstraint(QLayout::SetMinimumSize);

    translate();
}

TfrmBoiteMessage::~TfrmBoiteMessage() = default;

void TfrmBoiteMessage::keyPressEvent(QKeyEvent *event)
{
    // Escape answers with the second button, as its cancel role says.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        setModalResult(tdv::ui::mrNo);
        // The key is not passed on to Form, so the base handling of Escape never runs.
        return;
    }
    Form::keyPressEvent(event);
}
