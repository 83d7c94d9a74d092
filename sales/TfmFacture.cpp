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

// A cell sorted by its value (amount, date) rather than by its text.
class SortedItem : public QTableWidgetItem {
public:
    SortedItem(const QString &text, const QVariant &key) : QTableWidgetItem(text) { setData(kSortKey, key); }
    bool operator<(const QTableWidgetItem &other) const override
    {
        return QVariant::compare(data(kSortKey), other.data(kSortKey)) == QPartialOrdering::Less;
    }
    static constexpr int kSortKey = Qt::UserRole + 1;
};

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
    paymentBox_ = tdv::ui::named(new QGroupBox(cardText("tsReglement", "Règlements && Echéances"), this),
                                 QStringLiteral("tsReglement"));
    auto *payLayout = new QVBoxLayout(paymentBox_);
    payments_ = tdv::ui::named(new QTableWidget(0, 7, paymentBox_), QStringLiteral("dbgReglement"));
    payments_->setHorizontalHeaderLabels(
        {cardText("colNumReg", "Reg. n°"), cardText("colDateReg", "Date"), cardText("colMontant", "Montant"),
         cardText("colRegler", "Régler"), cardText("colEcheance", "Date échéance"),
         cardText("colMode", "Mode de règlement"), cardText("colReference", "Référence")});
    payments_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    payments_->setSelectionBehavior(QAbstractItemView::SelectRows);
    payments_->setSelectionMode(QAbstractItemView::SingleSelection);
    payments_->setToolTip(cardText("dbgReglement.Hint", "Cochez les lignes à traiter ensemble"));
    payments_->verticalHeader()->hide();
    payments_->horizontalHeader()->setStretchLastSection(true);
    payments_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // Room for a split in four and its settlement without scrolling.
    payments_->setMinimumHeight(150);
    payments_->setMaximumHeight(170);
    payLayout->addWidget(payments_);
    tdv::ui::connectAction(payments_, &QTableWidget::cellDoubleClicked, this, [this] { editSettlement(); });
    payments_->horizontalHeader()->setSortIndicatorShown(true);
    auto *payBar = new QHBoxLayout;
    settled_ = tdv::ui::named(new QLabel(paymentBox_), QStringLiteral("lblRegler"));
    left_ = tdv::ui::named(new QLabel(paymentBox_), QStringLiteral("lblResteAregler"));
    left_->setStyleSheet(QStringLiteral("color: red;"));
    payBar->addWidget(settled_);
    payBar->addWidget(left_);
    payBar->addStretch();
    // Two rows of commands: settling and the down payment beside the
    // amounts, the open lines' schedule under them.
    auto *scheduleBar = new QHBoxLayout;
    scheduleBar->addStretch();
    const auto payButton = [&](QHBoxLayout *bar, const char *name, const char *text,
                               void (TfmFacture::*run)()) {
        QPushButton *b = addButton(QString::fromLatin1(name), QString::fromUtf8(text), tdv::ui::mrNone, bar);
        tdv::ui::connectAction(b, &QPushButton::clicked, this, [this, run] { (this->*run)(); });
    };
    payButton(payBar, "cmnRegler", "&Régler", &TfmFacture::settlePayment);
    payButton(payBar, "cmnEditReglement", "Modifier règlement", &TfmFacture::editSettlement);
    payButton(payBar, "cmnCancelReglement", "Annuler règlement", &TfmFacture::cancelSettlement);
    payButton(payBar, "cmnDeleteReglement", "Supprimer", &TfmFacture::deleteUnsettled);
    payButton(payBar, "cmdAcompte", "Acompte", &TfmFacture::enterDownPayment);
    payButton(payBar, "mnCancelAcompte", "Annuler acompte", &TfmFacture::cancelDownPayment);
    payButton(scheduleBar, "cmnCreerReglement", "Créer/Régénérer règlement", &TfmFacture::regeneratePayment);
    payButton(scheduleBar, "cmnEcheancer", "Eclater le montant", &TfmFacture::splitPayment);
    payButton(scheduleBar, "cmnCorrigerMontant", "Corriger montant", &TfmFacture::correctPayment);
    payButton(scheduleBar, "cmnFusionner", "Fusionner", &TfmFacture::mergePayments);
    payButton(scheduleBar, "cmnDateEcheance", "Echéance…", &TfmFacture::setDueDate);
    payButton(scheduleBar, "cmnCancelEcheance", "Annuler l'échéance", &TfmFacture::clearDueDate);
    payLayout->addLayout(payBar);
    payLayout->addLayout(scheduleBar);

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
    const auto add = [this](const char *name, const char *text, QList<QPushButton *> &group) {
        QPushButton *b = addButton(QString::fromLatin1(name), QString::fromUtf8(text));
        group << b;
        return b;
    };
    QPushButton *first = add("btnFirst", "|<", browseButtons_);
    QPushButton *prior = add("btnPrior", "<", browseButtons_);
    QPushButton *next = add("btnNext", ">", browseButtons_);
    QPushButton *last = add("btnLast", ">|", browseButtons_);
    QPushButton *create = add("btnCreer", "&Créer", browseButtons_);
    QPushButton *modify = add("btnModifier", "&Modifier", browseButtons_);
    QPushButton *remove = add("btnSupprimer", "&Supprimer", browseButtons_);
    QPushButton *preview = add("btnApercu", "A&perçu", browseButtons_);
    QPushButton *print = add("btnImprimer", "&Imprimer", browseButtons_);
    QPushButton *recalc = add("cmdRecalculer", "Recalculer la fac&ture", browseButtons_);
    tdv::ui::connectAction(recalc, &QPushButton::clicked, this, [this] { recalculate(); });
    tdv::ui::connectAction(preview, &QPushButton::clicked, this, [this] { printShown(1); });
    tdv::ui::connectAction(print, &QPushButton::clicked, this, [this] { printShown(2); });
    for (const char *name : {"btnSave", "btnCancel"})
        editButtons_ << findChild<QPushButton *>(QString::fromLatin1(name));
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

TfmFacture::Mode TfmFacture::mode() const
{
    if (!invoice_.isOpen())
        return Mode::Consultation;
    return invoice_.isNew() ? Mode::Creation : Mode::Modification;
}

void TfmFacture::refuse(const SalesOutcome &out)
{
    tdv::ui::warningBeep();
    tdv::ui::messageBox(cardText("strstrInformation", "Information"), out.text(), tdv::ui::Icon::Warning);
    tdv::abortSilently();
}

void TfmFacture::startNew()
{
    view_.reset();
    if (SalesOutcome out = invoice_.openNew(); !out.ok())
        refuse(out);
}

void TfmFacture::startEdit(const QVariant &key)
{
    view_.reset();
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
    shown_ = saved.id;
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
    if (!showInvoice(shown_))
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
    if (!invoice_.isOpen()) {
        // Consultation: the stored invoice, read only.
        if (!view_ && shown_ > 0)
            view_ = tdv::data::openInvoiceView(dataModule().mydb, shown_);
        headerSource()->setDataSet(view_ ? view_->header.get() : nullptr);
        linesSource()->setDataSet(view_ ? view_->lines.get() : nullptr);
    }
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
    refreshPayments();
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
    if (invoice_.isOpen() || !view_)
        return;
    Currency sum;
    for (const tdv::data::InvoiceTaxRow &t : tdv::data::invoiceTaxes(dataModule(), shown_)) {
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

void TfmFacture::refreshPayments()
{
    payments_->setRowCount(0);
    settled_->clear();
    left_->clear();
    if (invoice_.isOpen() || !view_)
        return;
    Currency paid;
    // Shown in line order; a click on a column title sorts by that column
    // until the lines are shown again.
    payments_->setSortingEnabled(false);
    payments_->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    for (const tdv::data::ClientPaymentRow &r : tdv::data::clientPaymentList(dataModule())) {
        if (r.invoice != shown_)
            continue;
        const int row = payments_->rowCount();
        payments_->insertRow(row);
        const QStringList cells = {r.numReg,
                                   r.date.isValid() ? r.date.toString(QStringLiteral("dd/MM/yyyy"))
                                                    : QString(),
                                   money(r.amount),
                                   r.settled ? cardText("strstrYes", "Oui") : cardText("strstrNo", "Non"),
                                   r.due.isValid() ? r.due.toString(QStringLiteral("dd/MM/yyyy")) : QString(),
                                   r.modeLabel.isEmpty() ? r.codeReg : r.modeLabel,
                                   r.reference};
        const QVariant keys[] = {
            r.numReg,    r.date,     r.amount.toDouble(), r.settled, r.due.isValid() ? r.due : QDate(),
            cells.at(5), r.reference};
        for (int col = 0; col < cells.size(); ++col) {
            auto *item = new SortedItem(cells.at(col), keys[col]);
            if (col == 0) {
                item->setData(Qt::UserRole, r.id);
                item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
                item->setCheckState(Qt::Unchecked);
            }
            if (col == 2)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            if (col == 3 && r.settled) {
                QFont bold = item->font();
                bold.setBold(true);
                item->setFont(bold);
                item->setBackground(QColor(0, 255, 0));
            }
            payments_->setItem(row, col, item);
        }
        if (r.settled)
            paid += r.amount;
    }
    payments_->setSortingEnabled(true);
    if (payments_->rowCount() > 0)
        payments_->selectRow(0);
    const InvoiceTotals t = tdv::data::invoiceTotals(dataModule().mydb, shown_);
    settled_->setText(cardText("lblRegler", "Régler ?") + QStringLiteral(" ") +
                      dataModule().StatusReglement(paid, t.soldeDu));
    left_->setText(cardText("lblResteAreglerTitre", "Reste à régler :") + QStringLiteral(" ") +
                   money(t.soldeDu - paid));
}

void TfmFacture::setCurrentPayment(int row)
{
    payments_->selectRow(row);
}

int TfmFacture::currentPaymentLine() const
{
    const int row = payments_->currentRow();
    if (row < 0 || !payments_->item(row, 0))
        return 0;
    return payments_->item(row, 0)->data(Qt::UserRole).toInt();
}

bool TfmFacture::paymentOutcome(const SalesOutcome &out)
{
    const int row = payments_->currentRow();
    const int id = shown_;
    const QList<int> ticked = tickedPaymentLines();
    view_.reset();
    showInvoice(id);
    if (row >= 0 && row < payments_->rowCount())
        payments_->selectRow(row);
    if (!out.ok()) {
        // A refused command leaves the ticks as the user set them.
        for (int r = 0; r < payments_->rowCount(); ++r)
            if (ticked.contains(payments_->item(r, 0)->data(Qt::UserRole).toInt()))
                tickPayment(r);
        tdv::ui::warningBeep();
        tdv::ui::messageBox(cardText("strstrInformation", "Information"), out.text(), tdv::ui::Icon::Warning);
        return false;
    }
    return true;
}

bool TfmFacture::browsing()
{
    if (mode() == Mode::Consultation)
        return true;
    tdv::ui::warningBeep();
    tdv::ui::messageBox(cardText("strstrInformation", "Information"),
                        cardText("strmsgMustExecuteOnBrowseMode",
                                 "Veuillez effectuer cette opération en mode consultation."));
    return false;
}

bool TfmFacture::editingHeader()
{
    if (mode() != Mode::Consultation)
        return true;
    tdv::ui::warningBeep();
    tdv::ui::messageBox(cardText("strstrInformation", "Information"),
                        cardText("strmsgMustExecuteOnEDitInsertMode",
                                 "Vous devez effectuer cette opération en mode édition."));
    return false;
}

namespace {

bool noPaymentLine()
{
    tdv::ui::warningBeep();
    tdv::ui::messageBox(cardText("strstrInformation", "Information"),
                        cardText("strmsgThereIsnoLineGenerated", "Aucune ligne de règlement disponible."));
    return false;
}

} // namespace

void TfmFacture::tickPayment(int row, bool ticked)
{
    if (QTableWidgetItem *item = payments_->item(row, 0))
        item->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
}

QList<int> TfmFacture::tickedPaymentLines() const
{
    QList<int> out;
    for (int row = 0; row < payments_->rowCount(); ++row)
        if (QTableWidgetItem *item = payments_->item(row, 0); item && item->checkState() == Qt::Checked)
            out << item->data(Qt::UserRole).toInt();
    return out;
}

int TfmFacture::singlePaymentLine()
{
    if (!browsing())
        return 0;
    const QList<int> ticked = tickedPaymentLines();
    if (ticked.size() > 1) {
        tdv::ui::warningBeep();
        tdv::ui::messageBox(
            cardText("strstrInformation", "Information"),
            cardText("strmsgOnlyOnAline", "Cette commande ne s'applique qu'à une seule ligne."));
        return 0;
    }
    const int line = ticked.isEmpty() ? currentPaymentLine() : ticked.front();
    if (line <= 0)
        noPaymentLine();
    return line;
}

QList<int> TfmFacture::paymentLinesToWork()
{
    if (!browsing())
        return {};
    QList<int> lines = tickedPaymentLines();
    if (lines.isEmpty() && currentPaymentLine() > 0)
        lines << currentPaymentLine();
    if (lines.isEmpty())
        noPaymentLine();
    return lines;
}

std::optional<tdv::data::PaymentLineView> TfmFacture::paymentLineOf(int line, bool settled)
{
    if (line <= 0)
        return std::nullopt;
    std::optional<tdv::data::PaymentLineView> p = tdv::data::readPaymentLine(dataModule().mydb, line);
    if (!p) {
        paymentOutcome(SalesOutcome::refused("strmsgLineGone"));
        return std::nullopt;
    }
    if (p->settled != settled) {
        paymentOutcome(SalesOutcome::refused(settled ? "strmsgOnlyLinePayed" : "strmsgLinePayed"));
        return std::nullopt;
    }
    return p;
}

void TfmFacture::settlePayment()
{
    const int line = singlePaymentLine();
    const std::optional<tdv::data::PaymentLineView> p = paymentLineOf(line, false);
    if (!p)
        return;
    TfrmFicheReglement card(this);
    card.SetTypeTiers(QStringLiteral("C"));
    const QString client = view_->header->fieldByName(QStringLiteral("Code_client"))->asString();
    card.setTotalAvoirs(tdv::data::availableCreditNotes(dataModule().mydb, client));
    card.loadAmount(p->amount);
    if ((onPaymentCard ? onPaymentCard(card) : card.Execute()) != tdv::ui::mrOk)
        return;
    paymentOutcome(tdv::data::settlePayment(dataModule(), line, card.entry()));
}

void TfmFacture::cancelSettlement()
{
    if (const QList<int> lines = paymentLinesToWork(); !lines.isEmpty())
        paymentOutcome(tdv::data::cancelSettlements(dataModule(), lines));
}

void TfmFacture::editSettlement()
{
    const int line = singlePaymentLine();
    const std::optional<tdv::data::PaymentLineView> p = paymentLineOf(line, true);
    if (!p)
        return;
    TfrmFicheReglement card(this);
    card.SetTypeTiers(QStringLiteral("C"));
    card.loadLine(*p);
    if ((onPaymentCard ? onPaymentCard(card) : card.Execute()) != tdv::ui::mrOk)
        return;
    paymentOutcome(tdv::data::editSettlement(dataModule(), line, card.entry()));
}

void TfmFacture::deleteUnsettled()
{
    if (const QList<int> lines = paymentLinesToWork(); !lines.isEmpty())
        paymentOutcome(tdv::data::deleteUnsettledLines(dataModule(), lines));
}

void TfmFacture::splitPayment()
{
    const int line = singlePaymentLine();
    if (line <= 0)
        return;
    TfrmEcheance split(this);
    if ((onSplit ? onSplit(split) : split.Execute()) != tdv::ui::mrOk)
        return;
    paymentOutcome(tdv::data::splitLine(
        dataModule(), line, split.byNumber() ? tdv::data::Split::ByNumber : tdv::data::Split::ByAmount,
        split.value()));
}

void TfmFacture::correctPayment()
{
    const int line = singlePaymentLine();
    const std::optional<tdv::data::PaymentLineView> p = paymentLineOf(line, false);
    if (!p)
        return;
    TfrmInputBoxNumeric box(this);
    box.setWindowTitle(cardText("strstrCorrectionMontant", "Correction montant"));
    box.Label1->setText(
        cardText("strmsgEnterNewAmount", "Veuillez indiquer le nouveau montant du règlement"));
    box.edNumeric->setValue(p->amount.toDouble());
    if ((onAmountBox ? onAmountBox(box) : box.Execute()) != tdv::ui::mrOk)
        return;
    paymentOutcome(
        tdv::data::correctAmount(dataModule(), line, Currency::fromDouble(box.edNumeric->value())));
}

void TfmFacture::regeneratePayment()
{
    if (!browsing() || shown_ <= 0)
        return;
    paymentOutcome(tdv::data::insertOpenLine(dataModule(), shown_));
}

void TfmFacture::mergePayments()
{
    if (!browsing() || !view_)
        return;
    tdv::ui::defaultBeep();
    if (tdv::ui::messageBox(
            cardText("strstrWarning", "Attention"),
            cardText("strmsgGrouperReglement",
                     "Cette commande vous permet de grouper en un seul règlement les règlements "
                     "sélectionnés.\rLes lignes doivent être cochées. Voulez-vous continuer ?"),
            tdv::ui::Icon::Question, tdv::ui::Buttons::YesNo) != tdv::ui::mrYes)
        return;
    const QList<int> lines = tickedPaymentLines();
    if (lines.isEmpty()) {
        tdv::ui::warningBeep();
        tdv::ui::messageBox(cardText("strstrError", "Erreur"),
                            tdv::data::invoiceText("strmsgLineNotSelected"), tdv::ui::Icon::Error);
        return;
    }
    paymentOutcome(tdv::data::mergeLines(dataModule(), lines));
}

void TfmFacture::setDueDate()
{
    // A settled line is refused before the date is asked.
    const int line = singlePaymentLine();
    if (line <= 0)
        return;
    if (const auto p = tdv::data::readPaymentLine(dataModule().mydb, line); p && p->settled) {
        paymentOutcome(SalesOutcome::refused("strmsgMustDeletePayment"));
        return;
    }
    std::optional<QDate> due;
    if (dueDatePicker) {
        due = dueDatePicker();
    } else {
        QDialog dialog(this);
        dialog.setWindowTitle(cardText("strstrSelectEcheance", "Sélectionner une échéance"));
        auto *calendar = new QCalendarWidget(&dialog);
        calendar->setSelectedDate(QDate::currentDate().addDays(1));
        auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
        connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
        connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
        auto *box = new QVBoxLayout(&dialog);
        box->addWidget(calendar);
        box->addWidget(buttons);
        if (dialog.exec() == QDialog::Accepted)
            due = calendar->selectedDate();
    }
    if (!due)
        return;
    paymentOutcome(tdv::data::setDueDate(dataModule(), line, *due));
}

void TfmFacture::clearDueDate()
{
    const int line = singlePaymentLine();
    if (line <= 0)
        return;
    paymentOutcome(tdv::data::clearDueDate(dataModule(), line));
}

void TfmFacture::enterDownPayment()
{
    if (!browsing() || shown_ <= 0)
        return;
    TfmAcompte down(this);
    down.SetTypePiece(QStringLiteral("FC"));
    down.SetMontantPiece(tdv::data::invoiceTotals(dataModule().mydb, shown_).netAPayer);
    if ((onDownPayment ? onDownPayment(down) : down.Execute()) != tdv::ui::mrOk)
        return;
    paymentOutcome(tdv::data::enterDownPayment(dataModule(), shown_, down.entry()));
}

void TfmFacture::cancelDownPayment()
{
    if (!browsing() || shown_ <= 0)
        return;
    paymentOutcome(tdv::data::cancelDownPayment(dataModule(), shown_));
}

// ---- other taxes and totals ---------------------------------------------------------------------

void TfmFacture::addTax()
{
    if (!browsing() || !view_)
        return;
    // A blocked or validated invoice is refused before the dialog opens.
    if (view_->header->fieldByName(QStringLiteral("Valider"))->asBoolean()) {
        paymentOutcome(SalesOutcome::refused("strmsgValidated"));
        return;
    }
    if (view_->header->fieldByName(QStringLiteral("BLOQUE"))->asBoolean()) {
        paymentOutcome(SalesOutcome::refused("strmsgBlocked"));
        return;
    }
    TfrmAddTaxe dialog(this);
    if ((onAddTax ? onAddTax(dialog) : dialog.Execute()) != tdv::ui::mrOk)
        return;
    const tdv::data::InvoiceTaxChoice tax{dialog.TaxCode(), dialog.edTaux->value(), dialog.Ordre,
                                          dialog.TaxByRate};
    SalesOutcome out;
    if (!tdv::ui::guarded([&] { out = tdv::data::addInvoiceTax(dataModule(), shown_, tax); }))
        return;
    paymentOutcome(out);
    tabs_->setCurrentIndex(1);
}

void TfmFacture::removeTax()
{
    if (!browsing() || !view_)
        return;
    const int row = taxes_->currentRow();
    if (row < 0 || !taxes_->item(row, 0))
        return;
    const int taxLine = taxes_->item(row, 0)->data(Qt::UserRole).toInt();
    SalesOutcome out;
    if (!tdv::ui::guarded([&] { out = tdv::data::removeInvoiceTax(dataModule(), shown_, taxLine); }))
        return;
    paymentOutcome(out);
    tabs_->setCurrentIndex(1);
}

void TfmFacture::recalculate()
{
    if (!browsing() || !view_)
        return;
    SalesOutcome out;
    if (!tdv::ui::guarded([&] { out = tdv::data::recalculateInvoice(dataModule(), shown_); }))
        return;
    if (paymentOutcome(out))
        tdv::ui::messageBox(cardText("strstrInformation", "Information"),
                            cardText("strmsgConfirmRecalcul", "Recalcul bien effectué."));
}

// ---- header pick-lists ------------------------------------------------------------------------

void TfmFacture::setBlocked(bool on)
{
    if (!editingHeader()) {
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
    if (!editingHeader() || !unblocked())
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
    if (!editingHeader() || !unblocked())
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
    const Mode m = mode();
    const bool browsing = m == Mode::Consultation;
    for (QPushButton *b : browseButtons_)
        b->setEnabled(browsing);
    for (QPushButton *b : editButtons_)
        b->setEnabled(!browsing);
    const bool any = browsing && shown_ > 0 && view_;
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
    QString caption;
    switch (m) {
    case Mode::Consultation:
        caption = cardText("strstrInvoicesBrowseMode", "Factures clients - (Consultation)");
        break;
    case Mode::Creation:
        caption = cardText("strstrCreationFacture", "Création facture");
        break;
    case Mode::Modification:
        caption = cardText("strstrEditingInvoice", "Modification facture");
        break;
    }
    modeLabel_->setText(caption);
    setWindowTitle(caption);
}

void TfmFacture::updateTotals()
{
    InvoiceTotals t;
    if (invoice_.isOpen())
        t = tdv::data::draftInvoiceTotals(dataModule(), invoice_, Currency::fromDouble(typedNumber(freight_)),
                                          typedNumber(freightRate_), noEcoTax_->isChecked());
    else if (view_)
        t = tdv::data::invoiceTotals(dataModule().mydb, shown_);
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

bool TfmFacture::showInvoice(int invoiceId)
{
    if (invoice_.isOpen())
        return false;
    std::unique_ptr<tdv::data::InvoiceView> v;
    if (invoiceId > 0 &&
        !tdv::ui::guarded([&] { v = tdv::data::openInvoiceView(dataModule().mydb, invoiceId); }))
        return false;
    if (!v)
        return false;
    headerSource()->setDataSet(nullptr);
    linesSource()->setDataSet(nullptr);
    view_ = std::move(v);
    shown_ = invoiceId;
    rebound();
    return true;
}

void TfmFacture::step(int where)
{
    if (invoice_.isOpen())
        return;
    const QList<int> ids = tdv::data::invoiceIds(dataModule().mydb);
    if (ids.isEmpty()) {
        shown_ = 0;
        headerSource()->setDataSet(nullptr);
        linesSource()->setDataSet(nullptr);
        view_.reset();
        rebound();
        return;
    }
    qsizetype at = ids.indexOf(shown_);
    if (where == -2)
        at = 0;
    else if (where == 2)
        at = ids.size() - 1;
    else if (at < 0)
        at = where < 0 ? 0 : ids.size() - 1;
    else
        at = std::clamp<qsizetype>(at + where, 0, ids.size() - 1);
    showInvoice(ids.at(at));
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
    if (!editingHeader() || !clientPicker)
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
    if (invoice_.isOpen()) {
        tdv::ui::warningBeep();
        tdv::ui::messageBox(cardText("strstrInformation", "Information"),
                            cardText("strmsgMustExecuteOnBrowseMode",
                                     "Veuillez effectuer cette opération en mode consultation."));
        return;
    }
    if (!view_)
        return;
    CheckAccessLevel(mode == 1 ? 1 : 2);
    const std::unique_ptr<tdv::data::InvoiceReportSources> sources =
        tdv::data::invoiceReportSources(dataModule(), shown_);
    if (!sources)
        return;
    TDataModule1::ReportComponent document;
    document.sources = sources->list();
    dataModule().LoadReport(document, mode, tdv::data::InvoiceModule);
}

void TfmFacture::queueShown()
{
    if (invoice_.isOpen() || !view_)
        return;
    CheckAccessLevel(2);
    const std::unique_ptr<tdv::data::InvoiceReportSources> sources =
        tdv::data::invoiceReportSources(dataModule(), shown_);
    if (!sources)
        return;
    // The queue names the document (number, date, client) from the module's
    // current invoice.
    tdv::db::Table &head = dataModule().Facture;
    if (head.isActive())
        head.refresh();
    else
        head.open();
    if (!head.locate(QStringLiteral("Num_Ligne"), shown_))
        return;
    TDataModule1::ReportComponent document;
    document.sources = sources->list();
    dataModule().SaveReportToSpooler(document, QStringLiteral("FC"), tdv::data::InvoiceModule,
                                     QStringLiteral("Facture ") +
                                         head.fieldByName(QStringLiteral("Num_Fact"))->asString(),
                                     AliasName, {}, {}, UserId, shown_);
}

bool TfmFacture::modifyInvoice()
{
    if (invoice_.isOpen() || shown_ <= 0)
        return false;
    return openDocument(shown_);
}

bool TfmFacture::deleteShownInvoice()
{
    if (invoice_.isOpen() || !view_)
        return false;
    const QString number = view_->header->fieldByName(QStringLiteral("Num_Fact"))->asString();
    if (tdv::ui::messageBox(cardText("strstrSuppression", "Suppression"),
                            cardText("strmsgConfirmDeleteItem", "Confirmez-vous la suppression de ") +
                                QStringLiteral("  ") + number + QStringLiteral(" ?"),
                            tdv::ui::Icon::Question, tdv::ui::Buttons::YesNo) != tdv::ui::mrYes)
        return false;
    const int id = shown_;
    // The view holds no lock, but it goes before the rows it reads.
    headerSource()->setDataSet(nullptr);
    linesSource()->setDataSet(nullptr);
    view_.reset();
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
    const QList<int> ids = tdv::data::invoiceIds(dataModule().mydb);
    int nextId = 0;
    for (int i : ids)
        if (i < id)
            nextId = i;
    if (!nextId && !ids.isEmpty())
        nextId = ids.front();
    shown_ = nextId;
    if (!showInvoice(nextId))
        rebound();
    return true;
}

bool TfmFacture::addArticle(const QString &code)
{
    if (!invoice_.isOpen())
        return false;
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
