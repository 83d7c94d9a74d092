#include "sales/TfmFacture.h"

#include "datalayer/TDataModule1.h"
#include "datalayer/articles/ArticleSearch.h"
#include "datalayer/documents/InvoicePrint.h"
#include "datalayer/routines/Uroutine.h"
#include "platform/db/dataset/Field.h"
#include "platform/db/dataset/Table.h"
#include "platform/i18n/Translator.h"
#include "platform/os/SilentAbort.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/DataSource.h"
#include "platform/ui/Guard.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/NumericEdit.h"
#include "platform/ui/kit/FormRows.h"
#include "platform/ui/kit/LookupField.h"
#include "shell/kit/Pickers.h"

#include "catalogue/ArticlePicker.h"
#include "catalogue/ExtraTax.h"
#include "sales/Clients.h"
#include "sales/PaymentDialogs.h"
#include "sales/PaymentsPanel.h"
#include "shell/TfrmInputBoxNumeric.h"

#include <QCalendarWidget>
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QDoubleValidator>
#include <QEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>

using tdv::data::InvoiceTotals;
using tdv::data::SalesOutcome;
using tdv::db::Currency;

namespace {

QString cardText(const char *key, const char *french)
{
    return tdv::i18n::message(QStringLiteral("TfmFacture"), QString::fromLatin1(key),
                              QString::fromUtf8(french));
}

// Runs `run` when the watched widget is double-clicked.
class DoubleClick : public QObject {
public:
    DoubleClick(QWidget *watched, std::function<void()> run) : QObject(watched), run_(std::move(run))
    {
        watched->installEventFilter(this);
    }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::MouseButtonDblClick) {
            run_();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> run_;
};

DocumentWindowSpec invoiceSpec()
{
    DocumentWindowSpec spec;
    spec.kind = tdv::data::documentKind(u"FC");
    spec.systemName = QStringLiteral("TfmFacture");
    spec.caption = QStringLiteral("Factures clients");
    spec.header = {
        {QStringLiteral("lblCodeClient"), QStringLiteral("Client :"), QStringLiteral("Code_client"),
         QStringLiteral("client")},
        {QStringLiteral("lblDateFacture"), QStringLiteral("Date :"), QStringLiteral("Date_fact"), {}},
        {QStringLiteral("lblNote"), QStringLiteral("Observations :"), QStringLiteral("Note"), {}}};
    spec.lineColumns = {
        {QStringLiteral("Code_article"), QStringLiteral("Code article"), 95},
        {QStringLiteral("Designation"), QStringLiteral("Désignation"), 190},
        {QStringLiteral("Qte_commande"), QStringLiteral("Quantité"), 65, QStringLiteral("0.00")},
        {QStringLiteral("Pu"), QStringLiteral("P.U. HT"), 75, QStringLiteral("0.00")},
        {QStringLiteral("Taux_remise"), QStringLiteral("Remise %"), 60, QStringLiteral("0.00")},
        {QStringLiteral("taux_tva"), QStringLiteral("TVA %"), 50, QStringLiteral("0.00")},
        {QStringLiteral("code_depot"), QStringLiteral("Dépôt"), 50},
        {QStringLiteral("Montant_HT"), QStringLiteral("Montant HT"), 85, QStringLiteral("0.00")}};
    spec.quantityField = QStringLiteral("Qte_commande");
    spec.browseCaption = {QStringLiteral("strstrInvoicesBrowseMode"),
                          QStringLiteral("Factures clients - (Consultation)")};
    spec.createCaption = {QStringLiteral("strstrCreationFacture"), QStringLiteral("Création facture")};
    spec.modifyCaption = {QStringLiteral("strstrEditingInvoice"), QStringLiteral("Modification facture")};
    for (const char *name : {"btnFirst", "btnPrior", "btnNext", "btnLast", "btnCreer", "btnModifier",
                             "btnSupprimer", "btnApercu", "btnImprimer", "cmdRecalculer"})
        spec.browseControls << QString::fromLatin1(name);
    spec.editControls = {QStringLiteral("btnSave"), QStringLiteral("btnCancel")};
    spec.viewLines = [](tdv::db::Table &lines) { tdv::data::addInvoiceLineFields(lines); };
    return spec;
}

QString money(Currency c)
{
    return QLocale::c().toString(c.toDouble(), 'f', 2);
}

double typedNumber(const QLineEdit *box)
{
    return QLocale::c().toDouble(box->text().trimmed().replace(QLatin1Char(','), QLatin1Char('.')));
}

} // namespace

TfmFacture::TfmFacture(QWidget *owner, TDataModule1 &dm)
    : DocumentWindow(owner, dm, invoiceSpec()), invoice_(dm)
{
    useEdit(invoice_.document());
    clientPicker = [] { return pickCode(QStringLiteral("client")); };
    articlePicker = [this]() -> std::optional<QString> {
        const QString code = tdv::catalogue::pickArticle(this);
        if (code.isEmpty())
            return std::nullopt;
        return code;
    };
    hooks.articleChosen = [this](const QString &code) {
        if (!addArticle(code))
            tdv::abortSilently();
    };
    hooks.recalculate = [this](tdv::data::DocumentEdit &) { updateTotals(); };

    // Header: client name, number boxes, bar code.
    tdv::ui::kit::FormRows &rows = headerRows();
    exempt_ = tdv::ui::named(new QLabel(headerPanel()), QStringLiteral("lblExonerer"));
    // The invoice's state beside the exemption: validated, posted to the
    // accounts, made from an order.
    QList<QWidget *> states{exempt_};
    const auto state = [&](const char *title, const char *text, const char *value) {
        auto *caption = tdv::ui::named(
            new QLabel(cardText((QByteArray(title) + ".Caption").constData(), text), headerPanel()),
            QString::fromLatin1(title));
        caption->setContentsMargins(24, 0, 0, 0);
        auto *shown = tdv::ui::named(new QLabel(headerPanel()), QString::fromLatin1(value));
        states << caption << shown;
        return shown;
    };
    validated_ = state("lblValiderTitre", "Valider ?", "lblValider");
    posted_ = state("lblComptabiliserTitre", "Comptabiliser", "lblComptabiliser");
    fromOrder_ = state("lblIssueCommandeTitre", "Issue d'une commande ?", "lblIssueCommande");
    rows.add(QStringLiteral("lblExonererTitre"), QStringLiteral("Exonérer de TVA ?"), states);
    prefix_ = tdv::ui::named(new QLineEdit(headerPanel()), QStringLiteral("edCodeBase"));
    prefix_->setMaxLength(2);
    prefix_->setMaximumWidth(40);
    prefix_->setToolTip(cardText("edCodeBase.Hint", "préfixe du numéro de la pièce"));
    prefix_->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[A-Za-z]{0,2}")), prefix_));
    number_ = tdv::ui::named(new QLineEdit(headerPanel()), QStringLiteral("edNumFacture"));
    number_->setMaxLength(6);
    number_->setMaximumWidth(90);
    number_->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9.]{0,6}")), number_));
    rows.add(QStringLiteral("lblNumero"), QStringLiteral("Numéro :"), QList<QWidget *>{prefix_, number_});
    barcode_ = tdv::ui::named(new QLineEdit(headerPanel()), QStringLiteral("edCodeBarre"));
    barcode_->setPlaceholderText(cardText("strstrInsertBarCode", "Insérez le code à barre"));
    barcodeLabel_ = rows.add(QStringLiteral("lblCodeBarre"), QStringLiteral("Code barre :"), barcode_);
    // Shipping and payment modes: chosen from their pick-lists only.
    const auto pickBox = [&](const char *edit, const char *button, const char *label, const char *text,
                             void (TfmFacture::*run)()) {
        auto *box = tdv::ui::named(new QLineEdit(headerPanel()), QString::fromLatin1(edit));
        box->setReadOnly(true);
        box->setMaximumWidth(220);
        auto *pick = tdv::ui::named(new QToolButton(headerPanel()), QString::fromLatin1(button));
        pick->setText(QStringLiteral("…"));
        tdv::ui::connectAction(pick, &QToolButton::clicked, this, [this, run] { (this->*run)(); });
        rows.add(QString::fromLatin1(label), QString::fromUtf8(text), QList<QWidget *>{box, pick});
        return box;
    };
    shipping_ = pickBox("edExpedition", "btnExpedition", "lblExpedition",
                        "Mode de livraison :", &TfmFacture::pickShippingMode);
    paymentMode_ = pickBox("edModeReglement", "btnModeReglement", "lblModeReglement",
                           "Mode de règlement :", &TfmFacture::pickPaymentMode);
    blocked_ =
        tdv::ui::named(new QCheckBox(cardText("chkBloquer.Caption", "Bloquer la facture"), headerPanel()),
                       QStringLiteral("chkBloquer"));
    blocked_->setStyleSheet(QStringLiteral("color: red;"));
    rows.addWide(blocked_);
    tdv::ui::connectAction(blocked_, &QCheckBox::clicked, this, [this](bool on) { setBlocked(on); });
    modeLabel_ = tdv::ui::named(new QLabel(headerPanel()), QStringLiteral("lblMode"));
    rows.addWide(modeLabel_);
    // "+" beside the client: a new client from its card.
    if (auto *client = findChild<tdv::ui::kit::LookupField *>(QStringLiteral("edCode_client"))) {
        auto *plus = tdv::ui::named(new QToolButton(client), QStringLiteral("spdAddClient"));
        plus->setText(QStringLiteral("+"));
        plus->setToolTip(cardText("spdAddClient.Hint", "Nouveau client"));
        if (auto *box = qobject_cast<QBoxLayout *>(client->layout()))
            box->insertWidget(box->indexOf(client->pickButton()) + 1, plus);
        tdv::ui::connectAction(plus, &QToolButton::clicked, this, [this] { addClient(); });
        // The client is chosen from the pick-list only, through its checks.
        client->codeEdit()->setReadOnly(true);
        client->setPicker([this](const QString &) -> std::optional<QString> {
            pickClient();
            return std::nullopt;
        });
        clientLookup_ = client;
    }
    codePicker = [](const QString &entry) { return pickCode(entry); };
    tdv::ui::connectAction(barcode_, &QLineEdit::returnPressed, this, [this] {
        const QString scanned = barcode_->text();
        barcode_->clear();
        scanBarcode(scanned);
    });

    // Totals panel: the card's figures, the freight typed in it.
    auto *form = qobject_cast<QFormLayout *>(totalsPanel()->layout());
    const auto addTotal = [&](const char *name, const char *text) {
        auto *value = tdv::ui::named(new QLabel(totalsPanel()), QString::fromLatin1(name));
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        value->setMinimumWidth(110);
        auto *label = tdv::ui::named(new QLabel(QString::fromUtf8(text), totalsPanel()),
                                     QStringLiteral("lbl") + QString::fromLatin1(name).mid(2));
        form->addRow(label, value);
        totals_.insert(QString::fromLatin1(name), value);
    };
    addTotal("edTotalHT", "Total HT");
    addTotal("edTotalRemise", "Remise (HT)");
    addTotal("edTotalApresRemise", "NET HT");
    addTotal("edTotalTVA", "Total TVA");
    addTotal("edAutreTaxe", "Autres taxes");
    addTotal("edTotauxTaxes", "Totaux des taxes");
    freight_ = tdv::ui::named(new QLineEdit(totalsPanel()), QStringLiteral("edFraisPort"));
    freightRate_ = tdv::ui::named(new QLineEdit(totalsPanel()), QStringLiteral("edTvaFraisPort"));
    for (QLineEdit *box : {freight_, freightRate_}) {
        auto *v = new QDoubleValidator(0, 1e9, 4, box);
        v->setLocale(QLocale::c());
        box->setValidator(v);
        box->setAlignment(Qt::AlignRight);
        box->setMaximumWidth(110);
        connect(box, &QLineEdit::editingFinished, this, [this] { updateTotals(); });
    }
    form->addRow(tdv::ui::named(new QLabel(QStringLiteral("Frais de port HT"), totalsPanel()),
                                QStringLiteral("lblFraisPort")),
                 freight_);
    form->addRow(tdv::ui::named(new QLabel(QStringLiteral("F/P TVA (%)"), totalsPanel()),
                                QStringLiteral("lblTvaFraisPort")),
                 freightRate_);
    addTotal("edMontantTvaFraisPort", "Montant TVA F/P");
    addTotal("edFraisPortTtc", "Frais de port TTC");
    addTotal("edEcoTaxe", "Eco-Participation");
    addTotal("edTotalTTC", "Total TTC");
    addTotal("edTimbre", "Timbre");
    addTotal("edTotalNET", "Solde dû");
    addTotal("edAcompte1", "Acompte");
    addTotal("edNetApayer", "Total à payer");
    for (const char *name : {"edTotalTTC", "edNetApayer"})
        totals_.value(QString::fromLatin1(name))->setStyleSheet(QStringLiteral("background: #b0f0f0;"));

    // Payments and due dates of the shown invoice.
    paymentBox_ = new PaymentsPanel(*this, dm, QStringLiteral("TfmFacture"));
    paymentBox_->browsing = [this] { return inConsultation(); };
    paymentBox_->reload = [this] {
        dropView();
        showStored(shownKey());
    };
    paymentBox_->onPaymentCard = [this](TfrmFicheReglement &d) {
        return onPaymentCard ? onPaymentCard(d) : d.Execute();
    };
    paymentBox_->onDownPayment = [this](TfmAcompte &d) {
        return onDownPayment ? onDownPayment(d) : d.Execute();
    };
    paymentBox_->onSplit = [this](TfrmEcheance &d) { return onSplit ? onSplit(d) : d.Execute(); };
    paymentBox_->onAmountBox = [this](TfrmInputBoxNumeric &d) {
        return onAmountBox ? onAmountBox(d) : d.Execute();
    };
    paymentBox_->dueDatePicker = [this] {
        return dueDatePicker ? dueDatePicker() : paymentBox_->askDueDate();
    };

    // Other taxes of the invoice: their own tab beside the lines.
    tabs_ = tdv::ui::named(new QTabWidget(this), QStringLiteral("pgcFacture"));
    auto *taxPage = tdv::ui::named(new QWidget(tabs_), QStringLiteral("tsAutreTaxe"));
    auto *taxLayout = new QVBoxLayout(taxPage);
    taxes_ = tdv::ui::named(new QTableWidget(0, 4, taxPage), QStringLiteral("dbgTaxe"));
    taxes_->setHorizontalHeaderLabels(
        {cardText("colTaxeId", "ID"), cardText("colTaxeLibelle", "Libellé de la taxe"),
         cardText("colTaxeTaux", "Taux/Montant"), cardText("colTaxeMontant", "Montant")});
    taxes_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    taxes_->setSelectionBehavior(QAbstractItemView::SelectRows);
    taxes_->setSelectionMode(QAbstractItemView::SingleSelection);
    taxes_->verticalHeader()->hide();
    taxes_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    taxes_->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    taxLayout->addWidget(taxes_, 1);
    auto *taxBar = new QHBoxLayout;
    const auto taxButton = [&](const char *name, const char *text, void (TfmFacture::*run)()) {
        QPushButton *b =
            addButton(QString::fromLatin1(name), QString::fromUtf8(text), tdv::ui::mrNone, taxBar);
        tdv::ui::connectAction(b, &QPushButton::clicked, this, [this, run] { (this->*run)(); });
    };
    taxButton("cmnAddTax", "Insérer une taxe", &TfmFacture::addTax);
    taxButton("cmnCancelTax", "Annuler insertion", &TfmFacture::removeTax);
    taxBar->addStretch();
    taxTotal_ = tdv::ui::named(new QLabel(taxPage), QStringLiteral("lblTotalTaxe"));
    QFont bold = taxTotal_->font();
    bold.setBold(true);
    taxTotal_->setFont(bold);
    taxBar->addWidget(taxTotal_);
    taxLayout->addLayout(taxBar);

    // "Ne pas calculer l'eco-taxe": shown while the invoice is edited.
    noEcoTax_ =
        tdv::ui::named(new QCheckBox(cardText("chkEcotaxe.Caption", "&Ne pas calculer l'eco-taxe"), this),
                       QStringLiteral("chkEcotaxe"));
    connect(noEcoTax_, &QCheckBox::toggled, this, [this] { updateTotals(); });

    // The lines and the other taxes beside the totals, the payments under them.
    if (auto *outer = qobject_cast<QBoxLayout *>(layout())) {
        const int at = outer->indexOf(linesGrid());
        outer->removeWidget(linesGrid());
        outer->removeWidget(totalsPanel());
        tabs_->addTab(linesGrid(), cardText("tsLignes", "&Lignes"));
        tabs_->addTab(taxPage, cardText("tsAutreTaxe", "Autres taxes"));
        // A double click on a total shows what it is made of.
        new DoubleClick(totals_.value(QStringLiteral("edAutreTaxe")), [this] { tabs_->setCurrentIndex(1); });
        new DoubleClick(totals_.value(QStringLiteral("edTotalHT")), [this] { tabs_->setCurrentIndex(0); });
        auto *middle = new QHBoxLayout;
        auto *left = new QVBoxLayout;
        left->addWidget(tabs_, 1);
        left->addWidget(noEcoTax_);
        middle->addLayout(left, 1);
        middle->addWidget(totalsPanel());
        outer->insertLayout(at, middle, 1);
        outer->insertWidget(at + 1, paymentBox_);
    }

    // Commands of consultation; Save and Cancel are the frame's.
    const auto add = [this](const char *name, const char *text) {
        return addButton(QString::fromLatin1(name), QString::fromUtf8(text));
    };
    QPushButton *first = add("btnFirst", "|<");
    QPushButton *prior = add("btnPrior", "<");
    QPushButton *next = add("btnNext", ">");
    QPushButton *last = add("btnLast", ">|");
    QPushButton *create = add("btnCreer", "&Créer");
    QPushButton *modify = add("btnModifier", "&Modifier");
    QPushButton *remove = add("btnSupprimer", "&Supprimer");
    QPushButton *preview = add("btnApercu", "A&perçu");
    QPushButton *print = add("btnImprimer", "&Imprimer");
    QPushButton *recalc = add("cmdRecalculer", "Recalculer la fac&ture");
    tdv::ui::connectAction(recalc, &QPushButton::clicked, this, [this] { recalculate(); });
    tdv::ui::connectAction(preview, &QPushButton::clicked, this, [this] { printShown(1); });
    tdv::ui::connectAction(print, &QPushButton::clicked, this, [this] { printShown(2); });
    tdv::ui::connectAction(first, &QPushButton::clicked, this, [this] { step(-2); });
    tdv::ui::connectAction(prior, &QPushButton::clicked, this, [this] { step(-1); });
    tdv::ui::connectAction(next, &QPushButton::clicked, this, [this] { step(1); });
    tdv::ui::connectAction(last, &QPushButton::clicked, this, [this] { step(2); });
    tdv::ui::connectAction(create, &QPushButton::clicked, this, [this] { createInvoice(); });
    tdv::ui::connectAction(modify, &QPushButton::clicked, this, [this] { modifyInvoice(); });
    tdv::ui::connectAction(remove, &QPushButton::clicked, this, [this] { deleteShownInvoice(); });
    resize(980, 640);
    translate();
    updateButtons();
}

TfmFacture::~TfmFacture()
{
    headerSource()->setDataSet(nullptr);
    linesSource()->setDataSet(nullptr);
}

void TfmFacture::refuse(const SalesOutcome &out)
{
    tdv::ui::warningBeep();
    tdv::ui::messageBox(cardText("strstrInformation", "Information"), out.text(), tdv::ui::Icon::Warning);
    tdv::abortSilently();
}

void TfmFacture::startNew()
{
    dropView();
    if (SalesOutcome out = invoice_.openNew(); !out.ok())
        refuse(out);
}

void TfmFacture::startEdit(const QVariant &key)
{
    dropView();
    if (SalesOutcome out = invoice_.open(key.toInt()); !out.ok()) {
        showInvoice(key.toInt());
        refuse(out);
    }
}

QString TfmFacture::commit()
{
    tdv::data::InvoiceEdit::SaveInput in;
    in.prefix = prefix_->text();
    in.number = number_->text();
    in.freight = Currency::fromDouble(typedNumber(freight_));
    in.freightRate = typedNumber(freightRate_);
    in.noEcoTax = noEcoTax_->isChecked();
    const tdv::data::InvoiceSave saved = invoice_.save(in);
    if (!saved.ok())
        refuse(saved);
    setShownKey(saved.id);
    return saved.number;
}

void TfmFacture::rollback()
{
    invoice_.cancel();
}

void TfmFacture::finish()
{
    invoice_.cancel();
}

void TfmFacture::cancelled(bool)
{
    // Back to the invoice shown before, or the last one.
    if (!showStored(shownKey()))
        step(2);
}

bool TfmFacture::canClose()
{
    if (invoice_.isOpen()) {
        tdv::ui::warningBeep();
        if (tdv::ui::messageBox(
                cardText("strstrWarning", "Attention"),
                cardText("strmsgLeaveEditMode",
                         "La facture est en cours de saisie : les modifications non sauvegardées "
                         "seront perdues.\rVoulez-vous quand même fermer ?"),
                tdv::ui::Icon::Warning, tdv::ui::Buttons::YesNo) != tdv::ui::mrYes)
            return false;
    }
    return DocumentWindow::canClose();
}

void TfmFacture::rebound()
{
    linesGrid()->setReadOnly(!invoice_.isOpen());
    tdv::db::DataSet *h = headerSource()->dataSet();
    const QString number = h ? h->fieldByName(QStringLiteral("Num_Fact"))->asString() : QString();
    const auto [prefix, digits] = tdv::data::splitInvoiceNumber(number);
    prefix_->setText(prefix);
    number_->setText(digits);
    if (h) {
        const Currency fp = h->fieldByName(QStringLiteral("frais_port"))->asCurrency();
        const double rate = h->fieldByName(QStringLiteral("tva_frais_port"))->asFloat();
        freight_->setText(fp == Currency() ? QString() : money(fp));
        freightRate_->setText(rate == 0 ? QString() : QLocale::c().toString(rate, 'f', 2));
    } else {
        freight_->clear();
        freightRate_->clear();
    }
    const QString client = h ? h->fieldByName(QStringLiteral("Code_client"))->asString() : QString();
    showExemption(client);
    showHeaderModes();
    blocked_->setChecked(h && tdv::data::isBlocked(*h));
    const auto yesNo = [&](bool yes) {
        return yes ? cardText("strstrYes", "Oui") : cardText("strstrNo", "Non");
    };
    const auto flag = [&](const char *field) {
        tdv::db::Field *f = h ? h->findField(QString::fromLatin1(field)) : nullptr;
        return f && !f->isNull() && f->asBoolean();
    };
    validated_->setText(yesNo(flag("Valider")));
    posted_->setText(yesNo(flag("Comptabilisee")));
    fromOrder_->setText(
        yesNo(h && !h->fieldByName(QStringLiteral("Num_commande"))->asString().trimmed().isEmpty()));
    updateTotals();
    refreshTaxes();
    paymentBox_->showDocument(invoice_.isOpen() || !view() ? 0 : shownInvoice(),
                              view() ? view()->header->fieldByName(QStringLiteral("Code_client"))->asString()
                                     : QString());
    updateButtons();
}

void TfmFacture::showHeaderModes()
{
    tdv::db::DataSet *h = headerSource()->dataSet();
    shipping_->clear();
    paymentMode_->clear();
    if (!h)
        return;
    paymentMode_->setText(h->fieldByName(QStringLiteral("mode_reglement"))->asString());
    tdv::db::Field *shipping = h->findField(QStringLiteral("expedition_id"));
    if (shipping && shipping->asInteger() > 0)
        tdv::ui::guarded([&] {
            shipping_->setText(
                pickerName(QStringLiteral("ModeExpedition"), QString::number(shipping->asInteger())));
        });
}

void TfmFacture::refreshTaxes()
{
    taxes_->setRowCount(0);
    taxTotal_->clear();
    if (invoice_.isOpen() || !view())
        return;
    Currency sum;
    for (const tdv::data::InvoiceTaxRow &t : tdv::data::invoiceTaxes(dataModule(), shownInvoice())) {
        const int row = taxes_->rowCount();
        taxes_->insertRow(row);
        const QStringList cells = {QString::number(t.id), t.label,
                                   QLocale::c().toString(t.rate, 'f', 2) +
                                       (t.byRate ? QStringLiteral(" %") : QString()),
                                   money(t.amount)};
        for (int col = 0; col < cells.size(); ++col) {
            auto *item = new QTableWidgetItem(cells.at(col));
            if (col == 0)
                item->setData(Qt::UserRole, t.id);
            if (col >= 2)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            taxes_->setItem(row, col, item);
        }
        sum += t.amount;
    }
    if (taxes_->rowCount() > 0)
        taxes_->selectRow(0);
    taxTotal_->setText(money(sum));
}

void TfmFacture::showExemption(const QString &client)
{
    if (client.trimmed().isEmpty()) {
        exempt_->clear();
        return;
    }
    exempt_->setText(dataModule().IsClientExonere(client.trimmed()) ? cardText("strstrYes", "Oui")
                                                                    : cardText("strstrNo", "Non"));
}

// ---- other taxes and totals ---------------------------------------------------------------------

void TfmFacture::addTax()
{
    if (!inConsultation() || !view())
        return;
    // A blocked or validated invoice is refused before the dialog opens.
    if (view()->header->fieldByName(QStringLiteral("Valider"))->asBoolean()) {
        paymentBox_->outcome(SalesOutcome::refused("strmsgValidated"));
        return;
    }
    if (view()->header->fieldByName(QStringLiteral("BLOQUE"))->asBoolean()) {
        paymentBox_->outcome(SalesOutcome::refused("strmsgBlocked"));
        return;
    }
    TfrmAddTaxe dialog(this);
    if ((onAddTax ? onAddTax(dialog) : dialog.Execute()) != tdv::ui::mrOk)
        return;
    const tdv::data::InvoiceTaxChoice tax{dialog.TaxCode(), dialog.edTaux->value(), dialog.Ordre,
                                          dialog.TaxByRate};
    SalesOutcome out;
    if (!tdv::ui::guarded([&] { out = tdv::data::addInvoiceTax(dataModule(), shownInvoice(), tax); }))
        return;
    paymentBox_->outcome(out);
    tabs_->setCurrentIndex(1);
}

void TfmFacture::removeTax()
{
    if (!inConsultation() || !view())
        return;
    const int row = taxes_->currentRow();
    if (row < 0 || !taxes_->item(row, 0))
        return;
    const int taxLine = taxes_->item(row, 0)->data(Qt::UserRole).toInt();
    SalesOutcome out;
    if (!tdv::ui::guarded([&] { out = tdv::data::removeInvoiceTax(dataModule(), shownInvoice(), taxLine); }))
        return;
    paymentBox_->outcome(out);
    tabs_->setCurrentIndex(1);
}

void TfmFacture::recalculate()
{
    if (!inConsultation() || !view())
        return;
    SalesOutcome out;
    if (!tdv::ui::guarded([&] { out = tdv::data::recalculateInvoice(dataModule(), shownInvoice()); }))
        return;
    if (paymentBox_->outcome(out))
        tdv::ui::messageBox(cardText("strstrInformation", "Information"),
                            cardText("strmsgConfirmRecalcul", "Recalcul bien effectué."));
}

// ---- header pick-lists ------------------------------------------------------------------------

void TfmFacture::setBlocked(bool on)
{
    if (!inEdition()) {
        blocked_->setChecked(!on);
        return;
    }
    tdv::db::Table &h = invoice_.header();
    if (!h.isEditing())
        h.edit();
    h.fieldByName(QStringLiteral("BLOQUE"))->setAsBoolean(on);
    h.post();
    blocked_->setChecked(on);
    updateButtons();
}

bool TfmFacture::unblocked()
{
    if (!invoice_.isOpen() || !tdv::data::isBlocked(invoice_.header()))
        return true;
    tdv::ui::warningBeep();
    tdv::ui::messageBox(cardText("strstrBloque", "Bloqué"), tdv::data::invoiceText("strmsgBlocked"),
                        tdv::ui::Icon::Warning);
    return false;
}

void TfmFacture::pickShippingMode()
{
    if (!inEdition() || !unblocked())
        return;
    std::optional<QString> id;
    if (!tdv::ui::guarded([&] { id = codePicker(QStringLiteral("ModeExpedition")); }) || !id || id->isEmpty())
        return;
    tdv::db::Table &h = invoice_.header();
    if (!h.isEditing())
        h.edit();
    h.fieldByName(QStringLiteral("expedition_id"))->setAsInteger(id->toInt());
    h.post();
    showHeaderModes();
}

void TfmFacture::pickPaymentMode()
{
    if (!inEdition() || !unblocked())
        return;
    std::optional<QString> id;
    QString label;
    if (!tdv::ui::guarded([&] {
            id = codePicker(QStringLiteral("ModeReglement"));
            if (id && !id->isEmpty())
                label = pickerName(QStringLiteral("ModeReglement"), *id);
        }) ||
        label.isEmpty())
        return;
    tdv::db::Table &h = invoice_.header();
    if (!h.isEditing())
        h.edit();
    h.fieldByName(QStringLiteral("mode_reglement"))->setAsString(label);
    h.post();
    showHeaderModes();
}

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

void TfmFacture::updateButtons()
{
    showMode(modeLabel_);
    const Mode m = mode();
    const bool browsing = m == Mode::Consultation;
    const bool any = browsing && view();
    for (const char *name : {"btnModifier", "btnSupprimer", "btnApercu", "btnImprimer"})
        findChild<QPushButton *>(QString::fromLatin1(name))->setEnabled(any);
    // A blocked invoice keeps its lines until it is unblocked.
    const bool lineEntry = !browsing && !blocked_->isChecked();
    for (const char *name : {"btnArticle", "btnDeleteLine"})
        if (auto *b = findChild<QToolButton *>(QString::fromLatin1(name)))
            b->setEnabled(lineEntry);
    linesGrid()->setReadOnly(!lineEntry);
    barcode_->setEnabled(lineEntry);
    blocked_->setEnabled(!browsing);
    barcode_->setVisible(!browsing);
    barcodeLabel_->setVisible(!browsing);
    if (browsing)
        noEcoTax_->setChecked(false);
    noEcoTax_->setVisible(!browsing);
    if (clientLookup_)
        clientLookup_->pickButton()->setEnabled(!browsing);
    for (const char *name : {"btnExpedition", "btnModeReglement", "spdAddClient"})
        if (auto *b = findChild<QToolButton *>(QString::fromLatin1(name)))
            b->setEnabled(!browsing);
    for (const char *name : {"cmnAddTax", "cmnCancelTax"})
        findChild<QPushButton *>(QString::fromLatin1(name))->setEnabled(browsing && any);
    findChild<QPushButton *>(QStringLiteral("cmdRecalculer"))->setEnabled(any);
    paymentBox_->setEnabled(browsing && any);
    freight_->setReadOnly(browsing);
    freightRate_->setReadOnly(browsing);
    prefix_->setReadOnly(browsing || m == Mode::Creation);
    number_->setReadOnly(browsing || (m == Mode::Creation && !AllowInputCode));
}

void TfmFacture::updateTotals()
{
    InvoiceTotals t;
    if (invoice_.isOpen())
        t = tdv::data::draftInvoiceTotals(dataModule(), invoice_, Currency::fromDouble(typedNumber(freight_)),
                                          typedNumber(freightRate_), noEcoTax_->isChecked());
    else if (view())
        t = tdv::data::invoiceTotals(dataModule().mydb, shownInvoice());
    const std::pair<const char *, Currency> values[] = {{"edTotalHT", t.totalHt},
                                                        {"edTotalRemise", t.remise},
                                                        {"edTotalApresRemise", t.netHt},
                                                        {"edTotalTVA", t.totalTva},
                                                        {"edAutreTaxe", t.autreTaxe},
                                                        {"edTotauxTaxes", t.totauxTaxes},
                                                        {"edMontantTvaFraisPort", t.fraisPortTva},
                                                        {"edFraisPortTtc", t.fraisPortTtc},
                                                        {"edEcoTaxe", t.ecotaxe},
                                                        {"edTotalTTC", t.totalTtc},
                                                        {"edTimbre", t.timbre},
                                                        {"edTotalNET", t.soldeDu},
                                                        {"edAcompte1", t.acompte},
                                                        {"edNetApayer", t.netAPayer}};
    for (const auto &[name, value] : values)
        totals_.value(QString::fromLatin1(name))->setText(money(value));
}

bool TfmFacture::createInvoice()
{
    if (invoice_.isOpen())
        return false;
    if (!openNew())
        return false;
    pickClient();
    return true;
}

void TfmFacture::pickClient()
{
    if (!inEdition() || !clientPicker)
        return;
    const std::optional<QString> code = clientPicker();
    if (code && !code->isEmpty())
        tdv::ui::guarded([&] { setClient(*code); });
}

void TfmFacture::setClient(const QString &code)
{
    const tdv::data::InvoiceClientChoice choice =
        tdv::data::invoiceClientChoice(dataModule(), code, mode() == Mode::Creation);
    if (!choice.ok())
        refuse(choice);
    if (choice.askCredit) {
        tdv::ui::warningBeep();
        const QString text =
            cardText("strmsgAllowedCredit", "Le crédit accordé à ce client est de :") + QStringLiteral(" ") +
            money(choice.credit) + QStringLiteral("\r") +
            cardText("strmsgTotalAchatClient", "Le total des achats pour ce client est de : ") +
            QStringLiteral(" ") + money(choice.balance) + QStringLiteral("\r") +
            cardText("strmsgMontantDisponible", "Le montant disponible est de") + QStringLiteral(" :  ") +
            money(choice.available) + QStringLiteral("\r") +
            cardText("strmsgContinue", "Aimeriez-vous continuer ?");
        if (tdv::ui::messageBox(cardText("strstrWarning", "Attention"), text, tdv::ui::Icon::Warning,
                                tdv::ui::Buttons::YesNo) != tdv::ui::mrYes)
            tdv::abortSilently();
    }
    tdv::db::Table &h = invoice_.header();
    if (!h.isEditing())
        h.edit();
    h.fieldByName(QStringLiteral("Code_client"))->setAsString(code);
    h.post();
    showExemption(code);
    updateTotals();
}

void TfmFacture::printShown(int mode)
{
    if (!inConsultation() || !view())
        return;
    CheckAccessLevel(mode == 1 ? 1 : 2);
    const std::unique_ptr<tdv::data::InvoiceReportSources> sources =
        tdv::data::invoiceReportSources(dataModule(), shownInvoice());
    if (!sources)
        return;
    TDataModule1::ReportComponent document;
    document.sources = sources->list();
    dataModule().LoadReport(document, mode, tdv::data::InvoiceModule);
}

void TfmFacture::queueShown()
{
    if (invoice_.isOpen() || !view())
        return;
    CheckAccessLevel(2);
    const std::unique_ptr<tdv::data::InvoiceReportSources> sources =
        tdv::data::invoiceReportSources(dataModule(), shownInvoice());
    if (!sources)
        return;
    // The queue names the document (number, date, client) from the module's
    // current invoice.
    tdv::db::Table &head = dataModule().Facture;
    if (head.isActive())
        head.refresh();
    else
        head.open();
    if (!head.locate(QStringLiteral("Num_Ligne"), shownInvoice()))
        return;
    TDataModule1::ReportComponent document;
    document.sources = sources->list();
    dataModule().SaveReportToSpooler(document, QStringLiteral("FC"), tdv::data::InvoiceModule,
                                     QStringLiteral("Facture ") +
                                         head.fieldByName(QStringLiteral("Num_Fact"))->asString(),
                                     AliasName, {}, {}, UserId, shownInvoice());
}

bool TfmFacture::modifyInvoice()
{
    if (invoice_.isOpen() || shownInvoice() <= 0)
        return false;
    return openDocument(shownInvoice());
}

bool TfmFacture::deleteShownInvoice()
{
    if (invoice_.isOpen() || !view())
        return false;
    const QString number = view()->header->fieldByName(QStringLiteral("Num_Fact"))->asString();
    if (tdv::ui::messageBox(cardText("strstrSuppression", "Suppression"),
                            cardText("strmsgConfirmDeleteItem", "Confirmez-vous la suppression de ") +
                                QStringLiteral("  ") + number + QStringLiteral(" ?"),
                            tdv::ui::Icon::Question, tdv::ui::Buttons::YesNo) != tdv::ui::mrYes)
        return false;
    const int id = shownInvoice();
    // The view holds no lock, but it goes before the rows it reads.
    dropView();
    SalesOutcome out;
    const bool ran = tdv::ui::guarded([&] { out = tdv::data::deleteInvoice(dataModule(), id); });
    if (ran && !out.ok()) {
        showInvoice(id);
        tdv::ui::guarded([&] { refuse(out); });
        return false;
    }
    if (!ran) {
        showInvoice(id);
        return false;
    }
    showAfterRemoval(id);
    return true;
}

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
        if (tdv::ui::messageBox(
                cardText("strstrWarning", "Attention"),
                code + QStringLiteral("  ") +
                    cardText("strmsgSoumisGestionTarif", "est soumis à la gestion des tarifs.") +
                    QStringLiteral("\r") + cardText("strmsgContinue", "Aimeriez-vous continuer ?"),
                tdv::ui::Icon::Question, tdv::ui::Buttons::YesNo) != tdv::ui::mrYes)
            return false;
    }
    SalesOutcome out;
    if (!tdv::ui::guarded([&] { out = tdv::data::addInvoiceArticle(dataModule(), invoice_, code); }))
        return false;
    if (!out.ok()) {
        tdv::ui::guarded([&] { refuse(out); });
        return false;
    }
    return true;
}

bool TfmFacture::scanBarcode(const QString &barcode)
{
    if (!invoice_.isOpen() || barcode.trimmed().isEmpty())
        return false;
    QString code;
    if (!tdv::ui::guarded(
            [&] { code = tdv::data::articleCodeForBarcode(dataModule().mydb, barcode.trimmed()); }))
        return false;
    if (code.isEmpty()) {
        tdv::ui::guarded(
            [&] { refuse(SalesOutcome::refused("strmsgBarcodeUnknown", QStringLiteral(" ") + barcode)); });
        return false;
    }
    return addArticle(code);
}
