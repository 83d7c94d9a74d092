/*
 * The client credit-note list: it loads the notes through the data layer into a list the window
 * keeps, turns them into coloured, sorted grid rows and shows the totals of amounts and refunds.
 * The commands act on the current row. Creation and consultation go through an installed card
 * hook, printing through a print hook, and document editing through a password hook. Validation,
 * refund and deletion are data-layer calls whose refusals are shown. Most commands refresh first,
 * so the current row matches the database before any access check or question.
 */
#include "sales/TfmListeAvoir.h"

#include "datalayer/TDataModule1.h"
#include "datalayer/documents/CreditNotePrint.h"
#include "datalayer/routines/Uroutine.h"
#include "platform/ui/Guard.h"
#include "platform/ui/MessageBox.h"
#include "shell/HelpLinks.h"

#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>

#include <algorithm>

using namespace tdv::data;
using namespace tdv::ui;

namespace {

using C = DocumentListColumn;

// The order here must match the order of values() below, because rows are shown and sorted by
// their index into row.values.
QList<DocumentListColumn> creditNoteColumns()
{
    return {{QStringLiteral("Num_Avoir"), QStringLiteral("Avoir n°"), 80},
            {QStringLiteral("Date_avoir"), QStringLiteral("Date"), 85, C::Date},
            {QStringLiteral("Num_Fact"), QStringLiteral("Facture n°"), 80},
            {QStringLiteral("Code_Client"), QStringLiteral("Code client"), 75},
            {QStringLiteral("vNomClient"), QStringLiteral("Client"), 190},
            {QStringLiteral("VtotalAvoir"), QStringLiteral("Montant avoir"), 95, C::Money, true},
            {QStringLiteral("Montant_rembourser"), QStringLiteral("Remboursement"), 95, C::Money, true},
            {QStringLiteral("Valider"), QStringLiteral("Validé"), 50, C::YesNo}};
}

// The chosen state reaches the data layer as its integer value cast to
// CreditNoteListFilter::State, so the order of these labels must follow that enum's values.
DocumentFilterFields creditNoteFilterFields()
{
    DocumentFilterFields f;
    f.allDocuments = QStringLiteral("tous les avoirs");
    f.states = {QStringLiteral("les deux"), QStringLiteral("validé"), QStringLiteral("non validé")};
    return f;
}

// When a note is both validated and refunded, the refunded colour wins, because loadRows sets it
// second.
const QColor kValidated(0, 255, 255); // aqua
const QColor kRefunded(255, 255, 0);  // yellow

// The refund column holds the refund amount only on refunded notes; other rows get an empty
// Currency, so unrefunded amounts never show.
QList<QVariant> values(const CreditNoteListRow &r)
{
    return {r.number,
            r.date,
            r.invoice,
            r.client,
            r.clientName,
            QVariant::fromValue(r.amount),
            QVariant::fromValue(r.refunded ? r.refund : tdv::db::Currency()),
            r.validated};
}

} // namespace

// Each hook is a function-local static: there is one per program, shared by every list window, and
// it stays empty until some other code installs it.
std::function<void(QWidget *, int)> &TfmListeAvoir::creditNoteCardHook()
{
    static std::function<void(QWidget *, int)> hook;
    return hook;
}

std::function<void(QWidget *, int, int)> &TfmListeAvoir::creditNotePrintHook()
{
    static std::function<void(QWidget *, int, int)> hook;
    return hook;
}

std::function<bool(const QString &)> &TfmListeAvoir::passwordHook()
{
    static std::function<bool(const QString &)> hook;
    return hook;
}

TfmListeAvoir::TfmListeAvoir(QWidget *owner)
    : DocumentListFrame(owner, QStringLiteral("TfmListeAvoir"), QStringLiteral("Liste des avoirs clients"),
                        creditNoteColumns(), creditNoteFilterFields())
{
    // The lambda writes the loaded notes through its own copy of notes_, so current() searches the
    // same notes the grid shows.
    auto notes = notes_;
    loadRows = [this, notes](const DocumentListFilter &f, int column, bool ascending) {
        *notes = creditNoteList(DataModule1->mydb,
                                {f.client, CreditNoteListFilter::State(int(f.state)), f.from, f.to});
        QList<DocumentListRow> out;
        for (const CreditNoteListRow &r : *notes) {
            DocumentListRow row;
            row.id = r.id;
            row.values = values(r);
            if (r.validated)
                row.background = kValidated;
            if (r.refunded)
                row.background = kRefunded;
            if (r.validated || r.refunded)
                row.foreground = Qt::black;
            out << row;
        }
        // A stable sort keeps the load order among equal keys. When QVariant::compare gives no
        // order (Unordered), the comparator returns false, so those rows also keep their load
        // order. With ascending false, "Greater" comes first: the amounts 10, 30, 20 come out as
        // 30, 20, 10.
        std::stable_sort(out.begin(), out.end(), [column, ascending](const auto &a, const auto &b) {
            const QPartialOrdering o = QVariant::compare(a.values.value(column), b.values.value(column));
            return ascending ? o == QPartialOrdering::Less : o == QPartialOrdering::Greater;
        });
        // The totals come from all loaded notes, whatever the sort. The labels are created further
        // down in the constructor, and the null check skips the totals until they exist.
        const CreditNoteListTotals t = creditNoteListTotals(*notes);
        if (lblTotalAvoirs) {
            lblTotalAvoirs->setText(t.notes.toString(2));
            lblTotalRembourse->setText(t.refunded.toString(2));
        }
        return out;
    };
    periodStart = DebutExercice;

    addCommand(QStringLiteral("cmdNew"), QStringLiteral("Créer un avoir"), [this] { mnNewClick(); });
    addCommand(QStringLiteral("cmdConsulter"), QStringLiteral("Voir la fiche..."),
               [this] { mnConsulterClick(); });
    addCommand(QStringLiteral("cmdValider"), QStringLiteral("Valider"), [this] { mnValiderClick(); });
    addCommand(QStringLiteral("cmdRembourser"), QStringLiteral("Remboursement"),
               [this] { mnRembourserClick(); });
    // Ctrl+D deletes; F1 opens help and Ctrl+F closes the window through reject().
    addCommand(QStringLiteral("cmdSupprimer"), QStringLiteral("Supprimer"), [this] {
        mnSupprimerClick();
    })->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_D));
    addCommand(QStringLiteral("cmdApercu"), QStringLiteral("Aperçu avant impression..."),
               [this] { mnApercuClick(); });
    addCommand(QStringLiteral("cmdImprimer"), QStringLiteral("Imprimer"), [this] { mnImprimerClick(); });
    addCommand(QStringLiteral("cmdSpooler"), QStringLiteral("Mettre en file d'attente"),
               [this] { mnSpoolerClick(); });
    addCommand(QStringLiteral("cmdEditDoc"), QStringLiteral("Modifier document"),
               [this] { mnEditDocClick(); });
    addCommand(QStringLiteral("cmdAide"), QStringLiteral("&Aide"), [] {
        OpenHelpPage(QStringLiteral("/avoirs-clients"));
    })->setShortcut(QKeySequence(Qt::Key_F1));
    addCommand(QStringLiteral("cmdFermer"), QStringLiteral("&Fermer"), [this] {
        reject();
    })->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    // The legends reuse the row colours, so the legend always matches the grid.
    addLegend(kRefunded, QStringLiteral("lblRembourser"), QStringLiteral("rembourser"));
    addLegend(kValidated, QStringLiteral("lblValide"), QStringLiteral("validé"));

    // The totals panel.
    auto *totals = named(new QWidget(this), QStringLiteral("pnlTotaux"));
    auto *rows = new QFormLayout(totals);
    lblTotalAvoirs = named(new QLabel(totals), QStringLiteral("lblTotalAvoirs"));
    lblTotalRembourse = named(new QLabel(totals), QStringLiteral("lblTotalRembourse"));
    rows->addRow(
        named(new QLabel(text("lblAvoirsTitre.Caption", "Avoirs"), totals), QStringLiteral("lblAvoirsTitre")),
        lblTotalAvoirs);
    rows->addRow(named(new QLabel(text("lblRembourseTitre.Caption", "Rembourser"), totals),
                       QStringLiteral("lblRembourseTitre")),
                 lblTotalRembourse);
    // The totals panel is added only when the frame already has a layout; otherwise it stays
    // unplaced.
    if (layout())
        layout()->addWidget(totals);

    // This is the default confirmation for validation. mnValiderClick treats an empty
    // confirmValidation as a refusal by the user.
    confirmValidation = [this](const QString &caption, const QString &body) {
        return confirmOneDocument(caption, body, warningBeep);
    };
    // A double-click runs consultation inside guarded(), like the menu command.
    connect(grid, &QTableWidget::cellDoubleClicked, this,
            [this] { guarded([this] { mnConsulterClick(); }); });
    resize(980, 560);
    translate();
    refresh();
}

int TfmListeAvoir::Execute()
{
    return exec();
}

// The search is linear over the loaded notes. The pointer points into that list, which the next
// refresh replaces, so callers copy the id and number before any call that refreshes.
const CreditNoteListRow *TfmListeAvoir::current() const
{
    for (const CreditNoteListRow &r : *notes_)
        if (r.id == currentId())
            return &r;
    return nullptr;
}

bool TfmListeAvoir::ask(const QString &caption, const QString &question)
{
    warningBeep();
    return messageBox(caption, question, Icon::Question, Buttons::YesNo, this) == mrYes;
}

void TfmListeAvoir::done()
{
    refresh();
    defaultBeep();
    messageBox(text("strstrInformation", "Information"),
               text("strstrProcessWellDone", "Traitement bien effectué !"), Icon::Information, Buttons::Ok,
               this);
}

// The list is refreshed before the lookup, and the access level is checked only when a current row
// exists. With no row, nothing is asked and nullptr is returned.
const CreditNoteListRow *TfmListeAvoir::currentAtLevel(int level)
{
    refresh();
    const CreditNoteListRow *row = current();
    if (row)
        CheckAccessLevel(quint16(level));
    return row;
}

// On a refusal, the list is refreshed and the data layer's message is shown. On success, done()
// refreshes and reports, then the note is selected again, because the reload may have moved the
// selection.
void TfmListeAvoir::finish(const Refusal &out, int id)
{
    if (!out.ok())
        return refuse(text("strstrImpossible", "Impossible"), out.text());
    done();
    setCurrentId(id);
}

void TfmListeAvoir::refuse(const QString &caption, const QString &message)
{
    refresh();
    warningBeep();
    messageBox(caption, message, Icon::Information, Buttons::Ok, this);
}

// Creation needs level 3. Id 0 asks the card for a new note. Without a hook nothing opens, but the
// list is still refreshed.
void TfmListeAvoir::mnNewClick()
{
    CheckAccessLevel(3);
    if (const auto &card = creditNoteCardHook())
        card(this, 0);
    refresh();
}

// Consultation has no access check. Id 0 means no current row, and the same note is selected again
// after the card closes.
void TfmListeAvoir::mnConsulterClick()
{
    refresh();
    const int id = currentId();
    if (id == 0)
        return;
    if (const auto &card = creditNoteCardHook())
        card(this, id);
    refresh();
    setCurrentId(id);
}

// Validation needs level 4. An already validated note is refused with its number. After the
// confirmation, the stock question is separate: answering No still validates, with the stock flag
// false.
void TfmListeAvoir::mnValiderClick()
{
    const CreditNoteListRow *row = currentAtLevel(4);
    if (!row)
        return;
    const QString impossible = text("strstrImpossible", "Impossible");
    if (row->validated)
        return refuse(impossible, creditNoteText("strmsgAvoirValidated") + row->number);
    const QString body = text("strmsgValidationAvoir",
                              "Attention :\r\rLa validation d'avoir est une opération irréversible.\r\r"
                              "- les stocks seront réincrémentés sur confirmation\r"
                              "- l'annulation de l'avoir sera impossible par la suite.");
    if (!confirmValidation ||
        !confirmValidation(
            text("strstrValidationAvoir", "Validation avoir n°") + QStringLiteral(" ") + row->number, body)) {
        messageBox(text("strstrInformation", "Information"),
                   text("strmsgProcessCancelByUser", "Traitement annulé par l'utilisateur..."),
                   Icon::Information, Buttons::Ok, this);
        return;
    }
    const bool stock = ask(text("strstrStocks", "Stocks"),
                           text("strmsgReinsertingStock", "Réincrémenter les stocks également ?"));
    const int id = row->id;
    finish(validateCreditNote(*DataModule1, id, stock), id);
}

// The refund takes two Yes answers in a row. The conditions listed in the message are left to
// refundCreditNote, and finish() shows its refusal.
void TfmListeAvoir::mnRembourserClick()
{
    const CreditNoteListRow *row = currentAtLevel(4);
    if (!row)
        return;
    const QString number = row->number;
    const int id = row->id;
    if (!ask(text("strstrWarning", "Attention"),
             text("strmsgRemboursementAvoir1",
                  "Le remboursement d'un avoir permet de :\r- générer les écritures comptables "
                  "correspondantes\rAttention, vous ne pouvez rembourser un avoir\rque si celui-ci :\r"
                  "- est validé\r- n'est pas déjà remboursé ou utilisé dans un règlement.\r"
                  "- cette opération ne peut être annulée par la suite.\r\r") +
                 text("strmsgRemboursementAvoir2", "Confirmez-vous le remboursement de l'avoir n°") +
                 QStringLiteral(" ") + number))
        return;
    if (!ask(text("strstrConfirmation", "Confirmation"),
             text("strmsgAreYouSur", "Êtes-vous sûr de vouloir continuer ?")))
        return;
    finish(refundCreditNote(*DataModule1, id), id);
}

// A validated note is refused before any question. A successful deletion only refreshes the list,
// with no success message and no reselection.
void TfmListeAvoir::mnSupprimerClick()
{
    const CreditNoteListRow *row = currentAtLevel(4);
    if (!row)
        return;
    if (row->validated)
        return refuse(text("strstrImpossible", "Impossible"),
                      creditNoteText("strmsgCannotDeleteWhenValidated"));
    if (!ask(text("strstrSuppression", "Suppression"),
             text("strmsgConfirmDelete", "Confirmez-vous la suppression de") + QStringLiteral(" : ") +
                 row->number + QStringLiteral(" ?")))
        return;
    const Refusal out = deleteCreditNote(*DataModule1, row->id);
    if (!out.ok())
        return refuse(text("strstrImpossible", "Impossible"), out.text());
    refresh();
}

// Callers pass 1 for preview, 2 for print and 3 for the queue. When nothing is selected, a message
// is shown and no access check is made; otherwise level 4 is needed before the print hook runs.
void TfmListeAvoir::printCurrent(int mode)
{
    refresh();
    if (currentId() == 0) {
        warningBeep();
        messageBox(text("strstrInformation", "Information"),
                   text("strmsgNothingToPrint", "Rien à imprimer pour l'instant..."), Icon::Information,
                   Buttons::Ok, this);
        return;
    }
    CheckAccessLevel(4);
    if (const auto &print = creditNotePrintHook())
        print(this, currentId(), mode);
}

void TfmListeAvoir::mnApercuClick()
{
    printCurrent(1);
}

void TfmListeAvoir::mnImprimerClick()
{
    printCurrent(2);
}

void TfmListeAvoir::mnSpoolerClick()
{
    printCurrent(3);
}

// Without an installed password hook, or when it returns false, the command stops silently. Level
// 5 is then needed to open the credit-note report model in the designer.
void TfmListeAvoir::mnEditDocClick()
{
    const auto &password = passwordHook();
    if (!password || !password(text("strstrModifierDocument", "Modifier document")))
        return;
    CheckAccessLevel(5);
    TDataModule1::ReportComponent report;
    DataModule1->DesignReport(report, CreditNoteModule);
}
