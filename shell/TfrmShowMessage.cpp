/*
 * Builds the confirmation box (question icon, word-wrapped question, opt-out box, OK and Cancel)
 * and wires OK to okClicked. OK saves the opt-out through stopAsking only when the box is ticked,
 * then closes the box with OK whether or not the save worked. stopAsking turns every engine error,
 * including a missing session, into a log entry and an error box, so nothing escapes the click.
 */
#include "shell/TfrmShowMessage.h"

#include "datalayer/routines/Uroutine.h"
#include "platform/db/Errors.h"
#include "platform/db/Session.h"
#include "platform/db/dataset/Table.h"
#include "platform/i18n/Translator.h"
#include "platform/ui/Guard.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

using tdv::ui::named;

TfrmShowMessage::TfrmShowMessage(QWidget *owner) : Form(owner, QStringLiteral("TfrmShowMessage"))
{
    setWindowTitle(QStringLiteral("Confirmer"));
    auto *layout = new QVBoxLayout(this);

    auto *question = new QHBoxLayout;
    imgQuestion = named(new QLabel(this), QStringLiteral("imgQuestion"));
    // The icon takes the style's own message-box icon size, so it matches the platform's standard
    // boxes.
    const int iconSize = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    imgQuestion->setPixmap(
        style()->standardIcon(QStyle::SP_MessageBoxQuestion, nullptr, this).pixmap(iconSize));
    imgQuestion->setAlignment(Qt::AlignTop);
    question->addWidget(imgQuestion);
    Label1 = named(new QLabel(this), QStringLiteral("Label1"));
    Label1->setWordWrap(true);
    // Without a minimum width, the word-wrapped question could be squeezed into a narrow, tall
    // column.
    Label1->setMinimumWidth(340);
    question->addWidget(Label1, 1);
    question->setSpacing(12);
    layout->addLayout(question);

    chkNoMoreMessage =
        named(new QCheckBox(QStringLiteral("Accéder directement et ne plus afficher ce message"), this),
              QStringLiteral("chkNoMoreMessage"));
    layout->addSpacing(6);
    layout->addWidget(chkNoMoreMessage);
    layout->addSpacing(6);

    cmdOk = addButton(QStringLiteral("cmdOk"), QStringLiteral("&OK"));
    cmdOk->setDefault(true);
    // Cancel closes the box by itself with mrCancel. OK gets no result here; its result comes from
    // okClicked.
    cmdCancel = addButton(QStringLiteral("cmdCancel"), QStringLiteral("&Annuler"), tdv::ui::mrCancel);
    layout->setSizeConstraint(QLayout::SetMinimumSize);

    tdv::ui::connectAction(cmdOk, &QPushButton::clicked, this, &TfrmShowMessage::okClicked);
    translate();
}

TfrmShowMessage::~TfrmShowMessage() = default;

void TfrmShowMessage::okClicked()
{
    if (chkNoMoreMessage->isChecked())
        stopAsking();
    // The user has answered: a setting that could not be saved has been
    // reported and does not stop what was asked for.
    setModalResult(tdv::ui::mrOk);
}

void TfrmShowMessage::stopAsking()
{
    try {
        // A missing session is raised as an EngineError, so the single catch below handles it the
        // same way as the engine's own failures.
        tdv::db::Session *session = tdv::db::Session::find(QStringLiteral("MaSession"));
        if (!session)
            throw tdv::db::EngineError(tdv::db::ErrorCode::NotFound,
                                       QStringLiteral("Session MaSession does not exist"));
        // The table is a local object on the session's common database. It is edited on the record
        // it lands on after open().
        tdv::db::Table config(session->openDatabase(QStringLiteral("quelsor")), QStringLiteral("config_db"));
        config.open();
        config.edit();
        config.fieldByName(QStringLiteral("SHOW_MESSAGE_URL"))->setAsBoolean(false);
        config.post();
        // The posted change is flushed before close.
        config.flushBuffers();
        config.close();
        // The global is cleared only once the row has been posted. A failure leaves it set, so the
        // question is asked again.
        ShowMessageUrl = false;
    } catch (const tdv::db::EngineError &e) {
        // The log entry names the OK click as the place of the error.
        WriteErrorLog(e.message(), QStringLiteral("TfrmShowMessage.cmdOkClick"));
        tdv::ui::warningBeep();
        tdv::ui::messageBox(
            tdv::i18n::message(objectName(), QStringLiteral("strstrError"), QStringLiteral("Erreur")),
            e.message(), tdv::ui::Icon::Error, tdv::ui::Buttons::Ok, this);
    }
}
