/*
 * Runs the supplier order card on top of DocumentWindow. orderSpec tells the frame which header
 * fields, line columns, captions and per-mode controls to use, and the constructor adds the
 * number, invoice and down payment boxes, a totals panel and the buttons. Creation and
 * modification go through order_: startNew and startEdit open it, commit saves it, and rollback
 * and finish cancel it. Consultation actions (delete, cancel line, down payment, print) call the
 * tdv::data functions directly with the shown order's id. They drop the view first and show the
 * order again afterwards. Refusals are reported through tell; refuse also aborts silently, so the
 * calling flow stops.
 */
#include "purchasing/TfmCommandeFour.h"

#include "purchasing/PurchaseWindows.h"

#include "datalayer/TDataModule1.h"
#include "datalayer/purchasing/PurchasePrint.h"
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

#include "catalogue/ArticlePicker.h"
#include "sales/PaymentDialogs.h"

#include <QBoxLayout>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QToolButton>

using tdv::data::PurchaseOutcome;
using tdv::db::Currency;

namespace {

// Looks up the text under the "TfmCommandeFour" context and key, with the French text given as the
// fallback.
QString cardText(const char *key, const char *french)
{
    return tdv::i18n::message(QStringLiteral("TfmCommandeFour"), QString::fromLatin1(key),
                              QString::fromUtf8(french));
}

// Formats in the C locale with two decimals, so the separator is always '.', e.g. 150.5 gives
// "150.50"; commit reads the box back with QLocale::c() too.
QString money(Currency c)
{
    return QLocale::c().toString(c.toDouble(), 'f', 2);
}

// The spec tells the frame the document kind "CF", the header fields (the supplier with its
// "fournisseur" pick-list), the line columns with widths and display formats, the quantity field,
// and the caption for each mode.
DocumentWindowSpec orderSpec()
{
    DocumentWindowSpec spec;
    spec.kind = tdv::data::documentKind(u"CF");
    spec.systemName = QStringLiteral("TfmCommandeFour");
    spec.caption = QStringLiteral("Commandes fournisseurs");
    spec.header = {
        {QStringLiteral("lblCodeFour"), QStringLiteral("Four. :"), QStringLiteral("Code_Four"),
         QStringLiteral("fournisseur")},
        {QStringLiteral("lblDateCommande"), QStringLiteral("Date :"), QStringLiteral("Date_Commande"), {}},
        {QStringLiteral("lblLivraison"), QStringLiteral("Livraison :"), QStringLiteral("Date_Reception"), {}},
        {QStringLiteral("lblNote"), QStringLiteral("Observations :"), QStringLiteral("note"), {}}};
    spec.lineColumns = {
        {QStringLiteral("Code_article"), QStringLiteral("Article"), 95},
        {QStringLiteral("Qte_commande"), QStringLiteral("Qté cdée"), 70, QStringLiteral("0.00")},
        {QStringLiteral("Pu"), QStringLiteral("Prix unitaire"), 85, QStringLiteral("0.00")},
        {QStringLiteral("Qte_recu"), QStringLiteral("Qté reçu"), 70, QStringLiteral("0.00")},
        {QStringLiteral("Taux_remise"), QStringLiteral("Remise (%)"), 70, QStringLiteral("0.00")},
        {QStringLiteral("taux_tva"), QStringLiteral("tva (%)"), 60, QStringLiteral("0.00")},
        {QStringLiteral("CODE_DEPOT"), QStringLiteral("Dépôt"), 60}};
    spec.quantityField = QStringLiteral("Qte_commande");
    spec.browseCaption = {QStringLiteral("strstrSupplierOrderBrowseMode"),
                          QStringLiteral("Commandes fournisseurs - consultation")};
    spec.createCaption = {QStringLiteral("strstrTraitementCommande"), QStringLiteral("Traitement commande")};
    spec.modifyCaption = {QStringLiteral("strstrTraitementCommande"), QStringLiteral("Traitement commande")};
    // Browse and edit controls are given by object name; these names must match the ones given to
    // tdv::ui::named and addButton in the constructor, or the control is not switched with the
    // mode.
    for (const char *name : {"btnFirst", "btnPrior", "btnNext", "btnLast", "btnCreer", "btnModifier",
                             "btnSupprimer", "btnAcompte", "btnAnnulerAcompte", "btnApercu", "btnImprimer"})
        spec.browseControls << QString::fromLatin1(name);
    spec.editControls = {QStringLiteral("btnSave"), QStringLiteral("btnCancel"), QStringLiteral("btnArticle"),
                         QStringLiteral("btnDeleteLine")};
    return spec;
}

// Accepts only dd/MM/yyyy after trimming; an empty or malformed box gives an invalid QDate.
QDate typedDate(const QLineEdit *box)
{
    return QDate::fromString(box->text().trimmed(), QStringLiteral("dd/MM/yyyy"));
}

} // namespace

TfmCommandeFour::TfmCommandeFour(QWidget *owner, TDataModule1 &dm)
    : DocumentWindow(owner, dm, orderSpec()), order_(dm)
{
    // The frame works on order_'s document; the callbacks set below assume this link.
    useEdit(order_.document());
    // An empty code from the article picker means no choice, so nothing is returned.
    articlePicker = [this]() -> std::optional<QString> {
        const QString code = tdv::catalogue::pickArticle(this);
        if (code.isEmpty())
            return std::nullopt;
        return code;
    };
    // When addArticle refuses, the user has already been told or has answered No, so the caller's
    // flow is stopped without another message.
    hooks.articleChosen = [this](const QString &code) {
        if (!addArticle(code))
            tdv::abortSilently();
    };
    // Any recalculation only refreshes the totals panel; the edit passed in is not used.
    hooks.recalculate = [this](tdv::data::DocumentEdit &) { updateTotals(); };
    // Beeps, then asks Yes/No; only Yes gives true.
    confirm = [this](const QString &caption, const QString &text) {
        tdv::ui::warningBeep();
        return tdv::ui::messageBox(caption, text, tdv::ui::Icon::Question, tdv::ui::Buttons::YesNo, this) ==
               tdv::ui::mrYes;
    };
    // The dialog is preset with the piece type "CF" and the amount passed in; anything but OK
    // gives no payment.
    askDownPayment = [this](Currency total) -> std::optional<tdv::data::PaymentEntry> {
        TfmAcompte dialog(this);
        dialog.SetTypePiece(QStringLiteral("CF"));
        dialog.SetMontantPiece(total);
        if (dialog.Execute() != tdv::ui::mrOk)
            return std::nullopt;
        return dialog.entry();
    };
    supplierPicker = [] { return pickCode(QStringLiteral("fournisseur")); };

    tdv::ui::kit::FormRows &rows = headerRows();
    // Prefix: at most two letters; number: at most six digits or dots. Both validators also accept
    // an empty box.
    prefix_ = tdv::ui::named(new QLineEdit(headerPanel()), QStringLiteral("edCodeBase"));
    prefix_->setMaxLength(2);
    prefix_->setMaximumWidth(40);
    prefix_->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[A-Za-z]{0,2}")), prefix_));
    number_ = tdv::ui::named(new QLineEdit(headerPanel()), QStringLiteral("edNumCommande"));
    number_->setMaxLength(6);
    number_->setMaximumWidth(90);
    number_->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9.]{0,6}")), number_));
    rows.add(QStringLiteral("lblNumero"), QStringLiteral("N° :"), QList<QWidget *>{prefix_, number_});
    // The invoice number (at most 8 characters) and the invoice date are free text; commit parses
    // the date with typedDate.
    numFact_ = tdv::ui::named(new QLineEdit(headerPanel()), QStringLiteral("edNumFact"));
    numFact_->setMaxLength(8);
    dateFact_ = tdv::ui::named(new QLineEdit(headerPanel()), QStringLiteral("edDateFact"));
    dateFact_->setPlaceholderText(QStringLiteral("jj/mm/aaaa"));
    dateFact_->setMaximumWidth(100);
    rows.add(QStringLiteral("lblNumFact"), QStringLiteral("Facture n° :"),
             QList<QWidget *>{numFact_, dateFact_});
    acompte_ = tdv::ui::named(new QLineEdit(headerPanel()), QStringLiteral("edAcompte"));
    acompte_->setMaximumWidth(110);
    acompte_->setAlignment(Qt::AlignRight);
    auto *downPayment =
        tdv::ui::named(new QPushButton(cardText("btnAcompte.Caption", "Acompte..."), headerPanel()),
                       QStringLiteral("btnAcompte"));
    auto *cancelDown = tdv::ui::named(
        new QPushButton(cardText("btnAnnulerAcompte.Caption", "Annuler acompte"), headerPanel()),
        QStringLiteral("btnAnnulerAcompte"));
    tdv::ui::connectAction(downPayment, &QPushButton::clicked, this, [this] { enterDownPayment(); });
    tdv::ui::connectAction(cancelDown, &QPushButton::clicked, this, [this] { cancelDownPayment(); });
    rows.add(QStringLiteral("lblAcompte"), QStringLiteral("Acompte :"),
             QList<QWidget *>{acompte_, downPayment, cancelDown});
    // The supplier is chosen from its pick-list only, and only for a new order.
    if (auto *supplier = findChild<tdv::ui::kit::LookupField *>(QStringLiteral("edCode_Four"))) {
        // The code cannot be typed, so the supplier comes only from the picker below.
        supplier->codeEdit()->setReadOnly(true);
        supplier->setPicker([this](const QString &) -> std::optional<QString> {
            // Outside creation the picker calls inEdition and returns nothing, so the supplier of
            // a saved order stays unchanged.
            if (mode() != Mode::Creation) {
                inEdition();
                return std::nullopt;
            }
            return supplierPicker();
        });
    }

    // Totals panel.
    auto *form = qobject_cast<QFormLayout *>(totalsPanel()->layout());
    // Each value label "edX" gets a caption label "lblX": name + 2 skips "ed". So "edTotalHT"
    // gives the key "lblTotalHT.Caption" and the object "lblTotalHT". Values are kept in totals_
    // under their own name for updateTotals.
    const auto addTotal = [&](const char *name, const char *text) {
        auto *value = tdv::ui::named(new QLabel(totalsPanel()), QString::fromLatin1(name));
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        value->setMinimumWidth(110);
        form->addRow(tdv::ui::named(
                         new QLabel(cardText((QByteArray("lbl") + (name + 2) + ".Caption").constData(), text),
                                    totalsPanel()),
                         QStringLiteral("lbl") + QString::fromLatin1(name).mid(2)),
                     value);
        totals_.insert(QString::fromLatin1(name), value);
    };
    addTotal("edTotalHT", "Total HT");
    addTotal("edTotalRemise", "Remise (HT)");
    addTotal("edTotalHTNet", "Total HT (Net)");
    addTotal("edTotalTVA", "Total TVA");
    addTotal("edTotalTTC", "Total TTC");
    addTotal("edAcompte1", "Acompte");
    addTotal("edTotalNET", "Total NET");
    lineCount_ = tdv::ui::named(new QLabel(totalsPanel()), QStringLiteral("lNbArticle"));
    form->addRow(
        tdv::ui::named(new QLabel(cardText("lblNbArticle.Caption", "Nb d'articles :"), totalsPanel()),
                       QStringLiteral("lblNbArticle")),
        lineCount_);
    // Puts the lines grid and the totals panel side by side at the grid's former place, with
    // stretch 1. This happens only when the outer layout is a QBoxLayout.
    if (auto *outer = qobject_cast<QBoxLayout *>(layout())) {
        const int at = outer->indexOf(linesGrid());
        outer->removeWidget(linesGrid());
        outer->removeWidget(totalsPanel());
        auto *middle = new QHBoxLayout;
        middle->addWidget(linesGrid(), 1);
        middle->addWidget(totalsPanel());
        outer->insertLayout(at, middle, 1);
    }

    // Each button's caption key is "<name>.Caption", and its click runs the given lambda through
    // connectAction.
    const auto add = [this](const char *name, const char *text, auto run) {
        QPushButton *b =
            addButton(QString::fromLatin1(name), cardText((QByteArray(name) + ".Caption").constData(), text));
        tdv::ui::connectAction(b, &QPushButton::clicked, this, run);
    };
    // Steps -2, -1, 1 and 2 go with the captions |<, <, > and >|.
    add("btnFirst", "|<", [this] { step(-2); });
    add("btnPrior", "<", [this] { step(-1); });
    add("btnNext", ">", [this] { step(1); });
    add("btnLast", ">|", [this] { step(2); });
    add("btnCreer", "&Créer", [this] { createOrder(); });
    add("btnModifier", "&Modifier", [this] { modifyOrder(); });
    add("btnSupprimer", "&Supprimer", [this] { deleteShownOrder(); });
    // Mode 1 for "Aperçu" and 2 for "Imprimer" are passed on to LoadReport.
    add("btnApercu", "A&perçu", [this] { printShown(1); });
    add("btnImprimer", "&Imprimer", [this] { printShown(2); });
    // Scanned codes go through addArticle, with the same supplier and duplicate checks as the
    // picker.
    addPurchaseBarcodeEntry(*this, dm.mydb, [this](const QString &code) { return addArticle(code); });
    // One "Annuler ligne" for every mode (the frame's own works in edition only).
    findChild<QWidget *>(QStringLiteral("btnDeleteLine"))->hide();
    // cancelLine deletes the line while editing and cancels it in the database while consulting.
    tdv::ui::connectAction(addLineCommand(QStringLiteral("cmdAnnulerLigne"),
                                          cardText("cmdAnnulerLigne.Caption", "&Annuler ligne")),
                           &QToolButton::clicked, this, [this] { cancelLine(); });
    // translate and showMode run last, once every named control exists.
    resize(980, 620);
    translate();
    showMode();
}

TfmCommandeFour::~TfmCommandeFour()
{
    // order_ is destroyed before the base DocumentWindow, so both sources are detached here and
    // none is left pointing at its datasets while the base is torn down.
    headerSource()->setDataSet(nullptr);
    linesSource()->setDataSet(nullptr);
}

// Used where the frame must not go on: startNew, startEdit and commit.
void TfmCommandeFour::refuse(const PurchaseOutcome &out)
{
    tell(out);
    tdv::abortSilently();
}

// The result is read as "may go on": callers return false when it is false.
bool TfmCommandeFour::tell(const PurchaseOutcome &out)
{
    return tellRefusal(this, out);
}

void TfmCommandeFour::startNew()
{
    // The consulted view is dropped before a new order is opened.
    dropView();
    if (PurchaseOutcome out = order_.openNew(); !out.ok())
        refuse(out);
}

void TfmCommandeFour::startEdit(const QVariant &key)
{
    dropView();
    // When opening fails, the order is shown again in consultation before aborting, so the card is
    // not left empty.
    if (PurchaseOutcome out = order_.open(key.toString()); !out.ok()) {
        showOrder(key.toString());
        refuse(out);
    }
}

QString TfmCommandeFour::commit()
{
    tdv::data::SupplierOrderEdit::SaveInput in;
    in.prefix = prefix_->text();
    in.number = number_->text();
    in.numFact = numFact_->text();
    in.dateFact = typedDate(dateFact_);
    // A new order sends no down payment; the box is read-only outside modification anyway. Commas
    // become dots, so "150,5" gives 150.50; text that does not parse gives 0.
    if (!order_.isNew())
        in.downPayment =
            Currency::fromDouble(QLocale::c().toDouble(acompte_->text().trimmed().replace(u',', u'.')));
    const tdv::data::SupplierOrderSave saved = order_.save(in);
    // refuse aborts, so the lines below run only after a successful save. They record the new key,
    // log the number and return it.
    if (!saved.ok())
        refuse(saved);
    setShownKey(saved.id);
    DataModule1->LogTransaction(cardText("strstrJournalOrder", "Commande fournisseur enregistrée") +
                                QStringLiteral("  ") + saved.number);
    return saved.number;
}

// rollback and finish both end the edition by cancelling order_.
void TfmCommandeFour::rollback()
{
    order_.cancel();
}

void TfmCommandeFour::finish()
{
    order_.cancel();
}

void TfmCommandeFour::showNumber()
{
    // With no active, non-empty header, the boxes are cleared and the down payment shows 0.00.
    tdv::db::DataSet *h = headerSource()->dataSet();
    QString number, numFact;
    QDate dateFact;
    Currency acompte;
    if (h && h->isActive() && !h->isEmpty()) {
        number = h->fieldByName(QStringLiteral("Num_Commande"))->asString();
        numFact = h->fieldByName(QStringLiteral("Num_Fact"))->asString();
        dateFact = h->fieldByName(QStringLiteral("Date_Fact"))->asDate();
        acompte = h->fieldByName(QStringLiteral("acompte"))->asCurrency();
    }
    showNumberBoxes(number, prefix_, number_);
    numFact_->setText(numFact);
    // A date whose year is 1900 or earlier is shown as an empty box.
    dateFact_->setText(dateFact.isValid() && dateFact.year() > 1900
                           ? dateFact.toString(QStringLiteral("dd/MM/yyyy"))
                           : QString());
    acompte_->setText(money(acompte));
}

void TfmCommandeFour::rebound()
{
    showNumber();
    // The lines can be edited in both creation and modification; the down payment can be edited
    // only in modification.
    const bool editing = mode() != Mode::Consultation;
    linesGrid()->setReadOnly(!editing);
    // The down payment is typed only where it exists: in a modification.
    acompte_->setReadOnly(mode() != Mode::Modification);
    updateTotals();
    showMode();
}

void TfmCommandeFour::updateTotals()
{
    tdv::data::SupplierOrderTotals t;
    // Inside guarded; if it fails, t keeps its defaults and the panel shows those.
    tdv::ui::guarded([&] {
        tdv::db::DataSet *lines = linesSource()->dataSet();
        tdv::db::DataSet *h = headerSource()->dataSet();
        const Currency acompte = h && h->isActive() && !h->isEmpty()
                                     ? h->fieldByName(QStringLiteral("acompte"))->asCurrency()
                                     : Currency();
        if (lines && lines->isActive()) {
            // Totalling walks the lines, so the current line is saved and restored around it.
            const auto mark = lines->bookmark();
            t = tdv::data::supplierOrderLineTotals(*lines, acompte);
            lines->gotoBookmark(mark);
        }
    });
    const QList<std::pair<const char *, Currency>> shown{
        {"edTotalHT", t.totalHt},   {"edTotalRemise", t.remise}, {"edTotalHTNet", t.netHt},
        {"edTotalTVA", t.totalTva}, {"edTotalTTC", t.totalTtc},  {"edAcompte1", t.acompte},
        {"edTotalNET", t.totalNet}};
    for (const auto &[name, value] : shown)
        totals_.value(QString::fromLatin1(name))->setText(money(value));
    lineCount_->setText(QString::number(t.lines));
}

bool TfmCommandeFour::createOrder()
{
    // Only from consultation. Access level 3 is checked before the number boxes are cleared for
    // the new order.
    if (mode() != Mode::Consultation)
        return false;
    CheckAccessLevel(3);
    prefix_->clear();
    number_->clear();
    return openNew();
}

bool TfmCommandeFour::modifyOrder()
{
    // Needs a shown order; it is opened for modification by its key.
    if (mode() != Mode::Consultation || shownOrder().isEmpty())
        return false;
    return openDocument(shownOrder());
}

bool TfmCommandeFour::addArticle(const QString &code)
{
    if (mode() == Mode::Consultation)
        return false;
    // A line can be added only after a supplier is set on the header.
    if (headerSource()->dataSet()->fieldByName(QStringLiteral("Code_Four"))->asString().isEmpty()) {
        tdv::ui::warningBeep();
        tdv::ui::messageBox(cardText("strstrInformation", "Information"),
                            tdv::data::purchaseText("strmsgSupplierRequired"), tdv::ui::Icon::Warning,
                            tdv::ui::Buttons::Ok, this);
        return false;
    }
    // A code already on the order is added again only if the user confirms.
    if (order_.hasArticle(code) && !confirm(cardText("strstrAttention", "Attention"),
                                            cardText("strmsgProductAlreadyInserted",
                                                     "Article est déjà inséré. Voulez-vous le rajouter ?")))
        return false;
    return tell(order_.addArticle(code));
}

bool TfmCommandeFour::deleteShownOrder()
{
    if (!inConsultation() || shownOrder().isEmpty())
        return false;
    const QString id = shownOrder();
    if (!tell(tdv::data::checkDeleteSupplierOrder(dataModule(), id)))
        return false;
    // The number is read while the view still exists; dropView below removes it.
    const QString number = view()->header->fieldByName(QStringLiteral("Num_Commande"))->asString();
    bool withReceptions = false;
    // Answering No here still lets the order be deleted, without its receptions.
    if (tdv::data::supplierOrderHasReceptions(dataModule().mydb, id))
        withReceptions = confirm(cardText("strstrConfirmation", "Confirmation"),
                                 cardText("strmsgOrderHasDelivery",
                                          "comporte des livraisons. Voulez-vous les supprimer également ?") +
                                     QStringLiteral("  ") + number);
    if (!confirm(cardText("strstrConfirmation", "Confirmation"),
                 cardText("strmsgConfirmDeleteOrder", "Confirmez la suppression de la commande ?") +
                     QStringLiteral("  ") + number))
        return false;
    dropView();
    PurchaseOutcome out;
    // After a failed or refused deletion the order is shown again. On success the deletion is
    // logged and the card moves on through showAfterRemoval.
    if (!tdv::ui::guarded([&] { out = tdv::data::deleteSupplierOrder(dataModule(), id, withReceptions); })) {
        showOrder(id);
        return false;
    }
    if (!tell(out)) {
        showOrder(id);
        return false;
    }
    DataModule1->LogTransaction(cardText("strstrJournalDelete", "Commande fournisseur supprimée") +
                                QStringLiteral("  ") + number);
    showAfterRemoval(id);
    return true;
}

bool TfmCommandeFour::cancelLine()
{
    // While editing, this only deletes the line from the edit.
    if (mode() != Mode::Consultation)
        return deleteLine();
    if (!view() || view()->lines->isEmpty() || shownOrder().isEmpty())
        return false;
    // The level check is guarded, so a refusal just returns false.
    if (!tdv::ui::guarded([] { CheckAccessLevel(3); }))
        return false;
    const QString id = shownOrder();
    // The line number and article are read before dropView removes the view.
    const int line = view()->lines->fieldByName(QStringLiteral("num_ligne"))->asInteger();
    const QString article = view()->lines->fieldByName(QStringLiteral("Code_article"))->asString();
    if (!tell(tdv::data::checkCancelSupplierOrderLine(dataModule(), id, line)))
        return false;
    if (!confirm(cardText("strstrCancelItem", "Annulation article"),
                 cardText("strmsgCancelItem", "Annulez la commande de l'article") + QStringLiteral("\r") +
                     article))
        return false;
    dropView();
    PurchaseOutcome out;
    bool orderGone = false;
    if (!tdv::ui::guarded(
            [&] { out = tdv::data::cancelSupplierOrderLine(dataModule(), id, line, &orderGone); }) ||
        !tell(out)) {
        showOrder(id);
        return false;
    }
    // When the call reports orderGone, the card moves on as after a deletion; otherwise the same
    // order is shown again.
    if (orderGone)
        showAfterRemoval(id);
    else
        showOrder(id);
    return true;
}

bool TfmCommandeFour::enterDownPayment()
{
    if (!inConsultation() || shownOrder().isEmpty())
        return false;
    const QString id = shownOrder();
    // The net total is read from the database and offered as the amount for the dialog.
    const tdv::data::SupplierOrderTotals t = tdv::data::supplierOrderTotals(dataModule().mydb, id);
    const std::optional<tdv::data::PaymentEntry> entry = askDownPayment(t.totalNet);
    if (!entry)
        return false;
    dropView();
    PurchaseOutcome out;
    tdv::ui::guarded([&] { out = tdv::data::enterOrderDownPayment(dataModule(), id, *entry); });
    // The order is shown again whatever the outcome, then the outcome is reported.
    showOrder(id);
    return tell(out);
}

bool TfmCommandeFour::cancelDownPayment()
{
    if (!inConsultation() || shownOrder().isEmpty())
        return false;
    const QString id = shownOrder();
    if (!confirm(cardText("strstrCancelAdvance", "Annulation acompte"),
                 cardText("strmsgConfirmCancel", "Confirmez-vous l'annulation de l'acompte ?")))
        return false;
    dropView();
    PurchaseOutcome out;
    // As for entering a down payment: drop the view, run guarded, show the order again, then tell.
    tdv::ui::guarded([&] { out = tdv::data::cancelOrderDownPayment(dataModule(), id); });
    showOrder(id);
    return tell(out);
}

void TfmCommandeFour::printShown(int mode)
{
    if (!inConsultation() || shownOrder().isEmpty())
        return;
    // Printing needs access level 2. With no report sources nothing is printed.
    CheckAccessLevel(2);
    const auto sources = tdv::data::supplierOrderReportSources(dataModule(), shownOrder());
    if (!sources)
        return;
    TDataModule1::ReportComponent document;
    document.sources = sources->list();
    dataModule().LoadReport(document, mode, tdv::data::SupplierOrderModule);
}
