/*
 * Builds the stock entry card on the shared stock document frame. entrySpec describes its header
 * rows, line columns, captions and questions, and the constructor wires the article, supplier and
 * warehouse pickers and the delete, duplicate and report hooks to the data layer. startNew and
 * startEdit fill or open the frame's edit tables. typedEntry reads the header and lines back into
 * a StockEntry, which commit passes to saveStockEntry before closing the edit and showing the
 * saved key. rebound refreshes the number, supplier name and mode label from the header fields,
 * and the constructor calls it last.
 */
#include "stock/TfmEntreeStock.h"

#include "catalogue/ArticlePicker.h"
#include "datalayer/TDataModule1.h"
#include "datalayer/routines/Uroutine.h"
#include "datalayer/stock/StockDocumentLines.h"
#include "datalayer/stock/StockVoucherPrint.h"
#include "platform/db/dataset/Field.h"
#include "platform/db/dataset/Table.h"
#include "platform/os/SilentAbort.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/DataSource.h"
#include "platform/ui/Guard.h"
#include "platform/ui/kit/FormRows.h"
#include "platform/ui/kit/LookupField.h"
#include "shell/kit/Pickers.h"

#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

using tdv::data::Refusal;
using tdv::data::StockEntry;
using tdv::data::StockEntryLine;

namespace {

// Header rows give a label name, caption and bound field. Only the supplier row adds a fourth
// value, "fournisseur", the same name the supplier pick-list calls use. Line columns give field,
// caption and width, plus a display format for the three numeric columns.
DocumentWindowSpec entrySpec()
{
    DocumentWindowSpec spec;
    spec.kind = tdv::data::documentKind(u"BE");
    spec.systemName = QStringLiteral("TfmEntreeStock");
    spec.caption = QStringLiteral("Entrées de stocks (consultation)");
    spec.header = {
        {QStringLiteral("lblDateRequete"),
         QStringLiteral("Date requête :"),
         QStringLiteral("Date_Requete"),
         {}},
        {QStringLiteral("lblNumBE"), QStringLiteral("Bon d'entrée n° :"), QStringLiteral("Num_BE"), {}},
        {QStringLiteral("lblDateBE"), QStringLiteral("Date BE :"), QStringLiteral("Date_BE"), {}},
        {QStringLiteral("lblFournisseur"), QStringLiteral("Fournisseur :"), QStringLiteral("code_four"),
         QStringLiteral("fournisseur")},
        {QStringLiteral("lblNote"), QStringLiteral("Observations :"), QStringLiteral("note"), {}}};
    spec.lineColumns = {
        {QStringLiteral("Code_article"), QStringLiteral("Article"), 100},
        {QStringLiteral("Designation"), QStringLiteral("Désignation"), 220},
        {QStringLiteral("Qte_entree"), QStringLiteral("Quantité"), 75, QStringLiteral("0.00")},
        {QStringLiteral("Pu"), QStringLiteral("PU Achat"), 85, QStringLiteral("0.00")},
        {QStringLiteral("Montant"), QStringLiteral("Montant"), 95, QStringLiteral("0.00")},
        // The warehouse column takes the storage-entity word.
        {QStringLiteral("Code_depot"), CapitalizeWords(EntityWord), 80}};
    // This must be the same field as the quantity column above and the "Qte_entree" passed to the
    // base constructor.
    spec.quantityField = QStringLiteral("Qte_entree");
    spec.browseCaption = {QStringLiteral("strstrBrowseMode"),
                          QStringLiteral("Entrées de stocks (consultation)")};
    spec.createCaption = {QStringLiteral("strstrCreationEntree"),
                          QStringLiteral("Création entrée de stocks")};
    spec.modifyCaption = {QStringLiteral("strstrModificationEntree"),
                          QStringLiteral("Modification Entrées stocks")};
    // "btnDepot" is the object name the constructor gives the warehouse line command, so the two
    // names must stay equal.
    spec.editControls = {QStringLiteral("btnDepot")};
    spec.leaveQuestion = {QStringLiteral("strmsgLeaveEditMode"),
                          QStringLiteral("L'entrée en cours n'est pas enregistrée : les modifications seront "
                                         "perdues.\rVoulez-vous quand même fermer ?")};
    spec.duplicateQuestion = {QStringLiteral("strmsgDuplication"),
                              QStringLiteral("La duplication génére une copie de la commande sélectionnée\r"
                                             "Voulez-vous continuer ?")};
    spec.printTitle = QStringLiteral("Bon d'entrée");
    return spec;
}

// Every refusal raised by the card itself is keyed under the "StockEntries" group, the same group
// used for the grouping refusals in the list.
Refusal entryRefusal(const char *key)
{
    return Refusal::refused("StockEntries", key);
}

} // namespace

TfmEntreeStock::TfmEntreeStock(QWidget *owner, TDataModule1 &dm)
    : StockDocumentCard(owner, dm, entrySpec(), "Qte_entree", QStringLiteral("lblNumRequete"),
                        QStringLiteral("Requête n° :"))
{
    // Only stock-managed articles are offered. An empty code, meaning nothing was picked, becomes
    // nullopt so the frame adds no line.
    articlePicker = [this]() -> std::optional<QString> {
        const QString code = tdv::catalogue::pickArticle(this, {.stockManagedOnly = true});
        return code.isEmpty() ? std::nullopt : std::optional<QString>(code);
    };
    // When addArticle fails, the silent abort stops the rest of the caller's action without
    // another message, since the refusal has already been shown.
    hooks.articleChosen = [this](const QString &code) {
        if (!addArticle(code))
            tdv::abortSilently();
    };
    // The supplier code cannot be typed, only picked. The picker writes the choice through
    // chooseSupplier itself and so returns no code to the lookup field.
    if (auto *supplier = findChild<tdv::ui::kit::LookupField *>(QStringLiteral("edcode_four"))) {
        supplier->codeEdit()->setReadOnly(true);
        supplier->setPicker([this](const QString &) -> std::optional<QString> {
            chooseSupplier();
            return std::nullopt;
        });
    }
    // This hidden label holds the supplier's name for the current header; rebound keeps its text
    // up to date.
    supplierName_ = tdv::ui::named(new QLabel(headerPanel()), QStringLiteral("lblNomFour"));
    supplierName_->hide();
    addModeLabel();
    // The warehouse command's caption is the storage-entity word followed by an ellipsis, and
    // clicking it runs chooseLineWarehouse on the current line.
    QToolButton *depot =
        addLineCommand(QStringLiteral("btnDepot"), CapitalizeWords(EntityWord) + QStringLiteral("…"));
    tdv::ui::connectAction(depot, &QToolButton::clicked, this, [this] { chooseLineWarehouse(); });
    tabLines(QStringLiteral("pgcEntree"), QStringLiteral("tsDetail"), QStringLiteral("Détail de l'entrée"));
    addCommands();

    hooks.remove = [this](const QVariant &key) {
        check(tdv::data::deleteStockEntry(dataModule(), key.toString()));
    };
    // The new entry's key comes back through the out-parameter and is returned as a QVariant for
    // the frame to show.
    hooks.duplicate = [this](const QVariant &key) -> QVariant {
        QString copy;
        check(tdv::data::duplicateStockEntry(dataModule(), key.toString(), &copy));
        return copy;
    };
    // list is filled only when the data layer returned sources. Returning the owning pointer lets
    // the caller keep the sources alive for as long as it uses list.
    hooks.reportSources = [this](const QVariant &key, auto &list) -> std::shared_ptr<void> {
        std::shared_ptr<tdv::data::StockVoucherSources> sources =
            tdv::data::stockEntryReportSources(dataModule(), key.toString());
        if (sources)
            list = sources->list();
        return sources;
    };
    // rebound runs last so the number, supplier name and mode label match whatever the frame shows
    // first.
    resize(1000, 600);
    translate();
    rebound();
}

// The base prepares the blank document first. Only then are the proposed request number, both
// dates and the entry type written into the new header row.
void TfmEntreeStock::startNew()
{
    StockDocumentCard::startNew();
    const StockEntry proposed = tdv::data::newStockEntry(dataModule());
    tdv::db::Table &h = edit().header();
    h.fieldByName(QStringLiteral("Num_requete"))->setAsString(proposed.numRequete());
    h.fieldByName(QStringLiteral("Date_Requete"))->setValue(proposed.dateRequete);
    h.fieldByName(QStringLiteral("Date_BE"))->setValue(proposed.dateBe);
    h.fieldByName(QStringLiteral("type_entree"))->setAsInteger(1);
}

// The stored entry is an optional that is empty when the key no longer exists. The two refusals
// are shown for a vanished entry and for one that is already validated.
void TfmEntreeStock::startEdit(const QVariant &key)
{
    openStoredDocument(key, tdv::data::stockEntry(dataModule(), key.toString()),
                       entryRefusal("strmsgEntryGone"), entryRefusal("strEntreeAlreadyValidated"));
}

// When no edit is open, this returns a default-built entry. Otherwise updateRecord flushes the
// bound controls into the header, and any pending header edit is posted, so the fields read below
// hold what was typed.
StockEntry TfmEntreeStock::typedEntry()
{
    StockEntry e;
    if (!edit().isOpen())
        return e;
    headerSource()->updateRecord();
    tdv::db::Table &h = edit().header();
    if (h.isEditing())
        h.post();
    const auto field = [&h](const char *name) { return h.fieldByName(QString::fromLatin1(name)); };
    // A new document gets an empty id; commit reads e.id again after the save to show the key.
    e.id = edit().isNew() ? QString() : edit().key().toString();
    e.prefix = typedPrefix();
    e.number = typedDigits();
    e.dateRequete = field("Date_Requete")->asDate();
    // The voucher number is trimmed and upper-cased, so " be12 " is stored as "BE12". The note is
    // kept exactly as typed.
    e.numBe = field("Num_BE")->asString().trimmed().toUpper();
    e.dateBe = field("Date_BE")->asDate();
    e.codeFour = field("code_four")->asString().trimmed();
    e.note = field("note")->asString();
    eachLine([&](tdv::db::DataSet &line) {
        StockEntryLine l;
        // savedLineKey supplies the line's stored number, so the save can tell existing lines from
        // added ones.
        l.numLigne = savedLineKey(line);
        l.codeArticle = line.fieldByName(QStringLiteral("Code_article"))->asString().trimmed();
        l.quantite = line.fieldByName(QStringLiteral("Qte_entree"))->asFloat();
        l.pu = line.fieldByName(QStringLiteral("Pu"))->asCurrency();
        l.codeDepot = line.fieldByName(QStringLiteral("Code_depot"))->asString().trimmed();
        e.lines << l;
    });
    return e;
}

// Any refusal from the save goes to check before the edit is closed or the key changes.
QString TfmEntreeStock::commit()
{
    StockEntry e = typedEntry();
    check(tdv::data::saveStockEntry(dataModule(), e));
    // Stored by the data layer: the frame's copy goes with its locks.
    edit().close();
    setShownKey(e.id);
    // The returned text is the request number built from the entry's prefix and digits.
    return e.numRequete();
}

void TfmEntreeStock::rebound()
{
    // The supplier name is looked up only for a non-empty trimmed code; with no supplier the label
    // is cleared.
    showNumber(headerText("Num_requete"));
    const QString supplier = headerText("code_four").trimmed();
    supplierName_->setText(supplier.isEmpty() ? QString()
                                              : pickerName(QStringLiteral("fournisseur"), supplier));
    showMode();
}

bool TfmEntreeStock::chooseSupplier()
{
    return chooseParty("code_four", QStringLiteral("fournisseur"));
}

// addArticleLine receives the supplier field "code_four", so a supplier has to be chosen first.
// The callback asks entryArticleLine for the line's defaults, worked out from the entry as typed
// so far. It fills the new row's values, including the request digits, and hands back the data
// layer's refusal. The values are filled even when that refusal says no.
bool TfmEntreeStock::addArticle(const QString &code)
{
    return addArticleLine("code_four", [&](QVariantMap &values) {
        StockEntryLine line;
        const Refusal out = tdv::data::entryArticleLine(dataModule(), typedEntry(), code, &line);
        values = {{QStringLiteral("Code_article"), line.codeArticle},
                  {QStringLiteral("Qte_entree"), line.quantite},
                  {QStringLiteral("Pu"), QVariant::fromValue(line.pu)},
                  {QStringLiteral("Code_depot"), line.codeDepot},
                  {QStringLiteral("Num_requete"), typedDigits()}};
        return out;
    });
}

// This returns false outside edition, with no lines, or when the pick-list is cancelled or returns
// an empty code. Otherwise it edits the current line record, writes the warehouse and posts it,
// all inside guarded, whose result is returned.
bool TfmEntreeStock::chooseLineWarehouse()
{
    if (!inEdition() || edit().lines().isEmpty())
        return false;
    const std::optional<QString> code = codePicker(QStringLiteral("depot"));
    if (!code || code->isEmpty())
        return false;
    return tdv::ui::guarded([&] {
        tdv::db::Table &lines = edit().lines();
        if (!lines.isEditing())
            lines.edit();
        lines.fieldByName(QStringLiteral("Code_depot"))->setAsString(*code);
        lines.post();
    });
}
