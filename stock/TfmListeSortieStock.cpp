/*
 * Builds the stock exit list on the shared StockDocumentList by giving it seven columns, the
 * filter wording, the exit module key and a voucher report source, then installing the loadRows
 * and checkFilter callbacks the base calls on each refresh. loadRows reads every exit from
 * DataModule1, keeps those that pass the filter, colours validated ones and sorts by the chosen
 * column. Each command works on the current row through the one exit card held in card_, which is
 * shown through the replaceable showCard hook. Delete and validate read the exit again, ask first,
 * run the data call under a guard and refresh before telling any refusal.
 */
#include "stock/TfmListeSortieStock.h"

#include "stock/TfmSortieStock.h"

#include "datalayer/TDataModule1.h"
#include "datalayer/routines/Uroutine.h"
#include "datalayer/stock/StockDocumentLines.h"
#include "datalayer/stock/StockExits.h"
#include "platform/ui/Guard.h"
#include "platform/ui/MessageBox.h"
#include "shell/HelpLinks.h"
#include "shell/kit/Pickers.h"

#include <QPushButton>
#include <QTableWidget>

using tdv::data::Refusal;
using tdv::data::StockExit;

namespace {

using C = DocumentListColumn;

QList<DocumentListColumn> exitColumns()
{
    // When the capitalised entity word is empty, the last two headings fall back to "Structure"
    // and "Code structure"; otherwise the code heading uses EntityWord as it is, not capitalised.
    const QString entity = CapitalizeWords(EntityWord);
    // The order of these seven columns must match the seven values loadRows puts in each row; the
    // third field is the width, the fourth the kind of cell.
    return {{QStringLiteral("Num_BS"), QStringLiteral("BS n°"), 85},
            {QStringLiteral("Date_BS"), QStringLiteral("Date"), 85, C::Date},
            {QStringLiteral("Valider"), QStringLiteral("Validée"), 60, C::YesNo},
            {QStringLiteral("Num_Requete"), QStringLiteral("Requête n°"), 85},
            {QStringLiteral("Date_Requete"), QStringLiteral("Date"), 85, C::Date},
            {QStringLiteral("Structure"), entity.isEmpty() ? QStringLiteral("Structure") : entity, 200},
            {QStringLiteral("Code_depot"),
             entity.isEmpty() ? QStringLiteral("Code structure") : QStringLiteral("Code  ") + EntityWord,
             95}};
}

DocumentFilterFields exitFilterFields()
{
    DocumentFilterFields f;
    f.allDocuments = QStringLiteral("toutes les sorties");
    f.oneParty = QStringLiteral("de la structure");
    // The same "depot" picker code is what loadRows passes to partyName to turn a depot code into
    // its name.
    f.partyPicker = QStringLiteral("depot");
    return f;
}

// The same colour is used for the row background and for the legend, so the two always match.
const QColor kValidated(Qt::cyan); // aqua

} // namespace

TfmListeSortieStock::TfmListeSortieStock(QWidget *owner)
    : StockDocumentList(owner, QStringLiteral("TfmListeSortieStock"),
                        QStringLiteral("Liste des sorties manuelles de stocks"), exitColumns(),
                        exitFilterFields(), tdv::data::StockExitModule, [](const QString &key) {
                            // The report sources for a voucher are looked up from the document key
                            // each time one is printed.
                            return tdv::data::stockExitReportSources(*DataModule1, key);
                        })
{
    loadRows = [this](const DocumentListFilter &f, int column, bool ascending) {
        // The keys remembered from the previous load are dropped before each listed id is recorded
        // again below.
        forgetKeys();
        QList<DocumentListRow> out;
        for (const StockExit &x : tdv::data::stockExits(*DataModule1)) {
            // kept decides from the validated flag, the depot code and the exit date whether the
            // exit passes the state, party and period filter.
            if (!kept(f, x.valider, x.codeDepot, x.dateBs))
                continue;
            DocumentListRow row;
            row.id = listed(x.id);
            row.values = {x.numBs(),    x.dateBs,      x.valider,
                          x.numRequete, x.dateRequete, partyName(QStringLiteral("depot"), x.codeDepot),
                          x.codeDepot};
            // Only validated rows get a colour; the others keep the grid's default, which the
            // white "non validée" legend stands for.
            if (x.valider) {
                row.background = kValidated;
                row.foreground = Qt::black;
            }
            out << row;
        }
        // Sorting happens after filtering, on the column and direction the grid asks for.
        sortDocumentRows(out, column, ascending);
        return out;
    };
    checkFilter = [this](const DocumentListFilter &f) {
        // filterRefusal gets the message to show when the filter needs a depot code and has none.
        return filterRefusal(f, text("strmsgCodeDepotObligatoire", "Code obligatoire"));
    };

    addCommand(QStringLiteral("mnCreer"), QStringLiteral("Créer une sortie de stocks..."), [this] {
        mnCreerClick();
    })->setShortcut(QKeySequence(Qt::Key_F2));
    addCommand(QStringLiteral("mnConsulter"), QStringLiteral("Voir une sortie..."),
               [this] { mnConsulterClick(); });
    addCommand(QStringLiteral("mnSupprimer"), QStringLiteral("Annuler une sortie"),
               [this] { mnDeleteClick(); });
    addCommand(QStringLiteral("mnValider"), QStringLiteral("Valider une sortie de stock"),
               [this] { mnValiderClick(); });
    addClosingCommands(QStringLiteral("/gestion-des-bons-de-sorties"));
    addLegend(kValidated, QStringLiteral("lblValidee"), QStringLiteral("validée"));
    addLegend(Qt::white, QStringLiteral("lblNonValidee"), QStringLiteral("non validée"));
    // A double-click opens the current exit; guarded keeps any failure from escaping the signal
    // handler.
    connect(grid, &QTableWidget::cellDoubleClicked, this,
            [this] { tdv::ui::guarded([this] { mnConsulterClick(); }); });
    // One card is created for the list's lifetime and reused by every command.
    card_ = new TfmSortieStock(this, *DataModule1);
    // By default the card runs modally; tests replace this hook so that no dialog opens.
    showCard = [](TfmSortieStock &card) { card.execute(); };
    resize(1000, 520);
    translate();
    // The grid is filled once at construction, before Execute shows it.
    refresh();
}

TfmListeSortieStock::~TfmListeSortieStock() = default;

int TfmListeSortieStock::Execute()
{
    return exec();
}

void TfmListeSortieStock::mnCreerClick()
{
    // Creating an exit needs at least one article and one warehouse; without them only the
    // information message is shown.
    if (!tdv::data::hasArticlesAndWarehouses(*DataModule1)) {
        tell(text("strstrInformation", "Information"),
             text("strmsgThereIsNoDepotArticle",
                  "Il faut avoir au moins un dépôt et un articles\rpour executer cette commande."));
        return;
    }
    openCard(
        *card_, [this] { return card_->createNew(); }, [this] { showCard(*card_); });
}

void TfmListeSortieStock::mnConsulterClick()
{
    viewCard([this](const QString &id) { return card_->showExit(id); }, [this] { showCard(*card_); });
}

void TfmListeSortieStock::mnDeleteClick()
{
    // An empty id means there is no current exit, so nothing happens.
    const QString id = currentFor(3);
    if (id.isEmpty())
        return;
    // The exit is read again from the database so that the validated flag is current, not the one
    // in the grid.
    const std::optional<StockExit> exit = tdv::data::stockExit(*DataModule1, id);
    if (!exit)
        return;
    // The question comes before the validated check, so a validated exit is refused only after the
    // user has confirmed.
    if (!question(text("strstrConfirm", "Confirmation"),
                  text("strstrConfirmSupressionBS", "Suppression Bon de sortie, confirmez-vous ?") +
                      QStringLiteral("  ") + exit->numBs()))
        return;
    if (exit->valider) {
        tell(text("strstrImpossible", "Impossible"),
             text("strmsgAlreadyValider", "Pièce déjà validée") + QStringLiteral("  ") + exit->numBs(), true);
        return;
    }
    Refusal out;
    // ran is false when the call did not complete; the refusal text is told only when it did.
    const bool ran = tdv::ui::guarded([&] { out = tdv::data::deleteStockExit(*DataModule1, id); });
    // The list is refreshed in every case, whether the delete succeeded, was refused or failed.
    refresh();
    if (ran && !out.ok())
        tell(text("strstrImpossible", "Impossible"), out.text(), true);
}

void TfmListeSortieStock::mnValiderClick()
{
    const QString id = currentFor(4);
    if (id.isEmpty())
        return;
    const std::optional<StockExit> exit = tdv::data::stockExit(*DataModule1, id);
    if (!exit)
        return;
    const QString confirmation =
        text("strmsgValidation1", "Ce traitement permet de valider les sorties\rde stocks d'un BS.\r") +
        text("strmsgValidation2",
             "Attention, cette opération est irréversible :\r\r- les stocks de la sortie "
             "seront mouvementés\r- vous ne pouvez valider les stocks déjà validés\r- son "
             "annulation donc sera impossible.") +
        QStringLiteral("\r\r") + processQuestion(1);
    if (!confirmed(text("strstrValidation", "Validation"), confirmation))
        return;
    if (exit->valider) {
        tell(text("strstrError", "Erreur"),
             text("strmsgAlreadyValider", "Pièce déjà validée") + QStringLiteral("  "), true);
        return;
    }
    Refusal out;
    const bool ran = tdv::ui::guarded([&] { out = tdv::data::validateStockExit(*DataModule1, id); });
    refresh();
    // After the refresh the cursor is put back on the exit just validated.
    setCurrentId(id.toInt());
    if (!ran)
        return;
    if (!out.ok()) {
        tell(text("strstrError", "Erreur"), out.text(), true);
        return;
    }
    tell(text("strstrConfirm", "Confirmation"), done());
}
