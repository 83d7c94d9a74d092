/*
 * Builds and runs the dialog that compares a composed article's prices with the sum of its
 * elements. The constructor lays out a grid of three bold column heads, three price check boxes
 * and six framed amount labels. Each time the window is shown, compare() reads the data module's
 * current article through composedPrices and fills the labels. The "Affecter" button runs
 * assign(), which copies the ticked purchase and/or sale sums into the article with
 * copyComposedPrices and closes the dialog with mrOk; "Annuler" closes it with mrCancel.
 */
#include "catalogue/TfmCalculPrix.h"

#include "catalogue/ArticleTabSupport.h"
#include "datalayer/TDataModule1.h"
#include "datalayer/routines/Uroutine.h"
#include "platform/db/dataset/NumberFormat.h"
#include "platform/i18n/Translator.h"
#include "platform/os/SilentAbort.h"
#include "platform/ui/Guard.h"

#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace tdv::ui;

TfmCalculPrix::TfmCalculPrix(QWidget *owner) : Form(owner, QStringLiteral("TfmCalculPrix"))
{
    setWindowTitle(QStringLiteral("Calcul prix du composé"));
    auto *layout = new QVBoxLayout(this);
    auto *table = new QGridLayout;
    table->setHorizontalSpacing(18);
    const char *heads[][2] = {
        {"lblCompose", "Composé"}, {"lblElements", "Eléments"}, {"lblDifference", "Différence"}};
    for (int c = 0; c < 3; ++c) {
        auto *head =
            named(new QLabel(QString::fromUtf8(heads[c][1]), this), QString::fromLatin1(heads[c][0]));
        QFont bold = head->font();
        bold.setBold(true);
        head->setFont(bold);
        head->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        table->addWidget(head, 0, c + 1);
    }
    chkPuHt = named(new QCheckBox(QStringLiteral("Prix d'achat HT"), this), QStringLiteral("chkPuHt"));
    chkPuVenteHt =
        named(new QCheckBox(QStringLiteral("Prix de vente HT"), this), QStringLiteral("chkPuVenteHt"));
    chkPuVenteTTc =
        named(new QCheckBox(QStringLiteral("Prix de vente TTC"), this), QStringLiteral("chkPuVenteTTc"));
    // The TTC box is shown but cannot be ticked; assign() reads only chkPuHt and chkPuVenteHt.
    chkPuVenteTTc->setEnabled(false);
    table->addWidget(chkPuHt, 1, 0);
    table->addWidget(chkPuVenteHt, 2, 0);
    table->addWidget(chkPuVenteTTc, 3, 0);
    const char *names[2][3] = {{"lblAchatCompose", "lblAchatElements", "lblAchatDifference"},
                               {"lblVenteCompose", "lblVenteElements", "lblVenteDifference"}};
    // amounts[r][c] goes to grid row r + 1 and column c + 1, so the purchase amounts sit beside
    // chkPuHt and the sale amounts beside chkPuVenteHt; the TTC row gets no amounts.
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 3; ++c) {
            auto *amount = named(new QLabel(this), QString::fromLatin1(names[r][c]));
            amount->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            amount->setMinimumWidth(110);
            amount->setFrameShape(QFrame::StyledPanel);
            amounts[r][c] = amount;
            table->addWidget(amount, r + 1, c + 1);
        }
    layout->addLayout(table);
    auto *note = named(new QLabel(this), QStringLiteral("lblNote"));
    note->setText(
        QStringLiteral("Les PU des éléments sont déterminés par le produit des PU vente/achat et de la "
                       "quantité\nindispensable pour l'assemblage"));
    layout->addSpacing(8);
    layout->addWidget(note);
    cmdAffecter =
        addButton(QStringLiteral("cmdAffecter"), QStringLiteral("&Affecter le calcul dans l'article"));
    cmdCancel = addButton(QStringLiteral("cmdCancel"), QStringLiteral("&Annuler"), mrCancel);
    connectAction(cmdAffecter, &QPushButton::clicked, this, [this] { assign(); });
    translate();
}

int TfmCalculPrix::Execute()
{
    return execute();
}

void TfmCalculPrix::showEvent(QShowEvent *event)
{
    // Running compare() before the base handler means the amounts are read again each time the
    // window opens, not only once at construction.
    compare();
    Form::showEvent(event);
}

void TfmCalculPrix::compare()
{
    prices = tdv::data::composedPrices(DataModule1->mydb, tdv::catalogue::currentArticleText("Code_article"));
    // When no money format is configured, a grouped two-decimal pattern is used instead.
    const QString format = MoneyFormat.isEmpty() ? QStringLiteral("# ### ##0.00") : MoneyFormat;
    // The third column is the difference that ComposedPrices computes from the article's price and
    // the elements' sum.
    const tdv::db::Currency values[2][3] = {
        {prices.articleAchat, prices.elementsAchat, prices.differenceAchat()},
        {prices.articleVente, prices.elementsVente, prices.differenceVente()}};
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 3; ++c)
            amounts[r][c]->setText(tdv::db::formatNumber(values[r][c].toDouble(), format));
}

void TfmCalculPrix::assign()
{
    // With neither box ticked, the user is told to tick a price and abortSilently ends the
    // command, so nothing is copied and no modal result is set.
    if (!chkPuHt->isChecked() && !chkPuVenteHt->isChecked()) {
        warningBeep();
        messageBox(text("strstrInformation", "Information"),
                   text("strmsgAffectation", "Pour l'affectation, vous devez cocher les prix."));
        tdv::abortSilently();
    }
    // Each flag chooses whether the purchase or the sale sum is written; setting mrOk then closes
    // the modal window.
    tdv::data::copyComposedPrices(*DataModule1, tdv::catalogue::currentArticleText("Code_article"),
                                  chkPuHt->isChecked(), chkPuVenteHt->isChecked());
    setModalResult(mrOk);
}
