/*
 * Creates articles quickly from a code (prefix and number), a family, a designation, a reference
 * and a sale price fixed by TTC, HT or margin against a purchase price. The constructor builds the
 * boxes and wires the buttons. calculate commits the numeric boxes, rereads the family's tax and
 * fills prices_ through quickArticlePrices. validate runs calculate, asks quickArticleRefusal and
 * then createQuickArticle, adds the new code to created_ and swaps "&Valider" for "&Ajouter".
 * addAnother clears the form and proposes the next code, while suggest and takeSuggestion offer
 * existing designations in ItemsGrid as the user types.
 */
#include "catalogue/TQuickCreation.h"

#include "datalayer/TDataModule1.h"
#include "datalayer/articles/ArticleSearch.h"
#include "datalayer/routines/Uroutine.h"
#include "platform/db/dataset/DataSet.h"
#include "platform/db/dataset/NumberFormat.h"
#include "platform/i18n/Translator.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/Guard.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/NumericEdit.h"
#include "platform/ui/kit/FormRows.h"
#include "platform/ui/kit/ListWindow.h"
#include "shell/TfrmCalculette.h"
#include "shell/TfrmDialogTree.h"
#include "shell/kit/DataModule.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QToolButton>
#include <QVBoxLayout>

using namespace tdv::ui;
using tdv::data::SalePriceMode;

namespace {

const QString kModule = QStringLiteral("TQuickCreation");

} // namespace

TQuickCreation::TQuickCreation(QWidget *owner) : Form(owner, QStringLiteral("TQuickCreation"))
{
    setWindowTitle(QStringLiteral("Création rapide d'articles"));
    auto *outer = new QVBoxLayout(this);

    // Code: the prefix letters, then the number.
    edCodeBase = named(new QLineEdit(this), QStringLiteral("edCodeBase"));
    edCodeBase->setToolTip(QStringLiteral("préfixe du numéro de la pièce"));
    // Two characters at most, and the validator allows only letters and dots, so the prefix stays
    // short and alphabetic.
    edCodeBase->setMaxLength(2);
    edCodeBase->setFixedWidth(40);
    edCodeBase->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[A-Za-z.]*")), this));
    // textEdited fires only on user edits, so the setText below does not call this lambda again.
    // The cursor is put back because setText moves it to the end; typing "a" after "F" gives "FA"
    // with the cursor still after the A.
    connect(edCodeBase, &QLineEdit::textEdited, this, [this](const QString &t) {
        const int at = edCodeBase->cursorPosition();
        edCodeBase->setText(t.toUpper());
        edCodeBase->setCursorPosition(at);
    });
    edCode = named(new QLineEdit(this), QStringLiteral("edCode"));
    edCode->setMaxLength(23);
    edCode->setMaximumWidth(160);
    // Digits and dots only, up to 23 characters.
    edCode->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9.]*")), this));
    // The filter lets eventFilter refuse printable keys in the number while AllowInputCode is off.
    edCode->installEventFilter(this);
    edFamille = named(new QLineEdit(this), QStringLiteral("edFamille"));
    edFamille->setMaxLength(8);
    edFamille->setMaximumWidth(120);
    cmdFamille = named(new QToolButton(this), QStringLiteral("cmdFamille"));
    cmdFamille->setText(QStringLiteral("…"));
    edDesignation = named(new QLineEdit(this), QStringLiteral("edDesignation"));
    edDesignation->setMaxLength(80);
    edDesignation->setMinimumWidth(300);
    edReference = named(new QLineEdit(this), QStringLiteral("edReference"));
    edReference->setMaxLength(30);

    auto *ids = new QWidget(this);
    kit::FormRows rows(ids);
    rows.add(QStringLiteral("lblCode"), QStringLiteral("Code :"), {edCodeBase, edCode});
    rows.add(QStringLiteral("lblFamille"), QStringLiteral("Famille :"), {edFamille, cmdFamille});
    rows.add(QStringLiteral("lblDesignation"), QStringLiteral("Désignation :"), edDesignation);
    rows.add(QStringLiteral("lblReference"), QStringLiteral("Référence :"), edReference);
    outer->addWidget(ids);

    // Suggestions while the designation is typed.
    ItemsGrid = named(new QListWidget(this), QStringLiteral("ItemsGrid"));
    ItemsGrid->setToolTip(QStringLiteral("articles déjà existant\n(aide à la saisie)"));
    ItemsGrid->setMaximumHeight(110);
    // Hidden until suggest finds at least one match.
    ItemsGrid->hide();
    outer->addWidget(ItemsGrid);

    // Sale price.
    auto *price =
        named(new QGroupBox(QStringLiteral("Fixer le prix de vente par"), this), QStringLiteral("gbPrix"));
    auto *grid = new QGridLayout(price);
    rbTtc = named(new QRadioButton(QStringLiteral("TTC"), price), QStringLiteral("rbTtc"));
    rbHt = named(new QRadioButton(QStringLiteral("HT"), price), QStringLiteral("rbHt"));
    RbMarge = named(new QRadioButton(QStringLiteral("Marge (%)"), price), QStringLiteral("RbMarge"));
    // TTC is the starting mode; the modeChanged call at the end of the constructor enables only
    // the TTC box to match.
    rbTtc->setChecked(true);
    edPuTtc = new NumericEdit(price, QStringLiteral("edPuTtc"));
    edPuHt = new NumericEdit(price, QStringLiteral("edPuHt"));
    edMarge = new NumericEdit(price, QStringLiteral("edMarge"));
    edPuAchat = new NumericEdit(price, QStringLiteral("edPuAchat"));
    for (NumericEdit *e : {edPuTtc, edPuHt, edMarge, edPuAchat}) {
        // The program's show hook puts the company's money format on them.
        e->setDisplayFormat(QStringLiteral("# ##0.00"));
        e->setAlignment(Qt::AlignRight);
        // The filter lets eventFilter open the family picker when a price is typed with no family;
        // only edPuAchat, edPuTtc and edMarge are checked there, not edPuHt.
        e->installEventFilter(this);
    }
    grid->addWidget(rbTtc, 0, 0);
    grid->addWidget(rbHt, 0, 1);
    grid->addWidget(RbMarge, 0, 2);
    // Puts the caption at column col and the field at col + 1; the buddy makes the caption's
    // mnemonic focus its field.
    const auto labelled = [price, grid](int row, int col, const QString &name, const QString &caption,
                                        QWidget *field) {
        auto *l = named(new QLabel(caption, price), name);
        l->setBuddy(field);
        grid->addWidget(l, row, col);
        grid->addWidget(field, row, col + 1);
    };
    labelled(1, 0, QStringLiteral("lblPuTtc"), QStringLiteral("PU TTC :"), edPuTtc);
    labelled(1, 2, QStringLiteral("lblPuHt"), QStringLiteral("PU HT :"), edPuHt);
    labelled(2, 0, QStringLiteral("lblMargeBox"), QStringLiteral("Marge (%) :"), edMarge);
    labelled(2, 2, QStringLiteral("lblPuAchat"), QStringLiteral("PU achat (HT) :"), edPuAchat);
    outer->addWidget(price);

    // The summary.
    auto *summary = named(new QGroupBox(this), QStringLiteral("gbResume"));
    auto *sumRow = new QHBoxLayout(summary);
    lblMarge = named(new QLabel(summary), QStringLiteral("lblMarge"));
    lblTva = named(new QLabel(summary), QStringLiteral("lblTva"));
    lblMontantTva = named(new QLabel(summary), QStringLiteral("lblMontantTva"));
    // Each summary value follows its caption in bold, with 12 pixels before the next pair.
    const auto shown = [summary, sumRow](const QString &name, const QString &caption, QLabel *value) {
        sumRow->addWidget(named(new QLabel(caption, summary), name));
        value->setStyleSheet(QStringLiteral("font-weight: bold"));
        sumRow->addWidget(value);
        sumRow->addSpacing(12);
    };
    shown(QStringLiteral("lblMargeCaption"), QStringLiteral("Marge bénéf. :"), lblMarge);
    shown(QStringLiteral("lblTvaCaption"), QStringLiteral("Tva :"), lblTva);
    shown(QStringLiteral("lblMontantTvaCaption"), QStringLiteral("Montant tva :"), lblMontantTva);
    sumRow->addStretch();
    outer->addWidget(summary);

    auto *note =
        named(new QLabel(QStringLiteral("Par la suite, vous devez compléter dans la fiche de l'article les "
                                        "informations complémentaires (stocks, etc...) (avant validation "
                                        "de la pièce)"),
                         this),
              QStringLiteral("lblNote"));
    note->setWordWrap(true);
    outer->addWidget(note);

    cmdCalc = addButton(QStringLiteral("cmdCalc"), QStringLiteral("Calculette"));
    cmdCalc->setToolTip(QStringLiteral("faite le compte"));
    // addButton appends to the button row, so the calculator is removed and reinserted at index 0
    // to stand first.
    buttonRow()->removeWidget(cmdCalc);
    buttonRow()->insertWidget(0, cmdCalc);
    cmdValider = addButton(QStringLiteral("cmdValider"), QStringLiteral("&Valider"));
    cmdValider->setDefault(true);
    cmdAjouter = addButton(QStringLiteral("cmdAjouter"), QStringLiteral("&Ajouter"));
    // Disabled until validate reaches its end, which enables it.
    cmdAjouter->setEnabled(false);
    // "&Terminer" closes the form with mrCancel.
    cmdTerminer = addButton(QStringLiteral("cmdTerminer"), QStringLiteral("&Terminer"), mrCancel);

    connectAction(cmdValider, &QPushButton::clicked, this, [this] { validate(); });
    connectAction(cmdAjouter, &QPushButton::clicked, this, [this] { addAnother(); });
    connectAction(cmdFamille, &QToolButton::clicked, this, [this] { pickFamily(); });
    connectAction(cmdCalc, &QPushButton::clicked, this, [this] {
        TfrmCalculette calculator(this);
        calculator.setWindowTitle(text("strstrCalc", QStringLiteral("Calculette")));
        calculator.execute();
    });
    // toggled fires on the button losing its check as well as on the one gaining it, so only the
    // "on" signal calls modeChanged, once per switch.
    for (QRadioButton *rb : {rbTtc, rbHt, RbMarge})
        connect(rb, &QRadioButton::toggled, this, [this](bool on) {
            if (on)
                modeChanged();
        });
    // Every change of the designation refreshes the suggestions; takeSuggestion blocks this signal
    // while it writes the box.
    connectAction(edDesignation, &QLineEdit::textChanged, this, [this](const QString &t) { suggest(t); });
    connect(ItemsGrid, &QListWidget::itemDoubleClicked, this, [this] { takeSuggestion(); });
    ItemsGrid->installEventFilter(this);
    for (QLineEdit *e : {edCodeBase, edFamille, edReference})
        e->installEventFilter(this);
    // A change of the purchase price shows the margin on the last price at once.
    connect(edPuAchat, &NumericEdit::valueChanged, this,
            [this](double purchase) { lblMarge->setText(money(prices_.priceHt - purchase)); });
    modeChanged();
    translate();
}

TQuickCreation::~TQuickCreation() = default;

// With no MoneyFormat the value gets two decimals, so 12.5 gives "12.50".
QString TQuickCreation::money(double value) const
{
    return MoneyFormat.isEmpty() ? QString::number(value, 'f', 2) : tdv::db::formatNumber(value, MoneyFormat);
}

void TQuickCreation::showEvent(QShowEvent *event)
{
    Form::showEvent(event);
    // Only in "quickliste" mode and with an empty number is a code proposed when the form is
    // shown, so a code already set before showing is kept.
    if (Mode == QLatin1String("quickliste") && edCode->text().isEmpty())
        guarded([this] { proposeCode(); });
}

void TQuickCreation::proposeCode()
{
    // Overwrites both the prefix and the number with what proposeArticleCode returns.
    const tdv::data::ArticleCodeProposal next = tdv::data::proposeArticleCode(dm());
    edCodeBase->setText(next.prefix);
    edCode->setText(next.number);
}

void TQuickCreation::modeChanged()
{
    // Exactly one price box is editable, the one matching the checked mode; the others are written
    // by calculate.
    edPuTtc->setEnabled(rbTtc->isChecked());
    edPuHt->setEnabled(rbHt->isChecked());
    edMarge->setEnabled(RbMarge->isChecked());
}

void TQuickCreation::pickFamily()
{
    TfrmDialogTree tree(this);
    // The family changes only when the tree returns 1 and has a data set; otherwise the box keeps
    // its value.
    if (tree.Execute() == 1 && tree.dataSet())
        setFamily(tree.dataSet()->fieldByName(QStringLiteral("Code_famille"))->asString());
}

void TQuickCreation::setFamily(const QString &code)
{
    const tdv::data::FamilyTax family = tdv::data::familyTax(dm(), code);
    edFamille->setText(code);
    edFamille->setToolTip(family.label);
    // Keeps the family's tax code and rate for the summary; a rate of 20 shows as "20.00".
    CodeTaxe = family.taxCode;
    TauxTaxe = family.rate;
    lblTva->setText(QString::number(TauxTaxe, 'f', 2));
    edDesignation->setFocus();
}

tdv::data::QuickArticle TQuickCreation::typed() const
{
    tdv::data::QuickArticle a;
    a.prefix = edCodeBase->text().toUpper();
    a.number = edCode->text();
    a.family = edFamille->text();
    a.designation = edDesignation->text();
    a.reference = edReference->text();
    // TTC is the mode whenever neither HT nor margin is checked.
    a.mode = rbHt->isChecked()      ? SalePriceMode::Ht
             : RbMarge->isChecked() ? SalePriceMode::Margin
                                    : SalePriceMode::Ttc;
    // The typed price is read from the box of the current mode: a margin percentage in margin
    // mode, otherwise an HT or TTC amount.
    a.typedPrice = a.mode == SalePriceMode::Ht       ? edPuHt->value()
                   : a.mode == SalePriceMode::Margin ? edMarge->value()
                                                     : edPuTtc->value();
    a.purchasePrice = edPuAchat->value();
    return a;
}

void TQuickCreation::calculate()
{
    // Commits the numeric boxes first, so value() reads what was typed but not yet committed.
    for (NumericEdit *e : {edPuTtc, edPuHt, edMarge, edPuAchat})
        e->commit();
    // The rate of the family as it stands in its box (typed or chosen).
    const tdv::data::FamilyTax family = tdv::data::familyTax(dm(), edFamille->text());
    TauxTaxe = family.rate;
    CodeTaxe = family.taxCode;
    const tdv::data::QuickArticle a = typed();
    prices_ = tdv::data::quickArticlePrices(a, TauxTaxe);
    edPuHt->setValue(prices_.priceHt);
    edPuTtc->setValue(prices_.priceTtc);
    // In margin mode the margin the user typed stays as it is; in the other modes the computed
    // percentage is written back.
    if (a.mode != SalePriceMode::Margin)
        edMarge->setValue(prices_.marginPercent);
    lblMarge->setText(money(prices_.marginAmount));
    lblTva->setText(QString::number(TauxTaxe, 'f', 2));
    lblMontantTva->setText(money(prices_.taxAmount));
}

void TQuickCreation::validate()
{
    // The level before anything else.
    CheckAccessLevel(3);
    calculate();
    const tdv::data::QuickArticle a = typed();
    // The data layer checks the typed article first and is asked to create it only when nothing is
    // refused; a refusal from the creation replaces the first one.
    tdv::data::Refusal refusal = tdv::data::quickArticleRefusal(dm(), a);
    tdv::data::QuickArticleCreated out;
    if (refusal.ok()) {
        out = tdv::data::createQuickArticle(dm(), a);
        refusal = out.refusal;
    }
    // A refusal for the access level runs CheckAccessLevel(3) again and leaves without recording
    // anything.
    if (refusal.is("strmsgAccessLevel")) {
        CheckAccessLevel(3);
        return;
    }
    // With no family, after a beep and a warning the picker opens and nothing is recorded.
    if (refusal.is("strmsgFamilleObligatoire")) {
        warningBeep();
        messageBox(text("strstrFamille", QStringLiteral("Famille")), refusal.text(), Icon::Warning);
        pickFamily();
        return;
    }
    // For a refused code or designation the matching box gets the focus before kit::refuse reports
    // it.
    if (refusal.is("strmsgCodeObligatoire")) {
        edCode->setFocus();
        kit::refuse(text("strstrCodeArticle", QStringLiteral("Code article")), refusal.text());
    }
    if (refusal.is("strmsgDesObligatoire")) {
        edDesignation->setFocus();
        kit::refuse(text("strstrDesignation", QStringLiteral("Désignation")), refusal.text());
    }
    if (refusal.is("strmsgUndefinedPriceHt") || refusal.is("strmsgUndefinedPriceTTC"))
        kit::refuse(text("strstrPrixVente", QStringLiteral("Prix de vente")), refusal.text());
    // Any other refusal is reported under a generic error title.
    if (!refusal.ok())
        kit::refuse(text("strstrError", QStringLiteral("Erreur")), refusal.text());
    // The created code is added to created_, and "&Ajouter" replaces "&Valider" as the active
    // button until addAnother.
    created_ << out.code;
    cmdValider->setEnabled(false);
    cmdAjouter->setEnabled(true);
    cmdAjouter->setDefault(true);
}

void TQuickCreation::addAnother()
{
    cmdValider->setEnabled(true);
    cmdValider->setDefault(true);
    cmdAjouter->setEnabled(false);
    // The prefix box is not cleared here; proposeCode below writes both the prefix and the number.
    for (QLineEdit *e : {edCode, edFamille, edReference, edDesignation})
        e->clear();
    for (NumericEdit *e : {edPuTtc, edPuHt, edMarge, edPuAchat})
        e->setValue(0);
    // Clearing prices_ also resets the base the purchase-price lambda uses for the margin.
    prices_ = {};
    TauxTaxe = 0;
    CodeTaxe = 0;
    lblMarge->clear();
    lblTva->clear();
    lblMontantTva->clear();
    // Going back to TTC runs modeChanged through the toggled connection.
    rbTtc->setChecked(true);
    proposeCode();
    edCode->setFocus();
}

void TQuickCreation::suggest(const QString &typed)
{
    ItemsGrid->clear();
    // An empty designation hides the list without a lookup.
    if (typed.isEmpty()) {
        ItemsGrid->hide();
        return;
    }
    const QList<tdv::data::ArticleMatch> found =
        tdv::data::findArticles(dm().mydb, tdv::data::ArticleField::Designation, typed, 20);
    for (const tdv::data::ArticleMatch &m : found) {
        // The reference is joined with ConcatArticle only when both are non-empty. With "Vis", " -
        // " and "V12" the line reads "Vis - V12"; the raw designation and reference are stored
        // apart for takeSuggestion.
        auto *item = new QListWidgetItem(!ConcatArticle.isEmpty() && !m.reference.isEmpty()
                                             ? m.designation + ConcatArticle + m.reference
                                             : m.designation,
                                         ItemsGrid);
        item->setData(Qt::UserRole, m.designation);
        item->setData(Qt::UserRole + 1, m.reference);
    }
    // The list is shown only when something was found.
    ItemsGrid->setVisible(!found.isEmpty());
}

void TQuickCreation::takeSuggestion()
{
    QListWidgetItem *item = ItemsGrid->currentItem();
    // With no current item nothing is taken.
    if (!item)
        return;
    {
        // The blocker stops textChanged from running suggest again and reopening the list just
        // closed.
        const QSignalBlocker block(edDesignation);
        edDesignation->setText(item->data(Qt::UserRole).toString());
    }
    edReference->setText(item->data(Qt::UserRole + 1).toString());
    ItemsGrid->hide();
    edReference->setFocus();
}

void TQuickCreation::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Enter works the prices out; "&Valider" is a click.
        guarded([this] { calculate(); });
        event->accept();
        return;
    }
    // Keys that isSwallowedGridKey reports are consumed here and never reach the base form.
    if (isSwallowedGridKey(event)) {
        event->accept();
        return;
    }
    Form::keyPressEvent(event);
}

bool TQuickCreation::eventFilter(QObject *watched, QEvent *event)
{
    // Focus moving to any filtered box other than the list or the designation closes the
    // suggestions.
    if (event->type() == QEvent::FocusIn && watched != ItemsGrid && watched != edDesignation)
        ItemsGrid->hide();
    if (event->type() != QEvent::KeyPress)
        return Form::eventFilter(watched, event);
    auto *key = static_cast<QKeyEvent *>(event);
    // Enter in the list takes the current suggestion instead of running calculate.
    if (watched == ItemsGrid && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
        takeSuggestion();
        return true;
    }
    // Only keys with a printable first character are refused, so arrows and editing keys such as
    // Backspace still work in the number.
    if (watched == edCode && !AllowInputCode && !key->text().isEmpty() && key->text().at(0).isPrint()) {
        // The number is the counter's unless the company allows typing it.
        warningBeep();
        messageBox(text("strstrImpossible", QStringLiteral("Impossible")),
                   text("strmsgManualInputNotAllowed",
                        QStringLiteral("La saisie manuelle du numéro n'est pas autorisée. Pour désactiver ce "
                                       "message,\rvous devez accéder à Paramètres de la société -->>Onglet "
                                       "Compteur\ret cochez <<Autoriser la saisie manuelle des numéros de "
                                       "pièces>>")),
                   Icon::Warning);
        return true;
    }
    // A printable key in one of these price boxes with an empty family opens the picker instead,
    // and the key is consumed.
    const bool priceBox = watched == edPuAchat || watched == edPuTtc || watched == edMarge;
    if (priceBox && edFamille->text().isEmpty() && !key->text().isEmpty() && key->text().at(0).isPrint()) {
        // A price means nothing without the family's tax: the family first.
        guarded([this] { pickFamily(); });
        return true;
    }
    return Form::eventFilter(watched, event);
}
