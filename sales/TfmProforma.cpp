/*
 * Builds the client pro-forma window on the generic document frame. proformaSpec describes the
 * header fields, the pick-list choices, the line columns, the captions and the totals. The
 * constructor adds what the spec does not cover: the client name, the transfer flag, the freight
 * and freight VAT boxes, a read-only taxes page and two extra commands. Edits go through pro_, the
 * frame's ProformaEdit, and each change is a data-layer unit of work whose refusal is shown by
 * tellOutcome or changeShown. The rebound override refreshes the extras, the freight boxes, the
 * totals and the taxes. shownTotals feeds the totals hook, and saveInput adds the typed freight to
 * what the frame saves.
 */
#include "sales/TfmProforma.h"

#include "sales/CatalogueArticles.h"
#include "sales/PaymentModes.h"
#include "sales/TaxesPanel.h"

#include "datalayer/TDataModule1.h"
#include "datalayer/clients/Clients.h"
#include "datalayer/documents/InvoiceLines.h"
#include "datalayer/documents/ProformaList.h"
#include "datalayer/documents/ProformaPrint.h"
#include "datalayer/routines/Uroutine.h"
#include "platform/db/dataset/Field.h"
#include "platform/db/dataset/Table.h"
#include "platform/ui/DataSource.h"
#include "platform/ui/Guard.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/kit/FormRows.h"
#include "shell/kit/Pickers.h"

#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTabWidget>

using tdv::data::ProformaTotals;
using tdv::db::Currency;

namespace {

DocumentWindowSpec proformaSpec()
{
    DocumentWindowSpec spec;
    spec.kind = tdv::data::documentKind(u"PC");
    spec.systemName = QStringLiteral("TfmProforma");
    spec.caption = QStringLiteral("Devis / Proforma Clients");
    spec.header = {{QStringLiteral("lblCodeClient"), QStringLiteral("Code client :"),
                    QStringLiteral("Code_client"), QStringLiteral("client")},
                   {QStringLiteral("lblDate"), QStringLiteral("Date :"), QStringLiteral("DATE_PROFORMA"), {}},
                   {QStringLiteral("lblDelai"),
                    QStringLiteral("Délai (jours) :"),
                    QStringLiteral("delai_livraison"),
                    {}},
                   {QStringLiteral("lblNote"), QStringLiteral("Observations :"), QStringLiteral("Note"), {}}};
    // Each choice names its label, caption, header field, pick-list entry, box and button. The
    // "CodeReglement" entry is the one that codePicker sends to paymentModePicker instead of the
    // ordinary pick-list.
    spec.choices = {{QStringLiteral("lblExpedition"), QStringLiteral("Livraison (mode) :"),
                     QStringLiteral("expedition_id"), QStringLiteral("ModeExpedition"),
                     QStringLiteral("edExpedition"), QStringLiteral("btnExpedition")},
                    {QStringLiteral("lblModeReg"), QStringLiteral("Règlement (mode) :"),
                     QStringLiteral("Code_Reg"), QStringLiteral("CodeReglement"), QStringLiteral("edCboMode"),
                     QStringLiteral("btnMode")}};
    spec.lineColumns = {
        {QStringLiteral("Code_article"), QStringLiteral("Article"), 95},
        {QStringLiteral("Qte_commande"), QStringLiteral("Qté"), 70, QStringLiteral("0.00")},
        {QStringLiteral("Pu"), QStringLiteral("Pu vente HT"), 85, QStringLiteral("0.00")},
        {QStringLiteral("Taux_remise"), QStringLiteral("Remise (%)"), 70, QStringLiteral("0.00")},
        {QStringLiteral("taux_tva"), QStringLiteral(" tva (%)"), 60, QStringLiteral("0.00")}};
    spec.quantityField = QStringLiteral("Qte_commande");
    spec.browseCaption = {QStringLiteral("strstrBrowseMode"),
                          QStringLiteral("Devis / Proforma Clients (consultation)")};
    spec.createCaption = {QStringLiteral("strstrCreation"), QStringLiteral("Création pro-forma")};
    spec.modifyCaption = {QStringLiteral("strstrModification"), QStringLiteral("Modification pro-forma")};
    // These names match the two buttons that the constructor adds with addCommand.
    spec.shownControls = {QStringLiteral("btnTransfert"), QStringLiteral("btnCancelMode")};
    spec.queueFromPreview = true;
    spec.leaveQuestion = {
        QStringLiteral("strmsgLeaveEditMode"),
        QStringLiteral("La pro-forma est en cours de saisie : les modifications non sauvegardées "
                       "seront perdues.\rVoulez-vous quand même fermer ?")};
    spec.printTitle = QStringLiteral("Proforma client");
    // Every total is derived from one field name. For example, total("NetHT", "NET HT") gives the
    // label lblNetHT, the field NetHT, the format "0.00" and the box edNetHT. Only TotalTTC and
    // TotalAPayer are marked strong.
    const auto total = [](const char *field, const char *text, bool strong = false) {
        return DocumentWindowSpec::Total{QStringLiteral("lbl") + QString::fromLatin1(field),
                                         QString::fromUtf8(text),
                                         QString::fromLatin1(field),
                                         QStringLiteral("0.00"),
                                         QStringLiteral("ed") + QString::fromLatin1(field),
                                         strong};
    };
    // These field names are the same keys that hooks.totals fills in the constructor. Renaming one
    // here without renaming it there leaves that total without a value.
    spec.totals = {total("TotalHT", "Total HT"),
                   total("TotalRemise", "Remise (HT)"),
                   total("NetHT", "NET HT"),
                   total("TotalTVA", "Total TVA"),
                   total("AutreTaxe", "Autres taxes"),
                   total("TvaFraisPort", "TVA F/P"),
                   total("FraisPortTTC", "Frais de port TTC"),
                   total("TotauxTaxes", "Totaux des taxes"),
                   total("TotalTTC", "Total TTC", true),
                   total("Timbre", "Timbre"),
                   total("TotalAPayer", "Total à payer", true)};
    return spec;
}

// Formats with the C locale and two decimals, so 1234.5 becomes "1234.50", with a dot and no group
// separator, whatever the user's locale.
QString money(Currency c)
{
    return QLocale::c().toString(c.toDouble(), 'f', 2);
}

Currency typedMoney(const QLineEdit *box)
{
    return Currency::fromDouble(QLocale::c().toDouble(box->text().trimmed().replace(u',', u'.')));
}

} // namespace

// pro_ is bound to the frame's kindEdit(), so the card and the frame work on the same edit.
TfmProforma::TfmProforma(QWidget *owner, TDataModule1 &dm)
    : KindDocumentWindow(owner, dm, proformaSpec()), pro_(kindEdit())
{
    clientPicker = [] { return pickCode(QStringLiteral("client")); };
    // The payment mode comes from the payment-mode list, the other choices
    // from their pick-lists.
    paymentModePicker = [this]() -> std::optional<QString> {
        TfmReglement list(this);
        list.picker = true;
        if (list.Execute() != tdv::ui::mrOk)
            return std::nullopt;
        tdv::db::DataSet &modes = dataModule().Reglement;
        if (!modes.isActive() || modes.isEmpty())
            return std::nullopt;
        return modes.fieldByName(QStringLiteral("CODE_REG"))->asString().trimmed();
    };
    // Because "CodeReglement" goes through paymentModePicker, replacing that one function also
    // drives pickPaymentMode. Every other entry uses its own pick-list.
    codePicker = [this](const QString &entry) -> std::optional<QString> {
        if (entry == QLatin1String("CodeReglement"))
            return paymentModePicker ? paymentModePicker() : std::nullopt;
        return pickCode(entry);
    };
    confirm = [this](const QString &caption, const QString &question) {
        return asked(caption, question, tdv::ui::Icon::Question);
    };
    // A code chosen in the article catalogue goes through addArticle, which asks about duplicates
    // and refreshes the totals.
    useCatalogueArticles(*this, [this](const QString &code) { return addArticle(code); });

    // The client's name stands beside its code already.
    clientName_ = tdv::ui::named(new QLabel(headerPanel()), QStringLiteral("lblNomClient"));
    clientName_->hide();
    addChoices();
    addModeLabel();
    // Picking the client goes through pickClient, which does nothing outside creation and
    // modification.
    pickPartyThrough(QStringLiteral("Code_client"), [this] { pickClient(); });

    nextHeaderColumn();
    // The prefix accepts zero to two capital letters, following the pattern "[A-Z]{0,2}".
    addNumberBoxes(QStringLiteral("edNumProforma"),
                   {QStringLiteral("lblNumero"), QStringLiteral("N° :"), QStringLiteral("[A-Z]{0,2}"),
                    QStringLiteral("préfixe du numéro de la pièce")});
    transferred_ = tdv::ui::named(new QLabel(headerPanel()), QStringLiteral("lblTransferee"));
    headerRows().add(QStringLiteral("lblTransfereeTitre"), QStringLiteral("Transf. vers commandes ?"),
                     transferred_);
    freight_ = tdv::ui::named(new QLineEdit(headerPanel()), QStringLiteral("edFraisPort"));
    freight_->setAlignment(Qt::AlignRight);
    freight_->setMaximumWidth(110);
    freightRate_ = tdv::ui::named(new QLineEdit(headerPanel()), QStringLiteral("edTvaFraisPort"));
    freightRate_->setAlignment(Qt::AlignRight);
    freightRate_->setMaximumWidth(60);
    headerRows().add(
        QStringLiteral("lblFraisPort"), QStringLiteral("Frais de port HT :"),
        QList<QWidget *>{freight_, freightRate_,
                         tdv::ui::named(new QLabel(QStringLiteral("%")), QStringLiteral("lblPourcent"))});
    // Editing either freight box recomputes the totals at once, so they follow the typed freight
    // before anything is saved.
    for (QLineEdit *box : {freight_, freightRate_})
        connect(box, &QLineEdit::textEdited, this, [this] { refreshTotals(); });

    // The other taxes of the stored pro-forma, beside its lines.
    QTabWidget *tabs = tabLines(QStringLiteral("pgcProforma"), QStringLiteral("tsDetail"),
                                QStringLiteral("Détail  du proforma"));
    taxes_ = new TaxesPanel(*this, QStringLiteral("TfmProforma"), tabs);
    // Read only here: the pro-forma's taxes come from the order it becomes.
    for (const char *name : {"cmnAddTax", "cmnCancelTax"})
        if (auto *b = taxes_->findChild<QPushButton *>(QString::fromLatin1(name)))
            b->hide();
    tabs->addTab(taxes_, text("tsAutreTaxe", "Autres taxes"));
    addCommands();
    QPushButton *transfer =
        addCommand(QStringLiteral("btnTransfert"), QStringLiteral("Transférer vers commande"));
    tdv::ui::connectAction(transfer, &QPushButton::clicked, this, [this] { transferToOrder(); });
    QPushButton *cancelMode =
        addCommand(QStringLiteral("btnCancelMode"), QStringLiteral("Annuler mode règlement"));
    tdv::ui::connectAction(cancelMode, &QPushButton::clicked, this, [this] { clearPaymentMode(); });

    // A new pro-forma starts by asking for its client.
    hooks.created = [this] { pickClient(); };
    // The map's keys are the field names given to spec.totals, each holding the value computed by
    // shownTotals.
    hooks.totals = [this] {
        const ProformaTotals t = shownTotals();
        return QVariantMap{{QStringLiteral("TotalHT"), QVariant::fromValue(t.totalHt)},
                           {QStringLiteral("TotalRemise"), QVariant::fromValue(t.remise)},
                           {QStringLiteral("NetHT"), QVariant::fromValue(t.netHt)},
                           {QStringLiteral("TotalTVA"), QVariant::fromValue(t.totalTva)},
                           {QStringLiteral("AutreTaxe"), QVariant::fromValue(t.autreTaxe)},
                           {QStringLiteral("TvaFraisPort"), QVariant::fromValue(t.freightVat)},
                           {QStringLiteral("FraisPortTTC"), QVariant::fromValue(t.freightTtc)},
                           {QStringLiteral("TotauxTaxes"), QVariant::fromValue(t.totauxTaxes)},
                           {QStringLiteral("TotalTTC"), QVariant::fromValue(t.totalTtc)},
                           {QStringLiteral("Timbre"), QVariant::fromValue(t.timbre)},
                           {QStringLiteral("TotalAPayer"), QVariant::fromValue(t.totalAPayer)}};
    };
    storedDocuments(tdv::data::deleteProforma, tdv::data::proformaReportSources);
    resize(1040, 640);
    translate();
    // rebound runs last so that the client name, the flags, the freight and the totals match
    // whatever the frame shows at the start, possibly nothing.
    rebound();
}

// There are three cases. With the edit open, the totals are drafted from the lines being typed. In
// consultation, the shown id's stored totals are read. With nothing shown, a default
// ProformaTotals is returned.
ProformaTotals TfmProforma::shownTotals()
{
    ProformaTotals t;
    tdv::ui::guarded([&] {
        if (pro_.isOpen()) {
            tdv::db::Table &lines = pro_.lines();
            // A line still being edited is posted first so that it counts in the totals. The
            // bookmark is taken after the post, so it refers to the saved row.
            if (lines.isEditing())
                lines.post();
            const auto mark = lines.bookmark();
            // The draft uses the header's client and stored other-tax amount, together with the
            // freight and rate as typed, not as stored.
            t = tdv::data::proformaDraftTotals(
                dataModule(), lines, pro_.header().fieldByName(QStringLiteral("Code_client"))->asString(),
                pro_.header().fieldByName(QStringLiteral("montant_autre_taxe"))->asCurrency(),
                typedMoney(freight_), typedMoney(freightRate_).toDouble());
            // The draft walks the lines, so the current line is restored afterwards to keep the
            // user's position.
            lines.gotoBookmark(mark);
        } else if (!shownProforma().isEmpty()) {
            t = tdv::data::proformaTotals(dataModule(), shownProforma());
        }
    });
    return t;
}

// The freight and its rate are read from the boxes, so an empty box saves a freight of 0 and a
// rate of 0.0.
tdv::data::ProformaEdit::SaveInput TfmProforma::saveInput()
{
    tdv::data::ProformaEdit::SaveInput in = KindDocumentWindow::saveInput();
    in.freight = typedMoney(freight_);
    in.freightRate = typedMoney(freightRate_).toDouble();
    return in;
}

void TfmProforma::rebound()
{
    tdv::db::DataSet *h = headerSource()->dataSet();
    // The header set can be missing, inactive or empty, for example when no pro-forma is shown. In
    // that case every field below falls back to blank or zero.
    const bool shown = h && h->isActive() && !h->isEmpty();
    const auto field = [h](const char *name) { return h->fieldByName(QString::fromLatin1(name)); };
    const QString client = shown ? field("Code_client")->asString().trimmed() : QString();
    // The name is looked up only for a non-empty client code.
    clientName_->setText(client.isEmpty() ? QString() : tdv::data::clientNameOf(dataModule().mydb, client));
    transferred_->setText(yesNo(shown && field("Transferee")->asBoolean()));
    // The freight boxes show what is stored: a new pro-forma starts empty.
    const Currency freight = shown ? field("frais_port")->asCurrency() : Currency();
    const Currency rate = shown ? field("tva_frais_port")->asCurrency() : Currency();
    // A stored zero shows as an empty box. typedMoney reads an empty box back as zero, so saving
    // keeps the value.
    freight_->setText(freight == Currency() ? QString() : money(freight));
    freightRate_->setText(rate == Currency() ? QString() : money(rate));
    const Mode m = mode();
    // The freight boxes can be typed in only during creation and modification.
    freight_->setReadOnly(m == Mode::Consultation);
    freightRate_->setReadOnly(m == Mode::Consultation);
    showMode();
    refreshTotals();
    // taxes_ is still null until the constructor has built the taxes page.
    if (!taxes_)
        return;
    std::optional<QList<tdv::data::InvoiceTaxRow>> taxes;
    // Taxes are read only for a stored pro-forma in consultation. Otherwise showRows receives an
    // empty optional.
    if (m == Mode::Consultation && shown)
        tdv::ui::guarded(
            [&] { taxes = tdv::data::documentTaxes(dataModule(), *spec().kind, shownProforma()); });
    taxes_->showRows(taxes);
}

// Cancelling the picker, or picking an empty code, leaves the client unchanged.
void TfmProforma::pickClient()
{
    if (!inEdition() || !clientPicker)
        return;
    if (const std::optional<QString> code = clientPicker(); code && !code->isEmpty())
        chooseClient(*code);
}

bool TfmProforma::chooseClient(const QString &code)
{
    // This needs an open edit. A refusal from the data layer is shown by tellOutcome and returns
    // false. On success, rebound shows the new client's name and recomputes the totals.
    if (!pro_.isOpen() || !tellOutcome([&] { return pro_.chooseClient(code); }))
        return false;
    rebound();
    return true;
}

bool TfmProforma::addArticle(const QString &code)
{
    if (!pro_.isOpen())
        return false;
    // A code that already has a line asks before a second line is added. A no leaves the lines
    // untouched.
    if (pro_.hasArticle(code) &&
        !confirm(text("strstrConfirm", "Confirmation"),
                 text("strmsgArticleAlreadyInserted", "Article est déjà inséré.  Voulez-vous le rajouter ?")))
        return false;
    if (!tellOutcome([&] { return pro_.addArticle(code); }))
        return false;
    refreshTotals();
    return true;
}

bool TfmProforma::transferToOrder()
{
    // The transfer works only on a stored pro-forma shown in consultation.
    if (mode() != Mode::Consultation || shownProforma().isEmpty())
        return false;
    const QString id = shownProforma();
    if (!confirm(text("strstrConfirm", "Confirmation"),
                 text("strmsgTransfert", "Ce traitement permet de transférer une proforma en commande\r\r"
                                         "Attention, vous ne pouvez transférer une proforma si celle-ci\r"
                                         "-est déjà transférée en commande.")))
        return false;
    QString order;
    // The id is captured before changeShown, so the key it passes is ignored. order receives the
    // new order's number, which is appended to the success message.
    if (!changeShown(
            [&](const QVariant &) { return tdv::data::transferProformaToOrder(dataModule(), id, &order); }))
        return false;
    tdv::ui::messageBox(text("strstrConfirm", "Confirmation"),
                        text("strmsgProcessSuccessfully", "Traitement bien effectué !") +
                            QStringLiteral(" ") + order);
    return true;
}

bool TfmProforma::clearPaymentMode()
{
    // This works only in consultation of a shown pro-forma. changeShown hands the shown key to the
    // data layer's clearing routine.
    if (!inConsultation() || shownProforma().isEmpty())
        return false;
    return changeShown([&](const QVariant &key) {
        return tdv::data::clearProformaPaymentMode(dataModule(), key.toString());
    });
}
