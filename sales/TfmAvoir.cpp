/*
 * Builds the client credit-note card on the kind-document frame. creditNoteSpec gives the frame
 * its header fields, line columns, captions and totals, and the constructor adds the client
 * column, the credited-invoice row and the "Annuler l'article" line command. Edits go through
 * note_, the frame's CreditNoteEdit: first a client, then an invoice from those offered, then
 * articles one by one or the invoice's lines whole. rebound redraws the extra header labels from
 * the header dataset, and hooks.totals feeds the totals either from the lines being edited or from
 * the stored credit note.
 */
#include "sales/TfmAvoir.h"

#include "sales/CatalogueArticles.h"

#include "datalayer/TDataModule1.h"
#include "datalayer/clients/Clients.h"
#include "datalayer/documents/CreditNotePrint.h"
#include "datalayer/documents/InvoiceLines.h"
#include "datalayer/routines/Uroutine.h"
#include "platform/db/dataset/Field.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/DataSource.h"
#include "platform/ui/Guard.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/kit/FormRows.h"
#include "platform/ui/kit/RowTable.h"
#include "shell/kit/Pickers.h"
#include "shell/kit/RowPicker.h"

#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

using tdv::data::CreditNoteTotals;
using tdv::data::Refusal;
using tdv::db::Currency;

namespace {

DocumentWindowSpec creditNoteSpec()
{
    // The third field of each totals entry (TotalHT, TotalTVA, TotalTTC, TotalAvoir) is a key that
    // totalValues fills, so the two lists must agree.
    DocumentWindowSpec spec;
    spec.kind = tdv::data::documentKind(u"AV");
    spec.systemName = "TfmAvoir";
    spec.caption = "Avoirs clients";
    spec.header = {{"lblCodeClient", "Code :", "Code_Client", "client"},
                   {"lblDateAvoir", "Date :", "Date_avoir", {}}};
    spec.lineColumns = {{"Code_article", "Code article", 95},
                        {"Designation", "Désignation", 190},
                        {"Pu", "PU HT", 75, "0.00"},
                        {"Qte_commande", "Quantité", 65, "0.00"},
                        {"Montant_HT", "Montant HT", 85, "0.00"},
                        {"Taux_tva", "TVA (%)", 55, "0.00"},
                        {"Montant_TVA", "TVA", 75, "0.00"},
                        {"Montant_TTC", "Montant TTC", 85, "0.00"}};
    // Enter on the quantity appends a line to this credit note.
    spec.quantityField = "Qte_commande";
    spec.viewLines = [](tdv::db::Table &lines) { tdv::data::addCreditNoteLineFields(lines); };
    spec.browseCaption = {"strstrBrowseMode", "Avoirs clients - (Consultation)"};
    spec.createCaption = {"strstrCreation", "Création facture d'avoir"};
    spec.modifyCaption = {"strstrModification", "Traitement facture d'avoir"};
    spec.shownControls = {"cmdAnnulerArticle"};
    spec.leaveQuestion = {"strmsgLeaveEditMode",
                          "L'avoir est en cours de saisie : les modifications non "
                          "sauvegardées seront perdues.\rVoulez-vous quand même fermer ?"};
    spec.printTitle = "Avoir client";
    spec.totals = {{"lblTotalHT", "Total HT", "TotalHT", "0.00", "edTotalHT"},
                   {"lblTotalTVA", "Total TVA", "TotalTVA", "0.00", "edTotalTVA"},
                   {"lblTotalTTC", "Total TTC", "TotalTTC", "0.00", "edTotalTTC"},
                   {"lblTotalAvoir", "Total  AVOIR", "TotalAvoir", "0.00", "edTotalAvoir", true}};
    return spec;
}

// Maps the data layer's totals onto the keys of the spec's totals rows. Each amount stays a
// Currency inside its QVariant.
QVariantMap totalValues(const CreditNoteTotals &t)
{
    return {{QStringLiteral("TotalHT"), QVariant::fromValue(t.totalHt)},
            {QStringLiteral("TotalTVA"), QVariant::fromValue(t.totalTva)},
            {QStringLiteral("TotalTTC"), QVariant::fromValue(t.totalTtc)},
            {QStringLiteral("TotalAvoir"), QVariant::fromValue(t.totalAvoir)}};
}

// The pick-list of the invoices offered: number, date and totals.
std::optional<int> chooseInvoice(QWidget *owner, const QString &client,
                                 const QList<tdv::data::CreditableInvoice> &invoices)
{
    // Each row's key is the invoice id, so the chosen key read back as an int is the invoice to
    // credit. A cancelled pick gives nullopt.
    RowPick pick;
    pick.dialogName = QStringLiteral("dlgFactures");
    // The title is the translated "Facture du client :" of the TfmAvoir section, followed by a
    // space and the client code.
    pick.title = tdv::ui::moduleText(QStringLiteral("TfmAvoir"), QStringLiteral("strstrInvoicesOf"),
                                     QStringLiteral("Facture du client :")) +
                 QStringLiteral(" ") + client;
    pick.gridName = QStringLiteral("dbgFactures");
    pick.section = QStringLiteral("TfmAvoir");
    pick.columns = {{"Numero", "Numéro", 80},         {"DateFacture", "Date", 80},
                    {"THT", "Total HT", 90, "0.00"},  {"THT_NET", "Net HT", 90, "0.00"},
                    {"TOTAL_TVA", "TVA", 80, "0.00"}, {"TTC", "TTC", 90, "0.00"}};
    for (const tdv::data::CreditableInvoice &i : invoices)
        pick.rows.append({i.id,
                          {i.number, i.date, QVariant::fromValue(i.totalHt), QVariant::fromValue(i.netHt),
                           QVariant::fromValue(i.totalTva), QVariant::fromValue(i.totalTtc)},
                          {}});
    pick.size = {560, 320};
    const std::optional<QVariant> chosen = pickRow(owner, pick);
    return chosen ? std::optional<int>(chosen->toInt()) : std::nullopt;
}

} // namespace

// note_ refers to the frame's edit object, which kindEdit returns once the base is built. The
// pickers are public members, so tests can replace them after construction.
TfmAvoir::TfmAvoir(QWidget *owner, TDataModule1 &dm)
    : KindDocumentWindow(owner, dm, creditNoteSpec()), note_(kindEdit())
{
    clientPicker = [] { return pickCode(QStringLiteral("client")); };
    // The client is read from the note being edited rather than from the shown header, so the
    // title names the client just chosen.
    invoicePicker = [this](const QList<tdv::data::CreditableInvoice> &invoices) {
        return chooseInvoice(this, note_.header().fieldByName(QStringLiteral("Code_Client"))->asString(),
                             invoices);
    };
    // Articles chosen from the catalogue go through addArticle, so they get the same checks and
    // questions as any other added line.
    useCatalogueArticles(*this, [this](const QString &code) { return addArticle(code); });

    // The client's column: name, billing address, exemption, states.
    const auto label = [this](const char *name) {
        return tdv::ui::named(new QLabel(headerPanel()), QString::fromLatin1(name));
    };
    clientName_ = label("lblNomClient");
    address_ = label("lblAdresse");
    // The address text holds the address and the town on separate lines, so the label wraps.
    address_->setWordWrap(true);
    exempt_ = label("lblExonerer");
    validated_ = label("lblValider");
    refunded_ = label("lblRembourser");
    headerRows().add(QStringLiteral("lblNomClientTitre"), QStringLiteral("Client :"), clientName_);
    headerRows().add(QStringLiteral("lblAdresseTitre"), QStringLiteral("Adresse de facturation :"), address_);
    headerRows().add(QStringLiteral("lblExonererTitre"), QStringLiteral("Exonérer de TVA ?"), exempt_);
    addModeLabel();
    // The client is chosen from the pick-list only.
    pickPartyThrough(QStringLiteral("Code_Client"), [this] { pickClient(); });

    // The credit note's column: number, invoice, states.
    nextHeaderColumn();
    addNumberBoxes(QStringLiteral("edNumAvoir"));
    // The invoice number box is read only. It changes only through the "…" button (pickInvoice),
    // and rebound fills it from Num_Fact.
    invoice_ = tdv::ui::named(new QLineEdit(headerPanel()), QStringLiteral("edNumFacture"));
    invoice_->setReadOnly(true);
    invoice_->setMaximumWidth(110);
    invoiceButton_ = tdv::ui::named(new QToolButton(headerPanel()), QStringLiteral("btnFacture"));
    invoiceButton_->setText(QStringLiteral("…"));
    tdv::ui::connectAction(invoiceButton_, &QToolButton::clicked, this, [this] { pickInvoice(); });
    invoiceDate_ = label("edDateFacture");
    headerRows().add(QStringLiteral("lblFacture"), QStringLiteral("Facture :"),
                     QList<QWidget *>{invoice_, invoiceButton_, invoiceDate_});
    headerRows().add(QStringLiteral("lblValiderTitre"), QStringLiteral("Valider ?"), validated_);
    headerRows().add(QStringLiteral("lblRembourserTitre"), QStringLiteral("Rembourser ?"), refunded_);

    tabLines(QStringLiteral("pgcAvoir"), QStringLiteral("tsDetail"), QStringLiteral("Détail de l'avoir"));
    addCommands();
    QToolButton *cancelArticleButton =
        addLineCommand(QStringLiteral("cmdAnnulerArticle"), QStringLiteral("Annuler l'article"));
    tdv::ui::connectAction(cancelArticleButton, &QToolButton::clicked, this, [this] { cancelArticle(); });

    // Creating a credit note opens the client pick-list at once. Cancelling that pick leaves the
    // new note without a client, and pickInvoice then refuses.
    hooks.created = [this] { pickClient(); };
    // While editing, totals are computed from the unsaved lines in memory. Otherwise they come
    // from the stored credit note on show, or are default totals when nothing is shown.
    hooks.totals = [this] {
        if (note_.isOpen())
            return totalValues(tdv::data::draftCreditNoteTotals(dataModule(), note_.lines()));
        return totalValues(view() ? tdv::data::creditNoteTotals(dataModule().mydb, shownCreditNote())
                                  : CreditNoteTotals());
    };
    // Deleting and printing a stored credit note go through these two data-layer routines.
    storedDocuments(tdv::data::deleteCreditNote, tdv::data::creditNoteReportSources);
    resize(980, 620);
    // The texts are translated only after every control exists, and then the buttons are set to
    // follow the current mode.
    translate();
    updateButtons();
}

void TfmAvoir::rebound()
{
    // The header dataset can be absent when no document is shown. Every field read is therefore
    // behind h, and each label falls back to empty text or to yesNo(false).
    tdv::db::DataSet *h = headerSource()->dataSet();
    const auto field = [h](const char *name) {
        return h ? h->fieldByName(QString::fromLatin1(name)) : nullptr;
    };
    invoice_->setText(h ? field("Num_Fact")->asString() : QString());
    const QDate invoiceDate = h ? field("Date_fact")->asDate() : QDate();
    // A null or invalid date shows blank; any other date shows as day/month/four-digit year.
    invoiceDate_->setText(invoiceDate.isValid() ? invoiceDate.toString(QStringLiteral("dd/MM/yyyy"))
                                                : QString());
    // The code is trimmed first, so a blank-padded code counts as no client, and the name, address
    // and exemption labels stay empty.
    const QString client = h ? field("Code_Client")->asString().trimmed() : QString();
    clientName_->setText(client.isEmpty() ? QString() : tdv::data::clientNameOf(dataModule().mydb, client));
    const tdv::data::BillingAddress a = tdv::data::billingAddress(dataModule().mydb, client);
    // The address and town are joined with a newline and then trimmed, so an empty town leaves no
    // trailing line break.
    address_->setText(client.isEmpty() ? QString()
                                       : QStringList{a.address, a.town}.join(QLatin1Char('\n')).trimmed());
    exempt_->setText(client.isEmpty() ? QString() : yesNo(dataModule().IsClientExonere(client)));
    validated_->setText(yesNo(h && field("Valider")->asBoolean()));
    refunded_->setText(yesNo(h && field("Rembourser")->asBoolean()));
    // Called at the end so that the invoice button follows the mode after every reload.
    updateButtons();
}

void TfmAvoir::updateButtons()
{
    showMode();
    // The invoice can be chosen or changed in creation and modification, never while browsing.
    invoiceButton_->setEnabled(mode() != Mode::Consultation);
}

void TfmAvoir::pickClient()
{
    // Outside edition, or with no picker set, the command does nothing.
    if (!inEdition() || !clientPicker)
        return;
    const std::optional<QString> code = clientPicker();
    // A cancelled or empty pick leaves the client as it was.
    if (code && !code->isEmpty())
        tdv::ui::guarded([&] { setClient(*code); });
}

void TfmAvoir::setClient(const QString &code)
{
    // The note takes the client first; only then are the header labels and the totals refreshed
    // from it.
    note_.setClient(code);
    rebound();
    refreshTotals();
}

void TfmAvoir::pickInvoice()
{
    if (!inEdition())
        return;
    tdv::ui::guarded([this] {
        // The client is read from the note being edited. An empty code is refused with
        // strmsgSelectCustomerFromList.
        const QString client =
            note_.header().fieldByName(QStringLiteral("Code_Client"))->asString().trimmed();
        if (client.isEmpty())
            refuse(tdv::data::creditNoteText("strmsgSelectCustomerFromList"));
        // If the client has no invoice to offer, the user gets a refusal rather than an empty
        // pick-list.
        const QList<tdv::data::CreditableInvoice> offered =
            tdv::data::creditableInvoices(dataModule().mydb, client);
        if (offered.isEmpty())
            refuse(tdv::data::creditNoteText("strmsgNothingLeft"));
        const std::optional<int> chosen = invoicePicker ? invoicePicker(offered) : std::nullopt;
        if (!chosen)
            return;
        // Any refusal from setInvoice goes through check. rebound then shows the chosen invoice's
        // number and date.
        check(note_.setInvoice(*chosen));
        rebound();
        // Answering No keeps the chosen invoice and leaves the note unsaved. Answering Yes copies
        // the invoice's lines and saves at once, and the message then points the user to Modifier
        // for later changes.
        if (!asked(text("strstrInformation", "Information"),
                   text("strmsgWouldYouLikeInsertAllProduct",
                        "Voulez-vous insérer tous les articles de la facture ?"),
                   tdv::ui::Icon::Question))
            return;
        check(note_.takeInvoiceLines());
        if (save())
            tdv::ui::messageBox(
                text("strstrInformation", "Information"),
                text("strmsgAddLine", "Cliquez sur Modifier pour ajouter/supprimer des articles"));
    });
}

bool TfmAvoir::addArticle(const QString &code)
{
    if (!note_.isOpen())
        return false;
    // The result is kept outside the guarded call so it can be examined after the call returns. A
    // false from guarded ends the command with no line added.
    Refusal out;
    if (!tdv::ui::guarded([&] { out = note_.addArticle(code); }))
        return false;
    // A refusal keyed strmsgArticleInserted is a question, not an error. Its text is put to the
    // user; Yes repeats the add with the second argument true, and No adds nothing.
    if (out.is("strmsgArticleInserted")) {
        if (!asked(text("strstrWarning", "Attention"), out.text(), tdv::ui::Icon::Warning))
            return false;
        if (!tdv::ui::guarded([&] { out = note_.addArticle(code, true); }))
            return false;
    }
    // Any other refusal is shown and adds nothing. Only a successful add refreshes the totals and
    // returns true to the caller, such as the catalogue picker.
    if (!out.ok()) {
        tdv::ui::guarded([&] { refuse(out.text()); });
        return false;
    }
    refreshTotals();
    return true;
}

void TfmAvoir::cancelArticle()
{
    QString article;
    // changeShownLine runs two steps. The first checks the header and the current line and returns
    // the question text; the second runs the removal with the shown key. The article code is
    // captured in the first step, so the removal uses the code that was read when the question was
    // built.
    changeShownLine(
        [&](tdv::db::DataSet &header, tdv::db::DataSet &line) {
            // A validated credit note is refused with strmsgPieceValider.
            if (header.fieldByName(QStringLiteral("Valider"))->asBoolean())
                refuse(tdv::data::creditNoteText("strmsgPieceValider"));
            article = line.fieldByName(QStringLiteral("Code_article"))->asString();
            return text("strmsgCancelArticle", "Annuler la facturation de l'article") +
                   QStringLiteral(" : ") + line.fieldByName(QStringLiteral("Designation"))->asString();
        },
        [&](const QVariant &key) {
            return tdv::data::removeCreditNoteArticle(dataModule(), key.toInt(), article);
        });
}
