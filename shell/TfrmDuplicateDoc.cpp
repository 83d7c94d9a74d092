/*
 * Builds the duplication dialog: a bold label with the source template's name, its module in a
 * disabled field, and edits for the new name and description. Both edits accept at most 100
 * characters. OK sets the OK result only when the trimmed name is non-empty. Otherwise it beeps,
 * shows an error box and puts the focus back on the name. Cancel closes through the cancel result
 * given to addButton.
 */
#include "shell/TfrmDuplicateDoc.h"

#include "platform/i18n/Translator.h"
#include "platform/ui/Guard.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/kit/FormRows.h"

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
    auto *fields = new QWidget(this);
    outer->addWidget(fields);
    tdv::ui::kit::FormRows rows(fields);
    rows.layout()->setContentsMargins(0, 0, 0, 0);
    rows.layout()->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    lblSource = named(new QLabel(sourceName, fields), QStringLiteral("lblSource"));
    QFont bold = lblSource->font();
    bold.setBold(true);
    lblSource->setFont(bold);
    edModule = named(new QLineEdit(module, fields), QStringLiteral("edModule"));
    // The module is shown for reference only; disabled, it cannot be changed in this dialog.
    edModule->setEnabled(false);
    edName = named(new QLineEdit(fields), QStringLiteral("edName"));
    edName->setMaxLength(100); // REPORT_NAME
    edDescription = named(new QLineEdit(fields), QStringLiteral("edDescription"));
    edDescription->setMaxLength(100); // DESCRIPTION
    rows.add(QStringLiteral("Label1"), QString(), lblSource);
    rows.add(QStringLiteral("Label2"), QString(), edModule);
    rows.add(QStringLiteral("Label3"), QString(), edName);
    rows.add(QStringLiteral("Label4"), QString(), edDescription);

    buttonRow()->addStretch();
    cmdOk = addButton(QStringLiteral("cmdOk"), QStringLiteral("&OK"));
    cmdOk->setDefault(true);
    cmdCancel = addButton(QStringLiteral("cmdCancel"), QStringLiteral("&Annuler"), tdv::ui::mrCancel);
    tdv::ui::connectAction(cmdOk, &QPushButton::clicked, this, [this] {
        // A name made only of spaces counts as empty, because the trimmed text is tested; the
        // field itself still holds the text as typed, spaces included.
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
    // Focus starts on the new name, the field that OK requires.
    edName->setFocus();
    translate();
}
