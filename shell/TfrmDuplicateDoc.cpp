#include "shell/TfrmDuplicateDoc.h"

#include "platform/i18n/Translator.h"
#include "platform/ui/Guard.h"
#include "platform/ui/MessageBox.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using tdv::ui::named;

TfrmDuplicateDoc::TfrmDuplicateDoc(QWidget *owner, const QString &sourceName, const QString &module)
    : Form(owner, QStringLiteral("TfrmDuplicateDoc"))
{
    auto *outer = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    outer->addLayout(form);
    lblSource = named(new QLabel(sourceName, this), QStringLiteral("lblSource"));
    QFont bold = lblSource->font();
    bold.setBold(true);
    lblSource->setFont(bold);
    edModule = named(new QLineEdit(module, this), QStringLiteral("edModule"));
    edModule->setEnabled(false);
    edName = named(new QLineEdit(this), QStringLiteral("edName"));
    edName->setMaxLength(100); // REPORT_NAME
    edDescription = named(new QLineEdit(this), QStringLiteral("edDescription"));
    edDescription->setMaxLength(100); // DESCRIPTION
    form->addRow(named(new QLabel(this), QStringLiteral("Label1")), lblSource);
    form->addRow(named(new QLabel(this), QStringLiteral("Label2")), edModule);
    form->addRow(named(new QLabel(this), QStringLiteral("Label3")), edName);
    form->addRow(named(new QLabel(this), QStringLiteral("Label4")), edDescription);

    buttonRow()->addStretch();
    cmdOk = addButton(QStringLiteral("cmdOk"), QStringLiteral("&OK"));
    cmdOk->setDefault(true);
    cmdCancel = addButton(QStringLiteral("cmdCancel"), QStringLiteral("&Annuler"), tdv::ui::mrCancel);
    tdv::ui::connectAction(cmdOk, &QPushButton::clicked, this, [this] {
        if (edName->text().trimmed().isEmpty()) {
            tdv::ui::warningBeep();
            tdv::ui::messageBox(
                tdv::i18n::message(QStringLiteral("TfrmDuplicateDoc"), QStringLiteral("strstrError")),
                tdv::i18n::message(QStringLiteral("TfrmDuplicateDoc"), QStringLiteral("strmsgEnterName")),
                tdv::ui::Icon::Error);
            edName->setFocus();
            return;
        }
        setModalResult(tdv::ui::mrOk);
    });
    setMinimumWidth(460);
    edName->setFocus();
    translate();
}
