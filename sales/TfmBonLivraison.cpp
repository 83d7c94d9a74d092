/*
 * Builds the client delivery-note card on the kind-document frame. A new note takes one of three
 * origins (direct, from an order, or from an invoice), chosen with radio buttons. The origin
 * decides which header buttons work and where addLine gets its lines: the article catalogue for a
 * direct note, or a pick-list of the deliverable lines of the order or invoice. Every pick passes
 * through note_, the frame's edit object, and rebound then redraws the header from the header
 * dataset. In consultation, the line commands cancel a delivered line, enter serial numbers, or
 * move a line to another warehouse.
 */
#include "sales/TfmBonLivraison.h"

#include "datalayer/TDataModule1.h"
#include "datalayer/clients/Clients.h"
#include "datalayer/documents/DeliveryNotePrint.h"
#include "datalayer/documents/InvoiceLines.h"
#include "datalayer/routines/Uroutine.h"
#include "platform/db/dataset/Field.h"
#include "platform/os/SilentAbort.h"
#include "platform/ui/Guard.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/kit/FormRows.h"
#include "platform/ui/kit/LookupField.h"
#include "platform/ui/kit/RowTable.h"
#include "sales/TfrmDepotRetrait.h"
#include "shell/kit/Pickers.h"
#include "shell/kit/RowPicker.h"

#include "catalogue/ArticlePicker.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QToolButton>

using tdv::data::DeliverableLine;
using tdv::data::DeliveryOrigin;
using tdv::data::Refusal;

namespace {

// This name is both the frame's system name and the translation section of the pick-lists and
// texts.
const QString kModule = QStringLiteral("TfmLivraison");

DocumentWindowSpec deliverySpec()
{
    DocumentWindowSpec spec;
    spec.kind = tdv::data::documentKind(u"BL");
    spec.systemName = kModule;
    spec.caption = "Traitement livraisons client";
    spec.header = {{"lblDate", "Date :", "Date_Livraison", {}}};
    spec.choices = {{"lblExpedition", "Livraison (mode) :", "expedition_id", "ModeExpedition", "edExpedition",
                     "btnExpedition"}};
    spec.lineColumns = {{"Code_article", "article", 95},          {"Designation", "Désignation", 230},
                        {"Qte_commande", "qté cdée", 70, "0.00"}, {"Qte_livree", "Qté à livrée", 80, "0.00"},
                        {"Pu", "Prix Unitaire", 85, "0.00"},      {"Montant", "Montant", 90, "0.00"}};
    // The line quantity the frame works with is the delivered quantity, not the ordered one.
    spec.quantityField = "Qte_livree";
    spec.viewLines = [](tdv::db::Table &lines) { tdv::data::addDeliveryLineFields(lines); };
    spec.browseCaption = {"strstrBrowseMode", "Livraisons clients"};
    spec.createCaption = {"strstrCreation", "Traitement livraisons clients"};
    spec.modifyCaption = {"strstrModification", "Traitement livraison client"};
    spec.shownControls = {"cmdAnnulerLigneLivree"};
    spec.leaveQuestion = {"strmsgLeaveEditMode", "La table est en mode edition vous devez cliquer sur "
                                                 "sauvegarder/annuler.\rVoulez-vous quand même quitter ?"};
    spec.printTitle = "Bon de livraison client";
    return spec;
}

// A pick-list of rows in a RowTable; the chosen row's key.
std::optional<QVariant> chooseRow(QWidget *owner, const QString &name, const QString &title,
                                  const QList<tdv::ui::kit::Column> &columns,
                                  const QList<tdv::ui::kit::RowTable::Row> &rows,
                                  const std::function<bool(int)> &highlighted = {})
{
    // Every pick-list here shares the grid name dbgItemCommande and this module's section. Only
    // the dialog name, title, columns and rows vary.
    RowPick pick;
    pick.dialogName = name;
    pick.title = title;
    pick.gridName = QStringLiteral("dbgItemCommande");
    pick.section = kModule;
    pick.columns = columns;
    pick.rows = rows;
    // Without a highlight test the rows keep the table's own colours. With a test, every cell of
    // each accepted row is recoloured, and its text is set black so it stays readable on the
    // green.
    if (highlighted)
        pick.decorate = [&highlighted](tdv::ui::kit::RowTable &table) {
            for (int r = 0; r < table.rowCount(); ++r)
                if (highlighted(r))
                    for (int c = 0; c < table.columnCount(); ++c)
                        if (QTableWidgetItem *item = table.item(r, c)) {
                            item->setBackground(QColor(0, 255, 0)); // lime: fully delivered
                            item->setForeground(Qt::black);
                        }
        };
    return pickRow(owner, pick);
}

} // namespace

TfmBonLivraison::TfmBonLivraison(QWidget *owner, TDataModule1 &dm)
    : KindDocumentWindow(owner, dm, deliverySpec()), note_(kindEdit())
{
    // Each picker is a public member that tests can replace. An empty picker makes its command do
    // nothing.
    orderPicker = [] { return pickCode(QStringLiteral("CommandeClient")); };
    clientPicker = [] { return pickCode(QStringLiteral("client")); };
    // The client's invoices are listed with number, date and total HT. Each row is keyed by the
    // invoice id, which is read back as an int.
    invoicePicker = [this](const QString &client) -> std::optional<int> {
        QList<tdv::ui::kit::RowTable::Row> rows;
        for (const tdv::data::InvoiceChoice &i : tdv::data::clientInvoices(dataModule().mydb, client))
            rows.append({i.id, {i.number, i.date, QVariant::fromValue(i.totalHt)}, {}});
        const auto chosen = chooseRow(
            this, QStringLiteral("dlgFactures"),
            text("strstrFacturesClients", "Factures clients") + QStringLiteral(" : ") + client,
            {{"Numero", "Numéro", 90}, {"DateFacture", "Date", 85}, {"THT", "Total HT", 100, "0.00"}}, rows);
        return chosen ? std::optional<int>(chosen->toInt()) : std::nullopt;
    };
    // There is one row per deliverable line, keyed by the line id, and the designation is looked
    // up for each article. Rows are appended in the order of lines, so row r of the table is
    // lines[r]. The highlight test relies on this to paint the rows whose left() is zero or less.
    linePicker = [this](const QList<DeliverableLine> &lines) -> std::optional<int> {
        QList<tdv::ui::kit::RowTable::Row> rows;
        for (const DeliverableLine &l : lines)
            rows.append(
                {l.lineId,
                 {l.article, dataModule().ArticleDesignation(l.article), l.ordered, l.delivered, l.left()},
                 {}});
        const auto chosen = chooseRow(this, QStringLiteral("fmArticleCommander"),
                                      text("strstrArticlesALivrer", "Articles à livrés"),
                                      {{"Code_article", "code", 90},
                                       {"VnomArticle", "désignation", 200},
                                       {"QTE_COMMANDE", "qté cdée", 70, "0.00"},
                                       {"Qte_livre", "Qté livrée", 70, "0.00"},
                                       {"VresteAlivre", "reste à livrée", 80, "0.00"}},
                                      rows, [&lines](int r) { return lines.value(r).left() <= 0; });
        return chosen ? std::optional<int>(chosen->toInt()) : std::nullopt;
    };
    // An empty code from the catalogue picker means nothing was chosen.
    catalogueArticle = [this]() -> std::optional<QString> {
        const QString code = tdv::catalogue::pickArticle(this);
        return code.isEmpty() ? std::nullopt : std::optional<QString>(code);
    };
    // The frame's "Article…" runs the line entry of the note's kind.
    articlePicker = [this]() -> std::optional<QString> {
        // The line, if any, is added by addLine itself, whatever the origin; no code is handed
        // back.
        addLine();
        return std::nullopt;
    };

    const auto label = [this](const char *name) {
        return tdv::ui::named(new QLabel(headerPanel()), QString::fromLatin1(name));
    };
    // The kind of a new note.
    auto *kinds = new QWidget(headerPanel());
    auto *kindRow = new QHBoxLayout(kinds);
    kindRow->setContentsMargins(0, 0, 0, 0);
    // Direct is checked at start. startNew checks it again for every new note, and rebound follows
    // the origin of a saved note.
    rbDirect_ =
        tdv::ui::named(new QRadioButton(QStringLiteral("directe"), kinds), QStringLiteral("rbDirect"));
    rbCommande_ = tdv::ui::named(new QRadioButton(QStringLiteral("depuis commande"), kinds),
                                 QStringLiteral("rbCommande"));
    rbFacture_ = tdv::ui::named(new QRadioButton(QStringLiteral("depuis une facture"), kinds),
                                QStringLiteral("rbFacture"));
    rbDirect_->setChecked(true);
    for (QRadioButton *b : {rbDirect_, rbCommande_, rbFacture_})
        kindRow->addWidget(b);
    headerRows().add(QStringLiteral("lblType"), QStringLiteral("Type de livraison :"), kinds);
    // Each click asks the note to change origin. setKind ignores the click unless the note is open
    // and new.
    tdv::ui::connectAction(rbDirect_, &QRadioButton::clicked, this,
                           [this] { setKind(DeliveryOrigin::Direct); });
    tdv::ui::connectAction(rbCommande_, &QRadioButton::clicked, this,
                           [this] { setKind(DeliveryOrigin::Order); });
    tdv::ui::connectAction(rbFacture_, &QRadioButton::clicked, this,
                           [this] { setKind(DeliveryOrigin::Invoice); });

    order_ = tdv::ui::named(new QLineEdit(headerPanel()), QStringLiteral("cboEdNumCde"));
    order_->setReadOnly(true);
    order_->setMaximumWidth(110);
    orderButton_ = tdv::ui::named(new QToolButton(headerPanel()), QStringLiteral("btnNumCde"));
    orderButton_->setText(QStringLiteral("…"));
    tdv::ui::connectAction(orderButton_, &QToolButton::clicked, this, [this] { pickOrder(); });
    headerRows().add(QStringLiteral("lblCde"), QStringLiteral("Cde n° :"),
                     QList<QWidget *>{order_, orderButton_});

    // This box is not kept in a member: rebound finds it, and updateButtons finds its "…" button,
    // by object name, so those names must stay as they are.
    auto *client = tdv::ui::named(new QLineEdit(headerPanel()), QStringLiteral("edCboClient"));
    client->setReadOnly(true);
    client->setMaximumWidth(110);
    client->setObjectName(QStringLiteral("edCboClient"));
    auto *clientButton = tdv::ui::named(new QToolButton(headerPanel()), QStringLiteral("btnClient"));
    clientButton->setText(QStringLiteral("…"));
    tdv::ui::connectAction(clientButton, &QToolButton::clicked, this, [this] { pickClient(); });
    clientName_ = label("lblNomClient");
    headerRows().add(QStringLiteral("lblClient"), QStringLiteral("Client :"),
                     QList<QWidget *>{client, clientButton, clientName_});
    addModeLabel();

    nextHeaderColumn();
    // The note's number boxes start the second header column, above the invoice row.
    addNumberBoxes(QStringLiteral("edNumLiv"));
    invoice_ = tdv::ui::named(new QLineEdit(headerPanel()), QStringLiteral("edNumFacture"));
    invoice_->setReadOnly(true);
    invoice_->setMaximumWidth(110);
    invoiceButton_ = tdv::ui::named(new QToolButton(headerPanel()), QStringLiteral("btnNumFacture"));
    invoiceButton_->setText(QStringLiteral("…"));
    tdv::ui::connectAction(invoiceButton_, &QToolButton::clicked, this, [this] { pickInvoice(); });
    headerRows().add(QStringLiteral("lblFacture"), QStringLiteral("Facture n° :"),
                     QList<QWidget *>{invoice_, invoiceButton_});
    addChoices();
    validated_ = label("lblValider");
    invoiced_ = label("lblFacturer");
    headerRows().add(QStringLiteral("lblValiderTitre"), QStringLiteral("Validée"), validated_);
    headerRows().add(QStringLiteral("lblFacturerTitre"), QStringLiteral("Facturée"), invoiced_);

    tabLines(QStringLiteral("pgcLivraison"), QStringLiteral("tsDetail"),
             QStringLiteral("Détail de la livraison"));
    addCommands();
    QToolButton *cancelLine =
        addLineCommand(QStringLiteral("cmdAnnulerLigneLivree"), QStringLiteral("Annuler ligne livrée"));
    tdv::ui::connectAction(cancelLine, &QToolButton::clicked, this, [this] { cancelSavedLine(); });
    // The serial-number and warehouse buttons are kept as members because updateButtons enables
    // them by mode and by settings.
    serialButton_ = addLineCommand(QStringLiteral("cmdNumSerie"), QStringLiteral("N° de séries"));
    tdv::ui::connectAction(serialButton_, &QToolButton::clicked, this, [this] { enterSerialNumbers(); });
    warehouseButton_ = addLineWarehouseCommand([this] { changeLineWarehouse(); });

    // For a stored note, the frame's removal runs cancelDeliveryNote, and printing uses the
    // delivery-note report sources.
    storedDocuments(tdv::data::cancelDeliveryNote, tdv::data::deliveryNoteReportSources);
    resize(1000, 620);
    translate();
    updateButtons();
}

void TfmBonLivraison::startNew()
{
    // The base starts the new note. rebound leaves the radios alone for a new note, so Direct is
    // checked here to clear the previous note's choice.
    KindDocumentWindow::startNew();
    rbDirect_->setChecked(true);
}

void TfmBonLivraison::rebound()
{
    tdv::db::DataSet *h = headerSource()->dataSet();
    const auto field = [h](const char *name) {
        return h ? h->fieldByName(QString::fromLatin1(name)) : nullptr;
    };
    // With no header dataset, the order and invoice boxes are blanked and both states read NON.
    order_->setText(h ? field("Num_commande")->asString() : QString());
    // The header holds the invoice id, and the number shown is looked up from it.
    invoice_->setText(h ? tdv::data::invoiceNumberOf(dataModule().mydb, field("Id_Facture")->asInteger())
                        : QString());
    const QString client = h ? field("Code_Client")->asString().trimmed() : QString();
    // The box is found by name because the constructor kept no pointer to it.
    if (auto *box = findChild<QLineEdit *>(QStringLiteral("edCboClient")))
        box->setText(client);
    clientName_->setText(client.isEmpty() ? QString() : tdv::data::clientNameOf(dataModule().mydb, client));
    validated_->setText(h && field("Valider")->asBoolean() ? QStringLiteral("OUI") : QStringLiteral("NON"));
    invoiced_->setText(h && field("transf_fact")->asBoolean() ? QStringLiteral("OUI")
                                                              : QStringLiteral("NON"));
    // Only an open saved note sets the radios from its origin. In creation the user's click stays
    // as made, and in consultation the radios keep what they last showed.
    if (note_.isOpen() && !note_.isNew()) {
        rbDirect_->setChecked(note_.origin() == DeliveryOrigin::Direct);
        rbCommande_->setChecked(note_.origin() == DeliveryOrigin::Order);
        rbFacture_->setChecked(note_.origin() == DeliveryOrigin::Invoice);
    }
    updateButtons();
}

void TfmBonLivraison::updateButtons()
{
    showMode();
    const Mode m = mode();
    // A note's origin is fixed once it is created, so the radios are live only in creation.
    const bool creating = m == Mode::Creation;
    for (QRadioButton *b : {rbDirect_, rbCommande_, rbFacture_})
        b->setEnabled(creating);
    // With no note open the origin counts as Direct, which turns the order and invoice buttons
    // off.
    const DeliveryOrigin kind = note_.isOpen() ? note_.origin() : DeliveryOrigin::Direct;
    // The order can be picked only while creating an order note. The invoice can be picked in
    // creation or modification of an invoice note. The client can be picked outside consultation
    // unless the note comes from an order.
    orderButton_->setEnabled(creating && kind == DeliveryOrigin::Order);
    invoiceButton_->setEnabled(m != Mode::Consultation && kind == DeliveryOrigin::Invoice);
    if (auto *b = findChild<QToolButton *>(QStringLiteral("btnClient")))
        b->setEnabled(m != Mode::Consultation && kind != DeliveryOrigin::Order);
    // The text is empty when a serial-number hook is installed, and otherwise explains why the
    // button is off. enterSerialNumbers shows this same text as its message.
    const QString noSerials =
        serialNumbers
            ? QString()
            : text("strmsgNoSerialNumbers", "Les numéros de série ne sont pas disponibles : le suivi des "
                                            "numéros de série n'est pas installé.");
    // Serial numbers apply only to a stored note being browsed, and only when the serialNumbers
    // hook is set.
    serialButton_->setEnabled(m == Mode::Consultation && view() && serialNumbers);
    serialButton_->setToolTip(noSerials);
    serialButton_->setStatusTip(noSerials);
    // A line's warehouse matters only where the notes feed the pending stock.
    warehouseButton_->setEnabled(m == Mode::Consultation && view() &&
                                 ValidationStockVente == QLatin1String("LIVRAISON") &&
                                 Edition != QLatin1String("commercial"));
}

void TfmBonLivraison::setKind(DeliveryOrigin kind)
{
    // Only an open, new note may change origin. Clicks made while modifying or browsing are
    // ignored.
    if (!note_.isOpen() || !note_.isNew())
        return;
    tdv::ui::guarded([&] {
        const Refusal out = note_.setKind(kind);
        // After a refusal the note keeps its old origin. rebound does not touch a new note's
        // radios, so they are set back here to that origin before the refusal is told, and the
        // clicked radio does not stay checked.
        if (!out.ok()) {
            rebound();
            rbDirect_->setChecked(note_.origin() == DeliveryOrigin::Direct);
            rbCommande_->setChecked(note_.origin() == DeliveryOrigin::Order);
            rbFacture_->setChecked(note_.origin() == DeliveryOrigin::Invoice);
            refuse(out.text());
        }
        rebound();
    });
}

void TfmBonLivraison::pickOrder()
{
    // Outside edition, or with no picker, nothing happens. A cancelled or empty pick changes
    // nothing.
    if (!inEdition() || !orderPicker)
        return;
    const std::optional<QString> chosen = orderPicker();
    if (!chosen || chosen->isEmpty())
        return;
    tdv::ui::guarded([&] {
        const Refusal out = note_.chooseOrder(*chosen);
        // rebound runs before check, so the header is redrawn from the note whether or not the
        // order was taken.
        rebound();
        check(out);
    });
}

void TfmBonLivraison::pickClient()
{
    if (!inEdition() || !clientPicker)
        return;
    const std::optional<QString> chosen = clientPicker();
    if (!chosen || chosen->isEmpty())
        return;
    tdv::ui::guarded([&] {
        const Refusal out = note_.chooseClient(*chosen);
        // rebound runs before check here too, so the shown client is always the one the note
        // holds.
        rebound();
        check(out);
    });
}

void TfmBonLivraison::pickInvoice()
{
    if (!inEdition())
        return;
    tdv::ui::guarded([this] {
        // The client is read from the note being edited, and an empty code is refused with
        // strmsgSelectClient.
        const QString client =
            note_.header().fieldByName(QStringLiteral("Code_Client"))->asString().trimmed();
        if (client.isEmpty())
            refuse(tdv::data::deliveryText("strmsgSelectClient"));
        const std::optional<int> chosen = invoicePicker ? invoicePicker(client) : std::nullopt;
        if (!chosen)
            return;
        const Refusal out = note_.chooseInvoice(*chosen);
        rebound();
        check(out);
    });
}

bool TfmBonLivraison::addLine()
{
    // There is nothing to add to unless a note is open for edition.
    if (!note_.isOpen())
        return false;
    bool added = false;
    tdv::ui::guarded([&] {
        tdv::db::Table &h = note_.header();
        Refusal out;
        // A direct note takes an article from the catalogue. A refusal keyed strmsgArticleInserted
        // is asked as a question, and Yes repeats the add with the second argument true.
        if (note_.origin() == DeliveryOrigin::Direct) {
            const std::optional<QString> code = catalogueArticle ? catalogueArticle() : std::nullopt;
            if (!code)
                return;
            out = note_.addArticle(*code);
            if (out.is("strmsgArticleInserted")) {
                if (!asked(text("strstrConfirmation", "Confirmation"), out.text(), tdv::ui::Icon::Question))
                    return;
                out = note_.addArticle(*code, true);
            }
        } else {
            // An order or invoice note needs its source chosen first. An invoice id of 0 or less,
            // or a blank order number, is refused before any line is listed.
            if (note_.origin() == DeliveryOrigin::Invoice &&
                h.fieldByName(QStringLiteral("Id_Facture"))->asInteger() <= 0)
                refuse(tdv::data::deliveryText("strmsgInvoiceRequired"));
            if (note_.origin() == DeliveryOrigin::Order &&
                h.fieldByName(QStringLiteral("Num_commande"))->asString().trimmed().isEmpty())
                refuse(tdv::data::deliveryText("strmsgOrderRequired"));
            // The origin and both source keys (the trimmed order number and the invoice id) are
            // passed to the data layer together.
            const QList<DeliverableLine> offered = tdv::data::deliverableLines(
                dataModule().mydb, note_.origin(),
                h.fieldByName(QStringLiteral("Num_commande"))->asString().trimmed(),
                h.fieldByName(QStringLiteral("Id_Facture"))->asInteger());
            const std::optional<int> chosen = linePicker ? linePicker(offered) : std::nullopt;
            if (!chosen)
                return;
            // The picked key is the source line's id and is handed to the note as it is.
            out = note_.addOriginLine(*chosen);
        }
        check(out);
        added = true;
    });
    // The totals are refreshed even when nothing was added or the add was refused.
    refreshTotals();
    return added;
}

void TfmBonLivraison::cancelSavedLine()
{
    int line = 0;
    // The first step reads the current line's number and builds the question from its article
    // code. The second step cancels that line of the note whose key is shown, reading the key as
    // text.
    changeShownLine(
        [&](tdv::db::DataSet &, tdv::db::DataSet &current) {
            line = current.fieldByName(QStringLiteral("num_ligne"))->asInteger();
            return text("strmsgConfirmAnnulerLigne", "Confirmez-vous l'annulation de la livraison :") +
                   QStringLiteral(" : ") + current.fieldByName(QStringLiteral("Code_article"))->asString();
        },
        [&](const QVariant &key) {
            return tdv::data::cancelDeliveryLine(dataModule(), key.toString(), line);
        });
}

void TfmBonLivraison::enterSerialNumbers()
{
    // Serial numbers are entered only while browsing a shown note. With no hook installed, the
    // tooltip text set by updateButtons is shown instead.
    if (!inConsultation() || !view())
        return;
    if (!serialNumbers) {
        tdv::ui::messageBox(text("strstrInformation", "Information"), serialButton_->toolTip());
        return;
    }
    const QString id = shownNote();
    tdv::ui::guarded([&] { serialNumbers(this, id); });
}

void TfmBonLivraison::changeLineWarehouse()
{
    // This needs a browsed note with at least one line. The current line's number is then read
    // from the view.
    if (!inConsultation() || !view() || view()->lines->isEmpty())
        return;
    const QString id = shownNote();
    const int line = view()->lines->fieldByName(QStringLiteral("num_ligne"))->asInteger();
    Refusal out;
    // A false from guarded ends the command. The data layer's own refusal then goes through check
    // before the warehouse dialog opens.
    if (!tdv::ui::guarded([&] { out = tdv::data::checkDeliveryLineWarehouse(dataModule(), id, line); }))
        return;
    check(out);
    // When moveLine returns true, the cached view is dropped and the same note is shown again, so
    // its lines are reloaded with their new warehouse.
    if (TfrmDepotRetrait::moveLine(this, view()->lines.get(), *spec().kind, shownKey(), onWarehouse)) {
        dropView();
        showStored(shownKey());
    }
}
