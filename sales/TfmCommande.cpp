/*
 * The card for client orders, built on the generic document window from a spec. It adds the
 * invoiced flag, the down payment, a totals panel beside the lines grid, the command buttons and
 * an other-taxes tab. Edition goes through the data layer's OrderEdit held in order_: startNew and
 * startEdit open it, commit saves it, and rollback and finish cancel it. tell shows each refusal,
 * after which the window flow is usually stopped with a silent abort. The consultation commands
 * each drop the view, run a data-layer operation, then show the order again so the grid reflects
 * what is stored.
 */
#include "sales/TfmCommande.h"

#include "sales/PaymentDialogs.h"
#include "sales/TaxesPanel.h"
#include "sales/TfrmDepotRetrait.h"

#include "catalogue/ArticlePicker.h"
#include "datalayer/TDataModule1.h"
#include "datalayer/articles/ArticleSearch.h"
#include "datalayer/documents/OrderPrint.h"
#include "datalayer/routines/Uroutine.h"
#include "platform/db/dataset/Field.h"
#include "platform/db/dataset/Table.h"
#include "platform/i18n/Translator.h"
#include "platform/os/SilentAbort.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/DataSource.h"
#include "platform/ui/Guard.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/kit/FormRows.h"
#include "platform/ui/kit/LookupField.h"
#include "shell/kit/Pickers.h"

#include <QAction>
#include <QBoxLayout>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>

using tdv::data::Refusal;
using tdv::db::Currency;

namespace {

// Looks the text up under the TfmCommande context by key, with the French text as the fallback.
QString cardText(const char *key, const char *french)
{
    return tdv::i18n::message(QStringLiteral("TfmCommande"), QString::fromLatin1(key),
                              QString::fromUtf8(french));
}

// Uses the C locale so the decimal point is always a dot with two decimals, e.g. 1234.5 shows as
// 1234.50; commit parses the down payment back with the same locale.
QString money(Currency c)
{
    return QLocale::c().toString(c.toDouble(), 'f', 2);
}

// Describes the order document to the generic window: the kind CC, the header fields bound to
// columns, the line columns with their widths and formats, and which controls belong to browsing,
// a shown order or edition.
DocumentWindowSpec orderSpec()
{
    DocumentWindowSpec spec;
    spec.kind = tdv::data::documentKind(u"CC");
    spec.systemName = QStringLiteral("TfmCommande");
    spec.caption = QStringLiteral("Commandes clients");
    spec.header = {
        {QStringLiteral("lblClient"), QStringLiteral("Client :"), QStringLiteral("Code_client"),
         QStringLiteral("client")},
        {QStringLiteral("lblDateCde"), QStringLiteral("Date :"), QStringLiteral("Date_Commande"), {}},
        {QStringLiteral("lblBc"), QStringLiteral("B/C n° :"), QStringLiteral("Num_Bc"), {}},
        {QStringLiteral("lblDateBc"), QStringLiteral("Date B/C :"), QStringLiteral("Date_Bc"), {}},
        {QStringLiteral("lblLivraison"), QStringLiteral("Livraison :"), QStringLiteral("Date_Livraison"), {}},
        {QStringLiteral("lblNote"), QStringLiteral("Observations :"), QStringLiteral("Note"), {}}};
    spec.lineColumns = {
        {QStringLiteral("Code_article"), QStringLiteral("Article"), 95},
        {QStringLiteral("Pu"), QStringLiteral("Pu vente HT"), 85, QStringLiteral("0.00")},
        {QStringLiteral("Qte_commande"), QStringLiteral("Qté cdée"), 70, QStringLiteral("0.00")},
        {QStringLiteral("Qte_livre"), QStringLiteral("Qté livrée"), 70, QStringLiteral("0.00")},
        {QStringLiteral("Taux_remise"), QStringLiteral("Remise (%)"), 70, QStringLiteral("0.00")},
        {QStringLiteral("taux_tva"), QStringLiteral(" tva (%)"), 60, QStringLiteral("0.00")},
        {QStringLiteral("code_depot"), QStringLiteral("Dépôt"), 60}};
    // The ordered quantity, not the delivered one, is the line quantity the generic window works
    // with.
    spec.quantityField = QStringLiteral("Qte_commande");
    spec.browseCaption = {QStringLiteral("strstrCustomerOrder"),
                          QStringLiteral("Commandes clients  (consultation)")};
    spec.createCaption = {QStringLiteral("strstrProcessOrder"), QStringLiteral("Traitement commande")};
    spec.modifyCaption = {QStringLiteral("strstrProcessOrder"), QStringLiteral("Traitement commande")};
    spec.leaveQuestion = {QStringLiteral("strmsgCancelOrdering"),
                          QStringLiteral("Voulez-vous abandonner la saisie de la commande ?")};
    for (const char *name : {"btnFirst", "btnPrior", "btnNext", "btnLast", "btnCreer", "btnModifier",
                             "btnAcompte", "btnAnnulerArticle", "btnApercu", "btnImprimer"})
        spec.browseControls << QString::fromLatin1(name);
    // cmdMoveArticle is the button rebound later finds by name to narrow its enabled state.
    spec.shownControls = {QStringLiteral("cmdRecalculer"), QStringLiteral("cmdMAJTVA"),
                          QStringLiteral("cmdMoveArticle")};
    spec.editControls = {QStringLiteral("btnSave"), QStringLiteral("btnCancel"), QStringLiteral("btnArticle"),
                         QStringLiteral("btnDeleteLine")};
    return spec;
}

} // namespace

// order_ is built from the data module, and its document is handed to the base through useEdit
// before any hook or widget is set up.
TfmCommande::TfmCommande(QWidget *owner, TDataModule1 &dm)
    : DocumentWindow(owner, dm, orderSpec()), order_(dm)
{
    useEdit(order_.document());
    // An empty code from the catalogue picker means nothing was chosen and becomes nullopt.
    articlePicker = [this]() -> std::optional<QString> {
        const QString code = tdv::catalogue::pickArticle(this);
        if (code.isEmpty())
            return std::nullopt;
        return code;
    };
    // A refused or declined article stops the calling flow silently; addArticle has already shown
    // the reason or asked the question.
    hooks.articleChosen = [this](const QString &code) {
        if (!addArticle(code))
            tdv::abortSilently();
    };
    // The barcode is trimmed for the lookup, but the message quotes it as typed.
    hooks.barcode = [this](const QString &barcode) {
        const QString code = tdv::data::articleCodeForBarcode(dataModule().mydb, barcode.trimmed());
        if (code.isEmpty())
            refuse(cardText("strmsgAucunArticle", "Ce code barre n'est affecté à aucun article.") +
                   QStringLiteral(" ") + barcode);
        addArticle(code);
    };
    hooks.recalculate = [this](tdv::data::DocumentEdit &) { updateTotals(); };
    // Beeps, then asks a Yes/No question; only Yes gives true.
    confirm = [this](const QString &caption, const QString &text) {
        tdv::ui::warningBeep();
        return tdv::ui::messageBox(caption, text, tdv::ui::Icon::Question, tdv::ui::Buttons::YesNo, this) ==
               tdv::ui::mrYes;
    };
    // The dialog is set for document type CC with the order total; anything but OK yields nullopt.
    askDownPayment = [this](Currency total) -> std::optional<tdv::data::PaymentEntry> {
        TfmAcompte dialog(this);
        dialog.SetTypePiece(QStringLiteral("CC"));
        dialog.SetMontantPiece(total);
        if (dialog.Execute() != tdv::ui::mrOk)
            return std::nullopt;
        return dialog.entry();
    };
    clientPicker = [] { return pickCode(QStringLiteral("client")); };

    tdv::ui::kit::FormRows &rows = headerRows();
    invoiced_ = tdv::ui::named(new QLabel(headerPanel()), QStringLiteral("lblFacturee"));
    rows.add(QStringLiteral("lblFactureeTitre"), cardText("lblFactureeTitre.Caption", "Facturée ?"),
             invoiced_);
    acompte_ = tdv::ui::named(new QLineEdit(headerPanel()), QStringLiteral("edAcompte"));
    acompte_->setMaximumWidth(110);
    acompte_->setAlignment(Qt::AlignRight);
    auto *downPayment =
        tdv::ui::named(new QPushButton(cardText("cmdAcompte.Caption", "Acompte..."), headerPanel()),
                       QStringLiteral("btnAcompte"));
    tdv::ui::connectAction(downPayment, &QPushButton::clicked, this, [this] { enterDownPayment(); });
    rows.add(QStringLiteral("lblAcompte"), QStringLiteral("Acompte :"),
             QList<QWidget *>{acompte_, downPayment});
    addBarcodeEntry();
    // The client is chosen from its pick-list only, while the order is edited.
    if (auto *client = findChild<tdv::ui::kit::LookupField *>(QStringLiteral("edCode_client"))) {
        client->codeEdit()->setReadOnly(true);
        client->setPicker([this](const QString &) -> std::optional<QString> {
            if (mode() == Mode::Consultation) {
                inEdition();
                return std::nullopt;
            }
            const std::optional<QString> code = clientPicker();
            if (!code || !chooseClient(*code))
                return std::nullopt;
            return code;
        });
    }

    auto *form = qobject_cast<QFormLayout *>(totalsPanel()->layout());
    // Each total label name is derived from its value name by dropping the two-letter prefix, e.g.
    // edTotalHT gives the label lblTotalHT and the caption key lblTotalHT.Caption.
    const auto addTotal = [&](const char *name, const char *text) {
        auto *value = tdv::ui::named(new QLabel(totalsPanel()), QString::fromLatin1(name));
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        value->setMinimumWidth(110);
        form->addRow(tdv::ui::named(
                         new QLabel(cardText((QByteArray("lbl") + (name + 2) + ".Caption").constData(), text),
                                    totalsPanel()),
                         QStringLiteral("lbl") + QString::fromLatin1(name).mid(2)),
                     value);
        // totals_ is keyed by the value name so that updateTotals can fill each label.
        totals_.insert(QString::fromLatin1(name), value);
    };
    addTotal("edTotalHT", "Total HT");
    addTotal("edTotalRemise", "Remise (HT)");
    addTotal("edTotalApresRemise", "Total HT (Net)");
    addTotal("edTotalTVA", "Total TVA");
    addTotal("edAutreTaxe", "Autres Taxes");
    addTotal("edTotauxTaxes", "Totaux des taxes");
    addTotal("edTotalTTC", "Total TTC");
    addTotal("edAcompte1", "Acompte");
    addTotal("edNetApayer", "Total à payer");
    addTotal("edTotalNET", "Solde dû");
    lineCount_ = tdv::ui::named(new QLabel(totalsPanel()), QStringLiteral("lNbArticle"));
    form->addRow(
        tdv::ui::named(new QLabel(cardText("lblNbArticle.Caption", "Nb d'articles :"), totalsPanel()),
                       QStringLiteral("lblNbArticle")),
        lineCount_);
    // Puts the lines grid and the totals panel side by side in a row at the grid's former place,
    // stretched by 1. Nothing moves if the grid is not directly in the outer layout.
    if (auto *outer = qobject_cast<QBoxLayout *>(layout())) {
        const int at = outer->indexOf(linesGrid());
        if (at >= 0) {
            outer->removeWidget(linesGrid());
            outer->removeWidget(totalsPanel());
            auto *middle = new QHBoxLayout;
            middle->addWidget(linesGrid(), 1);
            middle->addWidget(totalsPanel());
            outer->insertLayout(at, middle, 1);
        }
    }

    // The button name also serves as the prefix of its caption key, e.g. btnCreer reads
    // btnCreer.Caption.
    const auto add = [this](const char *name, const char *text, auto run) {
        QPushButton *b =
            addButton(QString::fromLatin1(name), cardText((QByteArray(name) + ".Caption").constData(), text));
        tdv::ui::connectAction(b, &QPushButton::clicked, this, run);
    };
    add("btnFirst", "|<", [this] { step(-2); });
    add("btnPrior", "<", [this] { step(-1); });
    add("btnNext", ">", [this] { step(1); });
    add("btnLast", ">|", [this] { step(2); });
    add("btnCreer", "&Insérer", [this] { createOrder(); });
    add("btnModifier", "&Modifier", [this] { modifyOrder(); });
    add("btnAnnulerArticle", "&Annuler ligne", [this] { cancelShownArticle(); });
    // The mode passed on to LoadReport is 1 for the preview and 2 for printing.
    add("btnApercu", "A&perçu", [this] { printShown(1); });
    add("btnImprimer", "&Imprimer", [this] { printShown(2); });
    add("cmdRecalculer", "&Recalculer la commande", [this] { recalculateShown(); });
    add("cmdMAJTVA", "&Mettre à jour la TVA des lignes", [this] { updateLineVat(); });
    addLineWarehouseCommand([this] { changeLineWarehouse(); });
    add("cmdNumSerie", "&N° de séries", [this] { enterSerialNumbers(); });
    // F9 runs the same serial-number command as the cmdNumSerie button.
    QAction *serials = tdv::ui::named(new QAction(this), QStringLiteral("mnNumSerie"));
    serials->setShortcut(Qt::Key_F9);
    addAction(serials);
    tdv::ui::connectAction(serials, &QAction::triggered, this, [this] { enterSerialNumbers(); });
    // The other taxes of the stored order, beside its lines.
    QTabWidget *tabs = tabLines(QStringLiteral("pgcCommande"), QStringLiteral("tsDetail"),
                                QStringLiteral("&Détail de la commande"));
    taxes_ = new TaxesPanel(*this, QStringLiteral("TfmCommande"), tabs);
    tabs->addTab(taxes_, cardText("tsAutreTaxe", "Autres taxes"));
    // translate runs after every widget has its name, and showMode applies the initial mode's
    // control states.
    resize(1040, 640);
    translate();
    showMode();
}

// Does nothing unless an order is shown in consultation and the stock side has installed the
// callback. The callback runs under guarded.
void TfmCommande::enterSerialNumbers()
{
    if (!inConsultation() || !view() || !serialNumbers)
        return;
    const QString number = shownOrder();
    tdv::ui::guarded([&] { serialNumbers(this, number); });
}

// order_ is destroyed before the base window, so the header and line sources are detached here
// while its datasets still exist.
TfmCommande::~TfmCommande()
{
    headerSource()->setDataSet(nullptr);
    linesSource()->setDataSet(nullptr);
}

// Returns true on success; otherwise beeps, shows the refusal text in a warning box and returns
// false.
bool TfmCommande::tell(const Refusal &out)
{
    if (out.ok())
        return true;
    tdv::ui::warningBeep();
    tdv::ui::messageBox(cardText("strstrImpossible", "Impossible"), out.text(), tdv::ui::Icon::Warning,
                        tdv::ui::Buttons::Ok, this);
    return false;
}

// The shown view is released before the edit opens a new order; a refusal stops the create flow
// silently.
void TfmCommande::startNew()
{
    dropView();
    if (Refusal out = order_.openNew(); !tell(out))
        tdv::abortSilently();
}

void TfmCommande::startEdit(const QVariant &key)
{
    dropView();
    // On refusal the order is shown again before the message, so the card stays on it in
    // consultation.
    if (Refusal out = order_.open(key.toString()); !out.ok()) {
        showOrder(key.toString());
        tell(out);
        tdv::abortSilently();
    }
}

QString TfmCommande::commit()
{
    // A new order saves no down payment. For an existing one, a comma is read as the decimal
    // point, e.g. "150,5" gives 150.5, and text that does not parse gives 0.
    tdv::data::OrderEdit::SaveInput in;
    if (!order_.isNew())
        in.downPayment =
            Currency::fromDouble(QLocale::c().toDouble(acompte_->text().trimmed().replace(u',', u'.')));
    const tdv::data::OrderSave saved = order_.save(in);
    if (!tell(saved))
        tdv::abortSilently();
    // The saved number becomes the shown key, so consultation lands on the saved order.
    setShownKey(saved.number);
    DataModule1->LogTransaction(cardText("strstrJournalOrder", "Commande client enregistrée") +
                                QStringLiteral("  ") + saved.number);
    return saved.number;
}

void TfmCommande::rollback()
{
    order_.cancel();
}

void TfmCommande::finish()
{
    order_.cancel();
}

void TfmCommande::rebound()
{
    // An empty or inactive header shows a zero down payment and the answer no for invoiced.
    tdv::db::DataSet *h = headerSource()->dataSet();
    Currency acompte;
    bool transferred = false;
    if (h && h->isActive() && !h->isEmpty()) {
        acompte = h->fieldByName(QStringLiteral("montant_acompte"))->asCurrency();
        transferred = h->fieldByName(QStringLiteral("transferer"))->asBoolean();
    }
    acompte_->setText(money(acompte));
    invoiced_->setText(yesNo(transferred));
    const bool editing = mode() != Mode::Consultation;
    linesGrid()->setReadOnly(!editing);
    // The down payment is typed only where it exists: in a modification.
    acompte_->setReadOnly(mode() != Mode::Modification);
    updateTotals();
    showMode();
    // The warehouse of a line changes only where the order reserves stock.
    if (auto *move = findChild<QToolButton *>(QStringLiteral("cmdMoveArticle")))
        move->setEnabled(move->isEnabled() && ValidationStockVente == QLatin1String("COMMANDE") &&
                         Edition != QLatin1String("commercial"));
    // taxes_ is created near the end of the constructor; rebound calls made before that refresh
    // only the header and totals.
    if (!taxes_)
        return;
    // Stays nullopt outside consultation, without a shown order, or when the read fails; showRows
    // receives it as it is.
    std::optional<QList<tdv::data::InvoiceTaxRow>> taxes;
    if (mode() == Mode::Consultation && !shownOrder().isEmpty())
        tdv::ui::guarded([&] { taxes = tdv::data::orderTaxes(dataModule(), shownOrder()); });
    taxes_->showRows(taxes);
}

void TfmCommande::updateTotals()
{
    tdv::data::OrderTotals t;
    tdv::ui::guarded([&] {
        tdv::db::DataSet *lines = linesSource()->dataSet();
        tdv::db::DataSet *h = headerSource()->dataSet();
        // Without an active header row and active lines, the totals stay at their defaults.
        if (!h || !h->isActive() || h->isEmpty() || !lines || !lines->isActive())
            return;
        const auto field = [h](const char *f) { return h->fieldByName(QString::fromLatin1(f)); };
        // orderLineTotals takes the whole lines dataset; the bookmark brings the grid back to the
        // current line afterwards.
        const auto mark = lines->bookmark();
        t = tdv::data::orderLineTotals(dataModule(), *lines, field("Code_client")->asString(),
                                       field("montant_autre_taxe")->asCurrency(),
                                       field("montant_acompte")->asCurrency());
        lines->gotoBookmark(mark);
    });
    // Total à payer shows the same TTC total as Total TTC, while Solde dû shows the computed
    // balance.
    const QList<std::pair<const char *, Currency>> shown{
        {"edTotalHT", t.totalHt},   {"edTotalRemise", t.remise},  {"edTotalApresRemise", t.netHt},
        {"edTotalTVA", t.totalTva}, {"edAutreTaxe", t.autreTaxe}, {"edTotauxTaxes", t.totauxTaxes},
        {"edTotalTTC", t.totalTtc}, {"edAcompte1", t.acompte},    {"edNetApayer", t.totalTtc},
        {"edTotalNET", t.soldeDu}};
    for (const auto &[name, value] : shown)
        totals_.value(QString::fromLatin1(name))->setText(money(value));
    lineCount_->setText(QString::number(t.lines));
}

// Needs access level 3. Once the new order is open the client is asked for at once; if it is
// declined or refused, the new order stays open and the result is still true.
bool TfmCommande::createOrder()
{
    if (mode() != Mode::Consultation)
        return false;
    CheckAccessLevel(3);
    if (!openNew())
        return false;
    // The client first, as the card always asks.
    if (clientPicker)
        if (const std::optional<QString> code = clientPicker())
            chooseClient(*code);
    return true;
}

bool TfmCommande::modifyOrder()
{
    if (mode() != Mode::Consultation || shownOrder().isEmpty())
        return false;
    return openDocument(shownOrder());
}

// The client cannot change in consultation. After an accepted client, rebound refreshes the header
// fields and the totals.
bool TfmCommande::chooseClient(const QString &code)
{
    if (mode() == Mode::Consultation)
        return false;
    if (!tell(order_.chooseClient(code)))
        return false;
    rebound();
    return true;
}

bool TfmCommande::addArticle(const QString &code)
{
    if (mode() == Mode::Consultation)
        return false;
    // An article already on the order is added again only after a Yes.
    if (order_.hasArticle(code) && !confirm(cardText("strstrWarning", "Confirmation"),
                                            cardText("strmsgArticleAlreadyInserted",
                                                     "Article est déjà inséré.  Voulez-vous le rajouter ?")))
        return false;
    if (!tell(order_.addArticle(code)))
        return false;
    updateTotals();
    return true;
}

// Only for a shown order in consultation, after a warning that it applies only to orders not yet
// invoiced. The total offered in the dialog is read from the stored order. The order is shown
// again whether or not the entry was accepted.
bool TfmCommande::enterDownPayment()
{
    if (!inConsultation() || shownOrder().isEmpty())
        return false;
    const QString number = shownOrder();
    if (!confirm(
            cardText("strstrAdvance", "Acompte"),
            cardText("strmsgMustExecuteOnlyIfNotTransfered",
                     "Attention, vous devez effectuer cette opération\rque si la commande courante n'est pas "
                     "encore transférée en facture")))
        return false;
    const tdv::data::OrderTotals t = tdv::data::orderTotals(dataModule().mydb, number);
    const std::optional<tdv::data::PaymentEntry> entry = askDownPayment(t.totalTtc);
    if (!entry)
        return false;
    dropView();
    Refusal out;
    tdv::ui::guarded([&] { out = tdv::data::enterClientOrderDownPayment(dataModule(), number, *entry); });
    showOrder(number);
    return tell(out);
}

// Cancels the article of the current line after a question, with access level 3.
bool TfmCommande::cancelShownArticle()
{
    if (!inConsultation() || shownOrder().isEmpty())
        return false;
    CheckAccessLevel(3);
    tdv::db::DataSet *lines = view() ? view()->lines.get() : nullptr;
    if (!lines || lines->isEmpty())
        return false;
    const QString number = shownOrder();
    const QString article = lines->fieldByName(QStringLiteral("Code_article"))->asString();
    // With one line left (or none), the question warns that the whole order is removed.
    const bool last = tdv::data::orderTotals(dataModule().mydb, number).lines <= 1;
    const QString question =
        last ? cardText("strmsgDeleteWholeOrder", "C'est le dernier article : supprimer la commande") +
                   QStringLiteral("  ") + number + QStringLiteral("  ?")
             : cardText("strmsgCancelOrderArticle", "Annulez la commande de l'article") +
                   QStringLiteral("\r") + dataModule().ArticleDesignation(article);
    if (!confirm(cardText("strstrWarning", "Confirmation"), question))
        return false;
    dropView();
    Refusal out;
    tdv::ui::guarded([&] { out = tdv::data::cancelOrderArticle(dataModule(), number, article); });
    // When the save is refused or the order cannot be shown again, it is looked up once more. If
    // it is gone, e.g. its last line was cancelled, showAfterRemoval moves to another order, and
    // the result is whether the data layer accepted the cancellation.
    if (!tell(out) || !showOrder(number)) {
        if (!showOrder(number))
            showAfterRemoval(number);
        return out.ok();
    }
    return true;
}

// Needs access level 2; without report sources nothing is printed.
void TfmCommande::printShown(int mode)
{
    if (!inConsultation() || shownOrder().isEmpty())
        return;
    CheckAccessLevel(2);
    const auto sources = tdv::data::orderReportSources(dataModule(), shownOrder());
    if (!sources)
        return;
    TDataModule1::ReportComponent document;
    document.sources = sources->list();
    dataModule().LoadReport(document, mode, tdv::data::OrderModule);
}

// The message only informs and has no Cancel. The result is false when the guarded call failed or
// the data layer refused.
bool TfmCommande::recalculateShown()
{
    if (!inConsultation() || shownOrder().isEmpty())
        return false;
    const QString number = shownOrder();
    tdv::ui::defaultBeep();
    tdv::ui::messageBox(
        cardText("strstrRecalcul", "Recalcul"),
        cardText("strmsgRecalculOrder",
                 "Cette commande permet de recalculer les totaux de la commande courante,\rsi "
                 "la commande a été transférée vers facture celle-ci sera également "
                 "recalculée."),
        tdv::ui::Icon::Information, tdv::ui::Buttons::Ok, this);
    dropView();
    Refusal out;
    const bool ran = tdv::ui::guarded([&] { out = tdv::data::recalculateOrder(dataModule(), number); });
    showOrder(number);
    return ran && tell(out);
}

bool TfmCommande::updateLineVat()
{
    if (!inConsultation() || shownOrder().isEmpty())
        return false;
    const QString number = shownOrder();
    Refusal out;
    // The data layer first checks that the update is allowed. Only then does the user confirm, and
    // only then are the rates rewritten.
    if (!tdv::ui::guarded([&] { out = tdv::data::checkUpdateOrderLineVat(dataModule(), number); }) ||
        !tell(out))
        return false;
    if (!confirm(cardText("strstrRecalculTva", "Recalcul TVA"),
                 cardText("strmsgUpdateTvaOrder",
                          "Cette opération permet de mettre à jour le taux de TVA\rdes lignes de la commande "
                          "courante. Si la commande a déjà été transférée\rvers facture celle-ci sera "
                          "également recalculée. Poursuivre l'opération ?")))
        return false;
    dropView();
    const bool ran = tdv::ui::guarded([&] { out = tdv::data::updateOrderLineVat(dataModule(), number); });
    showOrder(number);
    return ran && tell(out);
}

// Needs a shown order with lines, and the data layer's permission for the move.
void TfmCommande::changeLineWarehouse()
{
    if (!inConsultation() || !view() || view()->lines->isEmpty())
        return;
    const QString number = shownOrder();
    Refusal out;
    if (!tdv::ui::guarded([&] { out = tdv::data::checkOrderLineWarehouse(dataModule(), number); }) ||
        !tell(out))
        return;
    // moveLine works on the current line of the shown lines dataset, using the document kind and
    // the shown key. onWarehouse lets tests answer the dialog. The order is shown again only when
    // a move was made.
    if (TfrmDepotRetrait::moveLine(this, view()->lines.get(), *spec().kind, shownKey(), onWarehouse)) {
        dropView();
        showOrder(number);
    }
}
