/*
 * A dialog that changes the warehouse of a document line. moveLine builds it on the current record
 * of the lines set, along with the document's kind and key. It runs the dialog, or a supplied
 * answer, and reports whether it ended with OK. On show, FormShow fills the article label, the
 * line's current warehouse and the lookup. validate sends the chosen warehouse, the line number
 * and the "apply to all articles" tick to changeLineWarehouse. It shows a busy-table message or
 * the refusal and returns false on either.
 */
#include "sales/TfrmDepotRetrait.h"

#include "datalayer/TDataModule1.h"
#include "datalayer/documents/LineWarehouse.h"
#include "platform/db/Errors.h"
#include "platform/db/dataset/DataSet.h"
#include "platform/db/dataset/Field.h"
#include "platform/i18n/Translator.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/kit/LookupField.h"
#include "shell/kit/Pickers.h"

#include <QCheckBox>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

using namespace tdv::ui;

TfrmDepotRetrait::TfrmDepotRetrait(QWidget *owner) : CardWindow(owner, QStringLiteral("TfrmDepotRetrait"))
{
    setWindowTitle(QStringLiteral("Redéfinir le dépôt de retrait"));
    Label1 = named(new QLabel(this), QStringLiteral("Label1"));
    Label1->setStyleSheet(QStringLiteral("color: blue"));
    Label5 = named(new QLabel(this), QStringLiteral("Label5"));
    QFont bold = Label5->font();
    bold.setBold(true);
    Label5->setFont(bold);
    cboDepot = new kit::LookupField(this, QStringLiteral("cboDepot"));
    bindLookup(cboDepot, QStringLiteral("depot"));
    // loading_ keeps the setCode call in FormShow from counting as a choice, so chosen_ records
    // only the user's changes.
    connect(cboDepot, &kit::LookupField::codeChanged, this, [this](const QString &code) {
        if (!loading_)
            chosen_ = code.trimmed();
    });
    chkApply = named(new QCheckBox(QStringLiteral("&Appliquer à tous les articles de la pièce"), this),
                     QStringLiteral("chkApply"));
    auto *note =
        named(new QLabel(QStringLiteral("NOTE :\nLe dépôt principal paramétré sur la fiche\nde l'article "
                                        "ne sera pas modifié."),
                         this),
              QStringLiteral("Label4"));
    note->setFont(bold);
    rows().addWide(Label1);
    rows().add(QStringLiteral("Label2"), QStringLiteral("Dépôt initial :"), Label5);
    rows().add(QStringLiteral("Label3"), QStringLiteral("Dépôt actuel :"), cboDepot);
    rows().addWide(chkApply);
    rows().addWide(note);
    addStandardButtons();
    translate();
}

void TfrmDepotRetrait::setDocument(const tdv::data::DocumentKind &kind, const QVariant &key)
{
    // Only a pointer to the kind is kept, so the caller's DocumentKind must outlive the dialog.
    kind_ = &kind;
    key_ = key;
}

int TfrmDepotRetrait::Execute()
{
    return exec();
}

bool TfrmDepotRetrait::moveLine(QWidget *owner, tdv::db::DataSet *lines, const tdv::data::DocumentKind &kind,
                                const QVariant &key, const std::function<int(TfrmDepotRetrait &)> &answer)
{
    TfrmDepotRetrait dialog(owner);
    dialog.SetLignes(lines);
    dialog.setDocument(kind, key);
    // answer replaces the modal run, which lets tests pick the result.
    return (answer ? answer(dialog) : dialog.Execute()) == tdv::ui::mrOk;
}

void TfrmDepotRetrait::showEvent(QShowEvent *event)
{
    // FormShow runs before the base showEvent, so the fields are filled before the dialog appears.
    FormShow();
    CardWindow::showEvent(event);
}

void TfrmDepotRetrait::FormShow()
{
    // chosen_ is cleared on every show. With no lines, or an empty set, the labels and the lookup
    // keep their previous contents.
    chosen_.clear();
    if (!lines_ || lines_->isEmpty())
        return;
    const QString article = lines_->fieldByName(QStringLiteral("Code_article"))->asString();
    const QString depot = lines_->fieldByName(QStringLiteral("CODE_DEPOT"))->asString();
    const QString name = pickerName(QStringLiteral("article"), article);
    // The label shows "code - name", or just the code when the article has no name.
    Label1->setText(name.isEmpty() ? article : article + QStringLiteral(" - ") + name);
    Label5->setText(depot);
    loading_ = true;
    cboDepot->setCode(depot);
    loading_ = false;
}

bool TfrmDepotRetrait::validate()
{
    if (!kind_ || !lines_ || lines_->isEmpty())
        return false;
    tdv::data::WarehouseChange change;
    // A code typed over the line's own (not yet confirmed by leaving the
    // field) counts as chosen too.
    if (cboDepot->code() != Label5->text().trimmed())
        chosen_ = cboDepot->code();
    change.depot = chosen_;
    change.documentKey = key_;
    change.lineId = lines_->fieldByName(QStringLiteral("num_ligne"))->asInteger();
    change.allLines = chkApply->isChecked();
    tdv::data::Refusal out;
    try {
        out = tdv::data::changeLineWarehouse(*DataModule1, *kind_, change);
    } catch (const tdv::db::EngineError &e) {
        // Only a busy table is answered here. Any other engine error propagates to the caller.
        if (e.code() != tdv::db::ErrorCode::TableBusy)
            throw;
        warningBeep();
        messageBox(tdv::i18n::message(objectName(), QStringLiteral("strstrInformation"),
                                      QStringLiteral("Information")),
                   tdv::i18n::message(objectName(), QStringLiteral("strmsgTableBusy"),
                                      QStringLiteral("Table occupée... réessayez dans un instant.")),
                   Icon::Warning);
        return false;
    }
    if (!out.ok()) {
        warningBeep();
        // A strmsgNoChange refusal is shown as information. Every other refusal is shown as an
        // error.
        messageBox(windowTitle(), out.text(),
                   out.key == QLatin1String("strmsgNoChange") ? Icon::Information : Icon::Error);
        return false;
    }
    return true;
}
