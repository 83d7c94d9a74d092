/*
 * Builds the pro-forma list on the shared document-list frame. The `loadRows` loader reads every
 * pro-forma from the data layer and keeps those that match the client, transferred-state and
 * period filter. It colours the transferred ones and sorts the rest of the rows, and it refills
 * `ids_`, which maps each grid row's int id back to the string Id_Proforma. Commands read the
 * current pro-forma through that map and ask `confirm`. They then call the data layer through
 * `run()`, which reloads the list and reports any refusal, and finally reselect a row and announce
 * success with `done()`. A single `TfmProforma` card, made in the constructor, serves creating,
 * viewing and printing.
 */
#include "sales/TfmListeProforma.h"

#include "sales/TfmProforma.h"

#include "datalayer/TDataModule1.h"
#include "datalayer/documents/OrderList.h"
#include "datalayer/documents/Proformas.h"
#include "datalayer/routines/Uroutine.h"
#include "platform/i18n/Translator.h"
#include "platform/ui/Guard.h"
#include "platform/ui/MessageBox.h"

#include <QTableWidget>

using tdv::data::ProformaListRow;
using tdv::data::Refusal;

namespace {

using C = DocumentListColumn;

// The order of these columns is the order of the values `proformaValues` returns. Column 0
// (NUM_PROFORMA) is what `currentNumber` reads, and column 1 (the date) is the one the constructor
// sorts by.
QList<DocumentListColumn> proformaColumns()
{
    return {{QStringLiteral("NUM_PROFORMA"), QStringLiteral("n° proforma"), 80},
            {QStringLiteral("DATE_PROFORMA"), QStringLiteral("Date"), 85, C::Date},
            {QStringLiteral("Transferee"), QStringLiteral("Transf."), 50, C::YesNo},
            {QStringLiteral("NUM_COMMANDE"), QStringLiteral("N° pièce"), 75},
            {QStringLiteral("CODE_CLIENT"), QStringLiteral("Code Client"), 70},
            {QStringLiteral("VnomClient"), QStringLiteral("Nom du client"), 170},
            {QStringLiteral("Total_ht"), QStringLiteral("Total HT"), 85, C::Money, true},
            {QStringLiteral("Montant_remise"), QStringLiteral("Remise (HT)"), 80, C::Money},
            {QStringLiteral("VtotalHtApresRemise"), QStringLiteral("Total HT NET"), 90, C::Money},
            {QStringLiteral("Total_tva"), QStringLiteral("Total TVA"), 80, C::Money, true},
            {QStringLiteral("montant_autre_taxe"), QStringLiteral("Autres taxes"), 80, C::Money},
            {QStringLiteral("VtotalTtc"), QStringLiteral("Total TTC"), 90, C::Money, true},
            {QStringLiteral("Montant_timbre"), QStringLiteral("Timbre"), 70, C::Money},
            {QStringLiteral("VtotalNet"), QStringLiteral("Total net"), 90, C::Money, true}};
}

// Gives one value per column of `proformaColumns`, in the same order. Money amounts become doubles
// so that the grid can format and sort them as numbers.
QList<QVariant> proformaValues(const ProformaListRow &r)
{
    return {r.number,
            r.date,
            r.transferred,
            r.numCommande,
            r.client,
            r.clientName,
            r.totalHt.toDouble(),
            r.remise.toDouble(),
            r.netHt.toDouble(),
            r.totalTva.toDouble(),
            r.autreTaxe.toDouble(),
            r.totalTtc.toDouble(),
            r.timbre.toDouble(),
            r.totalNet.toDouble()};
}

DocumentFilterFields proformaFilterFields()
{
    DocumentFilterFields f;
    f.allDocuments = QStringLiteral("toutes les pro-formas");
    f.oneParty = QStringLiteral("du client");
    f.partyPicker = QStringLiteral("client");
    f.states = {QStringLiteral("les deux"), QStringLiteral("transférée"), QStringLiteral("non transférée")};
    return f;
}

// The same colour paints transferred rows in the loader and the "Transférée" legend, so the two
// always agree.
const QColor kTransferred(0, 255, 255); // aqua

// Looks up `key` under this form's context for the current language, passing the French text along
// with it.
QString listText(const char *key, const char *french)
{
    return tdv::i18n::message(QStringLiteral("TfmListeProforma"), QString::fromLatin1(key),
                              QString::fromUtf8(french));
}

} // namespace

TfmListeProforma::TfmListeProforma(QWidget *owner)
    : DocumentListFrame(owner, QStringLiteral("TfmListeProforma"),
                        QStringLiteral("Liste des pré-commandes (devis et facture proforma)"),
                        proformaColumns(), proformaFilterFields()),
      ids_(std::make_shared<QHash<int, QString>>())
{
    // The lambda captures a copy of the shared pointer, not `this`, so the loader and the list
    // share one hash.
    auto ids = ids_;
    // `ids` is cleared on every load, so after a refresh only the rows now shown can be resolved
    // to an Id_Proforma.
    loadRows = [ids](const DocumentListFilter &f, int column, bool ascending) {
        ids->clear();
        QList<DocumentListRow> out;
        for (const ProformaListRow &r : tdv::data::proformaList(*DataModule1)) {
            // A blank client filter keeps every row. Otherwise the trimmed code must equal the
            // row's client code, ignoring case.
            if (!f.client.trimmed().isEmpty() &&
                r.client.compare(f.client.trimmed(), Qt::CaseInsensitive) != 0)
                continue;
            // Validated is read as "transferred" and NotValidated as "not transferred"; any other
            // state keeps both.
            if ((f.state == DocumentListFilter::Validated && !r.transferred) ||
                (f.state == DocumentListFilter::NotValidated && r.transferred))
                continue;
            // An invalid bound leaves that side of the period open. Dates equal to either bound
            // are kept.
            if ((f.from.isValid() && r.date < f.from) || (f.to.isValid() && r.date > f.to))
                continue;
            DocumentListRow row;
            // The grid works with int ids, and `ids` keeps the string form that the data-layer
            // calls take.
            row.id = r.id.toInt();
            ids->insert(row.id, r.id);
            row.values = proformaValues(r);
            // Rows that are not transferred keep the grid's default colours, matching the white
            // "non transférée" legend.
            if (r.transferred) {
                row.background = kTransferred;
                row.foreground = Qt::black;
            }
            out << row;
        }
        sortDocumentRows(out, column, ascending);
        return out;
    };
    periodStart = DebutExercice;
    // The default question beeps and then shows a Yes/No box. It returns true only when the answer
    // is Yes.
    confirm = [this](const QString &caption, const QString &question) {
        tdv::ui::warningBeep();
        return tdv::ui::messageBox(caption, question, tdv::ui::Icon::Question, tdv::ui::Buttons::YesNo,
                                   this) == tdv::ui::mrYes;
    };

    addCommand(QStringLiteral("mnCreer"), QStringLiteral("Créer..."), [this] {
        mnCreerClick();
    })->setShortcut(QKeySequence(Qt::Key_F2));
    addCommand(QStringLiteral("mnConsulter"), QStringLiteral("Voir la pré-commande..."),
               [this] { mnConsulterClick(); });
    addCommand(QStringLiteral("mnSupprimer"), QStringLiteral("&Supprimer"), [this] { mnSupprimerClick(); });
    addCommand(QStringLiteral("mnDupliquer"), QStringLiteral("Dupliquer"), [this] {
        mnDupliquerClick();
    })->setShortcut(QKeySequence(Qt::Key_F6));
    addCommand(QStringLiteral("mnTransfertCde"), QStringLiteral("Vers commande"),
               [this] { mnTransfertCdeClick(); });
    addCommand(QStringLiteral("mnTransfertFacture"), QStringLiteral("Transfert vers facture"),
               [this] { mnTransfertFactureClick(); });
    addCommand(QStringLiteral("mnTRansfertGroupe"), QStringLiteral("Transfert groupé"),
               [this] { mnTRansfertGroupeClick(); });
    // The preview, print and queue commands share `mnImprimerClick`, with modes 1, 2 and 3.
    addCommand(QStringLiteral("mnApercu"), QStringLiteral("Aperçu avant impression"),
               [this] { mnImprimerClick(1); });
    addCommand(QStringLiteral("mnImprimer"), QStringLiteral("Imprimer"), [this] {
        mnImprimerClick(2);
    })->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
    addCommand(QStringLiteral("mnSendSpouler"), QStringLiteral("Mettre en file d'attente"),
               [this] { mnImprimerClick(3); });
    addCommand(QStringLiteral("mnClose"), QStringLiteral("Fermer"), [this] {
        reject();
    })->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    addLegend(kTransferred, QStringLiteral("lblTransferee"), QStringLiteral("Transférée"));
    addLegend(Qt::white, QStringLiteral("lblNonTransferee"), QStringLiteral("non transférée"));
    // A double-click runs "Voir la pré-commande" through the same guard as the other commands.
    connect(grid, &QTableWidget::cellDoubleClicked, this,
            [this] { tdv::ui::guarded([this] { mnConsulterClick(); }); });
    // The card is created once, parented to the list, and reused by every command. `showCard`
    // decides how it is displayed.
    card_ = new TfmProforma(this, *DataModule1);
    showCard = [](TfmProforma &card) { card.execute(); };
    resize(1240, 580);
    translate();
    // The list opens in date order.
    sortBy(1, true);
}

TfmListeProforma::~TfmListeProforma() = default;

int TfmListeProforma::Execute()
{
    return exec();
}

// Scans the loaded rows for the current id and returns its column 0. It returns an empty string
// when no row matches.
QString TfmListeProforma::currentNumber() const
{
    for (const DocumentListRow &row : rows())
        if (row.id == currentId())
            return row.values.value(0).toString();
    return {};
}

// Returns an empty string when there is no current row or its id is not in the map from the last
// load.
QString TfmListeProforma::currentProforma() const
{
    return ids_->value(currentId());
}

void TfmListeProforma::selectProforma(const QString &id)
{
    setCurrentId(id.toInt());
}

// A successful result returns true silently. A refusal beeps, shows its text in a warning box and
// returns false.
bool TfmListeProforma::tell(const Refusal &out)
{
    if (out.ok())
        return true;
    tdv::ui::warningBeep();
    tdv::ui::messageBox(listText("strstrError", "Erreur"), out.text(), tdv::ui::Icon::Warning,
                        tdv::ui::Buttons::Ok, this);
    return false;
}

// The list is reloaded whether the work succeeded or was refused, so the grid shows the database
// as the work left it before any error box appears.
bool TfmListeProforma::run(const std::function<Refusal()> &work)
{
    Refusal out;
    tdv::ui::guarded([&] { out = work(); });
    refresh();
    return tell(out);
}

// The message is stored in `lastInformation` before it is shown. `what` is appended after two
// spaces when it is not empty; for example, `done("PF7")` gives "Traitement bien effectué !  PF7".
void TfmListeProforma::done(const QString &what)
{
    lastInformation = listText("strmsgProcessSuccessfully", "Traitement bien effectué !") +
                      (what.isEmpty() ? QString() : QStringLiteral("  ") + what);
    tdv::ui::warningBeep();
    tdv::ui::messageBox(listText("strstrConfirm", "Confirmation"), lastInformation);
}

// Creation needs access level 3 and at least one client and one article. If the card refuses to
// start a new pro-forma, nothing is shown. Afterwards the list reloads and moves to the pro-forma
// the card last showed, if any.
void TfmListeProforma::mnCreerClick()
{
    CheckAccessLevel(3);
    if (!tdv::data::hasClientsAndArticles(DataModule1->mydb)) {
        tdv::ui::warningBeep();
        tdv::ui::messageBox(
            listText("strstrInformation", "Information"),
            listText("strmsgThereIsNoClientArticle",
                     "Il faut avoir au moins un client et un article\rpour exécuter cette commande."));
        return;
    }
    if (!card_->createProforma())
        return;
    showCard(*card_);
    refresh();
    if (!card_->shownProforma().isEmpty())
        selectProforma(card_->shownProforma());
}

// The list is reloaded first so that the current id comes from fresh rows. Access is checked only
// once a row exists, and the row is reselected after the card closes because the reload can move
// the current row.
void TfmListeProforma::mnConsulterClick()
{
    refresh();
    const QString id = currentProforma();
    if (id.isEmpty())
        return;
    CheckAccessLevel(3);
    if (!card_->showProforma(id))
        return;
    showCard(*card_);
    refresh();
    selectProforma(id);
}

// The question names the pro-forma by its number. `done({})` then shows the bare success message.
void TfmListeProforma::mnSupprimerClick()
{
    CheckAccessLevel(3);
    refresh();
    const QString id = currentProforma();
    if (id.isEmpty())
        return;
    const QString number = currentNumber();
    if (!confirm(listText("strstrConfirm", "Confirmation"),
                 listText("strmsgConfirmDeletePiece", "Confirmez-vous la suppression de la pièce ?") +
                     QStringLiteral(" ") + number))
        return;
    if (run([&] { return tdv::data::deleteProforma(*DataModule1, id); }))
        done({});
}

// On success the data layer returns the new pro-forma's id in `copy`, which the list selects, and
// a number in `number`, which the message reports.
void TfmListeProforma::mnDupliquerClick()
{
    CheckAccessLevel(3);
    refresh();
    const QString id = currentProforma();
    if (id.isEmpty())
        return;
    QString number, copy;
    if (!run([&] { return tdv::data::duplicateProforma(*DataModule1, id, &number, &copy); }))
        return;
    selectProforma(copy);
    done(number);
}

// The source pro-forma is reselected whether or not the transfer succeeded. The success message is
// "Commande n°" followed by two spaces and the new order's number.
void TfmListeProforma::mnTransfertCdeClick()
{
    refresh();
    const QString id = currentProforma();
    if (id.isEmpty())
        return;
    CheckAccessLevel(3);
    if (!confirm(listText("strstrTransfert", "Transfert"),
                 listText("strmsgInfoTransfert",
                          "Ce traitement permet de créer une commande\rconforme à la "
                          "proforma dont elle est issue.\rAttention, il est impossible de "
                          "transférer\rune proforma si celle-ci:\r\r-est déjà transférée") +
                     QStringLiteral("\r\r") +
                     listText("strmsgDoYouConfirmProcess", "Confirmez-vous le traitement de") +
                     QStringLiteral("  1  ") + listText("strstrPart", "pièce(s) ?")))
        return;
    QString order;
    const bool ran = run([&] { return tdv::data::transferProformaToOrder(*DataModule1, id, &order); });
    selectProforma(id);
    if (ran)
        done(listText("strmsgCommande", "Commande n°") + QStringLiteral("  ") + order);
}

// Works like the transfer to an order, but the success message holds only the invoice number the
// data layer returns.
void TfmListeProforma::mnTransfertFactureClick()
{
    refresh();
    const QString id = currentProforma();
    if (id.isEmpty())
        return;
    CheckAccessLevel(3);
    const QString number = currentNumber();
    if (!confirm(listText("strstrTransfert", "Transfert"),
                 listText("strmsgConfirmTranfert", "Confirmez-vous le transfert de") + QStringLiteral("  ") +
                     number))
        return;
    QString invoice;
    const bool ran = run([&] { return tdv::data::transferProformaToInvoice(*DataModule1, id, &invoice); });
    selectProforma(id);
    if (ran)
        done(invoice);
}

// This does not go through `run()`, because the ticks must be cleared before the reload. Ticked
// row ids are mapped to Id_Proformas in list order, and all of them go to one data-layer call. The
// ticks are removed even after a refusal. On success the new order numbers are joined, for example
// "C1, C2".
void TfmListeProforma::mnTRansfertGroupeClick()
{
    refresh();
    CheckAccessLevel(3);
    const QList<int> ticked = tickedIds();
    if (ticked.isEmpty()) {
        tdv::ui::messageBox(listText("strstrInformation", "Information"),
                            listText("strmsgActivateMultiSelect", "Cochez les pièces à transférer."));
        return;
    }
    QStringList ids;
    for (int row : ticked)
        ids << ids_->value(row);
    if (!confirm(listText("strstrTransfert", "Transfert"),
                 listText("strmsgDoYouConfirmProcess", "Confirmez-vous le traitement de") +
                     QStringLiteral("  ") + QString::number(ids.size()) + QStringLiteral("  ") +
                     listText("strstrPart", "pièce(s) ?")))
        return;
    QStringList orders;
    Refusal out;
    tdv::ui::guarded([&] { out = tdv::data::transferProformasToOrders(*DataModule1, ids, &orders); });
    for (int row : ticked)
        tick(row, false);
    refresh();
    if (tell(out))
        done(orders.join(QStringLiteral(", ")));
}

// With no current pro-forma, a "Rien à imprimer" box appears. Otherwise the card loads the
// pro-forma and prints, previews or queues it by `mode`; if the card cannot load it, nothing
// happens.
void TfmListeProforma::mnImprimerClick(int mode)
{
    refresh();
    const QString id = currentProforma();
    if (id.isEmpty()) {
        tdv::ui::messageBox(listText("strstrInformation", "Information"),
                            listText("strmsgNothingToPrint", "Rien à imprimer...."));
        return;
    }
    if (card_->showProforma(id))
        card_->printOrQueue(mode);
}
