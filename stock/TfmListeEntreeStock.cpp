/*
 * Lists the stock entries through StockDocumentList with eight columns, supplier filter fields and
 * a report source read from the data layer. loadRows reads every entry, keeps those that pass the
 * filter, colours validated and transferred rows, and sorts them. Create and View go through a
 * single TfmEntreeStock card owned by the list. Delete, validate, duplicate, single transfer and
 * grouping each call a data layer unit of work. Each then refreshes, reselects the affected row
 * and reports refusals through tellRefusal before any confirmation.
 */
#include "stock/TfmListeEntreeStock.h"

#include "stock/TfmEntreeStock.h"

#include "datalayer/TDataModule1.h"
#include "datalayer/routines/Uroutine.h"
#include "datalayer/stock/StockDocumentLines.h"
#include "datalayer/stock/StockEntries.h"
#include "platform/i18n/Translator.h"
#include "platform/ui/Guard.h"
#include "platform/ui/MessageBox.h"
#include "shell/HelpLinks.h"
#include "shell/kit/Pickers.h"

#include <QPushButton>
#include <QTableWidget>

using tdv::data::Refusal;
using tdv::data::StockEntry;

namespace {

using C = DocumentListColumn;

// The order of these columns must match the order of row.values in loadRows. C::Date and C::YesNo
// select the date and yes/no display for those columns.
QList<DocumentListColumn> entryColumns()
{
    return {{QStringLiteral("Num_Requete"), QStringLiteral("Requête n°"), 85},
            {QStringLiteral("Date_Requete"), QStringLiteral("Date"), 85, C::Date},
            {QStringLiteral("Valider"), QStringLiteral("Valider"), 60, C::YesNo},
            {QStringLiteral("Transferer"), QStringLiteral("Transf."), 60, C::YesNo},
            {QStringLiteral("Code_four"), QStringLiteral("Code four."), 80},
            {QStringLiteral("Fournisseur"), QStringLiteral("Fournisseur"), 200},
            {QStringLiteral("Num_BE"), QStringLiteral("BE n°"), 80},
            {QStringLiteral("Num_Commande"), QStringLiteral("BC n°"), 80}};
}

// These fields supply the filter's wording for all entries and for one supplier, plus the
// pick-list used to choose that supplier.
DocumentFilterFields entryFilterFields()
{
    DocumentFilterFields f;
    f.allDocuments = QStringLiteral("toutes les entrées");
    f.oneParty = QStringLiteral("du fournisseur");
    f.partyPicker = QStringLiteral("fournisseur");
    return f;
}

// A transferred row takes yellow even when it is also validated; cyan marks rows that are
// validated only.
const QColor kValidated(Qt::cyan); // aqua
const QColor kTransferred(Qt::yellow);

} // namespace

TfmListeEntreeStock::TfmListeEntreeStock(QWidget *owner)
    : StockDocumentList(
          owner, QStringLiteral("TfmListeEntreeStock"), QStringLiteral("Liste des entrées de stocks"),
          entryColumns(), entryFilterFields(), tdv::data::StockEntryModule,
          [](const QString &key) { return tdv::data::stockEntryReportSources(*DataModule1, key); })
{
    // forgetKeys runs before any row is built, and each row's id then comes from listed(e.id).
    // kept applies the filter to the validation flag, supplier code and request date.
    loadRows = [this](const DocumentListFilter &f, int column, bool ascending) {
        forgetKeys();
        QList<DocumentListRow> out;
        for (const StockEntry &e : tdv::data::stockEntries(*DataModule1)) {
            if (!kept(f, e.valider, e.codeFour, e.dateRequete))
                continue;
            DocumentListRow row;
            row.id = listed(e.id);
            // The values are in column order: request number, date, validated, transferred,
            // supplier code, supplier name, voucher number and order number.
            row.values = {e.numRequete(), e.dateRequete, e.valider,
                          e.transferer,   e.codeFour,    partyName(QStringLiteral("fournisseur"), e.codeFour),
                          e.numBe,        e.numCommande};
            // Rows that are neither transferred nor validated keep the default colours, shown as
            // white in the legend.
            if (e.transferer || e.valider) {
                row.background = e.transferer ? kTransferred : kValidated;
                row.foreground = Qt::black;
            }
            out << row;
        }
        // Sorting happens after filtering, on the clicked column and direction.
        sortDocumentRows(out, column, ascending);
        return out;
    };
    // filterRefusal receives the message shown when the filter asks for one supplier without a
    // code.
    checkFilter = [this](const DocumentListFilter &f) {
        return filterRefusal(f, text("strmsgCodeFourObligatoire", "Code fournisseur obligatoire"));
    };

    addCommand(QStringLiteral("mnCreer"), QStringLiteral("Créer une entrée de stocks..."), [this] {
        mnCreerClick();
    })->setShortcut(QKeySequence(Qt::Key_F2));
    addCommand(QStringLiteral("mnConsulter"), QStringLiteral("Voir une entrée..."),
               [this] { mnConsulterClick(); });
    addCommand(QStringLiteral("mnSupprimer"), QStringLiteral("Annuler une entrée de stocks"),
               [this] { mnDeleteClick(); });
    addCommand(QStringLiteral("mnValider"), QStringLiteral("Valider une entrée de stocks"),
               [this] { mnValiderClick(); });
    addCommand(QStringLiteral("mnDupliquer"), QStringLiteral("Dupliquer"), [this] {
        mnDupliquerClick();
    })->setShortcut(QKeySequence(Qt::Key_F6));
    addCommand(QStringLiteral("mnTransfertUnBe"), QStringLiteral("Transfert d'un seul BE"),
               [this] { mnTransfertUnBeClick(); });
    addCommand(QStringLiteral("mnGroupage"), QStringLiteral("Groupage et transfert de plusieurs BE(s)"),
               [this] { mnGroupageClick(); })
        ->setToolTip(text("mnGroupage.Hint",
                          "cumul et transfert en groupant plusieurs BE d'un fournisseur en un seul BC"));
    addClosingCommands(QStringLiteral("/online-manual/ecranentreestock"));
    addLegend(kValidated, QStringLiteral("lblValidee"), QStringLiteral("validée"));
    addLegend(Qt::white, QStringLiteral("lblNonValidee"), QStringLiteral("non validée"));
    addLegend(kTransferred, QStringLiteral("lblTransferee"), QStringLiteral("transférée"));
    // A double-click runs the view command inside guarded.
    connect(grid, &QTableWidget::cellDoubleClicked, this,
            [this] { tdv::ui::guarded([this] { mnConsulterClick(); }); });
    // The card is created once, parented to the list, and reused by every create and view.
    // showCard is its replaceable way of showing it, modally by default.
    card_ = new TfmEntreeStock(this, *DataModule1);
    showCard = [](TfmEntreeStock &card) { card.execute(); };
    resize(1000, 520);
    translate();
    refresh();
}

TfmListeEntreeStock::~TfmListeEntreeStock() = default;

int TfmListeEntreeStock::Execute()
{
    return exec();
}

// Creation needs at least one supplier and one article; otherwise only the information box is
// shown.
void TfmListeEntreeStock::mnCreerClick()
{
    if (!tdv::data::hasArticlesAndSuppliers(*DataModule1)) {
        tell(text("strstrInformation", "Information"),
             text("strmsgAtLeast",
                  "Il faut avoir au moins un fournisseur et un articles\rpour executer cette "
                  "commande."),
             true);
        return;
    }
    openCard(
        *card_, [this] { return card_->createNew(); }, [this] { showCard(*card_); });
}

void TfmListeEntreeStock::mnConsulterClick()
{
    viewCard([this](const QString &id) { return card_->showEntry(id); }, [this] { showCard(*card_); });
}

// Nothing happens for an empty selection or an entry that no longer exists. A validated entry is
// refused before the question, and the list is re-read whether the deletion is refused or done.
void TfmListeEntreeStock::mnDeleteClick()
{
    const QString id = currentFor(3);
    if (id.isEmpty())
        return;
    const std::optional<StockEntry> entry = tdv::data::stockEntry(*DataModule1, id);
    if (!entry)
        return;
    if (entry->valider) {
        tell(text("strstrImpossible", "Impossible"), text("strmsgAlreadyValidated", "Déjà validée"), true);
        return;
    }
    if (!question(text("strstrConfirm", "Confirmation"),
                  text("strmsgConfirmDeleteRquete", "Confirmez-vous la suppression de la requête") +
                      QStringLiteral("  ") + entry->numRequete(),
                  true))
        return;
    if (!tellRefusal(tdv::data::deleteStockEntry(*DataModule1, id)))
        return refresh();
    refresh();
    tell(text("strstrConfirm", "Confirmation"), done());
}

// The irreversible-operation question comes before the already-validated check. The
// supplier-update answer is then passed to validateStockEntry.
void TfmListeEntreeStock::mnValiderClick()
{
    const QString id = currentFor(4);
    if (id.isEmpty())
        return;
    const std::optional<StockEntry> entry = tdv::data::stockEntry(*DataModule1, id);
    if (!entry)
        return;
    const QString confirmation =
        text("strmsgStockValidation",
             "Ce traitement permet de valider les entrées de stocks\rd'un BE.\r\r"
             "Attention, cette opération est irréversible :\r\r- les stocks de l'entrée "
             "seront mouvementés\r- vous ne pouvez valider les stocks déjà validés\r- "
             "son annulation donc sera impossible") +
        processQuestion(1);
    if (!confirmed(text("strstrStockValidation", "Validation stock"), confirmation))
        return;
    if (entry->valider) {
        tell(text("strstrImpossible", "Impossible"),
             text("strmsgAlreadyValidated", "Déjà validée") + QStringLiteral("  ") + entry->numRequete(),
             true);
        return;
    }
    const bool updateSupplier =
        question(text("strstrConfirm", "Confirmation"),
                 text("strmsgUpdateSupplier",
                      "Voulez vous que je mette à jour la zone fournisseur de la fiche\rarticle "
                      "pour chaque article dont le stock est mouvementer ?\r\nNOTE : Vous devez "
                      "modifier manuellement la réf. article"));
    Refusal out;
    const bool ran =
        tdv::ui::guarded([&] { out = tdv::data::validateStockEntry(*DataModule1, id, updateSupplier); });
    // The list is re-read and the entry reselected even when validation threw or was refused. The
    // done message appears only when the call ran and tellRefusal reports no refusal.
    refresh();
    setCurrentId(id.toInt());
    if (!ran || !tellRefusal(out))
        return;
    tell(text("strstrConfirm", "Confirmation"), done() + QStringLiteral("  ") + entry->numRequete());
}

// The list is re-read before the key is taken. After the copy, the new row is selected and its
// number shown, or nothing after "done" if the copy cannot be read back.
void TfmListeEntreeStock::mnDupliquerClick()
{
    refresh();
    const QString id = currentKey();
    if (id.isEmpty())
        return;
    if (!question(text("strstrDuplication", "Duplication"),
                  text("strmsgDuplication", "La duplication génére une copie de la commande sélectionnée") +
                      QStringLiteral("\r") + text("strmsgContinue", "Voulez-vous continuer ?")))
        return;
    QString copy;
    if (!tellRefusal(tdv::data::duplicateStockEntry(*DataModule1, id, &copy)))
        return;
    refresh();
    setCurrentId(copy.toInt());
    const std::optional<StockEntry> made = tdv::data::stockEntry(*DataModule1, copy);
    tell(text("strstrConfirm", "Confirmation"),
         done() + QStringLiteral("  ") + (made ? made->numRequete() : QString()));
}

// The supplier confirmation comes first. After it, the entry must be validated and not yet
// transferred before the final question calls transfer with this single key.
void TfmListeEntreeStock::mnTransfertUnBeClick()
{
    const QString id = currentFor(3);
    if (id.isEmpty())
        return;
    const std::optional<StockEntry> entry = tdv::data::stockEntry(*DataModule1, id);
    if (!entry)
        return;
    if (!confirmed(text("strstrConfirm", "Confirmation"),
                   text("strmsgIsBeFournisseur", "Le BE concerne-t-il le fournisseur ?") +
                       QStringLiteral("\r") + pickerName(QStringLiteral("fournisseur"), entry->codeFour) +
                       QStringLiteral("  ?")))
        return;
    if (!entry->valider) {
        tell(text("strstrValidation", "Validation"),
             text("strstrPiece", "La pièce n'est pas validée") + QStringLiteral(" : ") + entry->numRequete(),
             true);
        return;
    }
    if (entry->transferer) {
        tell(text("strstrError", "Erreur"),
             text("strstrPieceTransferer", "La pièce est déjà transférée") + QStringLiteral(" : ") +
                 entry->numRequete(),
             true);
        return;
    }
    if (confirmed(text("strstrTranfertBeCommande", "Transfert BE(s) vers commande"),
                  text("strmsgTransfertBe",
                       "Ce traitement permet de transferer en commande\rfournisseur un BE de "
                       "stocks .\r\rNOTE :\r\rvous ne pouvez transferer un BE  :\r\r- si "
                       "celui-ci est déjà transférer\r- si le BE n'est pas encore validé.\r\r"
                       "confirmez-vous ?") +
                      QStringLiteral("\r\r") + processQuestion(1)))
        transfer({id});
}

// The ticked rows are mapped to their keys, and an empty selection gets only an information box.
// Answering no to the supplier question on the first entry shows the same-supplier warning and
// stops.
void TfmListeEntreeStock::mnGroupageClick()
{
    refresh();
    CheckAccessLevel(3);
    QStringList ids;
    for (int id : tickedIds())
        ids << keyOf(id);
    if (ids.isEmpty()) {
        tell(text("strstrInformation", "Information"),
             text("strmsgThereIsNoSelection", "Aucune sélection effectuée."), true);
        return;
    }
    const std::optional<StockEntry> first = tdv::data::stockEntry(*DataModule1, ids.front());
    if (!first)
        return;
    if (!question(text("strstrConfirm", "Confirmation"),
                  text("strmsgIsConcernedSupplier", "Concernent-ils le fournisseur") +
                      QStringLiteral(" : \r") + pickerName(QStringLiteral("fournisseur"), first->codeFour) +
                      QStringLiteral("  ?"))) {
        tell(text("strstrImpossible", "Impossible"),
             text("strmsgMakeSur", "Assurez-vous que vos BE(s) sont du même fournisseur."), true);
        return;
    }
    // The selection's own refusals (suppliers, states) come before the questions.
    for (const QString &id : ids) {
        const std::optional<StockEntry> e = tdv::data::stockEntry(*DataModule1, id);
        const char *key = !e ? "strmsgEntryGone"
                          : e->codeFour.compare(first->codeFour, Qt::CaseInsensitive) != 0
                              ? "strmsgThatIsDifferentSupplier"
                          : !e->valider   ? "strmsgSelectionHasMultiValidation"
                          : e->transferer ? "strmsgSelectionHasMultiTransfer"
                                          : nullptr;
        if (key) {
            tellRefusal(Refusal::refused("StockEntries", key));
            return;
        }
    }
    // The month question appears only when the data layer reports that the entries span several
    // months.
    if (tdv::data::entriesOfSeveralMonths(*DataModule1, ids) &&
        !confirmed(text("strstrConfirm", "Confirmation"),
                   text("strmsgSelectionNotSameDate",
                        "Une ou plusieurs pièces ne sont pas du même mois, continuez ?"),
                   true))
        return;
    if (!confirmed(
            text("strstrTransfert", "Transfert"),
            text("strmsgGrouperTransferer",
                 "Ce traitement permet de grouper plusieurs BE\rpour une seule commande "
                 "fournisseur\r\nNOTE:\r\r"
                 "les quantités des articles figurant dans les BE\rseront cumulées et une seule ligne sera\r"
                 "créee pour chaque article dans la commande") +
                QStringLiteral("\r\r") + processQuestion(ids.size())))
        return;
    // Every tick is cleared before the transfer, whatever its outcome.
    for (int id : tickedIds())
        tick(id, false);
    transfer(ids);
}

// The list is re-read and the first key selected whether the transfer threw, was refused or
// succeeded. Only a successful call shows the order number written into order.
void TfmListeEntreeStock::transfer(const QStringList &ids)
{
    QString order;
    Refusal out;
    const bool ran =
        tdv::ui::guarded([&] { out = tdv::data::transferStockEntries(*DataModule1, ids, &order); });
    refresh();
    setCurrentId(ids.front().toInt());
    if (!ran || !tellRefusal(out))
        return;
    tell(text("strstrInformation", "Information"), done() + QStringLiteral("\r  ") +
                                                       text("strstrCommande", "commande n°") +
                                                       QStringLiteral(" : ") + order);
}
