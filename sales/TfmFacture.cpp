/*
 * The client invoice card on the document frame. invoiceSpec describes its header fields, line
 * columns, pick-list choices, captions and totals for DocumentWindow, and the constructor adds the
 * invoice's own widgets: the state labels, the prefix and digits of the number, the freight boxes,
 * the tabs for other taxes and payments, and the line commands. Editing goes through invoice_:
 * startNew or startEdit opens it, the totals hook computes draft figures from it, commit saves it
 * with the typed number and freight, and rollback cancels it. Consultation commands run a
 * data-layer unit on the shown invoice, report its Refusal, then often drop the view and show the
 * stored invoice again so the card reflects what was written.
 */
#include "sales/TfmFacture.h"

#include "datalayer/TDataModule1.h"
#include "datalayer/articles/ArticleSearch.h"
#include "datalayer/clients/Clients.h"
#include "datalayer/documents/InvoiceLineWork.h"
#include "datalayer/documents/InvoiceList.h"
#include "datalayer/documents/InvoicePrint.h"
#include "datalayer/routines/Uroutine.h"
#include "platform/db/dataset/Field.h"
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
#include "catalogue/ExtraTax.h"
#include "sales/Clients.h"
#include "sales/PaymentDialogs.h"
#include "sales/PaymentsPanel.h"
#include "sales/TaxesPanel.h"
#include "sales/TfrmDepotRetrait.h"
#include "shell/TfrmInputBoxNumeric.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QDoubleValidator>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTabWidget>
#include <QToolButton>

using tdv::data::InvoiceTotals;
using tdv::data::Refusal;
using tdv::db::Currency;

namespace {

// The figures of the totals panel (the value label "ed" + name).
struct InvoiceTotal {
    // name is the suffix of the label ("lbl" + name) and of the value box ("ed" + name), and the
    // key under which totalValues stores the figure; text is the caption.
    const char *name, *text;
    // Pointer to member that picks this row's figure out of an InvoiceTotals, so one table drives
    // both the layout and the values.
    Currency InvoiceTotals::*value;
    bool emphasised = false;
};
// The order here is the order of the rows in the totals form. The freight rows are inserted at
// fixed positions 6 and 7 of that form, so reordering or adding entries moves them relative to
// their neighbours.
const InvoiceTotal kTotals[] = {{"TotalHT", "Total HT", &InvoiceTotals::totalHt},
                                {"TotalRemise", "Remise (HT)", &InvoiceTotals::remise},
                                {"TotalApresRemise", "NET HT", &InvoiceTotals::netHt},
                                {"TotalTVA", "Total TVA", &InvoiceTotals::totalTva},
                                {"AutreTaxe", "Autres taxes", &InvoiceTotals::autreTaxe},
                                {"TotauxTaxes", "Totaux des taxes", &InvoiceTotals::totauxTaxes},
                                {"MontantTvaFraisPort", "Montant TVA F/P", &InvoiceTotals::fraisPortTva},
                                {"FraisPortTtc", "Frais de port TTC", &InvoiceTotals::fraisPortTtc},
                                {"EcoTaxe", "Eco-Participation", &InvoiceTotals::ecotaxe},
                                {"TotalTTC", "Total TTC", &InvoiceTotals::totalTtc, true},
                                {"Timbre", "Timbre", &InvoiceTotals::timbre},
                                {"TotalNET", "Solde dû", &InvoiceTotals::soldeDu},
                                {"Acompte1", "Acompte", &InvoiceTotals::acompte},
                                {"NetApayer", "Total à payer", &InvoiceTotals::netAPayer, true}};

// Everything the frame needs to build and label the invoice card. Each entry pairs a control or
// translation key with its French fallback text and, where there is one, the database field it
// shows.
DocumentWindowSpec invoiceSpec()
{
    DocumentWindowSpec spec;
    // The document kind "FC"; changeLineWarehouse passes it on as *spec().kind.
    spec.kind = tdv::data::documentKind(u"FC");
    spec.systemName = "TfmFacture";
    spec.caption = "Factures clients";
    spec.header = {{"lblCodeClient", "Client :", "Code_client", "client"},
                   {"lblDateFacture", "Date :", "Date_fact"},
                   {"lblNote", "Observations :", "Note"}};
    spec.lineColumns = {{"Code_article", "Code article", 95},
                        {"Designation", "Désignation", 190},
                        {"Qte_commande", "Quantité", 65, "0.00"},
                        {"Pu", "P.U. HT", 75, "0.00"},
                        {"Taux_remise", "Remise %", 60, "0.00"},
                        {"taux_tva", "TVA %", 50, "0.00"},
                        {"code_depot", "Dépôt", 50},
                        {"Montant_HT", "Montant HT", 85, "0.00"}};
    // The lines column the frame treats as the quantity. Invoice lines keep the column name
    // Qte_commande.
    spec.quantityField = "Qte_commande";
    // Lets the data layer add its invoice line fields to the lines table the frame views.
    spec.viewLines = [](tdv::db::Table &lines) { tdv::data::addInvoiceLineFields(lines); };
    // Shipping and payment modes: chosen from their pick-lists only.
    spec.choices = {{"lblExpedition", "Mode de livraison :", "expedition_id", "ModeExpedition",
                     "edExpedition", "btnExpedition"},
                    {"lblModeReglement", "Mode de règlement :", "mode_reglement", "ModeReglement",
                     "edModeReglement", "btnModeReglement", true}};
    // Each caption is a translation key plus the French text used when the key has no translation.
    spec.browseCaption = {"strstrInvoicesBrowseMode", "Factures clients - (Consultation)"};
    spec.createCaption = {"strstrCreationFacture", "Création facture"};
    spec.modifyCaption = {"strstrEditingInvoice", "Modification facture"};
    // Controls the frame handles by name. The names must match the objectName given when they are
    // created; cmdRecalculer, cmdMAJTVA and cmdAnnulerArticle are created in the constructor.
    spec.shownControls = {"cmdRecalculer", "cmdMoveArticle", "cmdMAJTVA",  "cmdAnnulerArticle",
                          "cmnAddTax",     "cmnCancelTax",   "tsReglement"};
    spec.leaveQuestion = {"strmsgLeaveEditMode",
                          "La facture est en cours de saisie : les modifications non "
                          "sauvegardées seront perdues.\rVoulez-vous quand même fermer ?"};
    // Title the frame uses when printing.
    spec.printTitle = "Facture";
    // In the header: the client's billing address, the down payment, the
    // number of lines.
    spec.headerTotals = {{"lblAdresseTitre", "Adresse de facturation :", "Adresse", {}, "lblAdresse"},
                         {"lblAcompte", "Acompte :", "Acompte1", "0.00", "edAcompte"},
                         {"lNbArticleTitre", "Nb articles facturés :", "NbArticles", "0", "lNbArticle"}};
    // Asked before a copy is made through hooks.duplicate.
    spec.duplicateQuestion = {"strmsgDuplication", "La duplication génère une copie de la facture "
                                                   "sélectionnée\rVoulez-vous continuer ?"};
    // The card's figures; the freight is typed between them.
    for (const InvoiceTotal &t : kTotals) {
        // One row per kTotals entry. For example, TotalTTC becomes label lblTotalTTC, box
        // edTotalTTC, format "0.00", emphasised.
        const QString name = QString::fromLatin1(t.name);
        spec.totals.append(
            {"lbl" + name, QString::fromUtf8(t.text), name, "0.00", "ed" + name, t.emphasised});
    }
    return spec;
}

// Amounts shown in boxes and questions always carry two decimals.
QString money(Currency c)
{
    return c.toString(2);
}

// Accepts either decimal separator: " 12,50 " becomes "12.50" and parses to 12.5 under the C
// locale. Empty or unparsable text gives 0, so a blank freight box counts as no freight.
double typedNumber(const QLineEdit *box)
{
    return QLocale::c().toDouble(box->text().trimmed().replace(QLatin1Char(','), QLatin1Char('.')));
}

// Maps each kTotals name to its figure. For example, "NetApayer" maps to t.netAPayer. A default
// InvoiceTotals gives the empty card.
QVariantMap totalValues(const InvoiceTotals &t)
{
    QVariantMap map;
    for (const InvoiceTotal &total : kTotals)
        map.insert(QString::fromLatin1(total.name), QVariant::fromValue(t.*total.value));
    return map;
}

} // namespace

// The order of the header calls sets the layout. The state row, the choices and the mode label
// fill the first header column; after nextHeaderColumn come the number, the bar code, the header
// totals, the balance and the block box.
TfmFacture::TfmFacture(QWidget *owner, TDataModule1 &dm)
    : DocumentWindow(owner, dm, invoiceSpec()),
      paymentBox_(new PaymentsPanel(*this, dm, QStringLiteral("TfmFacture"))), invoice_(dm)
{
    // The frame edits through invoice_'s document, so its header and line edits land in the same
    // order that save() writes.
    useEdit(invoice_.document());
    clientPicker = [] { return pickCode(QStringLiteral("client")); };
    // The article picker returns an empty code when nothing is chosen; that becomes nullopt.
    articlePicker = [this] {
        const QString code = tdv::catalogue::pickArticle(this);
        return code.isEmpty() ? std::nullopt : std::optional<QString>(code);
    };
    // addArticle has already told the user of a refusal, or the user declined the price-grid
    // question. A false result stops the frame's action through tdv::abortSilently.
    hooks.articleChosen = [this](const QString &code) {
        if (!addArticle(code))
            tdv::abortSilently();
    };

    // Header: the client's column, then the invoice's (number, bar code,
    // address, down payment, balance).
    exempt_ = tdv::ui::named(new QLabel(headerPanel()), QStringLiteral("lblExonerer"));
    // The invoice's state beside the exemption: validated, posted to the
    // accounts, made from an order.
    QList<QWidget *> states{exempt_};
    // Adds a caption, indented by 24 pixels, and an empty value label to the exemption row, and
    // returns the value label that rebound fills with yes or no.
    const auto state = [&](const char *title, const char *french, const char *value) {
        auto *caption = tdv::ui::named(
            new QLabel(text((QByteArray(title) + ".Caption").constData(), french), headerPanel()),
            QString::fromLatin1(title));
        caption->setContentsMargins(24, 0, 0, 0);
        auto *shown = tdv::ui::named(new QLabel(headerPanel()), QString::fromLatin1(value));
        states << caption << shown;
        return shown;
    };
    // The three states share one header row with the exemption, titled "Exonérer de TVA ?" when
    // the row is added.
    validated_ = state("lblValiderTitre", "Valider ?", "lblValider");
    posted_ = state("lblComptabiliserTitre", "Comptabiliser", "lblComptabiliser");
    fromOrder_ = state("lblIssueCommandeTitre", "Issue d'une commande ?", "lblIssueCommande");
    headerRows().add(QStringLiteral("lblExonererTitre"), QStringLiteral("Exonérer de TVA ?"), states);
    addChoices();
    addModeLabel();
    nextHeaderColumn();
    // At most two letters, for example "FA". It stays read-only in consultation and creation (see
    // updateButtons), so it can be typed only while modifying.
    prefix_ = tdv::ui::named(new QLineEdit(headerPanel()), QStringLiteral("edCodeBase"));
    prefix_->setMaxLength(2);
    prefix_->setMaximumWidth(40);
    prefix_->setToolTip(text("edCodeBase.Hint", "préfixe du numéro de la pièce"));
    prefix_->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[A-Za-z]{0,2}")), prefix_));
    // Up to six characters of digits or dots. It is read-only in creation unless AllowInputCode is
    // set.
    number_ = tdv::ui::named(new QLineEdit(headerPanel()), QStringLiteral("edNumFacture"));
    number_->setMaxLength(6);
    number_->setMaximumWidth(90);
    number_->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9.]{0,6}")), number_));
    headerRows().add(QStringLiteral("lblNumero"), QStringLiteral("Numéro :"),
                     QList<QWidget *>{prefix_, number_});
    addBarcodeEntry();
    addHeaderTotals();
    // The payments panel hands over its balance widget, so "Reste à régler" shows in the header
    // while the panel sits in its tab.
    headerRows().addWide(paymentBox_->takeBalance());
    blocked_ = tdv::ui::named(new QCheckBox(text("chkBloquer.Caption", "Bloquer la facture"), headerPanel()),
                              QStringLiteral("chkBloquer"));
    blocked_->setStyleSheet(QStringLiteral("color: red;"));
    headerRows().addWide(blocked_);
    // clicked fires only on a user click, not on setChecked. rebound can therefore show the stored
    // BLOQUE value without writing it back through setBlocked.
    tdv::ui::connectAction(blocked_, &QCheckBox::clicked, this, [this](bool on) { setBlocked(on); });
    // "+" beside the client: a new client from its card.
    if (auto *client = findChild<tdv::ui::kit::LookupField *>(QStringLiteral("edCode_client"))) {
        auto *plus = tdv::ui::named(new QToolButton(client), QStringLiteral("spdAddClient"));
        plus->setText(QStringLiteral("+"));
        plus->setToolTip(text("spdAddClient.Hint", "Nouveau client"));
        if (auto *box = qobject_cast<QBoxLayout *>(client->layout()))
            box->insertWidget(box->indexOf(client->pickButton()) + 1, plus);
        tdv::ui::connectAction(plus, &QToolButton::clicked, this, [this] { addClient(); });
        // The client is chosen from the pick-list only, through its checks.
        client->codeEdit()->setReadOnly(true);
        // pickClient sets the client itself, so the lookup gets nullopt and applies nothing of its
        // own.
        client->setPicker([this](const QString &) -> std::optional<QString> {
            pickClient();
            return std::nullopt;
        });
    }

    // The freight, typed between the totals.
    freight_ = tdv::ui::named(new QLineEdit(totalsPanel()), QStringLiteral("edFraisPort"));
    freightRate_ = tdv::ui::named(new QLineEdit(totalsPanel()), QStringLiteral("edTvaFraisPort"));
    // Both boxes accept 0 to 1e9 with up to four decimals. Finishing an edit recomputes the totals
    // from the typed values.
    for (QLineEdit *box : {freight_, freightRate_}) {
        auto *v = new QDoubleValidator(0, 1e9, 4, box);
        v->setLocale(QLocale::c());
        box->setValidator(v);
        box->setAlignment(Qt::AlignRight);
        box->setMaximumWidth(110);
        connect(box, &QLineEdit::editingFinished, this, [this] { refreshTotals(); });
    }
    const auto label = [this](const char *text, const char *name) {
        return tdv::ui::named(new QLabel(QString::fromUtf8(text), totalsPanel()), QString::fromLatin1(name));
    };
    // Form rows 6 and 7 place the freight and its VAT rate among the totals laid out from kTotals.
    totalsRows()->insertRow(6, label("Frais de port HT", "lblFraisPort"), freight_);
    totalsRows()->insertRow(7, label("F/P TVA (%)", "lblTvaFraisPort"), freightRate_);
    // Three cases. With an open invoice, draft totals come from invoice_, the typed freight and
    // rate, and the eco-tax box. With a stored view, the invoice's saved totals. Otherwise, all
    // zero.
    hooks.totals = [this] {
        QVariantMap values =
            totalValues(invoice_.isOpen()
                            ? tdv::data::draftInvoiceTotals(dataModule(), invoice_,
                                                            Currency::fromDouble(typedNumber(freight_)),
                                                            typedNumber(freightRate_), noEcoTax_->isChecked())
                        : view() ? tdv::data::invoiceTotals(dataModule().mydb, shownInvoice())
                                 : InvoiceTotals());
        // With no header data set the client code is empty, and so is the address looked up for
        // it.
        tdv::db::DataSet *h = headerSource()->dataSet(), *lines = linesSource()->dataSet();
        const tdv::data::BillingAddress a = tdv::data::billingAddress(
            dataModule().mydb, h ? h->fieldByName(QStringLiteral("Code_client"))->asString() : QString());
        // Adresse and NbArticles are keys that spec.headerTotals reads. Acompte1, its third key,
        // comes from kTotals.
        values.insert(QStringLiteral("Adresse"),
                      QStringList{a.address, a.town}.join(QLatin1Char('\n')).trimmed());
        // Counts lines only when the lines data set is active; otherwise 0.
        values.insert(QStringLiteral("NbArticles"), lines && lines->isActive() ? lines->recordCount() : 0);
        return values;
    };

    // Payments and due dates of the shown invoice.
    paymentBox_->browsing = [this] { return inConsultation(); };
    // The panel's changes are written by the data layer. Dropping the view and showing the stored
    // invoice rereads them.
    paymentBox_->reload = [this] {
        dropView();
        showStored(shownKey());
    };

    // The lines, the other taxes and the payments in tabs beside the totals;
    // a double click on a total shows what it is made of.
    tabs_ = tabLines(QStringLiteral("pgcFacture"), QStringLiteral("tsLignes"), QStringLiteral("&Lignes"));
    taxes_ = new TaxesPanel(*this, QStringLiteral("TfmFacture"), tabs_);
    taxes_->onAdd = [this] { addTax(); };
    taxes_->onRemove = [this] { removeTax(); };
    tabs_->addTab(taxes_, text("tsAutreTaxe", "Autres taxes"));
    // A double click on "Autres taxes" opens the taxes tab, and one on "Total HT" opens the lines.
    // Other totals change nothing.
    hooks.totalOpened = [this](const QString &field) {
        if (field == QLatin1String("AutreTaxe") || field == QLatin1String("TotalHT"))
            tabs_->setCurrentIndex(field == QLatin1String("AutreTaxe") ? 1 : 0);
    };
    // "Ne pas calculer l'eco-taxe": shown while the invoice is edited.
    noEcoTax_ = tdv::ui::named(new QCheckBox(text("chkEcotaxe.Caption", "&Ne pas calculer l'eco-taxe"), this),
                               QStringLiteral("chkEcotaxe"));
    // Toggling the box recomputes the draft totals. updateButtons also clears it whenever it
    // switches to consultation.
    connect(noEcoTax_, &QCheckBox::toggled, this, [this] { refreshTotals(); });
    linesColumn()->addWidget(noEcoTax_);
    // The payments in a tab of their own, so that the card fits a small
    // screen with its commands in sight; "Reste à régler" stays in the header.
    paymentBox_->setTitle(QString());
    paymentBox_->setFlat(true);
    tabs_->addTab(paymentBox_, text("tsReglement", "Règlements && Echéances"));

    // Commands of consultation; Save and Cancel are the frame's.
    addCommands();
    // Consultation command on the stored invoice; see recalculate.
    QPushButton *recalc =
        addCommand(QStringLiteral("cmdRecalculer"), QStringLiteral("Recalculer la fac&ture"));
    tdv::ui::connectAction(recalc, &QPushButton::clicked, this, [this] { recalculate(); });
    addLineWarehouseCommand([this] { changeLineWarehouse(); });
    // The other commands on the saved lines, from their buttons and the
    // "Opération" menu.
    QMenu *ops = findChild<QMenu *>(QStringLiteral("mnOperation"));
    ops->addSeparator();
    ops->setToolTipsVisible(true);
    // Each line command is both a tool button and an entry of the menu named mnOperation, with the
    // same caption and the same action. Returns both so the caller can keep them.
    const auto lineCommand = [&](const char *name, const char *menuName, const char *key, const char *french,
                                 auto run) {
        QToolButton *b = addLineCommand(QString::fromLatin1(name), text(key, french));
        tdv::ui::connectAction(b, &QToolButton::clicked, this, run);
        QAction *a = tdv::ui::named(ops->addAction(text(key, french)), QString::fromLatin1(menuName));
        tdv::ui::connectAction(a, &QAction::triggered, this, run);
        return std::pair{b, a};
    };
    lineCommand("cmdAnnulerArticle", "mnAnnulerArticle", "strstrCancelItem",
                "Annuler la &facturation de l'article", [this] { cancelArticleInvoicing(); });
    lineCommand("cmdMAJTVA", "mnMAJTVA", "cmdMAJTVA.Caption", "&Mettre à jour la TVA des lignes",
                [this] { updateLineVat(); });
    // Kept so showSerialCommand can enable them and set their tips.
    std::tie(serialButton_, serialAction_) = lineCommand("cmdNumSerie", "mnNumSerie", "cmdNumSerie.Caption",
                                                         "&N° de séries", [this] { enterSerialNumbers(); });
    serialAction_->setShortcut(Qt::Key_F9);
    // A new invoice asks for its client first.
    hooks.created = [this] { pickClient(); };
    // The frame asks before changing an invoice; a blocked open invoice answers no, after the
    // warning.
    hooks.mayChange = [this] { return unblocked(); };
    // A blocked invoice keeps its lines until it is unblocked.
    hooks.linesLocked = [this] { return blocked_->isChecked(); };
    hooks.barcode = [this](const QString &code) { scanBarcode(code); };
    // The key is the invoice id; a refusal goes through check.
    hooks.remove = [this](const QVariant &key) {
        check(tdv::data::deleteInvoice(dataModule(), key.toInt()));
    };
    // Returns the new invoice's id, or 0 when the data layer set none.
    hooks.duplicate = [this](const QVariant &key) {
        int copy = 0;
        check(tdv::data::duplicateInvoice(dataModule(), key.toInt(), nullptr, &copy));
        return QVariant(copy);
    };
    // The sources are returned as shared_ptr<void> so the caller holds them; list is filled only
    // when sources were found.
    hooks.reportSources = [this](const QVariant &key, auto &list) -> std::shared_ptr<void> {
        std::shared_ptr<tdv::data::InvoiceReportSources> sources =
            tdv::data::invoiceReportSources(dataModule(), key.toInt());
        if (sources)
            list = sources->list();
        return sources;
    };
    resize(980, 640);
    translate();
    updateButtons();
}

// Detaches both data sources before invoice_ and the other members are destroyed, so neither
// source keeps a data set during teardown.
TfmFacture::~TfmFacture()
{
    headerSource()->setDataSet(nullptr);
    linesSource()->setDataSet(nullptr);
}

void TfmFacture::startNew()
{
    check(invoice_.openNew());
}

// When the invoice cannot be opened for editing, the stored invoice is shown first, so the card is
// in consultation on it when refuse reports why.
void TfmFacture::startEdit(const QVariant &key)
{
    if (Refusal out = invoice_.open(key.toInt()); !out.ok()) {
        showInvoice(key.toInt());
        refuse(out.text());
    }
}

// The typed prefix, number, freight, rate and eco-tax choice go to save() together. The saved id
// becomes the shown key, and the number is returned to the frame.
QString TfmFacture::commit()
{
    tdv::data::InvoiceEdit::SaveInput in;
    in.prefix = prefix_->text();
    in.number = number_->text();
    in.freight = Currency::fromDouble(typedNumber(freight_));
    in.freightRate = typedNumber(freightRate_);
    in.noEcoTax = noEcoTax_->isChecked();
    const tdv::data::InvoiceSave saved = invoice_.save(in);
    check(saved);
    setShownKey(saved.id);
    return saved.number;
}

void TfmFacture::rollback()
{
    invoice_.cancel();
}

// Refills the header widgets from the header data set. For example, Num_Fact "FA000123" is split
// by splitInvoiceNumber into the two number boxes. With no data set, every box and label is
// cleared or set to no.
void TfmFacture::rebound()
{
    tdv::db::DataSet *h = headerSource()->dataSet();
    const QString number = h ? h->fieldByName(QStringLiteral("Num_Fact"))->asString() : QString();
    const auto [prefix, digits] = tdv::data::splitInvoiceNumber(number);
    prefix_->setText(prefix);
    number_->setText(digits);
    if (h) {
        const Currency fp = h->fieldByName(QStringLiteral("frais_port"))->asCurrency();
        const double rate = h->fieldByName(QStringLiteral("tva_frais_port"))->asFloat();
        // A zero freight and a zero rate show as empty boxes. Freight 12.5 shows "12.50" and rate
        // 20 shows "20.00", both with dots.
        freight_->setText(fp == Currency() ? QString() : money(fp));
        freightRate_->setText(rate == 0 ? QString() : QLocale::c().toString(rate, 'f', 2));
    } else {
        freight_->clear();
        freightRate_->clear();
    }
    const QString client = h ? h->fieldByName(QStringLiteral("Code_client"))->asString() : QString();
    showExemption(client);
    blocked_->setChecked(h && tdv::data::isBlocked(*h));
    for (const auto &[label, field] :
         {std::pair{validated_, "Valider"}, std::pair{posted_, "Comptabilisee"}}) {
        // A missing or null field shows as no, the same as false.
        const tdv::db::Field *f = h ? h->findField(QString::fromLatin1(field)) : nullptr;
        label->setText(yesNo(f && !f->isNull() && f->asBoolean()));
    }
    fromOrder_->setText(
        yesNo(h && !h->fieldByName(QStringLiteral("Num_commande"))->asString().trimmed().isEmpty()));
    refreshTaxes();
    // Payments are shown only for a stored invoice. While an invoice is open, or with no view, the
    // panel gets id 0 and an empty client.
    paymentBox_->showDocument(invoice_.isOpen() || !view() ? 0 : shownInvoice(),
                              view() ? view()->header->fieldByName(QStringLiteral("Code_client"))->asString()
                                     : QString());
    updateButtons();
}

// Tax rows exist only for a stored invoice in consultation; otherwise the panel is given nullopt.
void TfmFacture::refreshTaxes()
{
    std::optional<QList<tdv::data::InvoiceTaxRow>> rows;
    if (!invoice_.isOpen() && view())
        rows = tdv::data::invoiceTaxes(dataModule(), shownInvoice());
    taxes_->showRows(rows);
}

// A blank code clears the label rather than showing no.
void TfmFacture::showExemption(const QString &client)
{
    if (client.trimmed().isEmpty()) {
        exempt_->clear();
        return;
    }
    exempt_->setText(yesNo(dataModule().IsClientExonere(client.trimmed())));
}

// The validated check comes before the blocked one, so an invoice that is both reports validated.
// Either refusal goes through the payments panel, and the dialog never opens.
void TfmFacture::addTax()
{
    if (!inConsultation() || !view())
        return;
    // A blocked or validated invoice is refused before the dialog opens.
    if (view()->header->fieldByName(QStringLiteral("Valider"))->asBoolean()) {
        paymentBox_->outcome(tdv::data::invoiceRefusal("strmsgValidated"));
        return;
    }
    if (view()->header->fieldByName(QStringLiteral("BLOQUE"))->asBoolean()) {
        paymentBox_->outcome(tdv::data::invoiceRefusal("strmsgBlocked"));
        return;
    }
    // onAddTax, when set, runs the dialog in place of Execute. Anything but OK leaves the invoice
    // untouched.
    TfrmAddTaxe dialog(this);
    if ((onAddTax ? onAddTax(dialog) : dialog.Execute()) != tdv::ui::mrOk)
        return;
    const tdv::data::InvoiceTaxChoice tax{dialog.TaxCode(), dialog.edTaux->value(), dialog.Ordre,
                                          dialog.TaxByRate};
    onShown([&](int id) { return tdv::data::addInvoiceTax(dataModule(), id, tax); });
    tabs_->setCurrentIndex(1);
}

void TfmFacture::removeTax()
{
    if (!inConsultation() || !view())
        return;
    // A current key of 0, or one that is not a number, removes nothing.
    if (const int taxLine = taxes_->grid()->currentKey().toInt(); taxLine > 0) {
        onShown([&](int id) { return tdv::data::removeInvoiceTax(dataModule(), id, taxLine); });
        tabs_->setCurrentIndex(1);
    }
}

// The confirmation shows only when the recalculation ran and its outcome was accepted.
void TfmFacture::recalculate()
{
    if (inConsultation() && view() &&
        onShown([&](int id) { return tdv::data::recalculateInvoice(dataModule(), id); }))
        tdv::ui::messageBox(text("strstrInformation", "Information"),
                            text("strmsgConfirmRecalcul", "Recalcul bien effectué."));
}

// Runs work on the shown invoice id inside guarded. It returns false if work threw; otherwise it
// returns what the payments panel's outcome answers for the Refusal.
bool TfmFacture::onShown(const std::function<Refusal(int invoiceId)> &work)
{
    Refusal out;
    return tdv::ui::guarded([&] { out = work(shownInvoice()); }) && paymentBox_->outcome(out);
}

// Needs at least one line in consultation. The view is reloaded only when moveLine reports a move.
void TfmFacture::changeLineWarehouse()
{
    if (!inConsultation() || !view() || view()->lines->isEmpty())
        return;
    if (TfrmDepotRetrait::moveLine(this, view()->lines.get(), *spec().kind, shownKey(), onWarehouse)) {
        dropView();
        showStored(shownKey());
    }
}

// Inverted sense: false for an accepted outcome, and true after the beep and message for a
// refusal, so callers write "|| told(out)" to stop.
bool TfmFacture::told(const tdv::data::Refusal &out)
{
    if (out.ok())
        return false;
    tdv::ui::warningBeep();
    tdv::ui::messageBox(text("strstrImpossible", "Impossible"), out.text(), tdv::ui::Icon::Warning);
    return true;
}

// The check runs before the question, so a refused invoice never asks. After Yes the view is
// dropped and the stored invoice is shown again even when the update threw, before any refusal is
// reported.
bool TfmFacture::updateLineVat()
{
    if (!inConsultation() || !view())
        return false;
    const int id = shownInvoice();
    tdv::data::Refusal out;
    if (!tdv::ui::guarded([&] { out = tdv::data::checkUpdateInvoiceLineVat(dataModule(), id); }) || told(out))
        return false;
    tdv::ui::defaultBeep();
    if (tdv::ui::messageBox(text("strstrRecalculTva", "Recalcul TVA"),
                            text("strmsgUpdateTva",
                                 "Cette opération permet de mettre à jour le taux de TVA des lignes de la "
                                 "facture courante.\rCette opération ne s'applique pas aux factures déjà "
                                 "validées.\rPoursuivre l'opération ?"),
                            tdv::ui::Icon::Question, tdv::ui::Buttons::YesNo) == tdv::ui::mrNo)
        return false;
    dropView();
    const bool ran = tdv::ui::guarded([&] { out = tdv::data::updateInvoiceLineVat(dataModule(), id); });
    showStored(id);
    if (!ran || told(out))
        return false;
    tdv::ui::messageBox(text("strstrInformation", "Information"),
                        text("strmsgTvaUpdated", "Les taux de TVA des lignes sont à jour.\rLes totaux de la "
                                                 "facture suivront au prochain « Recalculer la facture »."));
    return true;
}

// The current line's num_ligne picks the article. The check tells whether cancelling it would
// delete the invoice, and the question then says so.
bool TfmFacture::cancelArticleInvoicing()
{
    if (!inConsultation() || !view() || view()->lines->isEmpty())
        return false;
    const int id = shownInvoice();
    const int line = view()->lines->fieldByName(QStringLiteral("num_ligne"))->asInteger();
    tdv::data::ArticleCancellation what;
    if (!tdv::ui::guarded([&] { what = tdv::data::checkCancelInvoiceArticle(dataModule(), id, line); }) ||
        told(what))
        return false;
    tdv::ui::defaultBeep();
    QString question = text("strmsgCancelItem", "Annuler la facturation de l'article : ") + what.name +
                       QStringLiteral(" (") + what.article + QStringLiteral(") ?");
    if (what.deletesInvoice)
        question += QStringLiteral("\r") + text("strmsgCancelLastItem",
                                                "C'est le dernier article de la facture : la facture "
                                                "sera supprimée.");
    if (!asked(text("strstrConfirmation", "Confirmation"), question, tdv::ui::Icon::Question))
        return false;
    dropView();
    tdv::data::ArticleCancellation done;
    const bool ran =
        tdv::ui::guarded([&] { done = tdv::data::cancelInvoiceArticle(dataModule(), id, line); });
    // When the invoice went with its last article, the frame shows the invoice after the removed
    // one instead of rereading the deleted id.
    if (ran && done.ok() && done.deletesInvoice) {
        showAfterRemoval(id);
        return true;
    }
    showStored(id);
    return ran && !told(done);
}

// Without the stock side's window, the button's tooltip, which showSerialCommand sets to the
// reason, is shown instead.
void TfmFacture::enterSerialNumbers()
{
    if (!inConsultation() || !view())
        return;
    if (!serialNumbers) {
        tdv::ui::messageBox(text("strstrInformation", "Information"), serialButton_->toolTip());
        return;
    }
    const int id = shownInvoice();
    tdv::ui::guarded([&] { serialNumbers(this, id); });
}

// Outside edition the click is undone by setting the box back to !on. In edition BLOQUE is written
// to the header, and the buttons follow.
void TfmFacture::setBlocked(bool on)
{
    if (!inEdition()) {
        blocked_->setChecked(!on);
        return;
    }
    setHeaderField(QStringLiteral("BLOQUE"), on);
    blocked_->setChecked(on);
    updateButtons();
}

// True when no invoice is open or the open one is not blocked. Only a blocked open invoice warns
// and answers false.
bool TfmFacture::unblocked()
{
    if (!invoice_.isOpen() || !tdv::data::isBlocked(invoice_.header()))
        return true;
    tdv::ui::warningBeep();
    tdv::ui::messageBox(text("strstrBloque", "Bloqué"), tdv::data::invoiceText("strmsgBlocked"),
                        tdv::ui::Icon::Warning);
    return false;
}

// A new client is recognised by the client table growing and its current row changing. For
// example, before "C001" with 10 rows, then after the card "C042" with 11 rows, sets C042. A card
// closed unsaved leaves the count at 10, and nothing is set.
void TfmFacture::addClient()
{
    TfmClient client(this, nullptr);
    tdv::db::Table &clients = dataModule().client;
    QString before;
    int countBefore = 0;
    const bool created = tdv::ui::guarded([&] {
        if (!clients.isActive())
            clients.open();
        client.mnCreerClick();
        before =
            clients.isEmpty() ? QString() : clients.fieldByName(QStringLiteral("Code_client"))->asString();
        countBefore = clients.recordCount();
    });
    if (!created)
        return;
    // The client card has no delete here: the invoice lends it for a creation.
    client.tblDelete->setEnabled(false);
    if (onClientCard)
        onClientCard(client);
    else
        client.Execute();
    // A client saved by the card is its current row, one more than before.
    if (!invoice_.isOpen() || clients.isEmpty() || clients.recordCount() <= countBefore)
        return;
    const QString code = clients.fieldByName(QStringLiteral("Code_client"))->asString();
    if (code.isEmpty() || code == before)
        return;
    tdv::ui::guarded([&] { setClient(code); });
}

// The number digits can be typed in modification, and in creation only with AllowInputCode. The
// prefix is typed only in modification.
void TfmFacture::updateButtons()
{
    showMode();
    const Mode m = mode();
    const bool browsing = m == Mode::Consultation;
    blocked_->setEnabled(!browsing);
    if (browsing)
        noEcoTax_->setChecked(false);
    noEcoTax_->setVisible(!browsing);
    findChild<QToolButton *>(QStringLiteral("spdAddClient"))->setEnabled(!browsing);
    freight_->setReadOnly(browsing);
    freightRate_->setReadOnly(browsing);
    prefix_->setReadOnly(browsing || m == Mode::Creation);
    number_->setReadOnly(browsing || (m == Mode::Creation && !AllowInputCode));
    if (serialButton_)
        showSerialCommand(browsing);
}

// The button works only in consultation with a shown invoice; the menu entry depends only on the
// window being installed. Both tips are empty once it is installed.
void TfmFacture::showSerialCommand(bool browsing)
{
    // Serial numbers need the stock side's window: until it is installed the
    // command says why it is unavailable.
    const QString noSerials =
        serialNumbers ? QString()
                      : text("strmsgNoSerialNumbers",
                             "Les numéros de série ne sont pas disponibles : le suivi des numéros de série "
                             "n'est pas installé.");
    serialButton_->setEnabled(browsing && view() && serialNumbers);
    serialAction_->setEnabled(bool(serialNumbers));
    for (QObject *o : {static_cast<QObject *>(serialButton_), static_cast<QObject *>(serialAction_)}) {
        o->setProperty("toolTip", noSerials);
        o->setProperty("statusTip", noSerials);
    }
}

// Only in edition and with a picker. An empty or cancelled choice leaves the client unchanged.
void TfmFacture::pickClient()
{
    if (!inEdition() || !clientPicker)
        return;
    const std::optional<QString> code = clientPicker();
    if (code && !code->isEmpty())
        tdv::ui::guarded([&] { setClient(*code); });
}

// When the data layer asks for a credit confirmation, the credit, purchases and available amount
// are shown. Any answer but Yes aborts before Code_client is written, so the header keeps its
// previous client.
void TfmFacture::setClient(const QString &code)
{
    const tdv::data::InvoiceClientChoice choice =
        tdv::data::invoiceClientChoice(dataModule(), code, mode() == Mode::Creation);
    check(choice);
    if (choice.askCredit) {
        tdv::ui::warningBeep();
        const QString question =
            text("strmsgAllowedCredit", "Le crédit accordé à ce client est de :") + QStringLiteral(" ") +
            money(choice.credit) + QStringLiteral("\r") +
            text("strmsgTotalAchatClient", "Le total des achats pour ce client est de : ") +
            QStringLiteral(" ") + money(choice.balance) + QStringLiteral("\r") +
            text("strmsgMontantDisponible", "Le montant disponible est de") + QStringLiteral(" :  ") +
            money(choice.available) + QStringLiteral("\r") +
            text("strmsgContinue", "Aimeriez-vous continuer ?");
        if (tdv::ui::messageBox(text("strstrWarning", "Attention"), question, tdv::ui::Icon::Warning,
                                tdv::ui::Buttons::YesNo) != tdv::ui::mrYes)
            tdv::abortSilently();
    }
    setHeaderField(QStringLiteral("Code_client"), code);
    showExemption(code);
}

// Works only on an open invoice. A lookup that throws, a declined price-grid question or a refused
// addition all give false; only a refused addition is reported, through refuse.
bool TfmFacture::addArticle(const QString &code)
{
    if (!invoice_.isOpen())
        return false;
    // An article sold on its price grid is added only when the user says so.
    bool asks = false;
    if (!tdv::ui::guarded([&] { asks = tdv::data::asksPriceGrid(dataModule(), code); }))
        return false;
    if (asks) {
        tdv::ui::warningBeep();
        if (tdv::ui::messageBox(text("strstrWarning", "Attention"),
                                code + QStringLiteral("  ") +
                                    text("strmsgSoumisGestionTarif", "est soumis à la gestion des tarifs.") +
                                    QStringLiteral("\r") +
                                    text("strmsgContinue", "Aimeriez-vous continuer ?"),
                                tdv::ui::Icon::Question, tdv::ui::Buttons::YesNo) != tdv::ui::mrYes)
            return false;
    }
    Refusal out;
    if (!tdv::ui::guarded([&] { out = tdv::data::addInvoiceArticle(dataModule(), invoice_, code); }))
        return false;
    if (!out.ok()) {
        tdv::ui::guarded([&] { refuse(out.text()); });
        return false;
    }
    return true;
}

// The bar code is trimmed before lookup. An unknown code is refused with the scanned text appended
// to the message; a known one goes through addArticle and its price-grid question.
bool TfmFacture::scanBarcode(const QString &barcode)
{
    if (!invoice_.isOpen() || barcode.trimmed().isEmpty())
        return false;
    QString code;
    if (!tdv::ui::guarded(
            [&] { code = tdv::data::articleCodeForBarcode(dataModule().mydb, barcode.trimmed()); }))
        return false;
    if (code.isEmpty()) {
        tdv::ui::guarded([&] {
            refuse(tdv::data::invoiceRefusal("strmsgBarcodeUnknown", QStringLiteral(" ") + barcode).text());
        });
        return false;
    }
    return addArticle(code);
}
