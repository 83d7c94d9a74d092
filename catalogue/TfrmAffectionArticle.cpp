/*
 * Lets the user choose a storage place and the scope of articles it applies to. The place comes
 * from a search dialog over SqlEmplacement. Its number is kept in the "Tag" property of
 * edEmplacement and read back by PlaceId. The three radio buttons move and fill lblCodeArticle
 * through showScope: the caller's article code, the count of selected rows, or nothing for every
 * article. Execute saves the code the caller put in lblCodeArticle, because showScope later
 * overwrites that label.
 */
#include "catalogue/TfrmAffectionArticle.h"

#include "platform/db/dataset/Query.h"
#include "platform/i18n/Translator.h"
#include "platform/ui/Guard.h"
#include "shell/HelpLinks.h"
#include "shell/TfrmSearchDialog.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

namespace {
const QString kModule = QStringLiteral("TfrmAffectionArticle");
}

TfrmAffectionArticle::TfrmAffectionArticle(QWidget *owner) : Form(owner, kModule)
{
    setWindowTitle(QStringLiteral("Affectation article"));
    auto *root = new QVBoxLayout(this);

    Label1 =
        tdv::ui::named(new QLabel(QStringLiteral("Cette opération vous permet d'affecter un ou plusieurs\n"
                                                 "articles à l'emplacement spécifié.\n\n"
                                                 "NOTE : l'emplacement ne concerne que le dépôt/magasin\n"
                                                 "où il est situé."),
                                  this),
                       QStringLiteral("Label1"));
    root->addWidget(Label1);

    auto *placeRow = new QHBoxLayout;
    auto *lblEmplacement = tdv::ui::named(new QLabel(QStringLiteral("Sélection de l'emplacement"), this),
                                          QStringLiteral("lblEmplacement"));
    edEmplacement = tdv::ui::named(new QLineEdit(this), QStringLiteral("edEmplacement"));
    edEmplacement->setReadOnly(true);
    // The place number lives here; it stays 0 until a lookup returns a row.
    edEmplacement->setProperty("Tag", 0);
    lblEmplacement->setBuddy(edEmplacement);
    cmdEmplacement = tdv::ui::named(new QToolButton(this), QStringLiteral("cmdEmplacement"));
    cmdEmplacement->setText(QStringLiteral("…"));
    placeRow->addWidget(lblEmplacement);
    placeRow->addWidget(edEmplacement, 1);
    placeRow->addWidget(cmdEmplacement);
    root->addLayout(placeRow);

    auto *scope = tdv::ui::named(new QGroupBox(QStringLiteral("Affectation à l'emplacement"), this),
                                 QStringLiteral("grpScope"));
    auto *grid = new QGridLayout(scope);
    rbArticle =
        tdv::ui::named(new QRadioButton(QStringLiteral("de l'article sélectionné sur la liste ?"), scope),
                       QStringLiteral("rbArticle"));
    rbArticleSelected = tdv::ui::named(new QRadioButton(QStringLiteral("des articles sélectionnés"), scope),
                                       QStringLiteral("rbArticleSelected"));
    // Set by the caller to the number of selected rows; showScope shows it, e.g. 3 gives "3
    // article(s)".
    rbArticleSelected->setProperty("Tag", 0);
    rbAll = tdv::ui::named(
        new QRadioButton(QStringLiteral("de tous les articles visibles sur la liste ?"), scope),
        QStringLiteral("rbAll"));
    lblCodeArticle = tdv::ui::named(new QLabel(scope), QStringLiteral("lblCodeArticle"));
    QFont bold = lblCodeArticle->font();
    bold.setBold(true);
    lblCodeArticle->setFont(bold);
    grid->addWidget(rbArticle, 0, 0);
    grid->addWidget(rbArticleSelected, 1, 0);
    grid->addWidget(rbAll, 2, 0);
    grid->addWidget(lblCodeArticle, 0, 1);
    grid->setColumnStretch(1, 1);
    // Checked before the toggled connections exist, so showScope does not run. The label starts at
    // row 0 beside rbArticle.
    rbArticle->setChecked(true);
    root->addWidget(scope);

    cmdHelp = addButton(QStringLiteral("cmdHelp"), QStringLiteral("&Aide"));
    cmdOK = addButton(QStringLiteral("cmdOK"), QStringLiteral("&OK"), tdv::ui::mrOk);
    cmdCancel = addButton(QStringLiteral("cmdCancel"), QStringLiteral("&Annuler"), tdv::ui::mrNo);
    cmdOK->setDefault(true);
    // Help at the left, the answers at the right.
    buttonRow()->removeWidget(cmdHelp);
    buttonRow()->insertWidget(0, cmdHelp);

    tdv::ui::connectAction(cmdEmplacement, &QToolButton::clicked, this, [this] { pickPlace(); });
    tdv::ui::connectAction(cmdHelp, &QPushButton::clicked, this,
                           [] { OpenHelpPage(QStringLiteral("/affectationarticle")); });
    for (QRadioButton *rb : {rbArticle, rbArticleSelected, rbAll})
        connect(rb, &QRadioButton::toggled, this, [this](bool on) {
            if (on)
                showScope();
        });
    translate();
}

int TfrmAffectionArticle::Execute()
{
    // Captured before showing, so choosing rbArticle again restores the code after the label has
    // shown a count.
    codeArticle_ = lblCodeArticle->text();
    // Every other result, such as mrNo or closing the window, is reported as mrNo.
    return execute() == tdv::ui::mrOk ? tdv::ui::mrOk : tdv::ui::mrNo;
}

int TfrmAffectionArticle::PlaceId() const
{
    return edEmplacement->property("Tag").toInt();
}

void TfrmAffectionArticle::pickPlace()
{
    // Uses the shared frmSearchDialog when one exists. Otherwise a dialog owned here is used, and
    // it is destroyed on return after its row has been read.
    std::unique_ptr<TfrmSearchDialog> own;
    TfrmSearchDialog *dialog = frmSearchDialog;
    if (!dialog) {
        own = std::make_unique<TfrmSearchDialog>(this);
        dialog = own.get();
    }
    dialog->setAlternateRowColor(QColor(255, 255, 215));
    dialog->OpenQuery(QStringLiteral("database"), SqlEmplacement,
                      text("strstrEmplacement", "Emplacement de stockage"),
                      RestrictToDepot ? CodeDepot : QString());
    // A cancelled lookup or one with no rows leaves the place already chosen unchanged.
    if (dialog->Execute() != tdv::ui::mrOk || !dialog->query() || dialog->query()->isEmpty())
        return;
    // Column 1 is the text shown and column 0 the place number, as SqlEmplacement must order them.
    edEmplacement->setText(dialog->query()->field(1)->asString());
    edEmplacement->setProperty("Tag", dialog->query()->field(0)->asInteger());
}

void TfrmAffectionArticle::showScope()
{
    // The label's parent is the group box whose layout is the QGridLayout built in the
    // constructor; the cast relies on that.
    auto *grid = static_cast<QGridLayout *>(lblCodeArticle->parentWidget()->layout());
    grid->removeWidget(lblCodeArticle);
    // With every article chosen, the label is hidden and parked in row 2 so it no longer sits
    // beside another button.
    if (rbAll->isChecked()) {
        lblCodeArticle->hide();
        grid->addWidget(lblCodeArticle, 2, 1);
        return;
    }
    lblCodeArticle->show();
    if (rbArticleSelected->isChecked()) {
        lblCodeArticle->setText(QString::number(rbArticleSelected->property("Tag").toInt()) +
                                QStringLiteral("  ") + text("strstrArticles", "article(s)"));
        grid->addWidget(lblCodeArticle, 1, 1);
    } else {
        lblCodeArticle->setText(codeArticle_);
        grid->addWidget(lblCodeArticle, 0, 1);
    }
}
