/*
 * Edits one element of the current article's bill of materials in a dialog. Each time it shows,
 * showEvent fills the boxes from row_ in mode 2 and clears them otherwise, then puts the focus on
 * the quantity. The element comes from articlePicker() through chooseElement, which also fills the
 * read-only purchase price. OK commits the quantity, runs accepted(), and only then closes with
 * mrOk.
 */
#include "catalogue/TfrmAddElement.h"

#include "catalogue/ArticleTabSupport.h"
#include "datalayer/TDataModule1.h"
#include "datalayer/routines/Uroutine.h"
#include "platform/i18n/PictureLibrary.h"
#include "platform/i18n/Translator.h"
#include "platform/os/SilentAbort.h"
#include "platform/ui/Guard.h"
#include "platform/ui/NumericEdit.h"
#include "platform/ui/kit/FormRows.h"
#include "shell/kit/Pickers.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

using namespace tdv::ui;

TfrmAddElement::ArticlePicker &TfrmAddElement::articlePicker()
{
    // A function-local static created on first use and shared by every dialog. The returned
    // reference lets a caller replace the picker.
    static ArticlePicker picker = [](QWidget *) { return pickCode(QStringLiteral("article")); };
    return picker;
}

TfrmAddElement::TfrmAddElement(QWidget *owner) : Form(owner, QStringLiteral("TfrmAddElement"))
{
    setWindowTitle(QStringLiteral("Article élément"));
    auto *layout = new QVBoxLayout(this);
    lblCompose = named(new QLabel(this), QStringLiteral("lblCompose"));
    QFont bold = lblCompose->font();
    bold.setBold(true);
    lblCompose->setFont(bold);
    layout->addWidget(lblCompose);

    auto *rowsPage = new QWidget(this);
    tdv::ui::kit::FormRows rows(rowsPage);
    edArticle = named(new QLineEdit(this), QStringLiteral("edArticle"));
    edArticle->setReadOnly(true);
    edArticle->setMinimumWidth(260);
    btnArticle = named(new QToolButton(this), QStringLiteral("btnArticle"));
    if (tdv::i18n::pictureLibrary())
        btnArticle->setIcon(tdv::i18n::picture(QStringLiteral("BOOK1"), 16));
    else
        btnArticle->setText(QStringLiteral("…"));
    btnArticle->setShortcut(QKeySequence(Qt::Key_F4));
    rows.add(QStringLiteral("lblArticle"), QStringLiteral("Eléments :"), {edArticle, btnArticle});
    edQte = new NumericEdit(this, QStringLiteral("edQte"));
    edQte->setDisplayFormat(QStringLiteral("0.00"));
    edQte->setTag(10);
    rows.add(QStringLiteral("lblQte"), QStringLiteral("Quantité :"), edQte);
    edPuHt = new NumericEdit(this, QStringLiteral("edPuHt"));
    edPuHt->setDisplayFormat(QStringLiteral("0.00"));
    edPuHt->setReadOnly(true);
    edPuHt->setFocusPolicy(Qt::NoFocus);
    rows.add(QStringLiteral("lblPuHt"), QStringLiteral("PU Achat:"), edPuHt);
    layout->addWidget(rowsPage);

    QPushButton *ok = addButton(QStringLiteral("cmdOk"), QStringLiteral("&OK"));
    ok->setDefault(true);
    addButton(QStringLiteral("cmdCancel"), QStringLiteral("&Annuler"), mrCancel);
    connectAction(btnArticle, &QToolButton::clicked, this, [this] { chooseElement(); });
    connectAction(ok, &QPushButton::clicked, this, [this] {
        // The quantity is committed first so that accepted() reads the typed value.
        if (edQte->commit() && accepted())
            setModalResult(mrOk);
    });
    translate();
}

int TfrmAddElement::Execute()
{
    return execute();
}

void TfrmAddElement::showEvent(QShowEvent *event)
{
    lblCompose->setText(tdv::catalogue::currentArticleText("Nom_Article"));
    // Tag 2 without a row given through setCurrentRow falls to the clearing branch.
    if (Tag == 2 && row_) {
        edArticle->setText(row_->nomArticle);
        CodeElement = row_->codeElement;
        edQte->setValue(row_->quantite);
        edPuHt->setValue(row_->puAchatHt);
    } else {
        edArticle->clear();
        CodeElement.clear();
        edQte->setValue(0);
        edPuHt->setValue(0);
    }
    Form::showEvent(event);
    edQte->setFocus();
}

void TfrmAddElement::chooseElement()
{
    // An empty result means the picker was cancelled; the boxes keep the element already shown.
    const std::optional<QString> code = articlePicker()(this);
    if (!code)
        return;
    const auto candidate = tdv::data::elementCandidate(DataModule1->mydb, *code);
    // When the article has no existing family there is no candidate. The refusal is shown and
    // tdv::abortSilently is called before any box is filled.
    if (!candidate) {
        warningBeep();
        messageBox(
            text("strstrError", "Erreur"),
            text("strmsgElementWithoutFamily",
                 "Cet article n'est rattaché à aucune famille existante : il ne peut pas être un élément."),
            Icon::Error);
        tdv::abortSilently();
    }
    edArticle->setText(candidate->nomArticle);
    CodeElement = candidate->code;
    edPuHt->setValue(candidate->puAchatHt);
}

bool TfrmAddElement::accepted()
{
    // A correction row always fills edArticle, so this only stops a new element that was never
    // picked.
    if (edArticle->text().isEmpty() && CodeElement.isEmpty()) {
        warningBeep();
        messageBox(text("strstrError", "Erreur"),
                   text("strmsgSelectElement", "Sélection de l'élément obligatoire !"), Icon::Error);
        return false;
    }
    // Covers zero and negative quantities. "Yes" accepts the quantity anyway; "No" returns false
    // and keeps the dialog open.
    if (!(edQte->value() > 0)) {
        warningBeep();
        return messageBox(
                   text("strstrWarning", "Attention"),
                   text("strmsgCheck", "Vérifiez la quantité de l'élément sinon, voulez-vous continuer ?"),
                   Icon::Warning, Buttons::YesNo) == mrYes;
    }
    return true;
}
