/*
 * Builds the supplier credit-note list on the shared document-list frame. The column definitions,
 * filter wording and legend colours are handed to the frame. loadRows reloads every credit note
 * into the shared notes_ list and filters it in memory by supplier, validation state and period.
 * Each command handler refreshes, finds the current row in notes_ by its id, asks the user, and
 * passes the work to the data layer's validate or refund routine. told() then refreshes again and
 * reports the returned Refusal.
 */
#include "purchasing/TfmListeAvoirFour.h"

#include "datalayer/TDataModule1.h"
#include "datalayer/routines/Uroutine.h"
#include "platform/i18n/Translator.h"
#include "platform/ui/MessageBox.h"
#include "shell/HelpLinks.h"

using namespace tdv::data;
using namespace tdv::ui;

namespace {

using C = DocumentListColumn;

// The frame pairs the n-th column with the n-th value, so this order must stay the same as in
// noteValues.
QList<DocumentListColumn> noteColumns()
{
    return {
        {QStringLiteral("Num_Avoir"), QStringLiteral("Avoir"), 80},
        {QStringLiteral("Date_avoir"), QStringLiteral("Date"), 80, C::Date},
        {QStringLiteral("Valider"), QStringLiteral("Valider"), 55, C::YesNo},
        {QStringLiteral("Num_Fact"), QStringLiteral("Facture n°"), 80},
        {QStringLiteral("Code_Four"), QStringLiteral("Fournisseur"), 75},
        {QStringLiteral("Nom"), QStringLiteral("Nom"), 170},
        {QStringLiteral("Montant_avoir"), QStringLiteral("Montant avoir"), 95, C::Money, true},
        {QStringLiteral("Montant_rembourser"), QStringLiteral("Montant rembourser"), 110, C::Money, true}};
}

// Same order as noteColumns; both amounts are turned into doubles for the grid.
QList<QVariant> noteValues(const SupplierCreditNoteRow &r)
{
    return {r.number,   r.date,         r.validated,         r.invoiceNumber,
            r.supplier, r.supplierName, r.amount.toDouble(), r.refundedAmount.toDouble()};
}

// Only the wording of the filter box; byNumber and states are left default-constructed for credit
// notes.
DocumentFilterFields noteFilterFields()
{
    DocumentFilterFields f;
    f.allDocuments = QStringLiteral("tous les avoirs");
    f.oneParty = QStringLiteral("du fournisseur");
    f.partyPicker = QStringLiteral("fournisseur");
    return f;
}

// Row colours shared by loadRows and the legend, so a colour in the grid always has a matching
// legend entry.
const QColor kValidated(Qt::cyan);
const QColor kRefunded(Qt::yellow);

// Looks up the key in the "TfmListeAvoirFour" translation context, with the French text as
// fallback; the French is read as UTF-8 because it carries accents.
QString listText(const char *key, const char *french)
{
    return tdv::i18n::message(QStringLiteral("TfmListeAvoirFour"), QString::fromLatin1(key),
                              QString::fromUtf8(french));
}

} // namespace

TfmListeAvoirFour::TfmListeAvoirFour(QWidget *owner)
    : DocumentListFrame(owner, QStringLiteral("TfmListeAvoirFour"), QStringLiteral("Avoirs fournisseurs"),
                        noteColumns(), noteFilterFields()),
      notes_(std::make_shared<QList<SupplierCreditNoteRow>>())
{
    // The lambda captures its own copy of the shared pointer, so the list it fills is the same
    // object current() searches.
    auto notes = notes_;
    // Every load re-reads all credit notes and replaces the whole list; filtering below happens in
    // memory.
    loadRows = [notes](const DocumentListFilter &f, int column, bool ascending) {
        *notes = supplierCreditNoteList(DataModule1->mydb);
        QList<DocumentListRow> out;
        for (const SupplierCreditNoteRow &r : *notes) {
            // The supplier is compared trimmed and case-insensitively, as a whole code: "f01"
            // keeps F01 but not F010. A blank supplier keeps every row.
            if (!f.client.trimmed().isEmpty() &&
                r.supplier.compare(f.client.trimmed(), Qt::CaseInsensitive) != 0)
                continue;
            // Any other state (both) keeps validated and unvalidated notes alike.
            if ((f.state == DocumentListFilter::Validated && !r.validated) ||
                (f.state == DocumentListFilter::NotValidated && r.validated))
                continue;
            // The period applies only when both bounds are valid, and it includes both ends: from
            // 1 to 31 January keeps a note dated 31 January.
            if (f.from.isValid() && f.to.isValid() && (r.date < f.from || r.date > f.to))
                continue;
            DocumentListRow row;
            row.id = r.id;
            row.values = noteValues(r);
            // Refunded takes precedence, so a note that is both validated and refunded is yellow.
            if (r.validated || r.refunded) {
                row.background = r.refunded ? kRefunded : kValidated;
                row.foreground = Qt::black;
            }
            out << row;
        }
        // Sorting comes after filtering, so only the kept rows are ordered.
        sortDocumentRows(out, column, ascending);
        return out;
    };
    periodStart = DebutExercice;
    addCommand(QStringLiteral("mnValider"), QStringLiteral("Valider"), [this] { mnValiderClick(); });
    addCommand(QStringLiteral("mnRemboursement"), QStringLiteral("Remboursement"),
               [this] { mnRemboursementClick(); });
    addCommand(QStringLiteral("mnSupprimer"), QStringLiteral("Supprimer"), [this] {
        mnSupprimerClick();
    })->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_D));
    addCommand(QStringLiteral("cmdAide"), QStringLiteral("&Aide"), [] {
        OpenHelpPage(QStringLiteral("/avoirs-fournisseurs"));
    })->setShortcut(QKeySequence(Qt::Key_F1));
    addCommand(QStringLiteral("mnFermer"), QStringLiteral("Fermer"), [this] {
        reject();
    })->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    // The legend uses the same constants as loadRows.
    addLegend(kValidated, QStringLiteral("lblValide"), QStringLiteral("validé"));
    addLegend(kRefunded, QStringLiteral("lblRembourse"), QStringLiteral("remboursé"));
    resize(1000, 520);
    translate();
    // The first load runs in the constructor, so the grid is already filled when Execute is
    // called.
    refresh();
}

int TfmListeAvoirFour::Execute()
{
    return exec();
}

// A linear search of the last load by the grid's current id. Returns null when no row is current.
// The pointer points into notes_ and is only good until the next load replaces it.
const SupplierCreditNoteRow *TfmListeAvoirFour::current() const
{
    for (const SupplierCreditNoteRow &r : *notes_)
        if (r.id == currentId())
            return &r;
    return nullptr;
}

// True only when the user answers Yes; closing the box counts as No.
bool TfmListeAvoirFour::ask(const QString &caption, const QString &question)
{
    defaultBeep();
    return messageBox(caption, question, Icon::Question, Buttons::YesNo, this) == mrYes;
}

// Refreshes first, so the grid already shows the outcome behind the message box.
void TfmListeAvoirFour::told(const Refusal &out)
{
    refresh();
    warningBeep();
    if (!out.ok())
        messageBox(listText("strstrImpossible", "Impossible"), out.text(), Icon::Information, Buttons::Ok,
                   this);
    else
        messageBox(listText("strstrConfirmation", "Confirmation"),
                   listText("strstrProcessWellDone", "Traitement bien effectué !"), Icon::Information,
                   Buttons::Ok, this);
}

// Refreshing first means the validated flag read below reflects the database, not an older load.
void TfmListeAvoirFour::mnValiderClick()
{
    refresh();
    const SupplierCreditNoteRow *row = current();
    if (!row)
        return;
    CheckAccessLevel(4);
    // Id and number are copied out because the row pointer lies inside notes_, which the refresh
    // in told() replaces.
    const int id = row->id;
    const QString number = row->number;
    // An already validated note is refused before any question is asked.
    if (row->validated) {
        warningBeep();
        messageBox(listText("strstrImpossible", "Impossible"),
                   supplierCreditNoteRefusal("strmsgAvoirValidated", QStringLiteral("  ") + number).text(),
                   Icon::Information, Buttons::Ok, this);
        return;
    }
    if (!ask(listText("strstrValidationAvoir", "Validation avoir n°") + QLatin1Char(' ') + number,
             listText("strmsgDoYouConfirmProcess", "Confirmez-vous le traitement de") +
                 QStringLiteral(" 1  ") + listText("strstrParts", "pièces")))
        return;
    // Answering No here does not stop the validation; it only leaves the stock unchanged.
    const bool returnStock = ask(listText("strstrStocks", "Stocks"),
                                 listText("strmsgDecreaseStock", "Décrémenter les stocks également ?"));
    told(validateSupplierCreditNote(*DataModule1, id, returnStock));
}

// Two confirmations: first the explanation of what a refund does and its conditions, then a plain
// "are you sure".
void TfmListeAvoirFour::mnRemboursementClick()
{
    refresh();
    const SupplierCreditNoteRow *row = current();
    if (!row)
        return;
    CheckAccessLevel(4);
    const int id = row->id;
    const QString number = row->number;
    if (!ask(listText("strstrInformation", "Information"),
             listText("strmsgRemboursementAvoir1",
                      "Le remboursement d'un avoir permet de :\n- générer les écritures "
                      "comptables correspondantes\n") +
                 listText("strmsgRemboursementAvoir2",
                          "Attention, vous ne pouvez rembourser un avoir\nque si celui-ci :\n- est validé\n- "
                          "n'est pas "
                          "déjà remboursé ou utilisé dans un règlement.\n- cette opération ne peut être "
                          "annulée par "
                          "la suite.\n\nConfirmez-vous le remboursement de l'avoir n°") +
                 QStringLiteral("\n ") + number))
        return;
    warningBeep();
    if (messageBox(listText("strstrConfirmation", "Confirmation"),
                   listText("strmsgAreYouSur", "Êtes-vous sûr de vouloir continuer ?"), Icon::Question,
                   Buttons::YesNo, this) != mrYes)
        return;
    told(refundSupplierCreditNote(*DataModule1, id));
}

// Nothing is deleted: with at least one row, only an information box is shown.
void TfmListeAvoirFour::mnSupprimerClick()
{
    if (rowCount() == 0)
        return;
    messageBox(listText("strstrInformation", "Information"),
               listText("strmsgCancellingCredit", "Annulation de l'avoir"), Icon::Information, Buttons::Ok,
               this);
}
