/*
 * Builds the read-only help window: a text box with an always-visible vertical scroll bar above
 * one close button that ends the dialog with mrOk. setLines replaces the whole text each time it
 * is called.
 */
#include "libs/extensions/ui/TfrmInfos.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace annexa {

TfrmInfos::TfrmInfos(QWidget *owner) : Form(owner, QStringLiteral("TfrmInfos"))
{
    setWindowTitle(text("strstrCaption", QStringLiteral("Informations")));
    auto *layout = new QVBoxLayout(this);
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    layout->addWidget(Memo1);
    addButton(QStringLiteral("cmdClose"), text("cmdClose", QStringLiteral("&Fermer la fenêtre")),
              tdv::ui::mrOk);
    translate();
    resize(460, 320);
}

void TfrmInfos::setLines(const QStringList &lines)
{
    Memo1->clear();
    // The lines are joined with newlines into one text, so an empty list leaves the box empty.
    Memo1->setPlainText(lines.join(QLatin1Char('\n')));
}

} // namespace annexa
