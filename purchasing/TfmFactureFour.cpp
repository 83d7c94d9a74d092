/*
 * The purchase invoice card ("Factures d'achats") built on DocumentWindow. invoiceSpec describes
 * its header, shipping choice, line columns, captions and totals, while the constructor adds the
 * blocked box, the typed amounts, the taxes and payments tabs and the commands. Creation and
 * modification go through invoice_: startNew or startEdit opens it, commit posts the header and
 * saves it with the typed amounts, and rollback or finish cancels it. Consultation work
 * (recalculation, VAT update, cancelling a line, taxes) runs through onShown, which drops the
 * view, runs the data-layer call and shows the stored invoice again. rebound refills the card's
 * own boxes and panels each time the shown document changes.
 */
#include "purchasing/TfmFactureFour.h"

#include "purchasing/PurchaseWindows.h"

#include "datalayer/TDataModule1.h"
#include "datalayer/purchasing/PurchasePrint.h"
#include "datalayer/purchasing/SupplierPayments.h"
#include "datalayer/routines/Uroutine.h"
#include "platform/db/dataset/Field.h"
#include "platform/db/dataset/Table.h"
#include "platform/os/SilentAbort.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/DataSource.h"
#include "platform/ui/Guard.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/kit/FormRows.h"
#include "platform/ui/kit/LookupField.h"
#include "platform/ui/kit/RowTable.h"
#include "shell/TfmDlgSearch.h"
#include "shell/kit/Pickers.h"

#include "catalogue/ArticlePicker.h"
#include "catalogue/ExtraTax.h"
#include "sales/TaxesPanel.h"

#include <QAction>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>

using tdv::data::Refusal;
using tdv::data::SupplierInvoiceTotals;
using tdv::db::Currency;

namespace {

// One row of the totals panel. name builds the "lbl"/"ed" object names and is the key in the
// hooks.totals map, text is the caption, value picks the figure out of a SupplierInvoiceTotals,
// and emphasised is the last value of the spec's totals entry.
struct FigureRow {
    const char *name, *text;
    Currency SupplierInvoiceTotals::*value;
    bool emphasised = false;
};
// The same table drives both the spec's totals rows and the hooks.totals map, so a figure added
// here appears in both under one name.
const FigureRow kFigures[] = {{"TotalHT", "Total HT", &SupplierInvoiceTotals::totalHt},
                              {"Remise", "Remise (HT)", &SupplierInvoiceTotals::remise},
                              {"TotalHTNet", "Total HT (Net)", &SupplierInvoiceTotals::netHt},
                              {"TotalTVA", "Total TVA", &SupplierInvoiceTotals::totalTva},
                              {"AutreTaxe", "Autres taxes", &SupplierInvoiceTotals::autreTaxe},
                              {"TotauxTaxes", "Totaux des taxes", &SupplierInvoiceTotals::totauxTaxes},
                              {"FraisPort", "Frais de port TTC", &SupplierInvoiceTotals::fraisPortTtc},
                              {"TotalTTC", "Total TTC", &SupplierInvoiceTotals::totalTtc, true},
                              {"Timbre", "Timbre", &SupplierInvoiceTotals::timbre},
                              {"Acompte1", "Acompte", &SupplierInvoiceTotals::acompte},
                              {"NetApayer", "NET à payer", &SupplierInvoiceTotals::netAPayer, true},
                              {"ChargeHT", "Charges externes", &SupplierInvoiceTotals::chargeHt},
                              {"ChargeTVA", "TVA charge", &SupplierInvoiceTotals::chargeTva}};

// The fixed description handed to the DocumentWindow base: document kind "FF", system name,
// captions, header and line layout, the controls lists and the totals.
DocumentWindowSpec invoiceSpec()
{
    DocumentWindowSpec spec;
    spec.kind = tdv::data::documentKind(u"FF");
    spec.systemName = QStringLiteral("TfmFactureFour");
    spec.caption = QStringLiteral("Factures d'achats");
    // Only the supplier row carries a fourth value, "fournisseur", the same name the constructor's
    // supplier picker passes to pickCode.
    spec.header = {
        {QStringLiteral("lblCodeFour"), QStringLiteral("Fournisseur :"), QStringLiteral("Code_four"),
         QStringLiteral("fournisseur")},
        {QStringLiteral("lblNumFact"), QStringLiteral("N° facture :"), QStringLiteral("Num_Fact"), {}},
        {QStringLiteral("lblDateFact"), QStringLiteral("Date :"), QStringLiteral("Date_fact"), {}},
        {QStringLiteral("lblNumCommande"),
         QStringLiteral("Commande n° :"),
         QStringLiteral("Num_commande"),
         {}},
        {QStringLiteral("lblNote"), QStringLiteral("Observations :"), QStringLiteral("Note"), {}}};
    // The shipping mode, from its pick-list only.
    spec.choices = {{QStringLiteral("lblExpedition"), QStringLiteral("Mode :"),
                     QStringLiteral("expedition_id"), QStringLiteral("ModeExpedition"),
                     QStringLiteral("edExpedition"), QStringLiteral("btnExpedition")}};
    // Each column gives its field, heading and width; the numeric ones add the display format
    // "0.00".
    spec.lineColumns = {
        {QStringLiteral("Code_article"), QStringLiteral("Article"), 95},
        {QStringLiteral("Qte_commande"), QStringLiteral("Qté"), 65, QStringLiteral("0.00")},
        {QStringLiteral("Qte_livre"), QStringLiteral("Qté reçu"), 65, QStringLiteral("0.00")},
        {QStringLiteral("Pu"), QStringLiteral("PU HT Brut"), 85, QStringLiteral("0.00")},
        {QStringLiteral("pu_revient"), QStringLiteral("Pu de Revient"), 85, QStringLiteral("0.00")},
        {QStringLiteral("Taux_remise"), QStringLiteral("Rem. (%)"), 60, QStringLiteral("0.00")},
        {QStringLiteral("taux_tva"), QStringLiteral("TVA (%)"), 55, QStringLiteral("0.00")},
        {QStringLiteral("code_depot"), QStringLiteral("Dépôt"), 60}};
    // The quantity of a line is the ordered quantity Qte_commande, not the received Qte_livre.
    spec.quantityField = QStringLiteral("Qte_commande");
    spec.browseCaption = {QStringLiteral("strstrInvoicesBrowseMode"),
                          QStringLiteral("Factures fournisseurs - (Consultation)")};
    spec.createCaption = {QStringLiteral("strstrTraitement"), QStringLiteral("Traitement facture achat")};
    spec.modifyCaption = {QStringLiteral("strstrTraitement"), QStringLiteral("Traitement facture achat")};
    // Object names of the commands and the payments tab, all created in the constructor under
    // exactly these names.
    spec.shownControls = {QStringLiteral("cmdRecalculer"), QStringLiteral("cmdMAJTVA"),
                          QStringLiteral("cmdAnnulerLigne"), QStringLiteral("tsReglement")};
    spec.browseControls = {QStringLiteral("cmdRechercher")};
    spec.leaveQuestion = {QStringLiteral("strmsgLeaveEditMode"),
                          QStringLiteral("La facture est en cours de saisie : les modifications non "
                                         "sauvegardées seront perdues.\rVoulez-vous quand même fermer ?")};
    spec.printTitle = QStringLiteral("Facture fournisseur");
    // Each figure becomes a totals entry; for example "TotalTTC" gives the label lblTotalTTC with
    // caption "Total TTC", field TotalTTC, format "0.00", the box edTotalTTC and emphasis on. The
    // text goes through fromUtf8 because captions such as "NET à payer" carry accents.
    for (const FigureRow &f : kFigures) {
        const QString name = QString::fromLatin1(f.name);
        spec.totals.append({QStringLiteral("lbl") + name, QString::fromUtf8(f.text), name,
                            QStringLiteral("0.00"), QStringLiteral("ed") + name, f.emphasised});
    }
    return spec;
}

double typedNumber(const QLineEdit *box)
{
    return QLocale::c().toDouble(box->text().trimmed().replace(QLatin1Char(','), QLatin1Char('.')));
}

// Two decimals, the form rebound writes into the amount boxes.
QString money(Currency c)
{
    return c.toString(2);
}

// The payments panel identifies documents by integer, while the data layer takes the supplier
// invoice key built from that id.
QString key(int id)
{
    return tdv::data::supplierInvoiceKey(id);
}

} // namespace

// A function-local static list of callbacks. Every card's constructor runs each of them with the
// card and its tab widget, so a callback registered after a card is built only reaches later
// cards.
std::vector<std::function<void(TfmFactureFour &, QTabWidget *)>> &TfmFactureFour::extensions()
{
    static std::vector<std::function<void(TfmFactureFour &, QTabWidget *)>> all;
    return all;
}

// Binds the shared payments panel to the supplier side: party type "F", piece type "FF", and one
// lambda for each panel operation, each forwarding to the matching supplier function of the data
// layer. Document ids arrive as integers and go through key().
PaymentsPanel::Ledger TfmFactureFour::ledger(TDataModule1 &dm)
{
    namespace d = tdv::data;
    // The lambdas keep this pointer and are called long after this function returns, so the data
    // module must outlive the panel.
    TDataModule1 *m = &dm;
    PaymentsPanel::Ledger l;
    l.partyType = QStringLiteral("F");
    l.pieceType = QStringLiteral("FF");
    l.rows = [m](int doc) { return d::supplierPaymentList(*m, key(doc)); };
    l.totals = [m](int doc) { return d::asInvoiceTotals(d::supplierInvoiceTotals(m->mydb, key(doc))); };
    l.creditNotes = [m](const QString &party) { return d::availableSupplierCreditNotes(m->mydb, party); };
    l.line = [m](int line) { return d::readSupplierPaymentLine(m->mydb, line); };
    l.settle = [m](int line, const d::PaymentEntry &e) { return d::settleSupplierPayment(*m, line, e); };
    l.editSettlement = [m](int line, const d::PaymentEntry &e) {
        return d::editSupplierSettlement(*m, line, e);
    };
    l.cancelSettlements = [m](const QList<int> &lines) { return d::cancelSupplierSettlements(*m, lines); };
    l.deleteUnsettled = [m](const QList<int> &lines) { return d::deleteSupplierUnsettledLines(*m, lines); };
    l.merge = [m](const QList<int> &lines) { return d::mergeSupplierLines(*m, lines); };
    l.correct = [m](int line, Currency amount) { return d::correctSupplierAmount(*m, line, amount); };
    l.split = [m](int line, d::Split by, double value) { return d::splitSupplierLine(*m, line, by, value); };
    l.setDueDate = [m](int line, const QDate &due) { return d::setSupplierDueDate(*m, line, due); };
    l.clearDueDate = [m](int line) { return d::clearSupplierDueDate(*m, line); };
    l.regenerate = [m](int doc) { return d::insertSupplierOpenLine(*m, key(doc)); };
    l.cancelDownPayment = [m](int doc) { return d::cancelSupplierDownPayment(*m, key(doc)); };
    l.downPayment = [m](int doc, const d::PaymentEntry &e) {
        return d::enterSupplierDownPayment(*m, key(doc), e);
    };
    return l;
}

// useEdit comes first so that the base window edits invoice_'s document before any hook or panel
// below can reach it.
TfmFactureFour::TfmFactureFour(QWidget *owner, TDataModule1 &dm)
    : DocumentWindow(owner, dm, invoiceSpec()), invoice_(dm)
{
    useEdit(invoice_.document());
    paymentBox_ = new PaymentsPanel(*this, dm, QStringLiteral("TfmFactureFour"), ledger(dm));
    // An empty code from the article picker means nothing was chosen.
    articlePicker = [this]() -> std::optional<QString> {
        const QString code = tdv::catalogue::pickArticle(this);
        if (code.isEmpty())
            return std::nullopt;
        return code;
    };
    // addArticle has already told the user about a refusal; tdv::abortSilently then ends the
    // calling action without a second message.
    hooks.articleChosen = [this](const QString &code) {
        if (!addArticle(code))
            tdv::abortSilently();
    };
    confirm = [this](const QString &caption, const QString &question) {
        return asked(caption, question, tdv::ui::Icon::Question);
    };
    // Scanned codes take the same path as picked ones, with the supplier check and the duplicate
    // question.
    addPurchaseBarcodeEntry(*this, dm.mydb, [this](const QString &code) { return addArticle(code); });
    // While the blocked box is ticked the lines are reported as locked.
    hooks.linesLocked = [this] { return blocked_->isChecked(); };
    // Totals come from one of three sources: the open edit's draft (pending lines plus typed other
    // costs and down payment), the stored totals of the shown invoice, or all-default totals when
    // no invoice is shown.
    hooks.totals = [this] {
        // Being edited: the pending lines and the typed amounts, as the save will store them.
        const QString id = shownInvoice();
        const SupplierInvoiceTotals t = invoice_.isOpen() ? invoice_.draftTotals(typedAmounts())
                                        : id.isEmpty()
                                            ? SupplierInvoiceTotals()
                                            : tdv::data::supplierInvoiceTotals(dataModule().mydb, id);
        QVariantMap values;
        for (const FigureRow &f : kFigures)
            values.insert(QString::fromLatin1(f.name), QVariant::fromValue(t.*f.value));
        return values;
    };
    // The returned pointer keeps the report sources alive while list, filled from them, is in use.
    // When the data layer returns no sources, list is left as it was.
    hooks.reportSources = [this](const QVariant &key, auto &list) -> std::shared_ptr<void> {
        std::shared_ptr<tdv::data::PurchaseReportSources> sources =
            tdv::data::supplierInvoiceReportSources(dataModule(), key.toString());
        if (sources)
            list = sources->list();
        return sources;
    };

    // The supplier is chosen for a new invoice only.
    if (auto *supplier = findChild<tdv::ui::kit::LookupField *>(QStringLiteral("edCode_four"))) {
        supplier->codeEdit()->setReadOnly(true);
        supplier->setPicker([this](const QString &) -> std::optional<QString> {
            if (mode() != Mode::Creation) {
                inEdition();
                return std::nullopt;
            }
            return pickCode(QStringLiteral("fournisseur"));
        });
    }
    blocked_ = tdv::ui::named(new QCheckBox(text("chkBloquer.Caption", "Bloqué"), headerPanel()),
                              QStringLiteral("chkBloquer"));
    blocked_->setStyleSheet(QStringLiteral("color: red;"));
    headerRows().addWide(blocked_);
    // clicked has already toggled the box. Outside edition the click is undone by setting the
    // opposite state; inside edition the header field Bloque takes the new state.
    tdv::ui::connectAction(blocked_, &QCheckBox::clicked, this, [this](bool on) {
        if (!inEdition()) {
            blocked_->setChecked(!on);
            return;
        }
        setHeaderField(QStringLiteral("Bloque"), on);
        blocked_->setChecked(on);
    });
    // The down payment box is writable only in modification (see rebound), and typedAmounts only
    // reads it for an invoice that is already stored.
    acompte_ = tdv::ui::named(new QLineEdit(headerPanel()), QStringLiteral("edAcompte"));
    acompte_->setMaximumWidth(110);
    acompte_->setAlignment(Qt::AlignRight);
    headerRows().add(QStringLiteral("lblAcompte"), QStringLiteral("Acompte :"), acompte_);
    addChoices();
    // A blocked invoice keeps its shipping mode until it is unblocked.
    hooks.mayChange = [this] {
        if (!blocked_->isChecked())
            return true;
        tdv::ui::warningBeep();
        tdv::ui::messageBox(text("strstrBloquer", "Bloqué"),
                            tdv::data::supplierInvoiceRefusal("strmsgDebloquerPiece").text(),
                            tdv::ui::Icon::Warning, tdv::ui::Buttons::Ok, this);
        return false;
    };

    // The other costs, typed in the totals panel.
    autreFrais_ = tdv::ui::named(new QLineEdit(totalsPanel()), QStringLiteral("edAutreFrais"));
    tvaAutreFrais_ = tdv::ui::named(new QLineEdit(totalsPanel()), QStringLiteral("edTvaAutreFrais"));
    for (QLineEdit *box : {autreFrais_, tvaAutreFrais_, acompte_}) {
        box->setAlignment(Qt::AlignRight);
        connect(box, &QLineEdit::textEdited, this, [this] { refreshTotals(); });
    }
    const auto label = [this](const char *text, const char *name) {
        return tdv::ui::named(new QLabel(QString::fromUtf8(text), totalsPanel()), QString::fromLatin1(name));
    };
    // The two boxes go in at rows 5 and 6 of the totals form.
    totalsRows()->insertRow(5, label("Autre frais (HT)", "lblAutreFrais"), autreFrais_);
    totalsRows()->insertRow(6, label("TVA autre frais", "lblTvaAutreFrais"), tvaAutreFrais_);

    // Lines, other taxes and payments in tabs; later pages join them.
    tabs_ = tabLines(QStringLiteral("PageControl1"), QStringLiteral("tsLignes"),
                     QStringLiteral("&Lignes de la facture"));
    taxes_ = new TaxesPanel(*this, QStringLiteral("TfmFactureFour"), tabs_);
    // Both actions act on the shown invoice in consultation only (see addTax and removeTax).
    taxes_->onAdd = [this] { addTax(); };
    taxes_->onRemove = [this] { removeTax(); };
    tabs_->addTab(taxes_, text("tsAutreTaxe", "Autres taxes"));
    paymentBox_->setObjectName(QStringLiteral("tsReglement"));
    tabs_->addTab(paymentBox_, text("tsReglement", "&Réglements && Echéances"));
    paymentBox_->browsing = [this] { return inConsultation(); };
    // After a payment change the shown invoice is read again from storage.
    paymentBox_->reload = [this] {
        dropView();
        showStored(shownKey());
    };
    // Opening the "AutreTaxe" total brings the taxes tab forward, where those taxes are listed.
    hooks.totalOpened = [this](const QString &field) {
        if (field == QLatin1String("AutreTaxe"))
            tabs_->setCurrentWidget(taxes_);
    };

    // The shared commands are added first; the invoice's own commands follow.
    addCommands();
    const auto add = [this](const char *name, const char *caption, auto run) {
        QPushButton *b = addCommand(QString::fromLatin1(name), QString::fromUtf8(caption));
        tdv::ui::connectAction(b, &QPushButton::clicked, this, run);
    };
    // The invoice's own line commands beside the lines: the command row
    // stays within a 1366 pixel screen.
    const auto onLines = [this](const char *name, const char *caption, auto run) {
        QToolButton *b = addLineCommand(QString::fromLatin1(name), QString::fromUtf8(caption));
        tdv::ui::connectAction(b, &QToolButton::clicked, this, run);
    };
    onLines("cmdRecalculer", "&Recalculer facture", [this] { recalculate(); });
    onLines("cmdMAJTVA", "&Mettre à jour la TVA des lignes", [this] { updateVat(); });
    add("cmdAnnulerLigne", "&Annuler ligne", [this] { cancelLine(); });
    add("cmdRechercher", "Rec&hercher", [this] { search(); });
    onLines("cmdNumSerie", "&N° de séries", [this] { enterSerialNumbers(); });
    // F9 runs the same serial-number entry as the cmdNumSerie button.
    QAction *serials = tdv::ui::named(new QAction(this), QStringLiteral("mnNumSerie"));
    serials->setShortcut(Qt::Key_F9);
    addAction(serials);
    tdv::ui::connectAction(serials, &QAction::triggered, this, [this] { enterSerialNumbers(); });
    // Extensions run once every built-in tab and command exists, and before the window is sized,
    // translated and put in its mode.
    for (const auto &extend : extensions())
        extend(*this, tabs_);
    resize(1000, 660);
    translate();
    showMode();
}

// invoice_ is destroyed before the DocumentWindow base, so the base's header and lines sources are
// cut loose from its data sets first.
TfmFactureFour::~TfmFactureFour()
{
    headerSource()->setDataSet(nullptr);
    linesSource()->setDataSet(nullptr);
}

// Each extra close check runs in order and the first false keeps the card open; the base window's
// check comes last.
bool TfmFactureFour::canClose()
{
    for (const auto &check : closeChecks)
        if (!check())
            return false;
    return DocumentWindow::canClose();
}

// The consultation view is dropped before the new invoice is opened, and openNew's refusal goes to
// check.
void TfmFactureFour::startNew()
{
    dropView();
    check(invoice_.openNew());
}

// When the invoice cannot be opened for editing, the stored invoice is shown again before the
// refusal text is reported.
void TfmFactureFour::startEdit(const QVariant &key)
{
    dropView();
    if (Refusal out = invoice_.open(key.toString()); !out.ok()) {
        showInvoice(key.toString());
        refuse(out.text());
    }
}

// Other costs and their VAT are always taken from the boxes. The down payment is taken only when
// editing an invoice that is already stored; a new invoice leaves it at its default.
tdv::data::SupplierInvoiceEdit::SaveInput TfmFactureFour::typedAmounts() const
{
    tdv::data::SupplierInvoiceEdit::SaveInput in;
    in.autreFrais = Currency::fromDouble(typedNumber(autreFrais_));
    in.tvaAutreFrais = Currency::fromDouble(typedNumber(tvaAutreFrais_));
    if (invoice_.isOpen() && !invoice_.isNew())
        in.downPayment = Currency::fromDouble(typedNumber(acompte_));
    return in;
}

// A pending header edit is posted first so that the invoice number, date and order number read
// below are the typed ones. The returned number is the typed invoice number.
QString TfmFactureFour::commit()
{
    tdv::db::DataSet &h = invoice_.header();
    if (h.isEditing())
        h.post();
    tdv::data::SupplierInvoiceEdit::SaveInput in = typedAmounts();
    in.numFact = h.fieldByName(QStringLiteral("Num_Fact"))->asString();
    in.dateFact = h.fieldByName(QStringLiteral("Date_fact"))->asDate();
    in.numCommande = h.fieldByName(QStringLiteral("Num_commande"))->asString();
    const QString number = in.numFact;
    const tdv::data::SupplierInvoiceSave saved = invoice_.save(in);
    // badLine counts from 0 while setRecNo counts from 1: badLine 2 makes the third line current.
    if (!saved.ok()) {
        // The line whose quantity refused the save is the current one.
        if (saved.badLine >= 0 && invoice_.isOpen())
            invoice_.lines().setRecNo(saved.badLine + 1);
        refuse(saved.text());
    }
    setShownKey(saved.id);
    return number;
}

// Cancelling the edit and finishing it both simply close invoice_ without saving.
void TfmFactureFour::rollback()
{
    invoice_.cancel();
}

void TfmFactureFour::finish()
{
    invoice_.cancel();
}

// With no stored header (inactive or empty data set) the amount boxes show default amounts and the
// blocked box is cleared. Other costs are writable in creation and modification, the down payment
// in modification only. Taxes are listed only outside editing with a view; otherwise the panel
// gets no rows. The payments panel gets document 0 in the same cases, then reboundHooks run and
// the mode is shown.
void TfmFactureFour::rebound()
{
    tdv::db::DataSet *h = headerSource()->dataSet();
    const bool stored = h && h->isActive() && !h->isEmpty();
    const auto amount = [&](const char *field) {
        return stored ? h->fieldByName(QString::fromLatin1(field))->asCurrency() : Currency();
    };
    autreFrais_->setText(money(amount("autre_frais")));
    tvaAutreFrais_->setText(money(amount("tva_autre_frais")));
    acompte_->setText(money(amount("Montant_acompte")));
    blocked_->setChecked(stored && h->fieldByName(QStringLiteral("Bloque"))->asBoolean());
    const bool editing = mode() != Mode::Consultation;
    for (QLineEdit *box : {autreFrais_, tvaAutreFrais_})
        box->setReadOnly(!editing);
    acompte_->setReadOnly(mode() != Mode::Modification);
    std::optional<QList<tdv::data::InvoiceTaxRow>> rows;
    if (!invoice_.isOpen() && view())
        rows = tdv::data::supplierInvoiceTaxes(dataModule(), shownInvoice());
    taxes_->showRows(rows);
    paymentBox_->showDocument(invoice_.isOpen() || !view() ? 0 : shownInvoice().toInt(),
                              stored ? h->fieldByName(QStringLiteral("Code_four"))->asString() : QString());
    for (const auto &refresh : reboundHooks)
        refresh();
    showMode();
}

// Only from consultation, and after the access check at level 3.
bool TfmFactureFour::createInvoice()
{
    if (mode() != Mode::Consultation)
        return false;
    CheckAccessLevel(3);
    return openNew();
}

// Needs consultation and a shown invoice.
bool TfmFactureFour::modifyInvoice()
{
    if (mode() != Mode::Consultation || shownInvoice().isEmpty())
        return false;
    return openDocument(shownInvoice());
}

// The checks run in order: not in consultation, a supplier chosen (blanks alone count as none),
// the duplicate question when the article is already on the invoice, then the data layer's own
// refusal. Returns true only when the line was added.
bool TfmFactureFour::addArticle(const QString &code)
{
    if (mode() == Mode::Consultation)
        return false;
    if (invoice_.header().fieldByName(QStringLiteral("Code_four"))->asString().trimmed().isEmpty()) {
        tdv::ui::warningBeep();
        tdv::ui::messageBox(text("strstrInformation", "Information"),
                            text("strmsgSupplierRequired", "Veuillez choisir le fournisseur."),
                            tdv::ui::Icon::Warning, tdv::ui::Buttons::Ok, this);
        return false;
    }
    if (invoice_.hasArticle(code) &&
        !confirm(text("strstrWarning", "Attention"),
                 text("strmsgItemAlreadyInserted", "Article déjà inséré. Voulez-vous le rajouter ?")))
        return false;
    const Refusal out = invoice_.addArticle(code);
    if (!out.ok()) {
        tdv::ui::warningBeep();
        tdv::ui::messageBox(text("strstrImpossible", "Impossible"), out.text(), tdv::ui::Icon::Warning,
                            tdv::ui::Buttons::Ok, this);
        return false;
    }
    return true;
}

// Needs consultation, a view and a serialNumbers callback; the callback runs guarded with the
// shown invoice id.
void TfmFactureFour::enterSerialNumbers()
{
    if (!inConsultation() || !view() || !serialNumbers)
        return;
    const QString id = shownInvoice();
    tdv::ui::guarded([&] { serialNumbers(this, id); });
}

// The id is read before dropView, because the view is what supplies it. The stored invoice is
// shown again even when work failed inside guarded. The result is true only when work ran and the
// payments panel accepts its outcome.
bool TfmFactureFour::onShown(const std::function<Refusal(const QString &id)> &work)
{
    if (!view() || shownInvoice().isEmpty())
        return false;
    const QString id = shownInvoice();
    dropView();
    Refusal out;
    const bool ran = tdv::ui::guarded([&] { out = work(id); });
    showStored(id);
    return ran && paymentBox_->outcome(out);
}

// While editing, the current line is simply dropped from the pending lines. In consultation the
// cancellation needs a line, access level 3 and a confirmation naming the article code, and is
// stored at once. When no line remains, showAfterRemoval takes over. The id is read before onShown
// drops the view.
bool TfmFactureFour::cancelLine()
{
    if (mode() != Mode::Consultation)
        return deleteLine();
    if (!view() || view()->lines->isEmpty())
        return false;
    CheckAccessLevel(3);
    const int line = view()->lines->fieldByName(QStringLiteral("num_ligne"))->asInteger();
    const QString article = view()->lines->fieldByName(QStringLiteral("Code_article"))->asString();
    if (!confirm(text("strstrInformation", "Information"),
                 text("strmsgCancelItem", "Annuler la facturation de l'article : ") + article))
        return false;
    const QString id = shownInvoice();
    const bool done = onShown([&](const QString &invoice) {
        return tdv::data::cancelSupplierInvoiceLine(dataModule(), invoice, line);
    });
    if (done && tdv::data::supplierInvoiceTotals(dataModule().mydb, id).lines == 0)
        showAfterRemoval(id);
    return done;
}

// The search table is positioned on the shown invoice, then the shared dialog from the main window
// (or the card's own when there is none) runs on it; onSearch replaces Execute when set. The
// dialog lets go of the table before it is destroyed. The current record's Id_Facture is shown
// only when it differs from the shown invoice.
bool TfmFactureFour::search()
{
    if (!inConsultation())
        return false;
    std::unique_ptr<tdv::db::Table> headers;
    if (!tdv::ui::guarded([&] { headers = tdv::data::supplierInvoiceSearch(dataModule().mydb); }))
        return false;
    if (!shownInvoice().isEmpty())
        headers->locate(QStringLiteral("Id_Facture"), shownInvoice());
    // The shared dialog of the main window, else one of the card's own.
    std::unique_ptr<TfmDlgSearch> own;
    TfmDlgSearch *dialog = fmDlgSearch;
    if (!dialog) {
        own = std::make_unique<TfmDlgSearch>(this);
        dialog = own.get();
    }
    dialog->SetDataSet(headers.get());
    if (onSearch)
        onSearch(*dialog);
    else
        dialog->Execute();
    dialog->SetDataSet(nullptr);
    if (headers->isEmpty())
        return false;
    const QString found = headers->fieldByName(QStringLiteral("Id_Facture"))->asString();
    return found != shownInvoice() && showInvoice(found);
}

bool TfmFactureFour::recalculate()
{
    if (!inConsultation())
        return false;
    return onShown(
        [&](const QString &id) { return tdv::data::recalculateSupplierInvoice(dataModule(), id); });
}

// Resets the VAT rates of the shown invoice's lines after a confirmation.
bool TfmFactureFour::updateVat()
{
    if (!inConsultation())
        return false;
    if (!confirm(text("strstrRecalculTva", "Recalcul TVA"),
                 text("strmsgUpdateLineTva",
                      "Cette opération permet de mettre à jour le taux de TVA des lignes "
                      "de la facture courante.\rPoursuivre l'opération ?")))
        return false;
    return onShown([&](const QString &id) { return tdv::data::updateSupplierInvoiceVat(dataModule(), id); });
}

// onAddTax replaces the dialog's Execute when set. The rate, order and by-rate choice come from
// the dialog. The taxes tab comes forward whatever the data layer answered.
void TfmFactureFour::addTax()
{
    if (!inConsultation() || !view())
        return;
    TfrmAddTaxe dialog(this);
    if ((onAddTax ? onAddTax(dialog) : dialog.Execute()) != tdv::ui::mrOk)
        return;
    const tdv::data::InvoiceTaxChoice tax{dialog.TaxCode(), dialog.edTaux->value(), dialog.Ordre,
                                          dialog.TaxByRate};
    onShown([&](const QString &id) { return tdv::data::addSupplierInvoiceTax(dataModule(), id, tax); });
    tabs_->setCurrentWidget(taxes_);
}

void TfmFactureFour::removeTax()
{
    if (!inConsultation() || !view())
        return;
    // The grid's current key is the tax line; a key of 0 or text that does not convert to a
    // positive number removes nothing.
    if (const int taxLine = taxes_->grid()->currentKey().toInt(); taxLine > 0) {
        onShown([&](const QString &id) {
            return tdv::data::removeSupplierInvoiceTax(dataModule(), id, taxLine);
        });
        tabs_->setCurrentWidget(taxes_);
    }
}
