/*
 * Builds the production-order card on the generic document window, with a spec for order headers
 * of kind "OP". The header adds a composed-article picker, the type radios, and labels for
 * validation, real stock and cost price. The typed line grid is replaced by a read-only table of
 * the composed article's elements. createOrder and modifyOrder enter edition from consultation.
 * startNew keeps the proposed number, chooseComposed fills the composed article, and commit saves
 * the header through the data layer. rebound refreshes the added widgets from the header data set.
 * validateShown drives validation, answering the data layer's questions one by one through
 * confirm.
 */
#include "catalogue/TfmNomenclature.h"

#include "catalogue/ArticlePicker.h"

#include "datalayer/TDataModule1.h"
#include "datalayer/articles/Composition.h"
#include "datalayer/routines/Uroutine.h"
#include "platform/db/dataset/Field.h"
#include "platform/db/dataset/Table.h"
#include "platform/os/SilentAbort.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/DataSource.h"
#include "platform/ui/Guard.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/kit/FormRows.h"
#include "platform/ui/kit/RowTable.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QRadioButton>
#include <QToolButton>

using tdv::data::Refusal;

namespace {

DocumentWindowSpec productionSpec()
{
    DocumentWindowSpec spec;
    // The document kind is looked up by the code "OP".
    spec.kind = tdv::data::documentKind(u"OP");
    spec.systemName = QStringLiteral("TfmNomenclature");
    spec.caption = QStringLiteral("Production");
    spec.header = {
        {QStringLiteral("lblNumero"), QStringLiteral("Ordre n° :"), QStringLiteral("No_Ordre"), {}},
        {QStringLiteral("lblDate"), QStringLiteral("Date :"), QStringLiteral("Date_Ordre"), {}},
        {QStringLiteral("lblLibelle"), QStringLiteral("Libellé :"), QStringLiteral("Libelle"), {}},
        {QStringLiteral("lblCodeCompose"),
         QStringLiteral("Code composé :"),
         QStringLiteral("Code_Article"),
         {}},
        {QStringLiteral("lblQuantite"), QStringLiteral("Quantité :"), QStringLiteral("Quantite"), {}}};
    spec.browseCaption = {QStringLiteral("strstrBrowse"), QStringLiteral("Production - consultation")};
    spec.createCaption = {QStringLiteral("strstrCreatingOrdre"),
                          QStringLiteral("Création ordre de production")};
    spec.modifyCaption = {QStringLiteral("strmsgEditingOrdre"),
                          QStringLiteral("Modification ordre de production")};
    spec.shownControls = {QStringLiteral("cmdValider")};
    spec.editControls = {QStringLiteral("btnCompose"), QStringLiteral("rbAssemblage"),
                         QStringLiteral("rbDesassemblage")};
    spec.leaveQuestion = {QStringLiteral("strmsgLeaveEditing"),
                          QStringLiteral("L'ordre en cours n'est pas enregistré. Quitter quand même ?")};
    return spec;
}

QString quantityText(double q)
{
    // This uses the C locale with two decimals and no grouping, so 1234.5 shows as "1234.50"
    // whatever the user's locale.
    return QLocale::c().toString(q, 'f', 2);
}

} // namespace

TfmNomenclature::TfmNomenclature(QWidget *owner, TDataModule1 &dm)
    : DocumentWindow(owner, dm, productionSpec())
{
    // Every question, message and article pick of the card goes through these three function
    // members.
    confirm = [this](const QString &caption, const QString &question) {
        return asked(caption, question, tdv::ui::Icon::Question);
    };
    tell = [this](const QString &caption, const QString &message) {
        tdv::ui::messageBox(caption, message, tdv::ui::Icon::Information, tdv::ui::Buttons::Ok, this);
    };
    composedPicker = [this] {
        tdv::catalogue::ArticlePickOptions options;
        options.mode = QStringLiteral("production");
        return tdv::catalogue::pickArticle(this, options);
    };

    tdv::ui::kit::FormRows &rows = headerRows();
    // The composed article is chosen from the picker only.
    if (auto *code = findChild<QWidget *>(QStringLiteral("edCode_Article")))
        code->setEnabled(false);
    auto *pick = tdv::ui::named(new QToolButton(headerPanel()), QStringLiteral("btnCompose"));
    pick->setText(QStringLiteral("…"));
    tdv::ui::connectAction(pick, &QToolButton::clicked, this, [this] { chooseComposed(); });
    name_ = tdv::ui::named(new QLabel(headerPanel()), QStringLiteral("txtNomArticle"));
    rows.add(QStringLiteral("lblChoixCompose"), QStringLiteral("Composé :"), QList<QWidget *>{pick, name_});
    valider_ = tdv::ui::named(new QLabel(headerPanel()), QStringLiteral("txtValider"));
    rows.add(QStringLiteral("lblValider"), QStringLiteral("Valider :"), valider_);

    nextHeaderColumn();
    auto *type = tdv::ui::named(new QGroupBox(text("grpType.Caption", "Type d'ordre"), headerPanel()),
                                QStringLiteral("grpType"));
    auto *typeLayout = new QHBoxLayout(type);
    rbAssemblage_ = tdv::ui::named(new QRadioButton(text("rbAssemblage.Caption", "Assemblage"), type),
                                   QStringLiteral("rbAssemblage"));
    rbDesassemblage_ =
        tdv::ui::named(new QRadioButton(text("rbDesassemblage.Caption", "Désassemblage"), type),
                       QStringLiteral("rbDesassemblage"));
    rbCommandeFour_ =
        tdv::ui::named(new QRadioButton(text("rbCommandeFour.Caption", "Commande fournisseur"), type),
                       QStringLiteral("rbCommandeFour"));
    // "Commande fournisseur" cannot be chosen here. It is still checked when a stored order has
    // type "C", and commit writes "C" back in that case.
    rbCommandeFour_->setEnabled(false);
    for (QRadioButton *b : {rbAssemblage_, rbDesassemblage_, rbCommandeFour_})
        typeLayout->addWidget(b);
    headerRows().addWide(type);
    stock_ = tdv::ui::named(new QLabel(headerPanel()), QStringLiteral("txtStockReel"));
    headerRows().add(QStringLiteral("lblStockReel"), QStringLiteral("Stock réel :"), stock_);
    cost_ = tdv::ui::named(new QLabel(headerPanel()), QStringLiteral("txtPuRevient"));
    headerRows().add(QStringLiteral("lblPuRevient"), QStringLiteral("PU de revient :"), cost_);

    // The lines are the composed article's elements, shown, never typed.
    linesGrid()->hide();
    // The frame's article and delete-line buttons are hidden when present, because the lines
    // cannot be typed.
    for (const char *name : {"btnArticle", "btnDeleteLine"})
        if (auto *b = findChild<QToolButton *>(QString::fromLatin1(name)))
            b->hide();
    elements_ =
        new tdv::ui::kit::RowTable(this, QStringLiteral("ItemsGrid"), QStringLiteral("TfmNomenclature"),
                                   {{"Code_Element", "Code", 100},
                                    {"Nom_Article", "Désignation", 220},
                                    {"Quantite", "Qté ", 70, "0.00"},
                                    {"Pu_achat_HT", "Achat HT", 85, "0.00"},
                                    {"Pu_Vente_HT", "Vente HT", 85, "0.00"},
                                    {"Stock_actuel", "Réel", 80, "0.00"}});
    linesColumn()->addWidget(elements_, 1);

    // Deletion is left to the data layer. A refusal is told to the user, and abortSilently then
    // stops the frame's deletion without a second message.
    hooks.remove = [this](const QVariant &key) {
        const Refusal out = tdv::data::deleteProductionOrder(dataModule(), key.toInt());
        if (!tellRefusal(out))
            tdv::abortSilently();
    };
    addCommands();
    tdv::ui::connectAction(addCommand(QStringLiteral("cmdValider"), QStringLiteral("&Valider")),
                           &QPushButton::clicked, this, [this] { validateShown(); });
    resize(900, 560);
    translate();
    showMode();
}

// Both data sources are detached from their data sets before the window is torn down.
TfmNomenclature::~TfmNomenclature()
{
    headerSource()->setDataSet(nullptr);
    linesSource()->setDataSet(nullptr);
}

// This gives an empty string when there is no header data set, or when it is inactive or empty.
// The field is read only otherwise.
QString TfmNomenclature::headerText(const char *field) const
{
    tdv::db::DataSet *h = headerSource()->dataSet();
    if (!h || !h->isActive() || h->isEmpty())
        return {};
    return h->fieldByName(QString::fromLatin1(field))->asString();
}

// Returns true on success. Otherwise it beeps, shows the refusal text through tell and returns
// false.
bool TfmNomenclature::tellRefusal(const Refusal &out)
{
    if (out.ok())
        return true;
    tdv::ui::warningBeep();
    tell(text("strstrInformation", "Information"), out.text());
    return false;
}

void TfmNomenclature::startNew()
{
    DocumentWindow::startNew();
    // The number the data module proposed for the new record; a typed one
    // replaces it.
    proposedNumber_ = edit().header().fieldByName(QStringLiteral("No_Ordre"))->asString();
}

QString TfmNomenclature::commit()
{
    tdv::db::Table &h = edit().header();
    // A pending header edit is posted first, so the fields read below hold what the user typed.
    if (h.isEditing())
        h.post();
    tdv::data::ProductionOrder order;
    // A new order goes to the data layer with line number 0. An existing one goes with the edited
    // key.
    order.numLigne = edit().isNew() ? 0 : edit().key().toInt();
    order.noOrdre = h.fieldByName(QStringLiteral("No_Ordre"))->asString().trimmed();
    // This is true only for a new order whose number was left as proposed. For example, proposed
    // "12" kept as "12" gives true, while "15" typed over it gives false.
    order.numberProposed = edit().isNew() && order.noOrdre == proposedNumber_;
    order.dateOrdre = h.fieldByName(QStringLiteral("Date_Ordre"))->asDate();
    order.libelle = h.fieldByName(QStringLiteral("Libelle"))->asString();
    order.codeArticle = h.fieldByName(QStringLiteral("Code_Article"))->asString();
    order.quantite = h.fieldByName(QStringLiteral("Quantite"))->asFloat();
    order.idSortieStock = h.fieldByName(QStringLiteral("id_sortiestock"))->asString();
    // The type comes from the radios, not from the header field. When none is checked, the type is
    // empty.
    order.typeOrdre = rbAssemblage_->isChecked()      ? QStringLiteral("A")
                      : rbDesassemblage_->isChecked() ? QStringLiteral("D")
                      : rbCommandeFour_->isChecked()  ? QStringLiteral("C")
                                                      : QString();
    const Refusal out = tdv::data::saveProductionOrder(dataModule(), order);
    // On a refusal the message is shown and the commit stops before the edit is closed.
    if (!tellRefusal(out))
        tdv::abortSilently();
    // Stored by the data layer: the frame's copy is dropped with its lock.
    edit().close();
    setShownKey(order.numLigne);
    return order.noOrdre;
}

void TfmNomenclature::rebound()
{
    // A type other than A, D or C leaves all three radios unchecked.
    const QString type = headerText("Type_Ordre");
    rbAssemblage_->setChecked(type == QLatin1String("A"));
    rbDesassemblage_->setChecked(type == QLatin1String("D"));
    rbCommandeFour_->setChecked(type == QLatin1String("C"));
    // The order counts as not validated when there is no header data set or its number is empty.
    // The valider field is read only otherwise.
    const bool validated = headerSource()->dataSet() && !headerText("No_Ordre").isEmpty() &&
                           headerSource()->dataSet()->fieldByName(QStringLiteral("valider"))->asBoolean();
    valider_->setText(yesNo(validated));
    // The cost label stays blank when pu_revient is empty. Otherwise it shows two decimals.
    cost_->setText(
        headerText("pu_revient").isEmpty()
            ? QString()
            : quantityText(headerSource()->dataSet()->fieldByName(QStringLiteral("pu_revient"))->asFloat()));
    showComposed(headerText("Code_Article"));
    showMode();
}

void TfmNomenclature::showComposed(const QString &code)
{
    QList<tdv::ui::kit::RowTable::Row> rows;
    // With no composed article, the name, the stock and the element table are all cleared.
    if (code.isEmpty()) {
        name_->clear();
        stock_->clear();
        elements_->setRows(rows);
        return;
    }
    // The reads run inside guarded. If one fails, the table still gets the rows collected before
    // the failure.
    tdv::ui::guarded([&] {
        const tdv::data::ComposedSituation s = tdv::data::composedSituation(dataModule(), code);
        name_->setText(s.name);
        stock_->setText(quantityText(s.stock));
        for (const tdv::data::BomElement &e : tdv::data::bomElements(dataModule().mydb, code))
            rows.append({e.numLigne,
                         {e.codeElement, e.nomArticle, e.quantite, e.puAchatHt, e.puVenteHt, e.stockActuel},
                         {}});
    });
    elements_->setRows(rows);
}

bool TfmNomenclature::createOrder()
{
    // An order can be created only from consultation, and then only after the level 3 access
    // check.
    if (mode() != Mode::Consultation)
        return false;
    CheckAccessLevel(3);
    return createDocument();
}

bool TfmNomenclature::modifyOrder()
{
    // An order can be modified only from consultation, and only when an order is shown.
    if (mode() != Mode::Consultation || shownOrder() == 0)
        return false;
    CheckAccessLevel(3);
    return modifyShown();
}

bool TfmNomenclature::chooseComposed()
{
    // In consultation the picker never opens, inEdition is called and false returned.
    if (mode() == Mode::Consultation) {
        inEdition();
        return false;
    }
    // An order that is already validated keeps its composed article.
    if (edit().header().fieldByName(QStringLiteral("valider"))->asBoolean()) {
        tdv::ui::warningBeep();
        tell(text("strstrError", "Erreur"), text("strmsgPieceValider", "La pièce est déjà validée"));
        return false;
    }
    const QString code = composedPicker();
    // When the picker is cancelled it gives an empty code, and nothing changes.
    if (code.isEmpty())
        return false;
    // The data layer may refuse the picked article. The header field is set only after it accepts.
    if (!tellRefusal(tdv::data::composedArticleRefusal(dataModule(), code)))
        return false;
    setHeaderField(QStringLiteral("Code_Article"), code);
    showComposed(code);
    return true;
}

bool TfmNomenclature::validateShown()
{
    // Validation needs consultation of a stored order and the level 4 access check.
    if (!inConsultation() || shownOrder() == 0)
        return false;
    CheckAccessLevel(4);
    const int id = shownOrder();
    const QString type = headerText("Type_Ordre");
    // An order without a type is not validated, and the user is not asked.
    if (type.isEmpty())
        return false;
    // Type "D" gets the disassembly explanation. Any other type gets the assembly one.
    const QString explanation =
        type == QLatin1String("D")
            ? text("strmsgValidationDesassemblage", "La validation d'un ordre de production\rde type "
                                                    "désassemblage génère :\r\r- une augmentation "
                                                    "du stock réel des éléments\r- une diminution du stock "
                                                    "réel de l'article composé\r- les lignes "
                                                    "de mouvements de stock correspondantes\r\r")
            : text("strmsgValidationAssemblage1", "La validation d'un ordre de production\rde type "
                                                  "assemblage génère :\r\r- une diminution du "
                                                  "stock réel des éléments\r- une augmentation du stock réel "
                                                  "de l'article composé\r- les lignes "
                                                  "de mouvements de stock correspondantes\r\r");
    // The question always counts a single piece, the order shown.
    const QString question =
        explanation + text("strmsgValidationAssemblage2", "Attention, la validation est irréversible\r\r") +
        text("strmsgDoYouConfirmProcess", "Confirmez-vous le traitement de") + QStringLiteral("  1  ") +
        text("strstrPart", "pièce(s) ?");
    tdv::ui::defaultBeep();
    if (!confirm(text("strstrValidation", "Validation"), question)) {
        tdv::ui::warningBeep();
        tell(text("strstrInformation", "Information"),
             text("strmsgProcessCanceled", "Traitement annulé par l'utilisateur..."));
        return false;
    }
    tdv::data::ProductionAnswers answers;
    // Each pass drops the view and validates with the answers given so far. It then shows the
    // stored order again. The loop ends on success, on a real refusal, on a declined question or
    // on a failure caught by guarded. Each accepted question is added to the answers and
    // validation runs again.
    for (;;) {
        Refusal out;
        dropView();
        const bool ran =
            tdv::ui::guarded([&] { out = tdv::data::validateProductionOrder(dataModule(), id, answers); });
        // The stored order is shown after every attempt, even a failed one, so the card reflects
        // what the data layer kept.
        showStored(id);
        if (!ran)
            return false;
        if (out.ok()) {
            tdv::ui::defaultBeep();
            tell(text("strstrConfirm", "Confirmation"),
                 text("strmsgProcessSuccessfully", "Traitement bien effectué !"));
            return true;
        }
        // A refusal that is not a question is final and is told to the user as it is.
        if (!tdv::data::isProductionQuestion(out))
            return tellRefusal(out);
        if (!confirm(text("strstrConfirm", "Confirmation"), out.text()))
            return false;
        answers.accept(out);
    }
}
