/*
 * Implements the reception card on the document window frame, together with
 * TfmArticleReceptionner, the dialog listing an order's lines to receive. The card's header and
 * line grids come from receptionSpec, while edits go through reception_, a unit of work whose
 * outcomes are shown by tell. startNew and startEdit open it, commit saves it with the prefix,
 * number and delivery boxes, and rollback and finish cancel it. After each change, rebound copies
 * the header back into the boxes and radio buttons. A reception is either direct, with articles
 * picked from the catalogue, or from a supplier order, with lines taken from that order's
 * remaining quantities.
 */
#include "purchasing/TfmReception.h"

#include "purchasing/PurchaseWindows.h"

#include "datalayer/TDataModule1.h"
#include "datalayer/purchasing/PurchasePrint.h"
#include "datalayer/purchasing/SupplierOrders.h"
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
#include "platform/ui/kit/RowTable.h"
#include "shell/kit/Pickers.h"

#include "catalogue/ArticlePicker.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

using tdv::data::PurchaseOutcome;

namespace {

// Looks the text up under TfmReception and the given key, passing the French text along with it.
QString cardText(const char *key, const char *french)
{
    return tdv::i18n::message(QStringLiteral("TfmReception"), QString::fromLatin1(key),
                              QString::fromUtf8(french));
}

// Describes the card to the frame: document kind BR, header fields bound to Code_Four,
// Date_Reception and Note, the line columns, and which named controls belong to browsing and which
// to editing.
DocumentWindowSpec receptionSpec()
{
    DocumentWindowSpec spec;
    spec.kind = tdv::data::documentKind(u"BR");
    spec.systemName = QStringLiteral("TfmReception");
    spec.caption = QStringLiteral("Réception marchandise");
    spec.header = {
        {QStringLiteral("lblFour"), QStringLiteral("Four. :"), QStringLiteral("Code_Four"),
         QStringLiteral("fournisseur")},
        {QStringLiteral("lblDate"), QStringLiteral("Date :"), QStringLiteral("Date_Reception"), {}},
        {QStringLiteral("lblNote"), QStringLiteral("Observations :"), QStringLiteral("Note"), {}}};
    spec.lineColumns = {
        {QStringLiteral("Code_article"), QStringLiteral("Article"), 100},
        {QStringLiteral("Qte_recu"), QStringLiteral("Qté reçu"), 75, QStringLiteral("0.00")},
        {QStringLiteral("Qte_commande"), QStringLiteral("Qté cdée"), 75, QStringLiteral("0.00")},
        {QStringLiteral("Pu"), QStringLiteral("Pu"), 85, QStringLiteral("0.00")},
        {QStringLiteral("CODE_DEPOT"), QStringLiteral("Dépôt"), 60},
        {QStringLiteral("VnomEmplacement"), QStringLiteral("Emplacement"), 120},
        {QStringLiteral("Num_commande"), QStringLiteral("Cde n°"), 75}};
    // Adds the reception line's extra fields to the line table the card views.
    spec.viewLines = [](tdv::db::Table &lines) { tdv::data::addReceptionLineFields(lines); };
    spec.choices = {{QStringLiteral("lblModeLivraison"), QStringLiteral("Mode livraison :"),
                     QStringLiteral("expedition_id"), QStringLiteral("ModeExpedition"),
                     QStringLiteral("edExpedition"), QStringLiteral("btnExpedition")}};
    // The line field the frame treats as the quantity.
    spec.quantityField = QStringLiteral("Qte_recu");
    spec.browseCaption = {QStringLiteral("strstrBrowseMode"),
                          QStringLiteral("Réception marchandise - (mode consultation)")};
    spec.createCaption = {QStringLiteral("strstrTraitement"),
                          QStringLiteral("Traitement livraison fournisseur")};
    spec.modifyCaption = {QStringLiteral("strstrTraitement"),
                          QStringLiteral("Traitement livraison fournisseur")};
    for (const char *name : {"btnFirst", "btnPrior", "btnNext", "btnLast", "btnCreer", "btnModifier",
                             "btnSupprimer", "btnApercu", "btnImprimer"})
        spec.browseControls << QString::fromLatin1(name);
    spec.editControls = {QStringLiteral("btnSave"),     QStringLiteral("btnCancel"),
                         QStringLiteral("btnArticle"),  QStringLiteral("btnDeleteLine"),
                         QStringLiteral("btnCommande"), QStringLiteral("cmdEmplacement")};
    return spec;
}

} // namespace

// ---- "Marchandise à réceptionner" ---------------------------------------------------------

TfmArticleReceptionner::TfmArticleReceptionner(QWidget *owner,
                                               const QList<tdv::data::OrderLineToReceive> &lines)
    : Form(owner, QStringLiteral("TfmArticleReceptionner")), lines_(lines)
{
    setWindowTitle(tdv::i18n::message(objectName(), QStringLiteral("strstrCaption"),
                                      QStringLiteral("Marchandise à réceptionner")));
    auto *layout = new QVBoxLayout(this);
    // Read-only table with one row per line given and five columns.
    grid = tdv::ui::named(new QTableWidget(int(lines.size()), 5, this), QStringLiteral("grdLignes"));
    grid->setHorizontalHeaderLabels({QStringLiteral("code"), QStringLiteral("désignation"),
                                     QStringLiteral("qté cdée"), QStringLiteral("qté reçue"),
                                     QStringLiteral("pu")});
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->verticalHeader()->hide();
    grid->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    for (int r = 0; r < lines.size(); ++r) {
        const auto &l = lines.at(r);
        const QStringList values{l.article, l.name, QString::number(l.ordered, 'f', 2),
                                 QString::number(l.received, 'f', 2), QString::number(l.pu, 'f', 2)};
        for (int c = 0; c < values.size(); ++c) {
            auto *item = new QTableWidgetItem(values.at(c));
            // Fully received lines are painted green in every cell, matching the legend below.
            if (l.fullyReceived())
                item->setBackground(QColor(0, 255, 0));
            grid->setItem(r, c, item);
        }
    }
    layout->addWidget(grid, 1);
    auto *legend =
        tdv::ui::named(new QLabel(tdv::i18n::message(objectName(), QStringLiteral("lblLegende.Caption"),
                                                     QStringLiteral("entièrement livrée"))),
                       QStringLiteral("lblLegende"));
    legend->setStyleSheet(QStringLiteral("background: #00ff00; padding: 2px;"));
    layout->addWidget(legend);
    QPushButton *ok = addButton(QStringLiteral("cmdOk"), QStringLiteral("&OK"));
    addButton(QStringLiteral("cmdAnnuler"), QStringLiteral("&Annuler"), tdv::ui::mrNo);
    // OK chooses the current row and a double-click chooses the clicked row; both go through
    // choose.
    tdv::ui::connectAction(ok, &QPushButton::clicked, this, [this] { choose(grid->currentRow()); });
    connect(grid, &QTableWidget::cellDoubleClicked, this, [this](int row) { choose(row); });
    resize(620, 360);
    translate();
}

int TfmArticleReceptionner::Execute()
{
    return execute();
}

// Returns false and leaves the dialog open for a row out of range, e.g. -1 when nothing is
// selected. A fully received line shows a message and closes with mrNo, so the caller gets no key.
// Any other line stores its key and closes with mrOk.
bool TfmArticleReceptionner::choose(int row)
{
    if (row < 0 || row >= lines_.size())
        return false;
    if (lines_.at(row).fullyReceived()) {
        tdv::ui::messageBox(QStringLiteral("Information"), tdv::data::purchaseText("strmsgFullyReceived"));
        done(tdv::ui::mrNo);
        return false;
    }
    chosen_ = lines_.at(row).key;
    done(tdv::ui::mrOk);
    return true;
}

// ---- the card -------------------------------------------------------------------------------

TfmReception::TfmReception(QWidget *owner, TDataModule1 &dm)
    : DocumentWindow(owner, dm, receptionSpec()), reception_(dm)
{
    // The frame edits the unit of work's document.
    useEdit(reception_.document());
    // In order mode the catalogue is not used: pickLine offers the order's lines, and nullopt
    // tells the frame nothing was picked. In direct mode, a cancelled catalogue pick (empty code)
    // also gives nullopt.
    articlePicker = [this]() -> std::optional<QString> {
        if (!isDirect()) {
            pickLine();
            return std::nullopt;
        }
        const QString code = tdv::catalogue::pickArticle(this);
        if (code.isEmpty())
            return std::nullopt;
        return code;
    };
    // A refused article stops the frame's flow silently; addArticle has already shown the refusal
    // through tell.
    hooks.articleChosen = [this](const QString &code) {
        if (!addArticle(code))
            tdv::abortSilently();
    };
    confirm = [this](const QString &caption, const QString &text) {
        tdv::ui::warningBeep();
        return tdv::ui::messageBox(caption, text, tdv::ui::Icon::Question, tdv::ui::Buttons::YesNo, this) ==
               tdv::ui::mrYes;
    };
    // The picker returns an order number, which is turned into the order's id.
    orderPicker = [this]() -> std::optional<QString> {
        const std::optional<QString> number = pickCode(QStringLiteral("CommandeFour"));
        if (!number)
            return std::nullopt;
        return tdv::data::supplierOrderIdByNumber(dataModule().mydb, *number);
    };
    // A dialog closed with OK but key 0 still counts as no choice.
    orderLinePicker = [this](const QList<tdv::data::OrderLineToReceive> &lines) -> std::optional<int> {
        TfmArticleReceptionner dialog(this, lines);
        if (dialog.Execute() != tdv::ui::mrOk || dialog.chosenKey() == 0)
            return std::nullopt;
        return dialog.chosenKey();
    };

    tdv::ui::kit::FormRows &rows = headerRows();
    rbDirect_ = tdv::ui::named(new QRadioButton(cardText("rbDirecte.Caption", "directe"), headerPanel()),
                               QStringLiteral("rbDirecte"));
    rbOrder_ =
        tdv::ui::named(new QRadioButton(cardText("rbCommande.Caption", "depuis une commande"), headerPanel()),
                       QStringLiteral("rbCommande"));
    // Cards start direct. Only rbDirect_'s toggled signal is connected; since the two buttons are
    // exclusive, clicking either one toggles it.
    rbDirect_->setChecked(true);
    rows.add(QStringLiteral("lblGenre"), QStringLiteral("Réception :"),
             QList<QWidget *>{rbDirect_, rbOrder_});
    connect(rbDirect_, &QRadioButton::toggled, this, [this](bool on) { setDirect(on); });
    order_ = tdv::ui::named(new QLineEdit(headerPanel()), QStringLiteral("edNumCommande"));
    // Read only: the order number is filled in by rebound after chooseOrder and is never typed.
    order_->setReadOnly(true);
    order_->setMaximumWidth(110);
    auto *pickOrder =
        tdv::ui::named(new QPushButton(QStringLiteral("…"), headerPanel()), QStringLiteral("btnCommande"));
    pickOrder->setMaximumWidth(32);
    tdv::ui::connectAction(pickOrder, &QPushButton::clicked, this, [this] {
        if (const std::optional<QString> id = orderPicker())
            chooseOrder(*id);
    });
    rows.add(QStringLiteral("lblCommande"), QStringLiteral("Cde n° :"), QList<QWidget *>{order_, pickOrder});
    delivery_ = tdv::ui::named(new QLineEdit(headerPanel()), QStringLiteral("edNumLivraison"));
    // The supplier's delivery number, at most 8 characters; takeOrderLine requires it before
    // taking an order line.
    delivery_->setMaxLength(8);
    rows.add(QStringLiteral("lblNumLivraison"), QStringLiteral("N° livraison :"), delivery_);
    prefix_ = tdv::ui::named(new QLineEdit(headerPanel()), QStringLiteral("edCodeBase"));
    prefix_->setMaxLength(2);
    prefix_->setMaximumWidth(40);
    prefix_->setToolTip(cardText("edCodeBase.Hint", "préfixe du numéro de la pièce"));
    // The prefix accepts up to two letters; the number below accepts up to six digits or dots.
    prefix_->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[A-Za-z]{0,2}")), prefix_));
    number_ = tdv::ui::named(new QLineEdit(headerPanel()), QStringLiteral("edNumReception"));
    number_->setMaxLength(6);
    number_->setMaximumWidth(90);
    number_->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9.]{0,6}")), number_));
    rows.add(QStringLiteral("lblNumero"), QStringLiteral("N° réception :"),
             QList<QWidget *>{prefix_, number_});
    addChoices();
    total_ = tdv::ui::named(new QLabel(totalsPanel()), QStringLiteral("lblNbLignes"));
    if (auto *form = totalsPanel()->layout())
        form->addWidget(total_);

    const auto add = [this](const char *name, const char *text, auto run) {
        QPushButton *b =
            addButton(QString::fromLatin1(name), cardText((QByteArray(name) + ".Caption").constData(), text));
        tdv::ui::connectAction(b, &QPushButton::clicked, this, run);
    };
    add("btnFirst", "|<", [this] { step(-2); });
    add("btnPrior", "<", [this] { step(-1); });
    add("btnNext", ">", [this] { step(1); });
    add("btnLast", ">|", [this] { step(2); });
    add("btnCreer", "&Créer", [this] { createReception(); });
    add("btnModifier", "&Modifier", [this] { modifyReception(); });
    add("btnSupprimer", "&Supprimer", [this] { cancelShownReception(); });
    add("btnApercu", "A&perçu", [this] { printShown(1); });
    add("btnImprimer", "&Imprimer", [this] { printShown(2); });
    // Barcode entry feeds receiveArticle, which either adds a direct line or takes the order line
    // for the scanned article.
    addPurchaseBarcodeEntry(*this, dm.mydb, [this](const QString &code) { return receiveArticle(code); });
    // One "Annuler ligne" for every mode (the frame's own works in edition only).
    findChild<QWidget *>(QStringLiteral("btnDeleteLine"))->hide();
    tdv::ui::connectAction(addLineCommand(QStringLiteral("cmdAnnulerLigne"),
                                          cardText("cmdAnnulerLigne.Caption", "&Annuler ligne")),
                           &QToolButton::clicked, this, [this] { cancelLine(); });
    // The location code that is picked is read as an integer id.
    placePicker = []() -> std::optional<int> {
        if (const std::optional<QString> id = pickCode(QStringLiteral("emplacement")))
            return id->toInt();
        return std::nullopt;
    };
    tdv::ui::connectAction(
        addLineCommand(QStringLiteral("cmdEmplacement"), cardText("cmdEmplacement.Caption", "Emplacement…")),
        &QToolButton::clicked, this, [this] { chooseLinePlace(); });
    // The deliveries of the order, in place of the lines (F11).
    deliveries_ =
        new tdv::ui::kit::RowTable(this, QStringLiteral("dbgLivraisons"), QStringLiteral("TfmReception"),
                                   {{"Code_Reception", "réception n°", 85},
                                    {"Num_reception", "livraison n°", 85},
                                    {"date_reception", "date", 80},
                                    {"Code_article", "Article", 95},
                                    {"Nom_article", "Désignation", 200},
                                    {"qte_recu", "qté reçu", 70, "0.00"},
                                    {"qte_commande", "qté cdée", 70, "0.00"},
                                    {"pu", "pu", 80, "0.00"}});
    deliveries_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    deliveries_->setSelectionBehavior(QAbstractItemView::SelectRows);
    deliveries_->hide();
    // Placed right after the lines grid in the same column; toggleDeliveries shows only one of the
    // two at a time.
    linesColumn()->insertWidget(linesColumn()->indexOf(linesGrid()) + 1, deliveries_, 1);
    // The row key is a reception id. The table is hidden first, then that reception is shown in
    // the card.
    connect(deliveries_, &QTableWidget::cellDoubleClicked, this, [this](int row) {
        const QString id = deliveries_->keyAt(row).toString();
        toggleDeliveries();
        showReception(id);
    });
    deliveriesButton_ = addLineCommand(QStringLiteral("cmdVoirLivraisons"),
                                       cardText("strstrShowDeliveries", "Voir livraisons cde en cours"));
    deliveriesButton_->setShortcut(QKeySequence(Qt::Key_F11));
    tdv::ui::connectAction(deliveriesButton_, &QToolButton::clicked, this, [this] { toggleDeliveries(); });
    resize(900, 580);
    translate();
    showMode();
}

TfmReception::~TfmReception()
{
    // Detaches both sources from their data sets before the card's members, reception_ among them,
    // are destroyed.
    headerSource()->setDataSet(nullptr);
    linesSource()->setDataSet(nullptr);
}

bool TfmReception::tell(const PurchaseOutcome &out)
{
    return tellRefusal(this, out);
}

// A refused opening is shown by tell, and the frame's create is then aborted silently.
void TfmReception::startNew()
{
    dropView();
    if (PurchaseOutcome out = reception_.openNew(); !tell(out))
        tdv::abortSilently();
}

void TfmReception::startEdit(const QVariant &key)
{
    dropView();
    // On refusal the card shows the reception again before reporting the refusal, then aborts the
    // frame's edit.
    if (PurchaseOutcome out = reception_.open(key.toString()); !out.ok()) {
        showReception(key.toString());
        tell(out);
        tdv::abortSilently();
    }
}

QString TfmReception::commit()
{
    // A refused save is shown and aborts silently. Otherwise the card moves to the saved id, the
    // save is logged with its number, and the number is returned.
    const tdv::data::ReceptionSave saved = reception_.save(
        {.prefix = prefix_->text(), .number = number_->text(), .deliveryNumber = delivery_->text()});
    if (!tell(saved))
        tdv::abortSilently();
    setShownKey(saved.id);
    DataModule1->LogTransaction(cardText("strstrJournalReception", "Réception enregistrée") +
                                QStringLiteral("  ") + saved.number);
    return saved.number;
}

void TfmReception::rollback()
{
    // Rollback and finish both end the unit of work with cancel.
    reception_.cancel();
}

void TfmReception::finish()
{
    reception_.cancel();
}

void TfmReception::rebound()
{
    tdv::db::DataSet *h = headerSource()->dataSet();
    QString number, order, delivery;
    // With no header row, the three texts stay empty and the boxes are cleared.
    if (h && h->isActive() && !h->isEmpty()) {
        number = h->fieldByName(QStringLiteral("Code_Reception"))->asString();
        order = h->fieldByName(QStringLiteral("Num_commande"))->asString();
        delivery = h->fieldByName(QStringLiteral("Num_Reception"))->asString();
    }
    showNumberBoxes(number, prefix_, number_);
    order_->setText(order);
    // During edition the delivery box keeps what the user typed; it is reloaded only in
    // consultation or when there is no header row.
    if (mode() == Mode::Consultation || !h || h->isEmpty())
        delivery_->setText(delivery);
    const bool editing = mode() != Mode::Consultation;
    linesGrid()->setReadOnly(!editing);
    tdv::db::DataSet *lines = linesSource()->dataSet();
    const bool noLine = !lines || !lines->isActive() || lines->isEmpty();
    // The reception kind can change only while creating and before the first line; for example,
    // once one order line is taken, both radios are disabled.
    rbDirect_->setEnabled(mode() == Mode::Creation && noLine);
    rbOrder_->setEnabled(mode() == Mode::Creation && noLine);
    // Outside creation the radios show the saved kind: an order number means "from an order".
    // Signals are blocked so this does not run setDirect.
    if (mode() != Mode::Creation) {
        const QSignalBlocker block(rbDirect_);
        rbDirect_->setChecked(order.isEmpty());
        rbOrder_->setChecked(!order.isEmpty());
    }
    // Counts zero when the line data set is missing, inactive or empty.
    total_->setText(cardText("lblNbLignes.Caption", "Nb de lignes :") + QLatin1Char(' ') +
                    QString::number(noLine ? 0 : lines->recordCount()));
    showMode();
}

void TfmReception::setDirect(bool direct)
{
    // Sets both buttons by hand with signals blocked, so this call does not re-enter itself
    // through toggled.
    const QSignalBlocker a(rbDirect_), b(rbOrder_);
    rbDirect_->setChecked(direct);
    rbOrder_->setChecked(!direct);
    // The order picker button is usable only for an order reception that is being created.
    if (auto *w = findChild<QWidget *>(QStringLiteral("btnCommande")))
        w->setEnabled(!direct && mode() == Mode::Creation);
}

bool TfmReception::isDirect() const
{
    return rbDirect_->isChecked();
}

bool TfmReception::createReception()
{
    // Works only from consultation. The deliveries view is closed and the boxes are emptied so the
    // new reception starts blank; the kind resets to direct once the frame has opened it.
    if (mode() != Mode::Consultation)
        return false;
    if (deliveriesShown())
        toggleDeliveries();
    prefix_->clear();
    number_->clear();
    delivery_->clear();
    if (!openNew())
        return false;
    setDirect(true);
    return true;
}

bool TfmReception::modifyReception()
{
    // Needs a reception shown in consultation, and closes the deliveries view before opening the
    // reception for edition.
    if (mode() != Mode::Consultation || shownReception().isEmpty())
        return false;
    if (deliveriesShown())
        toggleDeliveries();
    return openDocument(shownReception());
}

bool TfmReception::chooseOrder(const QString &orderId)
{
    // Works only while creating and in edition. The radios switch to "from an order" before the
    // unit of work is asked, and stay there if it refuses.
    if (mode() != Mode::Creation || !inEdition())
        return false;
    setDirect(false);
    if (!tell(reception_.chooseOrder(orderId)))
        return false;
    rebound();
    return true;
}

void TfmReception::pickLine()
{
    // The order comes from the header's order number; with none set, a refusal is shown and
    // nothing is picked.
    const QString order = reception_.header().fieldByName(QStringLiteral("Num_commande"))->asString();
    if (order.isEmpty()) {
        tell(PurchaseOutcome::refused("strmsgOrderToReceive"));
        return;
    }
    const QString orderId = tdv::data::supplierOrderIdByNumber(dataModule().mydb, order);
    const std::optional<int> key =
        orderLinePicker(tdv::data::orderLinesToReceive(dataModule().mydb, orderId));
    if (key)
        takeOrderLine(*key);
}

bool TfmReception::takeOrderLine(int key)
{
    // Refused in consultation. The delivery box must hold a non-blank number (spaces alone do not
    // count), and gets the focus when it does not. The card is rebound after the unit of work
    // whether the line was taken or not.
    if (mode() == Mode::Consultation)
        return false;
    // The supplier's delivery number comes before the first line.
    if (delivery_->text().trimmed().isEmpty()) {
        tdv::ui::warningBeep();
        delivery_->setFocus();
        tell(PurchaseOutcome::refused("strmsgDeliveryNumberRequired"));
        return false;
    }
    const bool ok = tell(reception_.takeOrderLine(key));
    rebound();
    return ok;
}

bool TfmReception::addArticle(const QString &code)
{
    // Refused in consultation. The card is rebound whatever the unit of work answers, and the
    // result says whether the line was added.
    if (mode() == Mode::Consultation)
        return false;
    const bool ok = tell(reception_.addDirectLine(code));
    rebound();
    return ok;
}

bool TfmReception::receiveArticle(const QString &code)
{
    if (mode() == Mode::Consultation)
        return false;
    if (isDirect())
        return addArticle(code);
    // From an order: the first line of the article that remains to receive.
    const QString order = reception_.header().fieldByName(QStringLiteral("Num_commande"))->asString();
    if (order.isEmpty())
        return tell(PurchaseOutcome::refused("strmsgOrderToReceive"));
    // Lines are matched by article code regardless of case, in the order the data layer returns
    // them. For example, with two lines for the scanned code where the first is fully received,
    // the second is taken. ordered tells the two refusals apart: the article is on the order but
    // fully received, or it is not on the order at all.
    bool ordered = false;
    for (const tdv::data::OrderLineToReceive &l : tdv::data::orderLinesToReceive(
             dataModule().mydb, tdv::data::supplierOrderIdByNumber(dataModule().mydb, order))) {
        if (l.article.compare(code, Qt::CaseInsensitive) != 0)
            continue;
        ordered = true;
        if (!l.fullyReceived())
            return takeOrderLine(l.key);
    }
    return tell(PurchaseOutcome::refused(ordered ? "strmsgFullyReceived" : "strmsgArticleNotOrdered",
                                         QStringLiteral(" : ") + code));
}

bool TfmReception::chooseLinePlace()
{
    // Works only in edition; a cancelled location pick changes nothing.
    if (!inEdition())
        return false;
    const std::optional<int> place = placePicker();
    if (!place)
        return false;
    const bool ok = tell(reception_.placeLine(*place));
    rebound();
    return ok;
}

bool TfmReception::deliveriesShown() const
{
    return !deliveries_->isHidden();
}

void TfmReception::toggleDeliveries()
{
    // Showing needs a reception shown in consultation, while hiding is always allowed. Rows are
    // reloaded from the database each time the table is shown, keyed by reception id for the
    // double-click.
    const bool show = !deliveriesShown();
    if (show && (!inConsultation() || shownReception().isEmpty()))
        return;
    if (show) {
        QList<tdv::ui::kit::RowTable::Row> rows;
        for (const tdv::data::OrderDelivery &d :
             tdv::data::orderDeliveries(dataModule().mydb, shownReception()))
            rows.append({d.receptionId,
                         {d.receptionNumber, d.deliveryNumber, d.date, d.article, d.name, d.received,
                          d.ordered, d.pu},
                         {}});
        deliveries_->setRows(rows);
    }
    deliveries_->setVisible(show);
    linesGrid()->setVisible(!show);
    deliveriesButton_->setText(show ? cardText("strstrRestoreGrid", "Rétablir la grille")
                                    : cardText("strstrShowDeliveries", "Voir livraisons cde en cours"));
}

bool TfmReception::cancelShownReception()
{
    // Needs a shown reception in consultation. The data layer's check comes before the question,
    // so a refused cancellation never asks. After a Yes the view is dropped before the data call.
    // On refusal the same reception is shown again; on success the card moves on through
    // showAfterRemoval.
    if (!inConsultation() || shownReception().isEmpty())
        return false;
    const QString id = shownReception();
    if (!tell(tdv::data::checkCancelReception(dataModule(), id)))
        return false;
    if (!confirm(
            cardText("strstrConfirmation", "Confirmation"),
            cardText("strmsgConfirmCancelReception",
                     "L'annulation de la livraison en cours est irréversible.\rLa quantité livrée de chaque "
                     "ligne de la commande correspondante sera mise à jour.\r\rConfirmez-vous ?")))
        return false;
    dropView();
    PurchaseOutcome out;
    tdv::ui::guarded([&] { out = tdv::data::cancelReception(dataModule(), id); });
    if (!tell(out)) {
        showReception(id);
        return false;
    }
    showAfterRemoval(id);
    return true;
}

bool TfmReception::cancelLine()
{
    // Outside consultation this is the frame's line deletion; in consultation it cancels the
    // current saved line.
    if (mode() != Mode::Consultation)
        return deleteLine();
    if (!view() || view()->lines->isEmpty() || shownReception().isEmpty())
        return false;
    // Requires access level 3; a failed check ends here with false.
    if (!tdv::ui::guarded([] { CheckAccessLevel(3); }))
        return false;
    const QString id = shownReception();
    // The line number, article and quantity are read before dropView, while the current line is
    // still available.
    const int line = view()->lines->fieldByName(QStringLiteral("num_ligne"))->asInteger();
    const QString article = view()->lines->fieldByName(QStringLiteral("Code_article"))->asString();
    const double quantity = view()->lines->fieldByName(QStringLiteral("Qte_recu"))->asFloat();
    if (!tell(tdv::data::checkCancelReceptionLine(dataModule(), id, line)))
        return false;
    if (!confirm(cardText("strstrConfirmation", "Confirmation"),
                 cardText("strmsgCancelLine", "Annulez la livraison de l'article") + QStringLiteral(" : ") +
                     article + QStringLiteral("  ") + cardText("strstrQte", "Qté") + QStringLiteral(" : ") +
                     QString::number(quantity)))
        return false;
    dropView();
    PurchaseOutcome out;
    bool receptionGone = false;
    // receptionGone reports whether the reception itself was removed. If so the card moves on;
    // otherwise it shows the reception again. A failure shows it again too.
    if (!tdv::ui::guarded(
            [&] { out = tdv::data::cancelReceptionLine(dataModule(), id, line, &receptionGone); }) ||
        !tell(out)) {
        showReception(id);
        return false;
    }
    if (receptionGone)
        showAfterRemoval(id);
    else
        showReception(id);
    return true;
}

void TfmReception::printShown(int mode)
{
    // mode goes to LoadReport: the preview button passes 1 and the print button 2. Access level 2
    // is checked before the report sources are fetched, and no sources means no report.
    if (!inConsultation() || shownReception().isEmpty())
        return;
    CheckAccessLevel(2);
    const auto sources = tdv::data::receptionReportSources(dataModule(), shownReception());
    if (!sources)
        return;
    TDataModule1::ReportComponent document;
    document.sources = sources->list();
    dataModule().LoadReport(document, mode, tdv::data::ReceptionModule);
}
